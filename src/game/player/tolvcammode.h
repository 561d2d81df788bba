#pragma once
// The global camera mode and its sequence: intro camera, its fade, intro swirl, first person,
// death cameras, mission end, multiplayer start and the fade to the title; entering a mode,
// leaving it for its successor and the scripted camera of the frozen step. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct PadRecord;
struct StandTile;

enum CAMERAMODE_ID : s32 {
    CAMERAMODE_NONE = 0,
    CAMERAMODE_INTRO_CAM = 1,
    CAMERAMODE_INTRO_FADE = 2,
    CAMERAMODE_SWIRL = 3,
    CAMERAMODE_FP = 4,
    CAMERAMODE_DEATH_CAM = 5,
    CAMERAMODE_DEATH_FADE = 6,
    CAMERAMODE_MISSION_END = 7,
    CAMERAMODE_FP_NOBODY = 8,
    CAMERAMODE_MP_START = 9,
    CAMERAMODE_TITLE_FADE = 10,
};

// Enters a mode (some give way at once to their successor).
void tolvviewSetCameraMode(s32 mode);
// Leaves the current mode for its successor.
void tolvviewAdvanceCameraMode(void);
// The scripted camera of the current mode: eye, target, up and the tile under the eye with
// the point the tile walk starts from.
void tolvviewFrozenCameraTick(u16 buttons, u16 oldbuttons, coord3d* pos, coord3d* pos2, coord3d* up,
                              StandTile** tile, coord3d* tilepos);

// The multiplayer start's shared swirl.
extern f32 g_MpSwirlDistance, g_MpSwirlForwardSpeed, g_MpSwirlAngleDegrees, g_MpSwirlRotateSpeed;
// The death camera blows up the tank instead of showing the body.
extern s32 g_ExplodeTankOnDeathFlag;
// The intro swirl's current point (from g_IntroSwirl).
extern s32 g_IntroSwirlPoint;

// A cut-scene camera position of the setup (its words converted at placement).
struct CameraPosRecord {
    u16 extrascale;
    u8 state;
    u8 type;
    f32 x, y, z;
    f32 theta, verta; // radians
    s32 pad;
};
static_assert(sizeof(CameraPosRecord) == 28);

// The mission-end camera's sources, set by the characters' camera commands: a pad to look
// from, else a cut-scene record (looking at the player or along its angles), else an orbit of
// a pad (radians, radians per tick).
extern PadRecord* g_CameraLookAtTolvPad;
extern CameraPosRecord* gTolvViewCutscene;
extern s32 g_CutsceneLookAtTolv;
extern s32 g_CutsceneUnusedFlag;
extern s32 g_CameraOrbitPad;
extern f32 g_CameraOrbitHeight;       // target above the pad
extern f32 g_CameraOrbitCameraHeight; // camera above the target
extern f32 g_CameraOrbitDistance;
extern f32 g_CameraOrbitSpeed;
extern f32 g_CameraOrbitAngle;
