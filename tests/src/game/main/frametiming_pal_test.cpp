// Frame timing of the PAL program: 50 Hz ticks of 931,050 counts.
#include <gtest/gtest.h>

#include "game/main/boss.h"
#include "game/main/frametiming.h"

namespace {

TEST(FrameGatePal, OpensFromHalfATick) {
    struct Case {
        u32 elapsed;
        bool open;
    };
    const Case cases[] = {
        {465524, false}, // half of 931,050 less one count
        {465525, true},
        {931050, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bossFrameGateOpen(c.elapsed, 0, false), c.open) << c.elapsed;
    }
}

TEST(FrameTimingPal, TicksRoundToNearestAndCapAtSix) {
    struct Case {
        u32 raw;
        s32 ticks;
    };
    const Case cases[] = {
        {465524, 0},  {465525, 1},  // (465,525 + 465,525) / 931,050 = 1
        {6517349, 7},               // 7 ticks less one count: not yet capped
        {6517350, 6}, {9310500, 6}, // 7 and 10 ticks: capped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameTicksCounted(c.raw), c.ticks) << c.raw;
    }
}

} // namespace
