// Box extents under a matrix.
#include "game/prop/propbounds.h"

#include "game/model/modelfile.h"

namespace {

f32 low(const bbox* b, s32 k) {
    return k == 0 ? b->xmin : k == 1 ? b->ymin : b->zmin;
}
f32 high(const bbox* b, s32 k) {
    return k == 0 ? b->xmax : k == 1 ? b->ymax : b->zmax;
}

// Each basis column's share on the axis takes the bound that makes the sum smallest (or largest).
f32 sum(const bbox* b, const Mtxf* m, s32 axis, bool largest) {
    f32 s = 0.0f;
    for (s32 k = 0; k < 3; k++) {
        const f32 c = m->m[k][axis];
        const bool takeLow = largest ? c <= 0.0f : c >= 0.0f;
        s += c * (takeLow ? low(b, k) : high(b, k));
    }
    return s;
}

} // namespace

f32 chrpropSumMatrixPosX(bbox* box, Mtxf* mtx) {
    return sum(box, mtx, 0, false);
}
f32 chrpropSumMatrixNegX(bbox* box, Mtxf* mtx) {
    return sum(box, mtx, 0, true);
}
f32 chrpropSumMatrixPosY(bbox* box, Mtxf* mtx) {
    return sum(box, mtx, 1, false);
}
f32 chrpropSumMatrixNegY(bbox* box, Mtxf* mtx) {
    return sum(box, mtx, 1, true);
}
f32 chrpropSumMatrixPosZ(bbox* box, Mtxf* mtx) {
    return sum(box, mtx, 2, false);
}
f32 chrpropSumMatrixNegZ(bbox* box, Mtxf* mtx) {
    return sum(box, mtx, 2, true);
}
