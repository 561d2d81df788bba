// World model numbers of the launched objects: not known, so none.
#include "game/prop/propids.h"

const s32 PROP_CHRROCKET = -1;
const s32 PROP_CHRGRENADEROUND = -1;
const s32 PROP_CHRQUILLFERNKEY = -1;
const s32 PROP_CHRREMOTEMINE = -1;
