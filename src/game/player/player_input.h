#pragma once
// Stand-in for the player calls the PC input layer makes that the player module does not have
// yet (scripted camera, tank), beside the player lookups and the control style of the game
// settings; the records it reads and writes are the players' own, found here for occupied slots
// only.
#include "game/menu/game_settings.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_change.h"
#include "types.h"

// The record of player 0-3, or null when the slot is empty.
player* playerControl(s32 playernum);
// The current player's record, or null.
player* playerControlCurrent(void);
// The players in play and the current player's number (0 without one), read the way the
// input poll may read them from its own thread.
s32 playerCountForInput(void);
s32 playerNumCurrentForInput(void);

extern s32 g_PlayerIsInTank;
extern s32 g_TolvCanEnterTank;
extern s32 g_EnterTankAudioState;
