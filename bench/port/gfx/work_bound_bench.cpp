// The display-list bounds against a normal frame on the real renderer (SDL's offscreen driver
// over Mesa's software rasteriser), in a window of 640 x 480 and one of 1920 x 1080: each hostile
// list (one costly command over and over, by a branch back to it) is drawn until a bound ends
// it, and in the same run a stage-like frame (sky fill, a room of textured triangles with a second
// seen through a doorway, 40 small props, the gun and the HUD: about three screens of fill). The
// figure is the hostile frame's time; `over_normal` is that time over the normal frame's, and
// `fill_refused` / `work_refused` say which bound ended it. The lists that fill answer to at most
// 8 normal frames at both sizes (measured 1.5 to 4 for fill-mode rectangles, shaded triangles,
// copies and clears, up to 7.7 with the costliest per-pixel program; some tens of normal frames
// when fill was counted in viewports). The lists of draw calls, binds and texture imports are ended
// by the work bound as before; a loop of one small triangle only after about a million of them,
// as a dense list of a million small triangles must still be drawn whole.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "gfx/addr.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/gl/gl_funcs.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx_builder.h"

namespace {

constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};
constexpr tst::CombineSel kTexShade = {1, 15, 4, 7, 1, 7, 4, 7}; // texel 0 x shade
constexpr tst::CombineSel kTexel = {15, 15, 31, 1, 7, 7, 7, 1};
constexpr u32 kPersp = 1u << 19, kBilinear = 2u << 12, kTwoCycle = 1u << 20, kCopy = 2u << 20,
              kFill = 3u << 20;
constexpr u32 kTranslucent = 0x1000u | 0x100000u; // coverage x alpha over memory
constexpr u32 kZ = 0x10u | 0x20u;                 // depth compare and update
constexpr u32 kFogBlend = 0xC0000000u;

struct Size {
    u32 width, height;
};
constexpr Size kSizes[] = {{640, 480}, {1920, 1080}};

PortFloatVtx fv(float x, float y, float z = 0.0f, u8 a = 255, float s = 0.0f, float t = 0.0f) {
    return {x, y, z, 1.0f, s, t, 200, 160, 120, a};
}

struct Bench {
    tst::GfxArena arena;
    u32 texture = 0;
    int target = 0, fbA = 0, fbB = 0;
    u32 normal = 0;
    struct Hostile {
        const char* name;
        u32 at;
    };
    std::vector<Hostile> hostile;
    u32 width = 0, height = 0;

    Bench() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("QF_FAKE_LOWEND", "0", 0);
        tst::ensureConsoleMemory();
        GfxInitSettings s{
            &gfx_sdl,
            &gfx_opengl_api,
            {"tamro bench", kSizes[0].width, kSizes[0].height, 0, 0, false, false, false, false, true}};
        gfx_init(&s);
        gfx_interpreter_reset();
        gfx_sdl_make_context_current();
        width = kSizes[0].width;
        height = kSizes[0].height;
        // All follow the window. Every list draws into the first (the offscreen window's own
        // surface does not take a new size as the renderer's framebuffers do).
        target = gfx_create_framebuffer(0, 0, 0, 1);
        fbA = gfx_create_framebuffer(0, 0, 0, 1);
        fbB = gfx_create_framebuffer(0, 0, 0, 1);
        std::vector<u8> texels(64 * 64 * 2);
        for (size_t i = 0; i < texels.size(); i++) {
            texels[i] = static_cast<u8>(i * 7 + (i >> 7));
        }
        texture = arena.putArray(texels);
        normal = normalFrame();
        buildHostile();
    }

    // The window at that size, as the renderer reads it at a frame start.
    void resize(const Size& s) {
        if (s.width == width && s.height == height) {
            return;
        }
        gfx_sdl.set_dimensions(s.width, s.height, 0, 0);
        gfx_sdl_update_cached_size();
        width = s.width;
        height = s.height;
        frame(normal); // framebuffers that follow the window take the size at a frame start
    }

    // Seconds to draw the list as a frame and finish it.
    double frame(u32 at) {
        const auto t0 = std::chrono::steady_clock::now();
        gfx_start_frame();
        gfx_run(static_cast<const Gfx_le*>(arena.host(at)));
        gfx_end_frame();
        gl.Finish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    void screen(tst::DlBuilder& b) {
        b.drawTarget(static_cast<u64>(target));
        const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
        b.colorImage(0x00100000)
            .depthImage(0x00200000)
            .moveMem(0x80, arena.put(full))
            .scissor(0, 0, 1280, 960);
    }
    void textured(tst::DlBuilder& b) {
        b.textureImage(0, 2, 63, texture).setTile(0, 2, 16, 0, 7, 0, 0, 0, 0, 0, 0, 0).loadBlock(7, 2047, 0);
        b.setTile(0, 2, 16, 0, 0, 0, 0, 6, 0, 0, 6, 0).tileSize(0, 0, 0, 63 << 2, 63 << 2);
    }
    // Quads of a cols x rows grid over [x0, x1] x [y0, y1] at depth z, two triangles each, in
    // vertex loads of one row of quads; `skip` leaves a quad out.
    void grid(tst::DlBuilder& b, float x0, float y0, float x1, float y1, float z, int cols, int rows,
              const std::function<bool(int, int)>& skip) {
        const float dx = (x1 - x0) / static_cast<float>(cols), dy = (y1 - y0) / static_cast<float>(rows);
        for (int r = 0; r < rows; r++) {
            for (int c0 = 0; c0 < cols; c0 += 7) { // 7 quads: 16 vertices
                const int n = std::min(7, cols - c0);
                std::vector<PortFloatVtx> v;
                for (int i = 0; i <= n; i++) {
                    const float x = x0 + dx * static_cast<float>(c0 + i);
                    v.push_back(fv(x, y0 + dy * static_cast<float>(r), z, 255, 128.0f * i, 0));
                    v.push_back(fv(x, y0 + dy * static_cast<float>(r + 1), z, 255, 128.0f * i, 128.0f));
                }
                b.floatVertices(static_cast<u32>(v.size()), 0, arena.putArray(v));
                for (int i = 0; i < n; i++) {
                    if (!skip(c0 + i, r)) {
                        const u8 a = static_cast<u8>(2 * i);
                        b.tri1(a, static_cast<u8>(a + 2), static_cast<u8>(a + 1))
                            .tri1(static_cast<u8>(a + 2), static_cast<u8>(a + 3), static_cast<u8>(a + 1));
                    }
                }
            }
        }
    }

    u32 normalFrame() {
        tst::DlBuilder b;
        screen(b);
        // The sky: the whole view in its colour.
        b.otherMode(kFill, 0).fillColor(0x3A5F).fillRect(0, 0, 1276, 956);
        // The room the player stands in, with a doorway in the middle, and the room seen through
        // it (its geometry over the whole view, scissored to the doorway).
        textured(b);
        b.combine(kTexShade, kTexShade).otherMode(kPersp | kBilinear, kZ).texture(0xFFFF, 0xFFFF, 0, 0);
        b.setGeometry(0x1); // depth buffer
        grid(b, -1, -1, 1, 1, 0.2f, 16, 12, [](int c, int r) { return c >= 4 && c < 12 && r >= 3 && r < 9; });
        b.scissor(320, 240, 960, 720);
        grid(b, -1, -1, 1, 1, 0.6f, 16, 12, [](int, int) { return false; });
        b.scissor(0, 0, 1280, 960);
        // Props: 40 small meshes.
        for (int p = 0; p < 40; p++) {
            const float x = -0.9f + 0.045f * static_cast<float>(p),
                        y = -0.2f + 0.01f * static_cast<float>(p % 7);
            grid(b, x, y, x + 0.04f, y + 0.08f, 0.4f, 3, 3, [](int, int) { return false; });
        }
        // The gun: translucent, over the lower right.
        b.otherMode(kPersp | kBilinear, kTranslucent);
        grid(b, 0.3f, -1.0f, 0.7f, -0.6f, 0.1f, 4, 4, [](int, int) { return false; });
        // The HUD: texture rectangles and fills.
        b.combine(kTexel, kTexel).otherMode(kCopy, 0);
        for (int r = 0; r < 24; r++) {
            const u32 x = 40 + (r % 8) * 120, y = 40 + (r / 8) * 100;
            b.texRect(x, y, x + 60, y + 60, 0, 0, 0, 4 << 10, 1 << 10);
        }
        b.otherMode(kFill, 0);
        for (int r = 0; r < 8; r++) {
            b.fillColor(0xF801).fillRect(40 + r * 100, 860, 80 + r * 100, 900);
        }
        return b.end().place(arena);
    }

    // The set-up, then the repeated commands and a branch back to them.
    u32 loop(const std::function<void(tst::DlBuilder& setup, tst::DlBuilder& loop)>& f) {
        tst::DlBuilder setup, body;
        f(setup, body);
        const u32 at = arena.alloc((setup.size() + body.size() + 2) * sizeof(Gfx_le));
        const u32 back = at + static_cast<u32>(setup.size() * sizeof(Gfx_le));
        tst::DlBuilder whole;
        for (const Gfx_le& g : setup.commands()) {
            whole.raw(g.w0, g.w1);
        }
        for (const Gfx_le& g : body.commands()) {
            whole.raw(g.w0, g.w1);
        }
        whole.branch(back).end();
        std::memcpy(arena.host(at), whole.commands().data(), whole.size() * sizeof(Gfx_le));
        return at;
    }

    void buildHostile() {
        const auto overTheView = [this](u8 a) {
            return arena.putArray(std::vector<PortFloatVtx>{fv(-1, -1, 0, a, 0, 0), fv(3, -1, 0, a, 8192, 0),
                                                            fv(-1, 3, 0, a, 0, 8192)});
        };
        hostile.push_back(
            {"blended_triangle", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                 screen(s);
                 s.combine(kShade, kShade).otherMode(kPersp, kTranslucent).texture(0xFFFF, 0xFFFF, 0, 0);
                 s.floatVertices(3, 0, overTheView(128));
                 l.tri1(0, 1, 2);
             })});
        hostile.push_back({"textured_fogged_triangle", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               screen(s);
                               textured(s);
                               s.combine(kTexShade, kTexShade)
                                   .otherMode(kPersp | kBilinear | kTwoCycle, kTranslucent | kFogBlend)
                                   .texture(0xFFFF, 0xFFFF, 0, 0)
                                   .setGeometry(0x10000)
                                   .fog(0x100, 0x100);
                               s.floatVertices(3, 0, overTheView(128));
                               l.tri1(0, 1, 2);
                           })});
        hostile.push_back({"fill_rectangle", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               screen(s);
                               s.otherMode(kFill, 0).fillColor(0x07C1);
                               l.fillRect(0, 0, 1276, 956);
                           })});
        hostile.push_back({"framebuffer_copy", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               screen(s);
                               l.copyFb(static_cast<u32>(fbA), static_cast<u32>(fbB), false, -1, -1);
                           })});
        hostile.push_back({"target_switch", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               screen(s);
                               l.drawTarget(static_cast<u64>(fbA));
                           })});
        hostile.push_back({"depth_clear", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               screen(s);
                               l.clearDepth();
                           })});
        const auto small = [&](tst::DlBuilder& s) {
            screen(s);
            s.combine(kShade, kNone).otherMode(kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
            s.floatVertices(3, 0,
                            arena.putArray(std::vector<PortFloatVtx>{fv(0, 0), fv(0.01f, 0), fv(0, 0.01f)}));
        };
        hostile.push_back({"draw_call", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               small(s);
                               l.tri1(0, 1, 2).flush();
                           })});
        hostile.push_back({"small_triangle", loop([&](tst::DlBuilder& s, tst::DlBuilder& l) {
                               small(s);
                               l.tri1(0, 1, 2);
                           })});
        const u32 thrash = arena.alloc(80 * 1025 + 256);
        const tst::DlBuilder list = tst::textureThrashList(thrash, 1025, true);
        std::memcpy(arena.host(thrash), list.commands().data(), list.size() * sizeof(Gfx_le));
        tst::DlBuilder pre;
        screen(pre);
        hostile.push_back({"texture_thrash", pre.branch(thrash).end().place(arena)});
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_HostileListOverNormalFrame(benchmark::State& state) {
    Bench& b = bench();
    const Bench::Hostile& h = b.hostile[static_cast<size_t>(state.range(0))];
    const Size& size = kSizes[state.range(1)];
    b.resize(size);
    state.SetLabel(std::string(h.name) + " " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
    // Programs built and textures imported once, as a running game has them.
    b.frame(b.normal);
    b.frame(h.at);
    const u32 work0 = gfx_refusal_count(GFX_REFUSE_WORK), fill0 = gfx_refusal_count(GFX_REFUSE_FILL);
    double hostile = 0.0, normal = 0.0;
    for (auto _ : state) {
        const double t = b.frame(h.at);
        state.SetIterationTime(t);
        hostile += t;
        normal += b.frame(b.normal);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["hostile_ms"] = 1e3 * hostile / n;
    state.counters["normal_ms"] = 1e3 * normal / n;
    state.counters["over_normal"] = normal > 0.0 ? hostile / normal : 0.0;
    state.counters["work_refused"] = gfx_refusal_count(GFX_REFUSE_WORK) > work0 ? 1 : 0;
    state.counters["fill_refused"] = gfx_refusal_count(GFX_REFUSE_FILL) > fill0 ? 1 : 0;
}

void hostileArgs(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < 2; size++) {
        for (int list = 0; list < 9; list++) {
            b->Args({list, size});
        }
    }
}
BENCHMARK(BM_HostileListOverNormalFrame)->Apply(hostileArgs)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
