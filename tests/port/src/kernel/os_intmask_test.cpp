// The console interrupt mask as a process-wide recursive lock. The clock is fake and frozen
// unless a test moves it, so the 2-second take-over never happens by accident.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "fixtures.h"
#include "wait.h"

using tst::waitFor;

namespace {


class IntMask : public testing::Test {
  protected:
    void SetUp() override { static tst::FakeClock clock(1000000); }
};

TEST_F(IntMask, MasksReturnTheConsoleValues) {
    const struct {
        OSIntMask in;
        OSIntMask out;
    } cases[] = {
        {OS_IM_NONE, OS_IM_ALL},
        {OS_IM_NONE, OS_IM_ALL},
        {OS_IM_ALL, OS_IM_NONE},
        {OS_IM_ALL, OS_IM_NONE},
        {OS_IM_ALL, OS_IM_NONE}, // leaving when not holding: no effect
        {0, 0},
        {2, 2},
        {0x3FFF00, 0x3FFF00},
        {0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osSetIntMask(c.in), c.out) << std::hex << c.in;
    }
    // Balanced: another thread gets in at once.
    std::thread([] {
        EXPECT_EQ(osSetIntMask(OS_IM_NONE), OS_IM_ALL);
        osSetIntMask(OS_IM_ALL);
    }).join();
}

TEST_F(IntMask, NestedEntriesHoldTheLockUntilTheLastLeave) {
    osSetIntMask(OS_IM_NONE);
    osSetIntMask(OS_IM_NONE);
    std::atomic<int> inside{0};
    std::thread other([&] {
        osSetIntMask(OS_IM_NONE);
        inside.store(1);
        osSetIntMask(OS_IM_ALL);
    });
    ASSERT_TRUE(waitFor([] { return kernelTestIntMaskWaiters() == 1; }));
    osSetIntMask(OS_IM_ALL);
    // Still held at depth 1: the waiter keeps waiting through its timed waits.
    const int rounds = kernelTestIntMaskWaitRounds();
    kernelTestIntMaskWake();
    ASSERT_TRUE(waitFor([&] { return kernelTestIntMaskWaitRounds() > rounds; }));
    EXPECT_EQ(inside.load(), 0);
    EXPECT_EQ(kernelTestIntMaskWaiters(), 1);
    osSetIntMask(OS_IM_ALL);
    other.join();
    EXPECT_EQ(inside.load(), 1);
}

TEST_F(IntMask, AWaiterTakesAStuckLockOverAfterTwoSeconds) {
    std::atomic<u32> ownerTid{0};
    std::thread owner([&] {
        osSetIntMask(OS_IM_NONE);
        ownerTid.store(static_cast<u32>(gettid()));
    });
    owner.join(); // ended without leaving, and it was no console thread
    testing::internal::CaptureStderr();
    std::atomic<int> inside{0};
    std::thread waiter([&] {
        osSetIntMask(OS_IM_NONE);
        inside.store(1);
        osSetIntMask(OS_IM_ALL);
    });
    ASSERT_TRUE(waitFor([] { return kernelTestIntMaskWaiters() == 1; }));
    const struct {
        u64 advanceUs;
        bool takesOver;
    } steps[] = {{1000000, false}, {999999, false}, {1, true}};
    for (const auto& s : steps) {
        tst::FakeClock::advance(s.advanceUs);
        const int rounds = kernelTestIntMaskWaitRounds();
        kernelTestIntMaskWake();
        if (s.takesOver) {
            waiter.join();
        } else {
            ASSERT_TRUE(waitFor([&] { return kernelTestIntMaskWaitRounds() > rounds; }));
        }
        EXPECT_EQ(inside.load(), s.takesOver ? 1 : 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string want = "[ERROR] D152: osSetIntMask lock stuck >2s -- stealing from owner=" +
                             std::to_string(ownerTid.load()) + " depth=1 (this caller=0x";
    EXPECT_EQ(err.rfind(want, 0), 0u) << err;
    EXPECT_NE(err.find("). A prior OS_IM_NONE was never restored; find that call site.\n"), std::string::npos)
        << err;
    // The lock became the waiter's own: its leave released it, so this enters at once.
    EXPECT_EQ(osSetIntMask(OS_IM_NONE), OS_IM_ALL);
    osSetIntMask(OS_IM_ALL);
}

std::atomic<u32> s_orphanTid{0};

void enterTwiceAndReturn(void*) {
    osSetIntMask(OS_IM_NONE);
    osSetIntMask(OS_IM_NONE);
    s_orphanTid.store(static_cast<u32>(gettid()));
}

TEST_F(IntMask, AConsoleThreadThatEndsInsideReleasesIt) {
    static OSThread t;
    testing::internal::CaptureStderr();
    osCreateThread(&t, 3, enterTwiceAndReturn, nullptr, nullptr, 10);
    osStartThread(&t);
    ASSERT_TRUE(waitFor([] { return s_orphanTid.load() != 0; }));
    // Frozen clock: no take-over; this returns only once the ending thread released it.
    EXPECT_EQ(osSetIntMask(OS_IM_NONE), OS_IM_ALL);
    osSetIntMask(OS_IM_ALL);
    ASSERT_TRUE(waitFor([] {
        u32 tid = 0;
        int started = 0;
        int exited = 0;
        return kernelTestThreadState(&t, &tid, &started, &exited) && exited;
    }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[ERROR] D152: thread " + std::to_string(s_orphanTid.load()) +
                       " exited still holding osSetIntMask section (depth=2) -- releasing the orphan. An "
                       "OS_IM_NONE on this thread's path was never restored.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("stealing"), std::string::npos) << err;
}

} // namespace
