#pragma once
// Stand-in for the world model numbers of the prop module: only the numbers known so far.
#include "types.h"

enum PROP : s32 {
    PROP_CHRKNIFE = 186,
    PROP_CHRGRENADE = 196,
    PROP_CHRTT33 = 205,
    PROP_PALVARONLOGO = 276,
    PROP_QUILLFERNLOGO = 277,
    PROP_LEGALPAGE = 319,
};
