// Forty guards steered along routes, one go-position tick each per iteration, on a kit-built
// floor of 20 x 20 linked tiles of 100 units with a waypoint on every fourth tile. Each guard
// heads for a waypoint across the floor, so every tick runs the corridor tests of its mode and,
// on the tenth and fifth ticks, the look-ahead. The goal is the forty ticks under 5% of a 60 Hz
// tick; `tick_share` is the time of one iteration over 16,667 us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "budget.h"
#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrlv_travel.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stanwalk.h"
#include "stan_builder.h"

namespace {

// Builds a small stage in memory, points the game's globals at it and times the go-position tick
// on it. World's constructor lays the linked tiles first, then the pads, the waypoints and the
// guards, since each layer refers to earlier ones. BM_TravelTick40 makes its World before the
// clock starts, then rewinds each guard's route and ticks it once per iteration. The global setup
// and the prop source refer to this data until World's destructor resets them.
constexpr int kSide = 20, kGuards = 40;

s16 s_noProps[1] = {-1};
// A floor without props: the list starts with its -1 end mark, the lookup gives null and the last
// callback leaves its outputs unwritten, so the measured time holds no prop collision work.
const StanPropSource kNoProps = {
    [](const s16*) {},
    []() { return s_noProps; },
    [](s16) -> PropRecord* { return nullptr; },
    [](PropRecord*, u32) -> s32 { return 0; },
    [](PropRecord*, coord2d**, s32*, f32*, f32*) {},
};

std::string tileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%d", i);
    return name;
}

// Owns everything the globals and guards point at. The records hold raw pointers into these
// vectors and into `name`, so no vector may grow once its addresses are taken.
struct World {
    std::unique_ptr<tst::StanFile> stan;
    std::vector<PadRecord> pads;
    std::vector<std::vector<s32>> links;
    std::vector<waypoint> wps;
    std::vector<std::unique_ptr<tst::FacingModel>> models;
    std::vector<ChrRecord> chrs;
    std::vector<PropRecord> props;
    char name[8] = "CbenchZ";

    World() {
        tst::setUpMemoryBanks();
        stanSetPropSourceForTest(&kNoProps);
        tst::StanFileBuilder b;
        for (int z = 0; z < kSide; z++) {
            for (int x = 0; x < kSide; x++) {
                b.rect(tileName(z * kSide + x), static_cast<uint8_t>(1 + z / 5),
                       static_cast<int16_t>(x * 100), static_cast<int16_t>(z * 100),
                       static_cast<int16_t>(x * 100 + 100), static_cast<int16_t>(z * 100 + 100));
            }
        }
        // Each shared edge is linked once, from the tile with the lower index: tile 0 joins tile 1
        // by its edge 2 and tile 20 by its edge 1, while tile 399 starts no link.
        for (int z = 0; z < kSide; z++) {
            for (int x = 0; x < kSide; x++) {
                if (x + 1 < kSide) {
                    b.link(z * kSide + x, 2, z * kSide + x + 1, 0);
                }
                if (z + 1 < kSide) {
                    b.link(z * kSide + x, 1, (z + 1) * kSide + x, 3);
                }
            }
        }
        stan = std::make_unique<tst::StanFile>(b);
        const int per = kSide / 2;
        for (int z = 0; z < per; z++) {
            for (int x = 0; x < per; x++) {
                // Every second column of every second row gets a pad at its tile's centre. For x =
                // 3, z = 1 the tile is 2 * 20 + 6 = 46, and the pad stands at (650, 0, 250).
                const int tile = (2 * z) * kSide + 2 * x;
                pads.push_back({{{x * 200.0f + 50, 0, z * 200.0f + 50}},
                                {{0, 1, 0}},
                                {{0, 0, 1}},
                                0,
                                name,
                                stan->tile(tile)});
                // Neighbours by waypoint index, ended by -1: waypoint 13 gets 14, 12, 23, 3, -1,
                // and corner 0 gets 1, 10, -1.
                std::vector<s32> l;
                const int i = z * per + x;
                if (x + 1 < per)
                    l.push_back(i + 1);
                if (x > 0)
                    l.push_back(i - 1);
                if (z + 1 < per)
                    l.push_back(i + per);
                if (z > 0)
                    l.push_back(i - per);
                l.push_back(-1);
                links.push_back(l);
            }
        }
        pads.push_back({});
        for (size_t i = 0; i < links.size(); i++) {
            wps.push_back({static_cast<s32>(i), 0, links[i].data(), 0, -1});
        }
        wps.push_back({-1, 0, nullptr, 0, -1});
        g_CurrentSetup = {};
        // Taken only after the closing records are pushed, because a later push could move the
        // arrays.
        g_CurrentSetup.pads = pads.data();
        g_CurrentSetup.pathwaypoints = wps.data();
        chrs.resize(kGuards);
        props.resize(kGuards);
        for (int k = 0; k < kGuards; k++) {
            // Held by pointer so that a model stays put when the vector grows; its guard keeps the
            // address.
            models.push_back(std::make_unique<tst::FacingModel>());
            ChrRecord& c = chrs[static_cast<size_t>(k)];
            PropRecord& p = props[static_cast<size_t>(k)];
            // Guard 0 goes from 0 to 11, guard 1 from 1 to 48. The two never match: they differ by
            // 36k + 11, which is odd and so no multiple of 100.
            const int from = k % (per * per), to = (k * 37 + 11) % (per * per);
            p.type = PROP_TYPE_CHR;
            p.chr = &c;
            p.flags = PROPFLAG_ONSCREEN;
            p.pos = pads[static_cast<size_t>(from)].pos;
            // Off the pad's centre but still on its tile (70 of 100 units across), so the pad's
            // tile remains right for the guard.
            p.pos.x += 20;
            p.stan = pads[static_cast<size_t>(from)].stan;
            c.prop = &p;
            c.model = &models.back()->model;
            models.back()->model.chr = &c;
            c.chrwidth = 20;
            c.chrheight = 100;
            c.actiontype = ACT_GOPOS;
            c.prevpos = p.pos;
            ActGoPos& g = c.act_gopos;
            g.waypoints[0] = &wps[static_cast<size_t>(from)];
            g.waypoints[1] = &wps[static_cast<size_t>(to)];
            g.targetpos = pads[static_cast<size_t>(to)].pos;
            g.target = pads[static_cast<size_t>(to)].stan;
            g.unk59 = SPEED_RUN;
            g.unk5a = 60000;
            // Ages run from 0 to 39, so the guards do not start in step.
            g.waydata.age = k;
        }
    }
    // Runs before the members are destroyed, so the globals let go of the arrays while these still
    // exist.
    ~World() {
        stanSetPropSourceForTest(nullptr);
        g_CurrentSetup = {};
    }
};

void BM_TravelTick40(benchmark::State& state) {
    World w;
    g_GlobalTimer = 1000;
    g_ClockTimer = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (ChrRecord& c : w.chrs) {
            // Keep every guard travelling: a fresh free move, the same route.
            c.lastmoveok60 = g_GlobalTimer;
            // Only the timers, route index and action are put back; whatever else a tick changes
            // in a guard carries over to the next iteration.
            c.act_gopos.unk9c = g_GlobalTimer;
            c.act_gopos.curindex = 0;
            c.actiontype = ACT_GOPOS;
            chrlvTickGoPos(&c);
        }
        // Advanced after the whole group, so all forty guards tick at the same game time.
        g_GlobalTimer++;
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["tick_share"] =
        state.iterations() > 0 ? spent / static_cast<double>(state.iterations()) / bench::kFrame60HzSeconds
                               : 0.0;
}
BENCHMARK(BM_TravelTick40)->Unit(benchmark::kMicrosecond);

} // namespace
