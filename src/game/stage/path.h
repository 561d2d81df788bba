#pragma once
// The waypoint graph of the setup file: its check at stage load, nearest waypoints, floods
// over groups and over the waypoints of a group, routes, random choices by distance and the
// step away from a target. Every query reads the tables through g_CurrentSetup and writes its
// levels into their shared `dist` fields, so queries are not re-entrant and each overwrites
// the marks of the one before. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct waypoint;
struct waygroup;
struct PathRecord;

// Checks the links and fills the group numbers; each failed check logs one line naming it and
// the waypoint or group, and the stage goes on with the tables as they are. Returns the number
// of failed checks.
s32 init_path_table_links(void);

waypoint* waypointFindNearestToPos(coord3d* pos);
waypoint* waypointRefineNearestToPos(coord3d* pos, s32 unused, waypoint* start);

// Floods: levels from `from` (0) into `dist`, -1 where not reached.
s32 waygroupsFloodDist(waygroup* from, waygroup* to, waygroup* groups, s32 full);
s32 waygroupsMarkRoute(waygroup* from, waygroup* to, waygroup* groups);
s32 waygroupFindRoute(waygroup* from, waygroup* to, waygroup** arr, s32 arrlen);
void do_BFS_withinPathSet(waypoint* from, waypoint* to, s32 full);
// Flood inside the group, then mark the route (start 10,000, each step one more); 0 when `to`
// was not reached.
s32 waypointMarkRoute(waypoint* from, waypoint* to);
s32 waypointFindRouteInGroup(waypoint* from, waypoint* to, waypoint** arr, s32 arrlen);
// The first waypoint of `from` (member order) with a neighbour in `to` (neighbour order), and
// that neighbour; both null when the groups do not touch.
void sub_GAME_7F08F438(waygroup* from, waygroup* to, waypoint** exit, waypoint** entry);
// The route from `from` to `to` into arr (at most arrlen entries, ended by null); the number
// of entries written, the null included.
s32 waypointFindRoute(waypoint* from, waypoint* to, waypoint** arr, s32 arrlen);
void resetWaypointDistances(void);
waypoint* waypointFindRandomByDist(s32* list, s32 dist);
waygroup* waygroupFindRandomByDist(s32* list, s32 dist);
// A neighbour of `self` leading away from `target`, or null.
waypoint* waypointFindNextStepToward(waypoint* self, waypoint* target);

waypoint* findPadWithDistAndSet(s32* list, s32 dist, s32 group);
void waypointsSetUnvisitedDist(s32* list, s32 value, s32 group);
s32 waypointsPropagateDist(s32* list, s32 d, s32 group);
waygroup* waygroupFindByDist(s32* list, s32 value);
void waygroupsSetUnvisitedDist(s32* list, s32 value);
s32 waygroupsPropagateDist(waygroup* groups, s32 d);
void waypointDebugTestRandomRoute(void);

// The stage's patrol path with that id (the first in table order), or null.
PathRecord* pathFindById(s32 id);
