// The built-in AI lists, walked tick by tick with the world's answers scripted: what each makes
// a character do in the situations its behaviour names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ai_trace.h"
#include "game/chr/ailist.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"

namespace {

using namespace tst::op;
using tst::AiTrace;
using tst::AiWorld;

// Walks the game's built-in AI lists through tst::aiWalk one tick at a time, with the answer to
// each test command scripted, and compares what a list tried, how the run ended and where it went.
// A Story gives one list a series of Ticks; tell() runs them in one AiWorld, so random bytes,
// flags2 and the return list carry over between ticks while the held conditions are replaced.
// Further tests read raw operand bytes, from a trace or straight from g_GlobalAILists. The last
// test leaves the scripted world and runs the lists on a bare character through ai().
constexpr s32 kNoList = -1;

// One tick: what holds in the world, the commands that act, how the run ends and the list it
// switches or returns to.
struct Tick {
    // Tests and tries that succeed this tick; one that is missing fails. The set replaces the last
    // tick's, so a condition that lasts must be named again.
    std::set<u8> holds;
    // Acting commands in the order they were tried, refused ones included, so a cascade that falls
    // through shows each step it took.
    std::vector<u8> acts;
    AiTrace::End end;
    s32 list = kNoList;
};

// The tables fill these fields by position: a trailing 0, -1, 0, 2 means that flags2 starts at 0,
// its end value is unchecked, no random byte is drawn and the return list ends as 2.
struct Story {
    const char* name;
    s32 id;
    std::vector<u8> randoms;
    std::vector<Tick> ticks;
    u8 flags2Before = 0;
    s32 flags2After = -1; // -1: not checked
    s32 drawn = -1;       // random bytes drawn in all; -1: not checked
    s32 returnAfter = -2; // -2: not checked
};

const char* endName(AiTrace::End e) {
    switch (e) {
    case AiTrace::Yield:
        return "yield";
    case AiTrace::Switch:
        return "switch";
    case AiTrace::Return:
        return "return";
    case AiTrace::EndList:
        return "end";
    default:
        return "cut";
    }
}

// Runs the story's ticks, each from the offset the tick before stored.
void tell(const Story& s) {
    AiWorld w;
    w.randoms = s.randoms;
    w.flags2 = s.flags2Before;
    // No built-in list has this number, as they run from 0 to 17. A story that ends in Ret, 99
    // thus shows that the list returned through this field.
    w.returnList = 99;
    AIRecord* list = ailistFindById(s.id);
    EXPECT_NE(list, nullptr) << s.name;
    if (list == nullptr) {
        return;
    }
    s32 offset = 0;
    for (size_t i = 0; i < s.ticks.size(); i++) {
        const Tick& t = s.ticks[i];
        w.holds = t.holds;
        const AiTrace tr = tst::aiWalk(list, offset, w);
        EXPECT_EQ(tr.acts, t.acts) << s.name << ", tick " << i + 1;
        EXPECT_STREQ(endName(tr.end), endName(t.end)) << s.name << ", tick " << i + 1;
        if (t.end == AiTrace::Switch || t.end == AiTrace::Return) {
            EXPECT_EQ(tr.list, t.list) << s.name << ", tick " << i + 1;
        }
        // Any end but a yield leaves the list, so there is no offset to go on from. Ticks left
        // over at that point are a failure, not something to walk in another list.
        if (tr.end != AiTrace::Yield) {
            EXPECT_EQ(i + 1, s.ticks.size()) << s.name << ": the list was left before the story's end";
            break;
        }
        offset = tr.offset;
    }
    if (s.flags2After >= 0) {
        EXPECT_EQ(w.flags2, s.flags2After) << s.name;
    }
    if (s.drawn >= 0) {
        EXPECT_EQ(static_cast<s32>(w.drawn), s.drawn) << s.name;
    }
    if (s.returnAfter != -2) {
        EXPECT_EQ(w.returnList, s.returnAfter) << s.name;
    }
}

// Short names keep a tick on one line: {{Free, IFISeeTolv}, {}, Sw, 6} is stopped and seeing the
// player, no action, switch to list 6.
const auto Y = AiTrace::Yield;
const auto Sw = AiTrace::Switch;
const auto Ret = AiTrace::Return;
const u8 Free = IFImOnPatrolOrStopped; // stopped or on patrol

// Some stories hold two conditions to pin the order of list 2's tests: death beats sight (list 1,
// not 6) and sight beats hearing (6, not 11). While Free does not hold the list yields without
// drawing a byte. A reaction leaves 2 as the return id, so a list that returns brings the guard
// back here.
TEST(AiBuiltInStory, StandardGuard) {
    // A random byte decides twice. After a near miss 128 leads to list 6 and 127 to list 10. With
    // nothing to react to, byte 1 starts idle list 3, while byte 2 yields and the next tick draws
    // again: 2, then 0, makes two bytes in all.
    const Story stories[] = {
        {"dying or dead: the dead list", 2, {}, {{{IFChrDyingOrDead, Free, IFISeeTolv}, {}, Sw, 1}}},
        {"busy: waits, then sees the player",
         2,
         {},
         {{{}, {}, Y}, {{}, {}, Y}, {{Free, IFISeeTolv}, {}, Sw, 6}},
         0,
         -1,
         0,
         2},
        {"saw its target lately", 2, {}, {{{Free, IFIWasShotRecently}, {}, Sw, 8}}, 0, -1, 0, 2},
        {"heard the player lately", 2, {}, {{{Free, IFIHeardTolvRecently}, {}, Sw, 11}}, 0, -1, 0, 2},
        {"a near miss, byte 128: attack", 2, {128}, {{{Free, IFTolvMissedMe}, {}, Sw, 6}}, 0, -1, 1, 2},
        {"a near miss, byte 127: startle", 2, {127}, {{{Free, IFTolvMissedMe}, {}, Sw, 10}}, 0, -1, 1, 2},
        {"sees someone shot", 2, {}, {{{Free, IFISeeSomeoneShot}, {}, Sw, 8}}, 0, -1, 0, 2},
        {"sees someone die", 2, {}, {{{Free, IFISeeSomeoneDie}, {}, Sw, 8}}, 0, -1, 0, 2},
        {"sight comes before hearing", 2, {}, {{{Free, IFISeeTolv, IFIHeardTolvRecently}, {}, Sw, 6}}},
        {"an animation plays: no idle draw", 2, {0}, {{{Free, IFPlayingAnimation}, {}, Y}}, 0, -1, 0},
        {"byte 1: an idle animation", 2, {1}, {{{Free}, {}, Sw, 3}}, 0, -1, 1, 2},
        {"byte 2: keeps watching", 2, {2, 0}, {{{Free}, {}, Y}, {{Free}, {}, Sw, 3}}, 0, -1, 2, 2},
    };
    for (const Story& s : stories) {
        tell(s);
    }
}

// Lists 5 and 7 differ in what they wait for. List 5 needs Free, ignores hearing and draws a byte
// on a near miss to choose between 6 and 10. List 7 reacts without Free and without a byte: sight
// leads to 6, the other cues to 8.
TEST(AiBuiltInStory, SimpleGuardDeafAndSimpleGuard) {
    const Story stories[] = {
        {"deaf: sees the player", 5, {}, {{{Free, IFISeeTolv}, {}, Sw, 6}}, 0, -1, 0, 2},
        {"deaf: busy waits", 5, {}, {{{IFISeeTolv}, {}, Y}}},
        {"deaf: saw its target lately", 5, {}, {{{Free, IFIWasShotRecently}, {}, Sw, 8}}, 0, -1, 0, 2},
        {"deaf: hears nothing, no dead test, no idling",
         5,
         {0},
         {{{Free, IFIHeardTolvRecently, IFChrDyingOrDead}, {}, Y}},
         0,
         -1,
         0},
        {"deaf: near miss, byte 128", 5, {128}, {{{Free, IFTolvMissedMe}, {}, Sw, 6}}, 0, -1, 1, 2},
        {"deaf: near miss, byte 127", 5, {127}, {{{Free, IFTolvMissedMe}, {}, Sw, 10}}, 0, -1, 1, 2},
        {"deaf: sees someone shot", 5, {}, {{{Free, IFISeeSomeoneShot}, {}, Sw, 8}}},
        {"deaf: sees someone die", 5, {}, {{{Free, IFISeeSomeoneDie}, {}, Sw, 8}}},
        {"simple: sees the player, busy or not", 7, {}, {{{IFISeeTolv}, {}, Sw, 6}}, 0, -1, 0, 2},
        {"simple: saw its target lately", 7, {}, {{{IFIWasShotRecently}, {}, Sw, 8}}, 0, -1, 0, 2},
        {"simple: heard the player lately", 7, {}, {{{IFIHeardTolvRecently}, {}, Sw, 8}}},
        {"simple: near miss", 7, {}, {{{IFTolvMissedMe}, {}, Sw, 8}}, 0, -1, 0},
        {"simple: someone shot", 7, {}, {{{IFISeeSomeoneShot}, {}, Sw, 8}}},
        {"simple: someone dies", 7, {}, {{{IFISeeSomeoneDie}, {}, Sw, 8}}},
        {"simple: nothing", 7, {}, {{{Free}, {}, Y}, {{}, {}, Y}}},
    };
    for (const Story& s : stories) {
        tell(s);
    }
}

// Bit 0x01 of flags2 marks the first-time choice as made. Without it one byte picks pointing (32)
// or a grenade (33); with it the grenade is tried at once and no byte is drawn. If the grenade is
// refused, the later tries draw bytes of their own, and the list returns within the same tick.
TEST(AiBuiltInStory, AttackCascade) {
    const u8 G = TRYThrowingGrenade, Stand = TRYFireOrAimAtTarget, Kneel = TRYFireOrAimAtTargetKneel;
    // Trace of 11, 11, 26, 51, 64, 127 with each try refused: 11 skips the roll and 11 the hop (10
    // would take either), 26 skips the sidestep (25 takes it), 51 the side run (50 takes it). Then
    // 64 allows firing walk and firing run, 65 the run alone, 128 neither. The last byte picks the
    // stance: 127 stands, 128 kneels.
    const Story stories[] = {
        {"first time, byte 32: points and returns", 6, {32}, {{{G}, {PointAtTolv}, Ret, 99}}, 0, 0x01, 1},
        {"first time, byte 33: a grenade", 6, {33}, {{{G}, {G}, Ret, 99}}, 0, 0x01, 1},
        {"again: a grenade, no byte", 6, {}, {{{G}, {G}, Ret, 99}}, 0x01, 0x01, 0},
        {"byte 10: roll and fire", 6, {10}, {{{TRYFiringRoll}, {G, TRYFiringRoll}, Ret, 99}}, 0x01, -1, 1},
        {"byte 11, then 10: side hop",
         6,
         {11, 10},
         {{{TRYFiringRoll, TRYSideHopping}, {G, TRYSideHopping}, Ret, 99}},
         0x01,
         -1,
         2},
        {"a refused roll falls to the hop",
         6,
         {10, 10},
         {{{TRYSideHopping}, {G, TRYFiringRoll, TRYSideHopping}, Ret, 99}},
         0x01},
        {"sidestep at 25",
         6,
         {11, 11, 25},
         {{{TRYSidestepping, TRYSideRunning}, {G, TRYSidestepping}, Ret, 99}},
         0x01,
         -1,
         3},
        {"side run at 50",
         6,
         {11, 11, 26, 50},
         {{{TRYSideRunning}, {G, TRYSideRunning}, Ret, 99}},
         0x01,
         -1,
         4},
        {"walk, run and fire on one byte of 64, then standing at 127",
         6,
         {11, 11, 26, 51, 64, 127},
         {{{}, {G, TRYFiringWalk, TRYFiringRun, Stand}, Ret, 99}},
         0x01,
         -1,
         6},
        {"byte 65: run and fire only, kneeling at 128",
         6,
         {11, 11, 26, 51, 65, 128},
         {{{}, {G, TRYFiringRun, Kneel}, Ret, 99}},
         0x01,
         -1,
         6},
        {"byte 128: neither, standing at 0",
         6,
         {11, 11, 26, 51, 128, 0},
         {{{}, {G, Stand}, Ret, 99}},
         0x01,
         -1,
         6},
    };
    for (const Story& s : stories) {
        tell(s);
    }
}

// List 8 sets flags2 bit 0x01 even when its run is refused, the bit that makes list 6 skip its
// first-time choice. It tests for having stopped before it tests for sight: both together return,
// sight alone switches to 6. List 10 yields after the surprise before it looks at Free, so its
// first tick yields although Free holds.
TEST(AiBuiltInStory, RunToThePlayerAndStartle) {
    const Story stories[] = {
        {"refused: back at once", 8, {}, {{{}, {TRYRunToTolv}, Ret, 99}}, 0, 0x01},
        {"runs, stops, returns",
         8,
         {},
         {{{TRYRunToTolv}, {TRYRunToTolv}, Y}, {{}, {}, Y}, {{Free, IFISeeTolv}, {}, Ret, 99}},
         0,
         0x01},
        {"sees the player on the way: attack",
         8,
         {},
         {{{TRYRunToTolv}, {TRYRunToTolv}, Y}, {{IFISeeTolv}, {}, Sw, 6}}},
        {"startled until it is over, then runs",
         10,
         {},
         {{{Free}, {LookSurprised}, Y}, {{}, {}, Y}, {{Free}, {}, Sw, 8}},
         0,
         -1,
         -1,
         99},
    };
    for (const Story& s : stories) {
        tell(s);
    }
}

// List 9 waits for Free between its stages: notice, run to the pad, try the alarm, leave for list
// 8. Sight starts the run at once, other cues cost a tick of surprise first. Once it has stopped,
// it tries the alarm only if Near holds; too far away or refused, it switches in that same tick.
TEST(AiBuiltInStory, AlarmRaiser) {
    const u8 Near = IFChrDistanceToPadLessThanDecimeter, Alarm = TRYTriggeringAlarmAtPad;
    const Story stories[] = {
        {"busy, then idle and calm", 9, {}, {{{IFISeeTolv}, {}, Y}, {{Free}, {}, Y}}},
        {"sees the player: to the pad, the alarm, then the player",
         9,
         {},
         {{{Free, IFISeeTolv}, {RunToPadPreset}, Y},
          {{}, {}, Y},
          {{Free, Near, Alarm}, {Alarm}, Y},
          {{}, {}, Y},
          {{Free}, {}, Sw, 8}},
         0,
         -1,
         -1,
         2},
        {"hears the player: surprised first",
         9,
         {},
         {{{Free, IFIHeardTolv}, {LookSurprised}, Y},
          {{}, {}, Y},
          {{Free}, {RunToPadPreset}, Y},
          {{Free}, {}, Sw, 8}},
         0,
         -1,
         -1,
         2},
        {"sees someone shot: surprised first", 9, {}, {{{Free, IFISeeSomeoneShot}, {LookSurprised}, Y}}},
        {"sees someone die: surprised first", 9, {}, {{{Free, IFISeeSomeoneDie}, {LookSurprised}, Y}}},
        {"a close argh when hit already: no surprise",
         9,
         {},
         {{{Free, IFMyNumCloseArghsGreaterThan, IFMyNumArghsGreaterThan}, {RunToPadPreset}, Y}}},
        {"too far from the pad: straight to the player",
         9,
         {},
         {{{Free, IFISeeTolv}, {RunToPadPreset}, Y}, {{Free}, {}, Sw, 8}},
         0,
         -1,
         -1,
         2},
        {"the alarm refused: to the player",
         9,
         {},
         {{{Free, IFISeeTolv}, {RunToPadPreset}, Y}, {{Free, Near}, {Alarm}, Sw, 8}},
         0,
         -1,
         -1,
         2},
    };
    for (const Story& s : stories) {
        tell(s);
    }
}

// List 11 tries a clone only if the character has not been seen and its clone does not exist yet.
// A clone already out means back to list 2; a failed try or having been seen means list 8. Bit
// 0x01 is set by list 11 itself, as the walk stops at the switch.
TEST(AiBuiltInStory, CloneOrRun) {
    const Story stories[] = {
        {"has been on screen: runs", 11, {}, {{{IFChrDoesNotExist, TRYCloningChr}, {}, Sw, 8}}, 0, 0x01},
        {"unseen, its clone is out: back to watching",
         11,
         {},
         {{{IFIveNotBeenSeen, TRYCloningChr}, {}, Sw, 2}}},
        {"unseen, cloned: back to watching",
         11,
         {},
         {{{IFIveNotBeenSeen, IFChrDoesNotExist, TRYCloningChr}, {TRYCloningChr}, Sw, 2}},
         0,
         0x01},
        {"unseen, the clone fails: runs",
         11,
         {},
         {{{IFIveNotBeenSeen, IFChrDoesNotExist}, {TRYCloningChr}, Sw, 8}}},
    };
    for (const Story& s : stories) {
        tell(s);
    }
}

TEST(AiBuiltInStory, PersistentPursuer) {
    const u8 G = TRYThrowingGrenade, Run = TRYRunToTolv, Roll = TRYFiringRoll, Walk = TRYFiringWalk,
             RunFire = TRYFiringRun, Stand = TRYFireOrAimAtTarget, Kneel = TRYFireOrAimAtTargetKneel,
             Few = IFMyNumArghsLessThan, Timer = IFMyTimerGreaterThanTicks,
             Far = IFMyDistanceToTolvGreaterThanDecimeter;
    // With each of these set to succeed, the first one recorded is the branch the byte selects: 51
    // gives the roll, 151 the standing shot.
    const std::set<u8> tries = {G, TRYSidestepping, Roll, Walk, RunFire, Stand, Kneel};
    // The attack's cascade on one byte, from a run that sees the player; the stop step then
    // sees the player too and watches.
    struct Cascade {
        u8 byte;
        std::set<u8> succeed;
        std::vector<u8> acts;
    };
    // One byte picks the entry point: 10 the grenade, 11 and 50 the sidestep, 51 to 80 the roll,
    // 81 the walk, 101 the run, 151 and 200 standing, 201 kneeling. A refused try falls on to
    // later ones without a new byte; refused throughout, byte 10 meets the roll twice.
    const Cascade cascades[] = {
        {10, {G}, {G}},
        {10, {}, {G, TRYSidestepping, Roll, Roll, Walk, RunFire, Stand}},
        {11, tries, {TRYSidestepping}},
        {50, {Roll}, {TRYSidestepping, Roll}},
        {51, tries, {Roll}},
        {61, {Roll}, {Roll}},
        {80, {}, {Roll, Walk, RunFire, Stand}},
        {81, {}, {Walk, RunFire, Stand}},
        {101, {}, {RunFire, Stand}},
        {151, tries, {Stand}},
        {200, {}, {Stand}},
        {201, {}, {Kneel}},
    };
    for (const Cascade& c : cascades) {
        std::set<u8> holds = c.succeed;
        // Few keeps the attack from clearing the character flags first, which would add a command
        // to the acts.
        holds.insert({IFISeeTolv, Few});
        tell({"cascade", 13, {c.byte}, {{{Run}, {Run}, Y}, {{Few}, {}, Y}, {holds, c.acts, Y}}, 0, -1, 1});
    }
    // When the run stops without sight, byte 160 dashes and 161 watches. A dash ends when the
    // character stops or the timer test passes, and a second byte then sets flags2 bit 0x04 (160)
    // or clears it (161). With the bit set the wait that follows ends in another dash, which
    // starts the timer; without it in a plain run, which does not.
    const Story stories[] = {
        {"stops without seeing, byte 161: watches, then attacks on sight",
         13,
         {161, 5},
         {{{}, {Run}, Y}, {{Free}, {}, Y}, {{Free, IFISeeTolv, Few, G}, {G}, Y}},
         0,
         -1,
         2},
        {"stops, byte 160: dashes until it stops, keeps bit 0x04 on 160, dashes again after 600",
         13,
         {160, 160},
         {{{}, {Run}, Y},
          {{Free}, {Run, MyTimerStart}, Y},
          {{Free}, {Stop, MyTimerStart}, Y},
          {{}, {}, Y},
          {{Timer}, {Run, MyTimerStart}, Y}},
         0,
         0x04,
         2},
        {"a dash ends after 60 ticks; on 161 bit 0x04 clears and a new run follows 600",
         13,
         {0, 161},
         {{{}, {Run}, Y},
          {{Free}, {Run, MyTimerStart}, Y},
          {{Timer}, {Stop, MyTimerStart}, Y},
          {{Timer}, {Run}, Y}},
         0x04,
         0x00,
         2},
        {"standing after a dash: a near miss sends it to watch",
         13,
         {0, 0},
         {{{}, {Run}, Y},
          {{Free}, {Run, MyTimerStart}, Y},
          {{Free}, {Stop, MyTimerStart}, Y},
          {{IFTolvMissedMe}, {}, Y},
          {{Few}, {}, Y}}},
        {"watching while moving: a new run when the player is beyond 2000",
         13,
         {161},
         {{{}, {Run}, Y}, {{Free}, {}, Y}, {{Few}, {}, Y}, {{Few, Far}, {Run}, Y}}},
        {"watching, stopped and not seeing: the stop step again",
         13,
         {161, 161, 0},
         {{{}, {Run}, Y}, {{Free}, {}, Y}, {{Free, Few}, {}, Y}, {{Free, Few}, {Run, MyTimerStart}, Y}},
         0,
         -1,
         3},
        {"6 arghs: invincibility cleared on a watch tick, which attacks at once",
         13,
         {161, 5, 161},
         {{{}, {Run}, Y}, {{Free}, {}, Y}, {{IFMychrflagsHas, G}, {UnsetMychrflags, UnsetMychrflags, G}, Y}},
         0,
         -1,
         3},
        {"fewer arghs: the flag stays",
         13,
         {161},
         {{{}, {Run}, Y}, {{Free}, {}, Y}, {{IFMychrflagsHas, Few}, {}, Y}}},
        {"6 arghs: cleared at the next attack",
         13,
         {5},
         {{{}, {Run}, Y}, {{IFISeeTolv, G}, {UnsetMychrflags, G}, Y}}},
    };
    // The watch tick with 6 arghs records UnsetMychrflags twice because the scripted flag test
    // keeps answering yes, first to the watch step and then to the attack. Its three bytes are 161
    // to watch, 5 for the grenade and 161 to watch again.
    for (const Story& s : stories) {
        tell(s);
    }
}

TEST(AiBuiltInStory, DrawPistol) {
    // List 16 goes on through refused tries: facing, giving and firing are not in holds, yet the
    // ticks advance. Free in the second tick is not enough, as the animation waits for the timer.
    tell({"draws, aims, fires, then runs to the player",
          16,
          {},
          {{{}, {SetMySpeedRating, SetMyAccuracyRating, TRYFacingTarget, MyTimerStart}, Y},
           {{Free}, {}, Y},
           {{IFMyTimerGreaterThanTicks}, {PlayAnimation}, Y},
           {{}, {}, Y},
           {{Free}, {TRYGiveMeItem, TRYFireOrAimAtTarget, TRYFireOrAimAtTargetUpdate}, Y},
           {{}, {}, Y},
           {{Free}, {}, Sw, 8}},
          0,
          -1,
          -1,
          2});
}

// Operands that carry the behaviour's numbers, read from the commands each list runs.
TEST(AiBuiltInStory, OperandsCarryTheNumbers) {
    struct Want {
        const char* name;
        s32 id;
        // The acts and ends in these ticks are fillers; the loop below uses the holds alone.
        std::vector<Tick> path; // ticks to walk; the last one's commands are checked
        std::vector<u8> randoms;
        std::vector<std::vector<u8>> cmds;
    };
    // Two-byte operands have the high byte first: 0x23, 0x28 is 35 * 256 + 40 = 9000, the id that
    // stands for the pad preset. In the clone command 253 is the character itself.
    const Want wants[] = {
        {"pistol: ratings and facing the player",
         16,
         {{{}, {}, Y}},
         {},
         {{145, 40}, {147, 50}, {23, 0x00, 0x01, 0, 0, 0x01}, {174}}},
        {"pistol: animation 66, frames 0 to 20, bits 0x04, blend 16",
         16,
         {{{}, {}, Y}, {{IFMyTimerGreaterThanTicks}, {}, Y}},
         {},
         {{10, 0, 66, 0, 0, 0, 20, 0x04, 16}}},
        {"pistol: the TT33, aimed with 0x21, then fired with 0x01",
         16,
         {{{}, {}, Y}, {{IFMyTimerGreaterThanTicks}, {}, Y}, {{Free}, {}, Y}},
         {},
         {{191, 0, 205, 6, 0, 0, 0, 0, 0x06}, {20, 0, 0x21, 0, 0, 0x07}, {22, 0, 0x01, 0, 0, 0x08}}},
        {"attack: kneeling at the player",
         6,
         {{{}, {}, Y}},
         {11, 11, 26, 51, 128, 128},
         {{26, 0x02}, {21, 0, 0x01, 0, 0, 0x02}}},
        {"alarm raiser: the pad preset",
         9,
         {{{Free, IFISeeTolv}, {}, Y}, {{Free, IFChrDistanceToPadLessThanDecimeter}, {}, Y}},
         {},
         {{36, 0x23, 0x28, 0x14}}},
        {"clone: itself with list 12",
         11,
         {{{IFIveNotBeenSeen, IFChrDoesNotExist}, {}, Y}},
         {},
         {{193, 253, 0, 12, 0x03}}},
    };
    for (const Want& wnt : wants) {
        AiWorld w;
        w.randoms = wnt.randoms;
        // With the first-time bit set list 6 draws no byte for pointing, so the six bytes feed its
        // later steps and the last 128 picks the kneeling shot.
        w.flags2 = 0x01;
        AIRecord* list = ailistFindById(wnt.id);
        ASSERT_NE(list, nullptr) << wnt.name;
        s32 offset = 0;
        AiTrace tr;
        for (const Tick& t : wnt.path) {
            w.holds = t.holds;
            tr = tst::aiWalk(list, offset, w);
            offset = tr.offset;
        }
        EXPECT_EQ(tr.cmds, wnt.cmds) << wnt.name;
    }
}

// The distance and timer operands: the alarm raiser's 100 units (10 dm) at the pad preset, the
// pursuer's 2000 units (200 dm), its 60-tick dash and its 600-tick stand.
TEST(AiBuiltInStory, DistancesAndTimes) {
    // Steps by command length and not byte by byte, so operand bytes that look like the wanted
    // command do not match. A list id that is not in the table gives false.
    const auto has = [](s32 id, std::vector<u8> cmd) {
        const AIListRecord* row = g_GlobalAILists;
        while (row->list != nullptr && row->id != id) {
            row++;
        }
        if (row->list == nullptr) {
            return false;
        }
        for (s32 at = 0; at + 1 < static_cast<s32>(row->size); at += chraiitemsize(row->list, at)) {
            if (std::vector<u8>(row->list + at, row->list + at + chraiitemsize(row->list, at)).size() ==
                    cmd.size() &&
                std::equal(cmd.begin(), cmd.end() - 1, row->list + at)) {
                return true;
            }
        }
        return false;
    };
    // Each command without its label byte (the last), which is the list's own business.
    EXPECT_TRUE(has(9, {77, 253, 0, 10, 0x23, 0x28, 0}));
    EXPECT_TRUE(has(13, {76, 0, 200, 0}));
    EXPECT_TRUE(has(13, {180, 0, 0, 60, 0}));
    // The tick count is three bytes, high byte first: 0x000258 is 600.
    EXPECT_TRUE(has(13, {180, 0, 0x02, 0x58, 0}));
    EXPECT_TRUE(has(14, {180, 0, 0, 60, 0}));
    EXPECT_TRUE(has(16, {180, 0, 0, 20, 0}));
}

// In list 13 the text command is one byte: the walk crosses it in the watch loop.
TEST(AiBuiltInStory, AllEighteenListsAreThere) {
    for (s32 id = 0; id < 18; id++) {
        EXPECT_NE(ailistFindById(id), nullptr) << id;
    }
    EXPECT_EQ(ailistFindById(18), nullptr);
    const u8* list13 = reinterpret_cast<const u8*>(ailistFindById(13));
    s32 prints = 0;
    for (s32 at = 0; list13[at] != AI_EndList; at += chraiitemsize(list13, at)) {
        if (list13[at] == AI_PRINT) {
            prints++;
            EXPECT_EQ(chraiitemsize(list13, at), 1);
        }
    }
    EXPECT_EQ(prints, 1);
}

} // namespace

namespace {

// With the commands of later modules stepped over, every built-in list still yields or ends
// each run on a character: none is cut for running without a yield.
TEST(AiBuiltInRun, NoListRunsWithoutAYield) {
    // A cut is logged once per list and stage. Without this reset, a list that an earlier test had
    // cut could be cut again here without raising the count.
    chraiResetRunLog();
    const s32 before = chraiCutRunsLogged();
    for (s32 id = 0; id < 18; id++) {
        ChrRecord chr{};
        chr.chrnum = 7;
        chr.aireturnlist = 2;
        chr.chrseeshot = chr.chrseedie = -1;
        chr.ailist = ailistFindById(id);
        // Resuming from the stored offset twenty times also reaches steps that lie behind the
        // first yields.
        for (s32 tick = 0; tick < 20; tick++) {
            ai(&chr, PROP_TYPE_CHR);
        }
        EXPECT_NE(chr.ailist, nullptr) << id;
    }
    EXPECT_EQ(chraiCutRunsLogged(), before);
}

} // namespace
