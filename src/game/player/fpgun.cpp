// The first-person guns' placement, drawn flag, slide travel and firing hand-off.
#include "game/player/fpgun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/random.h"
#include "game/math/matrix.h"
#include "game/math/spline.h"
#include "game/menu/game_settings.h"
#include "game/model/modelfile.h"
#include "game/player/beam.h"
#include "game/player/casings.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvinv.h"
#include "game/player/weapon_change.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {

// Places the current player's two guns for the frame and passes a shot on. gunUpdateAndFire
// combines the item's statistics, sway, recoil, crosshair and aim point into a position and a
// rotation, and stores them in the hand as camera-space and world-space matrices with a drawn
// flag. The slide travel, the model build and the hand-off follow in that order and share the same
// hand record. Sway damping, side shift and slide advance by g_ClockTimer, so they stand still on
// a frame of zero ticks.
constexpr f32 kSideShift = 2.0f;
// Covers the whole shift in 240 ticks.
constexpr f32 kSideShiftPerTick = 2.0f / 240.0f;
constexpr f32 kJitter = 0.3f;
constexpr s32 kSniperModel = ITEM_SNIPERRIFLE;

// Console-tuned item poses (radians), the same in both programs.
coord3d D_80035C70 = {{6.253632f, 6.259289f, 0.204238f}};
coord3d D_80035C7C = {{0.25045f, 0.904823f, 0.28717f}};
coord3d D_80035C88 = {{1.715736f, 0.374609f, 0.921937f}};

f32 randomFrac(void) {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

// Stops exactly at the target: 1.9 towards 2 by 0.3 gives 2. The step must not be negative.
f32 approach(f32 v, f32 target, f32 step) {
    return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

bool validHand(s32 hi) {
    return hi == 0 || hi == 1;
}

bool dvmOn(void) {
    // The environment is read at the first call and the answer kept, so a later change has no
    // effect. An empty value counts as off.
    static const int on = [] {
        const char* v = std::getenv("QF_DVM");
        return v && *v ? 1 : 0;
    }();
    return on != 0;
}

// Once a second of game time per hand, for the trace.
s32 s_dvmLast[4][2];

bool dvmDue(s32 hi) {
    const s32 pn = std::clamp(get_cur_playernum(), 0, 3);
    const s32 second = g_region.pal ? 50 : 60;
    // A stored 0 means nothing has been traced yet. A timer below the stored value means the clock
    // went back, and the trace is due at once.
    if (s_dvmLast[pn][hi] != 0 && g_GlobalTimer - s_dvmLast[pn][hi] < second &&
        g_GlobalTimer >= s_dvmLast[pn][hi]) {
        return false;
    }
    // Time 0 is stored as 1 so that it does not read as never traced.
    s_dvmLast[pn][hi] = g_GlobalTimer == 0 ? 1 : g_GlobalTimer;
    return true;
}

void sampleSway(hand& h, const player* p, coord3d& pos, coord3d& look, coord3d& up) {
    // The four blend keys form a ring: with curblendpos at 3, the spline gets keys 3, 0, 1 and 2.
    const s32 i0 = h.curblendpos & 3, i1 = (i0 + 1) & 3, i2 = (i0 + 2) & 3, i3 = (i0 + 3) & 3;
    const f32 t = std::clamp(h.dampt, 0.0f, 1.0f);
    coord3dCatmullRomInterp(&h.blendpos[i0], &h.blendpos[i1], &h.blendpos[i2], &h.blendpos[i3], t, &pos);
    coord3dCatmullRomInterp(&h.blendlook[i0], &h.blendlook[i1], &h.blendlook[i2], &h.blendlook[i3], t, &look);
    coord3dCatmullRomInterp(&h.blendup[i0], &h.blendup[i1], &h.blendup[i2], &h.blendup[i3], t, &up);
    // Look is scaled in z alone and position in x and y alone, so the amplitude changes the angle
    // of the look vector and not just its length.
    look.z *= p->gunposamplitude;
    pos.x *= p->gunposamplitude;
    pos.y *= p->gunposamplitude;
    // The side shift joins here, before the damping, so it is smoothed and scaled along with the
    // sway.
    pos.x += h.weapon_theta_displacement + h.field_A34;
    pos.y += h.weapon_verta_displacement;
}

void dampSway(hand& h, const coord3d& pos, const coord3d& look, const coord3d& up) {
    const f32 d = gunSwayDamping();
    // One step per tick keeps the smoothing independent of the frame rate. A steady input v builds
    // up to v / (1 - d), ten times v for d = 0.9, which is why the caller multiplies the sums by
    // gunSwayScale.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        h.sway_pos_x = h.sway_pos_x * d + pos.x;
        h.sway_pos_y = h.sway_pos_y * d + pos.y;
        h.sway_pos_z = h.sway_pos_z * d + pos.z;
        h.sway_look_x = h.sway_look_x * d + look.x;
        h.sway_look_y = h.sway_look_y * d + look.y;
        h.sway_look_z = h.sway_look_z * d + look.z;
        h.sway_up_x = h.sway_up_x * d + up.x;
        h.sway_up_y = h.sway_up_y * d + up.y;
        h.sway_up_z = h.sway_up_z * d + up.z;
    }
}

bool rocketLowered(void) {
    const s32 screen = cur_player_get_screen_setting();
    // An aspect of 16:9, about 1.78, passes the 1.55 limit, while 4:3, about 1.33, needs one of
    // the screen settings.
    return portNativeAspect() >= 1.55f || screen == 1 || screen == 2 || get_screen_ratio() == 1;
}

// The hand's item draws no model this frame.
bool hidden(s32 hi, const hand& h, s32 item, const WeaponStats* s) {
    const ModelFileHeader* line = get_ptr_weapon_model_header_line(item);
    if (!line || !itemHeaderPresent(line)) {
        return true;
    }
    if (!(s->BitFlags & WEAPONFLAG_SHOWS_MODEL) || (s->BitFlags & WEAPONFLAG_NEVER_SHOWN)) {
        return true;
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_SWAP ||
        h.weapon_action_state == GUN_ANIM_STATE_SWITCH_HOLD) {
        return true;
    }
    // A zero from Gun_hand_without_item hides the model, whatever its name suggests.
    if (!Gun_hand_without_item(hi) || get_itemtype_in_hand(hi) < 0) {
        return true;
    }
    // This is the header held for the hand, not the item's table line tested above;
    // fpgunBuildModel builds from it and needs its root node.
    const ModelFileHeader* copy = get_ptr_itemheader_in_hand(hi);
    if (!copy || !copy->RootNode) {
        return true;
    }
    return h.weapon_ammo_in_magazine <= 0 && (s->BitFlags & WEAPONFLAG_HIDE_WHEN_EMPTY);
}

// The item number picks the steps a shot needs, and an item in none of the branches does nothing.
// The attached rocket is updated before the firing test because it has to follow the launcher on
// frames without a shot too.
void handOff(s32 hi, hand& h, s32 item) {
    if (item == ITEM_ROCKETLAUNCH) {
        gunUpdateAttachedRocket(hi);
    }
    if (!h.weapon_firing_status) {
        return;
    }
    if ((item >= 4 && item <= 14) || (item >= 17 && item <= 21)) {
        gunCreateBeamForHand(hi);
        // The beam is made before field_8A0 goes up here, but after it for items 22 and 23, so
        // merging the two branches would change the order.
        h.field_8A0++;
        sub_GAME_7F068508(hi, g_CurrentPlayer->stanHeight);
    } else if (item == 22 || item == 23) {
        h.field_8A0++;
        gunCreateBeamForHand(hi);
        sub_GAME_7F068508(hi, g_CurrentPlayer->stanHeight);
    } else if ((item >= 0 && item <= 3) || item == 15 || item == 16) {
        sub_GAME_7F068508(hi, g_CurrentPlayer->stanHeight);
        if (item == ITEM_THROWKNIFE) {
            generate_player_thrown_knife(hi);
        }
    } else if (item == ITEM_ROCKETLAUNCH) {
        sub_GAME_7F068508(hi, g_CurrentPlayer->stanHeight);
        gunFireTankShell(hi);
    } else if (item == ITEM_GRENADELAUNCH) {
        sub_GAME_7F068508(hi, g_CurrentPlayer->stanHeight);
        gunSpawnGLGrenade(hi);
    } else if (item == ITEM_GRENADE) {
        generate_player_thrown_grenade(hi);
    } else if ((item >= 27 && item <= 29) || item == 33 || item == 34 || item == 47 || item == 48 ||
               item == 61) {
        generate_player_thrown_object(hi);
    } else if (item == ITEM_FLAREPISTOL || item == ITEM_PITONGUN) {
        gunSpawnGLGrenade(hi);
    }
}

void dvmPlacement(s32 hi, const hand& h, s32 item, const WeaponStats* s) {
    const player* p = g_CurrentPlayer;
    const ModelFileHeader* line = get_ptr_weapon_model_header_line(item);
    std::fprintf(
        stderr,
        "[DVM] hand=%d item=%d 87F=%d | hdrLine=%d showFP=%d hideHand=%d actState=%d ittype=%d ammo=%d | "
        "gunHwoi=%d inv=%d hitem=%d f2A44=%d\n",
        hi, item, h.field_87F, line && itemHeaderPresent(line) ? 1 : 0,
        (s->BitFlags & WEAPONFLAG_SHOWS_MODEL) ? 1 : 0, p->hand_invisible[hi], h.weapon_action_state,
        get_itemtype_in_hand(hi), h.weapon_ammo_in_magazine, Gun_hand_without_item(hi),
        tolvinvHasInvItem(item), static_cast<s32>(p->hand_item[hi]), static_cast<s32>(p->field_2A44[hi]));
    const ModelFileHeader* hdr = get_ptr_itemheader_in_hand(hi);
    // A missing header prints as null pointers and zero counts.
    std::fprintf(stderr,
                 "[DVM]   hdr=%p RootNode=%p Skeleton=%p Switches=%p numMtx=%d numRec=%d (pool=192 words)\n",
                 static_cast<const void*>(hdr), hdr ? static_cast<const void*>(hdr->RootNode) : nullptr,
                 hdr ? static_cast<const void*>(hdr->Skeleton) : nullptr,
                 hdr ? static_cast<const void*>(hdr->Switches) : nullptr, hdr ? hdr->numMatrices : 0,
                 hdr ? hdr->numRecords : 0);
}

} // namespace

// gunUpdateAndFire multiplies these by the ducking offset over -100. An offset of -50 with the
// default factors adds 2.5 to y and 7.5 to z.
void fpgunCrouchFactors(s32 item, f32* y, f32* z) {
    if (item == ITEM_TASER) {
        *y = 2.5f, *z = 7.5f;
    } else if (item == ITEM_WATCHLASER || item == ITEM_ROCKETLAUNCH || item == ITEM_TRIGGER) {
        *y = 1.0f, *z = 3.0f;
    } else {
        *y = 5.0f, *z = 15.0f;
    }
}

void gunUpdateAndFireBothHands(void) {
    gunUpdateAndFire(0);
    gunUpdateAndFire(1);
}

// Expects one call per hand and frame: a second would apply the same ticks to the sway and slide
// again and hand off the same shot twice.
void gunUpdateAndFire(s32 hi) {
    player* p = g_CurrentPlayer;
    if (!p || !validHand(hi)) {
        return;
    }
    hand& h = p->hands[hi];
    const s32 item = get_item_in_hand_or_watch_menu(hi);
    const WeaponStats* s = get_ptr_item_statistics(item);
    // A negative tick count becomes 0, as approach would otherwise step away from its target.
    const f32 ticks = static_cast<f32>(std::max(g_ClockTimer, 0));

    // 1. Side shift while the other hand shows a gun.
    const WeaponStats* other = get_ptr_item_statistics(get_item_in_hand_or_watch_menu(1 - hi));
    const f32 shiftTarget =
        (other->BitFlags & WEAPONFLAG_SHOWS_MODEL) ? (hi == 0 ? kSideShift : -kSideShift) : 0.0f;
    h.field_A34 = approach(h.field_A34, shiftTarget, kSideShiftPerTick * ticks);

    // 2, 3. Sway sample and damping.
    coord3d swayPos, swayLook, swayUp;
    sampleSway(h, p, swayPos, swayLook, swayUp);
    dampSway(h, swayPos, swayLook, swayUp);
    const f32 k = gunSwayScale();
    const coord3d dPos = {{h.sway_pos_x * k, h.sway_pos_y * k, h.sway_pos_z * k}};
    coord3d dLook = {{h.sway_look_x * k, h.sway_look_y * k, h.sway_look_z * k}};
    coord3d dUp = {{h.sway_up_x * k, h.sway_up_y * k, h.sway_up_z * k}};

    // 4. Position.
    f32 cy, cz;
    fpgunCrouchFactors(item, &cy, &cz);
    coord3d pos;
    // The offset is mirrored for hand 1, so equal values move the two guns in opposite directions.
    pos.x = gunSetHorizontalOffset(hi) + dPos.x + (hi == 0 ? h.gunofs2_x : -h.gunofs2_x);
    pos.y = s->PosY + dPos.y + h.gunofs2_y + p->ducking_height_offset * cy / -100.0f;
    pos.z = s->PosZ + dPos.z + h.gunofs2_z + p->ducking_height_offset * cz / -100.0f;
    if (item == ITEM_ROCKETLAUNCH && rocketLowered()) {
        pos.y -= 3.0f;
    }

    // 5. Firing jitter.
    if (h.weapon_firing_status && (s->BitFlags & WEAPONFLAG_JITTER_YZ)) {
        // Each draw lands between -1 and 1, which moves the gun by up to 0.3 either way.
        pos.y += (randomFrac() * 2.0f - 1.0f) * kJitter;
        pos.z += (randomFrac() * 2.0f - 1.0f) * kJitter;
        // The x flag counts only together with the y and z flag.
        if (s->BitFlags & WEAPONFLAG_JITTER_X) {
            pos.x += (randomFrac() * 2.0f - 1.0f) * kJitter;
        }
    }

    // 6. Crosshair follow.
    if (p->c_halfwidth > 0.0f && p->c_halfheight > 0.0f) {
        const f32 dx = p->crosshair_angle.x - p->c_screenleft - p->c_halfwidth;
        const f32 dy = p->crosshair_angle.y - p->c_screentop - p->c_halfheight;
        // A crosshair at the view's right edge has dx equal to the half width, which moves the gun
        // by the full PlayZ.
        pos.x += dx * s->PlayZ / p->c_halfwidth;
        // Screen y grows downwards and view y upwards, hence the subtraction. PlayY is the reach
        // below the centre and PlayX the reach above it.
        pos.y -= dy * (dy > 0.0f ? s->PlayY : s->PlayX) / p->c_halfheight;
    }

    // 7. Item rotations.
    Mtxf rot;
    matrix_4x4_set_identity(&rot);
    if (item == ITEM_WATCHLASER || item == ITEM_TRIGGER) {
        matrix_4x4_set_rotation_around_xyz(&D_80035C70, &rot);
    } else if (item == ITEM_TASER) {
        matrix_4x4_set_rotation_around_xyz(&D_80035C7C, &rot);
    } else if (item == ITEM_FIST && p->cur_item_weapon_getname == kSniperModel) {
        matrix_4x4_set_rotation_around_xyz(&D_80035C88, &rot);
        pos.x += -2.5f;
        pos.y += 27.8f;
        pos.z += 2.0f;
    }

    // 8. Keyframe or recoil transform; an armed keyframe editor poses the right hand first.
    if (hi == 0) {
        // Must come before field_92C is read, so that a pose it sets counts in this frame.
        sub_GAME_7F05C614(0);
    }
    if (h.field_92C) {
        pos.x += h.field_8EC.m[3][0];
        pos.y += h.field_8EC.m[3][1];
        pos.z += h.field_8EC.m[3][2];
        // The translation has already gone into pos, so it is cleared from a copy; left in, it
        // would also end up in rot. The hand's own matrix stays intact.
        Mtxf turn = h.field_8EC;
        turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
        matrix_4x4_multiply_in_place(&turn, &rot);
    }

    // 9. Sway basis, then the turn toward the aim point.
    Mtxf basis;
    if (dLook.x == 0.0f && dLook.y == 0.0f && dLook.z == 0.0f) {
        dLook.z = -1.0f; // nothing sampled yet: straight ahead
    }
    if (dUp.x == 0.0f && dUp.y == 0.0f && dUp.z == 0.0f) {
        dUp.y = 1.0f;
    }
    matrix_4x4_set_basis_and_position(&basis, 0.0f, 0.0f, 0.0f, dLook.x, dLook.y, dLook.z, dUp.x, dUp.y,
                                      dUp.z);
    // Each product stays in rot, so the turns apply in the order item pose, keyframe, sway, aim.
    // Rotations do not commute, and swapping two steps would change the pose.
    matrix_4x4_multiply_in_place(&basis, &rot);
    Mtxf aim;
    // The direction runs from the gun's final position, so changes to pos belong above this line.
    f32 ax = h.field_A38 - pos.x, ay = h.field_A3C - pos.y, az = h.field_A40 - pos.z;
    // The negated comparison is also true for NaN, and isfinite catches infinities.
    if (!(ax * ax + ay * ay + az * az > 1e-6f) || !std::isfinite(ax + ay + az)) {
        ax = 0.0f, ay = 0.0f, az = -1.0f; // no aim point yet
    }
    matrix_4x4_set_basis_and_position(&aim, 0.0f, 0.0f, 0.0f, ax, ay, az, 0.0f, 1.0f, 0.0f);
    matrix_4x4_multiply_in_place(&aim, &rot);

    // 10. The camera- and world-space matrices.
    h.gunmtx_camspace = rot;
    matrix_4x4_set_position(&pos, &h.gunmtx_camspace);
    // Last frame's world matrix is saved before the new one overwrites it.
    h.throw_item_pos_related_prev = h.throw_item_pos_related;
    if (Mtxf* viewToWorld = currentPlayerGetViewToWorldMtxf()) {
        matrix_4x4_multiply(viewToWorld, &h.gunmtx_camspace, &h.throw_item_pos_related);
    } else {
        h.throw_item_pos_related = h.gunmtx_camspace;
    }

    // 11. Drawn flag.
    h.field_87F = hidden(hi, h, item, s) ? 0 : 1;
    // The gun's origin stands in for the muzzle position. fpgunBuildModel replaces this and
    // field_B64 when the model has a flash part, so both must be set before it runs.
    h.field_B58 = {{h.throw_item_pos_related.m[3][0], h.throw_item_pos_related.m[3][1],
                    h.throw_item_pos_related.m[3][2]}};
    h.field_B64 = pos.z;

    // The trace shows the flag as it is before the build, which may still clear it.
    if (dvmOn() && dvmDue(hi)) {
        dvmPlacement(hi, h, item, s);
    }

    // The slide's travel first, so the build moves the slide by this frame's.
    sub_GAME_7F05E83C(hi);
    fpgunBuildModel(hi);
    handOff(hi, h, item);
}

// While field_A8C is set, the slide goes back a quarter of the travel per tick, then returns by a
// sixth per tick. With a travel of 12 it passes 3, 6, 9 and 12, then 10, 8 and so on to 0. An
// empty magazine stops the return, so the slide stays back.
void sub_GAME_7F05E83C(s32 hi) {
    player* p = g_CurrentPlayer;
    if (!p || !validHand(hi)) {
        return;
    }
    hand& h = p->hands[hi];
    const f32 back = get_ptr_item_statistics(get_item_in_hand_or_watch_menu(hi))->BoltRecoilBack;
    for (s32 i = 0; i < g_ClockTimer; i++) {
        if (h.field_A8C) {
            h.field_A88 += back * 0.25f;
            if (h.field_A88 >= back) {
                h.field_A88 = back;
                h.field_A8C = 0;
            }
        } else if (h.weapon_ammo_in_magazine > 0) {
            h.field_A88 = std::max(h.field_A88 - back / 6.0f, 0.0f);
        }
    }
}
