#pragma once
// Classified HD triangles, the uniform triangle grid and the per-triangle material marks that
// decide how the game's renderer draws the HD level and props cleanly.
#include <cmath>

#include "types.h"

// One HD triangle with what the writer needs to draw it.
struct KlmTri {
    f32 pos[3][3]; // corners, in drawing order
    f32 uv[3][2];  // 1.0 = one repeat of the picture
    u32 argb[3];   // alpha in the top byte, then red, green, blue
    s16 tex;       // picture index, negative for none
    u16 room;      // game room, 0 for none
    u8 decal;      // drawn as a decal, lifted off its surface
    u8 nofog;      // drawn without the fog blender
    u8 backed;     // coincident with an opposite-facing surface behind it
    u8 fights;     // part of a coplanar opposite-facing pair
    u8 blend;      // the edition draws it blended
};

// Facts per picture over n pictures; every array is indexed by picture and may be null (all 0).
struct KlmPics {
    s32 n;
    const u8* alpha;      // any transparency: cut-out or blended
    const u8* soft;       // blended translucent
    u8* clampV;           // T stays within one repeat
    s16* clampShift;      // the top of that repeat
    const u8* edgeOk;     // edgeFirst/edgeLast are valid
    const s32* edgeFirst; // mean alpha of the first image row
    const s32* edgeLast;  // mean alpha of the last image row
    const u8* clampU;     // props only: S clamps
};

// Triangles hashed by the cells their box covers into a fixed table of buckets.
constexpr s32 KLM_GRID_BUCKETS = 1 << 20;
constexpr s32 KLM_GRID_MAX_CELLS = 4096; // a triangle covering more cells is left out
struct KlmGrid {
    f32 cell;
    s32* head; // first entry of each bucket, -1 = empty
    s32* entnext;
    s32* enttri;
    s32 nument, capent;
    f32* tri;  // 9 floats per grid triangle
    s32* room; // the caller's tag per grid triangle
    s32 numtri, captri;
};

// The bucket of integer cell (x, y, z).
inline u32 klmGridHash(s32 x, s32 y, s32 z) {
    return ((u32(x) * 73856093u) ^ (u32(y) * 19349663u) ^ (u32(z) * 83492791u)) & 0xFFFFFu;
}
// An empty grid of the given cell size; 0 when the head table cannot be allocated.
s32 klmGridInit(KlmGrid* g, f32 cell);
// A grid of cell 64 holding the first n triangles, tagged with their indices; 0 on failure.
s32 klmGridBuild(KlmGrid* g, const KlmTri* tris, s32 n);
// Adds one triangle (9 floats). Non-finite corners, cells beyond +-2^30 and boxes of more
// than KLM_GRID_MAX_CELLS cells keep it out; a failed growth drops it.
void klmGridAdd(KlmGrid* g, const f32* corners, s32 tag);
// The grid triangle nearest to point within `rings` rings of cells, or -1; *dist gets the
// squared distance (0 with -1).
s32 klmGridNearest(const KlmGrid* g, const f32* point, s32 rings, f32* dist);
void klmGridFree(KlmGrid* g);

inline s32 klmTexIsXlu(const KlmPics* pics, s32 tex) {
    return pics != nullptr && tex >= 0 && tex < pics->n && pics->soft != nullptr && pics->soft[tex] != 0;
}
inline s32 klmTexHasAlpha(const KlmPics* pics, s32 tex) {
    return pics != nullptr && tex >= 0 && tex < pics->n && pics->alpha != nullptr && pics->alpha[tex] != 0;
}
inline s32 klmTriCulled(const KlmTri* t) {
    return t->backed != 0 || t->fights != 0;
}
s32 klmTriFades(const KlmPics* pics, const KlmTri* t);

// Each returns the number of triangles it flagged; the grid holds the same triangles tagged
// with their indices.
s32 klmMarkBacked(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics);
s32 klmMarkFights(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics);
s32 klmMarkDecals(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics);
// Sets clampV and clampShift of the cut-out pictures whose T fits one repeat.
void klmClampCutouts(const KlmTri* tris, s32 num, KlmPics* pics);

// The drawing order of triangles (see klm_sort.cpp); klmSortBefore is its strict weak order.
struct KlmSortCtx {
    const KlmTri* tris;
    const KlmPics* pics;
    s32 cutoutsLast;
    s32 keyCulled; // some triangle is culled (or cutoutsLast): culled ones rank between the classes
};
KlmSortCtx klmSortPrepare(const KlmTri* tris, const KlmPics* pics, const s32* list, s32 n, s32 cutoutsLast);
bool klmSortBefore(const KlmSortCtx& ctx, s32 a, s32 b);
void klmSort(const KlmTri* tris, const KlmPics* pics, s32* list, s32 n, s32 cutoutsLast);

// std::round, without the library call below 2^52 (where x - trunc(x) is exact).
inline f64 klmRound(f64 x) {
    if (!(x > -4503599627370496.0 && x < 4503599627370496.0)) {
        return std::round(x);
    }
    const f64 t = f64(s64(x));
    const f64 f = x - t;
    return std::copysign(f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t), x);
}

// Half the length of (v1 - v0) x (v2 - v0); n becomes the unit normal when that is positive.
f32 klm_tri_normal(const KlmTri* t, f32 n[3]);
// Squared distance from p to the nearest point of triangle (a, b, c).
f32 klm_point_tri_dist(const f32* p, const f32* a, const f32* b, const f32* c);
// 1 when point lies on a surface other than triangle i's own (decal test).
s32 klm_decal_on_other(const KlmTri* tris, const KlmGrid* grid, s32 i, s32 n, const f32* point);
