// Stand-in for the stage debug keys and the portal inspector.
#include "game/stage/lvdebug.h"

#include "game/stage/standin_trace.h"

u32* D_800483C8 = nullptr;

Gfx_le* lvlPortalDebug7F0BDF10(Gfx_le* gdl) {
    standinNote("lvlPortalDebug7F0BDF10");
    return gdl;
}
void lvlDebugGameStageSteps(void) {
    standinNote("lvlDebugGameStageSteps");
}
void lvlDebugModes(void) {
    standinNote("lvlDebugModes");
}
