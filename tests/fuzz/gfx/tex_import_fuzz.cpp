// Texture import over texture memory filled from the input: a 12-byte head describes the load
// and the tile, the rest are the texels (and the palette), loaded by a display list the way the
// game's lists load them; then import_texture converts tile 0 into the recording backend.
//   head: fmt/siz (bits 0-2 format, 3-4 size), load kind (0 block, 1 tile, bit 1: palette too),
//   line words (2 bytes), tmem (2 bytes), palette, width - 1, height - 1, cms/cmt, masks/maskt,
//   dxt.
// Formats and sizes without a conversion are skipped: import_texture ends the program on them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/interpreter.h"
#include "gfx/textures.h"
#include "gfx_builder.h"
#include "kernel/port_addr.h"
#include "recording_backend.h"

namespace {
constexpr u32 kTexelsAt = 0x70500000;
constexpr u32 kListAt = 0x70480000;
constexpr size_t kHead = 12;
constexpr size_t kMaxTexels = 8192;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        tst::installRecordingBackend();
        tst::recorder().enabled = false;
        tst::recorder().rapi.get_max_texture_size = [] { return 1024; };
        max_tex_size_cached = 0;
        gfx_textures_init();
        return true;
    }();
    (void)ready;
    if (size < kHead + 2 || size - kHead > kMaxTexels) {
        return 0;
    }
    const u8* h = data;
    const u32 fmt = h[0] & 7, siz = (h[0] >> 3) & 3;
    const bool tileLoad = (h[1] & 1) != 0, palette = (h[1] & 2) != 0;
    const u32 line = ((h[2] << 8) | h[3]) & 0x1FF, tmem = ((h[4] << 8) | h[5]) & 0x1FF;
    const u32 pal = h[6] & 15, w = h[7] + 1u, ht = h[8] + 1u;
    const u32 cms = h[9] & 3, cmt = (h[9] >> 2) & 3, masks = h[10] & 15, maskt = h[10] >> 4;
    const u32 dxt = h[11];
    // Formats the renderer has no conversion for end the program with a fatal error by design;
    // those are left out (RGBA 16/32, IA 4/8/16, CI 4/8, I 4/8 remain).
    const bool known =
        (fmt == 0 && siz >= 2) || (fmt == 3 && siz <= 2) || ((fmt == 2 || fmt == 4) && siz <= 1);
    if (!known) {
        return 0;
    }
    const size_t n = size - kHead;
    u8* texels = static_cast<u8*>(osPhysicalToVirtual(kTexelsAt));
    memset(texels, 0, kMaxTexels + 16);
    memcpy(texels, data + kHead, n);

    tst::DlBuilder b;
    if (palette) {
        // The palette from the texels' start into the upper half, as the lists load it.
        b.textureImage(0, 2, 0, kTexelsAt)
            .setTile(0, 0, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadPalette(7, 0, 0, 255 * 4, 0);
    }
    if (tileLoad) {
        b.textureImage(fmt, siz, w - 1, kTexelsAt)
            .setTile(fmt, siz, line, tmem, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadTile(7, 0, 0, (w - 1) * 4, (ht - 1) * 4);
    } else {
        b.textureImage(fmt, 2, 0, kTexelsAt)
            .setTile(fmt, 2, 0, tmem, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadBlock(7, static_cast<u32>(n / 2 ? n / 2 - 1 : 0), dxt);
    }
    b.setTile(fmt, siz, line, tmem, 0, pal, cmt, maskt, 0, cms, masks, 0)
        .tileSize(0, 0, 0, (w - 1) * 4, (ht - 1) * 4)
        .end();
    const auto& c = b.commands();
    u8* list = static_cast<u8*>(osPhysicalToVirtual(kListAt));
    memcpy(list, c.data(), c.size() * sizeof(Gfx_le));
    gfx_run(reinterpret_cast<const Gfx_le*>(list));
    import_texture(0, 0);
    gfx_texture_cache_clear();
    return 0;
}
