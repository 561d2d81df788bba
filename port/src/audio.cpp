#include "audio.h"

// No audio output yet: the entry ignores the result.
int audioInit(void) { return -1; }
void mixerInit(void) {}
