// Stand-in for the animated water texture effect.
#include "game/stage/water.h"

#include "game/stage/standin_trace.h"

void sub_GAME_7F092E50(void) {
    standinNote("sub_GAME_7F092E50");
}
