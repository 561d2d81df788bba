#pragma once
// Audio output, and the CPU audio-command state the start-up code initialises after it.
#include "audiohw/mixer.h"
#include "types.h"

int audioInit(void);

// Queues one mixed block of `len` bytes (interleaved stereo) to the audio output.
void audioSetNextBuffer(const s16* buf, u32 len);
// The bytes the output still holds, as the game's frame sizing sees them.
u32 audioGetAiLengthBytes(void);
