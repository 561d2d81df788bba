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

// What the mark passes ask of a triangle met as a neighbour, computed once per pass: every
// triangle is met many times, and positions, pictures and colours do not change during a pass.
struct Facts {
    Shape shape;
    f32 colour; // meanColour
    s16 tex;
    u8 xlu;   // klmTexIsXlu
    u8 alpha; // klmTexHasAlpha
};

const KlmTri* s_shapeBase = nullptr;
const Facts* s_facts = nullptr;
s32 s_shapeCount = 0;

f32 meanColour(const KlmTri* t);

Facts computeFacts(const KlmTri* t, const KlmPics* pics) {
    Facts f;
    f.shape = computeShape(t);
    f.colour = meanColour(t);
    f.tex = t->tex;
    f.xlu = u8(klmTexIsXlu(pics, t->tex));
    f.alpha = u8(klmTexHasAlpha(pics, t->tex));
    return f;
}

Shape shapeOf(const KlmTri* t) {
    if (s_facts != nullptr && t >= s_shapeBase && t < s_shapeBase + s_shapeCount) {
        return s_facts[t - s_shapeBase].shape;
    }
    return computeShape(t);
}

// Grids of fewer entries are walked as they are: their chains are short and in the cache,
// and the copy would cost more than it saves.
constexpr s32 kRelayFrom = 1 << 17;

// A grid entry laid out for the walk: its triangle (-1 when not one of ours) and whether it
// ends its chain.
struct Ent {
    s32 tri;
    u32 last;
};

// The triangle index an entry stands for, or -1 when it is not one of ours.
s32 entryTri(const KlmGrid* g, s32 e, s32 num) {
    s32 t = g->room[g->enttri[e]];
    return t >= 0 && t < num ? t : -1;
}

// Holds the facts for one pass, and a large grid's chains copied one after the other (a chain
// read in sequence, not entry by entry across the heap); without memory the chains are walked
// and the facts computed as met.
struct FactCache {
    Facts* facts = nullptr;
    Ent* ents = nullptr;
    s32* at = nullptr; // per grid entry its place in ents
    const KlmTri* tris;
    const KlmPics* pics;
    const KlmGrid* grid;
    s32 num;
    FactCache(const KlmTri* t, s32 n, const KlmGrid* g, const KlmPics* p, bool keep = true)
        : tris(t), pics(p), grid(g), num(n) {
        if (keep && num > 0) {
            facts = static_cast<Facts*>(std::malloc(size_t(num) * sizeof(Facts)));
        }
        if (facts != nullptr) {
            for (s32 i = 0; i < num; i++) {
                facts[i] = computeFacts(&tris[i], pics);
            }
            s_shapeBase = tris;
            s_facts = facts;
            s_shapeCount = num;
        }
        if (facts != nullptr && grid != nullptr && grid->nument >= kRelayFrom) {
            relay();
        }
    }
    ~FactCache() {
        if (facts != nullptr) {
            s_facts = nullptr;
            s_shapeBase = nullptr;
            s_shapeCount = 0;
            std::free(facts);
        }
        std::free(ents);
        std::free(at);
    }
    void relay() {
        const s32 n = grid->nument;
        u8* pointed = static_cast<u8*>(std::calloc(size_t(n), 1));
        ents = static_cast<Ent*>(std::malloc(size_t(n) * sizeof(Ent)));
        at = static_cast<s32*>(std::malloc(size_t(n) * sizeof(s32)));
        bool ok = pointed != nullptr && ents != nullptr && at != nullptr;
        for (s32 e = 0; ok && e < n; e++) {
            const s32 nx = grid->entnext[e];
            if (nx >= 0 && nx < n) {
                pointed[nx] = 1;
            }
        }
        s32 k = 0;
        for (s32 e = 0; ok && e < n; e++) {
            if (pointed[e]) {
                continue; // reached from its chain's head
            }
            for (s32 c = e; ok && c >= 0; c = grid->entnext[c]) {
                ok = c < n && k < n;
                if (ok) {
                    const s32 oi = entryTri(grid, c, num);
                    at[c] = k;
                    ents[k].tri = oi;
                    ents[k].last = grid->entnext[c] < 0 ? 1 : 0;
                    k++;
                }
            }
        }
        std::free(pointed);
        if (!ok || k != n) {
            std::free(ents);
            std::free(at);
            ents = nullptr;
            at = nullptr;
        }
    }
    Facts of(s32 i) const { return facts != nullptr ? facts[i] : computeFacts(&tris[i], pics); }
    // Calls f(oi, facts) for the triangles of the chain from entry e, in chain order, leaving
    // out triangle `self` and entries not of ours, until f returns true; whether one did.
    template <typename F> bool any(s32 e, s32 self, F f) const {
        if (e < 0) {
            return false;
        }
        if (ents != nullptr) {
            for (const Ent* x = &ents[at[e]];; x++) {
                if (x->tri >= 0 && x->tri != self && f(x->tri, facts[x->tri])) {
                    return true;
                }
                if (x->last) {
                    return false;
                }
            }
        }
        for (; e >= 0; e = grid->entnext[e]) {
            const s32 oi = entryTri(grid, e, num);
            if (oi >= 0 && oi != self && f(oi, of(oi))) {
                return true;
            }
        }
        return false;
    }
    FactCache(const FactCache&) = delete;
    FactCache& operator=(const FactCache&) = delete;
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

// The bucket chain of a point's own cell, or -1. The same cells as floor(f64(p / cell)) within
// +-2^30: a float that large is a whole number, and the usual cell of 64 divides exactly as
// its reciprocal multiplies.
s32 bucketOf(const KlmGrid* g, const f32* p) {
    if (g->head == nullptr) {
        return -1;
    }
    const f32 cell = g->cell;
    const bool c64 = cell == 64.0f;
    s32 c[3];
    for (s32 a = 0; a < 3; a++) {
        const f32 q = c64 ? p[a] * 0.015625f : p[a] / cell;
        if (!(q >= -1073741824.0f && q <= 1073741824.0f)) {
            return -1;
        }
        s32 i = s32(q);
        i -= f32(i) > q ? 1 : 0;
        c[a] = i;
    }
    return g->head[klmGridHash(c[0], c[1], c[2])];
}

// Whether every one of n points (n <= 8), or with `any` some point, has a neighbour in its own
// bucket chain: fits(oi, facts) is what a neighbour must be whatever the point, near(oi, s)
// what point s asks besides. Every point stops at its first neighbour and the whole test at
// the first point that decides it; with `any`, a chain shared by several points is walked
// once for all.
template <typename Fits, typename Near>
bool pointsMet(const FactCache& fc, s32 self, const f32 (*pts)[3], s32 n, bool any, Fits fits, Near near) {
    if (!any) {
        for (s32 s = 0; s < n; s++) {
            const bool met = fc.any(bucketOf(fc.grid, pts[s]), self,
                                    [&](s32 oi, const Facts& fo) { return fits(oi, fo) && near(oi, s); });
            if (!met) {
                return false;
            }
        }
        return true;
    }
    s32 head[8];
    for (s32 s = 0; s < n; s++) {
        head[s] = bucketOf(fc.grid, pts[s]);
    }
    for (s32 s = 0; s < n; s++) {
        bool first = head[s] >= 0;
        for (s32 k = 0; k < s && first; k++) {
            first = head[k] != head[s];
        }
        if (!first) {
            continue; // walked with an earlier point, or no chain
        }
        const bool met = fc.any(head[s], self, [&](s32 oi, const Facts& fo) {
            if (!fits(oi, fo)) {
                return false;
            }
            for (s32 k = s; k < n; k++) {
                if (head[k] == head[s] && near(oi, k)) {
                    return true;
                }
            }
            return false;
        });
        if (met) {
            return true;
        }
    }
    return false;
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

// Whether o is another surface in t's plane, for the decal rules; ft and fo their facts.
bool onSurfaceAnywhere(const KlmTri* t, const Facts& ft, const KlmTri* o, const Facts& fo) {
    if (fo.tex == ft.tex && std::fabs(fo.colour - ft.colour) <= 48.0f) {
        return false; // the same surface painted alike
    }
    const Shape& so = fo.shape;
    if (!(so.area > 0)) {
        return false;
    }
    f32 d = dotN(ft.shape, so);
    bool parallel = d >= 0.999f;
    bool opposite = d <= -0.999f && !(klmTriCulled(t) && klmTriCulled(o));
    if (!parallel && !opposite) {
        return false;
    }
    return cornersOnPlane(t, o, so);
}

// And whether point p of t lies on it.
bool onSurface(const KlmTri* t, const Facts& ft, const KlmTri* o, const Facts& fo, const f32* p) {
    return onSurfaceAnywhere(t, ft, o, fo) && pointDist(p, o) <= 1.0f;
}

bool onOtherSurface(const KlmTri* tris, const FactCache& fc, s32 i, const Facts& ft, const f32* point) {
    const KlmTri* t = &tris[i];
    return fc.any(bucketOf(fc.grid, point), i,
                  [&](s32 oi, const Facts& fo) { return onSurface(t, ft, &tris[oi], fo, point); });
}

} // namespace

s32 klmMarkBacked(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics) {
    s32 flagged = 0;
    const FactCache fc(tris, num, grid, pics);
    for (s32 i = 0; i < num; i++) {
        KlmTri* t = &tris[i];
        const Facts ft = fc.of(i);
        const Shape& st = ft.shape;
        if (ft.xlu || !(st.area > 0)) {
            continue;
        }
        s32 cutout = ft.alpha;
        f32 pts[4][3];
        samplePoints(t, pts);
        const auto fits = [&](s32, const Facts& fo) {
            return !fo.xlu && fo.alpha == cutout && fo.shape.area > 0 && dotN(st, fo.shape) <= -0.999f;
        };
        const auto near = [&](s32 oi, s32 s) { return pointDist(pts[s], &tris[oi]) <= 1.0f; };
        const bool all = pointsMet(fc, i, pts, 4, false, fits, near);
        if (all) {
            t->backed = 1;
            flagged++;
        }
    }
    return flagged;
}

s32 klmMarkFights(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics) {
    s32 flagged = 0;
    const FactCache fc(tris, num, grid, pics);
    for (s32 i = 0; i < num; i++) {
        KlmTri* t = &tris[i];
        const Facts ft = fc.of(i);
        const Shape& st = ft.shape;
        if (t->backed || ft.xlu || !(st.area > 0)) {
            continue;
        }
        f32 pts[4][3];
        samplePoints(t, pts);
        const auto fits = [&](s32 oi, const Facts& fo) {
            return !fo.xlu && fo.shape.area > 0 && dotN(st, fo.shape) <= -0.999f &&
                   cornersOnPlane(t, &tris[oi], fo.shape);
        };
        const auto near = [&](s32 oi, s32 s) { return pointDist(pts[s], &tris[oi]) <= 1.0f; };
        const bool found = pointsMet(fc, i, pts, 4, true, fits, near);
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
    const FactCache none(tris, n, grid, nullptr, false);
    Facts ft = none.of(i);
    ft.shape = shapeOf(&tris[i]);
    return onOtherSurface(tris, none, i, ft, point) ? 1 : 0;
}

s32 klmMarkDecals(KlmTri* tris, s32 num, const KlmGrid* grid, const KlmPics* pics) {
    if (num <= 0) {
        return 0;
    }
    const FactCache fc(tris, num, grid, pics);
    // Without the on-other array the rules that need it are skipped.
    u8* onOther = static_cast<u8*>(std::calloc(size_t(num), 1));
    if (onOther != nullptr) {
        for (s32 i = 0; i < num; i++) {
            const KlmTri* t = &tris[i];
            const Facts ft = fc.of(i);
            if (!(ft.shape.area > 0)) {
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
            const auto fits = [&](s32 oi, const Facts& fo) {
                return onSurfaceAnywhere(t, ft, &tris[oi], fo);
            };
            const auto near = [&](s32 oi, s32 s) { return pointDist(pts[s], &tris[oi]) <= 1.0f; };
            onOther[i] = pointsMet(fc, i, pts, 7, false, fits, near) ? 1 : 0;
        }
    }
    s32 flagged = 0;
    for (s32 i = 0; i < num; i++) {
        KlmTri* t = &tris[i];
        const Facts ft = fc.of(i);
        const Shape& st = ft.shape;
        if (!(st.area > 0)) {
            continue;
        }
        f32 c[3];
        centroid(t, c);
        s32 ti = ft.alpha;
        if (t->decal) {
            continue; // already one
        }
        fc.any(bucketOf(grid, c), i, [&](s32 oi, const Facts& fo) {
            if (!onSurface(t, ft, &tris[oi], fo, c)) {
                return false;
            }
            f32 oArea = fo.shape.area;
            s32 to = fo.alpha;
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
            return decal;
        });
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
