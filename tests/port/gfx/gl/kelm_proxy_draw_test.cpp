// An HD picture on the real GL context: a list loading the picture's proxy (a 32 x 32 16-bit
// texture of 0xFF bytes) draws the registered HD image's colours, not the proxy's white.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "caff_builder.h"
#include "game/stage/lv.h"
#include "gfx/addr.h"
#include "gfx/gl/gl_funcs.h"
#include "gl_context.h"
#include "kelm/kelmpics.h"
#include "texpack/texpack.h"

namespace {

using gltest::Rgb;
constexpr u32 kW = 320, kH = 240;

class GlKelmProxy : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::openRealBackend(kW, kH);
        gfx_sdl_make_context_current();
        g_CurrentStageToLoad = 90;
    }
    void TearDown() override {
        for (int n = TEXPACK_HOST_BASE; texpackLookup(n, nullptr); n++) {
            int w, h, o;
            u32 tag;
            std::free(const_cast<u8*>(texpackReplacement(n, &w, &h, &o, &tag)));
        }
        texpackHostReset();
        gfx_clear_host_ranges();
    }

    // One frame: black, then the 32 x 32 RGBA16 texture at texAddr stretched over 80-159 x
    // 40-79 in one-cycle mode, the combiner passing the texel through.
    Rgb drawFrame(u64 texAddr) {
        const tst::CombineSel texel = {15, 15, 31, 1, 7, 7, 7, 1};
        const tst::CombineSel none = {15, 15, 31, 7, 7, 7, 7, 7};
        constexpr u32 kFill = 3u << 20;
        tst::DlBuilder b;
        b.colorImage(0x00100000).depthImage(0x00200000).scissor(0, 0, 1280, 960);
        b.drawTarget(0).otherMode(kFill, 0).fillColor(0x0001).fillRect(0, 0, 1276, 956);
        b.textureImage(0, 2, 0, texAddr)
            .setTile(0, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadBlock(7, 32 * 32 - 1, 256)
            .setTile(0, 2, 8, 0, 0, 0, 2, 0, 0, 2, 0, 0)
            .tileSize(0, 0, 0, 31 * 4, 31 * 4);
        b.otherMode(0, 0).combine(texel, none);
        // 80 x 40 pixels from a 32 x 32 texture (s5.10 steps).
        b.texRect(80 * 4, 40 * 4, 160 * 4, 80 * 4, 0, 0, 0, 1024 * 32 / 80, 1024 * 32 / 40);
        b.end();
        const u32 list = b.place(arena_);
        // The pixel at (100, 60) from the top left, inside the drawn rectangle.
        return gltest::drawFrameAndReadPixel(static_cast<const Gfx_le*>(arena_.host(list)), 100, 60);
    }

    tst::GfxArena arena_;
};

TEST_F(GlKelmProxy, ProxyDrawsTheHdImage) {
    std::vector<u8> rgba;
    for (int i = 0; i < 64 * 64; i++) {
        rgba.insert(rgba.end(), {10, 200, 30, 255});
    }
    const std::string texels = tst::tile(tst::encode8888(rgba), 64, 64, 4);
    KlTex t{};
    t.fmt = KLTEX_8888;
    t.w = t.h = 64;
    t.mips = 1;
    t.gpu = reinterpret_cast<const u8*>(texels.data());
    t.gpulen = texels.size();
    KelmPic pic;
    ASSERT_EQ(kelmPicFromTex(&t, 0, 0, &pic), 1);
    // Lists may read the proxy: host memory the port made.
    ASSERT_TRUE(gfx_register_host_range(pic.stand, KELMPIC_PROXY_BYTES));
    EXPECT_EQ(drawFrame(reinterpret_cast<uintptr_t>(pic.stand)), (Rgb{10, 200, 30}));

    // The same 0xFF bytes elsewhere, not registered: white.
    const std::vector<u8> white(2048, 0xFF);
    EXPECT_EQ(drawFrame(arena_.putBytes(white.data(), white.size())), (Rgb{255, 255, 255}));
}

} // namespace
