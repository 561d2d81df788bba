// One frame of all four players per iteration: each made current and stepped by the per-frame
// update with the stick held forward, on a 5,000-tile floor of 50 rooms (100 x 50 tiles of 40
// units, every inner edge linked). The goal is under 2% of a 60 Hz tick (333 us) on one core;
// `tick_share` is the time of one iteration over 16,667 us, and `ratio` the time of one
// iteration over a reference measured in the same run: one pass over every tile of the file
// testing a point against its triple.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/vi.h"
#include "fixtures.h"
#include "game/player/tolvhead.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvupdate.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr int kCols = 100, kRows = 50, kTile = 40, kRoomTiles = 10;

tst::StanFileBuilder grid() {
    return tst::tileGrid(kCols, kRows, kTile, kRoomTiles);
}

void BM_PlayerFrame(benchmark::State& state) {
    tst::setUpMemoryBanks();
    g_MaxProps = 600;
    g_MaxNumRooms = 64;
    init_load_objpos_table();
    tst::StanFile file(grid());
    tst::usePlayers(4);
    g_GlobalTimerDelta = 1.0f;
    g_ClockTimer = 1;
    g_CameraMode = 4;
    is_timer_active = 1;
    viSetFovY(60.0f);
    const coord3d starts[4] = {
        {{500, 175, 500}}, {{1500, 175, 500}}, {{2500, 175, 1020}}, {{3500, 175, 1500}}};
    StandTile* tiles[4];
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        player* p = g_CurrentPlayer;
        p->prop = chrpropAllocate();
        p->prop->type = PROP_TYPE_VIEWER;
        coord3d at = starts[i];
        tiles[i] = stanFindTileBelowPos(&at, nullptr, nullptr);
        sets_a_bunch_of_TOLVdata_values_to_default();
        if (!tiles[i]) {
            state.SkipWithError(("no floor under start " + std::to_string(i)).c_str());
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration frameTime{}, scanTime{};
    int64_t found = 0;
    for (auto _ : state) {
        for (s32 i = 0; i < 4; i++) {
            set_cur_player(i);
            collision434& col = g_CurrentPlayer->field_488;
            col.collision_position = starts[i];
            col.current_tile_ptr = col.current_tile_ptr_for_portals = tiles[i];
            col.collision_radius = 30.0f;
        }
        const auto t0 = Clock::now();
        for (s32 i = 0; i < 4; i++) {
            set_cur_player(i);
            tolvviewMovePlayerUpdateViewport(0, 75, 0);
        }
        const auto t1 = Clock::now();
        for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            found += isPointInsideTriStandTile_Maybe(t, 1000, 1000);
        }
        const auto t2 = Clock::now();
        frameTime += t1 - t0;
        scanTime += t2 - t1;
        found += static_cast<int64_t>(g_CurrentPlayer->field_488.collision_position.z);
        benchmark::DoNotOptimize(found);
    }
    const double perFrame = std::chrono::duration<double, std::micro>(frameTime).count() /
                            static_cast<double>(state.iterations());
    state.counters["tiles"] = stanGetTileCount();
    state.counters["tick_share"] = perFrame / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(frameTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
}
BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMicrosecond);

} // namespace
