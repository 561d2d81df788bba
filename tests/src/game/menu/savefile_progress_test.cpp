// Progress rules: stored times, the stage status at each difficulty, the hardest
// difficulty's unlock, the highest stages, the late-stage tests and cheat unlocks.
#include <gtest/gtest.h>

#include <vector>

#include "save_kit.h"
#include "video/video.h"

namespace {

using savekit::SaveFiles;

// Shortened so the case tables below stay readable; the s32 base lets them sit in the same columns
// as the statuses the library returns.
enum : s32 { L = STAGESTATUS_LOCKED, U = STAGESTATUS_UNLOCKED, C = STAGESTATUS_COMPLETED };

class Progress : public SaveFiles {
  protected:
    // The base sets up first because boot works on what it prepares. Afterwards folders 0 to 3
    // each have a record and saves[4] is spare.
    void SetUp() override {
        SaveFiles::SetUp();
        boot("");
    }
    // One test turns this global on, and left set it would make every stage count as completed in
    // the tests that follow.
    void TearDown() override { portAllUnlocked = 0; }

  public:
    // Looks the record up anew on each call, since a write can move a folder to another slot;
    // don't keep the pointer across one. It is public, like fill, because the setup lambdas reach
    // it through a Progress pointer, which protected access would not allow.
    save_data* rec(s32 folder = 0) { return fileGetSaveForFoldernum(folder); }
    // Puts the times straight into the record in memory, both end stages included. Lower
    // difficulties are not filled in and no file is written, so a test gets exactly the times it
    // names.
    void fill(s32 difficulty, s32 fromStage, s32 toStage, u16 value = 500, s32 folder = 0) {
        for (s32 s = fromStage; s <= toStage; s++) {
            fileSetTimeBits(rec(folder), s, difficulty, value);
        }
    }
};

TEST_F(Progress, StoredTimesFollowTheClampAndBetterTimeRules) {
    const struct {
        const char* name;
        // 0 means no time yet, which is why a completion in 0 seconds cannot be stored as 0 and
        // becomes 79. That 79 then competes like any other time: 50 is lower and replaces it,
        // while 150 against 100 does not.
        s32 stored;
        s32 seconds;
        s32 want;
    } cases[] = {
        {"first completion", 0, 200, 200},
        {"under a second stores 79", 0, 0, 79},
        {"a later 50 s replaces 79", 79, 50, 50},
        {"0 s after 100 stores 79", 100, 0, 79},
        {"slower keeps the stored", 100, 150, 100},
        {"1023 cap", 0, 5000, 1023},
        {"1023 is not replaced by more", 1023, 5000, 1023},
    };
    for (const auto& c : cases) {
        save_data s = blank_save_data;
        fileSetTimeBits(&s, 7, 1, static_cast<u16>(c.stored));
        fileCheckSaveStageDifficultyTime(&s, 7, 1, c.seconds);
        EXPECT_EQ(fileGetTimeBits(&s, 7, 1), c.want) << c.name;
    }
    // Stages end at 19 and stored difficulties at 2. Comparing the whole record also catches a bad
    // index that would have landed in a neighbouring field.
    save_data s = blank_save_data;
    fileCheckSaveStageDifficultyTime(&s, 20, 0, 10);
    fileCheckSaveStageDifficultyTime(&s, 3, 3, 10);
    fileSetDifficultyStageTime(&s, 3, -1, 10);
    EXPECT_EQ(memcmp(&s, &blank_save_data, sizeof s), 0) << "out of range changes nothing";
}

TEST_F(Progress, ACompletionFillsLowerDifficultiesAndOpensTheNextStage) {
    const std::string before = tst::readFile(path);
    fileUnlockStageInFolderAtDifficulty(0, 4, 2, 200);
    const save_data* s = rec();
    ASSERT_NE(s, nullptr);
    // The record is fetched after the unlock because the update went to the free slot instead of
    // over the old one.
    EXPECT_EQ(s, &saves[4]) << "the folder moved to the spare slot";
    EXPECT_EQ(fileGetSaveStageDifficultyTime(s, 4, 2), 200);
    // The lower difficulties had no time, so they get the 1023 cap. They count as completed, yet a
    // real time such as 900 can still replace it.
    EXPECT_EQ(fileGetSaveStageDifficultyTime(s, 4, 1), 1023);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(s, 4, 0), 1023);
    for (s32 d = 0; d < 3; d++) {
        EXPECT_EQ(fileIsStageUnlockedAtDifficulty(0, 5, d), U) << d;
        EXPECT_EQ(fileIsStageUnlockedAtDifficulty(0, 4, d), C) << d;
    }
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(0, 6, 0), L);
    EXPECT_NE(tst::readFile(path), before);

    // Each row has one bad argument: folder 4, stage 20 or difficulty 4.
    const std::vector<std::tuple<s32, s32, s32, s32>> ignored = {
        {4, 0, 0, 10}, {0, 20, 0, 10}, {0, 0, 4, 10}};
    for (const auto& [f, st, d, t] : ignored) {
        const std::string was = tst::readFile(path);
        fileUnlockStageInFolderAtDifficulty(f, st, d, t);
        EXPECT_EQ(tst::readFile(path), was) << f << " " << st << " " << d;
    }
}

TEST_F(Progress, StageStatusEdgeCases) {
    struct Case {
        const char* name;
        // A plain function pointer, so the setups must not capture anything; they get the fixture
        // as their argument instead.
        void (*setup)(Progress*);
        s32 stage, difficulty, want;
    };
    auto fresh = [](Progress*) {};
    // Stages 0 to 17 are the regular ones. Finishing them at agent alone opens neither 18 nor 19.
    auto regularAt0 = [](Progress* p) { p->fill(0, 0, 17); };
    // Both lower difficulties matter here: with them filled stage 5 is open at tulmarn, but with
    // agent times alone it stays locked.
    auto regularAt0And1 = [](Progress* p) {
        p->fill(0, 0, 17);
        p->fill(1, 0, 17);
    };
    // Stage 18 has a time at tulmarn, yet at agent it must still read locked: the rule for that
    // stage is applied before times at higher difficulties count.
    auto upTo18At2 = [](Progress* p) { p->fill(2, 0, 18); };
    // The flag alone, with no times: stage 12 is completed at the hardest difficulty but merely
    // unlocked at secret, and stage 19 opens at tulmarn, not at secret.
    auto vexFlag = [](Progress* p) { p->rec()->flag_vex = 1; };
    // Times for all twenty stages at tulmarn give the hardest difficulty without the flag being
    // set.
    auto all20At2 = [](Progress* p) { p->fill(2, 0, 19); };
    auto stage3At1 = [](Progress* p) { p->fill(1, 3, 3); };
    const Case cases[] = {
        {"fresh stage 0", fresh, 0, 0, U},
        {"fresh stage 0 tulmarn", fresh, 0, 2, U},
        {"fresh stage 1", fresh, 1, 0, L},
        {"fresh stage 19 tulmarn", fresh, 19, 2, L},
        {"fresh stage 0 hardest", fresh, 0, 3, U},
        {"fresh stage 1 hardest", fresh, 1, 3, L},
        {"stage 4 after stage 3 at secret, agent", stage3At1, 4, 0, U},
        {"stage 4 after stage 3 at secret, tulmarn", stage3At1, 4, 2, L},
        {"regular done: stage 9 agent", regularAt0, 9, 0, C},
        {"regular done: stage 18 agent locked", regularAt0, 18, 0, L},
        {"regular done: stage 18 secret needs secret times", regularAt0, 18, 1, L},
        {"regular done at 0 and 1: stage 18 secret", regularAt0And1, 18, 1, U},
        {"regular done at 0 and 1: stage 5 tulmarn", regularAt0And1, 5, 2, U},
        {"regular done at 0: stage 5 tulmarn needs secret too", regularAt0, 5, 2, L},
        {"regular done at 0: stage 18 tulmarn", regularAt0, 18, 2, L},
        {"0-18 at tulmarn: stage 19 tulmarn", upTo18At2, 19, 2, U},
        {"0-18 at tulmarn: stage 19 secret", upTo18At2, 19, 1, L},
        {"0-18 at tulmarn: stage 18 agent (stored above, step 4 first)", upTo18At2, 18, 0, L},
        {"hardest flag: stage 12 hardest", vexFlag, 12, 3, C},
        {"hardest flag: stage 12 secret", vexFlag, 12, 1, U},
        {"hardest flag: stage 19 tulmarn", vexFlag, 19, 2, U},
        {"hardest flag: stage 19 secret", vexFlag, 19, 1, L},
        {"hardest flag: stage 18 agent", vexFlag, 18, 0, L},
        {"all at tulmarn: stage 7 hardest", all20At2, 7, 3, C},
        {"out of range stage", fresh, 20, 0, L},
        {"out of range difficulty", fresh, 0, 4, L},
    };
    for (const Case& c : cases) {
        boot("");
        // Clears times and flag in the folder slots, so that a row's status comes from its own
        // setup. This has to run before setup, which it would otherwise undo.
        for (auto& s : saves) {
            if (&s != &saves[SAVE_DEMO_RECORD]) {
                memset(s.times, 0, sizeof s.times);
                s.flag_vex = 0;
            }
        }
        c.setup(this);
        EXPECT_EQ(fileIsStageUnlockedAtDifficulty(0, c.stage, c.difficulty), c.want) << c.name;
    }
}

TEST_F(Progress, FoldersWithoutRecordsAndUnknownFolders) {
    saves[1] = blank_save_data; // folder 1 has no record now
    // Without a record the first stage is still open, even at tulmarn, whereas a folder number
    // that doesn't exist gets nothing.
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(1, 0, 2), U);
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(1, 1, 0), L);
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(5, 0, 0), L);
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(-1, 0, 0), L);
    EXPECT_EQ(fileGetHighestStageUnlockedForFolder(1), 0);
    // Starts at 7 so that the -1 results can only have come from the call.
    s32 st = 7, d = 7;
    fileGetHighestStageDifficultyCompletedForFolder(1, &st, &d);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(d, -1);

    // The switch overrides even the folder check, as folder 100 shows, but not the stage range:
    // stage 20 stays locked.
    portAllUnlocked = 1;
    for (s32 folder : {0, 1, 100}) {
        for (s32 stage : {0, 13, 19}) {
            for (s32 diff = 0; diff < 4; diff++) {
                EXPECT_EQ(fileIsStageUnlockedAtDifficulty(folder, stage, diff), C) << folder << stage << diff;
            }
        }
    }
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(0, 20, 0), L);
    EXPECT_EQ(fileGetIsCheatUnlocked(nullptr, 3), 1);
}

TEST_F(Progress, HardestDifficultyAndHighestStages) {
    fill(2, 0, 18);
    // Stage 19 is open but not completed, and the hardest difficulty needs it too.
    EXPECT_EQ(fileIsVexModeUnlocked(0), 0);
    s32 st, d;
    fileGetHighestStageDifficultyCompletedForFolder(0, &st, &d);
    EXPECT_EQ(st, 18);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(fileGetHighestStageUnlockedForFolder(0), 19);
    EXPECT_EQ(fileGetHighestStageUnlockedForFolder(1), 0);
    EXPECT_EQ(fileGetHighestStageUnlockedAnyFolder(), 19);
    fill(2, 19, 19);
    EXPECT_EQ(fileIsVexModeUnlocked(0), 1);
    fileGetHighestStageDifficultyCompletedForFolder(0, &st, &d);
    EXPECT_EQ(st, 19);
    // No time was stored at difficulty 3; once that difficulty is unlocked, completed stages are
    // reported at it, with 1023 as their time.
    EXPECT_EQ(d, 3);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(rec(), 5, 3), 1023);

    // The demo record asks about the folder named in its flags.
    save_data demo = blank_save_data;
    // Flags of 0 name folder 0, which has the hardest difficulty by now, so the demo record gets
    // that folder's answer. Asking for FOLDER_DEMO itself does not.
    demo.completion_bitflags = 0x00;
    fileCopyDemoSaveToRamRomSave(FOLDER_DEMO, &demo);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&saves[SAVE_DEMO_RECORD], 5, 3), 1023);
    EXPECT_EQ(fileIsVexModeUnlocked(FOLDER_DEMO), 0);
}

TEST_F(Progress, InitialisingAllTimesFillsOnlyTheEmptyOnes) {
    fileSetTimeBits(rec(2), 6, 1, 44);
    const std::string was = file();
    fileInitializeAllTimes(2);
    for (s32 d = 0; d < 3; d++) {
        for (s32 st = 0; st < 20; st++) {
            EXPECT_EQ(fileGetTimeBits(rec(2), st, d), d == 1 && st == 6 ? 44 : 1023) << d << " " << st;
        }
    }
    // Sixty times of ten bits fill 75 bytes exactly; a nonzero tail would mean the fill ran past
    // them.
    EXPECT_EQ(rec(2)->tail[0], 0);
    EXPECT_EQ(file(), was) << "memory only";
    saves[1] = blank_save_data;
    fileInitializeAllTimes(1); // no record: nothing
    EXPECT_EQ(memcmp(&saves[1], &blank_save_data, sizeof saves[1]), 0);
}

TEST_F(Progress, LateStageTests) {
    // One time per row, so a stage cannot answer for another. Cradle counts at agent already,
    // aztec from secret up, egypt at tulmarn only.
    const struct {
        const char* name;
        s32 stage, difficulty;
        s32 cradle, aztec, egypt;
    } cases[] = {
        {"cradle agent", 17, 0, 1, 0, 0}, {"cradle tulmarn", 17, 2, 1, 0, 0},
        {"aztec agent", 18, 0, 0, 0, 0},  {"aztec secret", 18, 1, 0, 1, 0},
        {"egypt secret", 19, 1, 0, 0, 0}, {"egypt tulmarn", 19, 2, 0, 0, 1},
    };
    for (const auto& c : cases) {
        boot("");
        fileSetTimeBits(rec(2), c.stage, c.difficulty, 300);
        EXPECT_EQ(fileIsCradleCompletedForFolder(2), c.cradle) << c.name;
        EXPECT_EQ(fileIsCradleCompletedAnyFolder(), c.cradle) << c.name;
        EXPECT_EQ(fileIsCradleCompletedForFolder(1), 0) << c.name;
        EXPECT_EQ(fileIsAztecCompletedOnSecretOrTulmarnForFolder(2), c.aztec) << c.name;
        EXPECT_EQ(check_aztec_completed_any_folder_secret_tulmarn(), c.aztec) << c.name;
        EXPECT_EQ(fileIsEgyptCompletedOnTulmarnForFolder(2), c.egypt) << c.name;
        EXPECT_EQ(fileIsEgyptCompletedOnTulmarnAnyFolder(), c.egypt) << c.name;
    }
}

TEST_F(Progress, CheatUnlocksSetTheirBitAndWriteOnce) {
    // The byte is 14 + cheat / 8 and the bit 1 << cheat % 8: for cheat 19 that is byte 16 and bit
    // 3, or 0x08.
    const struct {
        s32 cheat;
        size_t byte;
        u8 bit;
    } cases[] = {{0, 14, 0x01}, {7, 14, 0x80}, {8, 15, 0x01}, {19, 16, 0x08}};
    for (const auto& c : cases) {
        // A directory per case keeps earlier cheats out of the file. It is deleted at the end of
        // the round, so path must point back to the fixture's directory after the loop.
        tst::TempDir own;
        path = own.file("tamro.eep");
        boot("");
        fileSaveFolderUnlockCheat(3, c.cheat);
        const save_data* s = rec(3);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(reinterpret_cast<const u8*>(s)[c.byte], c.bit) << c.cheat;
        EXPECT_EQ(fileGetIsCheatUnlocked(s, c.cheat), 1) << c.cheat;
        // The neighbour in the same byte, such as 6 for 7 or 18 for 19, must stay locked.
        EXPECT_EQ(fileGetIsCheatUnlocked(s, c.cheat ^ 1), 0) << c.cheat;
        const std::string written = tst::readFile(path);
        // The unlock may have moved the folder, so the file offset comes from the slot the record
        // is in now.
        EXPECT_EQ(written.substr(savekit::slotAt(static_cast<int>(s - saves)), 96),
                  std::string(reinterpret_cast<const char*>(s), 96));
        fileSaveFolderUnlockCheat(3, c.cheat);
        EXPECT_EQ(tst::readFile(path), written) << "an unlocked cheat writes nothing";
    }
    path = dir.file("tamro.eep");
    boot("");
    const std::string was = tst::readFile(path);
    fileSaveFolderUnlockCheat(4, 0);
    // Cheats end at 19, and folder 4 above is one past the last folder.
    fileSaveFolderUnlockCheat(0, 20);
    EXPECT_EQ(tst::readFile(path), was);
    EXPECT_EQ(fileGetIsCheatUnlocked(rec(0), 20), 0);
}

} // namespace
