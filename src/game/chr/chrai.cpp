// Stand-in for the characters and their AI.
#include "game/chr/chrai.h"

#include "game/stage/standin_trace.h"

ChrRecord* g_ChrSlots = nullptr;
s32 g_NumChrSlots = 0;
sfxRecord sfx_related[kObjectSoundSlots] = {};
f32 g_AiAccuracyModifier = 1.0f;
f32 g_AiDamageModifier = 1.0f;
f32 g_AiHealthModifier = 1.0f;
f32 g_AiReactionSpeed = 1.0f;

namespace {
f32 s_animationRate = 1.0f;
} // namespace

void chraiUpdateOnscreenPropCount(void) {
    standinNote("chraiUpdateOnscreenPropCount");
}
void chraiCheckUseHeldItems(void) {
    standinNote("chraiCheckUseHeldItems");
}
void setanimationdebugflag(s32 on) {
    standinNoteArg("setanimationdebugflag", on);
}

AIRecord* ailistFindById(s32 /*id*/) {
    return nullptr;
}
void alloc_false_GUARDdata_to_exec_global_action(void) {}
s32 chrCanUseMoggModeScaling(s32 /*body*/, s32 /*head*/) {
    return 0;
}
void chrCheckGuardsHeardSound(f32 /*noise*/) {}
void chrDetectRooms(ChrRecord* /*chr*/) {}
ChrRecord* chrFindByLiteralId(s32 /*chrnum*/) {
    return nullptr;
}
PropRecord* chrGetEquippedWeaponProp(ChrRecord* /*chr*/, s32 /*hand*/) {
    return nullptr;
}
s32 chrHasStageFlag(void* /*chr*/, u32 /*bits*/) {
    return 0;
}
void chrlvExplosionDamage(ChrRecord* /*chr*/, coord3d* /*from*/, f32 /*damage*/, s32 /*type*/) {}
void chrlvMergeKneelToStand(ChrRecord* /*chr*/, s32 /*arg*/) {}
void chrRemoved7F022E1C(f32 /*arg*/) {}
Gfx_le* chrRenderProp(PropRecord* /*prop*/, Gfx_le* gdl, s32 /*withalpha*/) {
    return gdl;
}
void chrSetFiring(ChrRecord* /*chr*/, s32 /*hand*/, s32 /*firing*/) {}
void chrSetMoving(ChrRecord* /*chr*/, bool /*moving*/) {}
s32 chrTick(PropRecord* /*prop*/) {
    return 0;
}
void expand_09_characters(s32 /*stage*/, GuardRecord* /*guard*/, s32 /*index*/) {}
s32 get_numguards(void) {
    return g_NumChrSlots;
}
void init_obj_register_difficulty_vals(void) {
    g_AiAccuracyModifier = 1.0f;
    g_AiDamageModifier = 1.0f;
    g_AiHealthModifier = 1.0f;
    g_AiReactionSpeed = 1.0f;
}
Model* makeonebody(s32 /*body*/, s32 /*head*/, ModelFileHeader* /*bodyHeader*/,
                   ModelFileHeader* /*headHeader*/, s32 /*arg*/, Model* /*model*/) {
    return nullptr;
}
void chrDecrementAnimationTablePointerCount(void) {}
void chrIncrementAnimationTablePointerCount(void) {}
void chrToggleD_8002C90C(void) {}
void sub_GAME_7F022EE0(s32 /*on*/) {}
void setAnimationRate(f32 rate) {
    s_animationRate = rate;
}
f32 getAnimationRate(void) {
    return s_animationRate;
}
s32 sub_GAME_7F02D630(ChrRecord* /*chr*/, s32 /*hand*/, coord3d* /*out*/) {
    return 0;
}

// ---- used by the debug tools ----
namespace {
AIListRecord s_noLists[1] = {{nullptr, 0}};
s32 s_showPatrols = 0;
} // namespace

AIListRecord* g_GlobalAILists = s_noLists;
s32 g_ChraiStandInLoads[64];
s32 g_ChraiStandInLoadCount = 0;

void set_show_patrols_flag(s32 flag) {
    s_showPatrols = flag;
}
s32 get_show_patrols_flag(void) {
    return s_showPatrols;
}

s32 load_body_head_if_not_loaded(s32 num) {
    if (g_ChraiStandInLoadCount < 64) {
        g_ChraiStandInLoads[g_ChraiStandInLoadCount++] = num;
    }
    return 0;
}

s32 chraiitemsize(const u8* list, s32 offset) {
    // Only the lengths of the commands that load models are known here; every other command
    // counts as one byte until the AI module brings its tables.
    switch (list[offset]) {
    case 0x1B:
        return 5; // drop item: prop u16, item u8, label
    case 0xBD:
        return 12; // spawn at pad: body u8, head s8, pad u16, list u16, flags s32, label
    case 0xBE:
        return 11; // spawn next to character
    case 0xBF:
        return 9; // give item: prop u16, item u8, flags s32, label
    case 0xC0:
        return 8; // give hat: prop u16, flags s32, label
    default:
        return 1;
    }
}
