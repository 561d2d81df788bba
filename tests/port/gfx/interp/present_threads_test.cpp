// What the presentation shares with other threads: the worker's waits end as soon as a task
// arrives, and the tick thread reads the tick period and takes the nudge while the worker
// retunes them.
#include "gfx/interp/present.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "present_fake.h"

using pfake::g;

namespace {

std::atomic<s64> s_now{0};
std::atomic<int> s_sleeps{0};

s64 atomicNow() {
    return s_now.load();
}
void atomicSleep(s64) {
    // Time hardly moves; the wait can only end by the task arriving.
    s_sleeps.fetch_add(1);
    s_now.fetch_add(1);
    std::this_thread::yield();
}
void atomicRelax() {
    s_now.fetch_add(1);
}
int noRate() {
    return 0;
}
double noScan() {
    return -1;
}
int oneInterval() {
    return 1;
}

std::atomic<const void*> s_slot{nullptr};
int taskArrived(void*) {
    return s_slot.load() != nullptr ? 1 : 0;
}

TEST(PresentThreads, WaitForADuePresentEndsWhenATaskArrives) {
    const InterpClock c = {atomicNow, atomicSleep, atomicRelax, noRate, noScan, oneInterval};
    interpSetClock(&c);
    s_now.store(1'000'000);
    static const int task = 1;
    std::thread poster([] {
        while (s_sleeps.load() < 50) {
            std::this_thread::yield();
        }
        s_slot.store(&task);
    });
    const int came = interpWaitUntil(1'000'000 + 60'000'000, taskArrived, nullptr);
    poster.join();
    EXPECT_EQ(came, 0);
    EXPECT_LT(s_now.load(), 1'000'000 + 60'000'000);
    s_slot.store(nullptr);
    EXPECT_EQ(interpWaitUntil(s_now.load() + 2500, taskArrived, nullptr), 1) << "no task: the time comes";
    interpSetClock(nullptr);
}

// A stand-in tick thread reads the period and takes the nudge while the worker locks the tick
// to a lattice and lets it go again, over and over.
TEST(PresentThreads, TickThreadReadsPeriodAndNudgeWhileTheWorkerRetunes) {
    pfake::install();
    g.hz = 240;
    g.mhz = 119880;
    g.scanKnown = true;
    s64 t = 1'000'000;
    for (int i = 0; i < 31; i++) {
        interpTestPush(t, 0, 0);
        g.now = t;
        portInterpPresentNext();
        t += 16'683;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> seenLocked{0};
    std::thread tick([&] {
        while (!stop.load()) {
            const u32 p = g_tickIntervalUs.load();
            if (p == 16683u) {
                seenLocked.store(1);
            }
            EXPECT_TRUE(p == 16666u || p == 16683u) << p;
            const s64 n = g_tickNudgeUs.exchange(0);
            EXPECT_LE(n, 150);
            EXPECT_GE(n, -150);
            g_nextTickUs.fetch_add(997);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 2000; i++) {
        portTickFollowDisplay(i % 4 != 3);
    }
    while (seenLocked.load() == 0) {
        portTickFollowDisplay(1);
        std::this_thread::yield();
    }
    stop.store(true);
    tick.join();
    interpSetClock(nullptr);
    portInterpSetVideo(nullptr);
}

} // namespace
