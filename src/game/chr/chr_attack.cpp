/*
 * Turns an order to shoot into a firing animation and steers it tick by tick. Starting chooses the
 * firing hands and a table of animation groups from what is held, a sector from the target's
 * direction and a random record of that group, then fills act_attack. The tick functions turn the
 * body, swing the aim, fire inside the record's frame windows, replay segments until the shots are
 * spent and return the character to standing. The rolling attack goes through the same common
 * step, which reads its state through act_attack; the walking attack has its own.
 */
#include "game/chr/chr_attack.h"

#include <cmath>
#include <initializer_list>

#include "base/random.h"
#include "game/chr/ailist.h"
#include "game/chr/chr_muzzle.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/menu/mission_result.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/player/items.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "region.h"

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kHalfPi = 1.5707964f;
// The PAL counts are the others scaled by 50/60 and cut to whole ticks, so both regions wait about
// equally long: 30 becomes 25, 40 becomes 33.
constexpr s32 kLostTargetTicks = kPal ? 25 : 30;
constexpr f32 kRollSlowWindow = kPal ? 25.0f : 30.0f;
constexpr s32 kWalkAimTicks = kPal ? 16 : 20;
constexpr s32 kWalkFireTicks = kPal ? 25 : 30;
constexpr s32 kWalkStuckTicks = kPal ? 50 : 60;
constexpr s32 kSemiPairGap = kPal ? 16 : 20;
constexpr s32 kSemiPairLauncherGap = kPal ? 75 : 90;
constexpr s32 kSemiGap = kPal ? 33 : 40;
constexpr s32 kSemiLauncherGap = kPal ? 150 : 180;
constexpr u32 kSemiAutomaticRate = 0x80;
constexpr f32 kMuzzleSightRange = 1000.0f; // the muzzle sights the target within it
constexpr u32 kOneHandedBit = 0x100;
constexpr s32 kAnimFireHip = 3; // the hip fire's number in the character animation table

f32 wrap(f32 a) {
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

s32 randomBit() {
    return static_cast<s32>(randomGetNext() & 1);
}

s8 burst() {
    return static_cast<s8>(2 + randomGetNext() % 4);
}

s32 itemOf(ChrRecord* chr, s32 hand) {
    PropRecord* p = chr->weapons_held[hand];
    return p != nullptr && p->weapon != nullptr ? static_cast<s32>(p->weapon->weaponnum)
                                                : static_cast<s32>(ITEM_UNARMED);
}

bool semiAutomatic(s32 item) {
    // A rate byte of 0 would make the automatic count divide by 0: such weapons fire singly.
    const u32 rate = static_cast<u8>(tolvwalkItemGetAutomaticFiringRate(item));
    return rate == 0 || (rate & kSemiAutomaticRate) != 0;
}

bool launcher(s32 item) {
    return item == ITEM_GRENADELAUNCH || item == ITEM_ROCKETLAUNCH;
}

// Sector runs (first sector, group) of a table, from sector 0 on.
struct Run {
    s32 first;
    anim_group_info* group;
};
// The runs must start at sector 0 and ascend; each lasts until the next one's first sector. In the
// rifle table sector 0 gets group 1, 1 to 9 group 2, 10 to 15 group 3, and the last run closes the
// circle with group 1 again.
void fill(anim_group_info** table, std::initializer_list<Run> runs) {
    const Run* r = runs.begin();
    for (s32 k = 0; k < kFiringSectors; k++) {
        while (r + 1 != runs.end() && (r + 1)->first <= k) {
            r++;
        }
        table[k] = r->group;
    }
}

weapon_firing_animation_table* entryOf(ChrRecord* chr) {
    return static_cast<weapon_firing_animation_table*>(chr->act_attack.animfloats);
}

// The rolling attack's word in the attack type's place holds 1: it aims at the player.
u32 typeOf(ChrRecord* chr) {
    switch (chr->actiontype) {
    case ACT_ATTACK:
        return chr->act_attack.attacktype;
    case ACT_STAND:
        // A negative or zero type becomes 0, a word without flags, which the location lookup below
        // resolves to the player.
        return chr->act_stand.face_entitytype > 0 ? static_cast<u32>(chr->act_stand.face_entitytype) : 0;
    default:
        return ATTACKTYPE_TOLV;
    }
}

s32 idOf(ChrRecord* chr) {
    switch (chr->actiontype) {
    case ACT_ATTACK:
        return static_cast<s32>(chr->act_attack.entityid);
    case ACT_STAND:
        return chr->act_stand.face_entityid;
    default:
        return 0;
    }
}

f32 frameOf(ChrRecord* chr) {
    return chr->model != nullptr ? modelGetAnimFrame(chr->model) : 0.0f;
}

f32 endFrameOf(ChrRecord* chr) {
    return chr->model != nullptr ? modelGetAnimEndFrame(chr->model) : 0.0f;
}

// Goes to modelSetAnimation in the argument where a new attack passes flip, so that a replay keeps
// the mirroring the attack began with.
s32 gunhand(ChrRecord* chr) {
    return chr->model != nullptr ? objecthandlerGetModelGunhand(chr->model) : 0;
}

// Replays the model's current animation from `from`, ending at `end` when that is not negative.
void replay(ChrRecord* chr, f32 from, f32 end, f32 speed, f32 blend) {
    Model* m = chr->model;
    if (m == nullptr || m->anim == nullptr) {
        return;
    }
    modelSetAnimation(m, m->anim, gunhand(chr), from, speed, blend);
    if (end >= 0.0f) {
        modelSetAnimEndFrame(m, end);
    }
}

void recordSighting(ChrRecord* chr) {
    chr->lastseetarget60 = g_GlobalTimer;
    if (g_CurrentPlayer != nullptr && g_CurrentPlayer->prop != nullptr) {
        chr->lastknowntargetpos = g_CurrentPlayer->prop->pos;
        chr->targetTile = g_CurrentPlayer->prop->stan;
    }
}

void backToStand(ChrRecord* chr) {
    chrlvMergeKneelToStand(chr, 16);
    chr->act_stand.checkfacingwall = 1;
}

// Roll-and-fire entry number of the current record; -1 for any other.
s32 rollIndex(const weapon_firing_animation_table* e) {
    return e >= g_RollFireAnims && e < g_RollFireAnims + kRollFireEntries
               ? static_cast<s32>(e - g_RollFireAnims)
               : -1;
}

// Only records 2 and 3 of the rolling table need this extra step: the attack moves to record 1,
// starting at its shoot_end_frame, so only the part after the shooting plays. The record is then
// 1, so a second call returns false and the caller can end the attack. unk30 = 2 stops
// chrlvSetSubroty from turning the body meanwhile.
bool getUp(ChrRecord* chr) {
    const s32 idx = rollIndex(entryOf(chr));
    if (idx != 2 && idx != 3) {
        return false;
    }
    const weapon_firing_animation_table* e = &g_RollFireAnims[1];
    chr->act_attack.animfloats = const_cast<weapon_firing_animation_table*>(e);
    if (ModelAnimation* anim = chrlvFiringRecordAnimation(e); anim != nullptr && chr->model != nullptr) {
        modelSetAnimation(chr->model, anim, gunhand(chr), e->shoot_end_frame,
                          chrlvGetGuardVexSpeedRating(chr, 0.7f, 1.12f), 22.0f);
        if (e->end_frame >= 0.0f) {
            modelSetAnimEndFrame(chr->model, e->end_frame);
        }
    }
    chr->act_attack.unk30 = 2;
    chr->sleep = 0;
    return true;
}

// Plays the part after the last shot, from the end of the recoil or, in a record without one, from
// the end of the shooting.
void finish(ChrRecord* chr) {
    const weapon_firing_animation_table* e = entryOf(chr);
    replay(chr, e->recoil_end_frame > 0.0f ? e->recoil_end_frame : e->shoot_end_frame, e->end_frame,
           chrlvAttackSpeed(chr), 8.0f);
}

// Back into the recoil for weapons that fire more than single shots.
void recoilRestart(ChrRecord* chr, const weapon_firing_animation_table* e) {
    ActAttack& a = chr->act_attack;
    const f32 f = frameOf(chr);
    // Acts only when the animation rests on its end frame and has not passed the recoil. With an
    // automatic hand (unk37) it runs on to end_frame; with unk36 and unk37 both 0, which means
    // single-firing lasers, it stops at shoot_end_frame.
    if (a.unk36 || e->recoil_end_frame <= 0.0f || f < endFrameOf(chr) || f > e->recoil_end_frame) {
        return;
    }
    const f32 end = a.unk37 ? e->end_frame : e->shoot_end_frame;
    replay(chr, e->recoil_end_frame, end, chrlvAttackSpeed(chr), 16.0f);
}

} // namespace

// Indexed by the direction of the target from the character's facing, sector 0 being straight
// ahead. One table serves both hands, since chrlvInitActAttack mirrors the angle for a flipped
// animation.
anim_group_info* ptr_rifle_firing_animation_groups[kFiringSectors];
anim_group_info* ptr_pistol_firing_animation_groups[kFiringSectors];
anim_group_info* ptr_doubles_firing_animation_groups[kFiringSectors];
anim_group_info* ptr_crouched_rifle_firing_animation_groups[kFiringSectors];
anim_group_info* ptr_crouched_pistol_firing_animation_groups[kFiringSectors];
anim_group_info* ptr_crouched_doubles_firing_animation_groups[kFiringSectors];

namespace {
struct TablesInit {
    // Stores only the groups' addresses and reads nothing from them, so it does not matter whether
    // the groups' own contents are initialised earlier or later.
    TablesInit() {
        fill(ptr_rifle_firing_animation_groups, {{0, &rifle_firing_animation_group1},
                                                 {1, &rifle_firing_animation_group2},
                                                 {10, &rifle_firing_animation_group3},
                                                 {16, &rifle_firing_animation_group4},
                                                 {22, &rifle_firing_animation_group5},
                                                 {31, &rifle_firing_animation_group1}});
        fill(ptr_pistol_firing_animation_groups, {{0, &pistol_firing_animation_group1},
                                                  {2, &pistol_firing_animation_group2},
                                                  {5, &pistol_firing_animation_group3},
                                                  {10, &pistol_firing_animation_group4},
                                                  {16, &pistol_firing_animation_group5},
                                                  {22, &pistol_firing_animation_group6},
                                                  {27, &pistol_firing_animation_group2},
                                                  {30, &pistol_firing_animation_group1}});
        fill(ptr_doubles_firing_animation_groups, {{0, &doubles_firing_animation_group1},
                                                   {5, &doubles_firing_animation_group2},
                                                   {16, &doubles_firing_animation_group3},
                                                   {27, &doubles_firing_animation_group1}});
        // The three crouched tables share one layout.
        const auto crouched = [](anim_group_info** table, anim_group_info* g1, anim_group_info* g2,
                                 anim_group_info* g3) {
            fill(table, {{0, g1}, {10, g2}, {16, g3}, {22, g1}});
        };
        crouched(ptr_crouched_rifle_firing_animation_groups, &crouched_rifle_firing_animation_group1,
                 &crouched_rifle_firing_animation_group2, &crouched_rifle_firing_animation_group3);
        crouched(ptr_crouched_pistol_firing_animation_groups, &crouched_pistol_firing_animation_group1,
                 &crouched_pistol_firing_animation_group2, &crouched_pistol_firing_animation_group3);
        crouched(ptr_crouched_doubles_firing_animation_groups, &crouched_doubles_firing_animation_group1,
                 &crouched_doubles_firing_animation_group2, &crouched_doubles_firing_animation_group3);
    }
} s_tablesInit;
} // namespace

f32 chrlvAttackSpeed(ChrRecord* chr) {
    return chrlvGetGuardVexSpeedRating(chr, 0.5f, 0.8f);
}

f32 chrlvTurnSpeed(ChrRecord* chr) {
    return chrlvGetGuardVexSpeedRating(chr, 1.0f, 1.6f);
}

// Writes *out in every case. A missing character falls back to chr itself, a missing pad to the
// player, and a missing player to chr's own position, or to zero when chr has no prop. The
// character flag is tested before the pad flag, so it wins when both are set.
void chrlvGetChrOrPresetLocation(ChrRecord* chr, u32 attacktype, s32 entityid, coord3d* out) {
    if (attacktype & ATTACKTYPE_CHR) {
        ChrRecord* target = chrFindById(chr, entityid);
        if (target == nullptr || target->prop == nullptr) {
            target = chr;
        }
        *out = target->prop != nullptr ? target->prop->pos : coord3d{};
        return;
    }
    if (attacktype & ATTACKTYPE_PAD) {
        if (PadRecord* pad = chraiGetPad(chr, entityid); pad != nullptr) {
            *out = pad->pos;
            return;
        }
    }
    if (g_CurrentPlayer != nullptr && g_CurrentPlayer->prop != nullptr) {
        *out = g_CurrentPlayer->prop->pos;
    } else {
        *out = chr->prop != nullptr ? chr->prop->pos : coord3d{};
    }
}

// The result is an angle, not a distance: the target's direction less the model's facing, in [0, 2
// pi), measured from +z toward +x. For ATTACKTYPE_DIRECTION the id is a world direction in
// 65536ths of a turn, so 16384 with a facing of 0 gives pi/2 and no position is looked up.
f32 chrlvDistanceToChrRelated(ChrRecord* chr, u32 attacktype, s32 entityid) {
    if (attacktype & ATTACKTYPE_FORWARD) {
        return 0.0f;
    }
    const f32 facing = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
    if (attacktype & ATTACKTYPE_DIRECTION) {
        return wrap(static_cast<f32>(entityid) * kTwoPi / 65536.0f - facing);
    }
    coord3d target;
    chrlvGetChrOrPresetLocation(chr, attacktype, entityid, &target);
    const coord3d& at = chr->prop != nullptr ? chr->prop->pos : target;
    return wrap(std::atan2(target.f[0] - at.f[0], target.f[2] - at.f[2]) - facing);
}

// Returns 0 before anything in chr has changed, so a refused attack leaves the current action
// running. From the assignment of actiontype on the attack is committed and every field the ticks
// read must be set.
s32 chrlvInitActAttack(ChrRecord* chr, anim_group_info** groups, s32 flip, const s8 hands[2], u32 attacktype,
                       s32 entityid, s32 standing) {
    f32 a = chrlvDistanceToChrRelated(chr, attacktype, entityid);
    // A flipped animation is the mirror image, so a target at pi/2 needs the record made for 3
    // pi/2.
    if (flip) {
        a = wrap(kTwoPi - a);
    }
    // Adding 0.5 centres each sector on its direction: 0.4 sector widths gives sector 0, 0.6 gives
    // 1. An angle just short of a full turn rounds up to kFiringSectors, one past the table, and
    // is folded back to 0.
    s32 sector = static_cast<s32>(a * kFiringSectors / kTwoPi + 0.5f);
    if (sector >= kFiringSectors) {
        sector = 0;
    }
    anim_group_info* group = groups[sector];
    if (group == nullptr || group->len <= 0) {
        return 0; // the region carries none of the group's animations
    }
    s32 pick = static_cast<s32>(randomGetNext() % static_cast<u32>(group->len));
    if (chr->chrflags & CHRSTART_FORCENOBLOOD) {
        const ModelAnimation* hip = chrlvAnimationEntry(kAnimFireHip);
        if (hip != nullptr && group->table[pick].anim == hip) {
            // The hip fire ends its groups: the record after it would be the table's end, so
            // the group's first one plays instead.
            pick = (pick + 1) % group->len;
        }
    }
    const weapon_firing_animation_table* e = &group->table[pick];

    chr->actiontype = ACT_ATTACK;
    ActAttack& at = chr->act_attack;
    bool allSemi = true, anyAuto = false, laser = false;
    for (s32 hand = 0; hand < 2; hand++) {
        const s32 item = itemOf(chr, hand);
        at.unk38[hand] = hands[hand] ? 1 : 0;
        at.unk3a[hand] = hands[hand] && semiAutomatic(item) ? 1 : 0;
        at.unk3c[hand] = hands[hand] && launcher(item) ? 1 : 0;
        if (hands[hand]) {
            allSemi = allSemi && at.unk3a[hand];
            anyAuto = anyAuto || !at.unk3a[hand];
            laser = laser || item == ITEM_LASER;
        }
    }
    // unk36 means that every firing hand shoots singly and none holds a laser; unk37 that at least
    // one is automatic. An automatic right hand with a single-firing left one gives unk36 = 0 and
    // unk37 = 1. The two flags decide which part of the record is repeated and how the attack
    // ends.
    at.unk36 = allSemi && !laser ? 1 : 0;
    at.unk37 = anyAuto ? 1 : 0;
    // unk34 is the number of single shots: one for each launcher, one for ATTACKTYPE_TARGET,
    // otherwise 2 to 5, or 4 to 10 with both hands. Automatic hands do not count against it; their
    // frame window limits them.
    if (at.unk3c[GUNLEFT]) {
        at.unk34 = at.unk3c[GUNRIGHT] ? 2 : 1;
    } else if (at.unk3c[GUNRIGHT]) {
        at.unk34 = 1;
    } else if (attacktype & ATTACKTYPE_TARGET) {
        at.unk34 = 1;
    } else {
        at.unk34 = burst();
        if (hands[GUNRIGHT] && hands[GUNLEFT]) {
            at.unk34 = static_cast<s8>(at.unk34 + burst());
        }
    }
    at.animfloats = const_cast<weapon_firing_animation_table*>(e);
    at.unk30 = 1;
    at.unk31 = 0;
    at.unk32 = static_cast<s8>(randomBit());
    at.unk33 = 0;
    at.unk35 = 0;
    at.unk40 = 0;
    // Both times start equal, so the gap tested in chrlvTickAttackCommon stays closed until a
    // first shot is recorded in unk44.
    at.unk44 = 0;
    at.attack_time = 0;
    at.attacktype = attacktype;
    at.entityid = static_cast<u32>(entityid);
    at.unk54 = standing ? 1 : 0;
    at.type_of_motion = 0;
    chr->sleep = 0;
    if (chr->model != nullptr) {
        modelSetAnimation(chr->model, e->anim, flip, e->start_frame, chrlvAttackSpeed(chr), 16.0f);
    }
    chrlvAttackActionRelated(chr);
    return 1;
}

namespace {

// With two usable weapons one attack in three uses a single random hand and the pistol tables; the
// others fire both, and flip only mirrors the animation. With two props held but one usable, that
// hand fires from the pistol tables whatever its weapon. With a single prop held, the weapon
// itself chooses between pistol and rifle tables, and its usability is not tested here: aimAt does
// that beforehand.
s32 startAttack(ChrRecord* chr, u32 attacktype, s32 targetid, bool kneel) {
    PropRecord* rightProp = chr->weapons_held[GUNRIGHT];
    PropRecord* leftProp = chr->weapons_held[GUNLEFT];
    const bool right = chrGetEquippedWeaponPropWithCheck(chr, GUNRIGHT) != nullptr;
    const bool left = chrGetEquippedWeaponPropWithCheck(chr, GUNLEFT) != nullptr;
    anim_group_info** rifle =
        kneel ? ptr_crouched_rifle_firing_animation_groups : ptr_rifle_firing_animation_groups;
    anim_group_info** pistol =
        kneel ? ptr_crouched_pistol_firing_animation_groups : ptr_pistol_firing_animation_groups;
    anim_group_info** doubles =
        kneel ? ptr_crouched_doubles_firing_animation_groups : ptr_doubles_firing_animation_groups;
    s8 hands[2] = {0, 0};
    anim_group_info** groups;
    s32 flip;
    if (rightProp != nullptr && leftProp != nullptr && right && left) {
        if (randomGetNext() % 3 == 0) {
            flip = randomBit();
            hands[flip ? GUNLEFT : GUNRIGHT] = 1;
            groups = pistol;
        } else {
            hands[GUNRIGHT] = hands[GUNLEFT] = 1;
            groups = doubles;
            flip = randomBit();
        }
    } else if (rightProp != nullptr && leftProp != nullptr) {
        if (!right && !left) {
            return 0;
        }
        flip = left ? 1 : 0;
        hands[flip ? GUNLEFT : GUNRIGHT] = 1;
        groups = pistol;
    } else if (rightProp != nullptr || leftProp != nullptr) {
        flip = leftProp != nullptr ? 1 : 0;
        hands[flip ? GUNLEFT : GUNRIGHT] = 1;
        groups = weaponIsOneHanded(flip ? leftProp : rightProp) ? pistol : rifle;
    } else {
        return 0;
    }
    return chrlvInitActAttack(chr, groups, flip, hands, attacktype, targetid, kneel ? 0 : 1);
}

// The entry for new orders. chrlvTickAttack restarts an attack through the chrlvStart functions
// instead, which skip these tests.
s32 aimAt(ChrRecord* chr, u32 attacktype, s32 targetid, bool kneel) {
    if (!chrIsNotDeadOrShot(chr) || (chrGetEquippedWeaponPropWithCheck(chr, GUNRIGHT) == nullptr &&
                                     chrGetEquippedWeaponPropWithCheck(chr, GUNLEFT) == nullptr)) {
        return 0;
    }
    return startAttack(chr, attacktype, targetid, kneel);
}

} // namespace

s32 chrlvStartStandingAttack(ChrRecord* chr, u32 attacktype, s32 targetid) {
    return startAttack(chr, attacktype, targetid, false);
}

s32 chrlvStartKneelingAttack(ChrRecord* chr, u32 attacktype, s32 targetid) {
    return startAttack(chr, attacktype, targetid, true);
}

s32 actor_aim_at_actor(ChrRecord* chr, u32 attacktype, s32 targetid) {
    return aimAt(chr, attacktype, targetid, false);
}

s32 actor_kneel_aim_at_actor(ChrRecord* chr, u32 attacktype, s32 targetid) {
    return aimAt(chr, attacktype, targetid, true);
}

// State 2 means that turning is over and is returned untouched; 3 means that the body has met the
// target's direction, but it goes on correcting as the target moves. Reaching endframe gives 2
// even when the body is not yet aligned. The offset keeps the body turned away by the angle at
// which the record holds the weapon.
s32 chrlvSetSubroty(ChrRecord* chr, s32 state, f32 endframe, f32 speed, f32 offset) {
    if (state == 2 || chr->model == nullptr) {
        return state;
    }
    const f32 frame = frameOf(chr);
    const f32 angle = wrap(chrlvDistanceToChrRelated(chr, typeOf(chr), idOf(chr)) - offset);
    // At speed 1, playspeed 1 and a delta of 1 this is a hundredth of a turn, 3.6 degrees. A
    // remaining angle smaller than the step is taken at once, which prevents swinging to and fro
    // across the target.
    const f32 step = speed * kTwoPi / 100.0f * g_JP_GlobalTimerDelta * chr->model->playspeed;
    const f32 facing = getsubroty(chr->model);
    if (angle < step || angle > kTwoPi - step) {
        setsubroty(chr->model, wrap(facing + angle));
        state = 3;
    } else {
        setsubroty(chr->model, wrap(facing + (angle < kPi ? step : -step)));
    }
    return frame >= endframe ? 2 : state;
}

namespace {

// The limits are the squares of 1600, 800, 400 and 200 units, which saves a root. The angle
// roughly halves as the distance doubles, so between 200 and 1600 units the sway at the target
// stays about 15 to 30 units wide: 0.0748 * 200 is 15, and at 400 it is 30.
f32 swayBand(f32 distsq) {
    if (distsq > 2560000.0f) {
        return 0.009377888f;
    }
    if (distsq > 640000.0f) {
        return 0.018811932f;
    }
    if (distsq > 160000.0f) {
        return 0.037399914f;
    }
    if (distsq > 40000.0f) {
        return 0.07479983f;
    }
    return 0.12566371f;
}

f32 randomFraction() {
    return static_cast<f32>(randomGetNext()) * 2.3283064e-10f;
}

// A random fraction in [lo, hi) of h, the random part scaled.
f32 scatterIn(f32 lo, f32 hi, f32 h, f32 scale) {
    // The scale narrows the spread but keeps lo: 0.55 to 0.65 of a height of 100 with a scale of
    // 0.2 gives 55 to 57.
    return (lo + (hi - lo) * randomFraction() * scale) * h;
}

} // namespace

// Sets where the upper body should swing to, and returns 0 when the target lies beyond the
// record's limits and the aim had to be clamped. chrlvTickAttack uses that 0 to begin the attack
// anew. With nothing to aim, or ATTACKTYPE_FORWARD, it returns 1. Actions other than attack and
// stand aim at the player.
s32 chrlvUpdateAimendsideback(ChrRecord* chr, const weapon_firing_animation_table* entry, s32 left, s32 right,
                              f32 scatter) {
    if (entry == nullptr || chr->prop == nullptr || chr->model == nullptr) {
        return 1;
    }
    const bool own = chr->actiontype == ACT_ATTACK || chr->actiontype == ACT_STAND;
    const u32 type = own ? typeOf(chr) : ATTACKTYPE_TOLV;
    const s32 id = own ? idOf(chr) : 0;
    if (type & ATTACKTYPE_FORWARD) {
        return 1;
    }
    coord3d target;
    chrlvGetChrOrPresetLocation(chr, type, id, &target);
    const bool atPlayer = (type & (ATTACKTYPE_CHR | ATTACKTYPE_PAD | ATTACKTYPE_DIRECTION)) == 0;
    const coord3d& pos = chr->prop->pos;
    const f32 dx = target.f[0] - pos.f[0], dz = target.f[2] - pos.f[2];
    const f32 distsq = dx * dx + dz * dz;
    const f32 dist = std::sqrt(distsq);
    f32 aimY = target.f[1];
    if (atPlayer) {
        const f32 h = tolvviewGetPlayerDuckingHeightRelated(get_cur_playernum());
        const f32 eye = target.f[1] + h;
        const f32 below = eye - pos.f[1];
        const bool noBlood = (chr->chrflags & CHRSTART_FORCENOBLOOD) != 0;
        f32 off;
        // The offset moves the aim away from the eye height, mostly downward, by a fraction of the
        // player's height h. With the flag clear, within 1000 units, h = 150 and the eye 100 above
        // the character's position, the aim drops by 22.5 to 37.5. Beyond 1000 units one draw in
        // three goes above the eye instead.
        if (noBlood && dist > 400.0f) {
            off = (randomFraction() * 0.05f - 0.025f) * scatter * h;
        } else if (!noBlood && dist > 1000.0f) {
            off = randomGetNext() % 3 != 0 ? -scatterIn(0.05f, 0.6f, h, scatter)
                                           : scatterIn(0.05f, 0.15f, h, scatter);
        } else if (below > (noBlood ? 2.0f * h : h)) {
            off = -scatterIn(0.55f, 0.65f, h, scatter);
        } else if (below > 0.5f * h) {
            off =
                noBlood ? -(40.0f + 4.0f * randomFraction() * scatter) : -scatterIn(0.15f, 0.25f, h, scatter);
        } else {
            off = (randomFraction() * 0.1f - 0.05f) * scatter * h;
        }
        aimY = eye + off;
    }
    const f32 pitch = std::atan2(aimY - pos.f[1], dist);
    f32 dir = std::atan2(dx, dz);
    // Near the target the weapon, held to one side, sights it rather than the body.
    coord3d muzzle;
    if (dist < kMuzzleSightRange && sub_GAME_7F02D630(chr, right ? GUNRIGHT : GUNLEFT, &muzzle)) {
        dir = std::atan2(target.f[0] - muzzle.f[0], target.f[2] - muzzle.f[2]);
    }
    f32 side = wrap(dir - chrlvGetSubrotySideback(chr));
    // unk58 is a turn per frame and unk5c the frames left, as chrlvTickAttackRoll sets them. Their
    // product is the turn the root has yet to make, and without subtracting it the aim would count
    // that turn twice.
    if (ModelRwData_HeaderRecord* root = chrlvModelRoot(chr->model); root != nullptr && root->unk5c > 0.0f) {
        side -= root->unk58 * root->unk5c;
    }
    if (atPlayer && (type & (ATTACKTYPE_AIMONLY | ATTACKTYPE_DONTTURN)) == 0) {
        // The character number shifts the phase, so that characters firing together do not sway in
        // step. At timer 0 number 15 is a quarter through the 60-tick period, at full sway, while
        // number 0 is at none.
        const f32 t = std::fmod(
            static_cast<f32>(chr->chrnum) + static_cast<f32>(g_GlobalTimer) * chr->model->playspeed, 60.0f);
        side += std::sin(t * kTwoPi / 60.0f) * swayBand(distsq);
    }
    side = std::fmod(side, kTwoPi);
    if (side > kPi) {
        side -= kTwoPi;
    } else if (side <= -kPi) {
        side += kTwoPi;
    }
    f32 aim = chr->aimsideback + side;
    const bool flipped = gunhand(chr) != 0;
    // Mirroring swaps the limits and their signs: a record allowing -0.3 to 0.5 allows -0.5 to 0.3
    // when flipped.
    const f32 hi = flipped ? -entry->max_right : entry->max_left;
    const f32 lo = flipped ? -entry->max_left : entry->max_right;
    s32 result = 1;
    if (aim > hi) {
        aim = hi;
        result = 0;
    } else if (aim < lo) {
        aim = lo;
        result = 0;
    }
    chrlvUpdateAimendbackShoulders(chr, entry, left && right, flipped, pitch);
    chr->aimendcount = 10;
    chr->aimendsideback = aim;
    return result;
}

namespace {

bool handAutomatic(const ActAttack& a, s32 hand) {
    return a.unk38[hand] && !a.unk3a[hand];
}

// The shots of one tick: automatic hands through their window, semi-automatic ones once per
// segment.
void fireHands(ChrRecord* chr, const weapon_firing_animation_table* e, f32 f, bool roll) {
    ActAttack& a = chr->act_attack;
    for (s32 hand = 0; hand < 2; hand++) {
        if (!a.unk38[hand]) {
            chrlvToggleHiddenRelated(chr, hand, 0);
            continue;
        }
        if (!a.unk3a[hand]) {
            if (f >= e->shoot_start_frame && f < e->shoot_end_frame) {
                chrlvToggleHiddenRelated(chr, hand, 1);
                a.unk44 = g_GlobalTimer;
                f32 speed = 0.5f;
                const f32 window = e->shoot_end_frame - e->shoot_start_frame;
                // A rolling record with a short window is slowed to 0.1 so that the burst lasts
                // longer. Outside PAL a window of 20 frames gives 2 * (30 - 20) = 20 slow steps,
                // counted in unk40, before the speed returns to 0.5. Two automatic hands each
                // count a step per tick.
                if (roll && window < kRollSlowWindow &&
                    static_cast<f32>(a.unk40) < 2.0f * (kRollSlowWindow - window)) {
                    speed = 0.1f;
                    a.unk40++;
                }
                if (chr->model != nullptr) {
                    modelSetAnimSpeed(chr->model, speed, 0.0f);
                }
            } else {
                chrlvToggleHiddenRelated(chr, hand, 0);
                if (chr->model != nullptr) {
                    modelSetAnimSpeed(chr->model, chrlvAttackSpeed(chr), 0.0f);
                }
            }
            continue;
        }
        const bool inWindow = e->recoil_start_frame >= 0.0f
                                  ? f >= e->recoil_start_frame && f < e->recoil_end_frame
                                  : f > e->shoot_start_frame;
        // The first turn is drawn at random even when one hand fires: a turn of the unused hand
        // would leave the attack on its end frame for good, so it passes to the used one.
        const bool turn = a.unk32 == hand || !a.unk38[1 - hand] || handAutomatic(a, 1 - hand);
        // unk31 holds the trigger until replaySegment starts the next segment; without it a shot
        // would go off on every tick of the window. Once the tail of the animation is playing,
        // unk33 is past unk34 and no further shot is allowed.
        if (!a.unk31 && turn && inWindow && a.unk33 <= a.unk34) {
            a.unk33++;
            a.unk31 = 1;
            a.unk32 = static_cast<s8>(1 - hand);
            a.unk44 = g_GlobalTimer;
            chrlvToggleHiddenRelated(chr, hand, 1);
        }
    }
}

// The shooting segment again for the next single shot.
void replaySegment(ChrRecord* chr, const weapon_firing_animation_table* e) {
    const ActAttack& a = chr->act_attack;
    f32 from, to;
    // A negative frame marks a part the record lacks, hence the fallbacks. With only single shots
    // the recoil part repeats; otherwise the segment stops where the recoil begins.
    if (a.unk36) {
        from = e->recoil_start_frame >= 0.0f ? e->recoil_start_frame : e->shoot_start_frame;
        to = e->recoil_end_frame >= 0.0f ? e->recoil_end_frame : e->shoot_end_frame;
    } else {
        from = e->shoot_start_frame;
        to = e->recoil_start_frame >= 0.0f ? e->recoil_start_frame : e->shoot_end_frame;
    }
    const f32 len = to - from;
    // Keeps length divided by speed between 24 and 32: 6 frames run at 0.25, 12 to 16 at 0.5 and
    // 32 at 1.0. Two single-firing hands share the segments in turn, so each segment runs twice as
    // fast.
    f32 speed = len < 12.0f ? len * 0.5f / 12.0f : len > 16.0f ? len * 0.5f / 16.0f : 0.5f;
    if (a.unk3a[GUNRIGHT] && a.unk3a[GUNLEFT]) {
        speed *= 2.0f;
    }
    replay(chr, from, to, speed, 8.0f);
}

} // namespace

void chrlvTickAttackCommon(ChrRecord* chr) {
    ActAttack& a = chr->act_attack;
    const weapon_firing_animation_table* e = entryOf(chr);
    if (e == nullptr || chr->model == nullptr) {
        return;
    }
    const bool roll = chr->actiontype == ACT_ATTACKROLL;
    const u32 type = typeOf(chr);
    const f32 f = frameOf(chr);
    // Ends the attack early once the last shot is more than kLostTargetTicks later than
    // attack_time. It waits until no blend is running and the shooting is 10 frames old. Setting
    // unk33 past unk34 stops further single shots and sends the next end frame to the standing
    // branch; getUp may have changed the record, so e is read again.
    if (a.unk44 - a.attack_time > kLostTargetTicks && chr->model->anim2 == nullptr &&
        f > e->shoot_start_frame + 10.0f && f < e->shoot_end_frame &&
        (e->recoil_end_frame < 0.0f || f < e->recoil_end_frame)) {
        if (a.unk36) {
            finish(chr);
        } else if (!getUp(chr)) {
            replay(chr, e->shoot_end_frame, e->end_frame, chrlvAttackSpeed(chr), 8.0f);
        }
        a.unk33 = static_cast<s8>(a.unk34 + 1);
        e = entryOf(chr);
    }
    if (f >= endFrameOf(chr)) {
        // For three single shots (unk34 = 3), unk33 becomes 1 and 2 with a replay after each.
        // After the third it equals unk34, is raised to 4 and the tail plays; the next end frame
        // then leads to getUp or to standing. If the segment ended without a shot, unk31 is 0 and
        // the animation waits on its end frame until one is fired.
        if (!a.unk37 && a.unk33 <= a.unk34) {
            if (a.unk33 == a.unk34) {
                a.unk33++;
                finish(chr);
            } else if (a.unk31) {
                replaySegment(chr, e);
                a.unk31 = 0;
            }
        } else if (!getUp(chr)) {
            if (type & ATTACKTYPE_TOLV) {
                recordSighting(chr);
            }
            // This path leaves before fireHands, which otherwise switches an automatic hand off,
            // so both hands must be switched off here.
            chrlvToggleHiddenRelated(chr, GUNRIGHT, 0);
            chrlvToggleHiddenRelated(chr, GUNLEFT, 0);
            backToStand(chr);
            return;
        } else {
            e = entryOf(chr);
        }
    }
    if ((type & ATTACKTYPE_DONTTURN) == 0) {
        // An aiming animation may be cut short before unk04. The turn must then end at the earlier
        // frame, or state 2 would not be reached.
        f32 end = e->unk04;
        if ((type & ATTACKTYPE_AIMONLY) && endFrameOf(chr) < end) {
            end = endFrameOf(chr);
        }
        const f32 offset = gunhand(chr) ? kTwoPi - e->angle_offset : e->angle_offset;
        a.unk30 = static_cast<s8>(chrlvSetSubroty(chr, a.unk30, end, chrlvTurnSpeed(chr), offset));
    }
    if (f >= e->aim_start_frame && f <= e->aim_end_frame) {
        chrlvUpdateAimendsideback(chr, e, a.unk38[GUNLEFT], a.unk38[GUNRIGHT], 1.0f);
    } else {
        chrlvResetAimend(chr);
    }
    fireHands(chr, e, f, roll);
}

void chrlvTickAttack(ChrRecord* chr) {
    ActAttack& a = chr->act_attack;
    const weapon_firing_animation_table* e = entryOf(chr);
    if (e == nullptr || chr->model == nullptr) {
        return;
    }
    // Motion 0 is the attack itself. 1 starts the closing part after the target has left the aim
    // limits, and 2 waits for it to end and begins the attack again. If that start is refused, chr
    // is unchanged and the next tick tries again.
    switch (a.type_of_motion) {
    case 1:
        replay(chr, e->recoil_end_frame >= 0.0f ? e->recoil_end_frame : e->shoot_end_frame, e->end_frame,
               chrlvAttackSpeed(chr), 16.0f);
        chrlvResetAimend(chr);
        a.type_of_motion = 2;
        return;
    case 2:
        if (frameOf(chr) >= endFrameOf(chr)) {
            // The hold below adds this flag itself; kept, it would stop the new attack from
            // turning toward the target.
            const u32 type = a.attacktype & ~static_cast<u32>(ATTACKTYPE_DONTTURN);
            const s32 id = static_cast<s32>(a.entityid);
            if (a.unk54) {
                chrlvStartStandingAttack(chr, type, id);
            } else {
                chrlvStartKneelingAttack(chr, type, id);
            }
        }
        return;
    default:
        break;
    }
    // While holding aim only the upper body follows the target, with a fifth of the usual scatter.
    // The common step is skipped, so nothing fires.
    if ((a.attacktype & ATTACKTYPE_AIMONLY) && (a.attacktype & ATTACKTYPE_DONTTURN)) {
        if (!chrlvUpdateAimendsideback(chr, e, a.unk38[GUNLEFT], a.unk38[GUNRIGHT], 0.2f)) {
            a.type_of_motion = 1;
        }
        return;
    }
    if (a.attacktype & ATTACKTYPE_AIMONLY) {
        // Must come before the common step, which would take the end frame as the end of a shot
        // and replay a segment or return to standing.
        if (frameOf(chr) >= endFrameOf(chr)) {
            a.attacktype |= ATTACKTYPE_DONTTURN;
            a.unk30 = 2;
            return;
        }
    } else {
        recoilRestart(chr, e);
    }
    chrlvTickAttackCommon(chr);
}

void chrlvTickAttackRoll(ChrRecord* chr) {
    ActAttackRoll& r = chr->act_attackroll;
    const weapon_firing_animation_table* e = static_cast<const weapon_firing_animation_table*>(r.animfloats);
    if (e == nullptr || chr->model == nullptr) {
        return;
    }
    const s32 idx = rollIndex(e);
    if (r.unk35 && idx >= 4 && idx <= 7 && frameOf(chr) >= e->end_frame) {
        // Records 4 to 7 are followed by 8 to 11 for one hand, and by 12 to 15 or 16 to 19, chosen
        // evenly, for two. Record 5 thus leads to 9 with a blend of 24, or to 13 or 17 with 34.
        s32 next = idx + 4;
        if (r.unk38[GUNRIGHT] && r.unk38[GUNLEFT]) {
            next = randomGetNext() % 2 == 0 ? idx + 8 : idx + 12;
        }
        const weapon_firing_animation_table* n = &g_RollFireAnims[next];
        r.animfloats = const_cast<weapon_firing_animation_table*>(n);
        r.unk30 = 2;
        chr->sleep = 0;
        f32 blend = 16.0f;
        switch (next) {
        case 8:
        case 9:
        case 12:
        case 16:
            blend = 24.0f;
            break;
        case 13:
        case 17:
            blend = 34.0f;
            break;
        case 10:
        case 14:
        case 18:
            blend = 32.0f;
            break;
        case 11:
        case 15:
        case 19:
            blend = 44.0f;
            break;
        default:
            break;
        }
        if (ModelAnimation* anim = chrlvFiringRecordAnimation(n); anim != nullptr) {
            modelSetAnimation(chr->model, anim, gunhand(chr), n->start_frame, chrlvAttackSpeed(chr), blend);
            f32 end;
            // Single shots stop after the recoil, where the common step counts them. Other weapons
            // stop at its start, and recoilRestart then carries on from the recoil's end.
            if (r.unk36) {
                end = n->recoil_end_frame >= 0.0f ? n->recoil_end_frame : n->shoot_end_frame;
            } else {
                end = n->recoil_start_frame >= 0.0f ? n->recoil_start_frame : n->end_frame;
            }
            if (end >= 0.0f) {
                modelSetAnimEndFrame(chr->model, end);
            }
        }
        if (n->angle_offset != 0.0f) {
            if (ModelRwData_HeaderRecord* root = chrlvModelRoot(chr->model); root != nullptr) {
                // Spreads the new record's angle over the blend: unk58 * unk5c equals the whole
                // offset, with its sign reversed for an unflipped animation.
                root->unk5c = blend;
                root->unk58 = (gunhand(chr) == 0 ? -n->angle_offset : n->angle_offset) / blend;
            }
        }
    } else if (r.unk35 && idx >= 8 && idx <= 19) {
        recoilRestart(chr, e);
    }
    // Sees the record just chosen, because it reads the same storage through act_attack.
    chrlvTickAttackCommon(chr);
}

void chrlvTickAttackWalk(ChrRecord* chr) {
    ActAttackWalk& w = chr->act_attackwalk;
    // Taken before the elapsed time grows, this is roughly the tick the walk began. The hands may
    // fire only after a successful move since then: at timer 1000 with 40 elapsed, a last good
    // move at 950 is older than 960 and holds fire.
    const s32 started = g_GlobalTimer - w.clock_timer30;
    w.clock_timer30 += g_ClockTimer;
    chr->lastwalk60 = g_GlobalTimer;
    const bool stuck = chr->invalidmove == 1 || g_GlobalTimer - chr->lastmoveok60 > kWalkStuckTicks ||
                       w.clock_timer30 > w.clock_timer34;
    bool near = false;
    coord3d player{};
    if (g_CurrentPlayer != nullptr && g_CurrentPlayer->prop != nullptr && chr->prop != nullptr) {
        player = g_CurrentPlayer->prop->pos;
        near = std::fabs(player.f[0] - chr->prop->pos.f[0]) < 300.0f &&
               std::fabs(player.f[2] - chr->prop->pos.f[2]) < 300.0f;
    }
    if (stuck || near) {
        if (stuck && chr->model != nullptr && chr->model->anim != nullptr) {
            const f32 frames = static_cast<f32>(chr->model->anim->unk04);
            // A stuck character passes on the start of the other half of its cycle: of 40 frames,
            // frame 12 gives 20 and frame 30 gives 0. One that is merely near keeps its present
            // frame.
            const f32 half = frames * 0.5f;
            sub_GAME_7F06FE90(chr->model, frameOf(chr) <= half ? half : 0.0f, 16.0f);
        }
        recordSighting(chr);
        chrlvToggleHiddenRelated(chr, GUNRIGHT, 0);
        chrlvToggleHiddenRelated(chr, GUNLEFT, 0);
        backToStand(chr);
        return;
    }
    const weapon_firing_animation_table* e = static_cast<const weapon_firing_animation_table*>(w.animfloats);
    const bool running =
        e >= g_WalkFireAnims && e < g_WalkFireAnims + kWalkFireEntries && (e - g_WalkFireAnims) % 2;
    chrlvApplySpeed(chr, &player, running ? 1 : 0, &w.speed);
    if (w.clock_timer30 > kWalkAimTicks && e != nullptr) {
        chrlvUpdateAimendsideback(chr, e, w.unk48[GUNLEFT], w.unk48[GUNRIGHT], 1.0f);
    }
    const bool moved = chr->lastmoveok60 >= started;
    if (!moved || w.clock_timer30 <= kWalkFireTicks) {
        return;
    }
    const bool bothSemi = w.unk4a[GUNRIGHT] && w.unk4a[GUNLEFT];
    for (s32 hand = 0; hand < 2; hand++) {
        if (!w.unk48[hand]) {
            continue;
        }
        if (!w.unk4a[hand]) {
            chrlvToggleHiddenRelated(chr, hand, 1);
            continue;
        }
        // An automatic hand takes no turns, so a single-firing hand beside it fires whenever the
        // gap has passed. Two single-firing hands alternate at half the gap: outside PAL one fires
        // at 1000, the other at 1020 and the first again at 1040.
        const bool otherAuto = w.unk48[1 - hand] && !w.unk4a[1 - hand];
        if (g_GlobalTimer >= w.timer40 && (w.unk044 == hand || otherAuto)) {
            const bool launch = w.unk4C[hand] != 0;
            w.timer40 = g_GlobalTimer + (bothSemi ? (launch ? kSemiPairLauncherGap : kSemiPairGap)
                                                  : (launch ? kSemiLauncherGap : kSemiGap));
            w.unk044 = 1 - hand;
            chrlvToggleHiddenRelated(chr, hand, 1);
        }
    }
}
