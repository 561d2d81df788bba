#pragma once
// The first-person guns of the current player: each frame's placement of both hands' models
// in view space, whether each is drawn, the slide travel and the hand-off of a shot to the
// tracer, casing and projectile steps.
#include "types.h"

// gunUpdateAndFire for the right hand, then the left.
void gunUpdateAndFireBothHands(void);
void gunUpdateAndFire(s32 hand);
// Runs the slide or bolt back while it is set, then forward again while a round is left.
void sub_GAME_7F05E83C(s32 hand);

// The placement's constant parts, for the checks of those who read them.
// Crouch factors (y, z) of an item.
void fpgunCrouchFactors(s32 item, f32* y, f32* z);
