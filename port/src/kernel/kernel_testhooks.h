#pragma once
// Seams for tests of the console kernel. The program itself never calls these.
#include "PR/os.h"
#include <cstddef>

#include "types.h"

// Replaces the kernel's microsecond clock and the waits of its tick thread. With a fake
// clock, `waitUs` usually advances it. Null restores the host clock or a real sleep.
void kernelTestSetClock(u64 (*nowUs)(void), void (*waitUs)(u64 us));

// portKernelInit without the tick thread: the test drives the tick with kernelTestTickOnce.
void kernelTestInitNoTick(void);
// One pass of the tick thread's loop on the calling thread: waits (through the seam) until
// the next retrace or timer is due, posts it, services timers and checks the watchdog.
void kernelTestTickOnce(void);

// Threads waiting on the interrupt lock, the timed waits they completed, and a wake-up of
// all of them (so a waiter re-reads the clock at once).
int kernelTestIntMaskWaiters(void);
int kernelTestIntMaskWaitRounds(void);
void kernelTestIntMaskWake(void);

// Threads now waiting on a queue's condition (senders on a full or receivers on an empty
// queue).
int kernelTestQueueWaiters(OSMesgQueue* mq);

// Turns the deterministic mode on or off without the environment (its counter unchanged).
void kernelTestSetDeterm(bool on);

// The stack size of the running tick thread (0 before it has started).
size_t kernelTestTickStackBytes(void);

// Host threads created for console threads so far.
int kernelTestHostThreadsCreated(void);

// Slot state of a console thread record; returns 0 when it is not registered.
int kernelTestThreadState(const OSThread* t, u32* hostTid, int* started, int* exited);
