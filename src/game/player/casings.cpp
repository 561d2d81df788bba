// Stand-in for the ejected casings' step: the call is noted, nothing moves.
#include "game/player/beam.h"
#include "game/player/casings.h"

#include "game/stage/standin_trace.h"

void update_bullet_casings(void) {
    standinNote("update_bullet_casings");
}
