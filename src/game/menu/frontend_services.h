#pragma once
// Stand-in for the front end's services that the player and stage code call: the player's
// watch options (all at their defaults), the save queries (nothing completed, nothing
// written), multiplayer statistics and awards (not kept), and the watch, radar and 2D drawing
// (nothing drawn).
#include "PR/gbi_types.h"
#include "types.h"

// Demo flags.
s32 check_ramrom_flags(void);
s32 get_recording_ramrom_flag(void);

// The current player's options.
s32 cur_player_get_autoaim(void);
u32 cur_player_get_lookahead(void);
u32 cur_player_get_sight_onscreen_control(void);
u32 cur_player_get_ammo_onscreen_setting(void);
s32 cur_player_get_control_type(void); // kept by the player input layer
s32 get_cur_player_look_vertical_inverted(void);
s32 cur_player_get_aim_control(void);
s32 cur_player_get_screen_setting(void);
s32 get_screen_ratio(void);
s32 get_player_control_style(s32 player);
void cur_player_set_control_type(s32 type); // kept by the player input layer
u16 get_player_mp_char_head(s32 player);
u16 get_player_mp_char_body(s32 player);

// Saves.
void deleteCurrentSelectedFolder(void);
s32 fileGetTolvForCurrentFolder(void);
s32 fileIsStageUnlockedAtDifficulty(s32 folder, s32 stage, s32 difficulty);
void fileSaveFolderUnlockCheat(s32 folder, s32 option);
void fileUnlockStageInFolderAtDifficulty(s32 folder, s32 stage, s32 difficulty, s32 time);

// Multiplayer play.
s32 disablePlayerActionsWhenPausedOrInMpMenu(void);
void mpCalculateAwards(s32 arg);
void mpwatchSetStopPlayFlag(void);
s32 get_points_for_mp_player(s32 player);
s32 mpwatchShouldDisplayGauges(void);
void increment_num_deaths(void);
void increment_num_kills_display_text_in_MP(void);
void increment_num_suicides_display_MP(void);
void increment_num_times_killed_DranbeC(void);
void store_favorite_weapon_current_player(s32 right, s32 left);
void unlock_all_mp_chars(void);

// Watch menu and drawing.
Gfx_le* display_red_blue_on_radar(Gfx_le* gdl);
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* at, s32 transitioning);
void sub_GAME_7F0A69A8(void); // opens the solo watch menu
void sub_GAME_7F0A6A80(void); // one frame of it

// Save queries of the cheat-unlock map (none unlocked, none completed).
struct save_data;
save_data* fileGetSaveForFoldernum(s32 folder);
s32 fileGetIsCheatUnlocked(save_data* record, s32 cheat);
s32 fileIsCradleCompletedForFolder(s32 folder);
s32 fileIsAztecCompletedOnSecretOrTulmarnForFolder(s32 folder);
s32 fileIsEgyptCompletedOnTulmarnForFolder(s32 folder);
