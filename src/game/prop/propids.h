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

// Models whose numbers are region data the program does not carry: -1 there (the object
// module makes nothing of them); the synthetic twin gives its own.
extern const s32 PROP_CHRROCKET;
extern const s32 PROP_CHRGRENADEROUND;
extern const s32 PROP_CHRQUILLFERNKEY;
extern const s32 PROP_CHRREMOTEMINE;
extern const s32 PROP_CHRROCKETLAUNCH;
