#pragma once
// Stand-in for course plotting and patrol steps: the waypoint for a point answers the nearest
// waypoint, and no course is plotted or patrol started (the starters answer
// g_CourseStandInAnswer). Each call is noted with its arguments. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;
struct waypoint;
struct PathRecord;

// A waypoint for a point on a tile; null when the stage has none.
waypoint* chrlvStanPathRelated(coord3d* pos, StandTile* tile);
// Starts going to `target` on `stan` at `speed` (SPEED in chrlv_states.h); noted as
// "plot_course_for_actor <speed>".
s32 plot_course_for_actor(ChrRecord* chr, coord3d* target, StandTile* stan, s32 speed);
// Goes to a pad (9000 the pad preset, bound pads from 10000); noted as "chrGoToPad <pad>" and
// "chrGoToPad speed <speed>".
bool chrGoToPad(ChrRecord* chr, s32 padid, s32 speed);
// Starts patrolling a path (null: none); noted as "if_actor_able_set_on_path <id>", -1 for none.
bool if_actor_able_set_on_path(ChrRecord* chr, PathRecord* path);

// What the starters above answer (tests); false at start: the character keeps its action.
extern bool g_CourseStandInAnswer;
