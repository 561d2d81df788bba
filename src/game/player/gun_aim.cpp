// Aim, crosshair, bullet direction, zoom, sway and noise of the current player's guns.
#include "game/player/gun_aim.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_change.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"
#include "input/input.h"
#include "region.h"

namespace {

// Turns a frame's turn and movement into where the guns point, how they sway and how loud they
// are, all kept in g_CurrentPlayer and its two hands. The turn is smoothed into a crosshair and a
// separately damped aim point; the aim point goes into both hands as a view-space target, while
// shots take their direction from the crosshair. Sway advances the right hand's phase first and
// derives the left hand's from it, and a phase that wraps asks for a new random target. Smoothing
// repeats once per g_ClockTimer tick. A current player has to be set before the calls that touch
// this state.
constexpr f32 kPi = 3.1415927f;
constexpr f32 kAimDistance = 1000.0f;
constexpr f32 kMaxDamp = 0.999f;

// Draws near the top of the 32-bit range round up in f32, so 1.0 itself can come out.
f32 randomFrac(void) {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

// A factor of 1 would divide by zero in the rescale and leave the accumulator growing.
f32 clampDamp(f32 damp) {
    // The negated test also catches NaN, which becomes 0 like a negative factor.
    if (!(damp >= 0.0f)) {
        return 0.0f;
    }
    return std::min(damp, kMaxDamp);
}

bool validHand(s32 hand) {
    return hand == 0 || hand == 1;
}

// Callers read through the result without a null check, so the lookup has to yield a row for
// ITEM_NOTHING too, which stands for an invalid hand.
const WeaponStats* statsOf(s32 item) {
    return get_ptr_item_statistics(item);
}

// One damped screen position: accumulator (x, y), its stored factor, the new factor.
void dampTurn(f32& accX, f32& accY, f32& stored, f32 damp, f32 turnX, f32 turnY) {
    // Output is accumulator * (1 - damp), so a new factor alone would make the position jump.
    // Rescaling keeps the product: from 0.8 to 0.95, k = 0.2 / 0.05 = 4, so an accumulator of 5
    // becomes 20 and both give 1.
    if (damp != stored) {
        const f32 k = (1.0f - stored) / (1.0f - damp);
        accX *= k;
        accY *= k;
        stored = damp;
    }
    // A steady turn settles at turn / (1 - damp), which the caller's (1 - damp) brings back to the
    // turn itself.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        accX = accX * damp + turnX;
        accY = accY * damp + turnY;
    }
}

void setAimPoint(const coord2d& screen) {
    coord3d point;
    transformAndNormalizeByLength2Dto3D(&screen, &point, kAimDistance);
    sub_GAME_7F067AB4(&point);
}

} // namespace

// Both programs decay alike per second: 0.95 over 60 ticks and 0.9403 over 50 ticks each leave
// about 0.046.
f32 gunSwayDamping(void) {
    return g_region.pal ? 0.9403f : 0.95f;
}
// Has to stay 1 minus the damping, or the settled sway would no longer equal its target.
f32 gunSwayScale(void) {
    return g_region.pal ? 0.0597f : 0.050000012f;
}

void caclulate_gun_crosshair_position_rotation(f32 turnX, f32 turnY, f32 crossDamp, f32 aimDamp) {
    player* p = g_CurrentPlayer;
    crossDamp = clampDamp(crossDamp);
    aimDamp = clampDamp(aimDamp);
    const f32 hw = p->c_halfwidth;
    const f32 hh = p->c_halfheight;

    dampTurn(p->crosshair_x_pos, p->crosshair_y_pos, p->guncrossdamp, crossDamp, turnX, turnY);
    // A smoothed turn of 0 is the screen centre and 1 or -1 an edge, before the clamp.
    f32 x = (1.0f - crossDamp) * p->crosshair_x_pos * hw + hw;
    f32 y = (1.0f - crossDamp) * p->crosshair_y_pos * hh + hh;
    // The inner max keeps the upper bound from falling below 3 on a tiny screen, since std::clamp
    // needs ordered bounds.
    x = std::clamp(x, 3.0f, std::max(3.0f, p->c_screenwidth - 4.0f));
    y = std::clamp(y, 3.0f, std::max(3.0f, p->c_screenheight - 4.0f));
    p->crosshair_angle.x = x + p->c_screenleft;
    p->crosshair_angle.y = y + p->c_screentop;

    // Despite their names, these two fields are the aim point's x and y accumulators. Unlike the
    // crosshair, the aim point is not clamped to the screen.
    dampTurn(p->gun_azimuth_angle, p->gun_azimuth_turning, p->gunaimdamp, aimDamp, turnX, turnY);
    p->field_FFC.x = (1.0f - aimDamp) * p->gun_azimuth_angle * hw + hw + p->c_screenleft;
    p->field_FFC.y = (1.0f - aimDamp) * p->gun_azimuth_turning * hh + hh + p->c_screentop;
    setAimPoint(p->field_FFC);
}

void sub_GAME_7F067F58(f32 turnX, f32 turnY, f32 damp) {
    // Taking the larger factor means the aim point is never damped less than the crosshair.
    const f32 lock = statsOf(getCurrentPlayerWeaponId(0))->AimLockSpeed;
    caclulate_gun_crosshair_position_rotation(turnX, turnY, damp, std::max(damp, lock));
}

void sub_GAME_7F067FBC(f32 turnX, f32 turnY) {
    f32 damp = 0.8f;
    // The call gets the addresses of the turn parameters, so it can replace them. With 0.01 the
    // crosshair covers 99% of the way to a new turn in one tick.
    if (portMouseAimOrvGetTurn(&turnX, &turnY)) {
        damp = 0.01f;
    }
    caclulate_gun_crosshair_position_rotation(turnX, turnY, damp,
                                              statsOf(getCurrentPlayerWeaponId(0))->AimLockSpeed);
}

void sub_GAME_7F06802C(void) {
    player* p = g_CurrentPlayer;
    // The stored damping factors can stay as they are, because rescaling a zero accumulator still
    // gives zero.
    p->crosshair_x_pos = p->crosshair_y_pos = 0.0f;
    p->gun_azimuth_angle = p->gun_azimuth_turning = 0.0f;
    p->crosshair_angle.x = p->field_FFC.x = p->c_halfwidth + p->c_screenleft;
    p->crosshair_angle.y = p->field_FFC.y = p->c_halfheight + p->c_screentop;
    setAimPoint(p->field_FFC);
}

void sub_GAME_7F0680D4(coord3d* angles) {
    player* p = g_CurrentPlayer;
    p->field_1010 = *angles;
    matrix_4x4_set_rotation_around_xyz(angles, &p->field_101C);
    // Row 2 of the rotation is the turned z axis. The accumulators are not updated here, so the
    // next damped update places the crosshair from them again.
    coord3d point = {{p->field_101C.m[2][0] * kAimDistance, p->field_101C.m[2][1] * kAimDistance,
                      p->field_101C.m[2][2] * kAimDistance}};
    if (point.z == 0.0f) {
        point.z = -0.001f; // a turn of exactly 90 degrees would project to infinity
    }
    transform3Dto2DCoords(&point, &p->crosshair_angle);
    p->field_FFC = p->crosshair_angle;
    sub_GAME_7F067AB4(&point);
}

void sub_GAME_7F067AB4(coord3d* point) {
    for (hand& h : g_CurrentPlayer->hands) {
        h.field_A38 = point->x + h.field_A34;
        h.field_A3C = point->y;
        h.field_A40 = point->z;
    }
}

void gunSetTracerTarget(coord3d* point) {
    for (hand& h : g_CurrentPlayer->hands) {
        h.item_related = *point;
    }
}

void get_bullet_angle(f32* x, f32* y) {
    *x = g_CurrentPlayer->crosshair_angle.x;
    *y = g_CurrentPlayer->crosshair_angle.y;
}

void sub_GAME_7F068190(coord3d* origin, coord3d* dir) {
    *origin = {{0.0f, 0.0f, 0.0f}};
    transformAndNormalizeByLength2Dto3D(&g_CurrentPlayer->crosshair_angle, dir, 1.0f);
}

void bullet_path_from_screen_center(coord3d* origin, coord3d* dir, s32 hand) {
    player* p = g_CurrentPlayer;
    *origin = {{0.0f, 0.0f, 0.0f}};
    coord2d at = p->crosshair_angle;
    const s32 item = validHand(hand) ? get_item_in_hand_or_watch_menu(hand) : ITEM_NOTHING;
    const WeaponStats* s = statsOf(item);
    const f32 fovy = p->c_perspfovy > 0.0f ? p->c_perspfovy : 60.0f;
    // Spread grows as the view narrows, to offset the magnification: e is twice the Inaccuracy at
    // 60 degrees and eight times at 15.
    f32 e = s->Inaccuracy * 120.0f / fovy;
    if ((s->BitFlags & WEAPONFLAG_FIRST_SHOT_STEADY) && validHand(hand) && p->hands[hand].volley == 1) {
        e *= 0.25f;
    }
    // Four separate draws fix their order, which a single expression would leave to the compiler.
    const f32 r1 = randomFrac(), r2 = randomFrac(), r3 = randomFrac(), r4 = randomFrac();
    const f32 aspect = p->c_perspaspect > 0.0f ? p->c_perspaspect : 4.0f / 3.0f;
    const f32 wide = g_region.pal ? 1.1764706f : 1.3333334f;
    const f32 lines = g_region.pal ? 272.0f : 240.0f;
    // Multiplying two random values crowds shots toward the crosshair. Since wide is 320 / lines,
    // the factor equals width / (aspect * lines), so a matching aspect gives the same pixel spread
    // across as down. At 320x240 and e = 2 a shot strays at most 1 pixel each way.
    at.x += (r1 - 0.5f) * r2 * e * p->c_screenwidth * wide / (aspect * 320.0f);
    at.y += r4 * (r3 - 0.5f) * e * p->c_screenheight / lines;
    transformAndNormalizeByLength2Dto3D(&at, dir, 1.0f);
}

void gunSetAimType(s32 type) {
    g_CurrentPlayer->aimtype = type;
}

f32 get_item_in_hand_zoom(void) {
    const s32 item = get_item_in_hand_or_watch_menu(0);
    if (item == ITEM_SNIPERRIFLE) {
        return g_CurrentPlayer->sniper_zoom;
    }
    if (item == ITEM_CAMERA) {
        return g_CurrentPlayer->camera_zoom;
    }
    return statsOf(item)->Zoom;
}

namespace {

// Null means the item has a fixed zoom, and both zoom calls then do nothing.
f32* zoomValue(void) {
    const s32 item = get_item_in_hand_or_watch_menu(0);
    if (item == ITEM_SNIPERRIFLE) {
        return &g_CurrentPlayer->sniper_zoom;
    }
    if (item == ITEM_CAMERA) {
        return &g_CurrentPlayer->camera_zoom;
    }
    return nullptr;
}

// Raising to the tick count compounds the step: amount 1 over 2 ticks gives 1.1, so zooming in
// takes 60 to about 54.5.
f32 zoomStep(f32 amount) {
    return std::pow(std::sqrt(1.0f + amount * 0.1f), static_cast<f32>(g_ClockTimer));
}

} // namespace

void camera_sniper_zoom_in(f32 amount) {
    if (f32* v = zoomValue()) {
        const f32 s = zoomStep(amount);
        *v = s > 0.0f ? std::max(*v / s, 7.0f) : *v;
    }
}

void camera_sniper_zoom_out(f32 amount) {
    if (f32* v = zoomValue()) {
        *v = std::min(*v * zoomStep(amount), 60.0f);
    }
}

void gunSetTolvWeaponSway(f32 breathing, f32 move, f32 turnY, f32 turnX) {
    player* p = g_CurrentPlayer;
    const f32 damp = gunSwayDamping();
    const f32 scale = gunSwayScale();
    f32 target;
    if (move > 0.8f) {
        target = 1.0f;
    } else if (move > 0.1f) {
        // Eases from 0.2 at a move of 0.1 to 1.0 at 0.8, where the cosine reaches a quarter turn,
        // so it meets the branch above without a step.
        target = (1.0f - std::cos(2.0f * kPi * (move - 0.1f) / 2.8f)) * 0.8f + 0.2f;
    } else {
        target = 0.1f;
    }
    target = std::max({target, breathing * 0.3f, std::fabs(turnY) * 0.5f});
    const f32 speed = std::max(std::fabs(turnY) / 60.0f, breathing);
    for (s32 i = 0; i < g_ClockTimer; i++) {
        p->field_1080 = p->field_1080 * damp + target;
        p->field_107C = p->field_107C * damp + speed;
    }
    p->gunposamplitude = p->field_1080 * scale;

    hand& right = p->hands[0];
    hand& left = p->hands[1];
    right.dampt += p->field_107C * scale * static_cast<f32>(g_ClockTimer);
    const bool advancing = g_ClockTimer > 0 && p->field_107C > 0.0f;
    // A runaway phase (a frame of many ticks) makes at most a ring's worth of new targets.
    for (s32 n = 0; right.dampt >= 1.0f; n++) {
        right.dampt -= 1.0f;
        if (n < 4) {
            bgunCalculateBlend(0);
        }
        // Counted on every wrap, even those that make no target, because the left hand's phase is
        // computed from this count.
        p->syncoffset++;
    }

    if (advancing) {
        for (s32 i = 0; i < g_ClockTimer; i++) {
            if (p->synccount <= 0.0f) {
                p->synccount = 60.0f;
                // A new drift is drawn every 60 ticks and shifts the hands' phase gap by at most
                // 0.1 in that time.
                p->syncchange = (randomFrac() - 0.5f) * 0.2f / 60.0f;
            }
            p->synccount -= 1.0f;
            p->gunsync += p->syncchange;
        }
        p->gunsync = std::clamp(p->gunsync, -0.5f, 0.5f);
        // Keeps the guns from swaying in step: a gap drifting inside 0.1 jumps to the other side,
        // so 0.09 becomes -0.1.
        if (p->gunsync > -0.1f && p->gunsync < 0.1f) {
            p->gunsync = p->gunsync > 0.0f ? -0.1f : 0.1f;
        }
    }

    // The left phase is the right one plus the gap, with syncoffset balancing the wraps. With a
    // gap of 0.1 and the right at 0.95, the left wraps to 0.05 and the offset drops by 1; the
    // right's own wrap adds it back.
    f32 phase = static_cast<f32>(p->syncoffset) + right.dampt + p->gunsync;
    for (s32 n = 0; phase >= 1.0f; n++) {
        phase -= 1.0f;
        if (n < 4) {
            bgunCalculateBlend(1);
        }
        p->syncoffset--;
    }
    // A left hand that trails can come out negative; it waits at 0 until the right catches up.
    left.dampt = std::max(phase, 0.0f);

    for (hand& h : p->hands) {
        h.weapon_theta_displacement = turnX * -1.75f;
        h.weapon_verta_displacement = turnY * -2.0f;
    }
}

void bgunCalculateBlend(s32 handIndex) {
    if (!validHand(handIndex)) {
        return;
    }
    hand& h = g_CurrentPlayer->hands[handIndex];
    const f32 s = statsOf(get_item_in_hand_or_watch_menu(handIndex))->Sway;
    // Writes two slots past the current one, which then advances by one, so the new target is the
    // next slot. From 3 it writes slot 1 and moves to 0.
    const s32 k = (h.curblendpos + 2) & 3;
    f32 r[7];
    for (f32& v : r) {
        v = randomFrac();
    }
    h.blendlook[k] = {{(r[0] - 0.5f) * 0.08f * s, (r[1] - 0.5f) * 0.1f * s, -1.0f}};
    h.blendup[k] = {{(r[2] - 0.5f) * 0.1f * s, 1.0f, (r[3] - 0.5f) * 0.1f * s}};
    h.blendpos[k] = {{1.5f + 0.75f * r[4], (r[5] + 2.0f) * h.blendscale1, (r[6] - 0.5f) * 2.5f}};
    if (h.sideflag < 0) {
        h.blendpos[k].x = -h.blendpos[k].x;
    }
    // The flag cycles 1, 2, -1, -2, so x keeps its side for two targets while blendscale1 flips y
    // at every one.
    if (h.sideflag == -2) {
        h.sideflag = 1;
    } else if (h.sideflag < 0) {
        h.sideflag = -2;
    } else if (h.sideflag == 2) {
        h.sideflag = -1;
    } else {
        h.sideflag = 2;
    }
    h.blendscale1 = -h.blendscale1;
    h.curblendpos = (h.curblendpos + 1) & 3;
}

void gunSetOffsetRelated(f32 angle) {
    for (hand& h : g_CurrentPlayer->hands) {
        // Zero when level and the same looking up or down: 60 degrees gives 2.5, 90 gives 5.
        h.gunofs2_z = (1.0f - std::cos(angle)) * 5.0f;
    }
}

f32 get_value_if_watch_is_on_hand_or_not(s32 hand) {
    const s32 item = validHand(hand) ? get_item_in_hand_or_watch_menu(hand) : ITEM_NOTHING;
    return (item == ITEM_WATCHLASER || item == ITEM_TRIGGER) ? 0.08726647f : 0.17453294f;
}

void sub_GAME_7F05E6B4(s32 handIndex, s32 aiming) {
    if (!validHand(handIndex)) {
        return;
    }
    hand& h = g_CurrentPlayer->hands[handIndex];
    const f32 ticks = static_cast<f32>(g_ClockTimer);
    if (aiming) {
        // Rises about 1.67 degrees a tick, so the 10-degree tilt takes 6 ticks; falling at 1
        // degree a tick takes 10.
        h.field_A84 =
            std::min(h.field_A84 + 0.029088823f * ticks, get_value_if_watch_is_on_hand_or_not(handIndex));
    } else {
        h.field_A84 = std::max(h.field_A84 - 0.017453294f * ticks, 0.0f);
    }
}

void gunTickNoise(void) {
    player* p = g_CurrentPlayer;
    const f32 ticks = static_cast<f32>(g_ClockTimer);
    for (s32 i = 0; i < 2; i++) {
        hand& h = p->hands[i];
        const WeaponStats* s = statsOf(get_item_in_hand_or_watch_menu(i));
        // Added once per call, not per tick, and before the decay, so a shot already fades a
        // little in its own frame.
        if (h.weapon_firing_status) {
            h.noise = std::min(h.noise + s->NoiseIncreasePerShot, s->LoudnessMax);
        }
        // A decay time of 0 would divide by zero: such a row falls to its floor at once.
        const f32 scaled = s->NoiseDecayScaledTime > 0.0f
                               ? (h.noise - s->LoudnessMin) * ticks / (s->NoiseDecayScaledTime * 60.0f)
                               : h.noise;
        const f32 linear = s->NoiseDecayLinearTime > 0.0f
                               ? s->NoiseIncreasePerShot * ticks / (s->NoiseDecayLinearTime * 60.0f)
                               : h.noise;
        // The faster decay wins: the scaled one while noise is far above the floor, the linear one
        // near it, where the scaled one would only creep closer.
        h.noise = std::max(h.noise - std::max(scaled, linear), s->LoudnessMin);
    }
}

f32 getCurrentPlayerNoise(s32 hand) {
    return validHand(hand) ? g_CurrentPlayer->hands[hand].noise : 0.0f;
}
