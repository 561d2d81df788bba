// One frame of the busiest stage the test kit builds (stage 27 of the synthetic cartridge,
// busy_stage.h: 20 rooms, 40 guards on patrol, 100 props), seen from the player's spawn across
// the grid of rooms: the game's whole frame as the main loop runs it (logic tick, the move step,
// the render pass writing the list; tst::StageFrames), then the list interpreted once as a plain
// frame and once as one interpolation pass between the previous tick and this one, both into
// the kit's recording backend with recording off, so no GL runs and only our code is timed.
//
// `ours_ms` is the median frame (game, plain frame and pass together; the goal is at most 1.0
// on one core), with the medians of its three parts beside it. `over_floor` is that median
// over the median of a floor measured in the same run on the same frames: the frame's own list
// walked twice (for the plain frame and the pass) by a minimal interpreter that follows its
// calls, branches and segments, converts and composes its matrices, transforms each loaded
// vertex once and, for each triangle, tests its facing and writes its corners. Any renderer of
// this list does at least that work, and the floor runs on the same core, caches and compiler
// as our code, so the ratio reads the same on a quick or a slow machine; what it leaves out is
// what the pictures need beyond it (clipping, fog, the combiner's state, batching, the work
// bound, the interpolation's matching of matrices and rooms) and the game's own tick, which
// has no floor of its own and counts against it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "busy_stage.h"
#include "port/gfx/list_floor.h"
#include "gfx/addr.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/interpreter.h"
#include "gfx/matrix.h"
#include "gfx/triangles.h"
#include "recording_backend.h"
#include "stage_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The stage, loaded once a process, and the renderer around it.
struct World {
    World() {
        tst::installRecordingBackend(320, 240);
        tst::recorder().enabled = false;
        static const InterpSlotOps kDiscard = {[](int, u32, u32) {}, [](int) {}, [] {}, [] {}};
        gfx_interp_set_slot_ops(&kDiscard);
        gfx_interp_passes_reset();
        // Let the patrols start and the rooms in view stream in before anything is timed.
        for (int i = 0; i < kSettleFrames; i++) {
            draw(stage.frame());
        }
    }
    void draw(const Gfx_le* dl) {
        interpPortalSnapshot(dl);
        gfx_run(dl);
        pass(dl);
    }
    void pass(const Gfx_le* dl) {
        const float alpha[1] = {0.5f};
        gfx_interp_tick(dl, alpha, 1, base);
        base = (base + 1) % 8;
    }

    static constexpr int kSettleFrames = 60;
    tst::StageFrames stage{synth::kBusyStage};
    int base = 0;
};

World& world() {
    static World w;
    return w;
}

void BM_BusiestStageFrame(benchmark::State& state) {
    World& w = world();
    static benchfloor::ListFloor floor;
    std::vector<double> ours, game, plain, pass, floors;
    u64 tris = 0;
    int floorTris = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const Gfx_le* dl = w.stage.frame();
        const Clock::time_point t1 = Clock::now();
        const u64 tris0 = s_perf_tris;
        interpPortalSnapshot(dl);
        gfx_run(dl);
        const Clock::time_point t2 = Clock::now();
        w.pass(dl);
        const Clock::time_point t3 = Clock::now();
        tris += s_perf_tris - tris0;
        floorTris = floor.frame(dl) + floor.frame(dl);
        const Clock::time_point t4 = Clock::now();
        ours.push_back(ms(t3 - t0));
        game.push_back(ms(t1 - t0));
        plain.push_back(ms(t2 - t1));
        pass.push_back(ms(t3 - t2));
        floors.push_back(ms(t4 - t3));
    }
    const double oursMs = median(ours), floorMs = median(floors);
    state.counters["ours_ms"] = oursMs;
    state.counters["ours_ms_goal"] = 1.0; // at most, on one core
    state.counters["game_ms"] = median(game);
    state.counters["plain_frame_ms"] = median(plain);
    state.counters["pass_ms"] = median(pass);
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor"] = floorMs > 0 ? oursMs / floorMs : 0;
    state.counters["tris_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(tris) / static_cast<double>(state.iterations()) : 0;
    state.counters["floor_tris_per_frame"] = floorTris;
}
BENCHMARK(BM_BusiestStageFrame)->Unit(benchmark::kMillisecond);

} // namespace
