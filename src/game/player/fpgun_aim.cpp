// Stand-in for the first-person gun's aim.
#include "game/player/fpgun_aim.h"

#include <cmath>

#include "game/stage/standin_trace.h"

// Gives every shot the same path from the eye straight ahead, whatever the hand, and notes a
// tracer target as three rounded coordinates.
void bullet_path_from_screen_center(coord3d* origin, coord3d* dir, s32 /*hand*/) {
    *origin = {{0.0f, 0.0f, 0.0f}};
    *dir = {{0.0f, 0.0f, -1.0f}};
}

void gunSetTracerTarget(coord3d* point) {
    standinNote("gunSetTracerTarget");
    for (s32 i = 0; i < 3; i++) {
        standinNoteArg("gunSetTracerTarget", static_cast<s32>(std::lround(point->f[i])));
    }
}
