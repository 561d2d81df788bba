// One collision update of the player per iteration, on a 5,000-tile floor of 50 rooms (100 x 50
// tiles of 40 units, every inner edge linked): the player stands near the floor's corner and
// walks diagonally into it, so the full move is refused and the quarter step, the slides and the
// end hops are tried. The goal is four moves under 2% of a 60 Hz tick (333 us) on one core;
// `four_moves_tick_share` is the time of four moves over 16,667 us, and `ratio` the time of one
// move over a reference measured in the same run: one pass over every tile of the file testing
// a point against its triple.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/player/player.h"
#include "game/player/tolvcollide.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr int kCols = 100, kRows = 50, kTile = 40, kRoomTiles = 10;

tst::StanFileBuilder grid() {
    return tst::tileGrid(kCols, kRows, kTile, kRoomTiles);
}

void BM_PlayerCollisionMove(benchmark::State& state) {
    tst::setUpMemoryBanks();
    g_MaxProps = 600;
    g_MaxNumRooms = 64;
    init_load_objpos_table();
    tst::StanFile file(grid());
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->eyeheight = 175.0f;
    p->prop = chrpropAllocate();
    p->prop->type = PROP_TYPE_VIEWER;
    // Tile (1, 1) holds the start; the corner is at the origin.
    coord3d start = {{60, 175, 60}};
    StandTile* startTile = stanFindTileBelowPos(&start, nullptr, nullptr);
    collision434& col = p->field_488;
    using Clock = std::chrono::steady_clock;
    Clock::duration moveTime{}, scanTime{};
    int64_t found = 0;
    for (auto _ : state) {
        col.collision_position = {{45, 175, 45}};
        col.current_tile_ptr = startTile;
        col.collision_radius = 30.0f;
        coord3d offset = {{-20, 0, -20}};
        const auto t0 = Clock::now();
        tolvviewCalcUpdatePlayerCollision(&offset, 1);
        const auto t1 = Clock::now();
        for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            found += isPointInsideTriStandTile_Maybe(t, 1000, 1000);
        }
        const auto t2 = Clock::now();
        moveTime += t1 - t0;
        scanTime += t2 - t1;
        found += static_cast<int64_t>(col.collision_position.x);
        benchmark::DoNotOptimize(found);
    }
    const double perMove =
        std::chrono::duration<double, std::micro>(moveTime).count() / static_cast<double>(state.iterations());
    state.counters["tiles"] = stanGetTileCount();
    state.counters["four_moves_tick_share"] = 4.0 * perMove / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(moveTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
}
BENCHMARK(BM_PlayerCollisionMove)->Unit(benchmark::kMicrosecond);

} // namespace
