// Console threads as host threads.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "wait.h"
#include "kernel/threadprio.h"

using tst::waitFor;

namespace {

// Exercises the console thread calls against real host threads, then the priority switch that an
// environment variable turns on. Small entry functions report through s_reportQ, and some block on
// s_goQ, so a test body decides when a thread goes on and learns what it did from the messages and
// from exited(). A test that starts such an entry calls setUpQueues first, because the queues are
// shared and have no buffer until then. The tests count slots and host threads exactly, so they
// rely on starting with an empty thread table.
OSMesg M(uintptr_t v) {
    return reinterpret_cast<OSMesg>(v);
}

// A record the kernel does not know, such as a destroyed one, reads as not exited, because the
// lookup has to succeed before its exit flag counts.
bool exited(const OSThread* t) {
    u32 tid = 0;
    int started = 0;
    int ex = 0;
    return kernelTestThreadState(t, &tid, &started, &ex) && ex;
}

OSMesgQueue s_reportQ;
OSMesg s_reportBuf[16];
OSMesgQueue s_goQ;
OSMesg s_goBuf[4];

void reportTid(void*) {
    osSendMesg(&s_reportQ, M(static_cast<uintptr_t>(gettid())), OS_MESG_BLOCK);
}

// The receive keeps the entry from returning, which gives the test a window to see the thread
// runnable; the content of the go message is ignored.
void reportTidAndWait(void*) {
    osSendMesg(&s_reportQ, M(static_cast<uintptr_t>(gettid())), OS_MESG_BLOCK);
    osRecvMesg(&s_goQ, nullptr, OS_MESG_BLOCK);
}

void setUpQueues() {
    osCreateMesgQueue(&s_reportQ, s_reportBuf, 16);
    osCreateMesgQueue(&s_goQ, s_goBuf, 4);
}

TEST(OsThread, CreateRegistersAStoppedThread) {
    OSThread t = {};
    osCreateThread(&t, 3, reportTid, nullptr, nullptr, 10);
    EXPECT_EQ(t.id, 3);
    EXPECT_EQ(t.priority, 10);
    EXPECT_EQ(t.state, OS_STATE_STOPPED);
    EXPECT_EQ(osGetThreadPri(&t), 10);
    osSetThreadPri(&t, 30);
    EXPECT_EQ(osGetThreadPri(&t), 30);
    EXPECT_EQ(osGetThreadPri(nullptr), 0);
    osSetThreadPri(nullptr, 5); // ignored
    // Creating a thread only registers it: the host thread is not made before osStartThread.
    EXPECT_EQ(kernelTestHostThreadsCreated(), 0);
}

TEST(OsThread, StartRunsTheEntryOnceOnItsOwnHostThread) {
    setUpQueues();
    // Static, so that the captureless lambda below can name it and the host thread never refers to
    // a record that has gone out of scope.
    static OSThread t;
    osCreateThread(&t, 3, reportTidAndWait, nullptr, nullptr, 10);
    osStartThread(&t);
    osStartThread(&t);
    OSMesg tid = nullptr;
    ASSERT_EQ(osRecvMesg(&s_reportQ, &tid, OS_MESG_BLOCK), 0);
    EXPECT_NE(reinterpret_cast<uintptr_t>(tid), static_cast<uintptr_t>(gettid()));
    EXPECT_EQ(t.state, OS_STATE_RUNNABLE);
    EXPECT_FALSE(exited(&t));
    osSendMesg(&s_goQ, nullptr, OS_MESG_BLOCK);
    ASSERT_TRUE(waitFor([] { return exited(&t); }));
    EXPECT_EQ(t.state, OS_STATE_STOPPED) << "a returned entry leaves the thread stopped";
    osStartThread(&t);
    // The record was started three times: twice in a row at first and once after its entry had
    // returned. One host thread and no further report show that the extra starts did nothing.
    EXPECT_EQ(kernelTestHostThreadsCreated(), 1);
    EXPECT_EQ(s_reportQ.validCount, 0);
}

TEST(OsThread, TheIdleThreadParksWithoutRunningItsEntry) {
    setUpQueues();
    static OSThread idle;
    // Has id 0 but priority 250, and its entry does run, so id 0 alone does not make a thread the
    // idle one.
    static OSThread other;
    osCreateThread(&idle, 1, reportTid, nullptr, nullptr, 0);
    osStartThread(&idle);
    // Parking sets the exit flag although the entry never ran. The record itself stays runnable,
    // which the last check relies on, so the flag and the state must not be taken for the same
    // thing.
    ASSERT_TRUE(waitFor([] { return exited(&idle); }));
    u32 tid = 0;
    int started = 0;
    int ex = 0;
    ASSERT_TRUE(kernelTestThreadState(&idle, &tid, &started, &ex));
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(started, 1);
    // A later thread's report arrives first and alone: the idle entry did not run before it.
    osCreateThread(&other, 0, reportTid, nullptr, nullptr, 250);
    osStartThread(&other);
    OSMesg got = nullptr;
    ASSERT_EQ(osRecvMesg(&s_reportQ, &got, OS_MESG_BLOCK), 0);
    ASSERT_TRUE(waitFor([] { return exited(&other); }));
    EXPECT_EQ(s_reportQ.validCount, 0);
    EXPECT_EQ(idle.state, OS_STATE_RUNNABLE);
}

// Entry: report, wait for a go, then stop itself (by null or by its own record) and report
// again if the stop ever returned.
void stopSelf(void* arg) {
    OSThread* self = static_cast<OSThread*>(arg);
    osSendMesg(&s_reportQ, M(1), OS_MESG_BLOCK);
    OSMesg how = nullptr;
    osRecvMesg(&s_goQ, &how, OS_MESG_BLOCK);
    // Message 1 selects the null form and message 0 the thread's own record; the test sends its
    // loop index, so both forms are covered.
    osStopThread(how == M(1) ? nullptr : self);
    osSendMesg(&s_reportQ, M(2), OS_MESG_BLOCK);
}

TEST(OsThread, AThreadThatStopsItselfDoesNotReturnFromTheStop) {
    setUpQueues();
    static OSThread threads[2];
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how ? "osStopThread(NULL)" : "osStopThread(own record)");
        OSThread* t = &threads[how];
        osCreateThread(t, 3, stopSelf, t, nullptr, 10);
        osStartThread(t);
        OSMesg got = nullptr;
        ASSERT_EQ(osRecvMesg(&s_reportQ, &got, OS_MESG_BLOCK), 0);
        EXPECT_EQ(got, M(1));
        osSendMesg(&s_goQ, M(how), OS_MESG_BLOCK);
        ASSERT_TRUE(waitFor([&] { return exited(t); }));
        EXPECT_EQ(t->state, OS_STATE_STOPPED);
    }
    // The stopped threads never get to their second report; a thread started after them
    // reports alone.
    static OSThread later;
    osCreateThread(&later, 3, reportTid, nullptr, nullptr, 10);
    osStartThread(&later);
    OSMesg got = nullptr;
    ASSERT_EQ(osRecvMesg(&s_reportQ, &got, OS_MESG_BLOCK), 0);
    // A stop that returned would have queued message 2, which would turn up here or be left over
    // in the count checked below.
    EXPECT_NE(got, M(2));
    ASSERT_TRUE(waitFor([] { return exited(&later); }));
    EXPECT_EQ(s_reportQ.validCount, 0);
}

void echoOnce(void*) {
    OSMesg m = nullptr;
    osRecvMesg(&s_goQ, &m, OS_MESG_BLOCK);
    osSendMesg(&s_reportQ, m, OS_MESG_BLOCK);
}

TEST(OsThread, StoppingAnotherThreadOnlyMarksIt) {
    setUpQueues();
    static OSThread t;
    osCreateThread(&t, 2, echoOnce, nullptr, nullptr, 30);
    osStartThread(&t);
    osStopThread(&t);
    EXPECT_EQ(t.state, OS_STATE_STOPPED);
    // For a stop from outside, the flag means that the thread was marked, not that its host thread
    // has ended. Code that waits on exited() cannot conclude that the entry has finished running.
    EXPECT_TRUE(exited(&t));
    // The host thread is not suspended: it still answers.
    osSendMesg(&s_goQ, M(42), OS_MESG_BLOCK);
    OSMesg got = nullptr;
    ASSERT_EQ(osRecvMesg(&s_reportQ, &got, OS_MESG_BLOCK), 0);
    EXPECT_EQ(got, M(42));
}

TEST(OsThread, DestroyFreesTheSlot) {
    static OSThread threads[17];
    for (int i = 0; i < 16; ++i) {
        osCreateThread(&threads[i], 5, reportTid, nullptr, nullptr, 1);
    }
    // All 16 slots are taken here, so if creating a known record claimed a new slot, this call
    // would already be the fatal seventeenth.
    osCreateThread(&threads[3], 6, reportTid, nullptr, nullptr, 1); // again: keeps its slot
    osDestroyThread(&threads[7]);
    EXPECT_EQ(threads[7].id, 0);
    u32 tid;
    int started;
    int ex;
    EXPECT_FALSE(kernelTestThreadState(&threads[7], &tid, &started, &ex));
    // Fits only because destroying threads[7] gave its slot back; 15 records are registered before
    // this call.
    osCreateThread(&threads[16], 5, reportTid, nullptr, nullptr, 1);
    EXPECT_TRUE(kernelTestThreadState(&threads[16], &tid, &started, &ex));
}

TEST(OsThread, TheSeventeenthThreadIsFatal) {
    static OSThread threads[17];
    // The statement runs in a child process, so this process's table stays as it was. The marker
    // printed after the loop is part of the expected text, which ties the death to the seventeenth
    // create and not to an earlier one.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 16; ++i) {
                osCreateThread(&threads[i], 5, reportTid, nullptr, nullptr, 1);
            }
            fprintf(stderr, "16 threads registered\n");
            osCreateThread(&threads[16], 5, reportTid, nullptr, nullptr, 1);
        },
        "16 threads registered\n\\[FATAL\\] osCreateThread: out of port thread slots");
}

TEST(OsThread, YieldSleepsAboutAMillisecond) {
    const auto start = std::chrono::steady_clock::now();
    osYieldThread();
    // Just the lower bound is checked, since a busy host may wake the thread much later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(1000));
}

TEST(ThreadPriority, NothingChangesWithoutTheSwitch) {
    unsetenv("QF_THREADPRIO");
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // 99 lies outside the range of nice values, so a lambda that failed to store its result could
    // not pass for an unchanged priority.
    int nice = 99;
    testing::internal::CaptureStderr();
    std::thread([&] {
        sysThreadRaisePriority("main", 2);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(nice, before);
}

// Whether this process may lower a thread's nice value, asked of the system directly.
bool mayRaisePriority() {
    bool ok = false;
    // Linux keeps a nice value for each thread, so the attempt is made on a thread that ends at
    // once and the caller's own priority stays untouched.
    std::thread([&] { ok = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5) == 0; }).join();
    return ok;
}

TEST(ThreadPriority, TheSwitchRaisesTheCallingThreadOrSaysWhyNot) {
    setenv("QF_THREADPRIO", "1", 1);
    const bool allowed = mayRaisePriority();
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const struct {
        int level;
        const char* raised;
        int nice;
    } cases[] = {
        {0, "above normal", -5},
        {1, "above normal", -5},
        {2, "highest", -10},
        {7, "highest", -10},
    };
    // Levels 0 and 1 share one result, and 7 gives the same as 2, so higher levels are capped.
    // Each case needs a new thread: it inherits the unraised value of this one, while a reused
    // thread would carry over the raise of the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        int nice = 99;
        testing::internal::CaptureStderr();
        std::thread([&] {
            sysThreadRaisePriority("sched", c.level);
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        }).join();
        const std::string err = testing::internal::GetCapturedStderr();
        // When the raise is refused, the message is compared by its beginning alone, because the
        // error number that follows comes from the host.
        if (allowed) {
            EXPECT_EQ(err, std::string("[NOTE ] D959: sched thread priority ") + c.raised + "\n");
            EXPECT_EQ(nice, c.nice);
        } else {
            // Without the right to lower nice values the system refuses; the thread stays.
            EXPECT_EQ(err.rfind("[WARN ] D959: sched thread priority not raised (error ", 0), 0u) << err;
            EXPECT_EQ(nice, before);
        }
    }
}

} // namespace
