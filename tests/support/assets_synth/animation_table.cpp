// The synthetic twin of the animation tables: the synthetic segment's walk and run (with a
// skipped entry between them) and its aircraft record.
#include "synth_anim.h"
#include "game/model/animation_table.h"

s32 animation_table_ptrs1[] = {synth::kSynthAnimWalk, 1, synth::kSynthAnimRun, 0};
s32 animation_table_ptrs2[] = {synth::kSynthAnimPlane, 0};
// Every death of the hit reactions and the explosions plays the synthetic walk (entry 0), so a
// guard shot in a synthetic stage falls over in two frames; the flinches play the run.
const ChrAnimName chr_anim_names[] = {
    {"death_forward_face_down", 0},
    {"death_forward_spin_face_up", 0},
    {"death_backward_fall_face_up1", 0},
    {"death_backward_fall_face_up2", 0},
    {"death_forward_face_down_hard", 0},
    {"death_forward_face_down_soft", 0},
    {"death_fetal_position_right", 0},
    {"death_fetal_position_left", 0},
    {"death_backward_spin_face_down_left", 0},
    {"death_backward_spin_face_up_left", 0},
    {"death_backward_spin_face_down_right", 0},
    {"death_backward_spin_face_up_right", 0},
    {"death_genitalia", 0},
    {"death_neck", 0},
    {"death_head", 0},
    {"death_left_leg", 0},
    {"death_stagger_back_to_wall", 0},
    {"death_explosion_forward", 0},
    {"death_explosion_forward_face_down", 0},
    {"death_explosion_forward_roll", 0},
    {"death_explosion_forward_right1", 0},
    {"death_explosion_forward_right2", 0},
    {"death_explosion_forward_right2_alt", 0},
    {"death_explosion_forward_right3", 0},
    {"death_explosion_left1", 0},
    {"death_explosion_left2", 0},
    {"death_explosion_right", 0},
    {"death_explosion_back_left", 0},
    {"death_explosion_back1", 0},
    {"death_explosion_back2", 0},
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
