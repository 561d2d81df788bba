// The emulated screen: dirty cells into 4-bit texture tiles with FLASH and BRIGHT, and the
// commands that draw the tiles as texture rectangles through the palette.
#include "game/micro/micro_screen.h"

#include <array>
#include <cstring>

#include "game/micro/micro.h"

const u16 spec_palette[16] = {
    0x0001, 0x0021, 0x8001, 0x8021, 0x0401, 0x0421, 0x8401, 0x8421,
    0x0001, 0x003F, 0xF801, 0xF83F, 0x07C1, 0x07FF, 0xFFC1, 0xFFFF,
};
u8 D_8004ED08;
u8 D_8004ED04;

namespace {

constexpr u32 kTileBytes = 2048;
constexpr u32 kTileRowBytes = 32;

u32 bitmapOffset(u32 x, u32 y) {
    return ((y & 0xC0) << 5) + ((y & 7) << 8) + ((y & 0x38) << 2) + (x >> 3);
}

// Each bit of a bitmap byte as a nibble of ones, left pixel in the high nibble of byte 0.
constexpr std::array<std::array<u8, 4>, 256> nibbleMasks() {
    std::array<std::array<u8, 4>, 256> t{};
    for (u32 bits = 0; bits < 256; bits++) {
        for (u32 k = 0; k < 4; k++) {
            t[bits][k] = static_cast<u8>(((bits & (0x80u >> (2 * k))) ? 0xF0 : 0) |
                                         ((bits & (0x40u >> (2 * k))) ? 0x0F : 0));
        }
    }
    return t;
}
constexpr std::array<std::array<u8, 4>, 256> kNibbleMasks = nibbleMasks();

u64 hostAddress(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

void sub_GAME_7F0D28E0(u8* screen, s32 x, s32 y, u8* texel) {
    const u8 attr = screen[0x1800 + (y >> 3) * 32 + (x >> 3)];
    u8 ink = attr & 7;
    u8 paper = (attr >> 3) & 7;
    if ((attr & 0x80) && D_8004ED04 == 1) {
        const u8 t = ink;
        ink = paper;
        paper = t;
    }
    if (attr & 0x40) {
        ink += 8;
        paper += 8;
    }
    // A row's four texel bytes at once: the set bits pick the ink's nibbles, the others the paper's.
    const u32 inks = ink * 0x11111111u;
    const u32 papers = paper * 0x11111111u;
    const u8* line = screen + bitmapOffset(static_cast<u32>(x), static_cast<u32>(y));
    for (int row = 0; row < 8; row++, line += 256, texel += kTileRowBytes) {
        u32 mask;
        memcpy(&mask, kNibbleMasks[*line].data(), 4);
        const u32 out = (inks & mask) | (papers & ~mask);
        memcpy(texel, &out, 4);
    }
}

void sub_GAME_7F0D2A84(u8* screen, u8* alloc_ptr) {
    u8* dirty = ptr_300alloc;
    if ((D_8004ED08 + 1) % 25 == 0) {
        D_8004ED08 = 0;
        memset(dirty, 1, kMicroCells);
        D_8004ED04 = static_cast<u8>(1 - D_8004ED04);
    } else {
        D_8004ED08++;
    }
    // Eight cells of a row (one tile's width) are tested at once; most frames dirty only a few.
    for (int row = 0; row < 24; row++) {
        for (int tc = 0; tc < 4; tc++) {
            const u8* cells = dirty + row * 32 + tc * 8;
            u64 any;
            memcpy(&any, cells, 8);
            if (any == 0) {
                continue;
            }
            u8* tile = alloc_ptr + ((row >> 3) * 4 + tc) * kTileBytes + 8 * (row & 7) * kTileRowBytes;
            for (int c = 0; c < 8; c++) {
                if (cells[c]) {
                    sub_GAME_7F0D28E0(screen, (tc * 8 + c) * 8, row * 8, tile + 4 * c);
                }
            }
        }
    }
    memset(dirty, 0, kMicroCells);
}

u8 microScreenTexel(const u8* texture, s32 x, s32 y) {
    const u8* tile = texture + ((y / 64) * 4 + x / 64) * kTileBytes;
    const u8 b = tile[(y % 64) * kTileRowBytes + (x % 64) / 2];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
}

Gfx_le* micro_draw_screen(Gfx_le* gdl) {
    if (!microMachineBuilt()) {
        return gdl;
    }
    gdl = microGfxPut(gdl, kMicroG_RDPPIPESYNC << 24, 0);
    // The palette as a 16-entry RGBA16 look-up table in texture memory from 256.
    gdl = microGfxPut(gdl, (kMicroG_SETOTHERMODE_H << 24) | (14 << 8) | 2, 2u << 14);
    gdl = microGfxPut(gdl, (kMicroG_SETTIMG << 24) | (0u << 21) | (2u << 19), hostAddress(spec_palette));
    gdl = microGfxPut(gdl, (kMicroG_SETTILE << 24) | 256, 7ull << 24);
    gdl = microGfxPut(gdl, kMicroG_LOADTLUT << 24, (7ull << 24) | (15ull << 14));
    // No perspective correction, opaque surface, texel colour, point sampling, full scale.
    gdl = microGfxPut(gdl, (kMicroG_SETOTHERMODE_H << 24) | (19 << 8) | 1, 0);
    gdl = microGfxPut(gdl, (kMicroG_SETOTHERMODE_L << 24) | (3 << 8) | 29, 0x0F0A4000);
    gdl = microGfxPut(gdl, 0xFCFFFFFF, 0xFFFCF279);
    gdl = microGfxPut(gdl, (kMicroG_SETOTHERMODE_H << 24) | (12 << 8) | 2, 0);
    gdl = microGfxPut(gdl, (kMicroG_TEXTURE << 24) | 1, 0xFFFFFFFF);

    for (u32 tr = 0; tr < 3; tr++) {
        for (u32 tc = 0; tc < 4; tc++) {
            const u8* tile = ptr_6000alloc + tr * 8192 + tc * kTileBytes;
            gdl = microGfxPut(gdl, kMicroG_RDPPIPESYNC << 24, 0);
            gdl = microGfxPut(gdl, kMicroG_RDPTILESYNC << 24, 0);
            // The tile's 2,048 bytes as one block of 16-bit words into texture memory at 0.
            gdl = microGfxPut(gdl, (kMicroG_SETTIMG << 24) | (2u << 21) | (2u << 19), hostAddress(tile));
            gdl = microGfxPut(gdl, (kMicroG_SETTILE << 24) | (2u << 21) | (2u << 19),
                              (7ull << 24) | (2u << 18) | (2u << 8));
            gdl = microGfxPut(gdl, kMicroG_RDPLOADSYNC << 24, 0);
            gdl = microGfxPut(gdl, kMicroG_LOADBLOCK << 24, (7ull << 24) | (1023ull << 12) | 512);
            gdl = microGfxPut(gdl, kMicroG_RDPPIPESYNC << 24, 0);
            // 64x64 colour-indexed 4-bit texels, 32 bytes (4 words) a row, palette 0.
            gdl = microGfxPut(gdl, (kMicroG_SETTILE << 24) | (2u << 21) | (0u << 19) | (4u << 9),
                              (2u << 18) | (2u << 8));
            gdl = microGfxPut(gdl, kMicroG_SETTILESIZE << 24, (63ull << 2 << 12) | (63u << 2));
            // One texel per pixel from (0, 0), at (32 + 64 tc, 24 + 64 tr) in 10.2 fixed point.
            const u32 xl = (32 + 64 * tc) << 2, yl = (24 + 64 * tr) << 2;
            const u32 xh = (96 + 64 * tc) << 2, yh = (88 + 64 * tr) << 2;
            gdl = microGfxPut(gdl, (kMicroG_TEXRECT << 24) | (xh << 12) | yh, (xl << 12) | yl);
            gdl = microGfxPut(gdl, kMicroG_RDPHALF_1 << 24, 0);
            gdl = microGfxPut(gdl, kMicroG_RDPHALF_2 << 24, (1u << 10 << 16) | (1u << 10));
        }
    }
    return gdl;
}
