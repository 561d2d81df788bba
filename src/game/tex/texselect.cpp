// Texture selection and the render-mode prefix.
#include "game/tex/texselect.h"

#include <cstdint>
#include <cstring>

#include "cart/romdata.h"
#include "game/tex/texgdl.h"
#include "game/tex/texpool.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"

namespace {

// Builds the display-list commands for drawing with one image, two 32-bit words at a time.
// texSelect turns the image's index into a texel address, looks up the pool record by the number
// stored in front of the texels, and writes one of three sequences: untextured, several levels, or
// a single tile. The helpers take the write position and return the advanced one, so the result
// must be carried on each time. The size functions at the end share levelSum and divUp with that
// path.
constexpr u32 kPipeSync = 0xE7000000;
constexpr u32 kLoadSync = 0xE6000000;

Gfx_le* emit(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// Kinds 3 and 4 only tell zmode 0 from the rest, while the others have a third variant for zmode 2
// and up.
u32 renderMode(s32 kind, s32 zmode, bool twoCycles) {
    u32 one;
    u32 two;
    switch (kind) {
    case 3:
        one = zmode == 0 ? 0x553048 : 0x553078;
        two = zmode == 0 ? 0xC193048 : 0xC193078;
        break;
    case 4:
        one = zmode == 0 ? 0x504340 : 0x504B50;
        two = zmode == 0 ? 0xC184340 : 0xC184B50;
        break;
    case 2:
        one = zmode == 0 ? 0x5041C8 : zmode <= 1 ? 0x5049D8 : 0x504DD8;
        two = zmode == 0 ? 0xC1841C8 : zmode <= 1 ? 0xC1849D8 : 0xC184DD8;
        break;
    default:
        one = zmode == 0 ? 0x552048 : zmode <= 1 ? 0x552078 : 0x552D58;
        two = zmode == 0 ? 0xC192048 : zmode <= 1 ? 0xC192078 : 0xC192D58;
        break;
    }
    return twoCycles ? two : one;
}

// Formats not matched here, and format 2 with another lut value, write nothing, so the combiner
// already set in the list stays in force.
Gfx_le* combiner(Gfx_le* g, s32 format, s32 lut, bool several) {
    if (format == 0 || format == 3) {
        return several ? emit(g, 0xFC26A004, 0x1F1093FF) : emit(g, 0xFC121824, 0xFF33FFFF);
    }
    if (format == 2 && (lut == 2 || lut == 3)) {
        return emit(g, 0xFC121824, 0xFF33FFFF);
    }
    if (format == 4) {
        return several ? emit(g, 0xFC26A004, 0x1FFC93FC) : emit(g, 0xFC127E24, 0xFFFFF9FC);
    }
    return g;
}

// The level field is the highest level index, not a count. With levels 3 and zmode 2 the word is
// 0xBB021801; a zmode below 2 leaves bits 16-23 clear.
u32 textureEnable(s32 levels, s32 zmode) {
    return 0xBB000001u | static_cast<u32>(levels & 7) << 11 |
           (zmode >= 2 ? static_cast<u32>(zmode & 0xFF) << 16 : 0);
}

// A divisor of zero or less gives 0, which is what keeps a zero-width image from dividing by zero.
s32 divUp(s32 a, s32 b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

// Adds up all levels in load units, each row padded to whole words of four units. For 32x16, 3
// levels and 8 texels per word: 256 + 64 + 16 = 336. A level count below 1 is taken as 1, and a
// side stops halving at 1.
s32 levelSum(s32 w, s32 h, s32 levels, s32 texelsPerWord) {
    s32 sum = 0;
    for (s32 l = 0; l < (levels < 1 ? 1 : levels); l++) {
        sum += h * divUp(w, texelsPerWord) * 4;
        if (w >= 2) {
            w /= 2;
        }
        if (h >= 2) {
            h /= 2;
        }
    }
    return sum;
}

// Row length in 64-bit words of texture memory. Depth 3 divides by 4 like depth 2, because 32-bit
// texels are split over the two halves of that memory.
s32 lineFor(s32 depth, s32 w) {
    switch (depth) {
    case 3:
    case 2:
        return divUp(w, 4);
    case 1:
        return divUp(w, 8);
    default:
        return divUp(w, 16);
    }
}

// The texels behind a console address, or null when it does not name mapped memory with the
// pool's 8-byte header before it.
const u8* texelsAt(u32 address) {
    if (address < 8) {
        return nullptr;
    }
    const u8* p = static_cast<const u8*>(osPhysicalToVirtual(address));
    // Both ends are tested because texSelect reads the header at p - 8, which may lie on a
    // different page from the texels.
    if (!p || !portAddrIsMapped(p - 8) || !portAddrIsMapped(p)) {
        return nullptr;
    }
    return p;
}

Gfx_le* untextured(Gfx_le* g, s32 kind, s32 zmode) {
    texSetRenderMode(&g, kind, 1, zmode);
    g = emit(g, textureEnable(0, zmode), 0xFFFFFFFF);
    return emit(g, 0xFCFFFFFF, 0xFFFE793C);
}

} // namespace

// One test on numcycles picks both the cycle type and the render mode, so the two agree; any value
// but 1 means two cycles. The sync comes first so that primitives still being drawn finish under
// the old modes.
void texSetRenderMode(Gfx_le** gdlptr, s32 kind, s32 numcycles, s32 zbufferMode) {
    Gfx_le* g = *gdlptr;
    g = emit(g, kPipeSync, 0);
    g = emit(g, 0xBA001402, numcycles == 1 ? 0 : 0x100000);
    g = emit(g, 0xB900031D, renderMode(kind, zbufferMode, numcycles != 1));
    *gdlptr = g;
}

Gfx_le* texSelect(Gfx_le** gdlptr, sImageTableEntry* image, s32 kind, s32 zbufferMode, u32 ulst) {
    Gfx_le* g = *gdlptr;
    const u8* texels = nullptr;
    if (image) {
        // The index is a texture number until the first load and an address afterwards. texLoad
        // overwrites it in the record itself, so later calls skip this step.
        if (image->index < rommodTextureCap(TEX_VANILLA_CAP)) {
            texLoad(reinterpret_cast<s32*>(&image->index), nullptr);
        }
        texels = texelsAt(image->index);
    }
    if (!texels) {
        g = untextured(g, kind, zbufferMode);
        *gdlptr = g;
        return g;
    }
    s16 num;
    // The header in front of the texels starts with the 16-bit texture number. The lookup can
    // still return null, and then the format and depth come from the image record.
    memcpy(&num, texels - 8, sizeof num);
    tex* t = texFindInPool(num, nullptr);
    const s32 format = t ? t->gbiformat : image->format;
    const s32 depth = t ? t->depth : image->depth;
    const s32 lut = t ? t->lutmodeindex : 0;
    const bool explicitLods = t && t->hasExplicitLods;
    // Without a pool record a colour-indexed image loads a whole palette of its texel size.
    const s32 colours = t ? t->unk0a : (depth == 0 ? 15 : 255);
    const s32 n = image->level;
    const s32 w = image->width;
    const s32 h = image->height;
    // One value serves as both the s and the t origin, in quarter texels. With ulst 2 and width 32
    // the right edge is 2 + 31 * 4 = 126.
    const u32 ul = ulst & 0xFFF;
    const u32 tileSizeW0 = 0xF2000000u | ul << 12 | ul;
    const u32 fmt = static_cast<u32>(format & 7) << 21;

    auto palette = [&](Gfx_le* q, s32 count) {
        if (format != 2) {
            return emit(q, 0xBA000E02, 0);
        }
        // The palette follows the texels, so it starts at unit count. The image was set one texel
        // wide, so tt + s is the offset, and splitting it keeps each coordinate within 10 bits:
        // count 1024 with colours 255 gives tt 768, s 256 and a last s of 511. This relies on the
        // 0xFD command written earlier.
        const s32 tt = (1023 - colours < count) ? 1023 - colours : 0;
        const s32 s = count - tt;
        q = emit(q, 0xF5000100, 0x07000000);
        q = emit(q, kLoadSync, 0);
        q = emit(q,
                 0xF0000000u | static_cast<u32>((s << 2) & 0xFFF) << 12 | static_cast<u32>((tt << 2) & 0xFFF),
                 0x07000000u | static_cast<u32>(((s + colours) << 2) & 0xFFF) << 12 |
                     static_cast<u32>((tt << 2) & 0xFFF));
        q = emit(q, kPipeSync, 0);
        return emit(q, 0xBA000E02, static_cast<u32>(lut) << 14);
    };

    if (n >= 1) {
        // Texels of 16 bits or fewer are loaded as 16-bit units whatever their real depth; the
        // tile commands below give the real one. For depth 3 the count is in 32-bit texels.
        const u32 loadsize = depth == 3 ? 3 : 2;
        s32 count;
        if (explicitLods) {
            s32 ls;
            texGetDepthAndSize(t, &ls, &count);
        } else {
            switch (depth) {
            case 0:
                count = sub_GAME_7F0767D8(w, h, n);
                break;
            case 1:
                count = sub_GAME_7F076848(w, h, n);
                break;
            case 2:
                count = sub_GAME_7F0768B8(w, h, n);
                break;
            default:
                count = sub_GAME_7F076928(w, h, n);
                break;
            }
        }
        texSetRenderMode(&g, kind, 2, zbufferMode);
        g = emit(g, 0xBA001001, 0x10000);
        g = emit(g, textureEnable(n - 1, zbufferMode), 0xFFFFFFFF);
        g = combiner(g, format, lut, true);
        g = emit(g, 0xFD000000u | fmt | loadsize << 19, image->index);
        g = emit(g, 0xF5000000u | fmt | loadsize << 19, 0x07000000);
        g = emit(g, kLoadSync, 0);
        // The field holds the last index, so the cap of 2048 units becomes 2047 and fits 12 bits.
        // The palette below still gets the uncapped count, as it lies after all the texels in
        // memory.
        g = emit(g, 0xF3000000,
                 0x07000000u | static_cast<u32>(((count < 2048 ? count : 2048) - 1) & 0xFFF) << 12);
        g = emit(g, kPipeSync, 0);
        g = palette(g, count);
        s32 lw = w;
        s32 lh = h;
        // Offset in 64-bit words of the level's first row. A 32x16 level of depth 1 takes 16 * 4
        // words, so the next level starts at 64.
        u32 address = 0;
        // Eight tiles: an image record asking for more levels gets eight.
        for (s32 L = 0; L < n && L < 8; L++) {
            const s32 line = lineFor(depth, lw);
            const u32 l = static_cast<u32>(L);
            // The level number is also the shift for s and t, so coordinates made for level 0
            // address each smaller level correctly.
            g = emit(g,
                     0xF5000000u | fmt | static_cast<u32>(depth & 3) << 19 |
                         static_cast<u32>(line & 0x1FF) << 9 | (address & 0x1FF),
                     l << 24 | static_cast<u32>(image->flagsT & 3) << 18 |
                         static_cast<u32>(is_less_than_certain_power_of_2(lh)) << 14 | l << 10 |
                         static_cast<u32>(image->flagsS & 3) << 8 |
                         static_cast<u32>(is_less_than_certain_power_of_2(lw)) << 4 | l);
            g = emit(g, tileSizeW0,
                     l << 24 | ((ul + static_cast<u32>(lw - 1) * 4) & 0xFFF) << 12 |
                         ((ul + static_cast<u32>(lh - 1) * 4) & 0xFFF));
            address += static_cast<u32>(lh * line);
            if (explicitLods) {
                lw = texGetWidthAtLod(t, L + 1);
                lh = texGetHeightAtLod(t, L + 1);
            } else {
                // This halving must match levelSum, or the tile offsets would drift from the block
                // that was loaded.
                lw = lw >= 2 ? lw / 2 : lw;
                lh = lh >= 2 ? lh / 2 : lh;
            }
        }
    } else {
        u32 loadsize = 2;
        s32 line = lineFor(depth, w);
        // The step is the fraction of a row that each 64-bit word advances, in 1/2048ths, rounded
        // up: width 64 at depth 1 has 8 words, so 256. A 32-bit row holds twice as many words as
        // line says, hence 1024 below.
        s32 step = divUp(2048, line);
        if (depth == 3) {
            loadsize = 3;
            step = divUp(1024, line);
        } else if (depth > 3) {
            loadsize = 0;
            line = 0;
            step = 0;
        }
        const s32 count = h * line * 4;
        texSetRenderMode(&g, kind, 1, zbufferMode);
        g = emit(g, textureEnable(0, zbufferMode), 0xFFFFFFFF);
        g = emit(g, 0xBA001001, 0);
        g = combiner(g, format, lut, false);
        g = emit(g, 0xFD000000u | fmt | loadsize << 19, image->index);
        g = emit(g, 0xF5000000u | fmt | loadsize << 19,
                 0x07000000u | static_cast<u32>(image->flagsT & 3) << 18 |
                     static_cast<u32>(image->flagsS & 3) << 8);
        g = emit(g, kLoadSync, 0);
        // The lower bound of 1 keeps an empty image from wrapping to 0xFFF when 1 is subtracted.
        // This name hides the texel pointer declared above.
        const s32 texels = count < 1 ? 1 : (count < 2048 ? count : 2048);
        g = emit(g, 0xF3000000,
                 0x07000000u | static_cast<u32>((texels - 1) & 0xFFF) << 12 | static_cast<u32>(step & 0xFFF));
        g = emit(g, kPipeSync, 0);
        g = palette(g, count);
        g = emit(g,
                 0xF5000000u | fmt | static_cast<u32>(depth & 3) << 19 | static_cast<u32>(line & 0x1FF) << 9,
                 static_cast<u32>(image->flagsT & 3) << 18 |
                     static_cast<u32>(is_less_than_certain_power_of_2(h)) << 14 |
                     static_cast<u32>(image->flagsS & 3) << 8 |
                     static_cast<u32>(is_less_than_certain_power_of_2(w)) << 4);
        g = emit(g, tileSizeW0,
                 ((ul + static_cast<u32>(w) * 4 - 4) & 0xFFF) << 12 |
                     ((ul + static_cast<u32>(h) * 4 - 4) & 0xFFF));
    }
    *gdlptr = g;
    return g;
}

// Smallest exponent whose power of two reaches n, capped at 8: 32 gives 5, 33 gives 6, 300 gives
// 8. Below 2 the result is 0.
s32 is_less_than_certain_power_of_2(s32 n) {
    if (n < 2) {
        return 0;
    }
    s32 mask = 1;
    while (mask < 8 && (1 << mask) < n) {
        mask++;
    }
    return mask;
}

// Same step as divUp(2048, words per row) for 4-bit rows: width 20 is padded to 32, giving 1024. A
// padded width of 0 gives 0.
s32 ceil8000(s32 w) {
    return divUp(32768, (w + 15) & ~15);
}

s32 ceil4000(s32 w) {
    return divUp(16384, (w + 7) & ~7);
}

s32 ceil2000(s32 w) {
    return divUp(8192, (w + 3) & ~3);
}

s32 ceil1000(s32 w) {
    return divUp(4096, (w + 3) & ~3);
}

s32 sub_GAME_7F0767D8(s32 w, s32 h, s32 levels) {
    return levelSum(w, h, levels, 16);
}

s32 sub_GAME_7F076848(s32 w, s32 h, s32 levels) {
    return levelSum(w, h, levels, 8);
}

s32 sub_GAME_7F0768B8(s32 w, s32 h, s32 levels) {
    return levelSum(w, h, levels, 4);
}

// Same arithmetic as the 16-bit version, but the result counts 32-bit texels.
s32 sub_GAME_7F076928(s32 w, s32 h, s32 levels) {
    return levelSum(w, h, levels, 4);
}

void sub_GAME_7F077BB8(void) {}
