#pragma once
// The action dispatcher: once per tick a character's sleep is counted down, its AI list runs
// and then the tick handler of the action it is in; the background runners run the same way,
// and the count of characters that saw the player lately is kept. Game thread only.
#include "types.h"

struct ChrRecord;

// Ticks since the player was seen within which a character counts toward the chase limit.
#if TAMRO_REGION_PAL
constexpr s32 kChaseSeenTicks = 99;
#else
constexpr s32 kChaseSeenTicks = 119;
#endif

// One dispatcher step for a character with a model; nothing while the game is frozen.
void chrlvActionTick(ChrRecord* chr);
// The background runners' steps, then the chase count recounted.
void chrlvAllChrTick(void);
