// One waypoint route per iteration between random pairs of a 2,000-waypoint graph: 100 groups
// of 20 waypoints, each group a ring with a chord, the groups a ring of their own joined by one
// link each way, into arrays of 64. The goal is ten routes under 2% of a 60 Hz tick (333 us);
// `ten_routes_tick_share` is the time of ten routes over 16,667 us, and `ratio` the time of one
// route over a reference measured in the same run: one pass setting every waypoint's distance.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/stage/path.h"
#include "game/stage/setup.h"

namespace {

constexpr int kGroups = 100, kPerGroup = 20, kWaypoints = kGroups * kPerGroup;

struct Tables {
    std::vector<std::vector<s32>> lists;
    std::vector<waypoint> wps;
    std::vector<waygroup> gs;
};

void build(Tables& t) {
    std::vector<std::vector<s32>> links(kWaypoints), groupLinks(kGroups), members(kGroups);
    for (int g = 0; g < kGroups; g++) {
        for (int i = 0; i < kPerGroup; i++) {
            const int w = g * kPerGroup + i;
            members[static_cast<size_t>(g)].push_back(w);
            links[static_cast<size_t>(w)].push_back(g * kPerGroup + (i + 1) % kPerGroup);
            links[static_cast<size_t>(w)].push_back(g * kPerGroup + (i + kPerGroup - 1) % kPerGroup);
        }
        // a chord across the ring
        links[static_cast<size_t>(g * kPerGroup)].push_back(g * kPerGroup + kPerGroup / 2);
        links[static_cast<size_t>(g * kPerGroup + kPerGroup / 2)].push_back(g * kPerGroup);
        // waypoint 5 of each group meets waypoint 15 of the next
        const int next = (g + 1) % kGroups;
        links[static_cast<size_t>(g * kPerGroup + 5)].push_back(next * kPerGroup + 15);
        links[static_cast<size_t>(next * kPerGroup + 15)].push_back(g * kPerGroup + 5);
        groupLinks[static_cast<size_t>(g)].push_back(next);
        groupLinks[static_cast<size_t>(next)].push_back(g);
    }
    for (auto* set : {&links, &groupLinks, &members}) {
        for (auto& l : *set) {
            l.push_back(-1);
            t.lists.push_back(l);
        }
    }
    t.wps.resize(kWaypoints + 1);
    for (int w = 0; w < kWaypoints; w++) {
        t.wps[static_cast<size_t>(w)] = {w, 0, t.lists[static_cast<size_t>(w)].data(), w / kPerGroup, -1};
    }
    t.wps.back().padID = -1;
    t.gs.resize(kGroups + 1, waygroup{});
    for (int g = 0; g < kGroups; g++) {
        t.gs[static_cast<size_t>(g)].neighbours = t.lists[static_cast<size_t>(kWaypoints + g)].data();
        t.gs[static_cast<size_t>(g)].waypoints =
            t.lists[static_cast<size_t>(kWaypoints + kGroups + g)].data();
    }
    g_CurrentSetup = {};
    g_CurrentSetup.pathwaypoints = t.wps.data();
    g_CurrentSetup.waypointgroups = t.gs.data();
}

void BM_WaypointRoute(benchmark::State& state) {
    Tables t;
    build(t);
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % kWaypoints);
    };
    using Clock = std::chrono::steady_clock;
    Clock::duration routeTime{}, scanTime{};
    waypoint* arr[64];
    int64_t written = 0;
    for (auto _ : state) {
        const int a = next(), b = next();
        const auto t0 = Clock::now();
        written += waypointFindRoute(&t.wps[static_cast<size_t>(a)], &t.wps[static_cast<size_t>(b)], arr, 64);
        const auto t1 = Clock::now();
        resetWaypointDistances();
        const auto t2 = Clock::now();
        routeTime += t1 - t0;
        scanTime += t2 - t1;
        benchmark::DoNotOptimize(arr);
    }
    const double perRoute = std::chrono::duration<double, std::micro>(routeTime).count() /
                            static_cast<double>(state.iterations());
    state.counters["entries"] = static_cast<double>(written) / static_cast<double>(state.iterations());
    state.counters["ten_routes_tick_share"] = 10.0 * perRoute / 16667.0;
    state.counters["ratio"] =
        scanTime.count() > 0 ? static_cast<double>(routeTime.count()) / static_cast<double>(scanTime.count())
                             : 0.0;
    g_CurrentSetup = {};
}
BENCHMARK(BM_WaypointRoute)->Unit(benchmark::kMicrosecond);

} // namespace
