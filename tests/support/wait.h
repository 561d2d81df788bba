#pragma once
// Waits for another thread to reach a state without fixed sleeps: spins (yielding) until the
// condition holds, giving up after a generous limit so a broken test fails instead of hanging.
#include <chrono>
#include <thread>

namespace tst {

template <class Pred> bool waitFor(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace tst
