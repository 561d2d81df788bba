#pragma once
// Stand-in for the cheats: which cheats are on, and the calls the stage code makes. Cheat
// input is not read and no cheat has an effect.
#include "types.h"

constexpr s32 CHEAT_INFINITE_AMMO = 11;
constexpr s32 CHEAT_ENEMY_ROCKETS = 28;
constexpr s32 kCheatCount = 75;

s32 cheatIsEnemyRockets(s32 cheat);
s32 cheatIsActive(s32 cheat);
// Whether the cheat also applies in multiplayer games (its row's multiplayer mask bit).
s32 cheatCheckIfMPCheat(s32 cheat);
void cheatButtonTurnOnCheatForPlayers(s32 cheat);
void cheatDisableAllCheats(void);
void cheat_buttons_mp_related(void);
void disableOnscreenCheatText(void);
