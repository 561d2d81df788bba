#include "font_builder.h"

#include <cstring>

namespace tst {

namespace {

void putBE(std::vector<u8>& v, size_t at, u32 x) {
    v[at] = static_cast<u8>(x >> 24);
    v[at + 1] = static_cast<u8>(x >> 16);
    v[at + 2] = static_cast<u8>(x >> 8);
    v[at + 3] = static_cast<u8>(x);
}

} // namespace

std::vector<u8> buildRomFont(const FontSpec& spec, const std::vector<u32>& rawOffsets) {
    constexpr size_t kHead = 676 + 94 * 24;
    std::vector<u8> out(kHead);
    for (int i = 0; i < 169; i++) {
        putBE(out, 4 * i, static_cast<u32>(spec.kerning[i]));
    }
    for (int i = 0; i < 94; i++) {
        const GlyphSpec& g = spec.glyphs[i];
        const size_t rec = 676 + 24 * i;
        putBE(out, rec, static_cast<u32>(g.index));
        putBE(out, rec + 4, static_cast<u32>(g.baseline));
        putBE(out, rec + 8, static_cast<u32>(g.height));
        putBE(out, rec + 12, static_cast<u32>(g.width));
        putBE(out, rec + 16, static_cast<u32>(g.kerningindex));
        const size_t bytes =
            g.width > 0 && g.height > 0 ? static_cast<size_t>((g.width + 7) / 8 * 8 * g.height) : 0;
        u32 off = bytes > 0 ? static_cast<u32>(out.size()) : 0;
        out.insert(out.end(), bytes, g.level);
        if (i < static_cast<int>(rawOffsets.size())) {
            off = rawOffsets[i];
        }
        putBE(out, rec + 20, off);
    }
    if (out.size() < spec.sizeAtLeast) {
        out.resize(spec.sizeAtLeast, 0);
    }
    return out;
}

} // namespace tst
