// Float to 16.16 fixed-point matrices and back, and the identity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PR/gu.h"

namespace {

u32 word(const Mtx& m, int w) {
    return static_cast<u32>(m.m[w / 4][w % 4]);
}

// The element's 32-bit fixed-point value, read back from its two halves.
u32 fixedOf(const Mtx& m, int e) {
    int k = e / 2;
    u32 ip = word(m, k);
    u32 fp = word(m, 8 + k);
    return (e % 2 == 0) ? ((ip & 0xFFFF0000u) | (fp >> 16)) : ((ip << 16) | (fp & 0xFFFFu));
}

} // namespace

TEST(GuMtx, ElementConversionTable) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        f32 f;
        u32 fixed;
        f32 back;
    } cases[] = {
        {1.5f, 0x00018000, 1.5f},
        {-1.5f, 0xFFFE8000, -1.5f},
        {0.0f, 0, 0.0f},
        {1.0f / 65536.0f, 0x00000001, 1.0f / 65536.0f},
        {-1.0f / 65536.0f, 0xFFFFFFFF, -1.0f / 65536.0f},
        {0.7f / 65536.0f, 0, 0.0f}, // truncated toward zero
        {-0.7f / 65536.0f, 0, 0.0f},
        {-32768.0f, 0x80000000, -32768.0f},
        {32767.5f, 0x7FFF8000, 32767.5f},
        // Beyond the range the value saturates instead of flipping sign.
        {40000.0f, 0x7FFFFFFF, 32768.0f},
        {-40000.0f, 0x80000000, -32768.0f},
        {nan, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Put the value at every position to check where both halves land.
        for (int e = 0; e < 16; e++) {
            f32 mf[4][4] = {};
            mf[e / 4][e % 4] = c.f;
            Mtx m;
            guMtxF2L(mf, &m);
            for (int o = 0; o < 16; o++) {
                EXPECT_EQ(fixedOf(m, o), o == e ? c.fixed : 0u) << c.f << " at " << e << ", element " << o;
            }
            f32 back[4][4];
            guMtxL2F(back, &m);
            EXPECT_EQ(back[e / 4][e % 4], c.back) << c.f << " at " << e;
        }
    }
}

TEST(GuMtx, HalvesOfOnePair) {
    // Elements 0 and 1: 1.5 and -1.5.
    f32 mf[4][4] = {{1.5f, -1.5f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    Mtx m;
    guMtxF2L(mf, &m);
    EXPECT_EQ(word(m, 0), 0x0001FFFEu); // integer halves 1 and 0xFFFE
    EXPECT_EQ(word(m, 8), 0x80008000u); // fractions 0x8000 and 0x8000
}

TEST(GuMtx, RoundTripOfRepresentableValues) {
    f32 mf[4][4];
    for (int e = 0; e < 16; e++) {
        mf[e / 4][e % 4] = static_cast<f32>(e * 1237 - 9000) / 64.0f;
    }
    Mtx m;
    guMtxF2L(mf, &m);
    f32 back[4][4];
    guMtxL2F(back, &m);
    for (int e = 0; e < 16; e++) {
        EXPECT_EQ(back[e / 4][e % 4], mf[e / 4][e % 4]) << e;
    }
}

TEST(GuMtx, Identity) {
    f32 mf[4][4];
    for (auto& row : mf) {
        for (f32& v : row) {
            v = 5.0f;
        }
    }
    guMtxIdentF(mf);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(mf[i][j], i == j ? 1.0f : 0.0f);
        }
    }
    Mtx m;
    guMtxIdent(&m);
    // Integer halves: 1 in the high half of words 0 and 5, the low half of words 2 and 7.
    const u32 want[16] = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int w = 0; w < 16; w++) {
        EXPECT_EQ(word(m, w), want[w]) << w;
    }
}
