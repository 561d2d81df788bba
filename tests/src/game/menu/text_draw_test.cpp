// Text through the renderer: a glyph of the synthetic menu font drawn after the 2D preamble
// reaches the backend as a textured rectangle (two triangles) with its texture uploaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vi.h"
#include "font_builder.h"
#include "game/menu/text.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/triangles.h"
#include "gfx_builder.h"
#include "recording_backend.h"
#include "synth_front.h"

namespace {

TEST(TextDraw, GlyphsReachTheBackendAsTexturedRectangles) {
    tst::installRecordingBackend(640, 480);
    tst::GfxArena arena;
    viSetXY(320, 240);
    // Solid glyphs: their image is the glyph's whole box.
    const std::string rom = tst::synthFontBytes(1, tst::FontLook::Solid);
    tst::LoadedFont f(std::vector<u8>(rom.begin(), rom.end()));
    // The renderer reads console memory: the loaded font is copied there, its glyph links moved.
    const u32 fontAddr = arena.alloc(20000, 16);
    font* cf = static_cast<font*>(arena.host(fontAddr));
    std::memcpy(static_cast<void*>(cf), f.get(), 3688 + 94 * 112);
    for (s32 i = 0; i < 94; i++) {
        if (f.chars()[i].pixeldata) {
            cf->chars[i].pixeldata =
                reinterpret_cast<u8*>(cf) + (f.chars()[i].pixeldata - reinterpret_cast<u8*>(f.get()));
        }
    }
    const u32 dlAddr = arena.alloc(4096 * 16, 16);
    Gfx_le* start = static_cast<Gfx_le*>(arena.host(dlAddr));
    Gfx_le* g = microcode_constructor(start);
    s32 x = 20, y = 30;
    g = textRender(g, &x, &y, "AB", cf->chars, cf, 0xFFFFFFFF, 300, 200, 0, 0);
    g->w0 = 0xB8000000;
    g->w1 = 0;
    gfx_run_dl(dlAddr);
    gfx_flush();
    size_t tris = 0;
    for (const tst::GfxCall* c : tst::recorder().draws()) {
        tris += c->tris;
    }
    EXPECT_EQ(tris, 4u) << "two glyphs, two triangles each";
    // Each glyph's image: 8 texels (its padded row) by 14 rows.
    const auto uploads = tst::recorder().texts({"upload_texture"});
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0], "upload_texture(8,14,0)");
}

} // namespace
