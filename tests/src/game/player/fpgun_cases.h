/*
 * Runs the gun update on one player whose fields are set by hand, then checks the numbers it
 * leaves in that player's hands. The fixture puts the player in a neutral pose before each test; a
 * test then arms a hand, changes one input and calls the update. Position tests mostly compare two
 * updates, so the rest position cancels out and only the changed input shows. The player, the
 * clock and the keyframe table are globals, so a change to the clock or the table has to be undone
 * before the next test runs.
 */
#pragma once
// The first-person guns' placement in both regions: side shift, sway damping, crouch, crosshair
// follow, item turns, slide travel, the drawn flag's refusals and the firing hand-off. Each
// region's test file includes this.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/math/matrix.h"
#include "game/player/fpgun.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_keyframes.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "fixtures.h"
#include "made_items_fake.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "region.h"

namespace fpgun {

// Both hands start zeroed and unarmed, the crosshair is centred and the aim point is far away, so
// nothing but what a test sets can move or turn the gun. Updates made inside one test build on
// each other: hold() changes the item and the rounds but leaves sway, slide and action state as
// they were.
struct FpGun : ::testing::Test {
    player* p = nullptr;
    FpGun() {
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        // Value-initialised hands drop the sway rings, slide travel and flags that an earlier test
        // left behind.
        p->hands[0] = p->hands[1] = hand{};
        p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
        p->hand_item[0] = p->hand_item[1] = ITEM_UNARMED;
        p->ducking_height_offset = 0.0f;
        p->gunposamplitude = 1.0f;
        currentPlayerSetScreenSize(320.0f, 240.0f);
        currentPlayerSetScreenPosition(0.0f, 0.0f);
        currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        // Half of the 320 x 240 view set above, so the crosshair adds no shift of its own until a
        // test moves it.
        p->crosshair_angle = {{160.0f, 120.0f}};
        // One tick an update, so a loop's count in these tests is also its number of ticks.
        g_ClockTimer = 1;
        aimFarAhead();
    }
    // Some tests raise the global clock step to 30, 60 or 200; the next user must find it at 1
    // again, even after a test that stopped early.
    ~FpGun() override { g_ClockTimer = 1; }
    // The item is written in both places that record it, the hand and the player's hand_item, so
    // the two can't disagree. The default of 7 rounds keeps a gun from counting as empty, which
    // would hold its slide back.
    void hold(int h, int item, int magazine = 7) {
        p->hands[h].weaponnum = item;
        p->hand_item[h] = static_cast<ITEM_IDS>(item);
        p->hands[h].weapon_ammo_in_magazine = magazine;
    }
    // With the aim point a million units down -z, a gun 10 units off the axis would turn by about
    // 10 / 1000000 = 0.00001 radian to face it, far below the 0.001 tolerance of the rotation
    // checks.
    void aimFarAhead() {
        for (hand& h : p->hands) {
            h.field_A38 = 0.0f, h.field_A3C = 0.0f, h.field_A40 = -1.0e6f;
        }
    }
    // Every sway ring entry the same, so the sample is that constant.
    void constantSway(int hi, coord3d pos) {
        hand& h = p->hands[hi];
        for (int i = 0; i < 4; i++) {
            h.blendpos[i] = pos;
            // Looking down -z with y up is the unturned orientation, so the sway contributes a
            // position and no rotation.
            h.blendlook[i] = {{0.0f, 0.0f, -1.0f}};
            h.blendup[i] = {{0.0f, 1.0f, 0.0f}};
        }
    }
    // Row 3 of the matrix holds the translation. It is in camera space, so the player's place in
    // the stage doesn't enter into it.
    coord3d at(int hi) const {
        const Mtxf& m = p->hands[hi].gunmtx_camspace;
        return {{m.m[3][0], m.m[3][1], m.m[3][2]}};
    }
};

TEST_F(FpGun, ArmedLeftHandSlidesTheRightGunOutwardOverTwoHundredFortyTicks) {
    hold(0, ITEM_WPPK);
    hold(1, ITEM_WPPK);
    // The shift grows by 1/120 a tick, so 120 single ticks bring it to 1, with the opposite sign
    // for the left hand.
    for (int i = 0; i < 120; i++) {
        gunUpdateAndFireBothHands();
    }
    EXPECT_NEAR(p->hands[0].field_A34, 1.0f, 1e-3f);
    EXPECT_NEAR(p->hands[1].field_A34, -1.0f, 1e-3f);
    // One step of 200 ticks would carry the shift to 1 + 200/120 = 2.67, so the exact 2 below
    // shows that it stops at its limit.
    g_ClockTimer = 200;
    gunUpdateAndFireBothHands();
    EXPECT_FLOAT_EQ(p->hands[0].field_A34, 2.0f);
    EXPECT_FLOAT_EQ(p->hands[1].field_A34, -2.0f);
    // Empty-handed on the left: back toward 0 at the same rate.
    hold(1, ITEM_UNARMED, 0);
    // 60 ticks in a single step take off 60/120 = 0.5, from 2 to 1.5, the same as 60 separate
    // ticks would.
    g_ClockTimer = 60;
    gunUpdateAndFireBothHands();
    EXPECT_NEAR(p->hands[0].field_A34, 1.5f, 1e-4f);
}

TEST_F(FpGun, ConstantSwaySettlesToItselfAtTheRestPosition) {
    hold(0, ITEM_WPPK);
    constantSway(0, {{0.4f, -0.2f, 0.3f}});
    // The sway is damped and approaches its constant gradually, so it takes many ticks to come
    // within the 0.001 tolerance.
    for (int i = 0; i < 800; i++) {
        gunUpdateAndFire(0);
    }
    // The damping and its scale sum to one in both regions.
    const coord3d g = at(0);
    EXPECT_NEAR(g.x, wppk_stats.PosX + 0.4f, 1e-3f);
    EXPECT_NEAR(g.y, wppk_stats.PosY - 0.2f, 1e-3f);
    EXPECT_NEAR(g.z, wppk_stats.PosZ + 0.3f, 1e-3f);
    // The left hand mirrors x.
    hold(1, ITEM_WPPK);
    // Only hand 0's ring was filled. Hand 1 still has zero sway positions, which is why its
    // expected x is the mirrored rest position alone, with no 0.4 in it.
    hold(0, ITEM_UNARMED, 0);
    for (int i = 0; i < 800; i++) {
        gunUpdateAndFire(1);
    }
    EXPECT_NEAR(at(1).x, -wppk_stats.PosX, 1e-3f);
}

TEST_F(FpGun, CrouchMovesTheGunByTheItemsFactors) {
    // y and z are percentages of the crouch depth. At a depth of 20 the ITEM_WPPK row gives 20 * 5
    // / 100 = 1 up and 20 * 15 / 100 = 3 in z.
    struct Case {
        int item;
        f32 y, z;
    };
    const Case cases[] = {{ITEM_WPPK, 5.0f, 15.0f},
                          {ITEM_TASER, 2.5f, 7.5f},
                          {ITEM_WATCHLASER, 1.0f, 3.0f},
                          {ITEM_TRIGGER, 1.0f, 3.0f}};
    for (const Case& c : cases) {
        hold(0, c.item);
        // Stand up again first: the previous row left the offset at -20, and the standing position
        // is the baseline for this row's differences.
        p->ducking_height_offset = 0.0f;
        gunUpdateAndFire(0);
        const coord3d stand = at(0);
        p->ducking_height_offset = -20.0f;
        gunUpdateAndFire(0);
        const coord3d crouch = at(0);
        EXPECT_NEAR(crouch.y - stand.y, 20.0f * c.y / 100.0f, 1e-4f) << c.item;
        EXPECT_NEAR(crouch.z - stand.z, 20.0f * c.z / 100.0f, 1e-4f) << c.item;
    }
}

TEST_F(FpGun, GunFollowsTheCrosshairToTheViewEdges) {
    hold(0, ITEM_WPPK);
    gunUpdateAndFire(0);
    const coord3d centre = at(0);
    // The crosshair in pixels and the gun's expected shift from its centred position. The shift is
    // proportional within the view: (240, 60) lies halfway to the right edge and halfway to the
    // top, so it gives half of each. Up and down have separate limits, and pixel y grows downward
    // while the gun's y grows upward.
    struct Case {
        f32 cx, cy, dx, dy;
    };
    const Case cases[] = {
        {320.0f, 120.0f, wppk_stats.PlayZ, 0.0f},  // right edge
        {0.0f, 120.0f, -wppk_stats.PlayZ, 0.0f},   // left edge
        {160.0f, 240.0f, 0.0f, -wppk_stats.PlayY}, // below: down by PlayY
        {160.0f, 0.0f, 0.0f, wppk_stats.PlayX},    // above: up by PlayX
        {240.0f, 60.0f, wppk_stats.PlayZ * 0.5f, wppk_stats.PlayX * 0.5f},
    };
    for (const Case& c : cases) {
        p->crosshair_angle = {{c.cx, c.cy}};
        gunUpdateAndFire(0);
        EXPECT_NEAR(at(0).x - centre.x, c.dx, 1e-4f) << c.cx << "," << c.cy;
        EXPECT_NEAR(at(0).y - centre.y, c.dy, 1e-4f) << c.cx << "," << c.cy;
    }
}

TEST_F(FpGun, ItemTurnsAreTheFixedEulerRotations) {
    struct Case {
        int item;
        coord3d turn;
    };
    const Case cases[] = {{ITEM_WATCHLASER, {{6.253632f, 6.259289f, 0.204238f}}},
                          {ITEM_TRIGGER, {{6.253632f, 6.259289f, 0.204238f}}},
                          {ITEM_TASER, {{0.25045f, 0.904823f, 0.28717f}}},
                          {ITEM_WPPK, {{0.0f, 0.0f, 0.0f}}}};
    // Taken by value so that the turn can be passed by a non-const pointer while the table stays
    // const.
    for (Case c : cases) {
        hold(0, c.item);
        constantSway(0, {{0.0f, 0.0f, 0.0f}});
        // The rows share one hand, so the ticks let whatever the previous item left in the damped
        // sway die away before the matrix is read.
        for (int i = 0; i < 400; i++) {
            gunUpdateAndFire(0);
        }
        Mtxf want;
        matrix_4x4_set_rotation_around_xyz(&c.turn, &want);
        // Just the 3 x 3 rotation is compared; the translation in row 3 depends on each item's
        // rest position.
        for (int col = 0; col < 3; col++) {
            for (int row = 0; row < 3; row++) {
                EXPECT_NEAR(p->hands[0].gunmtx_camspace.m[col][row], want.m[col][row], 1e-3f)
                    << c.item << " " << col << row;
            }
        }
    }
}

TEST_F(FpGun, RifleButtTurnsAndShiftsTheFist) {
    hold(0, ITEM_FIST, 0);
    // The fist stays in the hand for both updates and only this field changes, so the differences
    // below come from the rifle alone.
    p->cur_item_weapon_getname = ITEM_SNIPERRIFLE + 1; // another melee model
    gunUpdateAndFire(0);
    const coord3d plain = at(0);
    p->cur_item_weapon_getname = ITEM_SNIPERRIFLE;
    gunUpdateAndFire(0);
    EXPECT_NEAR(at(0).x - plain.x, -2.5f, 1e-4f);
    EXPECT_NEAR(at(0).y - plain.y, 27.8f, 1e-4f);
    EXPECT_NEAR(at(0).z - plain.z, 2.0f, 1e-4f);
}

TEST_F(FpGun, AnArmedKeyframeEditorPosesTheRightHandOnce) {
    // The keyframe table is global and is put back on the last line. The checks in between are
    // EXPECT, not ASSERT, so a failure can't skip the restore.
    const Weapon1PTransformKeyframe saved = sniperMeleeKeyframes2[0];
    sniperMeleeKeyframes2[0].pos = {{1.0f, 2.0f, 3.0f}};
    sniperMeleeKeyframes2[0].rot = {{0.0f, 0.0f, 0.0f}};
    g_gunDebKeyframeIndex = 0;
    hold(0, ITEM_WPPK);
    hold(1, ITEM_WPPK);
    // Copied before the first update. Putting it back rewinds the hand, so both updates start from
    // the same state and differ by the keyframe's (1, 2, 3) alone.
    const hand fresh = p->hands[0];
    gunUpdateAndFire(0);
    const coord3d right = at(0);
    p->hands[0] = fresh; // the same frame again, with the editor armed
    set_cartridges_eject(1);
    gunUpdateAndFire(1); // the left hand leaves it armed
    EXPECT_EQ(get_cartridges_eject(), 1);
    gunUpdateAndFire(0);
    // The right hand's update uses the request up, so the pose applies to a single update.
    EXPECT_EQ(get_cartridges_eject(), 0);
    EXPECT_EQ(p->hands[0].field_92C, 1);
    EXPECT_NEAR(at(0).x - right.x, 1.0f, 1e-4f);
    EXPECT_NEAR(at(0).y - right.y, 2.0f, 1e-4f);
    EXPECT_NEAR(at(0).z - right.z, 3.0f, 1e-4f);
    sniperMeleeKeyframes2[0] = saved;
}

TEST_F(FpGun, SlideRunsBackThenForwardButStaysBackOnAnEmptyGun) {
    hold(0, ITEM_WPPK, 3);
    const f32 back = wppk_stats.BoltRecoilBack;
    sub_GAME_7F05E808(0);
    std::vector<f32> travel;
    // Entry i is the travel after i + 1 ticks. Four ticks take the slide back a quarter at a time,
    // and six bring it home a sixth at a time, so it is fully back at entry 3 and home at entry 9;
    // twelve steps cover the ten with two to spare.
    for (int i = 0; i < 12; i++) {
        sub_GAME_7F05E83C(0);
        travel.push_back(p->hands[0].field_A88);
    }
    EXPECT_FLOAT_EQ(travel[0], back * 0.25f);
    EXPECT_FLOAT_EQ(travel[3], back);
    EXPECT_EQ(p->hands[0].field_A8C, 0);
    EXPECT_FLOAT_EQ(travel[4], back - back / 6.0f);
    EXPECT_FLOAT_EQ(travel[9], 0.0f);
    // The last round: the slide stays back until the magazine is filled.
    p->hands[0].weapon_ammo_in_magazine = 0;
    sub_GAME_7F05E808(0);
    // Three times the ten ticks of a whole cycle in one step: a slide that wasn't held would be
    // home by now.
    g_ClockTimer = 30;
    sub_GAME_7F05E83C(0);
    EXPECT_FLOAT_EQ(p->hands[0].field_A88, back);
    p->hands[0].weapon_ammo_in_magazine = 7;
    // With rounds in the magazine the return starts where the slide was held, so one tick leaves
    // it at 5/6 of the full travel.
    g_ClockTimer = 1;
    sub_GAME_7F05E83C(0);
    EXPECT_FLOAT_EQ(p->hands[0].field_A88, back - back / 6.0f);
}

TEST_F(FpGun, DrawnFlagRefusals) {
    struct Case {
        const char* what;
        int item, magazine, state;
    };
    const Case cases[] = {
        {"grenade with an empty magazine", ITEM_GRENADE, 0, GUN_ANIM_STATE_IDLE},
        {"pistol being swapped", ITEM_WPPK, 7, GUN_ANIM_STATE_SWITCH_SWAP},
        {"pistol held at the change", ITEM_WPPK, 7, GUN_ANIM_STATE_SWITCH_HOLD},
        {"nothing in the hand", ITEM_UNARMED, 0, GUN_ANIM_STATE_IDLE},
        {"no model in the slot", ITEM_WPPK, 7, GUN_ANIM_STATE_IDLE},
    };
    for (const Case& c : cases) {
        hold(0, c.item, c.magazine);
        p->hands[0].weapon_action_state = c.state;
        // Raised beforehand, so that a 0 afterwards has to come from the update and not from the
        // zeroed hand.
        p->hands[0].field_87F = 1;
        gunUpdateAndFire(0);
        EXPECT_EQ(p->hands[0].field_87F, 0) << c.what;
    }
}

// The launch a firing hand hands off to, seen as the object it asks for (model, then item).
std::vector<std::string> made(s32 model, s32 item) {
    // Each object asked for leaves two trace entries, the model and then the item, and the
    // comparison depends on that order.
    return {"create_new_item_instance_of_model " + std::to_string(model),
            "create_new_item_instance_of_model item " + std::to_string(item)};
}

TEST_F(FpGun, FiringHandsOffByItem) {
    // An empty call list means that no object was asked for; such a row is told apart by its shot
    // count alone.
    struct Case {
        int item;
        std::vector<std::string> calls;
        int shots; // field_8A0 after
    };
    const Case cases[] = {
        // the tracer and the casing are the real modules: only the stand-ins are noted
        {ITEM_WPPK, {}, 1},
        {ITEM_RUGER, {}, 1},
        {ITEM_LASER, {}, 1},
        {ITEM_SHOTGUN, {}, 0},
        {ITEM_THROWKNIFE, made(PROP_CHRKNIFE, ITEM_THROWKNIFE), 0},
        {ITEM_GRENADELAUNCH, made(PROP_CHRGRENADEROUND, ITEM_GRENADEROUND), 0},
        {ITEM_GRENADE, made(PROP_CHRGRENADE, ITEM_GRENADE), 0},
        {ITEM_TIMEDMINE, made(201, ITEM_TIMEDMINE), 0},
        {ITEM_FLAREPISTOL, made(PROP_CHRGRENADEROUND, ITEM_GRENADEROUND), 0},
        {ITEM_ROCKETLAUNCH, made(PROP_CHRROCKET, ITEM_ROCKETROUND), 0},
    };
    for (const Case& c : cases) {
        tst::madeItemsReset();
        hold(0, c.item);
        // Zeroed for each row, so the count below belongs to this one update.
        p->hands[0].field_8A0 = 0;
        p->hands[0].weapon_firing_status = 1;
        // The trace opens after the hand is set up and closes straight after the update, so it
        // holds the update's own calls and nothing else.
        frameTraceOpen();
        gunUpdateAndFire(0);
        std::vector<std::string> t = frameTraceClose();
        EXPECT_EQ(t, c.calls) << c.item;
        EXPECT_EQ(p->hands[0].field_8A0, c.shots) << c.item;
    }
    // Not firing: only the launcher's rocket is placed, at the muzzle.
    tst::setUpMemoryBanks();
    init_load_objpos_table(); // the prop pool the rocket's prop comes from
    tst::madeItemsReset();
    hold(0, ITEM_ROCKETLAUNCH);
    // Made before the trace opens. The empty trace below then shows that the update moved this
    // rocket and didn't ask for another.
    p->hands[0].rocket = &create_new_item_instance_of_model(PROP_CHRROCKET, ITEM_ROCKETROUND)->base;
    p->hands[0].firedrocket = 0;
    p->hands[0].weapon_firing_status = 0;
    frameTraceOpen();
    gunUpdateAndFire(0);
    EXPECT_EQ(frameTraceClose(), std::vector<std::string>{});
    ObjectRecord* rocket = p->hands[0].rocket;
    ASSERT_NE(rocket, nullptr);
    // Compared exactly, without a tolerance: the rocket must stand at the very muzzle position
    // that the hand holds after the same update.
    EXPECT_EQ(rocket->runtime_pos.x, p->hands[0].field_B58.x);
    EXPECT_EQ(rocket->runtime_pos.y, p->hands[0].field_B58.y);
    EXPECT_EQ(rocket->runtime_pos.z, p->hands[0].field_B58.z);
    // Let go before the made items are reset, so the hand doesn't carry a pointer to one of them
    // past the reset.
    p->hands[0].rocket = nullptr;
    tst::madeItemsReset();
}

} // namespace fpgun
