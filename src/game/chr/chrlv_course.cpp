// Courses over the waypoint graph, patrol steps and off-screen legs.
#include "game/chr/chrlv_course.h"

#include <cmath>

#include "base/random.h"
#include "base/system.h"
#include "game/chr/chr_collision.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/propinteract.h"
#include "game/prop/roomblocks.h"
#include "game/stage/lv.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"
#include "game/stage/stanwalk.h"
#include "game/prop/propbounds.h"
#include "options/diagnostics.h"
#include "region.h"

namespace {

// A pad number of 9000 is no pad of its own: chrGoToPad replaces it with the character's
// padpreset1.
constexpr s32 kPadPreset = 9000;
// Size of the route window a character holds. Longer ways are fetched piece by piece by
// chrlvActGoposIncCurIndex, and a null entry marks the end of the waypoints.
constexpr s32 kRouteLen = 6;
constexpr s32 kRoomsBuf = 20;
// A pad whose up.y reaches this is taken as lying on the floor; below it the pad is treated as
// mounted on a wall.
constexpr f32 kFloorPadUp = 0.5f;
constexpr f32 kWallPadOut = 1.1f;
// Squared distance, so a patrol may start at an entry less than 100 units away.
constexpr f32 kPatrolStartNear2 = 10000.0f;
constexpr u32 kArrivalVolumeTypes = 0x1F;

// The table ends at the first negative padID. The count is taken anew on each call, so a loop
// should fetch it once.
s32 waypointCount() {
    s32 n = 0;
    if (waypoint* t = g_CurrentSetup.pathwaypoints) {
        while (t[n].padID >= 0) {
            n++;
        }
    }
    return n;
}

waypoint* waypointAt(s32 index) {
    return index >= 0 && index < waypointCount() ? &g_CurrentSetup.pathwaypoints[index] : nullptr;
}

PadRecord* waypointPad(waypoint* wp) {
    return wp != nullptr ? setupGetPad(wp->padID) : nullptr;
}

// Squared distance on the floor plane. Height is ignored, so limits compared with it must be
// squared too.
f32 dist2(const coord3d& a, const coord3d& b) {
    const f32 dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Yaw in radians from 0 up to a full turn, with 0 along +z and a quarter turn along +x. A target
// straight along -x gives -π/2 from atan2, which becomes 3π/2.
f32 yawTo(const coord3d& from, const coord3d& to) {
    f32 a = std::atan2(to.x - from.x, to.z - from.z);
    return a < 0.0f ? a + 2.0f * 3.1415927f : a;
}

// Entries of a patrol path that name waypoints, bounded by `len` and the first negative one.
s32 pathEntries(PathRecord* path) {
    if (path == nullptr || path->waypoints == nullptr) {
        return 0;
    }
    s32 n = 0;
    while (n < path->len && path->waypoints[n] >= 0) {
        n++;
    }
    return n;
}

// Null for an entry outside the path as well as for one whose waypoint or pad cannot be found.
PadRecord* entryPad(PathRecord* path, s32 entry) {
    if (entry < 0 || entry >= pathEntries(path)) {
        return nullptr;
    }
    return waypointPad(waypointAt(path->waypoints[entry]));
}

// Settles the character on the floor once placed (CHRFLAG_INIT snaps the heights).
void settleOnFloor(ChrRecord* chr) {
    // The call works on copies, so it cannot move the prop itself. Only the ground height is taken
    // from it.
    coord3d from = chr->prop->pos, to = from;
    f32 ground = 0.0f;
    sub_GAME_7F01FC10(chr->model, &from, &to, &ground);
    Model* m = chr->model;
    // The ground field belongs to the header record, so any other kind of root node is left alone.
    if (m != nullptr && m->obj != nullptr && m->obj->RootNode != nullptr &&
        (m->obj->RootNode->Opcode & 0xFF) == MODELNODE_OPCODE_HEADER) {
        if (auto* root = static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(m, m->obj->RootNode))) {
            root->ground = ground;
        }
    }
}

bool offScreen(ChrRecord* chr) {
    return !(chr->prop->flags & PROPFLAG_ONSCREEN);
}

} // namespace

// Has the yes-or-no form that stanFillSearch takes as its test for each tile.
s32 check_if_any_path_preset_lies_on_tile(StandTile* tile) {
    return get_ptrpreset_in_table_matching_tile(tile) != nullptr ? 1 : 0;
}

// When several waypoints stand on the same tile, the first in table order is returned.
waypoint* get_ptrpreset_in_table_matching_tile(StandTile* tile) {
    const s32 n = waypointCount();
    for (s32 i = 0; i < n; i++) {
        PadRecord* pad = waypointPad(&g_CurrentSetup.pathwaypoints[i]);
        if (pad != nullptr && pad->stan != nullptr && pad->stan == tile) {
            return &g_CurrentSetup.pathwaypoints[i];
        }
    }
    return nullptr;
}

// A waypoint without a pad gets a distance near the largest float, so it does not win a nearest
// test.
f32 chrlvPadPresetRelated(coord3d* pos, waypoint* wp) {
    PadRecord* pad = waypointPad(wp);
    return pad != nullptr ? dist2(*pos, pad->pos) : 3.4e38f;
}

// Finds the waypoint to enter the graph by: the search spreads from the tile to one that holds a
// waypoint, then that waypoint's neighbours may replace it if they lie nearer to the position.
waypoint* chrlvStanPathRelated(coord3d* pos, StandTile* tile) {
    if (tile == nullptr) {
        return nullptr;
    }
    StandTile* found = stanFillSearch(tile, check_if_any_path_preset_lies_on_tile);
    waypoint* first = found != nullptr ? get_ptrpreset_in_table_matching_tile(found) : nullptr;
    if (first == nullptr) {
        return nullptr;
    }
    // Every neighbour is measured against the first waypoint, not the best so far: the last
    // nearer one in list order wins.
    const f32 firstDist = chrlvPadPresetRelated(pos, first);
    waypoint* best = first;
    const s32 n = waypointCount();
    // The negative end mark stops the walk; k < n bounds it should the mark be absent.
    for (s32 k = 0; first->neighbours != nullptr && first->neighbours[k] >= 0 && k < n; k++) {
        waypoint* nb = waypointAt(first->neighbours[k]);
        if (nb != nullptr && chrlvPadPresetRelated(pos, nb) < firstDist) {
            best = nb;
        }
    }
    return best;
}

// Both ends are tied to waypoints and a route is found before anything in the character changes. A
// return of 0 therefore leaves its current action running.
s32 plot_course_for_actor(ChrRecord* chr, coord3d* target, StandTile* stan, s32 speed) {
    if (chr == nullptr || chr->prop == nullptr) {
        return 0;
    }
    waypoint* from = chrlvStanPathRelated(&chr->prop->pos, chr->prop->stan);
    waypoint* to = chrlvStanPathRelated(target, stan);
    if (from == nullptr || to == nullptr) {
        return 0;
    }
    waypoint* route[kRouteLen] = {};
    waypointFindRoute(from, to, route, kRouteLen);
    s32 len = 0;
    // The array starts out null, so the first null gives the route's length, at most six.
    while (len < kRouteLen && route[len] != nullptr) {
        len++;
    }
    if (len < 2) {
        return 0;
    }
    chrStopFiring(chr);
    // Must be read before the action is overwritten below. unk59 means something only while the
    // action is already ACT_GOPOS, hence the order of the two tests.
    const bool samePace = chr->actiontype == ACT_GOPOS && chr->act_gopos.unk59 == speed;
    chr->actiontype = ACT_GOPOS;
    ActGoPos& g = chr->act_gopos;
    g.targetpos = *target;
    g.target = stan;
    g.target_path = to;
    g.curindex = 0;
    g.unk59 = static_cast<u8>(speed);
    g.speed = 0.0f;
    g.waydata.unk03 = 0;
    g.unk9c = -1;
    for (s32 i = 0; i < kRouteLen; i++) {
        g.waypoints[i] = route[i];
    }
    g.waydata.age = static_cast<s32>(randomGetNext() % 100);
    // Needs the waypoints, curindex and target set above, since it copies the first leg's point
    // from them.
    chrlvActGoposSetTargetPosRelated(chr);
    // With no sleep left, the next dispatcher step runs the AI list and the action's handler at
    // once.
    chr->sleep = 0;
    if (!samePace) {
        play_hit_soundeffect_and_proper_volume(chr);
    }
    coord3d point;
    StandTile* tile = nullptr;
    chrlvActGoposRelated(chr, &point, &tile);
    // Comes after the leg was set up, because that sets mode 0 and this replaces it with mode 6,
    // the travel without walking.
    if (offScreen(chr) && chrlvStanRoomRelated(chr, &point, tile)) {
        chrlvSetGoposSegDistTotal(chr, &g.waydata, &point);
    }
    return 1;
}

bool chrGoToPad(ChrRecord* chr, s32 padid, s32 speed) {
    // Ten or more characters that saw the player lately stop further ones from setting out.
    if (padid < 0 || chr == nullptr || !chrIsNotDeadOrShot(chr) || g_SeenTolvRecentlyGuardCount > 9) {
        return false;
    }
    if (padid == kPadPreset) {
        padid = chr->padpreset1;
    }
    PadRecord* pad = setupGetPad(padid);
    if (pad == nullptr || pad->stan == nullptr) {
        return false;
    }
    if (pad->up.y >= kFloorPadUp) {
        return plot_course_for_actor(chr, &pad->pos, pad->stan, speed) != 0;
    }
    // A wall pad's point is moved out along its up vector, so that the character has room to
    // stand. With chrwidth 20 and up (1, 0, 0) the target lies 22 units along x from the pad.
    const f32 out = kWallPadOut * chr->chrwidth;
    coord3d at = {{pad->pos.x + pad->up.x * out, pad->pos.y + pad->up.y * out, pad->pos.z + pad->up.z * out}};
    StandTile* tile = pad->stan;
    // The walk gets the tile by address, and the course uses whatever tile it holds afterwards. A
    // walk that fails means no course.
    if (!walkTilesBetweenPoints_NoCallback(&tile, pad->pos.x, pad->pos.z, at.x, at.z)) {
        return false;
    }
    return plot_course_for_actor(chr, &at, tile, speed) != 0;
}

// Estimates the ticks to the current leg's point. The distance is the sum of the x and z parts,
// which is never shorter than the straight line: 30 and 40 give 70, so at 2 units a tick the
// answer is 35.
s32 chrlvMovementTargetRelated(ChrRecord* chr) {
    coord3d point;
    StandTile* tile = nullptr;
    chrlvActGoposRelated(chr, &point, &tile);
    const f32 d = std::fabs(point.x - chr->prop->pos.x) + std::fabs(point.z - chr->prop->pos.z);
    const f32 perTick = chrlvModelScaleAnimationRelated(chr) *
                        (chr->model != nullptr ? modelGetAbsAnimSpeed(chr->model) : 0.0f);
    // An animation that does not move would take for ever: the countdown then runs at its cap.
    if (!(perTick > 0.0f)) {
        return 0x7FFFFFFF;
    }
    const f32 t = d / perTick;
    // The limit is the largest float below 2^31. Anything beyond it would overflow the cast.
    return t < 2147483520.0f ? static_cast<s32>(t) : 0x7FFFFFFF;
}

// Time limit for one leg. The first call sets the countdown from the estimate, later calls run it
// down, and when it ends the course is plotted afresh to the same target.
void chrlvPlotCourseRelated(ChrRecord* chr) {
    ActGoPos& g = chr->act_gopos;
    // In mode 6 progress is counted by chrlvTravelTickMagic, so no countdown runs.
    if (g.waydata.mode == 6) {
        return;
    }
    if (g.unk5a == 0) {
        // Held in 64 bits because the estimate may be 0x7FFFFFFF, and doubling that would overflow
        // 32.
        const s64 ticks = chrlvMovementTargetRelated(chr);
        s64 v;
        if constexpr (TAMRO_REGION_PAL) {
            // For an estimate of 60 ticks this gives 350, where the other branch gives 420. Both
            // are capped at 65535 to fit the field.
            v = (100 * ticks + 15000) / 60;
        } else {
            v = 2 * ticks + 300;
        }
        g.unk5a = static_cast<u16>(v > 65535 ? 65535 : v);
    } else if (g_ClockTimer >= g.unk5a) {
        // A copy, because plotting rewrites the record the target lies in. If plotting fails, the
        // countdown stays as it was and a later call tries again.
        coord3d target = g.targetpos;
        plot_course_for_actor(chr, &target, g.target, g.unk59);
    } else {
        g.unk5a = static_cast<u16>(g.unk5a - g_ClockTimer);
    }
}

// Steps through the window up to index 3, then fetches a new window from the waypoint there. With
// A to F held and D reached, the new route starts at D and index 1 is the one after it.
void chrlvActGoposIncCurIndex(ChrRecord* chr) {
    ActGoPos& g = chr->act_gopos;
    if (g.curindex <= 2) {
        g.curindex++;
    } else if (g.waypoints[g.curindex] != nullptr) {
        waypoint* from = g.waypoints[g.curindex];
        waypoint* route[kRouteLen] = {};
        waypointFindRoute(from, g.target_path, route, kRouteLen);
        for (s32 i = 0; i < kRouteLen; i++) {
            g.waypoints[i] = route[i];
        }
        // Entry 0 is the waypoint just reached. If no route came back, entry 1 is null and the
        // character heads for the final target.
        g.curindex = 1;
    }
    chrlvActGoposSetTargetPosRelated(chr);
}

void chrlvActGoposSetTargetPosRelated(ChrRecord* chr) {
    ActGoPos& g = chr->act_gopos;
    StandTile* tile = nullptr;
    chrlvActGoposRelated(chr, &g.waydata.pos, &tile);
    // Clearing the countdown makes chrlvPlotCourseRelated estimate again for the new leg.
    g.unk5a = 0;
    g.waydata.mode = 0;
    g.waydata.unk01 = 0;
    g.waydata.unk02 = 0;
}

// Gives the point and tile of the current leg. A null entry, or an index past the window, means
// the waypoints are used up and the last leg goes to the target itself.
void chrlvActGoposRelated(ChrRecord* chr, coord3d* pointout, StandTile** tileout) {
    ActGoPos& g = chr->act_gopos;
    waypoint* wp = g.curindex < kRouteLen ? g.waypoints[g.curindex] : nullptr;
    PadRecord* pad = waypointPad(wp);
    if (pad != nullptr) {
        *pointout = pad->pos;
        *tileout = pad->stan;
    } else {
        *pointout = g.targetpos;
        *tileout = g.target;
    }
}

void sub_GAME_7F0281F4(ChrRecord* chr) {
    chr->act_gopos.unk5a = 0;
}

// Every entry is checked before the patrol starts, so one bad entry refuses the whole path and
// leaves the character as it was. The pads read further down need no null test for that reason.
bool set_actor_on_path(ChrRecord* chr, PathRecord* path) {
    const s32 n = pathEntries(path);
    if (n == 0) {
        sysLogPrintf(LOG_ERROR, "course: patrol path %d has no entries; no patrol",
                     path != nullptr ? path->ID : -1);
        return false;
    }
    for (s32 i = 0; i < n; i++) {
        PadRecord* pad = entryPad(path, i);
        if (pad == nullptr || pad->stan == nullptr) {
            sysLogPrintf(LOG_ERROR,
                         "course: patrol path %d entry %d names no waypoint with a standing pad; no patrol",
                         path->ID, i);
            return false;
        }
    }
    // Starts at the first entry that shares the character's tile and is near enough, otherwise at
    // entry 0, however far that is.
    s32 next = 0;
    for (s32 i = 0; i < n; i++) {
        PadRecord* pad = entryPad(path, i);
        if (pad->stan == chr->prop->stan && dist2(pad->pos, chr->prop->pos) < kPatrolStartNear2) {
            next = i;
            break;
        }
    }
    chrStopFiring(chr);
    chr->actiontype = ACT_PATROL;
    ActPatrol& p = chr->act_patrol;
    p.path = path;
    p.nextstep = next;
    p.forward = true;
    p.waydata.unk03 = 0;
    p.waydata.age = static_cast<s32>(randomGetNext() % 100);
    p.lastvisible60 = -1;
    p.speed = 0.0f;
    // Reads path and nextstep, so both must be set first.
    chrlvSetNextActPatrolStepPadPos(chr);
    chr->sleep = 0;
    chrlvWalkingAnimationRelated(chr);
    PadRecord* pad = chrlvGetNextPatrolStepPad(chr);
    if (offScreen(chr) && chrlvStanRoomRelatedPad(chr, pad)) {
        chrlvSetGoposSegDistTotal(chr, &p.waydata, &pad->pos);
    }
    return true;
}

bool if_actor_able_set_on_path(ChrRecord* chr, PathRecord* path) {
    if (path == nullptr || chr == nullptr || chr->prop == nullptr || !chrIsNotDeadOrShot(chr)) {
        return false;
    }
    return set_actor_on_path(chr, path);
}

// Works out the entry reached after some steps without touching nextstep; the direction at the end
// goes to *forward. An open path turns round at its ends: with four entries, going forward from 3
// leads to 2, then 1. A looped one goes from 3 to 0.
s32 chrlvPatrolCalculateStep(ChrRecord* chr, bool* forward, s32 numsteps) {
    PathRecord* path = chr->act_patrol.path;
    const s32 n = pathEntries(path);
    s32 i = chr->act_patrol.nextstep;
    bool fwd = *forward;
    // A negative count looks behind by reversing the direction. The reversed direction is also
    // what *forward receives.
    if (numsteps < 0) {
        fwd = !fwd;
        numsteps = -numsteps;
    }
    const bool circular = n > 0 && (path->isLoop & 0x1) != 0;
    for (s32 k = 0; k < numsteps && n > 0; k++) {
        if (fwd) {
            i++;
            if (i >= n) {
                if (circular) {
                    i = 0;
                } else {
                    // The end entry has just been visited, so the turn goes to the one before it.
                    i = n - 2;
                    fwd = false;
                }
            }
        } else {
            i--;
            if (i < 0) {
                if (circular) {
                    i = n - 1;
                } else {
                    i = 1;
                    fwd = true;
                }
            }
        }
        // A path of one entry has no entry before the last nor an entry 1.
        if (i < 0 || i >= n) {
            i = 0;
        }
    }
    *forward = fwd;
    return i;
}

PadRecord* chrlvGetPatrolStepPad(ChrRecord* chr, s32 numsteps) {
    // A local copy of the direction, so looking ahead or behind does not alter the patrol.
    bool fwd = chr->act_patrol.forward;
    return entryPad(chr->act_patrol.path, chrlvPatrolCalculateStep(chr, &fwd, numsteps));
}

PadRecord* chrlvGetNextPatrolStepPad(ChrRecord* chr) {
    return entryPad(chr->act_patrol.path, chr->act_patrol.nextstep);
}

// Commits one step, both entry and direction, then sets up the new leg. This also resets the mode
// to 0, so a mode 6 leg has to be begun after it.
void chrlvAdvancePatrolStep(ChrRecord* chr) {
    ActPatrol& p = chr->act_patrol;
    bool fwd = p.forward;
    p.nextstep = chrlvPatrolCalculateStep(chr, &fwd, 1);
    p.forward = fwd;
    chrlvSetNextActPatrolStepPadPos(chr);
}

void chrlvSetNextActPatrolStepPadPos(ChrRecord* chr) {
    ActPatrol& p = chr->act_patrol;
    p.waydata.mode = 0;
    p.waydata.unk01 = 0;
    p.waydata.unk02 = 0;
    if (PadRecord* pad = chrlvGetNextPatrolStepPad(chr)) {
        p.waydata.pos = pad->pos;
    }
}

// Begins a leg in mode 6, turning the model towards its end. waydata->pos is not set here; it must
// already hold the same point, because chrlvGetPatrolPercentOrPosition interpolates towards it.
void chrlvSetGoposSegDistTotal(ChrRecord* chr, WayData* waydata, coord3d* point) {
    waydata->mode = 6;
    waydata->segdistdone = 0.0f;
    waydata->segdisttotal = std::sqrt(dist2(*point, chr->prop->pos));
    if (chr->model != nullptr) {
        setsubroty(chr->model, yawTo(chr->prop->pos, *point));
    }
}

// Travel by distance alone: the prop stays at the start of the leg while the distance adds up,
// then is placed at the end in one go if there is room. The next leg starts from there.
void chrlvTravelTickMagic(ChrRecord* chr, WayData* waydata, f32 speedFactor, coord3d* point,
                          StandTile* tile) {
    chr->invalidmove = 0;
    chr->lastmoveok60 = g_GlobalTimer;
    const f32 anim = chr->model != nullptr ? modelGetAbsAnimSpeed(chr->model) : 0.0f;
    // With an animation speed of 2, a factor of 1 and a delta of 2, each call adds 4 units, so a
    // leg of 100 ends on the 25th call.
    waydata->segdistdone += anim * speedFactor * g_GlobalTimerDelta;
    if (waydata->segdistdone < waydata->segdisttotal) {
        return;
    }
    // Paired with the call at the very end. A return added in between would leave the character
    // with moving switched off.
    chrSetMoving(chr, false);
    // The volume test takes a tile by address, so it gets a copy and the leg's own tile stays
    // intact for the placement.
    StandTile* t = tile;
    const bool free = tile != nullptr &&
                      stanTestVolume(&t, point->x, point->z, chr->chrwidth, kArrivalVolumeTypes, 0.0f,
                                     1.0f) == STAN_COLLISION_NONE &&
                      chrlvIsPosClearOfObjectBounds(point, tile);
    if (free) {
        const coord3d at = *point;
        // Tile, position and model root are changed together, before the floor and room updates,
        // which work from the new place.
        chr->prop->stan = tile;
        chr->prop->pos = at;
        if (chr->model != nullptr) {
            coord3d root = at;
            setsuboffset(chr->model, &root);
        }
        chr->chrflags |= CHRFLAG_INIT;
        settleOnFloor(chr);
        chrDetectRooms(chr);
        if (chr->actiontype == ACT_PATROL) {
            chrlvAdvancePatrolStep(chr);
            if (PadRecord* pad = chrlvGetNextPatrolStepPad(chr)) {
                // The distance starts again at zero, so any overshoot of the finished leg is
                // dropped.
                chrlvSetGoposSegDistTotal(chr, waydata, &pad->pos);
            }
        } else if (chr->actiontype == ACT_GOPOS) {
            ActGoPos& g = chr->act_gopos;
            // A waypoint here means an intermediate stop; null means that the leg just finished
            // was the one to the final target.
            if (g.curindex < kRouteLen && g.waypoints[g.curindex] != nullptr) {
                chrlvActGoposIncCurIndex(chr);
                coord3d next;
                StandTile* nextTile = nullptr;
                chrlvActGoposRelated(chr, &next, &nextTile);
                chrlvSetGoposSegDistTotal(chr, waydata, &next);
            } else {
                // Arrived: keep facing the way it travelled.
                if (g.curindex > 0 && chr->model != nullptr) {
                    if (PadRecord* prev = waypointPad(g.waypoints[g.curindex - 1])) {
                        setsubroty(chr->model, yawTo(prev->pos, chr->prop->pos));
                    }
                }
                chrlvMergeKneelToStand(chr, 16);
                chr->act_stand.checkfacingwall = 1;
            }
        }
    } else {
        // The end is blocked, so the character stays at the start of the leg. The calls below put
        // the mode back to 0 for the same destination, which ends the travel by distance.
        waydata->segdistdone = waydata->segdisttotal;
        if (chr->actiontype == ACT_PATROL) {
            chr->act_patrol.lastvisible60 = g_GlobalTimer;
            chrlvSetNextActPatrolStepPadPos(chr);
        } else if (chr->actiontype == ACT_GOPOS) {
            chr->act_gopos.unk9c = g_GlobalTimer;
            chrlvActGoposSetTargetPosRelated(chr);
        }
    }
    chrSetMoving(chr, true);
}

// True only if the way to the point can be traced and none of its rooms is visible in play.
// Without a tile at either end the answer is false.
bool chrlvStanRoomRelated(ChrRecord* chr, coord3d* point, StandTile* tile) {
    if (chr->prop->stan == nullptr || tile == nullptr) {
        return false;
    }
    s32 rooms[kRoomsBuf];
    StandTile* dest = tile;
    const s32 n = sub_GAME_7F0B0D0C(chr->prop->stan, chr->prop->pos.x, chr->prop->pos.z, &dest, point->x,
                                    point->z, rooms, kRoomsBuf);
    // A count of 20 fills the buffer, so the list might be cut short; it is refused along with an
    // empty one.
    if (n < 1 || n > kRoomsBuf - 1) {
        return false;
    }
    for (s32 i = 0; i < n; i++) {
        if (portRoomGameplayVisible(rooms[i])) {
            return false;
        }
    }
    return true;
}

bool chrlvStanRoomRelatedPad(ChrRecord* chr, PadRecord* pad) {
    return pad != nullptr && chrlvStanRoomRelated(chr, &pad->pos, pad->stan);
}

// Tests the point against the outlines of the objects in the tile's room. Outlines have no height,
// so an object above or below the point blocks it too. A null tile counts as clear.
bool chrlvIsPosClearOfObjectBounds(coord3d* pos, StandTile* tile) {
    if (tile == nullptr) {
        return true;
    }
    const s16 rooms[2] = {static_cast<s16>(tile->room), -1};
    // Fills the shared index list that the loop reads, so nothing in the loop may ask for another
    // room's props.
    roomGetProps(rooms);
    for (s16* it = ptr_list_object_lookup_indices; it != nullptr && *it >= 0; it++) {
        PropRecord* prop = &g_Props[*it];
        if (prop->type != PROP_TYPE_OBJ) {
            continue;
        }
        coord2d* outline = nullptr;
        s32 count = 0;
        chraiGetCollisionBoundsWithoutY(prop, &outline, &count);
        if (outline != nullptr && count > 0 && chrpropTestPointInPolygon(pos, outline, count)) {
            return false;
        }
    }
    return true;
}

// Gives the place a character has reached in thought during a mode 6 leg, as its prop has not
// moved yet. In any other mode or action it is simply the prop's position.
void chrlvGetPatrolPercentOrPosition(ChrRecord* chr, coord3d* out) {
    const WayData* w = nullptr;
    if (chr->actiontype == ACT_PATROL) {
        w = &chr->act_patrol.waydata;
    } else if (chr->actiontype == ACT_GOPOS) {
        w = &chr->act_gopos.waydata;
    }
    const coord3d& at = chr->prop->pos;
    if (w == nullptr || w->mode != 6) {
        *out = at;
    } else if (w->segdistdone < w->segdisttotal && w->segdisttotal > 0.0f) {
        // With 25 of 100 units done the result lies a quarter of the way along, height included. A
        // leg of zero length does not get here, so there is no division by zero.
        const f32 f = w->segdistdone / w->segdisttotal;
        *out = {{at.x + (w->pos.x - at.x) * f, at.y + (w->pos.y - at.y) * f, at.z + (w->pos.z - at.z) * f}};
    } else {
        *out = w->pos;
    }
}
