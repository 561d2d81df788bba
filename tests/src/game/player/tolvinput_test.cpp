// The controller read: the dead zone and the squared response, the styles' stick roles, aim
// mode's threshold, the sprint ramp, the look centring that stops at its target and the
// inverted look.
#include "game/player/tolvinput.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/game_settings.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvinv.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "players.h"

namespace {

class InputTest : public testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        viSetFovY(60.0f);
        cur_player_set_control_type(0);
        set_cur_player_look_vertical_inverted(0);
        cur_player_set_aim_control(0);
        g_PlayerIsInTank = 0;
    }
    void TearDown() override {
        cur_player_set_control_type(0);
        set_cur_player_look_vertical_inverted(0);
        cur_player_set_aim_control(0);
    }
    player* p() { return g_CurrentPlayer; }
};

TEST(InputDeadZone, FiveEachWayReadsZeroAndBeyondLosesFive) {
    const int cases[][2] = {{0, 0}, {5, 0}, {-5, 0}, {6, 1}, {-6, -1}, {75, 70}, {-75, -70}, {127, 122}};
    for (const auto& c : cases) {
        EXPECT_EQ(tolvviewDeadZone(c[0]), c[1]) << c[0];
    }
}

TEST_F(InputTest, TheStickTurnsWithASquaredResponse) {
    // Stick 75: 70 / 70 = 1, squared 1; stick 40: 35 / 70 = 0.5, squared 0.25; within 5 none.
    const struct {
        s8 x;
        f32 speed;
    } cases[] = {{5, 0}, {-5, 0}, {40, 0.25f}, {-40, -0.25f}, {75, 1}, {-75, -1}, {127, 1}};
    for (const auto& c : cases) {
        p()->speedtheta = 0;
        tolvviewProcessInput(c.x, 0, 0, 0);
        EXPECT_FLOAT_EQ(p()->speedtheta, c.speed) << int{c.x};
    }
    // A field of view of 30 halves it: a zoom that has barely begun its way back from 30.
    p()->zoominfovy = p()->zoominfovyold = 30.0f;
    p()->zoominfovynew = 60.0f;
    p()->zoomintime = 0.0f;
    p()->zoomintimemax = 1e6f;
    tolvviewProcessInput(75, 0, 0, 0);
    EXPECT_NEAR(p()->speedtheta, 0.5f, 1e-4f);
}

TEST_F(InputTest, StickYWalksInTheFirstStylesAndLooksInTheSecond) {
    // Styles 0 and 2 walk with stick y (1 x 1.08); styles 1 and 3 look with it (pitch speed
    // -1 for full up, which lowers nothing: the pitch rises by 3.5 a tick) and walk with the
    // up pair (one tick of ramp: 1).
    const struct {
        s32 style;
        u16 buttons;
        f32 forwards;
        f32 verta;
    } cases[] = {
        {0, 0, 1.08f, 0}, {2, 0, 1.08f, 0}, {1, 0, 0, -1.0f}, {3, 0, 0, -1.0f}, {1, 0x0008, 1.08f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.buttons);
        tst::usePlayers(1);
        cur_player_set_control_type(c.style);
        p()->lookaheadcentreenabled = p()->automovecentreenabled = p()->automovecentre = false;
        tolvviewProcessInput(0, 75, c.buttons, 0);
        EXPECT_FLOAT_EQ(p()->speedforwards, c.forwards);
        EXPECT_FLOAT_EQ(p()->speedverta, c.verta);
    }
}

TEST_F(InputTest, TwoControllerStylesSplitTheSticks) {
    // Only the first controller's stick is pushed: it walks in styles 4 and 6 and looks in 5
    // and 7; its x turns in all four.
    const struct {
        s32 style;
        f32 forwards, verta;
    } cases[] = {{4, 1.08f, 0}, {5, 0, -1.0f}, {6, 1.08f, 0}, {7, 0, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        tst::usePlayers(1);
        cur_player_set_control_type(c.style);
        p()->lookaheadcentreenabled = p()->automovecentreenabled = p()->automovecentre = false;
        tolvviewProcessInput(40, 75, 0, 0);
        EXPECT_FLOAT_EQ(p()->speedforwards, c.forwards);
        EXPECT_FLOAT_EQ(p()->speedverta, c.verta);
        EXPECT_FLOAT_EQ(p()->speedtheta, 0.25f);
        EXPECT_FLOAT_EQ(p()->speedsideways, 0);
    }
}

TEST_F(InputTest, InvertedLookTurnsTheStickAround) {
    cur_player_set_control_type(1);
    tolvviewProcessInput(0, 40, 0, 0);
    EXPECT_FLOAT_EQ(p()->speedverta, -0.25f);
    set_cur_player_look_vertical_inverted(1);
    tolvviewProcessInput(0, 40, 0, 0);
    EXPECT_FLOAT_EQ(p()->speedverta, 0.25f);
}

TEST_F(InputTest, InAimModeTheStickTurnsOnlyBeyondSixty) {
    // Aim held (L in style 0): at 60 nothing; at 70 amount 1, whose ramp starts at 0.0125 a tick.
    const struct {
        s8 x;
        f32 speed;
    } cases[] = {{60, 0}, {-60, 0}, {30, 0}, {70, 0.0125f}, {-70, -0.0125f}};
    for (const auto& c : cases) {
        p()->speedtheta = 0;
        tolvviewProcessInput(c.x, 0, 0x0020, 0x0020);
        EXPECT_EQ(p()->insightaimmode, 1);
        EXPECT_FLOAT_EQ(p()->speedtheta, c.speed) << int{c.x};
        EXPECT_FLOAT_EQ(p()->speedforwards, 0);
    }
    // In toggle mode a press flips it and holding keeps it.
    cur_player_set_aim_control(1);
    p()->insightaimmode = 0;
    tolvviewProcessInput(0, 0, 0x0020, 0);
    EXPECT_EQ(p()->insightaimmode, 1);
    tolvviewProcessInput(0, 0, 0x0020, 0x0020);
    EXPECT_EQ(p()->insightaimmode, 1);
    tolvviewProcessInput(0, 0, 0x0020, 0);
    EXPECT_EQ(p()->insightaimmode, 0);
}

TEST_F(InputTest, HoldingForwardSprintsAfterOneEightyTicks) {
    for (int tick = 1; tick <= 179; tick++) {
        tolvviewProcessInput(0, 75, 0, 0);
    }
    EXPECT_FLOAT_EQ(p()->speedboost, 1.0f);
    tolvviewProcessInput(0, 75, 0, 0);
    EXPECT_FLOAT_EQ(p()->speedboost, 1.01f);
    for (int tick = 0; tick < 30; tick++) {
        tolvviewProcessInput(0, 75, 0, 0);
    }
    EXPECT_FLOAT_EQ(p()->speedboost, 1.25f);
    EXPECT_FLOAT_EQ(p()->speedforwards, 1.08f * 1.25f);
    // Let go: back towards 1 at the same rate.
    tolvviewProcessInput(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(p()->speedboost, 1.24f);
    EXPECT_EQ(p()->speedmaxtime60, 0);
}

TEST_F(InputTest, TheCentringStopsAtItsTarget) {
    // Walking with the pitch at 30 brings it back to -4 without passing it.
    p()->vv_verta = 30;
    p()->automovecentreenabled = true;
    f32 last = 30;
    for (int tick = 0; tick < 400; tick++) {
        tolvviewProcessInput(0, 75, 0, 0);
        ASSERT_GE(p()->vv_verta, -4.0f) << tick;
        ASSERT_LE(p()->vv_verta, last) << tick;
        last = p()->vv_verta;
    }
    EXPECT_FLOAT_EQ(p()->vv_verta, -4.0f);
    EXPECT_FLOAT_EQ(p()->speedverta, 0);
    // From below the target too.
    p()->vv_verta = -40;
    for (int tick = 0; tick < 400; tick++) {
        tolvviewProcessInput(0, 75, 0, 0);
        ASSERT_LE(p()->vv_verta, -4.0f) << tick;
    }
    EXPECT_FLOAT_EQ(p()->vv_verta, -4.0f);
}

// The watch menu's request to close reaches the open watch (state 5) without a press; without the
// request, or with the watch in another state, nothing moves it.
TEST_F(InputTest, TheWatchMenusCloseRequestClosesTheOpenWatch) {
    const struct {
        s32 state, request, after;
    } cases[] = {
        {5, 1, 12},
        {5, 0, 5},
        {4, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.request);
        p()->watch_animation_state = c.state;
        p()->open_close_solo_watch_menu = c.request;
        tolvviewProcessInput(0, 0, 0, 0);
        EXPECT_EQ(p()->watch_animation_state, c.after);
    }
    p()->watch_animation_state = 0;
    p()->open_close_solo_watch_menu = 0;
}

TEST_F(InputTest, BUsesUnlessItDetonatesTheRemoteMines) {
    // Style 0: the modifier is A. With the detonator in hand, B with A detonates instead.
    const struct {
        s32 item;
        u16 buttons, old;
        s32 activate;
    } cases[] = {
        {ITEM_FIST, 0x4000, 0, 1},
        {ITEM_FIST, 0x4000, 0x4000, 0},
        {ITEM_FIST, 0xC000, 0x8000, 1},
        {ITEM_REMOTEMINE, 0x4000, 0, 1},
        {ITEM_REMOTEMINE, 0xC000, 0x8000, 0},
        {ITEM_REMOTEMINE, 0xC000, 0x4000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " " << c.buttons << " " << c.old);
        p()->hands[0].weaponnum = c.item;
        tolvviewProcessInput(0, 0, c.buttons, c.old);
        EXPECT_EQ(tolvviewGetActivateRequest(), c.activate);
    }
}

TEST_F(InputTest, TheTriggerIsFireWithoutTheModifierAndNotWhileHit) {
    // Style 0 fires with Z; holding A (the modifier) or a running hit flash in solo play stops it.
    const struct {
        u16 buttons;
        f32 damageshowtime;
        s32 trigger; // what the hands were given
    } cases[] = {{0x2000, -1, 1}, {0xA000, -1, 0}, {0x2000, 0, 0}, {0, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        p()->damageshowtime = c.damageshowtime;
        p()->trigger_down = -1;
        tolvviewProcessInput(0, 0, c.buttons, c.buttons);
        EXPECT_EQ(p()->trigger_down, c.trigger);
    }
}

TEST_F(InputTest, WithNoHitstunTheTriggerStaysOnWhileHit) {
    ASSERT_EQ(configSetValue("Game.NoTolvHitstun", 1), 1);
    p()->damageshowtime = 0;
    p()->trigger_down = -1;
    tolvviewProcessInput(0, 0, 0x2000, 0x2000);
    configSetValue("Game.NoTolvHitstun", 0);
    EXPECT_EQ(p()->trigger_down, 1) << "the hands were given the trigger";
}

TEST_F(InputTest, TheModifierCyclesWeaponsAndWithFireStepsBack) {
    // Style 0: the modifier is A and fire Z; style 2: the shoulders and A. Pressing the modifier
    // alone moves on, the fire button pressed while the modifier is held steps back, anything
    // else leaves the hands alone (ITEM_NOTHING stays as the next weapon).
    const struct {
        s32 style;
        u16 buttons, old;
        s32 next;
    } cases[] = {
        {0, 0x8000, 0, ITEM_AK47},         {0, 0x8000, 0x8000, ITEM_NOTHING}, {0, 0xA000, 0x8000, ITEM_FIST},
        {0, 0xA000, 0x2000, ITEM_NOTHING}, {0, 0x2000, 0, ITEM_NOTHING},      {2, 0x0010, 0, ITEM_AK47},
        {2, 0x0020, 0, ITEM_AK47},         {2, 0x8010, 0x0010, ITEM_FIST},    {2, 0x8000, 0, ITEM_NOTHING},
        {2, 0x0030, 0x0030, ITEM_NOTHING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.buttons << " " << c.old);
        tst::usePlayers(1); // a hand still lowering from the last case would cycle from its target
        tolvinvReinitInv();
        for (s32 item : {ITEM_FIST, ITEM_WPPK, ITEM_AK47}) {
            tolvinvAddInvItem(item);
        }
        cur_player_set_control_type(c.style);
        p()->hands[0].weaponnum = ITEM_WPPK;
        p()->hand_item[0] = ITEM_WPPK;
        p()->hands[0].weapon_next_weapon = ITEM_NOTHING;
        tolvviewProcessInput(0, 0, c.buttons, c.old);
        EXPECT_EQ(p()->hands[0].weapon_next_weapon, c.next);
    }
    tolvinvReinitInv();
}

} // namespace
