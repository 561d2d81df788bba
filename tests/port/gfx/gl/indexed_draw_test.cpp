// Indexed drawing on a real context (SDL's offscreen driver over Mesa): the same lists drawn
// with each shared vertex written once and drawn by index, and drawn by a backend without
// indexed drawing (every corner written out), give the same pixels, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/gl/gfx_opengl.h"
#include "gfx/gl/gl_funcs.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx/textures.h"
#include "gfx_builder.h"
#include "gl_context.h"

namespace {

// Each seeded scene becomes one display list, which is run twice through the global renderer
// table, first with the OpenGL table and then with a copy that lacks the indexed entry. A hook
// that runs before the swap copies the back buffer into a shared vector, and each run returns that
// vector by value. The test then compares the two copies pixel by pixel. Both runs must use the
// same placed list, and the scene's arena must outlive them.
constexpr u32 kW = 320, kH = 240;

using tst::Lcg;

struct Scene {
    const char* name;
    u32 seed;
    u32 geometry;
    bool fog, lit, textured, behind, translucent;
};

constexpr u32 kZ = GFX_GEO_ZBUFFER, kBack = GFX_GEO_CULL_BACK;

// Seeded vertex blocks under a projection (part of them behind the eye when `behind`), drawn with
// four-triangle and single-triangle commands that share their slots.
tst::DlBuilder sceneList(const Scene& sc, tst::GfxArena& arena) {
    // The random draws below don't depend on the scene's flags, so changing a flag keeps the
    // geometry that the seed gives. Adding or reordering a draw changes every scene.
    Lcg rng{sc.seed};
    const tst::CombineSel shade = {15, 15, 31, 4, 7, 7, 7, 4};
    const tst::CombineSel texShade = {1, 15, 4, 7, 1, 7, 4, 7};
    const tst::CombineSel none = {15, 15, 31, 7, 7, 7, 7, 7};
    constexpr u32 kFill = 3u << 20, kPersp = 1u << 19, kBilinear = 2u << 12;
    // Viewport values are in quarter pixels: 640 / 4 = 160 is both the half width and the centre
    // x, and 480 / 4 = 120 does the same for y.
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}}; // the whole 320 x 240 screen
    tst::DlBuilder b;
    b.colorImage(0x00100000).depthImage(0x00200000).moveMem(0x80, arena.put(full)).scissor(0, 0, 1280, 960);
    // 0x0843 is 1 in each 5-bit colour channel, which reads back as 8 of 255. The test's
    // background count relies on that grey.
    b.otherMode(kFill, 0).fillColor(0x0843).fillRect(0, 0, 1276, 956).clearDepth();
    static u8 texels[32 * 32 * 2];
    for (u8& t : texels) {
        t = static_cast<u8>(rng.next());
    }
    b.combine(sc.textured ? texShade : shade, none).texture(0x8000, 0x8000, 0, 0);
    // A row of 32 two-byte texels is 64 bytes, hence 8 eight-byte words per line. The mask of 5
    // wraps coordinates every 2^5 = 32 texels.
    b.textureImage(0, 2, 31, arena.putBytes(texels, sizeof texels))
        .setTile(0, 2, 8, 0, 0, 0, 0, 5, 0, 0, 5, 0)
        .loadBlock(0, 32 * 32 - 1, 0)
        .tileSize(0, 0, 0, 31 * 4, 31 * 4);
    const u32 blend = sc.translucent ? 0x1000u | 0x100000u : 0u; // coverage x alpha, memory blend
    b.otherMode(kPersp | kBilinear, (sc.fog ? 0xC0000000u : 0u) | 0x30u | blend);
    b.fogColor(40, 80, 120, 255)
        .fog(static_cast<s16>(rng.range(400, 2000)), static_cast<s16>(rng.range(-500, 200)));
    Light_t lights[2] = {};
    lights[0].col[0] = lights[0].colc[0] = 220, lights[0].col[1] = lights[0].colc[1] = 180;
    lights[0].col[2] = lights[0].colc[2] = 120, lights[0].dir[0] = 40, lights[0].dir[1] = 60;
    lights[0].dir[2] = 90;
    lights[1].col[0] = lights[1].colc[0] = 30, lights[1].col[1] = lights[1].colc[1] = 40;
    lights[1].col[2] = lights[1].colc[2] = 50;
    // The count covers only the directional light. The ambient one, which has no direction, goes
    // in the slot after it, and each light takes two slot numbers.
    b.numLights(1)
        .moveMem(GFX_MV_LIGHT0, arena.put(lights[0]))
        .moveMem(GFX_MV_LIGHT0 + 2, arena.put(lights[1]));
    // Vectors are rows here, so w = -z. The near plane, where -1.01z - 0.2 = z, lies at about z =
    // -0.1, and the far plane at z = -20.
    const float persp[4][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -0.2f, 0}};
    const Mtx proj = tst::toFixedMtx(persp);
    b.matrix(GFX_MTX_PROJECTION | GFX_MTX_LOAD, arena.put(proj));
    b.setGeometry(sc.geometry | (sc.fog ? GFX_GEO_FOG : 0u) | (sc.lit ? GFX_GEO_LIGHTING : 0u));
    for (int blk = 0; blk < 8; blk++) {
        const float s = 1.0f / static_cast<float>(rng.range(150, 400));
        const float t = static_cast<float>(rng.range(-100, 100)) / 100.0f;
        // With t between -1 and 1, the block's origin lies between -2.2 and -0.2 when `behind` is
        // set, close enough for corners to cross the near plane, and otherwise between -3.5 and
        // -1.5.
        const float z = sc.behind ? -1.2f + t : -2.5f + t;
        const float mv[4][4] = {
            {s, s * t, 0, 0}, {-s * t, s, 0, 0}, {0, 0, s, 0}, {t * 0.6f, -t * 0.4f, z, 1}};
        const Mtx m = tst::toFixedMtx(mv);
        // The load replaces the previous transform instead of multiplying into it, and the pop
        // after the triangles keeps the matrix stack level across the eight blocks.
        b.matrix(GFX_MTX_PUSH | GFX_MTX_LOAD, arena.put(m));
        const int n = rng.range(8, 16);
        const std::vector<Vtx> verts = tst::seededVertices(rng, n, 300, -1024, 2048);
        b.vertices(static_cast<u32>(n), 0, arena.putArray(verts));
        // Six rounds of five triangles make 90 corners over at most 16 vertices, so slots are
        // reused heavily. A triangle may also name the same slot twice.
        for (int i = 0; i < 6; i++) {
            u8 idx[4][3];
            for (auto& tri : idx) {
                for (u8& k : tri) {
                    k = static_cast<u8>(rng.range(0, n - 1));
                }
            }
            b.tri4(idx);
            b.tri1(static_cast<u8>(rng.range(0, n - 1)), static_cast<u8>(rng.range(0, n - 1)),
                   static_cast<u8>(rng.range(0, n - 1)));
        }
        b.popMatrix();
    }
    return b.end();
}

// Filled by the hook, which takes no arguments. It stays empty if the frame never reaches the
// swap.
std::vector<u8> s_pixels;
void readWindow() {
    s_pixels.assign(static_cast<size_t>(kW) * kH * 3, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, s_pixels.data());
}

// The frame of `list` drawn through `rapi`, read back before the swap.
std::vector<u8> drawnWith(const GfxRenderingAPI* rapi, const Gfx_le* list) {
    gfx_rapi = rapi;
    gfx_texture_cache_clear(); // texture names bound through the other table stay valid
    // Otherwise a frame that never swapped would return the previous run's pixels and pass the
    // size checks.
    s_pixels.clear();
    gfx_pre_swap_hook = readWindow;
    gfx_start_frame();
    gfx_run(list);
    gfx_end_frame();
    gfx_pre_swap_hook = nullptr;
    // The table passed in may be a local of the caller, so the global must not keep pointing at
    // it.
    gfx_rapi = &gfx_opengl_api;
    return s_pixels;
}

TEST(IndexedDraw, PixelsEqualThoseOfEveryCornerWrittenOut) {
    gltest::openRealBackend(kW, kH);
    gfx_sdl_make_context_current();
    // Without this entry both runs would take the same path and the comparison would prove
    // nothing.
    ASSERT_NE(gfx_opengl_api.draw_indexed_triangles, nullptr);
    GfxRenderingAPI flat = gfx_opengl_api;
    flat.draw_indexed_triangles = nullptr;
    const Scene scenes[] = {
        {"shaded, back culled, depth tested", 1, kZ | kBack, false, false, false, false, false},
        {"lit, fogged and textured", 2, kZ | kBack, true, true, true, false, false},
        {"near the eye: clipped at the near plane", 3, kZ, true, false, true, true, false},
        {"translucent over the rest", 4, kZ, false, true, true, false, true},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        tst::GfxArena arena;
        const tst::DlBuilder list = sceneList(sc, arena);
        const auto* dl = static_cast<const Gfx_le*>(arena.host(list.place(arena)));
        const std::vector<u8> indexed = drawnWith(&gfx_opengl_api, dl);
        const std::vector<u8> written = drawnWith(&flat, dl);
        // Equal sizes must be established first, because the loop indexes both vectors with one
        // counter.
        ASSERT_EQ(indexed.size(), static_cast<size_t>(kW) * kH * 3) << "the indexed frame reached the swap";
        ASSERT_EQ(written.size(), indexed.size()) << "the written-out frame reached the swap";
        size_t differ = 0, background = 0;
        for (size_t i = 0; i < indexed.size(); i += 3) {
            differ += std::memcmp(&indexed[i], &written[i], 3) != 0 ? 1 : 0;
            background += indexed[i] == 8 && indexed[i + 1] == 8 && indexed[i + 2] == 8 ? 1 : 0;
        }
        EXPECT_EQ(differ, 0u) << "pixels that differ";
        // Two blank frames would also match. Of 76800 pixels, fewer than 69120 may be background,
        // so at least 7681 must have been drawn over.
        EXPECT_LT(background, indexed.size() / 3 * 9 / 10) << "the scene covers a good part of the window";
    }
}

} // namespace
