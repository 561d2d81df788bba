// Stand-in for the front end's speed-graph drawing helpers.
#include "game/menu/speedgraph_draw.h"

#include <cmath>

f32 g_SpeedGraphPenX = 0.0f;
s32 g_SpeedGraphPenRow = 0;

namespace {

constexpr s32 kLeft = 20;
constexpr s32 kTop = 180;
constexpr s32 kRowHeight = 28;
constexpr f32 kPixelsPerUnit = 21.9f; // one tick of the count clock per grid step

Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

Gfx_le* fillRect(Gfx_le* g, s32 x0, s32 y0, s32 x1, s32 y1, s32 r, s32 gr, s32 b) {
    const u32 c = static_cast<u32>((r >> 3) << 11 | (gr >> 3) << 6 | (b >> 3) << 1 | 1);
    g = put(g, 0xF7000000u, c << 16 | c);
    return put(g, 0xF6000000u | (static_cast<u32>(x1) & 0x3FF) << 14 | (static_cast<u32>(y1) & 0x3FF) << 2,
               (static_cast<u32>(x0) & 0x3FF) << 14 | (static_cast<u32>(y0) & 0x3FF) << 2);
}

} // namespace

Gfx_le* InitializeSpeedGraphDL(Gfx_le* list) {
    g_SpeedGraphPenX = 0.0f;
    g_SpeedGraphPenRow = 0;
    list = put(list, 0xE7000000u, 0);
    return put(list, 0xBA001402u, 0x00300000u); // fill mode
}

Gfx_le* DrawGraphBar(Gfx_le* list, f32 length, s32 r, s32 g, s32 b, s32 width, s32 height) {
    if (!(length > 0.0f)) {
        return list;
    }
    const s32 x0 = kLeft + static_cast<s32>(g_SpeedGraphPenX);
    const s32 x1 = kLeft + static_cast<s32>(g_SpeedGraphPenX + length * kPixelsPerUnit);
    const s32 y0 = kTop + g_SpeedGraphPenRow * kRowHeight + height;
    list = fillRect(list, x0, y0, x1 > x0 ? x1 : x0, y0 + width, r, g, b);
    UpdateGraphPosition(length);
    return list;
}

void UpdateGraphPosition(f32 length) {
    if (length > 0.0f) {
        g_SpeedGraphPenX += length * kPixelsPerUnit;
    }
}

void AlignGraphPosition(void) {
    g_SpeedGraphPenX = std::ceil(g_SpeedGraphPenX / 10.0f) * 10.0f;
}

Gfx_le* DrawVerticalLines(Gfx_le* list, s32 r, s32 g, s32 b) {
    for (s32 i = 0; i < 3; i++) {
        const s32 x = kLeft + static_cast<s32>(static_cast<f32>(i) * kPixelsPerUnit);
        list = fillRect(list, x, kTop, x, kTop + 3 * kRowHeight, r, g, b);
    }
    return list;
}
