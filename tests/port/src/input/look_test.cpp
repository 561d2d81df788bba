// Mouse look and aim in play: poll-rate decoupling, direct turns and gun sway, the free
// crosshair with its edge scroll, stick injection and C-button pitch pulses. Expected numbers
// are worked by hand from the rules (R = 5.159373283, 475/60 degrees per poll per unit).
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <cstring>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "players.h"
#include "game/player/player_input.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvview.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/input_testhooks.h"

namespace {

constexpr u16 kCUp = 0x0008, kCDown = 0x0004;
constexpr double kR = 5.159373283;

u64 s_now = 5000000;
u64 fakeClock() {
    return s_now;
}

class Look : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("QF_ORVMOUSEAIM");
        inputTestSetClock(fakeClock);
        memset(keys, 0, sizeof keys);
        inputTestSetKeyboard(keys);
        inputTestSetMouseButtons(0);
        inputTestResetState();
        inputRebuildBinds();
        inputTestSetCaptured(1);
        tst::usePlayers(1);
        pl = playerControl(0);
        ASSERT_NE(pl, nullptr);
        tst::clearInputFields(pl);
        pl->outside_watch_menu = 1;
        current_menu = MENU_RUN_STAGE;
        viSetFovY(90.0f);
        set("Input.MouseTurnSpeed", 100);
        set("Input.MouseSensitivity", 100);
    }
    void TearDown() override {
        inputTestSetKeyboard(nullptr);
        inputTestSetClock(nullptr);
        inputTestSetCaptured(0);
    }
    static void set(const char* key, double v) { ASSERT_EQ(configSetValue(key, v), 1) << key; }
    u16 poll(double dx, double dy, int* sx = nullptr, int* sy = nullptr) {
        inputTestAddMouseMotion(dx, dy);
        s8 x = 0;
        s8 y = 0;
        const u16 b = inputComputePad(0, &x, &y);
        if (sx) {
            *sx = x;
        }
        if (sy) {
            *sy = y;
        }
        return b;
    }
    u8 keys[SDL_NUM_SCANCODES];
    player* pl = nullptr;
};

TEST_F(Look, PollIntervalScalesTheMotion) {
    // Direct look with gain 1 and a 90-degree view: 10 counts turn 1 degree times the scale.
    struct Case {
        u64 gapUs;
        double scale;
    };
    const Case cases[] = {
        {8333, 2.0},    // 1/120 s
        {33333, 0.5},   // 1/30 s
        {4166, 4.0},    // 1/240 s
        {2000, 4.0},    // shorter: clamped
        {500, 1.0},     // 0.5 ms or less
        {66667, 0.25},  // 1/15 s
        {200000, 0.25}, // longer: clamped
    };
    for (const Case& c : cases) {
        poll(0, 0); // the previous poll
        s_now += c.gapUs;
        const f32 before = pl->vv_theta;
        poll(10, 0);
        EXPECT_NEAR(pl->vv_theta - before, c.scale, 1e-3) << c.gapUs;
    }
    // Without decoupling the scale is 1.
    set("Input.MouseDtDecouple", 0);
    poll(0, 0);
    s_now += 8333;
    const f32 before = pl->vv_theta;
    poll(10, 0);
    EXPECT_NEAR(pl->vv_theta - before, 1.0, 1e-3);
}

TEST_F(Look, DirectLookTurnsAndClampsPitch) {
    poll(20, 40); // 2 degrees right, 4 degrees down (pitch decreases)
    EXPECT_NEAR(pl->vv_theta, 2.0, 1e-4);
    EXPECT_NEAR(pl->vv_verta, -4.0, 1e-4);
    poll(0, 2000);
    EXPECT_FLOAT_EQ(pl->vv_verta, -90.0f);
    // A 45-degree view halves the turn.
    viSetFovY(45.0f);
    const f32 before = pl->vv_theta;
    poll(20, 0);
    EXPECT_NEAR(pl->vv_theta - before, 1.0, 1e-4);
}

// The intro camera, its fade, the swirl and the mission-end camera are scripted: the mouse does
// not turn the player under them.
TEST_F(Look, ScriptedCamerasHoldTheView) {
    struct Case {
        s32 mode;
        bool turns;
    };
    const Case cases[] = {
        {CAMERAMODE_NONE, true},         {CAMERAMODE_INTRO_CAM, false}, {CAMERAMODE_INTRO_FADE, false},
        {CAMERAMODE_SWIRL, false},       {CAMERAMODE_FP, true},         {CAMERAMODE_DEATH_CAM, true},
        {CAMERAMODE_MISSION_END, false}, {CAMERAMODE_FP_NOBODY, true},  {CAMERAMODE_MP_START, true},
    };
    const s32 saved = g_CameraMode;
    for (const Case& c : cases) {
        g_CameraMode = c.mode;
        EXPECT_EQ(gameScriptedCameraActive(), !c.turns) << c.mode;
        const f32 before = pl->vv_theta;
        poll(20, 0);
        EXPECT_EQ(pl->vv_theta != before, c.turns) << c.mode;
    }
    g_CameraMode = saved;
}

TEST_F(Look, GunSwayAndSwivelOfARecordedTurn) {
    poll(3.5, 0); // 0.35 degrees: 350 millidegrees recorded
    EXPECT_NEAR(portGunSwivelTheta(0.1f), 1.0f, 1e-5);
    EXPECT_NEAR(portGunSwivelTheta(0.1f), 1.0f, 1e-5) << "the swivel does not consume";
    EXPECT_NEAR(portGunSwayTheta(0.1f), 1.0f, 1e-5);
    EXPECT_EQ(portGunSwayTheta(0.1f), 0.0f) << "the sway took the turn";
    EXPECT_EQ(portGunSwivelTheta(0.1f), 0.0f);

    // With a 60-degree view the clamp is ±1: 700 millidegrees give 2.0, cut to 1.
    poll(7, 0);
    viSetFovY(60.0f);
    EXPECT_FLOAT_EQ(portGunSwivelTheta(0.1f), 1.0f);
    EXPECT_EQ(portGunSwivelTheta(0.0f), 0.0f);
    set("Input.GunSwivel", 0);
    EXPECT_EQ(portGunSwivelTheta(0.1f), 0.0f);
    EXPECT_FLOAT_EQ(portGunSwayTheta(0.1f), 1.0f);
}

TEST_F(Look, FreeCrosshairStopsAtTheRangeAndScrollsTheView) {
    struct Case {
        int narrow;
        f32 fov;
        double scroll; // degrees per poll at the range's edge
        double turn;   // crosshair turn answered
    };
    const Case cases[] = {
        {0, 90.0f, (1 - 0.72) * 475.0 / 60.0, 1.0},
        {1, 90.0f, (1 - 0.75) * 475.0 / 60.0, 0.65},
        {0, 45.0f, (1 - 0.72) * 475.0 / 60.0 * 0.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        inputTestResetState();
        tst::clearInputFields(pl);
        pl->outside_watch_menu = 1;
        set("Input.AimRange", c.narrow);
        viSetFovY(c.fov);
        keys[SDL_SCANCODE_LSHIFT] = 1; // Aim
        poll(100000, 100000);
        EXPECT_NEAR(pl->vv_theta, c.scroll, 1e-4);
        EXPECT_NEAR(pl->vv_verta, -c.scroll, 1e-4) << "pitch scrolls the other way";
        f32 tx = 0;
        f32 ty = 0;
        ASSERT_EQ(portMouseAimOrvGetTurn(&tx, &ty), 1);
        EXPECT_NEAR(tx, c.turn, 1e-5);
        EXPECT_NEAR(ty, c.turn, 1e-5);
        poll(0, 0);
        EXPECT_NEAR(pl->vv_theta, 2 * c.scroll, 1e-4) << "a crosshair at the edge keeps scrolling";
    }
}

TEST_F(Look, FreeCrosshairMovesByItsGainInsideTheRange) {
    keys[SDL_SCANCODE_LSHIFT] = 1;
    // Gain 38 / 2920: 100 counts move 1.30137 crosshair units, inside the 0.72 R threshold.
    poll(100, -100);
    f32 tx = 0;
    f32 ty = 0;
    ASSERT_EQ(portMouseAimOrvGetTurn(&tx, &ty), 1);
    EXPECT_NEAR(tx, 100 * 38.0 / 2920.0 / kR, 1e-5);
    EXPECT_NEAR(ty, -100 * 38.0 / 2920.0 / kR, 1e-5);
    EXPECT_EQ(pl->vv_theta, 0.0f);
    // Not captured: the crosshair query answers nothing.
    inputTestSetCaptured(0);
    EXPECT_EQ(portMouseAimOrvGetTurn(&tx, &ty), 0);
}

TEST_F(Look, StickInjectionWhileAimingWithoutAbsoluteAim) {
    set("Input.AimLegacyQforv", 1);
    set("Input.AimAbsolute", 0);
    keys[SDL_SCANCODE_LSHIFT] = 1;
    struct Case {
        double d;
        int want;
    };
    // Gain 16/100: |d| = 10 gives 61 + (int)(9 × 0.08^1.6) = 61; |d| ≥ 125 gives the ceiling
    // min(20 + 60, 70) = 70; below 0.3 nothing.
    const Case cases[] = {{10, 61}, {-10, -61}, {200, 70}, {0.2, 0}};
    for (const Case& c : cases) {
        int sx = 0;
        poll(c.d, 0, &sx);
        EXPECT_EQ(sx, c.want) << c.d;
    }
    set("Input.AimBand", 5); // ceiling 65
    int sx = 0;
    poll(200, 0, &sx);
    EXPECT_EQ(sx, 65);
}

TEST_F(Look, PitchPulsesWithTheOldStickRoles) {
    set("Input.MouseDirectLook", 0);
    set("Input.NaturalPitch", 0);
    // |dy| = 3 adds 0.5 to the carry: every second poll sends one C press.
    EXPECT_EQ(poll(0, 3) & (kCUp | kCDown), 0);
    EXPECT_EQ(poll(0, 3) & (kCUp | kCDown), kCUp);
    EXPECT_EQ(poll(0, -3) & (kCUp | kCDown), 0);
    EXPECT_EQ(poll(0, 1) & (kCUp | kCDown), 0) << "small motion clears the carry";
    EXPECT_EQ(poll(0, -3) & (kCUp | kCDown), 0);
    EXPECT_EQ(poll(0, -3) & (kCUp | kCDown), kCDown);
    // Turning goes to the stick: 10 counts × gain 1 × 6 = 60.
    int sx = 0;
    poll(10, 0, &sx);
    EXPECT_EQ(sx, 60);
}

TEST_F(Look, LegacyCrosshairWritesThePlayersAim) {
    set("Input.AimLegacyQforv", 1);
    keys[SDL_SCANCODE_LSHIFT] = 1;
    struct Case {
        int narrow;
        f32 fov;
        double cross, azimuth;
    };
    // 100 counts × 38 / 2920 = 1.30137 crosshair units; azimuth × 1.335 plus fov / 90 - 1.
    const double u = 100 * 38.0 / 2920.0;
    const Case cases[] = {
        {0, 90.0f, u, u * 1.335},
        {0, 45.0f, u, u * 1.335 - 0.5},
        {1, 90.0f, u * 0.65, u * 1.335},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        inputTestResetState();
        tst::clearInputFields(pl);
        pl->outside_watch_menu = 1;
        set("Input.AimRange", c.narrow);
        viSetFovY(c.fov);
        poll(100, 0);
        EXPECT_NEAR(pl->crosshair_x_pos, c.cross, 1e-5);
        EXPECT_NEAR(pl->gun_azimuth_angle, c.azimuth, 1e-5);
        EXPECT_NEAR(pl->gun_azimuth_turning, c.fov == 45.0f ? -0.5 : 0.0, 1e-5);
        EXPECT_EQ(pl->vv_theta, 0.0f) << "inside the threshold";
    }
}

TEST_F(Look, CentreSpringNudgesTwoPolls) {
    set("Input.AimLegacyQforv", 1);
    set("Input.AimAbsolute", 0);
    pl->docentreupdown = 1;
    keys[SDL_SCANCODE_LSHIFT] = 1;
    int sy = 0;
    poll(0, 0, nullptr, &sy);
    EXPECT_EQ(sy, -61);
    pl->speedverta = -1;
    poll(0, 0, nullptr, &sy);
    EXPECT_EQ(sy, 61);
    poll(0, 0, nullptr, &sy);
    EXPECT_EQ(sy, 0);
}

TEST_F(Look, PadDirectLookCurve) {
    // u = 35/70 = 0.5: 3.5 × 0.25 = 0.875 degrees with a 60-degree view; beyond 70 the curve is 1.
    viSetFovY(60.0f);
    EXPECT_EQ(padDirectCompute(35, -70), 1);
    EXPECT_NEAR(pl->vv_theta, 0.875, 1e-5);
    EXPECT_NEAR(pl->vv_verta, 3.5, 1e-5);
    EXPECT_EQ(padDirectCompute(-140, 0), 1);
    EXPECT_NEAR(pl->vv_theta, 0.875 - 3.5, 1e-5);
    pl->pause_state = 1;
    EXPECT_EQ(padDirectCompute(35, 0), 0);
}

} // namespace
