// The task scheduler, stepped one interrupt message at a time on the test thread, in front of
// the real render worker, whose drawing the test holds for as long as it likes: audio tasks
// listed while a graphics task is being drawn take the signal processor from it (a yield) and
// complete at once, and the graphics task is drawn once and completed by its own done events,
// however the end of its drawing falls among the audio task's steps.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "PR/gbi.h"
#include "core/sched.h"
#include "fixtures.h"
#include "held_draw.h"
#include "program_trace.h"
#include "video/render_worker_testhooks.h"
#include "wait.h"

namespace {

// Queue bindings last for the whole process, so every queue here is static.
OSSched s_sc;
OSMesgQueue s_doneQ;
OSMesg s_doneBuf[8];
OSScMsg s_gfxDone = {OS_SC_DONE_MSG, {}};
OSScMsg s_audDone[8];

// Events the coprocessors posted, in posting order: those taken out of the interrupt queue
// first, then what it holds now.
std::deque<s32> s_events;

void takeEvents() {
    OSMesg m = nullptr;
    while (osRecvMesg(&s_sc.interruptQ, &m, OS_MESG_NOBLOCK) == 0) {
        s_events.push_back(static_cast<s32>(reinterpret_cast<intptr_t>(m)));
    }
}

// Waits until `n` events are waiting (the render worker posts its own from its thread).
bool awaitEvents(size_t n) {
    return tst::waitFor([&] {
        takeEvents();
        return s_events.size() >= n;
    });
}

// Hands the scheduler the oldest waiting event; false when none is waiting.
bool handleOne() {
    takeEvents();
    if (s_events.empty()) {
        return false;
    }
    const s32 e = s_events.front();
    s_events.pop_front();
    scHandleInterrupt(&s_sc, e);
    return true;
}

void handleAll() {
    while (handleOne()) {
    }
}

std::vector<const OSScMsg*> doneMessages() {
    std::vector<const OSScMsg*> out;
    OSMesg m = nullptr;
    while (osRecvMesg(&s_doneQ, &m, OS_MESG_NOBLOCK) == 0) {
        out.push_back(static_cast<const OSScMsg*>(m));
    }
    return out;
}

OSScTask makeTask(u32 type, u32 flags, OSScMsg* done) {
    OSScTask t{};
    t.flags = flags;
    t.list.t.type = type;
    t.list.t.data_ptr = reinterpret_cast<u64*>(const_cast<Gfx_le*>(tst::kHeldDrawList));
    t.msgQ = &s_doneQ;
    t.msg = done;
    return t;
}

OSScTask makeGfx() {
    return makeTask(M_GFXTASK, OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP, &s_gfxDone);
}

OSScTask makeAudio(int i) {
    s_audDone[i] = {OS_SC_DONE_MSG, {}};
    return makeTask(M_AUDTASK, OS_SC_NEEDS_RSP, &s_audDone[i]);
}

void submit(OSScTask* t) {
    ASSERT_EQ(osSendMesg(&s_sc.cmdQ, t, OS_MESG_NOBLOCK), 0);
}

// A fresh scheduler record with a graphics task started and held in the worker's drawing.
void startHeldGraphics(OSScTask* gfx) {
    // A failed test before this one may have left its task held: the worker's slot stays taken.
    ASSERT_FALSE(tst::heldDrawHold.load()) << "the worker still holds an earlier test's task";
    renderTestSetDraw(tst::heldDraw);
    scInitRecord(&s_sc);
    osCreateMesgQueue(&s_doneQ, s_doneBuf, 8);
    s_events.clear();
    tst::heldDrawCount.store(0);
    tst::heldDrawHold.store(true);
    submit(gfx);
    scHandleInterrupt(&s_sc, VIDEO_MSG);
    ASSERT_EQ(s_sc.curRSPTask, gfx);
    ASSERT_TRUE(tst::waitFor([] { return tst::heldDrawCount.load() == 1; }));
    ASSERT_EQ(renderTestMode(), 1) << "the worker draws";
}

TEST(SchedulerYield, AudioTasksCompleteAtTheirRetraceWhileAGraphicsTaskIsDrawn) {
    OSScTask gfx = makeGfx();
    std::vector<OSScTask> audio;
    for (int i = 0; i < 5; i++) {
        audio.push_back(makeAudio(i));
    }
    const std::string log = tst::stderrOf([&] {
        startHeldGraphics(&gfx);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        // Ten retraces of one graphics frame (a sixth of a second), an audio frame every second.
        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE("audio frame " + std::to_string(i));
            submit(&audio[i]);
            scHandleInterrupt(&s_sc, VIDEO_MSG);
            takeEvents();
            ASSERT_EQ(s_events.size(), 1u) << "the graphics task gives up the RSP at the retrace";
            handleAll(); // the yield, then the audio task's own RSP-done
            EXPECT_EQ(doneMessages(), std::vector<const OSScMsg*>{&s_audDone[i]});
            EXPECT_EQ(s_sc.curRSPTask, &gfx) << "started again once the audio task is done";
            EXPECT_EQ(s_sc.curRDPTask, &gfx);
            EXPECT_EQ(s_sc.gfxListHead, nullptr);
            scHandleInterrupt(&s_sc, VIDEO_MSG); // the retrace between two audio frames
            takeEvents();
            EXPECT_TRUE(s_events.empty());
        }
        EXPECT_EQ(tst::heldDrawCount.load(), 1);
        tst::heldDrawHold.store(false);
        ASSERT_TRUE(awaitEvents(2));
        EXPECT_EQ(s_events, (std::deque<s32>{RSP_DONE_MSG, RDP_DONE_MSG}));
        handleAll();
    });
    EXPECT_EQ(doneMessages(), std::vector<const OSScMsg*>{&s_gfxDone});
    EXPECT_EQ(tst::heldDrawCount.load(), 1) << "a task started again after a yield is not drawn again";
    EXPECT_EQ(s_sc.curRSPTask, nullptr);
    EXPECT_EQ(s_sc.curRDPTask, nullptr);
    EXPECT_EQ(log.find("D481: gfx task submitted while the previous one is still rendering"),
              std::string::npos)
        << log;
    EXPECT_EQ(osSpTaskYielded(), 0) << "every yield was read once";
}

// The worker's done events come whenever its drawing ends: before the scheduler has read the
// yield, while the audio task holds the RSP, after the graphics task was started again, or
// before the audio task is listed at all (nothing is left to yield: the audio task then waits
// for the RSP-done, which is on its way).
TEST(SchedulerYield, TheGraphicsTaskCompletesOnceWhereverItsDrawingEnds) {
    enum class End { BeforeTheYieldIsRead, WhileAudioHoldsTheRsp, AfterItStartedAgain, BeforeAudioIsListed };
    struct Case {
        const char* name;
        End end;
        size_t audioStepsBeforeTheEnd; // events handled between the retrace and the end
    };
    const Case cases[] = {
        {"before the yield is read", End::BeforeTheYieldIsRead, 0},
        {"while the audio task holds the RSP", End::WhileAudioHoldsTheRsp, 1},
        {"after the graphics task started again", End::AfterItStartedAgain, 2},
        {"before the audio task is listed", End::BeforeAudioIsListed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OSScTask gfx = makeGfx();
        OSScTask aud = makeAudio(0);
        std::vector<const OSScMsg*> done;
        const std::string log = tst::stderrOf([&] {
            startHeldGraphics(&gfx);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            if (c.end == End::BeforeAudioIsListed) {
                tst::heldDrawHold.store(false);
                ASSERT_TRUE(awaitEvents(2));
            }
            submit(&aud);
            scHandleInterrupt(&s_sc, VIDEO_MSG);
            for (size_t i = 0; i < c.audioStepsBeforeTheEnd; i++) {
                ASSERT_TRUE(handleOne());
            }
            if (c.end == End::WhileAudioHoldsTheRsp) {
                EXPECT_EQ(s_sc.curRSPTask, &aud);
                EXPECT_EQ(s_sc.gfxListHead, &gfx) << "back at the head of the list";
                EXPECT_NE(gfx.state & OS_SC_YIELDED, 0u);
            }
            if (c.end == End::AfterItStartedAgain) {
                done = doneMessages();
                EXPECT_EQ(done, std::vector<const OSScMsg*>{&s_audDone[0]});
                EXPECT_EQ(s_sc.curRSPTask, &gfx);
            }
            if (c.end != End::BeforeAudioIsListed) {
                takeEvents();
                const size_t waiting = s_events.size();
                tst::heldDrawHold.store(false);
                ASSERT_TRUE(awaitEvents(waiting + 2));
            }
            handleAll();
        });
        for (const OSScMsg* m : doneMessages()) {
            done.push_back(m);
        }
        if (c.end == End::BeforeAudioIsListed) {
            EXPECT_EQ(done, (std::vector<const OSScMsg*>{&s_gfxDone, &s_audDone[0]}));
        } else {
            EXPECT_EQ(done, (std::vector<const OSScMsg*>{&s_audDone[0], &s_gfxDone}));
        }
        EXPECT_EQ(tst::heldDrawCount.load(), 1);
        EXPECT_EQ(s_sc.curRSPTask, nullptr);
        EXPECT_EQ(s_sc.curRDPTask, nullptr);
        EXPECT_EQ(s_sc.gfxListHead, nullptr);
        EXPECT_EQ(s_sc.audioListHead, nullptr);
        EXPECT_EQ(osSpTaskYielded(), 0);
        EXPECT_EQ(log.find("D481: gfx task submitted while the previous one is still rendering"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("D134"), std::string::npos) << log;
        if (HasFailure()) {
            break; // the worker may still hold the failed case's task
        }
    }
}

} // namespace
