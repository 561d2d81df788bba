#pragma once
// What a benchmark's figure answers to, printed beside it as counters so that one run shows
// the ratio without arithmetic.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

constexpr double kFrame60HzSeconds = 1.0 / 60.0;

// Calls that fit in 1 % of a 60 Hz frame when `seconds` ran the state's iterations.
inline void reportFramePercent(benchmark::State& state, double seconds) {
    const double perCall = state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["calls_in_1pct_of_60Hz_frame"] = perCall > 0 ? kFrame60HzSeconds / 100.0 / perCall : 0;
}

// Calls that fit in 1 % of a 60 Hz frame, the reference of the per-call costs the game pays
// many times a frame: made before the timed loop, it reports when the benchmark returns.
class FramePercent {
  public:
    explicit FramePercent(benchmark::State& state) : state_(state), t0_(std::chrono::steady_clock::now()) {}
    ~FramePercent() {
        reportFramePercent(state_,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count());
    }
    FramePercent(const FramePercent&) = delete;
    FramePercent& operator=(const FramePercent&) = delete;

  private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point t0_;
};

// Seconds that `n` calls of `f` take, for a reference timed in the same run.
template <class F> double timeCalls(int64_t n, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; i++) {
        f(i);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace bench
