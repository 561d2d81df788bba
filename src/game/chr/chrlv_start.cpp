/*
 * Starts and ends character actions and holds the helpers they share. Animation requests go from a
 * name or id through the animation tables to a record, which is then set on the model; a missing
 * record leaves the model as it was. Starters here stop the firing first, then set the action type
 * and that action's own fields, which the per-tick functions read later. The rest covers ratings,
 * alerting others to a shot or death, fading bodies, arrival tests and turning.
 */
#include "game/chr/chrlv_start.h"

#include "base/random.h"
#include "kernel/port_addr.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrai.h"
#include "game/chr/chrslots.h"
#include "game/menu/mission_result.h"
#include "game/player/player_input.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "video/video.h"
#include "game/chr/chrrecord.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/prop/speedcurve.h"

#include <cmath>

namespace {

constexpr u32 kItemOneHanded = 0x100; // weapon table bit
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kPi = 3.1415927f;
constexpr s32 kMaxSleep = 127;
constexpr s32 kNotifiedPerCall = 4;
constexpr f32 kNotifyRange = 2000.0f;
#if TAMRO_REGION_PAL
constexpr f32 kNormalPlaySpeed = 1.2f; // the region's animation rate
// 75 ticks at 50 Hz and 90 at 60 Hz both make a fade of 1.5 seconds.
constexpr s32 kDeadFadeTicks = 75;
constexpr f32 kTurnRate = 1.2f; // per-tick turning values at 50 Hz
#else
constexpr f32 kNormalPlaySpeed = 1.0f;
constexpr s32 kDeadFadeTicks = 90;
constexpr f32 kTurnRate = 1.0f;
#endif

// Acceleration and speed limits of a turn per tick, by mode; the limits by what is left to
// turn: under 22.5 degrees, under 72, more.
struct TurnRates {
    f32 accel;
    f32 limit[3];
};
// Indexed by the mode given to chrlvApplySpeed. The third row has one limit for all bands, so that
// mode does not slow down as it nears its heading.
constexpr TurnRates kTurnRates[3] = {
    {0.009817477f, {0.009817477f, 0.049087387f, 0.12566371f}},
    {0.014959966f, {0.019634955f, 0.09817477f, 0.19634955f}},
    {0.014959966f, {0.2991993f, 0.2991993f, 0.2991993f}},
};
constexpr f32 kTurnBandNear = 0.39269908f; // 22.5 degrees
constexpr f32 kTurnBandMid = 1.2566371f;   // 72 degrees

} // namespace

ModelAnimation* chrlvAnimationEntry(s32 animID) {
    return chrlvAnimationTableEntry(animation_table_ptrs1, animID);
}

ModelAnimation* chrlvAnimationTableEntry(const s32* table, s32 animID) {
    if (table == nullptr || animID < 0) {
        return nullptr;
    }
    // A zero ends the table, so the entries before the id are walked first; indexing straight to
    // it could read past the end. With entries A, 1, B, 0, id 2 finds B, id 1 gives null for its
    // marker, and ids 3 and 4 give null at or after the end.
    for (s32 i = 0; i < animID; i++) {
        if (table[i] == 0) {
            return nullptr;
        }
    }
    const s32 entry = table[animID];
    if (entry == 0 || entry == 1) {
        return nullptr;
    }
    // The boot made the entry the console address of its record.
    return static_cast<ModelAnimation*>(portConToHost(static_cast<u32>(entry)));
}

void (*g_ChrAnimRequestObserver)(ChrRecord* chr, const ChrAnimRequest& req) = nullptr;

ModelAnimation* chrlvAnimByName(const char* name) {
    return chrlvAnimationEntry(chrAnimIdByName(name));
}

bool chrlvPlayNamed(ChrRecord* chr, const ChrAnimRequest& req) {
    // Told before the lookup, so it also sees requests that then fail for want of an animation or
    // a model.
    if (g_ChrAnimRequestObserver != nullptr) {
        g_ChrAnimRequestObserver(chr, req);
    }
    ModelAnimation* anim = chrlvAnimByName(req.name);
    if (anim == nullptr || chr->model == nullptr) {
        return false;
    }
    modelSetAnimation(chr->model, anim, req.mirror, req.start, req.speed, req.blend);
    // Set after the animation itself; a negative end or loop frame leaves whatever
    // modelSetAnimation arranged.
    if (req.end >= 0.0f) {
        modelSetAnimEndFrame(chr->model, req.end);
    }
    if (req.loopFrom >= 0.0f) {
        modelSetAnimLooping(chr->model, req.loopFrom, 16.0f);
    }
    return true;
}

bool chrlvPlaysNamed(ChrRecord* chr, const char* name) {
    ModelAnimation* anim = chrlvAnimByName(name);
    // The null test matters: a model with no animation would otherwise match a name that has no
    // record.
    return anim != nullptr && chr->model != nullptr && chr->model->anim == anim;
}

namespace {

f32 rated(s32 rating, f32 min, f32 max) {
    // The reaction speed closes part of the gap between the rating and 100. Rating 40 with
    // reaction 0.5 gives 70, which between 10 and 20 yields 17. With min above max the result
    // falls as the rating rises.
    const f32 r = static_cast<f32>(rating) + static_cast<f32>(100 - rating) * get_vex_reaction_speed();
    return r * (max - min) / 100.0f + min;
}

} // namespace

f32 chrlvGetGuardVexSpeedRating(ChrRecord* chr, f32 min, f32 max) {
    return rated(chr->speedrating, min, max);
}

f32 chrlvGetGuardVexArghRating(ChrRecord* chr, f32 min, f32 max) {
    return rated(chr->arghrating, min, max);
}

s32 chrlvGetGuardVexSpeedRatingInt(ChrRecord* chr, s32 scale) {
    const s32 s = chr->speedrating;
    // Runs opposite to the float versions: a better rating gives a smaller number. Rating 40,
    // reaction 0.5 and scale 50 give (60 - 30) * 50 / 100 = 15; rating 100 gives 0.
    return (100 - s - static_cast<s32>(static_cast<f32>(100 - s) * get_vex_reaction_speed())) * scale / 100;
}

// Spreads the work over several calls: each handles at most four characters in range and stores
// where it stopped in the current action's state. Outside ACT_ARGH and ACT_DIE there is nowhere to
// store it, so each call starts again at slot 0.
void chrlvIterateGuardSeeShotDie(ChrRecord* chr, s32 died) {
    if (chr->prop == nullptr || g_ChrSlots == nullptr) {
        return;
    }
    s32* resume = chr->actiontype == ACT_ARGH  ? &chr->act_argh.notifychrindex
                  : chr->actiontype == ACT_DIE ? &chr->act_die.notifychrindex
                                               : nullptr;
    s32 i = resume != nullptr ? *resume : 0;
    if (i < 0) {
        i = 0;
    }
    const coord3d& at = chr->prop->pos;
    for (s32 counted = 0; i < g_NumChrSlots && counted < kNotifiedPerCall; i++) {
        ChrRecord* other = &g_ChrSlots[i];
        if (other->model == nullptr || other->prop == nullptr) {
            continue;
        }
        const f32 dx = other->prop->pos.x - at.x;
        const f32 dy = other->prop->pos.y - at.y;
        const f32 dz = other->prop->pos.z - at.z;
        // Written as a negated comparison so that a distance that is not a number is skipped too.
        if (!(dx * dx + dy * dy + dz * dz < kNotifyRange * kNotifyRange)) {
            continue;
        }
        // Counted before the room test, so characters in range that fail it still use up the quota
        // of four.
        counted++;
        // The callee takes a pointer it could write through; the copy keeps the prop's real
        // position out of its reach.
        coord3d pos = at;
        if (chrlvMaybeSameRoom(other, &pos, chr->prop->stan)) {
            (died ? other->chrseedie : other->chrseeshot) = chr->chrnum;
        }
    }
    // Once the scan has reached the last slot the stored index equals the slot count, and further
    // calls in the same action do nothing.
    if (resume != nullptr) {
        *resume = i;
    }
}

bool chrIsNotDeadOrShot(ChrRecord* chr) {
    switch (chr->actiontype) {
    case ACT_DIE:
    case ACT_DEAD:
    case ACT_PREARGH:
        return false;
    case ACT_ARGH:
        // A character reacting to a hit can take new orders only when this flag is set.
        return (chr->chrflags & CHRFLAG_00000200) != 0;
    default:
        return true;
    }
}

s32 weaponIsOneHanded(PropRecord* prop) {
    if (prop == nullptr || prop->weapon == nullptr) {
        // 0 stands both for a two-handed weapon and for no weapon at all, so callers that need the
        // difference must test for an empty hand first, as chrHoldsRifle does.
        return 0;
    }
    return tolvwalkItemCheckBitflags(prop->weapon->weaponnum, kItemOneHanded) ? 1 : 0;
}

bool chrHoldsRifle(ChrRecord* chr) {
    PropRecord* right = chr->weapons_held[0];
    PropRecord* left = chr->weapons_held[1];
    if ((right == nullptr) == (left == nullptr)) {
        return false; // none or two
    }
    return weaponIsOneHanded(right != nullptr ? right : left) == 0;
}

s8 chrlvBlendSleep(ChrRecord* chr, s32 blend) {
    f32 ticks = static_cast<f32>(blend);
    const f32 speed = chr->model != nullptr ? chr->model->playspeed : kNormalPlaySpeed;
    // A stopped model (speed 0) would never end the blend: the plain tick count stands.
    if (speed != kNormalPlaySpeed && speed > 0.0f) {
        // Stretches the count for a slow model: a blend of 16 at half the normal speed needs 32
        // ticks, at double speed 8.
        ticks = ticks * kNormalPlaySpeed / speed;
    }
    // Sleep is a signed byte, so the count is capped before the conversion: 16 ticks at a tenth of
    // normal speed would be 160 and become 127.
    const s32 sleep = ticks >= static_cast<f32>(kMaxSleep) ? kMaxSleep : static_cast<s32>(ticks);
    return static_cast<s8>(sleep < 0 ? 0 : sleep);
}

void chrlvIdleAnimationRelated(ChrRecord* chr, s32 blend) {
    const f32 b = static_cast<f32>(blend);
    if (chrHoldsRifle(chr)) {
        // Exactly one hand is full here, so an empty right hand means the weapon is in the left
        // and the animation is mirrored.
        const s32 left = chr->weapons_held[GUNRIGHT] == nullptr ? 1 : 0;
        chrlvPlayNamed(chr, {"idle", left, 0.0f, 0.25f, b, 120.0f, 0.0f});
    } else {
        const s32 mirror = static_cast<s32>(randomGetNext() & 1);
        chrlvPlayNamed(chr, {"idle_unarmed", mirror, 0.0f, 0.25f, b, -1.0f, 0.0f});
    }
}

void chrlvMergeKneelToStand(ChrRecord* chr, s32 blend) {
    chrStopFiring(chr);
    chr->actiontype = ACT_STAND;
    ActStand& s = chr->act_stand;
    s.prestand = 0;
    s.face_entitytype = 0;
    s.face_entityid = 0;
    s.reaim = 0;
    s.turning = 2;
    // Wall checks start switched off. A caller that wants them sets the flag after this call, as
    // chrlvTickThrowGrenade does.
    s.checkfacingwall = 0;
    s.wallcount = 180 + static_cast<s32>(randomGetNext() % 120);
    // Sleeps through the blend, so chrlvTickStand leaves the character alone until then. It is
    // worked out from the play speed in force before the idle animation starts.
    chr->sleep = chrlvBlendSleep(chr, blend);
    chrlvIdleAnimationRelated(chr, blend);
}

void chrlvTickDead(ChrRecord* chr) {
    s32& count = chr->act_dead.allowfade;
    // -1 marks a body that has just entered the action: the first tick only moves it to 0, and the
    // clock is added from the next one.
    if (count < 0) {
        count = 0;
        return;
    }
    if (portBodiesStay()) {
        // Bodies that stay keep their opacity, yet the count still runs up to the limit. Should
        // the setting change afterwards, the next tick removes the body at once.
        if (count < kDeadFadeTicks) {
            count += g_ClockTimer;
        }
        return;
    }
    count += g_ClockTimer;
    if (count < kDeadFadeTicks) {
        // Fades in proportion to the ticks left: with a limit of 90, a count of 45 gives 127 and
        // 89 gives 2. The test above keeps the value from going below zero and wrapping in the
        // byte.
        chr->fadealpha = static_cast<u8>((255 * kDeadFadeTicks - 255 * count) / kDeadFadeTicks);
    } else {
        chr->hidden |= CHRHIDDEN_REMOVE;
    }
}

void chrlvActorFadeAway(ChrRecord* chr) {
    // Entering again would put the count back to -1 and restart a fade already under way.
    if (chr->actiontype == ACT_DEAD) {
        return;
    }
    chrStopFiring(chr);
    chr->actiontype = ACT_DEAD;
    chr->act_dead.allowfade = -1;
    chr->sleep = 0;
}

// Tests in the ground plane whether a ray from origin along dir passes within radius of point; dir
// need not have unit length, and height is ignored.
bool chrlvGeometryRelated7F02FC34(coord3d* origin, coord3d* dir, coord3d* point, f32 radius) {
    const f32 vx = point->x - origin->x;
    const f32 vz = point->z - origin->z;
    const f32 v2 = vx * vx + vz * vz;
    if (dir->x == 0.0f && dir->z == 0.0f) {
        return v2 <= radius * radius;
    }
    const f32 along = vx * dir->x + vz * dir->z;
    // A point behind the origin or exactly abeam of it does not count, even when it lies within
    // the radius.
    if (along <= 0.0f) {
        return false;
    }
    const f32 d2 = dir->x * dir->x + dir->z * dir->z;
    // Compares squares, avoiding a root and a division. With dir (0, 2), point (3, 4) and radius
    // 3, along is 8 and both sides are 64: the ray just touches the circle.
    return along * along >= (v2 - radius * radius) * d2;
}

bool chrlvIsArrivingLaterallyAtPos(coord3d* prevpos, coord3d* curpos, coord3d* targetpos, f32 range) {
    const auto beyond = [range](f32 a, f32 b, f32 t) {
        return (a > t + range && b > t + range) || (a < t - range && b < t - range);
    };
    // Bounds the ray test to the step just made. With the target at x 100 and range 10, a step
    // from 80 to 85 ends short of 90 and is refused; the ray alone would run on and report an
    // arrival.
    if (beyond(prevpos->x, curpos->x, targetpos->x) || beyond(prevpos->z, curpos->z, targetpos->z)) {
        return false;
    }
    coord3d dir = {{curpos->x - prevpos->x, 0.0f, curpos->z - prevpos->z}};
    if (dir.x == 0.0f && dir.z == 0.0f) {
        const f32 dx = targetpos->x - prevpos->x;
        const f32 dz = targetpos->z - prevpos->z;
        return dx * dx + dz * dz <= range * range;
    }
    return chrlvGeometryRelated7F02FC34(prevpos, &dir, targetpos, range);
}

bool chrIsDead(ChrRecord* chr) {
    return chr->actiontype == ACT_DIE || chr->actiontype == ACT_DEAD;
}

void chrlvResetAimend(ChrRecord* chr) {
    chr->aimendcount = 10;
    chr->aimendlshoulder = chr->aimendrshoulder = chr->aimendback = chr->aimendsideback = 0.0f;
}

void chrlvToggleHiddenRelated(ChrRecord* chr, s32 hand, s32 on) {
    const u16 bit = hand == GUNLEFT ? CHRHIDDEN_FIRE_WEAPON_LEFT : CHRHIDDEN_FIRE_WEAPON_RIGHT;
    if (on) {
        chr->hidden |= bit;
    } else {
        chr->hidden &= static_cast<u16>(~bit);
        // Switching off hides the muzzle flash at once, while switching on only records the
        // request bit.
        chrSetFiring(chr, hand, 0);
    }
}

f32 sub_GAME_7F02C27C(ChrRecord* chr) {
    const f32 up = chr->aimuprshoulder + chr->aimupback;
    return up < 0.0f ? up + kTwoPi : up;
}

void chrStopFiring(ChrRecord* chr) {
    chrSetFiring(chr, 0, 0);
    chrSetFiring(chr, 1, 0);
    chrlvResetAimend(chr);
}

void chrlvPerformAnimationForActor(ChrRecord* chr, s32 animID, s32 startframe, s32 endframe, u8 bitfield,
                                   s32 interpol_time60) {
    chrStopFiring(chr);
    const bool mirror = (bitfield & ANIMORDER_MIRROR) != 0;
    // Without a record or a model nothing is played, but the action below is still entered with
    // its fields filled.
    if (ModelAnimation* anim = chrlvAnimationEntry(animID); anim != nullptr && chr->model != nullptr) {
        const f32 speed = (bitfield & ANIMORDER_BACKWARDS) ? -0.5f : 0.5f;
        modelSetAnimation(chr->model, anim, mirror ? 1 : 0, static_cast<f32>(startframe), speed,
                          static_cast<f32>(interpol_time60));
        if (endframe >= 0) {
            modelSetAnimEndFrame(chr->model, static_cast<f32>(endframe));
        }
        if (bitfield & ANIMORDER_TRANSLATE_X4) {
            chr->model->anim_translation_scale *= 4.0f;
        }
    }
    // Lets chrlvTickAnim handle the sneeze again if this animation is one.
    chr->chrflags &= ~static_cast<u32>(CHRFLAG_02000000);
    chr->actiontype = ACT_ANIM;
    ActAnim& a = chr->act_anim;
    a.unk02c = (bitfield & ANIMORDER_UNK02C) ? 1 : 0;
    a.holdLastFrame = (bitfield & ANIMORDER_HOLD_LAST_FRAME) ? 1 : 0;
    a.playSfx = (bitfield & ANIMORDER_PLAY_SFX) ? 1 : 0;
    a.idleOnEnd = (bitfield & ANIMORDER_IDLE_ON_END) ? 1 : 0;
    a.noTranslate = (bitfield & ANIMORDER_NO_TRANSLATE) ? 1 : 0;
    a.animnum = static_cast<s16>(animID);
    a.flip = mirror ? 1 : 0;
    a.startframe = static_cast<f32>(startframe);
    a.endframe = static_cast<f32>(endframe);
    chr->sleep = (bitfield & ANIMORDER_IDLE_ON_END) ? static_cast<s8>(interpol_time60) : 0;
}

s32 check_if_able_to_then_perform_animation(ChrRecord* chr, s32 animID, s32 startframe, s32 endframe,
                                            u8 bitfield, s32 interpol_time60) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    chrlvPerformAnimationForActor(chr, animID, startframe, endframe, bitfield, interpol_time60);
    // 1 means the order was accepted, not that an animation was found and played.
    return 1;
}

bool chrlvApplySpeed(ChrRecord* chr, coord3d* target, s32 mode, f32* speedPtr) {
    if (chr->model == nullptr || chr->prop == nullptr) {
        return false;
    }
    // Arguments in x, z order put heading 0 along +z; the wrap below brings it into the range from
    // 0 to a full turn.
    f32 heading = std::atan2(target->x - chr->prop->pos.x, target->z - chr->prop->pos.z);
    if (heading < 0.0f) {
        heading += kTwoPi;
    }
    f32 yaw = getsubroty(chr->model);
    f32 left = std::fabs(heading - yaw);
    // Takes the shorter way round: from yaw 10 to heading 350 degrees the difference is 340, but
    // only 20 are left to turn.
    if (left > kPi) {
        left = kTwoPi - left;
    }
    const TurnRates& rates = kTurnRates[mode < 0 ? 0 : mode > 2 ? 2 : mode];
    // The less there is left to turn, the lower the limit: in mode 0, 90 degrees allow 0.126
    // radians per tick and 20 degrees only 0.0098.
    const f32 limit = rates.limit[left < kTurnBandNear ? 0 : left < kTurnBandMid ? 1 : 2];
    const f32 speed = chr->model->playspeed;
    const f32 accel = rates.accel * kTurnRate * speed;
    chrobjCallsApplySpeed(&yaw, heading, speedPtr, accel, 2.0f * accel, limit * kTurnRate * speed);
    setsubroty(chr->model, yaw);
    // Tests exact equality, so the turn ends when chrobjCallsApplySpeed lands on the heading
    // itself. Clearing the speed lets the next turn start from rest.
    if (yaw == heading) {
        *speedPtr = 0.0f;
        return true;
    }
    return false;
}

void aircraftPlayAnimation(ObjectRecord* aircraft, s32 animID, s32 start, s32 end, s32 blend) {
    if (aircraft->header.type != PROPDEF_AIRCRAFT) {
        return; // a vehicle has no flight animation
    }
    // Aircraft ids index a table of their own, so the same number means a different animation than
    // it does for a character.
    ModelAnimation* anim = chrlvAnimationTableEntry(animation_table_ptrs2, animID);
    if (aircraft->model == nullptr || anim == nullptr) {
        return;
    }
    modelSetAnimation(aircraft->model, anim, 0, static_cast<f32>(start), 0.5f, static_cast<f32>(blend));
    if (end >= 0) {
        modelSetAnimEndFrame(aircraft->model, static_cast<f32>(end));
    }
}
