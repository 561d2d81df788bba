#pragma once
// Stand-in for the player's mission timer until the end-of-stage statistics exist.
#include "types.h"

// The time since the stage started, in 1/60 s (the PAL tick count scaled by 60/50).
s32 getMissiontimer(void);
