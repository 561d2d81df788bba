// A font from the cartridge: converted the way the stage load does it (its converted size,
// the fix-up, the glyph links), then every glyph's pixels are read as the renderer would read
// them, and text is drawn and measured with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/romfixups.h"
#include "core/vi.h"
#include "game/menu/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) {
        return 0;
    }
    const u32 len = static_cast<u32>(size);
    u32 pc = romdataFontPcSize(data, len);
    if (pc < sizeof(font)) {
        pc = sizeof(font);
    }
    const u32 room = pc > len ? pc : len;
    std::vector<u8> mem(room + 16, 0);
    u8* blob = mem.data() + (16 - reinterpret_cast<uintptr_t>(mem.data()) % 16) % 16;
    if (len > 0) {
        memcpy(blob, data, len);
    }
    romdataFixupFont(blob, len);
    font* f = reinterpret_cast<font*>(blob);
    fontResolveGlyphs(f, pc);
    volatile u32 sum = 0;
    for (const fontchar& c : f->chars) {
        if (c.pixeldata != nullptr) {
            const size_t bytes = static_cast<size_t>((c.width + 7) / 8 * 8) * static_cast<size_t>(c.height);
            for (size_t i = 0; i < bytes; i++) {
                sum = sum + c.pixeldata[i];
            }
        }
    }
    static char text[95];
    for (int i = 0; i < 94; i++) {
        text[i] = static_cast<char>(33 + i);
    }
    viSetXY(440, 330);
    std::vector<Gfx_le> dl(94 * 40 + 16);
    s32 x = 10, y = 10;
    textRender(dl.data(), &x, &y, text, f->chars, f, 0xFFFFFFFF, 400, 300, 0, 0);
    x = 10;
    y = 10;
    textRenderOutlined(dl.data(), &x, &y, text, f->chars, f, 0xFF, 0xA096288C, 400, 300, 0, 0);
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text, f->chars, f, 0);
    std::vector<char> out(sizeof text * 3 + 16);
    textWrap(100, text, out.data(), f->chars, f);
    return 0;
}
