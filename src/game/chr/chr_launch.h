#pragma once
// A guard's rockets and grenade shells: the round is made as a weapon object and sent off from
// the muzzle as a projectile owned by the guard. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;

// Launches a rocket (for ITEM_ROCKETLAUNCH) or a grenade shell (for ITEM_GRENADELAUNCH) from
// `muzzle` on `tile` along the unit direction `dir`. Nothing flies when no object can be made;
// other items launch nothing.
void chrLaunchProjectile(ChrRecord* chr, s32 item, coord3d* muzzle, StandTile* tile, coord3d* dir);
