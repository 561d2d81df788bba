#pragma once
// A guard's weapon going off: after the action tick the flagged hands fire; each shot finds the
// muzzle and the aim, may hurt the player through a per-guard accumulated chance (never a ray
// test), or launches a rocket or grenade shell, and leaves its impact, tracer and muzzle flash.
// Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;

// Fires the hands whose fire bits the action tick set (right first) and clears the bits.
void chrlvTriggerFireWeapon(ChrRecord* chr);
// One shot of one hand (0 right, 1 left).
void chrlvFireWeaponRelated(ChrRecord* chr, s32 hand);
// The chance of an aimed shot to hurt the player, added to `shottolvsum`; damage once it
// reaches 1. *aimed: the shot lay inside the aim cone; *hit: it hurt the player.
void chrlvUpdateShottolvsum(ChrRecord* chr, s32* aimed, s32* hit, s32 item);
// The half-width of the aim cone at a squared distance (radians).
f32 chrlvGetAimLimitAngle(f32 distsq);
// Whether a shot from the muzzle has a clear line to its target; records the last clear line
// at the player.
s32 chrlvLineOfFireClear(ChrRecord* chr, coord3d* muzzle, StandTile* muzzleTile);
