// The animation-pin watchdog: a signature confirmed after 600 ticks, reports every 360, re-armed
// after 600 ticks without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/chr/ailist.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "options/d318w.h"

namespace {

// These tests run the animation-pin watchdog on a hand-made AI list table and three character
// slots, and judge it by the lines it writes to stderr. The pin helper puts slot 0 into or out of
// the signature, and run then advances the global timer and ticks the watchdog, returning the text
// of just that stretch. Timer and watchdog state carry over from one run to the next within a
// test, so the tick numbers add up until SetUp clears them.
u8 s_list417[16];
u8 s_list414[16];
// A character's list is recognised by the buffer its ailist points to, so the contents of the
// buffers play no part. The null record ends the table.
AIListRecord s_table[] = {{s_list417, 0x417, 16}, {s_list414, 0x414, 16}, {nullptr, 0, 0}};
ChrRecord s_slots[3];
PropRecord s_prop;
// This only has to be non-null to mark a slot as in use. No model lives at this address, so
// nothing may be read through it.
Model* const kSomeModel = reinterpret_cast<Model*>(uintptr_t{0x1000});

class Watchdog : public ::testing::Test {
  protected:
    void SetUp() override {
        g_CurrentSetup.ailists = s_table;
        for (ChrRecord& c : s_slots) {
            c = ChrRecord{};
            // All slots start as unused with number -1, so a character left by an earlier test
            // cannot match or be taken for a target.
            c.chrnum = -1;
        }
        g_ChrSlots = s_slots;
        g_NumChrSlots = 3;
        // The active list is empty, so the characters can be found only through the slot array.
        g_ActiveChrs = nullptr;
        g_ActiveChrsCount = 0;
        g_GlobalTimer = 0;
        d318wResetForTest();
    }
    void TearDown() override {
        g_ChrSlots = nullptr;
        g_NumChrSlots = 0;
        g_CurrentSetup.ailists = nullptr;
    }
    // Slot 0 pinned in the second entry's window (list 0x414, offset 500, attacking).
    static void pin(bool on) {
        ChrRecord& c = s_slots[0];
        c.chrnum = 12;
        c.model = kSomeModel;
        c.ailist = reinterpret_cast<AIRecord*>(s_list414);
        c.aioffset = 500;
        // Only the action changes between on and off. The list and offset stay inside the window,
        // so standing alone is enough to end the signature.
        c.actiontype = on ? ACT_ATTACK : ACT_STAND;
        c.act_attack.attacktype = 0x4;
        // No slot holds character 3, yet the signature counts: for this entry a target that cannot
        // be found does not prevent a match.
        c.act_attack.entityid = 3;
    }
    static std::string run(int ticks, bool on) {
        pin(on);
        testing::internal::CaptureStderr();
        for (int i = 0; i < ticks; i++) {
            // The timer moves before the tick, so the first tick after SetUp sees t=1 and the last
            // one of run(600) sees t=600.
            g_GlobalTimer++;
            d318WatchdogTick();
        }
        return testing::internal::GetCapturedStderr();
    }
};

int count(const std::string& text, const char* what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

TEST_F(Watchdog, ConfirmationWindowByLength) {
    struct Case {
        int ticks;
        int detected, confirmed, held;
    };
    // The detection line needs a second tick, so one tick prints nothing. Confirmation comes at
    // tick 600 exactly, and reports follow at 960 and 1320. The next would be at 1680, so 1600
    // ticks give two.
    const Case cases[] = {{1, 0, 0, 0}, {599, 1, 0, 0}, {600, 1, 1, 0}, {1600, 1, 1, 2}};
    for (const Case& c : cases) {
        // Each length has to start from timer 0 and an unarmed watchdog, so the fixture's setup is
        // repeated by hand for every case.
        SetUp();
        const std::string out = run(c.ticks, true);
        EXPECT_EQ(count(out, "pin signature detected"), c.detected) << c.ticks << "\n" << out;
        EXPECT_EQ(count(out, "anim pin CONFIRMED"), c.confirmed) << c.ticks;
        EXPECT_EQ(count(out, "pin still held"), c.held) << c.ticks;
    }
}

TEST_F(Watchdog, LinesAreVerbatim) {
    const std::string out = run(1600, true);
    EXPECT_NE(
        out.find("D318W: t=2 [D320 Facility ai_19] pin signature detected (c12 off=500 ACT_ATTACK atk=0x4 "
                 "ent=3) -- starting 600-tick confirmation window\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find(
            "D318W: t=600 [D320 Facility ai_19] anim pin CONFIRMED on c12 (atk=0x4 ent=3) -- detect-only, "
            "no recovery; D329 should prevent this, please report\n"),
        std::string::npos)
        << out;
    // The confirmation counts as report 1, so the first repeat, 360 ticks later at t=960, is
    // numbered 2 and the one at t=1320 is numbered 3.
    EXPECT_NE(
        out.find(
            "D318W: t=960 [D320 Facility ai_19] pin still held (report 2) -- c12 off=500 atk=0x4 ent=3\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("(report 3)"), std::string::npos);
}

TEST_F(Watchdog, ShortInterruptionKeepsConfirmationAndLongOneRearms) {
    run(600, true);
    // 599 clear ticks are one short of re-arming, and the ten pinned ticks after them set the
    // clear count back to zero.
    std::string out = run(599, false);
    out += run(10, true);
    EXPECT_EQ(count(out, "re-armed"), 0) << out;
    EXPECT_EQ(count(out, "detected"), 0) << "still confirmed: no new window\n" << out;
    out = run(600, false);
    // The timer has run 600 + 599 + 10 + 600 = 1809 ticks. Had the earlier 599 clear ticks still
    // counted, the line would have come at t=1210.
    EXPECT_EQ(
        count(out, "D318W: t=1809 [D320 Facility ai_19] signature clear for 600 ticks -- watchdog re-armed"),
        1)
        << out;
    out = run(2, true);
    EXPECT_EQ(count(out, "detected"), 1) << "re-armed: a new window starts\n" << out;
}

TEST_F(Watchdog, UnconfirmedInterruptionRestartsTheWindow) {
    std::string out = run(500, true);
    // Before confirmation a single clear tick is enough to drop the window. The two stretches add
    // up to 1000 pinned ticks, but neither reaches 600 alone, so there are two detections and no
    // confirmation.
    out += run(1, false);
    out += run(500, true);
    EXPECT_EQ(count(out, "detected"), 2) << out;
    EXPECT_EQ(count(out, "CONFIRMED"), 0) << out;
}

TEST_F(Watchdog, MatchRules) {
    const D318WEntry* facility22 = d318wEntry(0);
    ASSERT_NE(facility22, nullptr);
    ChrRecord c{};
    c.ailist = reinterpret_cast<AIRecord*>(s_list417);
    c.actiontype = ACT_ATTACK;
    c.act_attack.entityid = 67;
    struct Case {
        const char* what;
        u16 offset;
        u32 attacktype;
        u32 entity;
        u8 action;
        s32 want;
    };
    // The window of this entry runs from 321 to 332. Each failing case departs from a match in one
    // condition only, so a failure points at the rule that broke.
    const Case cases[] = {
        {"inside the window", 321, 0, 67, ACT_ATTACK, 1},    {"last offset", 332, 0, 67, ACT_ATTACK, 1},
        {"off_max is exclusive", 333, 0, 67, ACT_ATTACK, 0}, {"before the window", 320, 0, 67, ACT_ATTACK, 0},
        {"attack type 0x20", 325, 0x20, 67, ACT_ATTACK, 0},  {"another entity", 325, 0, 66, ACT_ATTACK, 0},
        {"not attacking", 325, 0, 67, ACT_STAND, 0},
    };
    for (const Case& k : cases) {
        c.aioffset = k.offset;
        c.act_attack.attacktype = k.attacktype;
        c.act_attack.entityid = k.entity;
        c.actiontype = k.action;
        EXPECT_EQ(d318wMatches(facility22, &c), k.want) << k.what;
    }
    // The entity and attack type left by the last case still fit, and offset and action are set to
    // fit too, so the list is all that can refuse the match.
    c.ailist = reinterpret_cast<AIRecord*>(s_list414);
    c.aioffset = 325;
    c.actiontype = ACT_ATTACK;
    EXPECT_EQ(d318wMatches(facility22, &c), 0) << "another list";
}

TEST_F(Watchdog, TargetMustBeAlive) {
    ChrRecord& pinned = s_slots[0];
    pinned.chrnum = 5;
    pinned.model = kSomeModel;
    pinned.ailist = reinterpret_cast<AIRecord*>(s_list417);
    pinned.aioffset = 325;
    pinned.actiontype = ACT_ATTACK;
    pinned.act_attack.entityid = 67;
    ChrRecord& target = s_slots[1];
    // This number equals the attacker's entityid, which makes slot 1 the target whose action is
    // looked at.
    target.chrnum = 67;
    target.model = kSomeModel;
    target.prop = &s_prop;
    target.actiontype = ACT_DEAD;
    testing::internal::CaptureStderr();
    d318WatchdogTick();
    // A first tick prints nothing even for a good signature, so a second is needed before silence
    // proves anything. The timer stands still here, so detection goes by ticks and not by the
    // timer.
    d318WatchdogTick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a dead target: no signature";
    target.actiontype = ACT_STAND;
    testing::internal::CaptureStderr();
    d318WatchdogTick();
    d318WatchdogTick();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[D318 Facility ai_22] pin signature detected"),
              std::string::npos);
}

TEST(WatchdogSwitch, ZeroTurnsItOff) {
    // The switch is set before this test's first tick. The fixture is not used, so the table and
    // the slot are built here.
    setenv("QF_D318W", "0", 1);
    static u8 list[16];
    static AIListRecord table[] = {{list, 0x414, 16}, {nullptr, 0, 0}};
    static ChrRecord slot{};
    g_CurrentSetup.ailists = table;
    slot.model = kSomeModel;
    slot.ailist = reinterpret_cast<AIRecord*>(list);
    slot.aioffset = 500;
    slot.actiontype = ACT_ATTACK;
    g_ChrSlots = &slot;
    g_NumChrSlots = 1;
    testing::internal::CaptureStderr();
    // The slot has the list, offset and action of a pin, which would be reported on the second
    // tick, so 700 silent ticks show that the switch works.
    for (int i = 0; i < 700; i++) {
        d318WatchdogTick();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    g_CurrentSetup.ailists = nullptr;
}

} // namespace
