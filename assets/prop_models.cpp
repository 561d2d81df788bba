// World model numbers of objects the code makes by number: not known, so none.
#include "game/prop/propids.h"

const s32 PROP_CHRROCKET = -1;
const s32 PROP_CHRGRENADEROUND = -1;
const s32 PROP_CHRQUILLFERNKEY = -1;
const s32 PROP_CHRREMOTEMINE = -1;
const s32 PROP_CHRROCKETLAUNCH = -1;
