#pragma once
// The logic tick over a run of frames, for the program of either region: the frame's clock,
// the frame counter, the stage and mission clocks and the idle rule, worked by hand.
#include <gtest/gtest.h>

#include "lv_fixture.h"
#include "region.h"

namespace stagetest {

struct TickRow {
    const char* what;
    s32 ticks; // speedgraphframes of the frame
    bool locked, paused, frozen;
    u16 pressed;    // controller 1 buttons pressed this frame
    s32 idleBefore; // D_80048390 set before the frame, -1 to leave it
    // expected after the frame
    s32 clock, frames, global, stageTicks, idleTicks, idle, missionTicks;
};

// `idleLimit` is the last count of ticks without a press that still counts as active: 1,799
// at 60 ticks a second, 1,499 at 50.
inline void runTickTable(s32 idleLimit, f32 deltaScale, f32 ticksPerSecond) {
    const TickRow rows[] = {
        {"running with a press", 3, false, false, false, 0x8000, -1, 3, 1, 3, 3, 0, 0, 3},
        {"locked", 2, true, false, false, 0, -1, 0, 1, 3, 3, 0, 0, 3},
        {"paused", 6, false, true, false, 0, -1, 0, 1, 3, 3, 0, 0, 3},
        {"frozen: the frame counter moves", 4, false, false, true, 0, -1, 0, 2, 3, 3, 0, 0, 3},
        {"running, no press", 1, false, false, false, 0, -1, 1, 3, 4, 4, 1, 0, 4},
        {"the last active ticks", 6, false, false, false, 0, idleLimit - 6, 6, 4, 10, 10, idleLimit, 0, 10},
        {"idle from this tick", 1, false, false, false, 0, -1, 1, 5, 11, 11, idleLimit + 1, 1, 10},
        {"still idle", 5, false, false, false, 0, -1, 5, 6, 16, 16, idleLimit + 6, 1, 10},
        {"other controllers and the demo copy do not count", 2, false, false, false, 0, -1, 2, 7, 18, 18,
         idleLimit + 8, 1, 10},
        {"a press ends it and counts its ticks", 2, false, false, false, 0x0001, -1, 2, 8, 20, 20, 0, 0, 12},
    };
    loadStage(LEVELID_BUNKER1, 1);
    const s32 powerOnBefore = D_800483A8;
    const s32 activePowerOnBefore = D_800483B8;
    for (const TickRow& r : rows) {
        SCOPED_TRACE(r.what);
        lvlSetControlsLockedFlag(r.locked ? 1 : 0);
        g_pausedFlag = r.paused ? 1 : 0;
        optionsSetSettingsCycleFreezeForTest(r.frozen ? 1 : 0);
        press(r.pressed);
        if (r.idleBefore >= 0) {
            D_80048390 = r.idleBefore;
        }
        g_ConnectedControllers = 3;
        g_ContData[0].buttonspressed[1] = 0xFFFF; // controller 2
        g_ContData[1].buttonspressed[0] = 0xFFFF; // the demo-playback copy
        tick(r.ticks);
        EXPECT_EQ(g_ClockTimer, r.clock);
        EXPECT_EQ(D_80048380, r.frames);
        EXPECT_EQ(g_GlobalTimer, r.global);
        EXPECT_EQ(D_80048394, r.stageTicks);
        EXPECT_EQ(D_80048390, r.idleTicks);
        EXPECT_EQ(D_80048388, r.idle);
        EXPECT_EQ(D_800483B0, r.missionTicks);
        EXPECT_FLOAT_EQ(g_JP_GlobalTimerDelta, static_cast<f32>(r.clock));
        EXPECT_FLOAT_EQ(g_GlobalTimerDelta, static_cast<f32>(r.clock) * deltaScale);
        EXPECT_FLOAT_EQ(g_CurrentMultiPlayerSec, static_cast<f32>(r.stageTicks) / ticksPerSecond);
        EXPECT_FLOAT_EQ(g_StageTimeSec, static_cast<f32>(r.missionTicks) / ticksPerSecond);
        EXPECT_EQ(D_800483A8, powerOnBefore + r.global);
        EXPECT_EQ(D_800483B8, activePowerOnBefore + r.missionTicks);
    }
    g_ConnectedControllers = 1;
    g_ContData[0].buttonspressed[1] = 0;
    g_ContData[1].buttonspressed[0] = 0;
    lvlSetControlsLockedFlag(0);
    g_pausedFlag = 0;
    optionsSetSettingsCycleFreezeForTest(0);
}

} // namespace stagetest
