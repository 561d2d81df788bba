#pragma once
// The clock and the display as presentation pacing sees them, in one table: the kernel's
// microsecond clock, sleep, the window display's refresh in millihertz, the scan position and
// the swap interval. Tests put a fake clock and a fake display in and run the pacing without
// waiting.
#include "types.h"

struct InterpClock {
    s64 (*nowUs)(void);        // the kernel's microsecond clock
    void (*sleepUs)(s64 us);   // sleeps at least that long
    void (*relax)(void);       // one step of a spin wait
    int (*refreshMhz)(void);   // refresh of the window's display in millihertz; 0 unknown
    double (*scanFrac)(void);  // scan line / lines per scan in [0, 1); negative when unknown
    int (*swapInterval)(void); // the window's swap interval; -1 when it cannot tell
};

// Replaces the table (copied); null restores the host clock and the SDL window. Set it before
// the render worker runs.
void interpSetClock(const InterpClock* clock);

s64 interpNowUs(void);
void interpSleepUs(s64 us);
int interpRefreshMhz(void);
// The refresh in whole hertz (0 unknown).
int interpRefreshHz(void);
double interpScanFrac(void);
int interpSwapInterval(void);

// Waits until the clock reaches dueUs: 1 ms sleeps while more than 2 ms remain, then a spin.
// Leaves early as soon as `leave` (when given) answers nonzero, which it is asked before every
// step (a task arriving in the worker's slot). 1 when the time came, 0 when it left early.
int interpWaitUntil(s64 dueUs, int (*leave)(void* ctx), void* ctx);
