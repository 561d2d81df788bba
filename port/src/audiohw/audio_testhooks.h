#pragma once
// Test seams of the audio output: its counters, the pieces of its arithmetic, the clock it
// reads and the device list it sees.
#include "types.h"

struct AudioOutputStats {
    u32 dev; // open SDL device id, 0 when none
    u32 lastBufferBytes;
    u32 dropCount;
    u32 oversizeCount;
    u32 queuedBlocks; // blocks handed to SDL
    u32 retryAtMs;
    u32 underrunCount;    // blocks that found the device's queue empty (not the first of a device,
                          // nor one before or at the first block that is not silence)
    bool onDefaultForNow; // the configured device is away; the default plays until it returns
};
AudioOutputStats audioOutputStats(void);
// The console length from the queued bytes and the last block's size.
u32 audioConsoleLength(u32 queuedBytes, u32 lastBufferBytes);
// `samples` samples scaled by `volume` percent (truncated toward zero).
void audioScaleBlock(s16* dst, const s16* src, u32 samples, int volume);
// Replaces the millisecond clock of the reopen retry, the device watch, the underrun warning
// and the health line (null: SDL's).
void audioSetTicksForTest(u32 (*ticks)(void));
// Replaces the output device list the output reads (null: SDL's).
void audioSetDeviceListForTest(int (*count)(void), const char* (*name)(int));
// Puts the output back as the program starts it: no device, no configured name, no pending
// request, every counter at zero, SDL's clock and device list.
void audioResetForTest(void);
