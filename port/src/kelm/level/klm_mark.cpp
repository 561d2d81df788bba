// Material marks of HD triangles: backed faces, z-fighting pairs, decals and clamped cut-outs.
#include "kelm/level/klm_tri.h"

#include <cmath>
#include <cstdlib>

namespace {

struct Shape {
    f32 n[3];
    f32 area;
};

Shape computeShape(const KlmTri* t) {
    Shape s;
    s.area = klm_tri_normal(t, s.n);
    return s;
}

// The shapes of the triangles a mark pass walks, computed once: every triangle is met as a
// neighbour many times. Positions do not change during a pass.
const KlmTri* s_shapeBase = nullptr;
const Shape* s_shapes = nullptr;
s32 s_shapeCount = 0;

Shape shapeOf(const KlmTri* t) {
    if (s_shapes != nullptr && t >= s_shapeBase && t < s_shapeBase + s_shapeCount) {
        return s_shapes[t - s_shapeBase];
    }
    return computeShape(t);
}

// Holds the shape cache for one pass; without memory the shapes are computed as met.
struct ShapeCache {
    Shape* shapes = nullptr;
    ShapeCache(const KlmTri* tris, s32 num) {
        if (num > 0) {
            shapes = static_cast<Shape*>(std::malloc(size_t(num) * sizeof(Shape)));
        }
        if (shapes != nullptr) {
            for (s32 i = 0; i < num; i++) {
                shapes[i] = computeShape(&tris[i]);
            }
            s_shapeBase = tris;
            s_shapes = shapes;
            s_shapeCount = num;
        }
    }
    ~ShapeCache() {
        if (shapes != nullptr) {
            s_shapes = nullptr;
            s_shapeBase = nullptr;
            s_shapeCount = 0;
            std::free(shapes);
        }
    }
    ShapeCache(const ShapeCache&) = delete;
    ShapeCache& operator=(const ShapeCache&) = delete;
};

f32 dotN(const Shape& a, const Shape& b) {
    return a.n[0] * b.n[0] + a.n[1] * b.n[1] + a.n[2] * b.n[2];
}

void centroid(const KlmTri* t, f32 c[3]) {
    for (s32 a = 0; a < 3; a++) {
        c[a] = (t->pos[0][a] + t->pos[1][a] + t->pos[2][a]) / 3.0f;
    }
}

// The four sample points: each corner 10% of the way to the centroid, then the centroid.
void samplePoints(const KlmTri* t, f32 pts[4][3]) {
    f32 c[3];
    centroid(t, c);
    for (s32 k = 0; k < 3; k++) {
        for (s32 a = 0; a < 3; a++) {
            pts[k][a] = t->pos[k][a] + (c[a] - t->pos[k][a]) * 0.1f;
        }
    }
    for (s32 a = 0; a < 3; a++) {
        pts[3][a] = c[a];
    }
}

// The bucket chain of a point's own cell, or -1.
s32 bucketOf(const KlmGrid* g, const f32* p) {
    if (g->head == nullptr) {
        return -1;
    }
    s32 c[3];
    for (s32 a = 0; a < 3; a++) {
        f64 v = std::floor(f64(p[a] / g->cell));
        if (!std::isfinite(v) || v > 1073741824.0 || v < -1073741824.0) {
            return -1;
        }
        c[a] = s32(v);
    }
    return g->head[klmGridHash(c[0], c[1], c[2])];
}

// The triangle index an entry stands for, or -1 when it is not one of ours.
s32 entryTri(const KlmGrid* g, s32 e, s32 num) {
    s32 t = g->room[g->enttri[e]];
    return t >= 0 && t < num ? t : -1;
}

f32 pointDist(const f32* p, const KlmTri* t) {
    return klm_point_tri_dist(p, t->pos[0], t->pos[1], t->pos[2]);
}

// Whether every corner of t lies within one unit of o's plane (o of unit normal n).
bool cornersOnPlane(const KlmTri* t, const KlmTri* o, const Shape& so) {
    for (s32 k = 0; k < 3; k++) {
        f32 d = 0;
        for (s32 a = 0; a < 3; a++) {
            d += (t->pos[k][a] - o->pos[0][a]) * so.n[a];
        }
        if (!(std::fabs(d) <= 1.0f)) {
            return false;
        }
    }
    return true;
}

f32 meanColour(const KlmTri* t) {
    f32 sum = 0;
    for (s32 k = 0; k < 3; k++) {
        sum += f32((t->argb[k] >> 16) & 0xFF) + f32((t->argb[k] >> 8) & 0xFF) + f32(t->argb[k] & 0xFF);
    }
    return sum / 9.0f;
}

// Whether o is another surface that point p of triangle t lies on, for the decal rules.
bool onSurface(const KlmTri* t, const Shape& st, const KlmTri* o, const f32* p) {
    if (o->tex == t->tex && std::fabs(meanColour(o) - meanColour(t)) <= 48.0f) {
        return false; // the same surface painted alike
    }
    Shape so = shapeOf(o);
    if (!(so.area > 0)) {
        return false;
    }
    f32 d = dotN(st, so);
    bool parallel = d >= 0.999f;
    bool opposite = d <= -0.999f && !(klmTriCulled(t) && klmTriCulled(o));
    if (!parallel && !opposite) {
        return false;
    }
    return cornersOnPlane(t, o, so) && pointDist(p, o) <= 1.0f;
}

} // namespace

s32 klmMarkBacked(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics) {
    s32 flagged = 0;
    const ShapeCache cache(tris, num);
    for (s32 i = 0; i < num; i++) {
        KlmTri* t = &tris[i];
        Shape st = shapeOf(t);
        if (klmTexIsXlu(pics, t->tex) || !(st.area > 0)) {
            continue;
        }
        s32 cutout = klmTexHasAlpha(pics, t->tex);
        f32 pts[4][3];
        samplePoints(t, pts);
        bool all = true;
        for (s32 s = 0; s < 4 && all; s++) {
            bool covered = false;
            for (s32 e = bucketOf(grid, pts[s]); e >= 0 && !covered; e = grid->entnext[e]) {
                s32 oi = entryTri(grid, e, num);
                if (oi < 0 || oi == i) {
                    continue;
                }
                const KlmTri* o = &tris[oi];
                if (klmTexIsXlu(pics, o->tex) || klmTexHasAlpha(pics, o->tex) != cutout) {
                    continue;
                }
                Shape so = shapeOf(o);
                covered = so.area > 0 && dotN(st, so) <= -0.999f && pointDist(pts[s], o) <= 1.0f;
            }
            all = covered;
        }
        if (all) {
            t->backed = 1;
            flagged++;
        }
    }
    return flagged;
}

s32 klmMarkFights(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics) {
    s32 flagged = 0;
    const ShapeCache cache(tris, num);
    for (s32 i = 0; i < num; i++) {
        KlmTri* t = &tris[i];
        Shape st = shapeOf(t);
        if (t->backed || klmTexIsXlu(pics, t->tex) || !(st.area > 0)) {
            continue;
        }
        f32 pts[4][3];
        samplePoints(t, pts);
        bool found = false;
        for (s32 s = 0; s < 4 && !found; s++) {
            for (s32 e = bucketOf(grid, pts[s]); e >= 0 && !found; e = grid->entnext[e]) {
                s32 oi = entryTri(grid, e, num);
                if (oi < 0 || oi == i || klmTexIsXlu(pics, tris[oi].tex)) {
                    continue;
                }
                const KlmTri* o = &tris[oi];
                Shape so = shapeOf(o);
                found = so.area > 0 && dotN(st, so) <= -0.999f && cornersOnPlane(t, o, so) &&
                        pointDist(pts[s], o) <= 1.0f;
            }
        }
        if (found) {
            t->fights = 1;
            flagged++;
        }
    }
    return flagged;
}

s32 klm_decal_on_other(const KlmTri* tris, const KlmGrid* grid, s32 i, s32 n, const f32* point) {
    if (i < 0 || i >= n) {
        return 0;
    }
    const KlmTri* t = &tris[i];
    Shape st = shapeOf(t);
    for (s32 e = bucketOf(grid, point); e >= 0; e = grid->entnext[e]) {
        s32 oi = entryTri(grid, e, n);
        if (oi >= 0 && oi != i && onSurface(t, st, &tris[oi], point)) {
            return 1;
        }
    }
    return 0;
}

s32 klmMarkDecals(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics) {
    if (num <= 0) {
        return 0;
    }
    const ShapeCache cache(tris, num);
    // Without the on-other array the rules that need it are skipped.
    u8* onOther = static_cast<u8*>(std::calloc(size_t(num), 1));
    if (onOther != nullptr) {
        for (s32 i = 0; i < num; i++) {
            const KlmTri* t = &tris[i];
            Shape st = shapeOf(t);
            if (!(st.area > 0)) {
                continue;
            }
            f32 c[3];
            centroid(t, c);
            f32 pts[7][3];
            for (s32 a = 0; a < 3; a++) {
                pts[0][a] = c[a];
            }
            for (s32 k = 0; k < 3; k++) {
                for (s32 a = 0; a < 3; a++) {
                    f32 corner = t->pos[k][a];
                    f32 mid = (t->pos[k][a] + t->pos[(k + 1) % 3][a]) * 0.5f;
                    pts[1 + 2 * k][a] = corner + (c[a] - corner) * 0.1f;
                    pts[2 + 2 * k][a] = mid + (c[a] - mid) * 0.1f;
                }
            }
            bool all = true;
            for (s32 s = 0; s < 7 && all; s++) {
                all = klm_decal_on_other(tris, grid, i, num, pts[s]) != 0;
            }
            onOther[i] = all ? 1 : 0;
        }
    }
    s32 flagged = 0;
    for (s32 i = 0; i < num; i++) {
        KlmTri* t = &tris[i];
        Shape st = shapeOf(t);
        if (!(st.area > 0)) {
            continue;
        }
        f32 c[3];
        centroid(t, c);
        s32 ti = klmTexHasAlpha(pics, t->tex);
        for (s32 e = bucketOf(grid, c); e >= 0 && !t->decal; e = grid->entnext[e]) {
            s32 oi = entryTri(grid, e, num);
            if (oi < 0 || oi == i || !onSurface(t, st, &tris[oi], c)) {
                continue;
            }
            const KlmTri* o = &tris[oi];
            f32 oArea = shapeOf(o).area;
            s32 to = klmTexHasAlpha(pics, o->tex);
            bool iOn = onOther != nullptr && onOther[i];
            bool oOn = onOther != nullptr && onOther[oi];
            // The first rule whose difference applies decides, so a pair gets one decal.
            bool decal;
            if (iOn != oOn) {
                decal = iOn;
            } else if (ti != to) {
                decal = ti != 0;
            } else if (iOn) {
                decal = oi < i;
            } else {
                decal = oArea * 0.999f > st.area || (oArea * 1.001f >= st.area && oi < i);
            }
            if (decal) {
                t->decal = 1;
                flagged++;
            }
        }
    }
    std::free(onOther);
    return flagged;
}

void klmClampCutouts(const KlmTri* tris, s32 num, KlmPics* pics) {
    if (pics == nullptr || pics->clampV == nullptr || pics->clampShift == nullptr || pics->n <= 0) {
        return;
    }
    struct Span {
        f32 lo, hi;
        u8 any, fades;
    };
    // One pass over the triangles gathers every picture's V range.
    Span* spans = static_cast<Span*>(std::calloc(size_t(pics->n), sizeof(Span)));
    if (spans == nullptr) {
        return;
    }
    for (s32 i = 0; i < num; i++) {
        const KlmTri* t = &tris[i];
        if (!klmTexHasAlpha(pics, t->tex)) {
            continue;
        }
        Span* s = &spans[t->tex];
        for (s32 k = 0; k < 3; k++) {
            f32 v = t->uv[k][1];
            s->lo = s->any ? std::fmin(s->lo, v) : v;
            s->hi = s->any ? std::fmax(s->hi, v) : v;
            s->any = 1;
        }
        if (klmTriFades(pics, t)) {
            s->fades = 1;
        }
    }
    const f32 eps = 1.0f / 2048.0f;
    for (s32 p = 0; p < pics->n; p++) {
        const Span& s = spans[p];
        if (!s.any || !std::isfinite(s.lo) || !std::isfinite(s.hi)) {
            continue;
        }
        f64 c = std::floor(f64(s.lo + eps));
        if (c + 1 > 32767 || c + 1 < -32768) {
            continue; // the shift would not fit the writer's 16-bit T
        }
        bool clamps = s.hi <= f32(c) + 1 + eps;
        if (!clamps && s.fades && s.lo <= f32(c) + eps && s.hi < f32(c) + 1.5f && pics->edgeOk != nullptr &&
            pics->edgeOk[p] && pics->edgeFirst != nullptr && pics->edgeLast != nullptr &&
            std::abs(s64(pics->edgeFirst[p]) - pics->edgeLast[p]) >= 128) {
            clamps = true;
        }
        if (clamps) {
            pics->clampV[p] = 1;
            pics->clampShift[p] = s16(c + 1);
        }
    }
    std::free(spans);
}
