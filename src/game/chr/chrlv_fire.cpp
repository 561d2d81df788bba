/*
 * Starts a character's walking and rolling attacks and works out the end frames, aim angles,
 * muzzle flash and sounds that go with firing. The start commands first test whether the character
 * may be interrupted, has a usable weapon and is far enough from its target; a refusal leaves its
 * action as it was. The init functions then draw the firing hands, mirroring and an animation
 * record, and store them in the action's fields before playing the record. Later helpers read that
 * record back through the action type. The two record tables are shared with two counts, and a
 * table entry's animation is handed out only once its count covers it.
 */
#include "game/chr/chrlv_fire.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "region.h"

namespace {

// PAL counts 50 ticks a second instead of 60, so the tick constants below shrink to five sixths:
// 180 becomes 150 and 120 becomes 100, the same time in seconds.
constexpr bool kPal = kRegion.pal;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kThreeHalfPi = 4.712389f;
// The rest must be exceeded, not just reached: a character whose last walk was exactly 180 ticks
// ago (150 on PAL) is still refused.
constexpr s32 kWalkRestTicks = kPal ? 150 : 180;
constexpr f32 kWalkFireMinRange = 1000.0f;
constexpr f32 kRollMinRange = 200.0f;
constexpr f32 kRollLane = 200.0f;
// How long a walking attack lasts: a base and a span scaled by the AI's reaction speed.
constexpr s32 kWalkFireBaseTicks = kPal ? 100 : 120;
constexpr f32 kWalkFireSpanTicks = kPal ? 333.33f : 400.0f;
constexpr u32 kSemiAutomaticRate = 0x80; // weapons without automatic fire mark their rate so

// A record's animation offset in the pointer's place, as the cartridge's records hold it.
ModelAnimation* offsetAnim(u32 offset) {
    // The result is an offset in pointer form and must not be dereferenced until the table has
    // been resolved; entryAnimation holds it back until then.
    return reinterpret_cast<ModelAnimation*>(static_cast<uintptr_t>(offset));
}

// Walk-and-fire records: from frame 0 to the end, no windows (the moving attack times its
// shots), the same aim limits; only the rifle pair lets the free arm follow.
weapon_firing_animation_table walkRecord(s32 i, f32 offset, f32 fracUp, f32 fracDown) {
    // The frame fields set to -1 mean "none"; the code that picks end frames tests for values of 0
    // or more before using them.
    return {offsetAnim(walk_fire_anim_offsets[i]),
            0.0f,
            0.0f,
            offset,
            0.0f,
            -1.0f,
            -1.0f,
            -1.0f,
            -1.0f,
            -1.0f,
            -1.0f,
            -1.0f,
            0.872665f,
            -0.523599f,
            0.523599f,
            -0.523599f,
            fracUp,
            fracDown};
}

// Roll-and-fire records. The up limit is shared; the down, side limits and free-arm fractions
// are ours where the animation set does not give them.
weapon_firing_animation_table rollRecord(s32 i, f32 unk04, f32 offset, f32 start, f32 end, f32 shootStart,
                                         f32 shootEnd, f32 recoilStart, f32 recoilEnd, f32 aimStart,
                                         f32 aimEnd, f32 side = 0.698132f) {
    return {offsetAnim(roll_fire_anim_offsets[i]),
            unk04,
            0.0f,
            offset,
            start,
            end,
            shootStart,
            shootEnd,
            recoilStart,
            recoilEnd,
            aimStart,
            aimEnd,
            0.872665f,
            -0.698132f,
            side,
            -side,
            0.0f,
            0.0f};
}

// Asks for the weapon with the check, so a hand can hold a prop and still not count as usable. The
// init functions decide from this which hands may fire.
bool usable(ChrRecord* chr, s32 hand) {
    return chrGetEquippedWeaponPropWithCheck(chr, hand) != nullptr;
}

// An empty hand, or a prop without weapon data, reads as unarmed, so callers can look up an item
// for both hands without testing for null first.
s32 itemOf(ChrRecord* chr, s32 hand) {
    PropRecord* p = chr->weapons_held[hand];
    return p != nullptr && p->weapon != nullptr ? static_cast<s32>(p->weapon->weaponnum)
                                                : static_cast<s32>(ITEM_UNARMED);
}

bool semiAutomatic(s32 item) {
    return (static_cast<u32>(tolvwalkItemGetAutomaticFiringRate(item)) & kSemiAutomaticRate) != 0;
}

bool launcher(s32 item) {
    return item == ITEM_GRENADELAUNCH || item == ITEM_ROCKETLAUNCH;
}

s32 randomBit() {
    return static_cast<s32>(randomGetNext() & 1);
}

// 2 to 5 shots.
s8 burst() {
    return static_cast<s8>(2 + randomGetNext() % 4);
}

f32 attackSpeed(ChrRecord* chr) {
    return chrlvGetGuardVexSpeedRating(chr, 0.5f, 0.8f);
}

// The animation of a walk or roll record, once its table is resolved up to it; a group
// record's own.
ModelAnimation* entryAnimation(const weapon_firing_animation_table* entry) {
    // Entry i is resolved when i is below the count. With the starting count of -1 even entry 0
    // fails the test, so an unresolved offset never leaves here as a pointer.
    if (entry >= g_WalkFireAnims && entry < g_WalkFireAnims + kWalkFireEntries) {
        return entry - g_WalkFireAnims < g_WalkFireAnimCount ? entry->anim : nullptr;
    }
    if (entry >= g_RollFireAnims && entry < g_RollFireAnims + kRollFireEntries) {
        return entry - g_RollFireAnims < g_RollFireAnimCount ? entry->anim : nullptr;
    }
    return entry->anim;
}

// Plays a record's animation from its start frame, blended over 16 ticks; false when there is
// none to play (the state then runs on its fields alone).
bool playEntry(ChrRecord* chr, const weapon_firing_animation_table* entry, s32 mirror, f32 speed) {
    ModelAnimation* anim = entryAnimation(entry);
    // Callers fill in the action's fields before this, so a character without a model or a
    // resolved animation still ends up in a complete attack state.
    if (chr->model == nullptr || anim == nullptr) {
        return false;
    }
    modelSetAnimation(chr->model, anim, mirror, entry->start_frame, speed, 16.0f);
    return true;
}

// The walking attack gets null here although it keeps a record too. Its init picks among records 0
// to 7, whose angle offset is 0, so chrlvGetSubrotySideback loses nothing by it.
const weapon_firing_animation_table* firingEntry(ChrRecord* chr) {
    switch (chr->actiontype) {
    case ACT_ATTACK:
        return static_cast<const weapon_firing_animation_table*>(chr->act_attack.animfloats);
    case ACT_ATTACKROLL:
        return static_cast<const weapon_firing_animation_table*>(chr->act_attackroll.animfloats);
    default:
        return nullptr;
    }
}

// A roll's end frame: the whole shooting segment for semi-automatic hands, else up to the
// recoil (or the animation's end).
f32 rollEndFrame(const weapon_firing_animation_table* e, bool allSemi) {
    // Rolls 0 to 3 have no recoil frames and no end frame. Roll 1 therefore ends at its last
    // shooting frame, 104, when all hands are semi-automatic, and gives -1 otherwise.
    if (allSemi) {
        return e->recoil_end_frame >= 0.0f ? e->recoil_end_frame : e->shoot_end_frame;
    }
    return e->recoil_start_frame >= 0.0f ? e->recoil_start_frame : e->end_frame;
}

// Free a handle whose sound has ended.
void release(ALSoundState*& handle) {
    // A handle still playing is kept, which is what lets sub_GAME_7F02BFE4 see that its slot is
    // taken.
    if (handle != nullptr && sndGetPlayingState(handle) == 0) {
        handle = nullptr;
    }
}

bool mayInterrupt(ChrRecord* chr) {
    return chrIsNotDeadOrShot(chr);
}

s32 walksAndFires(ChrRecord* chr, s32 run) {
    // One usable hand is enough. A distance of exactly 1000 passes; anything nearer is refused.
    if (!mayInterrupt(chr) || (!usable(chr, GUNRIGHT) && !usable(chr, GUNLEFT)) ||
        g_GlobalTimer - chr->lastwalk60 <= kWalkRestTicks || chrGetDistanceToTolv(chr) < kWalkFireMinRange) {
        return 0;
    }
    chrlvInitActAttackWalk(chr, run);
    return 1;
}

} // namespace

// -1 stands for a table with nothing resolved yet. Raise a count only after the entries below it
// hold real pointers, because entryAnimation trusts it.
s32 g_WalkFireAnimCount = -1;
s32 g_RollFireAnimCount = -1;

// The order is part of the logic: chrlvInitActAttackWalk indexes by pair * 2 + run, so walking
// records sit at even places and running ones at odd places.
weapon_firing_animation_table g_WalkFireAnims[kWalkFireEntries + 1] = {
    walkRecord(0, 0.0f, 1.4f, 1.3f),         // fire_walking
    walkRecord(1, 0.0f, 1.1f, 1.2f),         // fire_running
    walkRecord(2, 0.0f, 0.0f, 0.0f),         // aim_walking_one_handed_weapon
    walkRecord(3, 0.0f, 0.0f, 0.0f),         // aim_running_one_handed_weapon
    walkRecord(4, 0.0f, 0.0f, 0.0f),         // fire_walking_dual_wield
    walkRecord(5, 0.0f, 0.0f, 0.0f),         // fire_running_dual_wield
    walkRecord(6, 0.0f, 0.0f, 0.0f),         // fire_walking_dual_wield_hands_crossed
    walkRecord(7, 0.0f, 0.0f, 0.0f),         // fire_running_dual_wield_hands_crossed
    walkRecord(8, kHalfPi, 0.0f, 0.0f),      // aim_running_left_one_handed_weapon
    walkRecord(9, kThreeHalfPi, 0.0f, 0.0f), // aim_running_right_one_handed_weapon
    {},
};

// After the index, the columns are unk04, angle offset, start, end, then start and end of
// shooting, recoil and aiming. chrlvInitActAttackRoll relies on the first eight places: 0 to 3 are
// full rolls, and adding 4 gives the shorter form of the same roll.
weapon_firing_animation_table g_RollFireAnims[kRollFireEntries + 1] = {
    rollRecord(0, 76, 0, 20, -1, 98, 161, -1, -1, 93, 161), // fire_roll_left
    rollRecord(1, 58, 0, 10, -1, 77, 104, -1, -1, 72, 104), // fire_roll_right1
    rollRecord(2, 61, 0, 10, -1, 83, 128, -1, -1, 78, 128), // fire_roll_left_fast
    rollRecord(3, 63, 0, 10, -1, 73, 114, -1, -1, 68, 114), // fire_roll_right2
    rollRecord(4, 76, 0, 20, 76, 98, 161, -1, -1, 93, 161), // the same rolls, stopping early
    rollRecord(5, 58, 0, 10, 63, 77, 104, -1, -1, 72, 104),
    rollRecord(6, 61, 0, 10, 56, 83, 128, -1, -1, 78, 128),
    rollRecord(7, 63, 0, 10, 50, 73, 114, -1, -1, 68, 114),
    rollRecord(8, 0, 0, 7, 64, 19, 51, 24, 46, 14, 58),          // fire_hip_one_handed_weapon_slow
    rollRecord(9, 0, kHalfPi, 14, 76, 26, 31, 31, 38, 15, 49),   // fire_standing_left_one_handed_weapon_fast
    rollRecord(10, 26, 0, 25, 89, 41, 63, 41, 51, 21, 80),       // fire_kneel_forward_one_handed_weapon_fast
    rollRecord(11, 18, kHalfPi, 11, 78, 33, 52, 35, 45, 15, 66), // fire_kneel_left_one_handed_weapon_fast
    rollRecord(12, 26, 0, 7, 92, 28, 68, -1, -1, 11, 73),        // fire_standing_dual_wield
    rollRecord(13, 26, kHalfPi, 9, 112, 38, 87, -1, -1, 19, 98, 0.436332f), // fire_standing_dual_wield_left
    rollRecord(14, 22, 0, 10, 11, 34, 87, -1, -1, 17, 104),                 // fire_kneel_dual_wield
    rollRecord(15, 28, kHalfPi, 15, 108, 34, 73, -1, -1, 17, 93),           // fire_kneel_dual_wield_left
    rollRecord(16, 26, 0, 7, 92, 28, 68, -1, -1, 11, 73),                   // fire_standing_dual_wield
    rollRecord(17, 25, kHalfPi, 10, 112, 32, 86, -1, -1, 19, 97),           // ..._hands_crossed_left
    rollRecord(18, 25, 0, 9, 92, 33, 62, -1, -1, 18, 69),       // fire_kneel_dual_wield_hands_crossed
    rollRecord(19, 19, kHalfPi, 3, 95, 30, 64, -1, -1, 14, 71), // ..._hands_crossed_left
    {},
};

ModelAnimation* chrlvFiringRecordAnimation(const weapon_firing_animation_table* entry) {
    return entry != nullptr ? entryAnimation(entry) : nullptr;
}

// Only a model whose root node is a header yields data, since the cast would misread any other
// node type. Callers must expect null.
ModelRwData_HeaderRecord* chrlvModelRoot(Model* model) {
    if (model == nullptr || model->obj == nullptr || model->obj->RootNode == nullptr ||
        (model->obj->RootNode->Opcode & 0xFF) != MODELNODE_OPCODE_HEADER) {
        return nullptr;
    }
    return static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(model, model->obj->RootNode));
}

// Called just before a weapon sound starts, after the rate, sound and slot tests have passed, so
// suppressed sounds are not reported. Null means no observer.
void (*g_ChrWeaponSoundObserver)(ChrRecord* chr, s32 hand, s32 sound) = nullptr;

s32 actor_walks_and_fires(ChrRecord* chr) {
    return walksAndFires(chr, 0);
}

s32 actor_runs_and_fires(ChrRecord* chr) {
    return walksAndFires(chr, 1);
}

// Makes no test of range or rest time; that is left to walksAndFires. Without a usable weapon it
// returns before changing anything, so the old action goes on.
void chrlvInitActAttackWalk(ChrRecord* chr, s32 run) {
    const bool right = usable(chr, GUNRIGHT);
    const bool left = usable(chr, GUNLEFT);
    if (!right && !left) {
        return; // nothing to fire with
    }
    s32 pair; // 0 rifle, 1 one-handed, 2 and 3 the dual pairs
    s32 mirror;
    bool fires[2] = {right, left};
    if (right && left) {
        const u32 draw = randomGetNext() % 3;
        mirror = randomBit();
        // With both hands usable, draws 1 and 2 become pairs 2 and 3, the two dual-wield styles,
        // and draw 0 fires a single hand: one time in three.
        if (draw != 0) {
            pair = static_cast<s32>(draw) + 1;
        } else {
            pair = 1;
            // The mirrored animation shows the left hand firing, so mirroring silences the right
            // hand, and the unmirrored one silences the left.
            fires[mirror ? GUNRIGHT : GUNLEFT] = false;
        }
    } else {
        const s32 hand = right ? GUNRIGHT : GUNLEFT;
        mirror = hand == GUNLEFT ? 1 : 0;
        pair = weaponIsOneHanded(chr->weapons_held[hand]) ? 1 : 0;
    }
    // For example, pair 2 while running gives 2 * 2 + 1 = 5, the running dual-wield record.
    const weapon_firing_animation_table* entry = &g_WalkFireAnims[pair * 2 + (run ? 1 : 0)];
    chr->actiontype = ACT_ATTACKWALK;
    ActAttackWalk& w = chr->act_attackwalk;
    w.clock_timer30 = 0;
    w.unk038 = 0;
    w.animfloats = const_cast<weapon_firing_animation_table*>(entry);
    w.timer40 = 0;
    // A reaction speed of 0 leaves no span to draw from: the walk lasts the base time.
    const s32 span = static_cast<s32>(kWalkFireSpanTicks * g_AiReactionSpeed);
    // With a reaction speed of 0.5 the span is 200 ticks, so outside PAL the walk lasts 120 to 319
    // ticks.
    w.clock_timer34 =
        kWalkFireBaseTicks + (span > 0 ? static_cast<s32>(randomGetNext() % static_cast<u32>(span)) : 0);
    w.unk044 = randomBit();
    for (s32 hand = 0; hand < 2; hand++) {
        const s32 item = itemOf(chr, hand);
        w.unk48[hand] = fires[hand] ? 1 : 0;
        // Both weapon flags depend on the hand firing, so a silenced hand's weapon has no say in
        // how the attack goes.
        w.unk4a[hand] = fires[hand] && semiAutomatic(item) ? 1 : 0;
        w.unk4C[hand] = fires[hand] && launcher(item) ? 1 : 0;
    }
    w.flip = static_cast<u8>(mirror);
    w.speed = 0.0f;
    chr->sleep = 0;
    playEntry(chr, entry, mirror, 0.5f);
}

s32 actor_rolls_fires_crouched(ChrRecord* chr) {
    if (!mayInterrupt(chr) || (!usable(chr, GUNRIGHT) && !usable(chr, GUNLEFT)) ||
        chrGetDistanceToTolv(chr) < kRollMinRange) {
        return 0;
    }
    // The random bit only sets which side is tried first. With b = 1, side 0 is tested before side
    // 1, and the attack is refused when neither passes.
    const s32 b = randomBit();
    s32 side;
    if (sub_GAME_7F02A0EC(chr, !b, kRollLane)) {
        side = !b;
    } else if (sub_GAME_7F02A0EC(chr, b, kRollLane)) {
        side = b;
    } else {
        return 0;
    }
    chrlvInitActAttackRoll(chr, side);
    return 1;
}

void chrlvInitActAttackRoll(ChrRecord* chr, s32 side) {
    const bool right = usable(chr, GUNRIGHT);
    const bool left = usable(chr, GUNLEFT);
    if (!right && !left) {
        return;
    }
    bool fires[2] = {right, left};
    s32 mirror;
    bool oneHandedHalf;
    if (right && left) {
        // One time in three a character with two usable weapons fires just one of them; the mirror
        // then follows the firing hand, as it does for a single weapon.
        if (randomGetNext() % 3 == 0) {
            const s32 hand = randomBit();
            fires[1 - hand] = false;
            mirror = hand;
        } else {
            mirror = randomBit();
        }
        oneHandedHalf = true;
    } else {
        const s32 hand = right ? GUNRIGHT : GUNLEFT;
        mirror = hand;
        // A two-handed weapon also takes the shorter rolls when the other hand holds something,
        // even if that other prop is not usable.
        oneHandedHalf = weaponIsOneHanded(chr->weapons_held[hand]) != 0 ||
                        (chr->weapons_held[GUNRIGHT] != nullptr && chr->weapons_held[GUNLEFT] != nullptr);
    }
    // The rolls to the mirror's side are 0 and 2, the others 1 and 3.
    const s32 roll = (mirror == side ? 0 : 1) + 2 * randomBit() + (oneHandedHalf ? 4 : 0);
    // Mirror 1, side 0, a random bit of 1 and a one-handed weapon give 1 + 2 + 4 = 7, the shorter
    // form of roll 3.
    const weapon_firing_animation_table* entry = &g_RollFireAnims[roll];

    chr->actiontype = ACT_ATTACKROLL;
    ActAttackRoll& r = chr->act_attackroll;
    r.animfloats = const_cast<weapon_firing_animation_table*>(entry);
    r.unk30 = 1;
    r.unk31 = 0;
    r.unk32 = static_cast<s8>(randomBit());
    r.unk33 = 0;
    s32 launchers = 0;
    // allSemi starts true and is narrowed by firing hands alone. At least one hand fires at this
    // point, so it cannot stay true for want of a weapon to test.
    bool allSemi = true, anyAuto = false, laser = false;
    for (s32 hand = 0; hand < 2; hand++) {
        const s32 item = itemOf(chr, hand);
        r.unk38[hand] = fires[hand] ? 1 : 0;
        r.unk3a[hand] = fires[hand] && semiAutomatic(item) ? 1 : 0;
        r.unk3c[hand] = fires[hand] && launcher(item) ? 1 : 0;
        if (fires[hand]) {
            launchers += r.unk3c[hand];
            allSemi = allSemi && r.unk3a[hand];
            anyAuto = anyAuto || !r.unk3a[hand];
            laser = laser || item == ITEM_LASER;
        }
    }
    // Launchers get one shot each, and a launcher beside another gun still limits the whole attack
    // to one. Otherwise one hand gets 2 to 5 shots and two hands together 4 to 10.
    if (launchers > 0) {
        r.unk34 = static_cast<s8>(launchers);
    } else {
        r.unk34 = burst();
        if (fires[0] && fires[1]) {
            r.unk34 = static_cast<s8>(r.unk34 + burst());
        }
    }
    r.unk35 = oneHandedHalf ? 1 : 0;
    // A laser clears the all-semi-automatic flag even if its rate is marked so, which keeps the
    // roll from being cut at the end of the shooting segment.
    r.unk36 = allSemi && !laser ? 1 : 0;
    r.unk37 = anyAuto ? 1 : 0;
    r.unk40 = 0;
    r.unk44 = 0;
    r.attack_time = 0;
    r.unk4c[0] = 1;
    r.unk4c[1] = 0;
    r.unk54[0] = 1;
    r.unk54[1] = 0;
    chr->sleep = 0;
    // Only the full rolls 0 to 3 get an end frame here, and only if the animation really started.
    // A negative end means none, so the model's own end is left alone.
    if (playEntry(chr, entry, mirror, attackSpeed(chr)) && !oneHandedHalf) {
        const f32 end = rollEndFrame(entry, r.unk36 != 0);
        if (end >= 0.0f) {
            modelSetAnimEndFrame(chr->model, end);
        }
    }
}

// Picks where a standing or rolling attack's animation first stops; -1 means no set end. Unlike
// rollEndFrame, it ends a semi-automatic attack at the recoil or, without one, at the first
// shooting frame.
f32 chrlvAttackEndFrame(const weapon_firing_animation_table* e, u32 attacktype, s32 allsemiauto) {
    if (e == nullptr) {
        return -1.0f;
    }
    // Aiming must stop before a shot would show. With shooting from 19 and recoil from 24 it stops
    // at 19; a recoil frame earlier than the shooting would win instead.
    if (attacktype & ATTACKTYPE_AIMONLY) {
        if (e->recoil_start_frame >= 0.0f && e->recoil_start_frame < e->shoot_start_frame) {
            return e->recoil_start_frame;
        }
        return e->shoot_start_frame;
    }
    if (allsemiauto) {
        return e->recoil_start_frame >= 0.0f ? e->recoil_start_frame : e->shoot_start_frame;
    }
    // With recoil from 24 the stop is 24. With no recoil and an end frame of 92 it is 92.
    if (e->recoil_start_frame >= 0.0f) {
        return e->recoil_start_frame;
    }
    return e->end_frame >= 0.0f ? e->end_frame : -1.0f;
}

// Does nothing outside the standing and rolling attacks, or without a model. Call it again
// whenever the attack type changes, because the end frame depends on it.
void chrlvAttackActionRelated(ChrRecord* chr) {
    const weapon_firing_animation_table* e = firingEntry(chr);
    if (e == nullptr || chr->model == nullptr) {
        return;
    }
    // The rolling attack shares the standing attack's leading fields.
    const u32 type = chr->actiontype == ACT_ATTACK ? chr->act_attack.attacktype : 0;
    const s32 semi = chr->actiontype == ACT_ATTACK ? chr->act_attack.unk36 : chr->act_attackroll.unk36;
    modelSetAnimEndFrame(chr->model, chrlvAttackEndFrame(e, type, semi));
}

// Retargets a running standing attack without restarting its animation. Attacks that neither only
// aim nor hold their facing are refused, and the caller gets false with nothing changed.
bool actor_fire_or_aim_at_target_update(ChrRecord* chr, u32 newtargettype, u32 newtargetid) {
    if (chr->actiontype != ACT_ATTACK ||
        (chr->act_attack.attacktype & (ATTACKTYPE_AIMONLY | ATTACKTYPE_DONTTURN)) == 0) {
        return false;
    }
    chr->act_attack.attacktype = newtargettype;
    chr->act_attack.entityid = newtargetid;
    // Has to follow the new type: going from aiming to firing can move the stop, for instance from
    // frame 19 to 24.
    chrlvAttackActionRelated(chr);
    return true;
}

// Splits an aim angle between arm and back so that the clamped arm angle plus the back angle
// equals the request. With an upper limit of 0.872665, an angle of 1.0 leaves 0.127335 for the
// back. Without a record the arm takes it all.
void chrlvUpdateAimendbackShoulders(ChrRecord* chr, const weapon_firing_animation_table* entry, s32 same,
                                    s32 swap, f32 angle) {
    f32 kept = angle;
    f32 other = 0.0f;
    f32 back = 0.0f;
    if (entry != nullptr) {
        if (angle > entry->max_up) {
            kept = entry->max_up;
        } else if (angle < entry->max_down) {
            kept = entry->max_down;
        }
        back = angle - kept;
        // The free arm follows the clamped angle, not the requested one: 0.872665 with a fraction
        // of 1.4 gives 1.221731. A fraction of 0 keeps it still.
        other = kept * (kept > 0.0f ? entry->free_arm_frac_up : entry->free_arm_frac_down);
    }
    chr->aimendback = back;
    chr->aimendlshoulder = kept;
    chr->aimendrshoulder = other;
    // With swap the right shoulder takes the main angle, and `same` decides whether the left
    // matches it or follows as the free arm. Without swap, `same` has no effect.
    if (swap) {
        chr->aimendlshoulder = same ? kept : other;
        chr->aimendrshoulder = kept;
    }
}

f32 chrlvGetSubrotySideback(ChrRecord* chr) {
    f32 f = (chr->model != nullptr ? getsubroty(chr->model) : 0.0f) + chr->aimsideback;
    const weapon_firing_animation_table* e = firingEntry(chr);
    if (e != nullptr && e->angle_offset != 0.0f) {
        const bool leftHand = chr->model != nullptr && objecthandlerGetModelGunhand(chr->model) == GUNLEFT;
        // A left-hand model turns the other way, so its offset is mirrored: a quarter turn becomes
        // three quarters.
        f += leftHand ? kTwoPi - e->angle_offset : e->angle_offset;
    }
    // fmod keeps the sign of its input, so a negative angle needs a full turn added: -1 becomes
    // about 5.283.
    f = std::fmod(f, kTwoPi);
    return f < 0.0f ? f + kTwoPi : f;
}

void chrSetFiring(ChrRecord* chr, s32 hand, s32 firing) {
    if (hand < 0 || hand > 1) {
        return;
    }
    if (PropRecord* weapon = chr->weapons_held[hand]; weapon != nullptr) {
        weaponSetGunfireVisible(weapon, firing);
    }
}

s32 sub_GAME_7F02D148(ChrRecord* chr, s32 hand) {
    if (hand < 0 || hand > 1 || chr->weapons_held[hand] == nullptr) {
        return 0;
    }
    return weaponIsGunfireVisible(chr->weapons_held[hand]);
}

// Starts one firing sound for a hand. A zero `start` returns at once and does not stop a sound
// already playing.
void sub_GAME_7F02BFE4(ChrRecord* chr, s32 hand, s32 start) {
    if (!start || hand < 0 || hand > 1 || chr->weapons_held[hand] == nullptr) {
        return;
    }
    const s32 item = itemOf(chr, hand);
    const s32 rate = tolvwalkItemGetSoundTriggerRate(item);
    // With a rate of 10, a sound at tick 100 blocks the hand through tick 110. The flag belongs to
    // the character, so while set it also holds back the other hand. A rate of 0 skips both tests.
    if (rate > 0 && ((chr->hidden & CHRHIDDEN_FIRE_TRACER) || g_GlobalTimer <= chr->field_178[hand])) {
        return;
    }
    auto& handles = chr->field_160[hand];
    // Ended sounds must be released before a slot is chosen, or finished ones would keep both
    // slots occupied.
    release(handles.ptr_SEbuffer1);
    release(handles.ptr_SEbuffer2);
    const s32 sound = tolvwalkItemGetSound(item);
    // Two slots let a hand's sounds overlap once. When both are still playing the new sound is
    // dropped, and neither the wait time nor the flag changes.
    ALSoundState** slot = handles.ptr_SEbuffer1 == nullptr   ? &handles.ptr_SEbuffer1
                          : handles.ptr_SEbuffer2 == nullptr ? &handles.ptr_SEbuffer2
                                                             : nullptr;
    if (sound == 0 || slot == nullptr) {
        return;
    }
    if (g_ChrWeaponSoundObserver != nullptr) {
        g_ChrWeaponSoundObserver(chr, hand, sound);
    }
    ALSoundState* state =
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), static_cast<s16>(sound), slot);
    if (state != nullptr && chr->prop != nullptr) {
        chrobjSndCreatePostEventDefault(state, &chr->prop->pos);
    }
    // Set even when the sound system returned no state, so a failed start still counts against the
    // rate.
    chr->field_178[hand] = g_GlobalTimer + rate;
    chr->hidden |= CHRHIDDEN_FIRE_TRACER;
}
