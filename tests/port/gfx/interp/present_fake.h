#pragma once
// A fake clock, display and renderer for the presentation pacing tests: time moves only when
// the code sleeps, spins, draws or presents; the display's refresh, scan position and swap
// interval are plain fields.
#include <cmath>
#include <vector>

#include "gfx/interp/clock_seam.h"
#include "gfx/interp/present.h"
#include "gfx/interp/present_testhooks.h"
#include "kernel/kernel.h"

namespace pfake {

struct Present {
    int slot;
    s64 start;
};

struct State {
    s64 now = 10'000'000;
    int mhz = 0;
    double scanOrigin = 0; // a scan starts here and every refresh period after it
    bool scanKnown = false;
    int swapInterval = 1;
    int hz = 0;
    int vsync = 0;
    int overlay = 0;
    s64 passUs = 500;    // time one pass takes
    s64 presentUs = 0;   // time one present takes
    int exact = 0;       // the renderer reports the tick drawn exactly
    int storeLimit = 99; // the renderer stores at most this many passes
    int iplog = 0;       // interpolation trace lines allowed
    int claim = -1;      // when set, the renderer answers this count whatever it stored
    int resets = 0;
    std::vector<std::vector<float>> ticks; // alphas of each tick drawn
    std::vector<int> bases;
    std::vector<Present> presents;
};

inline State g;

inline s64 now() {
    return g.now;
}
inline void sleepUntilUs(s64 due) {
    g.now = g.now < due ? due : g.now + 1;
}
inline void relax() {
    g.now += 1;
}
inline int refreshMhz() {
    return g.mhz;
}
inline double scanFrac() {
    if (!g.scanKnown || g.mhz <= 0) {
        return -1;
    }
    const double pn = 1e9 / g.mhz;
    double f = std::fmod(static_cast<double>(g.now) - g.scanOrigin, pn);
    if (f < 0) {
        f += pn;
    }
    return f / pn;
}
inline int swapInterval() {
    return g.swapInterval;
}

inline int interpHz() {
    return g.hz;
}
inline int vsyncOn() {
    return g.vsync;
}
inline int overlayOpen() {
    return g.overlay;
}
inline void frameNop() {}
inline void present(int slot) {
    g.presents.push_back({slot, g.now});
    g.now += g.presentUs;
}
inline int passes(const Gfx_le*, const float* alphas, int n, int base) {
    g.ticks.emplace_back(alphas, alphas + n);
    g.bases.push_back(base);
    const int stored = n < g.storeLimit ? n : g.storeLimit;
    g.now += g.passUs * n;
    return g.claim >= 0 ? g.claim : stored;
}
inline void passReset() {
    g.resets++;
}
inline int lastExact() {
    return g.exact;
}
inline int bodyRuns() {
    return 0;
}
inline void triggers(u32* a, u32* b, u32* c, u32* d) {
    *a = *b = *c = *d = 0;
}
inline int iplog() {
    return g.iplog;
}

// Installs the fakes with a fresh state and the nominal tick.
inline void install() {
    g = State{};
    const InterpClock c = {now, sleepUntilUs, relax, refreshMhz, scanFrac, swapInterval};
    interpSetClock(&c);
    const InterpVideo v = {interpHz,  vsyncOn,   overlayOpen, frameNop, frameNop, present, passes,
                           passReset, lastExact, bodyRuns,    triggers, iplog,    nullptr};
    portInterpSetVideo(&v);
    interpTestReset();
    g_tickNominalUs.store(16666);
    g_tickIntervalUs.store(16666);
    g_tickNudgeUs.store(0);
}

inline InterpTestView view() {
    InterpTestView v;
    interpTestView(&v);
    return v;
}

// The worker's loop on the fake clock: for each tick, presents what falls due before the
// task is picked up (delay after its retrace), then draws the tick.
inline void runTicks(int count, s64 firstS, s64 T, s64 delay, int hz) {
    for (int i = 0; i < count; i++) {
        const s64 S = firstS + i * T;
        const s64 pickup = S + delay;
        while (portInterpQueueLen() > 0 && portInterpHeadDueUs() <= pickup) {
            if (g.now < portInterpHeadDueUs()) {
                g.now = portInterpHeadDueUs();
            }
            portInterpPresentNext();
        }
        if (g.now < pickup) {
            g.now = pickup;
        }
        portRenderGfxTaskInterp(nullptr, static_cast<u64>(S), hz);
    }
}

} // namespace pfake
