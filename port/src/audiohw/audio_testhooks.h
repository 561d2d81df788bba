#pragma once
// Test seams of the audio output: its counters, the pieces of its arithmetic, the clock its
// retry reads.
#include "types.h"

struct AudioOutputStats {
    u32 dev; // open SDL device id, 0 when none
    u32 lastBufferBytes;
    u32 dropCount;
    u32 oversizeCount;
    u32 queuedBlocks; // blocks handed to SDL
    u32 retryAtMs;
};
AudioOutputStats audioOutputStats(void);
// The console length from the queued bytes and the last block's size.
u32 audioConsoleLength(u32 queuedBytes, u32 lastBufferBytes);
// `samples` samples scaled by `volume` percent (truncated toward zero).
void audioScaleBlock(s16* dst, const s16* src, u32 samples, int volume);
// Replaces the millisecond clock of the reopen retry (null: SDL's).
void audioSetTicksForTest(u32 (*ticks)(void));
