// With QF_SAVELOG and QF_DEBUG_UNLOCKALL set (both read once, so set before anything runs):
// the trace lines exactly as written, and every cheat counting as unlocked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/menu/mission_result.h"
#include "save_kit.h"

namespace {

// Runs while the program's globals are initialised, before main starts a test. Setting the
// variables in a fixture could come too late, and they hold for every test in this program.
const bool s_env = [] {
    setenv("QF_SAVELOG", "1", 1);
    setenv("QF_DEBUG_UNLOCKALL", "1", 1);
    return true;
}();

using savekit::SaveFiles;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SaveFiles, TraceLinesOfTheBootCheckAndTheWrites) {
    ASSERT_TRUE(s_env);
    // The low three flag bits give the folder, so 0x63 in slot 3 belongs to folder 3. The fifth
    // slot is left without a record.
    std::string bad = savekit::image(
        {savekit::record(0x00), savekit::record(0x21), savekit::record(0x42), savekit::record(0x63), ""});
    // One flipped bit in the body makes the stored checksums of slot 3 wrong; the other slots stay
    // valid.
    bad[savekit::slotAt(3) + 50] ^= 1;
    const std::string err = boot(bad);
    EXPECT_TRUE(has(err, "SAVELOG: fileValidateSaves slot 0: bitflags=00 stored_crc=")) << err;
    EXPECT_TRUE(has(err, " -> OK\n")) << err;
    EXPECT_TRUE(has(err, "SAVELOG: fileValidateSaves slot 3: bitflags=63 stored_crc=")) << err;
    EXPECT_TRUE(has(err, " -> BAD -> RESET (progress wiped)\n")) << err;
    char line[160];
    // Slot 3 starts at byte 32 + 3 × 96 = 320, which is block 40 at 8 bytes a block. The checksums
    // are read after the boot because the reset gave the record new ones.
    snprintf(line, sizeof line, "SAVELOG: fileWriteSave slot=3 block=40 size=96 bitflags=63 crc=%08x,%08x\n",
             static_cast<u32>(saves[3].chksum1), static_cast<u32>(saves[3].chksum2));
    EXPECT_TRUE(has(err, line)) << err;

    ::testing::internal::CaptureStderr();
    fileUnlockStageInFolderAtDifficulty(1, 2, 0, 33);
    // A copy on the stack lies outside saves[], so it has no slot to be written to.
    save_data stray = blank_save_data;
    fileWriteSave(&stray);
    const std::string more = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(
        has(more,
            "SAVELOG: fileUnlockStageInFolderAtDifficulty folder=1 stage=2 diff=0 time=33 (DoResetSlot=4)\n"))
        << more;
    EXPECT_TRUE(has(more, "SAVELOG:   existing save for folder 1: found\n")) << more;
    EXPECT_TRUE(has(more, "SAVELOG: fileOverwriteSaveSlotWithNewSave: DoReset slot = 4 \n")) << more;
    EXPECT_TRUE(has(more, "SAVELOG: fileWriteSave: save ptr out of saves[] range -- dropped\n")) << more;

    // Folder 1 now lives in slot 4, which left slot 1 as the spare. Giving that slot folder 2's
    // number takes the last free one, and the next update finds -1.
    saves[1] = blank_save_data;
    saves[1].completion_bitflags = 0x02; // no slot is free now
    ::testing::internal::CaptureStderr();
    fileUnlockStageInFolderAtDifficulty(1, 2, 0, 20);
    const std::string full = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(full,
                    "SAVELOG: fileOverwriteSaveSlotWithNewSave: DoReset slot = -1 (NO FREE SLOT -- write "
                    "skipped!)\n"))
        << full;
}

TEST_F(SaveFiles, TheMissionResultTracesItsGuards) {
    boot("");
    // The first row passes the guard; each other row breaks it with one value: page -1, difficulty
    // 3 or an active cheat.
    const struct {
        s32 page, difficulty, cheat;
        const char* line;
    } cases[] = {
        {1, 1, 0,
         "SAVELOG: end_of_mission_briefing briefingpage=1 selected_difficulty=1 appendCheat=0 folder=0\n"},
        {-1, 1, 0,
         "SAVELOG: end_of_mission_briefing briefingpage=-1 selected_difficulty=1 appendCheat=0 folder=0  <-- "
         "GUARD "
         "FAILS, no unlock\n"},
        {1, 3, 0,
         "SAVELOG: end_of_mission_briefing briefingpage=1 selected_difficulty=3 appendCheat=0 folder=0  <-- "
         "GUARD "
         "FAILS, no unlock\n"},
        {1, 0, 2,
         "SAVELOG: end_of_mission_briefing briefingpage=1 selected_difficulty=0 appendCheat=2 folder=0  <-- "
         "GUARD "
         "FAILS, no unlock\n"},
    };
    for (const auto& c : cases) {
        fileSetCurrentFolder(0);
        briefingpage = c.page;
        selected_difficulty = c.difficulty;
        g_AppendCheatSinglePlayer = c.cheat;
        ::testing::internal::CaptureStderr();
        end_of_mission_briefing();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(has(err, c.line)) << err;
    }
    // The last row leaves a cheat active, and these globals outlive the test.
    g_AppendCheatSinglePlayer = 0;
    selectionSetBootValues();
}

TEST_F(SaveFiles, EveryCheatCountsAsUnlockedAndUnlockingWritesNothing) {
    boot("");
    EXPECT_EQ(fileGetIsCheatUnlocked(fileGetSaveForFoldernum(2), 11), 1);
    // Neither the null record nor cheat 40, well past the last one, matters while the switch is
    // on.
    EXPECT_EQ(fileGetIsCheatUnlocked(nullptr, 40), 1);
    const std::string was = file();
    fileSaveFolderUnlockCheat(2, 11);
    EXPECT_EQ(file(), was);
    // The record in memory must stay unmarked as well: a cheat that already counts as unlocked
    // gets no bit.
    EXPECT_EQ(fileGetSaveForFoldernum(2)->unlocked_cheats_2, 0);
}

} // namespace
