// Forty guards through the action dispatcher, each running an authored patrol-and-watch list
// once per tick. "tick_share" is the part of a 60 Hz tick one iteration (all forty) takes; the
// goal is below 0.02. The far-jump case runs lists whose loop jumps each tick over a branch of
// forty commands it does not take, as authored lists keep their loops near the start and jump
// forward; `over_near` is its time over the same lists with the branch after the loop, measured
// in the same run, so the two run the same commands and differ only in how far the jump goes
// (the goal is at most 1.2: a jump is one lookup in the list's label table).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "ai_asm.h"
#include "budget.h"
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

// The guards at rest, each on its own list (1030 + its number).
void standGuards(ChrRecord* guards, Model* model) {
    std::memset(static_cast<void*>(guards), 0, sizeof(ChrRecord) * kGuards);
    for (s32 i = 0; i < kGuards; i++) {
        guards[i].chrnum = static_cast<s16>(i);
        guards[i].model = model;
        guards[i].actiontype = ACT_STAND;
        guards[i].ailist = ailistFindById(1030 + i);
        guards[i].aireturnlist = -1;
    }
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
    standGuards(guards, &model);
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

// Label 1; if on patrol or stopped (as these guards stand) jump to label 0x30; a branch of forty
// commands (tests whose jumps are not taken and random draws); label 0x30, a yield and back to
// label 1. With `far` false the branch follows the loop instead of standing in it.
std::vector<u8> jumpList(bool far) {
    constexpr u8 kIfImOnPatrolOrStopped = 47, kIfISeeTolv = 50, kIfIHeardTolvRecently = 63,
                 kSetNewRandom = 51, kIfRandomLessThan = 52;
    std::vector<u8> branch;
    for (int i = 0; i < 10; i++) {
        const std::vector<u8> four = {
            kIfISeeTolv, 0x20, kIfIHeardTolvRecently, 0x21, kSetNewRandom, kIfRandomLessThan, 0, 0x22};
        branch.insert(branch.end(), four.begin(), four.end());
    }
    const std::vector<u8> head = {AI_Label, 0x01, kIfImOnPatrolOrStopped, 0x30};
    const std::vector<u8> loop = {AI_Label, 0x30, AI_Yield, AI_GotoFirst, 0x01};
    std::vector<u8> list = head;
    if (far) {
        list.insert(list.end(), branch.begin(), branch.end());
        list.insert(list.end(), loop.begin(), loop.end());
    } else {
        list.insert(list.end(), loop.begin(), loop.end());
        list.insert(list.end(), branch.begin(), branch.end());
    }
    list.push_back(AI_EndList);
    return list;
}

// Forty guards on lists of that shape, standing, in the character slots while it lives.
class JumpGuards {
  public:
    explicit JumpGuards(bool far) : savedSlots_(g_ChrSlots), savedCount_(g_NumChrSlots) {
        std::vector<std::pair<s32, std::vector<u8>>> lists;
        for (s32 i = 0; i < kGuards; i++) {
            lists.push_back({1030 + i, jumpList(far)});
        }
        tables_.stage(lists);
        standGuards(guards_, &model_);
        g_ChrSlots = guards_;
        g_NumChrSlots = kGuards;
        g_ClockTimer = 1;
    }
    ~JumpGuards() {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedCount_;
    }
    JumpGuards(const JumpGuards&) = delete;
    JumpGuards& operator=(const JumpGuards&) = delete;

    void tick() {
        for (ChrRecord& g : guards_) {
            chrlvActionTick(&g);
        }
        benchmark::DoNotOptimize(guards_[0].aioffset);
    }
    // Seconds `ticks` ticks take.
    double time(s64 ticks) {
        return bench::timeCalls(ticks, [this](s64) { tick(); });
    }

  private:
    tst::AiTables tables_;
    ChrRecord guards_[kGuards];
    Model model_{};
    ChrRecord* savedSlots_;
    s32 savedCount_;
};

void BM_AiTick40FarJumps(benchmark::State& state) {
    double far = 0;
    {
        JumpGuards guards(true);
        const Clock::time_point start = Clock::now();
        for (auto _ : state) {
            guards.tick();
        }
        far = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const s64 ticks = std::max<s64>(state.iterations(), 1000);
    double near = 0;
    {
        JumpGuards guards(false);
        near = guards.time(ticks);
    }
    state.counters["tick_share"] = far / static_cast<double>(state.iterations()) * 60.0;
    state.counters["over_near"] =
        near > 0 ? far / static_cast<double>(state.iterations()) / (near / static_cast<double>(ticks)) : 0;
    state.counters["over_near_goal"] = 1.2; // at most
}
BENCHMARK(BM_AiTick40FarJumps);

} // namespace
