#pragma once
// Stand-in for the front end's services that the player and stage code call: multiplayer
// statistics and awards (not kept), and the watch drawing (nothing drawn). The per-player
// multiplayer settings are the per-player pages'.
#include "PR/gbi_types.h"
#include "game/menu/game_settings.h"
#include "game/menu/mission_result.h"
#include "game/menu/mp_players.h"
#include "game/menu/mpradar.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "types.h"

void cur_player_set_control_type(s32 type); // kept by the player input layer

// Multiplayer play.
s32 disablePlayerActionsWhenPausedOrInMpMenu(void);
void mpCalculateAwards(s32 arg);
void mpwatchSetStopPlayFlag(void);
s32 get_points_for_mp_player(s32 player);
s32 mpwatchShouldDisplayGauges(void);

// Watch menu and drawing.
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* at, s32 transitioning);
void sub_GAME_7F0A69A8(void); // opens the solo watch menu
void sub_GAME_7F0A6A80(void); // one frame of it
