// Stand-in for the vertex-store pools.
#include "game/model/vtxstore.h"

#include "game/stage/standin_trace.h"

void sub_GAME_7F09B820(void) {
    standinNote("sub_GAME_7F09B820");
}
void sub_GAME_7F09BBBC(void) {
    standinNote("sub_GAME_7F09BBBC");
}
