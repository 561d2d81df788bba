// The display-list interpreter on a synthetic frame (a few thousand textured and shaded
// triangles with state changes, rectangles and nested calls) drawn into a backend that
// discards every call: triangles a second, and the interpreter's time per frame as a share
// of a 60 Hz frame (the goal is under 5 % on one core). Beside it, in the same run, the floor:
// the same commands decoded and the same vertices transformed, lit and emitted by a minimal
// loop, and the interpreter's time over it. Its goal is at most 1.8: the floor's vertices take no
// aspect correction, view-side flags or fog and its corners no texture-coordinate steps (shift,
// tile offset, filter and perspective terms, extent) or combiner inputs, and its triangles no
// near-plane test, view-side rejection, render-state checks or weighing for the list's work
// bound, all of which this frame's lit, fogged and textured lists need for their pictures; with
// shared corners written once a batch what is left over the floor is those steps, measured at
// 1.55-1.7 of it. The stage-like frame of the interpolation benchmark (BM_StageLikeFrame),
// unlit and unfogged, answers to 1.5.
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "budget.h"

#include "PR/gbi.h"
#include "gfx/addr.h"
#include "gfx/combiner.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/triangles.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"

namespace {

struct NullProgram {
    u8 numInputs;
    bool used[2];
};
NullProgram s_programs[64];
int s_programCount = 0;

ShaderProgram* makeProgram(u64 id0, u32 id1) {
    CCFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    NullProgram& p = s_programs[s_programCount++ % 64];
    p = {static_cast<u8>(f.num_inputs), {f.used_textures[0], f.used_textures[1]}};
    return reinterpret_cast<ShaderProgram*>(&p);
}

GfxRenderingAPI s_null = {
    [] { return "null"; },
    [] { return 4096; },
    [] {
        return GfxClipParameters{false, false};
    },
    [](ShaderProgram*) {},
    [](ShaderProgram*) {},
    [](u64 a, u32 b) { return makeProgram(a, b); },
    [](u64, u32) -> ShaderProgram* { return nullptr; },
    [](ShaderProgram* p, u8* n, bool used[2]) {
        auto* np = reinterpret_cast<NullProgram*>(p);
        *n = np->numInputs;
        used[0] = np->used[0];
        used[1] = np->used[1];
    },
    [] {},
    [] { return 1u; },
    [](int, u32, bool) {},
    [](const u8*, u32, u32, bool) {},
    [](int, bool, u32, u32, bool) {},
    [](bool, bool, bool, bool, u16, s16) {},
    [](float, float) {},
    [](int, int, int, int) {},
    [](int, int, int, int) {},
    [](bool, bool, bool) {},
    [](float buf[], size_t len, size_t) { benchmark::DoNotOptimize(buf[len - 1]); },
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return 1; },
    [](int, u32, u32, u32, bool, bool, bool, bool) {},
    [](int, float) { return true; },
    [](int, int, int, int, bool, bool) {},
    [](bool, bool) {},
    [](bool, bool, int, int, int, int) {},
    [](int, int) {},
    [](int) -> uintptr_t { return 0; },
    [](int) {},
    [](u32) {},
    [](FilteringMode) {},
    [] { return FILTER_LINEAR; },
    [](MipmapFilteringMode) {},
    [](int) {},
    [] { return 1; },
    [](float buf[], size_t len, const u16 idx[], size_t tris) {
        benchmark::DoNotOptimize(buf[len - 1]);
        benchmark::DoNotOptimize(idx[3 * tris - 1]);
    },
};

// Console memory for the frame, filled from 0x70400000 up.
u32 s_next = 0x70400000;
u32 put(const void* p, size_t n) {
    s_next = (s_next + 15) & ~15u;
    const u32 a = s_next;
    std::memcpy(osPhysicalToVirtual(a), p, n);
    s_next += static_cast<u32>(n);
    return a;
}

struct List {
    std::vector<Gfx_le> c;
    void op(u8 o, u32 low = 0, u64 w1 = 0) {
        c.push_back({static_cast<u64>(o) << 24 | (low & 0xFFFFFF), w1});
    }
    u32 place() {
        op(GFX_OP_END);
        return put(c.data(), c.size() * sizeof(Gfx_le));
    }
};

u32 s_frame = 0;
constexpr int kObjects = 48;
constexpr int kTri4PerMesh = 18; // 72 triangles a mesh, two meshes an object

// No window: the renderer only opens it and asks its size.
GfxWindowManagerAPI noWindow() {
    GfxWindowManagerAPI w{};
    w.init = [](const GfxWindowInitSettings*) {};
    w.get_dimensions = [](u32* width, u32* height, s32* x, s32* y) {
        *width = 640;
        *height = 480;
        *x = *y = 0;
    };
    return w;
}
const GfxWindowManagerAPI s_noWindow = noWindow();

void buildFrame() {
    dramReserve();
    GfxInitSettings init{&s_noWindow, &s_null, {}};
    gfx_init(&init);
    gfx_interpreter_reset();

    // A 4 x 8 grid of lit vertices in front of the camera (model units of 1/512: the frame's
    // 96 meshes over one spot fill some four screens, inside a list's fill bound).
    std::vector<Vtx> grid;
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 4; x++) {
            Vtx v{};
            v.ob[0] = static_cast<s16>(-80 + x * 50);
            v.ob[1] = static_cast<s16>(-90 + y * 25);
            v.ob[2] = 0;
            v.tc[0] = static_cast<s16>(x * 1024);
            v.tc[1] = static_cast<s16>(y * 512);
            v.normal.n[2] = 127;
            v.normal.a = 255;
            grid.push_back(v);
        }
    }
    const u32 verts = put(grid.data(), grid.size() * sizeof(Vtx));
    float m[4][4] = {{1 / 512.0f, 0, 0, 0}, {0, 1 / 512.0f, 0, 0}, {0, 0, 1 / 512.0f, 0}, {0, 0, 0.5f, 1}};
    const u32 mtx = put(m, sizeof(m));
    Light_t lights[2] = {{{200, 180, 160}, 0, {200, 180, 160}, 0, {0, 0, 127}, 0},
                         {{40, 40, 40}, 0, {40, 40, 40}, 0, {0, 0, 0}, 0}};
    const u32 light0 = put(&lights[0], sizeof(Light_t));
    const u32 light1 = put(&lights[1], sizeof(Light_t));
    static u8 texels[64 * 64 * 2];
    const u32 tex = put(texels, sizeof(texels));

    // A mesh: vertices, then four-triangle commands over the grid.
    List mesh;
    mesh.op(GFX_OP_VERTEX, 32u << 4, verts);
    for (int i = 0; i < kTri4PerMesh; i++) {
        u64 w1 = 0;
        u32 w0 = 0;
        for (int k = 0; k < 4; k++) {
            const int q = (i * 4 + k) % 12; // quads 0-11 of the first 16 vertices
            const int a = (q / 3) * 4 + q % 3, b = a + 1, c = a + 4;
            w1 |= static_cast<u64>((a & 15) | (b & 15) << 4) << (8 * k);
            w0 |= static_cast<u32>(c & 15) << (4 * k);
        }
        mesh.op(GFX_OP_TRI4, w0, w1);
    }
    const u32 meshAddr = mesh.place();
    List object; // nested: the object calls its mesh twice
    object.op(GFX_OP_DL, 0, meshAddr);
    object.op(GFX_OP_SET_GEOMETRY, 0, GFX_GEO_FOG);
    object.op(GFX_OP_DL, 0, meshAddr);
    object.op(GFX_OP_CLEAR_GEOMETRY, 0, GFX_GEO_FOG);
    const u32 objectAddr = object.place();

    List root;
    root.op(GFX_OP_OTHER_MODE, (1u << 19) | (2u << 12), 0x20 | 0x10 | 0xC0000000u);
    root.op(GFX_OP_MOVE_WORD, GFX_MW_NUM_LIGHTS, 0x80000000u + 2 * 32);
    root.op(GFX_OP_MOVE_MEM, 0x86u << 16, light0);
    root.op(GFX_OP_MOVE_MEM, 0x88u << 16, light1);
    root.op(GFX_OP_MOVE_WORD, GFX_MW_FOG, 0x05000100);
    root.op(GFX_OP_SET_GEOMETRY, 0, GFX_GEO_LIGHTING | GFX_GEO_ZBUFFER | GFX_GEO_CULL_BACK);
    root.op(GFX_OP_TEXTURE, 0, 0xFFFFFFFF);
    root.op(GFX_OP_COLOR_IMAGE, 0, 0x00100000);
    for (int o = 0; o < kObjects; o++) {
        // Texture and combiner changes every few objects, a depth-bias change every object.
        if (o % 4 == 0) {
            root.op(GFX_OP_TEXTURE_IMAGE, (2u << 19) | 63, tex + static_cast<u32>(o % 8) * 256);
            root.op(GFX_OP_SET_TILE, (2u << 19) | (16u << 9), 0x00000000u | (6u << 14) | (6u << 4));
            root.op(GFX_OP_LOAD_BLOCK, 0, (2047u << 12));
            root.op(GFX_OP_TILE_SIZE, 0, (252u << 12) | 252u);
            const bool alt = (o / 4) % 2 == 0;
            root.op(GFX_OP_COMBINE, alt ? 0x127E24 : 0x121824, alt ? 0xFFFFF9FC : 0xFF5BFFF8);
        }
        root.op(GFX_OP_DEPTH_BIAS, 0, static_cast<u64>(o % 3));
        root.op(GFX_OP_MATRIX, (GFX_MTX_PUSH | GFX_MTX_LOAD | GFX_MTX_FLOAT) << 16, mtx);
        root.op(GFX_OP_DL, 0, objectAddr);
        root.op(GFX_OP_POP_MATRIX, 0, 64);
    }
    // HUD: texture rectangles and fills.
    root.op(GFX_OP_OTHER_MODE, 2u << 20, 0);
    for (int r = 0; r < 24; r++) {
        const u32 x = 40 + (r % 8) * 120, y = 40 + (r / 8) * 100;
        root.op(GFX_OP_TEXRECT, ((x + 60) << 12) | (y + 60), (x << 12) | y);
        root.op(GFX_OP_HALF_2, 0, 0);
        root.op(GFX_OP_HALF_3, 0, (4096u << 16) | 1024);
    }
    root.op(GFX_OP_OTHER_MODE, 3u << 20, 0);
    for (int r = 0; r < 8; r++) {
        root.op(GFX_OP_FILL_COLOR, 0, 0xF801F801);
        root.op(GFX_OP_FILL_RECT, ((40u + r * 100) << 12) | 900, ((r * 100u) << 12) | 860);
    }
    s_frame = root.place();
}

// The floor: a minimal loop over the same list. It follows calls, keeps a matrix stack and the
// lights, transforms and lights each loaded vertex, and for each triangle tests its facing and
// writes position, texture coordinates and colour of its corners.
struct FloorVertex {
    float x, y, z, w, u, v;
    float rgba[4];
};
struct Floor {
    float stack[16][4][4];
    int depth = 0;
    u8 lights[8][16];
    int numLights = 1;
    u32 geometry = 0;
    FloorVertex vtx[32];
    float out[4096 * 30];
    size_t len = 0;
    int tris = 0;

    void vertices(const u8* src, int n, int dest) {
        const float(*m)[4] = stack[depth];
        const Light_t* amb = reinterpret_cast<const Light_t*>(lights[numLights - 1]);
        for (int i = 0; i < n && dest + i < 32; i++) {
            Vtx v;
            std::memcpy(&v, src + i * sizeof(Vtx), sizeof(v));
            FloorVertex& d = vtx[dest + i];
            const float ox = v.ob[0], oy = v.ob[1], oz = v.ob[2];
            d.x = ox * m[0][0] + oy * m[1][0] + oz * m[2][0] + m[3][0];
            d.y = ox * m[0][1] + oy * m[1][1] + oz * m[2][1] + m[3][1];
            d.z = ox * m[0][2] + oy * m[1][2] + oz * m[2][2] + m[3][2];
            d.w = ox * m[0][3] + oy * m[1][3] + oz * m[2][3] + m[3][3];
            d.u = v.tc[0] / 32.0f;
            d.v = v.tc[1] / 32.0f;
            float rgb[3] = {static_cast<float>(amb->col[0]), static_cast<float>(amb->col[1]),
                            static_cast<float>(amb->col[2])};
            if (geometry & GFX_GEO_LIGHTING) {
                for (int l = 0; l < numLights - 1; l++) {
                    const Light_t* lt = reinterpret_cast<const Light_t*>(lights[l]);
                    const float in = (lt->dir[0] * v.normal.n[0] + lt->dir[1] * v.normal.n[1] +
                                      lt->dir[2] * v.normal.n[2]) /
                                     (127.0f * 127.0f);
                    if (in > 0.0f) {
                        for (int c = 0; c < 3; c++) {
                            rgb[c] += in * lt->col[c];
                        }
                    }
                }
            }
            for (int c = 0; c < 3; c++) {
                d.rgba[c] = (rgb[c] > 255.0f ? 255.0f : rgb[c]) / 255.0f;
            }
            d.rgba[3] = v.cn[3] / 255.0f;
        }
    }
    void triangle(int a, int b, int c) {
        const FloorVertex* p[3] = {&vtx[a], &vtx[b], &vtx[c]};
        const float dx1 = p[0]->x / p[0]->w - p[1]->x / p[1]->w, dy1 = p[0]->y / p[0]->w - p[1]->y / p[1]->w;
        const float dx2 = p[2]->x / p[2]->w - p[1]->x / p[1]->w, dy2 = p[2]->y / p[2]->w - p[1]->y / p[1]->w;
        if ((geometry & GFX_GEO_CULL_BACK) && dx1 * dy2 - dy1 * dx2 >= 0.0f) {
            return;
        }
        if (len + 30 > sizeof(out) / sizeof(out[0])) {
            len = 0;
        }
        for (const FloorVertex* q : p) {
            std::memcpy(out + len, q, sizeof(FloorVertex));
            len += sizeof(FloorVertex) / sizeof(float);
        }
        tris++;
    }
    void run(u64 pc) {
        for (;;) {
            const void* cp = gfx_mem(pc, sizeof(Gfx_le));
            if (cp == nullptr) {
                return;
            }
            Gfx_le c;
            std::memcpy(&c, cp, sizeof(c));
            const u8 op = static_cast<u8>(c.w0 >> 24);
            pc += 16;
            switch (op) {
            case GFX_OP_END:
                return;
            case GFX_OP_DL:
                run(seg_addr(c.w1));
                break;
            case GFX_OP_VERTEX: {
                const int n = static_cast<int>((c.w0 >> 4) & 0xFFF);
                const auto* src = static_cast<const u8*>(gfx_mem(seg_addr(c.w1), n * sizeof(Vtx)));
                if (src != nullptr) {
                    vertices(src, n, static_cast<int>((c.w0 >> 16) & 15));
                }
                break;
            }
            case GFX_OP_TRI4:
                for (int k = 0; k < 4; k++) {
                    const int a = (c.w1 >> (8 * k)) & 15, b = (c.w1 >> (8 * k + 4)) & 15,
                              cc = (c.w0 >> (4 * k)) & 15;
                    if (a != 0 || b != 0 || cc != 0) {
                        triangle(a, b, cc);
                    }
                }
                break;
            case GFX_OP_MATRIX: {
                const void* mp = gfx_mem(seg_addr(c.w1), 64);
                if (mp != nullptr && depth < 15) {
                    depth++;
                    std::memcpy(stack[depth], mp, 64);
                }
                break;
            }
            case GFX_OP_POP_MATRIX:
                depth = depth > 0 ? depth - 1 : 0;
                break;
            case GFX_OP_MOVE_MEM: {
                const u32 index = (c.w0 >> 16) & 0xFF;
                const void* lp = gfx_mem(seg_addr(c.w1), 16);
                if (lp != nullptr && index >= 0x86 && index <= 0x94) {
                    std::memcpy(lights[(index - 0x86) / 2], lp, 16);
                }
                break;
            }
            case GFX_OP_MOVE_WORD:
                if ((c.w0 & 0xFF) == GFX_MW_NUM_LIGHTS) {
                    const int n = static_cast<int>((static_cast<u32>(c.w1) - 0x80000000u) / 32);
                    numLights = n < 1 ? 1 : (n > 8 ? 8 : n);
                }
                break;
            case GFX_OP_SET_GEOMETRY:
                geometry |= static_cast<u32>(c.w1);
                break;
            case GFX_OP_CLEAR_GEOMETRY:
                geometry &= ~static_cast<u32>(c.w1);
                break;
            case GFX_OP_TEXRECT:
                pc += 32;
                break;
            default:
                break;
            }
        }
    }
};
Floor s_floor;

int floorFrame(u64 frame) {
    s_floor.depth = 0;
    s_floor.tris = 0;
    s_floor.geometry = 0;
    std::memset(s_floor.stack[0], 0, sizeof s_floor.stack[0]);
    for (int i = 0; i < 4; i++) {
        s_floor.stack[0][i][i] = 1.0f;
    }
    s_floor.run(frame);
    benchmark::DoNotOptimize(s_floor.out[s_floor.len > 0 ? s_floor.len - 1 : 0]);
    return s_floor.tris;
}

void BM_InterpretFrame(benchmark::State& state) {
    if (s_frame == 0) {
        buildFrame();
    }
    const u64 tris0 = s_perf_tris;
    double seconds = 0.0;
    double floorSeconds = 0.0;
    int floorTris = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g_rsp.modelview_matrix_stack_size = 1;
        gfx_run_dl(s_frame);
        gfx_flush();
        const auto t1 = std::chrono::steady_clock::now();
        floorTris = floorFrame(s_frame);
        const auto t2 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(
            std::chrono::duration<double>(t1 - t0).count()); // the figure: the interpreter alone
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double tris = static_cast<double>(s_perf_tris - tris0);
    const double frames = static_cast<double>(state.iterations());
    state.counters["tris_per_frame"] = tris / frames;
    state.counters["tris_per_second"] = tris / seconds;
    state.counters["share_of_60Hz_frame_pct"] = 100.0 * (seconds / frames) / bench::kFrame60HzSeconds;
    state.counters["budget_pct"] = 5.0;
    state.counters["floor_us"] = 1e6 * floorSeconds / frames;
    state.counters["floor_tris_per_frame"] = floorTris;
    state.counters["over_floor"] = floorSeconds > 0 ? seconds / floorSeconds : 0;
    state.counters["over_floor_goal"] = 1.8; // at most (the header says why not 1.5)
}
BENCHMARK(BM_InterpretFrame)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
