// World model numbers of objects the code makes by number, in the synthetic data: numbers of its own.
#include "game/model/modelfile.h"
#include "game/prop/obj_slots.h"
#include "game/prop/propids.h"

const s32 PROP_CHRROCKET = 1001;
const s32 PROP_CHRGRENADEROUND = 1002;
const s32 PROP_CHRQUILLFERNKEY = 1003;
const s32 PROP_CHRREMOTEMINE = 1004;
const s32 PROP_CHRROCKETLAUNCH = 1005;
// The other weapons' models: none in the synthetic data.
const s32 PROP_CHRTHROWKNIFE = -1;
const s32 PROP_CHRWPPK = -1;
const s32 PROP_CHRWPPKSIL = -1;
const s32 PROP_CHRSKORPION = -1;
const s32 PROP_CHRKALASH = -1;
const s32 PROP_CHRUZI = -1;
const s32 PROP_CHRMP5K = -1;
const s32 PROP_CHRM16 = -1;
const s32 PROP_CHRFNP90 = -1;
const s32 PROP_CHRAUTOSHOT = -1;
const s32 PROP_CHRSNIPERRIFLE = -1;
const s32 PROP_CHRRUGER = -1;
const s32 PROP_CHRZORVIC = -1;
const s32 PROP_CHRLASER = -1;
const s32 PROP_CHRGRENADELAUNCH = -1;
const s32 PROP_CHRTIMEDMINE = -1;
const s32 PROP_CHRPROXIMITYMINE = -1;

// The weapon skeleton: empty, as in the region's tables; only its address is compared.
ModelSkeleton skeleton_prop_weapon = {};
