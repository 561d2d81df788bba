#pragma once
// The console kernel on host threads: the tick thread that posts the retrace, the console
// timers, the game clock, the deterministic test mode, message-queue bindings and events,
// and the watchdog that reports a kernel that stopped producing frames.
#include <atomic>

#include "PR/os.h"
#include "types.h"

// Sets up the tables and time bases and starts the tick thread. Later calls do nothing.
void portKernelInit(void);

// The kernel's microsecond clock (the host's monotonic clock; tests may replace it). Every
// time the tick thread, the timers and the watchdog compare is in this clock.
u64 portKernelNowUs(void);

// ---- retrace tick ----------------------------------------------------------------------
// Shared with the presentation without locks. The interval may be retuned at any time and is
// used from the next tick; the nudge is taken (and cleared) by the tick thread at its next
// tick and added to the following due time.
extern std::atomic<u32> g_tickNominalUs;  // 16,666 (PAL 20,000)
extern std::atomic<u32> g_tickIntervalUs; // current retrace period
extern std::atomic<u64> g_nextTickUs;     // when the next retrace is due; 0 before the first
extern std::atomic<u64> g_lastViUs;       // due time of the last retrace posted
extern std::atomic<s64> g_tickNudgeUs;    // one-shot phase correction, may be negative

// ---- game clock ------------------------------------------------------------------------
// Game clock in microseconds; runs faster while QF_REPLAYSPEED fast-forwards a replay.
u64 portGameUs(void);

// ---- deterministic mode (QF_DETERM) ----------------------------------------------------
extern std::atomic<u32> g_determQuantum; // counts a tick: 775,875 (PAL 931,050)
extern std::atomic<u32> g_determTicks;   // osGetCount's value in deterministic mode
int portDetermEnabled(void);
// The one rule that moves the fixed counter: a frame the game starts covers `ticks` ticks
// (at least 1). Retraces do not move it, so how fast the threads run never shows in the
// count; the game's frame start is its only caller. It first waits for what the earlier
// frames' ticks run beside the game (determ_ticks.h).
void portDetermFrameAdvance(s32 ticks);
// The frames started since boot in deterministic mode (0 otherwise).
u32 portDetermFrameCount(void);
// Deterministic mode's clock: the ticks the started frames cover, in microseconds (0 otherwise).
// For what runs once a second or every few milliseconds of the console's time.
u64 portDetermNowUs(void);
// Deterministic mode: posts a retrace to its receiver (the scheduler), unless several wait
// already. The mode has no retraces of its own: a thread about to wait on a queue asks for
// one, and so does whoever hands the scheduler work without waiting on a queue for it.
void portDetermRetraceRequest(void);

// ---- queues and events -----------------------------------------------------------------
struct PortQueue;
// The queue's host binding, made on first use. At most 64 queues; bindings are never
// released, so a queue must live for the rest of the process.
PortQueue* portQueueGet(OSMesgQueue* mq);
// The free slots of a queue, read under its lock (any thread).
s32 portQueueFreeSlots(OSMesgQueue* mq);
// Posts event e's message without blocking; when its queue is full the oldest message is
// dropped so that the newest completion is never lost.
void portPostEventForce(OSEvent e);

// ---- interrupt lock --------------------------------------------------------------------
// Releases the interrupt lock when the calling thread still holds it (thread end).
void imThreadExitRelease(void);

// ---- watchdog --------------------------------------------------------------------------
// Written by the render side for every frame drawn; read by the watchdog.
extern std::atomic<u64> g_lastFrameUs;
extern std::atomic<s32> g_framesRendered;
// Counts one rendered frame now (the time and the count above); returns the new count.
s32 portFrameRendered(void);
// on: suspend the watchdog for a long load (at most 120 s); off: resume, counting now as the
// last frame.
void portHeartbeatLoadHold(int on);
// The stall test, run by the tick thread.
void portHeartbeatCheck(void);

// ---- used by the kernel's own modules --------------------------------------------------
// Console thread slots as the watchdog lists them.
struct PortThreadView {
    int slot;
    OSThread* os;
    OSId id;
    void (*entry)(void*);
    u32 hostTid;
    int started;
    int exited;
};
// Fills up to `max` used slots in slot order; returns how many.
int portThreadList(PortThreadView* out, int max);
// The heartbeat name of a console thread id ("mainThread" for ids it does not know).
const char* portThreadName(OSId id);
// Stack bounds of the calling console thread (0 when it is not one); async-signal-safe.
void portThreadCurrentStack(uintptr_t* lo, uintptr_t* hi);

struct PortQueueView {
    OSMesgQueue* os;
    s32 validCount;
    s32 msgCount;
    s32 first;
};
int portQueueList(PortQueueView* out, int max);
// Posts msg without blocking when at least `minFree` slots are free; returns 0, else -1.
s32 portQueueSendIfFree(OSMesgQueue* mq, OSMesg msg, s32 minFree);

// Stack size of every console thread and of the tick thread.
inline constexpr size_t kPortThreadStackBytes = 0x800000;

extern std::atomic<OSMesgQueue*> g_viRetraceMQ;
extern std::atomic<OSMesg> g_viRetraceMsg;
// The tick thread's body.
void* portTickThread(void* arg);
// Sets the watchdog's last-frame and last-report times to now (kernel start).
void portHeartbeatStart(void);
