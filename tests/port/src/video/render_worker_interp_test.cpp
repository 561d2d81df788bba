// The render worker's interpolated path on a fake clock and a fake renderer: presents that fall
// due are shown before the next tick is drawn (with its trace line), a focus change re-measures
// the pacing, and interpolation turning off (the frame-rate cap dropping to the tick rate)
// empties the queue before the task is drawn plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PR/gbi.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/present.h"
#include "gfx/interp/present_testhooks.h"
#include "kernel/kernel.h"
#include "video/render_worker.h"
#include "video/render_worker_testhooks.h"

namespace {

constexpr s64 kT = 16666;
constexpr s64 kS1 = 20'000'000; // the first task's retrace

// Time stands still unless `s_advance` lets the worker's sleeps and spins move it, so a present
// can only become due where the test says.
std::atomic<s64> s_now{kS1};
std::atomic<int> s_advance{0};
s64 fakeNow() {
    return s_now.load();
}
void fakeSleep(s64 due) {
    if (s_advance.load() != 0) {
        s64 cur = s_now.load();
        while (cur < due && !s_now.compare_exchange_weak(cur, due)) {
        }
    }
    std::this_thread::yield();
}
void fakeRelax() {
    if (s_advance.load() != 0) {
        s_now.fetch_add(1);
    }
    std::this_thread::yield();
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

// What the worker made the renderer do, in order. Never destroyed: the detached worker outlives
// the test.
std::mutex& s_evLock = *new std::mutex;
std::vector<std::string>& s_events = *new std::vector<std::string>;
void note(const char* what) {
    std::lock_guard<std::mutex> lk(s_evLock);
    s_events.push_back(what);
}
std::vector<std::string> eventsSince(size_t from) {
    std::lock_guard<std::mutex> lk(s_evLock);
    return std::vector<std::string>(s_events.begin() + static_cast<long>(from), s_events.end());
}
size_t eventCount() {
    std::lock_guard<std::mutex> lk(s_evLock);
    return s_events.size();
}

std::atomic<int> s_hz{120};
int fakeHz() {
    return s_hz.load();
}
int off() {
    return 0;
}
void nop() {}
void fakePresent(int) {
    note("present");
}
std::atomic<s64> s_passUs{0};  // time one pass takes
std::atomic<s64> s_plainUs{0}; // time one frame drawn the plain way takes
int fakePasses(const Gfx_le*, const float*, int n, int) {
    note("passes");
    s_now.fetch_add(s_passUs.load() * n);
    return n;
}
void fakeReset() {
    note("reset");
}
void noTriggers(u32* a, u32* b, u32* c, u32* d) {
    *a = *b = *c = *d = 0;
}
int manyLines() {
    return 1000;
}
void fakePlainDraw(const Gfx_le*) {
    note("plain");
    s_now.fetch_add(s_plainUs.load());
}

OSMesgQueue s_sp, s_dp;
OSMesg s_spBuf[8], s_dpBuf[8];

const Gfx_le kList[1] = {};

// Submits a task on retrace viUs and waits for its two done events.
void drawTask(u64 viUs, bool advanceAfterSubmit = false) {
    g_lastViUs.store(viUs);
    OSTask t{};
    t.t.type = M_GFXTASK;
    t.t.data_ptr = reinterpret_cast<u64*>(const_cast<Gfx_le*>(kList));
    portRenderSubmitTask(&t);
    if (advanceAfterSubmit) {
        s_advance.store(1);
    }
    OSMesg m = nullptr;
    osRecvMesg(&s_sp, &m, OS_MESG_BLOCK);
    osRecvMesg(&s_dp, &m, OS_MESG_BLOCK);
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// The done events' queues, the fake clock, video and renderer, the nominal tick.
void useFakes() {
    osCreateMesgQueue(&s_sp, s_spBuf, 8);
    osCreateMesgQueue(&s_dp, s_dpBuf, 8);
    osSetEventMesg(OS_EVENT_SP, &s_sp, nullptr);
    osSetEventMesg(OS_EVENT_DP, &s_dp, nullptr);
    const InterpClock clock = {fakeNow, fakeSleep, fakeRelax, noRate, noScan, oneInterval};
    interpSetClock(&clock);
    const InterpVideo video = {fakeHz,    off, off, nop,        nop,       fakePresent, fakePasses,
                               fakeReset, off, off, noTriggers, manyLines, nullptr};
    portInterpSetVideo(&video);
    interpTestReset();
    g_tickNominalUs.store(kT);
    g_tickIntervalUs.store(kT);
    renderTestSetDraw(fakePlainDraw);
}

TEST(RenderWorkerInterp, DrainsDuePresentsFocusResetsAndStopsCleanly) {
    useFakes();
    testing::internal::CaptureStderr();

    // A fresh tick (the passes forget any previous one) picked up 1,000 us after its retrace
    // queues two images 8,333 us apart, the first due 2,500 us after the retrace.
    s_now.store(kS1 + 1000);
    drawTask(kS1);
    ASSERT_EQ(eventsSince(0), (std::vector<std::string>{"reset", "passes"}));
    InterpTestView v;
    interpTestView(&v);
    ASSERT_EQ(v.qLen, 2);
    const s64 due = v.times[v.qHead];
    EXPECT_EQ(due, kS1 + 2500);

    // The next tick arrives 100 us before that present is due: the worker shows it first.
    s_now.store(due - 100);
    drawTask(kS1 + kT, true);
    std::vector<std::string> ev = eventsSince(2);
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + 2),
              (std::vector<std::string>{"present", "passes"}));
    for (size_t i = 2; i < ev.size(); i++) {
        EXPECT_EQ(ev[i], "present") << "the idle worker may only show queued images meanwhile";
    }

    // A focus change: the pacing is measured afresh before the tick is drawn.
    const size_t beforeFocus = eventCount();
    portPresentFocusChanged(0);
    drawTask(kS1 + 2 * kT);
    ev = eventsSince(beforeFocus);
    std::vector<std::string> noPresents;
    for (const std::string& e : ev) {
        if (e != "present") { // the idle worker may show queued images meanwhile
            noPresents.push_back(e);
        }
    }
    EXPECT_EQ(noPresents, (std::vector<std::string>{"reset", "passes"}));

    // The frame-rate cap drops to the tick rate: interpolation is off, the queue and the
    // estimates go, and the task is drawn plainly.
    const size_t beforeStop = eventCount();
    s_hz.store(0);
    drawTask(kS1 + 3 * kT);
    ev = eventsSince(beforeStop);
    noPresents.clear();
    for (const std::string& e : ev) {
        if (e != "present") {
            noPresents.push_back(e);
        }
    }
    EXPECT_EQ(noPresents, (std::vector<std::string>{"reset", "plain"}));
    EXPECT_EQ(portInterpQueueLen(), 0);

    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(log, "D974 focus change: present pacing re-measured"), 1u) << log;
    EXPECT_EQ(countOf(log, "IPLOG draw at="), 3u) << log;
    EXPECT_NE(log.find("IPLOG draw at=" + std::to_string(kS1 + 1000) + " dur=0 vi+1000 q 0->2 next_due=1500"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" q 1->"), std::string::npos) << "the drained present left one queued: " << log;
}

// Passes of 10,000 us: 0.8 of a tick holds one, so the tick after the first is drawn the plain
// way (no pass, no stored slot, no present of one), and so on while the frames drawn that way
// keep the pass average above 0.4 of a tick. Once they take 2,000 us the average falls, 10,000
// to 9,200, 8,480, 7,832, 7,249, 6,724, 6,252 over six frames, and the tick after the sixth is
// drawn in passes again, starting fresh.
TEST(RenderWorkerInterp, OnlyOnePassFittingDrawsThePlainWayUntilPassesFitAgain) {
    useFakes();
    s_advance.store(1);
    s_passUs.store(10000);
    s_plainUs.store(10000);
    testing::internal::CaptureStderr();

    std::vector<std::string> ticks; // what each task drew, the idle worker's presents left out
    u64 vi = kS1;
    const auto task = [&] {
        const size_t from = eventCount();
        s_now.store(std::max(s_now.load(), static_cast<s64>(vi) + 500));
        drawTask(vi);
        vi += kT;
        std::string drew;
        for (const std::string& e : eventsSince(from)) {
            if (e != "present") {
                drew += drew.empty() ? e : " " + e;
            }
        }
        ticks.push_back(drew);
    };
    task();
    task();
    task();
    s_plainUs.store(2000);
    for (int i = 0; i < 7; i++) {
        task();
    }
    s_advance.store(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ticks, (std::vector<std::string>{"reset passes", "reset plain", "plain", "plain", "plain",
                                               "plain", "plain", "plain", "plain", "reset passes"}));
    EXPECT_EQ(countOf(log, " plain\n"), 8u) << log;
}

} // namespace
