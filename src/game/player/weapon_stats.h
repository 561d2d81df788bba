#pragma once
// Stand-in until the item module is built: the weapon handling records, the ammunition
// maxima and the first-person weapon model buffer sizes, as far as the mod layer writes them.
#include "types.h"

// Fields of an item's handling record that mods change; the record's other fields are not
// known here.
struct WeaponStats {
    s32 AmmoType;
    s16 MagSize;
    u8 AutomaticFiringRate;
    s8 SingleFiringRate;
    u8 ObjectsShootThrough;
    f32 DestructionAmount;
    f32 Inaccuracy;
    f32 Zoom;
    f32 CrosshairSpeed;
    f32 AimLockSpeed;
    f32 Sway;
    f32 ForceOfImpact;
};

struct AmmoStats {
    u32 MaxAmmo;
};

constexpr s32 kItemStatsCount = 89; // items 0 to 88
constexpr s32 kAmmoTypes = 30;

// One row by ammunition type (rows not known here: empty).
extern AmmoStats ammo_related[kAmmoTypes];
// Sizes of the two first-person weapon model buffers.
extern u32 size_item_buffer[2];
