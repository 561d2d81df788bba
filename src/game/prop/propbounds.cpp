// Box extents under a matrix.
#include "game/prop/propbounds.h"

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "game/player/playerview.h"

#include <cmath>
#include <limits>

namespace {

f32 low(const bbox* b, s32 k) {
    return k == 0 ? b->xmin : k == 1 ? b->ymin : b->zmin;
}
f32 high(const bbox* b, s32 k) {
    return k == 0 ? b->xmax : k == 1 ? b->ymax : b->zmax;
}

// Each basis column's share on the axis takes the bound that makes the sum smallest (or largest).
f32 sum(const bbox* b, const Mtxf* m, s32 axis, bool largest) {
    // Translation is left out; callers add m[3][axis] where they need it. For bounds -1 to 3 and c
    // = -2, the smallest sum takes the high bound (-6) and the largest takes the low one (2).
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

namespace {

struct Pt {
    f64 u, z;
};

// P lies strictly outside the edge from S to E.
bool outside(const Pt& p, const Pt& s, const Pt& e) {
    // Sign test of a cross product, valid for edges running in the order of the ring below. For S
    // (0,2) and E (2,0), the point (0.5,0.5) gives -1 > -3 and is outside, while (1.5,1.5) gives
    // -3 > -1 and is not. A point on the line, or equal to S or E, is not outside.
    return (p.z - e.z) * (s.u - e.u) > (p.u - e.u) * (s.z - e.z);
}

} // namespace

// Flattens the eight corners onto x/z, takes the four extreme ones as a ring and puts at most one
// further corner between each neighbouring pair. The result has 4 to 8 points, so `polygon` needs
// room for 8.
void sub_GAME_7F03ECC0(f32 x1, f32 x2, f32 y1, f32 y2, f32 z1, f32 z2, Mtxf* mtx, coord2d* polygon,
                       s32* edges) {
    Pt c[8];
    for (s32 i = 0; i < 8; i++) {
        // The bits of i choose the bounds: 4 for x, 2 for y, 1 for z. Corner 5 is (x2, y1, z2).
        const f64 x = (i & 4) ? x2 : x1, y = (i & 2) ? y2 : y1, z = (i & 1) ? z2 : z1;
        c[i].u = f64(mtx->m[0][0]) * x + f64(mtx->m[1][0]) * y + f64(mtx->m[2][0]) * z;
        c[i].z = f64(mtx->m[0][2]) * x + f64(mtx->m[1][2]) * y + f64(mtx->m[2][2]) * z;
    }
    // The tie rules give each extreme its own corner when the box is not turned: minU becomes (low
    // x, low z), maxZ (low x, high z), maxU (high x, high z) and minZ (high x, low z). Without
    // them two extremes could settle on one corner and the outline would lose a side.
    s32 minU = 0, maxZ = 0, maxU = 0, minZ = 0;
    for (s32 i = 1; i < 8; i++) {
        if (c[i].u < c[minU].u || (c[i].u == c[minU].u && c[i].z < c[minU].z)) {
            minU = i;
        }
        if (c[i].z > c[maxZ].z || (c[i].z == c[maxZ].z && c[i].u < c[maxZ].u)) {
            maxZ = i;
        }
        if (c[i].u > c[maxU].u || (c[i].u == c[maxU].u && c[i].z > c[maxU].z)) {
            maxU = i;
        }
        if (c[i].z < c[minZ].z || (c[i].z == c[minZ].z && c[i].u > c[minZ].u)) {
            minZ = i;
        }
    }
    s32 rest[4];
    s32 nrest = 0;
    // The limit on nrest protects the array when one corner holds several extremes, as in a box
    // shrunk to a point, where seven corners would remain.
    for (s32 i = 0; i < 8 && nrest < 4; i++) {
        if (i != minU && i != maxZ && i != maxU && i != minZ) {
            rest[nrest++] = i;
        }
    }
    Pt out[8];
    s32 n = 0;
    const s32 ring[4] = {minU, minZ, maxU, maxZ};
    for (s32 k = 0; k < 4; k++) {
        const Pt& s = c[ring[k]];
        const Pt& e = c[ring[(k + 1) % 4]];
        out[n++] = s;
        for (s32 j = 0; j < nrest; j++) {
            // For an upright box the remaining corners fall on the ring's own points, so none is
            // strictly outside and the outline stays at four.
            if (outside(c[rest[j]], s, e)) {
                out[n++] = c[rest[j]];
                // One extra corner per edge keeps n within the eight places of `out`.
                break;
            }
        }
    }
    for (s32 i = 0; i < n; i++) {
        polygon[i].x = static_cast<f32>(out[i].u + f64(mtx->m[3][0]));
        polygon[i].y = static_cast<f32>(out[i].z + f64(mtx->m[3][2]));
    }
    *edges = n;
}

void sub_GAME_7F03F540(bbox* box, Mtxf* mtx, coord2d* polygon, s32* edges) {
    sub_GAME_7F03ECC0(box->xmin, box->xmax, box->ymin, box->ymax, box->zmin, box->zmax, mtx, polygon, edges);
}

s32 chrpropTestPointInPolygon(coord3d* point, coord2d* polygon, s32 edges) {
    if (edges <= 0 || polygon == nullptr) {
        return 0;
    }
    s32 side = 0;
    for (s32 i = 0; i < edges; i++) {
        const coord2d& a = polygon[i];
        const coord2d& b = polygon[(i + 1) % edges];
        // The polygon's y holds world z. In the square (0,0), (4,0), (4,4), (0,4), the point x 1,
        // z 1 gives negative values throughout and is inside; x 5, z 1 gives -4 for the first edge
        // and 4 for the second, so it is outside.
        const f32 c = (b.y - a.y) * (point->x - a.x) - (b.x - a.x) * (point->z - a.y);
        // Zero means the point is on the line through this edge, which favours neither side; the
        // other edges decide.
        if (c == 0.0f) {
            continue;
        }
        const s32 s = c > 0.0f ? 1 : -1;
        if (side == 0) {
            side = s;
        } else if (s != side) {
            return 0;
        }
    }
    return 1;
}

f32 chrpropBBOXGetXmin(ModelRoData_BoundingBoxRecord* box) {
    return box->Bounds.xmin;
}
f32 chrpropBBOXGetYmin(ModelRoData_BoundingBoxRecord* box) {
    return box->Bounds.ymin;
}
f32 chrpropBBOXGetYmax(ModelRoData_BoundingBoxRecord* box) {
    return box->Bounds.ymax;
}
f32 chrpropBBOXGetZmin(ModelRoData_BoundingBoxRecord* box) {
    return box->Bounds.zmin;
}

// Picks the corner that sum() uses for the largest value on axis 2, a zero coefficient taking the
// low bound. The corner is returned in the box's own space, not transformed.
void sub_GAME_7F03EC3C(bbox* box, Mtxf* mtx, coord3d* out) {
    out->x = mtx->m[0][2] <= 0.0f ? box->xmin : box->xmax;
    out->y = mtx->m[1][2] <= 0.0f ? box->ymin : box->ymax;
    out->z = mtx->m[2][2] <= 0.0f ? box->zmin : box->zmax;
}

void modelGetAxisExtents(Model* model, f32* max, f32* min, s32 axis) {
    *max = -std::numeric_limits<f32>::infinity();
    *min = std::numeric_limits<f32>::infinity();
    // The infinities are written before this test, so a caller always gets defined values, and the
    // first box found replaces both.
    if (model == nullptr || model->obj == nullptr || axis < 0 || axis > 2) {
        return;
    }
    ModelWalk walk{"axis extents"};
    for (ModelNode* node = model->obj->RootNode; node != nullptr && walk.step();
         node = walk.next(node, nullptr)) {
        if (modelNodeKind(node) != MODELNODE_OPCODE_BBOX || node->Data == nullptr) {
            continue;
        }
        Mtxf* m = modelFindNodeMtx(model, node, 0);
        if (m == nullptr) {
            continue;
        }
        // sum() covers rotation and scale only, so the matrix's translation on the axis is added
        // to each result.
        bbox* b = &node->Data->BoundingBox.Bounds;
        *max = std::fmax(*max, sum(b, m, axis, true) + m->m[3][axis]);
        *min = std::fmin(*min, sum(b, m, axis, false) + m->m[3][axis]);
    }
}

void modelGetXYExtents(Model* model, f32* xmax, f32* xmin, f32* ymax, f32* ymin) {
    modelGetAxisExtents(model, xmax, xmin, 0);
    modelGetAxisExtents(model, ymax, ymin, 1);
}

void projectRectCornersTo2D(coord3d* centre, coord2d* horiz, coord2d* vert, coord2d* outA, coord2d* outB) {
    // Each point leaves the centre along one axis only and keeps its depth, so the four
    // projections give the left, right, low and high limits in that order. outA combines points 0
    // and 3, outB points 1 and 2.
    const coord3d pts[4] = {{{horiz->x, centre->y, centre->z}},
                            {{horiz->y, centre->y, centre->z}},
                            {{centre->x, vert->x, centre->z}},
                            {{centre->x, vert->y, centre->z}}};
    coord2d s[4] = {};
    for (s32 i = 0; i < 4; i++) {
        transform3Dto2DCoords(&pts[i], &s[i]);
    }
    outA->x = s[0].x;
    outA->y = s[3].y;
    outB->x = s[1].x;
    outB->y = s[2].y;
}
