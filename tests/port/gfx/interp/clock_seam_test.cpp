// The presentation's waits on a fake clock: they sleep to a moment and spin only the last
// stretch before it, and that stretch follows how late the sleeps wake.
#include "gfx/interp/clock_seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_clock.h"

namespace {

// Still unless the wait sleeps (to the moment asked for, `late` after it) or spins (1 us).
struct Fake {
    s64 now = 5'000'000;
    s64 late = 0;
    s64 spins = 0;
    std::vector<s64> sleeps; // moments asked for
};
Fake f;

s64 fakeNow() {
    return f.now;
}
void fakeSleepUntil(s64 due) {
    f.sleeps.push_back(due);
    f.now = std::max(f.now, due) + f.late;
}
void fakeRelax() {
    f.spins++;
    f.now++;
}

class ClockSeam : public testing::Test {
  protected:
    void SetUp() override {
        f = Fake{};
        const InterpClock c = {fakeNow,       fakeSleepUntil, fakeRelax, ifc::fakeRefreshNone,
                               ifc::fakeScan, ifc::fakeSwap};
        interpSetClock(&c);
    }
    void TearDown() override { interpSetClock(nullptr); }
};

// A wait 10 ms ahead sleeps once, to 250 us before its moment (the first stretch: 2 x 100 + 50),
// and spins the rest; it ends on its moment.
TEST_F(ClockSeam, AWaitSleepsOnceAndSpinsOnlyItsLastStretch) {
    const s64 due = f.now + 10000;
    EXPECT_EQ(interpWaitUntil(due, nullptr, nullptr), 1);
    EXPECT_EQ(f.sleeps, (std::vector<s64>{due - 250}));
    EXPECT_EQ(f.spins, 250);
    EXPECT_EQ(f.now, due);
    EXPECT_EQ(interpWaitUntil(due - 5, nullptr, nullptr), 1) << "a moment gone: no wait";
    EXPECT_EQ(f.sleeps.size(), 1u);
}

// Sleeps that wake L us late, many waits long: the stretch settles at 2 L + 50 within its bounds
// of 100 and 1,500 us (a wake-up later than 1,500 us counts as 1,500), and each wait spins only
// what of it the late wake-up left.
TEST_F(ClockSeam, TheStretchFollowsHowLateSleepsWake) {
    struct Case {
        s64 late, tail;
    };
    for (const Case c : {Case{0, 100}, Case{60, 170}, Case{400, 850}, Case{3000, 1500}}) {
        SetUp();
        f.late = c.late;
        for (int i = 0; i < 200; i++) {
            interpWaitUntil(f.now + 20000, nullptr, nullptr);
        }
        EXPECT_NEAR(interpSpinTailUs(), c.tail, 2) << c.late;
        f.spins = 0;
        const s64 due = f.now + 20000;
        interpWaitUntil(due, nullptr, nullptr);
        EXPECT_EQ(f.spins, std::max<s64>(interpSpinTailUs() - c.late, 0)) << c.late;
        EXPECT_EQ(f.now, std::max(due, due - interpSpinTailUs() + c.late)) << c.late;
    }
}

// A wait that a task may cut short sleeps in steps of at most 1 ms, asking before each.
int s_asked = 0;
int leaveAtFive(void*) {
    return ++s_asked >= 5 ? 1 : 0;
}
TEST_F(ClockSeam, AWaitThatMayBeCutShortSleepsInMillisecondSteps) {
    s_asked = 0;
    const s64 start = f.now;
    EXPECT_EQ(interpWaitUntil(start + 60000, leaveAtFive, nullptr), 0);
    EXPECT_EQ(f.sleeps, (std::vector<s64>{start + 1000, start + 2000, start + 3000, start + 4000}));
    EXPECT_EQ(f.spins, 0);
}

} // namespace
