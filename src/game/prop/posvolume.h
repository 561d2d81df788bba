#pragma once
// The volume of a sound placed in the world, from its distance to the nearest player: full up
// to 200 units, falling to 10000 at the near limit and linearly to silence at the far limit.
#include "game/math/matrix_types.h"
#include "types.h"

struct ALSoundState;

// The law for a distance (0 to 0x7FFF).
s32 sub_GAME_7F0537B8(f32 distance, f32 nearLimit, f32 farLimit);
// The law for the distance from `pos` to the nearest player (`farLimit` when there is none).
s32 sub_GAME_7F053894(coord3d* pos, f32 nearLimit, f32 farLimit);
// The law with the usual limits, 5000 and 6000, for a distance and for a position.
s32 sub_GAME_7F0539B8(f32 distance);
s32 sub_GAME_7F0539E4(coord3d* pos);
// Sets a playing sound's volume from its position (a null handle is ignored).
void chrobjSndCreatePostEvent(ALSoundState* handle, coord3d* pos, f32 nearLimit, f32 farLimit);
void chrobjSndCreatePostEventDefault(ALSoundState* handle, coord3d* pos);
