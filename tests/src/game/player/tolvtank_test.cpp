// Driving the tank on builder tiles: getting in with B, the 45-tick seating blend before the
// engine starts, the hull's speed ramp and damage slow-down, the hull's turn filter, the turret
// controls, the pitch held at -20, the move along the heading with the tank body following,
// and getting out; in both programs' rates.
#include "game/player/tolvtank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/vi.h"
#include "game/menu/game_settings.h"
#include "game/player/tolvhead.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvinput.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/stage/lv.h"
#include "game/stage/setup_records.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = 3.14159265358979f;

class TankTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        tst::StanFileBuilder b;
        floor_ = b.rect("t1a", 1, -300, -300, 300, 300);
        stan_ = std::make_unique<tst::StanFile>(b);
        player* p = g_CurrentPlayer;
        p->eyeheight = 175.0f;
        p->prop = chrpropAllocate();
        p->prop->type = PROP_TYPE_VIEWER;
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        g_CameraMode = 4;
        viSetFovY(60.0f);
        cur_player_set_control_type(0);
        cur_player_set_aim_control(0);
        tolvviewResetTankState();
        tolvinvReinitInv();
        sets_a_bunch_of_TOLVdata_values_to_default();
        collision434& col = p->field_488;
        col.collision_position = {-60, 175, 0};
        col.current_tile_ptr = col.current_tile_ptr_for_portals = stan_->tile(floor_);
        col.collision_radius = 30.0f;
        p->vv_theta = 90;
        p->vv_verta = -50;
        // A tank at the origin facing +z with 12 rounds stored, in reach.
        record_ = TankRecord{};
        record_.base.header.type = PROPDEF_TANK;
        record_.unkD8 = 12;
        record_.turret_orientation_angle = 0.5f;
        record_.turret_vertical_angle = 0.1f;
        tank_ = chrpropAllocate();
        tank_->type = PROP_TYPE_OBJ;
        tank_->obj = &record_.base;
        tank_->pos = {0, 0, 0};
        tank_->stan = stan_->tile(floor_);
        record_.base.prop = tank_;
        g_PlayerTankProp = tank_;
        g_TolvCanEnterTank = 1;
    }
    void TearDown() override {
        tolvviewResetTankState();
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        tst::PropStageTest::TearDown();
    }
    void enter() { tolvviewProcessInput(0, 0, kBtnB, 0); }
    // Enters and plays the seating through.
    void seat() {
        enter();
        for (int i = 0; i < 45; i++) {
            MoveTolv(0, 0, 0, 0);
        }
        ASSERT_EQ(g_EnterTankAudioState, 2);
    }
    const coord3d& pos() const { return g_CurrentPlayer->field_488.collision_position; }

    std::unique_ptr<tst::StanFile> stan_;
    int floor_ = 0;
    TankRecord record_{};
    PropRecord* tank_ = nullptr;
};

TEST_F(TankTest, BGetsInTakingTheStoredRoundsAndTheTanksAngles) {
    enter();
    player* p = g_CurrentPlayer;
    EXPECT_EQ(g_PlayerIsInTank, 1);
    EXPECT_EQ(g_EnterTankAudioState, 0);
    EXPECT_EQ(tolvviewGetActivateRequest(), 0) << "getting in is not an activation";
    EXPECT_EQ(tst::inventoryRing(), (std::vector<tst::InvEntry>{{INV_ITEM_WEAPON, ITEM_TANKSHELLS, -1}}));
    EXPECT_EQ(record_.unkD8, 0);
    EXPECT_EQ(p->crouchpos, CROUCH_HALF);
    EXPECT_FLOAT_EQ(g_TankTurretOrientationAngleRad, 0.5f);
    EXPECT_FLOAT_EQ(g_TankTurretVerticalAngle, 0.1f);
    EXPECT_FLOAT_EQ(g_TankEntryTheta, 90.0f);
    EXPECT_EQ(isTolvInTank(), 1);
    EXPECT_EQ(get_ptr_for_players_tank(), tank_);
    // Without a tank in reach B is the activation.
    tolvviewResetTankState();
    tolvviewProcessInput(0, 0, kBtnB, 0);
    EXPECT_EQ(g_PlayerIsInTank, 0);
    EXPECT_EQ(tolvviewGetActivateRequest(), 1);
}

TEST_F(TankTest, TheSeatingTakesFortyFiveTicksAndTheEngineStartsAfter) {
    enter();
    // The ease (1 + cos(pi s)) / 2 at s = 1/3 is 0.75: a quarter of the way from x -60 to 0.
    for (int i = 0; i < 15; i++) {
        MoveTolv(0, 0, 0, 0);
    }
    EXPECT_NEAR(pos().x, -45.0f, 1e-3);
    EXPECT_EQ(g_EnterTankAudioState, 0);
    for (int i = 15; i < 44; i++) {
        MoveTolv(0, 0, 0, 0);
        ASSERT_EQ(g_EnterTankAudioState, 0) << i;
    }
    MoveTolv(0, 0, 0, 0);
    EXPECT_EQ(g_EnterTankAudioState, 2);
    EXPECT_NEAR(pos().x, 0.0f, 1e-3);
    // The look turned to the turret's heading (0.5 rad) and rose to -20 at most down.
    EXPECT_NEAR(g_CurrentPlayer->vv_theta, 0.5f * 180.0f / kPi, 1e-2);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_verta, -20.0f);
}

TEST_F(TankTest, TheHullSpeedRampsToItsTargetAndIsSlowedAfterAHit) {
    seat();
    player* p = g_CurrentPlayer;
    // Stick 75: target 15; step (15 x 0.25 / 15 + 0.5) x 10 / 60 = 0.125.
    p->speedforwards = 0;
    tolvviewProcessInput(0, 75, 0, 0);
    EXPECT_FLOAT_EQ(p->speedforwards, 0.125f);
    // After a hit: target 7.5, rate x 4: (7.5 x 0.25 / 15 + 0.5) x 4 x 10 / 60 = 0.416667.
    p->speedforwards = 0;
    g_TankDamagePenaltyTicks = 10;
    tolvviewProcessInput(0, 75, 0, 0);
    EXPECT_NEAR(p->speedforwards, 0.416667f, 1e-5);
    EXPECT_EQ(g_TankDamagePenaltyTicks, 9);
    // The ramp stops at its target.
    g_TankDamagePenaltyTicks = 0;
    p->speedforwards = 14.95f;
    tolvviewProcessInput(0, 75, 0, 0);
    EXPECT_FLOAT_EQ(p->speedforwards, 15.0f);
}

TEST_F(TankTest, TheHullTurnsThroughItsFilterOnlyWhenSeated) {
    enter();
    player* p = g_CurrentPlayer;
    tolvviewProcessInput(75, 0, 0, 0);
    EXPECT_EQ(p->speedtheta, 0.0f) << "not seated yet";
    g_EnterTankAudioState = 2;
    // Stick 75 is a full analog turn of 1, fed x 0.3 into the filter.
    tolvviewProcessInput(75, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_TankTurnSpeed, 0.3f);
    EXPECT_FLOAT_EQ(p->speedtheta, 0.3f * (kPal ? 0.0952f : 0.08f));
    tolvviewProcessInput(75, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_TankTurnSpeed, 0.3f * (kPal ? 0.9048f : 0.92f) + 0.3f);
}

TEST_F(TankTest, TheTurretFollowsThePairsOrTheStickByStyle) {
    enter();
    g_EnterTankAudioState = 2;
    constexpr f32 kDeg = kPi / 180.0f;
    struct Case {
        s32 style;
        s8 x;
        u16 buttons;
        f32 turret;
        bool hullTurns;
    };
    const Case cases[] = {
        {0, 0, kBtnRight, kDeg, false}, {0, 0, kBtnLeft, -kDeg, false}, {0, 75, 0, 0, true},
        {1, 75, 0, kDeg, false},        {1, 0, kBtnLeft, 0, true},      {2, 0, kBtnRight, kDeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << c.style << " x " << int{c.x} << " buttons " << c.buttons);
        cur_player_set_control_type(c.style);
        g_TankTurnSpeed = 0;
        tolvviewProcessInput(c.x, 0, c.buttons, 0);
        EXPECT_NEAR(g_TankTurretTurn, c.turret, 1e-7);
        EXPECT_EQ(g_TankTurnSpeed != 0, c.hullTurns);
    }
}

TEST_F(TankTest, SeatedThePitchStaysAtMinusTwentyOrAbove) {
    enter();
    g_EnterTankAudioState = 2;
    g_CurrentPlayer->vv_verta = -50;
    tolvviewProcessInput(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_verta, -20.0f);
}

TEST_F(TankTest, TheTankDrivesAlongItsHeadingAndItsBodyFollows) {
    seat();
    player* p = g_CurrentPlayer;
    const f32 z0 = pos().z;
    for (int i = 0; i < 20; i++) {
        MoveTolv(0, 75, 0, 0);
    }
    // Heading 0 drives along +z; the speed after 20 ticks is what the hull made.
    EXPECT_NEAR(pos().x, 0.0f, 1e-3);
    EXPECT_GT(pos().z, z0 + 10.0f);
    EXPECT_GT(p->speedforwards, 0.0f);
    EXPECT_FLOAT_EQ(tank_->pos.x, pos().x);
    EXPECT_FLOAT_EQ(tank_->pos.z, pos().z);
    EXPECT_FLOAT_EQ(record_.tank_orientation_angle, g_TankOrientationAngle);
    EXPECT_FLOAT_EQ(record_.turret_orientation_angle, g_TankTurretOrientationAngleRad);
    // The aim follows the hull and turret: (-sin f cos v, sin v, cos f cos v).
    coord3d aim{};
    tolvviewSet3dCoord7F07CEB0(&aim);
    const f32 f = g_TankTurretOrientationAngleRad, v = g_TankTurretVerticalAngle;
    EXPECT_NEAR(aim.x, -std::sin(f) * std::cos(v), 1e-6);
    EXPECT_NEAR(aim.y, std::sin(v), 1e-6);
    EXPECT_NEAR(aim.z, std::cos(f) * std::cos(v), 1e-6);
    EXPECT_FLOAT_EQ(tolvviewGet8003646CRad(), v);
}

TEST_F(TankTest, BGetsOutStandingWithTheTanksGunAtRest) {
    seat();
    record_.is_firing_tank = 1;
    g_CurrentPlayer->speedforwards = 5;
    tolvviewProcessInput(0, 0, kBtnB, 0);
    EXPECT_EQ(g_PlayerIsInTank, 0);
    EXPECT_EQ(record_.is_firing_tank, 0);
    EXPECT_EQ(g_CurrentPlayer->crouchpos, CROUCH_STAND);
    EXPECT_EQ(g_CurrentPlayer->speedforwards, 0.0f);
    EXPECT_EQ(get_ptr_for_players_tank(), nullptr);
}

} // namespace
