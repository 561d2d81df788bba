#pragma once
// Interpolated presentation: for each game tick, how many in-between images are drawn, when
// each is shown and with which blend factor; the eight-slot present queue; the estimate of the
// display's refresh and scan lattice; the game tick locked to whole refresh periods; and the
// pacing reports. Everything here runs on the render worker, except that the tick thread reads
// the tick period and takes the nudge (both atomic, in the kernel).
#include "PR/gbi_types.h"
#include "types.h"

// Draws one tick in interpolated passes and queues them (dl: the task's list, viUs: the
// retrace time the task was submitted on, hz: the present rate).
void portRenderGfxTaskInterp(const Gfx_le* dl, u64 viUs, int hz);
// Shows the queue head (or a later slot that is already due); nothing when the queue is empty.
void portInterpPresentNext(void);
// Retunes the game tick to the display: nominal when inactive, 0.2 % under a whole number of
// refresh periods on a variable-refresh display, a whole number of lattice periods (with a
// phase nudge) when the lattice is valid.
void portTickFollowDisplay(int active);
// 1 when presents are paced by the swap: vertical sync on, a present rate, a nonzero swap
// interval (re-read at most once a second).
int portInterpSwapDriven(void);
// 1 once the display's scan was seen restarting after pauses (variable refresh).
int portDisplayIsVrr(void);
// The game time slot k's image shows (k 0-7), else 0.
double portInterpSlotSim(int k);
// QF_NOPRESENTFINISH (read once): the post-swap sync of interpolated presents is off.
int portInterpNoPresentFinish(void);

// ---- for the render worker's loop --------------------------------------------------------
// The task's retrace, its submit time and when the worker took it: the game's work for the tick
// (for the pass limit and the game-side report). Call before the pass limit is asked and the
// tick drawn, either way. Without it the task counts as submitted when it is drawn.
void portInterpTaskTimes(u64 viUs, s64 submitUs, s64 takenUs);
// The present rate from the video table (videoInterpHz; 0: interpolation off).
int portInterpHz(void);
// One line of the interpolation trace budget from the video table (portInterpLog): the lines
// left before this one, 0 when none.
int portInterpLogLine(void);
// Presents queued.
int portInterpQueueLen(void);
// Due time of the head less the 1 ms lead when swap-driven; 0 when the queue is empty.
s64 portInterpHeadDueUs(void);
// Whether the head is to be presented before the next tick (viUs) is drawn: its due time is
// near (within the draw estimate + 300 us) and waiting for it keeps the draw inside 0.6 of a
// tick; or nothing was presented since the last tick was drawn, so that every tick drawn shows
// at least one image. Sets *dueUs to the moment to show it: the (lead-adjusted) due time, in the
// second case no later than the draw estimate + 300 us from now.
int portInterpDrainBeforeDraw(u64 viUs, s64* dueUs);
// Passes the next tick would get (portRenderGfxTaskInterp's limit): 1 while the options overlay
// is open or when two passes and their presents do not fit, beside the game's own work for the
// tick, into 0.8 of a tick, or while images keep being dropped or shown a whole spacing late
// (over windows of 30 ticks, more than 5 % of those drawn); the worker then draws the tick the
// plain way. After ticks drawn the plain way a pass counts as such a frame times what blended
// images cost over the plain frame after them (at least 1, at most 2).
int portInterpPassLimit(void);
// A tick drawn the plain way while interpolation is on (drawUs: its drawing, the swap left
// out; swapUs: the swap): the pass and present averages learn from it, the image counts as
// presented, the reports go on.
void portInterpPlainDrawn(s64 drawUs, s64 swapUs, int hz);
// A focus change: forgets the pacing estimates (last vertical blank, refresh period, outliers,
// the queue, the next grid time, the lag, the pass average, the draw peak) and the passes'
// previous tick, so pacing is measured afresh.
void portInterpFocusReset(void);
// A task drawn without interpolation: when interpolation ran before, forgets the last vertical
// blank, refresh period, outliers, the queue, the next grid time and the passes' previous
// tick, and the next interpolated tick starts fresh. 1 when there was something to forget.
int portInterpPlainTask(void);

// ---- the video side and the passes, replaceable by tests ---------------------------------
struct InterpVideo {
    int (*interpHz)(void); // present rate (0: interpolation off)
    int (*vsyncOn)(void);  // vertical sync of interpolated presents
    int (*overlayOpen)(void);
    void (*frameStart)(void); // frame start and split-screen bookkeeping
    void (*frameEnd)(void);
    void (*present)(int slot);
    // The passes: draws n images of dl with alphas into slots (base + k) mod 8 and returns
    // how many it stored (0: dropped).
    int (*passes)(const Gfx_le* dl, const float* alphas, int n, int base);
    void (*passReset)(void);
    int (*passLastExact)(void);
    int (*passBodyRuns)(void);
    void (*passTriggers)(u32* turn, u32* clamp, u32* set, u32* room);
    int (*iplog)(void); // remaining interpolation trace budget, using one line
    // The portal replay's counters for the report (replaced, replays, fullview, gatefail,
    // noroom, unreached, nocam, nosnap, undrawn-room replays), read and cleared; null: no line.
    void (*portalCounts)(u32 out[9]);
};
// Replaces the table (copied); null restores the program's own.
void portInterpSetVideo(const InterpVideo* video);
