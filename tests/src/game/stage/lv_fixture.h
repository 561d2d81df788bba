#pragma once
// A stage test's world: console memory and banks, video settings, the debug menu closed, the
// front end at its boot values, one live controller and no button pressed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/joy.h"
#include "core/vi.h"
#include "debug/deb.h"
#include "debug/debugcamera.h"
#include "debug/debugmenu.h"
#include "bg_world.h"
#include "fixtures.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/mpwatch.h"
#include "game/player/cheat.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "options/d318w.h"
#include "options/mpstages.h"
#include "options/testaids.h"

namespace stagetest {

inline void press(u16 buttons) {
    g_ContDataPtr->buttonspressed[0] = buttons;
}

inline void freshWorld() {
    // Banks, a stage heap, and stage 9's background and stand tiles: the game stages load them.
    tst::stage9FilesOnce();
    viInitVideoSettings();
    debugSetSelectionsForTest({});
    // The real free camera and cheats tell the call trace when the stage drives them.
    const auto note = [](const char* name, s32 arg) {
        if (arg < 0) {
            frameTraceNote(name);
        } else {
            frameTraceNoteArg(name, arg);
        }
    };
    debugCameraSetObserverForTest(note);
    cheatSetObserverForTest(note);
    optionsSetSettingsCycleFreezeForTest(0);
    g_pausedFlag = 0;
    frontendSetBootValues();
    gamemode = GAMEMODE_SOLO;
    g_AppendCheatSinglePlayer = 0;
    std::memset(g_CheatActivated, 0, sizeof g_CheatActivated);
    cheatDisableAllCheats();
    g_ContDataPtr = &g_ContData[0];
    g_ContData[0].playbackcontcount = -1;
    g_ConnectedControllers = 1;
    press(0);
    g_ControlsLockedFlag = 0;
}

// The main loop's part of a stage start: fresh player records (none on the title stage),
// then the stage load.
// With `trace`, a trace of the stand-ins' calls is opened just before the load.
inline void loadStage(s32 stage, s32 players, bool trace = false) {
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(stage == LEVELID_TITLE ? 0 : players);
    if (trace) {
        frameTraceOpen();
    }
    lvlStageLoad(stage);
}

// One logic tick of `ticks` whole ticks.
inline void tick(s32 ticks) {
    speedgraphframes = ticks;
    lvlManageMpGame();
}

class StageTest : public ::testing::Test {
  protected:
    void SetUp() override { freshWorld(); }
    void TearDown() override { frameTraceClose(); }
};

} // namespace stagetest
