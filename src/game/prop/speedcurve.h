#pragma once
// The acceleration and braking curve of anything that travels to a target value (doors, guns,
// turning characters, the player's ducking): once per tick elapsed this frame the speed grows
// by `accel` up to `maxspeed`, and falls by `decel` once the target lies within braking
// distance. Game thread only.
#include "types.h"

// Moves *value towards `target`, carrying the signed speed in *speed.
void chrobjApplySpeed(f32* value, f32 target, f32* speed, f32 accel, f32 decel, f32 maxspeed);
// The same for an angle in radians: the shorter way round, the result wrapped to [0, 2 pi).
void chrobjCallsApplySpeed(f32* angle, f32 target, f32* speed, f32 accel, f32 decel, f32 maxspeed);
