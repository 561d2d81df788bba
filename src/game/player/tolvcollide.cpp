// The player's movement over the stand tiles.
#include "game/player/tolvcollide.h"

#include <bit>
#include <cmath>

#include "base/random.h"
#include "core/vi.h"
#include "game/chr/chrai.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvtank.h"
#include "game/player/tank_sound.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/prop/propinteract.h"
#include "game/stage/stanwalk.h"
#include "game/prop/objmotion.h"
#include "game/prop/propbounds.h"

// The link to a tank lags one move behind: a step blocked by a tank sets this pointer in
// tolvviewTryMoveToStan, and rideTank copies it to g_PlayerTankProp at the start of the next move
// if the player still touches the hull.
PropRecord* g_WorldTankProp = nullptr;
PropRecord* g_PlayerTankProp = nullptr;
f32 g_PlayerTankYOffset = 0;
f32 g_TankEnteringSitHeightRemain = 0;
f32 g_TankOrientationAngle = 0;

namespace {

constexpr f32 kSeatDrop = 37.0f;
constexpr f32 kTankClimbPerTick = 20.0f;

u32 collisionTypes() {
    return get_obj_collision_flag() ? 31u : 0u;
}

// The hull's height (and the turret's) come from the tank model's switch nodes; there is no
// tank model yet, so a tank lifts nobody.
f32 tankLiftHeight(PropRecord* /*tank*/, bool /*withTurret*/) {
    return 0;
}

bool driving() {
    return g_PlayerIsInTank != 0;
}

// Exact compare without tolerance, and the order of the ends counts: the same edge given with its
// ends swapped is a different one here.
bool sameEdge(const coord3d& a, const coord3d& b, const coord3d& c, const coord3d& d) {
    return a.x == c.x && a.y == c.y && a.z == c.z && b.x == d.x && b.y == d.y && b.z == d.z;
}

// Works on the position before the step, as tolvviewCalcUpdatePlayerCollision calls it ahead of
// the first movement test. It keeps the tank while the player drives it or his circle touches its
// outline, then sets the height offset for this tick.
void rideTank(collision434& col) {
    PropRecord* tank = g_WorldTankProp;
    if (!tank) {
        return;
    }
    coord2d* outline = nullptr;
    s32 count = 0;
    chraiGetCollisionBoundsWithoutY(tank, &outline, &count);
    coord3d at = col.collision_position;
    // Two tests are needed: the centre may lie inside the outline without being near an edge, or
    // outside it with the circle still reaching over one. A null or empty outline counts as no
    // contact.
    const bool touches = outline && count > 0 &&
                         (chrpropTestPointInPolygon(&at, outline, count) ||
                          chrobjTestPointPolygonCollision(&at, col.collision_radius, outline, count));
    if (!driving() && !touches) {
        g_PlayerTankProp = nullptr;
        g_WorldTankProp = nullptr;
        g_PlayerTankYOffset = 0;
        return;
    }
    g_PlayerTankProp = tank;
    g_TolvCanEnterTank = 1;
    const f32 lift = tankLiftHeight(tank, driving());
    // Seated height. With a lift of 0 and g_EnterTankAudioState clear, a remainder of 1 gives 0,
    // 0.25 gives -27.75 and 0 gives the full -37. While that state is set the full drop applies
    // whatever the remainder.
    if (driving() || g_EnterTankAudioState) {
        g_PlayerTankYOffset = g_EnterTankAudioState
                                  ? lift - kSeatDrop
                                  : lift - kSeatDrop * (1.0f - g_TankEnteringSitHeightRemain);
    } else if (lift > g_PlayerTankYOffset) {
        // Rising is spread over ticks and sinking is immediate. From -37 to a lift of 0 with a
        // time step of 1 the offset goes -37, -17, 0; the last step is cut so that it does not
        // overshoot.
        const f32 step = kTankClimbPerTick * g_GlobalTimerDelta;
        g_PlayerTankYOffset = lift - g_PlayerTankYOffset > step ? g_PlayerTankYOffset + step : lift;
    } else {
        g_PlayerTankYOffset = lift;
    }
}

// A random neighbour holding the position, tried up to five times.
StandTile* neighbourHolding(StandTile* tile, f32 x, f32 z) {
    const s32 n = stanPointCount(tile);
    // Also keeps the modulo below from dividing by zero.
    if (n <= 0) {
        return tile;
    }
    // Picks may repeat, so a fitting neighbour can be missed: with one right edge out of three,
    // five tries miss it in (2/3)^5, about 13 percent of calls. The old tile then stays, and the
    // next move tries again.
    for (s32 i = 0; i < 5; i++) {
        StandTilePoint* pt = stanPoints(tile) + randomGetNext() % static_cast<u32>(n);
        if (pt->link > 15) {
            StandTile* next = stanLinkedTile(pt);
            if (next && stanTestPointWithinTileBoundsMaybe(next, x, z)) {
                return next;
            }
        }
    }
    return tile;
}

// Moves v by the time step towards 1, -1 or, for direction 0, back to 0, stopping exactly there.
// With a step of 0.5, 0.3 becomes 0.8, -0.2 or 0. Reversing direction passes through zero without
// a pause.
f32 ramp(f32 v, s32 direction) {
    const f32 d = g_GlobalTimerDelta;
    if (direction > 0) {
        return v + d > 1.0f ? 1.0f : v + d;
    }
    if (direction < 0) {
        return v - d < -1.0f ? -1.0f : v - d;
    }
    if (v > 0) {
        return v - d < 0 ? 0 : v - d;
    }
    if (v < 0) {
        return v + d > 0 ? 0 : v + d;
    }
    return v;
}

} // namespace

void tolvviewResetTankState(void) {
    g_PlayerIsInTank = 0;
    g_WorldTankProp = g_PlayerTankProp = nullptr;
    g_PlayerTankYOffset = 0;
    g_TankEnteringSitHeightRemain = 0;
    g_TankOrientationAngle = 0;
    g_TolvCanEnterTank = 0;
    g_EnterTankAudioState = 0;
    g_TankSfxState[0] = g_TankSfxState[1] = nullptr;
    g_ExplodeTankOnDeathFlag = 0;
    tolvtankReset();
}

// Tests a destination without moving the player; *tile is written on success alone, so a caller's
// tile survives a failed try. It does have side effects: it may set autocrouchpos and
// g_WorldTankProp.
s32 tolvviewTryMoveToStan(coord3d* dest, StandTile** tile) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    if (driving() && g_EnterTankAudioState) {
        StandTile* t = col.current_tile_ptr;
        const s32 ok = sub_GAME_7F07CDD4(dest, g_TankOrientationAngle, &t);
        if (ok) {
            *tile = t;
        }
        return ok;
    }
    const f32 r = col.collision_radius;
    const f32 h = p->eyeheight + p->field_88 + p->ducking_height_offset + 10.0f - 30.0f;
    const u32 types = collisionTypes();
    if (g_WorldTankProp) {
        sub_GAME_7F03D058(g_WorldTankProp, 0);
    }
    if (p->prop) {
        sub_GAME_7F03D058(p->prop, 0);
    }
    // The tests take the tile by address, so each starts from its own copy. The volume and edge
    // tests start from the tile the line test ended with, and that tile is the one handed back.
    StandTile* probeTile = col.current_tile_ptr;
    StandTileLocusCallbackRecord locus{};
    const StanCollisionResult probe = stanTileDistanceRelated(&probeTile, dest->x, dest->z, r, &locus);
    // Happens even if the step is then refused, and holds for the rest of the move, since
    // tolvviewCalcUpdatePlayerCollision resets it once, before its first try.
    if (stanGetLocusField0(&locus)) {
        p->autocrouchpos = CROUCH_SQUAT; // a tile too low to stand in
    }
    StandTile* lineTile = col.current_tile_ptr;
    bool ok = stanTestLineUnobstructed(&lineTile, col.collision_position.x, col.collision_position.z, dest->x,
                                       dest->z, types, h, 30.0f, 0.0f, 1.0f) != 0;
    if (ok) {
        StandTile* volTile = lineTile;
        ok = stanTestVolume(&volTile, dest->x, dest->z, r, types, h, 30.0f) != STAN_COLLISION_FOUND;
    }
    // A hit of the probe is forgiven at a ducking offset of exactly -100. A player still on the
    // way down, say at -99.5, is held back until the offset gets there.
    ok = ok && (probe != STAN_COLLISION_FOUND || p->ducking_height_offset == -100.0f);
    if (ok && stanGetLocusCount(&locus) == 0) {
        StandTile* edgeTile = lineTile;
        ok = stanTestLocusEdgeAboveY(&edgeTile, dest->x, dest->z, r, col.collision_position.y + 175.0f) !=
             STAN_COLLISION_FOUND;
    }
    if (!ok && !driving()) {
        // Remembers a tank that blocked the step. Not done while driving, so the driven tank is
        // not replaced by one it runs into.
        PropRecord* hit = stanSavedColl_posData;
        if (hit && hit->type == PROP_TYPE_OBJ && hit->obj && hit->obj->header.type == PROPDEF_TANK) {
            g_WorldTankProp = hit;
        }
    }
    if (g_WorldTankProp) {
        sub_GAME_7F03D058(g_WorldTankProp, 1);
    }
    if (p->prop) {
        sub_GAME_7F03D058(p->prop, 1);
    }
    if (ok) {
        *tile = lineTile;
    }
    return ok ? 1 : 0;
}

// Tile, x and z change together, so the position does not part from its tile; y is left alone. The
// edge outputs are written on failure only.
s32 tolvviewTrySimpleMovePlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB) {
    collision434& col = g_CurrentPlayer->field_488;
    stanResetHits();
    StandTile* tile = col.current_tile_ptr;
    if (tolvviewTryMoveToStan(dest, &tile)) {
        col.current_tile_ptr = tile;
        col.collision_position.x = dest->x;
        col.collision_position.z = dest->z;
        return 1;
    }
    getCollisionEdge_maybe(edgeA, edgeB);
    return 0;
}

s32 tolvviewTryFractionMovePlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB, coord3d* edge2A,
                                           coord3d* edge2B) {
    collision434& col = g_CurrentPlayer->field_488;
    const coord3d& at = col.collision_position;
    // Packed by position, not by name: the radius sits in x, the centre's x in y and its z in z.
    // In the 2D values below, y holds the world z.
    const coord3d circle = {{col.collision_radius, at.x, at.z}};
    const coord2d a = {{edgeA->x, edgeA->z}};
    const coord2d b = {{edgeB->x, edgeB->z}};
    const coord2d move = {{dest->x - at.x, dest->z - at.z}};
    // Takes a quarter of the fraction at which the edge is met. For an offset of 40 and a fraction
    // of 0.8 the step is 0.2 of the way, 8 units.
    const f32 t = calculateRayToSegmentIntersectionNormalized(&circle, &a, &b, &move) * 0.25f;
    coord3d target = {{at.x + move.x * t, at.y, at.z + move.y * t}};
    if (tolvviewTrySimpleMovePlayerCollision(&target, edge2A, edge2B)) {
        return 1;
    }
    return sameEdge(*edgeA, *edgeB, *edge2A, *edge2B) ? -1 : 0;
}

s32 tolvviewTryEdgeMovePlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB) {
    collision434& col = g_CurrentPlayer->field_488;
    const f32 ex = edgeB->x - edgeA->x;
    const f32 ez = edgeB->z - edgeA->z;
    // Compares x and z alone, so an edge that differs just in height also counts as a point.
    // Without this exit the division by len would fail.
    if (ex == 0 && ez == 0) {
        return -1;
    }
    const f32 len = std::sqrt(ex * ex + ez * ez);
    const f32 ux = ex / len, uz = ez / len;
    const coord3d& at = col.collision_position;
    // Projects what is left of the move onto the edge: along an edge in x, a remainder of (3, 4)
    // slides 3 in x and 0 in z. Swapping the ends changes nothing, as both signs flip.
    const f32 along = ux * (dest->x - at.x) + uz * (dest->z - at.z);
    coord3d target = {{at.x + ux * along, at.y, at.z + uz * along}};
    coord3d a, b;
    return tolvviewTrySimpleMovePlayerCollision(&target, &a, &b);
}

s32 tolvviewTryEndHopPlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB) {
    collision434& col = g_CurrentPlayer->field_488;
    const f32 r = col.collision_radius;
    const coord3d& at = col.collision_position;
    const coord3d* end = nullptr;
    // edgeA wins if both ends lie within the radius of the destination.
    for (const coord3d* e : {edgeA, edgeB}) {
        const f32 dx = dest->x - e->x, dz = dest->z - e->z;
        if (std::sqrt(dx * dx + dz * dz) < r) {
            end = e;
            break;
        }
    }
    if (!end) {
        return 0;
    }
    const f32 vx = end->x - at.x, vz = end->z - at.z;
    const f32 len = std::sqrt(vx * vx + vz * vz);
    if (len == 0) {
        return 0;
    }
    // The step is at right angles to the line from the player to the end, so he circles it rather
    // than nearing it. With the end 10 ahead in x and (6, 4) left to go, he moves 4 in z and 0 in
    // x.
    const f32 nx = -vz / len, nz = vx / len;
    const f32 side = nx * (dest->x - at.x) + nz * (dest->z - at.z);
    coord3d target = {{at.x + nx * side, at.y, at.z + nz * side}};
    coord3d a, b;
    return tolvviewTrySimpleMovePlayerCollision(&target, &a, &b);
}

s32 tolvviewCalcUpdatePlayerCollision(coord3d* offset, s32 allowScoot) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    // 1
    p->tolvprevpos = col.collision_position;
    p->autocrouchpos = CROUCH_STAND;
    coord3d target = {{col.collision_position.x + offset->x, col.collision_position.y,
                       col.collision_position.z + offset->z}};
    // 2
    rideTank(col);
    // 3
    stanResetHits();
    StandTile* tile = col.current_tile_ptr;
    if (tolvviewTryMoveToStan(&target, &tile)) {
        col.current_tile_ptr = tile;
        col.collision_position.x = target.x;
        col.collision_position.z = target.z;
    } else {
        // The target stays fixed while the fall-backs measure from the current position, so a
        // slide after a quarter step covers just the remainder.
        coord3d e1a{}, e1b{}, e2a{}, e2b{};
        getCollisionEdge_maybe(&e1a, &e1b);
        const s32 r1 = tolvviewTryFractionMovePlayerCollision(&target, &e1a, &e1b, &e2a, &e2b);
        // A second edge blocked the quarter step, so both may matter. The step towards it is tried
        // for its movement and its result ignored; then come the slides and the hops, the newer
        // edge first, until one succeeds.
        if (r1 == 0) {
            coord3d e3a{}, e3b{};
            tolvviewTryFractionMovePlayerCollision(&target, &e2a, &e2b, &e3a, &e3b);
            if (allowScoot && tolvviewTryEdgeMovePlayerCollision(&target, &e2a, &e2b) != 1 &&
                tolvviewTryEdgeMovePlayerCollision(&target, &e1a, &e1b) != 1 &&
                tolvviewTryEndHopPlayerCollision(&target, &e2a, &e2b) == 0) {
                tolvviewTryEndHopPlayerCollision(&target, &e1a, &e1b);
            }
        } else if (allowScoot && tolvviewTryEdgeMovePlayerCollision(&target, &e1a, &e1b) != 1) {
            tolvviewTryEndHopPlayerCollision(&target, &e1a, &e1b);
        }
    }
    // 4
    if (col.current_tile_ptr &&
        !stanTestPointWithinTileBoundsMaybe(col.current_tile_ptr, col.collision_position.x,
                                            col.collision_position.z)) {
        col.current_tile_ptr =
            neighbourHolding(col.current_tile_ptr, col.collision_position.x, col.collision_position.z);
    }
    // 5
    tolvviewUpdatePlayerRoom(p);
    // Runs after the tile correction, so the objective check sees the room of the corrected tile.
    if (StandTile* tile = col.current_tile_ptr) {
        objectivestatusCheckRoomEntered(getTileRoom(tile));
    }
    return 0;
}

// Leaves the old room before entering the new one. With a character attached, chrDetectRooms does
// the work and registeredroom stays -1; with neither character nor tile the prop is left
// unregistered here.
void tolvviewUpdatePlayerRoom(player* p) {
    tolvviewDeregisterPlayerRoom(p);
    PropRecord* prop = p->prop;
    if (!prop) {
        return;
    }
    if (prop->chr) {
        chrDetectRooms(prop->chr);
    } else if (StandTile* tile = p->field_488.current_tile_ptr) {
        p->registeredroom = static_cast<s16>(getTileRoom(tile));
        chrpropRegisterRoom(prop, p->registeredroom);
    }
}

// A negative registeredroom means none, so a second call in a row takes nothing out.
s32 tolvviewDeregisterPlayerRoom(player* p) {
    if (p->prop && p->registeredroom >= 0) {
        chrpropDeregisterRoom(p->prop, p->registeredroom);
    }
    p->registeredroom = -1;
    return -1;
}

void tolvviewUpdateSpeedSideways(s32 direction) {
    player* p = g_CurrentPlayer;
    p->speedstrafe = ramp(p->speedstrafe, direction);
    p->speedsideways = p->speedstrafe;
}

void tolvviewUpdateSpeedForwards(s32 direction) {
    player* p = g_CurrentPlayer;
    p->speedgo = ramp(p->speedgo, direction);
    p->speedforwards = p->speedgo;
}

// The sign is reversed and the turn shrinks with the field of view, so zooming in slows it: 1
// gives -0.7 at 60 degrees and -0.35 at 30, and -1 gives 0.7 at 60.
f32 sub_GAME_7F07FF74(f32 x) {
    if (x == 0) {
        return 0;
    }
    const f32 fovy = viGetFovY();
    return x > 0 ? -0.7f * x * fovy / 60.0f : 0.7f * -x * fovy / 60.0f;
}

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0.
f32 tolvviewBitconvertIntToFloat(s32 bits) {
    return std::bit_cast<f32>(bits);
}
