#pragma once
// Stand-in for course plotting and patrols: each call notes itself in the stand-in trace with
// its arguments and answers as g_CourseStandInAnswer says; no course is plotted and no action
// starts. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;
struct PathRecord;

// Starts going to a point at a speed (SPEED in chrlv_states.h); noted as "plot_course_for_actor
// <speed>".
bool plot_course_for_actor(ChrRecord* chr, coord3d* target, StandTile* stan, s32 speed);
// Goes to a pad (9000 the pad preset, bound pads from 10000); noted as "chrGoToPad <pad>" and
// "chrGoToPad speed <speed>".
bool chrGoToPad(ChrRecord* chr, s32 padid, s32 speed);
// Starts patrolling a path (null: none); noted as "if_actor_able_set_on_path <id>", -1 for none.
bool if_actor_able_set_on_path(ChrRecord* chr, PathRecord* path);

// What the calls above answer (tests); false at start.
extern bool g_CourseStandInAnswer;
