#pragma once
// Stand-in for course plotting and patrol steps: the waypoint for a point answers the nearest
// waypoint, and no course is plotted. Each call is noted. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;
struct waypoint;

// A waypoint for a point on a tile; null when the stage has none.
waypoint* chrlvStanPathRelated(coord3d* pos, StandTile* tile);
// Starts going to `target` on `stan` at `speed`; false (the character keeps its action).
s32 plot_course_for_actor(ChrRecord* chr, coord3d* target, StandTile* stan, s32 speed);
