// The built-in AI lists, written from what each makes a character do. Each step's comment
// names the behaviour it encodes. Lists whose commands belong to modules not built yet are
// stepped over by length until those land; the lists not written yet are missing from the
// table (their ids find nothing).
#include "game/chr/ailist.h"

namespace {

constexpr u8 kSelf = kChrIdSelf;
constexpr u8 AI_ChrRemoveInstant = 35;
constexpr u8 AI_MyTimerStart = 174;
constexpr u8 AI_IFMyTimerGreaterThanTicks = 180;
constexpr u8 AI_EndLevel = 210;

// clang-format off

// 1: does nothing, yields forever.
u8 m_DeadAI[] = {
    AI_Label, 0x00,               // each tick
    AI_Yield,                     // idle
    AI_GotoFirst, 0x00,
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
    {m_DeadAI, 1, sizeof m_DeadAI},
    {m_StandardClone, 12, sizeof m_StandardClone},
    {m_WaitOneSecond, 14, sizeof m_WaitOneSecond},
    {m_EndLevel, 15, sizeof m_EndLevel},
    {m_RemoveSelf, 17, sizeof m_RemoveSelf},
    {nullptr, 0, 0},
};

} // namespace

AIListRecord* g_GlobalAILists = s_globalLists;
