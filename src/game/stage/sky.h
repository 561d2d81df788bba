#pragma once
// The background of a view, painted before its rooms: the sky colour, and with clouds the
// cloud and water planes found from the rays through the view's corners. The cloud scroll
// advances with the logic tick. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

extern f32 g_SkyCloudOffset;
extern s32 g_SkyStageNum;

void skySetStageNum(s32 stage);
// Advances the cloud scroll (by whole ticks; by the frame's time step in the 50 Hz program).
void skyTick(void);
Gfx_le* skyRender(Gfx_le* gdl);

// The planes for four corner rays (world directions of the view's top-left, top-right,
// bottom-left and bottom-right corners) from `eye`: the corner pattern's cloud and water
// polygons, or nothing for a diagonal pattern. skyRender calls it with the view's rays.
Gfx_le* skyRenderCorners(Gfx_le* gdl, const coord3d rays[4], const coord3d* eye);
// The corner pattern of the last planes drawn: 8, 4, 2, 1 for corners 0..3 in the sky.
s32 skyLastCornerPattern(void);

// World direction (length 100) through the view's point (left + x, top + y).
void skyGetWorldPosFromScreenPos(f32 x, f32 y, coord3d* out);
// Where a ray from the eye meets the cloud plane (false when it points down) and how close
// to the horizon it runs (frac 1 at the horizon, 0 steeper than about 26.6 degrees).
bool skyIsScreenCornerInSky(const coord3d* ray, coord3d* dst, f32* frac);
bool skyIsCornerInWater(const coord3d* ray, coord3d* dst, f32* frac);
