#pragma once
// Camera helpers of the scripted cameras (camera-mode queries, the death camera's search, the
// intro swirl's spline), the player's auto-aim and look-ahead options with the auto-aim hold,
// the costume's body and head, and the geometry of the driven tank.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct rect4f;
struct StandTile;

extern s32 g_CameraMode;
// The death camera's subject and the camera position last found for it.
extern PropRecord* g_DeathCameraTarget;
extern coord3d g_DeathCameraPos;
extern coord3d g_TankModelPositionOffset;

// ---- camera queries ----
// True in the intro, its fade, the swirl and the end-of-stage camera: the stick leaves the view.
bool gameScriptedCameraActive(void);
s32 tolvviewGetCameraMode(void);

// 1 when a camera position was found (kept in g_DeathCameraPos), else 0.
s32 pickDeathCameraAngles(PropRecord* target, coord3d* centre, PropRecord* own, coord3d* lineStart,
                          StandTile* startTile, f32 minDistance);
// The swirl camera `time` into the point `index` of the path starting at g_IntroSwirl.
void tolvviewCalcIntroSwirlCamera(s32 index, f32 time, coord3d* eye, coord3d* lookat);

// ---- auto-aim and look-ahead options ----
void currentPlayerSetLookAheadSetting(s32 flag);
s32 currentPlayerGetLookAheadSetting(void);
void currentPlayerSetYAutoAimEnabled(s32 flag);
void currentPlayerSetXAutoAimEnabled(s32 flag);
// With one player the record's flag; with several the player's auto-aim option.
s32 currentPlayerGetYAutoAimEnabled(void);
s32 currentPlayerGetYAutoAimEnabledRedirect(void);
s32 currentPlayerGetXAutoAimEnabled(void);
s32 currentPlayerGetXAutoAimEnabledRedirect(void);
s32 currentPlayerGetIsAiming(void);
// A target once taken is held against other candidates for the hold time; the amount is
// always stored.
void tolvviewUpdateYAutoAimTime(PropRecord* target, f32 amount);
void tolvviewUpdateXAutoAimTime(PropRecord* target, f32 amount);
s32 tolvviewAutoAimHoldTicks(void);

// ---- the player's body ----
enum : s32 {
    BODY_Ferrish_Tuxedo = 5,
    BODY_Special_Operations_Uniform = 22,
    BODY_Formal_Wear = 23,
    BODY_Jungle_Fatigues = 24,
    BODY_Parka = 25,
    HEAD_Male_Ferrish_Boiler = 74,
    HEAD_Male_Ferrish_Default = 75,
    HEAD_Male_Ferrish_Jungle = 76,
    HEAD_Male_Ferrish_Parka = 77,
    HEAD_Male_Ferrish_Tuxedo = 78,
};
// Creates or refreshes the current player's body character on his prop: with one player the
// costume's body and head are loaded into the idle first-person buffers, with several the
// menu's character from the pools. Rows the region's data leaves empty load nothing.
void solo_char_load(void);
// The death camera's body: it plays the player's death animation (half speed, as mirrored) and
// acts as the dying player.
void tolvviewBodyStartDeath(void);
// 1 once the body's death animation has played to its end, 0 while it plays, -1 without a
// body or a death animation for it to play.
s32 tolvviewBodyDeathPlayed(void);
// The single-player body and head files for a costume and the folder's player character.
void tolvviewCostumeBodyHead(s32 tolvtype, s32 character, s32* body, s32* head);
// Draws the player's body prop through the character renderer; a prop without its character
// draws nothing. The list's advanced end.
Gfx_le* tolvviewRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha);

// ---- the tank ----
// The tank's footprint at a position and heading, corners in the order
// (xmin, zmax), (xmax, zmax), (xmax, zmin), (xmin, zmin) of its model's box.
void tolvviewGetTankCollisionBounds(rect4f* out, coord3d* position, f32 heading);
// 1 when the tank fits there, else 0 with the blocking segment (y 0) when outputs are given.
s32 tolvviewTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading, coord3d* edgeStart,
                                coord3d* edgeEnd);
s32 tolvviewCallTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading);
// The stand-tile line test; when blocked and outputs are given, the segment's ends (y 0).
s32 tolvviewTestLineUnobstructed(StandTile** tile, f32 x, f32 z, f32 dx, f32 dz, s32 cdtypes, coord3d* start,
                                 coord3d* end);
// Recomputes g_TankModelPositionOffset from the driven tank's model.
void tolvviewTankModelRotationRelated(void);
