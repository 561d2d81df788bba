// The controller layer: what a frame sees of the samples polled since the previous frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/joy.h"

namespace {

// Writes the live ring as the poller would: samples of controller 0's buttons after the
// newest one, then publishes the last.
void poll(std::vector<u16> buttons) {
    contdata& d = g_ContData[0];
    // Writing resumes after the newest published slot: from 0, two buttons fill slots 1 and 2 and
    // publish 2. An empty list publishes the same slot again, which stands for a frame without
    // polls.
    s32 last = d.nextlast.load();
    for (u16 b : buttons) {
        last = (last + 1) % CONT_SAMPLE_COUNT;
        // The slot may hold a sample from an earlier lap, so it is cleared before its button is
        // set.
        d.samples[last] = {};
        d.samples[last].pads[0].button = b;
    }
    d.nextlast.store(last);
}

void reset(s32 start = 0) {
    contdata& d = g_ContData[0];
    for (contsample& c : d.samples) {
        c = {};
    }
    for (u16& b : d.buttonspressed) {
        b = 0;
    }
    // With all three positions equal there are no unread samples, and the getters read slot
    // `start`. Tests may therefore write that slot directly without consuming a frame.
    d.curlast = d.curstart = start;
    d.nextlast.store(start);
    // A count of -1 selects live input, where the connected mask decides which controllers exist.
    d.playbackcontcount = -1;
    g_ContDataPtr = &g_ContData[0];
    g_ConnectedControllers = 0x1;
}

TEST(JoyRing, RisingEdgesOfEverySampleSinceThePreviousFrame) {
    struct Case {
        const char* name;
        s32 start;
        std::vector<std::vector<u16>> frames; // samples polled before each frame
        std::vector<u16> pressed;             // buttons pressed this frame, per frame
        std::vector<u16> held;                // buttons of the newest sample, per frame
    };
    // In the wrap case the ring has 20 slots, so starting at 18 the four samples land in 19, 0, 1
    // and 2. G and A each rise from a zero sample, so both count as pressed, while only A is still
    // held in the newest.
    const Case cases[] = {
        {"press and release between frames is seen once", 0, {{CONT_A, 0}, {0}}, {CONT_A, 0}, {0, 0}},
        {"held across frames is seen only where it went down",
         0,
         {{CONT_B}, {CONT_B}, {CONT_B, CONT_B}},
         {CONT_B, 0, 0},
         {CONT_B, CONT_B, CONT_B}},
        {"no new sample: nothing pressed, same buttons",
         0,
         {{CONT_START}, {}},
         {CONT_START, 0},
         {CONT_START, CONT_START}},
        {"edges across the ring's wrap", 18, {{0, CONT_G, 0, CONT_A}}, {CONT_G | CONT_A}, {CONT_A}},
        {"a second press after a release counts again",
         0,
         {{CONT_A}, {0, CONT_A}},
         {CONT_A, CONT_A},
         {CONT_A, CONT_A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.start);
        for (size_t f = 0; f < c.frames.size(); f++) {
            poll(c.frames[f]);
            joyConsumeSamplesWrapper();
            EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), c.pressed[f]) << "frame " << f;
            EXPECT_EQ(joyGetButtons(0, 0xFFFF), c.held[f]) << "frame " << f;
        }
    }
}

// The first consume ends on slot 2 and the second on slot 3. The previous stick must then be slot
// 2's 20 and -7, not slot 1's 10, which was older within that same frame.
TEST(JoyRing, PreviousFrameStickIsTheLastSampleOfThePreviousFrame) {
    reset();
    contdata& d = g_ContData[0];
    d.samples[1].pads[0].stick_x = 10;
    d.samples[2].pads[0].stick_x = 20;
    d.samples[2].pads[0].stick_y = -7;
    d.samples[3].pads[0].stick_x = 30;
    d.nextlast.store(2);
    joyConsumeSamplesWrapper();
    d.nextlast.store(3);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetStickX(0), 30);
    EXPECT_EQ(joy7000C174(0), 20);
    EXPECT_EQ(joy7000C284(0), -7);
}

TEST(JoyQueries, StickRangesClampToSixty) {
    struct Case {
        s8 stick;
        s32 lo, hi, want;
    };
    // rangemin + (rangemax - rangemin) * (clamp(v, -60, 60) + 60) / 120, worked by hand.
    const Case cases[] = {
        {80, -3, 3, 3}, {0, -3, 3, 0}, {-80, -3, 3, -3}, {30, 0, 100, 75}, {-1, 0, 10, 4}, {59, 0, 120, 119},
    };
    // Integer division drops the fraction: -1 in 0 to 10 gives 10 * 59 / 120 = 4. A stick of 80 is
    // clamped to 60 and so reaches exactly the top of the range.
    for (const Case& c : cases) {
        reset();
        g_ContData[0].samples[0].pads[0].stick_x = c.stick;
        g_ContData[0].samples[0].pads[0].stick_y = c.stick;
        EXPECT_EQ(joyGetStickXInRange(0, c.lo, c.hi), c.want) << int(c.stick);
        EXPECT_EQ(joyGetStickYInRange(0, c.lo, c.hi), c.want) << int(c.stick);
    }
    reset();
    g_ContData[0].samples[0].pads[0].stick_x = 30;
    EXPECT_FLOAT_EQ(joyGetStickXInRangef(0, 0.0f, 1.0f), 0.75f);
}

// Controller 1 has data in its sample but no bit in the mask, so its readings must come from the
// mask check and not from the ring.
TEST(JoyQueries, AbsentControllerReadsZeroAndCountsABadRead) {
    reset();
    g_ContData[0].samples[0].pads[1].button = CONT_A;
    g_ContData[0].samples[0].pads[1].stick_x = 50;
    g_ConnectedControllers = 0x1; // only controller 0
    EXPECT_EQ(joyGetButtons(1, 0xFFFF), 0);
    EXPECT_EQ(joyGetStickX(1), 0);
    EXPECT_EQ(joyGetStickXInRange(1, -3, 3), 0) << "the middle of the range";
    EXPECT_EQ(g_ContBadReadsButtons[1], 1u);
    // Two stick reads were made, one plain and one ranged, and each counts once.
    EXPECT_EQ(g_ContBadReadsStickX[1], 2u);
    EXPECT_EQ(joyGetControllerCount(), 1);
    // 0xB has bits 0, 1 and 3 set, and the missing bit 2 ends the count at two.
    g_ConnectedControllers = 0xB; // 0, 1 and 3: the count stops at the gap
    EXPECT_EQ(joyGetControllerCount(), 2);
}

// Playback callback: it fills the slots after `curlast` and returns the last one written. The zero
// sample before R gives the press a rising edge.
s32 playbackTwoSamples(contsample* samples, s32 curlast) {
    s32 i = curlast;
    for (u16 b : {u16{0}, u16{CONT_R}}) {
        i = (i + 1) % CONT_SAMPLE_COUNT;
        samples[i] = {};
        samples[i].pads[2].button = b;
    }
    return i;
}

// The playback count of 3 replaces the live mask, which holds only controller 0, so controller 2
// becomes readable.
TEST(JoyQueries, PlaybackSetReadsTheDemoStreamForEveryController) {
    joyInit();
    reset();
    joySetPlaybackFunc(playbackTwoSamples, 3);
    joySetContDataIndex(1);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetContDataIndex(), 1);
    EXPECT_EQ(joyGetControllerCount(), 3);
    EXPECT_EQ(joyGetButtonsPressedThisFrame(2, 0xFFFF), CONT_R) << "controller 2 is not connected live";
    // Live input and ring 0 are put back because this state is global and would carry over into
    // later tests.
    joySetPlaybackFunc(nullptr, -1);
    joySetContDataIndex(0);
    EXPECT_EQ(joyGetControllerCount(), 1);
}

TEST(JoyRumble, StartsNeverShortenAndStopReachesEveryMotor) {
    reset();
    g_ContRumblePakInitState[0] = 1;
    // Durations become ticks of a sixtieth of a second: 0.5 gives 30, and the later 0.2 would give
    // 12, so the longer run stays.
    joyRumblePakStart(0, 0.5f);
    joyRumblePakStart(0, 0.2f);
    EXPECT_EQ(g_ContRumblePakTimer60[0].load(), 30);
    EXPECT_EQ(g_ContRumblePakTargetState[0].load(), 1);

    g_ContRumblePakInitState[1] = 0; // not probed: ignored
    joyRumblePakStart(1, 1.0f);
    EXPECT_EQ(g_ContRumblePakTimer60[1].load(), 0);

    joyRumblePakStop();
    // Stop sets state 2 even for controller 1, whose start was ignored.
    for (int n = 0; n < MAXCONTROLLERS; n++) {
        EXPECT_EQ(g_ContRumblePakTargetState[n].load(), 2);
    }
}

// The highest bit comes first, one character per bit. The zeroed seventeenth byte ends the string.
TEST(JoyText, BitsAsOnesAndBlanks) {
    char buf[17] = {};
    joy7000C430(buf, 0x8001);
    EXPECT_EQ(std::string(buf), "1              1");
    joy7000C430(buf, 0x00F0);
    EXPECT_EQ(std::string(buf), "        1111    ");
}

} // namespace
