// Costs of the graphics-utility calls the game makes per frame and per object.
#include <benchmark/benchmark.h>

#include "budget.h"

#include "PR/gu.h"

// Times single calls of the matrix builders and the sine functions, each in a loop inside a
// `FramePercent` scope. Results go through DoNotOptimize, since the compiler could otherwise drop
// the work.
static void BM_guMtxF2L(benchmark::State& state) {
    f32 mf[4][4];
    guRotateF(mf, 33.0f, 1.0f, 2.0f, 3.0f);
    // Adds an element with a large integer part: 123.25 becomes 0x007B and 0x4000 in 16.16.
    mf[3][0] = 123.25f;
    Mtx m;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        guMtxF2L(mf, &m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_guMtxF2L);

static void BM_guPerspective(benchmark::State& state) {
    Mtx m;
    u16 norm;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        guPerspective(&m, &norm, 60.0f, 4.0f / 3.0f, 10.0f, 10000.0f, 1.0f);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_guPerspective);

static void BM_guLookAtReflect(benchmark::State& state) {
    Mtx m;
    LookAt l;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        guLookAtReflect(&m, &l, 1, 2, 3, 40, 5, -60, 0, 1, 0);
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_guLookAtReflect);

static void BM_sins(benchmark::State& state) {
    u16 a = 0;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sins(a));
        // The step is odd, so the wrapping angle visits all 65536 values before repeating.
        a += 0x123;
    }
}
BENCHMARK(BM_sins);

static void BM_sinf(benchmark::State& state) {
    f32 x = -50.0f;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(__sinf(x));
        // Sweeps about eight turns either side of zero, so arguments far outside one period are
        // timed too.
        x = (x > 50.0f) ? -50.0f : x + 0.37f;
    }
}
BENCHMARK(BM_sinf);
