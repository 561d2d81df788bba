#pragma once
// The console operating system's threads, message queues, events, timers, clocks and
// interrupt mask, as the game code sees them. On the PC every console thread is a host
// thread and every queue is bound to a host mutex and condition on first use; the records
// keep the console's field names so game code reads them unchanged.
#include "types.h"

typedef s32 OSPri;
typedef s32 OSId;
typedef u32 OSEvent;
typedef u32 OSIntMask;
typedef u64 OSTime; // microseconds on the PC
typedef void* OSMesg;

// Console thread record. Only priority, state and id mean anything on the host.
struct OSThread {
    OSThread* next;
    OSPri priority;
    u16 state;
    u16 flags;
    OSId id;
};

enum {
    OS_STATE_STOPPED = 1,
    OS_STATE_RUNNABLE = 2,
};

// Console message queue: a ring of `msgCount` messages in the caller's array `msg`. The two
// waiter lists are kept null; host waiters sleep on the queue's bound condition variable.
struct OSMesgQueue {
    OSThread* emptyWaiters;
    OSThread* fullWaiters;
    s32 validCount;
    s32 first;
    s32 msgCount;
    OSMesg* msg;
};

enum {
    OS_MESG_NOBLOCK = 0,
    OS_MESG_BLOCK = 1,
};

// Header of an I/O request; the request's address is the completion message.
struct OSMesgHdr {
    u16 type;
    u8 pri;
    u8 status;
    OSMesgQueue* retQueue;
};

// Cartridge transfer request.
struct OSIoMesg {
    OSMesgHdr hdr;
    void* dramAddr;
    u32 devAddr;
    u32 size;
    void* piHandle;
};

// Console timer; interval and value are in console count units (`osClockRate` a second).
struct OSTimer {
    OSTime interval;
    OSTime value;
    OSMesgQueue* mq;
    OSMesg msg;
};

// Event numbers bound with osSetEventMesg (16 slots, 0 to 15).
enum {
    OS_EVENT_SP = 4,      // signal processor task done
    OS_EVENT_SI = 5,      // serial port (controllers)
    OS_EVENT_DP = 9,      // display processor done
    OS_EVENT_PRENMI = 14, // pre-reset
    OS_NUM_EVENTS = 16,
};

// Interrupt masks: OS_IM_NONE enters the process-wide critical section, OS_IM_ALL leaves it.
enum : OSIntMask {
    OS_IM_NONE = 0x00000001u,
    OS_IM_ALL = 0x003FFF01u,
};

enum {
    OS_TV_PAL = 0,
    OS_TV_NTSC = 1,
};

extern u32 osTvType;    // OS_TV_NTSC, or OS_TV_PAL in the PAL program
extern u64 osClockRate; // console count units a second, for timer values

// Threads.
void osCreateThread(OSThread* t, OSId id, void (*entry)(void*), void* arg, void* stack, OSPri pri);
void osStartThread(OSThread* t);
void osStopThread(OSThread* t);
void osDestroyThread(OSThread* t);
void osYieldThread(void);
OSPri osGetThreadPri(OSThread* t);
void osSetThreadPri(OSThread* t, OSPri pri);

// Message queues and events.
void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* msgs, s32 count);
s32 osSendMesg(OSMesgQueue* mq, OSMesg msg, s32 flag);
s32 osJamMesg(OSMesgQueue* mq, OSMesg msg, s32 flag);
s32 osRecvMesg(OSMesgQueue* mq, OSMesg* msg, s32 flag);
void osEnqueueMesg(OSMesgQueue* mq, OSMesg msg);
OSMesg osDequeueMesg(OSMesgQueue* mq);
OSMesg osMesgQueueLast(OSMesgQueue* mq);
void osSetEventMesg(OSEvent e, OSMesgQueue* mq, OSMesg msg);

// Retrace, timers and clocks.
void osViSetEvent(OSMesgQueue* mq, OSMesg msg, u32 retraceCount);
OSTime osGetTime(void);
u32 osGetCount(void);
s32 osSetTimer(OSTimer* t, OSTime countdown, OSTime interval, OSMesgQueue* mq, OSMesg msg);
s32 osStopTimer(OSTimer* t);

// Interrupt mask.
OSIntMask osSetIntMask(OSIntMask mask);
