/*
 * Converts a FontSpec's kerning and glyphs into the ROM data builder's records and returns the
 * bytes built from them.
 */
#include "font_builder.h"

#include "romdata_builder.h"

namespace tst {

std::vector<u8> buildRomFont(const FontSpec& font) {
    std::vector<RomFontGlyph> glyphs;
    for (const GlyphSpec& g : font.glyphs) {
        // Rows are rounded up to 8 bytes, so 6 x 10 takes 8 * 10 = 80.
        const size_t bytes = g.width > 0 && g.height > 0
                                 ? static_cast<size_t>((g.width + 7) / 8 * 8) * static_cast<size_t>(g.height)
                                 : 0;
        glyphs.push_back({g.index, g.baseline, g.height, g.width, g.kerningindex,
                          std::string(bytes, static_cast<char>(g.level))});
    }
    std::string bytes = buildRomFont(std::vector<int32_t>(font.kerning, font.kerning + 169), glyphs).bytes;
    // Only lengthens: a larger font keeps its size.
    if (bytes.size() < font.sizeAtLeast) {
        bytes.resize(font.sizeAtLeast, '\0');
    }
    return std::vector<u8>(bytes.begin(), bytes.end());
}

} // namespace tst
