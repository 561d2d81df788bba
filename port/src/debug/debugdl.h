#pragma once
// The few display-list commands the debug overlays write, widened to 16-byte records.
#include <cstdint>

#include "PR/gbi_types.h"
#include "types.h"

namespace debugdl {

constexpr u8 OP_DL = 0x06; // call (pushes the return) a list at a full address
constexpr u8 OP_ENDDL = 0xB8;
constexpr u8 OP_RDPHALF_2 = 0xB3; // texture steps dsdx << 16 | dtdy, s5.10
constexpr u8 OP_RDPHALF_1 = 0xB4; // texture start s << 16 | t, s10.5
constexpr u8 OP_TEXRECT = 0xE4;   // lower right in w0, tile and upper left in w1, 10.2
constexpr u8 OP_RDPPIPESYNC = 0xE7;
constexpr u8 OP_FILLRECT = 0xF6;
constexpr u8 OP_SETFILLCOLOR = 0xF7;
constexpr u8 OP_SETPRIMCOLOR = 0xFA;
constexpr u8 OP_SETENVCOLOR = 0xFB;

inline Gfx_le* put(Gfx_le* g, u8 op, u32 low24, u64 w1) {
    g->w0 = static_cast<u64>(static_cast<u32>(op) << 24 | (low24 & 0xFFFFFFu));
    g->w1 = w1;
    return g + 1;
}

inline Gfx_le* call(Gfx_le* g, const void* list) {
    return put(g, OP_DL, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(list)));
}

inline u8 opcode(const Gfx_le& g) {
    return static_cast<u8>(g.w0 >> 24);
}

// A texture rectangle of whole pixels from (x, y) to (x + w, y + h), texture start (s, t) in
// texels and unit steps: three commands.
inline Gfx_le* texRect(Gfx_le* g, u32 x, u32 y, u32 w, u32 h, u32 s, u32 t) {
    g = put(g, OP_TEXRECT, ((x + w) * 4 & 0xFFF) << 12 | ((y + h) * 4 & 0xFFF),
            (x * 4 & 0xFFF) << 12 | (y * 4 & 0xFFF));
    g = put(g, OP_RDPHALF_1, 0, (s << 5 & 0xFFFF) << 16 | (t << 5 & 0xFFFF));
    return put(g, OP_RDPHALF_2, 0, 0x0400u << 16 | 0x0400u);
}

} // namespace debugdl
