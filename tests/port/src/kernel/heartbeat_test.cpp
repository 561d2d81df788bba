// The kernel watchdog: when it reports, what the report holds, and the cooperative stack dump
// of the console threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "fixtures.h"
#include "wait.h"

using tst::waitFor;

namespace {

// Drives the watchdog by hand on a fake clock with no tick thread: time moves only when a test
// advances it, and portHeartbeatCheck then compares it with the last frame and the last report.
// The first tests look only at whether a report appears; the last one starts real console threads
// and reads the whole report. Reports are limited per process and the first test uses them up, so
// each test relies on a fresh process.
constexpr u64 kStartUs = 100000000;


int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// Advances the clock and runs the check; returns whether it reported.
bool checkAfter(u64 advanceUs) {
    tst::FakeClock::advance(advanceUs);
    testing::internal::CaptureStderr();
    portHeartbeatCheck();
    // Exactly one headline counts as a report; two from a single check would make this false.
    return countOf(testing::internal::GetCapturedStderr(), "kernel heartbeat: no frame rendered") == 1;
}

class Heartbeat : public testing::Test {
  protected:
    void SetUp() override {
        // The clock must be in place before the kernel starts, since the start stamps its times
        // from it. Being static, it outlives the test body.
        static tst::FakeClock clock(kStartUs);
        kernelTestInitNoTick(); // last frame and last report: now
    }
};

TEST_F(Heartbeat, ReportsAStallOfMoreThanEightSecondsAtMostThreeTimes) {
    // In time since the start: reports at 8.000001 s and 13.000002 s, the second 5.000001 s after
    // the first. The frame comes before its step's advance, at 13.000002 s, so the third report at
    // 21.100003 s ends a stall of 8.100001 s.
    const struct {
        u64 advanceUs;
        bool frame; // a frame is rendered before the check
        bool reports;
    } steps[] = {
        {8000000, false, false},                          // exactly 8 s: not yet
        {1, false, true},        {4000000, false, false}, // reports stay more than 5 s apart
        {1000000, false, false}, {1, false, true},         {100000, true, false}, // a frame resets the stall
        {8000001, false, true},  {60000000, false, false}, // three reports in the life of the process
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        if (s.frame) {
            portFrameRendered();
        }
        EXPECT_EQ(checkAfter(s.advanceUs), s.reports);
    }
    EXPECT_EQ(g_framesRendered.load(), 1);
}

TEST_F(Heartbeat, ALoadHoldSuspendsTheWatchdogForUpTo120Seconds) {
    portHeartbeatLoadHold(1);
    EXPECT_FALSE(checkAfter(60000000));
    EXPECT_FALSE(checkAfter(59999999)); // 119.999999 s into the hold
    // Exactly 120 s into the hold, so the limit itself no longer counts as held.
    EXPECT_TRUE(checkAfter(1)) << "a hold that outlasts its limit no longer hides the stall";
}

TEST_F(Heartbeat, EndingALoadHoldCountsAsAFrame) {
    portHeartbeatLoadHold(1);
    tst::FakeClock::advance(30000000);
    portHeartbeatLoadHold(0);
    // The stall is counted from the end of the hold: 8 s, not the 38 s since the start.
    EXPECT_FALSE(checkAfter(8000000));
    EXPECT_TRUE(checkAfter(1));
}

TEST_F(Heartbeat, AFrameTimeInTheFutureIsNoStall) {
    tst::FakeClock::advance(20000000);
    // One microsecond ahead of the clock: an unsigned now - last would wrap to a huge stall. After
    // the advance of 9000002 us the stall is 9000001 us and is reported.
    g_lastFrameUs.store(tst::FakeClock::now() + 1);
    EXPECT_FALSE(checkAfter(0));
    EXPECT_TRUE(checkAfter(9000002));
}

// Nothing is ever sent here, so the blocked thread waits until the process ends; the queues are
// static to stay alive that long.
OSMesgQueue s_blockQ;
OSMesg s_blockBuf[4];
OSMesgQueue s_viQ;
OSMesg s_viBuf[8];
OSMesgQueue s_readyQ;
OSMesg s_readyBuf[4];

// Reports its host thread id, then blocks in a receive for ever.
__attribute__((noinline)) void blockedEntry(void*) {
    osSendMesg(&s_readyQ, reinterpret_cast<OSMesg>(static_cast<uintptr_t>(gettid())), OS_MESG_BLOCK);
    osRecvMesg(&s_blockQ, nullptr, OS_MESG_BLOCK);
    osSendMesg(&s_readyQ, nullptr, OS_MESG_BLOCK); // keeps the receive from being a tail call
}

void returningEntry(void*) {}

TEST_F(Heartbeat, TheReportListsThreadsAndQueuesAndDumpsTheRunningThreadsStacks) {
    osCreateMesgQueue(&s_blockQ, s_blockBuf, 4);
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osCreateMesgQueue(&s_readyQ, s_readyBuf, 4);
    osViSetEvent(&s_viQ, reinterpret_cast<OSMesg>(666), 1);
    // One message in eight slots, which the report shows as valid=1/8 first=0.
    osSendMesg(&s_viQ, nullptr, OS_MESG_NOBLOCK);

    static OSThread game;
    static OSThread done;
    static OSThread idle;
    osCreateThread(&game, 3, blockedEntry, nullptr, nullptr, 10);
    osCreateThread(&done, 0, returningEntry, nullptr, nullptr, 250);
    osCreateThread(&idle, 1, returningEntry, nullptr, nullptr, 0);
    osStartThread(&game);
    osStartThread(&idle);
    OSMesg tidMsg = nullptr;
    ASSERT_EQ(osRecvMesg(&s_readyQ, &tidMsg, OS_MESG_BLOCK), 0);
    const u32 gameTid = static_cast<u32>(reinterpret_cast<uintptr_t>(tidMsg));
    // The thread sends its id before it blocks, so receiving the id does not prove that it is
    // waiting yet. The dump must find it in the receive.
    ASSERT_TRUE(waitFor([] { return kernelTestQueueWaiters(&s_blockQ) == 1; }));
    // Once this thread has ended, the report shows exited=1 for it and has one running thread left
    // to dump.
    ASSERT_TRUE(waitFor([] {
        u32 tid = 0;
        int started = 0;
        int exited = 0;
        return kernelTestThreadState(&idle, &tid, &started, &exited) && exited;
    }));

    // 9000500 us is printed as 9000 ms; the fraction is cut off.
    tst::FakeClock::advance(9000500);
    testing::internal::CaptureStderr();
    portHeartbeatCheck();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("[ERROR] kernel heartbeat: no frame rendered for 9000 ms (frames=0); state:\n"),
              std::string::npos)
        << err;
    char line[256];
    snprintf(line, sizeof line, "[ERROR]   T0(id=3) os=%p entry_rel=0x", static_cast<void*>(&game));
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_NE(err.find(" started=1 exited=0\n"), std::string::npos) << err;
    // Created but never started: listed with started=0, in order of creation.
    snprintf(line, sizeof line, "[ERROR]   T1(id=0) os=%p entry_rel=0x", static_cast<void*>(&done));
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_NE(err.find(" started=0 exited=0\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" started=1 exited=1\n"), std::string::npos) << "the idle thread\n" << err;
    snprintf(line, sizeof line, "[ERROR]   mq=%p valid=1/8 first=0\n", static_cast<void*>(&s_viQ));
    EXPECT_NE(err.find(line), std::string::npos) << err;
    snprintf(line, sizeof line, "[ERROR]   viRetraceMQ=%p msg=666 tickInterval=16666 us\n",
             static_cast<void*>(&s_viQ));
    EXPECT_NE(err.find(line), std::string::npos) << err;

    // Only the running console thread is dumped, by its own signal handler.
    EXPECT_EQ(countOf(err, "  [thread "), 1) << err;
    EXPECT_NE(err.find("[ERROR]   [thread " + std::to_string(gameTid) + " 'mainThread']\n"),
              std::string::npos)
        << err;
    // Frame number, address and symbol; one digit is enough for at most eight frames.
    std::regex frameLine(R"(\[ERROR\]     #(\d) (0x[0-9a-f]+) (\S+)\n)");
    const uintptr_t entry = reinterpret_cast<uintptr_t>(&blockedEntry);
    bool sawEntry = false;
    int frames = 0;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), frameLine); it != std::sregex_iterator();
         ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), frames);
        const uintptr_t pc = std::stoull((*it)[2], nullptr, 16);
        // A return address lies past the first byte of the function; 1024 is a generous bound on
        // the size of blockedEntry.
        sawEntry = sawEntry || (pc > entry && pc < entry + 1024);
        frames++;
    }
    EXPECT_GE(frames, 2) << err;
    EXPECT_LE(frames, 8) << err;
    EXPECT_TRUE(sawEntry) << "the walk reaches the thread's entry function\n" << err;
}

} // namespace
