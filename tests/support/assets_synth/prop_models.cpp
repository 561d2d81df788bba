// World model numbers of objects the code makes by number, in the synthetic data: numbers of its own.
#include "game/model/modelfile.h"
#include "game/prop/obj_slots.h"
#include "game/prop/propids.h"

const s32 PROP_CHRROCKET = 1001;
const s32 PROP_CHRGRENADEROUND = 1002;
const s32 PROP_CHRQUILLFERNKEY = 1003;
const s32 PROP_CHRREMOTEMINE = 1004;
const s32 PROP_CHRROCKETLAUNCH = 1005;

// The weapon skeleton: empty, as in the region's tables; only its address is compared.
ModelSkeleton skeleton_prop_weapon = {};
