#pragma once
// The difficulty multipliers and the multiplayer match rules that the logic tick applies: the
// multipliers follow the selected difficulty (and on Agent the current player's health and
// armour) every tick; the match rules end a match by time, points or lives. Game thread only.
#include "game/chr/chrslots.h" // the four guard modifiers
#include "types.h"

// Security cameras' alarm time and damage, autogun damage, autogun hits on a player, and the
// ammunition taken from a picked-up weapon.
extern f32 F_80030B14, F_80030B18, F_80030B24;
extern f32 g_AutogunPendingDamageTick, g_AutogunDamageScalar, g_SoloAmmoMultiplier;
// Explosion damage to a player and the strength of auto-aim (single-player).
extern f32 g_SpExplosionDamageMult;
extern f32 difficulty;

// Writes the twelve multipliers for g_SelectedDifficulty; any other value (multiplayer) leaves
// them as they are. A mod's damage factor other than 1 scales the guard and autogun damage.
void lvlSetMultipliersForDifficulty(void);
// The match rules the logic tick runs with two or more players on a game stage, before it adds
// this tick to the stage clock: the death music, the time limit with its one-minute message and
// final countdown, the point limit and the two-lives scenario.
void lvlMpMatchRules(void);
