// The graphics task records: fields of a submitted task and the alternation of the records.
#include <gtest/gtest.h>

#include "PR/os.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/model/rsp.h"

namespace {

// Points sched_cmdQ at a queue of its own so that a submitted task can be read back, and restores
// the old pointer at the end. The object must outlive each rspGfxTaskStart call that posts to it.
struct SchedQueue {
    OSMesgQueue q;
    OSMesg buf[4];
    OSMesgQueue* saved;
    SchedQueue() : saved(sched_cmdQ) {
        osCreateMesgQueue(&q, buf, 4);
        sched_cmdQ = &q;
    }
    ~SchedQueue() { sched_cmdQ = saved; }
    GfxInfo* take() {
        OSMesg m = nullptr;
        // A receive that does not block gives null on an empty queue, so a task that was not sent
        // fails the test instead of hanging it.
        return osRecvMesg(&q, &m, OS_MESG_NOBLOCK) == 0 ? static_cast<GfxInfo*>(m) : nullptr;
    }
};

} // namespace

TEST(Rsp, TaskRecordFieldsAndAlternation) {
    tst::setUpMemoryBanks();
    rspAllocateBuffers();
    ASSERT_NE(g_gfxRdpOutputBufferStart, nullptr);
    EXPECT_EQ(reinterpret_cast<u8*>(g_gfxRdpOutputBufferEnd) -
                  reinterpret_cast<u8*>(g_gfxRdpOutputBufferStart),
              40960);
    SchedQueue sched;
    Gfx_le list[5] = {};
    int reply = 0;
    rspGfxTaskStart(list, list + 5, 77, &reply);
    GfxInfo* first = sched.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_gfxTaskSettingsList, first);
    const OSScTask& t = first->task;
    EXPECT_EQ(t.next, nullptr);
    EXPECT_EQ(t.flags, 0x63u);
    EXPECT_EQ(t.list.t.type, static_cast<u32>(M_GFXTASK));
    EXPECT_EQ(t.list.t.data_ptr, reinterpret_cast<u64*>(list));
    // The size is in bytes: five commands of 16 bytes each.
    EXPECT_EQ(t.list.t.data_size, 80u);
    EXPECT_EQ(t.list.t.output_buff, g_gfxRdpOutputBufferStart);
    // Despite its name this field holds the end address of the output buffer, not a byte count.
    EXPECT_EQ(t.list.t.output_buff_size, g_gfxRdpOutputBufferEnd);
    EXPECT_EQ(t.list.t.yield_data_ptr, g_gfxYieldBuf);
    EXPECT_EQ(t.list.t.yield_data_size, 2976u);
    EXPECT_EQ(t.msgQ, &gfxFrameMsgQ);
    EXPECT_EQ(t.msg, &reply);
    EXPECT_NE(g_gfxTaskSettings, first); // the other record is next

    rspGfxTaskStart(list, list + 1, 0, nullptr);
    GfxInfo* second = sched.take();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->task.list.t.data_size, 16u);
    rspGfxTaskStart(list, list + 2, 0, nullptr);
    // The third task reuses the first record, so two records alternate and the first one's fields
    // had to be checked before this point.
    EXPECT_EQ(sched.take(), first);
}

TEST(Rsp, ScaleMatrixIsOneTenth) {
    set_gu_scale();
    // 0.1 in 16.16 is 6553 (0x1999): integer halves 0, fraction halves on the diagonal.
    const s32(*m)[4] = g_guScaleMatrix.m;
    EXPECT_EQ(m[0][0], 0); // elements 0,1 integer parts
    // The fractions follow the eight words of integer parts, so element 0's fraction is the high
    // half of word 8, m[2][0].
    EXPECT_EQ(static_cast<u32>(m[2][0]) >> 16, 0x1999u);
    EXPECT_EQ(static_cast<u32>(m[1][3]) & 0xFFFF, 1u); // element 15 (word 7, low half) integer part: 1
}
