// Stand-in for the boot- and stage-time initialisers.
#include "game/stage/stage_init.h"

#include "core/memp.h"
#include "game/chr/chrai.h"
#include "game/menu/frontend.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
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
    g_ActivePropsHead = nullptr;
    g_ActivePropsTail = nullptr;
    g_OnScreenPropCount = 0;
    g_OnScreenPropList[0] = nullptr;
    g_LastOnScreenProp = g_OnScreenPropList;
    // The free list runs in index order; the last record in use ends it.
    const s32 count = g_MaxProps < kPropPoolLen ? g_MaxProps : kPropPoolLen;
    for (s32 i = 0; i < count; i++) {
        g_Props[i].prev = i + 1 < count ? &g_Props[i + 1] : nullptr;
    }
    g_FreeProps = count > 0 ? &g_Props[0] : nullptr;
    alloc_lookup_buffers();
}
void reinit_between_menus(void) {
    standinNote("reinit_between_menus");
}
void init_sound_effects_registers(void) {
    standinNote("init_sound_effects_registers");
}
void init_guards(void) {
    standinNote("init_guards");
    setAnimationRate(1.0f);
    player1_guardID = kChrFirstNumber;
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    init_obj_register_difficulty_vals();
}
void alloc_init_GUARDdata_entries(s32 count) {
    g_NumChrSlots = count + kChrSpareSlots;
    g_ChrSlots = static_cast<ChrRecord*>(
        mempAllocAlignedInBank(static_cast<u32>(g_NumChrSlots) * sizeof(ChrRecord), MEMPOOL_STAGE, 16));
    for (s32 i = 0; i < g_NumChrSlots; i++) {
        g_ChrSlots[i].model = nullptr;
    }
}
void alloc_additional_item_slots(s32 count) {
    standinNoteArg("alloc_additional_item_slots", count);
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
