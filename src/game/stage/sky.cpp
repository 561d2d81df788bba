// Stand-in for the sky and water planes.
#include "game/stage/sky.h"

#include "game/stage/standin_trace.h"

void skySetStageNum(s32 stage) {
    standinNoteArg("skySetStageNum", stage);
}
void skyTick(void) {
    standinNote("skyTick");
}
Gfx_le* skyRender(Gfx_le* gdl) {
    standinNote("skyRender");
    return gdl;
}
