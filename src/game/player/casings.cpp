// Stand-in for the ejected casings' step: the call is noted, nothing moves.
#include "game/player/beam.h"
#include "game/player/casings.h"

#include "game/stage/standin_trace.h"

void update_bullet_casings(void) {
    standinNote("update_bullet_casings");
}

void gunCreateBeamForHand(s32 hand) {
    standinNoteArg("gunCreateBeamForHand", hand);
}
void sub_GAME_7F068508(s32 hand) {
    standinNoteArg("sub_GAME_7F068508", hand);
}
Gfx_le* sub_GAME_7F061E18(Gfx_le* gdl, BeamRecord* /*beam*/, s32 arg) {
    standinNoteArg("sub_GAME_7F061E18", arg);
    return gdl;
}
