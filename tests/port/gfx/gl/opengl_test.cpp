// The OpenGL backend on a real context (SDL's offscreen driver over Mesa): a synthetic
// display list drawn through the interpreter and read back, framebuffers, MSAA, region
// clears, interpolation slots, state, and the capture files.
#include "gfx/gl/gfx_opengl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "gfx/gl/gl_funcs.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx/shader_list.h"
#include "gfx/textures.h"
#include "gfx/triangles.h"
#include "gfx_builder.h"
#include "gl_context.h"
#include "tempdir.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr u32 kW = 320, kH = 240;

struct Ppm {
    u32 w = 0, h = 0;
    std::vector<u8> px;
    Rgb at(u32 x, u32 y) const {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

Ppm readPpm(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Ppm p;
    int consumed = 0;
    if (std::sscanf(data.c_str(), "P6\n%u %u\n255\n%n", &p.w, &p.h, &consumed) != 2 || consumed == 0) {
        return p;
    }
    p.px.assign(data.begin() + consumed, data.end());
    return p;
}

// The window's back buffer, top row first.
Rgb windowPixel(u32 x, u32 yFromTop) {
    u8 px[3] = {};
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(static_cast<GLint>(x), static_cast<GLint>(kH - 1 - yFromTop), 1, 1, GL_RGB,
                  GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
}

void fillWindow(float r, float g, float b) {
    gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f);
    gfx_opengl_set_region_clear_color(r, g, b);
    gfx_opengl_api.clear_region(true, false, 0, 0, static_cast<int>(kW), static_cast<int>(kH));
}

class GlBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::openRealBackend(kW, kH);
        gfx_sdl_make_context_current();
    }
};

const std::string* s_capturePath = nullptr;
bool s_captured = false;
void captureBeforeSwap() {
    s_captured = gfx_opengl_dump_bound_fbo(kW, kH, s_capturePath->c_str());
}

PortFloatVtx fv(float x, float y, u8 r, u8 g, u8 b, float s = 0, float t = 0) {
    return {x, y, 0.0f, 1.0f, s, t, r, g, b, 255};
}

// The window's centre as the finished frame shows it, before the swap.
Rgb s_centre{-1, -1, -1};
void captureWindowCentre() {
    s_centre = windowPixel(kW / 2, kH / 2);
}

TEST_F(GlBackend, SyntheticListIsDrawnWithTheExpectedPixels) {
    tst::TempDir dir;
    const std::string path = dir.path() + "/frame.ppm";
    s_capturePath = &path;
    s_captured = false;
    tst::GfxArena arena;
    const int fb = gfx_create_framebuffer(64, 64, 0, 0);

    const tst::CombineSel shade = {15, 15, 31, 4, 7, 7, 7, 4};
    const tst::CombineSel texel = {15, 15, 31, 1, 7, 7, 7, 1};
    const tst::CombineSel none = {15, 15, 31, 7, 7, 7, 7, 7};
    constexpr u32 kFill = 3u << 20, kPersp = 1u << 19;
    const u32 green = arena.putArray(std::vector<PortFloatVtx>{
        fv(0.2f, -0.8f, 0, 255, 0), fv(0.9f, -0.8f, 0, 255, 0), fv(0.9f, -0.1f, 0, 255, 0)});
    const u32 textured = arena.putArray(std::vector<PortFloatVtx>{fv(-0.9f, -0.8f, 255, 255, 255, 0, 0),
                                                                  fv(-0.2f, -0.8f, 255, 255, 255, 512, 0),
                                                                  fv(-0.9f, -0.1f, 255, 255, 255, 0, 512)});

    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}}; // the whole 320 x 240 screen
    const u32 vp = arena.put(full);
    tst::DlBuilder b;
    // Fills go to the colour image only when it is not the depth image.
    b.colorImage(0x00100000).depthImage(0x00200000).moveMem(0x80, vp).scissor(0, 0, 1280, 960);
    // The framebuffer's picture: all blue.
    b.drawTarget(static_cast<u64>(fb)).otherMode(kFill, 0).fillColor(0x003F).fillRect(0, 0, 1276, 956);
    b.drawTarget(0);
    // The window: black, a red square 10-49, a green triangle, a triangle textured from the
    // framebuffer.
    b.otherMode(kFill, 0).fillColor(0x0001).fillRect(0, 0, 1276, 956);
    b.fillColor(0xF801).fillRect(10 * 4, 10 * 4, 49 * 4, 49 * 4);
    b.combine(shade, none).otherMode(kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
    b.floatVertices(3, 0, green).tri1(0, 1, 2);
    // Tile commands mark the texture as changed, so they come before the framebuffer binding.
    b.setTile(0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0).tileSize(0, 0, 0, 63 * 4, 63 * 4);
    b.combine(texel, none).textureFromFb(static_cast<u32>(fb));
    b.floatVertices(3, 0, textured).tri1(0, 1, 2);
    b.end();
    const u32 list = b.place(arena);

    gfx_pre_swap_hook = captureBeforeSwap;
    gfx_start_frame();
    gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
    gfx_end_frame();
    gfx_pre_swap_hook = nullptr;
    ASSERT_TRUE(s_captured);

    const Ppm p = readPpm(path);
    ASSERT_EQ(p.w, kW);
    ASSERT_EQ(p.h, kH);
    EXPECT_EQ(p.at(30, 30), (Rgb{255, 0, 0})) << "inside the red square";
    EXPECT_EQ(p.at(12, 47), (Rgb{255, 0, 0}));
    EXPECT_EQ(p.at(5, 5), (Rgb{0, 0, 0})) << "outside it";
    EXPECT_EQ(p.at(60, 30), (Rgb{0, 0, 0}));
    // Clip (0.667, -0.567), the green triangle's centroid: x = 1.667 / 2 x 320, y = 1.567 / 2 x 240.
    EXPECT_EQ(p.at(266, 188), (Rgb{0, 255, 0}));
    // Its mirror image at clip (-0.667, -0.567): x = 0.333 / 2 x 320.
    EXPECT_EQ(p.at(53, 188), (Rgb{0, 0, 255})) << "the textured triangle samples the blue framebuffer";
    EXPECT_EQ(p.at(300, 30), (Rgb{0, 0, 0})) << "nothing drawn there";
}

// One shaded triangle over a black window, read back.
Ppm drawShadedTriangle(const std::vector<PortFloatVtx>& tri) {
    tst::TempDir dir;
    const std::string path = dir.path() + "/frame.ppm";
    s_capturePath = &path;
    s_captured = false;
    tst::GfxArena arena;
    const tst::CombineSel shade = {15, 15, 31, 4, 7, 7, 7, 4};
    const tst::CombineSel none = {15, 15, 31, 7, 7, 7, 7, 7};
    constexpr u32 kFill = 3u << 20, kPersp = 1u << 19;
    const u32 verts = arena.putArray(tri);
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    const u32 vp = arena.put(full);
    tst::DlBuilder b;
    b.colorImage(0x00100000).depthImage(0x00200000).moveMem(0x80, vp).scissor(0, 0, 1280, 960);
    b.otherMode(kFill, 0).fillColor(0x0001).fillRect(0, 0, 1276, 956);
    b.combine(shade, none).otherMode(kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
    b.floatVertices(3, 0, verts).tri1(0, 1, 2);
    b.end();
    const u32 list = b.place(arena);
    gfx_pre_swap_hook = captureBeforeSwap;
    gfx_start_frame();
    gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
    gfx_end_frame();
    gfx_pre_swap_hook = nullptr;
    return s_captured ? readPpm(path) : Ppm{};
}

// A shaded triangle shaped like a room wall seen from inside: it leaves the view through the
// bottom and the left side, with its corners at different depths, so the driver clips it against
// both planes. The shade is screen-linear (affine), yet the clipped corner keeps its colour.
TEST_F(GlBackend, ShadeSurvivesClippingAtACornerOfTheView) {
    ASSERT_EQ(gfx_rdp_affine, 1) << "a desktop context shades without perspective";
    // Screen positions (x/w, y/w): (-0.31, -1.31), (-1.23, -1.31), (-1.31, 0.34).
    const Ppm p = drawShadedTriangle({{-65.0f, -278.0f, 182.5f, 212.0f, 0, 0, 200, 40, 40, 255},
                                      {-260.0f, -278.0f, 182.5f, 212.0f, 0, 0, 200, 40, 40, 255},
                                      {-260.0f, 67.8f, 168.5f, 198.0f, 0, 0, 200, 40, 40, 255}});
    ASSERT_EQ(p.w, kW);
    ASSERT_EQ(p.h, kH);
    // The bottom-left pixel, inside the triangle and past both clipped edges; one inside it away
    // from the edges; one right of its long edge.
    EXPECT_EQ(p.at(2, 237), (Rgb{200, 40, 40})) << "the corner";
    EXPECT_EQ(p.at(30, 200), (Rgb{200, 40, 40}));
    EXPECT_EQ(p.at(150, 200), (Rgb{0, 0, 0})) << "outside the triangle";
}

// Red 0 at A (-0.5, -0.5) and C (-0.5, 0.5), both w 1, and 255 at B (0.5, -0.5) with w 4. Pixel
// (160, 168) is clip (0.003, -0.4): screen weights A 0.397, B 0.503, C 0.1, so screen-linear red
// is 0.503 x 255 = 128; with perspective it would be (0.503 x 255 / 4) / (0.397 + 0.503 / 4 +
// 0.1) = 51.
TEST_F(GlBackend, AffineShadeIsLinearOnTheScreen) {
    ASSERT_EQ(gfx_rdp_affine, 1);
    const Ppm p = drawShadedTriangle({{-0.5f, -0.5f, 0.0f, 1.0f, 0, 0, 0, 0, 0, 255},
                                      {2.0f, -2.0f, 0.0f, 4.0f, 0, 0, 255, 0, 0, 255},
                                      {-0.5f, 0.5f, 0.0f, 1.0f, 0, 0, 0, 0, 0, 255}});
    ASSERT_EQ(p.w, kW);
    EXPECT_NEAR(p.at(160, 168)[0], 128, 3);
}

TEST_F(GlBackend, StartDrawRefusesAnIndexPastTheLast) {
    const int fb = gfx_opengl_api.create_framebuffer();
    EXPECT_FALSE(gfx_opengl_api.start_draw_to_framebuffer(fb + 1, 1.0f));
    EXPECT_TRUE(gfx_opengl_api.start_draw_to_framebuffer(fb, 1.0f));
    EXPECT_TRUE(gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f));
}

TEST_F(GlBackend, FramebufferSizesAndSampleCountsAreBounded) {
    GLint maxSamples = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    ASSERT_GT(maxSamples, 1);
    const int fb = gfx_opengl_api.create_framebuffer();
    u32 w = 9, h = 9, msaa = 9;
    bool depth = true;
    gfx_opengl_api.update_framebuffer_parameters(fb, 0, 0, 1, false, true, false, false);
    ASSERT_TRUE(gfx_opengl_framebuffer_info(fb, &w, &h, &msaa, &depth));
    EXPECT_EQ(w, 1u) << "a side of 0 becomes 1";
    EXPECT_EQ(h, 1u);
    EXPECT_FALSE(depth);
    gfx_opengl_api.update_framebuffer_parameters(fb, 32, 16, static_cast<u32>(maxSamples) * 2, false, true,
                                                 true, false);
    ASSERT_TRUE(gfx_opengl_framebuffer_info(fb, &w, &h, &msaa, &depth));
    EXPECT_EQ(msaa, static_cast<u32>(maxSamples))
        << "more samples than the GL has are limited to its maximum";
    EXPECT_TRUE(depth);
    EXPECT_EQ(w, 32u);
    EXPECT_FALSE(gfx_opengl_framebuffer_info(fb + 1, &w, &h, &msaa, &depth));
}

TEST_F(GlBackend, AnotherThreadDrawsOnceItHoldsTheContext) {
    fillWindow(0, 0, 0);
    gfx_sdl_release_context();
    Rgb seen{};
    std::thread worker([&] {
        gfx_sdl_make_context_current();
        fillWindow(0, 1, 0);
        seen = windowPixel(50, 50);
        gfx_sdl_release_context();
        gfx_sdl_thread_done();
    });
    worker.join();
    gfx_sdl_make_context_current();
    EXPECT_EQ(seen, (Rgb{0, 255, 0}));
    EXPECT_EQ(windowPixel(50, 50), (Rgb{0, 255, 0})) << "the main thread sees the worker's drawing";
}

TEST_F(GlBackend, CopyWithoutCornerScalesTheWholeSource) {
    const int fb = gfx_opengl_api.create_framebuffer();
    gfx_opengl_api.update_framebuffer_parameters(fb, 4, 4, 1, false, true, false, false);
    gfx_opengl_api.start_draw_to_framebuffer(fb, 1.0f);
    gfx_opengl_set_region_clear_color(0, 0, 1);
    gfx_opengl_api.clear_region(true, false, 0, 0, 2, 4);
    gfx_opengl_set_region_clear_color(1, 0, 0);
    gfx_opengl_api.clear_region(true, false, 2, 0, 2, 4);
    gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f);
    fillWindow(0, 1, 0);
    gfx_opengl_api.copy_framebuffer(0, fb, -1, -1, false, false);
    EXPECT_EQ(windowPixel(40, 120), (Rgb{0, 0, 255}));
    EXPECT_EQ(windowPixel(150, 10), (Rgb{0, 0, 255}));
    EXPECT_EQ(windowPixel(170, 230), (Rgb{255, 0, 0}));
    EXPECT_EQ(windowPixel(300, 120), (Rgb{255, 0, 0}));
}

TEST_F(GlBackend, MultisampledTargetResolvesIntoASingleSampledOne) {
    const int ms = gfx_opengl_api.create_framebuffer();
    const int single = gfx_opengl_api.create_framebuffer();
    gfx_opengl_api.update_framebuffer_parameters(ms, 16, 16, 4, false, true, true, false);
    gfx_opengl_api.update_framebuffer_parameters(single, 16, 16, 1, false, true, false, false);
    gfx_opengl_api.start_draw_to_framebuffer(ms, 1.0f);
    gfx_opengl_set_region_clear_color(1, 1, 0);
    gfx_opengl_api.clear_region(true, true, 0, 0, 16, 16);
    gfx_opengl_api.resolve_msaa_color_buffer(single, ms);
    gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f);
    fillWindow(0, 0, 0);
    gfx_opengl_api.copy_framebuffer(0, single, -1, -1, false, false);
    EXPECT_EQ(windowPixel(160, 120), (Rgb{255, 255, 0}));
}

// With MSAA the game draws into its own multisampled framebuffer; the end of the pass resolves
// it and shows it in the window (and publishes the resolved texture).
TEST_F(GlBackend, MultisampledGamePictureReachesTheWindow) {
    tst::GfxArena arena;
    tst::DlBuilder b;
    b.colorImage(0x00100000).depthImage(0x00200000).scissor(0, 0, 1280, 960);
    b.otherMode(3u << 20, 0).fillColor(0xF801).fillRect(0, 0, 1276, 956).end();
    const u32 list = b.place(arena);
    fillWindow(0, 0, 1);
    gfx_msaa_level = 4;
    gfx_pre_swap_hook = captureWindowCentre;
    gfx_start_frame();
    ASSERT_TRUE(game_renders_to_framebuffer);
    gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
    gfx_end_frame();
    gfx_pre_swap_hook = nullptr;
    gfx_msaa_level = 1;
    EXPECT_EQ(s_centre, (Rgb{255, 0, 0})) << "the game's red picture";
    EXPECT_EQ(gfxFramebuffer, gfx_opengl_api.get_framebuffer_texture_id(game_framebuffer_msaa_resolved));
    gfx_start_frame();
    EXPECT_FALSE(game_renders_to_framebuffer);
}

// The prewarm's build of a listed key: a program that does not compile is answered with null
// and nothing is kept, where the play path's build would end the process.
TEST_F(GlBackend, ATriedBuildThatDoesNotCompileAnswersNullAndKeepsNothing) {
    ASSERT_NE(gfx_opengl_api.try_create_and_load_new_shader, nullptr);
    // Colour item 3 of the first cycle is input 5; the generated program has four.
    EXPECT_EQ(gfx_opengl_api.try_create_and_load_new_shader(0x5000, 0), nullptr);
    EXPECT_EQ(gfx_opengl_api.lookup_shader(0x5000, 0), nullptr);
    ShaderProgram* p = gfx_opengl_api.try_create_and_load_new_shader(0x0000000001080108ull, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gfx_opengl_api.lookup_shader(0x0000000001080108ull, 0), p);
    gfx_opengl_api.unload_shader(p);
}

TEST_F(GlBackend, RegionClearOfNoWidthLeavesTheScissorAlone) {
    gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f);
    gfx_opengl_api.set_scissor(1, 2, 3, 4);
    gfx_opengl_api.clear_region(true, false, 5, 6, 0, 10);
    GLint box[4] = {};
    gl.GetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::array<GLint, 4>{box[0], box[1], box[2], box[3]}), (std::array<GLint, 4>{1, 2, 3, 4}));
    gfx_opengl_api.clear_region(true, false, 5, 6, 7, 8);
    gl.GetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::array<GLint, 4>{box[0], box[1], box[2], box[3]}), (std::array<GLint, 4>{5, 6, 7, 8}))
        << "the scissor is left at the cleared rectangle";
}

TEST_F(GlBackend, DepthModesSetFunctionMaskAndOffset) {
    struct Row {
        bool compare, prim;
        u16 zmode;
        s16 bias;
        GLint func;
        float factor, units;
        bool offsetOn;
    };
    const Row rows[] = {
        {false, false, 0x000, 5, GL_ALWAYS, 0, 0, false}, {true, false, 0x000, 0, GL_LESS, 0, 0, false},
        {true, true, 0x800, 3, GL_LEQUAL, 0, 3, true},    {true, false, 0x400, 0, GL_LEQUAL, 0, 0, false},
        {true, false, 0xC00, 1, GL_LEQUAL, -2, -1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zmode);
        gfx_opengl_api.set_depth_mode(true, false, r.compare, r.prim, r.zmode, r.bias);
        GLint func = 0;
        GLfloat factor = 9, units = 9;
        gl.GetIntegerv(GL_DEPTH_FUNC, &func);
        gl.GetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        gl.GetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        GLint mask = 1;
        gl.GetIntegerv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, 0) << "no depth update";
        EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(func, r.func);
        EXPECT_FLOAT_EQ(factor, r.factor);
        EXPECT_FLOAT_EQ(units, r.units);
        EXPECT_EQ(gl.IsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE, r.offsetOn);
    }
    gfx_opengl_api.set_depth_mode(false, true, true, false, 0, 0);
    EXPECT_FALSE(gl.IsEnabled(GL_DEPTH_TEST));
}

TEST_F(GlBackend, BlendingFunctions) {
    struct Row {
        bool use, modulate, additive;
        GLint src, dst;
    };
    const Row rows[] = {
        {true, false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {true, false, true, GL_SRC_ALPHA, GL_ONE},
        {true, true, true, GL_DST_COLOR, GL_ZERO},
        {false, false, true, GL_SRC_ALPHA, GL_ONE},
    };
    for (const Row& r : rows) {
        gfx_opengl_api.set_use_alpha(r.use, r.modulate, r.additive);
        GLint src = 0, dst = 0;
        gl.GetIntegerv(GL_BLEND_SRC_RGB, &src);
        gl.GetIntegerv(GL_BLEND_DST_RGB, &dst);
        EXPECT_EQ(gl.IsEnabled(GL_BLEND) == GL_TRUE, r.use);
        EXPECT_EQ(src, r.src);
        EXPECT_EQ(dst, r.dst);
    }
}

TEST_F(GlBackend, SamplerFiltersFollowTheFilterAndMipmapModes) {
    struct Row {
        FilteringMode mode;
        MipmapFilteringMode mip;
        bool linear, mipmaps;
        GLint min, mag;
    };
    const Row rows[] = {
        {FILTER_LINEAR, MIPMAP_LINEAR, true, false, GL_LINEAR, GL_LINEAR},
        {FILTER_LINEAR, MIPMAP_LINEAR, true, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {FILTER_NONE, MIPMAP_NEAREST, true, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {FILTER_THREE_POINT, MIPMAP_NEAREST, true, false, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST},
        {FILTER_TRILINEAR, MIPMAP_DISABLED, true, true, GL_LINEAR, GL_LINEAR},
        {FILTER_TRILINEAR, MIPMAP_LINEAR, false, true, GL_NEAREST, GL_NEAREST},
    };
    const u32 tex = gfx_opengl_api.new_texture();
    gfx_opengl_api.select_texture(0, tex, true);
    for (const Row& r : rows) {
        gfx_opengl_api.set_texture_filter(r.mode);
        gfx_opengl_api.set_mipmap_filter(r.mip);
        gfx_opengl_api.set_sampler_parameters(0, r.linear, 1, 2, r.mipmaps);
        GLint mn = 0, mg = 0, ws = 0, wt = 0;
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &mn);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mg);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &ws);
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wt);
        EXPECT_EQ(mn, r.min) << r.mode << "/" << r.mip;
        EXPECT_EQ(mg, r.mag) << r.mode << "/" << r.mip;
        EXPECT_EQ(ws, GL_MIRRORED_REPEAT);
        EXPECT_EQ(wt, GL_CLAMP_TO_EDGE);
    }
    gfx_opengl_api.set_texture_filter(FILTER_LINEAR);
    gfx_opengl_api.set_mipmap_filter(MIPMAP_LINEAR);
    EXPECT_EQ(gfx_opengl_api.get_texture_filter(), FILTER_LINEAR);
}

// The program in use right after a textured rectangle was drawn (the batch flushed).
GLint s_boundProgram = 0;
void noteBoundProgram() {
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &s_boundProgram);
}

// Programs are generated for the filter mode in force: a live switch from linear to three-point
// filtering drops the pool, so the next frame prewarms again and draws with a three-point one.
TEST_F(GlBackend, LiveFilterSwitchDrawsWithThreePointPrograms) {
    // A usable shader list ("$S" is the working folder's "data"), opened afresh.
    tst::TempDir dir;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directories("data");
    gfx_shader_list_reset_for_tests();
    tst::GfxArena arena;
    const u32 tex = arena.alloc(8 * 8 * 2);
    std::memset(arena.host(tex), 0xFF, 8 * 8 * 2);
    const tst::CombineSel texel = {15, 15, 31, 1, 7, 7, 7, 1};
    const tst::CombineSel none = {15, 15, 31, 7, 7, 7, 7, 7};
    tst::DlBuilder b;
    b.colorImage(0x00100000).depthImage(0x00200000).scissor(0, 0, 1280, 960).drawTarget(0);
    b.textureImage(0, 2, 0, tex)
        .setTile(0, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0)
        .loadBlock(7, 8 * 8 - 1, 1)
        .setTile(0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 0, 0)
        .tileSize(0, 0, 0, 7 * 4, 7 * 4);
    b.otherMode(0, 0)
        .combine(texel, none)
        .texRect(80 * 4, 40 * 4, 160 * 4, 80 * 4, 0, 0, 0, 1024 / 10, 1024 / 5);
    b.flush().end();
    const u32 list = b.place(arena);
    const auto frame = [&] {
        s_boundProgram = 0;
        gfx_pre_swap_hook = noteBoundProgram;
        gfx_start_frame();
        gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
        gfx_end_frame();
        gfx_pre_swap_hook = nullptr;
        return static_cast<GLuint>(s_boundProgram);
    };
    // The texture is filtered linearly, so a three-point program would take the filter flag.
    const auto threePoint = [](GLuint prog) {
        return gl.GetUniformLocation(prog, "three_point_filter0") >= 0;
    };

    gfx_set_texture_filters(FILTER_LINEAR, MIPMAP_LINEAR);
    const GLuint linear = frame();
    ASSERT_NE(linear, 0u);
    EXPECT_FALSE(threePoint(linear));

    testing::internal::CaptureStderr();
    gfx_set_texture_filters(FILTER_THREE_POINT, MIPMAP_LINEAR);
    const GLuint after = frame();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(after, 0u);
    EXPECT_TRUE(threePoint(after)) << "the program built for linear filtering is still in use";
    EXPECT_NE(log.find("SHADERWARM: compiled "), std::string::npos) << log;
    gfx_set_texture_filters(FILTER_LINEAR, MIPMAP_LINEAR);
    gfx_shader_list_reset_for_tests();
    std::filesystem::current_path(old);
}

TEST_F(GlBackend, TextureNamesAreDistinctAndNonZero) {
    std::vector<u32> names;
    for (int i = 0; i < 1400; i++) {
        names.push_back(gfx_opengl_api.new_texture());
    }
    std::vector<u32> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_NE(sorted.front(), 0u);
    EXPECT_LT(names[0], names[1]) << "handed out in the order they were generated";
}

TEST_F(GlBackend, UploadsAreCountedWithTheirSize) {
    u32 w = 0, h = 0;
    const u32 before = gfx_gl_upload_serial(&w, &h);
    const u32 tex = gfx_opengl_api.new_texture();
    gfx_opengl_api.select_texture(0, tex, false);
    std::vector<u8> px(8 * 4 * 4, 0x80);
    gfx_opengl_api.upload_texture(px.data(), 8, 4, false);
    EXPECT_EQ(gfx_gl_upload_serial(&w, &h), before + 1);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 4u);
}

TEST_F(GlBackend, InterpolationSlotsStoreAndShowPictures) {
    fillWindow(1, 0, 0);
    gfx_opengl_interp_store(0, kW, kH);
    fillWindow(0, 1, 0);
    gfx_opengl_interp_show(0);
    EXPECT_EQ(windowPixel(100, 100), (Rgb{255, 0, 0}));

    // Slot 1 at full size holds blue; storing slot 2 at another size reallocates 0-3 and
    // clears the others.
    fillWindow(0, 0, 1);
    gfx_opengl_interp_store(1, kW, kH);
    gfx_opengl_interp_store(2, kW / 2, kH / 2);
    gfx_opengl_interp_show(1);
    EXPECT_EQ(windowPixel(10, 230), (Rgb{0, 0, 0})) << "slot 1 was cleared by the group reallocation";

    // Slot 5 is reallocated alone; slot 1 keeps its picture.
    fillWindow(0, 0, 1);
    gfx_opengl_interp_store(1, kW / 2, kH / 2);
    fillWindow(1, 1, 1);
    gfx_opengl_interp_store(5, kW / 4, kH / 4);
    gfx_opengl_interp_show(1);
    EXPECT_EQ(windowPixel(10, 230), (Rgb{0, 0, 255}));
    gfx_opengl_interp_show(8); // out of range: nothing
}

// Sizing a slot binds its texture: the texture the renderer selected on the active unit is
// bound there again, so the draws after it sample their own texture and not a slot.
TEST_F(GlBackend, SizingASlotLeavesTheRenderersTextureBound) {
    const u32 tex = gfx_opengl_api.new_texture();
    for (const int tile : {0, 1}) {
        SCOPED_TRACE(tile);
        gfx_opengl_api.select_texture(tile, tex, false);
        gfx_opengl_interp_store(6, kW / (8 + tile), kH / (8 + tile)); // a size slot 6 never had
        GLint active = 0, bound = 0;
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0 + tile));
        EXPECT_EQ(bound, static_cast<GLint>(tex));
    }
}

TEST_F(GlBackend, CaptureWritesPngOrPpmByTheName) {
    // Top half red, bottom half blue (GL rows count from the bottom).
    fillWindow(0, 0, 1);
    gfx_opengl_set_region_clear_color(1, 0, 0);
    gfx_opengl_api.clear_region(true, false, 0, static_cast<int>(kH / 2), static_cast<int>(kW),
                                static_cast<int>(kH / 2));
    tst::TempDir dir;
    const std::string png = dir.path() + "/shot.png", ppm = dir.path() + "/shot.png.ppm";
    ASSERT_TRUE(gfx_opengl_dump_bound_fbo(kW, kH, png.c_str()));
    ASSERT_TRUE(gfx_opengl_dump_bound_fbo(kW, kH, ppm.c_str()));
    const Ppm p = readPpm(ppm);
    ASSERT_EQ(p.w, kW) << "a name with .png inside but not at the end is a PPM";
    EXPECT_EQ(p.at(5, 5), (Rgb{255, 0, 0})) << "the first row written is the top";
    EXPECT_EQ(p.at(5, kH - 5), (Rgb{0, 0, 255}));

    // ImageMagick reads the PNG to the same pixels.
    const std::string cmd = "convert " + png + " -depth 8 rgb:- 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<u8> rgb;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        rgb.push_back(static_cast<u8>(c));
    }
    EXPECT_EQ(pclose(f), 0);
    EXPECT_EQ(rgb, p.px);
    EXPECT_FALSE(gfx_opengl_dump_bound_fbo(kW, kH, (dir.path() + "/missing/x.ppm").c_str()));
}

TEST_F(GlBackend, DisplayMeasurementsWithAWindow) {
    gfx_sdl_poll_refresh_rate();
    const int hz = gfx_sdl_get_refresh_rate();
    const int mhz = gfx_sdl_get_refresh_mhz();
    EXPECT_GE(hz, 0);
    // An exact rate, when the display has one, lies within 2 Hz of the whole rate.
    if (mhz != 0) {
        EXPECT_LT(std::abs(mhz - hz * 1000), 2000);
    }
    EXPECT_EQ(gfx_sdl_scanline_frac(), -1.0);
    std::printf("refresh %d Hz, %d mHz\n", hz, mhz);
}

TEST_F(GlBackend, ClipParametersAndName) {
    gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f);
    const GfxClipParameters c = gfx_opengl_api.get_clip_parameters();
    EXPECT_FALSE(c.z_is_from_0_to_1);
    EXPECT_STREQ(gfx_opengl_api.get_name(), "OpenGL");
    EXPECT_STRNE(gfx_opengl_renderer_string(), "");
    EXPECT_GE(gfx_opengl_api.get_max_texture_size(), 1024);
}

TEST_F(GlBackend, MirrorClampOnAModernGl) {
    const u32 tex = gfx_opengl_api.new_texture();
    gfx_opengl_api.select_texture(0, tex, false);
    gfx_opengl_api.set_sampler_parameters(0, false, 3, 0, false);
    GLint ws = 0, wt = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &ws);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wt);
    EXPECT_EQ(ws, GL_MIRROR_CLAMP_TO_EDGE) << "GL 4.4 and later have mirror-clamp";
    EXPECT_EQ(wt, GL_REPEAT);
}

// The render worker asks for the interval before its first frame start makes the context
// current there; SDL would answer 0 on such a thread, so a vertical sync that is on read as off.
TEST_F(GlBackend, TheSwapIntervalIsKnownOnAThreadWithoutTheContext) {
    for (const int interval : {1, 0, 1}) {
        ASSERT_TRUE(gfx_sdl.set_swap_interval(interval));
        int seen = -2;
        std::thread([&seen] { seen = gfx_sdl.get_swap_interval(); }).join();
        EXPECT_EQ(seen, interval);
        EXPECT_EQ(gfx_sdl.get_swap_interval(), interval) << "where the context is current";
    }
}

// Last: it resizes the window and puts it back.
TEST_F(GlBackend, WindowRequestsAndSizeEvents) {
    EXPECT_TRUE(gfx_sdl.set_swap_interval(0));
    EXPECT_EQ(gfx_sdl.get_swap_interval(), 0);
    EXPECT_TRUE(gfx_sdl.set_swap_interval(1));
    gfx_sdl.set_window_title("tamro renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(gfx_sdl.get_window_handle())), "tamro renamed");
    u32 w = 0, h = 0;
    s32 x = 0, y = 0;
    gfx_sdl.get_dimensions(&w, &h, &x, &y);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);

    // The main thread's pump hands the window layer its size change.
    const auto pumpSizes = [] {
        int taken = 0;
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            taken += gfx_sdl_handle_event(&ev) ? 1 : 0;
        }
        return taken;
    };
    gfx_sdl.set_dimensions(400, 300, 0, 0);
    EXPECT_GE(pumpSizes(), 1);
    gfx_sdl.get_dimensions(&w, &h, &x, &y);
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 300u);
    gfx_sdl.set_dimensions(kW, kH, 0, 0);
    EXPECT_GE(pumpSizes(), 1);
    gfx_sdl.get_dimensions(&w, &h, &x, &y);
    EXPECT_EQ(w, kW);
}

} // namespace
