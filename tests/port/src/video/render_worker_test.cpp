// The graphics-task hand-off as it stands until the renderer exists: a submitted task counts
// as one frame drawn and completes on both the signal-processor and display-processor events.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/kernel.h"
#include "video/render_worker.h"

namespace {

OSMesgQueue s_sp, s_dp;
OSMesg s_spBuf[4], s_dpBuf[4];

std::vector<uintptr_t> drain(OSMesgQueue* mq) {
    std::vector<uintptr_t> got;
    OSMesg m;
    while (osRecvMesg(mq, &m, OS_MESG_NOBLOCK) == 0) {
        got.push_back(reinterpret_cast<uintptr_t>(m));
    }
    return got;
}

TEST(RenderHandOff, EachTaskCountsOneFrameAndPostsBothDoneEvents) {
    osCreateMesgQueue(&s_sp, s_spBuf, 4);
    osCreateMesgQueue(&s_dp, s_dpBuf, 4);
    osSetEventMesg(OS_EVENT_SP, &s_sp, reinterpret_cast<OSMesg>(uintptr_t{0x5A}));
    osSetEventMesg(OS_EVENT_DP, &s_dp, reinterpret_cast<OSMesg>(uintptr_t{0xD9}));
    g_lastFrameUs.store(0);
    const s32 before = g_framesRendered.load();

    OSTask task{};
    portRenderSubmitTask(&task);
    EXPECT_EQ(g_framesRendered.load(), before + 1);
    EXPECT_GT(g_lastFrameUs.load(), 0u) << "the watchdog must see the frame";
    EXPECT_EQ(drain(&s_sp), std::vector<uintptr_t>{0x5A});
    EXPECT_EQ(drain(&s_dp), std::vector<uintptr_t>{0xD9});

    portRenderSubmitTask(&task);
    portRenderSubmitTask(&task);
    EXPECT_EQ(g_framesRendered.load(), before + 3);
    EXPECT_EQ(drain(&s_sp), (std::vector<uintptr_t>{0x5A, 0x5A}));
    EXPECT_EQ(drain(&s_dp), (std::vector<uintptr_t>{0xD9, 0xD9}));
}

} // namespace
