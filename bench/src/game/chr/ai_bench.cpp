// Forty guards through the action dispatcher, each running an authored patrol-and-watch list
// once per tick. "tick_share" is the part of a 60 Hz tick one iteration (all forty) takes; the
// goal is below 0.02.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ai_asm.h"
#include "game/chr/ailist.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/stage/lv.h"

namespace {

constexpr s32 kGuards = 40;
using Clock = std::chrono::steady_clock;

double tickShare(const benchmark::State& state, Clock::duration spent) {
    const double perIteration =
        std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    return perIteration * 60.0;
}

void BM_AiTick40(benchmark::State& state) {
    tst::AiTables tables;
    std::vector<std::pair<s32, std::vector<u8>>> lists;
    for (s32 i = 0; i < kGuards; i++) {
        lists.push_back({1030 + i, tst::patrolAndWatchList(1030 + i)});
    }
    tables.stage(lists);
    static ChrRecord guards[kGuards];
    static Model model{};
    std::memset(static_cast<void*>(guards), 0, sizeof(guards));
    for (s32 i = 0; i < kGuards; i++) {
        guards[i].chrnum = static_cast<s16>(i);
        guards[i].model = &model;
        guards[i].actiontype = ACT_STAND;
        guards[i].ailist = ailistFindById(1030 + i);
        guards[i].aireturnlist = -1;
    }
    ChrRecord* savedSlots = g_ChrSlots;
    const s32 savedCount = g_NumChrSlots;
    g_ChrSlots = guards;
    g_NumChrSlots = kGuards;
    g_ClockTimer = 1;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (ChrRecord& g : guards) {
            chrlvActionTick(&g);
        }
        benchmark::DoNotOptimize(guards[0].aioffset);
    }
    state.counters["tick_share"] = tickShare(state, Clock::now() - start);
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;
}
BENCHMARK(BM_AiTick40);

} // namespace
