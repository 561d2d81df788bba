// Forty guards looking for and listening to the player in one tick, on a 5,000-tile floor of
// 50 rooms: each guard faces the player from 300 to 800 units away with ratings that make
// every check reach the line of sight (the dearest path), then the player's noise is heard.
// "tick_share" is the part of a 60 Hz tick one iteration (all forty and the hearing) takes; the
// goal is below 0.03. "ratio" is that time over a reference measured in the same run: one pass
// over every tile of the file testing a point against its triple.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "facing_model.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr int kCols = 100, kRows = 50, kTile = 40, kRoomTiles = 10;
constexpr s32 kGuards = 40;
using Clock = std::chrono::steady_clock;

tst::StanFileBuilder grid() {
    return tst::tileGrid(kCols, kRows, kTile, kRoomTiles);
}

// A guard's model: a root header whose slot carries the facing.
struct Facing : tst::FacingModel {
    explicit Facing(f32 yaw) : tst::FacingModel(0.0f) { face(yaw); }
};

void BM_Sight40(benchmark::State& state) {
    tst::StanFile file(grid());
    tst::usePlayers(1);
    PropRecord player{};
    player.type = PROP_TYPE_VIEWER;
    // Inside a tile, above every floor.
    player.pos = {{kCols * kTile / 2.0f + 10.0f, 100.0f, kRows * kTile / 2.0f + 10.0f}};
    player.stan = stanFindTileBelowPos(&player.pos, nullptr, nullptr);
    PropRecord* savedPlayer = g_CurrentPlayer->prop;
    g_CurrentPlayer->prop = &player;

    static ChrRecord guards[kGuards];
    static PropRecord props[kGuards];
    std::deque<Facing> models;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (s32 i = 0; i < kGuards; i++) {
        f32 a = 0.0f;
        props[i] = PropRecord{};
        props[i].type = PROP_TYPE_CHR;
        while (props[i].stan == nullptr) { // a point on a tile's edge finds none
            a = next() * 6.2831853f;
            const f32 d = 300.0f + next() * 500.0f;
            props[i].pos = {{player.pos.x + d * std::sin(a), 100.0f, player.pos.z + d * std::cos(a)}};
            props[i].stan = stanFindTileBelowPos(&props[i].pos, nullptr, nullptr);
        }
        // Facing the player, give or take 30 degrees.
        models.emplace_back(
            std::fmod(a + 3.14159265f + (next() - 0.5f) * 1.0471976f + 6.2831853f, 6.2831853f));
        guards[i] = ChrRecord{};
        guards[i].chrnum = static_cast<s16>(i);
        guards[i].prop = &props[i];
        guards[i].model = &models.back().model;
        guards[i].chrheight = 100.0f;
        guards[i].chrwidth = 20.0f;
        guards[i].visionrange = 20.0f;
        guards[i].speedrating = 100;
        guards[i].hearingscale = 1.0f;
        props[i].chr = &guards[i];
        models.back().model.chr = &guards[i];
    }
    ChrRecord* savedSlots = g_ChrSlots;
    const s32 savedCount = g_NumChrSlots;
    g_ChrSlots = guards;
    g_NumChrSlots = kGuards;
    g_GlobalTimer = 100000;

    Clock::duration senseTime{}, scanTime{};
    int64_t seen = 0, noticed = 0, heard = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (ChrRecord& g : guards) {
            g.lastseetarget60 = 0; // every check takes the full path
            noticed += chrCheckTargetInSight(&g) ? 1 : 0;
            g.hidden = 0;
        }
        chrCheckGuardsHeardSound(6.0f);
        for (const ChrRecord& g : guards) {
            heard += (g.hidden & CHRHIDDEN_ALERT_GUARD_RELATED) != 0 ? 1 : 0;
        }
        const auto t1 = Clock::now();
        for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            seen += isPointInsideTriStandTile_Maybe(t, 1000, 1000);
        }
        const auto t2 = Clock::now();
        senseTime += t1 - t0;
        scanTime += t2 - t1;
        benchmark::DoNotOptimize(seen);
    }
    const double perIteration = std::chrono::duration<double, std::micro>(senseTime).count() /
                                static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGuards);
    state.counters["tiles"] = stanGetTileCount();
    // Guards that noticed and heard the player in an iteration (the paths taken).
    state.counters["noticed"] = static_cast<double>(noticed) / static_cast<double>(state.iterations());
    state.counters["heard"] = static_cast<double>(heard) / static_cast<double>(state.iterations());
    state.counters["tick_share"] = perIteration / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(senseTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;
    g_CurrentPlayer->prop = savedPlayer;
}
BENCHMARK(BM_Sight40)->Unit(benchmark::kMicrosecond);

} // namespace
