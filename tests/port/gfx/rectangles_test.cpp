// Rectangles, viewports and scissors on outputs of any size: conversions for 4:3 and wide
// outputs with the JP (320 x 240) and PAL (320 x 272) native screens, HUD scaling, and fill
// and texture rectangles drawn as two triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/rectangles.h"
#include "gfx_test_common.h"

using gfxtest::GfxTest;
using tst::DlBuilder;

namespace {

// Every test here sets global renderer state (native screen, window size, crop, scales) and then
// reads the results back from globals or from the recorded draws. SetUp gives each test the same
// start, with the crop off, so a test that wants the crop switches it on itself and the next one
// doesn't inherit it.
class Rects : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_safe_area_crop_enabled = false;
        g_gpSafeTop = g_gpSafeHeight = 0.0f;
        g_rdp.color_image_address = 0x80200000; // fills into the depth image draw nothing
    }
    // Sets the native screen that rectangles are converted from. Its height changes the results:
    // 240 lines over 480 rows is a scale of 2, 272 lines about 1.765.
    static void native(u32 w, u32 h) { gfx_current_native_viewport = {0, 0, w, h}; }
};

// In `in`, y is the rectangle's lower edge counted down from the top of the native screen. In
// `out`, y is that same edge counted up from the bottom of the window. A full screen of 240 lines
// therefore has y = 240 going in and y = 0 coming out.
struct AdjustCase {
    const char* name;
    u32 nativeH;
    u32 windowW, windowH, outW, outH;
    bool preserve;
    XYWidthHeight in;
    XYWidthHeight out;
};

TEST_F(Rects, ViewportAndScissorConversionTable) {
    // Expected values worked out in single precision (python, struct-rounded floats).
    const AdjustCase cases[] = {
        {"JP full screen, 4:3", 240, 640, 480, 640, 480, false, {0, 240, 320, 240}, {0, 0, 640, 480}},
        {"JP rectangle, 4:3", 240, 640, 480, 640, 480, false, {10, 100, 50, 30}, {20, 280, 100, 60}},
        {"JP rectangle, 16:9 stretched",
         240,
         1920,
         1080,
         1920,
         1080,
         false,
         {10, 100, 50, 30},
         {60, 630, 300, 135}},
        {"JP rectangle, 16:9 keeping 4:3",
         240,
         1920,
         1080,
         1920,
         1080,
         true,
         {10, 100, 50, 30},
         {285, 630, 225, 135}},
        {"JP full screen, 4:3 inside 16:9",
         240,
         1920,
         1080,
         1440,
         1080,
         false,
         {0, 240, 320, 240},
         {240, 0, 1440, 1080}},
        {"PAL full screen, 4:3", 272, 640, 480, 640, 480, false, {0, 272, 320, 272}, {0, 0, 640, 480}},
        {"PAL rectangle, 4:3", 272, 640, 480, 640, 480, false, {10, 100, 50, 30}, {20, 303, 100, 54}},
        {"PAL rectangle, 16:9 stretched",
         272,
         1920,
         1080,
         1920,
         1080,
         false,
         {10, 100, 50, 30},
         {60, 682, 300, 121}},
        {"PAL rectangle, 16:9 keeping 4:3",
         272,
         1920,
         1080,
         1920,
         1080,
         true,
         {10, 100, 50, 30},
         {285, 682, 225, 121}},
        {"PAL full screen, 4:3 inside 16:9",
         272,
         1920,
         1080,
         1440,
         1080,
         false,
         {0, 272, 320, 272},
         {240, 0, 1440, 1080}},
    };
    for (const AdjustCase& c : cases) {
        native(320, c.nativeH);
        gfx_set_dimensions(c.windowW, c.windowH, c.outW, c.outH);
        // The conversion overwrites the rectangle it is given, so it works on a copy of the case's
        // input.
        XYWidthHeight a = c.in;
        gfx_adjust_viewport_or_scissor(&a, c.preserve, false);
        EXPECT_EQ(a.x, c.out.x) << c.name;
        EXPECT_EQ(a.y, c.out.y) << c.name;
        EXPECT_EQ(a.width, c.out.width) << c.name;
        EXPECT_EQ(a.height, c.out.height) << c.name;
    }
}

// A fixed output aspect puts the game area inside the window; the game's multisampled
// framebuffer has the window's size, so the full screen lands on the game area whether the game
// draws straight into the window or into that framebuffer, and so does the options overlay's
// rectangle.
TEST_F(Rects, TheGameAreaKeepsItsPlaceAtEveryMultisampleCount) {
    struct Case {
        const char* name;
        u32 windowW, windowH, outW, outH;
        XYWidthHeight screen; // the full screen, from the window's lower left corner
    };
    // Each offset is half of what the output leaves free in the window: (1920 - 1440) / 2 = 240
    // columns, (1080 - 810) / 2 = 135 rows.
    const Case cases[] = {
        {"4:3 in 1920x1080: 1440 wide from 240", 1920, 1080, 1440, 1080, {240, 0, 1440, 1080}},
        {"16:9 in 1440x1080: 810 high from 135", 1440, 1080, 1440, 810, {0, 135, 1440, 810}},
    };
    native(320, 240);
    for (const Case& c : cases) {
        for (const u32 msaa : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", MSAA " + std::to_string(msaa));
            gfx_msaa_level = msaa;
            // One sample stands for drawing straight into the window, 2 and 4 for drawing into the
            // framebuffer. The expected rectangle is the same for all three, so an offset applied
            // on one path only, or applied twice, fails here.
            game_renders_to_framebuffer = msaa > 1;
            gfx_set_dimensions(c.windowW, c.windowH, c.outW, c.outH);
            XYWidthHeight a = {0, 240, 320, 240};
            gfx_adjust_viewport_or_scissor(&a, false, false);
            EXPECT_EQ(a.x, c.screen.x);
            EXPECT_EQ(a.y, c.screen.y);
            EXPECT_EQ(a.width, c.screen.width);
            EXPECT_EQ(a.height, c.screen.height);
            s32 left = 0, top = 0, width = 0, height = 0;
            gfx_get_ui_screen_rect(&left, &top, &width, &height);
            EXPECT_EQ(left, c.screen.x);
            EXPECT_EQ(width, static_cast<s32>(c.screen.width));
        }
    }
    // Both are globals that outlive this test, so they go back to plain drawing into the window.
    gfx_msaa_level = 1;
    game_renders_to_framebuffer = false;
}

TEST_F(Rects, SafeAreaCropMapsTheRecordedViewportOntoTheWholeHeight) {
    native(320, 240);
    g_safe_area_crop_enabled = true;
    g_gpSafeTop = 230.0f;
    g_gpSafeHeight = 220.0f;
    XYWidthHeight a = {1, 230, 318, 220};
    gfx_adjust_viewport_or_scissor(&a, false, false);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.height, 480u);
    EXPECT_EQ(a.x, 0) << "the left inset column is cropped away";
    // With the last argument true, all 240 lines map onto the 480 rows at a scale of 2, although
    // the crop is still on and the safe area still set.
    XYWidthHeight w = {0, 240, 320, 240};
    gfx_adjust_viewport_or_scissor(&w, false, true);
    EXPECT_EQ(w.height, 480u) << "window space ignores the crop";
    EXPECT_EQ(w.width, 640u);
}

// Corners come in quarter pixels and the result is in whole native pixels, with y as the lower
// edge. For 42, 10, 83, 51 the edges become 10, 2, 20 and 12, hence {10, 12, 10, 10}. Without the
// crop, columns 0 and 319 are kept out: a right edge of 1280 / 4 = 320 is cut to 319, which leaves
// 19 columns from 300. An empty or inverted scissor gives the whole screen, not an empty
// rectangle.
TEST_F(Rects, RawScissor) {
    native(320, 240);
    struct Case {
        const char* name;
        u32 ulx, uly, lrx, lry;
        bool crop;
        XYWidthHeight out;
    } cases[] = {
        {"starts at 1, not 0", 0, 0, 400, 400, false, {1, 100, 99, 100}},
        {"cut at the last column but one", 1200, 0, 1280, 40, false, {300, 10, 19, 10}},
        {"quarter pixels truncated", 42, 10, 83, 51, false, {10, 12, 10, 10}},
        {"no area: the whole screen", 100, 100, 100, 200, false, {0, 240, 320, 240}},
        {"lower edge above the upper: the whole screen", 0, 200, 100, 100, false, {0, 240, 320, 240}},
        {"with the crop the edges stay", 0, 0, 1280, 960, true, {0, 240, 320, 240}},
    };
    for (const Case& c : cases) {
        g_safe_area_crop_enabled = c.crop;
        const XYWidthHeight r = gfx_scissor_raw(c.ulx, c.uly, c.lrx, c.lry);
        EXPECT_EQ(r.x, c.out.x) << c.name;
        EXPECT_EQ(r.y, c.out.y) << c.name;
        EXPECT_EQ(r.width, c.out.width) << c.name;
        EXPECT_EQ(r.height, c.out.height) << c.name;
    }
}

// Both sides are scaled by the height's factor, 1080 / 240 = 4.5, so 320 becomes 1440 and not the
// window's 1920. The picture keeps its 4:3 shape.
TEST_F(Rects, ScaleForFramebuffers) {
    native(320, 240);
    gfx_set_dimensions(1920, 1080, 1920, 1080);
    u32 w = 320, h = 240;
    gfx_adjust_width_height_for_scale(&w, &h);
    EXPECT_EQ(w, 1440u);
    EXPECT_EQ(h, 1080u);
    w = 0, h = 1;
    gfx_adjust_width_height_for_scale(&w, &h);
    EXPECT_EQ(w, 1u) << "at least 1";
    EXPECT_EQ(h, 5u) << "4.5 rounds away from zero";
}

// The scale is a fixed-point number with 0x100 as 1, so 0x200 doubles distances from the given
// centre: 600 lies 40 left of 640 and moves to 560, 680 moves to 720.
TEST_F(Rects, HudScaling) {
    gfx_set_hud_scale(0x200, 640, 480);
    s32 r[4] = {600, 440, 680, 520};
    gfx_hud_scale_rect(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[0], 560);
    EXPECT_EQ(r[1], 400);
    EXPECT_EQ(r[2], 720);
    EXPECT_EQ(r[3], 560);
    gfx_set_hud_scale(0x200, 0, 0);
    s32 n[4] = {-10, 5, 20, 30};
    gfx_hud_scale_rect(&n[0], &n[1], &n[2], &n[3]);
    EXPECT_EQ(n[0], 0) << "a negative upper-left corner becomes 0";
    EXPECT_EQ(n[1], 10);
    // The HUD scale goes back to 1 first, so the overlay's 1.5 is the only factor at work: 10 ->
    // 15 and 21 -> 31.5.
    gfx_set_hud_scale(0x100, 0, 0);
    g_overlay_window_space = true;
    s_overlay_scale = 1.5f;
    s32 o[4] = {10, 10, 21, 20};
    gfx_hud_scale_rect(&o[0], &o[1], &o[2], &o[3]);
    EXPECT_EQ(o[0], 15);
    EXPECT_EQ(o[2], 32) << "31.5 rounds away from zero";
    g_overlay_window_space = false;
    s_overlay_scale = 1.0f;
    // The same corners as in the doubled case above. There -10 became 0, here it stays, so the
    // clamp belongs to the scaling and doesn't touch unscaled rectangles.
    s32 u[4] = {-10, 5, 20, 30};
    gfx_hud_scale_rect(&u[0], &u[1], &u[2], &u[3]);
    EXPECT_EQ(u[0], -10) << "no scaling: corners unchanged";
}

// 1276 and 956 are the last column and row, 319 and 239, in quarter pixels. That exact rectangle
// is recognised as the full screen and enlarged, since drawn as given it would cover only the 4:3
// screen.
TEST_F(Rects, FullScreenFillCoversAWideOutput) {
    native(320, 240);
    gfx_set_dimensions(1920, 1080, 1920, 1080);
    DlBuilder b;
    b.otherMode(0x300000, 0).fillColor(0xF801).fillRect(0, 0, 1276, 956);
    run(b.end());
    gfx_flush();
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0]->tris, 2u);
    // Two triangles make six vertices, so a sixth of the buffer is the number of floats per
    // vertex, whatever attributes follow the position. x and y are the first two.
    const size_t per = d[0]->vbo.size() / 6;
    float minX = 9, maxX = -9, minY = 9, maxY = -9;
    for (size_t v = 0; v < 6; v++) {
        minX = std::min(minX, d[0]->vbo[v * per]);
        maxX = std::max(maxX, d[0]->vbo[v * per]);
        minY = std::min(minY, d[0]->vbo[v * per + 1]);
        maxY = std::max(maxY, d[0]->vbo[v * per + 1]);
    }
    EXPECT_LE(minX, -1.0f);
    EXPECT_GE(maxX, 1.0f);
    EXPECT_LE(minY, -1.0f);
    EXPECT_GE(maxY, 1.0f);
    EXPECT_FLOAT_EQ(minX, -1024.0f / 640 - 1) << "the console screen replaced by (-1024, -1024)-(2048, 2048)";
    EXPECT_FLOAT_EQ(maxX, 2052.0f / 640 - 1) << "fill mode: inclusive lower-right edge";
    EXPECT_FLOAT_EQ(d[0]->vbo[4], 1.0f) << "fill mode draws the fill colour as shade: red 31 -> 1.0";
    EXPECT_EQ(g_rdp.combine_mode, 0u) << "the combine mode is restored";
}

// The colour image is set to the depth image's own address, replacing the one from SetUp, and that
// match is what suppresses the fill.
TEST_F(Rects, FillIntoTheDepthBufferDrawsNothing) {
    run(DlBuilder().depthImage(0x00100000).colorImage(0x00100000).fillRect(0, 0, 100, 100).end());
    // The flush comes before the check so that a triangle still waiting to be sent would be
    // recorded and fail it.
    gfx_flush();
    EXPECT_TRUE(rec().draws().empty());
}

// A rectangle's corners are read from vertices 128 to 131, in the order upper left, lower left,
// lower right, upper right. The tests below rely on this order too.
TEST_F(Rects, RectangleEdgesSnapToWholePixels) {
    native(320, 240);
    run(DlBuilder().combine(gfxtest::kShade, gfxtest::kNone).fillRect(0, 5, 40, 13).end());
    gfx_flush();
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 1u);
    // Top 5 -> 4, bottom 13 -> ((13 - 1) >> 2) x 4 + 4 = 16; y = 1 - v / 480.
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].y, 1.0f - 4.0f / 480);
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[129].y, 1.0f - 16.0f / 480);
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].z, -1.0f);
}

// The inclusive edge 124 becomes 128 quarter pixels, or 32 pixels. Copy mode's step covers four
// pixels, so 4 x 1024 has to be divided by 4 before use; otherwise u would end at 4096.
TEST_F(Rects, CopyModeTextureRectangleSamplesOneTexelPerPixel) {
    // 32 x 32 pixels (0-124 inclusive in quarter pixels), dsdx 4 x 1024 in copy mode.
    run(DlBuilder().otherMode(0x200000, 0).texRect(0, 0, 124, 124, 0, 0, 0, 4 * 1024, 1024).end());
    gfx_flush();
    EXPECT_EQ(g_rsp.loaded_vertices[130].u, 1024.0f) << "32 texels in 1/32 texel";
    EXPECT_EQ(g_rsp.loaded_vertices[130].v, 1024.0f);
    EXPECT_EQ(rec().draws().size(), 1u);
    EXPECT_EQ(g_rdp.combine_mode, 0u) << "the copy combine is restored";
}

TEST_F(Rects, FlipSwapsTheAxesOfTwoCornersOnly) {
    struct Corner {
        float u, v;
    };
    // Both runs write the same four vertices, so the coordinates are copied out before the next
    // run replaces them.
    auto corners = [&](bool flip) {
        run(DlBuilder()
                .combine(gfxtest::kShade, gfxtest::kNone)
                .texRect(0, 0, 128, 128, 0, 0, 0, 1024, 2048, flip)
                .end());
        gfx_flush();
        std::array<Corner, 4> c;
        for (int i = 0; i < 4; i++) {
            c[i] = {g_rsp.loaded_vertices[128 + i].u, g_rsp.loaded_vertices[128 + i].v};
        }
        return c;
    };
    const auto plain = corners(false);
    const auto flipped = corners(true);
    // Unflipped, u runs to (128 x 1024) >> 7 = 1024 and v to 2048. Flipped, the lower left corner
    // takes the upper right's (1024, 0) and the upper right takes (0, 2048), while the other two
    // keep theirs.
    EXPECT_EQ(plain[0].u, 0.0f);
    EXPECT_EQ(plain[1].v, 2048.0f);
    EXPECT_EQ(plain[3].u, 1024.0f);
    EXPECT_EQ(flipped[0].u, plain[0].u);
    EXPECT_EQ(flipped[2].u, plain[2].u);
    EXPECT_EQ(flipped[2].v, plain[2].v);
    EXPECT_EQ(flipped[1].u, plain[3].u);
    EXPECT_EQ(flipped[1].v, plain[3].v);
    EXPECT_EQ(flipped[3].u, plain[1].u);
    EXPECT_EQ(flipped[3].v, plain[1].v);
}

TEST_F(Rects, TextureRectangleUsesItsTileOnlyWhileDrawn) {
    run(DlBuilder().texture(0xFFFF, 0xFFFF, 0, 1).end());
    // Cleared after tile 1 is selected, so a flag found set at the end can only come from the
    // rectangle, which draws with tile 5 and then returns to tile 1.
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = false;
    run(DlBuilder()
            .combine(gfxtest::kShade, gfxtest::kNone)
            .texRect(0, 0, 40, 40, 5, 0, 0, 1024, 1024)
            .end());
    EXPECT_EQ(g_rdp.first_tile_index, 1);
    EXPECT_TRUE(g_rdp.textures_changed[0]) << "set again after the tile went back";
}

// The corners here lie outside what an ordinary rectangle command's unsigned 12-bit fields can
// hold (0 to 4095): negative ones, and 5000, which lands at 5000 / 640 - 1 = 6.8125.
TEST_F(Rects, WideRectanglesTakeNegativeCorners) {
    native(320, 240);
    run(DlBuilder().combine(gfxtest::kShade, gfxtest::kNone).wideFillRect(-400, -40, 5000, 100).end());
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].x, -400.0f / 640 - 1);
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[130].x, 5000.0f / 640 - 1);
    run(DlBuilder()
            .combine(gfxtest::kShade, gfxtest::kNone)
            .wideTexRect(-64, 0, 64, 64, 0, false, 0, 0, 1024, 1024)
            .end());
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].x, -64.0f / 640 - 1);
    EXPECT_EQ(g_rsp.loaded_vertices[130].u, 1024.0f) << "(128 quarter pixels x 1024) >> 7";
}

// The image is 64 x 16 texels, so a line is 64 x 2 = 128 bytes and the whole 2048, stored under
// the tile's texture memory address 0x40. The corner coordinates 2, 3 and 66, 19 are whole texels
// and are multiplied by 32 for the vertices.
TEST_F(Rects, ImageRectangleSetsTheTileAndCornerCoordinates) {
    run(DlBuilder()
            .setTile(0, 2, 0, 0x40, 3, 0, 1, 0, 0, 1, 0, 0)
            .combine(gfxtest::kShade, gfxtest::kNone)
            .imageRect(3, 64, 16, 0, 0, 2, 3, 256, 64, 66, 19)
            .end());
    EXPECT_EQ(g_rdp.texture_tile[3].line_size_bytes, 128u) << "64 texels of 16 bits";
    EXPECT_EQ(g_rdp.loaded_texture[0x40].size_bytes, 16u * 128);
    EXPECT_EQ(g_rdp.texture_tile[3].cms, 0);
    EXPECT_EQ(g_rsp.loaded_vertices[128].u, 64.0f);
    EXPECT_EQ(g_rsp.loaded_vertices[129].v, 19.0f * 32);
    EXPECT_EQ(g_rsp.loaded_vertices[131].u, 66.0f * 32);
}

TEST_F(Rects, PortalClipProbe) {
    const XYWidthHeight view = {0, 240, 320, 240};
    struct Case {
        const char* name;
        XYWidthHeight r;
        bool result;
    } cases[] = {
        {"same as the viewport", {0, 240, 320, 240}, false},
        {"narrower on the left", {10, 240, 310, 240}, true},
        {"top lower than the viewport's", {0, 240, 320, 200}, true},
        {"reaches outside", {0, 250, 320, 250}, false},
        {"no area", {10, 100, 0, 10}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_qol_portal_clip_raw(c.r, view), c.result) << c.name;
    }
}

} // namespace
