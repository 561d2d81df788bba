#pragma once
// Stand-in for the graphics-task module: the game's two alternating graphics-task records and
// their submission to the scheduler, the RDP output buffer and the boot-time helpers.
#include "PR/gbi_types.h"
#include "PR/os.h"
#include "core/sched.h"
#include "types.h"

// One graphics-task record; the scheduler message is its address (the task comes first).
struct GfxInfo {
    OSScTask task;
};

extern GfxInfo* g_gfxTaskSettingsList; // the record of the task submitted last
extern Mtx g_guScaleMatrix;            // scales by 0.1 on all axes

void rspInit(void);
// The 40,960-byte RDP output buffer in the permanent bank (6).
void rspAllocateBuffers(void);
void set_gu_scale(void);
// Fills the next task record for the list [firstGdl, gdl) and sends it to the scheduler's
// command queue; rspReplyMsg goes to the game's frame queue when the task completes.
void rspGfxTaskStart(Gfx_le* firstGdl, Gfx_le* gdl, s32 arg2, OSMesg rspReplyMsg);
void null_init_main_1(void);
void null_init_main_2(void);
void null_init_main_3(void);
void nullsub_41(s32 n);
