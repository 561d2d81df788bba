#pragma once
// One run of an AI list walked as the interpreter walks it, with the world's answers given by
// the test: which conditions and tries jump, the random bytes drawn, the script byte flags2.
// It follows jumps through the real label search and steps by the real command lengths, and
// records the commands that act, so a test can check what a list does in a given situation
// while the commands themselves are not built.
#include <set>
#include <vector>

#include "game/chr/ailist.h"
#include "types.h"

namespace tst {

// Opcodes of the commands the built-in lists use, by the command tables.
namespace op {
constexpr u8 Stop = 8, PlayAnimation = 10, IFPlayingAnimation = 11, PointAtTolv = 12, LookSurprised = 13,
             TRYSidestepping = 14, TRYSideHopping = 15, TRYSideRunning = 16, TRYFiringWalk = 17,
             TRYFiringRun = 18, TRYFiringRoll = 19, TRYFireOrAimAtTarget = 20, TRYFireOrAimAtTargetKneel = 21,
             TRYFireOrAimAtTargetUpdate = 22, TRYFacingTarget = 23, TRYThrowingGrenade = 26,
             RunToPadPreset = 29, ChrRemoveInstant = 35, TRYTriggeringAlarmAtPad = 36, TRYRunToTolv = 40,
             IFImOnPatrolOrStopped = 47, IFChrDyingOrDead = 48, IFChrDoesNotExist = 49, IFISeeTolv = 50,
             SetNewRandom = 51, IFRandomLessThan = 52, IFRandomGreaterThan = 53, IFIHeardTolv = 57,
             IFISeeSomeoneShot = 58, IFISeeSomeoneDie = 59, IFIWasShotRecently = 62,
             IFIHeardTolvRecently = 63, IFIveNotBeenSeen = 65, IFTolvMissedMe = 70,
             IFMyDistanceToTolvGreaterThanDecimeter = 76, IFChrDistanceToPadLessThanDecimeter = 77,
             IFMyNumArghsLessThan = 120, IFMyNumArghsGreaterThan = 121, IFMyNumCloseArghsGreaterThan = 123,
             SetMySpeedRating = 145, SetMyAccuracyRating = 147, SetMyFlags2 = 148, UnsetMyFlags2 = 149,
             IFMyFlags2Has = 150, UnsetMychrflags = 158, IFMychrflagsHas = 159, MyTimerStart = 174,
             IFMyTimerGreaterThanTicks = 180, TRYGiveMeItem = 191, TRYCloningChr = 193, EndLevel = 210;
} // namespace op

struct AiWorld {
    std::set<u8> holds;      // conditions and tries (by opcode) that jump
    std::vector<u8> randoms; // the bytes drawn, in order
    u8 flags2 = 0;
    s16 returnList = -1;
    size_t drawn = 0;
    u8 random = 0;
};

struct AiTrace {
    enum End { Yield, Switch, Return, EndList, Cut };
    std::vector<u8> acts;              // opcodes of the commands that act (tries included), in order
    std::vector<std::vector<u8>> cmds; // their bytes
    End end = Cut;
    s32 list = -1;   // Switch: the list switched to; Return: the return id
    s32 offset = -1; // Yield: the offset stored
};

// The conditions and tries: their last operand is the label they jump to.
inline bool aiJumps(u8 c) {
    static const std::set<u8> kJumps = {op::IFPlayingAnimation,
                                        op::TRYSidestepping,
                                        op::TRYSideHopping,
                                        op::TRYSideRunning,
                                        op::TRYFiringWalk,
                                        op::TRYFiringRun,
                                        op::TRYFiringRoll,
                                        op::TRYFireOrAimAtTarget,
                                        op::TRYFireOrAimAtTargetKneel,
                                        op::TRYFireOrAimAtTargetUpdate,
                                        op::TRYFacingTarget,
                                        op::TRYThrowingGrenade,
                                        op::TRYTriggeringAlarmAtPad,
                                        op::TRYRunToTolv,
                                        op::IFImOnPatrolOrStopped,
                                        op::IFChrDyingOrDead,
                                        op::IFChrDoesNotExist,
                                        op::IFISeeTolv,
                                        op::IFIHeardTolv,
                                        op::IFISeeSomeoneShot,
                                        op::IFISeeSomeoneDie,
                                        op::IFIWasShotRecently,
                                        op::IFIHeardTolvRecently,
                                        op::IFIveNotBeenSeen,
                                        op::IFTolvMissedMe,
                                        op::IFMyDistanceToTolvGreaterThanDecimeter,
                                        op::IFChrDistanceToPadLessThanDecimeter,
                                        op::IFMyNumArghsLessThan,
                                        op::IFMyNumArghsGreaterThan,
                                        op::IFMyNumCloseArghsGreaterThan,
                                        op::IFMychrflagsHas,
                                        op::IFMyTimerGreaterThanTicks,
                                        op::TRYGiveMeItem,
                                        op::TRYCloningChr};
    return kJumps.count(c) != 0;
}
inline bool aiIsTry(u8 c) {
    static const std::set<u8> kTries = {op::TRYSidestepping,
                                        op::TRYSideHopping,
                                        op::TRYSideRunning,
                                        op::TRYFiringWalk,
                                        op::TRYFiringRun,
                                        op::TRYFiringRoll,
                                        op::TRYFireOrAimAtTarget,
                                        op::TRYFireOrAimAtTargetKneel,
                                        op::TRYFireOrAimAtTargetUpdate,
                                        op::TRYFacingTarget,
                                        op::TRYThrowingGrenade,
                                        op::TRYTriggeringAlarmAtPad,
                                        op::TRYRunToTolv,
                                        op::TRYGiveMeItem,
                                        op::TRYCloningChr};
    return kTries.count(c) != 0;
}

// Walks one run of `list` from `offset`. Switches and returns end the walk (the next list is
// another walk).
inline AiTrace aiWalk(AIRecord* list, s32 offset, AiWorld& w) {
    const u8* b = reinterpret_cast<const u8*>(list);
    AiTrace t;
    for (s32 steps = 0; steps < 1000; steps++) {
        const s32 len = chraiitemsize(b, offset);
        if (len == 0) {
            return t;
        }
        const u8* cmd = b + offset;
        const u8 c = cmd[0];
        bool jump = false;
        switch (c) {
        case AI_GotoNext:
            offset = chraiGoToLabel(list, offset, cmd[1]);
            continue;
        case AI_GotoFirst:
            offset = chraiGoToLabel(list, 0, cmd[1]);
            continue;
        case AI_Label:
        case AI_PRINT:
            break;
        case AI_Yield:
            t.end = AiTrace::Yield;
            t.offset = offset + 1;
            return t;
        case AI_EndList:
            t.end = AiTrace::EndList;
            return t;
        case AI_SetChrAiList:
            if (cmd[1] == kChrIdSelf) {
                t.end = AiTrace::Switch;
                t.list = static_cast<s16>(cmd[2] << 8 | cmd[3]);
                return t;
            }
            t.acts.push_back(c);
            t.cmds.emplace_back(cmd, cmd + len);
            break;
        case AI_SetReturnAiList:
            w.returnList = static_cast<s16>(cmd[1] << 8 | cmd[2]);
            break;
        case AI_Return:
            t.end = AiTrace::Return;
            t.list = w.returnList;
            return t;
        case op::SetNewRandom:
            w.random = w.drawn < w.randoms.size() ? w.randoms[w.drawn] : 0;
            w.drawn++;
            break;
        case op::IFRandomLessThan:
            jump = w.random < cmd[1];
            break;
        case op::IFRandomGreaterThan:
            jump = w.random > cmd[1];
            break;
        case op::SetMyFlags2:
            w.flags2 |= cmd[1];
            break;
        case op::UnsetMyFlags2:
            w.flags2 &= static_cast<u8>(~cmd[1]);
            break;
        case op::IFMyFlags2Has:
            jump = (w.flags2 & cmd[1]) != 0;
            break;
        default:
            if (!aiJumps(c) || aiIsTry(c)) {
                t.acts.push_back(c);
                t.cmds.emplace_back(cmd, cmd + len);
            }
            jump = aiJumps(c) && w.holds.count(c) != 0;
            break;
        }
        offset = jump ? chraiGoToLabel(list, offset, cmd[len - 1]) : offset + len;
    }
    return t;
}

} // namespace tst
