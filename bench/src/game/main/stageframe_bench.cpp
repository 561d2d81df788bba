// One frame of the busiest stage the test kit builds (stage 27 of the synthetic cartridge,
// busy_stage.h: 20 rooms, 40 guards on patrol, 100 props), seen from the player's spawn across
// the grid of rooms: the game's whole frame as the main loop runs it (logic tick, the move step,
// the render pass writing the list, the snapshot its send takes; tst::StageFrames), then the
// list interpreted once as a plain frame and once as one interpolation pass between the previous
// tick and this one, both into the kit's recording backend with recording off, so no GL runs and
// only our code is timed.
//
// `ours_ms` is the median frame (game, plain frame and pass together; the goal is at most 1.0
// on one core), with the medians of its three parts beside it. The two parts read apart: the
// game's (`game_ms`) has no floor and stands on its own; the render part (`render_ms`, the plain
// frame and the pass) is read over a floor measured in the same run on the same frames
// (`render_over_floor`): the frame's own list walked twice (for the plain frame and the pass) by
// a minimal interpreter that follows its calls, branches and segments, converts and composes its
// matrices, transforms each loaded vertex once and, for each triangle, tests its facing and
// writes its corners. Any renderer of this list does at least that work, and the floor runs on
// the same core, caches and compiler as our code, so the ratio reads the same on a quick or a
// slow, an idle or a busy machine; what it leaves out is what the pictures need beyond it
// (clipping, fog, the combiner's state, batching, the work bound, the interpolation's matching
// of matrices, rooms and object instances).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/interp/passes.h"
#include "gfx/interpreter.h"
#include "gfx/triangles.h"
#include "port/gfx/busy_world.h"
#include "port/gfx/list_floor.h"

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

void BM_BusiestStageFrame(benchmark::State& state) {
    benchworld::BusyWorld& w = benchworld::busyWorld();
    static benchfloor::ListFloor floor;
    std::vector<double> ours, game, plain, pass, render, floors;
    u64 tris = 0;
    int floorTris = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const Gfx_le* dl = w.game();
        const Clock::time_point t1 = Clock::now();
        const u64 tris0 = s_perf_tris;
        gfx_run(dl);
        const Clock::time_point t2 = Clock::now();
        w.pass(dl, 0.5f);
        const Clock::time_point t3 = Clock::now();
        tris += s_perf_tris - tris0;
        floorTris = floor.frame(dl) + floor.frame(dl);
        const Clock::time_point t4 = Clock::now();
        ours.push_back(ms(t3 - t0));
        game.push_back(ms(t1 - t0));
        plain.push_back(ms(t2 - t1));
        pass.push_back(ms(t3 - t2));
        render.push_back(ms(t3 - t1));
        floors.push_back(ms(t4 - t3));
    }
    const double renderMs = median(render), floorMs = median(floors);
    state.counters["ours_ms"] = median(ours);
    state.counters["ours_ms_goal"] = 1.0; // at most, on one core
    state.counters["game_ms"] = median(game);
    state.counters["plain_frame_ms"] = median(plain);
    state.counters["pass_ms"] = median(pass);
    state.counters["render_ms"] = renderMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["render_over_floor"] = floorMs > 0 ? renderMs / floorMs : 0;
    state.counters["tris_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(tris) / static_cast<double>(state.iterations()) : 0;
    state.counters["floor_tris_per_frame"] = floorTris;
}
BENCHMARK(BM_BusiestStageFrame)->Unit(benchmark::kMillisecond);

// One interpolation pass over the plain frame on the same frames of the busiest stage, where a
// pass pays for what it does beyond a plain frame: the object instances of 40 guards and 100
// props taken from the snapshot, gated and blended joint by joint, each model-view and
// projection load paired with the previous tick's, and the portal replay's rooms and scissors.
// The headline is one pass a tick at alpha 0.5, which carries the tick's whole preparation; the
// goal is at most 1.3. Every other frame draws a tick of two passes instead, at 0.5 and 1 (as at
// 120 Hz), and `pass_over_plain_two_a_tick` is the half of such a tick over the plain frame.
void BM_PassOverPlainFrame(benchmark::State& state) {
    benchworld::BusyWorld& w = benchworld::busyWorld();
    std::vector<double> plain, pass, two;
    bool twoPasses = false;
    for (auto _ : state) {
        const Gfx_le* dl = w.game();
        const Clock::time_point t0 = Clock::now();
        gfx_run(dl);
        const Clock::time_point t1 = Clock::now();
        if (twoPasses) {
            const float alphas[2] = {0.5f, 1.0f};
            gfx_interp_tick(dl, alphas, 2, w.base);
            w.base = (w.base + 2) % 8;
        } else {
            w.pass(dl, 0.5f);
        }
        const Clock::time_point t2 = Clock::now();
        plain.push_back(ms(t1 - t0));
        (twoPasses ? two : pass).push_back(ms(t2 - t1) / (twoPasses ? 2 : 1));
        twoPasses = !twoPasses;
    }
    const double plainMs = median(plain), passMs = median(pass);
    state.counters["plain_frame_ms"] = plainMs;
    state.counters["pass_ms"] = passMs;
    state.counters["pass_over_plain"] = plainMs > 0 ? passMs / plainMs : 0;
    state.counters["pass_over_plain_goal"] = 1.3; // at most
    state.counters["pass_over_plain_two_a_tick"] = plainMs > 0 ? median(two) / plainMs : 0;
}
BENCHMARK(BM_PassOverPlainFrame)->Unit(benchmark::kMillisecond);

} // namespace
