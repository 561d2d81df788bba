// The uniform triangle grid and the geometric helpers every HD classification shares.
#include "kelm/level/klm_tri.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Hashes triangles into cubic cells, so that the one nearest to a point is found by looking at the
// cells around it. klmGridAdd links a triangle into the buckets of the cells its bounding box
// touches; klmGridNearest walks those buckets ring by ring and measures with klm_point_tri_dist. A
// triangle's place in the grid is not its tag, which is kept in room. A grid starts with
// klmGridInit or klmGridBuild and ends with klmGridFree; the fade, normal and distance helpers
// need no grid.
constexpr s32 kFirstEntries = 65536;
constexpr s32 kFirstTris = 16384;
constexpr f64 kCellLimit = 1073741824.0; // 2^30: cell coordinates beyond it are not hashed

// The integer cell of one coordinate, or false when it is not finite or too far out: the
// floor of v / cell within +-2^30 (a float that large is whole; the usual cell of 64 divides
// exactly as its reciprocal multiplies).
bool cellOf(f32 v, f32 cell, s32* out) {
    const f32 q = cell == 64.0f ? v * 0.015625f : v / cell;
    // Written as a negation so that NaN, which fails both comparisons, is refused too. It must
    // come before the cast, which is undefined for values outside s32.
    if (!(q >= -f32(kCellLimit) && q <= f32(kCellLimit))) {
        return false;
    }
    // The cast cuts towards zero, so a negative fraction needs one step down: -32 with cell 64
    // gives q = -0.5, cast to 0, then cell -1. Without it the cells on both sides of 0 would
    // merge.
    s32 i = s32(q);
    i -= f32(i) > q ? 1 : 0;
    *out = i;
    return true;
}

bool cellOf3(const f32* p, f32 cell, s32 out[3]) {
    return cellOf(p[0], cell, &out[0]) && cellOf(p[1], cell, &out[1]) && cellOf(p[2], cell, &out[2]);
}

// Doubles an array of `size`-byte elements from `first`; false (array unchanged) on failure.
template <typename T> bool grow(T** arr, s32* cap, s32 first) {
    s64 want = *cap > 0 ? s64(*cap) * 2 : first;
    if (want > 0x7FFFFFFF || u64(want) > SIZE_MAX / sizeof(T)) {
        return false;
    }
    // realloc's result goes to a temporary first, so a failure leaves the caller's pointer and
    // capacity valid.
    T* p = static_cast<T*>(std::realloc(*arr, size_t(want) * sizeof(T)));
    if (p == nullptr) {
        return false;
    }
    *arr = p;
    *cap = s32(want);
    return true;
}

f64 dot3(const f64* a, const f64* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

s32 klmGridInit(KlmGrid* g, f32 cell) {
    // Whatever g held is forgotten, not freed, so a used grid goes through klmGridFree first. A
    // cell size of 0, below 0 or NaN becomes 64.
    std::memset(g, 0, sizeof(*g));
    g->cell = cell > 0 ? cell : 64.0f;
    g->head = static_cast<s32*>(std::malloc(sizeof(s32) * KLM_GRID_BUCKETS));
    if (g->head == nullptr) {
        return 0;
    }
    // Bytes of 0xFF make each head -1, the mark for the end of a chain.
    std::memset(g->head, 0xFF, sizeof(s32) * KLM_GRID_BUCKETS);
    return 1;
}

s32 klmGridBuild(KlmGrid* g, const KlmTri* tris, s32 n) {
    if (!klmGridInit(g, 64.0f)) {
        return 0;
    }
    for (s32 i = 0; i < n; i++) {
        // The tag is the index into tris. klmGridAdd may pass over a triangle, after which grid
        // places and indices no longer agree, so results are mapped back through room.
        klmGridAdd(g, &tris[i].pos[0][0], i);
    }
    return 1;
}

void klmGridAdd(KlmGrid* g, const f32* corners, s32 tag) {
    if (g->head == nullptr) {
        return;
    }
    s32 lo[3], hi[3];
    for (s32 a = 0; a < 3; a++) {
        for (s32 k = 0; k < 3; k++) {
            if (!std::isfinite(corners[3 * k + a])) {
                return;
            }
        }
        // Finite corners: the plain minimum and maximum are fmin's and fmax's.
        f32 mn = std::min(corners[a], std::min(corners[3 + a], corners[6 + a]));
        f32 mx = std::max(corners[a], std::max(corners[3 + a], corners[6 + a]));
        if (!cellOf(mn, g->cell, &lo[a]) || !cellOf(mx, g->cell, &hi[a])) {
            return;
        }
    }
    s64 cells = 1;
    for (s32 a = 0; a < 3; a++) {
        // The limit is checked after each axis, which also keeps the product far from overflow.
        // Cells 0 to 1, 0 to 0 and -1 to 0 make 2 * 1 * 2 = 4. A triangle over the limit stays out
        // of the grid.
        cells *= s64(hi[a]) - lo[a] + 1;
        if (cells > KLM_GRID_MAX_CELLS) {
            return;
        }
    }
    if (g->numtri == g->captri) {
        s32 capTri = g->captri, capRoom = g->captri;
        f32* tri = g->tri;
        // The corner array holds 9 floats per triangle: grow it by hand.
        s64 want = capTri > 0 ? s64(capTri) * 2 : kFirstTris;
        // Keeps 9 * t, the index of a triangle's first float, within s32.
        if (want > 0x7FFFFFFF / 9) {
            return;
        }
        tri = static_cast<f32*>(std::realloc(g->tri, size_t(want) * 9 * sizeof(f32)));
        if (tri == nullptr) {
            return;
        }
        g->tri = tri;
        if (!grow(&g->room, &capRoom, kFirstTris)) {
            return;
        }
        // tri and room share one capacity, raised only once both have grown; both start from the
        // same captri, so they reach the same size.
        g->captri = capRoom;
    }
    s32 t = g->numtri++;
    std::memcpy(&g->tri[9 * t], corners, 9 * sizeof(f32));
    g->room[t] = tag;
    for (s32 x = lo[0]; x <= hi[0]; x++) {
        for (s32 y = lo[1]; y <= hi[1]; y++) {
            for (s32 z = lo[2]; z <= hi[2]; z++) {
                if (g->nument == g->capent) {
                    s32 capNext = g->capent, capTri = g->capent;
                    if (!grow(&g->entnext, &capNext, kFirstEntries)) {
                        return;
                    }
                    if (!grow(&g->enttri, &capTri, kFirstEntries)) {
                        return;
                    }
                    g->capent = capTri;
                }
                u32 h = klmGridHash(x, y, z);
                s32 e = g->nument++;
                g->enttri[e] = t;
                // The new entry goes to the front of its bucket's chain. Different cells can share
                // a bucket, which costs the search extra tests but no accuracy, since it measures
                // real distances.
                g->entnext[e] = g->head[h];
                g->head[h] = e;
            }
        }
    }
}

// Returns the triangle's place in the grid, or -1, and in dist the squared distance. On equal
// distances the first one found stays.
s32 klmGridNearest(const KlmGrid* g, const f32* point, s32 rings, f32* dist) {
    *dist = 0;
    s32 c[3];
    if (rings < 0 || g->head == nullptr || !cellOf3(point, g->cell, c)) {
        return -1;
    }
    s32 best = -1;
    f32 bestDist = 0;
    for (s32 r = 0; r <= rings; r++) {
        for (s32 dx = -r; dx <= r; dx++) {
            for (s32 dy = -r; dy <= r; dy++) {
                for (s32 dz = -r; dz <= r; dz++) {
                    // Only the surface of the cube of cells is visited: ring 0 is the point's own
                    // cell, ring 1 the 26 cells around it.
                    if (std::abs(dx) != r && std::abs(dy) != r && std::abs(dz) != r) {
                        continue; // inside the ring: visited already
                    }
                    u32 h = klmGridHash(c[0] + dx, c[1] + dy, c[2] + dz);
                    for (s32 e = g->head[h]; e >= 0; e = g->entnext[e]) {
                        const f32* v = &g->tri[9 * g->enttri[e]];
                        f32 d = klm_point_tri_dist(point, v, v + 3, v + 6);
                        if (best < 0 || d < bestDist) {
                            best = g->enttri[e];
                            bestDist = d;
                        }
                    }
                }
            }
        }
        // After ring r, whatever lies within r cells of the point has been seen, so a best hit
        // inside that reach cannot be beaten. With cell 64 and r = 1 the reach squared is 4096: a
        // best of 3000 stops the search, 5000 goes on.
        f32 reach = f32(r) * g->cell;
        if (best >= 0 && reach * reach >= bestDist) {
            break;
        }
    }
    if (best >= 0) {
        *dist = bestDist;
    }
    return best;
}

void klmGridFree(KlmGrid* g) {
    std::free(g->head);
    std::free(g->entnext);
    std::free(g->enttri);
    std::free(g->tri);
    std::free(g->room);
    // Zeroing makes a second free harmless and lets klmGridAdd and klmGridNearest see that there
    // is no grid.
    std::memset(g, 0, sizeof(*g));
}

s32 klmTriFades(const KlmPics* pics, const KlmTri* t) {
    if (!klmTexHasAlpha(pics, t->tex) && t->blend == 0) {
        return 0;
    }
    for (s32 k = 0; k < 3; k++) {
        // Corner alpha of 240 and above counts as solid: 0xF0 does not fade, 0xEF does. The
        // corners matter only when the picture has alpha or the triangle blends.
        if ((t->argb[k] >> 24) < 240) {
            return 1;
        }
    }
    return 0;
}

// Returns the area, half the length of the cross product: legs of 3 and 4 at a right angle give 12
// / 2 = 6. A triangle without area returns 0 and leaves n at zero, so callers test the result
// before using n.
f32 klm_tri_normal(const KlmTri* t, f32 n[3]) {
    f32 e1[3], e2[3];
    for (s32 a = 0; a < 3; a++) {
        e1[a] = t->pos[1][a] - t->pos[0][a];
        e2[a] = t->pos[2][a] - t->pos[0][a];
    }
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    f32 len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0 && std::isfinite(len)) {
        n[0] /= len;
        n[1] /= len;
        n[2] /= len;
    }
    return len * 0.5f;
}

// The closest point on a triangle by its Voronoi regions (corners, edges, face).
f32 klm_point_tri_dist(const f32* pf, const f32* af, const f32* bf, const f32* cf) {
    // The work is done in doubles, as the region tests subtract products of similar size. The
    // result is the squared distance.
    f64 p[3], a[3], b[3], c[3];
    for (s32 i = 0; i < 3; i++) {
        p[i] = pf[i];
        a[i] = af[i];
        b[i] = bf[i];
        c[i] = cf[i];
    }
    f64 ab[3], ac[3], ap[3], q[3];
    for (s32 i = 0; i < 3; i++) {
        ab[i] = b[i] - a[i];
        ac[i] = c[i] - a[i];
        ap[i] = p[i] - a[i];
    }
    auto at = [&](const f64* base, const f64* dir, f64 s) {
        for (s32 i = 0; i < 3; i++) {
            q[i] = base[i] + dir[i] * s;
        }
    };
    f64 d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0) {
        at(a, ab, 0);
    } else {
        f64 bp[3], cp[3];
        for (s32 i = 0; i < 3; i++) {
            bp[i] = p[i] - b[i];
            cp[i] = p[i] - c[i];
        }
        f64 d3 = dot3(ab, bp), d4 = dot3(ac, bp);
        f64 d5 = dot3(ab, cp), d6 = dot3(ac, cp);
        // va, vb and vc are the unscaled weights of the corners a, b and c; a weight of 0 or less
        // puts the point beyond the opposite edge.
        f64 vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) {
            at(b, ab, 0);
        } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
            // The fraction along the edge: with a = (0,0,0), b = (4,0,0), c = (0,4,0) and p =
            // (1,-2,0), d1 = 4 and d3 = -12 give 4 / 16 = 0.25, the closest point (1,0,0) and the
            // result 4.
            at(a, ab, d1 / (d1 - d3));
        } else if (d6 >= 0 && d5 <= d6) {
            at(c, ab, 0);
        } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
            at(a, ac, d2 / (d2 - d6));
        } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            f64 bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
            at(b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        } else {
            f64 denom = va + vb + vc;
            if (denom == 0) {
                at(a, ab, 0); // degenerate: a line or a point, the corners above caught most
            } else {
                f64 v = vb / denom, w = vc / denom;
                for (s32 i = 0; i < 3; i++) {
                    q[i] = a[i] + ab[i] * v + ac[i] * w;
                }
            }
        }
    }
    f64 d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return f32(dot3(d, d));
}
