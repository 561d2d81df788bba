// A texture pack on the real GL context: a textured rectangle whose texture number has a pack
// image draws the image's pixels; with the pack off it draws the console texture.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "game/stage/lv.h"
#include "gfx/gl/gl_funcs.h"
#include "gl_context.h"
#include "pngmake.h"
#include "tempdir.h"
#include "texpack/texpack.h"

namespace {

using gltest::Rgb;
constexpr u32 kW = 320, kH = 240;

class GlTexturePack : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::openRealBackend(kW, kH);
        gfx_sdl_make_context_current();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories("data/texpacks/p");
        g_CurrentStageToLoad = 90;
    }
    void TearDown() override {
        texpackInit(nullptr);
        std::filesystem::current_path(old_);
    }

    // One frame: a black screen and an 8 x 8 white RGBA16 texture stretched over 80-159 x
    // 40-79 in one-cycle mode, the combiner passing the texel through.
    Rgb drawFrame(u32 texAddr) {
        const tst::CombineSel texel = {15, 15, 31, 1, 7, 7, 7, 1};
        const tst::CombineSel none = {15, 15, 31, 7, 7, 7, 7, 7};
        constexpr u32 kFill = 3u << 20;
        tst::DlBuilder b;
        b.colorImage(0x00100000).depthImage(0x00200000).scissor(0, 0, 1280, 960);
        b.drawTarget(0).otherMode(kFill, 0).fillColor(0x0001).fillRect(0, 0, 1276, 956);
        b.textureImage(0, 2, 0, texAddr)
            .setTile(0, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadBlock(7, 8 * 8 - 1, 1)
            .setTile(0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 0, 0)
            .tileSize(0, 0, 0, 7 * 4, 7 * 4);
        b.otherMode(0, 0).combine(texel, none);
        // 80 x 40 pixels from an 8 x 8 texture: s and t step 1/10 texel a pixel (s5.10).
        b.texRect(80 * 4, 40 * 4, 160 * 4, 80 * 4, 0, 0, 0, 1024 / 10, 1024 / 5);
        b.end();
        const u32 list = b.place(arena_);
        // The pixel at (100, 60) from the top left, inside the drawn rectangle.
        return gltest::drawFrameAndReadPixel(static_cast<const Gfx_le*>(arena_.host(list)), 100, 60);
    }

    tst::TempDir dir_;
    std::filesystem::path old_;
    tst::GfxArena arena_;
};

TEST_F(GlTexturePack, ReplacedTextureDrawsThePackImage) {
    tst::writeFile("data/texpacks/p/217.png", tst::pngSolid(8, 8, 10, 200, 30));
    testing::internal::CaptureStderr();
    texpackInit("p");
    testing::internal::GetCapturedStderr();

    const std::vector<u8> white(8 * 8 * 2, 0xFF);
    const u32 tex = arena_.putBytes(white.data(), white.size());
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{tex}), 217);

    EXPECT_EQ(drawFrame(tex), (Rgb{10, 200, 30})) << "the pack image's colour";

    // The same texture with the pack off draws the console's white.
    texpackSetActive(0);
    EXPECT_EQ(drawFrame(tex), (Rgb{255, 255, 255}));
}

} // namespace
