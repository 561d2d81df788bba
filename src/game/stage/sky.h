#pragma once
// The background of a view, painted before its rooms: the sky colour, and with clouds the
// cloud and water planes found from the rays through the view's corners. The cloud scroll
// advances with the logic tick. Game thread only.
#include "PR/gbi_types.h"
#include "types.h"

extern f32 g_SkyCloudOffset;
extern s32 g_SkyStageNum;

void skySetStageNum(s32 stage);
// Advances the cloud scroll (by whole ticks; by the frame's time step in the 50 Hz program).
void skyTick(void);
Gfx_le* skyRender(Gfx_le* gdl);
