#pragma once
// A drawing stand-in for the render worker (renderTestSetDraw): it counts the lists drawn and
// holds each one while `heldDrawHold` is set, so a test decides when a graphics task's drawing
// ends without waiting on the clock.
#include <atomic>
#include <thread>

#include "PR/gbi.h"

namespace tst {

inline std::atomic<int> heldDrawCount{0};
inline std::atomic<bool> heldDrawHold{false};

inline void heldDraw(const Gfx_le* /*dl*/) {
    heldDrawCount.fetch_add(1);
    while (heldDrawHold.load()) {
        std::this_thread::yield();
    }
}

// A list for a graphics task whose drawing is the stand-in's.
inline const Gfx_le kHeldDrawList[1] = {};

} // namespace tst
