// The console interrupt mask as one process-wide recursive lock. Where the console code
// disabled interrupts, host threads that really run in parallel take this lock instead.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "base/system.h"

namespace {

// Keeps the mask as a held flag, an owner and a depth, all guarded by s_imLock, which is itself
// held only briefly. osSetIntMask enters or leaves the section; waiters sleep on s_imCond in short
// slices so they can re-read the kernel clock and take over a section held too long. A thread that
// ends inside the section gives it up through imThreadExitRelease.
constexpr long kWaitSliceNs = 100L * 1000000L;
constexpr u64 kStealAfterUs = 2000000;

pthread_mutex_t s_imLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_imCond = PTHREAD_COND_INITIALIZER;
bool s_imHeld = false;
u32 s_imOwner = 0; // host thread id
int s_imDepth = 0;
int s_imWaiters = 0;
std::atomic<int> s_imWaitRounds{0};

void waitSlice() {
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    // A slice is under a second, so one carry is enough: 950,000,000 + 100,000,000 ns becomes one
    // more second and 50,000,000 ns.
    due.tv_nsec += kWaitSliceNs;
    if (due.tv_nsec >= 1000000000L) {
        due.tv_sec += 1;
        due.tv_nsec -= 1000000000L;
    }
    // The result is ignored because enter() tests s_imHeld again after a signal, a timeout or a
    // spurious wake-up.
    pthread_cond_clockwait(&s_imCond, &s_imLock, CLOCK_MONOTONIC, &due);
    s_imWaitRounds.fetch_add(1);
}

void enter(void* caller) {
    const u32 self = static_cast<u32>(gettid());
    bool stole = false;
    u32 oldOwner = 0;
    int oldDepth = 0;
    pthread_mutex_lock(&s_imLock);
    if (s_imHeld && s_imOwner == self) {
        s_imDepth++;
        pthread_mutex_unlock(&s_imLock);
        return;
    }
    if (s_imHeld) {
        const u64 firstWaitUs = portKernelNowUs();
        s_imWaiters++;
        while (s_imHeld) {
            waitSlice();
            const u64 now = portKernelNowUs();
            // The flag is tested again since the owner may have left during the slice. Elapsed
            // time is in the kernel clock, which tests may replace, while the slices run on the
            // host's.
            if (s_imHeld && now >= firstWaitUs && now - firstWaitUs >= kStealAfterUs) {
                // An owner that never leaves would stall every thread for good; take the
                // section over and name the fault.
                stole = true;
                oldOwner = s_imOwner;
                oldDepth = s_imDepth;
                break;
            }
        }
        s_imWaiters--;
    }
    // Reached with the section free or stolen. Depth restarts at 1, and a robbed owner's later
    // leave() fails the owner test, so it cannot release the new owner's section.
    s_imHeld = true;
    s_imOwner = self;
    s_imDepth = 1;
    pthread_mutex_unlock(&s_imLock);
    if (stole) {
        sysLogPrintf(
            LOG_ERROR,
            "D152: osSetIntMask lock stuck >2s -- stealing from owner=%lu depth=%d (this caller=%p). A "
            "prior OS_IM_NONE was never restored; find that call site.",
            static_cast<unsigned long>(oldOwner), oldDepth, caller);
    }
}

void leave() {
    const u32 self = static_cast<u32>(gettid());
    pthread_mutex_lock(&s_imLock);
    // The depth drops only for the owner; a restore by another thread changes nothing. From depth
    // 2 the first leave gives 1 and the section stays held.
    if (s_imHeld && s_imOwner == self && --s_imDepth == 0) {
        s_imHeld = false;
        s_imOwner = 0;
        pthread_cond_signal(&s_imCond);
    }
    pthread_mutex_unlock(&s_imLock);
}

} // namespace

// Returns the opposite mask, so the usual save and restore pair works: NONE yields ALL, and
// passing that back drops one level, nested or not. Other masks do not touch the lock.
OSIntMask osSetIntMask(OSIntMask mask) {
    if (mask == OS_IM_NONE) {
        enter(__builtin_return_address(0));
        return OS_IM_ALL;
    }
    if (mask == OS_IM_ALL) {
        leave();
        return OS_IM_NONE;
    }
    return mask;
}

void imThreadExitRelease(void) {
    const u32 self = static_cast<u32>(gettid());
    int depth = -1;
    pthread_mutex_lock(&s_imLock);
    // Drops every nested level at once, since no matching restores can follow from an ending
    // thread.
    if (s_imHeld && s_imOwner == self) {
        depth = s_imDepth;
        s_imHeld = false;
        s_imOwner = 0;
        s_imDepth = 0;
        pthread_cond_signal(&s_imCond);
    }
    pthread_mutex_unlock(&s_imLock);
    if (depth >= 0) {
        sysLogPrintf(LOG_ERROR,
                     "D152: thread %lu exited still holding osSetIntMask section (depth=%d) -- releasing the "
                     "orphan. An OS_IM_NONE on this thread's path was never restored.",
                     static_cast<unsigned long>(self), depth);
    }
}

int kernelTestIntMaskWaiters(void) {
    // A waiter counts itself and keeps this lock until its wait begins, so a wake-up sent after
    // seeing the count cannot miss it.
    pthread_mutex_lock(&s_imLock);
    const int n = s_imWaiters;
    pthread_mutex_unlock(&s_imLock);
    return n;
}

int kernelTestIntMaskWaitRounds(void) {
    return s_imWaitRounds.load();
}

void kernelTestIntMaskWake(void) {
    pthread_mutex_lock(&s_imLock);
    pthread_cond_broadcast(&s_imCond);
    pthread_mutex_unlock(&s_imLock);
}
