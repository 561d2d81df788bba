// Frame timing in the deterministic test mode: the frames move the fixed counter.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PR/os.h"
#include "game/main/frametiming.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"

namespace {

constexpr u32 kTick = 775875;

TEST(FrameTimingDeterm, EachFrameCoversItsDelayWithoutWaiting) {
    setenv("QF_DETERM", "1", 1);
    kernelTestInitNoTick();
    ASSERT_EQ(portDetermEnabled(), 1);
    store_osgetcount();
    const u32 start = osGetCount();
    currentFrameCounter = 0;
    // A delay of 3 makes a three-tick frame; the delay then returns to 1.
    const struct {
        s32 delay;
        s32 ticks;
        s32 counter;
    } frames[] = {{1, 1, 1}, {1, 1, 2}, {3, 3, 5}, {1, 1, 6}};
    u32 expectCount = start;
    for (const auto& f : frames) {
        setFrameDelay(f.delay);
        waitForNextFrame();
        expectCount += static_cast<u32>(f.ticks) * kTick;
        EXPECT_EQ(osGetCount(), expectCount);
        EXPECT_EQ(copy_of_osgetcount_value_1, expectCount);
        EXPECT_EQ(speedgraphframes, f.ticks);
        EXPECT_EQ(currentFrameCounter, f.counter);
        EXPECT_EQ(frameDelay, 1);
    }
}

} // namespace
