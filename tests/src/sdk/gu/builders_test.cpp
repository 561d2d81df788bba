// Matrix builders: expected elements worked out by hand for small cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "PR/gu.h"

namespace {

struct M4 {
    f32 v[4][4];
};

constexpr M4 kIdent = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

void expectNear(const f32 got[4][4], const M4& want, f32 tol, const std::string& what) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(got[i][j], want.v[i][j], tol) << what << " [" << i << "][" << j << "]";
        }
    }
}

// The fixed-point twin must hold the float builder's matrix.
void expectFixedMatches(Mtx* m, const f32 mf[4][4], const std::string& what) {
    f32 expected[4][4];
    std::memcpy(expected, mf, sizeof expected);
    Mtx want;
    guMtxF2L(expected, &want);
    EXPECT_EQ(std::memcmp(m, &want, sizeof want), 0) << what;
}

} // namespace

TEST(GuBuilders, TranslateAndScale) {
    f32 mf[4][4];
    guTranslateF(mf, 1.5f, -2.0f, 100.0f);
    expectNear(mf, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.5f, -2.0f, 100.0f, 1}}}, 0, "translate");
    Mtx m;
    guTranslate(&m, 1.5f, -2.0f, 100.0f);
    // Elements 12 and 13 (row 3): integer halves 1 and 0xFFFE, fractions 0x8000 and 0.
    EXPECT_EQ(static_cast<u32>(m.m[1][2]), 0x0001FFFEu);
    EXPECT_EQ(static_cast<u32>(m.m[3][2]), 0x80000000u);
    expectFixedMatches(&m, mf, "translate");

    guScaleF(mf, 2.0f, -0.5f, 3.0f);
    expectNear(mf, {{{2, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}}, 0, "scale");
    guScale(&m, 2.0f, -0.5f, 3.0f);
    expectFixedMatches(&m, mf, "scale");
}

TEST(GuBuilders, RotateTable) {
    struct Case {
        f32 a, x, y, z;
        M4 want;
    } cases[] = {
        // A positive quarter turn takes x to y about z, y to z about x, z to x about y.
        {90, 0, 0, 1, {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        {90, 1, 0, 0, {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}}},
        {90, 0, 1, 0, {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
        {-90, 0, 0, 1, {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        // The axis is normalised first.
        {180, 0, 0, 2, {{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        // A third of a turn about the diagonal cycles the axes.
        {120, 1, 1, 1, {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
        {0, 3, 4, 5, kIdent},
    };
    for (const Case& c : cases) {
        std::string what = "rotate " + std::to_string(c.a);
        f32 mf[4][4];
        guRotateF(mf, c.a, c.x, c.y, c.z);
        expectNear(mf, c.want, 1e-6f, what);
        Mtx m;
        guRotate(&m, c.a, c.x, c.y, c.z);
        expectFixedMatches(&m, mf, what);
    }
}

TEST(GuBuilders, AlignTable) {
    struct Case {
        f32 a, x, y, z;
        M4 want;
    } cases[] = {
        // Looking down -z without roll is no change.
        {0, 0, 0, -1, kIdent},
        {0, 0, 0, -7, kIdent},
        // Row 2 is the negated direction; row 0 the horizontal side vector, row 1 up.
        {0, 1, 0, 0, {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}}},
        // A roll of 90 degrees turns the side vector into the up vector.
        {90, 0, 0, -1, {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        // Pitched down 45 degrees: up leans forward.
        {0,
         0,
         -1,
         -1,
         {{{1, 0, 0, 0}, {0, 0.70710678f, -0.70710678f, 0}, {0, 0.70710678f, 0.70710678f, 0}, {0, 0, 0, 1}}}},
        // Straight up or down: the identity.
        {30, 0, 5, 0, kIdent},
        {30, 0, -1, 0, kIdent},
    };
    for (const Case& c : cases) {
        std::string what =
            "align " + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z);
        f32 mf[4][4];
        guAlignF(mf, c.a, c.x, c.y, c.z);
        expectNear(mf, c.want, 1e-6f, what);
        Mtx m;
        guAlign(&m, c.a, c.x, c.y, c.z);
        expectFixedMatches(&m, mf, what);
    }
}

TEST(GuBuilders, OrthoTable) {
    struct Case {
        f32 l, r, b, t, n, f, scale;
        M4 want;
    } cases[] = {
        {0,
         320,
         0,
         240,
         -1,
         1,
         1,
         {{{0.00625f, 0, 0, 0}, {0, 2.0f / 240, 0, 0}, {0, 0, -1, 0}, {-1, -1, 0, 1}}}},
        {-2, 2, -1, 1, 1, 11, 1, {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.2f, 0}, {0, 0, -1.2f, 1}}}},
        // The scale applies to every element, the corner one included.
        {-2, 2, -1, 1, 1, 11, 2, {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -0.4f, 0}, {0, 0, -2.4f, 2}}}},
    };
    for (const Case& c : cases) {
        std::string what = "ortho " + std::to_string(c.r);
        f32 mf[4][4];
        guOrthoF(mf, c.l, c.r, c.b, c.t, c.n, c.f, c.scale);
        expectNear(mf, c.want, 1e-6f, what);
        Mtx m;
        guOrtho(&m, c.l, c.r, c.b, c.t, c.n, c.f, c.scale);
        expectFixedMatches(&m, mf, what);
    }
}

TEST(GuBuilders, PerspectiveTable) {
    struct Case {
        f32 fovy, aspect, n, f, scale;
        M4 want;
        u16 norm;
    } cases[] = {
        // 90 degrees: cot 1.
        {90, 2, 1, 3, 1, {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -1}, {0, 0, -3, 0}}}, 32768},
        // 60 degrees: cot sqrt(3); scale 2 everywhere.
        {60,
         1,
         10,
         1000,
         2,
         {{{3.4641016f, 0, 0, 0}, {0, 3.4641016f, 0, 0}, {0, 0, -2.0404040f, -2}, {0, 0, -40.404040f, 0}}},
         129}, // 131072 / 1010 = 129.77
        {90, 1, 1, 1.5f, 1, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -5, -1}, {0, 0, -6, 0}}}, 52428},
        // near + far at most 2: the largest normalisation.
        {90, 1, 1, 1, 1, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, INFINITY, -1}, {0, 0, INFINITY, 0}}}, 0xFFFF},
        {90, 1, 0.5f, 1.5f, 1, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -1}, {0, 0, -1.5f, 0}}}, 0xFFFF},
        // A huge far plane still gives at least 1.
        {90, 1, 1, 200000, 1, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.00001f, -1}, {0, 0, -2.00001f, 0}}}, 1},
    };
    for (const Case& c : cases) {
        std::string what = "perspective " + std::to_string(c.n) + ".." + std::to_string(c.f);
        f32 mf[4][4];
        u16 norm = 0;
        guPerspectiveF(mf, &norm, c.fovy, c.aspect, c.n, c.f, c.scale);
        EXPECT_EQ(norm, c.norm) << what;
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                f32 want = c.want.v[i][j];
                if (std::isinf(want)) {
                    EXPECT_TRUE(std::isinf(mf[i][j])) << what << " [" << i << "][" << j << "]";
                } else {
                    EXPECT_NEAR(mf[i][j], want, 2e-6f * std::max(1.0f, std::fabs(want)))
                        << what << " [" << i << "][" << j << "]";
                }
            }
        }
        Mtx m;
        u16 norm2 = 0;
        guPerspective(&m, &norm2, c.fovy, c.aspect, c.n, c.f, c.scale);
        EXPECT_EQ(norm2, c.norm) << what;
        expectFixedMatches(&m, mf, what);
        // No normalisation wanted: the same matrix.
        f32 bare[4][4];
        guPerspectiveF(bare, nullptr, c.fovy, c.aspect, c.n, c.f, c.scale);
        EXPECT_EQ(memcmp(bare, mf, sizeof mf), 0) << what;
    }
}

TEST(GuBuilders, LookAtTable) {
    struct Case {
        f32 eye[3], at[3], up[3];
        M4 want;
    } cases[] = {
        {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, kIdent},
        // Only the translation row changes with the eye.
        {{1, 2, 3}, {1, 2, -7}, {0, 1, 0}, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}}}},
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -5, 1}}}},
        // The up vector need not be perpendicular or of unit length.
        {{0, 0, 0}, {0, 0, -1}, {0, 3, 3}, kIdent},
        // Looking along +x: right is +z, a point ahead lands at negative z.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
        // Straight down with -z as up: right stays +x, the view's up is -z.
        {{0, 10, 0}, {0, 0, 0}, {0, 0, -1}, {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, -10, 1}}}},
    };
    for (const Case& c : cases) {
        std::string what = "lookat " + std::to_string(c.at[0]) + "," + std::to_string(c.at[1]) + "," +
                           std::to_string(c.at[2]);
        f32 mf[4][4];
        guLookAtF(mf, c.eye[0], c.eye[1], c.eye[2], c.at[0], c.at[1], c.at[2], c.up[0], c.up[1], c.up[2]);
        expectNear(mf, c.want, 1e-6f, what);
        Mtx m;
        guLookAt(&m, c.eye[0], c.eye[1], c.eye[2], c.at[0], c.at[1], c.at[2], c.up[0], c.up[1], c.up[2]);
        expectFixedMatches(&m, mf, what);
    }
}

TEST(GuBuilders, LookAtReflectTable) {
    struct Case {
        f32 at[3];
        s8 right[3], up[3];
    } cases[] = {
        {{0, 0, -1}, {127, 0, 0}, {0, 127, 0}},  // 1.0 stops at 127
        {{-1, 0, 0}, {0, 0, -128}, {0, 127, 0}}, // -1.0 fits as -128
        {{1, 0, -1}, {90, 0, 90}, {0, 127, 0}},  // 128 / sqrt 2 = 90.5, truncated
        {{0, -1, -1}, {127, 0, 0}, {0, 90, -90}},
    };
    for (const Case& c : cases) {
        std::string what = "reflect " + std::to_string(c.at[0]) + "," + std::to_string(c.at[1]);
        LookAt l;
        std::memset(&l, 0x5A, sizeof l);
        f32 mf[4][4];
        guLookAtReflectF(mf, &l, 0, 0, 0, c.at[0], c.at[1], c.at[2], 0, 1, 0);
        f32 plain[4][4];
        guLookAtF(plain, 0, 0, 0, c.at[0], c.at[1], c.at[2], 0, 1, 0);
        EXPECT_EQ(std::memcmp(mf, plain, sizeof plain), 0) << what;
        const Light_t& r = l.l[0].l;
        const Light_t& u = l.l[1].l;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(r.dir[k], c.right[k]) << what << " right " << k;
            EXPECT_EQ(u.dir[k], c.up[k]) << what << " up " << k;
            EXPECT_EQ(r.col[k], 0) << what;
            EXPECT_EQ(r.colc[k], 0) << what;
            EXPECT_EQ(u.col[k], k == 1 ? 0x80 : 0) << what;
            EXPECT_EQ(u.colc[k], k == 1 ? 0x80 : 0) << what;
        }

        LookAt l2;
        Mtx m;
        guLookAtReflect(&m, &l2, 0, 0, 0, c.at[0], c.at[1], c.at[2], 0, 1, 0);
        EXPECT_EQ(std::memcmp(&l2.l[0].l, &l.l[0].l, sizeof(Light_t)), 0) << what;
        EXPECT_EQ(std::memcmp(&l2.l[1].l, &l.l[1].l, sizeof(Light_t)), 0) << what;
        expectFixedMatches(&m, mf, what);
    }
}

TEST(GuBuilders, NormalizeTable) {
    struct Case {
        f32 in[3], out[3];
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, {0, 0, -1}},
        {{1e-15f, 0, 0}, {1, 0, 0}},
        {{2, 2, 1}, {2.0f / 3, 2.0f / 3, 1.0f / 3}},
        // No direction: left alone rather than turned into NaNs.
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        f32 x = c.in[0], y = c.in[1], z = c.in[2];
        guNormalize(&x, &y, &z);
        EXPECT_NEAR(x, c.out[0], 1e-6f) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_NEAR(y, c.out[1], 1e-6f) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_NEAR(z, c.out[2], 1e-6f) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    }
}
