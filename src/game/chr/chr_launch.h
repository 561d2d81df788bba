#pragma once
// Stand-in for a guard's rockets and grenade shells: the launch is noted, no projectile flies.
// Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;

// Launches a rocket (ITEM_ROCKETLAUNCH) or grenade shell from the muzzle along `dir`. Noted as
// "chrLaunchProjectile <item>".
void chrLaunchProjectile(ChrRecord* chr, s32 item, coord3d* muzzle, coord3d* dir);
