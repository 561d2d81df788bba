#pragma once
// The player's movement over the stand tiles as a vertical cylinder: the standing test, the
// full move and its fall-backs (a quarter step towards the blocking edge, a slide along it, a
// hop around its end), the tile correction, the body prop's room, riding the tank, and the
// speed ramps. Game thread only; works on the current player.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct StandTile;
struct player;

// The tank the player last touched or stands on, the one driven or stood on, and the lift.
extern PropRecord* g_WorldTankProp;
extern PropRecord* g_PlayerTankProp;
extern f32 g_PlayerTankYOffset;
extern f32 g_TankEnteringSitHeightRemain; // the part of the lowering into the seat not yet done
extern f32 g_TankOrientationAngle;
// Clears every tank value of a stage (in-tank, may-enter and enter-sequence flags included).
void tolvviewResetTankState(void);

// Moves the player by (offset x, offset z) as far as allowed; 0.
s32 tolvviewCalcUpdatePlayerCollision(coord3d* offset, s32 allowScoot);
// 1 when the player may stand at the destination (*tile the tile reached), else 0.
s32 tolvviewTryMoveToStan(coord3d* dest, StandTile** tile);
// 1 and the player moved, or 0 with the blocking edge.
s32 tolvviewTrySimpleMovePlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB);
// 1 after a quarter step towards the edge; -1 when the same edge blocks that step; 0 when
// another edge does (given back in edge2A, edge2B).
s32 tolvviewTryFractionMovePlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB, coord3d* edge2A,
                                           coord3d* edge2B);
// 1 after sliding along the edge, 0 when the slide is blocked, -1 for a point edge.
s32 tolvviewTryEdgeMovePlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB);
// 1 after stepping around an end of the edge, else 0.
s32 tolvviewTryEndHopPlayerCollision(coord3d* dest, coord3d* edgeA, coord3d* edgeB);

// Registers the player's body prop in the room of its tile.
void tolvviewUpdatePlayerRoom(player* p);
// Takes the body prop out of its room; -1.
s32 tolvviewDeregisterPlayerRoom(player* p);

// Ramps towards the direction (-1, 0, 1) by the frame's time step.
void tolvviewUpdateSpeedSideways(s32 direction);
void tolvviewUpdateSpeedForwards(s32 direction);
// The turn for a sideways stick value at the current field of view.
f32 sub_GAME_7F07FF74(f32 x);
f32 tolvviewBitconvertIntToFloat(s32 bits);
