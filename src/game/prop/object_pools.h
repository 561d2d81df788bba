#pragma once
// Stand-in for the props module's stage-wide slots and alarm, gas and clock state: the records
// and their sizes only, so the stage start can empty them (the projectile and embedment pools
// are in projectiles.h). Game thread only.
#include "game/math/matrix_types.h"
#include "game/prop/objects.h"
#include "game/prop/projectiles.h"
#include "types.h"

struct ALSoundState;

struct AmmoCrateRecord {
    ObjectRecord base;
    s32 ammoType;
};

constexpr s32 kWeaponSlotCount = 30;
constexpr s32 kHatSlotCount = 10;
constexpr s32 kAmmoCrateCount = 20;
constexpr s32 kProxyMineCount = 30;

// A weapon, hat or crate slot is free while its prop is null.
extern WeaponObjRecord g_WeaponSlots[kWeaponSlotCount];
extern s32 g_NextWeaponSlot;
extern HatRecord g_HatSlots[kHatSlotCount];
extern s32 g_NextHatSlot;
extern AmmoCrateRecord g_AmmoCrates[kAmmoCrateCount];
extern WeaponObjRecord* proxy_mine_table[kProxyMineCount]; // the armed mines; null is empty

extern s32 alarm_timer;
extern ALSoundState* ptr_alarm_sfx;
extern s32 activate_gas_sound_timer;
extern f32 toxic_gas_sound_timer;
extern f32 gasLeakTimer;
extern ALSoundState* ptr_gas_sound;
extern s32 clock_enable;
extern f32 clock_time;
extern s32 clock_drawn_flag; // 0x2: a plastique charge went off
