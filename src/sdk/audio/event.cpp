// Delta-time event queues. The interrupt lock is their only lock: the game thread posts and
// the audio thread takes.
#include "sdk/audio/event.h"

#include <cstdlib>

#include "PR/os.h"
#include "base/system.h"

namespace {

// Keeps timed events in order by moving a fixed set of items between a free list and a queued
// list. Posting copies the event into a free item and inserts it by time; taking the head or
// flushing gives items back, so the array handed to alEvtqNew is the whole capacity. Posting,
// taking and flushing change the lists with interrupts masked, while alEvtqNew takes no lock and
// has to run before the queue is shared.
bool audioTraceOn() {
    static const bool on = [] {
        const char* v = getenv("QF_AUDIOTRACE");
        return v != nullptr && v[0] != '\0';
    }();
    return on;
}

} // namespace

void alEvtqNew(ALEventQueue* evtq, ALEventListItem* items, s32 itemCount) {
    evtq->eventCount = 0;
    evtq->allocList.next = nullptr;
    evtq->allocList.prev = nullptr;
    evtq->freeList.next = nullptr;
    evtq->freeList.prev = nullptr;
    for (s32 i = 0; i < itemCount; i++) {
        alLink(&items[i].node, &evtq->freeList);
    }
}

void alEvtqPostEvent(ALEventQueue* evtq, ALEvent* evt, ALMicroTime delta) {
    OSIntMask mask = osSetIntMask(OS_IM_NONE);
    ALEventListItem* item = reinterpret_cast<ALEventListItem*>(evtq->freeList.next);
    if (item == nullptr) {
        // The mask is restored before tracing, so no log output happens with interrupts off.
        osSetIntMask(mask);
        if (audioTraceOn()) {
            qfTracePrintf("audiotrace.log", "[EVTQ-DROP] evtq=%p type=%d state=%p delta=%d\n",
                          static_cast<void*>(evtq), evt->type, evt->msg.words[0], delta);
        }
        return;
    }
    alUnlink(&item->node);
    item->evt = *evt;

    ALMicroTime left = delta;
    // `left` is the time still to go after the items passed. Posting 15 into deltas 10, 20 passes
    // the first with 5 left, giving 10, 5, 15.
    for (ALLink* node = &evtq->allocList; node != nullptr; node = node->next) {
        ALEventListItem* next = reinterpret_cast<ALEventListItem*>(node->next);
        if (next == nullptr) {
            item->delta = delta == AL_EVTQ_END ? 0 : left;
            alLink(&item->node, node);
            break;
        }
        if (next->delta > left) {
            item->delta = left;
            // Without this the next item and all after it would run late.
            next->delta -= left;
            alLink(&item->node, node);
            break;
        }
        left -= next->delta;
    }
    osSetIntMask(mask);
}

ALMicroTime alEvtqNextEvent(ALEventQueue* evtq, ALEvent* evt) {
    OSIntMask mask = osSetIntMask(OS_IM_NONE);
    ALEventListItem* item = reinterpret_cast<ALEventListItem*>(evtq->allocList.next);
    ALMicroTime delta = 0;
    if (item == nullptr) {
        evt->type = -1;
    } else {
        alUnlink(&item->node);
        *evt = item->evt;
        // The remaining items now count from this event's time, so the caller must account for the
        // returned delta.
        delta = item->delta;
        alLink(&item->node, &evtq->freeList);
    }
    osSetIntMask(mask);
    return delta;
}

void alEvtqFlush(ALEventQueue* evtq) {
    OSIntMask mask = osSetIntMask(OS_IM_NONE);
    ALLink* node = evtq->allocList.next;
    while (node != nullptr) {
        // Fetched first, because relinking the node overwrites its links.
        ALLink* next = node->next;
        alUnlink(node);
        alLink(node, &evtq->freeList);
        node = next;
    }
    osSetIntMask(mask);
}

void alEvtqFlushType(ALEventQueue* evtq, s16 type) {
    OSIntMask mask = osSetIntMask(OS_IM_NONE);
    ALLink* node = evtq->allocList.next;
    while (node != nullptr) {
        ALLink* next = node->next;
        ALEventListItem* item = reinterpret_cast<ALEventListItem*>(node);
        if (item->evt.type == type) {
            // The time it held moves on to the next event, which so keeps its own.
            if (next != nullptr) {
                // Dropping the middle of 10, 5, 15 leaves 10, 20.
                reinterpret_cast<ALEventListItem*>(next)->delta += item->delta;
            }
            alUnlink(node);
            alLink(node, &evtq->freeList);
        }
        node = next;
    }
    osSetIntMask(mask);
}
