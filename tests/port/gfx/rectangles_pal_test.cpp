// The PAL program's rectangles: the same conversions over the 320 x 272 screen; the
// full-screen fill is still recognised by the 4:3 console rectangle.
#include <gtest/gtest.h>

#include "gfx/rectangles.h"
#include "gfx_test_common.h"
#include "region.h"

namespace {

class PalRects : public gfxtest::GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_rdp.color_image_address = 0x80200000;
    }
};

TEST_F(PalRects, FullScreenFillStillComparesAgainst956) {
    ASSERT_TRUE(g_region.pal);
    gfx_current_native_viewport = {0, 0, 320, 272};
    gfx_set_dimensions(1920, 1080, 1920, 1080);
    run(tst::DlBuilder().combine(gfxtest::kShade, gfxtest::kNone).fillRect(0, 0, 1276, 956).end());
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].x, -1024.0f / 640 - 1) << "replaced by the covering rectangle";
    run(tst::DlBuilder().combine(gfxtest::kShade, gfxtest::kNone).fillRect(0, 0, 1276, 1084).end());
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].x, -1.0f) << "the PAL screen's own size is drawn as given";
}

TEST_F(PalRects, ScissorOverTheWholePalScreen) {
    gfx_current_native_viewport = {0, 0, 320, 272};
    gfx_set_dimensions(640, 480, 640, 480);
    g_safe_area_crop_enabled = false;
    XYWidthHeight s = gfx_scissor_raw(0, 0, 1280, 1088);
    EXPECT_EQ(s.y, 272);
    gfx_adjust_viewport_or_scissor(&s, false, false);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.height, 480u);
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.width, 636u);
}

} // namespace
