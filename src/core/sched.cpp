// The game's task scheduler on console thread 2.
#include "core/sched.h"

#include <atomic>

#include "audio/music.h"
#include "core/joy.h"
#include "core/vi.h"
#include "kernel/determ_ticks.h"
#include "kernel/kernel.h"

OSSched os_scheduler;
OSMesgQueue gfxFrameMsgQ;
OSMesg gfxFrameMsgBuf[32];
OSScClient gfxClient;
OSMesgQueue* sched_cmdQ = nullptr;
OSThread shedThread;

namespace {

constexpr s32 kSchedPriority = 30;
constexpr OSId kSchedThreadId = 2;
constexpr u32 kErrorTextRefreshFrames = 16;
// Slots a client queue keeps free of retraces in deterministic runs (done messages' room).
constexpr s32 kDetermDoneRoom = 2;

u32 s_counters[4];
bool s_preNmi = false;
bool s_firstSwapDone = false;

// On-screen error text flags; the host draws no such text.
std::atomic<s32> s_errPermitted{0};
std::atomic<s32> s_errActive{0};
std::atomic<s32> s_errEnabled{0};
std::atomic<u32> s_errCompareValue{0};
std::atomic<u32> s_errRefreshCount{0};

OSMesg asMesg(s32 v) {
    return reinterpret_cast<OSMesg>(static_cast<intptr_t>(v));
}

bool errorTextShown() {
    return s_errPermitted.load() && s_errActive.load() && s_errEnabled.load();
}

void appendTask(OSSched* sc, OSScTask* t) {
    t->next = nullptr;
    t->state = t->flags & OS_SC_RCP_MASK;
    if (t->list.t.type == M_AUDTASK) {
        if (sc->audioListTail) {
            sc->audioListTail->next = t;
        } else {
            sc->audioListHead = t;
        }
        sc->audioListTail = t;
        sc->doAudio = 1;
    } else {
        if (sc->gfxListTail) {
            sc->gfxListTail->next = t;
        } else {
            sc->gfxListHead = t;
        }
        sc->gfxListTail = t;
    }
}

void popGfx(OSSched* sc) {
    sc->gfxListHead = sc->gfxListHead->next;
    if (!sc->gfxListHead) {
        sc->gfxListTail = nullptr;
    }
}

// Places tasks on the free units (bit 1 RSP free, bit 0 RDP free) until nothing more fits;
// returns the units still free.
s32 schedule(OSSched* sc, OSScTask** sp, OSScTask** dp, s32 availRCP) {
    s32 avail = availRCP;
    OSScTask* gfx = sc->gfxListHead;
    if (sc->doAudio && (avail & OS_SC_SP)) {
        if (gfx && (gfx->flags & OS_SC_PARALLEL_TASK)) {
            *sp = gfx;
        } else {
            *sp = sc->audioListHead;
            sc->audioListHead = sc->audioListHead->next;
            if (!sc->audioListHead) {
                sc->audioListTail = nullptr;
            }
            sc->doAudio = 0;
        }
        avail &= ~OS_SC_SP;
    }
    // The current and next frame buffers are always the same on the host.
    if (gfx && *sp != gfx) {
        switch (gfx->flags & OS_SC_TYPE_MASK) {
        case OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP:
            if (gfx->state & OS_SC_YIELDED) {
                if (avail & OS_SC_SP) {
                    *sp = gfx;
                    avail &= ~OS_SC_SP;
                    if (gfx->state & OS_SC_DP) {
                        *dp = gfx;
                        avail &= ~OS_SC_DP;
                    }
                    popGfx(sc);
                }
            } else if (avail == (OS_SC_SP | OS_SC_DP)) {
                *sp = *dp = gfx;
                avail = 0;
                popGfx(sc);
            }
            break;
        case 2:
        case 6:
        case 7:
            if (gfx->state & OS_SC_SP) {
                if (avail & OS_SC_SP) {
                    *sp = gfx;
                    avail &= ~OS_SC_SP;
                }
            } else if (avail & OS_SC_DP) {
                *dp = gfx;
                avail &= ~OS_SC_DP;
                popGfx(sc);
            }
            break;
        default:
            break;
        }
    }
    if (avail != availRCP && avail != 0) {
        avail = schedule(sc, sp, dp, avail);
    }
    return avail;
}

void exec(OSSched* sc, OSScTask* sp, OSScTask* dp) {
    if (sp) {
        sp->state &= ~(OS_SC_YIELD | OS_SC_YIELDED);
        sc->curRSPTask = sp;
        if (sp == dp) {
            sc->curRDPTask = dp;
        }
        osSpTaskLoad(&sp->list);
        osSpTaskStartGo(&sp->list);
    }
    if (dp && dp != sp) {
        sc->curRDPTask = dp;
        u64* sizePtr = dp->list.t.output_buff_size;
        osDpSetNextBuffer(dp->list.t.output_buff, sizePtr ? *sizePtr : 0);
    }
}

s32 available(const OSSched* sc) {
    s32 avail = 0;
    if (sc->curRSPTask == nullptr) {
        avail |= OS_SC_SP;
    }
    if (sc->curRDPTask == nullptr) {
        avail |= OS_SC_DP;
    }
    return avail;
}

void scheduleAndExec(OSSched* sc) {
    OSScTask* sp = nullptr;
    OSScTask* dp = nullptr;
    const s32 state = available(sc);
    if (schedule(sc, &sp, &dp, state) != state) {
        exec(sc, sp, dp);
    }
}

void complete(OSSched* sc, OSScTask* t) {
    (void)sc;
    if (t->msgQ) {
        osSendMesg(t->msgQ, t->msg, OS_MESG_BLOCK);
    }
    if (t->list.t.type == M_GFXTASK && (t->flags & OS_SC_LAST_TASK) && (t->flags & OS_SC_SWAPBUFFER)) {
        if (!s_firstSwapDone) {
            s_firstSwapDone = true;
            osViBlack(0);
        }
        viSchedSwap();
        if (errorTextShown()) {
            s_errRefreshCount = sc->frameCount;
        }
        osViSwapBuffer(t->framebuffer);
    }
}

void handleRetrace(OSSched* sc) {
    sc->frameCount++;
    viVsyncRelated();
    joyPoll();
    // The fixed-tick mode makes retraces on request: what runs by the console's clock (the
    // fades, the audio frames) runs once per tick the game's frames released, up to the tick
    // that starts an audio frame (the next is taken once that frame is finished).
    bool audioFrame = (sc->frameCount & 1) == 0;
    const bool determ = portDetermEnabled() != 0;
    if (!determ) {
        musicFadeTick();
    } else {
        audioFrame = false;
        u32 ticks = 0;
        while (!audioFrame && portDetermTakeTick(&audioFrame) != 0) {
            musicFadeTick();
            ticks++;
        }
        if (ticks == 0) {
            audioFrame = portDetermTakeAudioStep();
        }
    }

    OSMesg m = nullptr;
    while (osRecvMesg(&sc->cmdQ, &m, OS_MESG_NOBLOCK) != -1) {
        if (m) {
            appendTask(sc, static_cast<OSScTask*>(m));
        }
    }

    if (sc->doAudio && sc->curRSPTask) {
        // A task the render worker is still drawing gives the RSP up at once and goes on
        // drawing, so audio never waits a whole frame; one drawn already has its RSP-done on
        // the way.
        if (sc->curRSPTask->list.t.type == M_GFXTASK && !(sc->curRSPTask->state & OS_SC_YIELD)) {
            sc->curRSPTask->state |= OS_SC_YIELD;
            osSpTaskYield();
        }
    } else {
        scheduleAndExec(sc);
    }

    // Clients are added and removed under the interrupt lock; the sends never block.
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    for (OSScClient* c = sc->clientList; c; c = c->next) {
        if (c->everyOther == 0 || audioFrame) {
            // Deterministic runs make retraces on demand, far faster than a client drains
            // them: a queue they filled would leave no room for the blocking done message of
            // a task, and a client waiting on the scheduler (the controller hand-shake of a
            // save call) would never drain it. They keep two slots free.
            const bool sent = !(determ && portQueueFreeSlots(c->msgQ) <= kDetermDoneRoom) &&
                              osSendMesg(c->msgQ, &sc->retraceMsg, OS_MESG_NOBLOCK) == 0;
            if (determ && c->everyOther != 0 && !sent) {
                portDetermAudioDone(); // the audio frame counted as handed out never will be
            }
        }
    }
    osSetIntMask(mask);

    if (sc->frameCount % kErrorTextRefreshFrames == 0 && errorTextShown()) {
        s_errRefreshCount = sc->frameCount;
    }
}

void handleRsp(OSSched* sc) {
    OSScTask* t = sc->curRSPTask;
    if (!t) {
        return; // a stray completion: nothing was running
    }
    sc->curRSPTask = nullptr;
    if ((t->state & OS_SC_YIELD) && osSpTaskYielded()) {
        t->state |= OS_SC_YIELDED;
        t->next = sc->gfxListHead;
        sc->gfxListHead = t;
        if (!sc->gfxListTail) {
            sc->gfxListTail = t;
        }
    } else {
        t->state &= ~OS_SC_SP;
        if ((t->state & OS_SC_RCP_MASK) == 0) {
            complete(sc, t);
        }
    }
    scheduleAndExec(sc);
}

void handleRdp(OSSched* sc) {
    OSScTask* t = sc->curRDPTask;
    if (!t) {
        return;
    }
    osDpGetCounters(s_counters);
    sc->curRDPTask = nullptr;
    t->state &= ~OS_SC_DP;
    if ((t->state & OS_SC_RCP_MASK) == 0) {
        complete(sc, t);
    }
    scheduleAndExec(sc);
}

void handlePreNmi(OSSched* sc) {
    s_preNmi = true;
    joyRumblePakStop();
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    for (OSScClient* c = sc->clientList; c; c = c->next) {
        osSendMesg(c->msgQ, &sc->prenmiMsg, OS_MESG_NOBLOCK);
    }
    osSetIntMask(mask);
    viSchedBlankForReset();
}

void scMain(void* arg) {
    OSSched* sc = static_cast<OSSched*>(arg);
    for (;;) {
        OSMesg m = nullptr;
        osRecvMesg(&sc->interruptQ, &m, OS_MESG_BLOCK);
        scHandleInterrupt(sc, static_cast<s32>(reinterpret_cast<intptr_t>(m)));
    }
}

} // namespace

void scInitRecord(OSSched* sc) {
    sc->retraceMsg = {};
    sc->prenmiMsg = {};
    sc->retraceMsg.type = OS_SC_RETRACE_MSG;
    sc->prenmiMsg.type = OS_SC_PRE_NMI_MSG;
    sc->frameCount = 0;
    sc->clientList = nullptr;
    sc->audioListHead = sc->audioListTail = nullptr;
    sc->gfxListHead = sc->gfxListTail = nullptr;
    sc->curRSPTask = sc->curRDPTask = nullptr;
    sc->doAudio = 0;
    s_preNmi = false;
    osCreateMesgQueue(&sc->interruptQ, sc->intBuf, OS_SC_MAX_MESGS);
    osCreateMesgQueue(&sc->cmdQ, sc->cmdMsgBuf, OS_SC_MAX_MESGS);
    osSetEventMesg(OS_EVENT_SP, &sc->interruptQ, asMesg(RSP_DONE_MSG));
    osSetEventMesg(OS_EVENT_DP, &sc->interruptQ, asMesg(RDP_DONE_MSG));
    osSetEventMesg(OS_EVENT_PRENMI, &sc->interruptQ, asMesg(PRE_NMI_MSG));
}

void scHandleInterrupt(OSSched* sc, s32 msg) {
    if (s_preNmi) {
        if (msg == VIDEO_MSG) {
            joyPoll();
            // Nothing runs by the clock after a reset request; the game's frames go on.
            bool audioFrame = false;
            while (portDetermEnabled() && portDetermTakeTick(&audioFrame) != 0) {
                if (audioFrame) {
                    portDetermAudioDone();
                }
            }
        }
        return;
    }
    switch (msg) {
    case VIDEO_MSG:
        handleRetrace(sc);
        break;
    case RSP_DONE_MSG:
        handleRsp(sc);
        break;
    case RDP_DONE_MSG:
        handleRdp(sc);
        break;
    case PRE_NMI_MSG:
        handlePreNmi(sc);
        break;
    default:
        break;
    }
}

s32 scInPreReset(const OSSched* /*sc*/) {
    return s_preNmi ? 1 : 0;
}

void osCreateScheduler(OSSched* sc, OSThread* thread, u8 /*mode*/, u8 /*numFields*/) {
    scInitRecord(sc);
    sc->thread = thread;
    viSchedInitMode();
    osViSetEvent(&sc->interruptQ, asMesg(VIDEO_MSG), 1);
    if (portDetermEnabled()) {
        portDetermTicksTaken();
    }
    s_errRefreshCount = osGetCount();
    osCreateThread(thread, kSchedThreadId, scMain, sc, nullptr, kSchedPriority);
    osStartThread(thread);
}

void osScAddClient(OSSched* sc, OSScClient* client, OSMesgQueue* msgQ, uintptr_t everyOther) {
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    client->msgQ = msgQ;
    client->everyOther = everyOther;
    client->next = sc->clientList;
    sc->clientList = client;
    osSetIntMask(mask);
}

void osScRemoveClient(OSSched* sc, OSScClient* client) {
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    OSScClient** link = &sc->clientList;
    while (*link) {
        if (*link == client) {
            *link = client->next;
            break;
        }
        link = &(*link)->next;
    }
    osSetIntMask(mask);
}

OSMesgQueue* osScGetCmdQ(OSSched* sc) {
    return &sc->cmdQ;
}

void schedulerInitThread(void) {
    osCreateMesgQueue(&gfxFrameMsgQ, gfxFrameMsgBuf, 32);
    osCreateScheduler(&os_scheduler, &shedThread, 2, 1);
    osScAddClient(&os_scheduler, &gfxClient, &gfxFrameMsgQ, 0);
    sched_cmdQ = osScGetCmdQ(&os_scheduler);
}

u32* get_counters(void) {
    return s_counters;
}

void permit_stderr(s32 flag) {
    s_errPermitted = flag;
}
void activate_stderr(s32 flag) {
    s_errActive = flag;
}
void enable_stderr(s32 flag) {
    s_errEnabled = flag;
}
void setUserCompareValue(u32 value) {
    s_errCompareValue = value;
}
void osCreateLog(void) {
    s_errRefreshCount = osGetCount();
}
s32 schedErrorTextPermitted(void) {
    return s_errPermitted.load();
}
