// Stand-in for the thrown items and projectiles: calls are noted, nothing is made.
#include "game/player/gun_projectiles.h"

#include "game/stage/standin_trace.h"

void currentPlayerCreateRocket(s32 hand) {
    standinNoteArg("currentPlayerCreateRocket", hand);
}
