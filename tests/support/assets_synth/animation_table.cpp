// The synthetic twin of the animation tables: the synthetic segment's walk and run (with a
// skipped entry between them), its death, and its aircraft record.
#include "synth_anim.h"
#include "game/model/animation_table.h"

#include <cstdio>

#include "weak_refs.h"

s32 animation_table_ptrs1[] = {synth::kSynthAnimWalk, 1, synth::kSynthAnimRun, synth::kSynthAnimDeath, 0};
s32 animation_table_ptrs2[] = {synth::kSynthAnimPlane, 0};
// Every death of the hit reactions and the explosions plays the synthetic death (entry 3), so a
// guard shot in a synthetic stage dies over 80 frames; the flinches play the run.
const ChrAnimName chr_anim_names[] = {
    {"death_forward_face_down", 3},
    {"death_forward_spin_face_up", 3},
    {"death_backward_fall_face_up1", 3},
    {"death_backward_fall_face_up2", 3},
    {"death_forward_face_down_hard", 3},
    {"death_forward_face_down_soft", 3},
    {"death_fetal_position_right", 3},
    {"death_fetal_position_left", 3},
    {"death_backward_spin_face_down_left", 3},
    {"death_backward_spin_face_up_left", 3},
    {"death_backward_spin_face_down_right", 3},
    {"death_backward_spin_face_up_right", 3},
    {"death_genitalia", 3},
    {"death_neck", 3},
    {"death_head", 3},
    {"death_left_leg", 3},
    {"death_stagger_back_to_wall", 3},
    {"death_explosion_forward", 3},
    {"death_explosion_forward_face_down", 3},
    {"death_explosion_forward_roll", 3},
    {"death_explosion_forward_right1", 3},
    {"death_explosion_forward_right2", 3},
    {"death_explosion_forward_right2_alt", 3},
    {"death_explosion_forward_right3", 3},
    {"death_explosion_left1", 3},
    {"death_explosion_left2", 3},
    {"death_explosion_right", 3},
    {"death_explosion_back_left", 3},
    {"death_explosion_back1", 3},
    {"death_explosion_back2", 3},
    {"hit_left_leg", 2},
    {"hit_right_leg", 2},
    {"hit_left_hand", 2},
    {"hit_right_hand", 2},
    {"hit_left_arm", 2},
    {"hit_right_arm", 2},
    {"hit_left_shoulder", 2},
    {"hit_right_shoulder", 2},
    {"hit_butt_long", 2},
    {"hit_butt_short", 2},
    {nullptr, -1},
};

// The kill trace of the synthetic programs, beside the deaths it follows (a weak reference
// alone would not pull a file of its own out of this library): one line per kill counted,
// with the running count.
void synthTraceKill(s32 chrnum) {
    static s32 kills = 0;
    kills++;
    std::fprintf(stderr, "[KILL] chr=%d kills=%d\n", chrnum, kills);
}
