#pragma once
// The front end's selection (current folder, difficulty, stage and briefing row), the calls
// that apply it to the current folder, the mission result and the hardest difficulty's
// custom modifiers.
#include "types.h"

struct save_data;

enum GAMEMODE : s32 {
    GAMEMODE_INTRO = -1,
    GAMEMODE_SOLO = 0,
    GAMEMODE_MULTI = 1,
    GAMEMODE_CHEATS = 2,
};

extern s32 selected_folder_num;       // 0-3; 100 while a demo plays
extern s32 selected_folder_num_copy;  // the folder before a demo switched to 100
extern s32 selected_difficulty;       // DIFFICULTY, -1 none
extern s32 selected_stage;            // LEVELID, -1 none
extern s32 briefingpage;              // row of the mission table, -1 none
extern s32 gamemode;                  // GAMEMODE
extern s32 g_AppendCheatSinglePlayer; // some cheat 1-74 is on
extern s32 g_AppendCheatMultiPlayer;  // some cheat that is on applies in multiplayer
extern s32 g_NewCheatUnlocked;
extern f32 slider_vex_mode_reaction;
extern f32 slider_vex_mode_health;
extern f32 slider_vex_mode_damage;
extern f32 slider_vex_mode_accuracy;
extern s32 array_favweapon[4][2];

// Puts the selection back to its boot values.
void selectionSetBootValues(void);

f32 get_vex_reaction_speed(void);
f32 get_vex_health_mod(void);
f32 get_vex_damage_mod(void);
f32 get_vex_accuracy_mod(void);

void end_of_mission_briefing(void);
void fileLoadSaveSettingsForSelectedFolder(void);
void deleteCurrentSelectedFolder(void);
void fileUpdateTolvInCurrentFolder(void);
s32 fileGetTolvForCurrentFolder(void);
void fileSetCurrentFolder(s32 folder);
// 1, 2 and 3 are kept; anything else becomes 0.
void set_selected_difficulty(s32 difficulty);
void set_solo_and_ptr_briefing(s32 stage);
save_data* sub_GAME_7F01D61C(save_data* out);
void set_selected_foldernum_and_copy_demo_eeprom(const save_data* save);
void store_favorite_weapon_current_player(s32 right, s32 left);

// The mission table's row of the mission part that loads `stage`, or -1.
s32 missionRowForStage(s32 stage);
