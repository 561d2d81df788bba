// The work bound of one list on a real context (SDL's offscreen driver over Mesa): for each
// costly command, the worst list a cartridge or a mod can hold (the command over and over, by a
// branch back to it) is refused once its work passes the bound, with one line, after a count of
// the backend's operations worked out by hand from the weights.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/addr.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx_builder.h"
#include "gl_context.h"

namespace {

constexpr u32 kW = 320, kH = 240;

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
constexpr u64 kBound = GFX_MAX_DL_WORK;

PortFloatVtx fv(float x, float y, u8 a = 255) {
    return {x, y, 0.0f, 1.0f, 0, 0, 200, 100, 50, a};
}

struct Case {
    const char* name;
    // Writes the set-up, then the command that repeats; the test branches back to that command.
    std::function<void(tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena)> list;
    u64 Counts::*counted;
    u64 low, high; // the count of operations at the refusal, worked out from the weights
};

// The screen and a full viewport, as the game's lists set them up.
void screen(tst::DlBuilder& b, tst::GfxArena& arena) {
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    b.colorImage(0x00100000).depthImage(0x00200000).moveMem(0x80, arena.put(full)).scissor(0, 0, 1280, 960);
}

u32 s_fbA = 0, s_fbB = 0;

// The count of operations at the refusal, which comes at the command after the one whose work
// first passes the bound: the least n with before + n x weight > bound. A list that draws builds
// its program first (`before` is then GFX_PROGRAM_WORK, or 0 where an earlier case of the same
// process built it).
constexpr u64 firstPast(u64 weight, u64 before = 0) {
    return (kBound - before) / weight + 1;
}

const Case kCases[] = {
    // Two 640 x 480 framebuffers, one copied into the other: each copy weighs a viewport.
    {"FramebufferCopy",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.copyFb(s_fbA, s_fbB, false, -1, -1); },
     &Counts::copies, firstPast(GFX_FILL_WORK), firstPast(GFX_FILL_WORK)},
    // A triangle over the whole view, alpha-blended: a viewport of fill and a triangle each time.
    {"FullScreenBlendedTriangle",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         setup.combine(kShade, kShade).otherMode(kPersp, kTranslucent).texture(0xFFFF, 0xFFFF, 0, 0);
         setup.floatVertices(
             3, 0,
             arena.putArray(std::vector<PortFloatVtx>{fv(-1, -1, 128), fv(3, -1, 128), fv(-1, 3, 128)}));
         loop.tri1(0, 1, 2);
     },
     &Counts::tris, firstPast(GFX_FILL_WORK + GFX_TRIANGLE_WORK, GFX_PROGRAM_WORK),
     firstPast(GFX_FILL_WORK + GFX_TRIANGLE_WORK)},
    // A fill rectangle over the whole screen: two triangles that share the viewport between them
    // (each weighed on its own, so a rectangle counts a viewport less at most 2 bytes).
    {"FullScreenFillRectangle",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         setup.otherMode(kFill, 0).fillColor(0x07C1);
         loop.fillRect(0, 0, 1276, 956);
     },
     &Counts::tris, 2 * firstPast(GFX_FILL_WORK + 2 * GFX_TRIANGLE_WORK, GFX_PROGRAM_WORK),
     2 * firstPast(GFX_FILL_WORK + 2 * GFX_TRIANGLE_WORK - 2)},
    // A switch to a framebuffer target clears it whole.
    {"FramebufferTargetSwitch",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.drawTarget(s_fbA); }, &Counts::clears,
     firstPast(GFX_FILL_WORK), firstPast(GFX_FILL_WORK)},
    {"DepthClear", [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.clearDepth(); },
     &Counts::depthClears, firstPast(GFX_FILL_WORK), firstPast(GFX_FILL_WORK)},
    // A small triangle and a flush: a draw call each time. The triangle covers
    // 0.01 x 0.01 / 2 of the 2 x 2 viewport: 1.25e-5 of its fill, 13 bytes.
    {"DrawCall",
     [](tst::DlBuilder& setup, tst::DlBuilder& loop, tst::GfxArena& arena) {
         screen(setup, arena);
         setup.combine(kShade, kNone).otherMode(kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
         setup.floatVertices(3, 0,
                             arena.putArray(std::vector<PortFloatVtx>{fv(0, 0), fv(0.01f, 0), fv(0, 0.01f)}));
         loop.tri1(0, 1, 2).flush();
     },
     &Counts::draws, firstPast(GFX_DRAW_WORK + GFX_TRIANGLE_WORK + 14, GFX_PROGRAM_WORK),
     firstPast(GFX_DRAW_WORK + GFX_TRIANGLE_WORK + 12)},
    // Texture cache misses: 1,025 textures in a loop over a cache of 1,024. Each is a bind, a
    // miss, its 64 x 128 x 2 texel bytes, a draw call (the batch before it) and two small
    // triangles of at most 2 KiB of fill.
    {"TextureCacheMiss", nullptr, &Counts::uploads,
     firstPast(GFX_BIND_WORK + GFX_IMPORT_WORK + 16384 + GFX_DRAW_WORK + 2 * GFX_TRIANGLE_WORK + 2048,
               GFX_PROGRAM_WORK),
     firstPast(GFX_BIND_WORK + GFX_IMPORT_WORK + 16384 + GFX_DRAW_WORK + 2 * GFX_TRIANGLE_WORK)},
    // A program for every combiner: distinct combine commands, each with a small triangle (a
    // program, a draw call for the batch before it, a triangle and at most 64 bytes of fill).
    {"ProgramBuild", nullptr, &Counts::programs,
     firstPast(GFX_PROGRAM_WORK + GFX_DRAW_WORK + GFX_TRIANGLE_WORK + 64),
     firstPast(GFX_PROGRAM_WORK + GFX_DRAW_WORK + GFX_TRIANGLE_WORK)},
    // A framebuffer's picture as the texture, and the texture cache emptied: binds.
    {"FramebufferTexture",
     [](tst::DlBuilder&, tst::DlBuilder& loop, tst::GfxArena&) { loop.textureFromFb(s_fbA); },
     &Counts::fbTextures, firstPast(GFX_BIND_WORK), firstPast(GFX_BIND_WORK)},
};

class WorkBound : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        gltest::openRealBackend(kW, kH);
        gfx_sdl_make_context_current();
        if (s_fbA == 0) {
            s_fbA = static_cast<u32>(gfx_create_framebuffer(640, 480, 0, 0));
            s_fbB = static_cast<u32>(gfx_create_framebuffer(640, 480, 0, 0));
        }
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

TEST_P(WorkBound, TheWorstListIsRefusedAfterItsBoundedCount) {
    const Case& c = GetParam();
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
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_WORK), 1u);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 0u);
    size_t lines = 0;
    for (size_t p = err.find("display list's work over its bound"); p != std::string::npos;
         p = err.find("display list's work over its bound", p + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 1u) << err;
    const u64 n = s_n.*c.counted;
    EXPECT_GE(n, c.low);
    EXPECT_LE(n, c.high);
}

INSTANTIATE_TEST_SUITE_P(CostlyCommands, WorkBound, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
