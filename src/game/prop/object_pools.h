#pragma once
// Stand-in for the props module's stage-wide slots and alarm, gas and clock state: the records
// and their sizes only, so the stage start can empty them (the projectile and embedment pools
// are in projectiles.h). Game thread only.
#include "game/math/matrix_types.h"
#include "game/prop/obj_slots.h" // the weapon, hat and box pools and the mine table
#include "game/prop/objects.h"
#include "game/prop/projectiles.h"
#include "types.h"

struct ALSoundState;

extern s32 alarm_timer;
extern ALSoundState* ptr_alarm_sfx;
extern s32 activate_gas_sound_timer;
extern f32 toxic_gas_sound_timer;
extern f32 gasLeakTimer;
// Where a broken gas releaser leaks, how long the gas takes to thicken and whether it hurts
// (kept by the alarm module, as is the clock's hidden flag).
extern coord3d gasLeakSource;
extern f32 gasTimeToFullOpacity;
extern u32 gasDoesDamageFlag;
extern ALSoundState* ptr_gas_sound;
extern s32 clock_enable;
extern f32 clock_time;
extern s32 clock_drawn_flag; // 0x2: a plastique charge went off
