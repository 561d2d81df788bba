// Collecting the props of 8 rooms that hold 300 registered props, 60 of them in two rooms, as
// collision and blast queries do several times a frame. "tick_share" is the part of a 60 Hz
// tick one collection takes (the goal is below 0.002); the reference copies the same 300
// numbers without looking for doubles, the least any collection costs, and `over_copy` is a
// collection's time over that copy's, measured in the same run (the goal is at most 3: the
// collection also walks the block chains, skips the empty slots and marks each prop it lists,
// and each of the 60 props met twice is a branch that cannot be foreseen).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "budget.h"
#include "fixtures.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"

namespace {

constexpr s32 kRooms = 8;
constexpr s32 kProps = 300;
const s16 kQuery[kRooms + 1] = {0, 1, 2, 3, 4, 5, 6, 7, -1};

void stageWithProps() {
    tst::setUpMemoryBanks();
    g_MaxProps = 600;
    g_MaxNumRooms = 16;
    init_load_objpos_table();
    for (s32 i = 0; i < kProps; i++) {
        PropRecord* p = chrpropAllocate();
        p->rooms[0] = static_cast<u8>(i % kRooms);
        p->rooms[1] = i % 5 == 0 ? static_cast<u8>((i + 1) % kRooms) : 255;
        p->rooms[2] = 255;
        chrpropRegisterRooms(p);
    }
}

using Clock = std::chrono::steady_clock;

// The part of a 60 Hz tick one iteration took.
double tickShare(const benchmark::State& state, Clock::duration spent) {
    const double perIteration =
        std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    return perIteration * 60.0;
}

// The reference: the collection's result copied, 300 numbers up to the end mark.
struct CopyReference {
    s16 src[kPropLookupEntries];
    s16 dst[kPropLookupEntries];
    CopyReference() { std::memcpy(src, ptr_list_object_lookup_indices, sizeof src); }
    void run() {
        s32 n = 0;
        for (; src[n] >= 0; n++) {
            dst[n] = src[n];
        }
        dst[n] = -1;
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
};

void BM_RoomGetProps(benchmark::State& state) {
    stageWithProps();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        roomGetProps(kQuery);
        benchmark::DoNotOptimize(ptr_list_object_lookup_indices[0]);
    }
    const Clock::duration spent = Clock::now() - start;
    state.counters["props"] = static_cast<double>(num_obj_position_data_entries - 1);
    state.counters["tick_share"] = tickShare(state, spent);
    static CopyReference copy;
    copy = CopyReference();
    const double reference = bench::timeCalls(state.iterations(), [](int64_t) { copy.run(); });
    state.counters["over_copy"] =
        reference > 0 ? std::chrono::duration<double>(spent).count() / reference : 0;
    state.counters["over_copy_goal"] = 3.0; // at most
}
BENCHMARK(BM_RoomGetProps);

void BM_RoomGetPropsReference(benchmark::State& state) {
    stageWithProps();
    roomGetProps(kQuery);
    static CopyReference copy;
    copy = CopyReference();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        copy.run();
    }
    state.counters["tick_share"] = tickShare(state, Clock::now() - start);
}
BENCHMARK(BM_RoomGetPropsReference);

} // namespace
