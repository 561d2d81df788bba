// Kernel start in the PAL program: 50 Hz timing.
#include <gtest/gtest.h>

#include <atomic>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "fixtures.h"

namespace {


// Starts the kernel on a fake clock without a tick thread and ticks it three times by hand. Each
// tick moves the clock by 20000 us, one 50 Hz period, and posts a retrace message that is taken
// before the next.
OSMesgQueue s_viQ;
OSMesg s_viBuf[8];

TEST(KernelInitPal, TheRetraceComesEveryTwentyMilliseconds) {
    static tst::FakeClock clock(1000000);
    kernelTestInitNoTick();
    EXPECT_EQ(osTvType, static_cast<u32>(OS_TV_PAL));
    EXPECT_EQ(g_tickNominalUs.load(), 20000u);
    EXPECT_EQ(g_determQuantum.load(), 931050u);
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, nullptr, 1);
    for (u64 i = 1; i <= 3; ++i) {
        kernelTestTickOnce();
        EXPECT_EQ(tst::FakeClock::now(), 1000000 + 20000 * i);
        EXPECT_EQ(osRecvMesg(&s_viQ, nullptr, OS_MESG_NOBLOCK), 0);
    }
}

} // namespace
