#pragma once
// Stand-in for the player's pickups: a pickup notes itself in the stand-in trace and answers
// g_PickupStandInAnswer, so nothing is collected. Game thread only.
#include "types.h"

struct PropRecord;

// The current player picks the prop up (`showstring`: with its message); the tick operation
// (TICKOP in chrprop.h) to apply to the prop. Noted as "propPickupByPlayer <showstring>".
s32 propPickupByPlayer(PropRecord* prop, s32 showstring);

extern s32 g_PickupStandInAnswer; // TICKOP_NONE at start
