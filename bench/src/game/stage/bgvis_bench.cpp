// One visibility pass of the first player per iteration, as each frame runs it: the camera's
// room, the commands, and the flood through the portals of a 149-room grid (15 × 10 rooms of
// 100 units; a doorway-sized portal between neighbours along each row and down the first six
// columns, 193 portals), the camera in the corner room looking diagonally across the grid.
// The goal is under 2% of a 60 Hz tick (333 µs) on one core; the counter "tick_percent" is the
// pass's share of a tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bg_builder.h"
#include "bg_world.h"
#include "players.h"
#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvview.h"
#include "game/stage/bg.h"
#include "game/stage/bg_vis.h"
#include "game/stage/levelinfo.h"
#include "stage9_stan.h"

namespace {

constexpr int kCols = 15, kRows = 10;

int roomAt(int i, int j) {
    return 1 + i + kCols * j;
}

std::string grid() {
    tst::BgFileBuilder b;
    for (int j = 0; j < kRows; j++) {
        for (int i = 0; i < kCols; i++) {
            if (roomAt(i, j) > 149) {
                continue;
            }
            tst::BgRoom r;
            const auto s = [](int v) { return static_cast<int16_t>(v); };
            r.vtx = {{s(100 * i), 0, s(100 * j), 0, 0, 0, {0, 0, 0, 0}},
                     {s(100 * i + 100), 100, s(100 * j + 100), 0, 0, 0, {0, 0, 0, 0}}};
            r.pri = {tst::bgEnd()};
            b.rooms.push_back(r);
        }
    }
    for (int j = 0; j < kRows; j++) {
        for (int i = 0; i + 1 < kCols; i++) {
            if (roomAt(i + 1, j) > 149) {
                continue;
            }
            const float x = 100.0f * (i + 1), z0 = 100.0f * j + 20, z1 = z0 + 60;
            b.portals.push_back({static_cast<uint8_t>(roomAt(i, j)),
                                 static_cast<uint8_t>(roomAt(i + 1, j)),
                                 0,
                                 0,
                                 {{x, 0, z0}, {x, 0, z1}, {x, 90, z1}, {x, 90, z0}}});
        }
        for (int i = 0; i < 6 && j + 1 < kRows; i++) {
            const float z = 100.0f * (j + 1), x0 = 100.0f * i + 20, x1 = x0 + 60;
            b.portals.push_back({static_cast<uint8_t>(roomAt(i, j)),
                                 static_cast<uint8_t>(roomAt(i, j + 1)),
                                 0,
                                 0,
                                 {{x0, 0, z}, {x1, 0, z}, {x1, 90, z}, {x0, 90, z}}});
        }
    }
    return b.build();
}

struct Scene {
    std::unique_ptr<tst::BgFiles> files;
    Mtxf view{};
    bool ok = false;

    Scene() {
        levelinfotable[0].levelscale = 1.0f;
        files = std::make_unique<tst::BgFiles>(grid(), synth::synthStage9StanFile());
        tst::resetStageHeap(0x100000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        const char* why = nullptr;
        ok = bgLoadFileChecked(9, &why) != 0;
        viSetXY(320, 240);
        viSetZRange(1.0f, 10000.0f);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        currentPlayerSetPerspective(1.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        // Eye at (50, 50, 50) looking along (1, 0, 1); right is (-1, 0, 1), both over √2.
        const float k = 0.70710678f;
        view.m[0][0] = -k;
        view.m[2][0] = k;
        view.m[1][1] = 1.0f;
        view.m[0][2] = -k;
        view.m[2][2] = -k;
        view.m[3][0] = 0.0f;
        view.m[3][1] = -50.0f;
        view.m[3][2] = 100.0f * k;
        view.m[3][3] = 1.0f;
        currentPlayerSetMatrix10CC(&view);
        tst::placeCurrentPlayer(coord3d{{50, 50, 50}}, coord3d{{50, 0, 50}}, 1);
    }
};

void BM_RoomVisibility(benchmark::State& state) {
    static Scene* scene = new Scene();
    if (!scene->ok) {
        state.SkipWithError("the grid did not load");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bgRoomVisibilityRelated();
        benchmark::DoNotOptimize(g_BgNumberOfRoomsDrawn);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["rooms_drawn"] = g_BgNumberOfRoomsDrawn;
    state.counters["portals"] = g_BgPortalCount;
    // A pass's seconds over the seconds of one 60 Hz tick, in percent.
    state.counters["tick_percent"] = spent.count() / static_cast<double>(state.iterations()) * 60.0 * 100.0;
}

BENCHMARK(BM_RoomVisibility)->Unit(benchmark::kMicrosecond);

} // namespace
