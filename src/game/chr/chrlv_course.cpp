// Stand-in for course plotting and patrol steps.
#include "game/chr/chrlv_course.h"

#include "game/stage/path.h"
#include "game/stage/setup.h"
#include "game/stage/standin_trace.h"

bool g_CourseStandInAnswer = false;

waypoint* chrlvStanPathRelated(coord3d* pos, StandTile* /*tile*/) {
    standinNote("chrlvStanPathRelated");
    return waypointFindNearestToPos(pos);
}

s32 plot_course_for_actor(ChrRecord* /*chr*/, coord3d* /*target*/, StandTile* /*stan*/, s32 speed) {
    standinNoteArg("plot_course_for_actor", speed);
    return g_CourseStandInAnswer ? 1 : 0;
}

bool chrGoToPad(ChrRecord* /*chr*/, s32 padid, s32 speed) {
    standinNoteArg("chrGoToPad", padid);
    standinNoteArg("chrGoToPad speed", speed);
    return g_CourseStandInAnswer;
}

bool if_actor_able_set_on_path(ChrRecord* /*chr*/, PathRecord* path) {
    standinNoteArg("if_actor_able_set_on_path", path != nullptr ? path->ID : -1);
    return g_CourseStandInAnswer;
}
