// A character's footing over the stand tiles: root motion, the movement test, rooms, shape.
#include "game/chr/chr_collision.h"

#include "game/chr/chrrecord.h"
#include "game/math/motion.h"
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "region.h"

#include <cmath>

namespace {

constexpr u32 kMoveCdTypes = 0x1F;
constexpr f32 kStepHeight = 20.0f;
constexpr f32 kRoomMargin = 50.0f;

// A probe: a clear line from `src` and room to stand at `pt`; the tile reached in *tile.
bool probe(ChrRecord* chr, StandTile** tile, const coord3d* src, const coord3d* pt) {
    // Both tests must pass: the line to the point, then the volume of the body's width around it.
    // The line test moves *tile on, so the volume test starts where the line ended; a failed probe
    // may leave *tile changed.
    const f32 h = chr->chrheight - kStepHeight;
    if (!stanTestLineUnobstructed(tile, src->x, src->z, pt->x, pt->z, kMoveCdTypes, h, kStepHeight, 0.0f,
                                  1.0f)) {
        return false;
    }
    return stanTestVolume(tile, pt->x, pt->z, chr->chrwidth, kMoveCdTypes, h, kStepHeight) < 0;
}

// The point `src` + u * ((dst - src) . u) for a unit x/z direction u.
coord3d projectOnto(const coord3d* src, const coord3d* dst, f32 ux, f32 uz) {
    // Keeps only the part of the move along u, and the height of dst. From (0, 0) to (3, 4) with u
    // = (1, 0), d is 3 and the result is (3, 0).
    const f32 d = (dst->x - src->x) * ux + (dst->z - src->z) * uz;
    coord3d out = *dst;
    out.x = src->x + ux * d;
    out.z = src->z + uz * d;
    return out;
}

bool withinXZ(const coord3d* a, const coord3d* b, f32 r) {
    const f32 dx = a->x - b->x;
    const f32 dz = a->z - b->z;
    return dx * dx + dz * dz <= r * r;
}

// Slides around an edge's end point: along the perpendicular of the direction to it.
StandTile* slideAroundCorner(ChrRecord* chr, StandTile* tile, coord3d* src, coord3d* dst,
                             const coord3d* corner) {
    f32 vx = corner->x - src->x;
    f32 vz = corner->z - src->z;
    const f32 len = std::sqrt(vx * vx + vz * vz);
    if (len == 0.0f) {
        return nullptr;
    }
    vx /= len;
    vz /= len;
    // A quarter turn of the unit vector to the corner; its sign does not matter, as projectOnto
    // multiplies by it twice. With src (0, 0), corner (10, 0) and dst (6, 3) the point is (0, 3).
    const coord3d pt = projectOnto(src, dst, -vz, vx);
    StandTile* t = tile;
    if (!probe(chr, &t, src, &pt)) {
        return nullptr;
    }
    *dst = pt;
    chr->invalidmove = 2;
    return t;
}

// Tries the straight move, then a slide along the edge that stopped it, then a slide around an end
// of that edge. Every try restarts from the starting tile, and dst changes only when a slide
// succeeds.
StandTile* movementTest(ChrRecord* chr, StandTile* tile, coord3d* src, coord3d* dst, s32 updateLastMoveOk) {
    stanResetHits();
    StandTile* t = tile;
    if (probe(chr, &t, src, dst)) {
        // The flag covers the clear result only; a slide sets invalidmove to 2 either way and
        // leaves lastmoveok60 alone.
        if (updateLastMoveOk) {
            chr->invalidmove = 0;
            chr->lastmoveok60 = g_GlobalTimer;
        }
        return t;
    }
    coord3d e1{};
    coord3d e2{};
    if (!getCollisionEdge_maybe(&e1, &e2)) {
        return nullptr;
    }
    if (e1.x != e2.x || e1.z != e2.z) {
        f32 ux = e2.x - e1.x;
        f32 uz = e2.z - e1.z;
        const f32 len = std::sqrt(ux * ux + uz * uz);
        ux /= len;
        uz /= len;
        const coord3d pt = projectOnto(src, dst, ux, uz);
        t = tile;
        if (probe(chr, &t, src, &pt)) {
            *dst = pt;
            chr->invalidmove = 2;
            return t;
        }
    }
    const f32 r = chr->chrwidth;
    // Only an end within the body's width of the goal can be rounded. The first end wins: if its
    // slide fails, the second is not tried.
    if (withinXZ(dst, &e1, r)) {
        return slideAroundCorner(chr, tile, src, dst, &e1);
    }
    if (withinXZ(dst, &e2, r)) {
        return slideAroundCorner(chr, tile, src, dst, &e2);
    }
    return nullptr;
}

// The drawn height eases towards the floor once per elapsed tick.
void smoothGround(ChrRecord* chr, f32 ground) {
    // sumground settles where sum * keep + ground equals sum, ten times the floor at a keep of
    // 0.9. With floor 100 and sum 1000, a rise to 110 gives 1010 and a drawn height of 101 after
    // one tick.
    const f32 keep = chrGroundSmoothKeep();
    for (s32 i = 0; i < g_ClockTimer; i++) {
        chr->sumground = chr->sumground * keep + ground;
        chr->fallspeed.x *= keep;
        chr->fallspeed.z *= keep;
    }
    chr->manground = chr->sumground * chrGroundSmoothTake();
    // Fading alone would never quite end the drift, so it stops once both parts are under 0.1.
    if (chr->fallspeed.x > -0.1f && chr->fallspeed.x < 0.1f && chr->fallspeed.z > -0.1f &&
        chr->fallspeed.z < 0.1f) {
        chr->fallspeed.x = 0.0f;
        chr->fallspeed.z = 0.0f;
    }
}

} // namespace

f32 chrGroundSmoothKeep(void) {
    return g_region.pal ? 0.8811640f : 0.9f;
}
// Keep and take must add up to 1, or the height would settle off the floor.
f32 chrGroundSmoothTake(void) {
    return g_region.pal ? 0.1188360f : 0.1f;
}

StandTile* sub_GAME_7F01F614(ChrRecord* chr, StandTile* tile, coord3d* src, coord3d* dst,
                             s32 updateLastMoveOk) {
    chr->hidden |= CHRHIDDEN_MOVING; // it must not block itself
    StandTile* reached = movementTest(chr, tile, src, dst, updateLastMoveOk);
    chr->hidden &= static_cast<u16>(~CHRHIDDEN_MOVING);
    if (reached == nullptr) {
        chr->invalidmove = 1;
    }
    return reached;
}

// Order matters: pushes go into dst first so that the movement test can stop them, the tile is
// updated before the floor is read from it, and the drawn height comes last.
s32 sub_GAME_7F01FC10(Model* model, coord3d* src, coord3d* dst, f32* ground_y) {
    ChrRecord* chr = model->chr;
    PropRecord* prop = chr != nullptr ? chr->prop : nullptr;
    if (prop == nullptr || prop->stan == nullptr) {
        *ground_y = 0.0f;
        dst->x = src->x;
        dst->z = src->z;
        return 1;
    }
    if (chr->actiontype == ACT_DIE && chr->act_die.timeextra > 0.0f) {
        // The push of a death fades linearly to nothing.
        ActDie& die = chr->act_die;
        const f32 step = model->playspeed * g_JP_GlobalTimerDelta;
        // With timeextra 10, elapseextra 4 and a step of 1, p is 0.6.
        const f32 p = step * (die.timeextra - die.elapseextra) / die.timeextra;
        dst->x += die.extraspeed.x * p;
        dst->y += die.extraspeed.y * p;
        dst->z += die.extraspeed.z * p;
        die.elapseextra += step;
        if (die.elapseextra > die.timeextra) {
            die.timeextra = 0.0f;
        }
    }
    dst->x += chr->fallspeed.x * g_GlobalTimerDelta;
    dst->z += chr->fallspeed.z * g_GlobalTimerDelta;

    StandTile* reached = sub_GAME_7F01F614(chr, prop->stan, src, dst, 1);
    const bool blocked = reached == nullptr;
    if (!blocked) {
        prop->stan = reached;
    }
    if (chr->chrflags & CHRFLAG_LOCK_Y_POS) {
        *ground_y = chr->ground;
        if (blocked) {
            dst->x = src->x;
            dst->z = src->z;
        }
        return 1;
    }
    const coord3d* at = blocked ? src : dst;
    const f32 ground = stanGetPositionYValue(prop->stan, at->x, at->z);
    chr->ground = ground;

    f32 height;
    if (chr->chrflags & CHRFLAG_INIT) {
        chr->chrflags &= ~static_cast<u32>(CHRFLAG_INIT);
        chr->sumground = ground / 0.1f;
        chr->manground = ground;
        height = chr->manground;
    } else if (chr->fallspeed.y != 0.0f || ground < chr->manground) {
        // Any drop of the floor below the drawn height starts a fall, so easing handles only level
        // floors and rises.
        f32 y = chr->manground;
        sub_GAME_7F057D44(&y, &chr->fallspeed.y, g_GlobalTimerDelta);
        // Landed: the downward speed ends and easing takes over from the floor height.
        if (y <= ground) {
            chr->fallspeed.y = 0.0f;
            chr->sumground = ground / 0.1f;
            smoothGround(chr, ground);
            height = chr->manground;
        } else {
            chr->manground = y;
            height = y;
        }
    } else {
        smoothGround(chr, ground);
        height = chr->manground;
    }
    // The root is lifted by the gap between drawn height and floor: drawn 103 over floor 100 adds
    // 3.
    dst->y += height - ground;
    *ground_y = ground;
    if (blocked) {
        dst->x = src->x;
        dst->z = src->z;
    }
    return 1;
}

void chrDetectRooms(ChrRecord* chr) {
    PropRecord* prop = chr != nullptr ? chr->prop : nullptr;
    if (prop == nullptr) {
        return;
    }
    coord3d lo{{prop->pos.x - kRoomMargin, chr->ground - 1.0f, prop->pos.z - kRoomMargin}};
    coord3d hi{{prop->pos.x + kRoomMargin, prop->pos.y + 100.0f, prop->pos.z + kRoomMargin}};
    // The old rooms are left before the list is rebuilt; afterwards they could no longer be found
    // in it.
    chrpropDeregisterRooms(prop);
    chrpropUpdateRoomList(prop, &lo, &hi, kRoomMargin);
    chrpropRegisterRooms(prop);
}

void chrUpdateCollisionBounds(PropRecord* prop, coord2d** polygonout, s32* edgesout, f32* topout,
                              f32* groundout) {
    ChrRecord* chr = prop->chr;
    *edgesout = 0;
    // Callers must look at the edge count first: on the early returns the other outputs are not
    // written.
    if (chr == nullptr) {
        return;
    }
    const bool dying = chr->actiontype == ACT_DIE || chr->actiontype == ACT_DEAD;
    if (dying || (chr->chrflags & (CHRFLAG_HIDDEN | CHRFLAG_00010000)) || (chr->hidden & CHRHIDDEN_MOVING)) {
        return;
    }
    const f32 w = chr->chrwidth;
    const f32 x = prop->pos.x;
    const f32 z = prop->pos.z;
    // The corners live in the character's record, so the next call for it overwrites them.
    coord2d* c = chr->collision_bounds.corner;
    c[0] = {{x + w, z}};
    c[1] = {{x, z + w}};
    c[2] = {{x - w, z}};
    c[3] = {{x, z - w}};
    *polygonout = c;
    *edgesout = 4;
    *groundout = chr->ground;
    *topout = chr->ground + chr->chrheight;
}

void chrGetChrWidthHeight(PropRecord* prop, f32* widthout, f32* heightout, f32* stepout) {
    *widthout = prop->chr->chrwidth;
    *heightout = prop->chr->chrheight - kStepHeight;
    *stepout = kStepHeight;
}

f32 chrGetChrGround(PropRecord* prop) {
    return prop->chr->ground;
}

f32 chrUnusedYPositionRelated(PropRecord* prop) {
    if (prop->stan == nullptr) {
        return 0.0f;
    }
    // A copy goes to the test, so that prop->stan itself cannot be moved by it.
    StandTile* tile = prop->stan;
    if (sub_GAME_7F0B20D0(&tile, prop->pos.x, prop->pos.z, 1.0f) == STAN_COLLISION_FOUND) {
        return stanGetPositionYValue(prop->stan, prop->pos.x, prop->pos.z);
    }
    return 0.0f;
}
