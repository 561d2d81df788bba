#pragma once
// The animated water effect, shared by both programs' tests: the two lists as stored and as
// patched, a frame's advance (ticks at 60 Hz, the time step at 50 Hz) and its wrap, the level
// of detail byte, and the fragments a caller appends.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/stage/lv.h"
#include "game/stage/water.h"
#include "region.h"

namespace watertest {

using Words = std::vector<std::pair<u64, u64>>;

inline Words words(const Gfx_le* g, size_t n) {
    Words w;
    for (size_t i = 0; i < n; i++) {
        w.push_back({g[i].w0, g[i].w1});
    }
    return w;
}

inline void phases(f32 s1, f32 s2, f32 pulse) {
    g_WaterScroll1 = s1;
    g_WaterScroll2 = s2;
    g_WaterPulsePhase = pulse;
}

// One frame of 6 ticks whose time step reads 12 (so the two programs' sources differ).
inline void frame() {
    g_ClockTimer = 6;
    g_GlobalTimerDelta = 12.0f;
    sub_GAME_7F092E50();
}

// The lists with their patched commands as zero phases leave them.
inline void listsAtZeroPhases() {
    phases(0, 0, 0);
    g_ClockTimer = 0;
    g_GlobalTimerDelta = 0;
    sub_GAME_7F092E50();
    const Words tail = {
        {0xF2000000u, 0x00000000u}, {0xF205A096u, 0x01000000u}, {0xFA000080u, 0xFFFFFFFFu},
        {0xBA001102u, 0x00000000u}, {0xBA000C02u, 0x00002000u}, {0xFC272C04u, 0x1F1093FFu},
        {0xB900031Du, 0x0C192078u}, {0xBA001001u, 0x00000000u}, {0xBA001402u, 0x00100000u},
        {0xB7000000u, 0x00002000u}, {0xB8000000u, 0x00000000u},
    };
    Words l1508 = {{0xF5800800u, 0x00018060u}, {0xF5800800u, 0x01018060u}};
    Words l1511 = {{0xF5480400u, 0x00014050u}, {0xF5480400u, 0x01014050u}};
    l1508.insert(l1508.end(), tail.begin(), tail.end());
    l1511.insert(l1511.end(), tail.begin(), tail.end());
    EXPECT_EQ(words(MipMap2C_Something_Setup, kWaterListCommands), l1508);
    EXPECT_EQ(words(MipMap2C_Something2_Setup, kWaterListCommands), l1511);
}

// 60 Hz: 6 ticks give scrolls 1.5 and 0.6 and a phase of 0.24 (sin × 127 + 128 = 158.19).
// 50 Hz: a step of 12 gives 3, 1.2 and 0.48 (186.65).
inline void aFramePatchesBothLists(bool pal) {
    phases(0, 0, 0);
    frame();
    EXPECT_FLOAT_EQ(g_WaterScroll1, pal ? 3.0f : 1.5f);
    EXPECT_FLOAT_EQ(g_WaterScroll2, pal ? 1.2f : 0.6f);
    EXPECT_FLOAT_EQ(g_WaterPulsePhase, pal ? 0.48f : 0.24f);
    const u64 tile0 = pal ? 0xF2003001u : 0xF2001000u; // s1 << 12 | s2
    const u64 tile1 = pal ? 0xF205D097u : 0xF205B096u; // (s1 + 90) << 12 | (s2 + 150)
    const u64 lod = pal ? 0xFA0000BAu : 0xFA00009Eu;
    for (const Gfx_le* l : {MipMap2C_Something_Setup, MipMap2C_Something2_Setup}) {
        EXPECT_EQ(l[2].w0, tile0);
        EXPECT_EQ(l[2].w1, 0x00000000u);
        EXPECT_EQ(l[3].w0, tile1);
        EXPECT_EQ(l[3].w1, 0x01000000u);
        EXPECT_EQ(l[4].w0, lod);
        EXPECT_EQ(l[4].w1, 0xFFFFFFFFu);
    }
}

struct Wrap {
    f32 s1, s2, pulse;  // before
    f32 w1, w2, wpulse; // after one frame
};

inline void scrollsWrapOnce(const std::vector<Wrap>& cases) {
    for (const Wrap& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s1 << " " << c.s2 << " " << c.pulse);
        phases(c.s1, c.s2, c.pulse);
        frame();
        EXPECT_NEAR(g_WaterScroll1, c.w1, 1e-4);
        EXPECT_NEAR(g_WaterScroll2, c.w2, 1e-4);
        EXPECT_NEAR(g_WaterPulsePhase, c.wpulse, 1e-4);
    }
}

inline void lodStaysWithinOneTo255() {
    phases(0, 0, 0);
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.2f;
    u32 lo = 255, hi = 0;
    for (int i = 0; i < 400; i++) {
        sub_GAME_7F092E50();
        const u32 b = static_cast<u32>(MipMap2C_Something_Setup[4].w0 & 0xFF);
        ASSERT_GE(b, 1u) << i;
        ASSERT_LE(b, 255u) << i;
        ASSERT_EQ(MipMap2C_Something_Setup[4].w0, MipMap2C_Something2_Setup[4].w0);
        lo = b < lo ? b : lo;
        hi = b > hi ? b : hi;
    }
    EXPECT_LE(lo, 2u);
    EXPECT_GE(hi, 254u);
}

inline void fragments() {
    Gfx_le buf[16] = {};
    EXPECT_EQ(sub_GAME_7F09343C(buf, 1), buf + 1);
    EXPECT_EQ(buf[0].w0, 0x06000000u);
    EXPECT_EQ(buf[0].w1, static_cast<u64>(reinterpret_cast<uintptr_t>(MipMap2C_Something_Setup)));
    EXPECT_EQ(sub_GAME_7F09365C(buf, 1), buf + 1);
    EXPECT_EQ(buf[0].w1, static_cast<u64>(reinterpret_cast<uintptr_t>(MipMap2C_Something2_Setup)));

    // Inline at a phase of 0.24 (LOD 158), scrolls that do not reach the tiles.
    phases(100, 200, 0.24f);
    const Words tail = {
        {0xF2000000u, 0x00000000u}, {0xF205A096u, 0x01000000u}, {0xFA00009Eu, 0xFFFFFFFFu},
        {0xBA001102u, 0x00000000u}, {0xBA000C02u, 0x00002000u}, {0xFC272C04u, 0x1F1093FFu},
        {0xB900031Du, 0x0C192078u}, {0xBA001001u, 0x00000000u}, {0xBA001402u, 0x00100000u},
        {0xB7000000u, 0x00002000u},
    };
    Words w1508 = {{0xF5100800u, 0x00014050u}, {0xF5100800u, 0x01014050u}};
    Words w1511 = {{0xF5480400u, 0x00014050u}, {0xF5480400u, 0x01014050u}};
    w1508.insert(w1508.end(), tail.begin(), tail.end());
    w1511.insert(w1511.end(), tail.begin(), tail.end());
    EXPECT_EQ(sub_GAME_7F09343C(buf, 0), buf + kWaterInlineCommands);
    EXPECT_EQ(words(buf, kWaterInlineCommands), w1508);
    EXPECT_EQ(sub_GAME_7F09365C(buf, 0), buf + kWaterInlineCommands);
    EXPECT_EQ(words(buf, kWaterInlineCommands), w1511);
}

} // namespace watertest
