// The retrace tick, console timers and clocks, driven by a fake clock: every wait of the
// tick thread advances the clock instead of sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "fixtures.h"
#include "wait.h"

namespace {

// Runs the tick code by hand on a fake clock and checks exact times, message counts and log text.
// A test calls useFakeClock first, then creates its queue and attaches it to the retrace or a
// timer; each kernelTestTickOnce makes one pass, whose wait moves the clock to the next retrace or
// timer due. Results are read from the queue and from the shared g_ tick variables, which also
// steer the following pass. Environment settings have to be in place before the kernel is set up,
// as the speed is read once in a process. Later tests cover game time at changed speeds and the
// mode in which frames move the counter.
constexpr u64 kStartUs = 5000000;

OSMesg M(uintptr_t v) {
    return reinterpret_cast<OSMesg>(v);
}

// Empties the queue without blocking and returns how many messages it held; the messages
// themselves are thrown away.
int drain(OSMesgQueue* mq) {
    int n = 0;
    while (osRecvMesg(mq, nullptr, OS_MESG_NOBLOCK) == 0) {
        n++;
    }
    return n;
}

// The clock is static so that it stays installed after this returns. A second call in the same
// process would therefore not set it back to kStartUs.
void useFakeClock() {
    static tst::FakeClock clock(kStartUs);
    kernelTestInitNoTick();
}

// Runs the first tick so that the due times are set, and leaves the clock at that retrace.
void firstTick() {
    kernelTestTickOnce();
}

OSMesgQueue s_viQ;
OSMesg s_viBuf[8];
// With 64 slots the queue can take the largest burst expected below, 32 fires in one pass, so a
// full queue never hides a fire from the count.
OSMesgQueue s_timerQ;
OSMesg s_timerBuf[64];

TEST(RetraceTick, PostsTheRetraceEveryIntervalSleepingInShortSlices) {
    useFakeClock();
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, M(666), 1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
    for (int i = 1; i <= 4; ++i) {
        kernelTestTickOnce();
        EXPECT_EQ(tst::FakeClock::now(), kStartUs + 16666u * i);
        EXPECT_EQ(g_lastViUs.load(), kStartUs + 16666u * i);
        // The due time for the next pass is already published. After the first pass the clock
        // reads 5,016,666 and the next retrace is due at 5,033,332.
        EXPECT_EQ(g_nextTickUs.load(), kStartUs + 16666u * (i + 1));
        OSMesg m = nullptr;
        EXPECT_EQ(osRecvMesg(&s_viQ, &m, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(m, M(666));
        EXPECT_EQ(s_viQ.validCount, 0) << "one message each retrace";
    }
    // A period of 16,666 us in slices of at most 4,000 us takes at least five waits.
    EXPECT_LE(tst::FakeClock::longestWait(), 4000u);
}

TEST(RetraceTick, SkipsTheRetraceWhenFewerThanThreeSlotsAreFree) {
    useFakeClock();
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, M(666), 1);
    const struct {
        int held;
        bool posted;
    } cases[] = {{0, true}, {4, true}, {5, true}, {6, false}, {7, false}, {8, false}};
    // The queue has 8 slots. Holding 5 leaves 3 free, so the retrace is posted and the count
    // becomes 6; holding 6 leaves 2, so it is skipped and the count stays 6.
    for (const auto& c : cases) {
        SCOPED_TRACE("holding " + std::to_string(c.held));
        drain(&s_viQ);
        for (int i = 0; i < c.held; ++i) {
            ASSERT_EQ(osSendMesg(&s_viQ, M(1), OS_MESG_NOBLOCK), 0);
        }
        kernelTestTickOnce();
        EXPECT_EQ(s_viQ.validCount, c.held + (c.posted ? 1 : 0));
    }
}

TEST(RetraceTick, AfterAStallOneRetraceFollowsThenTheNormalPeriod) {
    useFakeClock();
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, M(666), 1);
    firstTick();
    drain(&s_viQ);
    tst::FakeClock::advance(1000000); // the process was stopped for a second
    const u64 resumed = tst::FakeClock::now();
    // The next retrace was due 16,666 us after the first, so it is now 983,334 us late. About
    // sixty periods have gone by, yet one message is posted and the schedule starts afresh from
    // the present time.
    kernelTestTickOnce();
    EXPECT_EQ(tst::FakeClock::now(), resumed) << "the overdue retrace comes at once";
    EXPECT_EQ(drain(&s_viQ), 1) << "missed retraces are not caught up";
    EXPECT_EQ(g_nextTickUs.load(), resumed + 16666);
    kernelTestTickOnce();
    EXPECT_EQ(tst::FakeClock::now(), resumed + 16666);
    EXPECT_EQ(drain(&s_viQ), 1);
}

TEST(RetraceTick, IntervalAndNudgeSteerTheNextDueTime) {
    useFakeClock();
    const struct {
        u32 interval;
        s64 nudge;
        s64 expectAfterDue; // next due time less this retrace's due time
    } cases[] = {
        {16666, 0, 16666}, {16666, -100, 16566}, {16666, 150, 16816},
        {16000, 0, 16000}, {16683, -40, 16643},  {16666, -20000, 16666}, // past: now + interval
    };
    firstTick();
    for (const auto& c : cases) {
        SCOPED_TRACE("interval " + std::to_string(c.interval) + " nudge " + std::to_string(c.nudge));
        g_tickIntervalUs.store(c.interval);
        g_tickNudgeUs.store(c.nudge);
        // This pass serves the retrace that was scheduled before the two stores; the new interval
        // and nudge shape the one after it. For 16,683 and -40 that is 16,643 us later. A nudge of
        // -20,000 would put it 3,334 us in the past, so the nudge is dropped and the plain
        // interval is used.
        kernelTestTickOnce();
        const u64 due = g_lastViUs.load();
        EXPECT_EQ(tst::FakeClock::now(), due);
        EXPECT_EQ(static_cast<s64>(g_nextTickUs.load() - due), c.expectAfterDue);
        EXPECT_EQ(g_tickNudgeUs.load(), 0) << "the nudge is used once";
    }
}

TEST(ConsoleTimer, APeriodicTimerCatchesUpTheFiresItMissed) {
    useFakeClock();
    osCreateMesgQueue(&s_timerQ, s_timerBuf, 64);
    firstTick();
    const u64 countsPerMs = osClockRate / 1000;
    const struct {
        u64 delayMs;
        int fires;
        // After 99 ms the timer is 1 ms short, so the first pass sends nothing and the second
        // wakes for it. After 350 ms the fires for 100, 200 and 300 ms come together, and the one
        // for 400 ms lies beyond the next retrace. After 5,000 ms 50 are due, but a pass sends at
        // most 32.
        int firesNextPass; // the pass after waits for the next retrace or timer
    } cases[] = {{99, 0, 1}, {100, 1, 0}, {350, 3, 0}, {1000, 10, 0}, {5000, 32, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("service delayed by " + std::to_string(c.delayMs) + " ms");
        static OSTimer timer;
        ASSERT_EQ(osSetTimer(&timer, 100 * countsPerMs, 100 * countsPerMs, &s_timerQ, M(5)), 0);
        tst::FakeClock::advance(c.delayMs * 1000);
        kernelTestTickOnce();
        EXPECT_EQ(drain(&s_timerQ), c.fires);
        // Periods beyond the pass limit are skipped, not owed.
        kernelTestTickOnce();
        EXPECT_EQ(drain(&s_timerQ), c.firesNextPass);
        // A periodic timer is still armed after firing, so the stop succeeds; the next case then
        // starts from a timer that is no longer running.
        EXPECT_EQ(osStopTimer(&timer), 0);
    }
}

TEST(ConsoleTimer, AOneShotTimerFiresOnceAtItsCountdown) {
    useFakeClock();
    osCreateMesgQueue(&s_timerQ, s_timerBuf, 64);
    firstTick();
    static OSTimer timer;
    testing::internal::CaptureStderr();
    ASSERT_EQ(osSetTimer(&timer, osClockRate, 0, &s_timerQ, M(77)), 0); // one second
    EXPECT_EQ(timer.value, osClockRate);
    EXPECT_EQ(timer.interval, 0u);
    EXPECT_EQ(timer.mq, &s_timerQ);
    const u64 setAt = tst::FakeClock::now();
    // One microsecond before the countdown ends. The retrace is long overdue by now, so the pass
    // below does not wait and the clock stays short of the timer.
    tst::FakeClock::set(setAt + 999999);
    kernelTestTickOnce();
    EXPECT_EQ(drain(&s_timerQ), 0);
    while (tst::FakeClock::now() < setAt + 1000000) {
        kernelTestTickOnce(); // wakes for the timer even between retraces
    }
    EXPECT_EQ(tst::FakeClock::now(), setAt + 1000000);
    OSMesg m = nullptr;
    EXPECT_EQ(osRecvMesg(&s_timerQ, &m, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(m, M(77));
    // An interval of 0 means no repeat: five more seconds bring no second message.
    tst::FakeClock::advance(5000000);
    kernelTestTickOnce();
    EXPECT_EQ(drain(&s_timerQ), 0);
    EXPECT_EQ(osStopTimer(&timer), -1) << "a fired one-shot timer is no longer armed";
    const std::string err = testing::internal::GetCapturedStderr();
    char set[96];
    char fire[96];
    // The log gives the countdown in microseconds although the timer was set in counts, so
    // osClockRate counts must read as 1,000,000. The pointers go through the same %p formatting,
    // whose form depends on the C library.
    snprintf(set, sizeof set, "[NOTE ] timer set: t=%p start=1000000us period=0us mq=%p\n",
             static_cast<void*>(&timer), static_cast<void*>(&s_timerQ));
    snprintf(fire, sizeof fire, "[NOTE ] timer fire: t=%p mq=%p\n", static_cast<void*>(&timer),
             static_cast<void*>(&s_timerQ));
    EXPECT_NE(err.find(set), std::string::npos) << err;
    EXPECT_NE(err.find(fire), std::string::npos) << err;
}

TEST(ConsoleTimer, EightTimersFillTheTable) {
    useFakeClock();
    osCreateMesgQueue(&s_timerQ, s_timerBuf, 64);
    static OSTimer timers[9];
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(osSetTimer(&timers[i], osClockRate, osClockRate, &s_timerQ, M(i)), 0);
    }
    EXPECT_EQ(osSetTimer(&timers[8], osClockRate, 0, &s_timerQ, M(8)), -1);
    // The table is full at this point, so this succeeds only because an armed timer is found and
    // reused before a free slot is needed.
    EXPECT_EQ(osSetTimer(&timers[3], osClockRate / 2, 0, &s_timerQ, M(3)), 0) << "re-arming keeps its slot";
    // The ninth timer was refused and so has nothing to stop. The first stop of timers[5] frees a
    // slot, the second finds it unarmed, and that free slot is what lets the ninth timer in below.
    EXPECT_EQ(osStopTimer(&timers[8]), -1);
    EXPECT_EQ(osStopTimer(&timers[5]), 0);
    EXPECT_EQ(osStopTimer(&timers[5]), -1);
    EXPECT_EQ(osSetTimer(&timers[8], osClockRate, 0, &s_timerQ, M(8)), 0);
}

TEST(ConsoleClock, CountAndTimeFollowTheGameClock) {
    useFakeClock();
    const struct {
        u64 us;
        u32 count;
    } cases[] = {
        {0, 0}, {10000, 465525}, {1000000, 46552500}, {100000000, 360282704}, // 4,655,250,000 wraps at 2^32
    };
    for (const auto& c : cases) {
        // Time is read in microseconds, while the count runs at 46.5525 for each microsecond and
        // keeps 32 bits. At 100,000,000 us that is 4,655,250,000 less 4,294,967,296, which leaves
        // 360,282,704.
        tst::FakeClock::set(c.us);
        EXPECT_EQ(osGetTime(), c.us);
        EXPECT_EQ(osGetCount(), c.count) << c.us << " us";
    }
}

TEST(ConsoleClock, ReplaySpeedRunsTheClockAndTheRetraceFasterUntilItsEndFrame) {
    // The value holds a speed and an end frame: four times real time until 600 frames have been
    // rendered.
    setenv("QF_REPLAYSPEED", "4,600", 1);
    useFakeClock();
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, M(666), 1);
    testing::internal::CaptureStderr();
    const u64 t0 = tst::FakeClock::now();
    EXPECT_EQ(portGameUs(), t0);
    tst::FakeClock::advance(1000);
    EXPECT_EQ(portGameUs(), t0 + 4000);
    firstTick();
    const u64 due1 = g_lastViUs.load();
    kernelTestTickOnce();
    // The faster clock shortens the period in real time, by integer division: 16,666 / 4 gives
    // 4,166 us.
    EXPECT_EQ(g_lastViUs.load() - due1, 16666u / 4);

    g_framesRendered.store(600);
    // Game time read right after the end frame is reached becomes the new starting point: time
    // gained so far is kept, and from here it grows at the real rate.
    const u64 game = portGameUs();
    tst::FakeClock::advance(1000);
    EXPECT_EQ(portGameUs(), game + 1000) << "back to real time, without a jump";
    const u64 due2 = g_lastViUs.load();
    kernelTestTickOnce();
    kernelTestTickOnce();
    // The first of these two retraces was scheduled while the fast speed still applied, so it
    // comes after 4,166 us. The second uses the full period, which makes 20,832 us in all.
    EXPECT_EQ(g_lastViUs.load() - due2, 16666u / 4 + 16666u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[NOTE ] D1196 fast-forward x4.0 until frame 600\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[NOTE ] D1196 fast-forward ends at frame 600\n"), std::string::npos) << err;
}

TEST(ConsoleClock, ReplaySpeedBelowOneIsRealTime) {
    setenv("QF_REPLAYSPEED", "0.5,100", 1);
    useFakeClock();
    testing::internal::CaptureStderr();
    const u64 t0 = portGameUs();
    tst::FakeClock::advance(1000);
    EXPECT_EQ(portGameUs(), t0 + 1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A speed the microsecond clock cannot carry: with a 16,666 us retrace, anything above x16,666
// would make the period shorter than a microsecond (truncated to 0), and 1e18 carries the
// clock past 2^64 within 18 us. Each case runs in its own process, as the speed is read once.
struct ReplaySpeedCase {
    const char* name;
    const char* value;
    u64 gameUsPerMs;  // game microseconds a real millisecond moves the clock
    u64 retraceUs;    // the period from one retrace to the next
    u64 lockedUs;     // the same with the tick locked to a display just under its nominal length
    // Looked up as a part of the log, so a case may give just the piece that identifies its
    // message.
    const char* line; // what the log says of it
};

class ReplaySpeedEdge : public testing::TestWithParam<ReplaySpeedCase> {};

TEST_P(ReplaySpeedEdge, RunsOrIsRefusedWithALine) {
    const ReplaySpeedCase& c = GetParam();
    setenv("QF_REPLAYSPEED", c.value, 1);
    useFakeClock();
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, M(666), 1);
    testing::internal::CaptureStderr();
    const u64 t0 = portGameUs();
    tst::FakeClock::advance(1000);
    EXPECT_EQ(portGameUs() - t0, c.gameUsPerMs);
    firstTick();
    const u64 due = g_lastViUs.load();
    kernelTestTickOnce();
    EXPECT_EQ(g_lastViUs.load() - due, c.retraceUs);
    // The pass that follows still serves a retrace scheduled with the old interval. That is why
    // one tick is run before the distance between two retraces is measured.
    g_tickIntervalUs.store(16500);
    kernelTestTickOnce();
    const u64 due2 = g_lastViUs.load();
    kernelTestTickOnce();
    EXPECT_EQ(g_lastViUs.load() - due2, c.lockedUs);
    g_tickIntervalUs.store(16666);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    // Written out in plain decimals, 1e300 alone would take 301 digits.
    EXPECT_LT(err.size(), 400u) << "the speed is not printed digit by digit";
}

constexpr const char* kRefusedTail =
    "is not a finite speed of at most x16666 (one retrace a microsecond); the game clock runs at real time\n";

// At 16,666 the period is exactly 1 us; with the shorter interval, 16,500 / 16,666 would truncate
// to 0, and the expected 1 shows that it is held at a minimum. At 16,667 even the nominal period
// would truncate to 0, so the speed is refused. The first field becomes part of the test's name,
// so it must be unique and hold no punctuation.
INSTANTIATE_TEST_SUITE_P(
    ConsoleClock, ReplaySpeedEdge,
    testing::Values(
        ReplaySpeedCase{"Infinite", "inf", 1000, 16666, 16500, kRefusedTail},
        ReplaySpeedCase{
            "InfiniteWithEndFrame", "inf,600", 1000, 16666, 16500,
            "[WARN ] D1196 fast-forward refused: QF_REPLAYSPEED \"inf,600\" is not a finite speed"},
        ReplaySpeedCase{"NotANumber", "nan", 1000, 16666, 16500, kRefusedTail},
        ReplaySpeedCase{"Huge", "1e300", 1000, 16666, 16500,
                        "QF_REPLAYSPEED \"1e300\" is not a finite speed"},
        ReplaySpeedCase{"PastTheClock", "1e18", 1000, 16666, 16500,
                        "QF_REPLAYSPEED \"1e18\" is not a finite speed"},
        ReplaySpeedCase{"JustPastOneRetraceAMicrosecond", "16667", 1000, 16666, 16500,
                        "QF_REPLAYSPEED \"16667\" is not a finite speed"},
        ReplaySpeedCase{"OneRetraceAMicrosecond", "16666", 16666000, 1, 1,
                        "D1196 fast-forward x16666.0 until frame"}),
    [](const testing::TestParamInfo<ReplaySpeedCase>& info) { return std::string(info.param.name); });

// Text after the last newline is dropped, and empty input gives no lines; "a\nb\n" gives "a" and
// "b".
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t eol; (eol = s.find('\n', at)) != std::string::npos; at = eol + 1) {
        out.push_back(s.substr(at, eol - at));
    }
    return out;
}

TEST(DeterministicMode, RetracesAreMadeOnRequestAndOnlyFramesMoveTheCounter) {
    setenv("QF_DETERM", "1", 1);
    setenv("QF_DETERM_TRACE", "1", 1);
    // Capturing starts before the set-up so that the mode's opening lines, the announcement and
    // the seed, are caught whenever they are printed.
    testing::internal::CaptureStderr();
    useFakeClock();
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, M(666), 1);
    // One frame's worth of counts: 46,552,500 a second, as tested above, divided by 60. The
    // counter starts at one quantum, not at zero.
    constexpr u32 q = 775875;
    EXPECT_EQ(osGetCount(), q);
    EXPECT_EQ(portDetermEnabled(), 1);

    // The tick thread posts nothing in this mode; it only waits a tick.
    const u64 before = tst::FakeClock::now();
    kernelTestTickOnce();
    EXPECT_EQ(tst::FakeClock::now(), before + 16666);
    EXPECT_EQ(s_viQ.validCount, 0);
    // A receive that does not block finds nothing and asks for nothing, unlike the blocking one
    // used further down.
    EXPECT_EQ(osRecvMesg(&s_viQ, nullptr, OS_MESG_NOBLOCK), -1);

    // A request posts one while three slots or more are free: a receiver that far behind has
    // enough.
    for (int i = 0; i < 10; i++) {
        portDetermRetraceRequest();
    }
    // The free slots seen by the requests run 8, 7, 6, 5, 4, 3, and each of those posts; with 2
    // left the remaining four requests do nothing.
    EXPECT_EQ(s_viQ.validCount, 6);
    // The queue must be empty before the steps below, which take fewer than 8 free slots as the
    // sign of a new retrace.
    while (osRecvMesg(&s_viQ, nullptr, OS_MESG_NOBLOCK) == 0) {
    }

    // A thread about to wait on another queue asks for one. However many retraces come between
    // two frames, the count stays; each frame moves it by the ticks it covers (a delay below
    // one counts as one).
    const struct {
        int retraces;
        s32 frameTicks;
        u32 count;
    } steps[] = {
        {1, 1, 2 * q},
        {7, 1, 3 * q},
        {0, 3, 6 * q},
        {2, 0, 7 * q},
    };
    // The counter goes from 1 to 2, 3, 6 and 7 quanta. The last step covers 0 ticks and still adds
    // one.
    for (const auto& s : steps) {
        const u32 start = osGetCount();
        for (int i = 0; i < s.retraces; ++i) {
            static OSMesgQueue waitQ;
            static OSMesg waitBuf[1];
            // Making the queue anew is possible because the waiter of the round before has been
            // joined and no thread is using it.
            osCreateMesgQueue(&waitQ, waitBuf, 1);
            std::thread waiter([] { osRecvMesg(&waitQ, nullptr, OS_MESG_BLOCK); });
            if (!tst::waitFor([] { return portQueueFreeSlots(&s_viQ) < 8; })) { // read under its lock
                // The waiter has to be released and joined before FAIL leaves the function:
                // destroying a std::thread that is still joinable ends the process.
                osSendMesg(&waitQ, M(1), OS_MESG_BLOCK);
                waiter.join();
                FAIL() << "no retrace asked for";
            }
            OSMesg m = nullptr;
            EXPECT_EQ(osRecvMesg(&s_viQ, &m, OS_MESG_BLOCK), 0);
            EXPECT_EQ(m, M(666));
            EXPECT_EQ(s_viQ.validCount, 0);
            // Lets the waiter go, and the join makes sure it cannot ask for another retrace while
            // the count is being checked.
            osSendMesg(&waitQ, M(1), OS_MESG_BLOCK);
            waiter.join();
        }
        EXPECT_EQ(osGetCount(), start);
        portDetermFrameAdvance(s.frameTicks);
        EXPECT_EQ(osGetCount(), s.count);
    }
    // The waiters' first blocks are noted too; they are not the counter's lines.
    std::string err;
    // Those notes carry a queue address and depend on the waiters, so they are filtered out to
    // allow an exact comparison of the rest.
    for (const std::string& line : splitLines(testing::internal::GetCapturedStderr())) {
        if (line.find("first block on mq=") == std::string::npos) {
            err += line + "\n";
        }
    }
    EXPECT_EQ(
        err, "[NOTE ] QF_DETERM=1: fixed-tick deterministic mode (test-only, quantum=775875) -- osGetCount() "
             "is now frame-locked, not wall-clock\n"
             "[NOTE ] DETERMTRACE seq=0 ticks=775875 event=seed\n"
             "[NOTE ] DETERMTRACE seq=1 ticks=1551750 event=advance frameTicks=1\n"
             "[NOTE ] DETERMTRACE seq=2 ticks=2327625 event=advance frameTicks=1\n"
             "[NOTE ] DETERMTRACE seq=3 ticks=4655250 event=advance frameTicks=3\n"
             "[NOTE ] DETERMTRACE seq=4 ticks=5431125 event=advance frameTicks=1\n");
}

} // namespace
