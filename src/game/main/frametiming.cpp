// Frame timing.
#include "game/main/frametiming.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "PR/os.h"
#include "base/system.h"
#include "kernel/kernel.h"
#include "region.h"
#include "weak_refs.h"
#include "video/render_worker.h"

// Measures how long each game frame took in whole ticks and keeps the counters that per-frame code
// scales by. waitForNextFrame polls until frameDelay ticks have passed since
// copy_of_osgetcount_value_1, then hands the tick count to updateFrameCounters, which makes the
// current count the new frame start. store_osgetcount sets that start without touching the
// counters, so it has to run before the first wait. The state is plain globals with no locking.
u32 copy_of_osgetcount_value_0 = 0;
u32 copy_of_osgetcount_value_1 = 0;
s32 currentFrameCounter = 0;
s32 lastFrameCounter = 0;
s32 halfFrameCounter = 0;
s32 previousFrameCounter = 0;
s32 halfMinusPreviousCounter = 0;
s32 isFrameCounterOdd = 0;
s32 speedgraphframes = 1;
f32 jpD_800484CC = 1.0f;
f32 jpD_800484D0 = 1.0f;
s32 frameDelay = 1;

namespace {

u32 (*s_countSource)(void) = nullptr;

u32 nowCount() {
    return s_countSource ? s_countSource() : osGetCount();
}

u32 quantum() {
    return g_region.countsPerTick;
}

void shortSleep() {
    timespec ts{0, 100000}; // 0.1 ms: well below a tick
    nanosleep(&ts, nullptr);
}

// QF_D193: frames, simulated ticks, frames clamped to the cap and the largest raw tick count,
// once a second of wall time.
struct FrameRateWindow {
    u64 startUs = 0;
    u32 frames = 0;
    u32 ticks = 0;
    u32 clamped = 0;
    u32 maxRaw = 0;
};

void frameRateNote(u32 raw, s32 ticks) {
    static const bool on = [] {
        const char* v = getenv("QF_D193");
        return v && *v;
    }();
    static FrameRateWindow w;
    if (!on) {
        return;
    }
    const u64 now = sysGetMicroseconds();
    if (w.startUs == 0) {
        w.startUs = now;
    }
    const u32 rawTicks = static_cast<u32>(frameTicksRounded(raw));
    w.frames++;
    w.ticks += static_cast<u32>(ticks);
    w.clamped += rawTicks != static_cast<u32>(ticks) ? 1 : 0;
    w.maxRaw = rawTicks > w.maxRaw ? rawTicks : w.maxRaw;
    if (now - w.startUs >= 1000000) {
        fprintf(stderr, "[D193] wall=%.3fs render=%u sim=%u clamped=%u maxraw=%u\n",
                static_cast<double>(now - w.startUs) / 1e6, w.frames, w.ticks, w.clamped, w.maxRaw);
        w = FrameRateWindow{now};
    }
}

} // namespace

s32 frameTicksRounded(u32 raw) {
    // Half a quantum added before the division rounds to nearest, and the 64-bit sum cannot wrap.
    // With 100 counts per tick, 149 gives 1 and 150 gives 2.
    return static_cast<s32>((static_cast<u64>(raw) + quantum() / 2) / quantum());
}

s32 frameTicksCounted(u32 raw) {
    return raw > 7 * quantum() - 1 ? kFrameTicksCap : frameTicksRounded(raw);
}

void store_osgetcount(void) {
    copy_of_osgetcount_value_0 = copy_of_osgetcount_value_1 = nowCount();
}

void waitForNextFrame(void) {
    if (portDetermEnabled()) {
        // The fixed counter moves here and only here: every frame covers its delay.
        portDetermFrameAdvance(frameDelay);
    }
    // Unsigned subtraction survives a counter wrap: a start of 0xFFFFFFF0 and a count of 0x10 give
    // 0x20.
    u32 raw = nowCount() - copy_of_osgetcount_value_1;
    while (frameTicksRounded(raw) < frameDelay && !portDetermEnabled()) {
        shortSleep();
        raw = nowCount() - copy_of_osgetcount_value_1;
    }
    // A requested delay lasts for one frame, so a slower pace must be set again each time.
    frameDelay = 1;
    const s32 ticks = frameTicksCounted(raw);
    frameRateNote(raw, ticks);
    updateFrameCounters(ticks);
}

void updateFrameCounters(s32 ticks) {
    // Needs the old frame start, so it runs before the counts are shifted.
    portPaceFrameTicks(copy_of_osgetcount_value_1, ticks);
    copy_of_osgetcount_value_0 = copy_of_osgetcount_value_1;
    copy_of_osgetcount_value_1 = nowCount();
    speedgraphframes = ticks;
    jpD_800484CC = static_cast<f32>(ticks);
    jpD_800484D0 = static_cast<f32>(ticks);
    lastFrameCounter = currentFrameCounter;
    currentFrameCounter += ticks;
    previousFrameCounter = halfFrameCounter;
    // Halving the running total carries odd ticks over: three one-tick frames from 0 give halves
    // 0, 1, 1 and steps 0, 1, 0.
    halfFrameCounter = currentFrameCounter / 2;
    halfMinusPreviousCounter = halfFrameCounter - previousFrameCounter;
    isFrameCounterOdd = currentFrameCounter & 1;
}

void setFrameDelay(s32 ticks) {
    if (!g_region.pal) {
        frameDelay = ticks;
    }
}

void frameTimingSetCountSourceForTest(u32 (*count)(void)) {
    s_countSource = count;
}
