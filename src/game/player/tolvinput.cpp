// The controller read into the current player's movement and view speeds.
#include "game/player/tolvinput.h"

#include <cmath>

#include "core/joy.h"
#include "core/vi.h"
#include "game/chr/chrai.h"
#include "game/menu/frontend.h"
#include "game/menu/frontend_services.h"
#include "game/menu/game_settings.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_hud.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvtank.h"
#include "game/player/tolvview.h"
#include "game/player/tolvwatch.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "game/player/tolv.h"
#include "game/player/tolvinv.h"
#include "input/input.h"
#include "region.h"
#include "video/video.h"

namespace {

constexpr bool kPal = kRegion.pal;
// Compared with speedmaxtime60, which grows by g_ClockTimer ticks: 180 ticks are three seconds at
// 60 per second, and 150 are the same three seconds at PAL's 50.
constexpr s32 kSprintTicks = kPal ? 150 : 180;
constexpr f32 kFreeAimLimit = kPal ? 0.8344f : 0.86f;
constexpr f32 kCentreTarget = -4.0f;
// Keep and gain must add up to 1, or the filter in tankYaw would settle above or below its input.
// The PAL factor is the other one raised to 6/5 (0.92 to the power 1.2 is about 0.9048), so the
// hull answers equally fast in real time at 50 ticks a second.
constexpr f32 kTankTurnKeep = kPal ? 0.9048f : 0.92f;
constexpr f32 kTankTurnGain = kPal ? 0.0952f : 0.08f;
constexpr f32 kDegToRad = 3.14159265358979f / 180.0f;

// Set by tolvviewProcessInput and cleared on each call to it, so a request lasts from one call to
// the next.
s32 s_activate = 0;

f32 clamp1(f32 v) {
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

f32 sq(f32 v) {
    return v * v;
}

// The analog speed of a dead-zoned stick value: squared, signed, scaled by the field of view.
f32 analog(s32 dz) {
    const f32 v = clamp1(static_cast<f32>(dz) / 70.0f);
    return viGetFovY() / 60.0f * (v < 0 ? -sq(v) : sq(v));
}

// A digital amount from a raw stick value beyond the aim-mode threshold of 60.
f32 aimAmount(s32 raw) {
    const f32 a = (static_cast<f32>(std::abs(raw)) - 60.0f) / 10.0f;
    return a > 1.0f ? 1.0f : a;
}

// Moves a view speed towards the target for a digital amount. sub_GAME_7F080228 flips the sign, so
// a positive value drives the speed negative. At a field of view of 60 a full press builds from 0
// to -0.7 at 0.0125 a tick, in 56 ticks, while a speed of the opposite sign is first braked at
// 0.05 a tick.
void ramp(f32* speed, f32 value) {
    const f32 a = viGetFovY() / 60.0f;
    const f32 t = g_GlobalTimerDelta;
    f32 s = *speed;
    if (value > 0) {
        const f32 target = sub_GAME_7F080228(value);
        const f32 step = (s > 0 ? 0.05f : 0.0125f) * a * t;
        // The test also catches a speed already past the target: at -0.7 with a new target of
        // -0.35 it jumps straight to -0.35 instead of easing back.
        s = s - step < target ? target : s - step;
    } else if (value < 0) {
        const f32 target = sub_GAME_7F080228(value);
        const f32 step = (s < 0 ? 0.05f : 0.0125f) * a * t;
        s = s + step > target ? target : s + step;
    } else {
        // Without input the speed decays at the faster rate and stops exactly at 0, so it can't
        // swing back and forth around it.
        const f32 step = 0.05f * a * t;
        if (s > 0) {
            s = s - step < 0 ? 0 : s - step;
        } else if (s < 0) {
            s = s + step > 0 ? 0 : s + step;
        }
    }
    *speed = s;
}

// What a frame's controls ask for.
struct Request {
    bool act = false;
    s32 forwardStick = 0, lookStick = 0, turnStick = 0, strafeStick = 0; // dead-zoned
    bool forwardBtn = false, backBtn = false, strafeL = false, strafeR = false;
    f32 lookUp = 0, lookDown = 0, turnL = 0, turnR = 0;
    f32 zoomIn = 0, zoomOut = 0;
    bool crouch = false, stand = false, leanL = false, leanR = false;
    bool nextWeapon = false, prevWeapon = false, use = false, detonate = false, fire = false;
    bool aim = false;
    s32 rawx = 0, rawy = 0;
    // Driving the tank: turret amounts, or the stick x steering the turret.
    f32 turretL = 0, turretR = 0;
    bool turretStickOn = false;
    s32 turretStick = 0;
};

bool inTank() {
    return g_PlayerIsInTank == 1;
}

// In the tank the left and right pairs (or, in aim mode without them, the aim-mode turn
// amounts) aim the turret; in styles 1 and 3 the stick x does and the pairs turn the hull.
// With the tank shells in aim mode the stick x aims the turret and the hull does not turn.
void tankControls(s32 style, u16 b, s32 dzx, Request& r) {
    const bool left = (b & kBtnLeft) != 0, right = (b & kBtnRight) != 0;
    if (!r.aim) {
        // The left and right pairs turn the turret or the hull here, so they must not count as
        // strafing as well.
        r.strafeL = r.strafeR = false;
        if (style == 0 || style == 2) {
            r.turretL = left ? 1.0f : 0.0f;
            r.turretR = right ? 1.0f : 0.0f;
        } else if (style == 1 || style == 3) {
            r.turretStickOn = true;
            r.turretStick = dzx;
            r.turnStick = 0;
            r.turnL = left ? 1.0f : 0.0f;
            r.turnR = right ? 1.0f : 0.0f;
        }
        return;
    }
    r.leanL = r.leanR = false;
    if (getCurrentPlayerWeaponId(0) == ITEM_TANKSHELLS) {
        r.turretStickOn = true;
        r.turretStick = dzx;
        r.turnL = r.turnR = 0;
        r.turnStick = 0;
    } else if (style <= 3 && (left || right)) {
        r.turretL = left ? 1.0f : 0.0f;
        r.turretR = right ? 1.0f : 0.0f;
    } else {
        // The turn amounts are moved, not copied; left in place they would turn the hull together
        // with the turret.
        r.turretL = r.turnL;
        r.turretR = r.turnR;
        r.turnL = r.turnR = 0;
    }
}

// True when some button of the mask is down now and none of them was down before. With a mask of
// several buttons, pressing a second one while the first is held is therefore no new press.
bool pressed(u16 now, u16 old, u16 mask) {
    return (now & mask) && !(old & mask);
}

// Decides whether this frame's controls count, and also opens the watch menu in a solo game, so it
// is meant to be called once per frame. The watch is handled first because it may change the
// animation state tested afterwards.
bool mayAct(player* p, u16 buttons, u16 oldbuttons) {
    const bool solo = getPlayerCount() == 1;
    if (solo && g_tolvviewForceDisarm <= 0 &&
        (pressed(buttons, oldbuttons, kBtnStart) ||
         (p->watch_animation_state == 5 && p->open_close_solo_watch_menu))) {
        trigger_solo_watch_menu(0);
        if (p->watch_animation_state != 0 || p->tolvdead) {
            return false;
        }
    }
    // The last call lets the player act when it returns nonzero, the reverse of what its name
    // suggests.
    return !p->tolvdead && p->watch_animation_state == 0 && !lvlGetControlsLockedFlag() &&
           disablePlayerActionsWhenPausedOrInMpMenu() != 0;
}

void oneController(player* p, s32 style, u16 b, u16 ob, s32 dzx, s32 dzy, Request& r) {
    // Styles 0 and 1 aim with the shoulders, fire with Z and use A as the modifier; styles 2 and 3
    // aim with Z, fire with A and use the shoulders as the modifier. The code below works on these
    // three roles, not on the buttons.
    const u16 aimMask = style < 2 ? kBtnShoulders : kBtnZ;
    const u16 modMask = style < 2 ? kBtnA : kBtnShoulders;
    const u16 fireMask = style < 2 ? kBtnZ : kBtnA;
    const bool inverted = get_cur_player_look_vertical_inverted() != 0;
    const u16 upMask = inverted ? kBtnDown : kBtnUp, downMask = inverted ? kBtnUp : kBtnDown;
    // Setting 0 means aim while held; otherwise each new press toggles the mode, which then stays
    // in the player between frames.
    if (cur_player_get_aim_control() == 0) {
        p->insightaimmode = (b & aimMask) ? 1 : 0;
    } else if (pressed(b, ob, aimMask)) {
        p->insightaimmode = !p->insightaimmode;
    }
    r.aim = p->insightaimmode != 0;
    if (!r.aim) {
        r.turnStick = dzx;
        // Styles 0 and 2 move with the stick's y and look with the up and down buttons; 1 and 3
        // swap the two.
        if (style == 0 || style == 2) {
            r.forwardStick = dzy;
            r.lookUp = (b & upMask) ? 1.0f : 0.0f;
            r.lookDown = (b & downMask) ? 1.0f : 0.0f;
        } else {
            r.lookStick = inverted ? -dzy : dzy;
            r.forwardBtn = (b & kBtnUp) != 0;
            r.backBtn = (b & kBtnDown) != 0;
        }
        r.strafeL = (b & kBtnLeft) != 0;
        r.strafeR = (b & kBtnRight) != 0;
    } else {
        const s32 ry = inverted ? -r.rawy : r.rawy;
        r.lookUp = ry > 60 ? aimAmount(ry) : 0.0f;
        r.lookDown = ry < -60 ? aimAmount(ry) : 0.0f;
        r.turnL = r.rawx < -60 ? aimAmount(r.rawx) : 0.0f;
        r.turnR = r.rawx > 60 ? aimAmount(r.rawx) : 0.0f;
        r.leanL = (b & kBtnLeft) != 0;
        r.leanR = (b & kBtnRight) != 0;
        if (tolvwalkItemCheckBitflags(getCurrentPlayerWeaponId(0), 0x8000)) {
            r.zoomIn = (b & kBtnUp) ? 1.0f : 0.0f;
            r.zoomOut = (b & kBtnDown) ? 1.0f : 0.0f;
        } else {
            r.crouch = (b & kBtnDown) != 0;
            r.stand = (b & kBtnUp) != kBtnUp;
        }
    }
    // Fire pressed while the modifier is held steps back, and the modifier pressed without fire
    // steps forward. The two conditions exclude each other, and holding the modifier blocks the
    // shot that stepping back would otherwise let off.
    r.prevWeapon = (b & modMask) && pressed(b, ob, fireMask);
    r.nextWeapon = pressed(b, ob, modMask) && !(b & fireMask);
    r.fire = (b & fireMask) && !(b & modMask);
    r.use = pressed(b, ob, kBtnB);
    // Modifier and B count in either order, as long as the second is newly pressed while the first
    // is held. B pressed second also raises use, which tolvviewProcessInput drops again when it
    // detonates.
    r.detonate = ((b & modMask) && pressed(b, ob, kBtnB)) || ((b & kBtnB) && pressed(b, ob, modMask));
}

void twoControllers(player* p, s32 style, u16 b, u16 ob, s32 dzx, s32 dzy, Request& r) {
    // The second pads follow those of all the players: with two players, player 0 reads pad 2 as
    // the second and player 1 reads pad 3.
    const s8 pad2 = static_cast<s8>(get_cur_playernum() + getPlayerCount());
    const u16 b2 = joyGetButtons(pad2, 0xFFFF);
    // The caller supplies last frame's buttons for the first pad only, so those of the second are
    // kept in the player. They must be read before the new ones overwrite them, or no press would
    // be seen.
    const u16 ob2 = p->prev_buttons_pressed;
    p->prev_buttons_pressed = b2;
    const s32 raw2y = joyGetStickY(pad2);
    const s32 dz2x = tolvviewDeadZone(joyGetStickX(pad2)), dz2y = tolvviewDeadZone(raw2y);
    // Styles 4 and 5 aim with Z on the second pad and fire with Z on the first; 6 and 7 do the
    // reverse. The old buttons are swapped along with the new ones so that presses are judged
    // against the right pad.
    const bool aimOn2 = style == 4 || style == 5;
    const u16 aimB = aimOn2 ? b2 : b, aimOB = aimOn2 ? ob2 : ob;
    const u16 fireB = aimOn2 ? b : b2, fireOB = aimOn2 ? ob : ob2;
    if (cur_player_get_aim_control() == 0) {
        p->insightaimmode = (aimB & kBtnZ) ? 1 : 0;
    } else if (pressed(aimB, aimOB, kBtnZ)) {
        p->insightaimmode = !p->insightaimmode;
    }
    r.aim = p->insightaimmode != 0;
    const bool inverted = get_cur_player_look_vertical_inverted() != 0;
    if (!r.aim) {
        // In styles 4 and 6 the first stick's y moves and the second's looks; in 5 and 7 they
        // trade places. The x axes don't follow this: the first stick turns in all four styles,
        // except in the tank.
        const bool firstDrives = style == 4 || style == 6;
        r.forwardStick = firstDrives ? dzy : dz2y;
        r.lookStick = firstDrives ? dz2y : dzy;
        if (inverted) {
            r.lookStick = -r.lookStick;
        }
        r.turnStick = dzx;
        r.strafeStick = dz2x;
        if ((style == 5 || style == 7) && g_PlayerIsInTank == 1) {
            r.turnStick = dz2x;
            r.strafeStick = dzx;
        }
    } else {
        const s32 ry = inverted ? -r.rawy : r.rawy;
        r.lookUp = ry > 60 ? aimAmount(ry) : 0.0f;
        r.lookDown = ry < -60 ? aimAmount(ry) : 0.0f;
        r.turnL = r.rawx < -60 ? aimAmount(r.rawx) : 0.0f;
        r.turnR = r.rawx > 60 ? aimAmount(r.rawx) : 0.0f;
        if (tolvwalkItemCheckBitflags(getCurrentPlayerWeaponId(0), 0x8000)) {
            // The raw value is scaled and capped, then doubled, so a second stick at 35 asks for a
            // zoom of 1 and at 70 or beyond for 2, twice what the buttons give in the
            // one-controller styles.
            const f32 y = static_cast<f32>(raw2y) / 70.0f;
            r.zoomIn = raw2y > 0 ? 2.0f * (y > 1 ? 1 : y) : 0.0f;
            r.zoomOut = raw2y < 0 ? 2.0f * (-y > 1 ? 1 : -y) : 0.0f;
        } else {
            r.crouch = raw2y < -30;
            r.stand = raw2y > 30;
        }
    }
    const bool aHeld = (b & kBtnA) || (b2 & kBtnA);
    // A on either pad is the modifier, with the same chords as for one controller: A alone steps
    // forward, A held with a new fire press steps back, and A held blocks firing.
    r.nextWeapon = (pressed(b, ob, kBtnA) || pressed(b2, ob2, kBtnA)) && !(fireB & kBtnZ);
    r.prevWeapon = aHeld && pressed(fireB, fireOB, kBtnZ);
    r.fire = (fireB & kBtnZ) && !aHeld;
    r.use = pressed(b, ob, kBtnB) || pressed(b2, ob2, kBtnB);
    const bool bHeld = (b & kBtnB) || (b2 & kBtnB);
    r.detonate = (aHeld && r.use) || (bHeld && (pressed(b, ob, kBtnA) || pressed(b2, ob2, kBtnA)));
}

void cycleWeapons(const Request& r) {
    // A flag carrier in the flag-tag scenario keeps the flag in hand.
    if (getPlayerCount() > 1 && get_scenario() == 2 && tolvinvIsAliveWithFlag()) {
        return;
    }
    if (r.nextWeapon) {
        advance_through_inventory();
    } else if (r.prevWeapon) {
        backstep_through_inventory();
    }
}

// The tank's speeds: the turret's turn, the hull's speed towards its target.
void tankSpeeds(player* p, const Request& r) {
    const f32 t = g_GlobalTimerDelta;
    g_TankTurretTurn = 0;
    if (g_EnterTankAudioState == 2) {
        // Full stick or a full button amount turns the turret one degree per tick, converted to
        // radians.
        g_TankTurretTurn = r.turretStickOn ? clamp1(static_cast<f32>(r.turretStick) / 70.0f) * kDegToRad * t
                                           : (r.turretR - r.turretL) * t * kDegToRad;
    }
    f32 target = 0;
    if (!r.aim) {
        if (r.forwardStick != 0) {
            target = 15.0f * clamp1(static_cast<f32>(r.forwardStick) / 70.0f);
        } else {
            target = r.forwardBtn ? 15.0f : (r.backBtn ? -15.0f : 0.0f);
        }
    }
    f32 factor = 1;
    if (g_TankDamagePenaltyTicks > 0) {
        // While the penalty lasts the top speed is halved to 7.5, but the step is four times as
        // large, so a tank at full speed drops to it quickly.
        target *= 0.5f;
        factor = 4;
        g_TankDamagePenaltyTicks -= g_ClockTimer;
    }
    const f32 gap = std::fabs(target - p->speedforwards);
    // The step grows with the gap: 0.125 a tick when 15 short of the target, falling towards 0.083
    // as it closes. The comparisons below stop at the target, so a long frame can't overshoot it.
    const f32 step = ((gap * 0.25f / 15.0f + 0.5f) * factor * 10.0f / 60.0f) * t;
    if (p->speedforwards < target) {
        p->speedforwards = p->speedforwards + step > target ? target : p->speedforwards + step;
    } else if (p->speedforwards > target) {
        p->speedforwards = p->speedforwards - step < target ? target : p->speedforwards - step;
    }
}

void speeds(player* p, const Request& r) {
    // Strafing, lean, crouch and the sprint boost belong to walking and are left untouched in the
    // tank.
    if (inTank()) {
        tankSpeeds(p, r);
        return;
    }
    const f32 t = g_GlobalTimerDelta;
    if (r.strafeL) {
        p->speedstrafe = p->speedstrafe - t < -1.0f ? -1.0f : p->speedstrafe - t;
        p->speedsideways = p->speedstrafe;
    } else if (r.strafeR) {
        p->speedstrafe = p->speedstrafe + t > 1.0f ? 1.0f : p->speedstrafe + t;
        p->speedsideways = p->speedstrafe;
    } else {
        tolvviewUpdateSpeedSideways(0);
    }
    // A second stick overrides what the strafe buttons just set. The value can exceed 1 (75 / 70)
    // and is clamped further down.
    if (r.strafeStick != 0) {
        p->speedsideways = static_cast<f32>(r.strafeStick) / 70.0f;
    }
    if (r.forwardBtn) {
        p->speedgo = p->speedgo + t > 1.0f ? 1.0f : p->speedgo + t;
        p->speedforwards = p->speedgo;
        p->speedmaxtime60 += g_ClockTimer;
    } else if (r.backBtn) {
        p->speedgo = p->speedgo - t < -1.0f ? -1.0f : p->speedgo - t;
        p->speedforwards = p->speedgo;
    } else {
        tolvviewUpdateSpeedForwards(0);
    }
    if (r.forwardStick != 0) {
        p->speedforwards = static_cast<f32>(r.forwardStick) / 70.0f;
        // Only a stick beyond 60 after the dead zone, so beyond 65 raw, counts towards the sprint;
        // easing off to 60 or less starts the count again.
        if (r.forwardStick > 60) {
            p->speedmaxtime60 += g_ClockTimer;
        } else {
            p->speedmaxtime60 = 0;
        }
    } else if (!r.forwardBtn) {
        p->speedmaxtime60 = 0;
    }
    p->speedsideways = clamp1(p->speedsideways);
    // The factors come after the clamp, so the forward speed can pass 1: with the full boost it
    // reaches 1.08 * 1.25 = 1.35. The boost used is the one left by the previous frame, as it is
    // updated below.
    p->speedforwards = clamp1(p->speedforwards) * 1.08f * p->speedboost;
    currentPlayerSetSwayTarget(r.leanL ? -1 : (r.leanR ? 1 : 0));
    if (r.crouch) {
        currentPlayerAdjustCrouchPos(-2);
    } else if (r.stand) {
        currentPlayerAdjustCrouchPos(2);
    }
    // After the sprint time the boost grows by 0.01 a tick, taking 25 ticks from 1 to 1.25, and
    // falls back at the same rate once the count is reset.
    if (p->speedmaxtime60 >= kSprintTicks) {
        p->speedboost = p->speedboost + 0.01f * t > 1.25f ? 1.25f : p->speedboost + 0.01f * t;
    } else {
        p->speedboost = p->speedboost - 0.01f * t < 1.0f ? 1.0f : p->speedboost - 0.01f * t;
    }
}

// Where the segment from (sx, sz) along (dx, dz) meets the line through the last collision
// edge, as a fraction of the segment; -1 when there is no edge or they are parallel.
f32 edgeFraction(f32 sx, f32 sz, f32 dx, f32 dz) {
    coord3d a{}, b{};
    if (!getCollisionEdge_maybe(&a, &b)) {
        return -1;
    }
    const f32 ex = b.x - a.x, ez = b.z - a.z;
    const f32 den = dx * ez - dz * ex;
    if (den == 0) {
        return -1;
    }
    // Solved with 2D cross products. From (0, 0) along (300, 0) with an edge from (150, -50) to
    // (150, 50), it is 15000 / 30000 = 0.5. The edge counts as an endless line, and the result may
    // be negative or above 1, so the caller checks the range.
    return ((a.x - sx) * ez - (a.z - sz) * ex) / den;
}

// The centring target: -4, or with the look-ahead the slope of the floor 300 ahead.
f32 centreTarget(player* p) {
    StandTile* tile = p->field_488.current_tile_ptr;
    if (!p->lookaheadcentreenabled || p->watch_animation_state != 0 || !tile) {
        return kCentreTarget;
    }
    const coord3d& s = p->field_488.collision_position;
    const coord3d& f = p->field_488.theta_transform;
    const f32 dx = f.x * 300.0f, dz = f.z * 300.0f;
    const f32 h = p->eyeheight + p->field_88 + p->ducking_height_offset + 10.0f - 30.0f;
    stanResetHits();
    f32 ex = s.x + dx, ez = s.z + dz, dist = 300.0f;
    if (!stanTestLineUnobstructed(&tile, s.x, s.z, ex, ez, 0x1000, h, 30.0f, 0.0f, 1.0f)) {
        // With the way ahead blocked, the slope is measured up to the obstruction instead: a
        // fraction of 0.5 samples the floor 150 ahead. The -1 for a missing edge is turned away by
        // the same range test, which also keeps dist above 0.
        const f32 k = edgeFraction(s.x, s.z, dx, dz);
        if (k <= 0 || k > 1) {
            return kCentreTarget;
        }
        ex = s.x + dx * k;
        ez = s.z + dz * k;
        dist = 300.0f * k;
    }
    const f32 dy = tolvviewYPositionRelated(tile, ex, ez) - p->stanHeight;
    // A drop of 300 or more or a rise of 500 or more is not taken as a slope to follow.
    if (dy <= -300.0f || dy >= 500.0f) {
        return kCentreTarget;
    }
    // A floor 100 higher at 300 ahead gives 18.4 - 4 = 14.4 degrees, reduced to about 12.5 below;
    // one 100 lower gives -22.4 and is kept whole. Level floor gives the usual -4.
    f32 target = std::atan2(dy, dist) * 180.0f / 3.14159265358979f - 4.0f;
    if (target >= 180.0f) {
        target -= 360.0f;
    }
    return target > 0 ? target * 0.866667f : target;
}

// In the tank the pitch follows the look inputs unless a centring is under way; seated it
// stays at -20 or above.
void tankPitch(player* p, const Request& r) {
    const f32 t = g_GlobalTimerDelta;
    if (!p->docentreupdown) {
        // Positive means lookUp, and it wins if both are set. A positive value lowers vv_verta,
        // through the sign flip in sub_GAME_7F080228 or the minus before analog, so the two paths
        // must keep agreeing.
        const f32 look = r.lookUp > 0 ? r.lookUp : -r.lookDown;
        if (r.lookStick != 0) {
            p->speedverta = -analog(r.lookStick);
        } else {
            tolvviewCurrentPlayerUpdateSpeedVerta(look);
        }
        p->vv_verta += p->speedverta * t * 3.5f;
    }
    if (g_EnterTankAudioState == 2 && p->vv_verta < -20.0f) {
        p->vv_verta = -20.0f;
    }
}

void pitch(player* p, s32 style, const Request& r) {
    if (inTank()) {
        tankPitch(p, r);
        return;
    }
    const f32 t = g_GlobalTimerDelta;
    const f32 target = centreTarget(p);
    // Bringing the movement stick back within 40 of the centre lifts the block that looking around
    // while moving puts on automatic centring.
    if (r.forwardStick > -40 && r.forwardStick < 40) {
        p->movecentrerelease = false;
    }
    const f32 look = r.lookUp > 0 ? r.lookUp : -r.lookDown;
    if (look != 0 || r.lookStick != 0) {
        // Any look input cancels a centring under way, so the player doesn't have to fight it.
        p->docentreupdown = false;
        p->prevupdown = true;
        p->automovecentre = false;
        if (r.lookStick != 0) {
            p->speedverta = -analog(r.lookStick);
        } else {
            tolvviewCurrentPlayerUpdateSpeedVerta(look);
            if (r.forwardStick != 0 && r.forwardStick != 60) {
                p->movecentrerelease = true;
            }
        }
    } else {
        p->prevupdown = false;
        if (style == 0 || style == 2) {
            const bool far = r.forwardStick > 60 || r.forwardStick < -60;
            if (far && p->automovecentreenabled) {
                p->automovecentre = true;
            }
            // automovecentre stays set after the stick is released, until a look input clears it,
            // whereas fastmovecentreenabled works only while the stick is far out.
            if ((far && (p->automovecentreenabled || p->fastmovecentreenabled)) || p->automovecentre) {
                // The band around the target keeps small differences from starting a centring:
                // with a target of -4, it begins below -14 or above 1.
                if ((p->vv_verta < target - 10.0f || p->vv_verta > target + 5.0f) && !p->movecentrerelease) {
                    p->docentreupdown = true;
                }
            }
        } else {
            p->automovecentre = false;
        }
        if (!p->docentreupdown) {
            tolvviewCurrentPlayerUpdateSpeedVerta(0);
        }
    }
    if (p->docentreupdown) {
        // The stopping distance v² / 2a for the ramp's deceleration of 0.05: a speed of 0.7 gives
        // 4.9 degrees. Within that distance the input becomes 0, so the view slows down as it
        // nears the target.
        const f32 brake = sq(p->speedverta) * 0.5f / 0.05f;
        tolvviewCurrentPlayerUpdateSpeedVerta(p->vv_verta > target + brake   ? 1.0f
                                              : p->vv_verta < target - brake ? -1.0f
                                                                             : 0.0f);
        const f32 before = p->vv_verta;
        p->vv_verta += 2.0f * p->speedverta * t;
        // Compares the pitch before and after the step, so a target that was jumped over counts as
        // reached; the pitch then lands on it exactly and the centring ends.
        if ((before <= target && p->vv_verta >= target) || (before >= target && p->vv_verta <= target)) {
            p->vv_verta = target;
            p->speedverta = 0;
            if (!p->prevupdown) {
                p->docentreupdown = false;
            }
        }
    } else {
        p->vv_verta += p->speedverta * t * 3.5f;
    }
}

// The hull's turn: the drive input, fed per tick through the turn filter once seated.
void tankYaw(player* p, const Request& r) {
    if (g_EnterTankAudioState != 2) {
        p->speedtheta = 0;
        return;
    }
    f32 drive = 0;
    if (r.turnStick != 0) {
        drive = analog(r.turnStick);
    } else if (r.turnL > 0) {
        drive = sub_GAME_7F080228(r.turnL);
    } else if (r.turnR > 0) {
        drive = sub_GAME_7F080228(-r.turnR);
    }
    drive *= 0.3f;
    // Run once per tick rather than once per frame, so the turn builds up alike at any frame rate.
    // A steady full stick at a field of view of 60 gives a drive of 0.3; the sum settles at 0.3 /
    // 0.08 = 3.75, and the gain brings it back to 0.3.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        g_TankTurnSpeed = g_TankTurnSpeed * kTankTurnKeep + drive;
    }
    p->speedtheta = g_TankTurnSpeed * kTankTurnGain;
}

void yawSpeed(player* p, const Request& r) {
    if (inTank()) {
        tankYaw(p, r);
        return;
    }
    // A stick sets the speed at once, while the digital amounts and the decay to 0 go through
    // ramp. Left amounts give a negative speed and right ones a positive speed.
    if (r.turnStick != 0) {
        p->speedtheta = analog(r.turnStick);
    } else if (r.turnL > 0) {
        tolvviewCurrentPlayerUpdateSpeedTheta(r.turnL);
    } else if (r.turnR > 0) {
        tolvviewCurrentPlayerUpdateSpeedTheta(-r.turnR);
    } else {
        tolvviewCurrentPlayerUpdateSpeedTheta(0);
    }
}

void aimPointer(player* p, const Request& r, bool acted) {
    // When the player may not act, the request holds no aim state, so the pointer stays in the
    // mode controldef last recorded.
    const bool free = acted ? !r.aim : p->controldef == 0;
    if (free) {
        p->controldef = 0;
        gunSetAimType(0);
        const f32 x = 0.3f * p->speedtheta + 0.3f * portGunSwivelTheta(g_GlobalTimerDelta);
        const f32 y = -0.1f * p->speedverta;
        // Each axis is replaced on its own: with a target on x alone, y still follows the view
        // speed.
        const bool autoX = acted && p->autoxaimenabled && p->autoaim_target_x &&
                           tolvwalkItemCheckBitflags(getCurrentPlayerWeaponId(0), 0x8);
        const bool autoY = acted && p->autoyaimenabled && p->autoaim_target_y &&
                           tolvwalkItemCheckBitflags(getCurrentPlayerWeaponId(0), 0x8);
        sub_GAME_7F067F58(autoX ? p->autoaimx : x, autoY ? p->autoaimy : y, kFreeAimLimit);
    } else {
        p->controldef = 2;
        gunSetAimType(0);
        // With the tank shells the stick x aims the turret, not the pointer.
        const s32 x = inTank() && getCurrentPlayerWeaponId(0) == ITEM_TANKSHELLS ? 0 : r.rawx;
        // Uses the raw stick without the dead zone; a value of 80 puts the pointer at 0.65.
        sub_GAME_7F067FBC(static_cast<f32>(x) * 0.65f / 80.0f, static_cast<f32>(r.rawy) * 0.65f / 80.0f);
    }
}

} // namespace

// The 5 is subtracted rather than just cut off, so the result starts smoothly: 5 gives 0, 6 gives
// 1 and 80 gives 75.
s32 tolvviewDeadZone(s32 raw) {
    if (raw >= -5 && raw <= 5) {
        return 0;
    }
    return raw > 0 ? raw - 5 : raw + 5;
}

f32 sub_GAME_7F080228(f32 value) {
    const f32 fovy = viGetFovY();
    if (value > 0) {
        return value * fovy * -0.7f / 60.0f;
    }
    if (value < 0) {
        return -value * fovy * 0.7f / 60.0f;
    }
    return 0;
}

void tolvviewCurrentPlayerUpdateSpeedVerta(f32 value) {
    ramp(&g_CurrentPlayer->speedverta, value);
}

void tolvviewCurrentPlayerUpdateSpeedTheta(f32 value) {
    ramp(&g_CurrentPlayer->speedtheta, value);
}

s32 tolvviewGetActivateRequest(void) {
    return s_activate;
}

// Runs one frame of control for the current player: the pads become a Request, then use, weapon
// change, fire, zoom and movement are served from it in that order. prev_buttons_pressed, the aim
// toggle and the ramps carry state between calls.
void tolvviewProcessInput(s8 stickx, s8 sticky, u16 buttons, u16 oldbuttons) {
    player* p = g_CurrentPlayer;
    Request r;
    r.rawx = stickx;
    r.rawy = sticky;
    const s32 style = cur_player_get_control_type();
    const bool acted = mayAct(p, buttons, oldbuttons);
    if (acted) {
        const s32 dzx = tolvviewDeadZone(stickx), dzy = tolvviewDeadZone(sticky);
        if (style >= 4 && style <= 7) {
            twoControllers(p, style, buttons, oldbuttons, dzx, dzy, r);
        } else {
            oneController(p, style, buttons, oldbuttons, dzx, dzy, r);
        }
        if (inTank()) {
            tankControls(style, buttons, dzx, r);
        }
    } else {
        r = Request{};
        // The raw stick is passed on even when the player may not act, because aimPointer still
        // reads it in aim mode.
        r.rawx = stickx;
        r.rawy = sticky;
    }
    s_activate = 0;
    // Use and detonation.
    if (acted && r.detonate && getCurrentPlayerWeaponId(0) == ITEM_REMOTEMINE) {
        trigger_remote_mine_detonation();
        // The same chord can also raise use or a weapon change; clearing them keeps one press from
        // detonating and then opening something or putting the mines away.
        r.use = r.nextWeapon = r.prevWeapon = false;
    }
    if (r.use) {
        PropRecord* tank = g_PlayerTankProp;
        if (inTank()) {
            tolvviewLeaveTank();
        } else if (tank && tank->type == PROP_TYPE_OBJ && tank->obj &&
                   tank->obj->header.type == PROPDEF_TANK && g_TolvCanEnterTank) {
            tolvviewEnterTank(tank);
        } else {
            s_activate = 1;
        }
    }
    cycleWeapons(r);
    // Fire and noise.
    bool trigger = r.fire && p->watch_animation_state == 0;
    // In a solo game the trigger is ignored while damageshowtime is 0 or more, unless
    // portNoTolvHitstun lifts this.
    if (getPlayerCount() == 1 && p->damageshowtime >= 0 && !portNoTolvHitstun()) {
        trigger = false;
    }
    // Called with 0 as well, so the gun's own tick goes on without the trigger.
    gunTickGameplay(trigger ? 1 : 0);
    if (tolvviewGetVisibleToGuardsFlag()) {
        f32 noise = 0;
        bool firing = false;
        // With both hands firing, guards are given the louder noise, not the sum. The separate
        // flag reports a firing hand even if its noise is 0.
        for (s32 hand = 0; hand < 2; hand++) {
            if (get_hands_firing_status(hand)) {
                firing = true;
                const f32 n = getCurrentPlayerNoise(hand);
                noise = n > noise ? n : noise;
            }
        }
        if (firing) {
            chrCheckGuardsHeardSound(noise);
        }
    }
    // Sight and zooms.
    gunSetSightVisible(2, r.aim ? 1 : 0);
    if (r.zoomOut > 0) {
        camera_sniper_zoom_out(r.zoomOut);
    }
    if (r.zoomIn > 0) {
        camera_sniper_zoom_in(r.zoomIn);
    }
    if (p->watch_animation_state == 0) {
        const f32 zoom = get_item_in_hand_zoom();
        // Falls back to 60 whenever aim is off or the item has no zoom of its own; 60 is also the
        // field of view at which the look speeds are unscaled.
        tolvviewTriggerWatchZoom(r.aim && zoom > 0 ? zoom : 60.0f);
        tolvviewUpdateWatchZoomIn();
    }
    speeds(p, r);
    pitch(p, style, r);
    yawSpeed(p, r);
    // Must come after pitch and yawSpeed, since outside aim mode the pointer is placed from the
    // speedverta and speedtheta they have just set.
    aimPointer(p, r, acted);
}
