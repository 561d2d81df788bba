/*
 * Completes missions without playing them: the fixture sets folder, stage, difficulty and timer by
 * hand, runs the end-of-mission code, and then compares the save records, the cheat flag and the
 * save file. Much of this state is global, so SetUp and TearDown put the selection, timer and
 * difficulty back between tests. The region enters through the tick rate in g_region, which lets
 * the same table of seconds serve each program that includes these cases.
 */
#pragma once
// The mission result and the selection calls, run in each region's program (the mission
// timer counts that region's ticks).
#include <gtest/gtest.h>

#include "game/menu/mission_result.h"
#include "game/player/player.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "region.h"
#include "save_kit.h"

namespace missioncases {

class MissionResult : public savekit::SaveFiles {
  protected:
    void SetUp() override {
        SaveFiles::SetUp();
        boot("");
        selectionSetBootValues();
        g_AppendCheatSinglePlayer = 0;
        g_NewCheatUnlocked = 0;
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
    }
    void TearDown() override {
        D_800483B0 = 0;
        selectionSetBootValues();
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
    }
    // The timer holds ticks, not seconds: at 60 ticks a second, 160 seconds become 9600.
    static void playFor(s32 seconds) { D_800483B0 = seconds * static_cast<s32>(g_region.ticksPerSecond); }
    // Finishes the mission whose part loads `stage`, in the folder and at the difficulty given.
    static void complete(s32 stage, s32 folder, s32 difficulty, s32 seconds) {
        fileSetCurrentFolder(folder);
        set_solo_and_ptr_briefing(stage);
        set_selected_difficulty(difficulty);
        playFor(seconds);
        end_of_mission_briefing();
    }
};

TEST_F(MissionResult, TargetTimesUnlockTheMissionsCheat) {
    const struct {
        const char* name;
        s32 stage, difficulty, seconds;
        s32 mission;
        bool unlock;
    } cases[] = {
        {"first mission at secret in 160 s", 33, 1, 160, 0, true},
        {"first mission at secret in 161 s", 33, 1, 161, 0, false},
        {"first mission at agent (target 0) in 0 s", 33, 0, 0, 0, true},
        {"first mission at agent (target 0) in 1 s", 33, 0, 1, 0, false},
        {"stage 20 is mission 5: agent target 180", 20, 0, 180, 5, true},
        {"the last mission at tulmarn in 360 s", 32, 2, 360, 19, true},
    };
    for (const auto& c : cases) {
        tst::TempDir own;
        // Each case gets a save file of its own. The first two share folder 1 and mission 0, so a
        // cheat unlocked by the 160 s run would otherwise still be there when the 161 s run
        // expects none.
        path = own.file("tamro.eep");
        boot("");
        g_NewCheatUnlocked = 0;
        complete(c.stage, 1, c.difficulty, c.seconds);
        const save_data* s = fileGetSaveForFoldernum(1);
        ASSERT_NE(s, nullptr) << c.name;
        // A run of 0 seconds is expected to read back as 79, yet it still unlocks against a target
        // of 0; the other times read back unchanged.
        const s32 stored = c.seconds == 0 ? 79 : c.seconds;
        EXPECT_EQ(fileGetSaveStageDifficultyTime(s, c.mission, c.difficulty), stored) << c.name;
        EXPECT_EQ(fileGetIsCheatUnlocked(s, c.mission), c.unlock ? 1 : 0) << c.name;
        EXPECT_EQ(g_NewCheatUnlocked, c.unlock ? 1 : 0) << c.name;
        // The slot number comes from the record's position in saves, not from the folder number,
        // and that slot's bytes in the file must equal the record in memory.
        EXPECT_EQ(savekit::slotOf(file(), static_cast<int>(s - saves)),
                  std::string(reinterpret_cast<const char*>(s), 96))
            << c.name;
    }
}

TEST_F(MissionResult, GuardsRecordNothing) {
    const struct {
        const char* name;
        s32 stage, difficulty, appendCheat, folder;
    } cases[] = {
        {"hardest difficulty", 33, 3, 0, 0},
        {"a cheat switched on", 33, 1, 1, 0},
        {"a stage that is no mission", 90, 1, 0, 0},
        {"the demo folder", 33, 1, 0, FOLDER_DEMO},
    };
    for (const auto& c : cases) {
        g_AppendCheatSinglePlayer = c.appendCheat;
        g_NewCheatUnlocked = 0;
        const std::string was = file();
        // The demo folder has its record in saves, so it is compared in memory as well as through
        // the file.
        const save_data demo = saves[SAVE_DEMO_RECORD];
        // Five seconds is well inside the 160 s target of stage 33 at difficulty 1, so in the
        // cheat and demo cases a slow time cannot be the reason nothing unlocks.
        complete(c.stage, c.folder, c.difficulty, 5);
        EXPECT_EQ(file(), was) << c.name;
        EXPECT_EQ(g_NewCheatUnlocked, 0) << c.name;
        EXPECT_EQ(memcmp(&saves[SAVE_DEMO_RECORD], &demo, sizeof demo), 0) << c.name;
    }
    g_AppendCheatSinglePlayer = 0;
}

TEST_F(MissionResult, AnUnlockedCheatIsNotAnnouncedAgain) {
    complete(33, 0, 1, 100);
    ASSERT_EQ(g_NewCheatUnlocked, 1);
    // Cleared by hand, so that a 1 after the second run could only come from that run. Its 90 s
    // also beats the target and improves the stored 100 s, which shows the time is still updated.
    g_NewCheatUnlocked = 0;
    complete(33, 0, 1, 90);
    EXPECT_EQ(g_NewCheatUnlocked, 0);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(fileGetSaveForFoldernum(0), 0, 1), 90);
}

TEST_F(MissionResult, StageStartsFindTheRowOfTheStagePlayed) {
    const struct {
        s32 stage;
        // The row is neither the stage nor the mission number: stage 33 has row 1 but is mission
        // 0. A stage without a row gives -1.
        s32 row;
    } cases[] = {{9, 6}, {33, 1}, {32, 28}, {28, 26}, {90, -1}, {-1, -1}, {0, -1}};
    for (const auto& c : cases) {
        // Starts from the other mode, so that GAMEMODE_SOLO below must have been set by the call.
        gamemode = GAMEMODE_MULTI;
        set_solo_and_ptr_briefing(c.stage);
        EXPECT_EQ(briefingpage, c.row) << c.stage;
        EXPECT_EQ(selected_stage, c.stage);
        EXPECT_EQ(gamemode, GAMEMODE_SOLO);
    }
    // "-level_09" then a completion credits mission 4, the mission stage 9 belongs to.
    complete(9, 0, 0, 300);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(fileGetSaveForFoldernum(0), 4, 0), 300);
    // Index 9 would be filled if the stage number were used as the mission number.
    EXPECT_EQ(fileGetSaveStageDifficultyTime(fileGetSaveForFoldernum(0), 9, 0), 0);
}

TEST_F(MissionResult, SelectedDifficultyAndHardestModifiers) {
    // Values outside 0 to 3 fall back to 0, on both sides of the range.
    const struct { s32 in, out; } diffs[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {7, 0}};
    for (const auto& d : diffs) {
        set_selected_difficulty(d.in);
        EXPECT_EQ(selected_difficulty, d.out) << d.in;
    }
    // None of these equals the fixed value expected at agent, so the checks can tell whether a
    // slider or the fixed value was read.
    slider_vex_mode_reaction = 0.5f;
    slider_vex_mode_health = 2.0f;
    slider_vex_mode_damage = 3.0f;
    slider_vex_mode_accuracy = 0.25f;
    lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
    EXPECT_EQ(get_vex_reaction_speed(), 0.0f);
    EXPECT_EQ(get_vex_health_mod(), 1.0f);
    EXPECT_EQ(get_vex_damage_mod(), 1.0f);
    EXPECT_EQ(get_vex_accuracy_mod(), 1.0f);
    lvlSetSelectedDifficulty(DIFFICULTY_VEX);
    EXPECT_EQ(get_vex_reaction_speed(), 0.5f);
    EXPECT_EQ(get_vex_health_mod(), 2.0f);
    EXPECT_EQ(get_vex_damage_mod(), 3.0f);
    EXPECT_EQ(get_vex_accuracy_mod(), 0.25f);
}

TEST_F(MissionResult, DemoPlaybackSwitchesToTheDemoRecord) {
    // A real folder is selected first, so that the copy has a number to keep when the demo folder
    // takes its place.
    fileSetCurrentFolder(2);
    save_data rec = blank_save_data;
    rec.completion_bitflags = 0x02;
    rec.music_vol = 0x40;
    set_selected_foldernum_and_copy_demo_eeprom(&rec);
    EXPECT_EQ(selected_folder_num, FOLDER_DEMO);
    EXPECT_EQ(selected_folder_num_copy, 2);
    save_data out;
    // The call both fills the caller's copy and returns the address of the record inside saves.
    EXPECT_EQ(sub_GAME_7F01D61C(&out), &saves[SAVE_DEMO_RECORD]);
    EXPECT_EQ(out.music_vol, 0x40);
    const std::string was = file();
    // With the demo folder selected, neither deleting nor updating may reach the save file, and
    // the value read back afterwards stays 0.
    deleteCurrentSelectedFolder();
    fileUpdateTolvInCurrentFolder();
    EXPECT_EQ(file(), was);
    EXPECT_EQ(fileGetTolvForCurrentFolder(), 0);
}

TEST_F(MissionResult, FavouriteWeaponsPerPlayer) {
    // player_num is not reset by this fixture, so the test puts it back itself.
    const s32 was = player_num;
    for (s32 p : {0, 3}) {
        player_num = p;
        store_favorite_weapon_current_player(5 + p, 7 + p);
        EXPECT_EQ(array_favweapon[p][0], 5 + p);
        EXPECT_EQ(array_favweapon[p][1], 7 + p);
    }
    player_num = was;
}

} // namespace missioncases
