// The task scheduler driven one interrupt message at a time on the test thread. The host
// coprocessors complete at once: starting a task posts its done events to the scheduler's
// interrupt queue, and the test hands them back in the order it chooses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/sched.h"
#include "kernel/kernel_testhooks.h"

namespace {

// Queue bindings last for the whole process, so every queue here is static.
OSSched s_sc;
OSMesgQueue s_doneQ;
OSMesg s_doneBuf[8];
OSMesgQueue s_everyQ, s_otherQ;
OSMesg s_everyBuf[16], s_otherBuf[16];
OSScClient s_every, s_other;

OSScMsg s_gfxDone = {OS_SC_DONE_MSG, {}};
OSScMsg s_audDone = {OS_SC_DONE_MSG, {}};

void setUp() {
    setenv("QF_RENDERINLINE", "1", 1); // graphics tasks drawn inline: their done events come at once
    scInitRecord(&s_sc);
    osCreateMesgQueue(&s_doneQ, s_doneBuf, 8);
}

OSScTask makeTask(u32 type, u32 flags, OSScMsg* done) {
    OSScTask t{};
    t.flags = flags;
    t.list.t.type = type;
    t.msgQ = &s_doneQ;
    t.msg = done;
    return t;
}

void submit(OSScTask* t) {
    ASSERT_EQ(osSendMesg(&s_sc.cmdQ, t, OS_MESG_NOBLOCK), 0);
}

// The next event the coprocessors posted, or -1 when none is queued.
s32 nextEvent() {
    OSMesg m = nullptr;
    if (osRecvMesg(&s_sc.interruptQ, &m, OS_MESG_NOBLOCK) != 0) {
        return -1;
    }
    return static_cast<s32>(reinterpret_cast<intptr_t>(m));
}

std::vector<const OSScMsg*> doneMessages() {
    std::vector<const OSScMsg*> out;
    OSMesg m = nullptr;
    while (osRecvMesg(&s_doneQ, &m, OS_MESG_NOBLOCK) == 0) {
        out.push_back(static_cast<const OSScMsg*>(m));
    }
    return out;
}

TEST(Scheduler, AudioWaitsForTheRunningGraphicsTask) {
    setUp();
    OSScTask gfx = makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &s_gfxDone);
    OSScTask aud = makeTask(M_AUDTASK, OS_SC_NEEDS_RSP, &s_audDone);

    submit(&gfx);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    EXPECT_EQ(s_sc.curRSPTask, &gfx);
    EXPECT_EQ(s_sc.curRDPTask, &gfx);
    const s32 gfxRsp = nextEvent();
    const s32 gfxRdp = nextEvent();
    EXPECT_EQ(gfxRsp, RSP_DONE_MSG);
    EXPECT_EQ(gfxRdp, RDP_DONE_MSG);

    // Audio arrives while the graphics task holds the RSP: it is only listed, and the running
    // task is asked to yield (which the host never does).
    submit(&aud);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    EXPECT_EQ(s_sc.curRSPTask, &gfx);
    EXPECT_EQ(s_sc.audioListHead, &aud);
    EXPECT_NE(gfx.state & OS_SC_YIELD, 0u);
    EXPECT_EQ(nextEvent(), -1);

    // The graphics RSP-done frees the RSP: the audio task starts then, before the graphics
    // task has even completed.
    scHandleInterrupt(&s_sc, gfxRsp);
    EXPECT_EQ(s_sc.curRSPTask, &aud);
    EXPECT_TRUE(doneMessages().empty());
    const s32 audRsp = nextEvent();
    EXPECT_EQ(audRsp, RSP_DONE_MSG);

    scHandleInterrupt(&s_sc, gfxRdp);
    EXPECT_EQ(doneMessages(), std::vector<const OSScMsg*>{&s_gfxDone});
    scHandleInterrupt(&s_sc, audRsp);
    EXPECT_EQ(doneMessages(), std::vector<const OSScMsg*>{&s_audDone});
    EXPECT_EQ(s_sc.curRSPTask, nullptr);
    EXPECT_EQ(s_sc.curRDPTask, nullptr);
}

TEST(Scheduler, BothUnitTaskCompletesOnlyAfterBothEventsInEitherOrder) {
    struct Case {
        const char* name;
        bool rdpFirst;
    };
    for (const Case& c : {Case{"rsp then rdp", false}, Case{"rdp then rsp", true}}) {
        SCOPED_TRACE(c.name);
        setUp();
        OSScTask gfx = makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &s_gfxDone);
        submit(&gfx);
        scHandleInterrupt(&s_sc, VIDEO_MSG);
        std::vector<s32> events = {nextEvent(), nextEvent()};
        ASSERT_EQ(events, (std::vector<s32>{RSP_DONE_MSG, RDP_DONE_MSG}));
        if (c.rdpFirst) {
            std::swap(events[0], events[1]);
        }
        scHandleInterrupt(&s_sc, events[0]);
        EXPECT_TRUE(doneMessages().empty()) << "completed after one event";
        scHandleInterrupt(&s_sc, events[1]);
        EXPECT_EQ(doneMessages(), std::vector<const OSScMsg*>{&s_gfxDone});
    }
}

TEST(Scheduler, GraphicsTasksRunInSubmissionOrder) {
    setUp();
    OSScMsg firstDone = {OS_SC_DONE_MSG, {}};
    OSScMsg secondDone = {OS_SC_DONE_MSG, {}};
    OSScTask a = makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &firstDone);
    OSScTask b = makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &secondDone);
    submit(&a);
    submit(&b);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    EXPECT_EQ(s_sc.curRSPTask, &a);
    EXPECT_EQ(s_sc.gfxListHead, &b) << "the second task waits for both units";
    for (s32 e; (e = nextEvent()) != -1;) {
        scHandleInterrupt(&s_sc, e);
    }
    EXPECT_EQ(doneMessages(), (std::vector<const OSScMsg*>{&firstDone, &secondDone}));
}

TEST(Scheduler, EveryOtherClientGetsEvenFramesOnly) {
    setUp();
    osCreateMesgQueue(&s_everyQ, s_everyBuf, 16);
    osCreateMesgQueue(&s_otherQ, s_otherBuf, 16);
    osScAddClient(&s_sc, &s_every, &s_everyQ, 1);
    osScAddClient(&s_sc, &s_other, &s_otherQ, 0);
    std::string got;
    for (int frame = 1; frame <= 6; frame++) {
        scHandleInterrupt(&s_sc, VIDEO_MSG);
        OSMesg m = nullptr;
        if (osRecvMesg(&s_everyQ, &m, OS_MESG_NOBLOCK) == 0) {
            got += std::to_string(frame);
            EXPECT_EQ(static_cast<const OSScMsg*>(m)->type, OS_SC_RETRACE_MSG);
        }
        EXPECT_EQ(osRecvMesg(&s_otherQ, &m, OS_MESG_NOBLOCK), 0) << "frame " << frame;
    }
    EXPECT_EQ(got, "246");

    osScRemoveClient(&s_sc, &s_every);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    OSMesg m = nullptr;
    EXPECT_EQ(osRecvMesg(&s_everyQ, &m, OS_MESG_NOBLOCK), -1);
}

TEST(Scheduler, PreResetStopsTasksAndTellsClients) {
    setUp();
    osCreateMesgQueue(&s_otherQ, s_otherBuf, 16);
    osScAddClient(&s_sc, &s_other, &s_otherQ, 0);
    scHandleInterrupt(&s_sc, PRE_NMI_MSG);
    OSMesg m = nullptr;
    ASSERT_EQ(osRecvMesg(&s_otherQ, &m, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(static_cast<const OSScMsg*>(m)->type, OS_SC_PRE_NMI_MSG);

    OSScTask gfx = makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &s_gfxDone);
    submit(&gfx);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    EXPECT_EQ(s_sc.curRSPTask, nullptr);
    EXPECT_EQ(nextEvent(), -1);
    EXPECT_EQ(osRecvMesg(&s_otherQ, &m, OS_MESG_NOBLOCK), -1) << "no retrace message after pre-reset";
}

TEST(Scheduler, StrayDoneEventsAreIgnored) {
    setUp();
    scHandleInterrupt(&s_sc, RSP_DONE_MSG);
    scHandleInterrupt(&s_sc, RDP_DONE_MSG);
    EXPECT_TRUE(doneMessages().empty());
    EXPECT_EQ(s_sc.curRSPTask, nullptr);
}

TEST(Scheduler, DeterministicRetracesLeaveRoomForDoneMessages) {
    // Retraces made on demand pile up while the client is busy elsewhere; its queue must
    // still take the blocking done message of a task (which would otherwise wait for ever).
    setUp();
    kernelTestSetDeterm(true);
    osCreateMesgQueue(&s_everyQ, s_everyBuf, 16);
    osScAddClient(&s_sc, &s_every, &s_everyQ, 0);
    for (int frame = 0; frame < 40; frame++) {
        scHandleInterrupt(&s_sc, VIDEO_MSG);
    }
    EXPECT_EQ(s_everyQ.validCount, 14) << "two slots kept free";
    OSScTask t = makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &s_gfxDone);
    t.msgQ = &s_everyQ;
    submit(&t);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    for (s32 e = nextEvent(); e >= 0; e = nextEvent()) {
        scHandleInterrupt(&s_sc, e);
    }
    EXPECT_EQ(s_everyQ.validCount, 15) << "the done message went in";
    osScRemoveClient(&s_sc, &s_every);
    kernelTestSetDeterm(false);
}

} // namespace
