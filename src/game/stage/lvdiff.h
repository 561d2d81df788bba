#pragma once
// Stand-in for the difficulty multipliers and the multiplayer match rules: the multipliers the
// object, explosion and auto-aim code read, at 1.0 until the stage load or the per-tick rules
// set them; no multiplier changes per difficulty yet and no match ends.
#include "types.h"

// Security cameras' alarm time and damage, autogun damage, autogun hits on a player, and the
// ammunition taken from a picked-up weapon.
extern f32 F_80030B14, F_80030B18, F_80030B24;
extern f32 g_AutogunPendingDamageTick, g_AutogunDamageScalar, g_SoloAmmoMultiplier;
// Explosion damage to a player and the strength of auto-aim (single-player).
extern f32 g_SpExplosionDamageMult;
extern f32 difficulty;

void lvlSetMultipliersForDifficulty(void);
// The match rules the logic tick runs with two or more players on a game stage.
void lvlMpMatchRules(void);
