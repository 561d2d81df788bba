#pragma once
// The free-flying debug camera: stick and buttons of the player's controller fly it through
// the stage while the debug menu's "move view" is selected. Angles are in degrees.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

extern coord3d debugCameraPosition;
extern coord3d debugCameraPreviousPosition;
extern f32 debugCameraHorizontalAngle; // yaw, [0, 360)
extern f32 debugCameraVerticalAngle;   // pitch, [0, 360)
extern f32 debugCameraHorizontalSine, debugCameraHorizontalCosine;
extern f32 debugCameraVerticalSine, debugCameraVerticalCosine;
extern coord3d debugCameraForward;
extern coord3d debugCameraUp;
extern f32 movementSpeed;
extern u16 previousButtons;
extern s32 debugCameraStateCounter; // calls since the last reset
extern f32 debugCameraScale, debugCameraInverseScale;

// Test seam: told of each camera step (with its buttons) and each matrix hand-off.
void debugCameraSetObserverForTest(void (*observer)(const char* name, s32 arg));

// One step with the controller's stick and held buttons.
void debugFreeCamera(s8 joyX, s8 joyY, u16 joyBtns);
// Puts the camera into the current player's matrices; returns the list unchanged.
Gfx_le* sub_GAME_7F091580(Gfx_le* gdl);
// The stage's world scale: the position is rescaled from the old scale to the new one.
void setDebugCameraScale(f32 scale);
void resetDebugCameraToPlayerPosition(void);
f32 initializeDebugCameraPosition(void);
void updateDebugCameraWorldPosition(void);

// Test hook: every value back to its start.
void debugCameraResetForTest(void);
