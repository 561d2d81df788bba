#pragma once
// One frame's work per iteration timed beside a reference measured in the same run, 64
// products of two 4 x 4 matrices, so the figure reads the same on a loaded or a quiet machine:
// `tick_share` is the time of one iteration over a 16,667 us tick, `ratio` that time over the
// reference's.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/math/matrix.h"

namespace bench {

class TickShare {
  public:
    TickShare() {
        matrix_4x4_set_rotation_around_x(0.3f, &a_);
        matrix_4x4_set_rotation_around_y(0.2f, &b_);
    }

    // Times `work` as the frame, then the reference.
    template <class F> void frame(F&& work) {
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        for (int k = 0; k < 64; k++) {
            matrix_4x4_multiply(&a_, &b_, &c_);
            a_.m[0][1] += c_.m[1][0] * 1e-9f;
        }
        const auto t2 = Clock::now();
        frameTime_ += t1 - t0;
        refTime_ += t2 - t1;
        benchmark::DoNotOptimize(a_);
    }

    void report(benchmark::State& state) const {
        const double perFrame = std::chrono::duration<double, std::micro>(frameTime_).count() /
                                static_cast<double>(state.iterations());
        state.counters["tick_share"] = perFrame / 16667.0;
        state.counters["ratio"] = refTime_.count() > 0 ? static_cast<double>(frameTime_.count()) /
                                                             static_cast<double>(refTime_.count())
                                                       : 0;
    }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::duration frameTime_{}, refTime_{};
    Mtxf a_, b_, c_;
};

} // namespace bench
