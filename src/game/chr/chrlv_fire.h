#pragma once
// Firing on the move and the firing helpers the attacks share: the walk-and-fire and
// roll-and-fire animation records, the starters of walking, running and rolling attacks, the
// end frame of a firing animation, the split of a pitch into back and shoulders, the facing the
// joints turn about, the muzzle flash of a hand and the weapon's firing sound. Game thread only.
#include <cstddef>

#include "types.h"

struct ChrRecord;
struct PropRecord;
struct ModelAnimation;

// Attack type bits of an attack: what it aims at and how.
enum ATTACKTYPE : u32 {
    ATTACKTYPE_TOLV = 0x01,
    ATTACKTYPE_FORWARD = 0x02,
    ATTACKTYPE_CHR = 0x04,
    ATTACKTYPE_PAD = 0x08,
    ATTACKTYPE_DIRECTION = 0x10,
    ATTACKTYPE_AIMONLY = 0x20,
    ATTACKTYPE_DONTTURN = 0x40,
    ATTACKTYPE_TARGET = 0x80,
};

// One firing animation and its windows; negative frames are not used.
struct weapon_firing_animation_table {
    ModelAnimation* anim; // its offset in the animation data until the boot resolves the table
    f32 unk04;            // the frame by which the turn to the target is done
    f32 turn_angle_per_frame;
    f32 angle_offset; // 0 fires ahead, pi/2 to the left, 3 pi/2 to the right
    f32 start_frame;
    f32 end_frame; // -1: the animation's own end
    f32 shoot_start_frame;
    f32 shoot_end_frame;
    f32 recoil_start_frame;
    f32 recoil_end_frame;
    f32 aim_start_frame;
    f32 aim_end_frame;
    f32 max_up;
    f32 max_down;
    f32 max_left;
    f32 max_right;
    f32 free_arm_frac_up;
    f32 free_arm_frac_down;
};
static_assert(sizeof(weapon_firing_animation_table) == 80);
static_assert(offsetof(weapon_firing_animation_table, unk04) == 8);
static_assert(offsetof(weapon_firing_animation_table, end_frame) == 24);

// Walking and running attacks: rifle walk and run, one-handed walk and run, two dual pairs,
// then the one-handed run aiming left and right; the record after them ends the table.
constexpr s32 kWalkFireEntries = 10;
extern weapon_firing_animation_table g_WalkFireAnims[kWalkFireEntries + 1];
// Rolling attacks: the four rolls of the rifle half (0 to 3), the same rolls for the one-handed
// half (4 to 7) and their follow-ups for one firing hand (8 to 11) and for two (12 to 19).
constexpr s32 kRollFireEntries = 20;
extern weapon_firing_animation_table g_RollFireAnims[kRollFireEntries + 1];
// The records' animations as offsets in the animation data (region data: 0 where the region
// carries none, which also ends the table). The records hold them until the boot resolves the
// tables; the counts are -1 until then, and a record at or past its table's count plays none.
extern const u32 walk_fire_anim_offsets[kWalkFireEntries];
extern const u32 roll_fire_anim_offsets[kRollFireEntries];
extern s32 g_WalkFireAnimCount;
extern s32 g_RollFireAnimCount;

// Walk (or run) towards the player while firing: needs a usable weapon, no walk for 180 ticks
// (150 at 50 Hz) and the player 1000 units away or more; 1 when started.
s32 actor_walks_and_fires(ChrRecord* chr);
s32 actor_runs_and_fires(ChrRecord* chr);
// Roll aside and fire: needs a usable weapon, the player 200 units away or more and a clear
// 200-unit lane across the direction to the player on one side; 1 when started.
s32 actor_rolls_fires_crouched(ChrRecord* chr);
void chrlvInitActAttackWalk(ChrRecord* chr, s32 run);
void chrlvInitActAttackRoll(ChrRecord* chr, s32 side);

// A record's animation: a group record's, or a walk or roll record's when the boot resolved it;
// null when the region does not carry it.
ModelAnimation* chrlvFiringRecordAnimation(const weapon_firing_animation_table* entry);
// The model's root header data (its pending turn); null without a header root.
struct Model;
struct ModelRwData_HeaderRecord;
ModelRwData_HeaderRecord* chrlvModelRoot(Model* model);

// Where the current firing animation stops, as the attack's type asks; -1 at its own end.
f32 chrlvAttackEndFrame(const weapon_firing_animation_table* entry, u32 attacktype, s32 allsemiauto);
// Sets that end frame on the model for the attack or roll in progress.
void chrlvAttackActionRelated(ChrRecord* chr);
// An aiming-only or fixed-facing attack takes a new target; false for anything else.
bool actor_fire_or_aim_at_target_update(ChrRecord* chr, u32 newtargettype, u32 newtargetid);

// Splits a pitch into the back and the shoulders within the firing animation's limits (all of
// it to the gun shoulder without one); `swap` exchanges the shoulders, `same` with it gives
// both the gun shoulder's pitch.
void chrlvUpdateAimendbackShoulders(ChrRecord* chr, const weapon_firing_animation_table* entry, s32 same,
                                    s32 swap, f32 angle);
// The facing the joints turn about: the model's yaw plus the aim to the side, plus the firing
// animation's own offset in the standing and rolling attacks; in [0, 2 pi).
f32 chrlvGetSubrotySideback(ChrRecord* chr);

// Shows or hides the muzzle flash of a hand's weapon (0 right, 1 left).
void chrSetFiring(ChrRecord* chr, s32 hand, s32 firing);
// Whether that muzzle flash shows.
s32 sub_GAME_7F02D148(ChrRecord* chr, s32 hand);
// The firing sound of a hand's weapon, at most once per its repeat rate, into one of the
// hand's two sound handles; nothing unless `start`.
void sub_GAME_7F02BFE4(ChrRecord* chr, s32 hand, s32 start);
// Told of each weapon sound started (tests).
extern void (*g_ChrWeaponSoundObserver)(ChrRecord* chr, s32 hand, s32 sound);
