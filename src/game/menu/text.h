#pragma once
// 2D text: the two bitmap fonts (copied from the cartridge at every stage load), drawing one
// textured rectangle per glyph, measuring, word wrapping, the text settings callers change
// around a draw, and the small 2D display-list helpers. Game thread only.
//
// Text is a NUL-terminated byte string: 33 to 126 are glyphs, space and newline move the
// pen, a byte of 128 or more starts a two-byte Japanese character from the glyph cache.
// Other bytes (1 to 31 besides the newline, and 127) have no glyph: they draw nothing and
// do not move the pen.
#include <cstddef>

#include "PR/gbi_types.h"
#include "types.h"

constexpr s32 FONT_KERNING_CLASSES = 13;
constexpr s32 FONT_GLYPHS = 94; // bytes 33 to 126
constexpr s32 TEXT_SPACE_ADVANCE = 5;

struct fontchar {
    s32 index;        // the glyph's code; 128 and up: a Japanese glyph, bit 0 its palette
    s32 baseline;     // rows from the pen's y to the glyph's top row
    s32 height;       // rows of the image
    s32 width;        // columns drawn, and the pen's advance
    s32 kerningindex; // kerning class 0 to 12
    u32 pad;
    u8* pixeldata; // 8-bit intensity, rows padded to a multiple of 8 pixels; null: nothing drawn
};
static_assert(sizeof(fontchar) == 32 && offsetof(fontchar, pixeldata) == 24);

struct font {
    s32 kerning[FONT_KERNING_CLASSES * FONT_KERNING_CLASSES]; // [previous × 13 + current]
    u32 pad;
    fontchar chars[FONT_GLYPHS];
    // the glyph pixel data follows in the same allocation
};
static_assert(sizeof(font) == 3688 && offsetof(font, chars) == 680);

// The loaded fonts (null before the first stage load).
extern font* ptrFontBankGothic;
extern fontchar* ptrFontBankGothicChars;
extern font* ptrFontZurichBold;
extern fontchar* ptrFontZurichBoldChars;

// Text settings, one set per drawing thread (the overlay draws text on the render thread while
// the game changes its own); load_font_tables resets the game thread's.
extern thread_local s32 text_spacing;       // the negated extra advance before every glyph
extern thread_local s32 text_orientation;   // non-zero: glyphs turned a quarter turn clockwise
extern thread_local s32 text_wordwrap;      // spaces textWrap puts at the start of the lines it breaks
extern thread_local s32 overlap_correction; // >= 0: advance of a newline met at the line's start x
extern thread_local s32 g_JpnTextTlutNeedsLoad;

// The two Japanese palettes (16 IA16 entries each).
extern u16 g_JpnTextPalette0[16];
extern u16 g_JpnTextPalette1[16];

// A cartridge font: where it lies per region, and its size.
struct FontRomEntry {
    u32 romJpn;
    u32 romPal;
    u32 bytes;
};
extern const FontRomEntry g_FontRomTable[2]; // Bank Gothic, Zurich Bold

void textInit(void);
// Stage load: resets the settings, copies both fonts into the stage bank and converts them.
void load_font_tables(void);
// Turns the converted font's pixel offsets (from its start) into addresses. A glyph whose
// sizes are out of range or whose pixels would lie outside the `bytes` of the allocation keeps
// no pixels (it draws nothing); its class and sizes are made safe to index with. Kerning
// values are kept within ±1024 pixels. Returns the number of glyphs refused.
s32 fontResolveGlyphs(font* f, u32 bytes);

void setTextSpacingInverted(s32 spacing);
void setTextOrientation(s32 orientation);
void setTextWordWrap(s32 indent);
void setTextOverlapCorrection(s32 advance);

Gfx_le* textRender(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* chars, font* fnt, u32 colour,
                   s32 width, s32 height, u32 yOffset, s32 lineHeight);
Gfx_le* textRenderOutlined(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* chars, font* fnt,
                           u32 colour, u32 colour2, s32 width, s32 height, s32 yOffset, s32 lineHeight);
void textMeasure(s32* height, s32* width, const char* text, fontchar* chars, font* fnt, s32 lineHeight);
// Copies `src` to `dst` breaking lines at spaces so that none grows wider than `wrapwidth`.
// `dst` needs room for the text, the inserted indents and the terminator.
void textWrap(s32 wrapwidth, const char* src, char* dst, fontchar* chars, font* fnt);
// The longest source textWrap always fits into `dstBytes` with this thread's indent, whatever
// the font: a line break and the indent may come before every word, a word takes at least one
// byte of the source, and the last one none. 0 when not even an empty source fits.
s32 textWrapSourceMax(s32 dstBytes);

// The render-state preamble of 2D text and rectangles, and the return to 3D state.
Gfx_le* microcode_constructor(Gfx_le* gdl);
Gfx_le* combiner_bayer_lod_perspective(Gfx_le* gdl);
// A transparent black box (behind HUD text).
Gfx_le* draw_blackbox_to_screen(Gfx_le* gdl, s32* ulx, s32* uly, s32* lrx, s32* lry);
// A filled rectangle in an RGBA 8888 colour.
Gfx_le* microcode_constructor_related_to_menus(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry, u32 color);
