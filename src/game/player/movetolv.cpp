// The first-person step: angles, ducking, lean, breathing, walk, move, step climb, floor.
#include "game/player/movetolv.h"

#include <cmath>

#include "base/random.h"
#include "debug/debugmenu.h"
#include "game/chr/chrrecord.h"
#include "game/player/tolvhead.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolv.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvinput.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvtank.h"
#include "game/player/tolvview.h"
#include "game/player/tolvwatch.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "input/input.h"
#include "region.h"

namespace {

// An AI list moves the player at a set velocity.
bool forcedMove() {
    // While any component is set, tolvviewUpdatePlayerY keeps the normal gravity even if the debug
    // fast flag is on.
    return g_ForceTolvMoveOffset.x != 0.0f || g_ForceTolvMoveOffset.y != 0.0f ||
           g_ForceTolvMoveOffset.z != 0.0f;
}

// Fixed at compile time. The per-tick constants differ by region because a PAL tick is 1/50 s, not
// 1/60 s: a keep factor of 0.83 becomes 0.83 to the power 1.2, or 0.7996, and a hold of 15 ticks
// becomes 12, both a quarter second.
constexpr bool kPal = kRegion.pal;
constexpr f32 kDegToRad = 0.0174533f;
constexpr f32 kDuckAccel = kPal ? 0.6f : 0.5f;
constexpr f32 kDuckDecel = 0.5f;
constexpr f32 kDuckTop = kPal ? 6.0f : 5.0f;
// Keep and gain must add up to 1. The filter stores a running sum that settles at floor /
// kFloorGain, so multiplying by the gain gives the floor back; changing one without the other
// would leave the player above or below it.
constexpr f32 kFloorKeep = kPal ? 0.7996f : 0.83f;
constexpr f32 kFloorGain = kPal ? 0.2004f : 0.17f;
constexpr f32 kDipDecay = kPal ? 0.7651f : 0.8f;
constexpr f32 kDipRecover = kPal ? 5.625f : 4.5f;
constexpr f32 kDipShown = kPal ? 0.2349f : 0.2f;
constexpr s32 kDipHold = kPal ? 12 : 15;
constexpr f32 kGravity = 0.2777778f;
constexpr f32 kFastGravity = 1.388889f;
// The literal 8.333333 in land is kFullDipSpeed minus kDipSpeed, so these three numbers must
// change together. With kGravity, a fall from rest reaches speed 5 after 45 units and 13.33 after
// 320.
constexpr f32 kFullDipSpeed = 13.333333f;
constexpr f32 kDipSpeed = 5.0f;
constexpr f32 kViewKeep = kPal ? 0.8812f : 0.9f;
constexpr f32 kViewGain = kPal ? 0.1188f : 0.1f;

f32 ticks() {
    // Terms that scale smoothly with time multiply by this value; the filters in this step loop
    // g_ClockTimer times instead, since they decay by a fixed factor per whole tick.
    return g_GlobalTimerDelta;
}

bool driving() {
    return g_PlayerIsInTank == 1;
}

// Turns v about x by `pitch` degrees (positive pitch lifts +z towards +y), then about y by
// `yaw` degrees (+z turns towards -x, as the facing vector does).
coord3d turnHead(const coord3d& v, f32 pitch, f32 yaw) {
    const f32 sp = std::sin(pitch * kDegToRad), cp = std::cos(pitch * kDegToRad);
    const f32 sy = std::sin(yaw * kDegToRad), cy = std::cos(yaw * kDegToRad);
    // Pitch comes first, while the vector is still in the head's own frame; swapping the two turns
    // would tilt about a world axis. For example (0, 0, 1) with pitch 0 and yaw 90 gives (-1, 0,
    // 0), which equals theta_transform at that angle.
    const coord3d a = {{v.x, v.y * cp + v.z * sp, v.z * cp - v.y * sp}};
    return {{a.x * cy - a.z * sy, a.y, a.x * sy + a.z * cy}};
}

// A landing at speed s: the dip it leaves and no vertical speed.
void land(player* p, f32 s) {
    // The dip grows linearly between the two speeds: 9.166667 gives -90 * 4.166667 / 8.333333 =
    // -45. At 5 or below the dip fields are left alone, so a dip already under way carries on.
    if (s > kFullDipSpeed) {
        p->field_8C = kDipHold;
        p->vertical_bounce_adjust = -90.0f;
    } else if (s > kDipSpeed) {
        p->field_8C = kDipHold;
        p->vertical_bounce_adjust = -90.0f * (s - kDipSpeed) / 8.333333f;
    }
    p->field_7C = 0;
    // A pending tile waits here during a fall and becomes the current tile on landing.
    if (p->field_2A6C) {
        p->field_488.current_tile_ptr = p->field_2A70;
        p->field_2A6C = 0;
    }
}

f32 eyeTerms(const player* p) {
    // Head height above field_70. The dip and the duck offset are zero or negative in normal use,
    // so they lower it; no perspective scale is applied here, unlike in
    // tolvviewUpdatePlayerCollisionPositionFields.
    return p->field_88 + p->eyeheight + p->ducking_height_offset;
}

} // namespace

void tolvviewApplyVertaTheta(void) {
    player* p = g_CurrentPlayer;
    f32 v = p->vv_verta;
    // Wrapping must come before the clamp: 350 becomes -10 and stays a slight downward look,
    // whereas clamping first would turn it into 90. An angle of 200 becomes -160 and then -90.
    while (v >= 180.0f) {
        v -= 360.0f;
    }
    while (v < -180.0f) {
        v += 360.0f;
    }
    v = v > 90.0f ? 90.0f : (v < -90.0f ? -90.0f : v);
    p->vv_verta = v;
    const f32 t = p->vv_theta * kDegToRad;
    p->vv_sintheta = std::sin(t);
    p->vv_costheta = std::cos(t);
    // The same angle in 0 to 360 form, so -10 is stored as 350. turnHead and the gun offset read
    // this form.
    p->vv_verta360 = v < 0 ? v + 360.0f : v;
    p->vv_sinverta = std::sin(p->vv_verta360 * kDegToRad);
    p->vv_cosverta = std::cos(p->vv_verta360 * kDegToRad);
    // Horizontal unit facing vector: +z at theta 0 and -x at theta 90. The lean and walk in
    // MoveTolv depend on it, so the angles must be applied before them.
    p->field_488.theta_transform = {{-p->vv_sintheta, 0, p->vv_costheta}};
}

void tolvviewMoveAnimationTick(f32 speed, f32 speedforwards, f32 speedsideways) {
    player* p = g_CurrentPlayer;
    if (!p->tolvdead) {
        bheadAdjustAnimation(speed);
        // The forward share of the speed is passed as a ratio; a speed of 0 gives 0 instead of a
        // division by zero.
        bheadUpdate(speed != 0 ? speedforwards / speed : 0.0f, speedsideways);
    } else {
        if (p->startnewtolvdie) {
            if (g_tolvviewTolvDeathAnimationsCount > 0 && g_PlayerGaitSource.animation) {
                // One draw supplies both the list index and the low bit passed on. Taking the
                // remainder unsigned keeps the index inside the list even when the top bit of r is
                // set.
                const u32 r = randomGetNext();
                const s32 i = static_cast<s32>(r % static_cast<u32>(g_tolvviewTolvDeathAnimationsCount));
                bheadStartDeathAnimation(
                    g_PlayerGaitSource.animation(static_cast<u32>(g_tolvviewTolvDeathAnimations[i])),
                    static_cast<s32>(r & 1), 0, 1);
            }
            // Cleared even when no animation could be started, so the start is tried once per
            // request and later calls just advance the head at a fixed speed.
            p->startnewtolvdie = 0;
        }
        bheadSetSpeed(0.5f);
        bheadUpdate(0, 0);
    }
    // The unbobbed head looks along the facing vector with +y up.
    collision434& col = p->field_488;
    col.applied_view = turnHead(p->headlook, p->vv_verta360, p->vv_theta);
    col.applied_view2 = turnHead(p->headup, p->vv_verta360, p->vv_theta);
}

void tolvviewUpdatePlayerY(s32 useStanHeight, f32 offset) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    const f32 x = col.collision_position.x, z = col.collision_position.z;
    StandTile* tile = col.current_tile_ptr;
    if (driving()) {
        p->stanHeight = tolvviewYPositionRelated(tile, x, z);
    } else {
        // Without a tile the last floor height is kept, so the player does not drop to 0.
        const f32 below = tile ? tolvviewYPositionRelated(tile, x, z) : p->stanHeight;
        // On a step the floor height may rise but not sink, which keeps the height gained so far
        // even if the tile under the centre is still the lower one. MoveTolv passes an offset of
        // 0.
        if (useStanHeight) {
            p->stanHeight += offset;
            if (below > p->stanHeight) {
                p->stanHeight = below;
            }
        } else {
            // A local copy goes to the edge test, so the player's current tile does not change. If
            // an edge is found within the radius and the player stands higher than the tile below,
            // the old height is held; otherwise the floor follows the tile, down as well as up.
            // The head height used here still has the dip and eye height of the previous step.
            StandTile* t = tile;
            const bool ledge = tile && stanTestLocusEdgeAboveY(&t, x, z, col.collision_radius,
                                                               below + eyeTerms(p)) == STAN_COLLISION_FOUND;
            if (!(ledge && p->stanHeight > below)) {
                p->stanHeight = below;
            }
        }
    }
    const f32 floor = p->stanHeight;
    f32 y = p->field_70;
    if (driving() || floor >= y) {
        // Rising is smoothed; this rule never lowers y.
        f32 k = p->field_6C;
        for (s32 i = 0; i < g_ClockTimer; i++) {
            // With the non-PAL constants, a sum of 0 and a floor of 10, the first tick gives a sum
            // of 10 and y = 1.7, the second a sum of 18.3 and y = 3.11.
            k = kFloorKeep * k + floor;
        }
        p->field_6C = k;
        if (floor > y && kFloorGain * k > y) {
            y = kFloorGain * k;
        }
        // The floor has come up to a falling player, so the landing uses the falling speed with
        // its sign turned positive.
        if (!driving() && p->field_7C < 0) {
            land(p, -p->field_7C);
        }
    } else {
        const f32 g = get_debug_fast_tolv_flag() && !forcedMove() ? kFastGravity : kGravity;
        const f32 t = ticks();
        const f32 v = p->field_7C;
        const f32 v2 = v - g * t;
        // Averaging the old and new speed is exact under constant gravity, so the path does not
        // depend on how the time is split into frames. From rest, one tick falls 0.139 units.
        const f32 y2 = y + (v + v2) * t / 2;
        if (y2 > floor) {
            y = y2;
            p->field_7C = v2;
        } else {
            // Speed at the moment of contact rather than at the end of the tick, found from the
            // height still left: v = -3 at 2 units above the floor gives sqrt(9 + 1.11) = 3.18,
            // too slow for a dip. y must be read before it is set to the floor.
            const f32 s = std::sqrt(v * v + 2 * kGravity * (y - floor));
            y = floor;
            land(p, s);
        }
        // Sets the smoothing sum to match the present y, so the rising filter continues from here
        // without a jump when it next runs.
        p->field_6C = y / kFloorGain;
    }
    p->field_70 = y;
    // A pending tile whose floor is above the head is taken at once.
    if (p->field_2A6C && p->field_2A70 && stanGetPositionYValue(p->field_2A70, x, z) > y + eyeTerms(p)) {
        col.current_tile_ptr = p->field_2A70;
        p->field_2A6C = 0;
    }
    // The landing dip.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        // The push feeds a decaying sum. A full landing holds -90 for kDipHold ticks and then
        // climbs back to 0. With the non-PAL constants the sum is -90 and then -162, shown as -18
        // and -32.4, so the view sinks and returns smoothly.
        p->field_84 *= kDipDecay;
        if (p->field_8C > 0) {
            p->field_8C--;
        } else if (p->vertical_bounce_adjust < 0) {
            p->vertical_bounce_adjust += kDipRecover;
            if (p->vertical_bounce_adjust > 0) {
                p->vertical_bounce_adjust = 0;
            }
        }
        p->field_84 += p->vertical_bounce_adjust;
    }
    // Stored after the edge and pending tile tests above, which therefore work with the previous
    // dip.
    p->field_88 = kDipShown * p->field_84;
}

void tolvviewUpdatePlayerCollisionPositionFields(void) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    // Without permanent player data the scale is 1, which leaves heights unchanged.
    const f32 pph = g_playerPerm ? g_playerPerm->player_perspective_height : 1.0f;
    p->eyeheight = p->headpos.y * pph + 7.0f;
    const f32 above = (p->field_88 + p->ducking_height_offset) * pph + p->eyeheight;
    // The collision point stays at least 30 above the feet. At scale 1, an eye height of 160 with
    // a duck of -100 gives 60; a dip of -87 on top would give -27 and is raised to 30.
    col.collision_position.y = p->field_70 + (above > 30.0f ? above : 30.0f);
    // In camera modes 5 to 7 with a body model, pos is left as it was; otherwise it follows the
    // collision point.
    if (!(g_CameraMode >= 5 && g_CameraMode <= 7 && p->bodyModel)) {
        col.pos = col.collision_position;
        if (!p->tolvdead && p->vv_verta < 0) {
            // Looking down lowers the eye by up to field_29C0: at -60 degrees the cosine is 0.5,
            // so by half of it. A dead player's view is not shifted.
            col.pos.y -= (1.0f - p->vv_cosverta) * p->field_29C0;
        }
    }
    // Walks a copy of the tile pointer from the collision point to the eye, so the tile used for
    // rooms can differ from the one the player stands on. With no tile the floor height falls back
    // to stanHeight.
    StandTile* t = col.current_tile_ptr;
    if (t) {
        walkTilesBetweenPoints_NoCallback(&t, col.collision_position.x, col.collision_position.z, col.pos.x,
                                          col.pos.z);
    }
    col.current_tile_ptr_for_portals = t;
    col.pos3 = {{col.pos.x, t ? stanGetPositionYValue(t, col.pos.x, col.pos.z) : p->stanHeight, col.pos.z}};
    if (p->prop) {
        // The prop takes the collision position and its tile, not the eye's, so the two stay a
        // matching pair.
        p->prop->stan = col.current_tile_ptr;
        p->prop->pos = col.collision_position;
    }
    // Another running sum, settling at ten times the position with the non-PAL gain: x = 500 is
    // held as 5000 and read back as 500. When g_ClockTimer is 0 the smoothed point does not move.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        p->field_3B8 = {{kViewKeep * p->field_3B8.x + col.pos.x, kViewKeep * p->field_3B8.y + col.pos.y,
                         kViewKeep * p->field_3B8.z + col.pos.z}};
    }
    p->field_3C4 = kViewGain * p->field_3B8.x;
    p->field_3C8 = kViewGain * p->field_3B8.y;
    p->field_3CC = kViewGain * p->field_3B8.z;
}

void tolvviewUpdatePlayerCollisionBounds(void) {
    player* p = g_CurrentPlayer;
    const collision434& col = p->field_488;
    const f32 x = col.collision_position.x, z = col.collision_position.z, r = col.collision_radius;
    // Four points on the axes around the player, in order round the outline: for (100, 200) and
    // radius 30 they are (130, 200), (100, 230), (70, 200) and (100, 170). The second coordinate
    // of each is z.
    p->collision_bounds.corner[0] = {{x + r, z}};
    p->collision_bounds.corner[1] = {{x, z + r}};
    p->collision_bounds.corner[2] = {{x - r, z}};
    p->collision_bounds.corner[3] = {{x, z - r}};
}

// Called after a move has been made, with the start position and tile saved before it. Returns 1
// when the player touches or nearly touches an edge, which tells tolvviewUpdatePlayerY to hold the
// height; if the edge can be climbed, the move is undone and made again with part of it turned
// along the step.
s32 tolvviewStepClimb(const coord3d* from, StandTile* fromTile, coord3d* move) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    const f32 r = col.collision_radius;
    const coord3d at = col.collision_position;
    auto count = [&](f32 x, f32 z, f32 radius) {
        // Each count starts from a fresh copy of the current tile, so no test disturbs the
        // player's tile or the next test.
        StandTile* t = col.current_tile_ptr;
        StandTileLocusCallbackRecord rec{};
        stanTileDistanceRelated(&t, x, z, radius, &rec);
        return stanGetLocusCount(&rec);
    };
    // The slightly larger radii detect an edge that is close but not touched. That is not enough
    // to climb, yet it keeps the player from sinking between two climbing steps.
    const s32 c1 = count(from->x, from->z, 1.16f * r);
    const s32 c2 = count(at.x, at.z, 1.01f * r);
    s32 c3 = count(at.x, at.z, 1.0f * r);
    if (c3 == 0) {
        // If the end position touches nothing, the start is tried with a slightly smaller radius,
        // so merely grazing the edge there does not count.
        c3 = count(from->x, from->z, 0.990099f * r);
    }
    if (c3 == 0) {
        return c1 != 0 || c2 != 0;
    }
    StandTile *t1 = nullptr, *t2 = nullptr;
    coord3d c[4] = {};
    stanGetMoveTolvCollisionTiles(&t1, &t2, c);
    const coord3d &e0 = c[0], &e1 = c[1], &top0 = c[2], &top1 = c[3];
    // A step whose top is not above its bottom edge cannot be climbed (the climb divides by it).
    if (top0.y < p->stanHeight || !(top0.y > e0.y)) {
        return 1;
    }
    const f32 ex = e1.x - e0.x, ez = e1.z - e0.z;
    const f32 elen = std::sqrt(ex * ex + ez * ez);
    const f32 len = std::sqrt(move->x * move->x + move->z * move->z);
    // Both lengths are divisors below: an edge with no horizontal length has no normal, and a move
    // without length has nothing to share out.
    if (elen == 0 || len == 0) {
        return 1;
    }
    // Horizontal unit normal of the bottom edge. d0 and d1 are the distances of the start and the
    // end of the move from it, with signs flipped together so that the start side is positive.
    const f32 nx = -ez / elen, nz = ex / elen;
    f32 d0 = nx * (from->x - e0.x) + nz * (from->z - e0.z);
    f32 d1 = nx * (from->x + move->x - e0.x) + nz * (from->z + move->z - e0.z);
    if (d0 < 0) {
        d0 = -d0;
        d1 = -d1;
    }
    f32 f = 0;
    // Share of the move made before the player's circle reaches the edge. With d0 = 50, d1 = 20
    // and r = 30 it is 20 / 30 = 0.667. Requiring d1 < d0 also keeps the divisor above zero; in
    // other cases the whole move goes to the climb.
    if (d0 * d1 > 0 && d1 < d0 && d1 <= r && r <= d0) {
        f = (d0 - r) / (d0 - d1);
    }
    const f32 rest = (1 - f) * len;
    // Four units of movement buy one unit of height: a move of 12 with f = 0.667 leaves 4, so h =
    // 1.
    f32 h = rest / 4;
    if (p->stanHeight + h >= top0.y) {
        // Height is capped at the top, and the movement not needed goes back to the plain move.
        // With 0.5 left to climb, 2 of the 4 units are used and f grows by 2 / 12 to 0.833.
        h = top0.y - p->stanHeight;
        f += (rest - 4 * h) / len;
    }
    const f32 ax = top0.x - e0.x, az = top0.z - e0.z, bx = top1.x - e0.x, bz = top1.z - e0.z;
    // The nearer of the two top corners gives the direction up the step, measured from the first
    // bottom corner.
    const bool firstShorter = ax * ax + az * az <= bx * bx + bz * bz;
    const f32 ux = firstShorter ? ax : bx, uz = firstShorter ? az : bz;
    // Share of the step's full rise gained now; the same share of the horizontal run is added to
    // the move.
    const f32 k = h / (top0.y - e0.y);
    coord3d climb = {{move->x * f + ux * k, 0, move->z * f + uz * k}};
    // The first move is taken back, position and tile together, before the combined one is made;
    // leaving either out would start the second move from the wrong place.
    col.collision_position.x = from->x;
    col.collision_position.z = from->z;
    col.current_tile_ptr = fromTile;
    tolvviewCalcUpdatePlayerCollision(&climb, 1);
    *move = climb;
    return 1;
}

void MoveTolv(s8 stickx, s8 sticky, u16 buttons, u16 oldbuttons) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    const f32 t = ticks();
    // 1
    if (g_tolvviewForceDisarm > 0 && ++g_tolvviewForceDisarm > 3) {
        g_tolvviewForceDisarm = 0;
        p->lock_hand_model[0] = p->lock_hand_model[1] = 0;
        // The body borrowed the hands' buffers: the held items' models are put back.
        currentPlayerUnEquipWeaponWrapper(0, getCurrentPlayerWeaponId(0));
        currentPlayerUnEquipWeaponWrapper(1, getCurrentPlayerWeaponId(1));
    }
    // 2
    currentPlayerSetCameraMode(0);
    tolvviewPlayerTickDamageAndHealth();
    tolvviewPlayerTickExplode();
    tolvviewProcessInput(stickx, sticky, buttons, oldbuttons);
    if (lvlGetControlsLockedFlag()) {
        tolvviewPlayerStopAudioForPause();
    }
    if (p->watch_animation_state) {
        tolvviewWatchAnimationTick();
    }
    // 3
    if (!driving()) {
        // Halved before the shot push is added, so crouching does not weaken the push.
        if (p->crouchpos == CROUCH_SQUAT) {
            p->speedforwards *= 0.5f;
            p->speedsideways *= 0.5f;
        }
        coord3d& s = p->tolvshotspeed;
        if (s.x != 0 || s.z != 0) {
            const f32 st = std::sin(p->vv_theta * kDegToRad), ct = std::cos(p->vv_theta * kDegToRad);
            // Turns the push from world axes into forward and sideways speed. At theta 0 a push of
            // (x, z) adds z forwards and -x sideways, the inverse of the mapping used for the move
            // below.
            p->speedforwards += ct * s.z - s.x * st;
            p->speedsideways += -s.x * ct - st * s.z;
            const f32 len = std::sqrt(s.x * s.x + s.z * s.z);
            for (f32* c : {&s.x, &s.y, &s.z}) {
                // The horizontal length shrinks by t / 15, with direction kept: 0.2 goes to 0.133
                // after one tick. A component that would change sign becomes 0 at its own turn, so
                // the push cannot reverse. The test for x or z above keeps len from being 0.
                const f32 step = t * *c / (15.0f * len);
                *c = (*c > 0) == (*c - step > 0) ? *c - step : 0.0f;
            }
        }
        // 4
        p->vv_theta += p->speedtheta * t * 3.5f;
        while (p->vv_theta >= 360.0f) {
            p->vv_theta -= 360.0f;
        }
        while (p->vv_theta < 0.0f) {
            p->vv_theta += 360.0f;
        }
    }
    // Runs while driving too, and before the lean, animation and gun code that read the sines,
    // cosines and facing vector.
    tolvviewApplyVertaTheta();
    // 5
    const s32 crouch = currentPlayerGetCrouchPos();
    const f32 duck = crouch == CROUCH_SQUAT ? -100.0f : (crouch == CROUCH_HALF ? -60.0f : 0.0f);
    chrobjApplySpeed(&p->ducking_height_offset, duck, &p->field_A4, kDuckAccel, kDuckDecel, kDuckTop);
    // The duck speed is cleared on arrival because the gun pitch below reads it; a leftover value
    // would keep the gun tilted.
    if (p->ducking_height_offset == duck) {
        p->field_A4 = 0;
    }
    s32 onStep = 0;
    if (driving()) {
        // 6, 13: the tank moves instead, and its body follows.
        tolvviewTankDriveTick();
    } else {
        tolvviewTankSoundsIdle();
        // 7
        const coord3d& f3 = col.theta_transform;
        // Lean still to be made: the target offset at right angles to the facing, less what has
        // been applied. At theta 0 an unblocked target of 50 starts with dx = -50, cut to -30,
        // then -20 cut to -12, and the last -8 is under 10 units and is taken whole.
        f32 dx = -p->swaytarget * f3.z - p->swayoffset0;
        f32 dz = p->swaytarget * f3.x - p->swayoffset2;
        if (dx * dx + dz * dz >= 100.0f) {
            dx *= 0.6f;
            dz *= 0.6f;
        }
        // 8
        f32 w = std::fabs(0.8f * p->speedsideways);
        w = std::fabs(p->speedforwards) > w ? std::fabs(p->speedforwards) : w;
        w = std::fabs(0.8f * p->speedtheta) > w ? std::fabs(0.8f * p->speedtheta) : w;
        if (dx * dx + dz * dz >= 0.1f && w < 0.8f) {
            w = 0.8f;
        }
        if (w >= 0.75f) {
            // Full effort of 1 adds 0.25 / 900 per tick and rest takes away 0.75 / 2700, both 1 /
            // 3600, so filling or emptying takes 3600 ticks at those extremes.
            p->tolvbreathing += (w - 0.75f) * t / 900.0f;
        } else {
            p->tolvbreathing -= (0.75f - w) * t / 2700.0f;
        }
        p->tolvbreathing = p->tolvbreathing < 0 ? 0 : (p->tolvbreathing > 1 ? 1 : p->tolvbreathing);
        // 9
        tolvviewMoveAnimationTick(w, p->speedforwards,
                                  p->speedsideways * 0.5f * t * g_TolvMoveAnimationSetup[1].speedMultiplier);
        // 10
        const f32 fx = -p->vv_sintheta, fz = p->vv_costheta;
        const coord3d& s = p->headpos;
        // The animated head offset serves as walking speed: z along the facing, x at right angles
        // to it, both scaled by time. The lean is already a distance and is added unscaled.
        coord3d move = {{(fx * s.z - fz * s.x) * t + dx, 0, (fz * s.z + fx * s.x) * t + dz}};
        if (get_debug_fast_tolv_flag()) {
            move.x += (fx * p->speedforwards - fz * p->speedsideways) * t * 10.0f;
            move.z += (fz * p->speedforwards + fx * p->speedsideways) * t * 10.0f;
        }
        // 11
        const coord3d from = col.collision_position;
        StandTile* fromTile = col.current_tile_ptr;
        // Squared length is taken now because the collision call and tolvviewStepClimb receive the
        // move by pointer and the latter rewrites it.
        const f32 asked = move.x * move.x + move.z * move.z;
        // A player with no floor tile (placed where the stage has none) stays where it is.
        if (fromTile) {
            tolvviewCalcUpdatePlayerCollision(&move, p->swaytarget == 0);
            onStep = tolvviewStepClimb(&from, fromTile, &move);
        }
        const f32 mx = col.collision_position.x - from.x, mz = col.collision_position.z - from.z;
        if (asked > 0) {
            // Credits the lean only with the share of the move that was really made: 5 of 10 units
            // gives 0.5, so a lean of -30 records -15 and the rest is tried again next time. The
            // cap stops an overlong move from recording too much lean.
            const f32 frac = std::sqrt((mx * mx + mz * mz) / asked);
            p->swayoffset0 += dx * (frac > 1 ? 1 : frac);
            p->swayoffset2 += dz * (frac > 1 ? 1 : frac);
        }
        // 12
        f32 turn = p->speedtheta;
        // Only player 0 has the extra gun sway added to the turn.
        if (get_cur_playernum() == 0) {
            turn += portGunSwayTheta(t);
        }
        const f32 breath = p->headanim == 1 ? bheadGetBreathingValue() * 1.2f : 0.0f;
        // Looking and ducking both tilt the gun; a look speed of 0.7 or a duck speed of 5 reaches
        // the limit of 1 by itself.
        f32 pitch = p->speedverta / 0.7f + p->field_A4 / 5.0f;
        pitch = pitch > 1 ? 1 : (pitch < -1 ? -1 : pitch);
        gunSetTolvWeaponSway(breath, w, pitch, turn);
        gunSetOffsetRelated(p->vv_verta360 * kDegToRad);
    }
    // 14
    tolvviewUpdatePlayerY(onStep, 0);
    tolvviewUpdatePlayerCollisionPositionFields();
    tolvviewUpdatePlayerCollisionBounds();
}

void tolvviewGetPropHeightRelatedValues(PropRecord* /*prop*/, rect4f** bounds, s32* count, f32* height,
                                        f32* floor) {
    player* p = g_CurrentPlayer;
    // In single player a dead player still has bounds, but with more players it has none. On a
    // count of 0 the other outputs are not written, so callers must test the count before using
    // them.
    if (p->field_AC != 0 && g_CameraMode != CAMERAMODE_INTRO && (getPlayerCount() == 1 || !p->tolvdead)) {
        *count = 4;
        *bounds = &p->collision_bounds;
        *floor = p->field_70;
        *height = eyeTerms(p) + p->field_70 + 10.0f;
    } else {
        *count = 0;
    }
}

void tolvviewGetCollisionRadius(PropRecord* /*prop*/, f32* radius, f32* height, f32* always30) {
    // The height is measured from 30 above the feet: head terms of 160 give 140, so the span runs
    // from 30 to 170, the same top as the bounds query.
    const player* p = g_CurrentPlayer;
    *radius = p->field_488.collision_radius;
    *height = eyeTerms(p) + 10.0f - 30.0f;
    *always30 = 30.0f;
}

f32 tolvviewGetPlayerStanHeight(s32 playernum) {
    // Indexes the player table directly, so the number must belong to an existing player.
    return g_playerPointers[playernum]->stanHeight;
}

f32 tolvviewGetPlayerDuckingHeightRelated(s32 playernum) {
    return eyeTerms(g_playerPointers[playernum]);
}

void store_TOLVdata_curpos_to_previous(void) {
    // Must run before the step moves the player if the saved point is to be the earlier position.
    g_CurrentPlayer->tolvprevpos = g_CurrentPlayer->field_488.collision_position;
}

coord3d* getCurrentPlayerPrevPos(void) {
    // Points into the present player's own record, so it does not follow a later switch of
    // g_CurrentPlayer.
    return &g_CurrentPlayer->tolvprevpos;
}

namespace {
// What the lookups hand out before any player exists: a point of no consequence.
coord3d s_noPlayerPos;
} // namespace

coord3d* tolvviewGetCurrentPlayersPosition(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        // One shared point, zero at start, is returned to all callers without a player; writing
        // through it would be seen by the others.
        return &s_noPlayerPos;
    }
    // The intro camera has its own position; at other times this is the eye position, not the
    // collision point.
    return g_CameraMode == CAMERAMODE_INTRO ? &p->pos : &p->field_488.pos;
}

coord3d* tolvviewGetCurrentPlayersPosition3(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return &s_noPlayerPos;
    }
    // Outside the intro this is the floor point below the eye, set in
    // tolvviewUpdatePlayerCollisionPositionFields.
    return g_CameraMode == CAMERAMODE_INTRO ? &p->pos2 : &p->field_488.pos3;
}

s32 tolvviewGetCurrentPlayersRoom(void) {
    const player* p = g_CurrentPlayer;
    if (!p) {
        return 0;
    }
    // An intro without a camera tile falls back to the tile under the eye; with no tile at all the
    // room is 0, the same answer as without a player.
    const StandTile* t = g_CameraMode == CAMERAMODE_INTRO && p->cameratile
                             ? p->cameratile
                             : p->field_488.current_tile_ptr_for_portals;
    return t ? t->room : 0;
}
