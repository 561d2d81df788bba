// Stand-in for the boot- and stage-time initialisers.
#include "game/stage/stage_init.h"

#include "game/chr/chrai.h"
#include "game/menu/frontend.h"
#include "game/stage/standin_trace.h"

void reset_counter_rand_body_head(void) {
    standinNote("reset_counter_rand_body_head");
}
void casingsInit(void) {
    standinNote("casingsInit");
}
void alloc_load_expand_ani_table(void) {
    standinNote("alloc_load_expand_ani_table");
}
void initGameData(void) {
    standinNote("initGameData");
    frontendSetBootValues();
}
void init_player_gait_object(void) {
    standinNote("init_player_gait_object");
}
void init_weapon_animation_groups_maybe(void) {
    standinNote("init_weapon_animation_groups_maybe");
}

void set_mt_tex_alloc(void) {
    standinNote("set_mt_tex_alloc");
}

void init_menus_or_reset(void) {
    standinNote("init_menus_or_reset");
    menuTitleStageReset();
}

void init_load_objpos_table(void) {
    standinNote("init_load_objpos_table");
}
void reinit_between_menus(void) {
    standinNote("reinit_between_menus");
}
void init_sound_effects_registers(void) {
    standinNote("init_sound_effects_registers");
}
void init_guards(void) {
    standinNote("init_guards");
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    init_obj_register_difficulty_vals();
}
void bodiesReset(s32 stage) {
    standinNoteArg("bodiesReset", stage);
}
void alloc_explosion_smoke_casing_scorch_impact_buffers(void) {
    standinNote("alloc_explosion_smoke_casing_scorch_impact_buffers");
}
void sub_GAME_7F007290(void) {
    standinNote("sub_GAME_7F007290");
}
void initCheatTextBuffer(void) {
    standinNote("initCheatTextBuffer");
}
void reinit_gunheld_totaltime(void) {
    standinNote("reinit_gunheld_totaltime");
}
