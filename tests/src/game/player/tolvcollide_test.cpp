// The player's movement against the stand tiles: a wall with and without the scoot flag, the
// slide, the hop around an edge's end, the tile correction, the body prop's room, the tank
// cleared when not touched, and the speed ramps.
#include "game/player/tolvcollide.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/random.h"
#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/stage/lv.h"
#include "players.h"
#include "prop_stage.h"
#include "stan_builder.h"

namespace {

// Three floor tiles at height 0 (file units = world units): A1 x -100..0 and A2 x 0..100, both
// z -100..100 (room 1), and B x -100..0, z 100..300 (room 2) north of A1. A2's north edge and
// B's east edge meet at the wall corner (0, 100).
class CollideTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        tst::StanFileBuilder b;
        a1_ = b.rect("p1a", 1, -100, -100, 0, 100);
        a2_ = b.rect("p1b", 1, 0, -100, 100, 100);
        b_ = b.rect("p2a", 2, -100, 100, 0, 300);
        b.link(a1_, 2, a2_, 0);
        b.link(a1_, 1, b_, 3);
        stan_ = std::make_unique<tst::StanFile>(b);
        player* p = g_CurrentPlayer;
        p->eyeheight = 175.0f;
        p->prop = chrpropAllocate();
        p->prop->type = PROP_TYPE_VIEWER;
        g_GlobalTimerDelta = 1.0f;
        g_PlayerIsInTank = 0;
        tolvviewResetTankState();
    }
    void TearDown() override {
        g_GlobalTimerDelta = 1.0f;
        tst::PropStageTest::TearDown();
    }
    void at(f32 x, f32 z, int tile) {
        collision434& col = g_CurrentPlayer->field_488;
        col.collision_position = {x, 175.0f, z};
        col.current_tile_ptr = stan_->tile(tile);
        col.collision_radius = 30.0f;
    }
    const coord3d& pos() const { return g_CurrentPlayer->field_488.collision_position; }
    void move(f32 dx, f32 dz, s32 scoot) {
        coord3d o = {dx, 0, dz};
        EXPECT_EQ(tolvviewCalcUpdatePlayerCollision(&o, scoot), 0);
    }

    std::unique_ptr<tst::StanFile> stan_;
    int a1_ = 0, a2_ = 0, b_ = 0;
};

TEST_F(CollideTest, AClearMoveIsTakenWhole) {
    at(50, 0, a2_);
    move(-100, 20, 0);
    EXPECT_FLOAT_EQ(pos().x, -50.0f);
    EXPECT_FLOAT_EQ(pos().z, 20.0f);
    EXPECT_EQ(g_CurrentPlayer->field_488.current_tile_ptr, stan_->tile(a1_));
    EXPECT_FLOAT_EQ(g_CurrentPlayer->tolvprevpos.x, 50.0f);
}

TEST_F(CollideTest, StraightIntoAWallAQuarterOfTheWayEachFrame) {
    // The radius-30 circle touches the wall z = -100 when its centre reaches z = -70: from 0 a
    // quarter of 70, then a quarter of the remaining 52.5, never through.
    at(50, 0, a2_);
    const f32 want[] = {-17.5f, -30.625f, -40.46875f};
    for (f32 z : want) {
        move(0, -100, 0);
        EXPECT_FLOAT_EQ(pos().x, 50.0f);
        EXPECT_NEAR(pos().z, z, 1e-3);
    }
}

TEST_F(CollideTest, DiagonallyIntoAWallWithScootSlides) {
    // Towards (60, -100): the quarter step takes 0.175 of the move, (51.75, -17.5); the slide
    // along the wall then takes the rest of the move along x.
    at(50, 0, a2_);
    move(10, -100, 1);
    EXPECT_NEAR(pos().x, 60.0f, 1e-3);
    EXPECT_NEAR(pos().z, -17.5f, 1e-3);
    // Without the flag only the quarter step.
    at(50, 0, a2_);
    move(10, -100, 0);
    EXPECT_NEAR(pos().x, 51.75f, 1e-3);
    EXPECT_NEAR(pos().z, -17.5f, 1e-3);
}

TEST_F(CollideTest, SlideAlongAnEdge) {
    at(50, 0, a2_);
    coord3d dest = {70, 0, -40};
    coord3d a = {0, 0, -100}, b = {100, 0, -100};
    EXPECT_EQ(tolvviewTryEdgeMovePlayerCollision(&dest, &a, &b), 1);
    EXPECT_FLOAT_EQ(pos().x, 70.0f);
    EXPECT_FLOAT_EQ(pos().z, 0.0f);
    coord3d point = {5, 0, 5};
    EXPECT_EQ(tolvviewTryEdgeMovePlayerCollision(&dest, &point, &point), -1);
}

TEST_F(CollideTest, HopAroundTheEndOfAnEdge) {
    // From (20, 60) towards (5, 110), within 30 of the corner (0, 100): v = (-20, 40),
    // n = (-40, -20) / |v|, n . (D - P) = -8.944, so the player steps by (8, 4).
    at(20, 60, a2_);
    coord3d dest = {5, 0, 110};
    coord3d e1 = {0, 0, 100}, e2 = {100, 0, 100};
    EXPECT_EQ(tolvviewTryEndHopPlayerCollision(&dest, &e1, &e2), 1);
    EXPECT_NEAR(pos().x, 28.0f, 1e-3);
    EXPECT_NEAR(pos().z, 64.0f, 1e-3);
    // Neither end within the radius of the destination, or the player on the end itself.
    coord3d far = {50, 0, 120};
    EXPECT_EQ(tolvviewTryEndHopPlayerCollision(&far, &e1, &e2), 0);
    at(0, 100, a2_);
    EXPECT_EQ(tolvviewTryEndHopPlayerCollision(&dest, &e1, &e2), 0);
}

// A seed whose first `n` picks of four points all miss point 2 (`hitLast` false) or whose
// n-th pick is the first on point 2 (`hitLast` true).
u32 seedFor(int n, bool hitLast) {
    for (u32 seed = 1;; seed++) {
        randomSetSeed(seed);
        int first = 0;
        for (int i = 1; i <= 5 && first == 0; i++) {
            if (randomGetNext() % 4 == 2) {
                first = i;
            }
        }
        if (hitLast ? first == n : first == 0) {
            randomSetSeed(seed);
            return seed;
        }
    }
}

TEST_F(CollideTest, APositionOutsideItsTileTakesTheNeighbourHoldingIt) {
    // The record names A1 while the player stands in A2; the correction picks A1's points at
    // random (edge 1 leads to B, edge 2 to A2, the others are walls) up to five times.
    const struct {
        int n;
        bool hit;
        int want;
    } cases[] = {{1, true, 1}, {5, true, 1}, {5, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.hit ? " picks reach A2" : " picks miss"));
        at(50, 0, a1_);
        seedFor(c.n, c.hit);
        move(0, 0, 0);
        EXPECT_EQ(g_CurrentPlayer->field_488.current_tile_ptr, stan_->tile(c.want ? a2_ : a1_));
    }
}

TEST_F(CollideTest, TheBodyPropIsRegisteredInTheRoomOfItsTile) {
    player* p = g_CurrentPlayer;
    at(-50, 50, a1_);
    move(0, 100, 0);
    EXPECT_EQ(p->field_488.current_tile_ptr, stan_->tile(b_));
    EXPECT_EQ(p->registeredroom, 2);
    const s16 index = static_cast<s16>(p->prop - g_Props);
    EXPECT_EQ(listed({2}), (std::vector<s16>{index}));
    EXPECT_TRUE(listed({1}).empty());
    EXPECT_EQ(tolvviewDeregisterPlayerRoom(p), -1);
    EXPECT_EQ(p->registeredroom, -1);
    EXPECT_TRUE(listed({2}).empty());
}

TEST_F(CollideTest, AnUntouchedTankIsForgotten) {
    PropRecord* tank = chrpropAllocate();
    g_WorldTankProp = tank;
    g_PlayerTankProp = tank;
    g_PlayerTankYOffset = 12.0f;
    at(50, 0, a2_);
    move(0, 0, 0);
    EXPECT_EQ(g_WorldTankProp, nullptr);
    EXPECT_EQ(g_PlayerTankProp, nullptr);
    EXPECT_EQ(g_PlayerTankYOffset, 0.0f);
}

TEST_F(CollideTest, SpeedRampsStopAtZero) {
    const struct {
        s32 direction;
        f32 from, delta, want;
    } cases[] = {
        {0, 0.3f, 1.0f, 0.0f}, {0, -0.3f, 1.0f, 0.0f},   {0, 0.8f, 0.5f, 0.3f},  {1, 0.5f, 1.0f, 1.0f},
        {1, 0.2f, 0.5f, 0.7f}, {-1, -0.8f, 0.5f, -1.0f}, {-1, 0.5f, 0.5f, 0.0f}, {0, 0.0f, 1.2f, 0.0f},
    };
    player* p = g_CurrentPlayer;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " from " << c.from << " by " << c.delta);
        g_GlobalTimerDelta = c.delta;
        p->speedgo = p->speedforwards = c.from;
        tolvviewUpdateSpeedForwards(c.direction);
        EXPECT_FLOAT_EQ(p->speedgo, c.want);
        EXPECT_FLOAT_EQ(p->speedforwards, c.want);
        p->speedstrafe = p->speedsideways = c.from;
        tolvviewUpdateSpeedSideways(c.direction);
        EXPECT_FLOAT_EQ(p->speedstrafe, c.want);
        EXPECT_FLOAT_EQ(p->speedsideways, c.want);
    }
}

TEST_F(CollideTest, TurnForASidewaysValue) {
    const struct {
        f32 fovy, x, want;
    } cases[] = {{60, 1, -0.7f}, {60, -2, 1.4f}, {60, 0, 0}, {30, 1, -0.35f}};
    for (const auto& c : cases) {
        viSetFovY(c.fovy);
        EXPECT_FLOAT_EQ(sub_GAME_7F07FF74(c.x), c.want) << c.fovy << " " << c.x;
    }
    viSetFovY(60);
    EXPECT_EQ(tolvviewBitconvertIntToFloat(0x3F800000), 1.0f);
}

} // namespace
