#pragma once
// Stand-in for the props module's stage-wide pools and alarm, gas and clock state: the
// records and their sizes only, so the stage start can empty them and the loader can take an
// embedment. Game thread only.
#include "game/math/matrix_types.h"
#include "game/prop/obj_slots.h" // the weapon, hat and box pools and the mine table
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "types.h"

struct ALSoundState;

// An object stuck into a model: its pose relative to the node, and the projectile it takes
// when it comes loose.
struct Embedment {
    s32 flags; // bit 0: free
    Mtxf matrix;
    Projectile* projectile;
};
constexpr s32 EMBEDMENT_FREE = 0x1;

constexpr s32 kProjectileCount = 20;
constexpr s32 kEmbedmentCount = 40;

extern Projectile g_Projectiles[kProjectileCount]; // free: PROJECTILEFLAG_FREE
extern Embedment g_Embedments[kEmbedmentCount];

extern s32 alarm_timer;
extern ALSoundState* ptr_alarm_sfx;
extern s32 activate_gas_sound_timer;
extern f32 toxic_gas_sound_timer;
extern f32 gasLeakTimer;
// Where a broken gas releaser leaks, how long the gas takes to thicken and whether it hurts.
extern coord3d gasLeakSource;
extern f32 gasTimeToFullOpacity;
extern u32 gasDoesDamageFlag;
extern ALSoundState* ptr_gas_sound;
extern s32 clock_enable;
extern f32 clock_time;

// The first free embedment, taken (flags 0, no projectile); null when all are in use.
Embedment* embedmentAllocate(void);
void embedmentFree(Embedment* embedment);
