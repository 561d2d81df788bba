// The object tests of one shot or one flight step. BM_TriangleWalk: one ray per iteration
// against a model of 2,000 triangles (500 four-triangle commands over a 50 x 40 grid of cells,
// one display list node under one matrix), the rays spread over the model and a little past it
// (each triangle covers half its cell: about 40% hit, `hit_share`). BM_SegmentPropSearch: one segment per
// iteration through 10 rooms holding 300 objects (30 a room, half of them beside the segment), each tested by
// its size window, then its sphere and its floor polygon; every segment meets the first object on it
// (`found_share` 1), which shortens the window for the rest. The goal is each under 1% of a 60 Hz tick (167
// us) on one core: `tick_share` is the time of one call over 16,667 us, `cpu_tick_share` the same with the
// thread's processor time.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <vector>

#include "fixtures.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/objhittest.h"
#include "game/prop/prop_limits.h"
#include "game/prop/roomblocks.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"

namespace {

using Clock = std::chrono::steady_clock;

// This thread's processor time: on a shared machine the wall clock also counts the others' work.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void reportTickShare(benchmark::State& state, double seconds, double cpuSeconds) {
    const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 0;
    const double perCall = n > 0 ? seconds / n : 0, cpuPerCall = n > 0 ? cpuSeconds / n : 0;
    state.counters["us_per_call"] = perCall * 1e6;
    state.counters["tick_share"] = perCall / (1.0 / 60.0);
    state.counters["cpu_tick_share"] = cpuPerCall / (1.0 / 60.0);
}

constexpr int kCellsX = 50, kCellsY = 40; // 2,000 triangles, one a cell
constexpr s16 kCell = 20;

struct GridModel {
    std::vector<Vertex> verts;
    std::vector<Gfx_le> list;
    ModelRoData_GroupSimpleRecord group{};
    ModelRoData_DisplayListRecord dl{};
    ModelNode root{}, node{};
    ModelFileHeader header{};
    RenderPosView mtx{};
    Model model{};

    GridModel() {
        // Four cells a command: a load of their 12 corners, then one four-triangle command.
        for (int c = 0; c < kCellsX * kCellsY; c += 4) {
            const u32 first = static_cast<u32>(verts.size());
            for (int k = 0; k < 4; k++) {
                const s16 x = static_cast<s16>((c + k) % kCellsX * kCell),
                          y = static_cast<s16>((c + k) / kCellsX * kCell);
                for (const auto& p : {std::array<s16, 2>{x, y}, {s16(x + kCell), y}, {x, s16(y + kCell)}}) {
                    Vertex v{};
                    v.coord = {{p[0], p[1], 0}};
                    verts.push_back(v);
                }
            }
            list.push_back({u64{0x04} << 24, u64{0x04000000u | first * 16}});
            u32 w0 = 0xB1u << 24, w1 = 0;
            for (u32 t = 0; t < 4; t++) {
                w1 |= (3 * t) << (8 * t) | (3 * t + 1) << (8 * t + 4);
                w0 |= (3 * t + 2) << (4 * t);
            }
            list.push_back({w0, w1});
        }
        list.push_back({u64{0xB8} << 24, 0});
        group.Group1 = 0;
        root = {MODELNODE_OPCODE_GROUPSIMPLE,
                {},
                reinterpret_cast<ModelRoData*>(&group),
                nullptr,
                nullptr,
                nullptr,
                &node};
        dl.Primary = MODEL_SEGMENT_BASE;
        dl.BaseAddr = reinterpret_cast<u8*>(list.data());
        dl.Vertices = verts.data();
        dl.numVertices = static_cast<u16>(verts.size());
        node = {
            MODELNODE_OPCODE_DL, {}, reinterpret_cast<ModelRoData*>(&dl), &root, nullptr, nullptr, nullptr};
        header.RootNode = &root;
        header.numMatrices = 1;
        matrix_4x4_set_identity(&mtx.mtx);
        mtx.mtx.m[3][2] = -600.0f; // 600 in front of the eye
        model.obj = &header;
        model.render_pos = &mtx;
        model.scale = 1.0f;
    }
};

void BM_TriangleWalk(benchmark::State& state) {
    GridModel m;
    coord3d pos = {{0, 0, 0}};
    HitThing hit{};
    s32 index = 0;
    ModelNode* found = nullptr;
    s64 hits = 0;
    int i = 0;
    const auto t0 = Clock::now();
    const double c0 = threadSeconds();
    for (auto _ : state) {
        // Aim at a point of the grid (some just past its edge).
        const f32 x = static_cast<f32>(i * 37 % 1100), y = static_cast<f32>(i * 53 % 850);
        coord3d dir = {{x / 600.0f, y / 600.0f, -1.0f}};
        hits += propobjFindHit(&m.model, &m.root, &pos, &dir, &hit, &index, &found);
        benchmark::DoNotOptimize(hit);
        i++;
    }
    reportTickShare(state, std::chrono::duration<double>(Clock::now() - t0).count(), threadSeconds() - c0);
    state.counters["hit_share"] = state.iterations() > 0 ? static_cast<double>(hits) / state.iterations() : 0;
}
BENCHMARK(BM_TriangleWalk);

constexpr s32 kRooms = 10, kPerRoom = 30;

void BM_SegmentPropSearch(benchmark::State& state) {
    tst::setUpMemoryBanks();
    const s32 savedProps = g_MaxProps, savedRooms = g_MaxNumRooms;
    g_MaxProps = 600;
    g_MaxNumRooms = kRooms + 1;
    init_load_objpos_table();
    // One model record for all: its instance size is the header's radius times the scale.
    static ModelFileHeader header{};
    header.BoundingVolumeRadius = 15.0f;
    static Model model{};
    model.obj = &header;
    model.scale = 1.0f;
    static ObjectRecord objs[kRooms * kPerRoom];
    static collision_data blocks[kRooms * kPerRoom];
    for (s32 r = 0; r < kRooms; r++) {
        for (s32 k = 0; k < kPerRoom; k++) {
            const s32 n = r * kPerRoom + k;
            PropRecord* p = &g_Props[n + 1];
            ObjectRecord& o = objs[n];
            o = ObjectRecord{};
            o.prop = p;
            o.model = &model;
            o.header.type = 3;
            // Along x through room r; every other one 60 to the side of the segment.
            o.runtime_pos = {{r * 200.0f + k * 6.0f, 0.0f, k % 2 ? 60.0f : 0.0f}};
            // A 10 x 10 floor square around it.
            collision_data& cd = blocks[n];
            cd = collision_data{};
            cd.edges = 4;
            const f32 x = o.runtime_pos.x, z = o.runtime_pos.z;
            cd.polygon[0] = {{x - 5, z - 5}};
            cd.polygon[1] = {{x + 5, z - 5}};
            cd.polygon[2] = {{x + 5, z + 5}};
            cd.polygon[3] = {{x - 5, z + 5}};
            cd.top = 50.0f;
            cd.bottom = -50.0f;
            o.ptr_allocated_collisiondata_block = &cd;
            o.flags = PROPFLAG_00000100; // its floor polygon counts
            p->type = PROP_TYPE_OBJ;
            p->obj = &o;
            p->pos = o.runtime_pos;
            p->flags = PROPFLAG_ENABLED;
            chrpropRegisterRoom(p, static_cast<s16>(r + 1));
        }
    }
    s16 rooms[kRooms + 1];
    for (s32 r = 0; r < kRooms; r++) {
        rooms[r] = static_cast<s16>(r + 1);
    }
    rooms[kRooms] = -1;
    coord3d from = {{-50.0f, 0.0f, 0.0f}}, to = {{kRooms * 200.0f, 0.0f, 0.0f}}, at{}, normal{};
    s64 found = 0;
    const auto t0 = Clock::now();
    const double c0 = threadSeconds();
    for (auto _ : state) {
        found += projectileFindCollidingProp(nullptr, &from, &to, CDTYPE_HIT_ALL, &at, &normal, rooms);
        benchmark::DoNotOptimize(at);
    }
    reportTickShare(state, std::chrono::duration<double>(Clock::now() - t0).count(), threadSeconds() - c0);
    state.counters["found_share"] =
        state.iterations() > 0 ? static_cast<double>(found) / state.iterations() : 0;
    g_MaxProps = savedProps;
    g_MaxNumRooms = savedRooms;
}
BENCHMARK(BM_SegmentPropSearch);

} // namespace
