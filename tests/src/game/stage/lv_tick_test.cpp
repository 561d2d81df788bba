// The logic tick in the 60 Hz program: clocks, lock, pause, freeze, the idle rule, the
// deferred cheats and the controls lock.
#include <gtest/gtest.h>

#include "core/joy.h"
#include "game/stage/lv.h"
#include "lv_fixture.h"
#include "lv_tick_cases.h"

namespace {

using stagetest::loadStage;
using stagetest::tick;

class LogicTick : public stagetest::StageTest {};

TEST_F(LogicTick, ClocksOverFramesOfOneToSixTicks) {
    ASSERT_FALSE(g_region.pal);
    stagetest::runTickTable(1799, 1.0f, 60.0f);
}

TEST_F(LogicTick, ThreeTickFrameAfterALoad) {
    loadStage(LEVELID_BUNKER1, 1);
    stagetest::press(0x4000);
    tick(3);
    EXPECT_EQ(g_GlobalTimer, 3);
    EXPECT_EQ(D_80048394, 3);
    EXPECT_EQ(D_800483B0, 3);
    EXPECT_FLOAT_EQ(g_GlobalTimerDelta, 3.0f);
    EXPECT_FLOAT_EQ(g_StageTimeSec, 0.05f);
}

TEST_F(LogicTick, SelectedCheatsTurnOnOnceOnTheFirstRunningTick) {
    g_AppendCheatSinglePlayer = 1;
    g_CheatActivated[CHEAT_ENEMY_ROCKETS] = 1;
    g_CheatActivated[CHEAT_INFINITE_AMMO] = 1;
    g_CheatActivated[74] = 1;
    loadStage(LEVELID_BUNKER1, 1);
    EXPECT_TRUE(cheatIsActive(CHEAT_ENEMY_ROCKETS));
    EXPECT_FALSE(cheatIsActive(CHEAT_INFINITE_AMMO));

    auto cheatsOf = [](const std::vector<std::string>& calls) {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.rfind("cheatButtonTurnOnCheatForPlayers", 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    };
    lvlSetControlsLockedFlag(1);
    frameTraceOpen();
    tick(2);
    EXPECT_TRUE(cheatsOf(frameTraceClose()).empty()) << "a stopped clock defers them";
    lvlSetControlsLockedFlag(0);
    frameTraceOpen();
    tick(1);
    const std::vector<std::string> expected = {"cheatButtonTurnOnCheatForPlayers 11",
                                               "cheatButtonTurnOnCheatForPlayers 74"};
    EXPECT_EQ(cheatsOf(frameTraceClose()), expected);
    frameTraceOpen();
    tick(1);
    EXPECT_TRUE(cheatsOf(frameTraceClose()).empty());
}

TEST_F(LogicTick, TitleAndGameStagesRunTheirOwnSteps) {
    loadStage(LEVELID_TITLE, 0);
    frameTraceOpen();
    tick(1);
    // the animation-pin watchdog (d318WatchdogTick) runs first: it is the real module
    // the debug modes (lvlDebugModes) run after it: they are the real module
    const std::vector<std::string> title = {"cheat_buttons_mp_related"};
    EXPECT_EQ(frameTraceClose(), title);

    gamemode = GAMEMODE_MULTI;
    loadStage(LEVELID_BUNKER1, 2);
    frameTraceOpen();
    tick(1);
    const std::vector<std::string> game = {
        // the animation-pin watchdog (d318WatchdogTick) runs here: it is the real module
        // the match rules (lvlMpMatchRules) run here: they are the real module
        "sub_GAME_7F09BBBC",
        // lvlSetMultipliersForDifficulty runs here: it is the real module
        // the room transforms' aging (updateRoomStatusFlags) runs here: it is the real module
        // the water phases (sub_GAME_7F092E50) advance here: it is the real module
        // skyTick runs here: it is the real module
        // the sparks' aging (bullet_sparks_update_all) runs here: it is the real module
        // update_bullet_casings runs here: it is the real module
        // the shards' motion (update_broken_windows) runs here: it is the real module
        // the debris' motion (explosionUpdateFlyingParticles) runs here: it is the real module
        // the props' logic pass (chrpropTick) runs here: it is the real module
        // the game stage's debug steps (lvlDebugGameStageSteps) and the debug modes
        // (lvlDebugModes) run here: they are the real module
    };
    EXPECT_EQ(frameTraceClose(), game);
}

TEST_F(LogicTick, LockingStopsRumbleOnlyFromUnlocked) {
    loadStage(LEVELID_BUNKER1, 1);
    struct Step {
        s32 lock;
        s32 rumbleAfter; // target state of controller 1 after the call (2 = stop asked)
    };
    const Step steps[] = {{0, 0}, {1, 2}, {1, 0}, {5, 0}, {0, 0}, {3, 2}};
    for (const Step& s : steps) {
        g_ContRumblePakTargetState[0].store(0);
        lvlSetControlsLockedFlag(s.lock);
        EXPECT_EQ(g_ContRumblePakTargetState[0].load(), s.rumbleAfter) << "lock " << s.lock;
        EXPECT_EQ(lvlGetControlsLockedFlag(), s.lock);
    }
    lvlSetControlsLockedFlag(0);
}

} // namespace
