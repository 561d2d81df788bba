// One death-camera search per iteration on a 5,000-tile floor of 50 rooms (100 x 50 tiles of
// 40 units, every inner edge linked) where every round fails: the minimum distance is past the
// search's reach, so all 129 rounds try their 16 directions, each a 1,500-unit line test across
// some 40 tiles. That is the longest the search can take. The goal is one search under a 60 Hz
// frame (16,667 us) on one core; `frame_share` is one search over 16,667 us, and `ratio` one
// search over a reference measured in the same run: one pass over every tile of the file
// testing a point against its triple.
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/random.h"
#include "fixtures.h"
#include "game/player/player.h"
#include "game/player/tolvcamhelp.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr int kCols = 100, kRows = 50, kTile = 40, kRoomTiles = 10;

void BM_DeathCameraSearch(benchmark::State& state) {
    tst::setUpMemoryBanks();
    g_MaxProps = 600;
    g_MaxNumRooms = 64;
    init_load_objpos_table();
    tst::StanFile file(tst::tileGrid(kCols, kRows, kTile, kRoomTiles));
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->prop = chrpropAllocate();
    p->prop->type = PROP_TYPE_VIEWER;
    p->field_488.collision_radius = 30.0f;
    coord3d centre = {{2010, 100, 1010}};
    StandTile* tile = stanFindTileBelowPos(&centre, nullptr, nullptr);
    randomSetSeed(1);
    using Clock = std::chrono::steady_clock;
    Clock::duration searchTime{}, scanTime{};
    int64_t found = 0;
    int64_t hits = 0; // searches that found a position: none expected
    for (auto _ : state) {
        coord3d from = centre;
        const auto t0 = Clock::now();
        hits += pickDeathCameraAngles(nullptr, &centre, p->prop, &from, tile, 1600.0f);
        const auto t1 = Clock::now();
        for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            found += isPointInsideTriStandTile_Maybe(t, 1000, 1000);
        }
        const auto t2 = Clock::now();
        searchTime += t1 - t0;
        scanTime += t2 - t1;
        benchmark::DoNotOptimize(found);
    }
    const double perSearch = std::chrono::duration<double, std::micro>(searchTime).count() /
                             static_cast<double>(state.iterations());
    state.counters["tiles"] = stanGetTileCount();
    state.counters["found"] = static_cast<double>(hits);
    state.counters["frame_share"] = perSearch / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(searchTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
}
BENCHMARK(BM_DeathCameraSearch)->Unit(benchmark::kMillisecond);

} // namespace
