// The logic tick in the 50 Hz program: 50 ticks a second, the idle limit of 1,500 ticks and
// the time step scaled by 1.2.
#include <gtest/gtest.h>

#include "lv_fixture.h"
#include "lv_tick_cases.h"

namespace {

class LogicTickPal : public stagetest::StageTest {};

TEST_F(LogicTickPal, ClocksOverFramesOfOneToSixTicks) {
    ASSERT_TRUE(g_region.pal);
    stagetest::runTickTable(1499, 1.2f, 50.0f);
}

TEST_F(LogicTickPal, ThreeTickFrameAfterALoad) {
    stagetest::loadStage(LEVELID_BUNKER1, 1);
    EXPECT_FLOAT_EQ(g_GlobalTimerDelta, 1.2f);
    stagetest::press(0x4000);
    stagetest::tick(3);
    EXPECT_EQ(g_GlobalTimer, 3);
    EXPECT_EQ(D_800483B0, 3);
    EXPECT_FLOAT_EQ(g_GlobalTimerDelta, 3.6f);
    EXPECT_FLOAT_EQ(g_StageTimeSec, 0.06f);
}

} // namespace
