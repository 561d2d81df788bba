// The PAL program's rectangles: the same conversions over the 320 x 272 screen; the
// full-screen fill is still recognised by the 4:3 console rectangle; the safe-area crop hides
// the line the stage's scissor leaves at the screen's top and bottom.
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

// The stage's full-screen viewport covers the 272 lines and its scissor lines 1 to 270; with the
// crop the scissor reaches the output's top and bottom (without it, at 640x480, it would start
// 1 row up and end 1 row short: floor(1.765) and ceil(478.2)). A recorded viewport shorter than
// the screen keeps its scissor on its own edges, which map onto the output's. Worked in single
// precision (python, struct-rounded floats).
TEST_F(PalRects, SafeAreaCropHidesTheScissorsLineAtTheTopAndBottom) {
    struct Case {
        const char* name;
        float safeTop, safeHeight;
        XYWidthHeight in;
        s16 x, y;
        u32 height;
    };
    const Case cases[] = {
        {"the stage's scissor, 640x480", 272, 272, {1, 271, 318, 270}, 0, 0, 480},
        {"the stage's viewport, 640x480", 272, 272, {0, 272, 320, 272}, -3, -2, 484},
        {"a viewport of 250 lines and its own scissor", 261, 250, {1, 261, 318, 250}, 0, 0, 480},
    };
    gfx_current_native_viewport = {0, 0, 320, 272};
    gfx_set_dimensions(640, 480, 640, 480);
    g_safe_area_crop_enabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_gpSafeTop = c.safeTop;
        g_gpSafeHeight = c.safeHeight;
        XYWidthHeight a = c.in;
        gfx_adjust_viewport_or_scissor(&a, false, false);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.height, c.height);
    }
    g_gpSafeTop = g_gpSafeHeight = 0.0f;
}

} // namespace
