#pragma once
// The first-person guns' models: each frame's build of a drawn hand's model over its slot
// (switches, root matrix, revolver parts, muzzle flash, sight, cuff, slide, shells) and the
// drawing of both hands into the frame's list. Game thread only; the matrices come from the
// frame's vertex pool. Region code (reads the model descriptor).
#include "PR/gbi_types.h"
#include "types.h"

struct Model;

// Shows (value 1) or hides switch nodes 8 to 13 of a gun model, and 35 when it has 36
// switches; slots past the model's count or empty are skipped.
void sub_GAME_7F05E978(Model* model, s32 value);
// Switch nodes 14 and 15 (the throwable in the hand) when the model has at least 16.
void sub_GAME_7F05EA94(Model* model, s32 value);

// The model build of a hand whose model is drawn this frame (the hand's drawn flag is set).
// Leaves the drawn flag 0 when the frame's pool has no room for the matrices or the model's
// read/write words do not fit the hand's pool. The muzzle's world position and depth go to
// the hand when the model has a flash node; a shown shot also builds the flash's camera-facing
// sprites (two on the rifle skeleton), sized by the flash record under the flash switch.
void fpgunBuildModel(s32 hand);
// Appends both hands' models (and their beams) and returns the advanced list: the shiny guns
// with their environment lights and the camera's look-at, a shown shot's flash sprites over the
// gun, and the launcher's loaded rocket after it (not when the HD launcher shows its own).
Gfx_le* gunRenderFirstPersonGunModels(Gfx_le* gdl);

// The revolver parts' turns (radians): the cylinder of `item` and the hammer, by the hand's
// state, its ticks in the state and the rounds in the magazine.
f32 fpgunCylinderAngle(s32 item, s32 state, s32 ticks, s32 magazine);
f32 fpgunHammerAngle(s32 state, s32 ticks);

// Switch slot of the muzzle flash in first-person models.
constexpr s32 kFpGunFlashSwitch = 1;
// Words of a hand's read/write pool.
constexpr s32 kFpGunRwWords = 192;
