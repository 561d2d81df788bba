// The work and fill bounds of one list on a real context (SDL's offscreen driver over Mesa): for
// each costly command, the worst list a cartridge or a mod can hold (the command over and over,
// by a branch back to it) is refused once its work or its fill passes the bound, with one line,
// after a count of the backend's operations worked out by hand from the weights, in a window of
// 320 x 240 and one of 1920 x 1080. Fill counts pixels of the output against twelve screens of
// it, so what a full view costs is refused after the same count in both; what covers less of
// the screen (a framebuffer of its own size, a part of the view) after more in the larger.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/addr.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx/textures.h"
#include "gfx_builder.h"
#include "gl_context.h"

namespace {

// The real backend with the operations of interest counted.
struct Counts {
    u64 copies = 0, clears = 0, depthClears = 0, draws = 0, tris = 0, programs = 0, uploads = 0,
        fbTextures = 0;
};
Counts s_n;
GfxRenderingAPI countingBackend() {
    GfxRenderingAPI r = gfx_opengl_api;
    r.copy_framebuffer = [](int d, int s, int l, int t, bool f, bool b) {
        s_n.copies++;
        gfx_opengl_api.copy_framebuffer(d, s, l, t, f, b);
    };
    r.clear_framebuffer = [](bool c, bool d) {
        (c ? s_n.clears : s_n.depthClears)++;
        gfx_opengl_api.clear_framebuffer(c, d);
    };
    r.draw_indexed_triangles = [](float* v, size_t len, const u16* idx, size_t tris) {
        s_n.draws++;
        s_n.tris += tris;
        gfx_opengl_api.draw_indexed_triangles(v, len, idx, tris);
    };
    r.create_and_load_new_shader = [](u64 id0, u32 id1) {
        s_n.programs++;
        return gfx_opengl_api.create_and_load_new_shader(id0, id1);
    };
    r.upload_texture = [](const u8* px, u32 w, u32 h, bool mips) {
        s_n.uploads++;
        gfx_opengl_api.upload_texture(px, w, h, mips);
    };
    r.select_texture_fb = [](int fb) {
        s_n.fbTextures++;
        gfx_opengl_api.select_texture_fb(fb);
    };
    return r;
}
GfxRenderingAPI s_counting;

constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};
constexpr u32 kPersp = 1u << 19, kFill = 3u << 20;
constexpr u32 kTranslucent = 0x1000u | 0x100000u; // coverage x alpha over memory

PortFloatVtx fv(float x, float y, u8 a = 255) {
    return {x, y, 0.0f, 1.0f, 0, 0, 200, 100, 50, a};
}

struct Window {
    u32 width, height;
};
constexpr Window kWindows[] = {{320, 240}, {1920, 1080}};

// The count of operations at the refusal, for each window, worked out from the weights.
struct Expect {
    u64 low, high;
};

struct Case {
    const char* name;
    // Writes the set-up, then the command that repeats; the test branches back to that command.
    std::function<void(tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena)> list;
    u64 Counts::*counted;
    GfxRefusal refused;
    Expect at[2]; // in the windows of kWindows
};

// The screen and a full viewport, as the game's lists set them up. With the safe-area crop on
// (its default) the full viewport is recorded (240 rows high from row 240 down) and drawn 318
// native pixels wide from pixel 1 on: in a window of 320 x 240 from x floor(-1 x 320 / 318) = -2
// to ceil(319 x 320 / 318) = 322, 324 x 240 = 77,760 pixels; in 1920 x 1080 from floor(-6.04) =
// -7 to ceil(1926.04) = 1927, 1,934 x 1,080 = 2,088,720 pixels. The scissor over the whole
// screen is the same rectangle. The fill bound is twelve windows: 921,600 and 24,883,200 pixels.
void screen(tst::DlBuilder& b, tst::GfxArena& arena) {
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    b.colorImage(0x00100000).depthImage(0x00200000).moveMem(0x80, arena.put(full)).scissor(0, 0, 1280, 960);
}

// A view of 160 x 120 native pixels whose upper left corner is at (40, 30), and the scissor over
// it (the full viewport recorded first, as a frame's first viewport is the full one). Drawn from
// x floor(39 x w / 318) to ceil(199 x w / 318) and y (240 - 150) x h / 240 to (240 - 30) x h /
// 240: 162 x 120 = 19,440 pixels in 320 x 240, (1202 - 235) x (945 - 405) = 522,180 in 1920 x
// 1080.
void smallView(tst::DlBuilder& b, tst::GfxArena& arena) {
    screen(b, arena);
    const Vp part = {{{320, 240, 511, 0}, {480, 360, 511, 0}}};
    b.moveMem(0x80, arena.put(part)).scissor(160, 120, 800, 600);
}

void blendedTriangleOverTheView(tst::DlBuilder& setup, tst::GfxArena& arena) {
    setup.combine(kShade, kShade).otherMode(kPersp, kTranslucent).texture(0xFFFF, 0xFFFF, 0, 0);
    setup.floatVertices(
        3, 0, arena.putArray(std::vector<PortFloatVtx>{fv(-1, -1, 128), fv(3, -1, 128), fv(-1, 3, 128)}));
}

u32 s_fbA = 0, s_fbB = 0; // 640 x 480 each: 307,200 pixels

// Work: 64 MiB. A draw call and a triangle: 4,128 bytes, after a program of 512 KiB where this
// process had not built it yet: (64 MiB - 512 KiB) / 4,128 = 16,129.98, 64 MiB / 4,128 =
// 16,256.99. A texture that misses the cache: a bind of 4 KiB, the miss of 32 KiB, 16,384 texel
// bytes, the draw call of the batch before it (none before the first) and two triangles: 57,408
// bytes: 1,159.93 or 1,169.05 of them. A program, its draw call and a triangle: 528,416 bytes, 127.00006 (one
// less when two of the list's combiners share a program before the bound). A bind: 4 KiB, 16,384. The count
// at the refusal is the first past these.
const Case kCases[] = {
    // Each copy writes 640 x 480 pixels: a quarter of them, 76,800, of fill; 12 in the bound of the
    // window of 320 x 240, 324 in that of 1920 x 1080.
    {"FramebufferCopy",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.copyFb(s_fbA, s_fbB, false, -1, -1); },
     &Counts::copies,
     GFX_REFUSE_FILL,
     {{13, 13}, {325, 325}}},
    // A triangle over the whole view fills the viewport: 11.85 and 11.91 of them in the bound.
    {"FullScreenBlendedTriangle",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         blendedTriangleOverTheView(setup, arena);
         loop.tri1(0, 1, 2);
     },
     &Counts::tris,
     GFX_REFUSE_FILL,
     {{12, 12}, {12, 12}}},
    // The same list sending no viewport or scissor first: the backend draws with its own viewport,
    // the window, and each triangle fills the window; the 13th passes the bound.
    {"FullScreenBlendedTriangleWithoutAViewport",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         blendedTriangleOverTheView(setup, arena);
         loop.tri1(0, 1, 2);
     },
     &Counts::tris,
     GFX_REFUSE_FILL,
     {{13, 13}, {13, 13}}},
    // The same triangle in a view of a sixteenth of the screen: 47.41 and 47.65 of them.
    {"BlendedTriangleOverASmallView",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         smallView(setup, arena);
         blendedTriangleOverTheView(setup, arena);
         loop.tri1(0, 1, 2);
     },
     &Counts::tris,
     GFX_REFUSE_FILL,
     {{48, 48}, {48, 48}}},
    // The full view scissored to that small one: it fills no more than the scissor.
    {"BlendedTriangleInASmallScissor",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         setup.scissor(160, 120, 800, 600);
         blendedTriangleOverTheView(setup, arena);
         loop.tri1(0, 1, 2);
     },
     &Counts::tris,
     GFX_REFUSE_FILL,
     {{48, 48}, {48, 48}}},
    // A fill rectangle over the whole screen: two triangles that share the viewport between them
    // (each weighed on its own, its pixels rounded down): 12 rectangles.
    {"FullScreenFillRectangle",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         setup.otherMode(kFill, 0).fillColor(0x07C1);
         loop.fillRect(0, 0, 1276, 956);
     },
     &Counts::tris,
     GFX_REFUSE_FILL,
     {{24, 24}, {24, 24}}},
    // A switch to a framebuffer target clears its 640 x 480 pixels: 9,600 of fill, 96 and 2,592
    // in the bound.
    {"FramebufferTargetSwitch",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.drawTarget(s_fbA); },
     &Counts::clears,
     GFX_REFUSE_FILL,
     {{97, 97}, {2593, 2593}}},
    // A depth clear of the window: a thirty-second of its pixels, 384 of them in either.
    {"DepthClear",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.clearDepth(); },
     &Counts::depthClears,
     GFX_REFUSE_FILL,
     {{385, 385}, {385, 385}}},
    // A small triangle and a flush: a draw call each time. The triangle covers 0.01 x 0.01 / 2
    // of the 2 x 2 viewport: a pixel or 26, far from the fill bound.
    {"DrawCall",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         setup.combine(kShade, kNone).otherMode(kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
         setup.floatVertices(3, 0,
                             arena.putArray(std::vector<PortFloatVtx>{fv(0, 0), fv(0.01f, 0), fv(0, 0.01f)}));
         loop.tri1(0, 1, 2).flush();
     },
     &Counts::draws,
     GFX_REFUSE_WORK,
     {{16130, 16257}, {16130, 16257}}},
    // Texture cache misses: 1,025 textures in a loop over a cache of 1,024, each drawn as an 8 x 8
    // quarter-pixel corner (little fill).
    {"TextureCacheMiss", nullptr, &Counts::uploads, GFX_REFUSE_WORK, {{1160, 1170}, {1160, 1170}}},
    // A program for every combiner: distinct combine commands, each with a small triangle. Built
    // once per process and the same at any size: in the first window only.
    {"ProgramBuild", nullptr, &Counts::programs, GFX_REFUSE_WORK, {{127, 128}, {0, 0}}},
    // A framebuffer's picture as the texture: binds.
    {"FramebufferTexture",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.textureFromFb(s_fbA); },
     &Counts::fbTextures,
     GFX_REFUSE_WORK,
     {{16385, 16385}, {16385, 16385}}},
};

class WorkBound : public ::testing::TestWithParam<std::tuple<Case, int>> {
  protected:
    void SetUp() override {
        const Window& w = kWindows[std::get<1>(GetParam())];
        gltest::openRealBackend(w.width, w.height);
        gfx_sdl_make_context_current();
        gltest::resizeWindow(w.width, w.height);
        if (s_fbA == 0) {
            s_fbA = static_cast<u32>(gfx_create_framebuffer(640, 480, 0, 0));
            s_fbB = static_cast<u32>(gfx_create_framebuffer(640, 480, 0, 0));
        }
        gfx_texture_cache_clear(); // a case before it in the process may have filled it
        s_counting = countingBackend();
        gfx_rapi = &s_counting;
        gfx_refusal_reset();
        s_n = {};
    }
    void TearDown() override { gfx_rapi = &gfx_opengl_api; }
};

// Distinct programs, each drawing the small triangle: combiners of cycle 1 colour (a - b) x c + d
// under other modes that change the program (alpha compare, fog, coverage, cycle type, filter).
void programList(tst::DlBuilder& b, tst::GfxArena& arena) {
    screen(b, arena);
    b.texture(0xFFFF, 0xFFFF, 0, 0);
    b.floatVertices(3, 0, arena.putArray(std::vector<PortFloatVtx>{fv(0, 0), fv(0.01f, 0), fv(0, 0.01f)}));
    for (u32 ac : {0u, 1u, 3u}) {
        for (u32 fog : {0u, 0xC0000000u}) {
            for (u32 cvg : {0u, 0x1000u}) {
                for (u32 cycle : {0u, 1u << 20}) {
                    for (u32 blur : {0u, 1u << 12}) {
                        b.otherMode(kPersp | cycle | blur, ac | fog | cvg);
                        for (u32 c : {3u, 5u}) {
                            for (u32 d = 3; d <= 5; d++) {
                                b.combine({4, 3, c, d, 7, 7, 7, 4}, kNone).tri1(0, 1, 2);
                            }
                        }
                    }
                }
            }
        }
    }
}

size_t countOf(const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

TEST_P(WorkBound, TheWorstListIsRefusedAfterItsBoundedCount) {
    const Case& c = std::get<0>(GetParam());
    const Expect& want = c.at[std::get<1>(GetParam())];
    tst::GfxArena arena;
    u32 at = 0;
    if (c.list != nullptr) {
        tst::DlBuilder setup, loop;
        c.list(setup, loop, arena);
        // The set-up, then the repeated commands and a branch back to them.
        at = arena.alloc((setup.size() + loop.size() + 2) * sizeof(Gfx_le));
        const u32 back = at + static_cast<u32>(setup.size() * sizeof(Gfx_le));
        tst::DlBuilder whole;
        for (const Gfx_le& g : setup.commands()) {
            whole.raw(g.w0, g.w1);
        }
        for (const Gfx_le& g : loop.commands()) {
            whole.raw(g.w0, g.w1);
        }
        whole.branch(back).end();
        std::memcpy(arena.host(at), whole.commands().data(), whole.size() * sizeof(Gfx_le));
    } else if (c.counted == &Counts::uploads) {
        at = arena.alloc(80 * 1025 + 256);
        const tst::DlBuilder list = tst::textureThrashList(at, 1025, true);
        std::memcpy(arena.host(at), list.commands().data(), list.size() * sizeof(Gfx_le));
    } else {
        tst::DlBuilder b;
        programList(b, arena);
        at = b.end().place(arena);
    }
    testing::internal::CaptureStderr();
    gfx_start_frame();
    gfx_run(static_cast<const Gfx_le*>(arena.host(at)));
    gfx_end_frame();
    const std::string err = testing::internal::GetCapturedStderr();
    const GfxRefusal other = c.refused == GFX_REFUSE_WORK ? GFX_REFUSE_FILL : GFX_REFUSE_WORK;
    EXPECT_EQ(gfx_refusal_count(c.refused), 1u);
    EXPECT_EQ(gfx_refusal_count(other), 0u);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 0u);
    EXPECT_EQ(countOf(err, c.refused == GFX_REFUSE_WORK ? "display list's work over its bound of 64 MiB"
                                                        : "display list's fill over its bound of 12 screens"),
              1u)
        << err;
    const u64 n = s_n.*c.counted;
    EXPECT_GE(n, want.low);
    EXPECT_LE(n, want.high);
}

std::vector<std::tuple<Case, int>> casesInWindows() {
    std::vector<std::tuple<Case, int>> v;
    for (const Case& c : kCases) {
        for (int w = 0; w < 2; w++) {
            if (c.at[w].high != 0) {
                v.emplace_back(c, w);
            }
        }
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(CostlyCommands, WorkBound, ::testing::ValuesIn(casesInWindows()),
                         [](const testing::TestParamInfo<std::tuple<Case, int>>& i) {
                             const Window& w = kWindows[std::get<1>(i.param)];
                             return std::string(std::get<0>(i.param).name) + "_" + std::to_string(w.width) +
                                    "x" + std::to_string(w.height);
                         });

} // namespace
