// Stand-in for the audio output (audio commands on the CPU, SDL output): no output yet.
#include "audiohw/audio.h"

// No audio output yet: the entry ignores the result.
int audioInit(void) { return -1; }
void mixerInit(void) {}

// Nothing is queued without an output.
void audioSetNextBuffer(const s16* /*buf*/, u32 /*len*/) {}
u32 audioGetAiLengthBytes(void) { return 0; }
