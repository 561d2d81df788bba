// Dealing HD triangles into the game's rooms.
#include "kelm/level/klmv_deal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room triangles are collected into per-room counts and boxes and a grid tagged with room numbers,
// and HD triangles are then dealt out against that record. klmvFileInit comes first, then
// klmvFileAddTri per triangle; klmvTakeBackdrop must run before klmvDeal, because it compacts the
// array whose indices klmvDeal stores in its lists. Dealing picks the nearest room, moves
// triangles whose coordinates would not fit 16 bits there, and builds the lists. klmvHidden then
// uses the list lengths to find rooms left without HD triangles. Room 0 stands for no room
// throughout.
constexpr f32 kEmptyBox = 1e30f;

void centroidOf(const KlmTri* t, f32 c[3]) {
    for (s32 a = 0; a < 3; a++) {
        c[a] = (t->pos[0][a] + t->pos[1][a] + t->pos[2][a]) / 3.0f;
    }
}

// Capacity grows 64, 128, 256 and so on. On a failed growth the old array and its count stay valid
// and false is returned, so the caller can keep the triangle where it was.
bool appendBackdrop(KlmvBackdrop* bd, const KlmTri* t) {
    if (bd->num == bd->cap) {
        s64 want = bd->cap > 0 ? s64(bd->cap) * 2 : 64;
        if (want > 0x7FFFFFFF || u64(want) > SIZE_MAX / sizeof(KlmTri)) {
            return false;
        }
        KlmTri* p = static_cast<KlmTri*>(std::realloc(bd->tris, size_t(want) * sizeof(KlmTri)));
        if (p == nullptr) {
            return false;
        }
        bd->tris = p;
        bd->cap = s32(want);
    }
    bd->tris[bd->num++] = *t;
    return true;
}

// Whether every corner, relative to the room's position, rounds into 16 bits.
bool fitsRoom(const KlmTri* t, const f32* pos) {
    for (s32 k = 0; k < 3; k++) {
        for (s32 a = 0; a < 3; a++) {
            // Rounding comes before the range test: an offset of 32767.4 becomes 32767 and fits,
            // 32767.5 becomes 32768 and does not.
            f64 v = klmRound(f64(t->pos[k][a] - pos[a]));
            // The negated form also turns away NaN, which fails both comparisons.
            if (!(v >= -32768.0 && v <= 32767.0)) {
                return false;
            }
        }
    }
    return true;
}

// Squared distance from p to the box, 0 inside it. Being 13 on one axis and -4 on another of a box
// 0..10 gives 9 + 16 = 25. The sum is f64 because the inverted 1e30 box of an empty room yields
// about 1e60, beyond f32; such a room thus loses to one with triangles.
f64 boxDist2(const f32* p, const f32* lo, const f32* hi) {
    f64 d = 0;
    for (s32 a = 0; a < 3; a++) {
        f64 v = p[a];
        if (v < lo[a]) {
            d += (f64(lo[a]) - v) * (f64(lo[a]) - v);
        } else if (v > hi[a]) {
            d += (v - f64(hi[a])) * (v - f64(hi[a]));
        }
    }
    return d;
}

} // namespace

s32 klmvFileInit(KlmvFile* f, s32 nrooms) {
    std::memset(f, 0, sizeof(*f));
    if (nrooms <= 0) {
        return 0;
    }
    f->pos = static_cast<f32(*)[3]>(std::calloc(size_t(nrooms), sizeof(f32[3])));
    f->bbmin = static_cast<f32(*)[3]>(std::malloc(size_t(nrooms) * sizeof(f32[3])));
    f->bbmax = static_cast<f32(*)[3]>(std::malloc(size_t(nrooms) * sizeof(f32[3])));
    f->ntris = static_cast<s32*>(std::calloc(size_t(nrooms), sizeof(s32)));
    if (f->pos == nullptr || f->bbmin == nullptr || f->bbmax == nullptr || f->ntris == nullptr ||
        !klmGridInit(&f->grid, 64.0f)) {
        klmvFileFree(f);
        return 0;
    }
    for (s32 r = 0; r < nrooms; r++) {
        for (s32 a = 0; a < 3; a++) {
            // The box starts inside out, so the first corner added sets both of its ends.
            f->bbmin[r][a] = kEmptyBox;
            f->bbmax[r][a] = -kEmptyBox;
        }
    }
    // Set only after every allocation succeeded: a record that failed keeps 0 rooms, and
    // klmvFileAddTri then ignores every room number.
    f->nrooms = nrooms;
    return 1;
}

// The count and box are updated even when the grid leaves the triangle out, so klmvDeal can still
// reach the room through its box.
void klmvFileAddTri(KlmvFile* f, s32 room, const f32* corners) {
    if (room < 0 || room >= f->nrooms) {
        return;
    }
    f->ntris[room]++;
    for (s32 k = 0; k < 3; k++) {
        for (s32 a = 0; a < 3; a++) {
            f->bbmin[room][a] = std::fmin(f->bbmin[room][a], corners[3 * k + a]);
            f->bbmax[room][a] = std::fmax(f->bbmax[room][a], corners[3 * k + a]);
        }
    }
    klmGridAdd(&f->grid, corners, room);
}

void klmvFileFinish(KlmvFile* f) {
    (void)f; // everything is in place as the triangles arrive
}

void klmvFileFree(KlmvFile* f) {
    std::free(f->pos);
    std::free(f->bbmin);
    std::free(f->bbmax);
    std::free(f->ntris);
    klmGridFree(&f->grid);
    std::memset(f, 0, sizeof(*f));
}

void klmvBackdropFree(KlmvBackdrop* bd) {
    std::free(bd->tris);
    std::memset(bd, 0, sizeof(*bd));
}

// nrooms must be the count klmvDeal ran with, since it bounds the walk over lists. The record is
// cleared, so a second call does nothing.
void klmvDealFree(KlmvDeal* d, s32 nrooms) {
    if (d->lists != nullptr) {
        for (s32 r = 0; r < nrooms; r++) {
            std::free(d->lists[r]);
        }
    }
    std::free(d->lists);
    std::free(d->listlen);
    std::free(d->pre);
    std::memset(d, 0, sizeof(*d));
}

// Decides per picture, not per triangle: the first pass gathers how each picture lies against the
// footprint of rooms 1 and up, the second moves all triangles of the chosen ones. bd must be
// initialised by the caller, as triangles are appended to what it already holds. Pictures outside
// 0..255 are never moved.
s32 klmvTakeBackdrop(KlmTri* tris, s32 count, const KlmvFile* f, KlmvBackdrop* bd) {
    f32 fp[4] = {kEmptyBox, kEmptyBox, -kEmptyBox, -kEmptyBox}; // min x, min z, max x, max z
    for (s32 r = 1; r < f->nrooms; r++) {
        fp[0] = std::fmin(fp[0], f->bbmin[r][0]);
        fp[1] = std::fmin(fp[1], f->bbmin[r][2]);
        fp[2] = std::fmax(fp[2], f->bbmax[r][0]);
        fp[3] = std::fmax(fp[3], f->bbmax[r][2]);
    }
    bd->mid[0] = (fp[0] + fp[2]) / 2;
    bd->mid[1] = 0;
    bd->mid[2] = (fp[1] + fp[3]) / 2;
    struct Pic {
        s32 total, outside;
        f32 reach[4];
    };
    // Six four-byte fields make 24 bytes, so the table takes 6144 bytes of stack.
    static_assert(sizeof(Pic) * 256 < 8192);
    Pic pics[256];
    for (Pic& p : pics) {
        p = Pic{0, 0, {kEmptyBox, kEmptyBox, -kEmptyBox, -kEmptyBox}};
    }
    for (s32 i = 0; i < count; i++) {
        const KlmTri* t = &tris[i];
        if (t->tex < 0 || t->tex > 255) {
            continue;
        }
        Pic& p = pics[t->tex];
        bool inside = false;
        for (s32 k = 0; k < 3; k++) {
            f32 x = t->pos[k][0], z = t->pos[k][2];
            // One corner within the footprint makes the whole triangle count as inside.
            inside = inside || (x >= fp[0] && x <= fp[2] && z >= fp[1] && z <= fp[3]);
            p.reach[0] = std::fmin(p.reach[0], x);
            p.reach[1] = std::fmin(p.reach[1], z);
            p.reach[2] = std::fmax(p.reach[2], x);
            p.reach[3] = std::fmax(p.reach[3], z);
        }
        p.total++;
        p.outside += inside ? 0 : 1;
    }
    bool backdrop[256] = {};
    bool any = false;
    const f32 third = std::fmax(fp[2] - fp[0], fp[3] - fp[1]) / 3;
    const bool dbg = std::getenv("KLMV_DBG") != nullptr;
    for (s32 m = 0; m < 256; m++) {
        const Pic& p = pics[m];
        if (p.total == 0) {
            continue;
        }
        // How far the picture reaches beyond the footprint on its furthest side; negative when it
        // stays within.
        f32 past = std::fmax(std::fmax(fp[0] - p.reach[0], fp[1] - p.reach[1]),
                             std::fmax(p.reach[2] - fp[2], p.reach[3] - fp[3]));
        // For a footprint of 3000 by 1500, third is 1000. A picture with 5 of 10 triangles outside
        // that reaches 1200 past is backdrop; with 4 outside, or reaching only 900, it stays. One
        // lying wholly outside is backdrop at any distance.
        backdrop[m] = p.outside == p.total || (2 * p.outside >= p.total && past > third);
        any = any || backdrop[m];
        if (backdrop[m] && dbg) {
            std::printf(
                "klmvTakeBackdrop: material %d is backdrop: total=%d outside=%d past=%.1f size/3=%.1f "
                "reach=[%.1f %.1f %.1f %.1f]\n",
                m, p.total, p.outside, f64(past), f64(third), f64(p.reach[0]), f64(p.reach[1]),
                f64(p.reach[2]), f64(p.reach[3]));
        }
    }
    if (!any) {
        return count;
    }
    s32 kept = 0;
    for (s32 i = 0; i < count; i++) {
        const KlmTri t = tris[i];
        if (t.tex >= 0 && t.tex <= 255 && backdrop[t.tex] && appendBackdrop(bd, &t)) {
            continue;
        }
        // A triangle that could not be appended is kept in the level. kept never passes i, so
        // compacting in place overwrites no unread triangle and preserves the order.
        tris[kept++] = t;
    }
    return kept;
}

s32 klmvDeal(KlmTri* tris, s32 count, const KlmvFile* f, KlmvBackdrop* bd, KlmvDeal* d) {
    std::memset(d, 0, sizeof(*d));
    const s32 nrooms = f->nrooms;
    if (nrooms <= 0 || count < 0) {
        return 0;
    }
    // At least one element is requested, so that null means failure even with no triangles.
    d->pre = static_cast<u16*>(std::calloc(size_t(count > 0 ? count : 1), sizeof(u16)));
    d->listlen = static_cast<s32*>(std::calloc(size_t(nrooms), sizeof(s32)));
    d->lists = static_cast<s32**>(std::calloc(size_t(nrooms), sizeof(s32*)));
    if (d->pre == nullptr || d->listlen == nullptr || d->lists == nullptr) {
        klmvDealFree(d, nrooms);
        return 0;
    }
    s32* per = d->listlen; // counts while dealing, list lengths at the end
    for (s32 i = 0; i < count; i++) {
        KlmTri* t = &tris[i];
        f32 c[3];
        centroidOf(t, c);
        f32 dist;
        // The centroid takes the room of the nearest file triangle within two rings of 64-unit
        // cells. Further out, the nearest room box decides, the lower room number winning a tie.
        s32 g = klmGridNearest(&f->grid, c, 2, &dist);
        s32 room = 0;
        if (g >= 0) {
            room = f->grid.room[g];
        } else if (nrooms >= 2) {
            f64 best = 0;
            for (s32 r = 1; r < nrooms; r++) {
                f64 dr = boxDist2(c, f->bbmin[r], f->bbmax[r]);
                if (r == 1 || dr < best) {
                    best = dr;
                    room = r;
                }
            }
        }
        // Rooms are stored in 16 bits; a number that does not fit becomes 0, no room.
        if (room < 0 || room >= nrooms || room > 0xFFFF) {
            room = 0;
        }
        t->room = u16(room);
        d->pre[i] = u16(room);
        t->nofog = 0;
        if (room > 0) {
            per[room]++;
        }
    }
    for (s32 i = 0; i < count; i++) {
        KlmTri* t = &tris[i];
        s32 own = t->room;
        // Vertices are relative to their room: a corner at 40000 does not fit a room at 0, but is
        // 30000 from a room at 10000 and fits there.
        if (own == 0 || fitsRoom(t, f->pos[own])) {
            continue;
        }
        s32 to = 0;
        f64 best = 0;
        for (s32 r = 1; r < nrooms; r++) {
            // Only rooms that hold triangles at this moment may take one over, which is why per is
            // kept up to date with every move.
            if (r == own || per[r] == 0 || !fitsRoom(t, f->pos[r])) {
                continue;
            }
            f64 dr = 0;
            for (s32 a = 0; a < 3; a++) {
                f64 v = f64(f->pos[r][a]) - t->pos[0][a];
                dr += v * v;
            }
            if (to == 0 || dr < best) {
                best = dr;
                to = r;
            }
        }
        if (to != 0) {
            per[own]--;
            per[to]++;
            t->room = u16(to);
            d->moved++;
            continue;
        }
        // The backdrop gets a copy. The triangle itself stays in tris with room 0, so the indices
        // used by pre and the lists do not shift.
        KlmTri off = *t;
        off.room = 0;
        if (appendBackdrop(bd, &off)) {
            per[own]--;
            t->room = 0;
            d->farOff++;
        }
    }
    for (s32 r = 0; r < nrooms; r++) {
        per[r] = 0;
    }
    for (s32 i = 0; i < count; i++) {
        if (tris[i].room != 0) {
            per[tris[i].room]++;
        }
    }
    for (s32 r = 1; r < nrooms; r++) {
        if (per[r] == 0) {
            continue;
        }
        d->lists[r] = static_cast<s32*>(std::malloc(size_t(per[r]) * sizeof(s32)));
        // From here per[r] is the write position in the list and ends as its length. For triangles
        // 4 and 9 it goes from 2 to 0 and back to 2.
        per[r] = 0; // a room without its list stays empty
    }
    for (s32 i = 0; i < count; i++) {
        s32 r = tris[i].room;
        if (r != 0 && d->lists[r] != nullptr) {
            d->lists[r][per[r]++] = i;
        }
    }
    d->nofogs = 0;
    return 1;
}

namespace {

struct HiddenCount {
    const KlmGrid* grid;
    s32 total, covered;
};

// A file triangle is covered when an HD triangle lies less than 64 units from its centroid (4096 =
// 64 squared). The grid is the HD one, not the file's own.
void countCovered(void* cbctx, const f32* corners) {
    HiddenCount* h = static_cast<HiddenCount*>(cbctx);
    f32 c[3];
    for (s32 a = 0; a < 3; a++) {
        c[a] = (corners[a] + corners[3 + a] + corners[6 + a]) / 3.0f;
    }
    f32 dist;
    h->total++;
    if (klmGridNearest(h->grid, c, 1, &dist) >= 0 && dist < 4096.0f) {
        h->covered++;
    }
}

} // namespace

// Only rooms without dealt triangles are tested, by passing each of their file triangles through
// countCovered.
s32 klmvHidden(const KlmvFile* f, const KlmvDeal* d, const KlmGrid* grid, KlmvFileTrisFn fileTris, void* ctx,
               u8* hidden) {
    s32 n = 0;
    for (s32 r = 0; r < f->nrooms; r++) {
        hidden[r] = 0;
    }
    for (s32 r = 1; r < f->nrooms; r++) {
        if (d->listlen != nullptr && d->listlen[r] > 0) {
            continue;
        }
        HiddenCount h{grid, 0, 0};
        fileTris(ctx, r, countCovered, &h);
        // Hidden means under a quarter covered: of 10 triangles, 2 covered gives 8 < 10 and hides
        // the room, 3 gives 12 and does not. A room without file triangles is never hidden.
        if (h.total > 0 && 4 * s64(h.covered) < h.total) {
            hidden[r] = 1;
            n++;
        }
    }
    return n;
}
