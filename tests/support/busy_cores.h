#pragma once
// A load on every processor for as long as it lives: for the runs that show a stepped program
// run is the same on a busy machine as on an idle one (header-only).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace tst {

class BusyCores {
  public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); i++) {
            threads_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_.load(std::memory_order_relaxed)) {
                    x = std::sqrt(x + 1);
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace tst
