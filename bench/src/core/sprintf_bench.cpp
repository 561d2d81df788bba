// The game's sprintf beside the host's snprintf on the kinds of text the game formats; the
// game's integers and floats also time the host's call in the same run (`over_host`).
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "budget.h"
#include "sdk_string.h"

namespace {

// Times the game's sprintf on integers, floats and strings, with host twins for the first two. The
// game's integer and float cases run their own loop first, then the same number of host calls, and
// divide the two totals. All calls write to this one buffer, each over the last result.
// sdk::sprintf is given no size, so the buffer must hold the longest text made here.
char g_buf[2048];

void BM_GameIntegers(benchmark::State& state) {
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The arguments change with i, so the digits do too: i = 75 gives "15:03    75 20d", as 75
        // * 7 is 525, hex 20d.
        benchmark::DoNotOptimize(sdk::sprintf(g_buf, "%02d:%02d %5d %x", i % 60, i % 24, i, i * 7));
        i++;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The host gets as many calls as our loop made, so the totals can be divided without averaging
    // first.
    const double host = bench::timeCalls(state.iterations(), [](int64_t k) {
        const int j = static_cast<int>(k);
        benchmark::DoNotOptimize(
            std::snprintf(g_buf, sizeof(g_buf), "%02d:%02d %5d %x", j % 60, j % 24, j, j * 7));
    });
    state.counters["over_host"] = host > 0 ? ours / host : 0;
    bench::reportFramePercent(state, ours);
}
BENCHMARK(BM_GameIntegers);

// The host's call as a benchmark of its own, which shows its absolute time beside the ratio.
void BM_HostIntegers(benchmark::State& state) {
    state.SetLabel("reference of BM_GameIntegers");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::snprintf(g_buf, sizeof(g_buf), "%02d:%02d %5d %x", i % 60, i % 24, i, i * 7));
        i++;
    }
}
BENCHMARK(BM_HostIntegers);

void BM_GameFloats(benchmark::State& state) {
    double v = 0.1;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sdk::sprintf(g_buf, "%.1f%% %f %g", v, v * 3.7, v / 9.0));
        v += 0.37;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Starts and steps just as v did, so the host formats the same series of values.
    double w = 0.1;
    const double host = bench::timeCalls(state.iterations(), [&w](int64_t) {
        benchmark::DoNotOptimize(std::snprintf(g_buf, sizeof(g_buf), "%.1f%% %f %g", w, w * 3.7, w / 9.0));
        w += 0.37;
    });
    state.counters["over_host"] = host > 0 ? ours / host : 0;
    bench::reportFramePercent(state, ours);
}
BENCHMARK(BM_GameFloats);

void BM_HostFloats(benchmark::State& state) {
    state.SetLabel("reference of BM_GameFloats");
    double v = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(g_buf, sizeof(g_buf), "%.1f%% %f %g", v, v * 3.7, v / 9.0));
        v += 0.37;
    }
}
BENCHMARK(BM_HostFloats);

// The slowest floats: every exact digit of the smallest subnormal.
void BM_GameTinyFloatAllDigits(benchmark::State& state) {
    bench::FramePercent frame(state);
    for (auto _ : state) {
        // The result is "0." and 1074 decimals, 1076 characters and a terminator, which fits the
        // 2048 bytes of g_buf.
        benchmark::DoNotOptimize(sdk::sprintf(g_buf, "%.1074f", 4.9406564584124654e-324));
    }
}
BENCHMARK(BM_GameTinyFloatAllDigits);

void BM_GameStrings(benchmark::State& state) {
    bench::FramePercent frame(state);
    for (auto _ : state) {
        // Covers plain, padded and cut strings: "name" gets eight spaces to fill 12 columns, and
        // "abcdef" is cut to "abc".
        benchmark::DoNotOptimize(sdk::sprintf(g_buf, "%s/%-12s|%.3s", "stage", "name", "abcdef"));
    }
}
BENCHMARK(BM_GameStrings);

} // namespace
