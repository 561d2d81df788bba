// Console threads as host threads. Priorities are stored only: all console threads run in
// parallel, and shared game state is guarded by the interrupt lock where the game takes it.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "PR/os.h"
#include "boot/crash.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "base/system.h"
#include "kernel/threadprio.h"

namespace {

constexpr int kThreadSlots = 16;
constexpr u64 kParkSleepUs = 1000000;

struct PortThread {
    OSThread* os; // null: free
    OSId id;
    void (*entry)(void*);
    void* arg;
    pthread_t handle;
    std::atomic<u32> hostTid;
    std::atomic<int> started;
    std::atomic<int> exited;
    u32 gen; // bumped whenever the slot is registered or freed; a host thread only touches
             // the slot while its generation is the one it was started with
};

pthread_mutex_t s_threadLock = PTHREAD_MUTEX_INITIALIZER;
PortThread s_threads[kThreadSlots];
std::atomic<int> s_hostThreadsCreated{0};

// The calling console thread's slot and stack (constant-initialised, so usable from a signal
// handler).
thread_local int t_slot = -1;
thread_local u32 t_gen = 0;
thread_local uintptr_t t_stackLo = 0;
thread_local uintptr_t t_stackHi = 0;

const char* const kThreadNames[] = {"rmonThread", "idleThread",  "shedThread",
                                    "mainThread", "audioThread", "tlbThread"};

int findSlot(const OSThread* t) {
    if (!t) {
        return -1;
    }
    for (int i = 0; i < kThreadSlots; ++i) {
        if (s_threads[i].os == t) {
            return i;
        }
    }
    return -1;
}

[[noreturn]] void parkForever() {
    for (;;) {
        sysSleep(kParkSleepUs);
    }
}

// Marks the slot exited when it still belongs to this host thread.
void markExited(int slot, u32 gen, bool stopRecord) {
    pthread_mutex_lock(&s_threadLock);
    PortThread& p = s_threads[slot];
    if (p.gen == gen) {
        p.exited.store(1);
        if (stopRecord && p.os) {
            p.os->state = OS_STATE_STOPPED;
        }
    }
    pthread_mutex_unlock(&s_threadLock);
}

void* threadWrapper(void* packed) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(packed);
    const int slot = static_cast<int>(v & 0xFF);
    const u32 gen = static_cast<u32>(v >> 8);

    pthread_mutex_lock(&s_threadLock);
    PortThread& p = s_threads[slot];
    if (p.gen != gen) {
        pthread_mutex_unlock(&s_threadLock);
        return nullptr; // destroyed before it ran
    }
    const OSId id = p.id;
    void (*entry)(void*) = p.entry;
    void* arg = p.arg;
    p.hostTid.store(static_cast<u32>(gettid()));
    pthread_mutex_unlock(&s_threadLock);

    t_slot = slot;
    t_gen = gen;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
            t_stackLo = reinterpret_cast<uintptr_t>(addr);
            t_stackHi = t_stackLo + size;
        }
        pthread_attr_destroy(&attr);
    }
    pthread_setname_np(pthread_self(), portThreadName(id));
    // The watchdog's stack dump signals console threads; a creator's blocked mask must not
    // keep it out.
    sigset_t dumpSet;
    sigemptyset(&dumpSet);
    sigaddset(&dumpSet, crashDumpSignal());
    pthread_sigmask(SIG_UNBLOCK, &dumpSet, nullptr);
    crashThreadInit(); // an overflow of this thread's stack is reported too

    if (id == 1) {
        // The console's idle thread has nothing to do on the host.
        markExited(slot, gen, false);
        parkForever();
    }
    if (id == 2) {
        sysThreadRaisePriority("sched", 1);
    } else if (id == 3) {
        sysThreadRaisePriority("main", 1);
    } else if (id == 4) {
        sysThreadRaisePriority("audio", 1);
    }
    entry(arg);
    imThreadExitRelease();
    markExited(slot, gen, true);
    return nullptr;
}

} // namespace

void osCreateThread(OSThread* t, OSId id, void (*entry)(void*), void* arg, void* stack, OSPri pri) {
    (void)stack; // host threads get their own stacks
    pthread_mutex_lock(&s_threadLock);
    // A record created again keeps its slot rather than taking a second one.
    int slot = findSlot(t);
    for (int i = 0; slot < 0 && i < kThreadSlots; ++i) {
        if (!s_threads[i].os) {
            slot = i;
        }
    }
    if (slot < 0) {
        pthread_mutex_unlock(&s_threadLock);
        sysFatalError("osCreateThread: out of port thread slots");
    }
    PortThread& p = s_threads[slot];
    p.os = t;
    p.id = id;
    p.entry = entry;
    p.arg = arg;
    p.hostTid.store(0);
    p.started.store(0);
    p.exited.store(0);
    p.gen++;
    t->id = id;
    t->priority = pri;
    t->state = OS_STATE_STOPPED;
    pthread_mutex_unlock(&s_threadLock);
}

void osStartThread(OSThread* t) {
    pthread_mutex_lock(&s_threadLock);
    const int slot = findSlot(t);
    if (slot < 0 || s_threads[slot].started.load()) {
        pthread_mutex_unlock(&s_threadLock);
        return;
    }
    PortThread& p = s_threads[slot];
    p.started.store(1);
    t->state = OS_STATE_RUNNABLE;
    const u32 gen = p.gen;
    pthread_mutex_unlock(&s_threadLock);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kPortThreadStackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    void* packed = reinterpret_cast<void*>((static_cast<uintptr_t>(gen) << 8) | static_cast<uintptr_t>(slot));
    const int rc = pthread_create(&handle, &attr, threadWrapper, packed);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        sysFatalError("osStartThread: pthread_create failed (%d)", rc);
    }
    s_hostThreadsCreated.fetch_add(1);
    pthread_mutex_lock(&s_threadLock);
    if (p.gen == gen) {
        p.handle = handle;
    }
    pthread_mutex_unlock(&s_threadLock);
}

void osStopThread(OSThread* t) {
    const u32 self = static_cast<u32>(gettid());
    pthread_mutex_lock(&s_threadLock);
    const bool ownSlot =
        t_slot >= 0 && s_threads[t_slot].gen == t_gen && s_threads[t_slot].hostTid.load() == self;
    int slot;
    bool stopSelf;
    if (!t) {
        slot = ownSlot ? t_slot : -1;
        stopSelf = true;
    } else {
        slot = findSlot(t);
        // On purpose, a thread naming its own record parks like one passing null, as on the console.
        stopSelf = ownSlot && slot == t_slot;
    }
    if (slot >= 0) {
        s_threads[slot].exited.store(1);
        if (s_threads[slot].os) {
            s_threads[slot].os->state = OS_STATE_STOPPED;
        }
    } else if (t) {
        t->state = OS_STATE_STOPPED;
    }
    pthread_mutex_unlock(&s_threadLock);
    if (stopSelf) {
        parkForever();
    }
}

void osDestroyThread(OSThread* t) {
    pthread_mutex_lock(&s_threadLock);
    const int slot = findSlot(t);
    if (slot >= 0) {
        PortThread& p = s_threads[slot];
        p.os = nullptr;
        p.entry = nullptr;
        p.arg = nullptr;
        p.hostTid.store(0);
        p.started.store(0);
        p.exited.store(0);
        p.gen++;
    }
    if (t) {
        t->id = 0;
    }
    pthread_mutex_unlock(&s_threadLock);
}

void osYieldThread(void) {
    sysSleep(1);
}

OSPri osGetThreadPri(OSThread* t) {
    return t ? t->priority : 0;
}

void osSetThreadPri(OSThread* t, OSPri pri) {
    if (t) {
        t->priority = pri;
    }
}

// ---- views -------------------------------------------------------------------------------

const char* portThreadName(OSId id) {
    if (id >= 0 && id < static_cast<OSId>(sizeof kThreadNames / sizeof kThreadNames[0])) {
        return kThreadNames[id];
    }
    return "mainThread";
}

int portThreadList(PortThreadView* out, int max) {
    int n = 0;
    pthread_mutex_lock(&s_threadLock);
    for (int i = 0; i < kThreadSlots && n < max; ++i) {
        const PortThread& p = s_threads[i];
        if (p.os) {
            out[n++] = {i, p.os, p.id, p.entry, p.hostTid.load(), p.started.load(), p.exited.load()};
        }
    }
    pthread_mutex_unlock(&s_threadLock);
    return n;
}

void portThreadCurrentStack(uintptr_t* lo, uintptr_t* hi) {
    *lo = t_stackLo;
    *hi = t_stackHi;
}

int kernelTestHostThreadsCreated(void) {
    return s_hostThreadsCreated.load();
}

int kernelTestThreadState(const OSThread* t, u32* hostTid, int* started, int* exited) {
    pthread_mutex_lock(&s_threadLock);
    const int slot = findSlot(t);
    if (slot >= 0) {
        *hostTid = s_threads[slot].hostTid.load();
        *started = s_threads[slot].started.load();
        *exited = s_threads[slot].exited.load();
    }
    pthread_mutex_unlock(&s_threadLock);
    return slot >= 0 ? 1 : 0;
}
