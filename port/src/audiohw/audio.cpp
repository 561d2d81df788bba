// Stand-in for the SDL audio output: no output yet.
#include "audiohw/audio.h"

// No audio output yet: the entry ignores the result.
int audioInit(void) {
    return -1;
}

// Nothing is queued without an output.
void audioSetNextBuffer(const s16* /*buf*/, u32 /*len*/) {}
u32 audioGetAiLengthBytes(void) {
    return 0;
}
