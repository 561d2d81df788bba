// The action dispatcher: sleep counted down in 8-bit signed ticks, the timer that runs while
// asleep, the AI run, the action's tick handler, the per-tick signals, the background runners
// and the chase count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "game/chr/ailist.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/stage/lv.h"
#include "game/chr/chrlv_travel.h"
#include "game/stage/frame_trace.h"

// The standing tick notes its calls and leaves the sleep alone: the dispatcher is tested apart
// from the handlers it calls.
void chrlvTickStand(ChrRecord* /*chr*/) {
    frameTraceNote("chrlvTickStand");
}

// The dispatcher's rows only ask which tick runs: the patrol tick is noted here.
void chrlvTickPatrol(ChrRecord* /*chr*/) {
    frameTraceNote("chrlvTickPatrol");
}

namespace {

// Forty yields in a row: each AI run stores one more, so the stored offset counts the runs.
std::vector<u8> countingList() {
    std::vector<u8> list(40, AI_Yield);
    list.push_back(AI_EndList);
    return list;
}

class Dispatcher : public testing::Test {
  protected:
    void SetUp() override {
        savedSlots_ = g_ChrSlots;
        savedCount_ = g_NumChrSlots;
        savedRunners_ = g_ActiveChrs;
        savedRunnerCount_ = g_ActiveChrsCount;
        savedClock_ = g_ClockTimer;
        savedGlobal_ = g_GlobalTimer;
        savedSeen_ = g_SeenTolvRecentlyGuardCount;
        tables_.stage({{1030, countingList()}});
        std::memset(static_cast<void*>(slots_), 0, sizeof(slots_));
        for (s32 i = 0; i < 4; i++) {
            slots_[i].chrnum = static_cast<s16>(7 + i);
            slots_[i].model = &model_;
            slots_[i].actiontype = ACT_STAND;
            slots_[i].ailist = ailistFindById(1030);
            slots_[i].aireturnlist = -1;
        }
        g_ChrSlots = slots_;
        g_NumChrSlots = 4;
        g_ActiveChrs = nullptr;
        g_ActiveChrsCount = 0;
    }
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedCount_;
        g_ActiveChrs = savedRunners_;
        g_ActiveChrsCount = savedRunnerCount_;
        g_ClockTimer = savedClock_;
        g_GlobalTimer = savedGlobal_;
        g_SeenTolvRecentlyGuardCount = savedSeen_;
        frameTraceClose();
    }

    tst::AiTables tables_;
    ChrRecord slots_[4];
    Model model_{};
    ChrRecord* savedSlots_ = nullptr;
    s32 savedCount_ = 0;
    ChrRecord* savedRunners_ = nullptr;
    s32 savedRunnerCount_ = 0;
    s32 savedClock_ = 0;
    s32 savedGlobal_ = 0;
    s32 savedSeen_ = 0;
};

struct StepCase {
    const char* name;
    u8 action;
    s8 sleep;
    u32 chrflags;
    u16 hidden;
    s32 clock; // ticks per frame
    s32 frames;
    s32 firstRun; // frame of the first AI run, 0 for none
    s32 runs;
    s32 sleepAfter;
    s32 timerAfter;
    std::vector<std::string> trace; // the handler calls of all frames
};

TEST_F(Dispatcher, StepsAsATable) {
    const std::vector<std::string> none;
    const StepCase cases[] = {
        {"a 16-tick blend runs the AI again on the 17th frame",
         ACT_STAND,
         16,
         0,
         0,
         1,
         17,
         17,
         1,
         0,
         0,
         {"chrlvTickStand"}},
        {"a sleep of 0 runs every tick",
         ACT_STAND,
         0,
         0,
         0,
         1,
         3,
         1,
         3,
         0,
         0,
         {"chrlvTickStand", "chrlvTickStand", "chrlvTickStand"}},
        {"the flag runs the AI every tick regardless of sleep",
         ACT_PATROL,
         16,
         CHRFLAG_00040000,
         0,
         1,
         2,
         1,
         2,
         0,
         0,
         {"chrlvTickPatrol", "chrlvTickPatrol"}},
        {"a frozen frame runs nothing and holds the timer", ACT_STAND, 0, 0, CHRHIDDEN_TIMER_ACTIVE, 0, 5, 0,
         0, 0, 0, none},
        {"the timer runs while asleep", ACT_STAND, 10, 0, CHRHIDDEN_TIMER_ACTIVE, 2, 3, 0, 0, 4, 6, none},
        {"sleep counts down in 8-bit signed ticks", ACT_STAND, -128, 0, 0, 1, 1, 0, 0, 127, 0, none},
        {"a new character stands with no blend and runs at once",
         ACT_INIT,
         50,
         0,
         0,
         1,
         1,
         1,
         1,
         0,
         0,
         {"chrlvTickStand"}}, // stood at once, then the standing state's tick
        // Its tick puts the AI back to sleep for 16 ticks.
        {"surrender ticks when the AI leaves no sleep", ACT_SURRENDER, 0, 0, 0, 1, 1, 1, 1, 16, 0, none},
        {"actions without a handler", ACT_TOLVDIE, 0, 0, 0, 1, 1, 1, 1, 0, 0, none},
        {"background runners only run their list", ACT_NULL, 0, 0, 0, 1, 1, 1, 1, 0, 0, none},
        // With no animation playing it ends at once, back to standing over 16 ticks.
        {"the test action ends through its handler", ACT_TEST, 0, 0, 0, 1, 1, 1, 1, 16, 0, none},
    };
    for (const StepCase& c : cases) {
        ChrRecord* chr = &slots_[0];
        chr->actiontype = c.action;
        chr->sleep = c.sleep;
        chr->chrflags = c.chrflags;
        chr->hidden = c.hidden;
        chr->timer60 = 0;
        chr->aioffset = 0;
        g_ClockTimer = c.clock;
        frameTraceOpen();
        s32 firstRun = 0;
        for (s32 frame = 1; frame <= c.frames; frame++) {
            const u16 before = chr->aioffset;
            chrlvActionTick(chr);
            if (firstRun == 0 && chr->aioffset != before) {
                firstRun = frame;
            }
        }
        EXPECT_EQ(firstRun, c.firstRun) << c.name;
        EXPECT_EQ(chr->aioffset, c.runs) << c.name;
        EXPECT_EQ(chr->sleep, c.sleepAfter) << c.name;
        EXPECT_EQ(chr->timer60, c.timerAfter) << c.name;
        EXPECT_EQ(frameTraceClose(), c.trace) << c.name;
    }
}

TEST_F(Dispatcher, SignalsLastForOneAiRun) {
    ChrRecord* chr = &slots_[0];
    const auto raise = [&] {
        chr->chrflags = CHRFLAG_NEAR_MISS | CHRFLAG_INIT;
        chr->hidden = CHRHIDDEN_ALERT_GUARD_RELATED | CHRHIDDEN_BACKGROUND_AI | CHRHIDDEN_TIMER_ACTIVE;
        chr->chrseeshot = 8;
        chr->chrseedie = 9;
    };
    g_ClockTimer = 1;
    raise();
    chr->sleep = 5;
    chrlvActionTick(chr);
    EXPECT_EQ(chr->chrflags, u32{CHRFLAG_NEAR_MISS | CHRFLAG_INIT}) << "asleep: kept for the run to come";
    EXPECT_EQ(chr->chrseeshot, 8);
    chr->sleep = 0;
    chrlvActionTick(chr);
    EXPECT_EQ(chr->chrflags, u32{CHRFLAG_INIT});
    EXPECT_EQ(chr->hidden, u16{CHRHIDDEN_TIMER_ACTIVE});
    EXPECT_EQ(chr->chrseeshot, -1);
    EXPECT_EQ(chr->chrseedie, -1);
}

TEST_F(Dispatcher, RunnersRunAndTheChaseCountIsRecounted) {
    ChrRecord runners[2] = {};
    for (ChrRecord& r : runners) {
        r.chrnum = kChrBackgroundNumber;
        r.actiontype = ACT_NULL;
        r.ailist = ailistFindById(1030);
    }
    runners[1].sleep = 3;
    g_ActiveChrs = runners;
    g_ActiveChrsCount = 2;
    g_ClockTimer = 1;
    g_GlobalTimer = 1000;
    // Seen 0, 1, the window and one past it, ago; a free slot and never-seen do not count.
    const s32 window = kChaseSeenTicks;
#if TAMRO_REGION_PAL
    EXPECT_EQ(window, 99);
#else
    EXPECT_EQ(window, 119);
#endif
    slots_[0].lastseetarget60 = 1000;
    slots_[1].lastseetarget60 = 1000 - window;
    slots_[2].lastseetarget60 = 1000 - window - 1;
    slots_[3].lastseetarget60 = 0;
    chrlvAllChrTick();
    EXPECT_EQ(g_SeenTolvRecentlyGuardCount, 2);
    EXPECT_EQ(runners[0].aioffset, 1);
    EXPECT_EQ(runners[1].aioffset, 0) << "asleep";
    EXPECT_EQ(runners[1].sleep, 2);

    slots_[0].model = nullptr;
    g_GlobalTimer = 1001;
    chrlvAllChrTick();
    EXPECT_EQ(g_SeenTolvRecentlyGuardCount, 0) << "the slot at the window's edge has left it";

    g_ClockTimer = 0;
    g_SeenTolvRecentlyGuardCount = 5;
    chrlvAllChrTick();
    EXPECT_EQ(runners[0].aioffset, 2) << "frozen: no runner runs";
    EXPECT_EQ(g_SeenTolvRecentlyGuardCount, 0) << "the count is kept while frozen too";
}

} // namespace
