#pragma once
// Stand-in for the head bob: the mirror the looping walk animations toggle.
#include "types.h"

// Toggles the head-bob mirror at a loop wrap of an animation with a flip function.
void bheadFlipAnimation(void);
// How many times it was toggled (a stand-in's count, for tests).
s32 bheadFlipCount(void);
