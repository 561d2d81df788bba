#pragma once
// Synthetic fonts in the cartridge form (big-endian kerning table, 94 glyph records with
// pixel offsets from the file's start, then the pixels), and the same font loaded the way the
// stage load does it (converted and its glyph addresses resolved). The kit draws its own
// letters for them, or solid blocks for tests that count a text's pixels as its glyphs' boxes.
#include <string>
#include <vector>

#include "game/menu/text.h"
#include "types.h"

namespace tst {

struct GlyphSpec {
    s32 baseline = 0;
    s32 height = 10;
    s32 width = 6;
    s32 kerningindex = 0;
    s32 index = 0;
    u8 level = 0xFF;    // every pixel of the glyph (solid), unless `pixels` is given
    std::string pixels; // the image, rows of (width + 7) / 8 * 8 bytes; empty: solid
};

struct FontSpec {
    s32 kerning[169] = {};
    GlyphSpec glyphs[94];
    u32 sizeAtLeast = 0; // zero bytes appended up to this size
};

// The cartridge bytes: all 94 glyphs, each with pixels when it has a size.
std::vector<u8> buildRomFont(const FontSpec& font);

// How the kit's fonts look: letters of the kit's own drawing, or every glyph a solid block.
enum class FontLook { Drawn, Solid };

// One of the kit's letters (bytes 33 to 126): its width and eight rows, the leftmost column in
// bit width - 1. Rows 0-6 stand on the line (capitals fill them, small letters rows 2-6) and
// row 7 hangs below it.
struct KitGlyph {
    u8 width;
    u8 rows[8];
};
const KitGlyph& kitGlyph(int c);

// The kit's letters as a font: each glyph `top` rows below the pen, its seven rows above the
// line stretched to nine when `tall` (rows 1 and 5 doubled), so 8 or 10 rows high and as wide
// as drawn; "|" reaches from `top` to `lineHeight` rows below the pen, which makes
// `lineHeight` the font's own line height. Kerning 0 throughout: a glyph advances the pen by
// its width and one.
FontSpec kitFontSpec(bool tall, s32 top, s32 lineHeight);

// A converted font in its own 16-byte aligned buffer.
class LoadedFont {
  public:
    explicit LoadedFont(const std::vector<u8>& rom);
    font* get() { return reinterpret_cast<font*>(mem_.data() + pad_); }
    fontchar* chars() { return get()->chars; }
    s32 refused() const { return refused_; }

  private:
    std::vector<u8> mem_;
    size_t pad_ = 0;
    s32 refused_ = 0;
};

} // namespace tst
