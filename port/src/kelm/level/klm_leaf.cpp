// The display-list writer of the HD level and HD props.
#include "kelm/level/klm_leaf.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a list of triangles into display-list commands and vertices held in a KlmLeaf, then copies
// the leaf into its final form. klmLeafWrite passes the triangles to writeOne, which sends state
// commands through changeState when the state differs and collects vertices through addTriangle;
// flush writes a batch out. Vertex loads carry byte offsets into the leaf until one of the three
// klmLeafTo functions makes addresses of them. A failed growth while writing shows only in
// leaf->oom, so callers read that before using the leaf.
constexpr u64 kPipeSync = 0xE7000000;
constexpr u64 kOtherModeL = 0xB900031D;
constexpr u64 kSetGeometry = 0xB7000000;
constexpr u64 kClearGeometry = 0xB6000000;
constexpr u64 kDepthBias = 0x48000000;
constexpr u64 kEndDl = 0xB8000000;
constexpr u64 kCullBack = 0x2000;
constexpr u64 kCullFront = 0x1000;
constexpr u32 kNoFogMask = 0x3333FFFF; // clears the first cycle's blender inputs
constexpr s32 kNoTex = INT_MIN;

template <typename T> bool growTo(T** arr, s32* cap, s64 need, s32 first) {
    if (need <= *cap) {
        return true;
    }
    s64 want = *cap > 0 ? *cap : first;
    // Doubles until the need fits: from 1024 a need of 1030 gives 2048. On failure the array and
    // its capacity stay as they were.
    while (want < need) {
        want *= 2;
    }
    if (want > INT32_MAX || u64(want) > SIZE_MAX / sizeof(T)) {
        return false;
    }
    T* p = static_cast<T*>(std::realloc(*arr, size_t(want) * sizeof(T)));
    if (p == nullptr) {
        return false;
    }
    *arr = p;
    *cap = s32(want);
    return true;
}

// Triangles waiting for one vertex load. Slots run from 0 to 15 because the triangle command has 4
// bits for each corner. sShift and tShift are taken off the UVs of all the batch's vertices, so
// they may change only while the batch is empty.
struct Batch {
    KlmVtx v[16];
    s32 nv;
    u8 idx[64][3];
    s32 nt;
    f32 sShift, tShift;
    bool shiftSet;
};

// Mirrors the state the written commands have set, so that only changes are sent. rm is indexed as
// opaque 0, cut-out 1, translucent 2, opaque decal 3, cut-out decal 4.
struct Writer {
    KlmLeaf* leaf;
    const KlmTri* tris;
    const KlmLeafParams* p;
    const u32* rm;
    s32* dropped;
    Batch b;
    s32 tex, decal, nofog, culled; // the current state; -1 (kNoTex) = none yet
    s32 alpha;                     // -1 unknown, 0 opaque, 1 alpha
    s32 cull;                      // -1 unknown, 0 off, 1 on
    bool firstPass;
    f32 ss, ts;
    s64 lastMode; // the render mode last sent, -1 none
};

bool clampU(const KlmPics* pics, s32 tex) {
    return pics != nullptr && pics->clampU != nullptr && tex >= 0 && tex < pics->n && pics->clampU[tex];
}

bool clampV(const KlmPics* pics, s32 tex) {
    // clampShift is required as well because addTriangle reads it whenever this returns true.
    return pics != nullptr && pics->clampV != nullptr && pics->clampShift != nullptr && tex >= 0 &&
           tex < pics->n && pics->clampV[tex];
}

void flush(Writer& w, bool keepShift) {
    Batch& b = w.b;
    if (b.nt > 0) {
        KlmLeaf* leaf = w.leaf;
        // Taken before nvtx moves on: the load must point at the first vertex of this batch.
        u64 offset = u64(leaf->nvtx) * sizeof(KlmVtx);
        if (growTo(&leaf->vtx, &leaf->capvtx, s64(leaf->nvtx) + b.nv, 1024)) {
            std::memcpy(&leaf->vtx[leaf->nvtx], b.v, sizeof(KlmVtx) * size_t(b.nv));
            leaf->nvtx += b.nv;
        } else {
            leaf->oom = 1;
        }
        // The word holds the vertex count less one and the size in bytes: 16 vertices give
        // 0x04F00100.
        klmLeafEmit(leaf, 0x04000000u | (u32(b.nv - 1) << 20) | u32(b.nv * 16), offset);
        for (s32 j0 = 0; j0 < b.nt; j0 += 4) {
            u64 w0 = 0xB1000000, w1 = 0;
            for (s32 j = 0; j < 4 && j0 + j < b.nt; j++) {
                const u8* ix = b.idx[j0 + j];
                // Up to four triangles share a command, the third corner in w0 and the first two
                // in w1. Slots 3, 4, 5 as the second triangle add 0x50 to w0 and 0x4300 to w1.
                // Unused places stay 0, 0, 0, a triangle without area.
                w0 |= u64(ix[2]) << (4 * j);
                w1 |= (u64(ix[0]) << (8 * j)) | (u64(ix[1]) << (8 * j + 4));
            }
            klmLeafEmit(leaf, w0, w1);
        }
        leaf->ntris += b.nt;
    }
    b.nv = 0;
    b.nt = 0;
    // A batch that is merely full keeps its shift, since addTriangle has already converted the
    // next triangle's vertices with it. A change of state drops it, and the next triangle picks
    // its own.
    if (!keepShift) {
        b.shiftSet = false;
    }
}

bool fits16(f64 v) {
    return v >= -32768.0 && v <= 32767.0; // false for NaN
}

// The three console vertices of a triangle under the batch's shift; false when one value
// leaves the 16-bit range.
bool corners(const Writer& w, const KlmTri* t, KlmVtx out[3]) {
    f32 lift[3] = {0, 0, 0};
    // A decal is raised 2 units along its normal, before origin and scale apply, to keep it off
    // the surface beneath. Facing +y at y = 10 with origin 4 and vscale 4 it lands at (10 + 2 - 4)
    // * 4 = 32.
    if (t->decal) {
        f32 n[3];
        if (klm_tri_normal(t, n) > 0) {
            for (s32 a = 0; a < 3; a++) {
                lift[a] = 2 * n[a];
            }
        }
    }
    const f32* origin = w.p->origin;
    f32 vscale = w.p->vscale > 0 ? w.p->vscale : 1.0f;
    for (s32 k = 0; k < 3; k++) {
        KlmVtx& v = out[k];
        std::memset(&v, 0, sizeof(v));
        for (s32 a = 0; a < 3; a++) {
            f64 c = klmRound(f64((t->pos[k][a] + lift[a] - (origin ? origin[a] : 0.0f)) * vscale));
            if (!fits16(c)) {
                return false;
            }
            v.ob[a] = s16(c);
        }
        // With the default scale of 1024 a UV of 3.5 under shift 3 becomes 512, and 16 bits reach
        // about 32 units either side of the shift.
        f64 s = klmRound(f64((t->uv[k][0] - w.b.sShift) * w.ss));
        f64 tt = w.p->flipv ? klmRound(f64((w.b.tShift - t->uv[k][1]) * w.ts))
                            : klmRound(f64((t->uv[k][1] - w.b.tShift) * w.ts));
        if (!fits16(s) || !fits16(tt)) {
            return false;
        }
        v.tc[0] = s16(s);
        v.tc[1] = s16(tt);
        u32 c = t->argb[k];
        // The colour goes from ARGB to the byte order R, G, B, A: 0x80FF4020 becomes FF 40 20 80.
        v.cn[0] = u8(c >> 16);
        v.cn[1] = u8(c >> 8);
        v.cn[2] = u8(c);
        v.cn[3] = u8(c >> 24);
    }
    return true;
}

// The whole number nearest below the middle of the range, which halves the greatest distance to
// the shift. UVs 0, 10 and 60 shifted by 0 reach 61440 and overflow; shifted by 30 they stay
// within 30720 of 0.
f32 floorMid(f32 a, f32 b, f32 c) {
    f32 lo = std::fmin(a, std::fmin(b, c)), hi = std::fmax(a, std::fmax(b, c));
    return std::floor((lo + hi) / 2);
}

// Byte for byte the same vertex (16 bytes, no padding), as two words.
bool sameVtx(const KlmVtx& a, const KlmVtx& b) {
    u64 x[2], y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

void addTriangle(Writer& w, const KlmTri* t) {
    Batch& b = w.b;
    const KlmPics* pics = w.p->pics;
    if (!b.shiftSet) {
        // The shift is a whole number so that a repeating picture looks the same after it. A
        // picture clamped in U does not repeat and gets 0; one clamped in V takes its shift from
        // the table.
        b.sShift = clampU(pics, t->tex) ? 0.0f : std::floor(t->uv[0][0]);
        b.tShift = clampV(pics, t->tex) ? f32(pics->clampShift[t->tex]) : std::floor(t->uv[0][1]);
        b.shiftSet = true;
    }
    KlmVtx v[3];
    if (!corners(w, t, v)) {
        // A new batch whose shift suits this triangle alone.
        flush(w, false);
        b.sShift = clampU(pics, t->tex) ? 0.0f : floorMid(t->uv[0][0], t->uv[1][0], t->uv[2][0]);
        b.tShift = clampV(pics, t->tex) ? f32(pics->clampShift[t->tex])
                                        : floorMid(t->uv[0][1], t->uv[1][1], t->uv[2][1]);
        b.shiftSet = true;
        if (!corners(w, t, v)) {
            // Even the centred shift leaves a value outside 16 bits, so the triangle is left out
            // and counted for the caller.
            ++*w.dropped;
            return;
        }
    }
    auto slotOf = [&](const KlmVtx& x) {
        for (s32 i = 0; i < b.nv; i++) {
            if (sameVtx(b.v[i], x)) {
                return i;
            }
        }
        return -1;
    };
    // Counts the slots the triangle would add, equal corners once. With 15 slots taken, a triangle
    // with one new corner still fits and one with two forces a flush.
    auto fresh = [&]() {
        s32 n = 0;
        for (s32 k = 0; k < 3; k++) {
            bool seen = slotOf(v[k]) >= 0;
            for (s32 j = 0; j < k && !seen; j++) {
                seen = sameVtx(v[j], v[k]);
            }
            n += seen ? 0 : 1;
        }
        return n;
    };
    if (b.nv + fresh() > 16 || b.nt >= 64) {
        flush(w, true);
    }
    for (s32 k = 0; k < 3; k++) {
        s32 slot = slotOf(v[k]);
        if (slot < 0) {
            slot = b.nv++;
            b.v[slot] = v[k];
        }
        b.idx[b.nt][k] = u8(slot);
    }
    b.nt++;
}

void emitMode(Writer& w, u32 mode, bool nofog) {
    if (nofog) {
        mode &= kNoFogMask;
    }
    // Compared after the fog bits are cleared, so a nofog mode and a fogged one count as
    // different.
    if (s64(mode) == w.lastMode) {
        return; // already set: the set-up's mode serves the first triangles
    }
    w.lastMode = mode;
    KlmLeaf* leaf = w.leaf;
    if (!w.p->propModes) {
        klmLeafEmit(leaf, kOtherModeL, mode);
        return;
    }
    // Props leave the first cycle's blender bits alone.
    klmLeafEmit(leaf, 0xB900030D, mode & 0xFFF8);
    // The low two bytes of the command give the first bit and the number of bits: 0x1002 writes 2
    // bits from bit 16, matching the mask 0x30000. The room command 0x031D writes 29 bits from bit
    // 3 at once and so covers the first cycle too.
    klmLeafEmit(leaf, 0xB9001002, mode & 0x30000);
    klmLeafEmit(leaf, 0xB9001402, mode & 0x300000);
    klmLeafEmit(leaf, 0xB9001802, mode & 0x3000000);
    klmLeafEmit(leaf, 0xB9001C02, mode & 0x30000000);
}

// Sends what differs between the writer's state and triangle t. The old batch must be flushed
// before this, or its triangles would be drawn with the new state. The UV scale is settled here as
// well, before addTriangle converts the corners.
void changeState(Writer& w, const KlmTri* t) {
    const KlmLeafParams* p = w.p;
    KlmLeaf* leaf = w.leaf;
    s32 decal = t->decal != 0, nofog = t->nofog != 0, culled = klmTriCulled(t);
    bool decalChanged = decal != w.decal, nofogChanged = nofog != w.nofog;
    bool hasAlpha = klmTexHasAlpha(p->pics, t->tex) != 0;
    s64 mode = -1;
    if (p->xlu) {
        if (w.alpha != 1) {
            klmLeafEmit(leaf, p->ccAlpha[0], p->ccAlpha[1]);
        }
        w.alpha = 1;
        // Translucent lists use one render mode for decals and the rest alike, so only a change of
        // fog calls for a new one.
        if (nofogChanged) {
            mode = w.rm[2];
        }
    } else if (hasAlpha) {
        bool was = w.alpha == 1;
        if (!was) {
            klmLeafEmit(leaf, p->ccAlpha[0], p->ccAlpha[1]);
        }
        w.alpha = 1;
        if (!was || decalChanged || nofogChanged) {
            mode = decal ? w.rm[4] : w.rm[1];
        }
    } else {
        bool was = w.alpha == 0;
        if (!was) {
            klmLeafEmit(leaf, p->cc[0], p->cc[1]);
        }
        w.alpha = 0;
        if (!was || decalChanged || nofogChanged) {
            mode = decal ? w.rm[3] : w.rm[0];
        }
    }
    if (mode >= 0) {
        emitMode(w, u32(mode), nofog);
    }
    // The second pass is left out because klmLeafWrite has set front culling for it, which has to
    // last until that pass ends.
    if (!p->xlu && w.firstPass) {
        if (culled && w.cull != 1) {
            klmLeafEmit(leaf, kSetGeometry, kCullBack);
            w.cull = 1;
        } else if (!culled && hasAlpha && w.cull != 0) {
            klmLeafEmit(leaf, kClearGeometry, kCullBack);
            w.cull = 0;
        }
    }
    // The callback runs after the combine mode is sent, so what it emits has the last word.
    if (p->bind != nullptr && p->bind(p->ctx, leaf, t->tex, clampV(p->pics, t->tex) ? 1 : 0, w.alpha) != 0) {
        w.alpha = -1; // the combine mode is sent again at the next change
    }
    w.ss = 1024;
    w.ts = 1024;
    if (p->scale != nullptr) {
        p->scale(p->ctx, t->tex, &w.ss, &w.ts);
    }
    w.tex = t->tex;
    w.decal = decal;
    w.nofog = nofog;
    w.culled = culled;
}

void writeOne(Writer& w, const KlmTri* t) {
    if (t->tex != w.tex || (t->decal != 0) != w.decal || (t->nofog != 0) != w.nofog ||
        klmTriCulled(t) != w.culled) {
        // Written while the old state still holds; the shift goes too, since it was chosen for
        // another run of triangles.
        flush(w, false);
        changeState(w, t);
    }
    addTriangle(w, t);
}

void resetState(Writer& w) {
    // A value no clamp or picture lookup would accept, so the first triangle differs from it even
    // when its own tex is negative. cull and lastMode are not touched here: they describe commands
    // already sent.
    w.tex = kNoTex;
    w.decal = -1;
    w.nofog = 0;
    w.culled = -1;
    w.alpha = -1;
}

} // namespace

void klmLeafInit(KlmLeaf* leaf) {
    // Clears without freeing, so a leaf that holds arrays goes through klmLeafFree, which leaves
    // it ready for use again.
    std::memset(leaf, 0, sizeof(*leaf));
}

void klmLeafFree(KlmLeaf* leaf) {
    std::free(leaf->cmd);
    std::free(leaf->vtx);
    klmLeafInit(leaf);
}

void klmLeafEmit(KlmLeaf* leaf, u64 w0, u64 w1) {
    if (!growTo(&leaf->cmd, &leaf->capcmd, s64(leaf->ncmd) + 1, 256)) {
        leaf->oom = 1;
        return;
    }
    leaf->cmd[leaf->ncmd++] = Gfx_le{w0, w1};
}

// Returns 0 and emits nothing, not even an end command, for an empty list; otherwise 1, also when
// memory ran out. klmSort gets the caller's own list, not a copy.
s32 klmLeafWrite(KlmLeaf* leaf, const KlmTri* tris, s32* list, s32 num, const KlmLeafParams* params,
                 s32* dropped) {
    if (num <= 0) {
        return 0;
    }
    s32 spare = 0;
    Writer w{};
    w.leaf = leaf;
    w.tris = tris;
    w.p = params;
    w.rm = params->rmodes != nullptr ? params->rmodes : KLM_RM_DEFAULT;
    w.dropped = dropped != nullptr ? dropped : &spare;
    w.lastMode = -1;
    klmSort(tris, params->pics, list, num, params->xlu ? 0 : 1);
    s32 fights = 0;
    if (!params->xlu) {
        for (s32 k = 0; k < num; k++) {
            fights += tris[list[k]].fights ? 1 : 0;
        }
    }
    klmLeafEmit(leaf, kPipeSync, 0);
    if (!params->propModes) {
        klmLeafEmit(leaf, 0xBA001402, 0x100000); // two-cycle
        klmLeafEmit(leaf, 0xBA001001, 0);        // texture LOD off
        klmLeafEmit(leaf, 0xBA001102, 0);        // texture detail clamp
        klmLeafEmit(leaf, 0xBA000C02, 0x2000);   // bilinear filter
        klmLeafEmit(leaf, 0xBA000E02, 0);        // no palette
        klmLeafEmit(leaf, 0xFB000000, 0x000000FF);
        u32 mode = params->xlu ? w.rm[2] : w.rm[0];
        klmLeafEmit(leaf, kOtherModeL, mode);
        // Recorded so that emitMode does not send the same mode again for the first triangles.
        w.lastMode = mode;
        // Unknown, since a room list does not set culling at its start; the first triangle that
        // needs a setting sends it.
        w.cull = -1;
    } else {
        klmLeafEmit(leaf, kClearGeometry, kCullBack | kCullFront);
        w.cull = 0;
    }
    resetState(w);
    w.firstPass = true;
    for (s32 k = 0; k < num; k++) {
        writeOne(w, &tris[list[k]]);
    }
    if (fights > 0) {
        // The coplanar opposite pairs again, front faces culled and pushed back by a bias.
        flush(w, false);
        klmLeafEmit(leaf, kClearGeometry, kCullBack);
        klmLeafEmit(leaf, kSetGeometry, kCullFront);
        klmLeafEmit(leaf, kDepthBias, 8);
        // Forces picture, combine mode and scale to be set again for the first triangle of this
        // pass.
        resetState(w);
        w.cull = 0;
        w.firstPass = false;
        for (s32 k = 0; k < num; k++) {
            if (tris[list[k]].fights) {
                writeOne(w, &tris[list[k]]);
            }
        }
        // The last biased batch has to be written before front culling and the bias are taken
        // back, or it would be drawn without them.
        flush(w, false);
        klmLeafEmit(leaf, kClearGeometry, kCullFront);
        klmLeafEmit(leaf, kDepthBias, 0);
    }
    flush(w, false);
    // Culling switched on by this list is switched off at its end, so it does not leak into
    // whatever is drawn next.
    if (w.cull == 1) {
        klmLeafEmit(leaf, kClearGeometry, kCullBack);
    }
    klmLeafEmit(leaf, kEndDl, 0);
    return 1;
}

namespace {

bool isVertexLoad(const Gfx_le& g) {
    return ((g.w0 >> 24) & 0xFF) == 0x04;
}

// Writes the highest byte first, the console's order, whatever the host's: 0x1234 in 2 bytes gives
// 12 34.
void putBe(u8* out, u64 v, s32 bytes) {
    for (s32 i = 0; i < bytes; i++) {
        out[i] = u8(v >> (8 * (bytes - 1 - i)));
    }
}

} // namespace

// Appends the leaf to a room's arrays in host layout. The counts change only at the very end, so
// after a 0 the arrays still hold their old contents, though they may have moved.
s32 klmLeafToRoomNative(const KlmLeaf* leaf, Gfx_le** gfx, s32* ngfx, KlmVtx** vtx, s32* nvtx) {
    s64 base = s64(*nvtx) * 16;
    s64 nv = s64(*nvtx) + leaf->nvtx;
    s64 nc = s64(*ngfx) + leaf->ncmd;
    // A segment address holds 24 bits of offset.
    if (nv + 1 > INT32_MAX || nc > INT32_MAX || base + s64(leaf->nvtx) * 16 > 0xFFFFFF) {
        return 0;
    }
    KlmVtx* v = static_cast<KlmVtx*>(std::realloc(*vtx, size_t(nv + 1) * sizeof(KlmVtx)));
    if (v == nullptr) {
        return 0;
    }
    *vtx = v;
    Gfx_le* g = static_cast<Gfx_le*>(std::realloc(*gfx, size_t(nc > 0 ? nc : 1) * sizeof(Gfx_le)));
    if (g == nullptr) {
        return 0;
    }
    *gfx = g;
    if (leaf->nvtx > 0) {
        std::memcpy(&v[*nvtx], leaf->vtx, sizeof(KlmVtx) * size_t(leaf->nvtx));
    }
    for (s32 i = 0; i < leaf->ncmd; i++) {
        Gfx_le c = leaf->cmd[i];
        if (isVertexLoad(c)) {
            // The offset counts from the leaf's first vertex, so the vertices already in the room
            // are added. With 100 of them (0x640 bytes) an offset of 0x100 becomes 0x0E000740.
            c.w1 = 0x0E000000u + u64(base) + c.w1;
        }
        g[*ngfx + i] = c;
    }
    *nvtx = s32(nv);
    *ngfx = s32(nc);
    return 1;
}

// The caller supplies space for ncmd commands and nvtx vertices. The loads get the host address of
// vtx, so that array must stay in place as long as the list is used. Returns the list's length in
// bytes.
s32 klmLeafToGfx(const KlmLeaf* leaf, Gfx_le* gfx, KlmVtx* vtx) {
    if (leaf->nvtx > 0) {
        std::memcpy(vtx, leaf->vtx, sizeof(KlmVtx) * size_t(leaf->nvtx));
    }
    for (s32 i = 0; i < leaf->ncmd; i++) {
        Gfx_le c = leaf->cmd[i];
        if (isVertexLoad(c)) {
            c.w1 = u64(reinterpret_cast<uintptr_t>(vtx)) + c.w1;
        }
        gfx[i] = c;
    }
    return leaf->ncmd > 0 ? 16 * leaf->ncmd : leaf->ncmd;
}

s32 klmLeafToRoom(const KlmLeaf* leaf, u8** dl, s32* dllen, u8** vbuf, s32* vlen) {
    // Checked before either buffer is touched, so a refused leaf leaves the room as it was.
    for (s32 i = 0; i < leaf->ncmd; i++) {
        if (!isVertexLoad(leaf->cmd[i]) && leaf->cmd[i].w1 > 0xFFFFFFFFu) {
            return 0; // a host address has no console form
        }
    }
    // Console sizes: 8 bytes for a command, half the host's 16, and 16 for a vertex.
    s64 dlNew = s64(*dllen) + s64(leaf->ncmd) * 8;
    s64 vNew = s64(*vlen) + s64(leaf->nvtx) * 16;
    if (dlNew > INT32_MAX || vNew > INT32_MAX || 0x0E000000 + vNew > 0xFFFFFFFF) {
        return 0;
    }
    u8* d = static_cast<u8*>(std::realloc(*dl, size_t(dlNew > 0 ? dlNew : 1)));
    if (d == nullptr) {
        return 0;
    }
    *dl = d;
    u8* vb = static_cast<u8*>(std::realloc(*vbuf, size_t(vNew > 0 ? vNew : 1)));
    if (vb == nullptr) {
        return 0;
    }
    *vbuf = vb;
    u8* out = d + *dllen;
    for (s32 i = 0; i < leaf->ncmd; i++) {
        const Gfx_le& c = leaf->cmd[i];
        // vlen is still the old length here, the place where this leaf's vertices will start.
        u64 w1 = isVertexLoad(c) ? 0x0E000000u + u64(*vlen) + c.w1 : c.w1;
        putBe(out, c.w0 & 0xFFFFFFFFu, 4);
        putBe(out + 4, w1 & 0xFFFFFFFFu, 4);
        out += 8;
    }
    u8* vo = vb + *vlen;
    for (s32 i = 0; i < leaf->nvtx; i++) {
        const KlmVtx& v = leaf->vtx[i];
        for (s32 a = 0; a < 3; a++) {
            putBe(vo + 2 * a, u16(v.ob[a]), 2);
        }
        putBe(vo + 6, v.flag, 2);
        putBe(vo + 8, u16(v.tc[0]), 2);
        putBe(vo + 10, u16(v.tc[1]), 2);
        // The colour is four single bytes, which have no byte order to change.
        std::memcpy(vo + 12, v.cn, 4);
        vo += 16;
    }
    *dllen = s32(dlNew);
    *vlen = s32(vNew);
    return 1;
}
