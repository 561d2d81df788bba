#pragma once
// Stand-in for the first-person gun's aim: the shot direction and the tracer target the hit-scan
// uses. Every shot goes straight ahead from the eye; a tracer target is only noted.
#include "game/math/matrix_types.h"
#include "types.h"

// A shot's origin (0) and unit view direction with the hand's spread; here (0, 0, -1).
void bullet_path_from_screen_center(coord3d* origin, coord3d* dir, s32 hand);
// Both hands' tracer target (world): noted as "gunSetTracerTarget" with x, y and z rounded.
void gunSetTracerTarget(coord3d* point);
