#pragma once
// Stand-in for the camera helpers of the death camera and the intro swirl and the tank's
// footprint: no death camera position is ever found, the swirl camera stands at the player's
// eye looking along its facing, and with no tank model the footprint is its position, which
// always fits and keeps the model offset at zero. The camera-helper module replaces it.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct rect4f;
struct StandTile;

// 1 when a camera position was found (kept in g_DeathCameraPos), else 0.
s32 pickDeathCameraAngles(PropRecord* target, coord3d* centre, PropRecord* own, coord3d* lineStart,
                          StandTile* startTile, f32 minDistance);
void tolvviewCalcIntroSwirlCamera(s32 index, f32 time, coord3d* eye, coord3d* lookat);
extern coord3d g_DeathCameraPos;

// The tank's footprint at a position and heading; whether the tank fits there (0 with the
// blocking edge); the model's root offset for the heading.
void tolvviewGetTankCollisionBounds(rect4f* out, coord3d* position, f32 heading);
s32 tolvviewTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading, coord3d* edgeStart,
                                coord3d* edgeEnd);
s32 tolvviewCallTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading);
void tolvviewTankModelRotationRelated(void);
extern coord3d g_TankModelPositionOffset;
