// The characters' firing animations: the groups' records and the walk and roll records'
// animations are offsets in the animation data, which this build does not know, so every group
// is empty and no walk or roll record names an animation.
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_fire.h"

namespace {
// One ending record for every group: nothing is written to it.
weapon_firing_animation_table s_none[1] = {};
} // namespace

anim_group_info rifle_firing_animation_group1 = {s_none, -1}, rifle_firing_animation_group2 = {s_none, -1},
                rifle_firing_animation_group3 = {s_none, -1}, rifle_firing_animation_group4 = {s_none, -1},
                rifle_firing_animation_group5 = {s_none, -1};
anim_group_info pistol_firing_animation_group1 = {s_none, -1}, pistol_firing_animation_group2 = {s_none, -1},
                pistol_firing_animation_group3 = {s_none, -1}, pistol_firing_animation_group4 = {s_none, -1},
                pistol_firing_animation_group5 = {s_none, -1}, pistol_firing_animation_group6 = {s_none, -1};
anim_group_info doubles_firing_animation_group1 = {s_none, -1},
                doubles_firing_animation_group2 = {s_none, -1},
                doubles_firing_animation_group3 = {s_none, -1};
anim_group_info crouched_rifle_firing_animation_group1 = {s_none, -1},
                crouched_rifle_firing_animation_group2 = {s_none, -1},
                crouched_rifle_firing_animation_group3 = {s_none, -1};
anim_group_info crouched_pistol_firing_animation_group1 = {s_none, -1},
                crouched_pistol_firing_animation_group2 = {s_none, -1},
                crouched_pistol_firing_animation_group3 = {s_none, -1};
anim_group_info crouched_doubles_firing_animation_group1 = {s_none, -1},
                crouched_doubles_firing_animation_group2 = {s_none, -1},
                crouched_doubles_firing_animation_group3 = {s_none, -1};

extern const u32 walk_fire_anim_offsets[kWalkFireEntries] = {};
extern const u32 roll_fire_anim_offsets[kRollFireEntries] = {};
