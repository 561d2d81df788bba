#pragma once
// Stand-in for the front end's services that the player and stage code call: the player's
// control style per player; it also brings in the watch menu's and the multiplayer overlay's
// headers for its callers.
#include "PR/gbi_types.h"
#include "game/menu/game_settings.h"
#include "game/menu/mission_result.h"
#include "game/menu/mpradar.h"
#include "game/menu/mpwatch.h"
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

// Multiplayer play (the overlay's calls are mpwatch.h's).
void unlock_all_mp_chars(void);
