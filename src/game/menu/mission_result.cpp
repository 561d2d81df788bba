// The selection the front end leaves for the stage and the main loop, and the mission result
// that turns a completed solo mission into saved progress.
#include "game/menu/mission_result.h"

#include <cstdlib>

#include "base/system.h"
#include "game/menu/mission_table.h"
#include "game/menu/savefile.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"

// Holds the selection the front end leaves for a run and turns a finished solo mission into saved
// progress. Folder, difficulty, stage and briefing row are plain globals that callers set first;
// end_of_mission_briefing then reads them with the mission timer and writes to the selected folder
// through the savefile calls. The folder functions apply one such call to whatever folder is
// selected at that moment, so the folder has to be set before them.
s32 selected_folder_num = 0;
s32 selected_folder_num_copy = 0;
s32 selected_difficulty = -1;
s32 selected_stage = -1;
s32 briefingpage = -1;
s32 gamemode = GAMEMODE_SOLO;
s32 g_AppendCheatSinglePlayer = 0;
s32 g_AppendCheatMultiPlayer = 0;
s32 g_NewCheatUnlocked = 0;
// The neutral values are 0 for reaction and 1 for the three factors; the getters below return the
// same ones outside the hardest difficulty.
f32 slider_vex_mode_reaction = 0.0f;
f32 slider_vex_mode_health = 1.0f;
f32 slider_vex_mode_damage = 1.0f;
f32 slider_vex_mode_accuracy = 1.0f;
s32 array_favweapon[4][2];

namespace {

bool saveLog() {
    // The environment is read once, on the first call; a later change of the variable has no
    // effect.
    static const bool on = getenv("QF_SAVELOG") != nullptr;
    return on;
}

bool atHardest() {
    // Asks the level code for its difficulty, not selected_difficulty, so the sliders follow the
    // stage's setting.
    return lvlGetSelectedDifficulty() == DIFFICULTY_VEX;
}

} // namespace

// Leaves gamemode, the cheat flags and the favourite weapons as they are.
void selectionSetBootValues(void) {
    selected_folder_num = 0;
    selected_folder_num_copy = 0;
    selected_difficulty = -1;
    selected_stage = -1;
    briefingpage = -1;
    slider_vex_mode_reaction = 0.0f;
    slider_vex_mode_health = 1.0f;
    slider_vex_mode_damage = 1.0f;
    slider_vex_mode_accuracy = 1.0f;
}

f32 get_vex_reaction_speed(void) {
    return atHardest() ? slider_vex_mode_reaction : 0.0f;
}
f32 get_vex_health_mod(void) {
    return atHardest() ? slider_vex_mode_health : 1.0f;
}
f32 get_vex_damage_mod(void) {
    return atHardest() ? slider_vex_mode_damage : 1.0f;
}
f32 get_vex_accuracy_mod(void) {
    return atHardest() ? slider_vex_mode_accuracy : 1.0f;
}

void end_of_mission_briefing(void) {
    const bool guard =
        briefingpage < 0 || selected_difficulty == DIFFICULTY_VEX || g_AppendCheatSinglePlayer != 0;
    if (saveLog()) {
        osSyncPrintf("SAVELOG: end_of_mission_briefing briefingpage=%d selected_difficulty=%d appendCheat=%d "
                     "folder=%d%s\n",
                     briefingpage, selected_difficulty, g_AppendCheatSinglePlayer, selected_folder_num,
                     guard ? "  <-- GUARD FAILS, no unlock" : "");
    }
    // A row past the table or a difficulty without target times has nothing to record.
    if (guard || briefingpage >= kMissionRows || selected_difficulty < 0 || selected_difficulty > 2) {
        return;
    }
    const s32 mission = mission_folder_setup_entries[briefingpage].mission_num;
    // A header row carries -1 here and must not index the target times.
    if (mission < 0 || mission >= 20) {
        return;
    }
    const s32 target = solo_target_time_array[mission][selected_difficulty];
    // Whole seconds, fraction dropped: a timer of 7259 gives 120 and still meets a target of 120.
    const s32 seconds = getMissiontimer() / 60;
    // Comes before the time check, so a slow run is credited too and only the cheat depends on the
    // target.
    fileUnlockStageInFolderAtDifficulty(selected_folder_num, mission, selected_difficulty, seconds);
    if (seconds > target) {
        return;
    }
    if (fileGetIsCheatUnlocked(fileGetSaveForFoldernum(selected_folder_num), mission)) {
        return;
    }
    fileSaveFolderUnlockCheat(selected_folder_num, mission);
    // Announced only when it was kept: the demo folder and a save without a spare slot keep
    // nothing.
    if (fileGetIsCheatUnlocked(fileGetSaveForFoldernum(selected_folder_num), mission)) {
        g_NewCheatUnlocked = 1;
    }
}

void fileLoadSaveSettingsForSelectedFolder(void) {
    fileLoadSettingsForFolder(selected_folder_num);
}

void deleteCurrentSelectedFolder(void) {
    fileClearSavefileForFolder(selected_folder_num);
}

void fileUpdateTolvInCurrentFolder(void) {
    fileUpdateSelectedTolvInSave(selected_folder_num);
}

s32 fileGetTolvForCurrentFolder(void) {
    return fileGetTolvForFolder(selected_folder_num);
}

void fileSetCurrentFolder(s32 folder) {
    selected_folder_num = folder;
}

void set_selected_difficulty(s32 difficulty) {
    // Passing -1 gives 0, so this call cannot bring back the state without a difficulty.
    selected_difficulty = difficulty >= 1 && difficulty <= 3 ? difficulty : 0;
}

s32 missionRowForStage(s32 stage) {
    for (s32 row = 0; row < kMissionRows; row++) {
        const mission_folder_setup& e = mission_folder_setup_entries[row];
        // The type test keeps a stage of -1 from matching a header row, whose stage_id is also -1.
        if (e.type == MISSION_PART && e.stage_id == stage) {
            return row;
        }
    }
    return -1;
}

void set_solo_and_ptr_briefing(s32 stage) {
    gamemode = GAMEMODE_SOLO;
    selected_stage = stage;
    // The row is found by the stage it loads, so a run started by stage number credits the
    // mission that stage belongs to.
    briefingpage = missionRowForStage(stage);
}

save_data* sub_GAME_7F01D61C(save_data* out) {
    return fileCopySave(selected_folder_num, out);
}

void set_selected_foldernum_and_copy_demo_eeprom(const save_data* save) {
    // The copy has to be taken before the folder is overwritten; a second call while the demo
    // folder is selected would replace it with FOLDER_DEMO.
    selected_folder_num_copy = selected_folder_num;
    selected_folder_num = FOLDER_DEMO;
    fileCopyDemoSaveToRamRomSave(FOLDER_DEMO, save);
}

void store_favorite_weapon_current_player(s32 right, s32 left) {
    // Outside 0 to 3 the choice is dropped, as the array has four rows.
    if (player_num >= 0 && player_num < 4) {
        array_favweapon[player_num][0] = right;
        array_favweapon[player_num][1] = left;
    }
}
