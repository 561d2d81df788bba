#pragma once
// Frame timing: how many console ticks (1/60 s; 1/50 s in the PAL program) each game frame
// covers, so that every per-frame update scales by it.
#include "types.h"

extern u32 copy_of_osgetcount_value_0; // count at the previous frame start
extern u32 copy_of_osgetcount_value_1; // count at the current frame start
extern s32 currentFrameCounter;        // ticks since boot
extern s32 lastFrameCounter;
extern s32 halfFrameCounter;     // current / 2
extern s32 previousFrameCounter; // the previous half
extern s32 halfMinusPreviousCounter;
extern s32 isFrameCounterOdd;
extern s32 speedgraphframes; // ticks of the last frame
extern f32 jpD_800484CC;     // the same as float
extern f32 jpD_800484D0;
extern s32 frameDelay; // minimum ticks of the next frame, normally 1

// Largest tick count a frame may advance the counters by (a longer stall counts as this).
constexpr s32 kFrameTicksCap = 6;

void store_osgetcount(void);
// Waits until `frameDelay` whole ticks have passed since the last frame start, then updates
// the counters. In the deterministic test mode there is no wait: the fixed counter is moved
// on by `frameDelay` ticks here, so every frame covers exactly its delay.
void waitForNextFrame(void);
void updateFrameCounters(s32 ticks);
void setFrameDelay(s32 ticks);

// Whole ticks (rounded to nearest) in `raw` counts, before the cap.
s32 frameTicksRounded(u32 raw);
// The ticks a frame of `raw` counts advances the counters by: the rounded ticks, or the cap
// when the raw count exceeds 7 ticks less one count.
s32 frameTicksCounted(u32 raw);

// Test seam: the count source (osGetCount when null).
void frameTimingSetCountSourceForTest(u32 (*count)(void));
