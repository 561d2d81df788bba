// The stand-tile queries of 100 guards in one tick, on a 5,000-tile floor of 50 rooms: each
// guard walks a line of about 20 tiles noting the rooms crossed and tests a volume of
// radius 30. The goal is under 5% of a 60 Hz tick; `tick_share` is the time of one iteration
// over 16,667 us, and `ratio` that time over a reference measured in the same run: one pass
// over every tile of the file testing a point against its triple.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "stan_builder.h"

namespace {

constexpr int kCols = 100, kRows = 50, kTile = 40, kRoomTiles = 10;
constexpr int kGuards = 100;
constexpr float kWalk = 20.0f * kTile;

std::string tileName(int col, int row) {
    std::string name = "p";
    name += std::to_string(row * kCols + col);
    name += 'a';
    return name;
}

// Rooms of 10 x 10 tiles, each room's tiles together in the file; every inner edge linked.
tst::StanFileBuilder grid() {
    tst::StanFileBuilder b;
    std::vector<int> index(kCols * kRows);
    for (int room = 0; room < (kCols / kRoomTiles) * (kRows / kRoomTiles); room++) {
        const int rc = room % (kCols / kRoomTiles), rr = room / (kCols / kRoomTiles);
        for (int i = 0; i < kRoomTiles * kRoomTiles; i++) {
            const int col = rc * kRoomTiles + i % kRoomTiles, row = rr * kRoomTiles + i / kRoomTiles;
            index[row * kCols + col] =
                b.rect(tileName(col, row), static_cast<uint8_t>(room + 1), static_cast<int16_t>(col * kTile),
                       static_cast<int16_t>(row * kTile), static_cast<int16_t>(col * kTile + kTile),
                       static_cast<int16_t>(row * kTile + kTile), static_cast<int16_t>((col + row) % 7));
        }
    }
    for (int row = 0; row < kRows; row++) {
        for (int col = 0; col < kCols; col++) {
            const int t = index[row * kCols + col];
            if (col + 1 < kCols) {
                b.link(t, 2, index[row * kCols + col + 1], 0);
            }
            if (row + 1 < kRows) {
                b.link(t, 1, index[(row + 1) * kCols + col], 3);
            }
        }
    }
    return b;
}

struct Guard {
    StandTile* tile;
    float x, z, dx, dz;
};

void BM_StanGuardQueries(benchmark::State& state) {
    tst::StanFile file(grid());
    std::vector<Guard> guards;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    while (static_cast<int>(guards.size()) < kGuards) {
        const float x = kWalk + next() * (kCols * kTile - 2 * kWalk);
        const float z = kWalk + next() * (kRows * kTile - 2 * kWalk);
        const float a = next() * 6.2831853f;
        coord3d pos = {{x, 100, z}};
        StandTile* tile = stanFindTileBelowPos(&pos, nullptr, nullptr);
        if (tile) {
            guards.push_back({tile, x, z, x + kWalk * std::cos(a), z + kWalk * std::sin(a)});
        }
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration queryTime{}, scanTime{};
    int64_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Guard& g : guards) {
            StandTile* tile = g.tile;
            s32 rooms[20];
            s32 count = 0;
            found += sub_GAME_7F0B0C24(&tile, g.x, g.z, g.dx, g.dz, rooms, &count, 20) ? count : 0;
            tile = g.tile;
            found += stanTestVolume(&tile, g.x, g.z, 30, 1, -1, 0);
        }
        const auto t1 = Clock::now();
        for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            found += isPointInsideTriStandTile_Maybe(t, 1000, 1000);
        }
        const auto t2 = Clock::now();
        queryTime += t1 - t0;
        scanTime += t2 - t1;
        benchmark::DoNotOptimize(found);
    }
    const double perIteration = std::chrono::duration<double, std::micro>(queryTime).count() /
                                static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGuards);
    state.counters["tiles"] = stanGetTileCount();
    state.counters["tick_share"] = perIteration / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(queryTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
}
BENCHMARK(BM_StanGuardQueries)->Unit(benchmark::kMicrosecond);

} // namespace
