// The drawing order of HD triangles: states grouped so the writer changes them rarely.
#include <algorithm>

#include "kelm/level/klm_tri.h"

namespace {

// Key 2: unculled opaque, culled, unculled transparent.
s32 cullRank(const KlmSortCtx& ctx, const KlmTri* t) {
    if (klmTriCulled(t)) {
        return 1;
    }
    return klmTexHasAlpha(ctx.pics, t->tex) ? 2 : 0;
}

} // namespace

KlmSortCtx klmSortPrepare(const KlmTri* tris, const KlmPics* pics, const s32* list, s32 n, s32 cutoutsLast) {
    KlmSortCtx ctx{tris, pics, cutoutsLast, cutoutsLast ? 1 : 0};
    // Without a culled triangle key 2 ties everything; with one, ranking the two unculled
    // classes apart is what keeps the order strict weak when both are present.
    for (s32 k = 0; k < n && !ctx.keyCulled; k++) {
        if (klmTriCulled(&tris[list[k]])) {
            ctx.keyCulled = 1;
        }
    }
    return ctx;
}

bool klmSortBefore(const KlmSortCtx& ctx, s32 a, s32 b) {
    const KlmTri* ta = &ctx.tris[a];
    const KlmTri* tb = &ctx.tris[b];
    if (ctx.cutoutsLast) {
        s32 xa = klmTexHasAlpha(ctx.pics, ta->tex), xb = klmTexHasAlpha(ctx.pics, tb->tex);
        if (xa != xb) {
            return xa < xb;
        }
    }
    if (ctx.keyCulled) {
        s32 ra = cullRank(ctx, ta), rb = cullRank(ctx, tb);
        if (ra != rb) {
            return ra < rb;
        }
    }
    if ((ta->decal != 0) != (tb->decal != 0)) {
        return tb->decal != 0;
    }
    if (ta->tex != tb->tex) {
        return ta->tex < tb->tex;
    }
    if ((ta->nofog != 0) != (tb->nofog != 0)) {
        return tb->nofog != 0;
    }
    return a < b;
}

void klmSort(const KlmTri* tris, const KlmPics* pics, s32* list, s32 n, s32 cutoutsLast) {
    if (n <= 1) {
        return;
    }
    KlmSortCtx ctx = klmSortPrepare(tris, pics, list, n, cutoutsLast);
    std::sort(list, list + n, [&ctx](s32 a, s32 b) { return klmSortBefore(ctx, a, b); });
}
