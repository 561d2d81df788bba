#pragma once
// The visibility tests every kind of prop uses: whether a sphere in a prop's rooms can be seen
// by the current player (with the separate gameplay verdict of a raised draw distance), the
// fog fade of a prop at its depth, the far-fog test and the screen box of a prop's rooms.
// Game thread, in the current player's pass.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct bbox2d;

// 1 when a sphere of `radius` at `pos` in the prop's rooms is in the current view: a drawn room,
// within fog range (and, with `fogtest`, the far fog), inside the rooms' screen box or the view,
// and within 32,000 units. Leaves the gameplay verdict with portD466SetLastPosVerdict.
s32 posIsOnScreen(PropRecord* prop, coord3d* pos, f32 radius, s32 fogtest);
// The fog fade factor (0 to 1) of a prop of that size at its depth.
f32 chrobjFogVisRangeRelated(PropRecord* prop, f32 size);
// The far-fog test of a position for an object of that size: 1 visible.
s32 sub_GAME_7F054C58(coord3d* pos, f32 size);
// 1 and the union of the screen boxes of the prop's rooms drawn this frame; 0 when none was.
s32 getPropCombinedRoomsBBox2D(PropRecord* prop, bbox2d* box);
