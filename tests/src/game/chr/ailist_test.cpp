// AI lists: command lengths, the run loop's flow, label search, list lookups, special ids and
// the cut of runs that never yield, with their count every ten seconds of play.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ai_asm.h"
#include "fixtures.h"
#include "game/chr/ailist.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/setup.h"

namespace {

using tst::aiAsm;
using tst::be16;
using tst::be24;

// Checks the AI list interpreter itself: the length of each command, how a run moves through a
// list and what it stores, how ids find lists, characters and pads, and how runs that do not yield
// are cut, logged and counted. The tests put hand-assembled byte lists in the stage or built-in
// table through tst::AiTables, point a character or vehicle at one, call ai() or aiRunEntity() and
// read back the stored list, offset and return id. The AiRun fixture swaps the global character
// slots for four of its own and restores them afterwards. The last tests run random bytes and the
// game's real built-in lists.
struct OpLen {
    s32 op;
    const char* name;
    s32 len;
};

// Every command with a fixed length, as the command tables list them.
const OpLen kLengths[] = {
    {0, "AI_GotoNext", 2},
    {1, "AI_GotoFirst", 2},
    {2, "AI_Label", 2},
    {3, "AI_Yield", 1},
    {4, "AI_EndList", 1},
    {5, "AI_SetChrAiList", 4},
    {6, "AI_SetReturnAiList", 3},
    {7, "AI_Return", 1},
    {8, "AI_Stop", 1},
    {9, "AI_Kneel", 1},
    {10, "AI_PlayAnimation", 9},
    {11, "AI_IFPlayingAnimation", 2},
    {12, "AI_PointAtTolv", 1},
    {13, "AI_LookSurprised", 1},
    {14, "AI_TRYSidestepping", 2},
    {15, "AI_TRYSideHopping", 2},
    {16, "AI_TRYSideRunning", 2},
    {17, "AI_TRYFiringWalk", 2},
    {18, "AI_TRYFiringRun", 2},
    {19, "AI_TRYFiringRoll", 2},
    {20, "AI_TRYFireOrAimAtTarget", 6},
    {21, "AI_TRYFireOrAimAtTargetKneel", 6},
    {22, "AI_TRYFireOrAimAtTargetUpdate", 6},
    {23, "AI_TRYFacingTarget", 6},
    {24, "AI_HitChrWithItem", 4},
    {25, "AI_ChrHitChr", 4},
    {26, "AI_TRYThrowingGrenade", 2},
    {27, "AI_TRYDroppingItem", 5},
    {28, "AI_RunToPad", 3},
    {29, "AI_RunToPadPreset", 1},
    {30, "AI_WalkToPad", 3},
    {31, "AI_SprintToPad", 3},
    {32, "AI_StartPatrol", 2},
    {33, "AI_Surrender", 1},
    {34, "AI_RemoveMe", 1},
    {35, "AI_ChrRemoveInstant", 2},
    {36, "AI_TRYTriggeringAlarmAtPad", 4},
    {37, "AI_AlarmOn", 1},
    {38, "AI_AlarmOff", 1},
    {39, "AI_TRYRunFromTolv", 2},
    {40, "AI_TRYRunToTolv", 2},
    {41, "AI_TRYWalkToTolv", 2},
    {42, "AI_TRYSprintToTolv", 2},
    {43, "AI_TRYFindCover", 2},
    {44, "AI_TRYRunToChr", 3},
    {45, "AI_TRYWalkToChr", 3},
    {46, "AI_TRYSprintToChr", 3},
    {47, "AI_IFImOnPatrolOrStopped", 2},
    {48, "AI_IFChrDyingOrDead", 3},
    {49, "AI_IFChrDoesNotExist", 3},
    {50, "AI_IFISeeTolv", 2},
    {51, "AI_SetNewRandom", 1},
    {52, "AI_IFRandomLessThan", 3},
    {53, "AI_IFRandomGreaterThan", 3},
    {54, "AI_IFICanHearAlarm", 2},
    {55, "AI_IFAlarmIsOn", 2},
    {56, "AI_IFGasIsLeaking", 2},
    {57, "AI_IFIHeardTolv", 2},
    {58, "AI_IFISeeSomeoneShot", 2},
    {59, "AI_IFISeeSomeoneDie", 2},
    {60, "AI_IFICouldSeeTolv", 2},
    {61, "AI_IFICouldSeeTolvsStan", 2},
    {62, "AI_IFIWasShotRecently", 2},
    {63, "AI_IFIHeardTolvRecently", 2},
    {64, "AI_IFImInRoomWithChr", 3},
    {65, "AI_IFIveNotBeenSeen", 2},
    {66, "AI_IFImOnScreen", 2},
    {67, "AI_IFMyRoomIsOnScreen", 2},
    {68, "AI_IFRoomWithPadIsOnScreen", 4},
    {69, "AI_IFImTargetedByTolv", 2},
    {70, "AI_IFTolvMissedMe", 2},
    {71, "AI_IFMyAngleToTolvLessThan", 3},
    {72, "AI_IFMyAngleToTolvGreaterThan", 3},
    {73, "AI_IFMyAngleFromTolvLessThan", 3},
    {74, "AI_IFMyAngleFromTolvGreaterThan", 3},
    {75, "AI_IFMyDistanceToTolvLessThanDecimeter", 4},
    {76, "AI_IFMyDistanceToTolvGreaterThanDecimeter", 4},
    {77, "AI_IFChrDistanceToPadLessThanDecimeter", 7},
    {78, "AI_IFChrDistanceToPadGreaterThanDecimeter", 7},
    {79, "AI_IFMyDistanceToChrLessThanDecimeter", 5},
    {80, "AI_IFMyDistanceToChrGreaterThanDecimeter", 5},
    {81, "AI_TRYSettingMyPresetToChrWithinDistanceDecimeter", 4},
    {82, "AI_IFTolvDistanceToPadLessThanDecimeter", 6},
    {83, "AI_IFTolvDistanceToPadGreaterThanDecimeter", 6},
    {84, "AI_IFChrInRoomWithPad", 5},
    {85, "AI_IFTolvInRoomWithPad", 4},
    {86, "AI_IFTolvCollectedObject", 3},
    {87, "AI_IFKeyDropped", 3},
    {88, "AI_IFItemIsAttachedToObject", 4},
    {89, "AI_IFTolvHasItemEquipped", 3},
    {90, "AI_IFObjectExists", 3},
    {91, "AI_IFObjectNotDestroyed", 3},
    {92, "AI_IFObjectWasActivated", 3},
    {93, "AI_IFTolvUsedGadgetOnObject", 3},
    {94, "AI_ActivateObject", 2},
    {95, "AI_DestroyObject", 2},
    {96, "AI_DropObject", 2},
    {97, "AI_ChrDropAllConcealedItems", 2},
    {98, "AI_ChrDropAllHeldItems", 2},
    {99, "AI_TolvCollectObject", 2},
    {100, "AI_ChrEquipObject", 3},
    {101, "AI_MoveObject", 4},
    {102, "AI_DoorOpen", 2},
    {103, "AI_DoorClose", 2},
    {104, "AI_IFDoorStateEqual", 4},
    {105, "AI_IFDoorHasBeenOpenedBefore", 3},
    {106, "AI_DoorSetLock", 3},
    {107, "AI_DoorUnsetLock", 3},
    {108, "AI_IFDoorLockEqual", 4},
    {109, "AI_IFObjectiveNumComplete", 3},
    {110, "AI_TRYUnknown6e", 3},
    {111, "AI_TRYUnknown6f", 3},
    {112, "AI_IFGameDifficultyLessThan", 3},
    {113, "AI_IFGameDifficultyGreaterThan", 3},
    {114, "AI_IFMissionTimeLessThan", 4},
    {115, "AI_IFMissionTimeGreaterThan", 4},
    {116, "AI_IFSystemPowerTimeLessThan", 4},
    {117, "AI_IFSystemPowerTimeGreaterThan", 4},
    {118, "AI_IFLevelIdLessThan", 3},
    {119, "AI_IFLevelIdGreaterThan", 3},
    {120, "AI_IFMyNumArghsLessThan", 3},
    {121, "AI_IFMyNumArghsGreaterThan", 3},
    {122, "AI_IFMyNumCloseArghsLessThan", 3},
    {123, "AI_IFMyNumCloseArghsGreaterThan", 3},
    {124, "AI_IFChrHealthLessThan", 4},
    {125, "AI_IFChrHealthGreaterThan", 4},
    {126, "AI_IFChrWasDamagedSinceLastCheck", 3},
    {127, "AI_IFTolvHealthLessThan", 3},
    {128, "AI_IFTolvHealthGreaterThan", 3},
    {129, "AI_SetMyMorale", 2},
    {130, "AI_AddToMyMorale", 2},
    {131, "AI_SubtractFromMyMorale", 2},
    {132, "AI_IFMyMoraleLessThan", 3},
    {133, "AI_IFMyMoraleLessThanRandom", 2},
    {134, "AI_SetMyAlertness", 2},
    {135, "AI_AddToMyAlertness", 2},
    {136, "AI_SubtractFromMyAlertness", 2},
    {137, "AI_IFMyAlertnessLessThan", 3},
    {138, "AI_IFMyAlertnessLessThanRandom", 2},
    {139, "AI_SetMyHearingScale", 3},
    {140, "AI_SetMyVisionRange", 2},
    {141, "AI_SetMyGrenadeProbability", 2},
    {142, "AI_SetMyChrNum", 2},
    {143, "AI_SetMyHealthTotal", 3},
    {144, "AI_SetMyArmour", 3},
    {145, "AI_SetMySpeedRating", 2},
    {146, "AI_SetMyArghRating", 2},
    {147, "AI_SetMyAccuracyRating", 2},
    {148, "AI_SetMyFlags2", 2},
    {149, "AI_UnsetMyFlags2", 2},
    {150, "AI_IFMyFlags2Has", 3},
    {151, "AI_SetChrBitfield", 3},
    {152, "AI_UnsetChrBitfield", 3},
    {153, "AI_IFChrBitfieldHas", 4},
    {154, "AI_SetObjectiveBitfield", 5},
    {155, "AI_UnsetObjectiveBitfield", 5},
    {156, "AI_IFObjectiveBitfieldHas", 6},
    {157, "AI_SetMychrflags", 5},
    {158, "AI_UnsetMychrflags", 5},
    {159, "AI_IFMychrflagsHas", 6},
    {160, "AI_SetChrchrflags", 6},
    {161, "AI_UnsetChrchrflags", 6},
    {162, "AI_IFChrchrflagsHas", 7},
    {163, "AI_SetObjectFlags", 6},
    {164, "AI_UnsetObjectFlags", 6},
    {165, "AI_IFObjectFlagsHas", 7},
    {166, "AI_SetObjectFlags2", 6},
    {167, "AI_UnsetObjectFlags2", 6},
    {168, "AI_IFObjectFlags2Has", 7},
    {169, "AI_SetMyChrPreset", 2},
    {170, "AI_SetChrChrPreset", 3},
    {171, "AI_SetMyPadPreset", 3},
    {172, "AI_SetChrPadPreset", 4},
    {174, "AI_MyTimerStart", 1},
    {175, "AI_MyTimerReset", 1},
    {176, "AI_MyTimerPause", 1},
    {177, "AI_MyTimerResume", 1},
    {178, "AI_IFMyTimerIsNotRunning", 2},
    {179, "AI_IFMyTimerLessThanTicks", 5},
    {180, "AI_IFMyTimerGreaterThanTicks", 5},
    {181, "AI_HudCountdownShow", 1},
    {182, "AI_HudCountdownHide", 1},
    {183, "AI_HudCountdownSet", 3},
    {184, "AI_HudCountdownStop", 1},
    {185, "AI_HudCountdownStart", 1},
    {186, "AI_IFHudCountdownIsNotRunning", 2},
    {187, "AI_IFHudCountdownLessThan", 4},
    {188, "AI_IFHudCountdownGreaterThan", 4},
    {189, "AI_TRYSpawningChrAtPad", 12},
    {190, "AI_TRYSpawningChrNextToChr", 11},
    {191, "AI_TRYGiveMeItem", 9},
    {192, "AI_TRYGiveMeHat", 8},
    {193, "AI_TRYCloningChr", 5},
    {194, "AI_TextPrintBottom", 3},
    {195, "AI_TextPrintTop", 3},
    {196, "AI_SfxPlay", 4},
    {197, "AI_SfxEmitFromObject", 5},
    {198, "AI_SfxEmitFromPad", 6},
    {199, "AI_SfxSetChannelVolume", 6},
    {200, "AI_SfxFadeChannelVolume", 6},
    {201, "AI_SfxStopChannel", 2},
    {202, "AI_IFSfxChannelVolumeLessThan", 5},
    {203, "AI_VehicleStartPath", 2},
    {204, "AI_VehicleSpeed", 5},
    {205, "AI_AircraftRotorSpeed", 5},
    {206, "AI_IFCameraIsInIntro", 2},
    {207, "AI_IFCameraIsInTolvSwirl", 2},
    {208, "AI_TvChangeScreenBank", 4},
    {209, "AI_IFTolvInTank", 2},
    {210, "AI_EndLevel", 1},
    {211, "AI_CameraReturnToTolv", 1},
    {212, "AI_CameraLookAtTolvFromPad", 3},
    {213, "AI_CameraSwitch", 6},
    {214, "AI_IFTolvYPosLessThan", 4},
    {215, "AI_TolvDisableControl", 2},
    {216, "AI_TolvEnableControl", 1},
    {217, "AI_TRYTeleportingChrToPad", 5},
    {218, "AI_ScreenFadeToBlack", 1},
    {219, "AI_ScreenFadeFromBlack", 1},
    {220, "AI_IFScreenFadeCompleted", 2},
    {221, "AI_HideAllChrs", 1},
    {222, "AI_ShowAllChrs", 1},
    {223, "AI_DoorOpenInstant", 2},
    {224, "AI_ChrRemoveItemInHand", 3},
    {225, "AI_IfNumberOfActivePlayersLessThan", 3},
    {226, "AI_IFTolvItemTotalAmmoLessThan", 4},
    {227, "AI_TolvEquipItem", 2},
    {228, "AI_TolvEquipItemCinema", 2},
    {229, "AI_TolvSetLockedVelocity", 3},
    {230, "AI_IFObjectInRoomWithPad", 5},
    {231, "AI_IFImFiringAndLockedForward", 2},
    {232, "AI_IFImFiring", 2},
    {233, "AI_SwitchSky", 1},
    {234, "AI_TriggerFadeAndExitLevelOnButtonPress", 1},
    {235, "AI_IFTolvIsDead", 2},
    {236, "AI_TolvDisableDamageAndPickups", 1},
    {237, "AI_TolvHideWeapons", 1},
    {238, "AI_CameraOrbitPad", 13},
    {239, "AI_CreditsRoll", 1},
    {240, "AI_IFCreditsHasCompleted", 2},
    {241, "AI_IFObjectiveAllCompleted", 2},
    {242, "AI_IFFolderActorIsEqual", 3},
    {243, "AI_IFTolvDamageAndPickupsDisabled", 2},
    {244, "AI_MusicPlaySlot", 4},
    {245, "AI_MusicStopSlot", 2},
    {246, "AI_TriggerExplosionsAroundTolv", 1},
    {247, "AI_IFKilledCiviliansGreaterThan", 3},
    {248, "AI_IFChrWasShotSinceLastCheck", 3},
    {249, "AI_TolvKilledInAction", 1},
    {250, "AI_RaiseArms", 1},
    {251, "AI_GasLeakAndFadeFog", 1},
    {252, "AI_ObjectRocketLaunch", 2},
};

TEST(AiLengths, EveryFixedCommandHasItsTabledLength) {
    // Opcodes 0 to 252 are 253 numbers, and 173 is left out of the table, which makes 252 rows.
    ASSERT_EQ(std::size(kLengths), 252u);
    for (const OpLen& row : kLengths) {
        // Zeroed operands, with more room than the longest command, which takes 13 bytes.
        std::vector<u8> bytes(16, 0);
        bytes[0] = static_cast<u8>(row.op);
        EXPECT_EQ(chraiitemsize(bytes.data(), 0), row.len) << row.op << " " << row.name;
    }
    // The spread of lengths over the 252 fixed commands, counted apart from the tables.
    const s32 spread[14] = {0, 37, 80, 61, 28, 17, 18, 5, 1, 2, 0, 1, 1, 1};
    s32 seen[14] = {};
    for (const OpLen& row : kLengths) {
        seen[row.len]++;
    }
    for (s32 len = 1; len < 14; len++) {
        EXPECT_EQ(seen[len], spread[len]) << "commands of " << len << " bytes";
    }
}

// The length of a text command depends on the table that holds its list: the opcode, 'h', 'i' and
// the zero make four bytes in a stage list, while a built-in list counts the opcode alone.
// chraiitemsize therefore works out from the list pointer which table it belongs to.
TEST(AiLengths, OpcodesAboveTheSetAndTheTextCommand) {
    tst::AiTables tables;
    std::vector<u8> text = aiAsm({{AI_PRINT, 'h', 'i', 0}, {AI_EndList}});
    tables.stage({{1030, text}});
    tables.global({{13, text}});
    for (s32 op : {253, 254, 255}) {
        const u8 b[2] = {static_cast<u8>(op), 9};
        EXPECT_EQ(chraiitemsize(b, 0), 1) << op;
    }
    EXPECT_EQ(chraiitemsize(tables.list(1030), 0), 4) << "a stage list's text and its zero";
    EXPECT_EQ(chraiitemsize(tables.list(13), 0), 1) << "a built-in list's text command is one byte";
    EXPECT_EQ(chraiitemsize(text.data(), 0), 4) << "a list in no table is read as a stage list";
}

// A character with slot, list and number for runs of the interpreter.
class AiRun : public testing::Test {
  protected:
    // Puts characters numbered 7 to 10 in the slots and removes the background runners, so id
    // lookups meet nothing else. The model matters, since a slot without one counts as free. -1 in
    // the return id and the two chrsee fields means none.
    void SetUp() override {
        savedSlots_ = g_ChrSlots;
        savedCount_ = g_NumChrSlots;
        savedRunners_ = g_ActiveChrs;
        savedRunnerCount_ = g_ActiveChrsCount;
        std::memset(static_cast<void*>(slots_), 0, sizeof(slots_));
        for (s32 i = 0; i < 4; i++) {
            slots_[i].chrnum = static_cast<s16>(7 + i);
            slots_[i].model = &model_;
            slots_[i].aireturnlist = -1;
            slots_[i].chrseeshot = -1;
            slots_[i].chrseedie = -1;
        }
        g_ChrSlots = slots_;
        g_NumChrSlots = 4;
        g_ActiveChrs = nullptr;
        g_ActiveChrsCount = 0;
    }
    // The globals point into this fixture while a test runs, and it is destroyed afterwards, so
    // they have to be put back.
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedCount_;
        g_ActiveChrs = savedRunners_;
        g_ActiveChrsCount = savedRunnerCount_;
    }
    ChrRecord* self() { return &slots_[0]; }
    // The id of the character's stored list, -1 for none.
    static s32 storedId(const ChrRecord* chr) {
        // Receives whether the list is built-in, which the id comparison does not need.
        s32 global = -1;
        return chr->ailist == nullptr ? -1 : chraiGetAIListID(chr->ailist, &global);
    }

    tst::AiTables tables_;
    ChrRecord slots_[4];
    Model model_{};
    ChrRecord* savedSlots_ = nullptr;
    s32 savedCount_ = 0;
    ChrRecord* savedRunners_ = nullptr;
    s32 savedRunnerCount_ = 0;
};

// A small program and the state it must leave after each of three runs. An offset counts bytes
// from the start of the stored list and names the command the next run begins with.
struct FlowCase {
    const char* name;
    std::vector<std::vector<u8>> lists;     // stage lists 1030, 1031, 1032
    bool builtin;                           // list 1030 is built-in list 13 instead
    std::vector<std::pair<s32, s32>> after; // (stored list id, stored offset) after runs 1, 2, 3
};

// Nothing is reset between a case's three runs, so a wrong offset stored by one run also shows in
// the next. A yield stores the offset just after itself. An end command, a command cut by the
// block's end or a switch to an unknown list stores nothing, so the next run begins where this one
// did.
TEST_F(AiRun, FlowCasesLeaveTheListAndOffsetEachRunStores) {
    // In the stepped-over case command 180 takes 5 bytes and 238 takes 13, so the real yield is at
    // 18 and 19 is stored. The operands of 238 are yield bytes themselves: too short a length
    // would stop the run on one of them and store a smaller offset.
    const u8 L = AI_Label, Y = AI_Yield, E = AI_EndList;
    // Trace of the forward search case: label 3 at 0, yield at 2, jump at 3, label 3 at 5, yield
    // at 7, jump at 8. Run 1 stores 3. Run 2 searches on from the jump, finds the label at 5,
    // yields at 7 and stores 8. Run 3 searches from the start, finds the label at 0 and stores 3
    // again.
    const FlowCase cases[] = {
        {"one yield per run, resuming after it",
         {aiAsm({{L, 1}, {Y}, {AI_GotoFirst, 1}, {E}})},
         false,
         {{1030, 3}, {1030, 3}, {1030, 3}}},
        {"the end command keeps the offset of the last yield",
         {aiAsm({{Y}, {L, 5}, {E}})},
         false,
         {{1030, 1}, {1030, 1}, {1030, 1}}},
        {"forward search reaches the second label 3, first search the first",
         {aiAsm({{L, 3}, {Y}, {AI_GotoNext, 3}, {L, 3}, {Y}, {AI_GotoFirst, 3}, {E}})},
         false,
         {{1030, 3}, {1030, 8}, {1030, 3}}},
        {"first search reaches the label before the current offset, not the one after it",
         {aiAsm({{Y}, {L, 3}, {Y}, {AI_GotoFirst, 3}, {L, 3}, {Y}, {E}})},
         false,
         {{1030, 1}, {1030, 4}, {1030, 4}}},
        {"a missing label restarts the list in the same run",
         {aiAsm({{Y}, {AI_GotoNext, 9}, {E}})},
         false,
         {{1030, 1}, {1030, 1}, {1030, 1}}},
        {"a stage list's label search steps over the text",
         {aiAsm({{AI_GotoNext, 5}, {AI_PRINT, 'h', 'i', 0}, {L, 5}, {Y}, {E}})},
         false,
         {{1030, 9}, {1030, 9}, {1030, 9}}},
        {"a built-in list's text command is one byte",
         {aiAsm({{AI_GotoNext, 5}, {AI_PRINT}, {L, 5}, {Y}, {E}})},
         true,
         {{13, 6}, {13, 6}, {13, 6}}},
        {"a switch of the own list by 253 goes on at once in the new list",
         {aiAsm({{AI_SetChrAiList, kChrIdSelf}, be16(1031), {Y}, {E}}), aiAsm({{L, 1}, {Y}, {E}})},
         false,
         {{1031, 3}, {1031, 3}, {1031, 3}}},
        {"a switch naming the own number is overwritten by the next yield",
         {aiAsm({{AI_SetChrAiList, 7}, be16(1031), {Y}, {E}}), aiAsm({{L, 1}, {Y}, {E}})},
         false,
         {{1030, 5}, {1030, 5}, {1030, 5}}},
        {"return goes on in the list of the return id",
         {aiAsm({{AI_SetReturnAiList}, be16(1032), {AI_Return}, {Y}, {E}}), aiAsm({{E}}),
          aiAsm({{L, 2}, {Y}, {E}})},
         false,
         {{1032, 3}, {1032, 3}, {1032, 3}}},
        {"a switch to a list that does not exist ends the run, nothing stored",
         {aiAsm({{AI_SetChrAiList, kChrIdSelf}, be16(2000), {Y}, {E}})},
         false,
         {{1030, 0}, {1030, 0}, {1030, 0}}},
        {"opcodes above the set are one byte",
         {aiAsm({{0xFF, 0xFE, 0xFD}, {Y}, {E}})},
         false,
         {{1030, 4}, {1030, 4}, {1030, 4}}},
        {"later commands are stepped over by their length",
         {aiAsm({{0xB4}, be24(60), {7}, {0xEE, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}, {Y}, {E}})},
         false,
         {{1030, 19}, {1030, 19}, {1030, 19}}},
        {"a command cut by the end of its block ends the run",
         {aiAsm({{L, 1}, {Y}, {AI_SetChrAiList, kChrIdSelf}})},
         false,
         {{1030, 3}, {1030, 3}, {1030, 3}}},
        {"a label search cut by the end of the block restarts the list",
         {aiAsm({{Y}, {AI_GotoNext, 9}, {52, 0x80}})},
         false,
         {{1030, 1}, {1030, 1}, {1030, 1}}},
    };
    // The two switch cases differ in who is named. 253 changes the list being run, so the run goes
    // on in 1031. The own number 7 changes the character's record, and the yield at 4 then writes
    // the running list and offset, 1030 and 5, over it.
    for (const FlowCase& c : cases) {
        std::vector<std::pair<s32, std::vector<u8>>> lists;
        for (size_t i = 0; i < c.lists.size(); i++) {
            // A case's lists get 1030, 1031 and 1032 in order, the ids its switch and return
            // commands use.
            lists.push_back({c.builtin ? 13 : 1030 + static_cast<s32>(i), c.lists[i]});
        }
        if (c.builtin) {
            // The table not under test is emptied, so the ids can be found in one place only.
            tables_.stage({});
            tables_.global(lists);
        } else {
            tables_.stage(lists);
            tables_.global({});
        }
        ChrRecord* chr = self();
        // All cases share slot 0, so what the last one stored there is reset.
        chr->ailist = ailistFindById(c.builtin ? 13 : 1030);
        chr->aioffset = 0;
        chr->aireturnlist = -1;
        for (size_t run = 0; run < c.after.size(); run++) {
            ai(chr, PROP_TYPE_CHR);
            EXPECT_EQ(storedId(chr), c.after[run].first) << c.name << ", run " << run + 1;
            EXPECT_EQ(chr->aioffset, c.after[run].second) << c.name << ", run " << run + 1;
        }
    }
}

TEST_F(AiRun, ARunThatNeverYieldsIsCutAndLoggedOncePerListAndStage) {
    // List 1030 has no label 9, so each search reaches the end command and restarts the list at 0;
    // the yield is stepped over by the search and not run. List 1031 jumps back to its own label
    // without end.
    tables_.stage({{1030, aiAsm({{AI_GotoNext, 9}, {AI_Yield}, {AI_EndList}})},
                   {1031, aiAsm({{AI_Label, 2}, {AI_GotoFirst, 2}, {AI_EndList}})}});
    chraiResetRunLog();
    // The count runs on across tests, so the checks below use the difference.
    const s32 before = chraiCutRunsLogged();
    ChrRecord* a = &slots_[0];
    ChrRecord* b = &slots_[1];
    a->ailist = ailistFindById(1030);
    b->ailist = ailistFindById(1030);
    a->aioffset = b->aioffset = 0;
    ai(a, PROP_TYPE_CHR); // the search for label 9 steps over the yield to the end: back to 0
    EXPECT_EQ(a->aioffset, 0);
    ai(a, PROP_TYPE_CHR);
    // Another character on the same list adds no line, as the limit goes by list and not by
    // character.
    ai(b, PROP_TYPE_CHR);
    EXPECT_EQ(chraiCutRunsLogged() - before, 1) << "one line for list 1030 this stage";
    b->ailist = ailistFindById(1031);
    ai(b, PROP_TYPE_CHR);
    EXPECT_EQ(chraiCutRunsLogged() - before, 2) << "another list logs its own line";
    // Starts a new stage for the log: it forgets which lists were reported, while the count of
    // lines goes on from 2 to 3.
    chraiResetRunLog();
    ai(a, PROP_TYPE_CHR);
    EXPECT_EQ(chraiCutRunsLogged() - before, 3) << "a new stage logs again";
    // A cut does not take the list away, so the character runs it again next tick.
    EXPECT_EQ(a->ailist, ailistFindById(1030));
}

TEST_F(AiRun, TheTenSecondLineCountsTheRunsCutInTenSecondsOfPlay) {
    tables_.stage({{1030, aiAsm({{AI_Label, 2}, {AI_GotoFirst, 2}, {AI_EndList}})}});
    chraiResetRunLog();
    // 599 and 1 close a ten-second span of 600 ticks, so counting starts afresh below. 299 frames
    // of 2 ticks make 598 and print nothing; 3 more make 601, the number the line reports, with
    // 299 + 1 = 300 runs cut.
    chraiCountPlayTicks(599); // the ticks since the stage began, whatever they were
    chraiCountPlayTicks(1);
    ChrRecord* chr = self();
    chr->ailist = ailistFindById(1030);
    chr->aioffset = 0;
    std::string log = tst::stderrOf([&] {
        for (s32 frame = 0; frame < 299; frame++) {
            ai(chr, PROP_TYPE_CHR);
            chraiCountPlayTicks(2); // two ticks a frame
        }
    });
    EXPECT_EQ(log.find("ai: in "), std::string::npos) << "598 ticks are not ten seconds\n" << log;
    log = tst::stderrOf([&] {
        ai(chr, PROP_TYPE_CHR);
        chraiCountPlayTicks(3);
    });
    EXPECT_NE(log.find("ai: in 601 ticks of play, 300 runs cut after 10000 commands, 0 creating commands "
                       "refused\n"),
              std::string::npos)
        << log;
    // Both counts start again after a line, so this span reaches 600 ticks with no cut run to
    // report.
    log = tst::stderrOf([&] { chraiCountPlayTicks(600); });
    EXPECT_EQ(log, "") << "ten seconds without a cut say nothing";
    log = tst::stderrOf([&] {
        ai(chr, PROP_TYPE_CHR);
        chraiCountPlayTicks(7);
        // The reset prints the unfinished span before it clears the counts, so a cut shortly
        // before a stage ends still appears.
        chraiResetRunLog();
    });
    EXPECT_NE(log.find("ai: in 7 ticks of play, 1 runs cut after 10000 commands, 0 creating commands "
                       "refused\n"),
              std::string::npos)
        << "the stage's end reports what it had\n"
        << log;
}

TEST_F(AiRun, ListsAreFoundByIdInTheirTable) {
    // 1030 stands twice in the stage table and once in the built-in one, and 12 in both, so a
    // lookup that took the wrong table or the last match would return a different row.
    tables_.stage(
        {{1030, {AI_EndList}}, {1030, {AI_Yield, AI_EndList}}, {5000, {AI_EndList}}, {12, {AI_EndList}}});
    tables_.global({{0, {AI_Yield}}, {12, {AI_EndList}}, {1030, {AI_EndList}}});
    struct Find {
        s32 id;
        u8* want;
    };
    const Find finds[] = {
        {1030, tables_.row(false, 0)}, // first match wins
        {5000, tables_.row(false, 2)},
        {12, tables_.row(true, 1)}, // low ids are built-in, whatever the stage holds
        {0, tables_.row(true, 0)},
        {1024, nullptr},
        {1031, nullptr},
        {-1, nullptr},
    };
    for (const Find& f : finds) {
        EXPECT_EQ(reinterpret_cast<u8*>(ailistFindById(f.id)), f.want) << f.id;
    }
    struct Back {
        u8* list;
        s32 id;
        s32 global;
    };
    // Belongs to neither table: the lookup gives -1 and leaves the out value alone. 77 is neither
    // 0 nor 1, so it shows whether anything was written.
    u8 elsewhere[] = {AI_EndList};
    const Back backs[] = {
        {tables_.row(false, 0), 1030, 0},
        {tables_.row(false, 3), 12, 0},
        {tables_.row(true, 1), 12, 1},
        {tables_.row(true, 2), 1030, 1},
        {elsewhere, -1, 77},
    };
    for (const Back& b : backs) {
        s32 global = 77;
        EXPECT_EQ(chraiGetAIListID(reinterpret_cast<AIRecord*>(b.list), &global), b.id);
        EXPECT_EQ(global, b.global) << b.id;
    }
    g_CurrentSetup.ailists = nullptr;
    EXPECT_EQ(ailistFindById(1030), nullptr) << "a stage without a table";
}

// A search answers as the walk from its offset does, also where that offset is none of the
// walk from the list's start reaches: inside a command, where its operand byte reads as a label
// command, or past the end command.
TEST_F(AiRun, LabelSearchesFromOffsetsOffTheListsOwnWalk) {
    // Label is 2, yield 3 and end 4, so ordinary operand bytes read as commands when a walk starts
    // off a command boundary. A search gives the offset of the label command itself; 0 also stands
    // for not found, which sends the run back to the start.
    constexpr u8 kIfRandomLessThan = 52, L = AI_Label;
    // 0: if random < 2 go to label 7 (three bytes, the 2 at offset 1); 3: label 7; 5: yield;
    // 6: end; 7: label 5, after the end.
    tables_.stage({{1030, {kIfRandomLessThan, 2, 7, L, 7, AI_Yield, AI_EndList, L, 5}}});
    AIRecord* list = ailistFindById(1030);
    // From 1 the bytes 2, 7 read as label 7, hence 1. From 2 the byte 7 is a one-byte command and
    // the walk is back in step at 3; it meets label 7, the yield and the end at 6 without label 3,
    // hence 0. From 7 the end command already lies behind, so label 5 is found there.
    const struct {
        s32 from;
        u8 label;
        s32 want;
    } cases[] = {
        {0, 7, 3}, // the walk: the label at 3
        {3, 7, 3}, // at the label itself
        {5, 7, 0}, // past it: the end comes first
        {1, 7, 1}, // inside the first command: its operand bytes 2, 7 read as label 7
        {2, 3, 0}, // inside it: 7 is one byte, then label 7, the yield and the end
        {6, 5, 0}, // at the end command
        {7, 5, 7}, // past the end: the label after it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chraiGoToLabel(list, c.from, c.label), c.want)
            << "from " << c.from << ", label " << +c.label;
    }
}

TEST_F(AiRun, SpecialCharacterIdsResolveAgainstTheRunningCharacter) {
    ChrRecord* me = self(); // number 7
    me->chrseeshot = 9;
    me->chrseedie = 10;
    me->chrpreset1 = 8;
    ChrRecord body{};
    body.chrnum = 42;
    PropRecord bodyProp{};
    bodyProp.type = PROP_TYPE_CHR;
    bodyProp.chr = &body;
    auto* savedPlayer = g_CurrentPlayer;
    // Static storage is zeroed and off the stack. It points to locals of this test, so the global
    // has to be put back before they go.
    static player p{};
    p.prop = &bodyProp;
    g_CurrentPlayer = &p;
    struct Row {
        s32 id;
        s32 want;
    };
    // 248 is the number of the player's body, 42, and 249 the clone's, worked out as 7 + 10000.
    // 250, 251 and 252 read chrseeshot, chrseedie and chrpreset1, and 253 is the running
    // character. 5 and 254 are not special here and pass through.
    const Row rows[] = {{248, 42}, {249, 10007}, {250, 9}, {251, 10}, {252, 8}, {253, 7}, {5, 5}, {254, 254}};
    for (const Row& r : rows) {
        EXPECT_EQ(chrResolveId(me, r.id), r.want) << r.id;
    }
    // 248 needs a player whose prop is a character. With an object there, or with no player at
    // all, the id comes back unresolved.
    bodyProp.type = PROP_TYPE_OBJ;
    EXPECT_EQ(chrResolveId(me, 248), 248) << "a body prop without a character";
    g_CurrentPlayer = nullptr;
    EXPECT_EQ(chrResolveId(me, 248), 248);
    g_CurrentPlayer = savedPlayer;
    // These ids resolve against the running character, and a vehicle's list has none.
    for (s32 id : {249, 250, 251, 252, 253}) {
        EXPECT_EQ(chrFindById(nullptr, id), nullptr) << "nothing for a vehicle's list: " << id;
    }

    // Found: a live slot first, else a background runner.
    ChrRecord runner{};
    runner.chrnum = kChrBackgroundNumber;
    // Runners are kept apart from the slots; id 254 reaches this one below.
    g_ActiveChrs = &runner;
    g_ActiveChrsCount = 1;
    // chrseeshot is 9 and chrseedie 10, the numbers SetUp gave to slots 2 and 3.
    EXPECT_EQ(chrFindById(me, 250), &slots_[2]);
    EXPECT_EQ(chrFindById(me, 251), &slots_[3]);
    EXPECT_EQ(chrFindById(me, 253), me);
    EXPECT_EQ(chrFindById(me, 249), nullptr) << "no clone yet";
    // Renumbering slot 1 makes it the clone of number 7. Clearing its model then frees the slot,
    // and the search passes it over although the number still matches.
    slots_[1].chrnum = 10007;
    EXPECT_EQ(chrFindById(me, 249), &slots_[1]);
    slots_[1].model = nullptr;
    EXPECT_EQ(chrFindById(me, 249), nullptr) << "a free slot is no character";
    EXPECT_EQ(chrFindById(me, 254), &runner);
    me->chrseeshot = -1;
    EXPECT_EQ(chrFindById(me, 250), nullptr) << "saw nobody shot";
}

TEST_F(AiRun, PadIdsAreUnsignedAnd9000IsThePreset) {
    ChrRecord* me = self();
    me->padpreset1 = 10005;
    struct Row {
        s32 pad;
        s32 want;
    };
    // The operand is cut to 16 bits first: 0x10000 + 9000 becomes 9000 and so gives the preset,
    // while -1 becomes 65535. Other ids stay as they are. Without a character there is no preset
    // to read, and 9000 comes back unchanged.
    const Row rows[] = {{9000, 10005}, {0x10000 + 9000, 10005}, {10005, 10005}, {-1, 65535}, {3, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(chrResolvePadId(me, r.pad), r.want) << r.pad;
    }
    EXPECT_EQ(chrResolvePadId(me, 9000) - kPadIdBoundFirst, 5) << "bound pad 5";
    EXPECT_EQ(chrResolvePadId(nullptr, 9000), 9000);
}

TEST_F(AiRun, PadOperandsFindTheirPadOrNothingBeyondTheTables) {
    // Three pads and six bound pads, each table ended by a pad without a tile name.
    char name[] = "tile";
    // One element more than gets a name: the zeroed last pad ends the table, which is how a lookup
    // can tell that an index lies beyond it.
    PadRecord pads[4] = {};
    BoundPadRecord bound[7] = {};
    for (s32 i = 0; i < 3; i++) {
        pads[i].plink = name;
    }
    for (s32 i = 0; i < 6; i++) {
        bound[i].pad.plink = name;
    }
    // The tables below are locals of this test, so the setup has to be restored before it returns.
    const stagesetup saved = g_CurrentSetup;
    g_CurrentSetup.pads = pads;
    g_CurrentSetup.boundpads = bound;
    ChrRecord* me = self();
    struct Row {
        s32 preset;
        s32 pad;
        PadRecord* want;
    };
    // Ids from 10000 up index the bound pads by id - 10000, lower ones the plain pads. 9999 is
    // therefore a plain pad far beyond the three present, and 65535 asks for bound pad 55535 of
    // six. The preset is resolved first and then held to the same limits.
    const Row rows[] = {
        {10005, 9000, &bound[5].pad}, // the preset names bound pad 5
        {2, 9000, &pads[2]},
        {3, 9000, nullptr}, // the preset lies beyond the pads
        {0, 10000, &bound[0].pad},
        {0, 10005, &bound[5].pad},
        {0, 10006, nullptr},                 // beyond the bound pads
        {0, 0x10000 + 10003, &bound[3].pad}, // read as 16 bits
        {0, 65535, nullptr},
        {0, 1, &pads[1]},
        {0, 3, nullptr},
        {0, 9999, nullptr},
    };
    for (const Row& r : rows) {
        me->padpreset1 = static_cast<s16>(r.preset);
        EXPECT_EQ(chraiGetPad(me, r.pad), r.want) << r.preset << " " << r.pad;
    }
    g_CurrentSetup.boundpads = nullptr;
    EXPECT_EQ(chraiGetPad(me, 10000), nullptr) << "a stage without bound pads";
    g_CurrentSetup = saved;
}

TEST_F(AiRun, ASwitchOnAnotherCharacterTakesEffectThereAtOnce) {
    // The two switches take four bytes each and the yield is at 8, so the running character stores
    // 9: changing other characters does not disturb its own run.
    tables_.stage(
        {{1030, aiAsm({{AI_SetChrAiList, 8}, be16(1031), {AI_SetChrAiList, 9}, be16(2000), {AI_Yield}})},
         {1031, {AI_Yield}}});
    ChrRecord* other = &slots_[1]; // number 8
    ChrRecord* third = &slots_[2]; // number 9
    // Values the switch must clear, so that the other character starts its new list at offset 0
    // and without the rest of its sleep.
    other->sleep = 40;
    other->aioffset = 17;
    third->ailist = ailistFindById(1031);
    self()->ailist = ailistFindById(1030);
    ai(self(), PROP_TYPE_CHR);
    EXPECT_EQ(other->ailist, ailistFindById(1031));
    EXPECT_EQ(other->aioffset, 0);
    EXPECT_EQ(other->sleep, 0);
    EXPECT_EQ(third->ailist, nullptr) << "a list id naming nothing leaves it without a list";
    EXPECT_EQ(self()->aioffset, 9);
    ai(third, PROP_TYPE_CHR); // a run without a list does nothing
    EXPECT_EQ(third->aioffset, 0);
    // This call and the object calls below have nothing to run and must leave the first
    // character's offset at 9.
    ai(nullptr, PROP_TYPE_CHR);
    ObjectRecord door{};
    door.header.type = PROPDEF_DOOR;
    ai(&door, PROP_TYPE_OBJ); // an object that runs no list
    ai(nullptr, PROP_TYPE_OBJ);
    EXPECT_EQ(self()->aioffset, 9);
}

TEST_F(AiRun, AVehiclesListSwitchesItselfBy253AndHasNoSelfOtherwise) {
    // The first switch names 249 and finds nobody, since there is no running character to work a
    // clone's number from; the run goes on. 253 stands for the list being run, so the last switch
    // moves to 1031, where the yield at 2 stores 3.
    tables_.stage({{1030, aiAsm({{AI_SetChrAiList, kChrIdFirstClone},
                                 be16(1031),
                                 {AI_SetReturnAiList},
                                 be16(1032),
                                 {AI_SetChrAiList, kChrIdSelf},
                                 be16(1031)})},
                   {1031, aiAsm({{AI_Label, 1}, {AI_Yield}})}});
    slots_[1].chrnum = 10007; // would be a clone of a character numbered 7
    AIRecord* list = ailistFindById(1030);
    u16 offset = 0;
    s16 ret = -1;
    // The run reads and writes the caller's list, offset and return id through these pointers, so
    // an entity without a character record can use the same interpreter.
    aiRunEntity(nullptr, &list, &offset, &ret);
    EXPECT_EQ(list, ailistFindById(1031));
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(ret, 1032);
    EXPECT_EQ(slots_[1].ailist, nullptr) << "249 names nothing in a vehicle's list";
}

TEST_F(AiRun, VehiclesAndAircraftRunTheirListsThroughTheObjectForm) {
    tables_.stage({{1030, aiAsm({{AI_SetReturnAiList}, be16(1031), {AI_Return}})},
                   {1031, aiAsm({{AI_Label, 1}, {AI_Yield}, {AI_GotoFirst, 1}})}});
    struct Row {
        u8 setupType;
        bool runs;
    };
    // The setup type decides: vehicles and aircraft run the list, while the other types keep list,
    // offset and return id as they were set.
    const Row rows[] = {{PROPDEF_VEHICHLE, true},
                        {PROPDEF_AIRCRAFT, true},
                        {PROPDEF_TANK, false},
                        {PROPDEF_GUARD, false},
                        {PROPDEF_PROP, false}};
    for (const Row& r : rows) {
        tst::AiVehicle v{};
        v.header.type = r.setupType;
        v.ailist = ailistFindById(1030);
        v.aireturnlist = -1;
        ai(&v, PROP_TYPE_OBJ);
        EXPECT_EQ(v.ailist, r.runs ? ailistFindById(1031) : ailistFindById(1030)) << int(r.setupType);
        EXPECT_EQ(v.aioffset, r.runs ? 3 : 0) << int(r.setupType);
        EXPECT_EQ(v.aireturnlist, r.runs ? 1031 : -1) << int(r.setupType);
        // A call with another prop type must not advance the list. The object call after it jumps
        // from 3 back to label 1 and yields at 2, so 3 is stored once more.
        ai(&v, PROP_TYPE_DOOR); // neither a character nor an object
        ai(&v, PROP_TYPE_OBJ);
        EXPECT_EQ(v.aioffset, r.runs ? 3 : 0) << int(r.setupType);
    }
    tst::AiVehicle none{};
    none.header.type = PROPDEF_VEHICHLE;
    ai(&none, PROP_TYPE_OBJ); // a vehicle without a list does nothing
    EXPECT_EQ(none.aioffset, 0);
}

} // namespace

namespace {

// Random byte lists, each in a block of exactly its size: every run ends (within the cap) and
// no read leaves the block, whatever the bytes say.
TEST_F(AiRun, RandomListsEndEveryRunInsideTheirBlock) {
    // A fixed seed makes the same 300 lists each time, so a failure can be repeated.
    u32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<u8>(seed >> 16);
    };
    for (s32 n = 0; n < 300; n++) {
        // Between 1 and 48 bytes, so commands cut by the end of the block come up too.
        std::vector<u8> bytes(1 + next() % 48);
        for (u8& b : bytes) {
            // Mostly the flow commands, so that jumps, switches and returns are common.
            const u8 r = next();
            // 96 of 256 values of r, three in eight, give one of commands 0 to 7, which hold the
            // jumps, label, yield, end, switch and return. The others take a fresh byte from the
            // whole range.
            b = r < 96 ? static_cast<u8>(r % 8) : next();
        }
        // The same bytes stand under 1030, 1031 and built-in 1, so a return, or a switch that hits
        // one of these ids, goes on in a list that exists and the text command is met under both
        // length rules.
        tables_.stage({{1030, bytes}, {1031, bytes}});
        tables_.global({{1, bytes}});
        ChrRecord* chr = self();
        chr->ailist = ailistFindById(1030);
        chr->aioffset = 0;
        chr->aireturnlist = static_cast<s16>(n % 2 ? 1031 : 1);
        for (s32 run = 0; run < 3; run++) {
            ai(chr, PROP_TYPE_CHR);
        }
        // The form without a character, where special ids have nothing to resolve against. Nothing
        // is compared in this test; it passes when every call comes back.
        AIRecord* list = ailistFindById(1031);
        u16 offset = 0;
        s16 ret = 1030;
        aiRunEntity(nullptr, &list, &offset, &ret);
    }
}

} // namespace

namespace {

// The built-in lists written so far, run on a character: the list and offset each run stores
// and the return id they leave.
TEST_F(AiRun, BuiltInListsDoWhatTheyAreFor) {
    struct Row {
        const char* name;
        s32 id;
        std::vector<std::pair<s32, s32>> after; // (stored list id, offset) after runs 1 to 3
        s32 returnBefore;
        s32 returnAfter;
    };
    // In the clone row the run starts in list 12, leaves 2 as the return id, is refused its way to
    // the player and yields in list 2 at offset 8, all within run 1. Lists 3 and 4 return at once
    // too, so they start with 1 as the return id and end up in list 1.
    const Row rows[] = {
        {"aiming once, then idling", 0, {{0, 11}, {0, 11}, {0, 11}}, -1, -1},
        {"the dead yield forever", 1, {{1, 3}, {1, 3}, {1, 3}}, -1, -1},
        {"an idle animation returns", 3, {{1, 3}, {1, 3}, {1, 3}}, 1, 1},
        {"typing returns", 4, {{1, 3}, {1, 3}, {1, 3}}, 1, 1},
        {"a clone runs to the player, refused, back to the standard guard",
         12,
         {{2, 8}, {2, 8}, {2, 8}},
         -1,
         2},
        {"one second's wait waits", 14, {{14, 4}, {14, 4}, {14, 4}}, -1, -1},
        {"the stage's end goes idle", 15, {{1, 3}, {1, 3}, {1, 3}}, -1, -1},
        {"removing itself goes idle", 17, {{1, 3}, {1, 3}, {1, 3}}, -1, -1},
    };
    for (const Row& r : rows) {
        // One slot serves all the rows, so the fields a run changes are set again for each.
        ChrRecord* chr = self();
        chr->ailist = ailistFindById(r.id);
        ASSERT_NE(chr->ailist, nullptr) << r.name;
        chr->aioffset = 0;
        chr->aireturnlist = static_cast<s16>(r.returnBefore);
        chr->actiontype = ACT_INIT; // each row starts idle, not in the animation a row before played
        for (size_t run = 0; run < r.after.size(); run++) {
            ai(chr, PROP_TYPE_CHR);
            s32 global = 0;
            EXPECT_EQ(chraiGetAIListID(chr->ailist, &global), r.after[run].first)
                << r.name << ", run " << run + 1;
            EXPECT_EQ(global, 1) << r.name;
            EXPECT_EQ(chr->aioffset, r.after[run].second) << r.name << ", run " << run + 1;
        }
        EXPECT_EQ(chr->aireturnlist, r.returnAfter) << r.name;
    }
}

} // namespace

namespace {

// Each built-in list steps command by command exactly onto its end command, the last byte of
// its block: no command is cut and none runs past it.
TEST(AiBuiltIn, EveryListEndsOnItsLastByte) {
    // Counted so that the check at the end can fail on a table with hardly any rows, which the
    // loop alone would pass without testing much.
    s32 lists = 0;
    for (const AIListRecord* row = g_GlobalAILists; row->list != nullptr; row++, lists++) {
        ASSERT_GT(row->size, 0u) << row->id;
        s32 offset = 0;
        // An end command in the middle of a block would stop the walk early and leave offset + 1
        // below the size.
        while (row->list[offset] != AI_EndList) {
            const s32 len = chraiitemsize(row->list, offset);
            // A length of 0 would keep the walk on the same command for ever, so the test stops
            // here.
            ASSERT_GT(len, 0) << "list " << row->id << ", offset " << offset;
            offset += len;
        }
        EXPECT_EQ(static_cast<u32>(offset) + 1, row->size) << row->id;
    }
    EXPECT_GE(lists, 5);
}

} // namespace
