// Text bytes from the text banks (cartridge or mod): drawn plain, outlined and rotated,
// measured and word-wrapped with a synthetic font. The first byte picks the settings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/vi.h"
#include "font_builder.h"
#include "game/lang/language.h"
#include "game/menu/text.h"

namespace {

tst::LoadedFont& testFont() {
    static tst::LoadedFont* f = [] {
        tst::FontSpec font;
        for (int i = 0; i < 94; i++) {
            font.glyphs[i] = {i % 5, 6 + i % 9, 1 + i % 17, i % 13, 0, 0xFF};
        }
        for (int i = 0; i < 169; i++) {
            font.kerning[i] = i % 4 - 1;
        }
        return new tst::LoadedFont(tst::buildRomFont(font));
    }();
    return *f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x4000) {
        return 0;
    }
    static std::vector<u32> cachePixels(LANG_JPN_CACHE_ITEMS * LANG_JPN_SLOT_BYTES / 4);
    static std::vector<u16> cacheItems(LANG_JPN_CACHE_ITEMS);
    if (g_JpnCharCachePixels == nullptr) {
        g_JpnCharCachePixels = cachePixels.data();
        g_JpnCacheCacheItems = cacheItems.data();
        for (u16& it : cacheItems) {
            it = LANG_JPN_ITEM_EMPTY;
        }
    }
    const u8 mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1); // ends at its first NUL
    tst::LoadedFont& f = testFont();
    viSetXY(440, 330);
    j_text_trigger = mode & 1;
    setTextOrientation((mode >> 1) & 1);
    setTextSpacingInverted((mode >> 2) & 3);
    setTextOverlapCorrection((mode >> 4) & 1 ? 8 : -1);
    const s32 indent = (mode >> 5) & 7;
    setTextWordWrap(indent);

    // At most about 60 commands a byte (an outlined Japanese glyph with its palettes).
    std::vector<Gfx_le> dl(text.size() * 64 + 64);
    s32 x = 20, y = 20;
    textRender(dl.data(), &x, &y, text.c_str(), f.chars(), f.get(), 0xFFFFFFFF, 400, 300, 0, 0);
    x = 20;
    y = 20;
    textRenderOutlined(dl.data(), &x, &y, text.c_str(), f.chars(), f.get(), 0xFF, 0xA096288C, 400, 300, -3,
                       0);
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text.c_str(), f.chars(), f.get(), 0);
    // The wrapped copy: the text, a line break and indent per word, the terminator.
    std::vector<char> out(text.size() * (indent + 3) + 16);
    textWrap(60, text.c_str(), out.data(), f.chars(), f.get());
    if (strlen(out.data()) >= out.size()) {
        __builtin_trap();
    }
    setTextOrientation(0);
    setTextSpacingInverted(0);
    return 0;
}
