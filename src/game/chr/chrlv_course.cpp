// Stand-in for course plotting and patrol steps.
#include "game/chr/chrlv_course.h"

#include "game/stage/path.h"
#include "game/stage/standin_trace.h"

waypoint* chrlvStanPathRelated(coord3d* pos, StandTile* /*tile*/) {
    standinNote("chrlvStanPathRelated");
    return waypointFindNearestToPos(pos);
}

s32 plot_course_for_actor(ChrRecord* /*chr*/, coord3d* /*target*/, StandTile* /*stan*/, s32 speed) {
    standinNoteArg("plot_course_for_actor", speed);
    return 0;
}
