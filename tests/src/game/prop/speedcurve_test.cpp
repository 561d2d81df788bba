// The speed curve: speeding up to the limit, braking within braking distance, arriving exactly,
// the ticks of a frame, the case of a value already at its target, and angles that go the
// shorter way round.
#include <gtest/gtest.h>

#include "game/prop/speedcurve.h"
#include "game/stage/lv.h"

namespace {

class SpeedCurve : public testing::Test {
  protected:
    void SetUp() override { saved_ = g_ClockTimer, g_ClockTimer = 1; }
    void TearDown() override { g_ClockTimer = saved_; }
    s32 saved_ = 0;
};

TEST_F(SpeedCurve, SpeedsUpBrakesAndArrivesExactly) {
    // From 0 to 10 with accel 1, decel 1, limit 3: speeds 1, 2, 3, then braking distance
    // 3 x 3 / 2 = 4.5 >= 4 left: 2; then 2 x 2 / 2 = 2 >= 2 left: 1; with 1 left, 1 x 1 / 2
    // is short of it: 2, which reaches the target (worked by hand).
    f32 v = 0.0f, s = 0.0f;
    const f32 want[][2] = {{1, 1}, {3, 2}, {6, 3}, {8, 2}, {9, 1}, {10, 2}};
    for (const auto& w : want) {
        chrobjApplySpeed(&v, 10.0f, &s, 1.0f, 1.0f, 3.0f);
        EXPECT_FLOAT_EQ(v, w[0]);
        EXPECT_FLOAT_EQ(s, w[1]);
    }
}

TEST_F(SpeedCurve, GoesDownwardsTheSameWay) {
    f32 v = 0.0f, s = 0.0f;
    const f32 want[][2] = {{-1, -1}, {-3, -2}, {-5, -2}, {-6, -1}};
    for (const auto& w : want) {
        chrobjApplySpeed(&v, -6.0f, &s, 1.0f, 1.0f, 2.0f);
        EXPECT_FLOAT_EQ(v, w[0]);
        EXPECT_FLOAT_EQ(s, w[1]);
    }
}

TEST_F(SpeedCurve, RunsOnceForEachTickOfTheFrameAndNotAtAllWithoutOne) {
    f32 v = 0.0f, s = 0.0f;
    g_ClockTimer = 0;
    chrobjApplySpeed(&v, 10.0f, &s, 1.0f, 1.0f, 3.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s, 0.0f);
    g_ClockTimer = 3;
    chrobjApplySpeed(&v, 10.0f, &s, 1.0f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(v, 6.0f);
    EXPECT_FLOAT_EQ(s, 3.0f);
    g_ClockTimer = 10;
    chrobjApplySpeed(&v, 10.0f, &s, 1.0f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(v, 10.0f) << "the ticks after arriving do nothing";
    EXPECT_FLOAT_EQ(s, 2.0f);
}

TEST_F(SpeedCurve, AtTheTargetAStillValueStaysAndAMovingOneOvershoots) {
    f32 v = 5.0f, s = 0.0f;
    chrobjApplySpeed(&v, 5.0f, &s, 0.5f, 1.0f, 0.3f);
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_FLOAT_EQ(s, -0.3f) << "-accel, no larger than the limit";
    v = 5.0f;
    s = 2.5f;
    chrobjApplySpeed(&v, 5.0f, &s, 0.5f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(s, 1.5f);
    EXPECT_FLOAT_EQ(v, 6.5f);
}

TEST_F(SpeedCurve, AnglesTurnTheShorterWayAndWrap) {
    f32 a = 6.2f, s = 0.0f;
    chrobjCallsApplySpeed(&a, 0.1f, &s, 0.05f, 0.1f, 1.0f);
    EXPECT_GT(s, 0.0f) << "forward through 2 pi";
    EXPECT_NEAR(a, 6.25f, 1e-5f);
    for (int i = 0; i < 20 && a != 0.1f; i++) {
        chrobjCallsApplySpeed(&a, 0.1f, &s, 0.05f, 0.1f, 1.0f);
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 6.2831855f);
    }
    EXPECT_NEAR(a, 0.1f, 1e-6f);
    a = 0.1f;
    s = 0.0f;
    chrobjCallsApplySpeed(&a, 6.2f, &s, 0.05f, 0.1f, 1.0f);
    EXPECT_LT(s, 0.0f) << "back through 0";
    EXPECT_NEAR(a, 0.05f, 1e-5f);
}

// The accelerating branches only apply while the speed is inside the limit: with a limit of
// no size or below it, a still value stays still and a value heading away keeps its speed.
TEST_F(SpeedCurve, ALimitAtOrBelowZeroLeavesTheSpeedAsItIs) {
    struct Case {
        f32 value, target, speed, limit;
        f32 wantValue, wantSpeed;
    };
    const Case cases[] = {
        {0, 10, 0, -1, 0, 0}, // ahead, still: 0 < -1 fails, no speed is gained
        {0, 10, 0, 0, 0, 0},
        {0, -10, 2, -3, 2, 2}, // behind, moving away: 2 > 3 fails, no braking
    };
    for (const Case& c : cases) {
        f32 v = c.value, s = c.speed;
        chrobjApplySpeed(&v, c.target, &s, 1.0f, 1.0f, c.limit);
        EXPECT_FLOAT_EQ(v, c.wantValue);
        EXPECT_FLOAT_EQ(s, c.wantSpeed);
    }
}

} // namespace
