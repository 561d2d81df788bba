#pragma once
// Auto-aim: once per player and frame, the armed character on screen that the current player's
// aim drifts to, handed to the view code as vertical and horizontal corrections. Game thread
// only; works on g_CurrentPlayer.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;

// Walks the on-screen list from the nearest and sets (or clears) the player's vertical target
// and, with horizontal auto-aim on, the horizontal one. Nothing but clearing both when the
// player's vertical auto-aim is off.
void chrpropUpdateAutoaimTarget(void);

// The candidate's score: -2 rejected, 1 when its screen span covers the view centre, less the
// farther it lies from it. aimpos is its aim point in view space, xbounds and ybounds its view
// extent (smallest, largest) as chrGetOnscreenRenderBounds gives them. out_screen receives the
// screen point to aim at (its column only with horizontal auto-aim on); it is written only for
// a candidate that is not rejected.
f32 chrpropScoreAutoAimTarget(PropRecord* targetprop, coord3d* aimpos, f32* world_xbounds, f32* world_ybounds,
                              coord2d* out_screen);
