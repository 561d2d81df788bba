// Stand-in for the front end: its globals, the selection and the multiplayer options.
#include "game/menu/frontend.h"

#include "game/stage/standin_trace.h"

s32 num_chars_selectable_mp = 8;
s32 selected_num_players = 1;
s32 MP_stage_selected = 0;
s32 scenario = 0;
u8 g_CheatActivated[75] = {};

void frontendSetBootValues(void) {
    menuSetBootValues();
    selectionSetBootValues();
}

s32 get_selected_difficulty(void) {
    return selected_difficulty;
}

s32 get_selected_num_players(void) {
    return gamemode == GAMEMODE_MULTI ? selected_num_players : 1;
}

s32 get_scenario(void) {
    return scenario;
}
f32 get_player_mp_handicap(s32 /*player*/) {
    return 1.0f;
}
f32 get_player_mp_char_height(s32 /*player*/) {
    return 1.0f;
}
s32 get_mp_timelimit(void) {
    return 0;
}
s32 get_mp_pointlimit(void) {
    return 0;
}
void copy_aim_settings_to_playerdata(void) {
    standinNote("copy_aim_settings_to_playerdata");
}
void init_mp_options_for_scenario(s32 players) {
    standinNoteArg("init_mp_options_for_scenario", players);
    selected_num_players = players;
}
void reset_mp_options_for_scenario(s32 s) {
    standinNoteArg("reset_mp_options_for_scenario", s);
    scenario = s;
}
