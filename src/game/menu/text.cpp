// 2D text and the two fonts.
#include "game/menu/text.h"

#include <algorithm>
#include <cstring>

#include "base/system.h"
#include "cart/romfixups.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "kernel/port_addr.h"
#include "region.h"

// Loads the two fonts from the cartridge and turns strings into display-list commands that draw
// textured glyphs. load_font_tables must run before the font pointers are used, and
// microcode_constructor sets the drawing state that textRender and textRenderOutlined rely on.
// Both renderers send the string through walkText, which moves the caller's pen and hands each
// glyph to the kerning, clipping, texture-load and rectangle steps. textMeasure adds up advances
// without drawing, and textWrap uses it to place line breaks. The spacing, orientation, indent and
// overlap settings are kept per thread.
font* ptrFontBankGothic = nullptr;
fontchar* ptrFontBankGothicChars = nullptr;
font* ptrFontZurichBold = nullptr;
fontchar* ptrFontZurichBoldChars = nullptr;

// Pixels taken off each glyph's advance, so a negative value spreads the text.
thread_local s32 text_spacing = 0;
thread_local s32 text_orientation = 0;
thread_local s32 text_wordwrap = 0;
// Pen step for a newline on a line where the pen has not moved; a negative value means the normal
// line height is used.
thread_local s32 overlap_correction = -1;
thread_local s32 g_JpnTextTlutNeedsLoad = 0;

// Entry i: level i mod 4 (palette 0) or i div 4 (palette 1); intensity and alpha alike.
u16 g_JpnTextPalette0[16] = {0x0000, 0x5555, 0xAAAA, 0xFFFF, 0x0000, 0x5555, 0xAAAA, 0xFFFF,
                             0x0000, 0x5555, 0xAAAA, 0xFFFF, 0x0000, 0x5555, 0xAAAA, 0xFFFF};
// One 4-bit image holds two 2-bit glyphs, and the palette picks which is seen. Texel 6 (binary
// 0110) shows 0xAAAA through palette 0 and 0x5555 through palette 1.
u16 g_JpnTextPalette1[16] = {0x0000, 0x0000, 0x0000, 0x0000, 0x5555, 0x5555, 0x5555, 0x5555,
                             0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// The order matters: load_font_tables assigns entry 0 to the Bank Gothic pointers and entry 1 to
// the Zurich Bold ones.
const FontRomEntry g_FontRomTable[2] = {
    {0x102E7110, 0x102DC830, 9392},  // Bank Gothic
    {0x102E95C0, 0x102DECE0, 13632}, // Zurich Bold
};

namespace {

constexpr fontchar kJpnGlyphDefaults = {0, 0, 12, 11, 0, 0, nullptr};
constexpr s32 kJpnLastCode = 967;
constexpr s32 kJpnLineHeight = 14;
// Limits on what a font record may hold, so that pen sums and the byte count of a glyph stay far
// from overflow.
constexpr s32 kGlyphSizeMax = 1023;
constexpr s32 kKerningMax = 1024;

// ---- display-list words ----
constexpr u32 kPipeSync = 0xE7000000;
constexpr u32 kTileSync = 0xE8000000;
constexpr u32 kLoadSync = 0xE6000000;
constexpr u32 kOtherModeH = 0xBA000000;
constexpr u32 kOtherModeL = 0xB9000000;
constexpr u32 kPrimColor = 0xFA000000;
constexpr u32 kRenderMode = kOtherModeL | 3 << 8 | 29;
constexpr u32 kModeXluSurf = 0x005041C8;   // anti-aliased translucent surface, both cycles
constexpr u32 kModeBlendFull = 0x00504240; // image read, full coverage, forced blend
constexpr u32 kCombineTextW0 = 0xFCFF97FF; // colour primitive, alpha texel 0 × primitive
constexpr u32 kCombineTextW1 = 0xFF2DFEFF;
constexpr u32 kCombinePrimW0 = 0xFCFFFFFF; // colour and alpha primitive
constexpr u32 kCombinePrimW1 = 0xFFFDF6FB;
constexpr u32 kFmtRgba = 0, kFmtCi = 2, kFmtI = 4;
constexpr u32 kSiz4 = 0, kSiz8 = 1, kSiz16 = 2;
constexpr u32 kClamp = 2;
constexpr u32 kTexRect = 0xE4000000, kTexRectFlip = 0xE5000000;
constexpr u32 kRdpHalf1 = 0xB4000000, kRdpHalf2 = 0xB3000000;

// The second word is 64 bits wide so that it can hold a host pointer as well as plain command
// bits.
Gfx_le* put(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

Gfx_le* otherModeH(Gfx_le* g, u32 shift, u32 len, u32 bits) {
    return put(g, kOtherModeH | shift << 8 | len, bits);
}

Gfx_le* textureImage(Gfx_le* g, u32 fmt, u32 siz, u64 addr) {
    return put(g, 0xFD000000 | fmt << 21 | siz << 19, addr);
}

Gfx_le* setTile(Gfx_le* g, u32 fmt, u32 siz, u32 line, u32 tmem, u32 tile, u32 palette, u32 cmt, u32 cms) {
    return put(g, 0xF5000000 | fmt << 21 | siz << 19 | (line & 0x1FF) << 9 | (tmem & 0x1FF),
               tile << 24 | (palette & 0xF) << 20 | cmt << 18 | cms << 8);
}

Gfx_le* loadBlock(Gfx_le* g, u32 tile, s32 lrs, u32 dxt) {
    // The field has 12 bits and one load takes at most 2048 texels. An empty glyph asks for -1,
    // which becomes 0 here instead of wrapping to a huge count.
    const u32 l = static_cast<u32>(std::clamp(lrs, 0, 2047));
    return put(g, 0xF3000000, tile << 24 | l << 12 | (dxt & 0xFFF));
}

Gfx_le* tileSize(Gfx_le* g, u32 tile, s32 lrs, s32 lrt) {
    const u32 s = static_cast<u32>(std::max(lrs, 0)) << 2 & 0xFFF;
    const u32 t = static_cast<u32>(std::max(lrt, 0)) << 2 & 0xFFF;
    return put(g, 0xF2000000, tile << 24 | s << 12 | t);
}

u32 fix102(s32 v) {
    // Screen coordinates carry two fraction bits. The mask keeps a negative or large value from
    // spilling into the neighbouring field of the command.
    return static_cast<u32>(v) * 4 & 0xFFF;
}

Gfx_le* texRect(Gfx_le* g, bool flip, s32 ulx, s32 uly, s32 lrx, s32 lry, s32 s, s32 t, s32 dsdx, s32 dtdy) {
    g = put(g, (flip ? kTexRectFlip : kTexRect) | fix102(lrx) << 12 | fix102(lry),
            fix102(ulx) << 12 | fix102(uly));
    // The two words after the rectangle carry the first texel (s and t with five fraction bits)
    // and the step per pixel (ten fraction bits), so 0x0400 means one texel per pixel.
    g = put(g, kRdpHalf1, (static_cast<u32>(s) & 0xFFFF) << 16 | (static_cast<u32>(t) & 0xFFFF));
    return put(g, kRdpHalf2, (static_cast<u32>(dsdx) & 0xFFFF) << 16 | (static_cast<u32>(dtdy) & 0xFFFF));
}

Gfx_le* fillRect(Gfx_le* g, s32 ulx, s32 uly, s32 lrx, s32 lry) {
    auto f = [](s32 v) { return (static_cast<u32>(v) & 0x3FF) << 2; };
    return put(g, 0xF6000000 | f(lrx) << 12 | f(lry), f(ulx) << 12 | f(uly));
}

u64 addrOf(const void* p) {
    return osVirtualToPhysical(p);
}

s32 rowWords(s32 width) {
    // Font pixels take one byte each and every row is padded to whole 8-byte words, so a width of
    // 13 takes 2 words, or 16 bytes.
    return (width + 7) / 8;
}

// ---- the walk ----

struct Walk {
    fontchar* chars;
    font* fnt;
    // The box is fixed where the pen stood when the text began. x0 is also the column each newline
    // returns to.
    s32 x0, y0, clipW, clipH;
    // Shifts only where glyphs are drawn and tested; neither the caller's pen nor the clip box
    // moves with it.
    s32 yOffset;
};

bool hasGlyph(u8 c) {
    return c >= 33 && c <= 126;
}

s32 kerningOf(const font* f, const fontchar* prev, const fontchar* cur) {
    const s32 a = prev->kerningindex, b = cur->kerningindex;
    // The table has one row per class of the left glyph and one column per class of the right one.
    // A class outside it counts as no kerning, so the read stays within the table.
    if (a < 0 || a >= FONT_KERNING_CLASSES || b < 0 || b >= FONT_KERNING_CLASSES) {
        return 0;
    }
    return f->kerning[a * FONT_KERNING_CLASSES + b];
}

s32 lineHeightOf(const fontchar* chars, s32 lineHeight) {
    // Zero asks for the font's own height, taken from the bottom of the '|' glyph.
    if (lineHeight == 0) {
        const fontchar& bar = chars['|' - 33];
        lineHeight = bar.height + bar.baseline;
    }
    // Japanese glyphs need taller lines, so even a height the caller chose, say 10, is raised to
    // 14 while the trigger is set.
    if (j_text_trigger && lineHeight < kJpnLineHeight) {
        lineHeight = kJpnLineHeight;
    }
    return lineHeight;
}

Gfx_le* loadFontGlyph(Gfx_le* g, const fontchar* c) {
    const s32 words = rowWords(c->width);
    // Both glyph loaders set the lookup mode themselves, because the glyph before may have been of
    // the other kind.
    g = otherModeH(g, 14, 2, 0); // texture LUT none
    g = textureImage(g, kFmtI, kSiz16, reinterpret_cast<uintptr_t>(c->pixeldata));
    g = setTile(g, kFmtI, kSiz16, 0, 0, 7, 0, 0, 0);
    g = put(g, kLoadSync, 0);
    // This is 2048 divided by the words in a row, rounded up: 2 words give 1024 and 3 give 683. A
    // glyph of zero width has no words, and the test avoids dividing by zero.
    const u32 dxt = words == 0 ? 2048 : static_cast<u32>((2048 + words - 1) / words);
    // The 8-bit pixels are loaded as 16-bit texels, two pixels each, through tile 7. Ten rows of 2
    // words make 80 texels, so the last index is 79. Tile 0 then describes the same memory as
    // 8-bit for drawing.
    g = loadBlock(g, 7, c->height * words * 8 / 2 - 1, dxt);
    g = put(g, kPipeSync, 0);
    g = setTile(g, kFmtI, kSiz8, static_cast<u32>(words), 0, 0, 0, 0, 0);
    return tileSize(g, 0, words * 8 - 1, c->height - 1);
}

Gfx_le* loadJpnGlyph(Gfx_le* g, const fontchar* c) {
    g = put(g, kPipeSync, 0);
    g = otherModeH(g, 14, 2, 0xC000); // texture LUT IA16
    // The renderers raise this flag for each string and the first Japanese glyph lowers it, so a
    // string without Japanese text loads no palettes and later glyphs reuse the loaded ones.
    if (g_JpnTextTlutNeedsLoad) {
        g_JpnTextTlutNeedsLoad = 0;
        const u16* pals[2] = {g_JpnTextPalette0, g_JpnTextPalette1};
        for (u32 i = 0; i < 2; i++) {
            g = textureImage(g, kFmtRgba, kSiz16, addrOf(pals[i]));
            g = put(g, kTileSync, 0);
            // The palettes go to the upper half of texture memory, 16 words apart, where a 4-bit
            // tile finds them as palettes 0 and 1.
            g = setTile(g, kFmtRgba, kSiz4, 0, 256 + 16 * i, 7, 0, 0, 0);
            g = put(g, kLoadSync, 0);
            g = put(g, 0xF0000000, 7u << 24 | 15u << 14);
            g = put(g, kPipeSync, 0);
        }
    }
    g = textureImage(g, kFmtCi, kSiz16, addrOf(c->pixeldata));
    g = setTile(g, kFmtCi, kSiz16, 0, 0, 7, 0, 0, 0);
    g = put(g, kLoadSync, 0);
    // A row is 16 texels of 4 bits, exactly one 8-byte word or four 16-bit texels, so 12 rows end
    // at index 47 and the row step is the full 2048.
    g = loadBlock(g, 7, 4 * c->height - 1, 2048);
    g = put(g, kPipeSync, 0);
    // The lowest bit of the index picks the palette, and with it which of the two glyphs in the
    // image appears.
    g = setTile(g, kFmtCi, kSiz4, 1, 0, 0, static_cast<u32>(c->index & 1), kClamp, kClamp);
    return tileSize(g, 0, 15, c->height - 1);
}

// Draws one copy of the loaded glyph with its pen at (x, Y), cut to the clip box's rows.
Gfx_le* drawGlyphQuad(Gfx_le* g, const Walk& w, const fontchar* c, s32 x, s32 Y) {
    if (x + c->width > w.x0 + w.clipW) {
        return g; // never cut at the right edge
    }
    const s32 top = Y + c->baseline;
    const s32 bottom = top + c->height;
    const s32 boxBottom = w.y0 + w.clipH;
    if (top < w.y0) {
        if (bottom >= w.y0) {
            // The hidden rows are skipped in the texture as well. With the box top at 20 and the
            // glyph top at 17, t starts at 3 << 5 = 96, the fourth row.
            g = texRect(g, false, x, w.y0, x + c->width, bottom, 0, (w.y0 - top) << 5, 0x0400, 0x0400);
        }
    } else if (bottom > boxBottom) {
        if (top <= boxBottom) {
            g = texRect(g, false, x, top, x + c->width, boxBottom, 0, 0, 0x0400, 0x0400);
        }
    } else if (text_orientation) {
        // Rotated text runs down the screen: the pen's x becomes the vertical position, and the
        // glyph's rows lie across. t starts at the last row and steps by 0xFC00, which is minus
        // one texel per pixel.
        g = texRect(g, true, Y - c->baseline - c->height, x, Y - c->baseline, x + c->width, 0,
                    (c->height - 1) << 5, 0x0400, 0xFC00);
    } else {
        g = texRect(g, false, x, top, x + c->width, bottom, 0, 0, 0x0400, 0x0400);
    }
    return g;
}

// The kerning step, the screen and clip tests and the texture load of one glyph; false when
// the glyph is skipped. The pen's advance past the glyph is the caller's.
bool glyphPrologue(Gfx_le** g, const Walk& w, const fontchar* c, const fontchar* prev, s32* x, s32 Y,
                   bool screenTestAlways) {
    *x += -text_spacing - kerningOf(w.fnt, prev, c) + 1;
    // The pen has already moved by spacing and kerning, even if the glyph is skipped below. A pen
    // at 100 with no spacing and a kerning of 2 is now at 99. Rotated text swaps the axes, so the
    // plain renderer leaves out this screen test for it.
    if (screenTestAlways || !text_orientation) {
        if (*x <= 0 || *x > viGetX() || Y + c->baseline > viGetY()) {
            return false;
        }
    }
    if (*x < w.x0 || *x > w.x0 + w.clipW || Y + c->baseline > w.y0 + w.clipH ||
        Y + c->baseline + c->height < w.y0) {
        return false;
    }
    if (c->pixeldata == nullptr) {
        return false; // a glyph the font does not really have
    }
    *g = c->index >= 128 ? loadJpnGlyph(*g, c) : loadFontGlyph(*g, c);
    return true;
}

// The width is added whether or not the glyph was drawn, so clipping never shifts the glyphs that
// follow.
Gfx_le* textRenderGlyph(Gfx_le* g, const Walk& w, const fontchar* c, const fontchar* prev, s32* x, s32 y) {
    const s32 Y = y + w.yOffset;
    if (glyphPrologue(&g, w, c, prev, x, Y, false)) {
        g = drawGlyphQuad(g, w, c, *x, Y);
    }
    *x += c->width;
    return g;
}

Gfx_le* textRenderGlyphOutlined(Gfx_le* g, const Walk& w, const fontchar* c, const fontchar* prev, s32* x,
                                s32 y, u32 colour, u32 colour2) {
    const s32 Y = y + w.yOffset;
    if (glyphPrologue(&g, w, c, prev, x, Y, true)) {
        // Eight copies, one pixel off in each direction, form the outline from a single texture
        // load. The centre copy must come last so that it lies on top of them.
        g = put(g, kPrimColor, colour2);
        for (s32 dx = -1; dx <= 1; dx++) {
            for (s32 dy = -1; dy <= 1; dy++) {
                if (dx != 0 || dy != 0) {
                    g = drawGlyphQuad(g, w, c, *x + dx, Y + dy);
                }
            }
        }
        g = put(g, kPrimColor, colour);
        g = drawGlyphQuad(g, w, c, *x, Y);
    }
    *x += c->width;
    return g;
}

// A Japanese glyph record for the two bytes at `p` (the second is not NUL).
fontchar jpnGlyph(const u8* p) {
    // Each byte gives seven bits: 0x81 0x85 makes 1 << 7 | 5 = 133. Bit 0x40 of the first byte
    // ends up as 0x2000, which selects the larger glyph size.
    const s32 code = (p[0] & 0x7F) << 7 | (p[1] & 0x7F);
    fontchar c = kJpnGlyphDefaults;
    if (code & 0x2000) {
        c.height = 16;
        c.width = 15;
    }
    s32 image = code;
    // Codes past the last image all show image 2, and 130 is that image's index (2 + 128).
    if ((code & 0x1FFF) > kJpnLastCode) {
        c.index = 130;
        image = 2;
    } else {
        // An index of 128 or more sends the glyph to loadJpnGlyph. Because 128 is even, the lowest
        // bit of the code still picks the palette.
        c.index = code + 128;
    }
    c.pixeldata = reinterpret_cast<u8*>(langGetJpnCharPixels(image));
    return c;
}

// Steps through the string, moving the caller's pen for spaces and newlines and leaving glyph
// advances to draw. Drawn glyphs become the left neighbour for kerning, and 'H' stands in at the
// start and after a space or newline.
template <typename DrawGlyph>
Gfx_le* walkText(Gfx_le* g, const Walk& w, s32* x, s32* y, const u8* p, s32 lineHeight, bool overlap,
                 DrawGlyph draw) {
    u8 prev = 'H';
    while (*p != 0) {
        const u8 b = *p;
        if (b == ' ') {
            *x += TEXT_SPACE_ADVANCE;
            prev = 'H';
            p++;
        } else if (b == '\n') {
            // With a line height of 12 and a correction of 4, two newlines after a word move the
            // pen down 12 and then 4, which tightens blank lines.
            if (overlap && overlap_correction >= 0 && *x == w.x0) {
                *y += overlap_correction;
            } else {
                *y += lineHeight;
            }
            *x = w.x0;
            prev = 'H';
            p++;
        } else if (b >= 128) {
            if (p[1] == 0) {
                break; // cut by the terminator
            }
            const fontchar c = jpnGlyph(p);
            // The glyph is passed as its own left neighbour, so the kerning is that of its class
            // with itself, and prev keeps the last single-byte glyph.
            g = draw(g, &c, &c);
            p += 2;
        } else if (hasGlyph(b)) {
            g = draw(g, &w.chars[b - 33], &w.chars[prev - 33]);
            prev = b;
            p++;
        } else {
            p++; // no glyph: nothing drawn, the pen stays
        }
    }
    return g;
}

} // namespace

void textInit(void) {}

// Turns the pixel offsets of a converted font into pointers and returns how many glyphs it
// refused. It must run once per font, because a second pass would read the pointers as offsets.
s32 fontResolveGlyphs(font* f, u32 bytes) {
    if (f == nullptr) {
        return 0;
    }
    for (s32& k : f->kerning) {
        k = std::clamp(k, -kKerningMax, kKerningMax);
    }
    s32 refused = 0;
    u8* base = reinterpret_cast<u8*>(f);
    for (fontchar& c : f->chars) {
        const u64 off = reinterpret_cast<uintptr_t>(c.pixeldata);
        // Cleared first, so every early exit leaves a glyph that glyphPrologue skips but whose
        // width still moves the pen.
        c.pixeldata = nullptr;
        // The index must stay below 128, or the renderer would take the record for a Japanese
        // glyph.
        const bool sizesOk = c.width >= 0 && c.width <= kGlyphSizeMax && c.height >= 0 &&
                             c.height <= kGlyphSizeMax && c.baseline >= -kGlyphSizeMax &&
                             c.baseline <= kGlyphSizeMax && c.kerningindex >= 0 &&
                             c.kerningindex < FONT_KERNING_CLASSES && c.index >= 0 && c.index < 128;
        if (!sizesOk) {
            c.width = std::clamp(c.width, 0, kGlyphSizeMax);
            c.height = std::clamp(c.height, 0, kGlyphSizeMax);
            c.baseline = std::clamp(c.baseline, -kGlyphSizeMax, kGlyphSizeMax);
            c.kerningindex = std::clamp(c.kerningindex, 0, FONT_KERNING_CLASSES - 1);
            c.index = 0;
            refused++;
            continue;
        }
        if (off == 0) {
            continue; // no pixels: draws nothing
        }
        const u64 need = static_cast<u64>(rowWords(c.width)) * 8 * static_cast<u64>(c.height);
        // Pixels must lie after the font records and end within the font. Testing off > bytes
        // first keeps the unsigned bytes - off from wrapping. A glyph 13 wide and 10 high needs 2
        // * 8 * 10 = 160 bytes.
        if (off < sizeof(font) || off > bytes || need > bytes - off) {
            refused++;
            continue;
        }
        c.pixeldata = base + off;
    }
    return refused;
}

// Resets the calling thread's text settings, then loads both fonts. The global pointers are set
// only after both are ready.
void load_font_tables(void) {
    text_spacing = 0;
    text_orientation = 0;
    text_wordwrap = 0;
    overlap_correction = -1;
    font* loaded[2] = {};
    for (u32 i = 0; i < 2; i++) {
        const FontRomEntry& e = g_FontRomTable[i];
        const u32 rom = g_region.pal ? e.romPal : e.romJpn;
        u8* cart = reinterpret_cast<u8*>(static_cast<uintptr_t>(rom));
        // The converted size depends on the pixel offsets, so the records are read first.
        const u32 headBytes = ROMDATA_FONT_ROM_HEAD + ROMDATA_FONT_GLYPHS * ROMDATA_FONT_ROM_GLYPH;
        u8 head[headBytes];
        // A font shorter than the header area is copied only in part, and the rest must read as
        // zero.
        std::memset(head, 0, sizeof(head));
        romCopy(head, cart, std::min(headBytes, e.bytes));
        const u32 pcSize = std::max<u32>(romdataFontPcSize(head, e.bytes), sizeof(font));
        // The cartridge image is copied in whole and then converted in place, so the buffer must
        // hold the larger of the two forms.
        const u32 alloc = std::max(pcSize, e.bytes);
        // The records hold pointers: the font starts on a 16-byte boundary.
        u8* raw = static_cast<u8*>(mempAllocBytesInBank(((alloc + 15) & ~15u) + 16, 4));
        // Rounding up moves the start by at most 15 bytes, which the extra 16 in the allocation
        // cover.
        u8* mem =
            reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~static_cast<uintptr_t>(15));
        std::memset(mem, 0, alloc);
        romCopy(mem, cart, e.bytes);
        romdataFixupFont(mem, e.bytes);
        font* f = reinterpret_cast<font*>(mem);
        const s32 refused = fontResolveGlyphs(f, pcSize);
        if (refused > 0) {
            sysLogPrintf(LOG_WARNING, "text: font %u: %d glyphs refused (sizes or pixels outside the font)",
                         i, refused);
        }
        loaded[i] = f;
    }
    ptrFontBankGothic = loaded[0];
    ptrFontBankGothicChars = loaded[0]->chars;
    ptrFontZurichBold = loaded[1];
    ptrFontZurichBoldChars = loaded[1]->chars;
}

// The renderers subtract the stored value, so an argument of 2 is kept as -2 and puts two more
// pixels before each glyph.
void setTextSpacingInverted(s32 spacing) {
    text_spacing = -spacing;
}
void setTextOrientation(s32 orientation) {
    text_orientation = orientation;
}
// Sets how many spaces textWrap puts after each line break it adds. textWrapSourceMax counts them
// too, so set this before calling either.
void setTextWordWrap(s32 indent) {
    text_wordwrap = indent;
}
void setTextOverlapCorrection(s32 advance) {
    overlap_correction = advance;
}

// Draws from *x, *y and leaves the pen there after the last glyph, so another call can carry on.
// Returns the end of the extended list, or the list unchanged when the text or font is null.
Gfx_le* textRender(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* chars, font* fnt, u32 colour,
                   s32 width, s32 height, u32 yOffset, s32 lineHeight) {
    if (text == nullptr || chars == nullptr || fnt == nullptr) {
        return gdl;
    }
    gdl = put(gdl, kPrimColor, colour);
    g_JpnTextTlutNeedsLoad = 1;
    const Walk w{chars, fnt, *x, *y, width, height, static_cast<s32>(yOffset)};
    const s32 lh = lineHeightOf(chars, lineHeight);
    return walkText(gdl, w, x, y, reinterpret_cast<const u8*>(text), lh, true,
                    [&](Gfx_le* g, const fontchar* c, const fontchar* prev) {
                        return textRenderGlyph(g, w, c, prev, x, *y);
                    });
}

// Unlike textRender it sets no colour up front, since each glyph sets both of its own, and blank
// lines take the full line height.
Gfx_le* textRenderOutlined(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* chars, font* fnt,
                           u32 colour, u32 colour2, s32 width, s32 height, s32 yOffset, s32 lineHeight) {
    if (text == nullptr || chars == nullptr || fnt == nullptr) {
        return gdl;
    }
    g_JpnTextTlutNeedsLoad = 1;
    const Walk w{chars, fnt, *x, *y, width, height, yOffset};
    const s32 lh = lineHeightOf(chars, lineHeight);
    return walkText(gdl, w, x, y, reinterpret_cast<const u8*>(text), lh, false,
                    [&](Gfx_le* g, const fontchar* c, const fontchar* prev) {
                        return textRenderGlyphOutlined(g, w, c, prev, x, *y, colour, colour2);
                    });
}

// Gives the widest line and one line height per newline, so a text with no newline has height 0.
// Null text or fonts measure 0 by 0.
void textMeasure(s32* height, s32* width, const char* text, fontchar* chars, font* fnt, s32 lineHeight) {
    s32 h = 0, wdt = 0, longest = 0;
    if (text != nullptr && chars != nullptr && fnt != nullptr) {
        const s32 lh = lineHeightOf(chars, lineHeight);
        const u8* p = reinterpret_cast<const u8*>(text);
        u8 prev = 'H';
        while (*p != 0) {
            const u8 b = *p;
            // A space just before a newline adds no width. textWrap leaves such spaces behind,
            // because it writes the space before it knows that the next word will not fit.
            if (b == '\n' || (b == ' ' && p[1] == '\n')) {
                longest = std::max(longest, wdt);
                wdt = 0;
                h += lh;
                p += b == ' ' ? 2 : 1;
            } else if (b == ' ') {
                wdt += TEXT_SPACE_ADVANCE;
                prev = 'H';
                p++;
            } else if (b >= 128) {
                if (p[1] == 0) {
                    break;
                }
                // A first byte of 0xC0 or more has the bit that makes jpnGlyph use width 15; the
                // extra pixel between glyphs makes 16.
                wdt += (b >= 0xC0 ? 16 : 12) - text_spacing - fnt->kerning[0];
                p += 2;
            } else if (hasGlyph(b)) {
                const fontchar* c = &chars[b - 33];
                wdt += c->width - text_spacing - kerningOf(fnt, &chars[prev - 33], c) + 1;
                prev = b;
                p++;
            } else {
                p++;
            }
        }
    }
    *height = h;
    *width = std::max(wdt, longest);
}

namespace {

// The byte that ended a word (or a piece of a word too long for the buffer).
enum class WordEnd { Newline, Space, Other, Piece, End };

} // namespace

// Copies src to dst word by word, adding a newline and the indent before a word that would pass
// wrapwidth. dst has no size check here, so the caller must bound the source with
// textWrapSourceMax.
void textWrap(s32 wrapwidth, const char* src, char* dst, fontchar* chars, font* fnt) {
    if (dst == nullptr) {
        return;
    }
    if (src == nullptr) {
        *dst = 0;
        return;
    }
    constexpr s32 kWordMax = 31; // the word buffer holds 31 bytes and the terminator
    const s32 indent = std::max(text_wordwrap, 0);
    const u8* p = reinterpret_cast<const u8*>(src);
    char* out = dst;
    s32 line = 0;
    auto putIndent = [&] {
        *out++ = '\n';
        for (s32 i = 0; i < indent; i++) {
            *out++ = ' ';
        }
    };
    for (;;) {
        char word[kWordMax + 1];
        s32 n = 0;
        while (*p > 32 && n < kWordMax) {
            if (*p >= 128) {
                if (p[1] == 0) {
                    p++; // a character cut by the terminator
                    break;
                }
                if (n + 2 > kWordMax) {
                    break; // the pair starts the next piece
                }
                word[n++] = static_cast<char>(*p++);
            }
            word[n++] = static_cast<char>(*p++);
        }
        word[n] = 0;
        WordEnd end;
        u8 endByte = 0;
        // A byte above 32 is still waiting, so the word did not fit in the buffer. The piece is
        // placed like a word but with no separator after it.
        if (*p > 32) {
            end = WordEnd::Piece;
        } else if (*p == 0) {
            end = WordEnd::End;
        } else {
            endByte = *p++;
            end = endByte == '\n' ? WordEnd::Newline : endByte == ' ' ? WordEnd::Space : WordEnd::Other;
        }
        s32 wh = 0, ww = 0;
        textMeasure(&wh, &ww, word, chars, fnt, 0);
        // The line's width so far plus this word decides the break, so the word itself moves down
        // whole.
        line += ww;
        const bool over = line > wrapwidth;
        if (over) {
            putIndent();
        }
        std::memcpy(out, word, static_cast<size_t>(n));
        out += n;
        switch (end) {
        case WordEnd::Newline:
            *out++ = '\n';
            line = 0;
            break;
        case WordEnd::Space:
            *out++ = ' ';
            // After a break the line holds only the indent, this word and its space: with an
            // indent of 2 and a word 30 wide, that is 30 plus three space advances.
            line = over ? TEXT_SPACE_ADVANCE * indent + ww + TEXT_SPACE_ADVANCE : line + TEXT_SPACE_ADVANCE;
            break;
        case WordEnd::Other:
            *out++ = static_cast<char>(endByte); // kept; it draws nothing
            if (over) {
                line = TEXT_SPACE_ADVANCE * indent + ww;
            }
            break;
        case WordEnd::Piece:
            if (over) {
                line = TEXT_SPACE_ADVANCE * indent + ww;
            }
            break;
        case WordEnd::End:
            *out = 0;
            return;
        }
    }
}

s32 textWrapSourceMax(s32 dstBytes) {
    // A source of n bytes writes at most n + (n + 1) * (1 + indent) + 1 bytes.
    const s64 indent = std::max(text_wordwrap, 0);
    // Solves that bound for n. With 100 bytes and an indent of 2, n = 96 / 4 = 24, and 24 + 25 * 3
    // + 1 = 100.
    const s64 n = (static_cast<s64>(dstBytes) - indent - 2) / (indent + 2);
    return static_cast<s32>(std::max<s64>(n, 0));
}

// Sets the state for text: one-cycle drawing with the primitive colour, and the glyph's texels as
// coverage through alpha. It has to come before the text renderers, which set only the colour and
// texture state.
Gfx_le* microcode_constructor(Gfx_le* g) {
    g = put(g, kPipeSync, 0);
    g = otherModeH(g, 20, 2, 0);   // one-cycle
    g = otherModeH(g, 6, 2, 0xC0); // colour dither off
    g = put(g, kRenderMode, kModeXluSurf);
    g = put(g, kCombineTextW0, kCombineTextW1);
    g = otherModeH(g, 19, 1, 0);             // texture perspective off
    g = put(g, kOtherModeL | 0 << 8 | 2, 0); // alpha compare none
    g = otherModeH(g, 16, 1, 0);             // texture LOD tile
    g = otherModeH(g, 9, 3, 0xC00);          // texture convert filter
    g = otherModeH(g, 14, 2, 0);             // texture LUT none
    return otherModeH(g, 12, 2, 0x2000);     // bilinear
}

// Turns on dithering, perspective and texture LOD, which microcode_constructor turned off. The
// cycle type, render mode and combiner stay as they were.
Gfx_le* combiner_bayer_lod_perspective(Gfx_le* g) {
    g = put(g, kPipeSync, 0);
    g = otherModeH(g, 6, 2, 0x40);        // Bayer dither
    g = otherModeH(g, 19, 1, 0x80000);    // texture perspective on
    return otherModeH(g, 16, 1, 0x10000); // texture LOD on
}

// The corners are only read through the pointers. The text combiner is put back at the end, so
// text can follow directly.
Gfx_le* draw_blackbox_to_screen(Gfx_le* g, s32* ulx, s32* uly, s32* lrx, s32* lry) {
    g = put(g, kRenderMode, kModeBlendFull);
    g = put(g, kCombinePrimW0, kCombinePrimW1);
    g = put(g, kPrimColor, 0);
    g = fillRect(g, *ulx, *uly, *lrx, *lry);
    g = put(g, kRenderMode, kModeBlendFull);
    return put(g, kCombineTextW0, kCombineTextW1);
}

// The combiner must be primitive-only while the box is drawn, or its alpha would depend on
// whatever texture is loaded. The primitive colour is left at color, which textRender replaces
// with its own.
Gfx_le* microcode_constructor_related_to_menus(Gfx_le* g, s32 ulx, s32 uly, s32 lrx, s32 lry, u32 color) {
    g = put(g, kRenderMode, kModeBlendFull);
    g = put(g, kCombinePrimW0, kCombinePrimW1);
    g = put(g, kPrimColor, color);
    g = fillRect(g, ulx, uly, lrx, lry);
    return put(g, kCombineTextW0, kCombineTextW1);
}
