/*
 * Starts a guard's short action states and ticks them until they give way to the next one. A
 * starter sets the action type, fills that action's fields and asks for a stretch of a named
 * animation, with mirror, speed and end frame drawn from the weapons held, a random bit and the
 * guard's speed rating. The matching tick function polls the model's frame and, at the end frame,
 * hands over: mostly to standing, from dying to a backwards fall or the fade, from a pending hit
 * to the reaction. The animation is thus the clock of these states, and a missing one counts as
 * finished. The ticks read fields the starters wrote, so the two sides must change together.
 */
#include "game/chr/chrlv_states.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"

namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kDeg = kTwoPi / 360.0f;
constexpr s32 kFirstThud = 123;
constexpr s32 kThudSounds = 11; // 123 to 133
// Lane lengths that clearSide asks for: the hop needs twice the clear room of the step.
constexpr f32 kStepLane = 100.0f;
constexpr f32 kJumpLane = 200.0f;
// Must lie inside the stretch chrStartAlarmChooseAnimation plays, 40 to 82; past 82 the action
// would end before the alarm was reached.
constexpr f32 kAlarmFrame = 60.0f;
constexpr f32 kRunNearDist = 30.0f;
#if TAMRO_REGION_PAL
// Three seconds in either region: 150 ticks at 50 Hz, 180 at 60 Hz.
constexpr s32 kWalkRestTicks = 150;
#else
constexpr s32 kWalkRestTicks = 180;
#endif

// Shared by all guards, so bodies falling one after another take successive sounds. Stays within 0
// to 10.
s32 s_thudIndex = 0;

// A random bit, as the mirror and side draws take it.
s32 randomBit() {
    return static_cast<s32>(randomGetNext() & 1);
}

bool holdsTwo(ChrRecord* chr) {
    return chr->weapons_held[0] != nullptr && chr->weapons_held[1] != nullptr;
}

bool holdsNone(ChrRecord* chr) {
    return chr->weapons_held[0] == nullptr && chr->weapons_held[1] == nullptr;
}

// A single weapon in the left hand.
bool leftOnly(ChrRecord* chr) {
    return chr->weapons_held[0] == nullptr && chr->weapons_held[1] != nullptr;
}

// The mirror of spotting and the alarm: the left hand for a left-only weapon, a random bit for
// two or none, else unmirrored.
s32 spottingMirror(ChrRecord* chr) {
    if (leftOnly(chr)) {
        return 1;
    }
    return holdsTwo(chr) || holdsNone(chr) ? randomBit() : 0;
}

// The current animation has reached its end frame; with none playing, at once.
bool atEndFrame(ChrRecord* chr) {
    // Counting a missing model or animation as ended lets the tick functions leave their state
    // instead of waiting for a frame that cannot come.
    Model* m = chr->model;
    if (m == nullptr || m->anim == nullptr) {
        return true;
    }
    return modelGetAnimFrame(m) >= modelGetAnimEndFrame(m);
}

// The current animation has reached `frame`; with none playing, it has passed every frame.
bool atFrame(ChrRecord* chr, f32 frame) {
    Model* m = chr->model;
    return m == nullptr || m->anim == nullptr || modelGetAnimFrame(m) >= frame;
}

// The direction to the player relative to the facing, in [0, 2 pi); 0 without a player.
f32 playerAngle(ChrRecord* chr) {
    PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || chr->prop == nullptr) {
        return 0.0f;
    }
    const f32 yaw = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
    // The angle is measured from +z towards +x. With yaw 0 and the player straight along -x, atan2
    // gives -pi/2; fmod keeps that sign, so the last line adds a full turn and returns 3 pi/2.
    f32 a = std::atan2(p->pos.x - chr->prop->pos.x, p->pos.z - chr->prop->pos.z) - yaw;
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

// The player is within `cone` of straight ahead (or, with `behind`, of straight behind).
bool playerWithin(ChrRecord* chr, f32 cone, bool behind) {
    const f32 a = playerAngle(chr);
    // Straight ahead sits at the wrap of the angle, hence two ranges: a 45 degree cone takes 0 to
    // 45 and 315 to 360, and `behind` adds 135 to 225. Without a player the angle is 0, so the
    // answer is true.
    if (a < cone || a > kTwoPi - cone) {
        return true;
    }
    return behind && a > kTwoPi / 2 - cone && a < kTwoPi / 2 + cone;
}

// The side whose lane across the facing is clear, the other side of a random bit first; -1
// when neither is.
s32 clearSide(ChrRecord* chr, f32 lane) {
    // The random bit only sets the order of the two tests, so neither side is favoured when both
    // lanes are clear.
    const s32 b = randomBit();
    if (sub_GAME_7F02A1E8(chr, !b, lane)) {
        return !b;
    }
    if (sub_GAME_7F02A1E8(chr, b, lane)) {
        return b;
    }
    return -1;
}

// The hand of a single weapon (1 left), 0 otherwise.
s32 leftHand(ChrRecord* chr) {
    return leftOnly(chr) ? 1 : 0;
}

s32 gunhand(ChrRecord* chr) {
    return chr->model != nullptr ? objecthandlerGetModelGunhand(chr->model) : 0;
}

// R x a + b for the speed rating.
f32 rated(ChrRecord* chr, f32 a, f32 b) {
    // `b` is the value at R 0 and `b + a` the value at R 100: (0.3, 0.5) runs from 0.5 to 0.8. A
    // negative `a` makes the result fall as the rating rises.
    return chrlvGetGuardVexSpeedRating(chr, b, b + a);
}

// Leaves the action's own fields alone; callers fill them. A sleep of 0 drops whatever wait the
// previous action had left.
void enter(ChrRecord* chr, ACT_TYPE action) {
    chr->actiontype = action;
    chr->sleep = 0;
}

void playThud(ChrRecord* chr) {
    auto* bank = reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
    // The next sound is drawn before it is known whether it can play, so the index moves on even
    // when no sound state comes back.
    ALSoundState* state = sndPlaySfx(bank, static_cast<s16>(chrNextThudSound()), nullptr);
    if (state != nullptr && chr->prop != nullptr) {
        chrobjSndCreatePostEventDefault(state, &chr->prop->pos);
    }
}

// After the leg-hit stumble the dying guard falls backwards, its speed easing to 0.5 over the
// rest of the fall; false when the fall is not carried.
bool fallBackwards(ChrRecord* chr) {
    ModelAnimation* fall = chrlvAnimByName("jump_backwards");
    constexpr f32 kFrom = 50.0f;
    if (fall == nullptr || chr->model == nullptr) {
        return false;
    }
    // What is left from frame 50 to the last frame, unk04 - 1: an unk04 of 101 leaves 50. The same
    // span serves as the blend and as the time of the speed change, and is held at 0 for an
    // animation too short to reach frame 50.
    const f32 rest = static_cast<f32>(fall->unk04) - 1.0f - kFrom;
    const f32 span = rest > 0.0f ? rest : 0.0f;
    chrlvPlayNamed(chr, {"jump_backwards", gunhand(chr) == GUNRIGHT ? 1 : 0, kFrom, 0.3f, span});
    // Has to follow the play request, which sets the starting speed of 0.3 that this eases away
    // from.
    modelSetAnimSpeed(chr->model, 0.5f, span);
    return true;
}

} // namespace

s32 chrNextThudSound(void) {
    const s32 sound = kFirstThud + s_thudIndex;
    // After 133 (index 10) the index wraps to 0 and the next sound is 123 again.
    s_thudIndex = (s_thudIndex + 1) % kThudSounds;
    return sound;
}

void chrlvIdleAnimationRelated7F023E14(ChrRecord* chr, s32 blend) {
    chrlvMergeKneelToStand(chr, blend);
    chr->act_stand.checkfacingwall = 1;
}

// Gets a kneeling guard up by playing a later stretch of the animation it knelt down with, so the
// pose carries on. Any other action has no such stretch and is simply blended to standing over 16
// ticks.
void chrlvKneelingAnimationRelated(ChrRecord* chr) {
    if (chr->actiontype != ACT_KNEEL) {
        chrlvMergeKneelToStand(chr, 16);
        return;
    }
    chrStopFiring(chr);
    chr->actiontype = ACT_STAND;
    ActStand& s = chr->act_stand;
    // While this is set, chrHasStoppedOrPatroling does not count the guard as stopped.
    s.prestand = 1;
    s.face_entitytype = 0;
    s.face_entityid = 0;
    s.reaim = 0;
    s.turning = 2;
    s.checkfacingwall = 0;
    // A random count from 180 to 299, so guards that stand up together do not run out together.
    s.wallcount = 180 + static_cast<s32>(randomGetNext() % 120);
    chr->sleep = 0;
    const f32 speed = rated(chr, 0.3f, 0.5f);
    // Asks what the model plays now, so it must come before the new request. Whatever is not the
    // one-handed kneel takes the left-leg rise.
    if (chrlvPlaysNamed(chr, "fire_kneel_forward_one_handed_weapon_slow")) {
        chrlvPlayNamed(chr, {"fire_kneel_forward_one_handed_weapon_slow", gunhand(chr), 109, speed, 16, 140});
    } else {
        chrlvPlayNamed(chr, {"fire_kneel_left_leg", gunhand(chr), 120, speed, 16, 151});
    }
}

void chrlvKneelingAnimationRelated7F023E48(ChrRecord* chr) {
    chrlvKneelingAnimationRelated(chr);
    // Must follow the call, which clears the flag when the guard rises from a kneel.
    chr->act_stand.checkfacingwall = 1;
}

bool check_set_actor_standing_still(ChrRecord* chr, s32 faceentitytype, s32 faceentityid) {
    if (!chrIsNotDeadOrShot(chr)) {
        return false;
    }
    if (chr->actiontype == ACT_KNEEL) {
        chrlvKneelingAnimationRelated(chr);
    } else if (chr->actiontype != ACT_STAND) {
        chrlvMergeKneelToStand(chr, 16);
    }
    // Written after the change to standing because rising from a kneel zeroes the facing fields. A
    // guard already standing keeps its animation and only gets the new facing.
    ActStand& s = chr->act_stand;
    s.face_entitytype = faceentitytype;
    s.face_entityid = faceentityid;
    s.reaim = 0;
    s.checkfacingwall = 0;
    return true;
}

void chrKneelChooseAnimation(ChrRecord* chr) {
    chrStopFiring(chr);
    const f32 speed = rated(chr, 0.3f, 0.5f);
    if (chrHoldsRifle(chr)) {
        // Ends at frame 27, down on the knee; chrlvKneelingAnimationRelated later resumes the same
        // animation at 120. The one-handed kneel below pairs 28 with 109 in the same way.
        chrlvPlayNamed(chr, {"fire_kneel_left_leg", leftHand(chr), 0, speed, 16, 27});
    } else {
        chrlvPlayNamed(chr, {"fire_kneel_forward_one_handed_weapon_slow", randomBit(), 0, speed, 16, 28});
    }
    enter(chr, ACT_KNEEL);
}

s32 actor_steps_sideways(ChrRecord* chr) {
    // The player must be roughly ahead or behind, so that a move across the guard's facing also
    // moves it across the line to the player. Nothing is changed when 0 is returned.
    if (!chrIsNotDeadOrShot(chr) || !playerWithin(chr, 45.0f * kDeg, true)) {
        return 0;
    }
    const s32 side = clearSide(chr, kStepLane);
    if (side < 0) {
        return 0;
    }
    chrlvSideStepAnimationRelated(chr, side);
    return 1;
}

s32 actor_hops_sideways(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr) || !playerWithin(chr, 45.0f * kDeg, true)) {
        return 0;
    }
    const s32 side = clearSide(chr, kJumpLane);
    if (side < 0) {
        return 0;
    }
    chrlvFireJumpToSideAnimationRelated(chr, side);
    return 1;
}

s32 actor_jogs_sideways(ChrRecord* chr) {
    // More than the rest time must have passed since lastwalk60: a gap of exactly 180 ticks at 60
    // Hz still refuses.
    if (!chrIsNotDeadOrShot(chr) || chr->prop == nullptr ||
        g_GlobalTimer - chr->lastwalk60 <= kWalkRestTicks) {
        return 0;
    }
    // Scales the 32-bit random number to a distance of 200 to 400; a draw of 2147483648 gives 300.
    const f32 d = 200.0f + static_cast<f32>(randomGetNext()) * 200.0f / 4294967296.0f;
    const s32 side = randomBit();
    for (s32 s : {side, 1 - side}) {
        coord3d dir{};
        chrlvNormDistanceToPlayer(chr, s, &dir);
        // The path is tested over the same `d` that places the target, so the run ends within the
        // stretch that was found clear.
        if (chrlvCall7F02982C(chr->prop, &dir, d)) {
            coord3d to = {
                {chr->prop->pos.x + dir.x * d, chr->prop->pos.y + dir.y * d, chr->prop->pos.z + dir.z * d}};
            sub_GAME_7F024CF8(chr, &to);
            return 1;
        }
    }
    return 0;
}

void sub_GAME_7F024CF8(ChrRecord* chr, coord3d* target) {
    chr->actiontype = ACT_RUNPOS;
    ActRunPos& r = chr->act_runpos;
    // Copied, because the caller's point may be a local, as in actor_jogs_sideways.
    r.pos = *target;
    r.neardist = kRunNearDist;
    r.turnspeed = 0.0f;
    chr->sleep = 0;
    const char* name = "running";
    s32 mirror = leftHand(chr);
    if (!chrHoldsRifle(chr)) {
        name = "running_one_handed_weapon";
        mirror = holdsTwo(chr) || holdsNone(chr) ? randomBit() : leftHand(chr);
    }
    // The ticks the run should take at the animation's measured pace; with no pace measured
    // the arrival radius may grow at once.
    r.eta60 = 0;
    const f32 average = chrlvAverageAnimSpeed(name);
    if (chr->prop != nullptr && average > 0.0f) {
        const f32 dx = target->x - chr->prop->pos.x, dz = target->z - chr->prop->pos.z;
        // The 0.5 is the play speed requested at the end of this function, and the two must stay
        // equal. An average of 10 over a distance of 300 gives 300 / 5 = 60 ticks, which becomes
        // 50 at 50 Hz.
        f32 ticks = std::sqrt(dx * dx + dz * dz) / (average * 0.5f);
        if constexpr (TAMRO_REGION_PAL) {
            ticks = ticks * 50.0f / 60.0f;
        }
        // 2147483520 is the largest f32 below 2^31. Converting a float beyond the s32 range is
        // undefined, so long times are capped instead.
        r.eta60 = ticks < 2147483520.0f ? static_cast<s32>(ticks) : 0x7FFFFFFF;
    }
    chrlvPlayNamed(chr, {name, mirror, 0, 0.5f, 16});
}

// `side` must be exactly 0 or 1, as clearSide returns it, because it is compared with the hand and
// mirror values.
void chrlvSideStepAnimationRelated(ChrRecord* chr, s32 side) {
    enter(chr, ACT_SIDESTEP);
    chr->act_sidestep.side = side != 0;
    const s32 hand = leftHand(chr);
    // The bit is drawn only for two weapons or a rifle; a lone one-handed weapon or empty hands go
    // straight to the side step.
    if ((holdsTwo(chr) || chrHoldsRifle(chr)) && randomBit()) {
        const f32 speed = rated(chr, 0.42f, 0.7f);
        // Mirroring swaps the direction of a slide. A left-hand rifle moving to side 1 plays
        // slide_right mirrored, while a right-hand one plays slide_left as it is; both go the same
        // way.
        if (hand == side) {
            chrlvPlayNamed(chr, {"slide_right", hand, 5, speed, 16, 32});
        } else {
            chrlvPlayNamed(chr, {"slide_left", hand, 5, speed, 16, 34});
        }
    } else {
        chrlvPlayNamed(chr, {"side_step_left", side == 0 ? 1 : 0, 5, rated(chr, 0.33f, 0.55f), 16, 27});
    }
}

void chrlvFireJumpToSideAnimationRelated(ChrRecord* chr, s32 side) {
    s32 mirror = 0;
    if (leftOnly(chr)) {
        mirror = 1;
    } else if (!chrHoldsRifle(chr)) {
        mirror = randomBit(); // two weapons, none, or a one-handed one
    }
    enter(chr, ACT_JUMPOUT);
    chr->act_jumpout.side = side != 0;
    const f32 speed = rated(chr, 0.3f, 0.5f);
    // The mirror is settled first, by the weapon hand, and the stretch is then chosen to suit the
    // side. Mirror 0 with side 1 plays the right jump from 130 to 173; when mirror and side agree,
    // a random bit picks between two stretches.
    if (mirror == side) {
        if (randomBit()) {
            chrlvPlayNamed(chr, {"fire_jump_to_side_left", mirror, 91, speed, 16, 136});
        } else {
            chrlvPlayNamed(chr, {"fire_jump_to_side_right", mirror, 20, speed, 16, 63});
        }
    } else if (mirror) {
        chrlvPlayNamed(chr, {"fire_jump_to_side_left", mirror, 5, speed, 16, 49});
    } else {
        chrlvPlayNamed(chr, {"fire_jump_to_side_right", mirror, 130, speed, 16, 173});
    }
}

void chrlvSurrenderAnimationRelated(ChrRecord* chr) {
    chrStopFiring(chr);
    enter(chr, ACT_SURPRISED);
    // chrlvTickSurprised chooses its blend back to standing by this type.
    chr->act_surprised.type = SURPRISED_FLINCH;
    chrlvPlayNamed(chr, {"surrendering_armed", randomBit(), 0, rated(chr, 0.21f, 0.35f), 16, 7});
}

void chrlvActorLookFlustered(ChrRecord* chr) {
    chrStopFiring(chr);
    enter(chr, ACT_SURPRISED);
    chr->act_surprised.type = SURPRISED_LOOKING;
    const s32 mirror = randomBit();
    // End frames R x d / 100 + e for the three looks.
    constexpr f32 kLooks[3][2] = {{-30, 38}, {-58, 66}, {-88, 96}};
    const auto& look = kLooks[randomGetNext() % 3];
    // The higher the rating, the sooner the look ends: at R 50 the three end at frames 23, 37 and
    // 52.
    chrlvPlayNamed(chr, {"look_around", mirror, 17, 0.6f, 16, rated(chr, look[0], look[1])});
}

void chrlvSpotTolvAnimationRelated(ChrRecord* chr, s32 blend) {
    // Only plays the animation; the caller enters the action and sets its type.
    const s32 mirror = spottingMirror(chr);
    chrlvPlayNamed(chr, {"spotting_tolv", mirror, 10, rated(chr, 0.36f, 0.6f), static_cast<f32>(blend), 52});
}

void chrlvActorShuffleFeet(ChrRecord* chr) {
    if (playerWithin(chr, 10.0f * kDeg, false)) {
        chrlvSpotTolvAnimationRelated(chr, 16);
        enter(chr, ACT_SURPRISED);
        chr->act_surprised.type = SURPRISED_SPOTTING;
    } else if (!chrHasStoppedOrPatroling(chr)) {
        chrlvKneelingAnimationRelated(chr);
    }
}

void chrlvActorThrowWeaponSurrender(ChrRecord* chr) {
    // A repeated order returns here, so the weapons are not dropped again and the pose does not
    // restart.
    if (chr->actiontype == ACT_SURRENDER) {
        return;
    }
    chrStopFiring(chr);
    chr->actiontype = ACT_SURRENDER;
    if (!holdsNone(chr)) {
        chrlvPlayNamed(chr, {"surrendering_armed_drop_weapon", randomBit(), 0, 0.5f, 16, -1, 40});
        for (PropRecord* weapon : chr->weapons_held) {
            // One slot may still be empty, as a single weapon is enough to get here.
            if (weapon != nullptr) {
                propobjSetDropped(weapon, DROPTYPE_SURRENDER);
            }
        }
        chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
    } else {
        chrlvPlayNamed(chr, {"surrendering_armed", 0, 0, 0.5f, 16, -1, 30});
    }
    chr->sleep = 16;
    chrDropItems(chr);
}

void chrStartAlarmChooseAnimation(ChrRecord* chr) {
    const s32 mirror = spottingMirror(chr);
    chrStopFiring(chr);
    enter(chr, ACT_STARTALARM);
    chrlvPlayNamed(chr, {"extending_left_hand", mirror, 40, 1.0f, 16, 82});
}

void chrlvThrowGrenade(ChrRecord* chr, PropRecord* /*prop*/, s32 hand, s32 startframe) {
    chrStopFiring(chr);
    enter(chr, ACT_THROWGRENADE);
    chr->act_throwgrenade.hand = static_cast<u32>(hand);
    // `startframe` acts as a flag, not a frame: nonzero plays the throw from frame 0, zero skips
    // ahead to 84.
    chrlvPlayNamed(chr, {"fire_throw_grenade", hand == 1 ? 1 : 0, startframe ? 0.0f : 84.0f,
                         rated(chr, 0.3f, 0.5f), 16, 193});
}

void chrlvDeathStaggerAnimationRelated(ChrRecord* chr) {
    chrStopFiring(chr);
    enter(chr, ACT_TEST);
    chrlvPlayNamed(chr, {"death_stagger_back_to_wall", 0, 10, 0.5f, 16, 40, 10});
}

bool chrHasStoppedOrPatroling(ChrRecord* chr) {
    switch (chr->actiontype) {
    case ACT_STAND:
        return chr->act_stand.prestand == 0 && chr->act_stand.reaim == 0;
    case ACT_PATROL:
        return true;
    case ACT_ANIM: {
        if (chr->act_anim.playSfx) {
            return true;
        }
        Model* m = chr->model;
        if (m == nullptr || m->anim == nullptr) {
            return true; // nothing plays: it has run out
        }
        const f32 frame = modelGetAnimFrame(m);
        // An animation played backwards finishes at frame 0, not at its end frame: at speed -0.5
        // it counts as stopped once the frame has come down to 0.
        return modelGetAnimSpeed(m) >= 0.0f ? frame >= modelGetAnimEndFrame(m) : frame <= 0.0f;
    }
    default:
        return false;
    }
}

// Starts the moving animation for a pace; no sound is played here. A rifle decides the animation
// before the sex does, and both sexes share the one-handed sprint.
void get_sound_at_range(ChrRecord* chr, s32 speed, s32 isMale) {
    constexpr const char* kRifle[3] = {"walking", "running", "sprinting"};
    constexpr const char* kMale[3] = {"walking_unarmed", "running_one_handed_weapon",
                                      "sprinting_one_handed_weapon"};
    constexpr const char* kFemale[3] = {"walking_female", "running_female", "sprinting_one_handed_weapon"};
    // Clamped because it indexes the three-entry tables, whose order of walk, run, sprint must
    // match the SPEED_ values.
    const s32 pace = speed < SPEED_WALK ? SPEED_WALK : speed > SPEED_SPRINT ? SPEED_SPRINT : speed;
    const s32 mirror = holdsTwo(chr) || holdsNone(chr) ? randomBit() : leftHand(chr);
    const char* name = chrHoldsRifle(chr) ? kRifle[pace] : isMale ? kMale[pace] : kFemale[pace];
    chrlvPlayNamed(chr, {name, mirror, 0, 0.5f, 16});
}

void play_hit_soundeffect_and_proper_volume(ChrRecord* chr) {
    const s32 rows = chrModelRowsInUse(1024);
    const s32 body = chr->bodynum;
    // A body number outside the table, or no table at all, is treated as male rather than read out
    // of bounds.
    const s32 isMale =
        c_item_entries != nullptr && body >= 0 && body < rows ? c_item_entries[body].isMale : 1;
    // The pace comes from act_gopos, so that must be the live action when this is called.
    get_sound_at_range(chr, chr->act_gopos.unk59, isMale);
}

void chrlvWalkingAnimationRelated(ChrRecord* chr) {
    if (chrHoldsRifle(chr)) {
        chrlvPlayNamed(chr, {"walking", leftHand(chr), 0, 0.5f, 16});
        return;
    }
    // The unarmed walk keeps the armed walk's pace; unmeasured, it plays at the plain speed.
    const f32 armed = chrlvAverageAnimSpeed("walking"), unarmed = chrlvAverageAnimSpeed("walking_unarmed");
    // Speeds the animation up by as much as its own pace falls short: averages of 6 armed and 4
    // unarmed give 0.5 x 1.5 = 0.75.
    const f32 speed = armed > 0.0f && unarmed > 0.0f ? 0.5f * (armed / unarmed) : 0.5f;
    chrlvPlayNamed(chr, {"walking_unarmed", 0, 0, speed, 16});
}

void chrlvTickKneel(ChrRecord* chr) {
    // Nothing here ends the kneel; the guard stays down, ticking without sleep, until some starter
    // changes the action.
    chr->sleep = 0;
}

void chrlvTickArgh(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvSetTargetToPlayer(chr);
        // The stumble is recognised by the animation still playing, so this must be asked before
        // either branch replaces it.
        if (chrlvPlaysNamed(chr, "death_left_leg")) {
            chrlvMergeKneelToStand(chr, 26); // the leg-hit stumble
        } else {
            chrlvIdleAnimationRelated7F023E14(chr, 16);
        }
    }
    // One call tells at most 4 characters, so it is repeated on each tick of the reaction to reach
    // further ones.
    chrlvIterateGuardSeeShotDie(chr, 0);
}

void chrlvTickPreArgh(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        // The reaction writes over the action's fields: take them first.
        ActPreArgh p = chr->act_preargh;
        triggered_on_shot_hit(chr, &p.pos, p.unk038, p.unk03c, p.unk040);
    }
}

void chrlvTickDie(ChrRecord* chr) {
    ActDie& d = chr->act_die;
    // A negative frame means no thud, or one already played; resetting it to -1 keeps it from
    // sounding again on the next tick. With no animation playing, a pending thud sounds at once.
    if (d.thudframe1 >= 0.0f && atFrame(chr, d.thudframe1)) {
        playThud(chr);
        d.thudframe1 = -1.0f;
    }
    if (d.thudframe2 >= 0.0f && atFrame(chr, d.thudframe2)) {
        playThud(chr);
        d.thudframe2 = -1.0f;
    }
    // fallBackwards both starts the fall and reports it, so a leg-hit guard stays in this state
    // for one more animation. At the end of that one the name no longer matches and the body goes
    // on to fade.
    if (atEndFrame(chr) && !(chrlvPlaysNamed(chr, "death_left_leg") && fallBackwards(chr))) {
        chrlvActorFadeAway(chr);
    }
    chrlvIterateGuardSeeShotDie(chr, 1);
}

void chrlvTickSidestep(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvSetTargetToPlayer(chr);
        chrlvIdleAnimationRelated7F023E14(chr, 10);
    }
}

void chrlvTickJumpout(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvSetTargetToPlayer(chr);
        chrlvIdleAnimationRelated7F023E14(chr, 16);
    }
}

void chrlvTickSurprised(ChrRecord* chr) {
    if (!atEndFrame(chr)) {
        return;
    }
    // Read before the change to standing, after which act_surprised no longer belongs to the
    // current action.
    const u32 type = chr->act_surprised.type;
    chrlvIdleAnimationRelated7F023E14(chr, type == SURPRISED_FLINCH || type == SURPRISED_SPOTTING ? 26 : 16);
}

void chrlvTickSurrender(ChrRecord* chr) {
    chr->sleep = 16;
    // Backed against something while dropping the weapon: the plain surrender pose instead.
    if (chr->prop == nullptr || !chrlvPlaysNamed(chr, "surrendering_armed_drop_weapon") ||
        !atFrame(chr, 80.0f)) {
        return;
    }
    const f32 yaw = getsubroty(chr->model);
    // The facing in x/z is (sin yaw, cos yaw), so this is its opposite: yaw 0 faces +z and gives
    // -z.
    coord3d behind = {{-std::sin(yaw), 0.0f, -std::cos(yaw)}};
    if (!chrlvCall7F02982C(chr->prop, &behind, 20.0f)) {
        chrlvPlayNamed(chr, {"surrendering_armed", randomBit(), 30, 0.5f, 16, -1, 30});
    }
}

void chrlvTickStartAlarm(ChrRecord* chr) {
    // Tested before the end frame, so the alarm still goes off if one tick carries the animation
    // past both. It is a threshold, so alarmActivate is called again on each later tick of the
    // action and must bear repeats.
    if (atFrame(chr, kAlarmFrame)) {
        alarmActivate();
    }
    if (atEndFrame(chr)) {
        chrlvIdleAnimationRelated7F023E14(chr, 16);
    }
}

void chrlvTickTest(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvMergeKneelToStand(chr, 16);
    }
}

void chrlvTickTolvIntro(ChrRecord* chr) {
    if (!atEndFrame(chr)) {
        return;
    }
    // Stopped before frame 86: the intro goes on into drawing the weapon, when it is carried.
    Model* m = chr->model;
    // The follow-on starts at 86 and keeps the present speed. An intro stopped at 60 goes on to
    // play 86 to 131; at that end the frame is no longer below 86, so the guard goes to standing.
    if (m != nullptr && m->anim != nullptr && modelGetAnimFrame(m) < 86.0f &&
        chrlvPlayNamed(chr, {"fire_standing_draw_one_handed_weapon_fast", gunhand(chr), 86,
                             modelGetAnimSpeed(m), 24, 131})) {
        return;
    }
    chrlvMergeKneelToStand(chr, 16);
}

// Does nothing, so the state lasts until other code changes the action.
void chrlvTickTolvDieRemoved(ChrRecord* /*chr*/) {}
