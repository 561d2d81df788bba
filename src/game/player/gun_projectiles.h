#pragma once
// Stand-in for the thrown items and projectiles: each call is noted, nothing is made.
#include "types.h"

// Loads a rocket into the launcher of the hand.
void currentPlayerCreateRocket(s32 hand);
// Places the launcher's loaded rocket at the gun each frame.
void gunUpdateAttachedRocket(s32 hand);
void generate_player_thrown_grenade(s32 hand);
void generate_player_thrown_knife(s32 hand);
void generate_player_thrown_object(s32 hand);
// A grenade-launcher round, flare or piton.
void gunSpawnGLGrenade(s32 hand);
