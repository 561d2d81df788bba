// Matrix replay: decoding, inversion, pairing, plausibility, blends and the turn check. The
// cameras below turn about y with their eye 5 units out along the turned z axis, so rows 0 and
// 3 turn by the same angle and row 1 stays: the offset between two of them is their angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/vi.h"
#include "gfx/interp/matrix_replay.h"

namespace {

struct M4 {
    float m[4][4];
};

M4 identity() {
    M4 r{};
    for (int i = 0; i < 4; i++) {
        r.m[i][i] = 1;
    }
    return r;
}

// A camera turned by `deg` about y (rows 0 and 2 turn, row 3 = 5 × the turned z axis).
M4 cam(float deg) {
    const double a = deg * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    M4 r = identity();
    r.m[0][0] = c, r.m[0][2] = s;
    r.m[2][0] = -s, r.m[2][2] = c;
    r.m[3][0] = 5 * s, r.m[3][1] = 0, r.m[3][2] = 5 * c;
    return r;
}

// A model-view matrix: turned by `deg` about y, translated to (x, y, z).
M4 mv(float deg, float x, float y, float z) {
    M4 r = cam(deg);
    r.m[3][0] = x, r.m[3][1] = y, r.m[3][2] = z;
    return r;
}

class MatrixReplay : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx_interp_reset();
        s_gun_sec = false;
    }
    // One tick: a recording pass that loads `proj` (alpha 1), then the tick ends.
    void recordTick(const M4& proj) {
        gfx_interp_pass_begin(2, 1.0f, true, true);
        M4 p = proj;
        gfx_interp_matrix(p.m, true, true);
        gfx_interp_tick_end();
    }
    // A pass of the next tick loading `proj` at `alpha`; returns the matrix drawn.
    M4 pass(const M4& proj, float alpha, bool first) {
        gfx_interp_pass_begin(2, alpha, first, first);
        M4 p = proj;
        gfx_interp_matrix(p.m, true, true);
        return p;
    }
};

TEST(MatrixHelpers, DecodesConsoleFixedPoint) {
    u32 w[16] = {};
    // Element 0 = 1.5 (1 and 0x8000), element 1 = -2.25 (-3 and 0xC000), element 15 = -0.5.
    w[0] = 0x0001FFFD;
    w[8] = 0x8000C000;
    w[7] = 0x0000FFFF;
    w[15] = 0x00008000;
    float out[4][4];
    gfx_decode_mtx_words(w, out);
    EXPECT_EQ(out[0][0], 1.5f);
    EXPECT_EQ(out[0][1], -2.25f);
    EXPECT_EQ(out[3][3], -0.5f);
    EXPECT_EQ(out[2][2], 0.0f);
}

TEST(MatrixHelpers, EveryElementTakesItsOwnHalvesRoundedOnce) {
    // Element e holds the 32 bits raw[e]: its high half in integer word e / 2, its low half in
    // fraction word e / 2, the even element of a pair in the high halves of the two words.
    const u32 raw[16] = {0x00010000, 0xFFFF0000, 0x00028000, 0xFFFD4000,  // 1, -1, 2.5, -2.75
                         0x01000001, 0x01000003, 0x7FFFFFFF, 0x80000001,  // 25 bits and more
                         0x00000001, 0xFFFFFFFF, 0x00640000, 0xFF9C0000,  // 2^-16, -2^-16, 100, -100
                         0x00004000, 0x0000C000, 0x7FFF0000, 0x80000000}; // 0.25, 0.75, 32767, -32768
    // 2^24 + 1 and 2^24 + 3 lie halfway between floats and go to the even one; 2^31 - 1 and
    // -(2^31 - 1) round to ±2^31.
    const float want[16] = {1.0f,
                            -1.0f,
                            2.5f,
                            -2.75f,
                            256.0f,
                            16777220.0f / 65536.0f,
                            32768.0f,
                            -32768.0f,
                            1.0f / 65536.0f,
                            -1.0f / 65536.0f,
                            100.0f,
                            -100.0f,
                            0.25f,
                            0.75f,
                            32767.0f,
                            -32768.0f};
    u32 w[16];
    for (int e = 0; e < 16; e++) {
        const u32 hi = raw[e] >> 16, lo = raw[e] & 0xFFFF;
        const int k = e / 2;
        if (e % 2 == 0) {
            w[k] = hi << 16, w[8 + k] = lo << 16;
        } else {
            w[k] |= hi, w[8 + k] |= lo;
        }
    }
    float out[4][4];
    gfx_decode_mtx_words(w, out);
    for (int e = 0; e < 16; e++) {
        EXPECT_EQ(out[e / 4][e % 4], want[e]) << "element " << e;
    }
}

TEST(MatrixHelpers, InvertsWithPivotingAndRefusesSingular) {
    // Rows swapped and scaled: the inverse needs a row exchange.
    const float a[4][4] = {{0, 2, 0, 0}, {4, 0, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}};
    float inv[4][4];
    ASSERT_TRUE(gfx_mat4_inverse(a, inv));
    const float want[4][4] = {{0, 0.25f, 0, 0}, {0.5f, 0, 0, 0}, {0, 0, 1, 0}, {0, -0.75f, 0, 1}};
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(inv[i / 4][i % 4], want[i / 4][i % 4]) << i;
    }
    const float sing[4][4] = {{1, 2, 0, 0}, {2, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_FALSE(gfx_mat4_inverse(sing, inv));
}

TEST(MatrixHelpers, CameraOffsetIsTheTurnAngle) {
    const M4 a = cam(0), b = cam(10);
    EXPECT_NEAR(gfx_interp_cam_offset_deg(a.m, b.m), 10.0f, 1e-3f);
    EXPECT_EQ(gfx_interp_cam_offset_deg(a.m, a.m), 0.0f);
    M4 z = a;
    z.m[1][0] = z.m[1][1] = z.m[1][2] = 0;
    EXPECT_EQ(gfx_interp_cam_offset_deg(z.m, b.m), 0.0f);
}

TEST(MatrixHelpers, DistanceWeightsRotationByTranslation) {
    // 90 degrees: the 3×3 difference is 4; at translation (2, 0, 0) both ways: (1 + 4) × 4 / 3.
    const M4 a = mv(0, 2, 0, 0), b = mv(90, 2, 0, 0);
    EXPECT_NEAR(gfx_interp_dist(a.m, b.m), 20.0f / 3.0f, 1e-4f);
    const M4 c = mv(0, 5, 0, 0);
    EXPECT_NEAR(gfx_interp_dist(a.m, c.m), 9.0f, 1e-5f);
}

TEST_F(MatrixReplay, SameProjectionInBothTicksBlendsToItself) {
    const M4 p = cam(3);
    recordTick(p);
    const M4 out = pass(p, 0.5f, true);
    EXPECT_EQ(std::memcmp(out.m, p.m, sizeof(out.m)), 0);
    EXPECT_EQ(s_interp_fast, 0);
    EXPECT_EQ(s_interp_inplace_exact, 0);
    EXPECT_EQ(s_interp_turn_max, 0.0f);
    EXPECT_EQ(s_interp_proj_blends, 1);
    EXPECT_FALSE(s_fb_engaged);
}

TEST_F(MatrixReplay, TenDegreesAtHalfAlphaShowsTheNewestTick) {
    // Blended at 0.5 the camera is 5 degrees from the raw one: 5 / 0.5 = 10 degrees a tick,
    // above the hard limit of 8.
    recordTick(cam(0));
    const M4 raw = cam(10);
    const M4 first = pass(raw, 0.5f, true);
    EXPECT_EQ(std::memcmp(first.m, raw.m, sizeof(raw.m)), 0) << "first pass: exact in place";
    EXPECT_EQ(s_interp_inplace_exact, 1);
    EXPECT_EQ(s_interp_alpha, 1.0f);
    EXPECT_EQ(s_interp_why, 1);
    EXPECT_NEAR(s_interp_turn_max, 10.0f, 0.01f);
    EXPECT_TRUE(s_fb_engaged);

    const M4 later = pass(raw, 0.5f, false);
    EXPECT_EQ(s_interp_fast, 1) << "a later pass falls back to exact presents";
    EXPECT_EQ(s_interp_inplace_exact, 0);
    EXPECT_NE(std::memcmp(later.m, raw.m, sizeof(raw.m)), 0);
}

TEST_F(MatrixReplay, EngagedStateHoldsBetween5Point6And8) {
    recordTick(cam(0));
    pass(cam(10), 0.5f, false); // engages
    ASSERT_TRUE(s_fb_engaged);
    // 7 degrees a tick: between 0.7 × 8 and 8, the engaged state decides.
    recordTick(cam(0));
    pass(cam(7), 0.5f, false);
    EXPECT_TRUE(s_fb_engaged);
    EXPECT_EQ(s_interp_fast, 1);
    // 5 degrees a tick lets go.
    recordTick(cam(0));
    pass(cam(5), 0.5f, false);
    EXPECT_FALSE(s_fb_engaged);
    EXPECT_EQ(s_interp_fast, 0);
    // And 7 degrees without the engaged state keeps the blend.
    recordTick(cam(0));
    pass(cam(7), 0.5f, false);
    EXPECT_EQ(s_interp_fast, 0);
}

TEST_F(MatrixReplay, ImplausibleProjectionIsCutAndDrawnAsRecorded) {
    recordTick(cam(0));
    const M4 raw = cam(60);
    const M4 out = pass(raw, 0.5f, true);
    EXPECT_EQ(std::memcmp(out.m, raw.m, sizeof(raw.m)), 0);
    EXPECT_EQ(s_interp_cut, 1);
    EXPECT_EQ(s_interp_proj_ok, 0);
}

TEST_F(MatrixReplay, GunJumpOf100AtDistance10IsNotBlended) {
    const M4 prev = mv(0, 10, 0, 0), jumped = mv(0, 110, 0, 0), moved = mv(0, 15, 0, 0);
    // |t_cur| = 110 for the jump: limit 16 + 38.5 < 100; seen from the other side too.
    EXPECT_FALSE(gfx_interp_plausible(prev.m, jumped.m, false));
    EXPECT_FALSE(gfx_interp_plausible(jumped.m, prev.m, false)); // limit 16 + 3.5
    EXPECT_TRUE(gfx_interp_plausible(prev.m, moved.m, false));

    s_interp_next_geo = 0x4000;
    gfx_interp_pass_begin(2, 1.0f, true, true);
    M4 a = jumped;
    gfx_interp_matrix(a.m, false, true);
    gfx_interp_tick_end();
    gfx_interp_pass_begin(2, 0.5f, true, true);
    s_gun_sec = true; // the list opened the gun's part (every pass starts outside it)
    M4 b = prev;
    gfx_interp_matrix(b.m, false, true);
    EXPECT_EQ(std::memcmp(b.m, prev.m, sizeof(b.m)), 0);
    EXPECT_EQ(s_interp_gun_loads, 1);
    EXPECT_EQ(s_interp_gun_blends, 0);
}

TEST_F(MatrixReplay, GunAxesKeepTheirLengthWhileTurning) {
    s_interp_next_geo = 0x4000;
    gfx_interp_pass_begin(2, 1.0f, true, true);
    M4 a = mv(0, 1, 2, 3);
    gfx_interp_matrix(a.m, false, true);
    gfx_interp_tick_end();
    gfx_interp_pass_begin(2, 0.5f, true, true);
    s_gun_sec = true; // the list opened the gun's part (every pass starts outside it)
    M4 b = mv(30, 3, 2, 1);
    gfx_interp_matrix(b.m, false, true);
    // A plain blend of two unit axes 30 degrees apart is cos 15 = 0.966 long; the rule keeps 1.
    EXPECT_NEAR(std::sqrt(b.m[0][0] * b.m[0][0] + b.m[0][1] * b.m[0][1] + b.m[0][2] * b.m[0][2]), 1.0f,
                1e-6f);
    EXPECT_NEAR(std::atan2(b.m[0][2], b.m[0][0]) * 180.0 / M_PI, 15.0, 1e-4);
    EXPECT_FLOAT_EQ(b.m[3][0], 2.0f);
    EXPECT_FLOAT_EQ(b.m[3][2], 2.0f);
    EXPECT_EQ(s_interp_gun_blends, 1);
}

TEST_F(MatrixReplay, TwoAndTwoPairByNearestEachPreviousOnce) {
    s_interp_next_geo = 0x123456789ABCull | (0xFFFFull << 48); // the key keeps the low 48 bits
    gfx_interp_pass_begin(2, 1.0f, true, true);
    M4 a = mv(0, 0, 0, 0), b = mv(0, 10, 0, 0);
    gfx_interp_matrix(a.m, false, true);
    gfx_interp_matrix(b.m, false, true);
    EXPECT_EQ(gfx_interp_recorded(0x123456789ABCull), 2);
    gfx_interp_tick_end();
    gfx_interp_pass_begin(2, 0.5f, true, true);
    s_gun_sec = true; // the list opened the gun's part (every pass starts outside it)
    // Both new ones lie nearest to the first: x = 1 takes it, x = 2 gets the second.
    M4 x = mv(0, 1, 0, 0), y = mv(0, 2, 0, 0);
    gfx_interp_matrix(x.m, false, true);
    gfx_interp_matrix(y.m, false, true);
    EXPECT_FLOAT_EQ(x.m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(y.m[3][0], 6.0f);
    // A third has nothing left to pair with.
    M4 z = mv(0, 3, 0, 0);
    gfx_interp_matrix(z.m, false, true);
    EXPECT_FLOAT_EQ(z.m[3][0], 3.0f);
    EXPECT_EQ(s_interp_unmatched, 1);
}

TEST_F(MatrixReplay, PairingWeighsRotationAndTranslationTogether) {
    s_interp_next_geo = 0x5000;
    gfx_interp_pass_begin(2, 1.0f, true, true);
    // At translation (1, 0, 0) the first lies (1 + 1) x 4 / 3 = 2.67 away (turned 90 degrees, not
    // moved), the second 1 (moved by 1, not turned): nearer, though it moved further.
    M4 turned = mv(90, 1, 0, 0), moved = mv(0, 2, 0, 0);
    gfx_interp_matrix(turned.m, false, true);
    gfx_interp_matrix(moved.m, false, true);
    gfx_interp_tick_end();
    gfx_interp_pass_begin(2, 0.5f, true, true);
    s_gun_sec = true;
    M4 x = mv(0, 1, 0, 0);
    gfx_interp_matrix(x.m, false, true);
    EXPECT_FLOAT_EQ(x.m[3][0], 1.5f) << "blended halfway from the second";
    EXPECT_FLOAT_EQ(x.m[0][0], 1.0f);
    EXPECT_EQ(s_interp_gun_blends, 1);
}

TEST_F(MatrixReplay, ManyPreviousOfOneMatrixAreTakenOneByOneThenTheNextNearest) {
    // The tick before drew, under one key, runs of one matrix at x = 4 and of another at x = 0
    // and one far off at x = 100 (or, marked -100, at 100 with an element that is not a number:
    // a broken matrix); this tick eleven at x = 2. From x = 2 the matrices at 4 and at 0 lie 4
    // away each (their translations), the far one 9604: the first of the nearest in the list
    // pairs first, one by one, then the others, then the far ones, too far to blend. Blended
    // halfway, one at 4 is drawn at 3 and one at 0 at 1; a far one or none left, as drawn at 2.
    struct Case {
        const char* what;
        std::vector<float> prevX;
        std::vector<float> want;
        int blends, unmatched;
    };
    const std::vector<float> fourThenFive = {4, 4, 4, 4, 0, 0, 0, 0, 0};
    auto with = [](std::vector<float> v, std::initializer_list<float> front,
                   std::initializer_list<float> back) {
        v.insert(v.begin(), front);
        v.insert(v.end(), back);
        return v;
    };
    const Case cases[] = {
        {"four at 4 first", with(fourThenFive, {}, {100}), {3, 3, 3, 3, 1, 1, 1, 1, 1, 2, 2}, 9, 1},
        {"five at 0 first", {0, 0, 0, 0, 0, 4, 4, 4, 4, 100}, {1, 1, 1, 1, 1, 3, 3, 3, 3, 2, 2}, 9, 1},
        {"the far one broken", with(fourThenFive, {}, {-100}), {3, 3, 3, 3, 1, 1, 1, 1, 1, 2, 2}, 9, 1},
        {"a far one first, a broken one last",
         with(fourThenFive, {100}, {-100}),
         {3, 3, 3, 3, 1, 1, 1, 1, 1, 2, 2},
         9,
         0},
        {"far ones before the near",
         {100, 100, 100, 100, 4, 0, 0, 0, 0, -100},
         {3, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
         5,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx_interp_reset();
        s_gun_sec = false;
        s_interp_next_geo = 0x6000;
        gfx_interp_pass_begin(2, 1.0f, true, true);
        for (const float x : c.prevX) {
            M4 p = mv(0, std::fabs(x), 0, 0);
            p.m[0][1] = x < 0 ? std::nanf("") : 0.0f;
            gfx_interp_matrix(p.m, false, true);
        }
        gfx_interp_tick_end();
        gfx_interp_pass_begin(2, 0.5f, true, true);
        s_gun_sec = true;
        for (size_t k = 0; k < c.want.size(); k++) {
            M4 x = mv(0, 2, 0, 0);
            gfx_interp_matrix(x.m, false, true);
            EXPECT_FLOAT_EQ(x.m[3][0], c.want[k]) << "load " << k;
        }
        EXPECT_EQ(s_interp_gun_blends, c.blends);
        EXPECT_EQ(s_interp_unmatched, c.unmatched);
    }
}

TEST_F(MatrixReplay, NonGunModelViewIsDrawnAsRecorded) {
    s_interp_next_geo = 0x4000;
    gfx_interp_pass_begin(2, 1.0f, true, true);
    M4 a = mv(0, 0, 0, 0);
    gfx_interp_matrix(a.m, false, true);
    gfx_interp_tick_end();
    gfx_interp_pass_begin(2, 0.5f, true, true);
    M4 b = mv(0, 4, 0, 0);
    gfx_interp_matrix(b.m, false, true);
    EXPECT_FLOAT_EQ(b.m[3][0], 4.0f);
}

TEST_F(MatrixReplay, MemoGivesRepeatedLoadsOfOneCameraOneBlend) {
    recordTick(cam(0));
    gfx_interp_pass_begin(2, 0.5f, false, false);
    M4 first = cam(4);
    gfx_interp_matrix(first.m, true, true);
    // The pass alpha moves (as a late softening would); the same camera keeps the first blend.
    s_interp_alpha = 0.25f;
    M4 again = cam(4);
    gfx_interp_matrix(again.m, true, true);
    EXPECT_EQ(std::memcmp(first.m, again.m, sizeof(first.m)), 0);
    EXPECT_EQ(s_interp_memo_hits, 1);
    // A different camera blends on its own at the new alpha.
    M4 other = cam(2);
    gfx_interp_matrix(other.m, true, true);
    const M4 prev = cam(0), raw = cam(2);
    EXPECT_FLOAT_EQ(other.m[0][2], prev.m[0][2] + (raw.m[0][2] - prev.m[0][2]) * 0.25f);
    EXPECT_EQ(s_interp_proj_blends, 3);
}

TEST_F(MatrixReplay, AlphaOneOrOtherModesOnlyRecord) {
    recordTick(cam(0));
    const M4 raw = cam(4);
    M4 out = pass(raw, 1.0f, true);
    EXPECT_EQ(std::memcmp(out.m, raw.m, sizeof(raw.m)), 0);
    EXPECT_EQ(gfx_interp_recorded(kInterpProjKey), 1);
    gfx_interp_pass_begin(1, 0.5f, false, false);
    out = raw;
    gfx_interp_matrix(out.m, true, true);
    EXPECT_EQ(std::memcmp(out.m, raw.m, sizeof(raw.m)), 0);
}

TEST(MatrixReplayClip, WidensTheFarPlaneOfAPlainPerspective) {
    setenv("QF_INTERPCLIP_ON", "1", 1);
    // Near 1, far 100: o = 2 × 100 / (1 − 100); far × 1.1 = 110.
    const float n = 1, f = 100;
    float m[4][4] = {};
    m[0][0] = 1, m[1][1] = 1, m[2][2] = (n + f) / (n - f), m[2][3] = -1, m[3][2] = 2 * n * f / (n - f);
    viSetZRange(n, f);
    gfx_interp_conservative_clip(m);
    const float f2 = 110;
    EXPECT_NEAR(m[2][2], (n + f2) / (n - f2), 1e-5f);
    EXPECT_NEAR(m[3][2], 2 * n * f2 / (n - f2), 1e-4f);
    unsetenv("QF_INTERPCLIP_ON");
}

} // namespace

namespace {

TEST_F(MatrixReplay, SoftLimitSoftensInPlaceOrAsksForLateSoftening) {
    setenv("QF_INTERPFALLBACK_DEG", "2", 1);
    // 4 degrees a tick (2 degrees off at alpha 0.5) against a soft limit of 2: g = 2 / 4 = 0.5.
    recordTick(cam(0));
    const M4 raw = cam(4), prev = cam(0);
    const M4 first = pass(raw, 0.5f, true);
    EXPECT_FLOAT_EQ(s_interp_inplace_req, 0.5f);
    EXPECT_FLOAT_EQ(s_interp_alpha, 0.75f); // 1 − (1 − 0.5) × 0.5
    EXPECT_FLOAT_EQ(first.m[0][2], prev.m[0][2] + (raw.m[0][2] - prev.m[0][2]) * 0.75f);
    EXPECT_EQ(s_interp_inplace_exact, 0);

    pass(raw, 0.5f, false);
    EXPECT_FLOAT_EQ(s_interp_clamp_req, 0.5f);
    EXPECT_FLOAT_EQ(s_interp_alpha, 0.5f);
    unsetenv("QF_INTERPFALLBACK_DEG");
}

} // namespace
