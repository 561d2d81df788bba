#pragma once
// Stand-in for the sky and water planes: nothing is drawn.
#include "PR/gbi_types.h"
#include "types.h"

void skySetStageNum(s32 stage);
void skyTick(void);
Gfx_le* skyRender(Gfx_le* gdl);
