#pragma once
// Stand-in for the thrown items and projectiles: the rocket shown in the launcher is not made.
#include "types.h"

// Loads a rocket into the launcher of the hand.
void currentPlayerCreateRocket(s32 hand);
