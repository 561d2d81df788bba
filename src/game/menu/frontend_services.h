#pragma once
// Stand-in for the front end's services that the player and stage code call: the player's
// control style per player and the watch drawing (nothing drawn).
#include "PR/gbi_types.h"
#include "game/menu/game_settings.h"
#include "game/menu/mission_result.h"
#include "game/menu/mpradar.h"
#include "game/menu/mpwatch.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "types.h"

// The current player's options.
s32 get_player_control_style(s32 player);
void cur_player_set_control_type(s32 type); // kept by the player input layer
u16 get_player_mp_char_head(s32 player);
// 1 male, 0 female.
u8 get_player_mp_char_gender(s32 player);
u16 get_player_mp_char_body(s32 player);

// Multiplayer play (the overlay's calls are mpwatch.h's).
void unlock_all_mp_chars(void);

// Watch menu and drawing.
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* at, s32 transitioning);
void sub_GAME_7F0A69A8(void); // opens the solo watch menu
void sub_GAME_7F0A6A80(void); // one frame of it
