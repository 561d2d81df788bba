#pragma once
// Extents of a model box turned by a matrix along one world axis, and the padded bound-pad
// test. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct bbox;

// The smallest (Pos) and largest (Neg) value along an axis of the box under the matrix's
// rotation and scale; the caller adds the translation.
f32 chrpropSumMatrixPosX(bbox* box, Mtxf* mtx);
f32 chrpropSumMatrixNegX(bbox* box, Mtxf* mtx);
f32 chrpropSumMatrixPosY(bbox* box, Mtxf* mtx);
f32 chrpropSumMatrixNegY(bbox* box, Mtxf* mtx);
f32 chrpropSumMatrixPosZ(bbox* box, Mtxf* mtx);
f32 chrpropSumMatrixNegZ(bbox* box, Mtxf* mtx);

// The floor outline (x/z, 4 to 8 points, the count in `edges`) of the box x1..x2, y1..y2,
// z1..z2 turned by the matrix and moved by its translation.
void sub_GAME_7F03ECC0(f32 x1, f32 x2, f32 y1, f32 y2, f32 z1, f32 z2, Mtxf* mtx, coord2d* polygon,
                       s32* edges);
void sub_GAME_7F03F540(bbox* box, Mtxf* mtx, coord2d* polygon, s32* edges);

// 1 when the point lies inside the x/z polygon (either winding) or on the line of an edge; 0
// for a polygon without edges. Meant for convex outlines.
s32 chrpropTestPointInPolygon(coord3d* point, coord2d* polygon, s32 edges);
