// The first-person step on builder tiles: the angles, the fall from a ledge with its landing
// dip, the smoothed rise onto a higher floor, breathing, crouch halving the walk and the lean
// advancing only by the part of its move that was made.
#include "game/player/movetolv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/vi.h"
#include "game/player/tolvhead.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/stage/lv.h"
#include "players.h"
#include "prop_stage.h"
#include "stan_builder.h"

namespace {

// Two floor tiles at height 0: A x -100..0 and B x 0..100, both z -100..100; C north of A,
// x -100..0, z 100..300, at height `kHigh`.
constexpr int16_t kHigh = 20;

class MoveTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        tst::StanFileBuilder b;
        a_ = b.rect("p1a", 1, -100, -100, 0, 100);
        b_ = b.rect("p1b", 1, 0, -100, 100, 100);
        c_ = b.rect("p1c", 1, -100, 100, 0, 300, kHigh);
        b.link(a_, 2, b_, 0);
        b.link(a_, 1, c_, 3);
        stan_ = std::make_unique<tst::StanFile>(b);
        player* p = g_CurrentPlayer;
        p->eyeheight = 175.0f;
        p->prop = chrpropAllocate();
        p->prop->type = PROP_TYPE_VIEWER;
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        g_PlayerIsInTank = 0;
        g_CameraMode = 4;
        viSetFovY(60.0f);
        cur_player_set_control_type(0);
        tolvviewResetTankState();
        sets_a_bunch_of_TOLVdata_values_to_default();
    }
    void TearDown() override {
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        tst::PropStageTest::TearDown();
    }
    // Stands the player at (x, z) on a tile with its floor smoother settled at `floor`.
    void at(f32 x, f32 z, int tile, f32 floor = 0) {
        player* p = g_CurrentPlayer;
        collision434& col = p->field_488;
        col.collision_position = {x, floor + 175.0f, z};
        col.current_tile_ptr = stan_->tile(tile);
        col.current_tile_ptr_for_portals = stan_->tile(tile);
        col.collision_radius = 30.0f;
        p->field_70 = p->stanHeight = floor;
        p->field_6C = floor / 0.17f;
        p->field_7C = 0;
    }
    const coord3d& pos() const { return g_CurrentPlayer->field_488.collision_position; }

    std::unique_ptr<tst::StanFile> stan_;
    int a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(MoveTest, AnglesWrapClampAndGiveTheFacing) {
    struct Case {
        f32 verta, theta;
        f32 wantVerta, wantVerta360;
        f32 facingX, facingZ;
    };
    const Case cases[] = {
        {30, 0, 30, 30, 0, 1},       {-30, 90, -30, 330, -1, 0}, {200, 180, -90, 270, 0, -1},
        {-100, 270, -90, 270, 1, 0}, {95, 0, 90, 90, 0, 1},      {400, 0, 40, 40, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.verta << " " << c.theta);
        g_CurrentPlayer->vv_verta = c.verta;
        g_CurrentPlayer->vv_theta = c.theta;
        tolvviewApplyVertaTheta();
        EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_verta, c.wantVerta);
        EXPECT_FLOAT_EQ(g_CurrentPlayer->vv_verta360, c.wantVerta360);
        EXPECT_NEAR(g_CurrentPlayer->field_488.theta_transform.x, c.facingX, 1e-4);
        EXPECT_NEAR(g_CurrentPlayer->field_488.theta_transform.z, c.facingZ, 1e-4);
    }
}

TEST_F(MoveTest, AFallLandsWithTheDipOfItsSpeed) {
    // From rest a fall of h lands at sqrt(2 g h), g = 0.2777778: 30 gives 4.08 (no dip), 200
    // gives 10.541 (dip -90 x 5.541 / 8.333333 = -59.84), 400 gives 14.907 (the full -90).
    struct Case {
        f32 height;
        f32 impulse;
        s32 ticks; // the first tick at or below the floor: g n^2 / 2 >= h
    };
    const Case cases[] = {{30, 0, 15}, {200, -59.84f, 38}, {400, -90, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        at(-50, 0, a_, 0);
        player* p = g_CurrentPlayer;
        p->field_70 = c.height;
        p->field_6C = c.height / 0.17f;
        p->field_84 = p->field_88 = p->vertical_bounce_adjust = 0;
        p->field_8C = 0;
        s32 n = 0;
        while (p->field_70 > 0 && n < 100) {
            tolvviewUpdatePlayerY(0, 0);
            n++;
        }
        EXPECT_EQ(n, c.ticks);
        EXPECT_FLOAT_EQ(p->field_70, 0);
        EXPECT_FLOAT_EQ(p->field_7C, 0);
        EXPECT_NEAR(p->vertical_bounce_adjust, c.impulse, 0.05f);
        // The landing tick shows a fifth of the damped dip, held 15 ticks (one already used).
        EXPECT_NEAR(p->field_88, 0.2f * c.impulse, 0.01f);
        EXPECT_EQ(p->field_8C, c.impulse != 0 ? 14 : 0);
    }
}

TEST_F(MoveTest, AHigherFloorIsRisenToSmoothly) {
    // k = 0.83 k + 20 from 0: 20, 36.6, 50.378; y = 0.17 k.
    at(-50, 150, c_, 0);
    const f32 want[] = {3.4f, 6.222f, 8.56426f};
    for (f32 y : want) {
        tolvviewUpdatePlayerY(0, 0);
        EXPECT_NEAR(g_CurrentPlayer->field_70, y, 1e-3);
        EXPECT_FLOAT_EQ(g_CurrentPlayer->stanHeight, kHigh);
    }
}

TEST_F(MoveTest, StandingStillBreathesOutAndStays) {
    at(-50, 0, a_);
    g_CurrentPlayer->tolvbreathing = 0.5f;
    MoveTolv(0, 0, 0, 0);
    EXPECT_NEAR(g_CurrentPlayer->tolvbreathing, 0.5f - 0.75f / 2700.0f, 1e-7);
    EXPECT_FLOAT_EQ(pos().x, -50.0f);
    EXPECT_FLOAT_EQ(pos().z, 0.0f);
    // The eye stands 7 above the head's height (0 without a gait model) over the floor.
    EXPECT_FLOAT_EQ(g_CurrentPlayer->eyeheight, 7.0f);
    EXPECT_FLOAT_EQ(pos().y, 30.0f); // never below 30
    EXPECT_EQ(g_CurrentPlayer->prop->pos.x, pos().x);
    g_CurrentPlayer->tolvbreathing = 0.0001f;
    MoveTolv(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->tolvbreathing, 0.0f);
}

TEST_F(MoveTest, SquattingHalvesTheWalk) {
    // A stick of 75 is full speed: 1 x 1.08; squatting halves it.
    struct Case {
        s32 crouch;
        f32 speed;
    };
    for (const Case& c : {Case{CROUCH_STAND, 1.08f}, Case{CROUCH_HALF, 1.08f}, Case{CROUCH_SQUAT, 0.54f}}) {
        SCOPED_TRACE(c.crouch);
        at(-50, 0, a_);
        g_CurrentPlayer->crouchpos = c.crouch;
        MoveTolv(0, 75, 0, 0);
        EXPECT_FLOAT_EQ(g_CurrentPlayer->speedforwards, c.speed);
    }
}

TEST_F(MoveTest, TheLeanAdvancesByThePartOfItsMoveMade) {
    // Facing +z, a lean to the right (aim held, D-right) asks for (-75, 0), cut to 0.6: -45.
    constexpr u16 kAimLeanRight = 0x0030 | 0x0100;
    at(50, 0, b_);
    g_CurrentPlayer->vv_theta = 0;
    MoveTolv(0, 0, kAimLeanRight, 0);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->swaytarget, 75.0f);
    EXPECT_NEAR(pos().x, 5.0f, 1e-3);
    EXPECT_NEAR(g_CurrentPlayer->swayoffset0, -45.0f, 1e-3);
    // Next to the wall x = -100 the circle can go 30 more; a quarter of that, 7.5 of the 45.
    at(-40, 0, a_);
    g_CurrentPlayer->swayoffset0 = 0;
    MoveTolv(0, 0, kAimLeanRight, kAimLeanRight);
    EXPECT_NEAR(pos().x, -47.5f, 1e-3);
    EXPECT_NEAR(g_CurrentPlayer->swayoffset0, -7.5f, 1e-3);
}

TEST_F(MoveTest, WalkingCentresThePitchOnTheFloorAhead) {
    // From (-50, -50) facing +z the floor 300 ahead is the raised tile, 20 up: the target is
    // atan2(20, 300) = 3.81407 degrees less 4. On the flat it is -4.
    struct Case {
        f32 x, z, theta, target;
    };
    for (const Case& c : {Case{-50, -50, 0, -0.18593f}, Case{-50, -50, 180, -4.0f}}) {
        SCOPED_TRACE(c.theta);
        at(c.x, c.z, a_);
        g_CurrentPlayer->vv_theta = c.theta;
        g_CurrentPlayer->vv_verta = 30;
        g_CurrentPlayer->lookaheadcentreenabled = g_CurrentPlayer->automovecentreenabled = true;
        for (int tick = 0; tick < 300; tick++) {
            MoveTolv(0, 75, 0, 0);
        }
        EXPECT_NEAR(g_CurrentPlayer->vv_verta, c.target, 1e-3);
    }
}

// A floor F (x -100..100, z -100..100, y 0), a riser of two step tiles (special 3, flag 0x40)
// from z 100 at y 0 to z 110 at `top`, and a landing L (z 110..300) at `top`.
class StepTest : public MoveTest {
  protected:
    void build(int16_t top) {
        tst::StanFileBuilder b;
        f_ = b.rect("q1a", 1, -100, -100, 100, 100);
        tst::StanTileDef s1;
        s1.name = "q1b";
        s1.room = 1;
        s1.special = 3;
        s1.points = {{-100, 0, 100, ""}, {100, top, 110, ""}, {100, 0, 100, ""}};
        tst::StanTileDef s2 = s1;
        s2.name = "q1c";
        s2.points = {{-100, 0, 100, ""}, {-100, top, 110, ""}, {100, top, 110, ""}};
        s1_ = b.tile(s1);
        s2_ = b.tile(s2);
        l_ = b.rect("q1d", 1, -100, 110, 100, 300, top);
        b.link(f_, 1, s1_, 2);
        b.link(s1_, 0, s2_, 2);
        b.link(s2_, 1, l_, 3);
        stan_ = std::make_unique<tst::StanFile>(b);
    }
    // Moves 20 forward from (0, 60) on F standing at `floor` and applies the step test.
    s32 step(f32 floor, coord3d* move) {
        at(0, 60, f_, floor);
        const coord3d from = pos();
        *move = {{0, 0, 20}};
        tolvviewCalcUpdatePlayerCollision(move, 1);
        return tolvviewStepClimb(&from, stan_->tile(f_), move);
    }
    int f_ = 0, s1_ = 0, s2_ = 0, l_ = 0;
};

TEST_F(StepTest, AStepIsClimbedAQuarterOfTheWayUpItsRise) {
    // The circle (radius 30) meets the riser's foot z = 100 halfway along the move: the other
    // 10 climbs 10 / 4 = 2.5 of the 20 rise, 2.5 / 20 of the riser's 10 depth: 0.5 x 20 + 1.25.
    build(20);
    coord3d move{};
    EXPECT_EQ(step(0, &move), 1);
    EXPECT_NEAR(pos().z, 71.25f, 1e-3);
    EXPECT_NEAR(move.z, 11.25f, 1e-3);
}

TEST_F(StepTest, AStepBelowTheFloorOrWithoutRiseIsNotClimbed) {
    // Standing higher than the step's top, or a step flat to its foot (the climb would divide by
    // its rise), keeps the plain move.
    struct Case {
        int16_t top;
        f32 floor;
    };
    for (const Case& c : {Case{20, 30}, Case{0, 0}}) {
        SCOPED_TRACE(c.top);
        build(c.top);
        coord3d move{};
        EXPECT_EQ(step(c.floor, &move), 1);
        EXPECT_NEAR(pos().z, 80.0f, 1e-3);
        EXPECT_NEAR(move.z, 20.0f, 1e-3);
    }
}

TEST_F(StepTest, AwayFromStepTilesThereIsNoStep) {
    build(20);
    at(0, -50, f_, 0);
    const coord3d from = pos();
    coord3d move = {{0, 0, 20}};
    tolvviewCalcUpdatePlayerCollision(&move, 1);
    EXPECT_EQ(tolvviewStepClimb(&from, stan_->tile(f_), &move), 0);
    EXPECT_NEAR(pos().z, -30.0f, 1e-3);
}

TEST_F(MoveTest, APlayerWithoutAFloorTileStaysPut) {
    at(-50, 0, a_, 0);
    g_CurrentPlayer->field_488.current_tile_ptr = nullptr;
    g_CurrentPlayer->field_488.current_tile_ptr_for_portals = nullptr;
    MoveTolv(0, 75, 0, 0);
    EXPECT_FLOAT_EQ(pos().x, -50.0f);
    EXPECT_FLOAT_EQ(pos().z, 0.0f);
    EXPECT_EQ(g_CurrentPlayer->field_488.current_tile_ptr_for_portals, nullptr);
}

TEST_F(MoveTest, TheViewFollowsTheFacingAndTheTileUnderTheEye) {
    at(-50, 150, c_, kHigh);
    g_CurrentPlayer->vv_theta = 90;
    g_CurrentPlayer->vv_verta = 0;
    MoveTolv(0, 0, 0, 0);
    const collision434& col = g_CurrentPlayer->field_488;
    EXPECT_EQ(col.current_tile_ptr_for_portals, stan_->tile(c_));
    EXPECT_FLOAT_EQ(col.pos3.y, kHigh);
    // The standing head looks along the facing vector (-1, 0, 0) with +y up.
    EXPECT_NEAR(col.applied_view.x, -1.0f, 0.02f);
    EXPECT_NEAR(col.applied_view.z, 0.0f, 0.02f);
    EXPECT_NEAR(col.applied_view2.y, 1.0f, 0.02f);
    // The collision diamond of radius 30.
    EXPECT_FLOAT_EQ(g_CurrentPlayer->collision_bounds.corner[0].x, -20.0f);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->collision_bounds.corner[1].y, 180.0f);
}

} // namespace
