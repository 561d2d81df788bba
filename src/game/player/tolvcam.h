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

// The level's visibility scale the eye is scaled by when the camera matrices are built (set at
// stage load); 1 until then.
extern f32 D_800364CC;
void sub_GAME_7F08976C(f32 scale);
// Makes `room` the current player's room: its origin in world units becomes the origin the
// camera and the room matrices are taken relative to.
void tolvviewUpdateCurrentRoomPosition(s32 room);
// Left from a removed drawing step: the list comes back unchanged.
Gfx_le* tolvviewRemoved7F08BCB8(Gfx_le* gdl);
// As tolvviewTransform(Many)PosToViewMatrix for world matrices: the current room's origin is
// taken off the translation first.
void sub_GAME_7F08BDC4(RenderPosView* matrix);
void sub_GAME_7F08BE2C(RenderPosView* matrices, s32 count);
// The same for view matrices of a model drawn with the combined camera matrix: each is taken
// back to the world by the view-to-world matrix first.
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count);
