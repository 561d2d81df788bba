#pragma once
// Front-end state and calls other modules make. Stand-in for the front end: its globals with
// their boot values, the title-stage calls and the multiplayer options the stage load reads,
// and the save entry points, which keep the selection and do nothing else. The demo calls
// are the demo module's.
#include <atomic>

#include "PR/gbi_types.h"
#include "game/menu/menu.h"
#include "game/menu/mission_result.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "types.h"

extern s32 num_chars_selectable_mp;
extern s32 selected_num_players; // in multiplayer mode
extern s32 MP_stage_selected;
extern s32 scenario;
extern u8 g_CheatActivated[75];

// The values the front end starts with (also set again by the boot initialiser).
void frontendSetBootValues(void);

s32 get_selected_difficulty(void);
// The selected player count in multiplayer mode, else 1.
s32 get_selected_num_players(void);

// Multiplayer options.
s32 get_scenario(void);
f32 get_player_mp_handicap(s32 player);
f32 get_player_mp_char_height(s32 player);
s32 get_mp_timelimit(void);
s32 get_mp_pointlimit(void);
void copy_aim_settings_to_playerdata(void);
void init_mp_options_for_scenario(s32 players);
void reset_mp_options_for_scenario(s32 scenario);
