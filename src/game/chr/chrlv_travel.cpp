// Route travel and obstacle avoidance.
#include "game/chr/chrlv_travel.h"

#include <cmath>

#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "game/stage/stanwalk.h"
#include "region.h"

namespace {

constexpr f32 kPi = 3.1415927f;
// Ticks without a good move before a straight run is given up or a course is plotted again: one
// second at either tick rate.
constexpr s32 kStuckTicks = TAMRO_REGION_PAL ? 50 : 60;
constexpr s32 kUnseenWait = TAMRO_REGION_PAL ? 150 : 180;
constexpr f32 kArriveDist = 30.0f;
constexpr f32 kStepHeight = 20.0f;
// Squared distance: a door counts as near within 200 units, height difference included, and no
// square root is needed.
constexpr f32 kDoorNear2 = 40000.0f;
// Compared after counting a failure, so 5 failed tries are allowed and the sixth gives the search
// up.
constexpr s32 kMaxFailures = 5;
constexpr u32 kPathTypes = CDTYPE_PATHBLOCKER;
constexpr u32 kDoorTypes = CDTYPE_CLOSEDDOORS | CDTYPE_AJARDOORS;
// Offsets in the animation data of the two idle animations and of the two runs whose pace
// grows a runner's arrival radius.
constexpr u32 kIdleAnimA = 28;
constexpr u32 kIdleAnimB = 33172;
constexpr u32 kRunAnimPlaying = 30588;
constexpr u32 kRunAnimDefault = 16596;

// An animation's address is the table's base plus its offset, which lets callers recognise a
// playing animation by comparing pointers. Null when there is no table or the offset lies past its
// end.
ModelAnimation* animAtOffset(u32 offset) {
    if (ptr_animation_table == nullptr || offset >= ptr_animation_table_size) {
        return nullptr;
    }
    return reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset);
}

bool playsAnimAt(ChrRecord* chr, u32 offset) {
    ModelAnimation* a = animAtOffset(offset);
    return a != nullptr && chr->model != nullptr && chr->model->anim == a;
}

bool playsIdle(ChrRecord* chr) {
    return playsAnimAt(chr, kIdleAnimA) || playsAnimAt(chr, kIdleAnimB);
}

f32 dist2(const coord3d& a, const coord3d& b) {
    const f32 dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

f32 cross(f32 ux, f32 uz, f32 wx, f32 wz) {
    return ux * wz - uz * wx;
}

// The absolute difference of two headings, wrapped into [0, pi].
f32 angleDiff(f32 a, f32 b) {
    // Headings from atan2 lie between -pi and pi, so 3.0 and -3.0 differ by 6.0, which the last
    // line folds to about 0.28, the short way round.
    f32 d = std::fabs(a - b);
    while (d > 2.0f * kPi) {
        d -= 2.0f * kPi;
    }
    return d > kPi ? 2.0f * kPi - d : d;
}

// The x difference goes first into atan2, so 0 points along +z and pi/2 along +x.
f32 heading(const coord3d& from, const coord3d& to) {
    return std::atan2(to.x - from.x, to.z - from.z);
}

// A line over the stand tiles in the character's height band; its own body is no obstacle.
bool lineTest(ChrRecord* chr, StandTile** tile, const coord3d& a, const coord3d& b, u32 types) {
    // Paired with the call after the test, which is why the result is held in `r` rather than
    // returned directly: a path that left the mark off would change later collision tests by
    // others.
    chrSetMoving(chr, false);
    const s32 r = stanTestLineUnobstructed(tile, a.x, a.z, b.x, b.z, types, chr->chrheight - kStepHeight,
                                           kStepHeight, 0.0f, 1.0f);
    chrSetMoving(chr, true);
    return r != 0;
}

bool directLine(ChrRecord* chr, const coord3d& to, StandTile* toTile, u32 types) {
    StandTile* t = chr->prop->stan;
    // A line can be clear in x and z and still end on another tile than the wanted one; such a
    // line does not count. A null `toTile` waives the tile check.
    return lineTest(chr, &t, chr->prop->pos, to, types) && (toTile == nullptr || t == toTile);
}

// Sideways by d on both sides of the way, then along it to the end shifted the same.
bool offsetLines(ChrRecord* chr, const coord3d& to, f32 d, u32 types) {
    const coord3d& from = chr->prop->pos;
    const f32 dx = to.x - from.x, dz = to.z - from.z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // A zero length has no direction, and dividing by it would give NaN offsets.
    if (len == 0.0f) {
        return true;
    }
    // The unit vector across the way: for a way along +z it is (1, 0), so d = 36 tests the lines
    // at x + 36 and x - 36. Each side is first walked out from the centre, so that the long line
    // starts on the right tile.
    const f32 px = dz / len, pz = -dx / len;
    for (f32 s : {1.0f, -1.0f}) {
        StandTile* t = chr->prop->stan;
        const coord3d a = {{from.x + s * d * px, from.y, from.z + s * d * pz}};
        const coord3d b = {{to.x + s * d * px, to.y, to.z + s * d * pz}};
        if (!lineTest(chr, &t, from, a, types) || !lineTest(chr, &t, a, b, types)) {
            return false;
        }
    }
    return true;
}

// The ends of the edge that blocked last, ordered so that the second lies to the left of u.
void blockingEdge(f32 ux, f32 uz, coord3d* e1, coord3d* e2) {
    coord3d a{}, b{};
    // The collision code keeps only the edge of its latest blocked test, so this has to run before
    // another line or volume test is made.
    getCollisionEdge_maybe(&a, &b);
    if (cross(ux, uz, b.x - a.x, b.z - a.z) > 0.0f) {
        *e1 = a;
        *e2 = b;
    } else {
        *e1 = b;
        *e2 = a;
    }
}

// The corridor from the character to `to`: two side lines (ending t along the way past the
// point) and the centre line with room to stand at the end. Blocked: the edge in e1, e2.
bool corridor(ChrRecord* chr, const coord3d& to, f32 t, f32 w, u32 types, bool nearerSide, coord3d* e1,
              coord3d* e2) {
    const coord3d& from = chr->prop->pos;
    const f32 dx = to.x - from.x, dz = to.z - from.z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    if (len == 0.0f) {
        return true;
    }
    // u points along the way and p across it. The corner returned in e1 is the one further towards
    // p, the corner in e2 the one further towards -p; detour() relies on this when it picks a
    // side.
    const f32 ux = dx / len, uz = dz / len, px = uz, pz = -ux;
    coord3d a1[2], a2[2];
    f32 hit[2] = {1.0f, 1.0f};
    bool clear[2];
    for (s32 k = 0; k < 2; k++) {
        const f32 s = k == 0 ? 1.0f : -1.0f;
        StandTile* tile = chr->prop->stan;
        // The side lines spread a little: with w = 30 they start 28.5 units out and end 36 units
        // out. A negative t stops them short of the point, a positive one carries them past it.
        const coord3d side = {{from.x + 0.95f * w * s * px, from.y, from.z + 0.95f * w * s * pz}};
        const coord3d end = {{to.x + 1.2f * w * s * px + t * ux, to.y, to.z + 1.2f * w * s * pz + t * uz}};
        clear[k] = lineTest(chr, &tile, from, side, types) && lineTest(chr, &tile, side, end, types);
        if (!clear[k]) {
            // Edge and hit value are saved at once, because testing the other side may overwrite
            // both.
            blockingEdge(ux, uz, &a1[k], &a2[k]);
            hit[k] = stanSavedColl_someMin;
        }
    }
    if (clear[0] && clear[1]) {
        StandTile* tile = chr->prop->stan;
        if (lineTest(chr, &tile, from, to, types)) {
            StandTile* at = tile;
            // The volume test does not go through lineTest, so the character's own body has to be
            // taken out and put back here.
            chrSetMoving(chr, false);
            const bool room = stanTestVolume(&at, to.x, to.z, w, types, 0.0f, 1.0f) == STAN_COLLISION_NONE;
            chrSetMoving(chr, true);
            if (room) {
                return true;
            }
        }
        blockingEdge(ux, uz, e1, e2);
        return false;
    }
    // With one side blocked, the edge that blocked it is the one to go round, whatever
    // `nearerSide` says.
    if (clear[0] != clear[1]) {
        const s32 k = clear[0] ? 1 : 0;
        *e1 = a1[k];
        *e2 = a2[k];
        return false;
    }
    if (nearerSide) {
        // The smaller hit value marks the nearer obstacle; on a tie side 0 is taken.
        const s32 k = hit[1] < hit[0] ? 1 : 0;
        *e1 = a1[k];
        *e2 = a2[k];
        return false;
    }
    // Both sides blocked: the widest span of the two edges across the way.
    *e1 = a1[0];
    // For a way along +z, first corners at x = 5 and x = 8 give a cross product of -3, so e1
    // becomes the one at 8. Second corners at x = -2 and x = -6 give 4 below, so e2 becomes the
    // one at -6, and the pair spans both obstacles.
    if (cross(ux, uz, a1[1].x - a1[0].x, a1[1].z - a1[0].z) <= 0.0f) {
        *e1 = a1[1];
    }
    *e2 = a2[0];
    if (cross(ux, uz, a2[1].x - a2[0].x, a2[1].z - a2[0].z) > 0.0f) {
        *e2 = a2[1];
    }
    return false;
}

// The point r from the corner where the character's line of sight touches the circle around
// it, on side 1 or 0, tested with a corridor (and, with `target`, on to the target).
bool detour(ChrRecord* chr, coord3d* corner, s32 side, f32 r, const coord3d* target, f32 t, u32 types,
            coord3d* other, coord3d* out) {
    const coord3d& from = chr->prop->pos;
    const f32 vx = corner->x - from.x, vz = corner->z - from.z;
    const f32 vlen = std::sqrt(vx * vx + vz * vz);
    // k scales the vector to the corner down to length r, and is also the cosine of the angle at
    // the corner. Inside the circle there is no tangent, so 45 degrees is used instead; standing
    // exactly on the corner gives k = 2 without a division by zero.
    const f32 k = vlen > 0.0f ? r / vlen : 2.0f;
    f32 angle = k > 1.0f ? kPi / 4.0f : std::acos(k);
    if (side == 0) {
        angle = 2.0f * kPi - angle;
    }
    const f32 kx = k * vx, kz = k * vz, c = std::cos(angle), s = std::sin(angle);
    // From (0, 0) with the corner at x 0, z 100 and r = 50, k is 0.5 and the angle 60 degrees, so
    // side 1 gives the point x 43.3, z 75. Side 0 mirrors it to x -43.3.
    coord3d point = {{corner->x - (kx * c - kz * s), corner->y, corner->z - (kx * s + kz * c)}};
    coord3d e1{}, e2{};
    if (!corridor(chr, point, t, chr->chrwidth, types, false, &e1, &e2)) {
        // The caller's corner is moved to the same-side end of the edge that blocked this try.
        // When the corner lives in WayData, the next tick's try therefore works its way further
        // round the obstacle instead of repeating the same test.
        if (side == 1) {
            *corner = e1;
            *other = e2;
        } else {
            *corner = e2;
            *other = e1;
        }
        return false;
    }
    // A failure here leaves `corner` and `other` as they were, unlike a blocked corridor. The
    // points are copied because the test takes pointers to non-const data.
    if (target != nullptr) {
        coord3d start = from, via = point, end = *target;
        if (!sub_GAME_7F0304AC(chr, &start, chr->prop->stan, &via, &end, nullptr, types)) {
            return false;
        }
    }
    *out = point;
    return true;
}

// Back to standing where it is: the animation runs on to its half or last frame in 16 ticks.
void stopHere(ChrRecord* chr) {
    Model* m = chr->model;
    if (m != nullptr && m->anim != nullptr) {
        const f32 frames = m->anim->unk04;
        f32 frame = modelGetAnimFrame(m);
        if (frame < 0.0f) {
            frame += frames;
        }
        // With 40 frames, frame 12 runs on to 20 and frame 25 to 39. A negative frame was wrapped
        // above so that it compares on the same scale.
        sub_GAME_7F06FE90(m, frame > frames * 0.5f ? frames - 1.0f : frames * 0.5f, 16.0f);
    }
    chrlvMergeKneelToStand(chr, 16);
    // Has to follow the change to standing: act_stand shares its memory with the travel data that
    // was in use until then.
    chr->act_stand.checkfacingwall = 1;
}

bool arriving(ChrRecord* chr, coord3d* at, f32 range) {
    return chrlvIsArrivingLaterallyAtPos(&chr->prevpos, &chr->prop->pos, at, range);
}

bool offScreen(ChrRecord* chr) {
    return !(chr->prop->flags & PROPFLAG_ONSCREEN);
}

// The entry `i` of the route window as a point: its pad, or the final point past the last.
void windowPoint(ActGoPos& g, s32 i, coord3d* out, StandTile** tile) {
    // Callers look up to two entries ahead, so `i` can pass the end of the six-entry window. An
    // empty entry or a missing pad also yields the final point.
    waypoint* wp = i < 6 ? g.waypoints[i] : nullptr;
    PadRecord* pad = wp != nullptr ? setupGetPad(wp->padID) : nullptr;
    if (pad != nullptr) {
        *out = pad->pos;
        *tile = pad->stan;
    } else {
        *out = g.targetpos;
        *tile = g.target;
    }
}

bool inClearView(ChrRecord* chr, const coord3d& to, StandTile* tile) {
    // Only path blockers count here; doors, characters and objects on the way are left to the
    // steering step.
    return directLine(chr, to, tile, kPathTypes) && offsetLines(chr, to, 1.2f * chr->chrwidth, kPathTypes);
}

// Doors across the steering line, every tenth tick: true while the character waits for one.
void doorsInTheWay(ChrRecord* chr, WayData* w, bool patrol) {
    if (w->age % 10 != 0) {
        return;
    }
    PropRecord* prop = sub_GAME_7F0B1410(chr->prop->stan, chr->prop->pos.x, chr->prop->pos.z, w->pos_copy.x,
                                         w->pos_copy.z, kDoorTypes);
    DoorRecord* door = prop != nullptr && prop->type == PROP_TYPE_DOOR ? prop->door : nullptr;
    // Near, and not carrying the flag that exempts a door. dist2 covers x and z only, so the
    // height is added by hand.
    const bool found = door != nullptr && !(door->base.flags2 & PROPFLAG2_20000000) &&
                       dist2(prop->pos, chr->prop->pos) +
                               (prop->pos.y - chr->prop->pos.y) * (prop->pos.y - chr->prop->pos.y) <
                           kDoorNear2;
    const bool offscreenPatrol = (chr->hidden & CHRHIDDEN_OFFSCREEN_PATROL) != 0;
    if (found) {
        if (!patrol) {
            // Only for a course: on patrol the same bytes belong to act_patrol and would be
            // damaged.
            chr->act_gopos.unk5a = 0;
        }
        doorsChooseSwingDirection(prop, door);
        doorActivate(door, DOORSTATE_OPENING);
        if (!offscreenPatrol) {
            if (!playsIdle(chr)) {
                chrlvIdleAnimationRelated(chr, 16);
            }
            // Waiting at a door counts as moving well; otherwise chrlvTickGoPos would take the
            // character for stuck after a second and plot a new course.
            chr->lastmoveok60 = g_GlobalTimer;
            return;
        }
    }
    // An idle animation here means that the character had stopped, so its travel animation is
    // started again. With CHRHIDDEN_OFFSCREEN_PATROL set this is reached even with a door in the
    // way, since it does not wait; the first check that finds no door clears the flag.
    if (playsIdle(chr)) {
        if (patrol) {
            chrlvWalkingAnimationRelated(chr);
        } else {
            play_hit_soundeffect_and_proper_volume(chr);
        }
    }
    if (!found) {
        chr->hidden &= static_cast<u16>(~CHRHIDDEN_OFFSCREEN_PATROL);
    }
}

} // namespace

s32 sub_GAME_7F0304AC(ChrRecord* chr, coord3d* start, StandTile* startTile, coord3d* via, coord3d* end,
                      StandTile* endTile, u32 cdtypes) {
    StandTile* tile = startTile;
    if (!lineTest(chr, &tile, *start, *via, cdtypes) || !lineTest(chr, &tile, *via, *end, cdtypes)) {
        return 0;
    }
    return endTile == nullptr || tile == endTile ? 1 : 0;
}

void chrlvTickRunPos(ChrRecord* chr) {
    ActRunPos& r = chr->act_runpos;
    chr->lastwalk60 = g_GlobalTimer;
    // Three ways to end: an invalid move, no good move for over a second, or arrival. stopHere
    // reuses the union behind `r`, so nothing may touch `r` after it.
    if (chr->invalidmove == 1 || g_GlobalTimer - chr->lastmoveok60 > kStuckTicks ||
        arriving(chr, &r.pos, r.neardist)) {
        stopHere(chr);
        return;
    }
    chrlvApplySpeed(chr, &r.pos, SPEED_RUN, &r.turnspeed);
    // Until the expected time runs out the arrival radius stays fixed. After that it grows each
    // tick by the ground the run animation covers, so a runner that circles or misses its point
    // still gets to end the run.
    if (r.eta60 > 0) {
        r.eta60 -= g_ClockTimer;
    } else if (chr->model != nullptr) {
        ModelAnimation* run =
            animAtOffset(playsAnimAt(chr, kRunAnimPlaying) ? kRunAnimPlaying : kRunAnimDefault);
        r.neardist += modelGetAbsAnimSpeed(chr->model) * g_GlobalTimerDelta * chrlvMeasureRootSpeed(run);
    }
}

void chrlvTickGoPos(ChrRecord* chr) {
    ActGoPos& g = chr->act_gopos;
    WayData* w = &g.waydata;
    w->age++;
    chr->lastwalk60 = g_GlobalTimer;
    if (g_GlobalTimer - chr->lastmoveok60 > kStuckTicks) {
        // Copied first, so that the plotting call is not handed a pointer into the action data of
        // the character it works on.
        coord3d target = g.targetpos;
        plot_course_for_actor(chr, &target, g.target, g.unk59);
    }
    chrlvPlotCourseRelated(chr);
    coord3d point;
    StandTile* tile = nullptr;
    chrlvActGoposRelated(chr, &point, &tile);
    bool unseen = false;
    // Not seen for the whole wait and with room at the route point, the character goes over to
    // off-screen travel. `unseen` then spares the mode 6 branch below a second check in this tick.
    if (w->mode != 6 && g_GlobalTimer - g.unk9c > kUnseenWait && chrlvStanRoomRelated(chr, &point, tile)) {
        unseen = true;
        chrlvSetGoposSegDistTotal(chr, w, &point);
    }
    if (g_SeenTolvRecentlyGuardCount > 9) {
        stopHere(chr);
        return;
    }
    if (w->mode == 6) {
        if (unseen || (offScreen(chr) && chrlvStanRoomRelated(chr, &point, tile))) {
            chrlvTravelTickMagic(chr, w, chrlvModelScaleAnimationRelated(chr), &point, tile);
        } else {
            chrlvActGoposSetTargetPosRelated(chr);
            // Back to normal travel: the wait for off-screen travel starts again from now.
            g.unk9c = g_GlobalTimer;
        }
        return;
    }
    // No waypoint left in the window: the rest is the way to the final point, and reaching it ends
    // the action.
    if (g.curindex >= 6 || g.waypoints[g.curindex] == nullptr) {
        if (arriving(chr, &g.targetpos, kArriveDist)) {
            stopHere(chr);
        } else {
            chrlvTravelTick(chr, &g.targetpos, g.target, w);
        }
        return;
    }
    if (arriving(chr, &point, kArriveDist)) {
        chrlvActGoposIncCurIndex(chr);
    }
    const bool current = g.curindex < 6 && g.waypoints[g.curindex] != nullptr;
    coord3d ahead;
    StandTile* aheadTile = nullptr;
    // Short cuts: on ages 10, 20 and so on the next entry is tried, on ages 5, 15 and so on the
    // one after it, so the two costly views never fall on one tick. At index 2, a clear view of
    // entry 3 skips one waypoint and a clear view of entry 4 skips two.
    if (current && w->age % 10 == 0) {
        windowPoint(g, g.curindex + 1, &ahead, &aheadTile);
        if (inClearView(chr, ahead, aheadTile)) {
            chrlvActGoposIncCurIndex(chr);
        }
    } else if (current && w->age % 10 == 5 && g.curindex + 1 < 6 && g.waypoints[g.curindex + 1] != nullptr) {
        windowPoint(g, g.curindex + 2, &ahead, &aheadTile);
        if (inClearView(chr, ahead, aheadTile)) {
            chrlvActGoposIncCurIndex(chr);
            chrlvActGoposIncCurIndex(chr);
        }
    }
    // Read again, because the index may have moved since the first reading.
    chrlvActGoposRelated(chr, &point, &tile);
    chrlvTravelTick(chr, &point, tile, w);
}

void chrlvTickPatrol(ChrRecord* chr) {
    ActPatrol& p = chr->act_patrol;
    WayData* w = &p.waydata;
    w->age++;
    chr->lastwalk60 = g_GlobalTimer;
    PadRecord* pad = chrlvGetPatrolStepPad(chr, 0);
    if (pad == nullptr) {
        return;
    }
    // The pace for off-screen travel, where the distance covered is worked out without playing the
    // walk; 0 without a model.
    const f32 walking =
        chr->model != nullptr ? chrlvAverageAnimSpeed("walking") * chr->model->scale * 9.999999f : 0.0f;
    if (w->mode == 6) {
        if (offScreen(chr) && chrlvStanRoomRelatedPad(chr, pad)) {
            chrlvTravelTickMagic(chr, w, walking, &pad->pos, pad->stan);
        } else {
            p.lastvisible60 = g_GlobalTimer;
            chrlvSetNextActPatrolStepPadPos(chr);
        }
        return;
    }
    // Unlike chrlvTickGoPos, the switch to off-screen travel makes its first step here and
    // returns. lastvisible60 is renewed when the character has to leave mode 6.
    if (g_GlobalTimer - p.lastvisible60 > kUnseenWait && chrlvStanRoomRelatedPad(chr, pad)) {
        chrlvSetGoposSegDistTotal(chr, w, &pad->pos);
        chrlvTravelTickMagic(chr, w, walking, &pad->pos, pad->stan);
        return;
    }
    if (arriving(chr, &pad->pos, kArriveDist)) {
        chrlvAdvancePatrolStep(chr);
        pad = chrlvGetNextPatrolStepPad(chr);
        if (pad == nullptr) {
            return;
        }
    }
    coord3d at = pad->pos;
    chrlvTravelTick(chr, &at, pad->stan, w);
}

// One state of a small machine runs per call. Modes 0 to 3 look for `pos`, a point on the way past
// path blockers; modes 4 and 5 look for `pos_copy`, the point steered to, past everything else as
// well. An open way alternates between 0 and 4. Doors and pace are handled after each step, even
// while a search is still failing.
void chrlvTravelTick(ChrRecord* chr, coord3d* target, StandTile* /*tile*/, WayData* w) {
    const bool patrol = chr->actiontype == ACT_PATROL;
    const f32 width = chr->chrwidth;
    const f32 r = 1.2f * width * 1.05f;
    // Doors count as obstacles only when locked to the AI, since others are opened on the way.
    // With CHRHIDDEN_OFFSCREEN_PATROL set the character does not wait for doors, so all of them
    // are steered round.
    const u32 allTypes = CDTYPE_OBJS | CDTYPE_PLAYERS | CDTYPE_CHRS | CDTYPE_PATHBLOCKER |
                         ((chr->hidden & CHRHIDDEN_OFFSCREEN_PATROL) ? CDTYPE_DOORS : CDTYPE_DOORSLOCKEDTOAI);
    bool copySet = false;
    switch (w->mode) {
    case 0:
    case 2:
        if (corridor(chr, *target, -width, width, kPathTypes, false, &w->pos2, &w->pos3)) {
            w->pos = *target;
            w->unk02 = 1;
            w->mode = 4;
        } else {
            // The mode remembers how strict the search is: 1 demands that the detour point also
            // has a clear line to the target, 3 does not.
            w->mode = w->mode == 0 ? 1 : 3;
            w->unk01 = 0;
        }
        break;
    case 1:
    case 3: {
        const coord3d* check = w->mode == 1 ? target : nullptr;
        coord3d other{}, at{};
        // The second corner is tried only when the first fails. Both live in `w`, so failed tries
        // carry over to the next tick.
        const bool found = detour(chr, &w->pos2, 1, r, check, 0.0f, kPathTypes, &other, &at) ||
                           detour(chr, &w->pos3, 0, r, check, 0.0f, kPathTypes, &other, &at);
        if (found) {
            w->pos = at;
            w->unk02 = 1;
            w->mode = 4;
        } else if (++w->unk01 > kMaxFailures) {
            // The strict search falls back to mode 2 and then the loose one. When that fails too,
            // the target itself is steered to and the cycle starts over.
            if (w->mode == 1) {
                w->mode = 2;
            } else {
                w->unk02 = 0;
                w->unk03 = 0;
                w->pos = *target;
                w->pos_copy = *target;
                w->mode = 0;
                copySet = true;
            }
        }
        break;
    }
    case 4:
        // Asks for the nearer side's edge, as the obstacle met first is the one to avoid.
        if (corridor(chr, w->pos, -width, width, allTypes, true, &w->pos2, &w->pos3)) {
            w->unk03 = 1;
            w->pos_copy = w->pos;
            w->mode = 0;
            copySet = true;
        } else {
            w->mode = 5;
            w->unk01 = 0;
        }
        break;
    case 5: {
        const coord3d& from = chr->prop->pos;
        const f32 theta = heading(from, w->pos);
        const f32 a2 = angleDiff(theta, heading(from, w->pos2));
        const f32 a3 = angleDiff(theta, heading(from, w->pos3));
        // The corner that needs the smaller turn off the course wins: 0.2 against 0.5 radians
        // picks pos2 and side 1.
        coord3d* corner = a3 > a2 ? &w->pos2 : &w->pos3;
        const s32 side = a3 > a2 ? 1 : 0;
        coord3d other{}, at{};
        // The side lines reach 1.1 r past the detour point, about 42 units for a width of 30, so
        // the character can pass the corner before turning back.
        bool found = detour(chr, corner, side, r, nullptr, 1.1f * r, allTypes, &other, &at);
        // After a failure `corner` and `other` are the two ends of the new blocking edge. If the
        // far end lies closer to the course, the other way round is tried in the same tick; its
        // own corner is not kept.
        if (!found && angleDiff(theta, heading(from, *corner)) > angleDiff(theta, heading(from, other))) {
            coord3d spare{};
            found = detour(chr, &other, 1 - side, r, nullptr, 1.1f * r, allTypes, &spare, &at);
        }
        if (found) {
            w->pos_copy = at;
            w->unk03 = 1;
            w->mode = 0;
            copySet = true;
        } else if (++w->unk01 > kMaxFailures) {
            w->unk03 = 0;
            w->pos_copy = w->pos;
            w->mode = 0;
            copySet = true;
        }
        break;
    }
    // Mode 6 is off-screen travel, which has no steering, doors or pace to set here.
    default:
        return;
    }
    // With unk03 set, the last point found clear is kept while the next search runs; without it
    // the steering follows `pos`.
    if (!copySet && w->unk03 == 0) {
        w->pos_copy = w->pos;
    }
    doorsInTheWay(chr, w, patrol);
    // Returns before act_gopos is touched, because on patrol the union holds act_patrol.
    if (patrol) {
        chrlvApplySpeed(chr, &w->pos_copy, SPEED_WALK, &chr->act_patrol.speed);
        return;
    }
    ActGoPos& g = chr->act_gopos;
    chrlvApplySpeed(chr, &w->pos_copy, g.unk59, &g.speed);
    if (chr->model == nullptr) {
        return;
    }
    // A nonzero value from chrlvApplySpeed lowers the pace: a sprint drops to 0.25 from 0.5 (0.65
    // with the flag), a run to 0.4 from 0.5. Walking keeps its animation speed.
    if (g.unk59 == SPEED_SPRINT) {
        modelSetAnimSpeed(chr->model,
                          g.speed != 0.0f ? 0.25f
                                          : ((chr->chrflags & CHRFLAG_INCREASE_RUNNING_SPEED) ? 0.65f : 0.5f),
                          0.0f);
    } else if (g.unk59 == SPEED_RUN) {
        modelSetAnimSpeed(chr->model, g.speed != 0.0f ? 0.4f : 0.5f, 0.0f);
    }
}
