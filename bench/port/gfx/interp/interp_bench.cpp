// Interpolated presentation against a plain frame: two alternating ticks of a stage-like list
// (three portal-joined rooms, 40 props of 8 model kinds with 8 joint matrices each in the vertex
// pool, a few thousand triangles) drawn into a backend that discards every call, each tick once as a plain
// frame and once as four interpolation passes, in the same run. Reports one pass's cost over the plain
// frame's (no characters here, so it says little of what a pass costs on a stage: the goal of at most
// 1.3 is answered on the busiest stage, BM_PassOverPlainFrame in the stage-frame benchmark), the plain
// frame's share of a 60 Hz frame (the goal is under 5 %)
// and its time over a floor measured in the same run: the same commands decoded and the same
// vertices transformed and emitted by a minimal loop. That goal is at most 1.5: the floor's
// commands take no count or work-bound check, its vertices no aspect correction, depth flag or
// fog value, and its triangles no near-plane test, render-state checks, batch (each corner
// written once a batch, its indices, a flush when full) or weighing by their share of the
// viewport for the list's work bound (the box in the view for one across a side); the pictures
// need all of these, and with the facing test's divisions made once a load what is left over
// the floor is those steps.
#include <benchmark/benchmark.h>

#include "budget.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/addr.h"
#include "gfx/interpreter.h"
#include "gfx/matrix.h"
#include "gfx/triangles.h"
#include "gfx_builder.h"
#include "port/gfx/list_floor.h"
#include "recording_backend.h"
#include "synth_stage.h"

namespace {

constexpr int kProps = 40;
constexpr int kJoints = 8;
constexpr int kKinds = 8; // models of the stage; prop i is of kind i % kKinds
constexpr int kTri4PerJoint = 3;
constexpr int kTri4PerRoom = 40;
constexpr u32 kPoolBase = 0x70800000; // the vertex pool: two halves of 1 MiB
constexpr u32 kPoolHalf = 0x100000;
constexpr u32 kPropMtxOffset = 0x1000; // first joint matrix in a half, after the projections

// Row-vector products, as the game composes its matrices.
void mul(const float a[4][4], const float b[4][4], float out[4][4]) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float acc = 0;
            for (int k = 0; k < 4; k++) {
                acc += a[i][k] * b[k][j];
            }
            out[i][j] = acc;
        }
    }
}

struct Tick {
    tst::SynthCamera cam;
    u8* half;            // this tick's half of the vertex pool
    const Gfx_le* dl;    // the tick's list
    const s32* propProj; // where the props' projection lies (in the half)
    const s32* roomProj; // and the rooms'
};

struct Bench {
    tst::GfxArena arena;
    tst::SynthStage stage = tst::SynthStage::threeRooms(32, 40);
    ModelFileHeader header{};
    Model models[kProps]{};
    ObjectRecord objs[kProps]{};
    PropRecord props[kProps]{};
    Tick ticks[2];
    const Tick* current = nullptr;
    u32 meshAddr[kKinds][kJoints] = {}; // each joint of each kind draws from its own list
    u32 roomVerts = 0;

    Bench() {
        tst::installRecordingBackend(640, 480);
        tst::recorder().enabled = false;
        static const InterpSlotOps kDiscard = {[](int, u32, u32) {}, [](int) {}, [] {}, [] {}};
        gfx_interp_set_slot_ops(&kDiscard);
        gfx_interp_passes_reset();
        stage.install();
        for (int h = 0; h < 3; h++) {
            g_VtxBuffers[h] = reinterpret_cast<u8*>(static_cast<uintptr_t>(kPoolBase + h * kPoolHalf));
        }
        buildShared();
        header.numMatrices = kJoints;
        for (int i = 0; i < kProps; i++) {
            models[i].obj = &header;
            objs[i].model = &models[i];
            props[i].type = PROP_TYPE_OBJ;
            props[i].obj = &objs[i];
            g_OnScreenPropList[i] = &props[i];
        }
        ticks[0] = buildTick(0, 0.0f, 0.0f);
        ticks[1] = buildTick(1, 0.4f, 0.3f);
        interpPortalSetCameraSource(cameraSource);
        s_bench = this;
    }

    // Geometry both ticks draw: one mesh per joint and a vertex block per room.
    void buildShared() {
        std::vector<Vtx> grid;
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 4; x++) {
                Vtx v{};
                v.ob[0] = static_cast<s16>(-2 + x);
                v.ob[1] = static_cast<s16>(y);
                v.ob[2] = static_cast<s16>((x + y) % 2);
                v.cn[0] = v.cn[1] = v.cn[2] = v.cn[3] = 200;
                grid.push_back(v);
            }
        }
        const u32 verts = arena.putArray(grid);
        tst::DlBuilder mesh;
        mesh.vertices(16, 0, verts);
        for (int i = 0; i < kTri4PerJoint; i++) {
            const int q = i * 3; // quads q .. q + 2 of the 3 x 3 grid, two triangles each, in fours
            u8 idx[4][3];
            for (int k = 0; k < 4; k++) {
                const int t = (q * 2 + k) % 18, quad = t / 2;
                const u8 a = static_cast<u8>((quad / 3) * 4 + quad % 3);
                if (t % 2 == 0) {
                    idx[k][0] = a, idx[k][1] = a + 1, idx[k][2] = a + 4;
                } else {
                    idx[k][0] = a + 1, idx[k][1] = a + 5, idx[k][2] = a + 4;
                }
            }
            mesh.tri4(idx);
        }
        mesh.end();
        for (auto& kind : meshAddr) {
            for (u32& joint : kind) {
                joint = mesh.place(arena);
            }
        }
        // Room vertex blocks where the stage says they lie (segment 14's base for the room).
        for (int room = 1; room <= 3; room++) {
            const tst::SynthRoom& r = stage.rooms[room];
            std::vector<Vtx> v;
            for (int y = 0; y < 4; y++) {
                for (int x = 0; x < 8; x++) {
                    Vtx p{};
                    p.ob[0] = static_cast<s16>(r.min.x + (r.max.x - r.min.x) * x / 7);
                    p.ob[1] = static_cast<s16>(r.min.y);
                    p.ob[2] = static_cast<s16>(r.min.z + (r.max.z - r.min.z) * y / 3);
                    p.cn[0] = p.cn[1] = p.cn[2] = p.cn[3] = 120;
                    v.push_back(p);
                }
            }
            std::memcpy(reinterpret_cast<void*>(
                            static_cast<uintptr_t>(0x70000000u + tst::SynthStage::roomVphys(room))),
                        v.data(), v.size() * sizeof(Vtx));
        }
    }

    void putMtx(u8* at, const float m[4][4]) {
        const Mtx fixed = tst::toFixedMtx(m);
        std::memcpy(at, &fixed, sizeof(fixed));
    }

    // A tick: the camera at eye x, the first ten props moved by `step` in x; its matrices in
    // half h of the pool.
    Tick buildTick(int h, float eyeX, float step) {
        Tick t{};
        t.cam = tst::SynthCamera::at(eyeX, 0, 0);
        t.half = g_VtxBuffers[h];
        putMtx(t.half, t.cam.persp);
        putMtx(t.half + 64, t.cam.proj);
        t.propProj = reinterpret_cast<const s32*>(t.half);
        t.roomProj = reinterpret_cast<const s32*>(t.half + 64);
        const u32 halfAddr = kPoolBase + h * kPoolHalf;

        tst::DlBuilder b;
        b.otherMode(1u << 19, 0).setGeometry(GFX_GEO_ZBUFFER | GFX_GEO_CULL_BACK);
        // Rooms, with the rooms' projection: segment 14 names the room, a scissor bounds it.
        b.matrix(GFX_MTX_PROJECTION | GFX_MTX_LOAD, halfAddr + 64);
        for (int room = 1; room <= 3; room++) {
            b.segment(14, tst::SynthStage::roomVphys(room)).scissor(0, 0, 320 * 4, 240 * 4);
            b.vertices(32, 0, 0x0E000000);
            for (int i = 0; i < kTri4PerRoom; i++) {
                u8 idx[4][3];
                for (int k = 0; k < 4; k++) {
                    const u8 a = static_cast<u8>(((i * 4 + k) % 21) / 7 * 8 + (i * 4 + k) % 7);
                    idx[k][0] = a, idx[k][1] = a + 1, idx[k][2] = a + 8;
                }
                b.tri4(idx);
            }
        }
        b.segment(14, 0);
        // Props, with the props' projection and their joints' camera-space matrices.
        b.matrix(GFX_MTX_PROJECTION | GFX_MTX_LOAD, halfAddr);
        for (int i = 0; i < kProps; i++) {
            const float px = -36.0f + (i % 8) * 10.0f + (i < 10 ? step : 0.0f);
            const float pz = -25.0f - (i / 8) * 7.0f;
            for (int j = 0; j < kJoints; j++) {
                const float world[4][4] = {
                    {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {px, j * 0.5f - 2, pz, 1}};
                float m[4][4];
                mul(world, t.cam.view, m);
                const u32 off = kPropMtxOffset + static_cast<u32>(i * kJoints + j) * 64;
                putMtx(t.half + off, m);
                b.matrix(GFX_MTX_LOAD, halfAddr + off).call(meshAddr[i % kKinds][j]);
            }
        }
        b.end();
        t.dl = static_cast<const Gfx_le*>(arena.host(b.place(arena)));
        return t;
    }

    static bool cameraSource(IpCameraIn* out) {
        const Tick& t = *s_bench->current;
        *out = IpCameraIn{};
        out->view = t.cam.view;
        out->persp = t.cam.persp;
        out->propProj = t.propProj;
        out->roomProj = t.roomProj;
        out->ppos[0] = -t.cam.view[3][0];
        out->c_halfwidth = 160;
        out->c_halfheight = 120;
        out->c_recipscalex = 160;
        out->c_recipscaley = 160;
        out->viewx = 320;
        out->viewy = 240;
        out->screensize[2] = 320;
        out->screensize[3] = 240;
        out->playerCount = 1;
        out->d364cc = 1.0f;
        return true;
    }

    // What the game thread does at the tick's send: the props' matrices are this tick's and
    // the snapshot is taken.
    void send(const Tick& t) {
        current = &t;
        for (int i = 0; i < kProps; i++) {
            models[i].render_pos =
                reinterpret_cast<RenderPosView*>(t.half + kPropMtxOffset + i * kJoints * 64);
        }
        tst::SynthStage::drawn({{1, {0, 0, 320, 240}}, {2, {80, 80, 240, 160}}, {3, {120, 100, 200, 140}}});
        interpPortalSnapshot(t.dl);
    }

    static inline Bench* s_bench = nullptr;
};

benchfloor::ListFloor s_floor;

Bench& bench() {
    static Bench b;
    return b;
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StageLikeFrame(benchmark::State& state) {
    Bench& b = bench();
    const float alphas[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    double plain = 0, ticks = 0, floor = 0;
    int frames = 0, base = 0, stored = 0, exact = 0, floorTris = 0;
    u64 tris = 0;
    for (auto _ : state) {
        for (const Tick& t : b.ticks) {
            b.send(t);
            const u64 tris0 = s_perf_tris;
            auto t0 = std::chrono::steady_clock::now();
            gfx_run(t.dl);
            plain += since(t0);
            tris += s_perf_tris - tris0;
            t0 = std::chrono::steady_clock::now();
            floorTris = s_floor.frame(t.dl);
            floor += since(t0);
            t0 = std::chrono::steady_clock::now();
            stored += gfx_interp_tick(t.dl, alphas, 4, base);
            ticks += since(t0);
            exact += gfx_interp_last_exact();
            base = (base + 4) % 8;
            frames++;
        }
    }
    const double perPlain = plain / frames, perPass = ticks / frames / 4;
    state.counters["plain_frame_us"] = perPlain * 1e6;
    state.counters["pass_us"] = perPass * 1e6;
    state.counters["pass_over_plain"] = perPass / perPlain;
    state.counters["plain_share_of_60Hz_frame_pct"] = 100.0 * perPlain / bench::kFrame60HzSeconds;
    state.counters["budget_pct"] = 5.0; // of a 60 Hz frame, for the plain frame
    state.counters["floor_us"] = floor / frames * 1e6;
    state.counters["floor_tris_per_frame"] = floorTris;
    state.counters["over_floor"] = floor > 0 ? plain / floor : 0; // the plain frame's
    state.counters["over_floor_goal"] = 1.5;                      // at most (the header says why)
    state.counters["passes_stored_per_tick"] = static_cast<double>(stored) / frames;
    state.counters["exact_tick_share"] = static_cast<double>(exact) / frames; // blended ticks: 0
    state.counters["tris_per_frame"] = static_cast<double>(tris) / frames;
}
BENCHMARK(BM_StageLikeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
