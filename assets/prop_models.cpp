// World model numbers of objects the code makes by number: not known, so none.
#include "game/model/modelfile.h"
#include "game/prop/obj_slots.h"
#include "game/prop/propids.h"

const s32 PROP_CHRROCKET = -1;
const s32 PROP_CHRGRENADEROUND = -1;
const s32 PROP_CHRQUILLFERNKEY = -1;
const s32 PROP_CHRREMOTEMINE = -1;
const s32 PROP_CHRROCKETLAUNCH = -1;

// The skeleton weapon models with a muzzle flash are built on: its joint table is data this
// program does not carry, so it is empty; only its address is compared.
ModelSkeleton skeleton_prop_weapon = {};
