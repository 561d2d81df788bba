#pragma once
// Synthetic fonts in the cartridge form (big-endian kerning table, 94 glyph records with
// pixel offsets from the file's start, then the pixels), and the same font loaded the way the
// stage load does it (converted and its glyph addresses resolved).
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
    u8 level = 0xFF; // every pixel of the glyph (solid)
};

struct FontSpec {
    s32 kerning[169] = {};
    GlyphSpec glyphs[94];
    u32 sizeAtLeast = 0; // zero bytes appended up to this size
};

// The cartridge bytes: all 94 glyphs, each with pixels when it has a size.
std::vector<u8> buildRomFont(const FontSpec& font);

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
