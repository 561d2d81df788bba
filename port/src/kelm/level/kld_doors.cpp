// Door gap closing on the HD level's triangles after the stage's doors are placed.
#include "kelm/level/kld_doors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Closes the gaps between placed doors and the HD triangles around them, first by moving vertices
// and then by adding quads. kldCloseDoorGaps makes a doorbox of each usable door, gathers the
// triangles near it, and works through passes that depend on their order: vertices inside boxes
// are marked, the open side faces are probed on the unmoved triangles, nearby vertices are pulled
// to those faces, and edges that now lie there are joined to the door's centre plane. Near lists
// and marks are indexed by the original triangles; new ones go behind them. The array may be
// reallocated on the way.
constexpr f32 kSlabMargin = 10;

f32 dot(const f32* a, const f32* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(const f32* a, const f32* b, f32* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

f32 len(const f32* a) {
    return std::sqrt(dot(a, a));
}

bool finite3(const f32* a) {
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// The third axis besides a and b.
s32 other(s32 a, s32 b) {
    return 3 - a - b;
}

bool makeBox(const KldDoorIn& d, doorbox* b) {
    const f32* fields[] = {d.pos, d.up, d.look, d.lo, d.hi, d.slide};
    for (const f32* f : fields) {
        if (!finite3(f)) {
            return false; // outside data: treated like a degenerate frame
        }
    }
    f32 side[3];
    cross(d.up, d.look, side);
    f32 ls = len(side), lu = len(d.up), ll = len(d.look);
    // The comparisons are negated so that a NaN length is refused as well as a tiny one.
    if (!(ls >= 1e-6f) || !(lu >= 1e-6f) || !(ll >= 1e-6f)) {
        return false;
    }
    std::memset(b, 0, sizeof(*b));
    for (s32 a = 0; a < 3; a++) {
        b->axis[0][a] = side[a] / ls;
        b->axis[1][a] = d.up[a] / lu;
        b->axis[2][a] = d.look[a] / ll;
    }
    for (s32 a = 0; a < 3; a++) {
        b->mid[a] = d.pos[a];
    }
    for (s32 i = 0; i < 3; i++) {
        // pos need not be the centre: with lo = -20 and hi = 100 the middle moves 40 along this
        // axis, half is 60 and reach is 7.2. The cap of 12 takes hold from a width of 200.
        f32 c = (d.lo[i] + d.hi[i]) / 2;
        for (s32 a = 0; a < 3; a++) {
            b->mid[a] += c * b->axis[i][a];
        }
        b->half[i] = (d.hi[i] - d.lo[i]) / 2;
        b->reach[i] = std::fmin(12.0f, 0.06f * (d.hi[i] - d.lo[i]));
        f32 y = b->axis[i][1];
        // foot is the side, -1 or 1, of the axis that points towards negative y, or 0 when the
        // axis lies too flat; slide is likewise the side the door slides towards.
        b->foot[i] = s8(y < -0.7f ? 1 : y > 0.7f ? -1 : 0);
        f32 s = dot(d.slide, b->axis[i]);
        b->slide[i] = s8(s > 0.01f ? 1 : s < -0.01f ? -1 : 0);
    }
    // The sphere must hold each vertex step 6 may pull, or its triangle could miss the near list.
    // Such a vertex is at most 10 beyond the box on the thin axis and 12 on the others, about 19.7
    // together, under the 22 added here.
    b->radius = len(b->half) + kSlabMargin + 12;
    b->thin = 0;
    for (s32 i = 1; i < 3; i++) {
        if (b->half[i] < b->half[b->thin]) {
            b->thin = i;
        }
    }
    return true;
}

// Whether a line through p along dir meets the triangle within `limit` of p.
bool lineHits(const KlmTri* t, const f32* p, const f32* dir, f32 limit) {
    f32 e1[3], e2[3], s[3], q[3], h[3];
    for (s32 a = 0; a < 3; a++) {
        e1[a] = t->pos[1][a] - t->pos[0][a];
        e2[a] = t->pos[2][a] - t->pos[0][a];
        s[a] = p[a] - t->pos[0][a];
    }
    cross(dir, e2, h);
    f32 det = dot(e1, h);
    // A line nearly parallel to the triangle, or a triangle without area, counts as a miss. Either
    // facing can hit, since the sign of det is not tested.
    if (!(std::fabs(det) >= 1e-6f)) {
        return false;
    }
    f32 u = dot(s, h) / det;
    if (u < 0 || u > 1) {
        return false;
    }
    cross(s, e1, q);
    f32 v = dot(dir, q) / det;
    if (v < 0 || u + v > 1) {
        return false;
    }
    f32 dist = dot(e2, q) / det;
    return std::fabs(dist) <= limit;
}

u32 lerpArgb(u32 a, u32 b, f32 t) {
    u32 out = 0;
    for (s32 sh = 0; sh < 32; sh += 8) {
        f32 ca = f32((a >> sh) & 0xFF), cb = f32((b >> sh) & 0xFF);
        f32 c = std::round(ca + (cb - ca) * t);
        out |= u32(c < 0 ? 0 : c > 255 ? 255 : c) << sh;
    }
    return out;
}

// Whether an existing triangle already covers point c (its normal aligned with r).
bool covers(const KlmTri* t, const f32* c, const f32* r) {
    f32 n[3];
    // 0.9 allows about 26 degrees between the normals, and facing doesn't matter. A triangle
    // without area covers nothing.
    if (!(triNormal(t, n) > 0) || std::fabs(dot(n, r)) < 0.9f) {
        return false;
    }
    for (s32 a = 0; a < 3; a++) {
        f32 lo = std::fmin(t->pos[0][a], std::fmin(t->pos[1][a], t->pos[2][a])) - 0.5f;
        f32 hi = std::fmax(t->pos[0][a], std::fmax(t->pos[1][a], t->pos[2][a])) + 0.5f;
        if (c[a] < lo || c[a] > hi) {
            return false;
        }
    }
    f32 d[3] = {c[0] - t->pos[0][0], c[1] - t->pos[0][1], c[2] - t->pos[0][2]};
    if (std::fabs(dot(n, d)) > 0.5f) {
        return false;
    }
    // The normal comes from the same winding, so an inner point lies on its positive side for the
    // three edges; a point on an edge counts as covered.
    for (s32 k = 0; k < 3; k++) {
        const f32* p = t->pos[k];
        const f32* q = t->pos[(k + 1) % 3];
        f32 e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        f32 w[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
        f32 x[3];
        cross(e, w, x);
        if (dot(x, n) < 0) {
            return false;
        }
    }
    return true;
}

bool growTris(KlmTri** tris, s32* cap, s32 need) {
    if (need <= *cap) {
        return true;
    }
    // Capacity doubles, in 64 bits so that it can't overflow before the test below: 100 with a
    // need of 450 goes to 800. On failure array and capacity stay as they were.
    s64 want = *cap > 0 ? s64(*cap) * 2 : 65536;
    while (want < need) {
        want *= 2;
    }
    if (want > 0x7FFFFFFF || u64(want) > SIZE_MAX / sizeof(KlmTri)) {
        return false;
    }
    KlmTri* p = static_cast<KlmTri*>(std::realloc(*tris, size_t(want) * sizeof(KlmTri)));
    if (p == nullptr) {
        return false;
    }
    *tris = p;
    *cap = s32(want);
    return true;
}

} // namespace

// Returns the length of the edge cross product, twice the area, so callers see 0 for a triangle
// without area; n is then left unnormalised.
f32 triNormal(const KlmTri* t, f32* n) {
    f32 e1[3], e2[3];
    for (s32 a = 0; a < 3; a++) {
        e1[a] = t->pos[1][a] - t->pos[0][a];
        e2[a] = t->pos[2][a] - t->pos[0][a];
    }
    cross(e1, e2, n);
    f32 l = len(n);
    if (l > 0) {
        n[0] /= l;
        n[1] /= l;
        n[2] /= l;
    }
    return l;
}

s32 doorBoxAt(const doorbox* box, const f32* p, f32* at) {
    f32 d[3] = {p[0] - box->mid[0], p[1] - box->mid[1], p[2] - box->mid[2]};
    for (s32 i = 0; i < 3; i++) {
        at[i] = dot(box->axis[i], d);
    }
    // The thin axis alone is tested, with 10 units allowed on both sides of the panel; callers
    // compare the other two coordinates themselves. at is filled even when the answer is 0.
    return std::fabs(at[box->thin]) <= box->half[box->thin] + kSlabMargin;
}

// Returns the number of vertices moved, and in *fillersOut the quads added, two triangles apiece.
// Running out of memory before the first change returns 0 with the triangles untouched; later on,
// finished work is kept. *tris goes through realloc, so it must be a malloc block and the caller
// has to use the new pointer.
s32 kldCloseDoorGaps(KlmTri** tris, s32* num, s32* cap, const KldDoorIn* doors, s32 ndoors, s32* fillersOut) {
    if (fillersOut != nullptr) {
        *fillersOut = 0;
    }
    const s32 n0 = *num;
    if (ndoors <= 0 || n0 <= 0 || doors == nullptr) {
        return 0;
    }
    // 1. Boxes.
    doorbox* boxes = static_cast<doorbox*>(std::malloc(sizeof(doorbox) * size_t(ndoors)));
    if (boxes == nullptr) {
        return 0;
    }
    s32 nbox = 0;
    for (s32 i = 0; i < ndoors; i++) {
        // A refused door leaves its slot to the next one, so boxes has no holes but its numbers
        // may no longer match doors.
        if (makeBox(doors[i], &boxes[nbox])) {
            nbox++;
        }
    }
    // 2. Triangle bounds, 3. near lists, 4. the marks array.
    f32* bounds = nbox > 0 ? static_cast<f32*>(std::malloc(sizeof(f32) * 6 * size_t(n0))) : nullptr;
    // One byte per triangle corner: 0 is free, 1 lies inside a box, 2 was already moved.
    u8* marks = nbox > 0 ? static_cast<u8*>(std::calloc(size_t(n0) * 3, 1)) : nullptr;
    s32* nearList = nullptr;
    s32 nnear = 0, capNear = 0;
    bool ok = bounds != nullptr && marks != nullptr;
    if (ok) {
        for (s32 t = 0; t < n0; t++) {
            const KlmTri* tr = &(*tris)[t];
            for (s32 a = 0; a < 3; a++) {
                bounds[6 * t + a] = std::fmin(tr->pos[0][a], std::fmin(tr->pos[1][a], tr->pos[2][a]));
                bounds[6 * t + 3 + a] = std::fmax(tr->pos[0][a], std::fmax(tr->pos[1][a], tr->pos[2][a]));
            }
        }
    }
    // The triangles by their lowest x: a box's near ones lie in one window of that order, as
    // none is wider than the widest. Those with bounds that are not finite are tried by every
    // box. Without the memory every box tries every triangle.
    s32* byX = ok ? static_cast<s32*>(std::malloc(sizeof(s32) * size_t(n0 > 0 ? n0 : 1))) : nullptr;
    s32* tryList = ok ? static_cast<s32*>(std::malloc(sizeof(s32) * size_t(n0 > 0 ? n0 : 1))) : nullptr;
    s32 nx = 0, nodd = 0;
    f32 widest = 0;
    if (byX != nullptr && tryList != nullptr) {
        for (s32 t = 0; t < n0; t++) {
            bool finite = true;
            for (s32 a = 0; a < 6; a++) {
                finite = finite && std::isfinite(bounds[6 * t + a]);
            }
            if (finite) {
                byX[nx++] = t;
                widest = std::fmax(widest, bounds[6 * t + 3] - bounds[6 * t]);
            } else {
                byX[n0 - 1 - nodd++] = t; // from the end, out of the sort's way
            }
        }
        std::sort(byX, byX + nx, [&](s32 a, s32 b) { return bounds[6 * a] < bounds[6 * b]; });
    }
    for (s32 b = 0; b < nbox && ok; b++) {
        doorbox* box = &boxes[b];
        box->first = nnear;
        const f32 m = box->mid[0], r = box->radius;
        s32 ntry = n0;
        const s32* tryAt = nullptr; // null: every triangle in order
        if (byX != nullptr && tryList != nullptr && std::isfinite(m) && std::isfinite(r) &&
            std::isfinite(widest)) {
            const f32 slack = 1.0f + 1e-3f * (std::fabs(m) + r + widest);
            // A triangle may begin up to widest before the sphere and still reach into it. With m
            // = 1000, r = 100 and widest = 50 the slack is 2.15, and lowest x runs from 847.85 to
            // 1102.15. The slack covers rounding; the distance test below makes the real choice.
            const f32 from = m - r - widest - slack, to = m + r + slack;
            const s32* lo =
                std::lower_bound(byX, byX + nx, from, [&](s32 t, f32 v) { return bounds[6 * t] < v; });
            ntry = 0;
            for (const s32* it = lo; it < byX + nx && bounds[6 * *it] <= to; it++) {
                tryList[ntry++] = *it;
            }
            for (s32 k = 0; k < nodd; k++) {
                tryList[ntry++] = byX[n0 - 1 - k];
            }
            std::sort(tryList, tryList + ntry); // the near list keeps triangle order
            tryAt = tryList;
        }
        for (s32 k = 0; k < ntry && ok; k++) {
            const s32 t = tryAt != nullptr ? tryAt[k] : k;
            f32 d2 = 0;
            for (s32 a = 0; a < 3; a++) {
                f32 lo = bounds[6 * t + a], hi = bounds[6 * t + 3 + a], mm = box->mid[a];
                // Distance from the box centre to the triangle's bounds, 0 on an axis where the
                // centre lies between them: bounds of 10 and 20 with a centre at 4 give 6.
                f32 d = mm < lo ? lo - mm : mm > hi ? mm - hi : 0;
                d2 += d * d;
            }
            if (!(d2 <= box->radius * box->radius)) {
                continue;
            }
            if (nnear == capNear) {
                s64 want = capNear > 0 ? s64(capNear) * 2 : 4096;
                s32* p = want <= 0x7FFFFFFF
                             ? static_cast<s32*>(std::realloc(nearList, size_t(want) * sizeof(s32)))
                             : nullptr;
                if (p == nullptr) {
                    ok = false;
                    break;
                }
                nearList = p;
                capNear = s32(want);
            }
            nearList[nnear++] = t;
        }
        box->numnear = nnear - box->first;
    }
    std::free(byX);
    std::free(tryList);
    std::free(bounds);
    if (!ok || nbox == 0) {
        std::free(nearList);
        std::free(marks);
        std::free(boxes);
        return 0;
    }

    // 4. Vertices inside a door's box are never moved.
    for (s32 b = 0; b < nbox; b++) {
        const doorbox* box = &boxes[b];
        for (s32 k = 0; k < box->numnear; k++) {
            s32 t = nearList[box->first + k];
            for (s32 v = 0; v < 3; v++) {
                f32 at[3];
                if (!doorBoxAt(box, (*tris)[t].pos[v], at)) {
                    continue;
                }
                bool inside = true;
                for (s32 i = 0; i < 3; i++) {
                    if (i != box->thin && std::fabs(at[i]) > box->half[i]) {
                        inside = false;
                    }
                }
                if (inside) {
                    marks[3 * t + v] = 1;
                }
            }
        }
    }

    // 5. Open sides, by three probes across each side face.
    for (s32 b = 0; b < nbox; b++) {
        doorbox* box = &boxes[b];
        const s32 th = box->thin;
        for (s32 i = 0; i < 3; i++) {
            if (i == th) {
                continue;
            }
            const s32 j = other(th, i);
            for (s32 si = 0; si < 2; si++) {
                const s32 s = si == 0 ? -1 : 1;
                // Index 0 is the negative side, 1 the positive. A side left at 0 is never pulled
                // to.
                box->open[i][si] = 0;
                if (box->slide[i] == s) {
                    continue; // the panel moves into the wall there
                }
                f32 c[3];
                for (s32 a = 0; a < 3; a++) {
                    // Probes start half a unit outside the face and run through the door's
                    // thickness, at -0.7, 0 and 0.7 of the other half extent. One probe that meets
                    // no triangle makes the side open.
                    c[a] = box->mid[a] + f32(s) * (box->half[i] + 0.5f) * box->axis[i][a];
                }
                bool open = false;
                for (s32 kk = -1; kk <= 1 && !open; kk++) {
                    f32 p[3];
                    for (s32 a = 0; a < 3; a++) {
                        p[a] = c[a] + f32(kk) * 0.7f * box->half[j] * box->axis[j][a];
                    }
                    bool found = false;
                    for (s32 k = 0; k < box->numnear && !found; k++) {
                        found = lineHits(&(*tris)[nearList[box->first + k]], p, box->axis[th],
                                         box->half[th] + kSlabMargin);
                    }
                    open = !found;
                }
                box->open[i][si] = open ? 1 : 0;
            }
        }
    }

    // 6. Pull vertices just outside a box onto its open faces.
    s32 moved = 0;
    for (s32 b = 0; b < nbox; b++) {
        const doorbox* box = &boxes[b];
        const s32 th = box->thin;
        for (s32 k = 0; k < box->numnear; k++) {
            s32 t = nearList[box->first + k];
            KlmTri* tr = &(*tris)[t];
            for (s32 v = 0; v < 3; v++) {
                // A corner moves once at most: the first door in list order that pulls it keeps
                // it.
                if (marks[3 * t + v] != 0) {
                    continue;
                }
                f32 at[3];
                if (!doorBoxAt(box, tr->pos[v], at)) {
                    continue;
                }
                bool within = true;
                for (s32 i = 0; i < 3; i++) {
                    if (i != th && !(std::fabs(at[i]) - box->half[i] <= box->reach[i])) {
                        within = false;
                    }
                }
                if (!within) {
                    continue;
                }
                f32 off[3] = {0, 0, 0};
                bool any = false;
                for (s32 i = 0; i < 3; i++) {
                    // Axes on which the corner is already between the faces add nothing; a corner
                    // beyond two open faces moves on both, to the box edge.
                    if (i == th || !(std::fabs(at[i]) > box->half[i])) {
                        continue;
                    }
                    s32 s = at[i] < 0 ? -1 : 1;
                    if (box->foot[i] == s || !box->open[i][s > 0 ? 1 : 0]) {
                        continue;
                    }
                    f32 dd = f32(s) * box->half[i] - at[i];
                    for (s32 a = 0; a < 3; a++) {
                        off[a] += dd * box->axis[i][a];
                    }
                    any = true;
                }
                if (!any) {
                    continue;
                }
                // Keep the texture where it was: the uv the triangle's plane map gives the new spot.
                f32 e1[3], e2[3];
                for (s32 a = 0; a < 3; a++) {
                    e1[a] = tr->pos[1][a] - tr->pos[0][a];
                    e2[a] = tr->pos[2][a] - tr->pos[0][a];
                }
                // Solves off = alpha * e1 + beta * e2 from the dot products, as far as off lies in
                // the plane. A move of half of e1 shifts uv by half the difference between corners
                // 1 and 0. A sliver, whose det is tiny against its edges, keeps its uv but still
                // moves.
                f32 a11 = dot(e1, e1), a12 = dot(e1, e2), a22 = dot(e2, e2);
                f32 det = a11 * a22 - a12 * a12;
                if (det > 1e-6f * a11 * a22) {
                    f32 b1 = dot(off, e1), b2 = dot(off, e2);
                    f32 alpha = (b1 * a22 - b2 * a12) / det;
                    f32 beta = (a11 * b2 - a12 * b1) / det;
                    for (s32 c = 0; c < 2; c++) {
                        tr->uv[v][c] +=
                            alpha * (tr->uv[1][c] - tr->uv[0][c]) + beta * (tr->uv[2][c] - tr->uv[0][c]);
                    }
                }
                for (s32 a = 0; a < 3; a++) {
                    tr->pos[v][a] += off[a];
                }
                marks[3 * t + v] = 2;
                moved++;
            }
        }
    }

    // 7. Reveals from wall and floor edges beside the door to its centre plane.
    s32 reveals = 0;
    bool stop = false;
    for (s32 b = 0; b < nbox && !stop; b++) {
        const doorbox* box = &boxes[b];
        const s32 th = box->thin;
        for (s32 k = 0; k < box->numnear && !stop; k++) {
            // A copy, because growTris may move the array while this triangle's edges are still in
            // use.
            const KlmTri src = (*tris)[nearList[box->first + k]];
            f32 n[3];
            if (!(triNormal(&src, n) > 0)) {
                continue;
            }
            const bool wall = std::fabs(dot(n, box->axis[th])) >= 0.9f;
            for (s32 h = 1; h <= 3 && !stop; h++) {
                const s32 ia = h - 1, ib = h % 3;
                f32 atA[3], atB[3];
                if (!doorBoxAt(box, src.pos[ia], atA) || !doorBoxAt(box, src.pos[ib], atB)) {
                    continue;
                }
                const f32 sideT = atA[th] < 0 ? -1.0f : 1.0f;
                // Both ends must be on the same side of the panel and at least 0.25 clear of it,
                // so an edge that crosses the centre plane is passed over.
                if (!(std::fabs(atA[th]) - box->half[th] >= 0.25f) ||
                    !(sideT * atB[th] - box->half[th] >= 0.25f)) {
                    continue;
                }
                for (s32 a = 0; a < 3 && !stop; a++) {
                    if (a == th) {
                        continue;
                    }
                    const s32 j = other(th, a);
                    const f32 dj = atB[j] - atA[j];
                    if (!(std::fabs(dj) >= 0.5f)) {
                        continue;
                    }
                    const s32 s = atA[a] < 0 ? -1 : 1;
                    const f32 face = f32(s) * box->half[a];
                    // Wall edges must lie on the face to within 0.05, which is where step 6 puts
                    // the corners it pulls, so that step has to be finished first.
                    if (wall) {
                        // The side the door slides toward is never open.
                        if (box->foot[a] == s || box->slide[a] == s || std::fabs(atA[a] - face) > 0.05f ||
                            std::fabs(atB[a] - face) > 0.05f) {
                            continue;
                        }
                    } else {
                        // Floor edges are taken at the foot alone: the triangle has to face along
                        // that axis, the edge has to run along the panel, and both ends must sit
                        // within reach of the foot's height.
                        if (box->foot[a] != s || std::fabs(dot(n, box->axis[a])) < 0.9f ||
                            std::fabs(atB[th] - atA[th]) > 0.5f ||
                            std::fabs(std::fabs(atA[a]) - box->half[a]) > box->reach[a] ||
                            std::fabs(std::fabs(atB[a]) - box->half[a]) > box->reach[a]) {
                            continue;
                        }
                    }
                    // Cuts the edge to the box's width: ends at -80 and 40 with half 50 give t0 =
                    // 0.25, while tHi of 1.08 is held to 1. dj may be negative, hence the min and
                    // max.
                    f32 tLo = (-box->half[j] - atA[j]) / dj, tHi = (box->half[j] - atA[j]) / dj;
                    f32 t0 = std::fmax(0.0f, std::fmin(tLo, tHi)), t1 = std::fmin(1.0f, std::fmax(tLo, tHi));
                    if (!(t1 > t0) || !(std::fabs(dj) * (t1 - t0) >= 0.5f)) {
                        continue;
                    }
                    // Corners: the edge at t0 and t1, then their projections onto the centre plane.
                    f32 q[4][3], quv[4][2];
                    u32 qc[4];
                    const f32 ts[2] = {t0, t1};
                    for (s32 e = 0; e < 2; e++) {
                        f32 tt = ts[e];
                        f32 depth = atA[th] + (atB[th] - atA[th]) * tt;
                        for (s32 c = 0; c < 3; c++) {
                            q[e][c] = src.pos[ia][c] + (src.pos[ib][c] - src.pos[ia][c]) * tt;
                            // Corner 3 - e faces corner e, which makes 0, 1, 2, 3 run round the
                            // quad. The projected corners reuse the edge's uv and colour, so the
                            // edge of the picture is drawn out through the depth.
                            q[3 - e][c] = q[e][c] - depth * box->axis[th][c];
                        }
                        for (s32 c = 0; c < 2; c++) {
                            quv[e][c] = src.uv[ia][c] + (src.uv[ib][c] - src.uv[ia][c]) * tt;
                            quv[3 - e][c] = quv[e][c];
                        }
                        qc[e] = qc[3 - e] = lerpArgb(src.argb[ia], src.argb[ib], tt);
                    }
                    f32 centre[3];
                    for (s32 c = 0; c < 3; c++) {
                        centre[c] = (q[0][c] + q[1][c] + q[2][c] + q[3][c]) / 4;
                    }
                    // covers compares normals, and a wall's reveal stands across the wall, facing
                    // along axis a, while a floor's keeps the floor's own normal.
                    const f32* ref = wall ? box->axis[a] : n;
                    bool covered = false;
                    for (s32 m = 0; m < box->numnear && !covered; m++) {
                        covered = covers(&(*tris)[nearList[box->first + m]], centre, ref);
                    }
                    // Added triangles are in no near list, so they are searched here; without
                    // this, two triangles sharing an edge could both get a reveal.
                    for (s32 m = n0; m < *num && !covered; m++) {
                        covered = covers(&(*tris)[m], centre, ref);
                    }
                    if (covered) {
                        continue;
                    }
                    if (!growTris(tris, cap, *num + 2)) {
                        stop = true; // keep what was done so far
                        break;
                    }
                    // Quad q0 q1 q2 q3 as (0, 1, 2) and (0, 2, 3), or the other winding.
                    KlmTri out[2];
                    const s32 order[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 2, 1}, {0, 3, 2}}};
                    f32 e1[3], e2[3], qn[3];
                    for (s32 c = 0; c < 3; c++) {
                        e1[c] = q[1][c] - q[0][c];
                        e2[c] = q[2][c] - q[0][c];
                    }
                    cross(e1, e2, qn);
                    // A wall's reveal has to face the door opening, so a normal pointing out past
                    // side s is turned round; a floor's follows the source triangle.
                    bool flip = wall ? dot(qn, box->axis[a]) * f32(s) > 0 : dot(qn, n) < 0;
                    for (s32 o = 0; o < 2; o++) {
                        // Starting from src hands on the fields that are not set below.
                        out[o] = src;
                        for (s32 v = 0; v < 3; v++) {
                            s32 src4 = order[flip ? 1 : 0][o][v];
                            std::memcpy(out[o].pos[v], q[src4], sizeof(q[0]));
                            std::memcpy(out[o].uv[v], quv[src4], sizeof(quv[0]));
                            out[o].argb[v] = qc[src4];
                        }
                    }
                    (*tris)[(*num)++] = out[0];
                    (*tris)[(*num)++] = out[1];
                    reveals++;
                }
            }
        }
    }

    std::free(nearList);
    std::free(marks);
    std::free(boxes);
    if (fillersOut != nullptr) {
        *fillersOut = reveals;
    }
    return moved;
}
