/*
 * Sets one player's aim inputs by hand, calls the game's aim functions a known number of times,
 * and compares the fields they leave in the player and its two hands with numbers worked out here.
 * A fixture lays down the same view, empty hands and one-tick clock before each test. The player,
 * the clock and the random seed are globals, so tests set the tick count or reseed just before the
 * call that depends on it. The crosshair and spread tests run sub_GAME_7F06802C first, so that
 * they start from a centred crosshair.
 */
#pragma once
// The guns' aim in both regions: crosshair and aim point, spread, zoom, sway, tilt and noise.
// Each region's test file includes this; expected values read the region where they differ.
#include <gtest/gtest.h>

#include <cmath>

#include "base/random.h"
#include "game/player/gun_aim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace gunaim {

const bool kPal = g_region.pal;

// googletest builds a new fixture for each test, so changes to the hands or the view don't carry
// over from one test to the next.
struct GunAim : ::testing::Test {
    player* p = nullptr;
    GunAim() {
        // Must come before g_CurrentPlayer is read, since p keeps that pointer for the whole test.
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        // Zeroes the fields of both hands. The ITEM_NOTHING writes have to follow, or this would
        // wipe them.
        p->hands[0] = p->hands[1] = hand{};
        p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
        // With the position below, the view spans x 10 to 330 and y 20 to 260. Its centre, (170,
        // 140), is the rest position the tests expect.
        currentPlayerSetScreenSize(320.0f, 240.0f);
        currentPlayerSetScreenPosition(10.0f, 20.0f);
        currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        g_ClockTimer = 1;
    }
    // The clock outlives the fixture and tests set it to values from 0 to 30, so it goes back to
    // one tick here even when an ASSERT leaves a test early.
    ~GunAim() override { g_ClockTimer = 1; }
    // Writes the item in both places that record it, the hand and the player, so the two agree.
    // The rest of the hand stays as it was.
    void hold(int h, int item) {
        p->hands[h].weaponnum = item;
        p->hand_item[h] = static_cast<ITEM_IDS>(item);
    }
};

// Scales a 32-bit draw to 0 to 1: 0x80000000 gives 0.5. The cast to f32 rounds first, so the very
// highest draws give exactly 1.
f32 frac(u32 r) {
    return static_cast<f32>(r) * (1.0f / 4294967296.0f);
}

// ---- crosshair and aim point ----

TEST_F(GunAim, CrosshairAtRestSitsAtTheViewCentre) {
    sub_GAME_7F06802C();
    EXPECT_FLOAT_EQ(p->crosshair_angle.x, 170.0f);
    EXPECT_FLOAT_EQ(p->crosshair_angle.y, 140.0f);
    // The aim point is 1,000 units straight ahead, both hands, plus the side shift.
    p->hands[0].field_A34 = 2.0f;
    // The aim points are worked out during the call, so the new shift shows only after a second
    // one. Forward is negative z.
    sub_GAME_7F06802C();
    EXPECT_NEAR(p->hands[0].field_A38, 2.0f, 1e-3f);
    EXPECT_NEAR(p->hands[1].field_A38, 0.0f, 1e-3f);
    EXPECT_NEAR(p->hands[1].field_A40, -1000.0f, 0.5f);
}

TEST_F(GunAim, CrosshairPushedToAnEdgeStopsThreeAndFourPixelsIn) {
    struct Case {
        f32 turnX, turnY, x, y;
    };
    // Right stops at 320 - 4 = 316 and bottom at 240 - 4 = 236, inside the view's own offset. The
    // last row mixes a right and a top edge to show that each axis stops by itself.
    const Case cases[] = {{-50.0f, -50.0f, 10.0f + 3.0f, 20.0f + 3.0f},
                          {50.0f, 50.0f, 10.0f + 316.0f, 20.0f + 236.0f},
                          {50.0f, -50.0f, 10.0f + 316.0f, 20.0f + 3.0f}};
    for (const Case& c : cases) {
        // Recentres first, so a case doesn't start from the edge the last one reached.
        sub_GAME_7F06802C();
        for (int i = 0; i < 200; i++) {
            caclulate_gun_crosshair_position_rotation(c.turnX, c.turnY, 0.9f, 0.9f);
        }
        EXPECT_FLOAT_EQ(p->crosshair_angle.x, c.x) << c.turnX;
        EXPECT_FLOAT_EQ(p->crosshair_angle.y, c.y) << c.turnY;
    }
}

TEST_F(GunAim, ConstantTurnSettlesAndADampingChangeDoesNotJump) {
    sub_GAME_7F06802C();
    // The stored dampings start equal to those passed in, so no rescale takes part while the turn
    // settles.
    p->guncrossdamp = p->gunaimdamp = 0.9f;
    for (int i = 0; i < 400; i++) {
        caclulate_gun_crosshair_position_rotation(0.2f, 0.0f, 0.9f, 0.9f);
    }
    // (1 - d) * turn / (1 - d) of the half width: the turn itself.
    EXPECT_NEAR(p->crosshair_angle.x, 10.0f + 160.0f + 0.2f * 160.0f, 0.01f);
    // About 202 here: 170 plus 0.2 of the 160 half width. The running sum is turn / (1 - d) = 2 at
    // 0.9 but has to be 0.4 at 0.5. Left at 2, it would put the crosshair 160 pixels from the
    // centre instead of 32.
    const f32 before = p->crosshair_angle.x;
    g_ClockTimer = 0; // no tick: only the rescale acts
    caclulate_gun_crosshair_position_rotation(0.2f, 0.0f, 0.5f, 0.5f);
    EXPECT_NEAR(p->crosshair_angle.x, before, 1e-3f);
    EXPECT_FLOAT_EQ(p->guncrossdamp, 0.5f);
}

TEST_F(GunAim, DampingOfOneFromAModdedRowStaysFinite) {
    sub_GAME_7F06802C();
    // At 1 the divisor 1 - d is zero, and NAN fails every ordered comparison, so a plain range
    // check can let it through.
    for (f32 d : {1.0f, 1.5f, -0.5f, NAN}) {
        caclulate_gun_crosshair_position_rotation(0.3f, 0.1f, d, d);
        // Going back to 0.9 in the first damping makes the rescale start from the bad value the
        // previous call was given.
        caclulate_gun_crosshair_position_rotation(0.3f, 0.1f, 0.9f, d);
        EXPECT_TRUE(std::isfinite(p->crosshair_angle.x)) << d;
        EXPECT_TRUE(std::isfinite(p->field_FFC.x)) << d;
        EXPECT_TRUE(std::isfinite(p->hands[0].field_A38)) << d;
    }
}

TEST_F(GunAim, TracerTargetGoesToBothHands) {
    coord3d at = {{1.0f, 2.0f, 3.0f}};
    gunSetTracerTarget(&at);
    for (const hand& h : p->hands) {
        EXPECT_EQ(h.item_related.x, 1.0f);
        EXPECT_EQ(h.item_related.z, 3.0f);
    }
}

// ---- bullet direction ----

// The screen offset of a shot from the crosshair, from its direction.
coord2d shotOffset(const coord3d& dir) {
    coord2d at;
    // Projection divides by depth, so the length chosen doesn't move the point on screen; 100 just
    // puts it well in front of the eye.
    coord3d far = {{dir.x * 100.0f, dir.y * 100.0f, dir.z * 100.0f}};
    transform3Dto2DCoords(&far, &at);
    // Subtracts the rest position, so the result is right only while the crosshair is centred.
    return {{at.x - 170.0f, at.y - 140.0f}};
}

TEST_F(GunAim, SpreadFollowsTheSeededGeneratorInEachRegion) {
    hold(0, ITEM_WPPK);
    sub_GAME_7F06802C();
    randomSetSeed(0x1234);
    // The initialisers run left to right, so r1 to r4 are in draw order. Reseeding afterwards
    // hands the same four to the shot: r1 and r2 go to x, r3 and r4 to y.
    const f32 r1 = frac(randomGetNext()), r2 = frac(randomGetNext()), r3 = frac(randomGetNext()),
              r4 = frac(randomGetNext());
    randomSetSeed(0x1234);
    coord3d origin, dir;
    bullet_path_from_screen_center(&origin, &dir, 0);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_NEAR(std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z), 1.0f, 1e-5f);
    const f32 e = wppk_stats.Inaccuracy * 120.0f / 60.0f;
    // Equals 320 / lines. Divided by 4/3 it gives 240/272 = 0.882 in the 50 Hz program and 1 in
    // the other, the same factor that y gets from 240 / lines.
    const f32 wide = kPal ? 1.1764706f : 1.3333334f;
    const f32 lines = kPal ? 272.0f : 240.0f;
    const coord2d off = shotOffset(dir);
    EXPECT_NEAR(off.x, (r1 - 0.5f) * r2 * e * 320.0f * wide / (4.0f / 3.0f * 320.0f), 1e-3f);
    EXPECT_NEAR(off.y, r4 * (r3 - 0.5f) * e * 240.0f / lines, 1e-3f);
}

TEST_F(GunAim, FirstRoundOfAPressHasAQuarterOfTheSpread) {
    hold(0, ITEM_AK47);
    sub_GAME_7F06802C();
    coord3d origin, first, later;
    // Both shots use the same seed, so volley is the only difference and the offsets compare
    // directly.
    for (s32 seed : {1, 77, 4242}) {
        p->hands[0].volley = 1;
        randomSetSeed(seed);
        bullet_path_from_screen_center(&origin, &first, 0);
        p->hands[0].volley = 2;
        randomSetSeed(seed);
        bullet_path_from_screen_center(&origin, &later, 0);
        const coord2d a = shotOffset(first), b = shotOffset(later);
        EXPECT_NEAR(a.x, b.x * 0.25f, 1e-3f) << seed;
        EXPECT_NEAR(a.y, b.y * 0.25f, 1e-3f) << seed;
    }
    EXPECT_NE(ak47_stats.BitFlags & WEAPONFLAG_FIRST_SHOT_STEADY, 0u);
}

// ---- zoom ----

TEST_F(GunAim, SniperAndCameraZoomWithinSevenAndSixtyDegrees) {
    for (int item : {ITEM_SNIPERRIFLE, ITEM_CAMERA}) {
        hold(0, item);
        p->sniper_zoom = p->camera_zoom = 60.0f;
        // A reference to the held item's own field, so v follows each zoom call.
        f32& v = item == ITEM_SNIPERRIFLE ? p->sniper_zoom : p->camera_zoom;
        g_ClockTimer = 2;
        camera_sniper_zoom_in(1.0f);
        EXPECT_NEAR(v, 60.0f / 1.1f, 1e-3f) << item; // sqrt(1.1) squared over two ticks
        EXPECT_FLOAT_EQ(get_item_in_hand_zoom(), v);
        // Each two-tick call changes the zoom by a factor of 1.1, so some 23 calls cover the whole
        // range and the rest press against the limit.
        for (int i = 0; i < 100; i++) {
            camera_sniper_zoom_in(1.0f);
        }
        EXPECT_FLOAT_EQ(v, 7.0f);
        for (int i = 0; i < 100; i++) {
            camera_sniper_zoom_out(1.0f);
        }
        EXPECT_FLOAT_EQ(v, 60.0f);
    }
    // With another weapon held, the zoom keys leave the sniper zoom alone and the zoom reported
    // comes from the weapon's row.
    hold(0, ITEM_WPPK);
    p->sniper_zoom = 30.0f;
    camera_sniper_zoom_in(1.0f);
    EXPECT_FLOAT_EQ(p->sniper_zoom, 30.0f);
    EXPECT_FLOAT_EQ(get_item_in_hand_zoom(), wppk_stats.Zoom);
}

// ---- sway ----

TEST_F(GunAim, SwayAmplitudeSettlesToItsTarget) {
    struct Case {
        f32 breathing, move, turnY, target;
    };
    // Standing still leaves 0.1, moving faster than 1 is capped at 1, and turning counts by size,
    // whatever its sign. For a move of 0.45 the cosine's angle is a quarter of pi, so the target
    // is 0.293 * 0.8 + 0.2 = 0.434.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.1f},
        {0.0f, 1.5f, 0.0f, 1.0f},
        {0.0f, 0.45f, 0.0f, (1.0f - std::cos(2.0f * 3.1415927f * 0.35f / 2.8f)) * 0.8f + 0.2f},
        {1.0f, 0.0f, 0.0f, 0.3f},
        {0.0f, 0.0f, -1.2f, 0.6f},
    };
    for (const Case& c : cases) {
        // Clears what the previous case built up. After 600 ticks at 0.95 or less, nothing of the
        // start is left.
        p->field_1080 = p->field_107C = 0.0f;
        for (int i = 0; i < 600; i++) {
            gunSetTolvWeaponSway(c.breathing, c.move, c.turnY, 0.0f);
        }
        // The damping and the output scale sum to one, so a constant target settles to itself.
        EXPECT_NEAR(p->gunposamplitude, c.target, 2e-3f) << c.move << " " << c.breathing;
    }
    EXPECT_FLOAT_EQ(gunSwayDamping(), kPal ? 0.9403f : 0.95f);
    EXPECT_FLOAT_EQ(gunSwayScale(), kPal ? 0.0597f : 0.050000012f);
}

TEST_F(GunAim, SwayPhasesMakeNewTargetsAndKeepTheLeftGunApart) {
    hold(0, ITEM_WPPK);
    hold(1, ITEM_WPPK);
    // Must not be zero: each new target flips its sign, and zero would stay zero.
    p->hands[0].blendscale1 = p->hands[1].blendscale1 = 1.0f;
    randomSetSeed(9);
    int rightTargets = 0, leftTargets = 0;
    s32 lastRight = 0, lastLeft = 0;
    for (int i = 0; i < 2000; i++) {
        gunSetTolvWeaponSway(0.1f, 0.0f, 0.0f, 0.5f);
        // A new target moves curblendpos on by one, so a change counts as one target. The phase
        // speed stays at or below 0.5 a tick, so a call can't pass two.
        rightTargets += p->hands[0].curblendpos != lastRight;
        leftTargets += p->hands[1].curblendpos != lastLeft;
        lastRight = p->hands[0].curblendpos;
        lastLeft = p->hands[1].curblendpos;
        ASSERT_GE(p->hands[0].dampt, 0.0f);
        ASSERT_LT(p->hands[0].dampt, 1.0f);
        ASSERT_LT(p->hands[1].dampt, 1.0f);
        const f32 s = std::fabs(p->gunsync);
        ASSERT_TRUE(s >= 0.1f - 1e-6f && s <= 0.5f + 1e-6f) << p->gunsync;
    }
    // Breathing 0.1 settles the phase speed at 0.1 a tick in both regions: a target every ten.
    EXPECT_NEAR(rightTargets, 200, 6);
    EXPECT_NEAR(leftTargets, rightTargets, 1);
    EXPECT_FLOAT_EQ(p->hands[0].weapon_theta_displacement, 0.5f * -1.75f);
    EXPECT_FLOAT_EQ(p->hands[1].weapon_verta_displacement, 0.0f);
}

TEST_F(GunAim, NewSwayTargetFillsTheRingTwoAheadAndStepsTheSide) {
    hold(0, ITEM_WPPK);
    hand& h = p->hands[0];
    h.sideflag = 2;
    h.blendscale1 = 1.0f;
    const s32 sides[] = {-1, -2, 1, 2, -1};
    for (int i = 0; i < 5; i++) {
        const s32 side = h.sideflag;
        // Read before the call, which advances curblendpos. From position 3 the slot is (3 + 2) %
        // 4 = 1, which is one ahead of the new position 0.
        const s32 k = (h.curblendpos + 2) % 4;
        const f32 scale = h.blendscale1;
        bgunCalculateBlend(0);
        EXPECT_EQ(h.sideflag, sides[i]);
        EXPECT_EQ(h.curblendpos, (i + 1) % 4);
        EXPECT_EQ(h.blendscale1, -scale);
        EXPECT_EQ(h.blendlook[k].z, -1.0f);
        EXPECT_EQ(h.blendup[k].y, 1.0f);
        // The target lies on the side held before the step: the first, from side 2, has a positive
        // x although sideflag is -1 afterwards.
        EXPECT_EQ(h.blendpos[k].x < 0.0f, side < 0) << i;
        EXPECT_GE(std::fabs(h.blendpos[k].x), 1.5f);
        EXPECT_LE(std::fabs(h.blendpos[k].x), 2.25f);
        // Height takes the sign of the scale before its flip, so successive targets alternate
        // above and below.
        EXPECT_GE(h.blendpos[k].y * scale, 2.0f);
    }
}

TEST_F(GunAim, PitchPushesBothGunsForward) {
    gunSetOffsetRelated(3.1415927f / 3.0f);
    EXPECT_NEAR(p->hands[0].gunofs2_z, 2.5f, 1e-5f);
    EXPECT_NEAR(p->hands[1].gunofs2_z, 2.5f, 1e-5f);
}

// ---- tilt and noise ----

TEST_F(GunAim, AimTiltGrowsToTheFullTiltAndFallsBack) {
    struct Case {
        int item;
        f32 full;
    };
    // The full tilts are 10 and 5 degrees in radians. A tick adds 10/6 of a degree while aiming
    // and takes off 1 degree otherwise.
    for (const Case& c : {Case{ITEM_WPPK, 0.17453294f}, Case{ITEM_WATCHLASER, 0.08726647f},
                          Case{ITEM_TRIGGER, 0.08726647f}}) {
        hold(0, c.item);
        p->hands[0].field_A84 = 0.0f;
        sub_GAME_7F05E6B4(0, 1);
        EXPECT_FLOAT_EQ(p->hands[0].field_A84, std::min(0.029088823f, c.full));
        // Ten ticks would add more than 16 degrees, so this step has to stop at the full tilt.
        g_ClockTimer = 10;
        sub_GAME_7F05E6B4(0, 1);
        EXPECT_FLOAT_EQ(p->hands[0].field_A84, c.full);
        g_ClockTimer = 2;
        sub_GAME_7F05E6B4(0, 0);
        EXPECT_NEAR(p->hands[0].field_A84, c.full - 2.0f * 0.017453294f, 1e-6f);
        g_ClockTimer = 30;
        sub_GAME_7F05E6B4(0, 0);
        EXPECT_EQ(p->hands[0].field_A84, 0.0f);
        // The next row's first step expects a single tick.
        g_ClockTimer = 1;
    }
}

TEST_F(GunAim, NoiseRisesPerShotUpToItsMaxAndDecaysToItsFloor) {
    hold(0, ITEM_WPPK);
    hand& h = p->hands[0];
    h.weapon_firing_status = 1;
    gunTickNoise();
    // 0 + 2 per shot, then the larger of (2 - 1) / 240 and 2 / 120.
    EXPECT_NEAR(h.noise, 2.0f - 2.0f / 120.0f, 1e-5f);
    // The firing status stays set, so each call counts as another shot.
    for (int i = 0; i < 20; i++) {
        gunTickNoise();
    }
    EXPECT_LE(h.noise, wppk_stats.LoudnessMax);
    EXPECT_GT(h.noise, 11.0f);
    h.weapon_firing_status = 0;
    g_ClockTimer = 3;
    for (int i = 0; i < 2000; i++) {
        gunTickNoise();
        ASSERT_GE(h.noise, wppk_stats.LoudnessMin);
    }
    EXPECT_FLOAT_EQ(getCurrentPlayerNoise(0), 1.0f);
    // Index 2 is past the two hands and reads as silence.
    EXPECT_EQ(getCurrentPlayerNoise(2), 0.0f);
}

} // namespace gunaim
