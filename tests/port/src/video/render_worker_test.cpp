// The graphics-task hand-off: audio tasks, the inline modes, the one-slot mailbox between the
// submitting thread and the render worker (a second task while one is drawing waits for it),
// the tick lock on a fake clock and the frame-pacing hook.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "PR/gbi.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "video/render_worker.h"
#include "video/render_worker_testhooks.h"
#include "wait.h"

namespace {

OSMesgQueue s_sp, s_dp;
OSMesg s_spBuf[8], s_dpBuf[8];

void bindEvents() {
    osCreateMesgQueue(&s_sp, s_spBuf, 8);
    osCreateMesgQueue(&s_dp, s_dpBuf, 8);
    osSetEventMesg(OS_EVENT_SP, &s_sp, reinterpret_cast<OSMesg>(uintptr_t{0x5A}));
    osSetEventMesg(OS_EVENT_DP, &s_dp, reinterpret_cast<OSMesg>(uintptr_t{0xD9}));
}

// Waits for the next message of a queue.
uintptr_t next(OSMesgQueue* mq) {
    OSMesg m = nullptr;
    osRecvMesg(mq, &m, OS_MESG_BLOCK);
    return reinterpret_cast<uintptr_t>(m);
}

std::vector<uintptr_t> drain(OSMesgQueue* mq) {
    std::vector<uintptr_t> got;
    OSMesg m;
    while (osRecvMesg(mq, &m, OS_MESG_NOBLOCK) == 0) {
        got.push_back(reinterpret_cast<uintptr_t>(m));
    }
    return got;
}

OSTask task(int type, const Gfx_le* dl) {
    OSTask t{};
    t.t.type = static_cast<u32>(type);
    t.t.data_ptr = reinterpret_cast<u64*>(const_cast<Gfx_le*>(dl));
    return t;
}

// A drawing stand-in: records which list it drew and on which thread, and can be held.
std::mutex s_drawLock;
std::vector<const Gfx_le*> s_drawn;
std::vector<std::thread::id> s_drawThreads;
std::atomic<int> s_holdFirst{0};
std::atomic<int> s_drawing{0};

void fakeDraw(const Gfx_le* dl) {
    s_drawing.store(1);
    {
        std::lock_guard<std::mutex> lk(s_drawLock);
        s_drawn.push_back(dl);
        s_drawThreads.push_back(std::this_thread::get_id());
    }
    while (s_holdFirst.load() == 1) {
        std::this_thread::yield();
    }
    s_drawing.store(0);
}

const Gfx_le kListA[1] = {};
const Gfx_le kListB[1] = {};

TEST(RenderHandOff, AudioTaskPostsOnlyTheSignalProcessorEventAndDecidesNothing) {
    bindEvents();
    renderTestSetDraw(fakeDraw);
    OSTask t = task(M_AUDTASK, kListA);
    portRenderSubmitTask(&t);
    EXPECT_EQ(drain(&s_sp), std::vector<uintptr_t>{0x5A});
    EXPECT_TRUE(drain(&s_dp).empty());
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(renderTestMode(), 0) << "an audio task must not start the worker";
}

TEST(RenderHandOff, RenderInlineDrawsBeforeReturningOnTheSubmittingThread) {
    setenv("QF_RENDERINLINE", "1", 1);
    bindEvents();
    renderTestSetDraw(fakeDraw);
    OSTask t = task(M_GFXTASK, kListA);
    testing::internal::CaptureStderr();
    portRenderSubmitTask(&t);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("D481: QF_RENDERINLINE -> gfx tasks run inline"), std::string::npos) << log;
    ASSERT_EQ(s_drawn.size(), 1u);
    EXPECT_EQ(s_drawn[0], kListA);
    EXPECT_EQ(s_drawThreads[0], std::this_thread::get_id());
    EXPECT_EQ(renderTestMode(), -1);
    EXPECT_EQ(drain(&s_sp), std::vector<uintptr_t>{0x5A});
    EXPECT_EQ(drain(&s_dp), std::vector<uintptr_t>{0xD9});
    unsetenv("QF_RENDERINLINE");
}

TEST(RenderHandOff, WorkerDrawsOffTheSubmitterAndASecondTaskWaitsForTheSlot) {
    bindEvents();
    renderTestSetDraw(fakeDraw);
    s_holdFirst.store(1);
    OSTask a = task(M_GFXTASK, kListA);
    OSTask b = task(M_GFXTASK, kListB);

    testing::internal::CaptureStderr();
    portRenderSubmitTask(&a); // returns at once: the worker draws it
    EXPECT_EQ(renderTestMode(), 1);
    ASSERT_TRUE(tst::waitFor([] { return s_drawing.load() == 1; }));
    EXPECT_TRUE(drain(&s_sp).empty()) << "no done event before the list is drawn";
    EXPECT_TRUE(drain(&s_dp).empty());

    std::atomic<int> secondReturned{0};
    std::thread submitter([&] {
        portRenderSubmitTask(&b);
        secondReturned.store(1);
    });
    // The slot stays taken while A draws: B's submitter waits for it.
    ASSERT_TRUE(tst::waitFor([] { return renderTestSubmittersWaiting() == 1; }));
    EXPECT_EQ(secondReturned.load(), 0) << "a second task must wait for the slot, never replace it";
    EXPECT_TRUE(drain(&s_dp).empty());
    s_holdFirst.store(0);
    submitter.join();
    const std::vector<uintptr_t> dp = {next(&s_dp), next(&s_dp)};
    const std::string log = testing::internal::GetCapturedStderr();

    std::lock_guard<std::mutex> lk(s_drawLock);
    ASSERT_EQ(s_drawn.size(), 2u);
    EXPECT_EQ(s_drawn[0], kListA);
    EXPECT_EQ(s_drawn[1], kListB);
    EXPECT_NE(s_drawThreads[0], std::this_thread::get_id());
    EXPECT_EQ(s_drawThreads[0], s_drawThreads[1]) << "one worker draws every task";
    EXPECT_EQ(drain(&s_sp), (std::vector<uintptr_t>{0x5A, 0x5A}));
    EXPECT_EQ(dp, (std::vector<uintptr_t>{0xD9, 0xD9}));
    EXPECT_TRUE(drain(&s_dp).empty());
    EXPECT_NE(log.find("D481: render worker started"), std::string::npos) << log;
    EXPECT_NE(
        log.find("D481: gfx task submitted while the previous one is still rendering (invariant broken); "
                 "waiting"),
        std::string::npos)
        << log;
}

TEST(RenderHandOff, FramesDrawnByTheWorkerAreCountedForTheWatchdog) {
    bindEvents();
    // The real frame (no window yet: the frame steps do nothing) counts the frame and notes it.
    renderTestSetDraw(nullptr);
    const s32 before = portFramesRendered();
    OSTask a = task(M_GFXTASK, kListA);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6; i++) {
        portRenderSubmitTask(&a);
        EXPECT_EQ(next(&s_dp), 0xD9u);
        EXPECT_EQ(drain(&s_sp), std::vector<uintptr_t>{0x5A}) << "posted before the display-processor event";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(portFramesRendered(), before + 6);
    EXPECT_GT(g_lastFrameUs.load(), 0u);
    for (int n = 1; n <= 5; n++) {
        EXPECT_NE(log.find("frame " + std::to_string(n) + " rendered in "), std::string::npos) << n;
    }
    EXPECT_EQ(log.find("frame 6 rendered"), std::string::npos) << "only frames 1-5 and every 300th";
}

// ---- tick lock on a fake clock ----------------------------------------------------------------

u64 s_now = 1000000;
u64 fakeNow() {
    return s_now;
}
void fakeWait(u64 us) {
    s_now += us;
}

class TickLock : public ::testing::Test {
  protected:
    static constexpr u64 P = 16666;
    void SetUp() override {
        kernelTestSetClock(fakeNow, fakeWait);
        renderTestTickLockReset();
        g_tickIntervalUs.store(P);
        g_tickNudgeUs.store(12345);
    }
    void TearDown() override { kernelTestSetClock(nullptr, nullptr); }
    // One frame whose swap returns one period after the previous, with the next tick due
    // `phase` us later.
    void frameAt(u64 phase) {
        s_now += P;
        g_nextTickUs.store(s_now + phase);
        renderTestTickLockSample();
    }
};

TEST_F(TickLock, PhaseOfTheTargetNeedsNoNudgeAndPhaseZeroSaturates) {
    frameAt(1500); // no previous swap: no sample
    EXPECT_EQ(g_tickNudgeUs.load(), 12345);
    frameAt(1500);
    EXPECT_EQ(g_tickNudgeUs.load(), 0);
    frameAt(0); // err -1,500, f 1,500 > 807
    EXPECT_EQ(g_tickNudgeUs.load(), 100);
    frameAt(1500 + 400); // err 400: f / 8 = -50
    EXPECT_EQ(g_tickNudgeUs.load(), -50);
    frameAt(1500 - 805); // f 805: 805 / 8 = 100, still counted as saturated
    EXPECT_EQ(g_tickNudgeUs.load(), 100);
    EXPECT_EQ(renderTestTickLock().sign, 1);
}

TEST_F(TickLock, AMissedRefreshTakesNoSample) {
    frameAt(1500);
    s_now += P / 5; // this swap comes 1.2 periods after the previous
    frameAt(0);
    EXPECT_EQ(g_tickNudgeUs.load(), 12345);
    frameAt(0); // the next regular gap samples again
    EXPECT_EQ(g_tickNudgeUs.load(), 100);
}

TEST_F(TickLock, AStuckRunCoolsDownOnceThenDisablesTheLock) {
    testing::internal::CaptureStderr();
    frameAt(0);
    // 300 saturated samples whose phase never moves although 300 x 100 us were commanded.
    for (int i = 0; i < 300; i++) {
        frameAt(0);
    }
    EXPECT_EQ(renderTestTickLock().mode, -2);
    EXPECT_EQ(renderTestTickLock().triggers, 1);
    for (int i = 0; i < 240; i++) {
        EXPECT_EQ(renderTestTickLock().mode, -2) << i;
        frameAt(0);
    }
    EXPECT_EQ(renderTestTickLock().mode, 1) << "re-armed after 240 frames";
    frameAt(0); // first sample after the cool-down
    for (int i = 0; i < 300; i++) {
        frameAt(0);
    }
    EXPECT_EQ(renderTestTickLock().mode, -1);
    EXPECT_EQ(renderTestTickLock().triggers, 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("D600: tick lock not converging: 300 consecutive same-sign saturated samples"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("lock off for 240 frames, then re-armed once"), std::string::npos);
    EXPECT_NE(log.find("D600: tick lock re-armed after 240-frame cooldown"), std::string::npos);
    EXPECT_NE(log.find("lock disabled for the session (second trigger)"), std::string::npos);
}

TEST_F(TickLock, ARunThatMovesThePhaseContinues) {
    testing::internal::CaptureStderr();
    frameAt(2500);
    // Saturated at -100 all along (phase 2,500 to 8,480: err 1,000 to 6,980) while the phase
    // moves 20 us a frame: 5,980 us in the run, so the lock is working.
    for (int i = 0; i < 300; i++) {
        frameAt(2500 + 20 * static_cast<u64>(i));
        EXPECT_EQ(g_tickNudgeUs.load(), -100) << i;
    }
    EXPECT_EQ(renderTestTickLock().mode, 1);
    EXPECT_EQ(renderTestTickLock().triggers, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("D600: tick lock saturated 300 samples, phase moved 5980 us vs -30000 us commanded"),
              std::string::npos)
        << log;
}

TEST(TickLockModes, DeterministicOrNoTickLockDisablesItAtFirstUse) {
    setenv("QF_NOTICKLOCK", "1", 1);
    renderTestTickLockReset();
    renderTestTickLockSample();
    EXPECT_EQ(renderTestTickLock().mode, -1);
    EXPECT_EQ(portTickOwnsPresentationCadence(), 0);
    unsetenv("QF_NOTICKLOCK");
}

// ---- frame pacing ------------------------------------------------------------------------------

std::vector<u64> s_sleeps;
void paceSleep(u64 us) {
    s_sleeps.push_back(us);
    s_now += us;
}

TEST(FramePacing, WaitsForTheTicksLessHalfATickAndAtMostSix) {
    kernelTestSetClock(fakeNow, fakeWait);
    renderTestSetPaceSleep(paceSleep);
    // A tick is 775,875 counts (46.5525 a microsecond): 6 ticks less half a tick are
    // 4,267,313 counts, about 91.7 ms.
    for (int frames : {6, 9}) {
        s_sleeps.clear();
        const u32 since = osGetCount();
        portPaceFrameTicks(since, frames);
        const u32 elapsed = osGetCount() - since;
        EXPECT_GE(elapsed, 4267313u) << frames;
        EXPECT_LT(elapsed, 4267313u + 200u * 47u) << frames;
        ASSERT_FALSE(s_sleeps.empty());
        // Far from the deadline it sleeps in one long step, 1 ms short.
        EXPECT_EQ(s_sleeps[0], 4267313ull * 10000 / 465525 - 1000) << frames;
        EXPECT_EQ(s_sleeps.back(), 200u);
    }
    s_sleeps.clear();
    const u32 since = osGetCount();
    portPaceFrameTicks(since, 0);
    EXPECT_TRUE(s_sleeps.empty()) << "0 frames returns at once";
    renderTestSetPaceSleep(nullptr);
    kernelTestSetClock(nullptr, nullptr);
}

} // namespace
