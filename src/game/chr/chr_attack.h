#pragma once
// Standing, kneeling, walking and rolling attacks: the firing animation groups by direction,
// the set-up from the weapons held, the turning and aiming steps and the frame-by-frame choice
// of when each hand fires (the shot itself is chrlv_shot.h). Game thread only.
#include "game/chr/chrlv_fire.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct ModelAnimation;

// A group of firing animations: its records and their number (-1 until the boot has resolved
// them: each record's animation is an offset in the animation data until then, and a record
// with offset 0 ends the table).
struct anim_group_info {
    weapon_firing_animation_table* table;
    s32 len;
};

// The groups the sector tables below point at. Their records are region data (none in the
// programs, which carry no animation offsets; the synthetic twin gives rows).
extern anim_group_info rifle_firing_animation_group1, rifle_firing_animation_group2,
    rifle_firing_animation_group3, rifle_firing_animation_group4, rifle_firing_animation_group5;
extern anim_group_info pistol_firing_animation_group1, pistol_firing_animation_group2,
    pistol_firing_animation_group3, pistol_firing_animation_group4, pistol_firing_animation_group5,
    pistol_firing_animation_group6;
extern anim_group_info doubles_firing_animation_group1, doubles_firing_animation_group2,
    doubles_firing_animation_group3;
extern anim_group_info crouched_rifle_firing_animation_group1, crouched_rifle_firing_animation_group2,
    crouched_rifle_firing_animation_group3;
extern anim_group_info crouched_pistol_firing_animation_group1, crouched_pistol_firing_animation_group2,
    crouched_pistol_firing_animation_group3;
extern anim_group_info crouched_doubles_firing_animation_group1, crouched_doubles_firing_animation_group2,
    crouched_doubles_firing_animation_group3;

// Groups by direction sector (32 sectors of 11.25 degrees, counted to the left of the facing).
constexpr s32 kFiringSectors = 32;
extern anim_group_info* ptr_rifle_firing_animation_groups[kFiringSectors];
extern anim_group_info* ptr_pistol_firing_animation_groups[kFiringSectors];
extern anim_group_info* ptr_doubles_firing_animation_groups[kFiringSectors];
extern anim_group_info* ptr_crouched_rifle_firing_animation_groups[kFiringSectors];
extern anim_group_info* ptr_crouched_pistol_firing_animation_groups[kFiringSectors];
extern anim_group_info* ptr_crouched_doubles_firing_animation_groups[kFiringSectors];

// The target's position and its angle to the left of the facing in [0, 2 pi), as the type bits
// and id say.
void chrlvGetChrOrPresetLocation(ChrRecord* chr, u32 attacktype, s32 entityid, coord3d* out);
f32 chrlvDistanceToChrRelated(ChrRecord* chr, u32 attacktype, s32 entityid);

// Free to act and holding a usable weapon: a standing (kneeling) attack starts; 1 when it did.
s32 actor_aim_at_actor(ChrRecord* chr, u32 attacktype, s32 targetid);
s32 actor_kneel_aim_at_actor(ChrRecord* chr, u32 attacktype, s32 targetid);
// The two starts without the free-to-act check; 0 when no firing animation fits.
s32 chrlvStartStandingAttack(ChrRecord* chr, u32 attacktype, s32 targetid);
s32 chrlvStartKneelingAttack(ChrRecord* chr, u32 attacktype, s32 targetid);
// ACT_ATTACK with a record of the target's sector in `groups`; 0 (nothing changed) when that
// group is empty. `hands`: used (right, left).
s32 chrlvInitActAttack(ChrRecord* chr, anim_group_info** groups, s32 flip, const s8 hands[2], u32 attacktype,
                       s32 entityid, s32 standing);

void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickAttackCommon(ChrRecord* chr);

// One turning step toward the action's target; the new turn state (2 once the frame has
// reached `endframe`, 3 facing the target).
s32 chrlvSetSubroty(ChrRecord* chr, s32 state, f32 endframe, f32 speed, f32 offset);
// One aiming step; 0 when the aim had to be clamped to the record's side limits.
s32 chrlvUpdateAimendsideback(ChrRecord* chr, const weapon_firing_animation_table* entry, s32 left, s32 right,
                              f32 scatter);
// The attack speed s and the turn speed t of a character.
f32 chrlvAttackSpeed(ChrRecord* chr);
f32 chrlvTurnSpeed(ChrRecord* chr);
