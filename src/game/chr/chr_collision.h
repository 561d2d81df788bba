#pragma once
// Stand-in for the characters' ground collision step of root motion: positions pass unchanged.
#include "game/math/matrix_types.h"
#include "types.h"

struct Model;

// Given the root's previous and new position, adjusts the new one and writes the ground height.
void sub_GAME_7F01FC10(Model* inst, coord3d* oldpos, coord3d* newpos, f32* ground);
