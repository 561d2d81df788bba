#pragma once
// The records of weapons, hats and ammunition boxes made during play: their slot pools, the
// templates new ones start from, the proximity-mine table and the remote-mine trigger (all
// owned by obj_damage.cpp). Game thread only.
#include <cstddef>

#include "game/prop/objects.h"
#include "types.h"

struct AmmoCrateRecord {
    ObjectRecord base;
    s32 ammoType; // AMMOTYPE
};
static_assert(sizeof(AmmoCrateRecord) == 152 && offsetof(AmmoCrateRecord, ammoType) == 144);

constexpr s32 kWeaponSlotCount = 30;
constexpr s32 kHatSlotCount = 10;
constexpr s32 kAmmoCrateCount = 20;
constexpr s32 kProxyMineCount = 30;

// A weapon, hat or box slot is free while its prop is null. Emptied between stages.
extern WeaponObjRecord g_WeaponSlots[kWeaponSlotCount];
extern s32 g_NextWeaponSlot;
extern HatRecord g_HatSlots[kHatSlotCount];
extern s32 g_NextHatSlot;
extern AmmoCrateRecord g_AmmoCrates[kAmmoCrateCount];
// The armed proximity mines; null entries are free.
extern WeaponObjRecord* proxy_mine_table[kProxyMineCount];
// Bit n: player n's remote mines go off. Set by the trigger, read by the explosive timers,
// cleared once at the end of the frame's alarm update.
extern s32 g_RemoteMineOwnerTriggerFlag;

// The records new objects start from.
extern const WeaponObjRecord blank_08_object_preset_4001; // a weapon given to a character
extern const WeaponObjRecord blank_08_object_preset_1;    // a free weapon object
extern const AmmoCrateRecord blank_07_object;             // an ammunition box

// Models built on it have the muzzle flash under switch nodes 0 and 2 (region data; only its
// address is compared).
extern ModelSkeleton skeleton_prop_weapon;

enum HATTYPE : s32 {
    HATTYPE_OTHER = -1,
    HATTYPE_BERRET = 0,
    HATTYPE_BIRD = 1,
    HATTYPE_PEAKED = 2,
    HATTYPE_HELMATE = 3,
    HATTYPE_FURRY = 4,
    HATTYPE_SARN = 5,
};
