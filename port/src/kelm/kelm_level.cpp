// Stand-in for the remastered edition's HD level.
#include "kelm/kelm_level.h"

#include "game/stage/sky.h"
#include "game/stage/standin_trace.h"

void kelmLevelDoorsReady(void) {
    standinNote("kelmLevelDoorsReady");
}

Gfx_le* portSkyRenderHook(Gfx_le* gdl) {
    return skyRender(gdl);
}
