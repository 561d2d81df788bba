// Clocks and sleep. Only lower bounds on time: a loaded machine may always sleep longer.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "base/system.h"

namespace {

// The same steady clock in whole microseconds, used to bracket the clock under test. Comparing
// absolute values works only because both count from the same starting point.
u64 steadyMicros() {
    using namespace std::chrono;
    return static_cast<u64>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

TEST(SystemClock, MicrosecondsComeFromTheMonotonicClock) {
    u64 last = 0;
    for (int i = 0; i < 1000; i++) {
        u64 before = steadyMicros();
        u64 us = sysGetMicroseconds();
        u64 after = steadyMicros();
        EXPECT_GE(us, before);
        EXPECT_LE(us, after);
        EXPECT_GE(us, last);
        last = us;
    }
}

// Reading the time before and after allows for a second that ticks over between the calls.
TEST(SystemClock, TimeIsWallClockSeconds) {
    time_t before = time(nullptr);
    s64 now = sysGetTime();
    time_t after = time(nullptr);
    EXPECT_GE(now, static_cast<s64>(before));
    EXPECT_LE(now, static_cast<s64>(after));
}

// Requests are microseconds. 1001 must take at least 2000 and 2500 at least 3000, while 15000 is
// already whole. Even a request of 0 sleeps for at least one millisecond.
TEST(SystemClock, SleepRoundsUpToWholeMilliseconds) {
    const struct {
        u64 request;
        u64 atLeast;
    } cases[] = {
        {0, 1000}, {1, 1000}, {999, 1000}, {1000, 1000}, {1001, 2000}, {2500, 3000}, {15000, 15000},
    };
    sysTimerReassert();
    for (const auto& c : cases) {
        u64 start = sysGetMicroseconds();
        sysSleep(c.request);
        EXPECT_GE(sysGetMicroseconds() - start, c.atLeast) << "sysSleep(" << c.request << ")";
    }
}

} // namespace
