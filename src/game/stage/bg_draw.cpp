// Stand-in for room drawing and the render-mode patches.
#include "game/stage/bg_draw.h"

#include "game/stage/standin_trace.h"

s32 g_FogSkyIsEnabled = 0;

namespace {
s32 s_patches = 0;
}

Gfx_le* bgLevelRender(Gfx_le* gdl) {
    standinNote("bgLevelRender");
    return gdl;
}
void bgApplyDynamicCCRMLUT(Gfx_le* start, Gfx_le* /*end*/, s32 /*table*/) {
    if (start != nullptr) {
        s_patches++;
    }
}
s32 bgDrawStandInPatchCount(void) {
    return s_patches;
}
void bgDrawStandInReset(void) {
    s_patches = 0;
}
