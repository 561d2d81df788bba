// Stand-in for the stage lifecycle: the stage to load (the title stage).
#include "game/stage/stage_context.h"

namespace {

s32 s_stageToLoad = 90;

} // namespace

s32 lvlGetCurrentStageToLoad(void) {
    return s_stageToLoad;
}

void stageContextSetCurrentStage(s32 stage) {
    s_stageToLoad = stage;
}
