// The 16-bit table sine and cosine and the single-precision sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PR/gu.h"

TEST(GuSins, TableFollowsItsFormula) {
    const s16 first[] = {0, 50, 100, 150, 201, 251, 301, 352};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(sintable[i], first[i]) << i;
    }
    EXPECT_EQ(sintable[1023], 32767);
    for (int i = 0; i < 1024; i++) {
        EXPECT_EQ(sintable[i], static_cast<s16>(32767.0 * std::sin(i * M_PI / 2046.0))) << i;
        if (i > 0) {
            EXPECT_GE(sintable[i], sintable[i - 1]) << i;
        }
    }
}

TEST(GuSins, PointTable) {
    struct Case {
        u16 angle;
        s16 sine, cosine;
    } cases[] = {
        {0x0000, 0, 32767},
        {0x4000, 32767, 0},  // bit 14 mirrors index 0 to 1023
        {0x8000, 0, -32767}, // entry 0 with the sign bit
        {0xC000, -32767, 0},
        {0x000F, 0, 32767}, // the low four bits are dropped
        {0x0010, 50, 32766},
        {0x0020, 100, 32766},
        {0x3FF0, 32767, 0},
        {0x4010, 32766, -50},
        {0x8010, -50, -32766},
        {0xC010, -32766, 50},
        {0xFFFF, 0, 32767},
        // A table step is a little more than 16 angle units, so 45 degrees is not symmetric.
        {0x2000, 23187, 23151},
        {0x6000, 23151, -23187},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sins(c.angle), c.sine) << std::hex << c.angle;
        EXPECT_EQ(coss(c.angle), c.cosine) << std::hex << c.angle;
    }
}

TEST(GuSins, EveryAngleStaysCloseToTheSine) {
    // A table step is 16 angle units (about 50 near zero) and the table spans slightly less
    // than a quarter turn, so no angle is further than 52 from the true value.
    for (u32 a = 0; a < 0x10000; a++) {
        f64 s = 32767.0 * std::sin(2.0 * M_PI * a / 65536.0);
        f64 c = 32767.0 * std::cos(2.0 * M_PI * a / 65536.0);
        ASSERT_LE(std::fabs(sins(static_cast<u16>(a)) - s), 52.0) << a;
        ASSERT_LE(std::fabs(coss(static_cast<u16>(a)) - c), 52.0) << a;
    }
}

TEST(GuSinf, MatchesTheHostClosely) {
    for (int i = -100000; i <= 100000; i++) {
        f32 x = static_cast<f32>(i) * 0.001f;
        ASSERT_NEAR(__sinf(x), std::sin(static_cast<f64>(x)), 1e-7) << x;
        ASSERT_NEAR(__cosf(x), std::cos(static_cast<f64>(x)), 1e-7) << x;
        // Odd and even exactly: the reduction rounds halves away from zero.
        ASSERT_EQ(__sinf(-x), -__sinf(x)) << x;
        ASSERT_EQ(__cosf(-x), __cosf(x)) << x;
    }
}

TEST(GuSinf, SpecialArguments) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 denorm = std::numeric_limits<f32>::denorm_min();

    // Tiny arguments come back unchanged, sign of zero included.
    const f32 tiny[] = {1e-5f, -1e-5f, 2e-4f, 1e-30f, denorm, 0.0f};
    for (f32 x : tiny) {
        EXPECT_EQ(__sinf(x), x) << x;
        EXPECT_EQ(__cosf(x), 1.0f) << x;
    }
    EXPECT_TRUE(std::signbit(__sinf(-0.0f)));
    // cos x is 1 - x^2 / 2 to float precision: 1 for 0.000244 (x^2 / 2 below half the spacing
    // under 1, 2^-25), one step under 1 for 0.0002674 (3.6e-8, nearer 2^-24 than 0).
    EXPECT_EQ(__cosf(0.000244f), 1.0f);
    EXPECT_EQ(__cosf(-0.000244f), 1.0f);
    EXPECT_EQ(__cosf(0.0002674f), 1.0f - 0x1p-24f);
    EXPECT_EQ(__cosf(-0.0002674f), 1.0f - 0x1p-24f);

    EXPECT_TRUE(std::isnan(__sinf(nan)));
    EXPECT_TRUE(std::isnan(__cosf(nan)));

    // Very large magnitudes give 0; just below the cut the reduction is still exact.
    const f32 huge[] = {3e8f, -3e8f, 1e10f, inf, -inf};
    for (f32 x : huge) {
        EXPECT_EQ(__sinf(x), 0.0f) << x;
        EXPECT_EQ(__cosf(x), 0.0f) << x;
    }
    EXPECT_NEAR(__sinf(2.5e8f), std::sin(2.5e8), 1e-6);
    EXPECT_NEAR(__cosf(-2.5e8f), std::cos(2.5e8), 1e-6);

    EXPECT_NEAR(__sinf(static_cast<f32>(M_PI / 2)), 1.0f, 1e-7);
    EXPECT_NEAR(__cosf(static_cast<f32>(M_PI)), -1.0f, 1e-7);
}
