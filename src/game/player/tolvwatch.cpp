/*
 * Runs the solo pause watch as a numbered state machine held in the player record. A button press
 * opens it from state 0 or turns a running sequence around, and the per-frame tick then moves from
 * state to state as conditions are met. Opening normally goes 1, 2, 3, 4, 5 and closing 12, 6, 7,
 * 8, 0; state 13 waits for busy hands, and 9, 10 and 11 handle presses made halfway. The states
 * start pitch, arm and zoom movements, which the tick advances after the state logic and whose
 * progress decides the next change.
 */
#include "game/player/tolvwatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "core/vi.h"
#include "game/main/frametiming.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrlv_start.h"
#include "game/menu/frontend_services.h"
#include "game/menu/mission_result.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/gun_hud.h"
#include "game/player/hand.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/hud.h"
#include "game/player/hudmsg.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tank_sound.h"
#include "game/player/tolvintro.h"
#include "game/player/weapon_change.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "kernel/port_addr.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "region.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kPausePitch = -40.0f;
constexpr f32 kArmFrames = 20.0f;
constexpr f32 kNormalFovy = 60.0f;
constexpr f32 kOpenFovy = kRegion.pal ? 6.1f : 5.9f;
// This is the distance from 60 degrees to kOpenFovy (60 - 5.9 = 54.1, or 60 - 6.1 = 53.9 on PAL),
// so a full zoom lasts 45 ticks. Change it together with kOpenFovy.
constexpr f32 kOpenZoomDivisor = kRegion.pal ? 53.9f : 54.1f;
// The PAL waits are the others divided by about 1.2, the factor menuFrameTicks uses: 17 / 1.2 is
// about 14 and 35 / 1.2 about 29.
constexpr s32 kWaitOneHanded = kRegion.pal ? 14 : 17;
constexpr s32 kWaitTwoHanded = kRegion.pal ? 29 : 35;
constexpr s16 kSfxWatchOpen = 237;
constexpr s16 kSfxWatchClose = 238;
// Reasons the watch gives when it hides the sight, the ammunition and the countdown.
constexpr s32 kSightReason = 8;
constexpr s32 kAmmoReason = 4;
constexpr s32 kCountdownReason = 4;
constexpr s32 kHudPauseBit = 1;

// The scale of the body table's left suit hand, 1 when the table ends before it.
f32 suitHandScale() {
    constexpr s32 kSuitHandRow = 41;
    // A null header ends the table and its length is not known here, so every row up to the wanted
    // one is checked before that row is read.
    for (s32 i = 0; i <= kSuitHandRow; i++) {
        if (c_item_entries == nullptr || c_item_entries[i].header == nullptr) {
            return 1.0f;
        }
    }
    return c_item_entries[kSuitHandRow].scale;
}

// Set once the watch has been seen open; the next opening sounds.
bool s_soundFlag = true;

f32 frameTicks() {
    return g_GlobalTimerDelta;
}

// The open menu locks the controls, which stops the stage clock; its page zooms still run on
// the frame's own ticks.
f32 menuFrameTicks() {
    const f32 t = static_cast<f32>(speedgraphframes);
    // PAL runs 50 frames a second instead of 60, so 5 frames count as 6 ticks and the page zooms
    // take the same real time.
    return kRegion.pal ? t * 1.2f : t;
}

// Brings an angle into -180 up to but not including 180, so 180 itself becomes -180 and 190
// becomes -170.
f32 wrapPitch(f32 a) {
    while (a >= 180.0f) {
        a -= 360.0f;
    }
    while (a < -180.0f) {
        a += 360.0f;
    }
    return a;
}

// The player pauses while the watch is anywhere between raised and put away.
void setState(player* p, s32 s) {
    p->watch_animation_state = s;
    p->pausing_flag = s != 0 ? 1 : 0;
    // Zeroing both counters makes the next tick see watch_pause_time 1, which is how a state knows
    // to do its one-time start work. Assigning watch_animation_state directly would skip that
    // work.
    p->watch_pause_time = 0;
    p->timer_1C4 = 0;
}

// Looks at the right hand's own weapon, not the item it shows, so the answer stays the same while
// that hand is drawn empty for the watch. Needs a current player, which the tick has checked.
bool twoHanded() {
    const s32 r = g_CurrentPlayer->hands[0].weaponnum;
    return r == ITEM_WATCHLASER || r == ITEM_TRIGGER;
}

// The range test relies on the switch states being consecutive in the enum, from lowering to
// raising.
bool switching(const hand& h) {
    return h.weapon_action_state >= GUN_ANIM_STATE_SWITCH_LOWER &&
           h.weapon_action_state <= GUN_ANIM_STATE_SWITCH_RAISE;
}

// The hand shows no watch-menu item and no change is on its way.
bool handFree(const hand& h) {
    return h.weaponnum_watchmenu < 0 && h.weapon_current_animation == 0;
}

bool settled(const hand& h) {
    return h.weapon_action_state == GUN_ANIM_STATE_IDLE && h.weapon_current_animation == 0;
}

// The hand shows `item` in place of its own and has finished raising it.
bool showsItem(const hand& h, s32 item) {
    return h.weaponnum_watchmenu == item && settled(h);
}

// Drawing a hand's own weapon again leaves it as the hand's shown item until the drawing is
// reset, so either counts.
bool showsWeapon(const hand& h) {
    return (h.weaponnum_watchmenu < 0 || h.weaponnum_watchmenu == h.weaponnum) && settled(h);
}

bool handsShowWeapons() {
    return showsWeapon(g_CurrentPlayer->hands[0]) && showsWeapon(g_CurrentPlayer->hands[1]);
}

// Both hands must be free of a shown item or pending change, but an ongoing weapon switch is
// tested for the left hand alone, the one that will carry the watch arm.
bool mayRaise() {
    const player* p = g_CurrentPlayer;
    return handFree(p->hands[0]) && handFree(p->hands[1]) && !switching(p->hands[1]);
}

void playSound(s16 id) {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), id, nullptr);
}

void hideHud(bool hide) {
    const s32 v = hide ? 0 : 1;
    gunSetSightVisible(kSightReason, v);
    gunSetGunAmmoVisible(kAmmoReason, v);
    countdownTimerSetVisible(kCountdownReason, !hide);
    if (hide) {
        hudmsgsSetOff(kHudPauseBit);
    } else {
        hudmsgsSetOn(kHudPauseBit);
    }
}

void buildBackdrop(player* p) {
    WatchVertex* v = &p->buffer_for_watch_greenbackdrop_vertices[0].v[0];
    // Each call returns the position where the next rectangle's vertices go, so the five follow
    // one another in the buffer, at offsets 0, 125, 250, 375 and 500.
    for (s32 i = 0; i < 5; i++) {
        v = setup_watch_rectangles(v, i * 125, 0, 100, 20, 65237, 310);
    }
    setup_watch_rectangles(&p->buffer_for_watch_static_vertices[0].v[0], 0, 0, 920, 20, 65076, 0);
}

// A press (or forced close) outside state 0.
void reverse(player* p, s32 forced) {
    const s32 s = p->watch_animation_state;
    // A forced close acts on the opening states and on 11, which is about to reopen. Every state
    // it leads to lies outside this list, so repeating the request cannot turn a closing watch
    // back to opening.
    if (forced && !(s == 1 || s == 2 || s == 3 || s == 4 || s == 5 || s == 11)) {
        return;
    }
    switch (s) {
    // States 1 and 2 have no raised arm to lower, so they go to 9 and 10, which bring the weapons
    // straight back. From 3 on, the closing states undo the arm and zoom.
    case 1:
        setState(p, 9);
        break;
    case 2:
        setState(p, 10);
        break;
    case 3:
        setState(p, 7);
        break;
    case 4:
        setState(p, 6);
        break;
    case 5:
        deleteCurrentSelectedFolder();
        sub_GAME_7F0C1340();
        setState(p, 12);
        // Clears the menu's close request now that it is being served; left set, it would count as
        // another press.
        p->open_close_solo_watch_menu = 0;
        break;
    case 6:
        setState(p, 4);
        break;
    case 7:
        setState(p, 3);
        break;
    // The weapons are already coming back here, so reopening goes through 11, which lets them
    // finish before state 1 takes them away again.
    case 8:
        setState(p, 11);
        break;
    case 9:
    case 10:
        setState(p, 1);
        break;
    case 11:
        setState(p, 8);
        break;
    case 13:
        setState(p, 0);
        break;
    default:
        break;
    }
}

void openWatch(player* p) {
    // Each opening makes the whole sequence 10 percent faster, up to 1.7 times. Starting from 1.0
    // it would go 1.1, 1.21, 1.331 and reach the cap on the sixth opening.
    watch_transition_time = std::min(1.7f, watch_transition_time * 1.1f);
    setState(p, mayRaise() ? 1 : 13);
    // Stores the pitch to return to on closing, so it has to happen before any tilt changes
    // vv_verta.
    tolvviewInitPauseTransition();
    // Brings a narrowed view, such as a scope's, back to 60 degrees while the hands are being
    // changed.
    tolvviewTriggerWatchZoom(kNormalFovy);
    hudMakeDamageSegments(p->armor_display_values, kGaugeVertices, 1, p->tolvarmour);
    hudMakeDamageSegments(p->health_display_values, kGaugeVertices, -1, p->tolvhealth);
    buildGaugeBarDL(reinterpret_cast<Gfx_le*>(p->watch_body_armor_bar_gdl),
                    osVirtualToPhysical(p->armor_display_values), kGaugeVertices);
    buildGaugeBarDL(reinterpret_cast<Gfx_le*>(p->watch_health_bar_gdl),
                    osVirtualToPhysical(p->health_display_values), kGaugeVertices);
    sub_GAME_7F0A69A8();
    buildBackdrop(p);
}

// Frames to the end of the movement under way: the counter itself when lowering towards 0, and
// what is missing to 20 otherwise.
f32 armFramesLeft(const player* p) {
    return p->step_in_view_watch_animation == WATCH_ARM_LOWERING ? p->pause_animation_counter
                                                                 : kArmFrames - p->pause_animation_counter;
}

bool armMoving(const player* p) {
    return p->step_in_view_watch_animation == WATCH_ARM_RAISING ||
           p->step_in_view_watch_animation == WATCH_ARM_LOWERING;
}

} // namespace

void set_open_close_solo_watch_menu_to1(void) {
    if (player* p = g_CurrentPlayer) {
        p->open_close_solo_watch_menu = 1;
    }
}

void set_TOLVdata_outside_watch_menu_flag(s32 flag) {
    if (player* p = g_CurrentPlayer) {
        p->outside_watch_menu = flag;
    }
}

s32 get_TOLVdata_outside_watch_menu_flag(void) {
    const player* p = g_CurrentPlayer;
    return p ? p->outside_watch_menu : 0;
}

// From the closed state a press opens the watch and a forced close does nothing. In any other
// state both go to reverse, which decides whether they apply.
void trigger_solo_watch_menu(s32 forceClose) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    if (p->watch_animation_state == 0) {
        if (!forceClose) {
            openWatch(p);
        }
        return;
    }
    reverse(p, forceClose);
}

void tolvviewWatchAnimationTick(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // Two clocks run per state: watch_pause_time counts calls of this tick, timer_1C4 counts game
    // ticks. Both restart at each state change.
    p->watch_pause_time++;
    p->timer_1C4 += g_ClockTimer;
    const bool first = p->watch_pause_time == 1;
    const bool both = twoHanded();
    hand& right = p->hands[0];
    hand& left = p->hands[1];
    switch (p->watch_animation_state) {
    case 13:
        if (mayRaise()) {
            setState(p, 1);
        }
        break;
    case 1: {
        if (first) {
            draw_item_in_hand(1, ITEM_SUIT_LF_HAND);
        } else if (p->watch_pause_time == 2 && both) {
            // The right hand is emptied one tick after the left gets its new item, and only for
            // the two weapons twoHanded names.
            draw_item_in_hand(0, ITEM_UNARMED);
        }
        const bool ready = showsItem(left, ITEM_SUIT_LF_HAND) && left.weaponnum == ITEM_UNARMED &&
                           (!both || (settled(right) && right.weaponnum_watchmenu == ITEM_UNARMED));
        // The hands must have settled and the minimum wait must have passed; whichever takes
        // longer decides.
        if (ready && p->timer_1C4 >= (both ? kWaitTwoHanded : kWaitOneHanded)) {
            hideHud(true);
            if (!tolvViewIsPauseTransitioning()) {
                // The setup call also stores the two ends of the tilt, so it belongs right before
                // the start. From level the tilt takes 40 ticks; from -30 the distance is 10 and
                // the minimum of 30 applies.
                tolvviewStartPauseTransition(std::max(30.0f, tolvviewSetupPauseTransition(1)));
            }
            setState(p, 2);
        }
        break;
    }
    case 2:
        // The arm starts during the last 30 ticks of the tilt, so the two movements overlap. If no
        // tilt is running there is nothing to wait for.
        if (p->pause_state != PAUSE_TILTING ||
            p->pause_transition_duration - p->pause_transition_time < 30.0f) {
            // Puts the arm at its lowest position, so it must come before state 3 sets the raising
            // speed. A reversal from 7 to 3 skips it and continues with the arm where it is.
            sub_GAME_7F07E7CC();
            setState(p, 3);
        }
        break;
    case 3:
        if (first) {
            // An arm at rest gets 40 ticks for its 20 frames. One caught moving, after a reversal
            // from state 7, gets two ticks for each frame armFramesLeft reports.
            const f32 d = armMoving(p) ? 2.0f * armFramesLeft(p) : 40.0f;
            tolvviewSetPauseWatchRelated(d);
            if (!tolvViewIsPauseTransitioning()) {
                tolvviewStartPauseTransition(std::max(d - 10.0f, tolvviewSetupPauseTransition(1)));
            }
        }
        // Arm and pitch end at different times; the zoom waits for both.
        if (p->step_in_view_watch_animation == WATCH_ARM_UP && !tolvViewIsPauseTransitioning()) {
            setState(p, 4);
        }
        break;
    case 4:
        if (first) {
            // The flag is cleared here and set again when a zoom in or out completes, so switching
            // between states 4 and 6 in mid-zoom does not repeat the opening sound.
            if (s_soundFlag) {
                playSound(kSfxWatchOpen);
                s_soundFlag = false;
            }
            tolvviewZoomToWatchOnOpen();
        }
        // Tested after the zoom has been started above; on the first tick, asking earlier could
        // find the previous, finished zoom and open the menu at once.
        if (!check_watch_page_transistion_running()) {
            s_soundFlag = true;
            sub_GAME_7F0C1310();
            setState(p, 5);
        }
        break;
    case 5:
        sub_GAME_7F0A6A80();
        break;
    case 12:
        // Holds the full view of the watch face until the fourth tick after the close, then sounds
        // and zooms out.
        if (p->watch_pause_time > 3) {
            playSound(kSfxWatchClose);
            setState(p, 6);
        }
        break;
    case 6:
        if (first) {
            tolvviewZoomFromWatchOnExit();
            if (both) {
                draw_item_in_hand(0, ITEM_UNARMED);
            } else {
                sub_GAME_7F05DAE4(0);
            }
        }
        if (!check_watch_page_transistion_running()) {
            s_soundFlag = true;
            setState(p, 7);
        }
        break;
    case 7:
        if (first) {
            // Read before the arm's step is changed below, since it decides how long the pitch
            // takes.
            const bool moving = armMoving(p);
            const f32 back = tolvviewSetupPauseTransition(0);
            // A resting arm gives the pitch at least 60 ticks. An arm caught at frame 10 gives 20
            // + 2 * 10 = 40, and a longer way back in degrees still wins.
            tolvviewStartUnpauseTransition(
                std::max(moving ? 20.0f + 2.0f * p->pause_animation_counter : 60.0f, back));
            if (p->step_in_view_watch_animation == WATCH_ARM_UP) {
                // Half a frame per tick lowers the full 20 frames in about 40 ticks. An arm caught
                // on the way gets its speed from the frames that remain.
                p->pause_watch_related_scaled = 0.5f;
                p->step_in_view_watch_animation = WATCH_ARM_LOWERING;
            } else {
                tolvviewSetPauseWatchRelatedAlt(40.0f);
            }
        }
        if (p->step_in_view_watch_animation == WATCH_ARM_DOWN) {
            setState(p, 8);
        }
        break;
    case 8:
        if (first) {
            for (s32 hi = 0; hi < 2; hi++) {
                if (!showsWeapon(p->hands[hi])) {
                    draw_item_in_hand(hi, p->hands[hi].weaponnum);
                }
            }
        }
        // The pitch may still be returning when the arm is down, so the state waits for it as well
        // as for the weapons. Only then do the hands' drawings, the HUD and the pausing flag go
        // back to normal.
        if (!tolvViewIsPauseTransitioning() && handsShowWeapons()) {
            sub_GAME_7F05DAE4(0);
            sub_GAME_7F05DAE4(1);
            hideHud(false);
            setState(p, 0);
        }
        break;
    case 9:
    case 10:
        if (first) {
            // Only state 10 follows a tilt that had begun; state 9 comes from state 1, before this
            // opening tilted the view.
            if (p->watch_animation_state == 10) {
                tolvviewStartUnpauseTransition(tolvviewSetupPauseTransition(0));
            }
            for (s32 hi = 0; hi < 2; hi++) {
                if (!showsWeapon(p->hands[hi])) {
                    draw_item_in_hand(hi, p->hands[hi].weaponnum);
                }
            }
        }
        if (handsShowWeapons()) {
            setState(p, 8);
        }
        break;
    case 11:
        if (handsShowWeapons()) {
            setState(p, 1);
        }
        break;
    default:
        break;
    }
    // The three movements advance after the state logic, so one started in this tick also takes
    // its first step in it.
    tolvviewUpdatePauseTransition();
    tolvviewStepWatchAnimation();
    tolvviewUpdateWatchZoomIn();
    // Read again because the switch may have changed it: the controls lock in the tick the menu
    // opens and unlock in the tick that leaves state 12.
    const s32 s = p->watch_animation_state;
    lvlSetControlsLockedFlag(s == 5 || s == 12 ? 1 : 0);
}

// ---- pitch ----

void tolvviewInitPauseTransition(void) {
    if (player* p = g_CurrentPlayer) {
        p->pause_starting_angle = p->vv_verta;
        p->pause_state = PAUSE_NONE;
    }
}

f32 tolvviewSetupPauseTransition(s32 toPause) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return 0;
    }
    if (toPause) {
        p->pause_saved_verta = p->vv_verta;
        p->pause_target_verta = kPausePitch;
    } else {
        // For the way back the saved angle is the destination and the target is the current pitch.
        // The update runs from target to saved in that case, so the two fields swap roles.
        p->pause_saved_verta = p->pause_starting_angle;
        p->pause_target_verta = p->vv_verta;
    }
    const f32 d = std::fabs(p->pause_saved_verta - p->pause_target_verta);
    // One tick per degree up to 60, then half a tick for each further degree: 100 degrees give 60
    // + 40 / 2 = 80.
    return d < 60.0f ? d : 60.0f + (d - 60.0f) / 2.0f;
}

void tolvviewStartPauseTransition(f32 duration) {
    if (player* p = g_CurrentPlayer) {
        p->pause_state = PAUSE_TILTING;
        p->pause_transition_time = 0;
        p->pause_transition_duration = duration;
    }
}

void tolvviewStartUnpauseTransition(f32 duration) {
    if (player* p = g_CurrentPlayer) {
        p->pause_state = PAUSE_RETURNING;
        p->pause_transition_time = 0;
        p->pause_transition_duration = duration;
    }
}

s32 tolvViewIsPauseTransitioning(void) {
    const player* p = g_CurrentPlayer;
    return p && (p->pause_state == PAUSE_TILTING || p->pause_state == PAUSE_RETURNING) ? 1 : 0;
}

void tolvviewUpdatePauseTransition(void) {
    player* p = g_CurrentPlayer;
    if (!p || !tolvViewIsPauseTransitioning()) {
        return;
    }
    const f32 before = p->vv_verta;
    const f32 s = p->pause_saved_verta;
    const f32 e = p->pause_target_verta;
    p->pause_transition_time += frameTicks() * watch_transition_time;
    const f32 t = p->pause_transition_time;
    const f32 d = p->pause_transition_duration;
    const bool pausing = p->pause_state == PAUSE_TILTING;
    f32 pitch;
    if (t < d) {
        // The weight falls from 1 to 0 along half a cosine, giving a soft start and stop. Tilting
        // from 0 to -40 passes about -5.9 after a quarter of the time and -20 at half.
        const f32 w = (1.0f + std::cos(kPi * t / d)) / 2.0f;
        pitch = pausing ? e + (s - e) * w : s + (e - s) * w;
    } else {
        // Lands exactly on the end angle. A duration of 0 comes straight here, so the division
        // above never sees it.
        pitch = pausing ? e : s;
        p->pause_state = pausing ? PAUSE_HELD : PAUSE_NONE;
    }
    p->vv_verta = wrapPitch(pitch);
    // No ticks means no speed to derive, and the division below would be by zero.
    if (g_ClockTimer > 0) {
        f32 change = p->vv_verta - before;
        // Takes the short way round the circle, so crossing from -179 to 179 counts as -2 degrees
        // and not 358.
        while (change > 180.0f) {
            change -= 360.0f;
        }
        while (change <= -180.0f) {
            change += 360.0f;
        }
        // For example, -4 degrees over 2 ticks give -4 / 4 = -1, limited to -0.7.
        p->speedverta = std::clamp(change / (2.0f * static_cast<f32>(g_ClockTimer)), -0.7f, 0.7f);
    }
}

f32 tolvViewGetPauseTransitionFrac(void) {
    const player* p = g_CurrentPlayer;
    if (!p) {
        return 0;
    }
    const f32 d = p->pause_transition_duration;
    // A transition without length counts as complete. The result is 0 at the normal pitch and 1
    // when fully tilted, in both directions.
    const f32 f = d > 0 ? p->pause_transition_time / d : 1.0f;
    switch (p->pause_state) {
    case PAUSE_TILTING:
        return f;
    case PAUSE_RETURNING:
        return 1.0f - f;
    case PAUSE_HELD:
        return 1.0f;
    default:
        return 0;
    }
}

// ---- field of view ----

void trigger_watch_zoom(f32 fovy, f32 duration) {
    if (player* p = g_CurrentPlayer) {
        // Starting from the current view, not from the old target, lets a new zoom take over a
        // running one without a jump.
        p->zoominfovyold = p->zoominfovy;
        p->zoominfovynew = fovy;
        p->zoomintime = 0;
        p->zoomintimemax = duration;
    }
}

void tolvviewTriggerWatchZoom(f32 fovy) {
    const player* p = g_CurrentPlayer;
    // Compares with the target, not the current view, so asking for the same view every frame does
    // not restart a running zoom. The duration is half a tick per degree: 20 to 60 takes 20 ticks.
    if (p && p->zoominfovynew != fovy) {
        trigger_watch_zoom(fovy, std::fabs(fovy - p->zoominfovy) * 15.0f / 30.0f);
    }
}

void tolvviewTriggerWatchZoomDefault(void) {
    tolvviewTriggerWatchZoom(kNormalFovy);
}

void tolvviewZoomToWatchOnOpen(void) {
    if (const player* p = g_CurrentPlayer) {
        // The time is proportional to the way left, so a zoom resumed halfway, at 32.95 degrees
        // with the 54.1 divisor, takes 22.5 ticks instead of 45.
        trigger_watch_zoom(kOpenFovy, std::fabs(kOpenFovy - p->zoominfovy) * 45.0f / kOpenZoomDivisor);
    }
}

void tolvviewZoomFromWatchOnExit(void) {
    if (const player* p = g_CurrentPlayer) {
        trigger_watch_zoom(kNormalFovy, std::fabs(kNormalFovy - p->zoominfovy) * 45.0f / kOpenZoomDivisor);
    }
}

f32 tolvviewGetWatchZoomFovy(void) {
    const player* p = g_CurrentPlayer;
    if (!p) {
        return kNormalFovy;
    }
    // Reports where a running zoom will end, not where it is now.
    return check_watch_page_transistion_running() ? p->zoominfovynew : p->zoominfovy;
}

s32 check_watch_page_transistion_running(void) {
    const player* p = g_CurrentPlayer;
    return p && p->zoomintime < p->zoomintimemax ? 1 : 0;
}

void tolvviewUpdateWatchZoomIn(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // Every frame the view starts at 60 degrees, so the zoom's field of view is applied each
    // step, also once it has ended: the open watch and a scope hold their narrow view.
    if (p->zoomintime < p->zoomintimemax) {
        const s32 s = p->watch_animation_state;
        const bool menu = s == 5 || s == 12;
        // In the menu states the transition speed is left out, so page zooms do not get faster
        // with each opening.
        const f32 step = menu ? menuFrameTicks() : frameTicks() * watch_transition_time;
        // Stopping the time at the maximum makes the last step give exactly the target view.
        p->zoomintime = std::min(p->zoomintimemax, p->zoomintime + step);
        p->zoominfovy =
            p->zoominfovyold + (p->zoominfovynew - p->zoominfovyold) * p->zoomintime / p->zoomintimemax;
    } else if (p->zoomintimemax <= 0) {
        p->zoominfovy = p->zoominfovynew; // a zoom of no length is there at once
    }
    set_cur_player_fovy(p->zoominfovy);
    viSetFovY(p->zoominfovy);
}

f32 tolvviewWatchAnimationRelated(void) {
    const player* p = g_CurrentPlayer;
    if (!p) {
        return 0;
    }
    const f32 d = p->zoomintimemax;
    const f32 t = p->zoomintime;
    switch (p->watch_animation_state) {
    case 4:
        // The zoom lasts less than 45 ticks when resumed partway, and the missing ticks count as
        // already shown: with d at 22.5 it starts at 0.5 and ends at 1. State 6 mirrors this,
        // falling from d / 45 to 0.
        return (45.0f - d + t) / 45.0f;
    case 5:
    case 12:
        return 1.0f;
    case 6:
        return (d - t) / 45.0f;
    default:
        return 0;
    }
}

// ---- arm ----

void sub_GAME_7F07E7CC(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    p->step_in_view_watch_animation = WATCH_ARM_DOWN;
    p->pause_animation_counter = 0;
    Model* arm = &p->something_with_watch_object_instance;
    // Clearing first leaves obj and anim null if the function returns early below, and
    // tolvviewStepWatchAnimation then skips the model.
    std::memset(static_cast<void*>(arm), 0, sizeof(Model));
    // The left hand's slot holds the arm once its model has loaded; without it (the data may
    // carry none) only the arm's timing runs.
    ModelFileHeader* file = get_ptr_itemheader_in_hand(1);
    // The slot must hold the suit hand, with a root node, and its records must fit the player's
    // fixed pool, since animInit is handed that pool as the model's storage.
    if (p->hand_item[1] != ITEM_SUIT_LF_HAND || file == nullptr || file->RootNode == nullptr ||
        file->numRecords > static_cast<s32>(std::size(p->watchRwPool))) {
        return;
    }
    animInit(arm, file, p->watchRwPool);
    arm->rwdatalen = static_cast<s16>(std::size(p->watchRwPool));
    modelSetScale(arm, 0.1f * suitHandScale());
    if (ModelAnimation* raise = chrlvAnimationEntry(g_WatchArmRaiseAnimation)) {
        modelSetAnimation(arm, raise, 0, 0.0f, 0.5f * watch_transition_time, 0.0f);
    }
}

void tolvviewSetPauseWatchRelated(f32 duration) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    const f32 left = p->step_in_view_watch_animation == WATCH_ARM_DOWN
                         ? kArmFrames
                         : kArmFrames - p->pause_animation_counter;
    p->pause_watch_related = duration;
    // Speed in frames per tick: a lowered arm with 40 ticks gets 20 / 40 = 0.5, and one at frame 5
    // with 30 ticks gets 15 / 30 = 0.5. Without a duration it moves 20 frames per tick, which also
    // avoids the division.
    p->pause_watch_related_scaled = duration > 0 ? left / duration : kArmFrames;
    p->step_in_view_watch_animation = WATCH_ARM_RAISING;
}

void tolvviewSetPauseWatchRelatedAlt(f32 duration) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // Lowering has the frames down to 0 left, so an arm at frame 10 with 40 ticks moves 0.25
    // frames per tick.
    const f32 left =
        p->step_in_view_watch_animation == WATCH_ARM_UP ? kArmFrames : p->pause_animation_counter;
    p->pause_watch_related = duration;
    p->pause_watch_related_scaled = duration > 0 ? left / duration : kArmFrames;
    p->step_in_view_watch_animation = WATCH_ARM_LOWERING;
}

void tolvviewStepWatchAnimation(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    const f32 step = frameTicks() * watch_transition_time * p->pause_watch_related_scaled;
    if (p->step_in_view_watch_animation == WATCH_ARM_RAISING) {
        p->pause_animation_counter += step;
        // The raise ends on the step that passes 20, not on one that lands exactly there, and the
        // counter is then set back to 20. Lowering ends the same way, below 0.
        if (p->pause_animation_counter > kArmFrames) {
            p->pause_animation_counter = kArmFrames;
            p->step_in_view_watch_animation = WATCH_ARM_UP;
        }
    } else if (p->step_in_view_watch_animation == WATCH_ARM_LOWERING) {
        p->pause_animation_counter -= step;
        if (p->pause_animation_counter < 0) {
            p->pause_animation_counter = 0;
            p->step_in_view_watch_animation = WATCH_ARM_DOWN;
        }
    }
    Model* arm = &p->something_with_watch_object_instance;
    if (arm->obj != nullptr && arm->anim != nullptr) {
        // The counter sets the model's frame directly, so the raise animation also serves for
        // lowering, played backwards.
        modelSetAnimFrame2(arm, p->pause_animation_counter, p->pause_animation_counter);
    }
}

f32 tolvviewGetPauseAnimationPercent(void) {
    const player* p = g_CurrentPlayer;
    if (!p) {
        return 0;
    }
    switch (p->step_in_view_watch_animation) {
    case WATCH_ARM_RAISING:
    case WATCH_ARM_LOWERING:
        return p->pause_animation_counter / kArmFrames;
    case WATCH_ARM_UP:
        return 1.0f;
    default:
        return 0;
    }
}

void tolvviewPlayerStopAudioForPause(void) {
    alarmDeactivate();
    check_deactivate_gas_sound();
    auto stop = [](ALSoundState* s) {
        // A handle may be null or belong to a sound that has already ended; both are skipped.
        if (s && sndGetPlayingState(s)) {
            sndDeactivate(s);
        }
    };
    if (player* p = g_CurrentPlayer) {
        for (hand& h : p->hands) {
            stop(h.audioHandle);
        }
    }
    stop(g_TankSfxState[0]);
    stop(g_TankSfxState[1]);
    for (PropRecord* prop = g_ActivePropsTail; prop != nullptr; prop = prop->prev) {
        // The object type is checked before the record is cast, because Sound is read through the
        // vehicle and aircraft record types.
        if (prop->type != PROP_TYPE_OBJ || prop->obj == nullptr) {
            continue;
        }
        if (prop->obj->header.type == PROPDEF_VEHICHLE) {
            stop(reinterpret_cast<VehichleRecord*>(prop->obj)->Sound);
        } else if (prop->obj->header.type == PROPDEF_AIRCRAFT) {
            stop(reinterpret_cast<AircraftRecord*>(prop->obj)->Sound);
        }
    }
}
