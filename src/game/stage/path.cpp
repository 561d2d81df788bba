// The waypoint graph: checks, floods and routes.
#include "game/stage/path.h"

#include "base/random.h"
#include "base/system.h"
#include "game/stage/setup.h"

namespace {

// Added to a level to mark a node as part of the chosen route while its level stays readable:
// level 3 becomes 10003. Plain levels have to stay below this number, or they could not be told
// from marks.
constexpr s32 kMarked = 10000;

waypoint* waypoints() {
    return g_CurrentSetup.pathwaypoints;
}
waygroup* groups() {
    return g_CurrentSetup.waypointgroups;
}

// The waypoint table has no stored length; a negative padID ends it, and a missing table counts as
// empty.
s32 waypointCount() {
    s32 n = 0;
    for (const waypoint* w = waypoints(); w && w->padID >= 0; w++) {
        n++;
    }
    return n;
}
// The group table ends at the first entry whose neighbours pointer is null, so a real group
// without neighbours still needs a list holding just the negative end mark.
s32 groupCount() {
    s32 n = 0;
    for (const waygroup* g = groups(); g && g->neighbours; g++) {
        n++;
    }
    return n;
}

// Index lists end at the first negative number, here and in the other list walks below.
bool listHas(const s32* list, s32 value) {
    for (; *list >= 0; list++) {
        if (*list == value) {
            return true;
        }
    }
    return false;
}

// The group a waypoint belongs to, or null when its number is outside the table.
waygroup* groupOf(const waypoint* w) {
    return w->groupNum >= 0 && w->groupNum < groupCount() ? &groups()[w->groupNum] : nullptr;
}

// The first neighbour of `w` in `group` (any group when -1) at level `d`.
waypoint* neighbourAt(const waypoint* w, s32 group, s32 d) {
    for (const s32* n = w->neighbours; *n >= 0; n++) {
        waypoint* c = &waypoints()[*n];
        if ((group < 0 || c->groupNum == group) && c->dist == d) {
            return c;
        }
    }
    return nullptr;
}

// Ties go to list order: when two neighbours share the level, the one listed first is taken, so
// the same tables give the same route.
waygroup* groupNeighbourAt(const waygroup* g, s32 d) {
    for (const s32* n = g->neighbours; *n >= 0; n++) {
        if (groups()[*n].dist == d) {
            return &groups()[*n];
        }
    }
    return nullptr;
}

s32 listLen(const s32* list) {
    s32 n = 0;
    while (list[n] >= 0) {
        n++;
    }
    return n;
}

// The random pick shared by waypoints and groups: from a random start to the end, then from
// the beginning.
template <class T> T* randomByDist(T* table, s32* list, s32 dist) {
    // An empty list returns before the random draw, which also keeps the modulo below from
    // dividing by zero.
    const s32 n = listLen(list);
    if (n == 0) {
        return nullptr;
    }
    // With four entries and a start of 2, the slots are tried in the order 2, 3, 0, 1, so a match
    // is found wherever it lies and null means there is none.
    const s32 r = static_cast<s32>(randomGetNext() % static_cast<u32>(n));
    for (s32 i = r; i < n; i++) {
        if (table[list[i]].dist == dist) {
            return &table[list[i]];
        }
    }
    for (s32 i = 0; i < r; i++) {
        if (table[list[i]].dist == dist) {
            return &table[list[i]];
        }
    }
    return nullptr;
}

void linkError(const char* check, const char* what, s32 index, s32 other) {
    sysLogPrintf(LOG_ERROR,
                 "path: %s failed at %s %d (with %d); the stage goes on with the tables as they are", check,
                 what, index, other);
}

// Answers a route request that yields no waypoints: the lone terminator counts as one entry
// written, and an array without room for it is left untouched and counts as 0.
s32 emptyRoute(void** arr, s32 arrlen) {
    if (arrlen < 1) {
        return 0;
    }
    arr[0] = nullptr;
    return 1;
}

} // namespace

// The checks run in a fixed order: links between waypoints, links between groups, group numbers,
// then connectedness. Missing groups or waypoints end it early with the errors found so far. The
// last check uses `dist` as scratch space, so the levels left behind mean nothing to a later
// query.
s32 init_path_table_links(void) {
    s32 errors = 0;
    waypoint* wps = waypoints();
    waygroup* gs = groups();
    const s32 nw = waypointCount();
    const s32 ng = groupCount();
    for (s32 i = 0; i < nw; i++) {
        // Links must run both ways because the floods follow them forward from the start, while
        // the marking walks back from the goal through the goal's own neighbour list. A one-way
        // link could be flooded across and then not be found on the way back.
        for (const s32* n = wps[i].neighbours; *n >= 0; n++) {
            if (*n == i) {
                linkError("waypoint links to itself", "waypoint", i, *n);
                errors++;
            } else if (!listHas(wps[*n].neighbours, i)) {
                linkError("two-way waypoint link", "waypoint", i, *n);
                errors++;
            }
        }
    }
    if (ng == 0) {
        return errors;
    }
    for (s32 k = 0; k < ng; k++) {
        for (const s32* n = gs[k].neighbours; *n >= 0; n++) {
            if (*n == k) {
                linkError("group links to itself", "group", k, *n);
                errors++;
            } else if (!listHas(gs[*n].neighbours, k)) {
                linkError("two-way group link", "group", k, *n);
                errors++;
            } else if (nw > 0) {
                // Uses the group numbers the file carries.
                waypoint* exit = nullptr;
                waypoint* entry = nullptr;
                sub_GAME_7F08F438(&gs[k], &gs[*n], &exit, &entry);
                // Without a touching pair of waypoints there is no place to cross between the two
                // groups, and waypointFindRoute gives up on such a step.
                if (!exit) {
                    linkError("neighbour groups touch", "group", k, *n);
                    errors++;
                }
            }
        }
    }
    if (nw == 0) {
        return errors;
    }
    for (s32 k = 0; k < ng; k++) {
        for (const s32* m = gs[k].waypoints; *m >= 0; m++) {
            // A negative number means not yet assigned, and the first group that lists the
            // waypoint claims it. A later group listing the same waypoint is then reported as a
            // conflict.
            if (wps[*m].groupNum < 0) {
                wps[*m].groupNum = k;
            } else if (wps[*m].groupNum != k) {
                linkError("one group per waypoint", "waypoint", *m, k);
                errors++;
            }
        }
    }
    for (s32 i = 0; i < nw; i++) {
        if (wps[i].groupNum < 0) {
            linkError("every waypoint in a group", "waypoint", i, -1);
            errors++;
        }
    }
    for (s32 k = 0; k < ng; k++) {
        const s32* members = gs[k].waypoints;
        if (members[0] < 0) {
            continue;
        }
        // Within this check 1 means reached and 0 not reached; the first member is the seed.
        for (const s32* m = members; *m >= 0; m++) {
            wps[*m].dist = m == members ? 1 : 0;
        }
        // Passes repeat until one changes nothing. Neighbours in other groups may be set to 1 as
        // well, but the flood spreads from members alone, so it cannot leave the group and come
        // back. Their values are reset when their own group's turn comes.
        for (bool changed = true; changed;) {
            changed = false;
            for (const s32* m = members; *m >= 0; m++) {
                if (wps[*m].dist != 1) {
                    continue;
                }
                for (const s32* n = wps[*m].neighbours; *n >= 0; n++) {
                    if (wps[*n].dist != 1) {
                        wps[*n].dist = 1;
                        changed = true;
                    }
                }
            }
        }
        // One unreached member is enough to fail the group, so a split group adds one error
        // however many members are cut off.
        for (const s32* m = members; *m >= 0; m++) {
            if (wps[*m].dist != 1) {
                linkError("group connected", "group", k, *m);
                errors++;
                break;
            }
        }
    }
    return errors;
}

waypoint* waypointFindNearestToPos(coord3d* pos) {
    waypoint* best = nullptr;
    f32 bestDist = 0.0f;
    for (waypoint* w = waypoints(); w && w->padID >= 0; w++) {
        const PadRecord* pad = setupGetPad(w->padID);
        if (!pad) {
            continue;
        }
        // Distance is squared and horizontal: height is ignored, so a waypoint on another floor
        // directly above or below counts as close. On a tie the earlier waypoint stays.
        const f32 dx = pad->pos.x - pos->x;
        const f32 dz = pad->pos.z - pos->z;
        const f32 d = dx * dx + dz * dz;
        if (!best || d < bestDist) {
            best = w;
            bestDist = d;
        }
    }
    return best;
}

// Looks one link around `start`, not over the whole table, so it improves a good guess rather than
// replacing the full search. `start` must not be null.
waypoint* waypointRefineNearestToPos(coord3d* pos, s32 /*unused*/, waypoint* start) {
    auto dist = [pos](const waypoint* w, f32* out) {
        const PadRecord* pad = setupGetPad(w->padID);
        if (!pad) {
            return false;
        }
        const f32 dx = pad->pos.x - pos->x;
        const f32 dz = pad->pos.z - pos->z;
        *out = dx * dx + dz * dz;
        return true;
    };
    waypoint* best = start;
    f32 bestDist = 0.0f;
    // A start without a pad has no distance to compare, so the first neighbour with a pad takes
    // its place. If none has one, `start` is returned after all.
    if (!dist(start, &bestDist)) {
        best = nullptr;
    }
    for (const s32* n = start->neighbours; *n >= 0; n++) {
        waypoint* c = &waypoints()[*n];
        f32 d;
        if (dist(c, &d) && (!best || d < bestDist)) {
            best = c;
            bestDist = d;
        }
    }
    return best ? best : start;
}

// ---- the flood steps ----

waypoint* findPadWithDistAndSet(s32* list, s32 dist, s32 group) {
    for (; *list >= 0; list++) {
        waypoint* w = &waypoints()[*list];
        if (w->groupNum == group && w->dist == dist) {
            return w;
        }
    }
    return nullptr;
}

// Levels already set are left alone. As the flood goes outward one level at a time, the first
// level written is the smallest number of steps.
void waypointsSetUnvisitedDist(s32* list, s32 value, s32 group) {
    for (; *list >= 0; list++) {
        waypoint* w = &waypoints()[*list];
        if (w->groupNum == group && w->dist < 0) {
            w->dist = value;
        }
    }
}

// Returns 1 when some waypoint in the list stood at level d, even if it had no unvisited
// neighbours. A chain with levels 0, 1, 2 therefore answers 1 for d = 0, 1 and 2, and the flood
// stops at d = 3.
s32 waypointsPropagateDist(s32* list, s32 d, s32 group) {
    s32 any = 0;
    for (; *list >= 0; list++) {
        waypoint* w = &waypoints()[*list];
        if (w->dist == d && w->neighbours) {
            waypointsSetUnvisitedDist(w->neighbours, d + 1, group);
            any = 1;
        }
    }
    return any;
}

waygroup* waygroupFindByDist(s32* list, s32 value) {
    for (; *list >= 0; list++) {
        if (groups()[*list].dist == value) {
            return &groups()[*list];
        }
    }
    return nullptr;
}

void waygroupsSetUnvisitedDist(s32* list, s32 value) {
    for (; *list >= 0; list++) {
        if (groups()[*list].dist < 0) {
            groups()[*list].dist = value;
        }
    }
}

s32 waygroupsPropagateDist(waygroup* table, s32 d) {
    s32 any = 0;
    for (waygroup* g = table; g->neighbours; g++) {
        if (g->dist == d) {
            waygroupsSetUnvisitedDist(g->neighbours, d + 1);
            any = 1;
        }
    }
    return any;
}

// ---- groups ----

s32 waygroupsFloodDist(waygroup* from, waygroup* to, waygroup* table, s32 full) {
    if (!table || !table->neighbours) {
        return 0;
    }
    // Clearing comes before the start is set to 0, and it also wipes the route marks of the last
    // query, which would otherwise count as visited.
    for (waygroup* g = table; g->neighbours; g++) {
        g->dist = -1;
    }
    from->dist = 0;
    s32 had = 1;
    // Without `full` the flood stops after the step that reaches `to`, and the result is 1 if it
    // was reached. With `full` it runs until a level is empty, so the result is 0 and the caller
    // has to read the levels instead.
    for (s32 i = 0; (full || to->dist < 0) && had; i++) {
        had = waygroupsPropagateDist(table, i);
    }
    return had;
}

s32 waygroupsMarkRoute(waygroup* from, waygroup* to, waygroup* table) {
    if (!waygroupsFloodDist(from, to, table, 0) || to->dist < 0 || to->dist >= kMarked) {
        return 0;
    }
    // Walks back from the goal, one level down each step. A goal at level 2 becomes 10002, a
    // neighbour at level 1 becomes 10001 and the start becomes 10000. If start and goal are the
    // same group, the loop is skipped and it is marked 10000.
    waygroup* cur = to;
    for (s32 i = to->dist - 1; i >= 0; i--) {
        cur->dist += kMarked;
        cur = groupNeighbourAt(cur, i);
        if (!cur) {
            return 0;
        }
    }
    cur->dist += kMarked;
    return 1;
}

s32 waygroupFindRoute(waygroup* from, waygroup* to, waygroup** arr, s32 arrlen) {
    if (arrlen <= 1 || groupCount() == 0) {
        return emptyRoute(reinterpret_cast<void**>(arr), arrlen);
    }
    // The result can be ignored: an unreached goal keeps level -1, the loop below does not run,
    // and the route is just `from` and the null.
    waygroupsMarkRoute(from, to, groups());
    s32 n = 0;
    arr[n++] = from;
    waygroup* cur = from;
    // The upper bound keeps a slot for the null. With arrlen 4, i takes 10001 and 10002, giving
    // the start, two groups and the terminator. A longer route is cut short.
    for (s32 i = kMarked + 1; to->dist >= i && i < arrlen + kMarked - 1; i++) {
        cur = groupNeighbourAt(cur, i);
        if (!cur) {
            break;
        }
        arr[n++] = cur;
    }
    arr[n++] = nullptr;
    return n;
}

// ---- waypoints inside a group ----

void do_BFS_withinPathSet(waypoint* from, waypoint* to, s32 full) {
    waygroup* g = groupOf(from);
    if (!g) {
        from->dist = 0;
        return;
    }
    const s32 group = from->groupNum;
    // Resets this group's members alone; waypoints elsewhere keep whatever an earlier query left,
    // which callers must allow for when they look at neighbours across the border.
    for (const s32* m = g->waypoints; *m >= 0; m++) {
        waypoints()[*m].dist = -1;
    }
    from->dist = 0;
    s32 had = 1;
    for (s32 i = 0; (full || to->dist < 0) && had; i++) {
        had = waypointsPropagateDist(g->waypoints, i, group);
    }
}

s32 waypointMarkRoute(waypoint* from, waypoint* to) {
    do_BFS_withinPathSet(from, to, 0);
    // A goal in another group, or outside its group's member list, keeps the marks of an
    // earlier query: it was not reached.
    if (to->dist < 0 || to->dist >= kMarked || to->groupNum != from->groupNum) {
        return 0;
    }
    // The same walk back as for groups, limited to neighbours in the start's group.
    waypoint* cur = to;
    for (s32 i = to->dist - 1; i >= 0; i--) {
        cur->dist += kMarked;
        cur = neighbourAt(cur, from->groupNum, i);
        if (!cur) {
            return 0;
        }
    }
    cur->dist += kMarked;
    return 1;
}

s32 waypointFindRouteInGroup(waypoint* from, waypoint* to, waypoint** arr, s32 arrlen) {
    if (arrlen <= 1) {
        return emptyRoute(reinterpret_cast<void**>(arr), arrlen);
    }
    const s32 marked = waypointMarkRoute(from, to);
    s32 n = 0;
    arr[n++] = from;
    // An unreached goal, or a goal equal to the start (mark exactly 10000), leaves the route at
    // `from` and the null, a count of 2.
    if (marked && to->dist > kMarked) {
        waypoint* prev = from;
        for (s32 i = kMarked + 1; i < arrlen + kMarked - 1; i++) {
            waypoint* next = neighbourAt(prev, from->groupNum, i);
            if (!next) {
                break;
            }
            arr[n++] = next;
            prev = next;
            if (i == to->dist) {
                break;
            }
        }
    }
    arr[n++] = nullptr;
    return n;
}

void sub_GAME_7F08F438(waygroup* from, waygroup* to, waypoint** exit, waypoint** entry) {
    *exit = nullptr;
    *entry = nullptr;
    // The index comes from pointer subtraction, so `to` must be an element of the current group
    // table. It is compared with each neighbour's stored group number.
    const s32 target = static_cast<s32>(to - groups());
    for (const s32* m = from->waypoints; *m >= 0; m++) {
        waypoint* w = &waypoints()[*m];
        for (const s32* n = w->neighbours; *n >= 0; n++) {
            if (waypoints()[*n].groupNum == target) {
                *exit = w;
                *entry = &waypoints()[*n];
                return;
            }
        }
    }
}

// Plans over groups first, then fills in waypoints leg by leg: through each group to its exit,
// across to the entry of the next, and finally to `to`. The legs write waypoint levels alone, so
// the group marks last for the whole walk.
s32 waypointFindRoute(waypoint* from, waypoint* to, waypoint** arr, s32 arrlen) {
    waygroup* gfrom = groupOf(from);
    waygroup* gto = groupOf(to);
    if (!gfrom || !gto || !waygroupsMarkRoute(gfrom, gto, groups())) {
        return emptyRoute(reinterpret_cast<void**>(arr), arrlen);
    }
    s32 n = 0;
    waypoint* cur = from;
    waygroup* curg = gfrom;
    for (s32 i = gfrom->dist + 1; i <= gto->dist && arrlen > 1; i++) {
        waygroup* next = groupNeighbourAt(curg, i);
        waypoint* exit = nullptr;
        waypoint* entry = nullptr;
        if (next) {
            sub_GAME_7F08F438(curg, next, &exit, &entry);
        }
        if (!exit) {
            // Groups on a marked route that do not touch: a table that failed its check.
            arr[0] = nullptr;
            return 1;
        }
        // Each part overwrites the terminator of the one before.
        const s32 added = waypointFindRouteInGroup(cur, exit, arr + n, arrlen) - 1;
        // With arrlen 10 and a first leg of three waypoints, the call returns 4, n becomes 3 and 7
        // slots remain, so the next leg starts on the old null. A leg that fills the array leaves
        // 1 slot, which ends the loop, and the last call just writes the null.
        n += added;
        arrlen -= added;
        cur = entry;
        curg = next;
    }
    return n + waypointFindRouteInGroup(cur, to, arr + n, arrlen);
}

void resetWaypointDistances(void) {
    for (waypoint* w = waypoints(); w && w->padID >= 0; w++) {
        w->dist = -1;
    }
}

waypoint* waypointFindRandomByDist(s32* list, s32 dist) {
    return randomByDist(waypoints(), list, dist);
}

waygroup* waygroupFindRandomByDist(s32* list, s32 dist) {
    return randomByDist(groups(), list, dist);
}

// Steps away from `target`: a random exit is preferred within the shared group, a farther group
// otherwise, and extra distance from the target's side as a last resort. Null means no such step
// was found.
waypoint* waypointFindNextStepToward(waypoint* self, waypoint* target) {
    waygroup* gself = groupOf(self);
    waygroup* gtarget = groupOf(target);
    if (!gself || !gtarget) {
        return nullptr;
    }
    if (gself == gtarget) {
        // The flood below clears its own group alone. Resetting the whole table first makes
        // neighbours in other groups read -1, so they are found as ways out of the group.
        resetWaypointDistances();
        do_BFS_withinPathSet(target, self, 1);
        waypoint* away = waypointFindRandomByDist(self->neighbours, -1);
        // With no way out, takes a neighbour one step farther from the target: if self is at level
        // 2, one at level 3. At a dead end there is none and the result is null.
        return away ? away : waypointFindRandomByDist(self->neighbours, self->dist + 1);
    }
    // Stopping early matters here: once gself is reached at level 2, neighbour groups at levels 1
    // and 2 are numbered while farther ones are still -1. A full flood would number those too, and
    // the search for -1 below would miss them.
    waygroupsFloodDist(gtarget, gself, groups(), 0);
    if (gself->dist < 0) {
        return nullptr;
    }
    waypoint* exit = nullptr;
    waypoint* entry = nullptr;
    if (waygroup* far = waygroupFindRandomByDist(gself->neighbours, -1)) {
        sub_GAME_7F08F438(gself, far, &exit, &entry);
        if (!exit) {
            return nullptr;
        }
        if (exit == self) {
            return entry;
        }
        if (!waypointMarkRoute(self, exit)) {
            return nullptr;
        }
        // Self carries mark 10000, so the neighbour marked 10001 is the first step toward the
        // exit.
        return neighbourAt(self, self->groupNum, kMarked + 1);
    }
    // No neighbouring group is farther away. gself differs from the target's group, so its level
    // is at least 1 and the level asked for is not negative.
    waygroup* toward = groupNeighbourAt(gself, gself->dist - 1);
    if (!toward) {
        return nullptr;
    }
    sub_GAME_7F08F438(gself, toward, &exit, &entry);
    if (!exit) {
        return nullptr;
    }
    // Floods from the waypoint that borders the nearer group, in full so that levels beyond self
    // exist, then picks a neighbour one step deeper into the group.
    do_BFS_withinPathSet(exit, self, 1);
    return neighbourAt(self, self->groupNum, self->dist + 1);
}

// The two picks may be the same waypoint, and the route is thrown away. What remains is two random
// draws and overwritten levels and marks.
void waypointDebugTestRandomRoute(void) {
    const s32 n = waypointCount();
    if (n == 0) {
        return;
    }
    waypoint* route[50];
    waypoint* a = &waypoints()[randomGetNext() % static_cast<u32>(n)];
    waypoint* b = &waypoints()[randomGetNext() % static_cast<u32>(n)];
    waypointFindRoute(a, b, route, 50);
}

PathRecord* pathFindById(s32 id) {
    // A null waypoints pointer ends the path table.
    for (PathRecord* path = g_CurrentSetup.patrolpaths; path != nullptr && path->waypoints != nullptr;
         path++) {
        if (path->ID == id) {
            return path;
        }
    }
    return nullptr;
}
