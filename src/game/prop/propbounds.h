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
