// Float to console fixed-point matrices: the split layout, the scale in force, and the plain
// 16.16 word forms. Each test runs in its own process, so the scale starts at 65536.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "game/math/matrix.h"

namespace {

u32 word(const Mtx& m, int w) {
    return static_cast<u32>((&m.m[0][0])[w]);
}

Mtx convert(Mtxf& f) {
    Mtx m;
    std::memset(&m, 0xAB, sizeof(m));
    matrix_4x4_f32_to_s32(f.m, m.m);
    return m;
}

Mtxf identity() {
    Mtxf f;
    matrix_4x4_set_identity(&f);
    return f;
}

} // namespace

TEST(MatrixFixed, IdentityAtThePlainScale) {
    Mtxf f = identity();
    Mtx m = convert(f);
    // Integer halves: elements 0, 5, 10, 15 are 1.0 = 0x00010000; element 2i in the upper half
    // of word i, element 2i + 1 in the lower half.
    const u32 want[16] = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int w = 0; w < 16; w++) {
        EXPECT_EQ(word(m, w), want[w]) << "word " << w;
    }
}

TEST(MatrixFixed, ScaleInForceLeavesTheFourthRowAlone) {
    matrix_4x4_7F058C4C(2.0f);
    EXPECT_EQ(D_80032310[0], 131072.0f);
    EXPECT_EQ(D_80032310[1], 65536.0f);
    Mtxf f = identity();
    f.m[3][0] = 0.5f; // translation x: row 0, scaled
    f.m[0][3] = 1.0f; // fourth row: not scaled
    Mtx m = convert(f);
    // e0 = 2.0, e3 = 1.0 (word 1 low), e5 = 2.0, e10 = 2.0, e12 = 1.0 (0.5 * 2), e15 = 1.0.
    const u32 want[16] = {0x00020000, 0x00000001, 0x00000002, 0, 0, 0x00020000, 0x00010000, 0x00000001,
                          0,          0,          0,          0, 0, 0,          0,          0};
    for (int w = 0; w < 16; w++) {
        EXPECT_EQ(word(m, w), want[w]) << "word " << w;
    }

    // The views that save the scale convert at 65536 until they restore it.
    matrix_4x4_7F058C64();
    EXPECT_EQ(D_80032310[0], 65536.0f);
    EXPECT_EQ(flt_CODE_bss_80075DA0, 131072.0f);
    Mtxf g = identity();
    EXPECT_EQ(word(convert(g), 0), 0x00010000u);
    matrix_4x4_7F058C88();
    EXPECT_EQ(D_80032310[0], 131072.0f);
    matrix_4x4_7F058C4C(1.0f);
    EXPECT_EQ(D_80032310[0], 65536.0f);
}

TEST(MatrixFixed, RestoreWithNothingSavedKeepsThePlainScale) {
    matrix_4x4_7F058C88();
    EXPECT_EQ(D_80032310[0], 65536.0f);
}

TEST(MatrixFixed, HalvesOfNegativesAndFractions) {
    Mtxf f;
    std::memset(&f, 0, sizeof(f));
    f.m[0][0] = -1.5f;  // 0xFFFE8000
    f.m[0][1] = 0.25f;  // 0x00004000
    f.m[0][2] = 3.0f;   // 0x00030000
    f.m[0][3] = -0.75f; // 0xFFFF4000
    Mtx m = convert(f);
    EXPECT_EQ(word(m, 0), 0xFFFE0000u);
    EXPECT_EQ(word(m, 8), 0x80004000u);
    EXPECT_EQ(word(m, 1), 0x0003FFFFu);
    EXPECT_EQ(word(m, 9), 0x00004000u);
}

TEST(MatrixFixed, TruncatesTowardZeroAndSaturates) {
    struct Case {
        f32 in;
        u32 want;
    } cases[] = {
        {0.75f / 65536.0f, 0},          // below one step
        {-0.75f / 65536.0f, 0},         // toward zero, not down to -1
        {-1.0f / 65536.0f, 0xFFFFFFFF}, // exactly one step
        {32767.99609375f, 0x7FFFFF00},  // the largest float below 32768
        {32768.0f, 0x7FFFFFFF},         // 2^31 does not fit: saturated
        {40000.0f, 0x7FFFFFFF},         // beyond the range: saturated
        {-40000.0f, 0x80000000},        //
        {std::numeric_limits<f32>::quiet_NaN(), 0},
        {std::numeric_limits<f32>::infinity(), 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        Mtxf f;
        std::memset(&f, 0, sizeof(f));
        f.m[1][1] = c.in; // element 5: lower half of word 2 and word 10
        Mtx fixed = convert(f);
        Mtx plain;
        sub_GAME_7F059334(&fixed, &plain);
        EXPECT_EQ(word(plain, 5), c.want) << c.in;
    }
}

TEST(MatrixFixed, HalvesReassembleToTheTruncatedValue) {
    std::mt19937 gen(2601);
    std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
    for (f32 factor : {1.0f, 0.25f, 3.0f}) {
        matrix_4x4_7F058C4C(factor);
        for (int n = 0; n < 200; n++) {
            Mtxf f;
            for (int e = 0; e < 16; e++) {
                (&f.m[0][0])[e] = u(gen);
            }
            Mtx fixed = convert(f), plain, back;
            sub_GAME_7F059334(&fixed, &plain);
            Mtxf again;
            sub_GAME_7F058E78(&fixed, &again);
            for (int e = 0; e < 16; e++) {
                f32 v = (&f.m[0][0])[e];
                double scale = (e % 4 == 3) ? 65536.0 : 65536.0 * factor;
                // The product in double is exact; rounding it to float is the float product.
                double want =
                    std::trunc(static_cast<double>(static_cast<f32>(static_cast<double>(v) * scale)));
                ASSERT_EQ(static_cast<s32>(word(plain, e)), static_cast<s32>(want)) << n << " e " << e;
                ASSERT_FLOAT_EQ((&again.m[0][0])[e], static_cast<f32>(want / scale)) << n << " e " << e;
            }
            sub_GAME_7F059244(&plain, &back);
            ASSERT_EQ(std::memcmp(&back, &fixed, sizeof(Mtx)), 0) << n;
        }
    }
}

TEST(MatrixFixed, PlainWordsAtTheFixedScale) {
    matrix_4x4_7F058C4C(4.0f); // does not apply to the plain forms
    Mtxf f;
    for (int e = 0; e < 16; e++) {
        (&f.m[0][0])[e] = static_cast<f32>(e) - 7.5f;
    }
    Mtx plain;
    matrix_4x4_7F059044(&f, &plain);
    for (int e = 0; e < 16; e++) {
        EXPECT_EQ(static_cast<s32>(word(plain, e)), (e * 2 - 15) * 32768) << e;
    }
    Mtxf back;
    matrix_4x4_7F05914C(&plain, &back);
    EXPECT_EQ(std::memcmp(&back, &f, sizeof(f)), 0);

    Mtxf untouched = f;
    matrix_4x4_7F059D30(&f);
    EXPECT_EQ(std::memcmp(&untouched, &f, sizeof(f)), 0);
}
