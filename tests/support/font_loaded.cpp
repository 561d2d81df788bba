// Kept apart from the builder: loading needs the program's own conversion, the builder not.
#include <cstring>

#include "cart/romfixups.h"
#include "font_builder.h"

namespace tst {

LoadedFont::LoadedFont(const std::vector<u8>& rom) {
    const u32 conSize = static_cast<u32>(rom.size());
    u32 pcSize = romdataFontPcSize(rom.data(), conSize);
    if (pcSize < sizeof(font)) {
        pcSize = sizeof(font);
    }
    const size_t alloc = pcSize > conSize ? pcSize : conSize;
    mem_.assign(alloc + 16, 0);
    pad_ = (16 - reinterpret_cast<uintptr_t>(mem_.data()) % 16) % 16;
    std::memcpy(mem_.data() + pad_, rom.data(), rom.size());
    romdataFixupFont(mem_.data() + pad_, conSize);
    refused_ = fontResolveGlyphs(get(), pcSize);
}

} // namespace tst
