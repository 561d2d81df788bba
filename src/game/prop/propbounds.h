#pragma once
// Extents of model boxes turned by their matrices, floor outlines of boxes and the screen box
// around a view-space point. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct bbox;
struct Model;
struct ModelRoData_BoundingBoxRecord;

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
// One bound of a model box.
f32 chrpropBBOXGetXmin(ModelRoData_BoundingBoxRecord* box);
f32 chrpropBBOXGetYmin(ModelRoData_BoundingBoxRecord* box);
f32 chrpropBBOXGetYmax(ModelRoData_BoundingBoxRecord* box);
f32 chrpropBBOXGetZmin(ModelRoData_BoundingBoxRecord* box);
// The box corner the matrix's depth row points away from.
void sub_GAME_7F03EC3C(bbox* box, Mtxf* mtx, coord3d* out);
// The largest and smallest value along an axis (0, 1, 2) of all the model's boxes under their
// current matrices (view space with the render matrices); without boxes max is -inf, min +inf.
void modelGetAxisExtents(Model* model, f32* max, f32* min, s32 axis);
void modelGetXYExtents(Model* model, f32* xmax, f32* xmin, f32* ymax, f32* ymin);
// The screen box of a view-space point spanning horiz (low, high) across and vert (low, high)
// up: outA the low column with the high row's screen row, outB the high column with the low's.
void projectRectCornersTo2D(coord3d* centre, coord2d* horiz, coord2d* vert, coord2d* outA, coord2d* outB);
