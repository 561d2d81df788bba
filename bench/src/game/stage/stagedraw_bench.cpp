// One view's background per iteration, as each frame draws it: the sky fill and the stage
// draw of 30 loaded rooms (of a kit-built grid of 149 rooms, each a floor of eight
// triangles) with their matrices, scissors and list calls. And 100 bullet segments against
// one loaded room of 500 triangles in 63 batches. Goals on one core: the view under 3% of a
// 60 Hz tick (500 µs), the 100 bullets under 2% (333 µs); "tick_percent" is the share of a
// tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bg_builder.h"
#include "bg_world.h"
#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/bg.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_ray.h"
#include "game/stage/bg_stream.h"
#include "game/stage/fog.h"
#include "game/stage/levelinfo.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "game/stage/sky.h"
#include "stage9_stan.h"

namespace {

constexpr int kCols = 15, kRows = 10, kRooms = 149, kDrawn = 30;

s16 s(int v) {
    return static_cast<s16>(v);
}

// A floor of `quads` quads of `size` units, `n` to a row, from (x0, z0), as batches of four
// quads.
tst::BgRoom floorRoom(int x0, int z0, int n, int quads, int size) {
    tst::BgRoom r;
    for (int q = 0; q < quads; q++) {
        const int x = x0 + size * (q % n), z = z0 + size * (q / n);
        const int first = static_cast<int>(r.vtx.size());
        for (const auto& p : {std::array<int, 2>{x, z}, {x + size, z}, {x + size, z + size}, {x, z + size}}) {
            r.vtx.push_back({s(p[0]), s((q * 7) % 5), s(p[1]), 0, 0, 0, {100, 100, 100, 255}});
        }
        if (q % 4 == 0) {
            const int left = quads - q < 4 ? quads - q : 4;
            r.pri.push_back(tst::bgVtx(static_cast<uint32_t>(first), static_cast<uint32_t>(4 * left)));
        }
        const uint32_t b = 4 * static_cast<uint32_t>(q % 4);
        r.pri.push_back(tst::bgTri(b, b + 1, b + 2));
        r.pri.push_back(tst::bgTri(b, b + 2, b + 3));
    }
    r.pri.push_back(tst::bgEnd());
    return r;
}

void setUpView() {
    viSetXY(320, 240);
    viSetViewSize(320, 240);
    viSetViewPosition(0, 0);
    viSetZRange(1.0f, 10000.0f);
    currentPlayerSetScreenSize(320, 240);
    currentPlayerSetScreenPosition(0, 0);
    currentPlayerSetPerspective(1.0f, 60.0f, 4.0f / 3.0f);
    currentPlayerSetCameraScale();
    sub_GAME_7F0BD8FC(1);
}

struct Grid {
    std::unique_ptr<tst::BgFiles> files;
    std::vector<Gfx_le> buf = std::vector<Gfx_le>(4096);
    bool ok = false;
    Grid() {
        levelinfotable[0].levelscale = 1.0f;
        tst::BgFileBuilder b;
        for (int j = 0; j < kRows; j++) {
            for (int i = 0; i < kCols && 1 + i + kCols * j <= kRooms; i++) {
                b.rooms.push_back(floorRoom(100 * i, 100 * j, 2, 4, 50));
            }
        }
        files = std::make_unique<tst::BgFiles>(b.build(), synth::synthStage9StanFile());
        tst::resetStageHeap(0x200000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        const char* why = nullptr;
        ok = bgLoadFileChecked(9, &why) != 0;
        initializeRoomData();
        setUpView();
        fogLoadLevelEnvironment(9, 0);
        g_BgNumberOfRoomsDrawn = 0;
        for (int r = 1; r <= kDrawn; r++) {
            bgLoadRoomModelData(r);
            ok = ok && g_BgRoomInfo[r].model_bin_loaded != 0;
            dword_CODE_bss_8007FFA0[g_BgNumberOfRoomsDrawn++] = {
                r, r % 7, {static_cast<f32>(r), 10.0f, 200.0f + static_cast<f32>(r), 230.0f}, r == 1 ? 1 : 0};
        }
    }
};

// One cartridge mapping at a time: each benchmark drops the other's scene first.
std::unique_ptr<Grid> g_grid;
struct OneRoom;
void dropOneRoom();

void BM_StageDraw(benchmark::State& state) {
    dropOneRoom();
    if (!g_grid) {
        g_grid = std::make_unique<Grid>();
    }
    Grid* grid = g_grid.get();
    if (!grid->ok) {
        state.SkipWithError("the grid did not load");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    Gfx_le* end = nullptr;
    for (auto _ : state) {
        g_RoomLoadBudget = 0;
        end = skyRender(grid->buf.data());
        end = bgLevelRender(end);
        benchmark::DoNotOptimize(end);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["commands"] = static_cast<double>(end - grid->buf.data());
    state.counters["tick_percent"] = spent.count() / static_cast<double>(state.iterations()) * 60.0 * 100.0;
}
BENCHMARK(BM_StageDraw)->Unit(benchmark::kMicrosecond);

struct OneRoom {
    std::unique_ptr<tst::BgFiles> files;
    std::vector<coord3d> from, to;
    bool ok = false;
    OneRoom() {
        levelinfotable[0].levelscale = 1.0f;
        tst::BgFileBuilder b;
        b.rooms.push_back(floorRoom(-800, -800, 16, 250, 100)); // 500 triangles
        files = std::make_unique<tst::BgFiles>(b.build(), synth::synthStage9StanFile());
        tst::resetStageHeap(0x200000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        const char* why = nullptr;
        ok = bgLoadFileChecked(9, &why) != 0;
        bgLoadRoomModelData(1);
        ok = ok && g_BgRoomInfo[1].vtx_batch_bounds != nullptr;
        // Shots from head height down across the floor in a fan of directions.
        for (int i = 0; i < 100; i++) {
            const f32 a = static_cast<f32>(i) * 0.0628f;
            from.push_back({{0, 60, 0}});
            to.push_back({{600 * std::cos(a), -20, 600 * std::sin(a)}});
        }
    }
};

std::unique_ptr<OneRoom> g_room;
void dropOneRoom() {
    g_room.reset();
}

void BM_BulletHitRoom(benchmark::State& state) {
    g_grid.reset();
    if (!g_room) {
        g_room = std::make_unique<OneRoom>();
    }
    OneRoom* room = g_room.get();
    if (!room->ok) {
        state.SkipWithError("the room did not load");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    s32 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (size_t i = 0; i < room->from.size(); i++) {
            HitThing h;
            hits += bgTestBulletHitBackground(&room->from[i], &room->to[i], 1, &h);
        }
        benchmark::DoNotOptimize(hits);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["hits"] = hits;
    state.counters["tick_percent"] = spent.count() / static_cast<double>(state.iterations()) * 60.0 * 100.0;
}
BENCHMARK(BM_BulletHitRoom)->Unit(benchmark::kMicrosecond);

} // namespace
