#pragma once
// Stand-in for the front end's services that the player and stage code call: the player's
// control style per player and multiplayer statistics and awards (not kept); it also brings in
// the watch menu's headers for its callers.
#include "PR/gbi_types.h"
#include "game/menu/game_settings.h"
#include "game/menu/mission_result.h"
#include "game/menu/mpradar.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "game/menu/watch.h"
#include "game/menu/watch_draw.h"
#include "types.h"

// A multiplayer player's control style.
s32 get_player_control_style(s32 player);
u16 get_player_mp_char_head(s32 player);
// 1 male, 0 female.
u8 get_player_mp_char_gender(s32 player);
u16 get_player_mp_char_body(s32 player);

// Multiplayer play.
s32 disablePlayerActionsWhenPausedOrInMpMenu(void);
void mpCalculateAwards(s32 arg);
void mpwatchSetStopPlayFlag(void);
s32 get_points_for_mp_player(s32 player);
s32 mpwatchShouldDisplayGauges(void);
void unlock_all_mp_chars(void);
