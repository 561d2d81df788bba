/*
 * Hands display lists to the scheduler as graphics tasks. rspAllocateBuffers has to run before the
 * first task, since rspGfxTaskStart copies the output buffer's bounds into each one. The two
 * static records alternate, so filling the next task leaves the one just sent untouched.
 */
#include "game/model/rsp.h"

#include "PR/gu.h"
#include "core/memp.h"
#include "core/vi.h"
#include "debug/deb.h"
#include "kernel/port_addr.h"

GfxInfo* g_gfxTaskSettings = nullptr;
GfxInfo* g_gfxTaskSettingsList = nullptr;
u64* g_gfxRdpOutputBufferStart = nullptr;
u64* g_gfxRdpOutputBufferEnd = nullptr;
u64 g_gfxYieldBuf[RSP_YIELD_BUFFER_BYTES / sizeof(u64)];
Mtx g_guScaleMatrix;

namespace {

GfxInfo s_tasks[2];
s32 s_rspDebug = 0;

} // namespace

void rspInit(void) {
    debTryAdd(&s_rspDebug, "rsp_c_debug");
}

void rspAllocateBuffers(void) {
    g_gfxRdpOutputBufferStart =
        static_cast<u64*>(mempAllocBytesInBank(RSP_OUTPUT_BUFFER_BYTES, MEMPOOL_PERMANENT));
    // One past the last u64: 40,960 / 8 puts it 5,120 elements after the start.
    g_gfxRdpOutputBufferEnd = g_gfxRdpOutputBufferStart + RSP_OUTPUT_BUFFER_BYTES / sizeof(u64);
}

void set_gu_scale(void) {
    guScale(&g_guScaleMatrix, 0.1f, 0.1f, 0.1f);
}

void rspGfxTaskStart(Gfx_le* start, Gfx_le* end, s32 /*unused*/, OSMesg reply) {
    if (!g_gfxTaskSettings) {
        g_gfxTaskSettings = &s_tasks[0];
    }
    GfxInfo* info = g_gfxTaskSettings;
    u8* frame = viGetTaskFrameBuf();
    info->cfb = frame ? osVirtualToPhysical(frame) : 0;
    OSScTask& t = info->task;
    // Drops what the record kept from its earlier turn, so fields not set below are empty.
    t = {};
    t.next = nullptr;
    t.flags = RSP_TASK_FLAGS;
    t.framebuffer = frame;
    // The host renderer runs no microcode: the boot and graphics microcode fields stay empty.
    t.list.t.type = M_GFXTASK;
    t.list.t.data_ptr = reinterpret_cast<u64*>(start);
    t.list.t.data_size = static_cast<u32>((end - start) * sizeof(Gfx_le));
    t.list.t.output_buff = g_gfxRdpOutputBufferStart;
    // Takes the address where the buffer ends, not a byte count.
    t.list.t.output_buff_size = g_gfxRdpOutputBufferEnd;
    t.list.t.yield_data_ptr = g_gfxYieldBuf;
    t.list.t.yield_data_size = RSP_YIELD_BUFFER_BYTES;
    t.msgQ = &gfxFrameMsgQ;
    t.msg = reply;
    // Must come before the send, so that the list and the record are in memory when the scheduler
    // reads them.
    osWritebackDCacheAll();
    g_gfxTaskSettingsList = info;
    osSendMesg(sched_cmdQ, info, OS_MESG_BLOCK);
    g_gfxTaskSettings = info == &s_tasks[0] ? &s_tasks[1] : &s_tasks[0];
}

void null_init_main_2(void) {}
void null_init_main_3(void) {}
void nullsub_41(s32 /*n*/) {}
