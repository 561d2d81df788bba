// Console message queues bound to host mutexes and conditions, and console events.
#include <pthread.h>
#include <time.h>

#include <atomic>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "core/sched.h"
#include "options/options_overlay.h"
#include "options/watch_settings.h"
#include "base/system.h"
#include "gfx/interp/portal_replay.h"
#include "weak_refs.h"

struct PortQueue {
    OSMesgQueue* os;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool loggedFirstBlock;
    int waiters; // threads waiting on cond
};

namespace {

constexpr int kQueueSlots = 64;
// Free slots a retrace request leaves in the retrace queue (as the tick thread's retraces do).
constexpr s32 kDetermRetraceRoom = 3;

// Slots are filled in order under the table lock and never released. A slot's `os` is written
// before the count that publishes it, so lookups scan the published slots without the lock.
pthread_mutex_t s_queueTableLock = PTHREAD_MUTEX_INITIALIZER;
PortQueue s_queues[kQueueSlots];
std::atomic<int> s_queueCount{0};

struct PortEvent {
    OSMesgQueue* mq;
    OSMesg msg;
    bool used;
};

pthread_mutex_t s_eventLock = PTHREAD_MUTEX_INITIALIZER;
PortEvent s_events[OS_NUM_EVENTS];

PortQueue* findQueue(OSMesgQueue* mq, int count) {
    for (int i = 0; i < count; ++i) {
        if (s_queues[i].os == mq) {
            return &s_queues[i];
        }
    }
    return nullptr;
}

bool isFull(const OSMesgQueue* mq) {
    return mq->validCount >= mq->msgCount;
}

void putLast(OSMesgQueue* mq, OSMesg msg) {
    mq->msg[(mq->first + mq->validCount) % mq->msgCount] = msg;
    mq->validCount++;
}

OSMesg takeFirst(OSMesgQueue* mq) {
    OSMesg m = mq->msg[mq->first];
    mq->first = (mq->first + 1) % mq->msgCount;
    mq->validCount--;
    return m;
}

// Waits until the queue has room (blocking) or reports it full; called with the mutex held.
bool waitForRoom(PortQueue* q, OSMesgQueue* mq, s32 flag) {
    while (isFull(mq)) {
        if (flag != OS_MESG_BLOCK) {
            return false;
        }
        q->waiters++;
        pthread_cond_wait(&q->cond, &q->mutex);
        q->waiters--;
    }
    return true;
}

// One condition serves senders and receivers, so a change wakes them all: waking only one
// could wake a sender while a receiver waits for the message just stored.
void changed(PortQueue* q) {
    pthread_cond_broadcast(&q->cond);
}

} // namespace

PortQueue* portQueueGet(OSMesgQueue* mq) {
    if (PortQueue* q = findQueue(mq, s_queueCount.load(std::memory_order_acquire))) {
        return q;
    }
    pthread_mutex_lock(&s_queueTableLock);
    const int n = s_queueCount.load(std::memory_order_relaxed);
    PortQueue* q = findQueue(mq, n);
    if (!q) {
        if (n >= kQueueSlots) {
            pthread_mutex_unlock(&s_queueTableLock);
            sysFatalError("portQueueGet: out of port queue slots");
        }
        q = &s_queues[n];
        pthread_mutex_init(&q->mutex, nullptr);
        pthread_cond_init(&q->cond, nullptr);
        q->loggedFirstBlock = false;
        q->waiters = 0;
        q->os = mq;
        s_queueCount.store(n + 1, std::memory_order_release);
    }
    pthread_mutex_unlock(&s_queueTableLock);
    return q;
}

void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* msgs, s32 count) {
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    mq->emptyWaiters = nullptr;
    mq->fullWaiters = nullptr;
    mq->validCount = 0;
    mq->first = 0;
    mq->msgCount = count;
    mq->msg = msgs;
    pthread_mutex_unlock(&q->mutex);
}

s32 osSendMesg(OSMesgQueue* mq, OSMesg msg, s32 flag) {
    interpPortalOnSend(mq, msg);
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    if (!waitForRoom(q, mq, flag)) {
        pthread_mutex_unlock(&q->mutex);
        return -1;
    }
    putLast(mq, msg);
    changed(q);
    pthread_mutex_unlock(&q->mutex);
    return 0;
}

s32 osJamMesg(OSMesgQueue* mq, OSMesg msg, s32 flag) {
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    if (!waitForRoom(q, mq, flag)) {
        pthread_mutex_unlock(&q->mutex);
        return -1;
    }
    mq->first = (mq->first + mq->msgCount - 1) % mq->msgCount;
    mq->msg[mq->first] = msg;
    mq->validCount++;
    changed(q);
    pthread_mutex_unlock(&q->mutex);
    return 0;
}

s32 osRecvMesg(OSMesgQueue* mq, OSMesg* msg, s32 flag) {
    void* caller = __builtin_return_address(0);
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    bool asked = false;
    while (mq->validCount <= 0) {
        if (flag != OS_MESG_BLOCK) {
            pthread_mutex_unlock(&q->mutex);
            return -1;
        }
        if (!asked && portDetermEnabled() && mq != g_viRetraceMQ.load()) {
            // The fixed-tick mode makes retraces on request: a thread about to wait asks for
            // one, as the console's next retrace would have come anyway. It leaves the counter
            // alone; the frames move it.
            asked = true;
            pthread_mutex_unlock(&q->mutex);
            portDetermRetraceRequest();
            pthread_mutex_lock(&q->mutex);
            continue;
        }
        if (!q->loggedFirstBlock) {
            q->loggedFirstBlock = true;
            const char* base = static_cast<const char*>(sysImageBase());
            sysLogPrintf(LOG_NOTE, "first block on mq=%p from %p (rel %p)", static_cast<void*>(mq), caller,
                         reinterpret_cast<void*>(static_cast<const char*>(caller) - base));
        }
        q->waiters++;
        pthread_cond_wait(&q->cond, &q->mutex);
        q->waiters--;
    }
    OSMesg m = takeFirst(mq);
    if (msg) {
        *msg = m;
    }
    changed(q);
    pthread_mutex_unlock(&q->mutex);
    if (mq == &gfxFrameMsgQ) {
        watchSettingsGameTick();
    }
    return 0;
}

void osEnqueueMesg(OSMesgQueue* mq, OSMesg msg) {
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    if (!isFull(mq)) {
        putLast(mq, msg);
        changed(q);
    }
    pthread_mutex_unlock(&q->mutex);
}

OSMesg osDequeueMesg(OSMesgQueue* mq) {
    PortQueue* q = portQueueGet(mq);
    OSMesg m = nullptr;
    pthread_mutex_lock(&q->mutex);
    if (mq->validCount > 0) {
        m = takeFirst(mq);
        changed(q);
    }
    pthread_mutex_unlock(&q->mutex);
    return m;
}

OSMesg osMesgQueueLast(OSMesgQueue* mq) {
    PortQueue* q = portQueueGet(mq);
    OSMesg m = nullptr;
    pthread_mutex_lock(&q->mutex);
    if (mq->validCount > 0) {
        m = mq->msg[(mq->first + mq->validCount - 1) % mq->msgCount];
    }
    pthread_mutex_unlock(&q->mutex);
    return m;
}

void portDetermRetraceRequest(void) {
    OSMesgQueue* mq = g_viRetraceMQ.load();
    if (mq != nullptr && portDetermEnabled()) {
        // A receiver behind on its retraces has asked already: one more is not needed.
        portQueueSendIfFree(mq, g_viRetraceMsg.load(), kDetermRetraceRoom);
    }
}

s32 portQueueSendIfFree(OSMesgQueue* mq, OSMesg msg, s32 minFree) {
    PortQueue* q = portQueueGet(mq);
    s32 rc = -1;
    pthread_mutex_lock(&q->mutex);
    if (mq->msgCount - mq->validCount >= minFree) {
        putLast(mq, msg);
        changed(q);
        rc = 0;
    }
    pthread_mutex_unlock(&q->mutex);
    return rc;
}

// ---- events -------------------------------------------------------------------------------

void osSetEventMesg(OSEvent e, OSMesgQueue* mq, OSMesg msg) {
    if (e >= OS_NUM_EVENTS) {
        return;
    }
    pthread_mutex_lock(&s_eventLock);
    s_events[e] = {mq, msg, true};
    pthread_mutex_unlock(&s_eventLock);
}

void portPostEventForce(OSEvent e) {
    if (e >= OS_NUM_EVENTS) {
        return;
    }
    pthread_mutex_lock(&s_eventLock);
    const PortEvent ev = s_events[e];
    pthread_mutex_unlock(&s_eventLock);
    if (!ev.used || !ev.mq) {
        return;
    }
    PortQueue* q = portQueueGet(ev.mq);
    OSMesgQueue* mq = ev.mq;
    pthread_mutex_lock(&q->mutex);
    if (isFull(mq) && mq->validCount > 0) {
        takeFirst(mq); // the newest completion wins over the oldest
    }
    const bool sent = !isFull(mq);
    if (sent) {
        putLast(mq, ev.msg);
        changed(q);
    }
    pthread_mutex_unlock(&q->mutex);
    if (!sent) {
        sysLogPrintf(LOG_ERROR, "D134: task-done event %d lost (mq=%p full)", static_cast<int>(e),
                     static_cast<void*>(mq));
    }
}

// ---- views for the watchdog and tests ----------------------------------------------------

int portQueueList(PortQueueView* out, int max) {
    const int n = s_queueCount.load(std::memory_order_acquire);
    int k = 0;
    for (int i = 0; i < n && k < max; ++i) {
        PortQueue* q = &s_queues[i];
        PortQueueView v = {q->os, -1, -1, -1};
        // A queue whose lock is held for long is listed without its counts, so the report of
        // a stuck kernel never blocks.
        timespec due;
        clock_gettime(CLOCK_REALTIME, &due);
        due.tv_nsec += 50 * 1000000;
        if (due.tv_nsec >= 1000000000) {
            due.tv_sec += 1;
            due.tv_nsec -= 1000000000;
        }
        if (pthread_mutex_timedlock(&q->mutex, &due) == 0) {
            v.validCount = q->os->validCount;
            v.msgCount = q->os->msgCount;
            v.first = q->os->first;
            pthread_mutex_unlock(&q->mutex);
        }
        out[k++] = v;
    }
    return k;
}

s32 portQueueFreeSlots(OSMesgQueue* mq) {
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    const s32 n = mq->msgCount - mq->validCount;
    pthread_mutex_unlock(&q->mutex);
    return n;
}

int kernelTestQueueWaiters(OSMesgQueue* mq) {
    PortQueue* q = portQueueGet(mq);
    pthread_mutex_lock(&q->mutex);
    const int n = q->waiters;
    pthread_mutex_unlock(&q->mutex);
    return n;
}
