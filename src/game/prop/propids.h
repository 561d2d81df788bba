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
// The other weapons' world models (the multiplayer weapon sets place them).
extern const s32 PROP_CHRTHROWKNIFE;
extern const s32 PROP_CHRWPPK;
extern const s32 PROP_CHRWPPKSIL;
extern const s32 PROP_CHRSKORPION;
extern const s32 PROP_CHRKALASH;
extern const s32 PROP_CHRUZI;
extern const s32 PROP_CHRMP5K;
extern const s32 PROP_CHRM16;
extern const s32 PROP_CHRFNP90;
extern const s32 PROP_CHRAUTOSHOT;
extern const s32 PROP_CHRSNIPERRIFLE;
extern const s32 PROP_CHRRUGER;
extern const s32 PROP_CHRZORVIC;
extern const s32 PROP_CHRLASER;
extern const s32 PROP_CHRGRENADELAUNCH;
extern const s32 PROP_CHRTIMEDMINE;
extern const s32 PROP_CHRPROXIMITYMINE;
