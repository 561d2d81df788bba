#pragma once
// A character's footing: the root-motion step over the stand tiles (push, slide, floor height
// and its smoothing, falls), the movement test with wall and corner slides, the rooms a
// character is in, and its collision shape. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct Model;
struct ChrRecord;
struct PropRecord;
struct StandTile;

// The root-motion callback of the model code: moves the root from `src` towards `dst` over
// the floor (changing `dst`) and writes the floor height to `ground_y`. Returns 1.
s32 sub_GAME_7F01FC10(Model* model, coord3d* src, coord3d* dst, f32* ground_y);
// The movement test from `src` to `dst`: the tile reached (sliding along a wall or around a
// corner changes `dst`), or null when blocked. Sets `invalidmove` (0 clear, 2 slid, 1 blocked).
StandTile* sub_GAME_7F01F614(ChrRecord* chr, StandTile* tile, coord3d* src, coord3d* dst,
                             s32 updateLastMoveOk);
// Re-registers the character's prop in the rooms a box around it touches.
void chrDetectRooms(ChrRecord* chr);
// The collision diamond around the prop, or no edges while the character cannot block.
void chrUpdateCollisionBounds(PropRecord* prop, coord2d** polygonout, s32* edgesout, f32* topout,
                              f32* groundout);
void chrGetChrWidthHeight(PropRecord* prop, f32* widthout, f32* heightout, f32* stepout);
f32 chrGetChrGround(PropRecord* prop);
// The floor height under the prop when it stands inside its tile, else 0.
f32 chrUnusedYPositionRelated(PropRecord* prop);

// The drawn height's smoothing per tick: the kept fraction and its complement.
f32 chrGroundSmoothKeep(void);
f32 chrGroundSmoothTake(void);
