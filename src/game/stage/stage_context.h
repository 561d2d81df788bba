#pragma once
// The stage being loaded or running, as the host runtime asks about it.
#include "types.h"

// The stage number being loaded or running; 90 is the title stage.
s32 lvlGetCurrentStageToLoad(void);

// Records the stage the stage module is loading. Used where no stage module runs.
void stageContextSetCurrentStage(s32 stage);
