// One hit-scan ray per iteration on a stage of 150 rooms (room 0 and 149 in a row, a wall panel
// standing in each, the floor one tile a room), with 40 guards and 300 objects on screen.
// The ray runs along the row from room 1 past every room's panel edge, so the floor walk crosses
// 150 tiles and, the stage having no portals, the nearest-hit search tests every room's box.
// The goal is one ray under 0.5% of a 60 Hz tick (83 us) on one core: `tick_share` is the time
// of one ray over 16,667 us; `ratio` the time of one ray over a reference measured in the same
// run, one pass over the tiles testing a point against each.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bg_builder.h"
#include "bg_world.h"
#include "fixtures.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/model/modelfile.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/prop/objects.h"
#include "game/prop/prop_limits.h"
#include "game/stage/stage_init.h"
#include "game/stage/bg.h"
#include "game/stage/bg_stream.h"
#include "game/stage/stan.h"
#include "players.h"
#include "stage9_stan.h"
#include "stan_builder.h"

namespace {

constexpr int kRooms = 149; // with room 0, the 150 rows the JP program holds
constexpr s32 kGuards = 40;
constexpr s32 kObjects = 300;
constexpr f32 kRoomLen = 200.0f; // world units along x
constexpr f32 kLs = 0.5393143f;  // the stage-9 row's file units per world unit

using Clock = std::chrono::steady_clock;

// Each room a panel off to the side of the ray (z 100..140), so no room stops the shot.
std::string background() {
    tst::BgFileBuilder b;
    for (int i = 0; i < kRooms; i++) {
        tst::BgRoom r;
        const int16_t x0 = static_cast<int16_t>(i * kRoomLen * kLs),
                      x1 = static_cast<int16_t>((i + 1) * kRoomLen * kLs);
        const int16_t z = static_cast<int16_t>(120 * kLs), y = static_cast<int16_t>(40 * kLs);
        for (const auto& p :
             {std::array<int16_t, 3>{x0, int16_t(-y), z}, {x1, int16_t(-y), z}, {x1, y, z}, {x0, y, z}}) {
            r.vtx.push_back({p[0], p[1], p[2], 0, 0, 0, {255, 255, 255, 255}});
        }
        r.pri = {tst::bgVtx(0, 4), tst::bgTri(0, 1, 2), tst::bgTri(0, 2, 3), tst::bgEnd()};
        b.rooms.push_back(r);
    }
    return b.build();
}

tst::StanFileBuilder floorRow() {
    tst::StanFileBuilder b;
    for (int i = 0; i < kRooms; i++) {
        // File units, as the background's.
        b.rect("p" + std::to_string(i + 1) + "a", static_cast<uint8_t>(i + 1),
               static_cast<int16_t>(i * kRoomLen * kLs), static_cast<int16_t>(-100 * kLs),
               static_cast<int16_t>((i + 1) * kRoomLen * kLs), static_cast<int16_t>(100 * kLs));
        if (i > 0) {
            b.link(i - 1, 2, i, 0);
        }
    }
    return b;
}

void BM_HitScanRay(benchmark::State& state) {
    auto files = std::make_unique<tst::BgFiles>(background(), synth::synthStage9StanFile());
    tst::resetStageHeap(0x200000);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    const char* why = nullptr;
    if (bgLoadFileChecked(9, &why) != 1) {
        state.SkipWithError(why ? why : "background not loaded");
        return;
    }
    for (int r = 1; r <= kRooms; r++) {
        bgLoadRoomModelData(r);
    }
    tst::StanFile floor(floorRow(), kLs);
    g_MaxProps = 600;
    init_load_objpos_table();

    player* p = g_CurrentPlayer;
    p->pos = p->field_488.pos = {{10.0f, 0.0f, 0.0f}};
    p->field_488.current_tile_ptr = floor.tile(0);
    p->hands[0].weaponnum = ITEM_WPPK;
    // The view looks along world +x: view -z turned a quarter about y.
    static Mtxf v2w, w2v;
    matrix_4x4_set_rotation_around_y(-1.5707964f, &v2w);
    matrix_4x4_set_rotation_around_y(1.5707964f, &w2v);
    currentPlayerSetViewToWorldMtxf(&v2w);
    currentPlayerSetMatrix10CC(&w2v);

    // Guards: a model with no hit list, so each is tested and passed by; objects: the object
    // test.
    static ModelFileHeader header{};
    static ModelNode root{};
    static ModelRoData rootData{};
    root.Opcode = MODELNODE_OPCODE_HEADER;
    root.Data = &rootData;
    header.RootNode = &root;
    header.BoundingVolumeRadius = 40.0f;
    std::vector<ChrRecord> guards(kGuards);
    std::vector<Model> models(kGuards);
    std::vector<ObjectRecord> objects(kObjects);
    s32 listed = 0;
    for (s32 i = 0; i < kObjects; i++) {
        PropRecord* op = chrpropAllocate();
        op->type = PROP_TYPE_OBJ;
        op->obj = &objects[static_cast<size_t>(i)];
        op->zDepth = 3000.0f - static_cast<f32>(i);
        g_OnScreenPropList[listed++] = op;
    }
    for (s32 i = 0; i < kGuards; i++) {
        PropRecord* gp = chrpropAllocate();
        Model& m = models[static_cast<size_t>(i)];
        m.obj = &header;
        m.scale = 1.0f;
        ChrRecord& g = guards[static_cast<size_t>(i)];
        g.model = &m;
        g.prop = gp;
        g.actiontype = ACT_STAND;
        gp->type = PROP_TYPE_CHR;
        gp->chr = &g;
        gp->flags = PROPFLAG_ONSCREEN;
        gp->pos = {{100.0f + 70.0f * static_cast<f32>(i), 0.0f, static_cast<f32>(i % 3) * 10.0f - 10.0f}};
        gp->zDepth = gp->pos.x;
        g_OnScreenPropList[listed++] = gp;
    }
    g_OnScreenPropList[listed] = nullptr;
    g_LastOnScreenProp = &g_OnScreenPropList[listed];

    Clock::duration rayTime{}, scanTime{};
    int64_t found = 0;
    coord3d origin = {{0, 0, 0}}, dir = {{0, 0, -1}};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        chraiFireHitScanRay(0, &origin, &dir);
        const auto t1 = Clock::now();
        for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            found += isPointInsideTriStandTile_Maybe(t, 1000, 0);
        }
        scanTime += Clock::now() - t1;
        rayTime += t1 - t0;
        benchmark::DoNotOptimize(found);
    }
    const double perRay =
        std::chrono::duration<double, std::micro>(rayTime).count() / static_cast<double>(state.iterations());
    state.counters["rooms"] = getMaxNumRooms();
    state.counters["tick_share"] = perRay / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(rayTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
}
BENCHMARK(BM_HitScanRay)->Unit(benchmark::kMicrosecond);

} // namespace
