#pragma once
// Stand-in for the player's damage, health display and surround-with-explosions ticks: each
// call is noted and nothing changes. The damage module replaces it.
#include "types.h"

// The hit flash and health display of the current player, once per frame.
void tolvviewPlayerTickDamageAndHealth(void);
// The surround-with-explosions effect of the current player, once per frame.
void tolvviewPlayerTickExplode(void);
// The current player's yaw in radians, [0, 2pi), turning the other way from the degrees.
f32 tolvviewGetPlayerYawRadians(void);
