#pragma once
// The player's camera: the per-frame camera step of the render pass and the camera matrices
// built from an eye position, a look direction and an up direction. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

// The render pass's camera step for the current player.
Gfx_le* tolvviewRenderDebugTolvView(Gfx_le* gdl);
// Builds and publishes the current player's camera matrices, look-at and frustum.
void tolvviewUpdateCameraMatrices(const coord3d* eye, const coord3d* forward, const coord3d* up);
// The current player's camera matrix (fixed point, room-origin relative, visibility scaled).
Mtx* tolvviewGfxPlayerField5cMatrix(void);

// A drawn model's float matrices become the fixed-point form its display lists load, in place
// (the frame's list is read after the game has built it).
union RenderPosView;
void tolvviewTransformPosToViewMatrix(RenderPosView* matrix);
void tolvviewTransformManyPosToViewMatrix(RenderPosView* matrices, s32 count);
