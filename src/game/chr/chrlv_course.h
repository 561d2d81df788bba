#pragma once
// Courses over the waypoint graph and patrol steps: the waypoint for a point, plotting a route
// window of six waypoints, going to pads, the re-plot countdown, patrol starts and steps, and
// the off-screen legs a character covers without animating. Every walk over the setup's
// waypoints, neighbours and path entries is bounded by its table. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;
struct waypoint;
struct PathRecord;
struct PadRecord;
struct WayData;

// ---- waypoint lookups ----
// Whether some waypoint's pad stands on the tile.
s32 check_if_any_path_preset_lies_on_tile(StandTile* tile);
// The first waypoint (table order) whose pad stands on the tile, or null.
waypoint* get_ptrpreset_in_table_matching_tile(StandTile* tile);
// Squared x/z distance from the point to the waypoint's pad (huge for a waypoint without one).
f32 chrlvPadPresetRelated(coord3d* pos, waypoint* wp);
// A waypoint for a point: the first waypoint on the nearest tile (350-tile search) holding
// one, replaced by the last of its neighbours (list order) whose pad is nearer to `pos` than
// that first waypoint's. Null when none is found.
waypoint* chrlvStanPathRelated(coord3d* pos, StandTile* tile);

// ---- going somewhere ----
// Starts ACT_GOPOS to `target` on `stan` at `speed` (SPEED); false, keeping the action, when
// either end has no waypoint or the route has fewer than two.
s32 plot_course_for_actor(ChrRecord* chr, coord3d* target, StandTile* stan, s32 speed);
// Goes to a pad (9000 the pad preset, bound pads from 10000); a wall pad is approached to 1.1
// body widths in front of it. False for a negative or unknown pad, a pad without a tile, a
// character that may not be interrupted, and while ten or more guards saw the player lately.
bool chrGoToPad(ChrRecord* chr, s32 padid, s32 speed);
// The re-plot countdown of ACT_GOPOS, called each tick; nothing during an off-screen leg.
void chrlvPlotCourseRelated(ChrRecord* chr);
// Ticks to the current waypoint at the current animation's pace (0 when it does not move).
s32 chrlvMovementTargetRelated(ChrRecord* chr);

// ---- the route window ----
void chrlvActGoposIncCurIndex(ChrRecord* chr);
// Aims the leg on foot at the current waypoint's pad (or the final point).
void chrlvActGoposSetTargetPosRelated(ChrRecord* chr);
// The current waypoint's pad position and tile, or the final point and tile after the last.
void chrlvActGoposRelated(ChrRecord* chr, coord3d* pointout, StandTile** tileout);
// Plot again at the next countdown step.
void sub_GAME_7F0281F4(ChrRecord* chr);

// ---- patrols ----
// Starts ACT_PATROL on the path (entries are waypoint indices). A path without entries, or
// with an entry naming no waypoint or a waypoint whose pad has no tile, is refused with one
// log line; false then.
bool set_actor_on_path(ChrRecord* chr, PathRecord* path);
// The same for an AI command: false for no path or a character that may not be interrupted.
bool if_actor_able_set_on_path(ChrRecord* chr, PathRecord* path);
// The entry `numsteps` steps from `nextstep` in direction *forward (reversed first for a
// negative count); the final direction goes to *forward.
s32 chrlvPatrolCalculateStep(ChrRecord* chr, bool* forward, s32 numsteps);
// The pad of that entry, or null.
PadRecord* chrlvGetPatrolStepPad(ChrRecord* chr, s32 numsteps);
PadRecord* chrlvGetNextPatrolStepPad(ChrRecord* chr);
void chrlvAdvancePatrolStep(ChrRecord* chr);
void chrlvSetNextActPatrolStepPadPos(ChrRecord* chr);

// ---- off-screen legs ----
// Starts a straight off-screen leg (mode 6) to the point, the model facing it.
void chrlvSetGoposSegDistTotal(ChrRecord* chr, WayData* waydata, coord3d* point);
// One tick of such a leg: on arrival the character is placed at the end when it is free, and
// the next leg starts (or it stands at the final point); a blocked end falls back to walking.
void chrlvTravelTickMagic(ChrRecord* chr, WayData* waydata, f32 speedFactor, coord3d* point, StandTile* tile);
// True when the walk to the point crosses 1 to 19 rooms and none of them is visible.
bool chrlvStanRoomRelated(ChrRecord* chr, coord3d* point, StandTile* tile);
bool chrlvStanRoomRelatedPad(ChrRecord* chr, PadRecord* pad);
// False when the point lies inside the collision shape of an object in the tile's room.
bool chrlvIsPosClearOfObjectBounds(coord3d* pos, StandTile* tile);
// Where the character effectively is: along an off-screen leg, the point reached on it.
void chrlvGetPatrolPercentOrPosition(ChrRecord* chr, coord3d* out);
