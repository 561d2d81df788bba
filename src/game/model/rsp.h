#pragma once
// The graphics task: the game's two task records used in turn, the coprocessor's output
// buffer, and the fixed-point 0.1 scale matrix built at boot.
#include "PR/gbi_types.h"
#include "PR/os.h"
#include "core/sched.h"
#include "types.h"

// One graphics-task record; the scheduler message is its address (the task comes first).
struct GfxInfo_s {
    OSScTask task;
    u32 cfb; // colour frame buffer (console address)
    u32 unk;
};
using GfxInfo = GfxInfo_s;

constexpr u32 RSP_OUTPUT_BUFFER_BYTES = 40960;
constexpr u32 RSP_YIELD_BUFFER_BYTES = 2976;
// 0x63: needs both coprocessors, last task, swap the frame buffer.
constexpr u32 RSP_TASK_FLAGS = OS_SC_NEEDS_RDP | OS_SC_NEEDS_RSP | OS_SC_LAST_TASK | OS_SC_SWAPBUFFER;

extern GfxInfo* g_gfxTaskSettings;     // the record the next task fills
extern GfxInfo* g_gfxTaskSettingsList; // the record of the task sent last (null before the first)
extern u64* g_gfxRdpOutputBufferStart;
extern u64* g_gfxRdpOutputBufferEnd;
extern u64 g_gfxYieldBuf[RSP_YIELD_BUFFER_BYTES / sizeof(u64)];
extern Mtx g_guScaleMatrix; // scales by 0.1 on all axes

// Registers the debug notice entry "rsp_c_debug".
void rspInit(void);
// The coprocessor's 40,960-byte output buffer from the permanent bank (6).
void rspAllocateBuffers(void);
void set_gu_scale(void);
// Fills the current record for the list [start, end), sends it to the scheduler's command
// queue (blocking) and makes the other record current. `reply` goes to the frame queue when
// the task is done; the third argument is not read.
void rspGfxTaskStart(Gfx_le* start, Gfx_le* end, s32 unused, OSMesg reply);
void null_init_main_2(void);
void null_init_main_3(void);
void nullsub_41(s32 n);
