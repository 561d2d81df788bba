// Frame timing and the main loop's frame gate, with a count source the test sets.
#include <gtest/gtest.h>

#include <string>

#include "game/main/boss.h"
#include "game/main/frametiming.h"

namespace {

constexpr u32 kTick = 775875; // counts a tick in this program

// Time stands still unless a test writes here.
u32 s_now = 0;
u32 fakeCount() {
    return s_now;
}

// The gate opens from half a tick, rounded down (775875 / 2 = 387937 counts), while fewer than two
// tasks are pending. A requested stage change keeps it shut however much time has passed.
TEST(FrameGate, HalfATickAndFewerThanTwoPendingTasks) {
    struct Case {
        const char* name;
        u32 elapsed;
        s32 pending;
        bool change;
        bool open;
    };
    const Case cases[] = {
        {"0.4 tick", kTick * 4 / 10, 0, false, false},
        {"0.6 tick", kTick * 6 / 10, 0, false, true},
        {"0.6 tick, one pending", kTick * 6 / 10, 1, false, true},
        {"0.6 tick, two pending", kTick * 6 / 10, 2, false, false},
        {"half a tick less one count (387,936)", 387936, 0, false, false},
        {"half a tick, rounded (387,937)", 387937, 0, false, true},
        {"stage change requested", kTick * 3, 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bossFrameGateOpen(c.elapsed, c.pending, c.change), c.open) << c.name;
    }
}

// Half a tick is added before the division, and the cap looks at the raw count, not at the rounded
// result. It starts at 7 * 775875 = 5431125, so a frame just short of 7 ticks gives 7 while one of
// 7 ticks or more gives 6.
TEST(FrameTiming, TicksRoundToNearestAndCapAtSix) {
    struct Case {
        u32 raw;
        s32 ticks;
    };
    const Case cases[] = {
        {kTick, 1},      {1163813, 2}, // (1,163,813 + 387,937) / 775,875 = 2
        {1163812, 1},                  // one count less: 1,551,749 / 775,875 = 1
        {kTick * 6, 6},  {5431124, 7}, // 7 ticks less one count: not yet capped
        {5431125, 6},                  // 7 ticks: capped
        {kTick * 10, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameTicksCounted(c.raw), c.ticks) << c.raw;
    }
}

TEST(FrameTiming, TenTickFrameAdvancesTheCountersBySix) {
    frameTimingSetCountSourceForTest(fakeCount);
    s_now = 1000;
    // Stores the count the frame is measured from. s_now has to be moved on before
    // waitForNextFrame(), as it does not change during the call.
    store_osgetcount();
    currentFrameCounter = 7;
    halfFrameCounter = 3;
    s_now = 1000 + 10 * kTick;
    waitForNextFrame();
    // Ten ticks passed but six are counted: 7 + 6 = 13, half of that is 6, which is 3 more than
    // before, and 13 is odd. The stored count is the real one, so the other four ticks are
    // dropped, not carried into the next frame.
    EXPECT_EQ(speedgraphframes, 6);
    EXPECT_FLOAT_EQ(jpD_800484CC, 6.0f);
    EXPECT_EQ(lastFrameCounter, 7);
    EXPECT_EQ(currentFrameCounter, 13);
    EXPECT_EQ(previousFrameCounter, 3);
    EXPECT_EQ(halfFrameCounter, 6);
    EXPECT_EQ(halfMinusPreviousCounter, 3);
    EXPECT_EQ(isFrameCounterOdd, 1);
    EXPECT_EQ(copy_of_osgetcount_value_0, 1000u);
    EXPECT_EQ(copy_of_osgetcount_value_1, 1000 + 10 * kTick);
    EXPECT_EQ(frameDelay, 1);
    frameTimingSetCountSourceForTest(nullptr);
}

// The multiplayer row of a stage is kept under its number plus 400. Stage 9 has none and gets its
// plain row; stage 12 has no row at all and gets the default. The texts are compared whole, double
// spaces included.
TEST(MemTokens, RowsByStageAndMultiplayer) {
    struct Case {
        s32 stage;
        bool multi;
        const char* want;
    };
    const Case cases[] = {
        {9, false, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma150"},
        {24, false, "-ml0 -me0 -mgfx70  -mvtx50 -mt600 -ma250"},
        {24, true, "-ml0 -me0 -mgfx80  -mvtx100 -mt550 -ma250"},
        {9, true, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma150"}, // no 409 row
        {90, false, "-ml0 -me0 -mgfx80 -mvtx20 -mt646 -ma001"},
        {12, false, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400"}, // no row: the default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(bossMemTokensForStage(c.stage, c.multi)), c.want) << c.stage << " " << c.multi;
    }
}

} // namespace

namespace {

// Replays a message sequence through the frame cycle, adding one pending task per frame
// started; returns one letter per message (F frame started, . wait, L cycle left) and stops at
// the first L.
std::string cycle(std::vector<s16> types, s32 pending, bool change, u32 elapsed = kTick) {
    std::string out;
    for (s16 t : types) {
        // The step takes the address of pending because it counts done messages off itself; a
        // started frame has to be added here.
        switch (bossFrameCycleStep(t, elapsed, &pending, change)) {
        case BossCycleAction::StartFrame:
            out += 'F';
            pending++;
            break;
        case BossCycleAction::Wait:
            out += '.';
            break;
        case BossCycleAction::Leave:
            return out + 'L';
        }
    }
    return out;
}

constexpr s16 R = OS_SC_RETRACE_MSG;
constexpr s16 D = OS_SC_DONE_MSG;
constexpr s16 N = OS_SC_PRE_NMI_MSG;

TEST(FrameCycle, MessagesDriveFramesAndTheStageChange) {
    struct Case {
        const char* name;
        std::vector<s16> types;
        s32 pending;
        bool change;
        std::string want;
    };
    // In the first case two retraces bring pending to 2, the third waits, the done message takes
    // it back to 1 and the last retrace starts a frame. In the second the change is held back
    // until the second done message leaves nothing pending.
    const Case cases[] = {
        {"a retrace starts a frame per retrace while fewer than two are pending",
         {R, R, R, D, R},
         0,
         false,
         "FF..F"},
        {"change with two pending waits for both done messages", {R, D, R, D}, 2, true, "...L"},
        {"change with nothing pending leaves at the next message", {R}, 0, true, "L"},
        {"pre-reset stops new frames for good", {N, R, D, R, D, R}, 0, false, "......"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cycle(c.types, c.pending, c.change), c.want) << c.name;
    }
    // 0.4 tick is 310350 counts, short of the 387937 the gate needs, so no frame starts although
    // nothing is pending.
    EXPECT_EQ(cycle({R, R}, 0, false, kTick * 4 / 10), "..") << "retraces 0.4 tick after the frame start";
}

} // namespace
