// The game's table arc cosine, arc sine and atan2, and its ceiling and floor.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "game/math/trig.h"

namespace {

// A result in the 16-bit unit, as radians.
double units(int u) {
    return u * M_PI / 65535.0;
}

const f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

} // namespace

TEST(AcosTables, EntriesAreRoundedArcCosinesOfTheirSamplePoints) {
    struct Table {
        const u16* t;
        int read; // entries that are samples; the rest must be 0
        int size;
        int base, step;
    } tables[] = {
        {table_1, 61, 62, 0, 512},
        {table_2, 64, 64, 30720, 32},
        {table_3, 5, 6, 32736, 8},
    };
    for (const Table& tb : tables) {
        for (int i = 0; i < tb.size; i++) {
            int want = 0;
            if (i < tb.read) {
                // acos(0) is exactly 32767.5 units; halves go up.
                want = static_cast<int>(
                    std::floor(std::acos((tb.base + tb.step * i) / 32768.0) * 65535.0 / M_PI + 0.5));
            }
            EXPECT_EQ(tb.t[i], want) << tb.base << " entry " << i;
        }
    }
    EXPECT_EQ(table_1[0], 32768);
    EXPECT_EQ(table_1[60], 7414);
    EXPECT_EQ(table_2[0], 7414);
    EXPECT_EQ(table_2[63], 922);
    const u16 last[6] = {922, 798, 652, 461, 0, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(table_3[i], last[i]) << i;
    }
}

// Worked by hand from the interpolation: d = |x| - base, i = d >> shift,
// f = ((d & mask) * (t[i] - t[i+1])) >> shift.
TEST(Acos16, InterpolatesEachTableAndMirrorsNegatives) {
    struct Case {
        s16 x;
        u16 acos;
        s16 asin;
    } cases[] = {
        {0, 32768, -1},          // table_1[0]; the arc sine of 0 comes out one unit low
        {512, 32442, 325},       // exactly on table_1[1]
        {256, 32605, 162},       // half way: f = (256 * 326) >> 9 = 163
        {-256, 32930, -163},     // 163 - 32768 + 65535
        {30719, 7416, 25351},    // last table_1 step: f = (511 * 886) >> 9 = 884
        {30720, 7414, 25353},    // first table_2 entry
        {32735, 934, 31833},     // last table_2 step: f = (31 * 382) >> 5 = 370
        {32736, 922, 31845},     // first table_3 entry
        {32767, 58, 32709},      // f = (7 * 461) >> 3 = 403
        {-32767, 65477, -32710}, // 65535 - 58
        {-32768, 65535, -32768}, // |x| = 32768 reads table_3's last pair, both 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::acos(c.x), c.acos) << c.x;
        EXPECT_EQ(game::asin(c.x), c.asin) << c.x;
    }
}

TEST(Acos16, EveryInputStaysCloseToTheTrueValue) {
    // Linear pieces under a curve that turns vertical at 1: the widest gap (about 114.5 units,
    // worked out separately) is next to +-32767.
    for (int x = -32768; x <= 32767; x++) {
        double c = std::max(-1.0, std::min(1.0, x / 32768.0));
        double want = std::acos(c) * 65535.0 / M_PI;
        ASSERT_NEAR(game::acos(static_cast<s16>(x)), want, 115.0) << x;
    }
}

TEST(AcosF, ClampsAndScalesToRadians) {
    struct Case {
        f32 in;
        int acosUnits;
        int asinUnits;
    } cases[] = {
        {1.0f, 58, 32709},      // 32767
        {2.0f, 58, 32709},      // clamps like 1
        {1e30f, 58, 32709},     //
        {-1.0f, 65477, -32710}, // -32767
        {-2.0f, 65477, -32710}, //
        {0.0f, 32768, -1},      //
        {0.5f, 21846, 10921},   // trunc(0.5 * 32767) = 16383: t1[31] 22219, f = (511 * 374) >> 9 = 373
        {-0.5f, 43689, -10922}, // 373 - 22219 + 65535
        {kNaN, 32768, -1},      // no place on the scale: counts as 0
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(game::acosf(c.in), units(c.acosUnits), 5e-7) << c.in;
        EXPECT_NEAR(game::asinf(c.in), units(c.asinUnits), 5e-7) << c.in;
    }
    EXPECT_EQ(game::acosf(2.0f), game::acosf(1.0f));
    // Within one table step of the true values.
    EXPECT_NEAR(game::acosf(0.0f), M_PI / 2, 32768 * M_PI / 65535 - M_PI / 2 + 1e-7);
    EXPECT_NEAR(game::acosf(0.5f), M_PI / 3, 1e-4);
}

TEST(Atan2F, AxesQuadrantsAndNegativeZero) {
    struct Case {
        f32 y, x;
        double want, tol;
    } cases[] = {
        {0.0f, -0.0f, 0.0, 0.0}, // -0.0 compares >= 0
        {0.0f, 1.0f, 0.0, 0.0},
        {-0.0f, 5.0f, 0.0, 0.0},
        {0.0f, -1.0f, M_PI, 1e-7},
        {1.0f, 0.0f, M_PI / 2, 1e-7},
        {-1.0f, 0.0f, 3 * M_PI / 2, 1e-6},
        {-1.0f, -0.0f, 3 * M_PI / 2, 1e-6},
        // 1/sqrt(2) * 32767 truncates to 23169: t1[45] 16501, f = (129 * 464) >> 9 = 116.
        {1.0f, 1.0f, M_PI / 2 - units(16385), 1e-6},
        {1.0f, -1.0f, units(49150), 1e-6},                      // y > x: acosf(-1/sqrt(2)) directly
        {-1.0f, -1.0f, M_PI - (M_PI / 2 - units(49150)), 1e-6}, // about 5pi/4
        {-1.0f, 1.0f, 2 * M_PI - (M_PI / 2 - units(16385)), 1e-6},
    };
    for (const Case& c : cases) {
        f32 a = game::atan2f(c.y, c.x);
        EXPECT_NEAR(a, c.want, c.tol) << c.y << ", " << c.x;
        EXPECT_FALSE(std::signbit(a)) << c.y << ", " << c.x;
    }
    EXPECT_NEAR(game::atan2f(-1.0f, -1.0f), 5 * M_PI / 4, 1e-4);
}

TEST(Atan2F, SweepStaysInRangeAndNearTheTrueAngle) {
    for (int i = 0; i < 3600; i++) {
        double ang = i * (2 * M_PI / 3600);
        for (double r : {1e-3, 1.0, 7.5, 4000.0}) {
            f32 y = static_cast<f32>(r * std::sin(ang));
            f32 x = static_cast<f32>(r * std::cos(ang));
            f32 a = game::atan2f(y, x);
            ASSERT_GE(a, 0.0f) << i;
            ASSERT_LT(a, static_cast<f32>(2 * M_PI)) << i;
            double want = std::atan2(static_cast<double>(y), static_cast<double>(x));
            if (want < 0) {
                want += 2 * M_PI;
            }
            double diff = std::fabs(a - want);
            diff = std::min(diff, 2 * M_PI - diff);
            // The tables' linear pieces are at most about 0.004 rad off (near acos(+-1)).
            ASSERT_LT(diff, 5e-3) << i << " r " << r;
        }
    }
}

TEST(Atan2F, NaNGivesAnAngleInRange) {
    for (f32 a : {game::atan2f(kNaN, 1.0f), game::atan2f(1.0f, kNaN), game::atan2f(kNaN, kNaN)}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, static_cast<f32>(2 * M_PI));
    }
}

TEST(CeilFloor, ThroughA32BitInteger) {
    struct Case {
        f32 in;
        s32 floor, ceil;
    } cases[] = {
        {1.5f, 1, 2},
        {-1.5f, -2, -1},
        {2.0f, 2, 2},
        {-2.0f, -2, -2},
        {0.25f, 0, 1},
        {-0.25f, -1, 0},
        {-0.0f, 0, 0},
        {16777216.0f, 16777216, 16777216},
        {1e10f, INT_MAX, INT_MAX}, // beyond the range: saturated, no wrap
        {-1e10f, INT_MIN, INT_MIN},
        {kNaN, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floorFloatToInt(c.in), c.floor) << c.in;
        EXPECT_EQ(ceilFloatToInt(c.in), c.ceil) << c.in;
        EXPECT_EQ(floorFloat(c.in), static_cast<f32>(c.floor)) << c.in;
        EXPECT_EQ(ceilFloat(c.in), static_cast<f32>(c.ceil)) << c.in;
    }
}

TEST(BendStretch, SquareRootOfOnePlusTangent) {
    EXPECT_EQ(modelGetBendStretchScale(0.0f), 1.0f);
    EXPECT_NEAR(modelGetBendStretchScale(static_cast<f32>(M_PI / 4)), std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(modelGetBendStretchScale(0.3f), std::sqrt(1 + std::tan(0.3)), 1e-6);
}
