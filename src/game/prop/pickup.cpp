// Stand-in for the player's pickups: notes the calls.
#include "game/prop/pickup.h"

#include "game/prop/chrprop.h"
#include "game/stage/standin_trace.h"

s32 g_PickupStandInAnswer = TICKOP_NONE;

s32 propPickupByPlayer(PropRecord* /*prop*/, s32 showstring) {
    standinNoteArg("propPickupByPlayer", showstring);
    return g_PickupStandInAnswer;
}
