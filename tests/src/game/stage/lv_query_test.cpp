// The boot set-up, the music helpers of the main track and the settings other modules use.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "audio/mission.h"
#include "base/random.h"
#include "lv_fixture.h"

namespace {

// Drives the stage module through its calls and reads the results from the globals it shares with
// other modules, such as musictrack1_playing and g_MpTime. The tests write their own starting
// values first, so they don't depend on what ran earlier. Where a setting is checked across a
// stage load, the load sits between the write and the read, which separates the values that
// survive from those the load sets again.
class StageQueries : public stagetest::StageTest {
  protected:
    void TearDown() override { StageTest::TearDown(); }
};

TEST_F(StageQueries, BootRegistersAndCopiesAnEmptyFontSegment) {
    lvl_c_debug_notice_list = 0;
    lvInit();
    EXPECT_EQ(lvl_c_debug_notice_list, 1);
    EXPECT_EQ(ptr_font_DL_size, 0u) << "the synthetic tables' segment is empty";
}

TEST_F(StageQueries, NextAndPreviousTracksSkipZero) {
    struct Case {
        s32 current;
        s32 next, previous;
    };
    // Stepping wraps between 1 and 62 and never lands on 0: 62 goes on to 1, and both 1 and 0 go
    // back to 62.
    const Case cases[] = {{5, 6, 4}, {62, 1, 61}, {1, 2, 62}, {0, 1, 62}};
    for (const Case& c : cases) {
        musictrack1_playing = c.current;
        lvlMusicAppendPlaySoloDeathShort();
        EXPECT_EQ(musictrack1_playing, c.next) << c.current;
        musictrack1_playing = c.current;
        lvlMusicAppendPlayEndTheme();
        EXPECT_EQ(musictrack1_playing, c.previous) << c.current;
    }
}

TEST_F(StageQueries, RandomTrackStaysWithinTwoToSixtyTwo) {
    randomSetSeed(12345);
    std::set<s32> seen;
    for (int i = 0; i < 3000; i++) {
        lvlPlayRandomMusicTrack1();
        seen.insert(musictrack1_playing);
    }
    // Lowest 2, highest 62 and 61 distinct values together prove that each track from 2 to 62 came
    // up and that track 1 was not drawn.
    EXPECT_EQ(*seen.begin(), 2);
    EXPECT_EQ(*seen.rbegin(), 62);
    EXPECT_EQ(seen.size(), 61u);
}

TEST_F(StageQueries, StageTrackComesFromTheAudioModule) {
    stagetest::loadStage(LEVELID_BUNKER1, 1);
    randomSetSeed(7);
    const s32 expected = getmusictrack_or_randomtrack(LEVELID_BUNKER1);
    // Seeding again puts the generator back where it was for the expected value, so a random pick
    // comes out the same.
    randomSetSeed(7);
    lvlMusicPlayStageTrackOrRandom();
    EXPECT_EQ(musictrack1_playing, expected);
}

TEST_F(StageQueries, SettingsReadBack) {
    lvlSetSelectedDifficulty(DIFFICULTY_VEX);
    EXPECT_EQ(lvlGetSelectedDifficulty(), DIFFICULTY_VEX);
    stagetest::loadStage(LEVELID_BUNKER1, 1);
    EXPECT_EQ(lvlGetSelectedDifficulty(), DIFFICULTY_VEX) << "kept across a load";
    lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
    lvlSetMpTime(3600);
    lvlSetMpPoint(7);
    EXPECT_EQ(g_MpTime, 3600);
    EXPECT_EQ(g_MpPoint, 7);
    // Cleared first, so that the 1 read after the load can only come from the load.
    sub_GAME_7F0BD8FC(0);
    EXPECT_EQ(sub_GAME_7F0BD8F0(), 0);
    stagetest::loadStage(LEVELID_BUNKER1, 1);
    EXPECT_EQ(sub_GAME_7F0BD8F0(), 1) << "rooms and props are drawn again after a load";
    EXPECT_EQ(g_MpTime, 3600) << "kept in solo play";
}

} // namespace
