// The hands' state machine and the trigger shared between them.
#include "game/player/hand_state.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "core/joy.h"
#include "game/lang/language.h"
#include "game/math/matrix.h"
#include "game/menu/mpwatch.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_keyframes.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hand_model.h"
#include "game/player/hudmsg.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvintro.h"
#include "game/player/weapon_change.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/stage/setup.h"
#include "game/stage/lv.h"
#include "region.h"

// The angle blend along the shorter way (the animation code's; its header is region code).
f32 sub_GAME_7F06D0CC(f32 angle, f32 target, f32 frac);

// Runs each hand of the current player through a state machine and decides which hand gets the
// shared trigger. gunTickGameplay picks one hand or both, ticks hand 0 and then hand 1, and
// afterwards runs the model loads, noise, floor shading and magnet sound. A hand's tick advances
// its timers and walks the states in a fixed order, so a state can hand on to a later one within
// the tick. Results stay in the hand: weapon_firing_status and field_87D for a shot, field_8EC
// with field_92C for the pose. s_fresh is shared, so the hands must be ticked one after the other.
void (*g_HandSoundObserver)(s32 hand, s32 sound) = nullptr;

namespace {

constexpr f32 kPi = 3.1415927f;
constexpr f32 kLowered = 0.69813174f; // 40 degrees
constexpr s32 kSfxDryFire = 89, kSfxReload = 50, kSfxMagnet = 246, kSfxKeyCopied = 245;
constexpr s32 kSfxRaise = 232, kSfxRaiseKnife = 233, kSfxRaiseMine = 235, kSfxRaiseLaser = 242;
constexpr s32 kSfxWatchLaser[2] = {92, 93};
constexpr s32 kSfxSlash[3] = {95, 96, 97};
constexpr s32 kTextKeyCopied = 39128, kTextNoKey = 39129;

const HandTicks& T() {
    return g_region.hands;
}
bool several() {
    return getPlayerCount() > 1;
}

// Set while a hand's tick runs: the state was entered during this tick (its first frame).
bool s_fresh = false;

// Durations are counted from here, so both timers restart. s_fresh makes a state reached later in
// the same tick do its entry work with field_890 at 0.
void setState(hand& h, s32 state) {
    h.weapon_action_state = state;
    h.field_88C = 0;
    h.field_890 = 0;
    s_fresh = true;
}
// A change of state that keeps the timers running.
void moveState(hand& h, s32 state) {
    h.weapon_action_state = state;
}

bool controlsLocked() {
    return lvlGetControlsLockedFlag() != 0;
}
bool menuOpen() {
    return g_CurrentPlayer->mpmenuon != 0;
}
// Multiplayer keeps quiet while the game is paused or the player's menu is open.
bool mayShow() {
    return !several() || (!checkGamePaused() && !menuOpen());
}

bool inRange(s32 v, s32 lo, s32 hi) {
    return v >= lo && v <= hi;
}
bool usesAmmo(s32 item) {
    return get_ammo_type_for_weapon(item) != AMMO_NONE;
}
bool singleShotItem(s32 item) {
    return inRange(item, 4, 6) || inRange(item, 15, 25) || item == 30 || item == 32 || item == 35 ||
           item == 36;
}
bool automaticItem(s32 item) {
    return inRange(item, 7, 14);
}

// A sound of 0 or less means silence, which is how raiseSound keeps quiet items quiet. Callers
// pass a slot for sounds they stop later and null for those they do not follow.
void play(s32 handIndex, ALSoundState** slot, s32 sound) {
    if (sound <= 0) {
        return;
    }
    if (g_HandSoundObserver) {
        g_HandSoundObserver(handIndex, sound);
    }
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), static_cast<s16>(sound), slot);
}
bool playing(ALSoundState* s) {
    return s && sndGetPlayingState(s) != 0;
}

// The lowered or raised pose at angle a.
void lowerPose(hand& h, f32 a, f32 depth) {
    // Both offsets vanish at angle 0, so the pose joins the resting hand without a jump. At the
    // full 40 degrees with depth -60 the hand is moved by about -14.0 in y and 9.6 in z.
    Mtxf m;
    matrix_4x4_set_rotation_around_x(a, &m);
    m.m[3][0] = 0;
    m.m[3][1] = (1.0f - std::cos(a)) * depth;
    m.m[3][2] = 15.0f * std::sin(a);
    h.field_8EC = m;
    h.field_92C = 1;
}

void recoilPose(hand& h, f32 f) {
    // f is 0 at the start pose and 1 at the target. The result is also kept as the current pose,
    // from which the next recoil can start.
    h.field_8DC = h.field_8BC + (h.field_8CC - h.field_8BC) * f;
    h.field_8E0 = h.field_8C0 + (h.field_8D0 - h.field_8C0) * f;
    h.field_8E4 = h.field_8C4 + (h.field_8D4 - h.field_8C4) * f;
    // Angles wrap, so they cannot be blended like the offsets. From 0 to a target of 350 degrees
    // the hand must turn back 10 degrees and not forward 350.
    h.field_8E8 = sub_GAME_7F06D0CC(h.field_8C8, h.field_8D8, f);
    matrix_4x4_set_rotation_around_x(h.field_8E8, &h.field_8EC);
    h.field_8EC.m[3][0] = h.field_8DC;
    h.field_8EC.m[3][1] = h.field_8E0;
    h.field_8EC.m[3][2] = h.field_8E4;
    h.field_92C = 1;
}
void startPoseFromCurrent(hand& h) {
    h.field_8BC = h.field_8DC;
    h.field_8C0 = h.field_8E0;
    h.field_8C4 = h.field_8E4;
    h.field_8C8 = h.field_8E8;
}

// Samples keys at the state's ticks; 1 while they run.
s32 sampleKeys(hand& h, s32 handIndex, Weapon1PKeys keys) {
    // The keys are timed by field_890, so a state that moves on with moveState continues the same
    // motion, while setState starts its keys from the beginning. Callers take a zero result as the
    // end of the keys.
    const s32 r = gunSample1PTransform(keys, static_cast<f32>(h.field_890) * T().keyframeScale, &h.field_8EC,
                                       handIndex);
    h.field_92C = 1;
    return r;
}

bool showsModel(s32 item) {
    return tolvwalkItemCheckBitflags(item, WEAPONFLAG_SHOWS_MODEL) &&
           !tolvwalkItemCheckBitflags(item, WEAPONFLAG_NEVER_SHOWN);
}

void makeShot(hand& h, s32 handIndex, s32 item) {
    // Showing a shot and making it are separate. With the controls locked or the menu open the
    // function can still show the flash and run the slide, but it returns before the firing
    // status, the rumble and the magazine are touched.
    if (mayShow()) {
        h.field_87D = 1;
    }
    if (singleShotItem(item)) {
        sub_GAME_7F05E808(handIndex);
    }
    if (controlsLocked() || menuOpen()) {
        return;
    }
    h.weapon_firing_status = 1;
    if (item != ITEM_CAMERA) {
        const s32 n = get_cur_playernum();
        joyRumblePakStart(n, 0.1f);
        // Control types above 3 also rumble the pad numbered one player count higher: of two
        // players, player 0 drives pads 0 and 2.
        if (g_CurrentPlayer->controldef > 3 || cur_player_get_control_type() > 3) {
            joyRumblePakStart(n + getPlayerCount(), 0.1f);
        }
    }
    // Items without an ammo type leave the count alone, and it does not drop below 0 here.
    if (usesAmmo(item) && h.weapon_ammo_in_magazine > 0) {
        h.weapon_ammo_in_magazine--;
    }
    // fire() uses this count to complete bursts of three; triggerPress sets it back to 0.
    h.volley++;
}

void fireSound(hand& h, s32 handIndex, s32 item) {
    player* p = g_CurrentPlayer;
    const s32 rate = tolvwalkItemGetSoundTriggerRate(item);
    if (rate > 0) {
        // With a positive rate the two hands do not sound in the same tick, and a hand keeps quiet
        // until its time has passed. At tick 100 with rate 4, a g_ClockTimer of 1 gives 4 | 1 = 5
        // and the next sound at tick 106; a g_ClockTimer of 2 gives tick 105.
        if (p->hands[1 - handIndex].field_A50 == g_GlobalTimer || g_GlobalTimer <= h.field_A4C) {
            return;
        }
        h.field_A4C = g_GlobalTimer + (rate | (g_ClockTimer < 2 ? 1 : 0));
    }
    if (!mayShow()) {
        return;
    }
    // The previous shot's sounds are cut before the new one starts, so fast fire does not pile
    // them up.
    for (ALSoundState* s : {h.audioHandle, h.field_A48}) {
        if (playing(s)) {
            sndDeactivate(s);
        }
    }
    const s32 sound = tolvwalkItemGetSound(item);
    if (sound) {
        // The sound takes the first handle that is null, because one just stopped may still be
        // set. When neither is free this shot starts no sound of its own.
        if (!h.audioHandle) {
            play(handIndex, &h.audioHandle, sound);
        } else if (!h.field_A48) {
            play(handIndex, &h.field_A48, sound);
        }
    }
    h.field_A50 = g_GlobalTimer;
    if (item == ITEM_WATCHLASER) {
        play(handIndex, nullptr, kSfxWatchLaser[randomGetNext() & 1]);
    }
}

bool slotReady(s32 handIndex) {
    return Gun_hand_without_item(handIndex) != 0;
}

s32 raiseSound(s32 item) {
    if (item == 0 || item == 1 || item == 23 || item == 26 || inRange(item, 30, 34) || item == 40 ||
        item == 47 || item == 48 || item == 60 || item == 61 || item == ITEM_TOKEN) {
        return 0;
    }
    if (item == 2 || item == 3) {
        return kSfxRaiseKnife;
    }
    if (inRange(item, 27, 29)) {
        return kSfxRaiseMine;
    }
    return item == ITEM_LASER ? kSfxRaiseLaser : kSfxRaise;
}
bool reloadIsSilent(s32 item) {
    return inRange(item, 0, 3) || item == 22 || item == 23 || inRange(item, 26, 34) || item == 40 ||
           item == 47 || item == 48 || item == 60 || item == 61 || item == ITEM_TOKEN;
}

void returnMagazine(hand& h) {
    // The ammo type is looked up from the held item, so this has to run before weaponnum changes.
    // The magazine ends at 0 even when the number is invalid and nothing is given back.
    if (itemIsValid(h.weaponnum)) {
        ammoReturnToReserve(get_ammo_type_for_weapon(h.weaponnum), h.weapon_ammo_in_magazine);
    }
    h.weapon_ammo_in_magazine = 0;
}

bool lowersOrShows(const hand& o) {
    // The requested state counts as well as the current one, so a hand that has been asked to
    // change but has not begun is included.
    const s32 s = o.weapon_action_state, r = o.weapon_current_animation;
    return s == 5 || s == 6 || s == 14 || s == 15 || s == 16 || r == 5 || r == 14;
}

// ---- the states ----

void idle(hand& h, s32 hi, s32 item, s32 triggerOn) {
    player* p = g_CurrentPlayer;
    bool laserOk = true;
    if (item == ITEM_LASER) {
        // The laser stops once field_8A0 reaches 200. Letting the trigger up clears the count, so
        // a held trigger cannot start it again.
        if (h.field_888) {
            h.field_8A0 = 0;
        }
        laserOk = h.field_8A0 <= 199;
    }
    // The trigger is tested before the requested state. Without the dry-fire flag an empty weapon
    // does not react to it and falls through to the request or the reload below.
    if (triggerOn && item != ITEM_UNARMED && laserOk &&
        (tolvwalkItemCheckBitflags(item, WEAPONFLAG_DRY_FIRE) || h.weapon_ammo_in_magazine > 0)) {
        // From here field_888 stays 0 until a tick without the trigger. The grenade, the knife and
        // the recoil use it to tell a held trigger from a released one.
        h.field_888 = 0;
        setState(h, GUN_ANIM_STATE_TRIGGER_PRESS);
    } else if (h.weapon_current_animation) {
        setState(h, h.weapon_current_animation);
    }
    // Cleared whether or not it was taken, so a request that lost to the trigger is dropped and
    // does not surface after the shot.
    h.weapon_current_animation = 0;
    if (h.weapon_action_state != GUN_ANIM_STATE_IDLE || h.weapon_ammo_in_magazine != 0 || !usesAmmo(item) ||
        controlsLocked() || menuOpen()) {
        return;
    }
    // The reserve is tried first; changing weapons is considered when this hand has nothing left
    // to load.
    if (get_ammo_in_hands_weapon(hi) > 0) {
        setState(h, GUN_ANIM_STATE_RELOAD_START);
        return;
    }
    hand& o = p->hands[1 - hi];
    const s32 other = gunHandItem(1 - hi);
    const bool otherDry =
        other == ITEM_UNARMED || (o.weapon_ammo_in_magazine == 0 && get_ammo_in_hands_weapon(1 - hi) <= 0);
    // The weapon is given up when the other hand is also idle, has no request and is empty or dry.
    // trigger_released is cleared as a weapon is raised, so the trigger must have been let go
    // since then, and a held trigger does not run through several weapons.
    if (p->trigger_released && o.weapon_action_state == GUN_ANIM_STATE_IDLE &&
        o.weapon_current_animation == 0 && otherDry) {
        autoadvance_on_deplete_all_ammo();
        // The change may have left a request in either hand. Both are started here so that the
        // pair goes down together.
        for (hand* x : {&h, &o}) {
            if (x->weapon_current_animation) {
                setState(*x, x->weapon_current_animation);
                x->weapon_current_animation = 0;
            }
        }
    }
}

void triggerPress(hand& h, s32 hi, s32 item) {
    const s32 t = h.field_890;
    h.volley = 0;
    if (item == ITEM_FIST) {
        setState(h, (randomGetNext() & 1) ? GUN_ANIM_STATE_PUNCH2_STRIKE : GUN_ANIM_STATE_PUNCH1_STRIKE);
    } else if (item == ITEM_KNIFE) {
        setState(h, (randomGetNext() & 1) ? GUN_ANIM_STATE_KNIFE_SLASH2_BEGIN
                                          : GUN_ANIM_STATE_KNIFE_SLASH1_BEGIN);
    } else if (item == ITEM_RUGER || item == ITEM_GRENADELAUNCH) {
        // These two fire after slowTriggerFire ticks in this state. Releasing the trigger
        // meanwhile does not cancel the shot.
        if (t >= T().slowTriggerFire) {
            setState(h, GUN_ANIM_STATE_FIRE);
        }
    } else if (inRange(item, 4, 17) || inRange(item, 19, 23) || item == 25) {
        setState(h, GUN_ANIM_STATE_FIRE);
    } else if (item == ITEM_THROWKNIFE) {
        setState(h, GUN_ANIM_STATE_THROWKNIFE_DRAW);
    } else if (item == ITEM_GRENADE) {
        // Thrown on release or after grenadeHold ticks, whichever comes first. The ticks held are
        // saved before setState clears the timer.
        if (h.field_888 || t > T().grenadeHold - 1) {
            g_CurrentPlayer->last_z_trigger_timer = t;
            setState(h, GUN_ANIM_STATE_GRENADE_THROW);
        }
    } else if (item == 27 || item == 28 || item == 29 || item == 33 || item == 34 || item == 47 ||
               item == 48 || item == 61) {
        setState(h, GUN_ANIM_STATE_MINE_PLACE);
    } else if (item == 30 || item == 32 || item == 35 || item == 36 || item == 60) {
        setState(h, GUN_ANIM_STATE_FIRE);
    } else if (item == ITEM_TASER) {
        // The firing keys run to their end before the shot, and nothing here looks at the trigger,
        // so a short tap still fires.
        if (!sampleKeys(h, hi, keysOf(taserFireKeyFrames))) {
            setState(h, GUN_ANIM_STATE_FIRE);
        }
    } else if (item == ITEM_CAMERA) {
        // The fade colour is set in the tick of entry and the shot waits for a later one. A tick
        // in which no time passes does not count, so the fade starts when the clock runs.
        if (s_fresh) {
            currentPlayerSetFadeColour(0, 0, 0, 1.0f);
        } else if (g_ClockTimer > 0) {
            currentPlayerAdjustFade(8.0f, 0, 0, 0, 0.0f);
            setState(h, GUN_ANIM_STATE_FIRE);
        }
    } else if (inRange(item, 37, 39) || item == 41 || item == 42 || inRange(item, 44, 46) ||
               inRange(item, 49, 59) || item == 73 || inRange(item, 81, 83)) {
        setState(h, GUN_ANIM_STATE_USE_ITEM);
    } else {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

void fire(hand& h, s32 hi, s32 item, s32 triggerOn, s32 before) {
    const bool first = s_fresh;
    // An empty magazine on entry gives the dry click. One that runs out while firing goes to the
    // recoil instead, so the end of a long burst adds no click.
    if (usesAmmo(item) && h.weapon_ammo_in_magazine <= 0) {
        if (!first) {
            setState(h, GUN_ANIM_STATE_RECOIL1);
        } else {
            setState(h, GUN_ANIM_STATE_DRY_FIRE);
            if (mayShow()) {
                play(hi, nullptr, kSfxDryFire);
            }
        }
        return;
    }
    bool shot = false;
    if (automaticItem(item)) {
        // A shot falls due when field_890 passes a multiple of the interval. With a rate of 3 the
        // interval is 6: going from 5 to 7 ticks fires (0 against 1), going from 7 to 9 does not
        // (1 against 1). A long frame that passes several multiples still gives one shot, and an
        // interval of 0 gives just the first.
        const s32 interval = 2 * tolvwalkItemGetAutomaticFiringRate(item);
        // Outside aiming, a burst weapon goes on after release until its count is a multiple of
        // three: released after 4 shots, it still fires the 5th and 6th.
        const bool burst = tolvwalkItemCheckBitflags(item, WEAPONFLAG_BURST_OF_THREE) &&
                           !g_CurrentPlayer->insightaimmode && h.volley % 3 != 0;
        if (first) {
            shot = true;
        } else if (triggerOn || burst) {
            shot = interval > 0 && before / interval != h.field_890 / interval;
        } else {
            setState(h, GUN_ANIM_STATE_RECOIL1);
            return;
        }
    } else if (item == ITEM_TASER) {
        // Sampling the raise keys with a count of 1 holds their first pose while the trigger is
        // down. recoil1 then plays the whole set from there.
        sampleKeys(h, hi, {taserRaiseKeyframes, 1});
        if (first) {
            shot = true;
        } else if (!triggerOn) {
            setState(h, GUN_ANIM_STATE_RECOIL1);
            return;
        }
    } else {
        // Other items shoot on entry and leave on the next tick. Their next shot has to come
        // through the recoil and idle.
        if (!first) {
            setState(h, GUN_ANIM_STATE_RECOIL1);
            return;
        }
        shot = true;
    }
    if (shot) {
        makeShot(h, hi, item);
        fireSound(h, hi, item);
    }
}

void recoil1(hand& h, s32 hi, s32 item, s32 triggerOn) {
    // The taser has keys in place of a computed recoil, so its statistics are not used here.
    if (item == ITEM_TASER) {
        if (!sampleKeys(h, hi, keysOf(taserRaiseKeyframes))) {
            setState(h, GUN_ANIM_STATE_IDLE);
        }
        return;
    }
    const WeaponStats* ws = get_ptr_item_statistics(item);
    const s32 kick = ws->b44[3], ret = ws->b44[2], total = kick + ret;
    const s32 t = h.field_890;
    // The start is taken once, on entry. The targets are set again each tick, because the gun's
    // resting place may move while the recoil runs.
    if (s_fresh) {
        startPoseFromCurrent(h);
    }
    // RecoilUp is in degrees and taken from a full turn, so 10 becomes 350 degrees. The offsets go
    // RecoilBack thousandths of the way from field_A38 and field_A40 to the gun's resting place:
    // 100 means a tenth.
    h.field_8D8 = 2.0f * kPi - ws->RecoilUp * 2.0f * kPi / 360.0f;
    h.field_8CC = (gunSetHorizontalOffset(hi) - h.field_A38) * ws->RecoilBack / 1000.0f;
    h.field_8D0 = 0;
    h.field_8D4 = (ws->PosZ - h.field_A40) * ws->RecoilBack / 1000.0f;
    f32 f = 0;
    // The kick rises on a quarter sine and the return falls on a half cosine, meeting at 1. With a
    // kick of 4 and a return of 8 ticks, f is 0.71 at tick 2, 1 at tick 4, 0.5 at tick 8 and 0
    // from tick 12. A kick of 0 skips the first branch and its division.
    if (t < kick) {
        f = std::sin(static_cast<f32>(t) * (kPi / 2) / static_cast<f32>(kick));
    } else if (t < total && ret > 0) {
        f = 0.5f + 0.5f * std::cos(static_cast<f32>(t - kick) * kPi / static_cast<f32>(ret));
    }
    recoilPose(h, f);
    if (h.field_888) {
        if (t >= total) {
            // After a release the hand is free as soon as the recoil ends, without the extra wait
            // below.
            setState(h, GUN_ANIM_STATE_IDLE);
        } else if (triggerOn && t >= ws->b44[1] && ws->b44[0] >= 0 && t + ws->b44[0] < total) {
            // A new press may cut the recoil short when that is quicker than finishing it. With a
            // total of 20, b44[1] of 8 and b44[0] of 6, a press at tick 10 is taken (16 is below
            // 20), while one at tick 14 waits for the normal end.
            setState(h, GUN_ANIM_STATE_RECOIL2);
            h.field_8A8 = ws->b44[0];
        }
    } else if (ws->SingleFiringRate >= 0 && t >= total + ws->SingleFiringRate) {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

void recoil2(hand& h) {
    if (s_fresh && h.field_890 == 0) {
        startPoseFromCurrent(h);
        // The target is the resting pose, so the hand blends back from wherever the first recoil
        // left it.
        h.field_8CC = h.field_8D0 = h.field_8D4 = h.field_8D8 = 0;
    }
    const s32 t = h.field_890, n = h.field_8A8;
    // This test comes before the division, so a length of 0 ends the state at once.
    if (t >= n) {
        setState(h, GUN_ANIM_STATE_IDLE);
        return;
    }
    recoilPose(h, 0.5f + 0.5f * std::cos(static_cast<f32>(n - t) * (kPi / 2) / static_cast<f32>(n)));
}

void switchLower(hand& h, s32 hi) {
    const s32 len = T().switchLower[several() ? 1 : 0];
    if (s_fresh) {
        // Counted from the start of the lowering, like field_890, and compared in switchSwapHold.
        h.field_8B0 = T().switchPoint[several() ? 1 : 0];
    }
    if (h.field_890 < len) {
        lowerPose(h, static_cast<f32>(h.field_890) * kLowered / static_cast<f32>(len), -60.0f);
        return;
    }
    // The rounds go back while weaponnum still names the old item; the swap comes later.
    returnMagazine(h);
    if (several()) {
        sub_GAME_7F09B368(hi);
    }
    // The loaded rocket goes away with its launcher. Clearing the pointer keeps it from naming a
    // freed object and lets a launcher be loaded afresh.
    if (h.rocket) {
        objFreePermanently(h.rocket, 1);
        h.rocket = nullptr;
    }
    // punch() chooses between the rifle's and the fist's melee keys by this value.
    g_CurrentPlayer->cur_item_weapon_getname =
        tolvinvHasInvItem(ITEM_SNIPERRIFLE) ? ITEM_SNIPERRIFLE : ITEM_FIST;
    // The timers must keep running, because field_8B0 is measured from the start of the lowering.
    // setState would make a cycled change wait all over again.
    moveState(h, GUN_ANIM_STATE_SWITCH_SWAP);
}

void switchSwapHold(hand& h, s32 hi) {
    player* p = g_CurrentPlayer;
    lowerPose(h, kLowered, -60.0f);
    // A change chosen by cycling waits for its tick, while a direct one goes through at once. The
    // hand stays fully lowered meanwhile.
    if (h.weapon_animation_trigger && h.field_890 < h.field_8B0) {
        return;
    }
    // The new item is already set. The hand stays down until its model slot is ready, so it does
    // not come up with the old model or none.
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_HOLD) {
        if (slotReady(hi)) {
            setState(h, GUN_ANIM_STATE_SWITCH_RAISE);
        }
        return;
    }
    s32 next = h.weapon_next_weapon;
    // Two items that cannot be held together are settled in favour of the right hand: a left hand
    // that is changing ends up unarmed, and a right hand that is changing empties the left. If the
    // other hand is on its way down too, its present item says nothing about the final pair, so
    // the test is left out.
    if (!lowersOrShows(p->hands[1 - hi])) {
        if (hi == 1) {
            if (!tolvinvItemAvailableForHand(p->hands[0].weaponnum, next)) {
                next = ITEM_UNARMED;
                h.weapon_next_weapon = ITEM_UNARMED;
            }
        } else if (!tolvinvItemAvailableForHand(next, p->hands[1].weaponnum)) {
            currentPlayerEquipWeaponWrapper(1, ITEM_UNARMED);
        }
    }
    currentPlayerUnEquipWeaponWrapper(hi, next);
    setState(h, GUN_ANIM_STATE_SWITCH_HOLD);
}

void switchRaise(hand& h, s32 hi, s32 item) {
    player* p = g_CurrentPlayer;
    const s32 len = T().switchRaise[several() ? 1 : 0];
    if (s_fresh) {
        if (several()) {
            sub_GAME_7F09B398(hi);
        }
        sub_GAME_7F0649D8(hi);
        // Idle does not switch away from an empty weapon until the trigger has been let go after
        // this point.
        p->trigger_released = 0;
        if (g_ClockTimer > 0 && p->cameramode != 1 && slotReady(hi) && !g_PlayerInvincible && !p->tolvdead) {
            play(hi, nullptr, raiseSound(item));
        }
    }
    // The lowering played backwards, from 40 degrees to 0. Items that show no model skip it and
    // are ready at once.
    if (h.field_890 < len && showsModel(item)) {
        lowerPose(h, static_cast<f32>(len - h.field_890) * kLowered / static_cast<f32>(len), -60.0f);
    } else {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

void reload(hand& h, s32 hi, s32 item) {
    player* p = g_CurrentPlayer;
    const f32 depth = sub_GAME_7F0649AC(item);
    switch (h.weapon_action_state) {
    case GUN_ANIM_STATE_RELOAD_START:
        // Ends at once when the magazine is full or the reserve is empty. Items flagged
        // magazine-only pass the first test even with a full magazine.
        if ((h.weapon_ammo_in_magazine >= itemGetMagSize(item) &&
             !tolvwalkItemCheckBitflags(item, WEAPONFLAG_MAGAZINE_ONLY)) ||
            get_ammo_in_hands_weapon(hi) <= 0) {
            setState(h, GUN_ANIM_STATE_IDLE);
        } else {
            moveState(h, GUN_ANIM_STATE_RELOAD_LOWER);
        }
        break;
    case GUN_ANIM_STATE_RELOAD_LOWER:
        // When the hand's model is not drawn there is nothing to watch going down, so the state
        // skips ahead to the swap.
        if (h.field_890 <= T().lowerLast && h.field_87F) {
            lowerPose(h, static_cast<f32>(h.field_890) * kLowered / T().lowerSpan, depth);
        } else {
            setState(h, GUN_ANIM_STATE_RELOAD_SWAP);
            h.field_8B0 = T().reloadSwap;
        }
        break;
    case GUN_ANIM_STATE_RELOAD_SWAP:
        lowerPose(h, kLowered, depth);
        if (s_fresh && g_ClockTimer > 0 && p->cameramode != 1 && slotReady(hi) && !g_PlayerInvincible &&
            !p->tolvdead && !reloadIsSilent(item)) {
            play(hi, nullptr, kSfxReload);
        }
        // Both a time and a frame count must pass. On a slow frame the ticks alone could be over
        // at once, and the hand would never be seen lowered.
        if (h.field_890 >= h.field_8B0 && h.field_88C >= 2) {
            setState(h, GUN_ANIM_STATE_RELOAD_RAISE);
            sub_GAME_7F0649D8(hi);
            // As after a weapon change, a trigger held through the reload does not count as let
            // go.
            p->trigger_released = 0;
            s_fresh = false; // the magazine is filled once
        }
        break;
    case GUN_ANIM_STATE_RELOAD_RAISE:
        if (s_fresh) {
            sub_GAME_7F0649D8(hi);
        }
        if (h.field_890 < T().raise && showsModel(item)) {
            lowerPose(h, static_cast<f32>(T().raise - h.field_890) * kLowered / static_cast<f32>(T().raise),
                      depth);
        } else {
            setState(h, GUN_ANIM_STATE_IDLE);
        }
        break;
    default:
        break;
    }
}

void dryFire(hand& h, s32 hi) {
    if (s_fresh) {
        // The slide is set moving although no shot is made. Releasing the trigger ends the state
        // early.
        sub_GAME_7F05E808(hi);
    }
    if (h.field_888 || h.field_890 >= T().dryFire) {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

void watch(hand& h, s32 hi, s32 item) {
    player* p = g_CurrentPlayer;
    switch (h.weapon_action_state) {
    case GUN_ANIM_STATE_WATCH_LOWER:
        if (h.field_890 <= T().lowerLast && h.field_87F) {
            lowerPose(h, static_cast<f32>(h.field_890) * kLowered / T().lowerSpan, -60.0f);
        } else {
            setState(h, GUN_ANIM_STATE_WATCH_SWAP);
            sub_GAME_7F05DA8C(hi, h.weapon_next_weapon);
        }
        break;
    case GUN_ANIM_STATE_WATCH_SWAP:
        // The item is asked for on entry and again in each tick until the slot is ready, and the
        // hand stays lowered for that time.
        if (s_fresh || !slotReady(hi)) {
            sub_GAME_7F05DA8C(hi, h.weapon_next_weapon);
        }
        lowerPose(h, kLowered, -60.0f);
        if (slotReady(hi)) {
            setState(h, GUN_ANIM_STATE_WATCH_RAISE);
        }
        break;
    case GUN_ANIM_STATE_WATCH_RAISE:
        if (s_fresh && item <= kItemLastWeapon) {
            if (several()) {
                sub_GAME_7F09B398(hi);
            }
            sub_GAME_7F0649D8(hi);
        }
        (void)p;
        if (h.field_890 <= T().watchRaiseLast && showsModel(item)) {
            lowerPose(h, static_cast<f32>(T().raise - h.field_890) * kLowered / static_cast<f32>(T().raise),
                      -60.0f);
        } else {
            setState(h, GUN_ANIM_STATE_IDLE);
        }
        break;
    default:
        break;
    }
}

void slash(hand& h, s32 hi) {
    const s32 s = h.weapon_action_state;
    // The arithmetic needs the three states of each slash to be consecutive and the second slash
    // to follow the first.
    const bool second = s >= GUN_ANIM_STATE_KNIFE_SLASH2_BEGIN;
    const s32 base = second ? GUN_ANIM_STATE_KNIFE_SLASH2_BEGIN : GUN_ANIM_STATE_KNIFE_SLASH1_BEGIN;
    const s32 phase = s - base;
    // The sound and the strike each happen once, since moveState goes on to the next phase. It
    // keeps field_890 running, so one set of keys covers all three phases and both thresholds
    // count from the start of the slash.
    if (phase == 0 && h.field_890 > T().knifeSwing) {
        play(hi, nullptr, kSfxSlash[randomGetNext() % 3]);
        moveState(h, base + 1);
    } else if (phase == 1 && h.field_890 > T().knifeHit) {
        h.weapon_firing_status = 1;
        moveState(h, base + 2);
    }
    // The end of the keys ends the slash, whichever phase has been reached.
    if (!sampleKeys(h, hi, second ? keysOf(D_80034E0C) : keysOf(D_80034CA4))) {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

void punch(hand& h, s32 hi) {
    const s32 s = h.weapon_action_state;
    const bool second = s >= GUN_ANIM_STATE_PUNCH2_STRIKE;
    const bool rifle = g_CurrentPlayer->cur_item_weapon_getname == ITEM_SNIPERRIFLE;
    const Weapon1PKeys keys = rifle ? (second ? keysOf(sniperMeleeKeyframes2) : keysOf(sniperMeleeKeyframes1))
                                    : (second ? keysOf(fistMeleeKeyframes2) : keysOf(fistMeleeKeyframes1));
    // The blow lands once, in the first tick past punchHit, because s + 1 is the recovery state
    // and no longer matches. The keys carry on through both states on the same timer.
    if ((s == GUN_ANIM_STATE_PUNCH1_STRIKE || s == GUN_ANIM_STATE_PUNCH2_STRIKE) &&
        h.field_890 > T().punchHit) {
        h.weapon_firing_status = 1;
        moveState(h, s + 1);
    }
    if (!sampleKeys(h, hi, keys)) {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

// The item leaves in the frame the throw keys end.
void release(hand& h, s32 next) {
    // The count is guarded because items with the dry-fire flag can be released with an empty
    // magazine.
    if (h.weapon_ammo_in_magazine > 0) {
        h.weapon_ammo_in_magazine--;
    }
    h.weapon_firing_status = 1;
    // The throwable stays out of the hand until the recovery keys have finished.
    h.field_87E = 0;
    setState(h, next);
}

void throws(hand& h, s32 hi, s32 item, s32 triggerOn) {
    (void)triggerOn;
    switch (h.weapon_action_state) {
    case GUN_ANIM_STATE_THROWKNIFE_DRAW:
        if (h.weapon_ammo_in_magazine <= 0) {
            setState(h, GUN_ANIM_STATE_IDLE);
        } else if (h.field_888) {
            // moveState lets the draw keys continue from where they are. A quick tap therefore
            // still plays the whole draw before the knife leaves, and a long hold, whose keys are
            // over, releases at once.
            moveState(h, GUN_ANIM_STATE_THROWKNIFE_THROW);
        } else if (!sampleKeys(h, hi, keysOf(throwKnifeDrawBackKeyframes))) {
            // Past the end of the draw, a held trigger keeps the knife at the first pose of the
            // release keys, ready to go on from there.
            sampleKeys(h, hi, {throwKnifeReleaseKeyframes, 1});
        }
        break;
    case GUN_ANIM_STATE_THROWKNIFE_THROW:
        if (!sampleKeys(h, hi, keysOf(throwKnifeDrawBackKeyframes))) {
            release(h, GUN_ANIM_STATE_THROWKNIFE_RECOVER);
        }
        break;
    case GUN_ANIM_STATE_GRENADE_THROW:
        if (h.weapon_ammo_in_magazine <= 0) {
            setState(h, GUN_ANIM_STATE_IDLE);
        } else if (!sampleKeys(h, hi, keysOf(grenadeThrowKeyframes))) {
            release(h, GUN_ANIM_STATE_GRENADE_RECOVER);
        }
        break;
    case GUN_ANIM_STATE_MINE_PLACE:
        // Items with the dry-fire flag, which need no round, may go through the motion with an
        // empty magazine.
        if (h.weapon_ammo_in_magazine <= 0 && !tolvwalkItemCheckBitflags(item, WEAPONFLAG_DRY_FIRE)) {
            setState(h, GUN_ANIM_STATE_IDLE);
        } else if (!sampleKeys(h, hi, keysOf(proxMineThrowKeyframes))) {
            release(h, GUN_ANIM_STATE_MINE_RECOVER);
        }
        break;
    default: {
        const s32 s = h.weapon_action_state;
        const Weapon1PKeys keys = s == GUN_ANIM_STATE_THROWKNIFE_RECOVER ? keysOf(throwKnifeReleaseKeyframes)
                                  : s == GUN_ANIM_STATE_GRENADE_RECOVER  ? keysOf(timedMineThrowKeyframes)
                                                                         : keysOf(remoteMineThrowKeyframes);
        // The recovery runs on its own timer, started by setState in release(), and puts the next
        // throwable in the hand as it ends.
        if (!sampleKeys(h, hi, keys)) {
            h.field_87E = 1;
            setState(h, GUN_ANIM_STATE_IDLE);
        }
        break;
    }
    }
}

// Sets the "used on" bit of the setup record behind an object, door or weapon prop.
void markUsedOn(PropRecord* prop) {
    // The type is checked before the cast, because voidp is read as a setup record just for these
    // three kinds. A null prop, as when nothing is in reach, does nothing.
    if (prop && prop->voidp &&
        (prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_DOOR || prop->type == PROP_TYPE_WEAPON)) {
        static_cast<PropDefHeaderRecord*>(prop->voidp)->state |= 0x40;
    }
}

void useItem(hand& h, s32 item, s32 triggerOn) {
    // The item acts once, on entry, and the state then lasts while the trigger is held. Without
    // that, holding the trigger would use it again and again.
    if (s_fresh) {
        if (item == ITEM_DOORDECODER || item == ITEM_BOMBDEFUSER || item == ITEM_GASKEYRING ||
            item == ITEM_DATTAPE) {
            markUsedOn(propFindForInteract());
        } else if (item == ITEM_WEAPONCASE) {
            give_weapon_case_items();
        } else if (item == ITEM_KEYANALYSERCASE) {
            analyzeQFKey();
        }
    }
    if (!triggerOn) {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
}

void runStates(hand& h, s32 hi, s32 triggerOn, s32 before) {
    // Read before the states run. The raise and the watch states read it again, since a swap
    // earlier in the same tick may have changed the item.
    const s32 item = gunHandItem(hi);
    const s32 startState = h.weapon_action_state;
    // The order of these tests is the order in which states follow one another. A press in idle
    // can reach the shot in the same tick, while a state that returns to idle ends the pass.
    if (h.weapon_action_state == GUN_ANIM_STATE_IDLE) {
        idle(h, hi, item, triggerOn);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_TRIGGER_PRESS) {
        triggerPress(h, hi, item);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_FIRE) {
        fire(h, hi, item, triggerOn, before);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_RECOIL1) {
        recoil1(h, hi, item, triggerOn);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_RECOIL2) {
        recoil2(h);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_LOWER) {
        switchLower(h, hi);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_SWAP) {
        switchSwapHold(h, hi);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_HOLD) {
        switchSwapHold(h, hi);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_RAISE) {
        switchRaise(h, hi, gunHandItem(hi));
    }
    if (inRange(h.weapon_action_state, GUN_ANIM_STATE_RELOAD_START, GUN_ANIM_STATE_RELOAD_RAISE)) {
        // Each reload state may hand on to the next within the frame.
        for (s32 i = 0; i < 4 && inRange(h.weapon_action_state, 9, 12); i++) {
            const s32 s = h.weapon_action_state;
            reload(h, hi, item);
            // A state that did not move on is waiting for time, so running it again would gain
            // nothing. The limit on the passes keeps the loop finite.
            if (h.weapon_action_state == s) {
                break;
            }
        }
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_DRY_FIRE) {
        dryFire(h, hi);
    }
    if (inRange(h.weapon_action_state, GUN_ANIM_STATE_WATCH_LOWER, GUN_ANIM_STATE_WATCH_RAISE)) {
        for (s32 i = 0; i < 3 && inRange(h.weapon_action_state, 14, 16); i++) {
            const s32 s = h.weapon_action_state;
            watch(h, hi, gunHandItem(hi));
            if (h.weapon_action_state == s) {
                break;
            }
        }
    }
    if (inRange(h.weapon_action_state, GUN_ANIM_STATE_KNIFE_SLASH1_BEGIN,
                GUN_ANIM_STATE_KNIFE_SLASH2_RECOVER)) {
        slash(h, hi);
    }
    if (inRange(h.weapon_action_state, GUN_ANIM_STATE_THROWKNIFE_DRAW, GUN_ANIM_STATE_MINE_RECOVER)) {
        throws(h, hi, item, triggerOn);
    }
    if (inRange(h.weapon_action_state, GUN_ANIM_STATE_PUNCH1_STRIKE, GUN_ANIM_STATE_PUNCH2_RECOVER)) {
        punch(h, hi);
    }
    if (h.weapon_action_state == GUN_ANIM_STATE_USE_ITEM) {
        useItem(h, item, triggerOn);
    }
    // The unused states and numbers out of range have no step of their own, and a hand in one of
    // them would be stuck without this.
    if (h.weapon_action_state == GUN_ANIM_STATE_UNUSED_34 ||
        h.weapon_action_state == GUN_ANIM_STATE_UNUSED_35 || h.weapon_action_state < 0 ||
        h.weapon_action_state > GUN_ANIM_STATE_USE_ITEM) {
        setState(h, GUN_ANIM_STATE_IDLE);
    }
    (void)startState;
}

bool canFire(s32 hi) {
    return gunCanUseWeapon(hi) != 0;
}

} // namespace

s32 gunHandItem(s32 hi) {
    return get_item_in_hand_or_watch_menu(hi);
}

s32 get_hands_firing_status(s32 hi) {
    return g_CurrentPlayer && (hi == 0 || hi == 1) ? g_CurrentPlayer->hands[hi].weapon_firing_status : 0;
}

void sub_GAME_7F05E808(s32 hi) {
    if (g_CurrentPlayer && (hi == 0 || hi == 1)) {
        g_CurrentPlayer->hands[hi].field_A8C = 1;
    }
}

f32 sub_GAME_7F0649AC(s32 item) {
    // The launcher is moved further down: at 40 degrees -80 gives about -18.7 in y, against -14.0
    // for other items.
    return item == ITEM_ROCKETLAUNCH ? -80.0f : -60.0f;
}

void gunTickHandState(s32 hi, s32 triggerOn) {
    player* p = g_CurrentPlayer;
    if (!p || (hi != 0 && hi != 1)) {
        return;
    }
    hand& h = p->hands[hi];
    h.field_884 = h.weapon_hold_time;
    h.weapon_hold_time = triggerOn;
    // Set here and cleared by idle() on a new press, so one tick without the trigger is remembered
    // for the rest of the state.
    if (!triggerOn) {
        h.field_888 = 1;
    }
    h.weapon_firing_status = 0;
    h.field_87D = 0;
    // fire() compares this with the advanced timer to see whether a shot fell due between them.
    const s32 before = h.field_890;
    // While the clock stands still the timers do too, but the states still run and write the pose
    // again, which was marked unwritten for this tick.
    if (g_ClockTimer > 0) {
        h.field_890 += g_ClockTimer;
        h.field_88C += 1;
    }
    h.field_92C = 0;
    s_fresh = false;
    const s32 start = h.weapon_action_state;
    runStates(h, hi, triggerOn, before);
    // A state that ends in idle after the idle step takes the trigger at once, as a held
    // trigger's next shot.
    if (h.weapon_action_state == GUN_ANIM_STATE_IDLE && start != GUN_ANIM_STATE_IDLE &&
        !h.weapon_firing_status) {
        // The second pass gets the same value for the old and new timer, so no interval passes
        // twice. A hand that already fired or threw is left out, which keeps it to one shot a
        // tick.
        s_fresh = false;
        runStates(h, hi, triggerOn, h.field_890);
    }
    s_fresh = false;
}

void gunTickGameplay(s32 triggerOn) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    const s32 ticks = g_ClockTimer;
    p->prev_trigger_down = p->trigger_down;
    p->trigger_down = triggerOn;
    s32 in[2] = {0, 0};
    if (!triggerOn) {
        // Set at the moment of release, so raising a weapon with the trigger already up does not
        // count as a release.
        if (p->prev_trigger_down) {
            p->trigger_released = 1;
        }
        p->z_trigger_timer = 0;
    } else {
        p->z_trigger_timer += ticks;
        s32& cur = p->current_trigger_hand;
        // Forced to 0 or 1 before it is used as an index and in 1 - cur.
        cur = cur == 1 ? 1 : 0;
        const s32 right = gunHandItem(0), left = gunHandItem(1);
        const bool held = p->prev_trigger_down != 0;
        const auto wasFiring = [&](s32 x) { return p->hands[x].weapon_hold_time != 0; };
        bool both = false;
        if (right == ITEM_UNARMED || left == ITEM_UNARMED) {
            const s32 armed = right != ITEM_UNARMED ? 0 : (left != ITEM_UNARMED ? 1 : cur);
            // With one hand empty the trigger goes to the armed one. With both empty it stays
            // where it was.
            if (gunHandItem(cur) == ITEM_UNARMED) {
                cur = armed;
            }
        } else {
            const bool s0 = tolvwalkItemCheckBitflags(right, WEAPONFLAG_SINGLE_SHOT) != 0;
            const bool s1 = tolvwalkItemCheckBitflags(left, WEAPONFLAG_SINGLE_SHOT) != 0;
            const s32 o = 1 - cur;
            if (s0 && s1) {
                // For two single-shot weapons a new press goes to the other hand, so tapping
                // alternates them. It stays with this hand when the other cannot fire and this one
                // can. Holding past shareSingle fires both.
                if (p->z_trigger_timer > T().shareSingle) {
                    both = true;
                } else if (!held && !(!canFire(o) && canFire(cur))) {
                    cur = o;
                }
            } else if (!s0 && !s1) {
                if (p->z_trigger_timer > T().shareOther) {
                    // The same rule for two weapons without the single-shot flag, written the
                    // other way round and with its own delay. A press that is still held does not
                    // change hands.
                    both = true;
                } else if (!held && (canFire(o) || !canFire(cur))) {
                    cur = o;
                }
            } else if (p->z_trigger_timer > T().shareOther) {
                both = true;
            } else {
                // In a mixed pair the single-shot weapon comes first. It keeps the trigger if it
                // had it in the last tick, even when it can no longer fire, so its state can run
                // to the end.
                const s32 single = s0 ? 0 : 1;
                if (canFire(single) || wasFiring(single)) {
                    cur = single;
                } else if (canFire(1 - single)) {
                    cur = 1 - single;
                }
            }
        }
        in[cur] = 1;
        // The second hand joins if it can fire or already had the trigger. One that is merely
        // empty is not made to click.
        if (both && (canFire(1 - cur) || wasFiring(1 - cur))) {
            in[1 - cur] = 1;
        }
    }
    gunTickHandState(0, in[0]);
    gunTickHandState(1, in[1]);
    // The loads come after both hands, so an item asked for in this tick starts its countdown now.
    used_to_load_1st_person_model_on_demand(0);
    used_to_load_1st_person_model_on_demand(1);
    gunTickNoise();
    // On a reset the floor's colour is taken over directly. Otherwise it is read into a copy and
    // the stored colour is updated from it, so the old shade is not simply overwritten.
    if (p->resetshadecol) {
        set_color_shading_from_tile(p->prop, &p->tileColor);
        p->resetshadecol = 0;
    } else {
        rgba_u8 floor = p->tileColor;
        set_color_shading_from_tile(p->prop, &floor);
        update_color_shading(&p->tileColor, &floor);
    }
    tolvinvIncrementHeldTime(p->hands[0].weaponnum, p->hands[1].weaponnum);
    // A negative time means the magnet is off. The sound borrows the right hand's second handle,
    // is started again whenever it has run out, and is stopped once magnetSound ticks have passed.
    if (p->magnetattracttime >= 0) {
        p->magnetattracttime += ticks;
        ALSoundState*& slot = p->hands[0].field_A48;
        if (p->magnetattracttime >= T().magnetSound) {
            p->magnetattracttime = -1;
            if (slot) {
                sndDeactivate(slot);
            }
        } else if (!playing(slot) && !controlsLocked()) {
            play(0, &slot, kSfxMagnet);
        }
    }
}

void give_weapon_case_items(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    add_ammo_to_inventory(AMMO_KNIFE, 2, 0, 1);
    add_ammo_to_inventory(AMMO_GRENADE, 2, 0, 1);
    tolvinvAddInvItem(ITEM_SNIPERRIFLE);
    set_sound_effect_for_weapontype_collection(ITEM_SNIPERRIFLE);
    display_text_for_weapon_in_lower_left_corner(ITEM_SNIPERRIFLE);
    const s32 kind = get_ammo_type_for_weapon(ITEM_SNIPERRIFLE);
    // The amount passed is the present stock plus one magazine, so rounds the player already has
    // are kept.
    give_cur_player_ammo(kind,
                         check_cur_player_ammo_amount_in_inventory(kind) + itemGetMagSize(ITEM_SNIPERRIFLE));
    // The case leaves the inventory before the change is requested. The rifle goes to the right
    // hand and the left is emptied.
    tolvinvRemoveItemByID(ITEM_WEAPONCASE);
    gunRequestHandWeaponChange(0, ITEM_SNIPERRIFLE, 0);
    gunRequestHandWeaponChange(1, ITEM_UNARMED, 0);
}

void analyzeQFKey(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    if (tolvinvHasQFKey()) {
        hudmsgBottomShow(reinterpret_cast<const char*>(langGet(kTextKeyCopied)));
        // This is what get_keyanalyzer_flag reports. It is set when the player carries the key;
        // without it a message is shown instead.
        p->copiedquillfern = 1;
        play(0, nullptr, kSfxKeyCopied);
        gunRequestHandWeaponChange(0, ITEM_QUILLFERNKEY, 0);
        gunRequestHandWeaponChange(1, ITEM_UNARMED, 0);
    } else {
        hudmsgBottomShow(reinterpret_cast<const char*>(langGet(kTextNoKey)));
        sub_GAME_7F05D690();
    }
}

s32 get_keyanalyzer_flag(void) {
    return g_CurrentPlayer ? g_CurrentPlayer->copiedquillfern : 0;
}
