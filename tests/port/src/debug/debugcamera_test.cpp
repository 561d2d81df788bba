// The free camera: dead zone, speed, turning and the vectors it hands to the player's camera.
#include "debug/debugcamera.h"

#include <gtest/gtest.h>

#include "core/joy.h"
#include "game/player/player.h"
#include "players.h"
#include "game/player/movetolv.h"
#include "game/player/tolvview.h"

// The body load, counted: the camera only asks for it.
namespace {
s32 s_bodyLoads = 0;
}
void solo_char_load(void) {
    s_bodyLoads++;
}

namespace {

class FreeCamera : public testing::Test {
  protected:
    void SetUp() override {
        debugCameraResetForTest();
        tolvviewStandInReset();
        s_bodyLoads = 0;
        tst::usePlayers(1);
    }
};

TEST_F(FreeCamera, StickDeadZone) {
    // Yaw 0: forward stick y' moves -z by y' (sin 0, cos 1, speed 1, modifier 1).
    struct Case {
        s8 stick;
        f32 dz;
    };
    const Case cases[] = {{2, 0}, {-3, 0}, {0, 0}, {3, 0}, {4, -1}, {-4, 1}, {13, -10}, {-128, 125}};
    for (const Case& c : cases) {
        debugCameraResetForTest();
        debugFreeCamera(0, c.stick, 0);
        EXPECT_EQ(debugCameraPosition.z, c.dz) << int(c.stick);
    }
}

TEST_F(FreeCamera, TwoPressesOfAMakeItFourTimesAsFastAndZAFifth) {
    debugFreeCamera(0, 0, CONT_A);
    debugFreeCamera(0, 0, 0);
    debugFreeCamera(0, 0, CONT_A);
    EXPECT_EQ(movementSpeed, 4.0f);
    debugFreeCamera(0, 0, CONT_A); // held: no new edge
    EXPECT_EQ(movementSpeed, 4.0f);
    debugCameraPosition = {};
    debugFreeCamera(0, 13, 0);
    EXPECT_EQ(debugCameraPosition.z, -40.0f);
    debugCameraPosition = {};
    debugFreeCamera(0, 0, CONT_E | CONT_G); // up at a fifth: 20 * 0.2 * 4
    EXPECT_FLOAT_EQ(debugCameraPosition.y, 16.0f);
    debugFreeCamera(0, 0, CONT_B);
    EXPECT_EQ(movementSpeed, 2.0f);
}

TEST_F(FreeCamera, NegativeYawWrapsAndTheVectorsFollow) {
    debugFreeCamera(-7, 0, 0); // x' = -4: yaw -0.5
    EXPECT_FLOAT_EQ(debugCameraHorizontalAngle, 359.5f);
    debugCameraResetForTest();
    // Yaw 90 in 8 steps of 11.25 (x' = 90), pitch 2 up (DDown raises it).
    debugFreeCamera(93, 0, CONT_DOWN);
    for (int i = 0; i < 7; i++) {
        debugFreeCamera(93, 0, 0);
    }
    EXPECT_FLOAT_EQ(debugCameraHorizontalAngle, 90.0f);
    EXPECT_FLOAT_EQ(debugCameraVerticalAngle, 2.0f);
    const f32 sp = 0.0348994967f, cp = 0.999390827f; // sin, cos of 2 degrees
    EXPECT_NEAR(debugCameraForward.x, cp, 1e-6);
    EXPECT_NEAR(debugCameraForward.y, sp, 1e-6);
    EXPECT_NEAR(debugCameraForward.z, 0.0f, 1e-6);
    EXPECT_NEAR(debugCameraUp.x, -sp, 1e-6);
    EXPECT_NEAR(debugCameraUp.y, cp, 1e-6);
    // Facing +x: the stick forward moves +x; DLeft moves by (-20 cos, 0, -20 sin) = -z.
    debugCameraPosition = {};
    debugFreeCamera(0, 13, CONT_LEFT);
    EXPECT_NEAR(debugCameraPosition.x, 10.0f, 1e-4);
    EXPECT_NEAR(debugCameraPosition.z, -20.0f, 1e-4);
    debugFreeCamera(0, 0, CONT_UP); // DUp lowers the pitch by 2
    EXPECT_NEAR(debugCameraVerticalAngle, 0.0f, 1e-5);
}

TEST_F(FreeCamera, LOrRHeldFreezesIt) {
    debugFreeCamera(50, 50, CONT_R | CONT_E);
    debugFreeCamera(50, 50, CONT_L | CONT_RIGHT);
    EXPECT_EQ(debugCameraPosition.x, 0.0f);
    EXPECT_EQ(debugCameraPosition.y, 0.0f);
    EXPECT_EQ(debugCameraPosition.z, 0.0f);
    EXPECT_EQ(debugCameraHorizontalAngle, 0.0f);
}

TEST_F(FreeCamera, FirstStepEmptiesTheHandsAndTheFourthLoadsTheBody) {
    g_CurrentPlayer->fovy = 30.0f;
    debugFreeCamera(0, 0, 0);
    for (s32 hand = 0; hand < 2; hand++) {
        EXPECT_EQ(g_CurrentPlayer->hand_invisible[hand], 0) << hand;
        EXPECT_EQ(g_CurrentPlayer->lock_hand_model[hand], 1) << hand;
    }
    EXPECT_EQ(g_CurrentPlayer->fovy, 60.0f);
    debugFreeCamera(0, 0, 0);
    debugFreeCamera(0, 0, 0);
    EXPECT_EQ(s_bodyLoads, 0);
    debugFreeCamera(0, 0, 0);
    EXPECT_EQ(s_bodyLoads, 1);
    debugFreeCamera(0, 0, 0);
    EXPECT_EQ(s_bodyLoads, 1);
    // A reset to the player starts the count again.
    tolvviewGetCurrentPlayersPosition()->y = 5.0f;
    resetDebugCameraToPlayerPosition();
    EXPECT_EQ(debugCameraPosition.y, 5.0f);
    EXPECT_EQ(debugCameraStateCounter, 0);
}

TEST_F(FreeCamera, ScaleRescalesThePositionAndABadScaleIsIgnored) {
    debugCameraPosition = {{10.0f, -4.0f, 2.0f}};
    setDebugCameraScale(2.0f); // old 1 / new 2
    EXPECT_EQ(debugCameraPosition.x, 5.0f);
    EXPECT_EQ(debugCameraInverseScale, 0.5f);
    setDebugCameraScale(0.5f); // old 2 / new 0.5
    EXPECT_EQ(debugCameraPosition.y, -8.0f);
    setDebugCameraScale(0.0f);
    EXPECT_EQ(debugCameraScale, 0.5f);
    EXPECT_EQ(debugCameraPosition.z, 4.0f);
}

TEST_F(FreeCamera, TheCameraReachesThePlayersMatrices) {
    debugCameraPosition = {{1, 2, 3}};
    Gfx_le list[1];
    EXPECT_EQ(sub_GAME_7F091580(list), list);
    EXPECT_EQ(g_TolvviewStandIn[0].camEye.z, 3.0f);
    EXPECT_EQ(g_TolvviewStandIn[0].camForward.z, -1.0f);
    EXPECT_EQ(g_TolvviewStandIn[0].camUp.y, 1.0f);
}

} // namespace
