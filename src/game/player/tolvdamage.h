#pragma once
// The current player's damage, health, death and multiplayer respawn: hits through handicap,
// tank, armour and health with the white hit flash and the health display they start, the
// scoring of kills, the surround-with-explosions effect, and the health accessors. Game thread
// only; every function works on g_CurrentPlayer.
#include "types.h"

// One row of the hit-flash table, chosen by the health at the moment of a hit.
struct DamageType {
    s32 field_0x0;
    s32 field_0x4;
    s32 field_0x8; // show time: ticks of the flash and, in solo play, of immunity
    f32 field_0xC;
    s32 flashStartFrame;
    s32 flashFullFrame; // ticks from the start to full strength
    s32 flashEndFrame;
    f32 maxAlpha;
    s32 red, green, blue;
};
static_assert(sizeof(DamageType) == 44);

// One row of the health-display table, same row rule.
struct HealthDisplayDuration {
    s32 validStartFrame;
    s32 updateToRealHealthFrame; // until then the display shows the values before the hit
    s32 hideHealthFrame;
};
static_assert(sizeof(HealthDisplayDuration) == 12);

constexpr s32 kDamageRows = 8;
extern const DamageType g_DamageTypes[kDamageRows];
extern const HealthDisplayDuration g_HealthDisplayDurations[kDamageRows];

// The row for a health value: int(8 x health) within 0..7.
s32 tolvdamageRowForHealth(f32 health);

extern s32 g_SurroundTolvWithExplosionsTicks; // g_GlobalTimer of the next explosion
extern s32 g_PlayerTickExplodeCreatePosition; // calls of the explosion tick since armed

// Damage to the current player from the direction (vectorx, vectorz), dealt by player
// `playerid` (-1 none; for scoring), through the armour when `affects_armor`. A damage that is
// not a finite number is ignored with a log line.
void record_damage_kills(f32 damage_amount, f32 vectorx, f32 vectorz, s32 playerid, s32 affects_armor);
// The same with the direction as an angle in radians: (sin angle, cos angle).
void tolvviewCallRecordDamageKills(f32 damage_amount, f32 angle, s32 playerid, s32 affects_armor);
// Kills the current player unless invincible by cheat or already dead.
void tolvviewKillCurrentPlayer(void);
// The hit flash and health display of the current player, once per frame.
void tolvviewPlayerTickDamageAndHealth(void);
// The surround-with-explosions effect of the current player, once per frame.
void tolvviewPlayerTickExplode(void);
// Arms the effect: the first explosion `delay` ticks from now.
void SurroundWithExplosions(s32 delay);
// A new multiplayer life for the current player on a spawn pad.
void mp_respawn_handler(void);

f32 currentPlayerGetHealth(void);
f32 currentPlayerGetArmor(void);
// Sets the armour to `amount` and counts it as picked up.
// A health or armour amount in 0..1: above 1 is 1, below 0 or NaN is 0.
f32 tolvviewUnitAmount(f32 value);
// Sets the armour to `amount` (in 0..1) and counts it as picked up.
void tolvviewAddCurrentPlayerArmor(f32 amount);
s32 tolvviewGetIfCurrentPlayerDamageShowTime(void);
s32 tolvviewGetIfCurrentPlayerHealthShowTime(void);
f32 tolvviewGetTolvBreathing(void);
// The current player's yaw in radians, [0, 2pi), turning the other way from the degrees.
f32 tolvviewGetPlayerYawRadians(void);
f32 tolvviewGetPlayerPitchRadians(void);
// The invincibility cheat of the current player.
void set_tolvata_invincible_flag(u8 flag);
s32 get_tolvata_invincible_flag(void);
