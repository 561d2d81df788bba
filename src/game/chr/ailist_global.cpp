// The built-in AI lists, written from what each makes a character do. Each step's comment
// names the behaviour it encodes. Lists whose commands belong to modules not built yet are
// stepped over by length until those land; the lists not written yet are missing from the
// table (their ids find nothing).
#include "game/chr/ailist.h"

namespace {

constexpr u8 kSelf = kChrIdSelf;
constexpr u8 AI_PlayAnimation = 10;
constexpr u8 AI_TRYFireOrAimAtTarget = 20;
constexpr u8 AI_ChrRemoveInstant = 35;
constexpr u8 AI_SetNewRandom = 51;
constexpr u8 AI_IFRandomLessThan = 52;
constexpr u8 AI_MyTimerStart = 174;
constexpr u8 AI_IFMyTimerGreaterThanTicks = 180;
constexpr u8 AI_EndLevel = 210;

// clang-format off

// 0: aims at the player once, then idles.
u8 m_AimAtTolv[] = {
    AI_TRYFireOrAimAtTarget, 0x00, 0x21, 0, 0, 0x01, // aim at the player without firing
    AI_Label, 0x01,
    AI_Label, 0x02,               // each tick
    AI_Yield,                     // idle
    AI_GotoFirst, 0x02,
    AI_EndList,
};

// 1: does nothing, yields forever.
u8 m_DeadAI[] = {
    AI_Label, 0x00,               // each tick
    AI_Yield,                     // idle
    AI_GotoFirst, 0x00,
    AI_EndList,
};

// 3: one of six idle animations, chosen by a random byte, from its first to its last frame,
// bits 0x18, a 16-tick blend; then back to the caller.
u8 m_IdleAnimations[] = {
    AI_SetNewRandom,              // draw a byte
    AI_IFRandomLessThan, 50, 0x01,
    AI_IFRandomLessThan, 100, 0x02,
    AI_IFRandomLessThan, 150, 0x03,
    AI_IFRandomLessThan, 200, 0x04,
    AI_IFRandomLessThan, 250, 0x05,
    AI_PlayAnimation, 0, 159, 0, 0, 0, 137, 0x18, 16, // 250 and up: sneeze
    AI_Return,
    AI_Label, 0x01,
    AI_PlayAnimation, 0, 154, 0, 0, 0, 193, 0x18, 16, // yawning
    AI_Return,
    AI_Label, 0x02,
    AI_PlayAnimation, 0, 155, 0, 0, 1, 38, 0x18, 16,  // swatting flies (294)
    AI_Return,
    AI_Label, 0x03,
    AI_PlayAnimation, 0, 156, 0, 0, 0, 183, 0x18, 16, // scratching a leg
    AI_Return,
    AI_Label, 0x04,
    AI_PlayAnimation, 0, 157, 0, 0, 0, 123, 0x18, 16, // scratching the rear
    AI_Return,
    AI_Label, 0x05,
    AI_PlayAnimation, 0, 158, 0, 0, 0, 56, 0x18, 16,  // adjusting the crotch
    AI_Return,
    AI_EndList,
};

// 4: the same with four typing animations, no bits.
u8 m_BashKeyboard[] = {
    AI_SetNewRandom,              // draw a byte
    AI_IFRandomLessThan, 60, 0x01,
    AI_IFRandomLessThan, 120, 0x02,
    AI_IFRandomLessThan, 180, 0x03,
    AI_PlayAnimation, 0, 175, 0, 0, 0, 89, 0, 16,     // 180 and up: right hand tapping
    AI_Return,
    AI_Label, 0x01,
    AI_PlayAnimation, 0, 172, 0, 0, 0, 69, 0, 16,     // right hand
    AI_Return,
    AI_Label, 0x02,
    AI_PlayAnimation, 0, 173, 0, 0, 0, 74, 0, 16,     // right hand, second
    AI_Return,
    AI_Label, 0x03,
    AI_PlayAnimation, 0, 174, 0, 0, 0, 79, 0, 16,     // left hand
    AI_Return,
    AI_EndList,
};

// 12: returns to the standard guard and runs to the player.
u8 m_StandardClone[] = {
    AI_SetReturnAiList, 0, 2,     // return list 2
    AI_SetChrAiList, kSelf, 0, 8, // run to the player
    AI_EndList,
};

// 14: starts its timer, waits until it passes 60 ticks, returns.
u8 m_WaitOneSecond[] = {
    AI_MyTimerStart,              // start the timer
    AI_Label, 0x01,               // each tick
    AI_Yield,                     // wait
    AI_IFMyTimerGreaterThanTicks, 0, 0, 60, 0x02, // past 60 ticks: done
    AI_GotoFirst, 0x01,
    AI_Label, 0x02,
    AI_Return,                    // back to the caller
    AI_EndList,
};

// 15: ends the stage and goes idle.
u8 m_EndLevel[] = {
    AI_EndLevel,                  // end the stage
    AI_SetChrAiList, kSelf, 0, 1, // then do nothing
    AI_EndList,
};

// 17: removes itself at once and goes idle.
u8 m_RemoveSelf[] = {
    AI_ChrRemoveInstant, kSelf,   // removed at its next tick
    AI_SetChrAiList, kSelf, 0, 1, // meanwhile do nothing
    AI_EndList,
};

// clang-format on

AIListRecord s_globalLists[] = {
    {m_AimAtTolv, 0, sizeof m_AimAtTolv},
    {m_DeadAI, 1, sizeof m_DeadAI},
    {m_IdleAnimations, 3, sizeof m_IdleAnimations},
    {m_BashKeyboard, 4, sizeof m_BashKeyboard},
    {m_StandardClone, 12, sizeof m_StandardClone},
    {m_WaitOneSecond, 14, sizeof m_WaitOneSecond},
    {m_EndLevel, 15, sizeof m_EndLevel},
    {m_RemoveSelf, 17, sizeof m_RemoveSelf},
    {nullptr, 0, 0},
};

} // namespace

AIListRecord* g_GlobalAILists = s_globalLists;
