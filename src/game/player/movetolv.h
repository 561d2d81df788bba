#pragma once
// The first-person step of the current player: angles, ducking, lean, breathing, the walk
// animation's step turned into a move against the stand tiles, step climbing, following the
// floor (smooth rise, fall under gravity, landing dip) and the view, collision and body
// positions that result. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct StandTile;
struct rect4f;

// One frame of first-person movement from the stick and buttons.
void MoveTolv(s8 stickx, s8 sticky, u16 buttons, u16 oldbuttons);
// Wraps and clamps yaw and pitch and derives their sines, cosines and the facing vector.
void tolvviewApplyVertaTheta(void);
// Drives the walk animation at a speed fraction and turns the head into the applied view.
void tolvviewMoveAnimationTick(f32 speed, f32 speedforwards, f32 speedsideways);
// Floor following and falling; `useStanHeight` after a move over step tiles raises the floor
// height by `offset` first.
void tolvviewUpdatePlayerY(s32 useStanHeight, f32 offset);
// Eye height, collision height, the view position and its tile, the body prop's position.
void tolvviewUpdatePlayerCollisionPositionFields(void);
// The diamond of the collision radius around the collision position.
void tolvviewUpdatePlayerCollisionBounds(void);
// What prop collision tests of others see of the player: 4 points, or none while his collision
// slot is clear, in the intro's camera, or dead in a multiplayer game.
void tolvviewGetPropHeightRelatedValues(PropRecord* prop, rect4f** bounds, s32* count, f32* height,
                                        f32* floor);
void tolvviewGetCollisionRadius(PropRecord* prop, f32* radius, f32* height, f32* always30);
f32 tolvviewGetPlayerStanHeight(s32 playernum);
f32 tolvviewGetPlayerDuckingHeightRelated(s32 playernum);
void store_TOLVdata_curpos_to_previous(void);
coord3d* getCurrentPlayerPrevPos(void);
// Where the current player sees from: the scripted camera in the intro camera mode, else the
// view. The position, the point on the floor below it and the room of its stand tile (0 with
// no tile or no player).
coord3d* tolvviewGetCurrentPlayersPosition(void);
coord3d* tolvviewGetCurrentPlayersPosition3(void);
s32 tolvviewGetCurrentPlayersRoom(void);

// The step test of a move from `from`: 1 when the move touched step tiles; the move may be
// redone as a climb onto the step.
s32 tolvviewStepClimb(const coord3d* from, StandTile* fromTile, coord3d* move);
