#pragma once
// Audio output and the CPU audio-command state.
#include "types.h"

int audioInit(void);
void mixerInit(void);
