// Stand-in for the graphics-task module: task records and their submission.
#include "game/model/rsp.h"

#include "PR/gu.h"
#include "core/memp.h"
#include "core/vi.h"

GfxInfo* g_gfxTaskSettingsList = nullptr;
Mtx g_guScaleMatrix;

namespace {

constexpr u32 kRdpOutputBytes = 40960;

GfxInfo s_tasks[2];
s32 s_next = 0;
u64* s_rdpOutput = nullptr;
u64 s_rdpOutputSize = kRdpOutputBytes;

} // namespace

void rspInit(void) {}

void rspAllocateBuffers(void) {
    s_rdpOutput = static_cast<u64*>(mempAllocBytesInBank(kRdpOutputBytes, 6));
}

void set_gu_scale(void) {
    guScale(&g_guScaleMatrix, 0.1f, 0.1f, 0.1f);
}

void rspGfxTaskStart(Gfx_le* firstGdl, Gfx_le* gdl, s32 /*arg2*/, OSMesg rspReplyMsg) {
    GfxInfo* info = &s_tasks[s_next];
    s_next ^= 1;
    OSScTask& t = info->task;
    t = {};
    t.flags = OS_SC_NEEDS_RDP | OS_SC_NEEDS_RSP | OS_SC_LAST_TASK | OS_SC_SWAPBUFFER;
    t.framebuffer = viGetTaskFrameBuf();
    t.list.t.type = M_GFXTASK;
    t.list.t.data_ptr = reinterpret_cast<u64*>(firstGdl);
    t.list.t.data_size = static_cast<u32>((gdl - firstGdl) * sizeof(Gfx_le));
    t.list.t.output_buff = s_rdpOutput;
    t.list.t.output_buff_size = &s_rdpOutputSize;
    t.msgQ = &gfxFrameMsgQ;
    t.msg = rspReplyMsg;
    g_gfxTaskSettingsList = info;
    osSendMesg(sched_cmdQ, info, OS_MESG_BLOCK);
}

void null_init_main_1(void) {}
void null_init_main_2(void) {}
void null_init_main_3(void) {}
void nullsub_41(s32 /*n*/) {}
