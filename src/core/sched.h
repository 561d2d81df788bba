#pragma once
// The game's task scheduler (console thread 2): wakes on retrace, task-done and pre-reset
// events, polls the controllers at every retrace, keeps the submitted graphics and audio tasks
// in two lists, starts them on the host coprocessors by the console's priority rules, reports
// finished tasks to their submitters and sends a frame message to each client per retrace.
#include <cstdint>

#include "PR/os.h"
#include "PR/os_hw.h"
#include "types.h"

// Scheduler message types (first field of OSScMsg).
enum {
    OS_SC_RETRACE_MSG = 1,
    OS_SC_DONE_MSG = 2,
    OS_SC_PRE_NMI_MSG = 5,
};

// Interrupt messages on the scheduler's interrupt queue.
enum : s32 {
    VIDEO_MSG = 666,
    RSP_DONE_MSG = 667,
    RDP_DONE_MSG = 668,
    PRE_NMI_MSG = 669,
};

// Task flags; the low three bits form the task kind.
enum : u32 {
    OS_SC_NEEDS_RDP = 0x0001,
    OS_SC_NEEDS_RSP = 0x0002,
    OS_SC_DRAM_DLIST = 0x0004,
    OS_SC_PARALLEL_TASK = 0x0010,
    OS_SC_LAST_TASK = 0x0020,
    OS_SC_SWAPBUFFER = 0x0040,
    OS_SC_TYPE_MASK = 0x0007,
};

// Task state bits.
enum : u32 {
    OS_SC_DP = 0x0001, // RDP part pending
    OS_SC_SP = 0x0002, // RSP part pending
    OS_SC_YIELD = 0x0010,
    OS_SC_YIELDED = 0x0020,
    OS_SC_RCP_MASK = 0x0003,
};

struct OSScMsg {
    s16 type;
    char misc[30];
};
static_assert(sizeof(OSScMsg) == 32);

struct OSScTask {
    OSScTask* next;
    u32 state;
    u32 flags;
    void* framebuffer;
    OSTask list;
    OSMesgQueue* msgQ;
    OSMesg msg; // sent to msgQ when the task completes
};

struct OSScClient {
    OSScClient* next;
    OSMesgQueue* msgQ;
    uintptr_t everyOther; // non-zero: retrace messages only on even frame counts
};

constexpr s32 OS_SC_MAX_MESGS = 8;

struct OSSched {
    OSScMsg retraceMsg;
    OSScMsg prenmiMsg;
    OSMesgQueue interruptQ;
    OSMesg intBuf[OS_SC_MAX_MESGS];
    OSMesgQueue cmdQ;
    OSMesg cmdMsgBuf[OS_SC_MAX_MESGS];
    OSThread* thread;
    OSScClient* clientList;
    OSScTask* audioListHead;
    OSScTask* gfxListHead;
    OSScTask* audioListTail;
    OSScTask* gfxListTail;
    OSScTask* curRSPTask;
    OSScTask* curRDPTask;
    u32 frameCount;
    s32 doAudio;
};

extern OSSched os_scheduler;
extern OSMesgQueue gfxFrameMsgQ; // the game thread's frame queue (32 messages)
extern OSMesg gfxFrameMsgBuf[32];
extern OSScClient gfxClient;
extern OSMesgQueue* sched_cmdQ; // where task submitters send their OSScTask*
extern OSThread shedThread;

// Creates gfxFrameMsgQ, the scheduler (thread 2), adds gfxClient on every retrace and stores
// the command queue in sched_cmdQ.
void schedulerInitThread(void);

// Initialises the record, binds the coprocessor and pre-reset events and the retrace to its
// interrupt queue and starts the scheduler loop as console thread 2 (priority 30). numFields
// is ignored.
void osCreateScheduler(OSSched* sc, OSThread* thread, u8 mode, u8 numFields);
// Both under the interrupt lock; a client added with everyOther non-zero gets retrace
// messages on even frame counts only.
void osScAddClient(OSSched* sc, OSScClient* client, OSMesgQueue* msgQ, uintptr_t everyOther);
void osScRemoveClient(OSSched* sc, OSScClient* client);
OSMesgQueue* osScGetCmdQ(OSSched* sc);

// The RDP counter record the speed graph reads: always four zeros on the host.
u32* get_counters(void);

// On-screen error text (no host effect beyond the flags): the game clears "permitted" every
// frame.
void permit_stderr(s32 flag);
void activate_stderr(s32 flag);
void enable_stderr(s32 flag);
void setUserCompareValue(u32 value);
void osCreateLog(void);
s32 schedErrorTextPermitted(void);

// The scheduler's steps, also driven one at a time by tests: the record set-up without a
// thread, and one interrupt message handled.
void scInitRecord(OSSched* sc);
void scHandleInterrupt(OSSched* sc, s32 msg);
// Whether the pre-reset message has been handled (the scheduler then only polls).
s32 scInPreReset(const OSSched* sc);
