// The synthetic twin of the firing animations: the groups whose animations the synthetic
// segment carries hold one record each (the rifle's standing shot in groups 2 and 5, the
// pistol's in groups 1, 2, 3 and 6, with the values those two records are given, and the
// left-leg kneel in the crouched rifle's group 1); the walking attacks' first two records walk
// and run, the third and the rolls name none.
#include "synth_anim.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_fire.h"

namespace {

ModelAnimation* at(u32 offset) {
    return reinterpret_cast<ModelAnimation*>(static_cast<uintptr_t>(offset));
}

weapon_firing_animation_table fireStanding() {
    return {at(synth::kSynthAnimFireStanding),
            37,
            0,
            0,
            0,
            -1,
            30,
            81,
            -1,
            -1,
            25,
            81,
            0.872665f,
            -0.698132f,
            0.698132f,
            -0.698132f,
            1.6f,
            1.75f};
}
weapon_firing_animation_table fireStandingOneHanded() {
    return {at(synth::kSynthAnimFireStandingOneHanded),
            26,
            0,
            0,
            12,
            140,
            58,
            92,
            60,
            79,
            20,
            120,
            0.872665f,
            -0.698132f,
            0.698132f,
            -0.698132f,
            0,
            0};
}

// Each group its own rows: the boot resolves every table once.
weapon_firing_animation_table s_rifle2[] = {fireStanding(), {}}, s_rifle5[] = {fireStanding(), {}};
weapon_firing_animation_table s_pistol1[] = {fireStandingOneHanded(), {}},
                              s_pistol2[] = {fireStandingOneHanded(), {}},
                              s_pistol3[] = {fireStandingOneHanded(), {}},
                              s_pistol6[] = {fireStandingOneHanded(), {}};
weapon_firing_animation_table kneel() {
    weapon_firing_animation_table r{};
    r.anim = at(synth::kSynthAnimKneelLeftLeg);
    return r;
}
weapon_firing_animation_table s_kneel[] = {kneel(), {}};
weapon_firing_animation_table s_none[1] = {};

} // namespace

anim_group_info rifle_firing_animation_group1 = {s_none, -1}, rifle_firing_animation_group2 = {s_rifle2, -1},
                rifle_firing_animation_group3 = {s_none, -1}, rifle_firing_animation_group4 = {s_none, -1},
                rifle_firing_animation_group5 = {s_rifle5, -1};
anim_group_info pistol_firing_animation_group1 = {s_pistol1, -1},
                pistol_firing_animation_group2 = {s_pistol2, -1},
                pistol_firing_animation_group3 = {s_pistol3, -1},
                pistol_firing_animation_group4 = {s_none, -1}, pistol_firing_animation_group5 = {s_none, -1},
                pistol_firing_animation_group6 = {s_pistol6, -1};
anim_group_info doubles_firing_animation_group1 = {s_none, -1},
                doubles_firing_animation_group2 = {s_none, -1},
                doubles_firing_animation_group3 = {s_none, -1};
anim_group_info crouched_rifle_firing_animation_group1 = {s_kneel, -1},
                crouched_rifle_firing_animation_group2 = {s_none, -1},
                crouched_rifle_firing_animation_group3 = {s_none, -1};
anim_group_info crouched_pistol_firing_animation_group1 = {s_none, -1},
                crouched_pistol_firing_animation_group2 = {s_none, -1},
                crouched_pistol_firing_animation_group3 = {s_none, -1};
anim_group_info crouched_doubles_firing_animation_group1 = {s_none, -1},
                crouched_doubles_firing_animation_group2 = {s_none, -1},
                crouched_doubles_firing_animation_group3 = {s_none, -1};

extern const u32 walk_fire_anim_offsets[kWalkFireEntries] = {synth::kSynthAnimWalking,
                                                             synth::kSynthAnimRunning};
extern const u32 roll_fire_anim_offsets[kRollFireEntries] = {};
