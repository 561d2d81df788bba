#pragma once
// Motion of thrown and dropped things: a random launch velocity and tumble drawn from the
// game's random generator, and gravity steps of several ticks at a time. Time counts ticks.
#include "game/math/matrix_types.h"

// World units per tick per tick, the same in both regions.
inline constexpr f32 kGravityPerTick2 = 0.2777778f;

// Euler angles each uniform in [-pi/32, pi/32] (1.2 times that in the PAL program, whose
// ticks are longer), drawn x, y, z. The generator's few top values round up to the upper end.
void mtxLoadRandomRotation(Mtxf* mtx);
// velocity x and z in [-3.3333333, 3.3333333], y in [0, 6.6666664], drawn x, y, z; then the
// tumble from mtxLoadRandomRotation.
void sub_GAME_7F057C14(coord3d* velocity, Mtxf* spin);
// One gravity step of `ticks` for a height and its speed (exact for constant gravity).
void sub_GAME_7F057D44(f32* y, f32* vy, f32 ticks);
// The same for y, and straight-line motion in x and z.
void sub_GAME_7F057D88(coord3d* pos, coord3d* vel, f32 ticks);
// orientation = spin * orientation, `count` times (none when count <= 0).
void sub_GAME_7F057DF8(Mtxf* orientation, Mtxf* spin, s32 count);
// Position and orientation advanced together by `ticks`.
void sub_GAME_7F057E58(coord3d* pos, coord3d* vel, Mtxf* orientation, Mtxf* spin, s32 ticks);
