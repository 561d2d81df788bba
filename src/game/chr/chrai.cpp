// Stand-in for the characters' tick and drawing.
#include "game/chr/chrai.h"

#include "game/stage/standin_trace.h"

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

s32 chrCanUseMoggModeScaling(s32 /*body*/, s32 /*head*/) {
    return 0;
}
void chrCheckGuardsHeardSound(f32 /*noise*/) {}
void chrDetectRooms(ChrRecord* /*chr*/) {}
s32 chrHasStageFlag(void* /*chr*/, u32 /*bits*/) {
    return 0;
}
void chrlvExplosionDamage(ChrRecord* /*chr*/, coord3d* /*from*/, f32 /*damage*/, s32 /*type*/) {}
void chrlvMergeKneelToStand(ChrRecord* /*chr*/, s32 arg) {
    standinNoteArg("chrlvMergeKneelToStand", arg);
}
void chrRemoved7F022E1C(f32 /*arg*/) {}
Gfx_le* chrRenderProp(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    standinNoteArg("chrRenderProp", withalpha);
    return gdl;
}
void chrSetFiring(ChrRecord* /*chr*/, s32 /*hand*/, s32 /*firing*/) {}
s32 chrTick(PropRecord* /*prop*/) {
    return 0;
}
void expand_09_characters(s32 /*stage*/, GuardRecord* /*guard*/, s32 /*index*/) {}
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
s32 g_ChraiStandInLoads[64];
s32 g_ChraiStandInLoadCount = 0;

s32 load_body_head_if_not_loaded(s32 num) {
    if (g_ChraiStandInLoadCount < 64) {
        g_ChraiStandInLoads[g_ChraiStandInLoadCount++] = num;
    }
    return 0;
}
