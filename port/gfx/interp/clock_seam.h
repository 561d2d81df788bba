#pragma once
// The clock and the display as presentation pacing sees them, in one table: the kernel's
// microsecond clock, a sleep to a moment of it, the window display's refresh in millihertz, the
// scan position and the swap interval. Tests put a fake clock and a fake display in and run the
// pacing without waiting.
#include "types.h"

struct InterpClock {
    s64 (*nowUs)(void);              // the kernel's microsecond clock
    void (*sleepUntilUs)(s64 dueUs); // sleeps until the clock reaches dueUs (or a little later)
    void (*relax)(void);             // one step of a spin wait
    int (*refreshMhz)(void);         // refresh of the window's display in millihertz; 0 unknown
    double (*scanFrac)(void);        // scan line / lines per scan in [0, 1); negative when unknown
    int (*swapInterval)(void);       // the window's swap interval; -1 when it cannot tell
};

// Replaces the table (copied); null restores the host clock and the SDL window. Set it before
// the render worker runs. Either way the waits' spin stretch is learnt afresh.
void interpSetClock(const InterpClock* clock);

s64 interpNowUs(void);
int interpRefreshMhz(void);
// The refresh in whole hertz (0 unknown).
int interpRefreshHz(void);
double interpScanFrac(void);
int interpSwapInterval(void);

// Waits until the clock reaches dueUs: sleeps to the start of a last stretch, then spins that
// stretch, so the wait ends within microseconds of dueUs while the processor mostly sleeps. The
// stretch follows how late the sleeps wake: twice their running average plus 50 us, between
// 100 us and 1,500 us. With `leave` the sleep goes in steps of at most 1 ms and `leave` is asked
// before every step (a task arriving in the worker's slot). 1 when the time came, 0 when it
// left early. Render worker (one waiter at a time).
int interpWaitUntil(s64 dueUs, int (*leave)(void* ctx), void* ctx);
// The spin stretch the next wait would use, in microseconds.
int interpSpinTailUs(void);
