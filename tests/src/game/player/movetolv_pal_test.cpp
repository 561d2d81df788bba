// The first-person step's 50 Hz values: the landing dip's hold, decay and shown part, the floor
// smoother's factors, and the sprint that starts after 150 ticks.
#include "game/player/movetolv.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvinput.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/stage/lv.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

namespace {

static_assert(kRegion.pal, "the 50 Hz program's values");

class MovePalTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        tst::StanFileBuilder b;
        low_ = b.rect("p1a", 1, -100, -100, 0, 100);
        high_ = b.rect("p1c", 1, -100, 100, 0, 300, 20);
        b.link(low_, 1, high_, 3);
        stan_ = std::make_unique<tst::StanFile>(b);
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        g_PlayerIsInTank = 0;
        viSetFovY(60.0f);
        cur_player_set_control_type(0);
        tolvviewResetTankState();
    }
    void at(f32 x, f32 z, int tile, f32 floor) {
        player* p = g_CurrentPlayer;
        collision434& col = p->field_488;
        col.collision_position = {x, floor + 175.0f, z};
        col.current_tile_ptr = col.current_tile_ptr_for_portals = stan_->tile(tile);
        col.collision_radius = 30.0f;
        p->field_70 = p->stanHeight = floor;
        p->field_6C = floor / 0.2004f;
        p->field_7C = 0;
    }
    std::unique_ptr<tst::StanFile> stan_;
    int low_ = 0, high_ = 0;
};

TEST_F(MovePalTest, AHardLandingHoldsTheDipTwelveTicks) {
    // 400 up lands at 14.9 per tick: the full -90, held 12 ticks (one used on landing), shown
    // as 0.2349 of the damped dip.
    at(-50, 0, low_, 0);
    player* p = g_CurrentPlayer;
    p->field_70 = 400;
    p->field_6C = 400 / 0.2004f;
    p->field_84 = p->field_88 = p->vertical_bounce_adjust = 0;
    p->field_8C = 0;
    while (p->field_70 > 0) {
        tolvviewUpdatePlayerY(0, 0);
    }
    EXPECT_FLOAT_EQ(p->vertical_bounce_adjust, -90.0f);
    EXPECT_EQ(p->field_8C, 11);
    EXPECT_NEAR(p->field_88, 0.2349f * -90.0f, 1e-3);
    // Held: the dip decays by 0.7651 a tick and the impulse adds again.
    tolvviewUpdatePlayerY(0, 0);
    EXPECT_NEAR(p->field_84, -90.0f * 0.7651f - 90.0f, 1e-3);
}

TEST_F(MovePalTest, AHigherFloorIsRisenToWithTheFiftyHertzFactors) {
    // k = 0.7996 k + 20 from 0: 20, 35.992; y = 0.2004 k.
    at(-50, 150, high_, 0);
    const f32 want[] = {4.008f, 7.2128f};
    for (f32 y : want) {
        tolvviewUpdatePlayerY(0, 0);
        EXPECT_NEAR(g_CurrentPlayer->field_70, y, 1e-3);
    }
}

TEST_F(MovePalTest, HoldingForwardSprintsAfterOneHundredAndFiftyTicks) {
    player* p = g_CurrentPlayer;
    p->speedboost = 1.0f;
    p->speedmaxtime60 = 0;
    for (int i = 0; i < 149; i++) {
        tolvviewProcessInput(0, 75, 0, 0);
    }
    EXPECT_FLOAT_EQ(p->speedboost, 1.0f);
    tolvviewProcessInput(0, 75, 0, 0);
    EXPECT_FLOAT_EQ(p->speedboost, 1.01f);
}

} // namespace
