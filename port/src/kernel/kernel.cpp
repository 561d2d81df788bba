#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "kernel/determ_ticks.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>

#include "region.h"
#include "base/system.h"

std::atomic<u32> g_determQuantum{0};
std::atomic<u32> g_determTicks{0};

namespace {

std::atomic<bool> s_initDone{false};

// Deterministic mode: osGetCount moves only with the frames the game starts, and the
// retrace is made by its receiver.
std::atomic<bool> s_determ{false};
std::atomic<bool> s_determTrace{false};
std::atomic<u32> s_traceSeq{0};
std::atomic<u32> s_determFrames{0};
std::atomic<u64> s_determTicksCovered{0};

// Switches that are on when set, whatever their value (an empty one too).
bool envSet(const char* name) {
    return getenv(name) != nullptr;
}

// Everything but the tick thread; returns false when the kernel was already set up.
bool kernelSetUp() {
    if (s_initDone.exchange(true)) {
        return false;
    }
    // Thread and queue tables are static and start empty; bound queues are kept, since a
    // queue made before the kernel starts may already have waiters.
    portHeartbeatStart();
    osTvType = g_region.pal ? OS_TV_PAL : OS_TV_NTSC;
    g_tickNominalUs.store(g_region.tickUs);
    g_tickIntervalUs.store(g_region.tickUs);
    g_determQuantum.store(g_region.countsPerTick);
    if (envSet("QF_DETERM")) {
        s_determ.store(true);
        g_determTicks.store(g_region.countsPerTick);
        s_determTrace.store(envSet("QF_DETERM_TRACE"));
        sysLogPrintf(LOG_NOTE,
                     "QF_DETERM=1: fixed-tick deterministic mode (test-only, quantum=%u) -- osGetCount() is "
                     "now frame-locked, not wall-clock",
                     g_region.countsPerTick);
        if (s_determTrace.load()) {
            sysLogPrintf(LOG_NOTE, "DETERMTRACE seq=0 ticks=%u event=seed", g_determTicks.load());
        }
    }
    return true;
}

} // namespace

void portKernelInit(void) {
    if (!kernelSetUp()) {
        return;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kPortThreadStackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t th;
    const int rc = pthread_create(&th, &attr, portTickThread, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        sysFatalError("portKernelInit: pthread_create(tick) failed");
    }
}

void kernelTestInitNoTick(void) {
    kernelSetUp();
}

void kernelTestSetDeterm(bool on) {
    s_determ.store(on);
}

int portDetermEnabled(void) {
    return s_determ.load(std::memory_order_relaxed) ? 1 : 0;
}

u32 portDetermFrameCount(void) {
    return s_determFrames.load(std::memory_order_relaxed);
}

u64 portDetermNowUs(void) {
    return s_determTicksCovered.load(std::memory_order_relaxed) * g_region.tickUs;
}

void portDetermFrameAdvance(s32 ticks) {
    if (!s_determ.load(std::memory_order_relaxed)) {
        return;
    }
    const u32 covered = static_cast<u32>(ticks < 1 ? 1 : ticks);
    portDetermTicksRelease(covered);
    s_determFrames.fetch_add(1, std::memory_order_relaxed);
    s_determTicksCovered.fetch_add(covered, std::memory_order_relaxed);
    const u32 step = g_determQuantum.load() * covered;
    const u32 now = g_determTicks.fetch_add(step) + step;
    if (s_determTrace.load(std::memory_order_relaxed)) {
        sysLogPrintf(LOG_NOTE, "DETERMTRACE seq=%u ticks=%u event=advance frameTicks=%u",
                     s_traceSeq.fetch_add(1) + 1, now, covered);
    }
}
