// Stand-in for the 50 Hz program's moving sparks.
#include "game/stage/moving_sparks.h"

#include "game/stage/frame_trace.h"

void bullet_moving_sparks_update(Gfx_le** /*gdl*/) {
    frameTraceNote("bullet_moving_sparks_update");
}
