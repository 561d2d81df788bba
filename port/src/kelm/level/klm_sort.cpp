// The drawing order of HD triangles: states grouped so the writer changes them rarely.
#include <algorithm>
#include <cstdlib>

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
    // klmSortBefore is a total order (the index decides last), so its keys packed into one
    // number, most significant first, sort the same.
    u64* keys = static_cast<u64*>(std::malloc(size_t(n) * sizeof(u64)));
    if (keys == nullptr) {
        std::sort(list, list + n, [&ctx](s32 a, s32 b) { return klmSortBefore(ctx, a, b); });
        return;
    }
    for (s32 k = 0; k < n; k++) {
        const KlmTri* t = &tris[list[k]];
        const u64 cut = ctx.cutoutsLast ? u64(klmTexHasAlpha(pics, t->tex)) : 0;
        const u64 cull = ctx.keyCulled ? u64(cullRank(ctx, t)) : 0;
        keys[k] = cut << 52 | cull << 50 | u64(t->decal != 0) << 49 | u64(u16(t->tex ^ 0x8000)) << 33 |
                  u64(t->nofog != 0) << 32 | u64(u32(list[k]) ^ 0x80000000u);
    }
    std::sort(keys, keys + n);
    for (s32 k = 0; k < n; k++) {
        list[k] = s32(u32(keys[k]) ^ 0x80000000u);
    }
    std::free(keys);
}
