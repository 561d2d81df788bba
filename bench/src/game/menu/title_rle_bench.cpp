// The eye intro's backdrop: a run-length stream of 107,904 bytes decoded into the title's
// buffer (BM_RleExpand). Reports `tick_share`, one decode over a 60 Hz tick (the goal is below
// 0.01), and `ratio_to_memcpy`, that time over copying the decoded bytes in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/menu/title_rle.h"

namespace {

constexpr size_t kStreamBytes = 107904;
constexpr u16 kWidth = 440;

// Rows of short runs of a gradient, four and a half pixels a run, filling the stream exactly.
std::vector<u8> backdrop() {
    const size_t pairs = (kStreamBytes - kRleHeaderBytes) / 2;
    std::vector<u8> runs;
    size_t pixels = 0;
    for (size_t i = 0; i < pairs; i++) {
        const u8 count = static_cast<u8>(3 + i % 4);
        runs.push_back(count);
        runs.push_back(static_cast<u8>(i * 7));
        pixels += count;
    }
    const u16 height = static_cast<u16>(pixels / kWidth);
    std::vector<u8> s(kRleHeaderBytes, 0);
    memcpy(s.data(), &kWidth, 2);
    memcpy(s.data() + 2, &height, 2);
    s.insert(s.end(), runs.begin(), runs.end());
    return s;
}

void BM_RleExpand(benchmark::State& state) {
    const std::vector<u8> src = backdrop();
    std::vector<u8> dst(0x40400);
    std::vector<u8> copy(dst.size());
    s32 written = 0;
    double decodeSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        written = rle_expand_8bit(src.data(), src.size(), dst.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        const auto t1 = std::chrono::steady_clock::now();
        memcpy(copy.data(), dst.data(), static_cast<size_t>(written > 0 ? written : 0));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        decodeSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes_out"] = written;
    state.counters["tick_share"] = decodeSeconds / n * 60.0;
    state.counters["ratio_to_memcpy"] = copySeconds > 0 ? decodeSeconds / copySeconds : 0;
}
BENCHMARK(BM_RleExpand);

} // namespace
