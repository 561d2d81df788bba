// The per-frame update: the viewport table for one to four players and the three screen
// settings with the watch letterbox, the camera-mode sequences (no intro camera, no swirl,
// demo replay, a swirl that ends at the section's end, the death passes) and the mission timer.
#include "game/player/tolvupdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "game/main/boss.h"
#include "game/menu/game_settings.h"
#include "game/player/hudmsg.h"
#include "hudmsg_reader.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolv.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "image_scratch.h"
#include "kernel/port_addr.h"
#include "players.h"
#include "region.h"

namespace {

constexpr bool kPal = kRegion.pal;

struct View {
    s32 w, h, left, top;
};

View viewOf(s32 players, s32 n) {
    tst::usePlayers(players);
    set_cur_player(n);
    return {tolvviewGetCurrentPlayerViewportWidth(), tolvviewGetCurrentPlayerViewportHeight(),
            get_curplayer_viewport_ulx(), tolvviewGetCurrentPlayerViewportUly()};
}

class ViewportTest : public testing::Test {
  protected:
    void TearDown() override {
        cur_player_set_screen_setting(SCREEN_SIZE_FULLSCREEN);
        cameraBufferToggle = 0;
    }
};

TEST_F(ViewportTest, OneToFourPlayers) {
    struct Case {
        s32 players, n;
        View jp, pal;
    };
    const Case cases[] = {
        {1, 0, {320, 220, 0, 10}, {320, 272, 0, 0}},        {2, 0, {320, 109, 0, 10}, {320, 135, 0, 0}},
        {2, 1, {320, 109, 0, 121}, {320, 135, 0, 137}},     {3, 0, {159, 109, 0, 10}, {159, 135, 0, 0}},
        {3, 1, {159, 109, 161, 10}, {159, 135, 161, 0}},    {3, 2, {159, 109, 0, 121}, {159, 135, 0, 137}},
        {4, 3, {159, 109, 161, 121}, {159, 135, 161, 137}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, player " << c.n);
        const View v = viewOf(c.players, c.n);
        const View& want = kPal ? c.pal : c.jp;
        EXPECT_EQ(v.w, want.w);
        EXPECT_EQ(v.h, want.h);
        EXPECT_EQ(v.left, want.left);
        EXPECT_EQ(v.top, want.top);
    }
}

TEST_F(ViewportTest, ScreenSettingsAndTheWatchLetterbox) {
    struct Case {
        s32 screen, state;
        f32 counter;
        s32 jpH, jpTop, palH, palTop;
    };
    // Wide at counter 10: 180 + 40 x 10 / 20 = 200, top 30 - 10 = 20; PAL 216 + 28, 29 - 14.5
    // truncated to 14 = 15. Cinema at 7: 136 + int(29.4) = 165, 52 - int(14.7) = 38; PAL
    // 162 + int(38.5) = 200, 52 - int(18.2) = 34.
    const Case cases[] = {
        {SCREEN_SIZE_FULLSCREEN, 0, 0, 220, 10, 272, 0}, {SCREEN_SIZE_WIDESCREEN, 0, 0, 180, 30, 216, 29},
        {SCREEN_SIZE_CINEMA, 0, 0, 136, 52, 162, 52},    {SCREEN_SIZE_WIDESCREEN, 1, 10, 200, 20, 244, 15},
        {SCREEN_SIZE_CINEMA, 2, 7, 165, 38, 200, 34},    {SCREEN_SIZE_CINEMA, 3, 20, 220, 10, 272, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << " " << c.state << " " << c.counter);
        tst::usePlayers(1);
        cur_player_set_screen_setting(c.screen);
        g_CurrentPlayer->step_in_view_watch_animation = c.state;
        g_CurrentPlayer->pause_animation_counter = c.counter;
        EXPECT_EQ(tolvviewGetCurrentPlayerViewportHeight(), kPal ? c.palH : c.jpH);
        EXPECT_EQ(tolvviewGetCurrentPlayerViewportUly(), kPal ? c.palTop : c.jpTop);
    }
    // The 440 x 330 buffer.
    tst::usePlayers(1);
    cameraBufferToggle = 1;
    cur_player_set_screen_setting(SCREEN_SIZE_CINEMA);
    EXPECT_EQ(tolvviewGetCurrentPlayerViewportWidth(), 440);
    EXPECT_EQ(tolvviewGetCurrentPlayerViewportHeight(), 190);
    EXPECT_EQ(tolvviewGetCurrentPlayerViewportUly(), 70);
    EXPECT_EQ(getHeight330or240(), 330);
    cameraBufferToggle = 0;
    EXPECT_EQ(getHeight330or240(), kPal ? 272 : 240);
}

class CameraModeTest : public testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        ptr_random06cam_entry = nullptr;
        g_IntroSwirl = nullptr;
        camera_mode = 0;
        introSetSectionForTest(nullptr, nullptr);
    }
    void TearDown() override {
        ptr_random06cam_entry = nullptr;
        g_IntroSwirl = nullptr;
        introSetSectionForTest(nullptr, nullptr);
        g_CameraMode = 0;
    }
};

TEST_F(CameraModeTest, WithoutIntroCameraOrSwirlTheStartIsFirstPerson) {
    tolvviewSetCameraMode(CAMERAMODE_INTRO_CAM);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_FP);
    EXPECT_EQ(g_CameraAfterCinema, 0);
}

TEST_F(CameraModeTest, EachEntryIsLoggedWithQfD160) {
    // The switch is read once per process, at the first entry.
    setenv("QF_D160", "1", 1);
    testing::internal::CaptureStderr();
    tolvviewSetCameraMode(CAMERAMODE_INTRO_CAM);
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("QF_D160");
    for (const char* line : {"D160: tolvviewSetCameraMode(1) stage=", "D160: tolvviewSetCameraMode(3) stage=",
                             "D160: tolvviewSetCameraMode(4) stage="}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find(" IntroSwirl=0 introAnimIdx="), std::string::npos) << log;
}

TEST_F(CameraModeTest, AnIntroCameraPlaysThenFadesThenTheSwirlIsSkipped) {
    SetupIntroCamera cam{};
    cam.type = INTROTYPE_CAMERA;
    cam.unk18 = -1;
    ptr_random06cam_entry = &cam;
    tolvviewSetCameraMode(CAMERAMODE_INTRO_CAM);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_INTRO_CAM);
    // One text: 300 ticks, then the fade (60 ticks) before the swirl, absent, gives first person.
    s32 frames = 0;
    while (g_CameraMode == CAMERAMODE_INTRO_CAM && frames < 1000) {
        tolvviewMovePlayerUpdateViewport(0, 0, 0);
        frames++;
    }
    EXPECT_EQ(frames, 301);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_INTRO_FADE);
    while (g_CameraMode == CAMERAMODE_INTRO_FADE && frames < 1000) {
        tolvviewMovePlayerUpdateViewport(0, 0, 0);
        frames++;
    }
    EXPECT_EQ(g_CameraMode, CAMERAMODE_FP);
    EXPECT_EQ(frames, 301 + 60);
    // The next frame is the live step with the player's own view.
    EXPECT_EQ(g_CurrentPlayer->cameramode, 1);
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_CurrentPlayer->cameramode, 0);
}

TEST_F(CameraModeTest, TheIntroCameraShowsItsTextsAfter120And300Ticks) {
    // The texts are named by their console addresses.
    portAddrInit();
    char* const first = reinterpret_cast<char*>(tst::imageScratch());
    char* const second = first + 16;
    std::strcpy(first, "first");
    std::strcpy(second, "second");
    SetupIntroCamera cam{};
    cam.type = INTROTYPE_CAMERA;
    cam.unk18 = -1;
    cam.lang1c = osVirtualToPhysical(first);
    cam.lang20 = osVirtualToPhysical(second);
    ptr_random06cam_entry = &cam;
    tst::resetHudMessages();
    tolvviewSetCameraMode(CAMERAMODE_INTRO_CAM);
    s32 frames = 0;
    auto runTo = [&](s32 n) {
        while (frames < n) {
            tolvviewMovePlayerUpdateViewport(0, 0, 0);
            frames++;
        }
    };
    runTo(120);
    EXPECT_EQ(tst::bottomMessageCount(), 0);
    runTo(121);
    EXPECT_EQ(tst::bottomMessageCount(), 1);
    EXPECT_STREQ(tst::lastBottomMessage(), "first");
    runTo(300);
    EXPECT_EQ(tst::bottomMessageCount(), 1);
    runTo(301);
    EXPECT_EQ(tst::bottomMessageCount(), 2);
    EXPECT_STREQ(tst::lastBottomMessage(), "second");
    // With two texts the camera holds for 480 ticks.
    runTo(480);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_INTRO_CAM);
    runTo(481);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_INTRO_FADE);
    EXPECT_EQ(tst::bottomMessageCount(), 2);
}

TEST_F(CameraModeTest, TheMissionEndCameraLooksFromAPadFromACutSceneOrOrbits) {
    constexpr f32 kPi = 3.14159265f;
    player* p = g_CurrentPlayer;
    static char link[] = "pad0";
    PadRecord pads[2]{};
    pads[0].pos = {100, 0, 200};
    pads[0].plink = link;
    PadRecord* saved = g_CurrentSetup.pads;
    g_CurrentSetup.pads = pads;
    auto frame = [&] {
        tolvviewMovePlayerUpdateViewport(0, 0, 0);
        EXPECT_EQ(p->cameramode, 1);
    };
    auto expectAt = [](const coord3d& v, f32 x, f32 y, f32 z) {
        EXPECT_NEAR(v.x, x, 1e-3);
        EXPECT_NEAR(v.y, y, 1e-3);
        EXPECT_NEAR(v.z, z, 1e-3);
    };
    tolvviewSetCameraMode(CAMERAMODE_MISSION_END);
    // The player's smoothed view position, as the frozen step leaves it.
    auto expectAtView = [&](const coord3d& v) {
        EXPECT_FLOAT_EQ(v.x, p->field_3C4);
        EXPECT_FLOAT_EQ(v.y, p->field_3C8);
        EXPECT_FLOAT_EQ(v.z, p->field_3CC);
    };
    // From a pad, at the player.
    g_CameraLookAtTolvPad = &pads[0];
    frame();
    expectAt(p->pos, 100, 0, 200);
    expectAtView(p->pos2);
    // A cut-scene record: along its yaw of 90 degrees, or at the player when it says so.
    g_CameraLookAtTolvPad = nullptr;
    CameraPosRecord cut{};
    cut.x = 1;
    cut.y = 2;
    cut.z = 3;
    cut.theta = kPi / 2;
    gTolvViewCutscene = &cut;
    g_CutsceneLookAtTolv = 0;
    frame();
    expectAt(p->pos, 1, 2, 3);
    expectAt(p->pos2, 2, 2, 3);
    g_CutsceneLookAtTolv = 1;
    frame();
    expectAtView(p->pos2);
    // An orbit of pad 0: 100 out, the target 50 above the pad, the camera 10 above that.
    gTolvViewCutscene = nullptr;
    g_CameraOrbitPad = 0;
    g_CameraOrbitHeight = 50;
    g_CameraOrbitCameraHeight = 10;
    g_CameraOrbitDistance = 100;
    g_CameraOrbitSpeed = -kPi / 2;
    g_CameraOrbitAngle = 0;
    frame();
    expectAt(p->pos, 100, 60, 300);
    expectAt(p->pos2, 100, 50, 200);
    // The angle went back a quarter turn, wrapped into [0, 2 pi).
    EXPECT_NEAR(g_CameraOrbitAngle, 1.5f * kPi, 1e-5);
    frame();
    expectAt(p->pos, 0, 60, 200);
    g_CurrentSetup.pads = saved;
    g_CameraOrbitSpeed = g_CameraOrbitAngle = 0;
}

TEST_F(CameraModeTest, TheEndlessDeathCameraRepeatsUntilAButton) {
    ASSERT_EQ(configSetValue("Game.EndlessDeathCam", 1), 1);
    // No death camera position: the title follows only once a button ended the sequence.
    g_MainStageNum = -1;
    camera_mode = 0;
    tolvviewSetCameraMode(CAMERAMODE_DEATH_CAM);
    EXPECT_EQ(g_MainStageNum, -1);
    camera_mode = 2;
    tolvviewSetCameraMode(CAMERAMODE_DEATH_CAM);
    EXPECT_EQ(g_MainStageNum, LEVELID_TITLE);
    g_MainStageNum = -1;
    // After the fade: 0 becomes 1 and the camera runs again, 1 stays, 2 becomes 3 and stops.
    struct Case {
        s32 before, after, mode;
    };
    for (const Case& c :
         {Case{0, 1, CAMERAMODE_DEATH_CAM}, Case{1, 1, CAMERAMODE_DEATH_CAM}, Case{2, 3, CAMERAMODE_NONE}}) {
        SCOPED_TRACE(c.before);
        camera_mode = c.before;
        g_CameraMode = CAMERAMODE_DEATH_FADE;
        tolvviewAdvanceCameraMode();
        EXPECT_EQ(camera_mode, c.after);
        EXPECT_EQ(g_CameraMode, c.mode);
    }
    g_MainStageNum = -1;
    // Any newly pressed button ends it, before the blood and the death animation are done.
    player* p = g_CurrentPlayer;
    p->tolvdead = 1;
    p->redbloodfinished = p->deathanimfinished = 0;
    camera_mode = 1;
    g_CameraMode = CAMERAMODE_DEATH_CAM;
    tolvviewMovePlayerUpdateViewport(0, 0, 0x0800);
    EXPECT_EQ(camera_mode, 2);
    configSetValue("Game.EndlessDeathCam", 0);
    // Without the option that press does nothing until both are done.
    camera_mode = 1;
    g_CameraMode = CAMERAMODE_DEATH_CAM;
    tolvviewMovePlayerUpdateViewport(0, 0, 0x8000);
    EXPECT_EQ(camera_mode, 1);
    p->tolvdead = 0;
    g_MainStageNum = -1;
}

TEST_F(CameraModeTest, ASkipButtonEndsTheIntroCamera) {
    SetupIntroCamera cam{};
    cam.type = INTROTYPE_CAMERA;
    cam.unk18 = -1;
    ptr_random06cam_entry = &cam;
    tolvviewSetCameraMode(CAMERAMODE_INTRO_CAM);
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_CurrentPlayer->cameramode, 1);
    tolvviewMovePlayerUpdateViewport(0, 0, 0x8000);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_INTRO_FADE);
}

TEST_F(CameraModeTest, ASwirlWithoutALastPointEndsAtTheSectionsEnd) {
    // Two swirl records of 10 ticks, neither marked last, then the section's end.
    SetupIntroSwirl section[2] = {{INTROTYPE_SWIRL, 0, {0, 0, 0}, 1, 10, -1},
                                  {INTROTYPE_SWIRL, 0, {0, 0, 0}, 1, 10, -1}};
    introSetSectionForTest(reinterpret_cast<s32*>(section), reinterpret_cast<const s32*>(section + 2));
    g_IntroSwirl = section;
    tolvviewSetCameraMode(CAMERAMODE_SWIRL);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_SWIRL);
    s32 frames = 0;
    while (g_CameraMode == CAMERAMODE_SWIRL && frames < 100) {
        tolvviewMovePlayerUpdateViewport(0, 0, 0);
        frames++;
    }
    EXPECT_EQ(g_CameraMode, CAMERAMODE_FP);
    EXPECT_EQ(frames, 21);
    EXPECT_EQ(g_IntroSwirlPoint, 1);
}

TEST_F(CameraModeTest, ThreeDeathPassesAtMost) {
    // Enter the death fade with the pass count before it: -1..1 enter the death camera again.
    struct Case {
        s32 before;
        s32 mode;
    };
    for (const Case& c :
         {Case{0, CAMERAMODE_DEATH_CAM}, Case{1, CAMERAMODE_DEATH_CAM}, Case{2, CAMERAMODE_NONE}}) {
        SCOPED_TRACE(c.before);
        camera_mode = c.before;
        g_CameraMode = CAMERAMODE_DEATH_FADE;
        tolvviewAdvanceCameraMode();
        EXPECT_EQ(camera_mode, c.before + 1);
        EXPECT_EQ(g_CameraMode, c.mode);
    }
}

TEST_F(CameraModeTest, WithoutADeathCameraTheTitleFollows) {
    g_MainStageNum = -1;
    g_CameraMode = CAMERAMODE_FP;
    g_CurrentPlayer->vv_theta = 10;
    g_CurrentPlayer->thetadie = 250;
    g_CurrentPlayer->vertadie = -20;
    tolvviewSetCameraMode(CAMERAMODE_DEATH_CAM);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_DEATH_CAM);
    EXPECT_EQ(g_MainStageNum, LEVELID_TITLE);
    // The view turned back to the moment of death.
    EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_theta, 250);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_verta, -20);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_verta360, 340);
    g_MainStageNum = -1;
}

TEST_F(CameraModeTest, ASkipDuringAStopFadesToBlackThenEndsTheStage) {
    // A newly pressed A with no fade running starts a 60-tick fade to black; once it is
    // complete at full the stage returns to the title.
    g_CameraMode = CAMERAMODE_FP;
    is_timer_active = 1;
    stop_time_flag = 1;
    g_MainStageNum = -1;
    tolvviewMovePlayerUpdateViewport(0, 0, 0x8000);
    EXPECT_EQ(stop_time_flag, 2);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 0);
    for (int tick = 0; tick < 60; tick++) {
        tolvviewMovePlayerUpdateViewport(0, 0, 0x8000);
    }
    EXPECT_FLOAT_EQ(g_CurrentPlayer->colourscreenfrac, 1.0f);
    EXPECT_NE(g_MainStageNum, -1);
    stop_time_flag = 0;
    g_MainStageNum = -1;
}

TEST_F(CameraModeTest, TheLargeBufferSwitchesAfterThreeFramesEachWay) {
    g_CameraMode = CAMERAMODE_FP;
    cameraBufferToggle = 0;
    cameraFrameCounter1 = 1;
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(cameraBufferToggle, 0);
    EXPECT_EQ(g_CurrentPlayer->viewx, 320);
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(cameraBufferToggle, 1);
    EXPECT_EQ(g_CurrentPlayer->viewx, 440);
    EXPECT_EQ(g_CurrentPlayer->viewy, 304);
    cameraFrameCounter2 = 1;
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(cameraBufferToggle, 1);
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(cameraBufferToggle, 0);
    EXPECT_EQ(cameraFrameCounter2, 0);
}

TEST_F(CameraModeTest, TheMissionTimerRunsOnlyInTheLiveStep) {
    g_CameraMode = CAMERAMODE_FP;
    is_timer_active = 1;
    mission_timer = 0;
    g_ClockTimer = 2;
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(mission_timer, 2);
    is_timer_active = 0;
    tolvviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(mission_timer, 2);
    EXPECT_EQ(g_CurrentPlayer->buttons_pressed, 0);
    tolvviewMovePlayerUpdateViewport(0, 0, 0x4000);
    EXPECT_EQ(g_CurrentPlayer->buttons_pressed, 0x4000);
}

} // namespace
