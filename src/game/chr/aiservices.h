#pragma once
// Stand-in for the AI services not built yet that the AI tests call: each notes its call and
// answers no. Game thread only.
#include "types.h"

struct ChrRecord;

// The player is nearly in sight: the floor walk toward it stops at an edge whose corners lead on.
s32 chrIsTargetNearlyInSight(ChrRecord* chr);
// The current player's aim line passes through the character.
s32 chrIsTargetedByTolv(ChrRecord* chr);
