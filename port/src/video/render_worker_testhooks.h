#pragma once
// Seams for tests of the render hand-off. The program itself never calls these.
#include "types.h"

struct Gfx_le;

// Replaces what drawing one task does (null restores portRenderGfxTask).
void renderTestSetDraw(void (*draw)(const Gfx_le* dl));
// Submitters now waiting for the slot to be free.
int renderTestSubmittersWaiting(void);
// 0 undecided, -1 inline, 1 worker.
int renderTestMode(void);
// Replaces the sleep of portPaceFrameTicks (null restores the real one).
void renderTestSetPaceSleep(void (*sleepUs)(u64 us));
// One tick-lock sample now, as the end of a drawn frame takes it.
void renderTestTickLockSample(void);
// Clears the tick-lock state (mode undecided).
void renderTestTickLockReset(void);
struct RenderTickLockView {
    int mode; // Submitters now waiting for the slot to be free.
    int renderTestSubmittersWaiting(void);
    // 0 undecided, 1 armed, -1 disabled, -2 cooling down
    int cool;     // frames left in the cool-down
    int triggers; // times found not converging
    int sign;     // current saturated run: -1, 0, +1
    int same;     // samples in the run
};
RenderTickLockView renderTestTickLock(void);
