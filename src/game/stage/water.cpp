// The animated water texture effect: phases, the patched lists and the inline fragments.
#include "game/stage/water.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "game/stage/lv.h"
#include "region.h"

// Each update advances three shared phases by the frame's time, then writes them into entries 2 to
// 4 of both command lists. Drawing either emits a call to one of those lists or writes the
// commands inline. The inline form takes only the pulse from the phases; its tile offsets are
// constants.
f32 g_WaterScroll1 = 0.0f;
f32 g_WaterScroll2 = 0.0f;
f32 g_WaterPulsePhase = 0.0f;

// Entry order matters: 2 to 4 are patched by index and 5 to 11 are copied inline.
Gfx_le MipMap2C_Something_Setup[kWaterListCommands] = {
    {0xF5800800u, 0x00018060u}, {0xF5800800u, 0x01018060u}, {0xF2002002u, 0x00000000u},
    {0xF2002002u, 0x01000000u}, {0xFA00000Fu, 0xFFFFFFFFu}, {0xBA001102u, 0x00000000u},
    {0xBA000C02u, 0x00002000u}, {0xFC272C04u, 0x1F1093FFu}, {0xB900031Du, 0x0C192078u},
    {0xBA001001u, 0x00000000u}, {0xBA001402u, 0x00100000u}, {0xB7000000u, 0x00002000u},
    {0xB8000000u, 0x00000000u},
};
Gfx_le MipMap2C_Something2_Setup[kWaterListCommands] = {
    {0xF5480400u, 0x00014050u}, {0xF5480400u, 0x01014050u}, {0xF2002002u, 0x00000000u},
    {0xF2002002u, 0x01000000u}, {0xFA00000Fu, 0xFFFFFFFFu}, {0xBA001102u, 0x00000000u},
    {0xBA000C02u, 0x00002000u}, {0xFC272C04u, 0x1F1093FFu}, {0xB900031Du, 0x0C192078u},
    {0xBA001001u, 0x00000000u}, {0xBA001402u, 0x00100000u}, {0xB7000000u, 0x00002000u},
    {0xB8000000u, 0x00000000u},
};

namespace {

constexpr f32 kTwoPi = 6.28318f;
constexpr u64 kDisplayListCall = 0x06000000u;

// Brings v back into [0, span) by one step either way.
f32 wrapOnce(f32 v, f32 span) {
    // One step is enough only while the change is smaller than the span: at 0.04 per tick the
    // pulse allows 157 ticks.
    if (v >= span) {
        return v - span;
    }
    if (v < 0.0f) {
        return v + span;
    }
    return v;
}

// Truncation held to the s32 range, for a time step out of all proportion.
s32 trunc32(f32 v) {
    // Converting a float beyond the s32 range is undefined. NaN fails both tests and gives the
    // lower bound.
    return v >= 2147483520.0f ? 2147483520 : v > -2147483520.0f ? static_cast<s32>(v) : -2147483520;
}

u32 lodFraction() {
    // Ranges from 1 to 255, with 128 at phase 0, so it fits the low byte.
    return static_cast<u32>(trunc32(std::sin(g_WaterPulsePhase) * 127.0f + 128.0f)) & 0xFF;
}

using gbi::put;

// Needs room for one command when calling, twelve when inline.
Gfx_le* fragment(Gfx_le* gdl, s32 call, Gfx_le* list, u32 tile0, u32 load0, u32 load1) {
    if (call != 0) {
        return put(gdl, kDisplayListCall, static_cast<u64>(reinterpret_cast<uintptr_t>(list)));
    }
    gdl = put(gdl, tile0, load0);
    gdl = put(gdl, tile0, load1);
    gdl = put(gdl, 0xF2000000u, 0x00000000u);
    // 0x05A and 0x096 are the 90 and 150 the update adds, here at scroll 0.
    gdl = put(gdl, 0xF205A096u, 0x01000000u);
    gdl = put(gdl, 0xFA000000u | lodFraction(), 0xFFFFFFFFu);
    // Entry 12 ends a list, so it is left out and the caller can go on writing.
    for (s32 i = 5; i <= 11; i++) {
        *gdl++ = list[i];
    }
    return gdl;
}

} // namespace

void sub_GAME_7F092E50(void) {
    // 1
    const f32 t = g_region.pal ? g_GlobalTimerDelta : static_cast<f32>(g_ClockTimer);
    g_WaterScroll1 = wrapOnce(g_WaterScroll1 + 0.25f * t, 256.0f);
    g_WaterScroll2 = wrapOnce(g_WaterScroll2 + 0.1f * t, 256.0f);
    g_WaterPulsePhase = wrapOnce(g_WaterPulsePhase + 0.04f * t, kTwoPi);
    // 2, 3
    const u32 s1 = static_cast<u32>(trunc32(g_WaterScroll1)), s2 = static_cast<u32>(trunc32(g_WaterScroll2));
    for (Gfx_le* list : {MipMap2C_Something_Setup, MipMap2C_Something2_Setup}) {
        list[2].w0 = (list[2].w0 & 0xFF000000u) | (s1 & 0xFFF) << 12 | (s2 & 0xFFF);
        // The offset sum wraps at 256 like the scrolls: 200 + 90 gives 34.
        list[3].w0 = (list[3].w0 & 0xFF000000u) | ((s1 + 90) & 0xFF) << 12 | ((s2 + 150) & 0xFF);
        list[4].w0 = (list[4].w0 & ~u64{0xFF}) | lodFraction();
    }
}

Gfx_le* sub_GAME_7F09343C(Gfx_le* gdl, s32 call) {
    return fragment(gdl, call, MipMap2C_Something_Setup, 0xF5100800u, 0x00014050u, 0x01014050u);
}

Gfx_le* sub_GAME_7F09365C(Gfx_le* gdl, s32 call) {
    return fragment(gdl, call, MipMap2C_Something2_Setup, 0xF5480400u, 0x00014050u, 0x01014050u);
}
