// Mission music on a started audio system: every (old, new) state pair against the track
// operations it must make, the stage start, the watch menu, the timed slots and the stage
// table's answers.
#include "audio/mission.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "audio/audiomgr.h"
#include "audio/music.h"
#include "audio_cart.h"
#include "audiohw/mixer.h"
#include "core/romcopy.h"
#include "fixtures.h"

namespace {

// Drives the mission state through its setters and reads the outcome from the music globals. One
// cartridge and one audio system serve the whole suite, while each test starts from stage 43 with
// its tracks stopped and fades cleared. The transition test writes an old state, requests a new
// one and compares a snapshot of the three tracks with a table; the slot tests advance time by
// hand in ticks.
std::unique_ptr<tst::DataFolder> s_folder;
std::unique_ptr<tst::MappedCartridge> s_cart;

// What a transition left on the three tracks: track number playing and fade (state, steps).
struct Tracks {
    s32 cur[3];
    s32 fade[3];
    s32 steps[3];
    bool operator==(const Tracks&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Tracks& t) {
    for (int i = 0; i < 3; i++) {
        os << "[" << t.cur[i] << " " << t.fade[i] << "/" << t.steps[i] << "]";
    }
    return os;
}

// Tracks are numbered from 1 in the globals and from 0 here, so index 2 is the ambience track.
Tracks observe() {
    return Tracks{
        {g_musicXTrack1CurrentTrackNum, g_musicXTrack2CurrentTrackNum, g_musicXTrack3CurrentTrackNum},
        {g_musicXTrack1Fade.load(), g_musicXTrack2Fade.load(), g_musicXTrack3Fade.load()},
        {g_musicXTrack1FadeRemainingFrames.load(), g_musicXTrack2FadeRemainingFrames.load(),
         g_musicXTrack3FadeRemainingFrames.load()}};
}

// A quiet starting point: every track idle, no fade, one non-zero track number so that Off
// shows.
void reset() {
    musicTrack1Stop();
    musicTrack2Stop();
    musicTrack3Stop();
    // Cleared after the stops, so that a fade left by the previous case cannot appear in the next
    // observe().
    for (auto* f : {&g_musicXTrack1Fade, &g_musicXTrack2Fade, &g_musicXTrack3Fade}) {
        f->store(0);
    }
    for (auto* r : {&g_musicXTrack1FadeRemainingFrames, &g_musicXTrack2FadeRemainingFrames,
                    &g_musicXTrack3FadeRemainingFrames}) {
        r->store(0);
    }
}

class Mission : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<tst::DataFolder>();
        s_cart = std::make_unique<tst::MappedCartridge>(
            *s_folder, [](tst::CartridgeBuilder& b) { tst::placeAudioData(b, false); });
        tst::setUpMemoryBanks();
        romCreateMesgQueue();
        mixerInit();
        musicSeqPlayerInit();
    }
    // The audio thread has to end before the cartridge it plays from is released. The quit message
    // is static because the queue carries only its address, and the wait is bounded at 2000 sleeps
    // of 1 ms.
    static void TearDownTestSuite() {
        static OSScMsg quit = {10, {}};
        osSendMesg(&g_AudioManager.frameMessageQueue, &quit, OS_MESG_BLOCK);
        for (int i = 0; i < 2000 && amThreadRunning(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s_cart.reset();
        s_folder.reset();
    }
    void SetUp() override {
        ASSERT_EQ(musicAudioStarted(), 1);
        stageMusicID = 43; // main 28, ambience 53 (M_WIND), action 60
        sub_GAME_7F0C1364();
        reset();
    }
};

TEST_F(Mission, EveryStatePairMakesItsTrackOperations) {
    // Stage 43; fades of s seconds take s × 60 steps.
    const Tracks off{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const Tracks main{{28, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const Tracks mainBg{{28, 0, 53}, {0, 0, 0}, {0, 0, 0}};
    // Fade state -1 is a fade out and 1 a fade in; 0.5 s gives 30 steps. A track that is only
    // faded keeps number 0 here, because reset() stopped it before the transition and a fade
    // starts no track.
    const Tracks actIn{{0, 60, 0}, {-1, 0, 0}, {30, 0, 0}};
    const Tracks act{{0, 60, 0}, {0, 0, 0}, {0, 0, 0}};
    const Tracks actBg{{0, 60, 0}, {0, 0, 1}, {0, 0, 60}};
    const Tracks watch1{{0, 24, 0}, {-1, 0, 0}, {30, 0, 0}};
    const Tracks watch2{{0, 24, 0}, {0, 0, 0}, {0, 0, 0}};
    const Tracks watch3{{0, 24, 0}, {-1, 0, -1}, {30, 0, 30}};
    const Tracks watch4{{0, 24, 0}, {0, 0, -1}, {0, 0, 30}};
    const Tracks back05{{0, 0, 0}, {1, -1, 0}, {30, 30, 0}};
    const Tracks back1{{0, 0, 0}, {1, -1, 0}, {60, 60, 0}};
    const Tracks backBg1{{0, 0, 0}, {1, -1, 1}, {60, 60, 60}};
    const Tracks back2{{0, 0, 0}, {1, -1, 0}, {120, 120, 0}};
    // 0.02 × 60 = 1.2, cut to a whole step.
    const Tracks deathIn{{0, 58, 0}, {-1, 0, 0}, {1, 0, 0}}; // 0.02 s: 1 step
    const Tracks death{{0, 58, 0}, {0, 0, 0}, {0, 0, 0}};
    const Tracks none = off;
    // Rows: old state; columns: new state.
    const Tracks table[7][7] = {
        {off, main, actIn, watch1, mainBg, actBg, deathIn},
        {off, back05, actIn, watch1, backBg1, actBg, deathIn},
        {off, back05, none, watch2, backBg1, actBg, death},
        {off, back1, act, watch3, backBg1, actBg, death},
        {off, back2, none, watch3, back05, actIn, death},
        {off, back2, none, watch4, back05, none, death},
        {off, back2, none, none, none, none, death},
    };
    // Asking for the current state again is not always a no-op: 1 -> 1 expects track 1 to fade in
    // and track 2 to fade out over 30 steps, while 2 -> 2 expects nothing.
    for (s32 from = 0; from < 7; from++) {
        for (s32 to = 0; to < 7; to++) {
            reset();
            // The old state is stored directly, so only the transition under test touches the
            // tracks.
            mission_state = from;
            set_missionstate(static_cast<MISSION_STATE_ID>(to));
            EXPECT_EQ(observe(), table[from][to]) << from << " -> " << to;
            EXPECT_EQ(get_mission_state(), to);
        }
    }
    // Outside 0..6: nothing, but the state is stored.
    reset();
    mission_state = 9;
    set_missionstate(MISSION_STATE_1);
    EXPECT_EQ(observe(), off);
    EXPECT_EQ(mission_state, 1);
}

TEST_F(Mission, StageStartAndTheWatchMenu) {
    // A stage with ambience starts in state 4 with tracks 1 and 3 playing; stage 9 below has none
    // and starts in state 1 with track 3 idle.
    sub_GAME_7F0C11FC(43);
    EXPECT_EQ(mission_state, MISSION_STATE_4);
    EXPECT_EQ(g_musicXTrack1CurrentTrackNum, 28);
    EXPECT_EQ(g_musicXTrack3CurrentTrackNum, 53);

    sub_GAME_7F0C11FC(9); // no ambience
    EXPECT_EQ(mission_state, MISSION_STATE_1);
    EXPECT_EQ(g_musicXTrack1CurrentTrackNum, 15);
    EXPECT_EQ(g_musicXTrack3CurrentTrackNum, 0);
    // Opening the watch goes from state 1 to 3 and puts 24 on track 2; closing it returns to 1,
    // with the main track fading in as the watch track fades out.
    sub_GAME_7F0C1310();
    EXPECT_EQ(mission_state, MISSION_STATE_3);
    EXPECT_EQ(g_musicXTrack2CurrentTrackNum, 24);
    sub_GAME_7F0C1340();
    EXPECT_EQ(mission_state, MISSION_STATE_1);
    EXPECT_EQ(g_musicXTrack1Fade.load(), 1);
    EXPECT_EQ(g_musicXTrack2Fade.load(), -1);
    set_missionstate_zero();
    EXPECT_EQ(mission_state, 0);
}

TEST_F(Mission, SlotsCountInTicks) {
    struct Case {
        s32 min, sec;
        bool disarmAtOnce;
        s32 endTick; // the tick at which the action state ends
    };
    // Both numbers count seconds of 60 ticks. A slot left armed runs to the second one, 10 × 60 =
    // 600 ticks; one disarmed at once still runs to the first, 5 × 60 = 300.
    for (const Case c : {Case{0, 10, false, 600}, Case{5, 10, true, 300}}) {
        sub_GAME_7F0C1364();
        mission_state = MISSION_STATE_4;
        musicPlaySlot(0, c.min, c.sec);
        if (c.disarmAtOnce) {
            musicStopSlot(0);
        }
        // Stops one tick short of the end, so the last tick can be tested on its own after the
        // paused frame.
        for (s32 tick = 1; tick < c.endTick; tick++) {
            musicSlotsTick(1);
            ASSERT_EQ(mission_state, MISSION_STATE_5) << tick;
        }
        musicSlotsTick(0); // a paused frame changes nothing
        EXPECT_EQ(mission_state, MISSION_STATE_5);
        musicSlotsTick(1);
        EXPECT_EQ(mission_state, MISSION_STATE_4) << c.endTick;
    }
}

TEST_F(Mission, SlotArmingAndDisarming) {
    musicPlaySlot(1, 0, 10);
    musicPlaySlot(1, 3, 3); // armed: ignored
    // Still the first call's 10 × 60; the ignored call would have left 3 × 60 = 180.
    EXPECT_EQ(music_slot_seconds_0[1], 600);
    EXPECT_EQ(music_slot_minutes_0[1], 0);
    musicPlaySlot(7, 1, 1); // no such slot
    musicPlaySlot(-2, 1, 1);
    musicPlaySlot(2, 4, 8);
    // Slot -1 means every slot: 1 and 2 are armed here, and all four must read zero in all three
    // arrays afterwards.
    musicStopSlot(-1);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(music_slot_active_0[i] | music_slot_minutes_0[i] | music_slot_seconds_0[i], 0) << i;
    }
    musicStopSlot(9); // ignored
}

TEST_F(Mission, StageTableAnswers) {
    EXPECT_EQ(getmusictrack_or_randomtrack(33), 9);
    EXPECT_EQ(musicGetXTrackForStage(33), 53);
    EXPECT_EQ(musicGetBgTrackForStage(33), -1);
    EXPECT_EQ(musicGetXTrackForStage(40), -1);
    EXPECT_EQ(musicGetXTrackForStage(90), -1);
    const std::set<s32> randoms = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   18, 19, 21, 22, 25, 26, 28, 29, 31, 32, 33, 34, 35, 36, 37,
                                   38, 40, 41, 42, 43, 45, 46, 47, 48, 50, 52, 56, 57};
    // The set merges duplicates, so the count catches a track listed twice.
    ASSERT_EQ(randoms.size(), 43u);
    // The answer for stage 90 is random, so repeated draws show only that none falls outside the
    // set, not that each track can come up.
    for (int i = 0; i < 50; i++) {
        EXPECT_TRUE(randoms.count(getmusictrack_or_randomtrack(90))) << i;
    }
    EXPECT_EQ(sub_GAME_7F0C0BF0(), 0x7FFF);
}

} // namespace
