#pragma once
// Where a character's hand weapon fires from: the world position of its weapon model's gunfire
// node, taken from the weapon's matrices of this frame. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;

// The muzzle of the weapon in `hand` (0 right, 1 left) in world space: 1 with *out set when the
// weapon is on screen and its model has a gunfire node with matrices this frame, else 0.
s32 sub_GAME_7F02D630(ChrRecord* chr, s32 hand, coord3d* out);

// The character tick works a character's matrices out after its action: until then its weapons'
// are last frame's, already turned into the drawing's fixed form and unreadable as floats. The
// tick names the character whose matrices are this frame's (null for none); the muzzle of any
// other is not known.
void chrMuzzleSetFreshMatrices(ChrRecord* chr);
