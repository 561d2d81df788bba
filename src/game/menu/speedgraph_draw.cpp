// Drawing for the debug speed graph.
#include "game/menu/speedgraph_draw.h"

#include <algorithm>

// Turns lengths in units into fill-mode rectangles appended to a display list, as bars laid end to
// end over rows that hold 10 units each. InitializeSpeedGraphDL must come first, since it sets the
// fill state and zeroes both shared positions. Bars and UpdateGraphPosition push
// gNextGraphPosition forward, while AlignGraphPosition also records it in gCurrentGraphPosition,
// the base for bars given by their end. DrawVerticalLines reads the running position, so it
// belongs after the bars.
f32 gNextGraphPosition = 0.0f;
f32 gCurrentGraphPosition = 0.0f;

namespace {

constexpr s32 kLeft = 50;
constexpr s32 kRight = 269;
constexpr s32 kRowPixels = 219; // 10 units of 21.9 pixels
constexpr s32 kTop = 18;
constexpr s32 kRowStep = 7;
constexpr s32 kLastRow = 2;

Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

Gfx_le* fillColour(Gfx_le* g, s32 r, s32 gr, s32 b) {
    // Fill mode writes 16-bit pixels two to a word, so the 5-5-5-1 colour is repeated in both
    // halves. Pure red (255, 0, 0) gives 0xF801 and the word 0xF801F801.
    const u32 c = static_cast<u32>((r & 0xFF) >> 3 << 11 | (gr & 0xFF) >> 3 << 6 | (b & 0xFF) >> 3 << 1 | 1);
    return put(g, 0xF7000000u, c << 16 | c);
}

// Corners inclusive, as fill mode draws them.
Gfx_le* fillRect(Gfx_le* g, s32 x0, s32 y0, s32 x1, s32 y1) {
    const auto field = [](s32 v) { return (static_cast<u32>(v) & 0x3FF) << 2; };
    return put(g, 0xF6000000u | field(x1) << 12 | field(y1), field(x0) << 12 | field(y0));
}

} // namespace

Gfx_le* InitializeSpeedGraphDL(Gfx_le* list) {
    gNextGraphPosition = 0.0f;
    gCurrentGraphPosition = 0.0f;
    list = put(list, 0xBA000C02u, 0);           // texture filter: point
    list = put(list, 0xBA000602u, 0xC0u);       // colour dither off
    list = put(list, 0xB6000000u, 0x1u);        // no z-buffer
    list = put(list, 0xE7000000u, 0);           // pipe sync
    list = put(list, 0xBA001301u, 0);           // no texture perspective
    list = put(list, 0xBA001402u, 0x00300000u); // fill cycle
    list = put(list, 0xB900031Du, 0x0F0A4000u); // opaque surface in both cycles
    return put(list, 0xBA001701u, 0x00800000u); // one primitive
}

Gfx_le* DrawGraphBar(Gfx_le* list, f32 length, s32 r, s32 g, s32 b, s32 thickness, s32 rowOffset) {
    if (!(length > 0.0f)) {
        return list;
    }
    const f32 s = gNextGraphPosition;
    const f32 e = s + length;
    list = fillColour(list, r, g, b);
    const s32 first = static_cast<s32>(s / 10.0f);
    const s32 last = std::min(static_cast<s32>(e / 10.0f), kLastRow);
    const s32 startPx = static_cast<s32>(s * 219.0f / 10.0f);
    const s32 endPx = static_cast<s32>(e * 219.0f / 10.0f);
    // A bar from 8 to 13 has startPx 175 and endPx 284, so row 0 gets x 225 to 269 and row 1 gets
    // x 50 to 115. Rows past the third draw nothing, yet the position still moves on.
    for (s32 k = first; k <= last; k++) {
        const s32 x0 = std::max(kLeft + startPx - kRowPixels * k, kLeft);
        const s32 x1 = std::min(kLeft + endPx - kRowPixels * k, kRight);
        if (x0 <= x1) {
            const s32 y = kTop + rowOffset + kRowStep * k;
            list = fillRect(list, x0, y, x1, y + thickness - 1);
        }
    }
    gNextGraphPosition = e;
    return list;
}

Gfx_le* DrawGraphBarWithSimpleOffset(Gfx_le* list, f32 length, s32 r, s32 g, s32 b) {
    return DrawGraphBar(list, length, r, g, b, 2, 1);
}

Gfx_le* DrawGraphBarWithOffset(Gfx_le* list, f32 length, s32 r, s32 g, s32 b, s32 thickness, s32 rowOffset) {
    // With the alignment at 10, the position at 14 and a length of 6, only the 2 units from 14 to
    // 16 are drawn. A target already passed leaves the position alone.
    const f32 rest = length + gCurrentGraphPosition - gNextGraphPosition;
    if (!(rest > 0.0f)) {
        return list;
    }
    return DrawGraphBar(list, rest, r, g, b, thickness, rowOffset);
}

Gfx_le* DrawAdjustedGraphBar(Gfx_le* list, f32 length, s32 r, s32 g, s32 b) {
    return DrawGraphBarWithOffset(list, length, r, g, b, 2, 1);
}

void UpdateGraphPosition(f32 delta) {
    if (delta > 0.0f) {
        gNextGraphPosition += delta;
    }
}

void AlignGraphPosition(void) {
    // A position of 14 moves to 20, and one exactly at 20 moves on to 30.
    const f32 next = 10.0f * static_cast<f32>(static_cast<s32>(gNextGraphPosition / 10.0f)) + 10.0f;
    gNextGraphPosition = next;
    gCurrentGraphPosition = next;
}

Gfx_le* DrawVerticalLines(Gfx_le* list, s32 r, s32 g, s32 b) {
    list = fillColour(list, r, g, b);
    const s32 rows = static_cast<s32>(gNextGraphPosition / 10.0f);
    if (rows < 0) {
        return list;
    }
    for (s32 k = 0; k <= std::min(rows, kLastRow); k++) {
        for (s32 i = 0; i <= 10; i++) {
            const s32 x = kLeft + i * kRowPixels / 10;
            list = fillRect(list, x, kTop + kRowStep * k, x, kTop + 3 + kRowStep * k);
        }
    }
    return list;
}
