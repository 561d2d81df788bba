// The HD level build at stage load: the stage table, the edition's level mesh turned into
// classified triangles with their pictures, the game's own room triangles, the room sizes
// written into the room table, and the water list the HD water pictures call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/system.h"
#include "cart/rzdecomp.h"
#include "game/file/ob.h"
#include "game/main/boss.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "kelm/kelm.h"
#include "kelm/kelm_dl.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"
#include "kelm/kelmpics.h"
#include "kelm/kelmtex.h"
#include "kelm/level/kelm_level.h"
#include "kelm/level/klg_level.h"
#include "kernel/kernel.h"

namespace klg {

// Stage number, mesh directory, scale and offset from mesh to game units, and the UV scale the
// edition is expected to use. Stages may share a directory, as 36 and 43 do, but each stage number
// appears once because rowFor returns the first match. With scale 1.4705790 a mesh coordinate of
// 100 becomes about 147.06.
const KlgRow s_rows[kRowCount] = {
    {9, "bunker", 0.23148129880428314f, {0, 0, 0}, 256},
    {20, "silo", 0.29069089889526367f, {0, 0, 0}, 512},
    {22, "statuepark", 0.0008010045276023448f, {0, 0, 0}, 256},
    {23, "control", 0.8064566850662231f, {0, 0, 0}, 256},
    {24, "archives", 0.543477475643158f, {0, 0, 0}, 256},
    {25, "train", 0.19531209766864777f, {0, 0, 0}, 128},
    {26, "frigate", 0.3676527142524719f, {0, 0, 0}, 256},
    {27, "bunker2", 0.23148170113563538f, {0, 0, 0}, 256},
    {28, "aztec", 0.5208271741867065f, {0, 0, 0}, 1024},
    {29, "streets", 0.42372989654541016f, {0, 0, 0}, 256},
    {30, "depot", 0.17605480551719666f, {0, 0, 0}, 256},
    {31, "complex", 0.37878429889678955f, {0, 0, 0}, 1024},
    {32, "temple", 0.23585230112075806f, {0, 0, 0}, 1024},
    {33, "dam", 1.0f, {0, 0, 0}, 128},
    {34, "facility", 0.6410248875617981f, {0, 0, 0}, 256},
    {35, "runway", 0.04553664103150368f, {0, 0, 0}, 256},
    {36, "surface", 0.2260403037071228f, {0, 0, 0}, 256},
    {37, "jungle", 0.06684588640928268f, {0, 0, 0}, 1024},
    {38, "multitemple", 1.4705790281295776f, {0, 0, 0}, 1024},
    {39, "cavern", 0.13440920412540436f, {0, 0, 0}, 256},
    {41, "cradle", 0.43104320764541626f, {0, 0, 0}, 256},
    {43, "surface", 0.2260403037071228f, {0, 0, 0}, 256},
    {45, "library", 0.3787787854671478f, {0, 0, 0}, 1024},
    {46, "library", 0.3787787854671478f, {0, 0, 0}, 1024},
    {48, "library", 0.3787787854671478f, {0, 0, 0}, 1024},
    {50, "caves", 0.10123459994792938f, {0, 0, 0}, 1024},
};

// The stage of the last load. It starts at a value no row carries, so the first kelmLevelLoad sees
// a change of stage.
s32 s_stage = -2;
// 1 when the HD level was built, -1 when the stage has no row, HD rooms are not wanted or the
// build failed, 0 before any load.
s32 s_built = 0;
// freeRooms walks s_rooms up to and including this index, so the array must hold one record more
// than the count.
s32 s_nrooms = 0;
KlgRoom* s_rooms = nullptr;
// Three sizes per room from index 3 * room: vertices, primary list, secondary list. They are
// copied before applyRoomSizes overwrites the room table, which is the only other place they
// stand.
s32* s_fileSizes = nullptr;
// Water leaves call this list by address, so it is rewritten in place and keeps its address across
// stages.
Gfx_le* s_waterGdl = nullptr;
const Gfx_le s_end[1] = {{0xB8000000u, 0}};
// Owns the arrays of the current build. It outlives buildContainer on success, and freeKeep
// returns it to the empty state.
KlgKeep s_keep = {};

// From here to s_shellRooms, the arrays belong to the built rooms and are released together with
// them in freeRooms.
void** s_passTiles = nullptr;
s32 s_npass = 0;
f32 (*s_shellTri)[3][3] = nullptr;
s32* s_shellFirst = nullptr;
s32* s_shellCount = nullptr;
f32 (*s_shellMin)[3] = nullptr;
f32 (*s_shellMax)[3] = nullptr;
s32 s_shellRooms = 0;

namespace {

using kelmdl::addr;

// Size of each of the three blob buffers; readBlob turns away whatever would not fit, packed or
// inflated.
constexpr u32 kBlobCap = 4u << 20;
constexpr s32 kFileTrisStart = 16384;
constexpr s32 kMaxPicture = 32767; // a triangle's picture is an s16

s32 s_fileSizeRooms = 0; // rooms s_fileSizes holds

// Reads big-endian whatever the host's order. The casts come before the shifts because a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
u32 be32(const u8* p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

// The sign comes from the last cast: bytes FF FE give 0xFFFE, hence -2.
s16 be16s(const u8* p) {
    return s16(u16(p[0] << 8 | p[1]));
}

// A variable set to the empty string counts as unset.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// A float scroll value as a whole number; values no int holds count as 0.
s32 whole(f32 v) {
    // Converting a float out of int range is undefined, hence the test first. A NaN fails both
    // comparisons and gives 0, and the limit of 2^30 leaves room for the small sums waterBuild
    // adds.
    return v > -1073741824.0f && v < 1073741824.0f ? s32(v) : 0;
}

// Appends one file triangle; grows the arrays by doubling.
bool ftAdd(KlgFileTris* ft, s32 room, const f32* corners) {
    // tri and room are parallel arrays sharing one capacity. On failure the triangles already
    // stored stay valid and oom tells the caller why the walk ended.
    if (ft->n >= ft->cap) {
        const s32 cap = ft->cap > 0 ? ft->cap * 2 : kFileTrisStart;
        auto* tri = static_cast<f32(*)[3][3]>(std::realloc(ft->tri, size_t(cap) * sizeof(f32[3][3])));
        if (tri == nullptr) {
            ft->oom = 1;
            return false;
        }
        // Stored at once, before the second realloc: the old block is gone by now, and if growing
        // room fails freeKeep must still find the new one.
        ft->tri = tri;
        s32* rm = static_cast<s32*>(std::realloc(ft->room, size_t(cap) * sizeof(s32)));
        if (rm == nullptr) {
            ft->oom = 1;
            return false;
        }
        ft->room = rm;
        // Raised only when both arrays have grown, so the capacity is never larger than the
        // shorter of them.
        ft->cap = cap;
    }
    std::memcpy(ft->tri[ft->n], corners, sizeof(f32[3][3]));
    ft->room[ft->n] = room;
    ft->n++;
    return true;
}

// Triangle area and whether it lies flat (its normal within 0.97 of vertical).
f64 areaOf(const KlmTri& t, bool* flat) {
    // Worked in doubles, since the products of large coordinates would lose digits in floats.
    f64 e1[3], e2[3];
    for (int a = 0; a < 3; a++) {
        e1[a] = f64(t.pos[1][a]) - t.pos[0][a];
        e2[a] = f64(t.pos[2][a]) - t.pos[0][a];
    }
    const f64 n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
    // The cross product's length is twice the area. A triangle with no area has length 0 and is
    // reported as not flat.
    const f64 len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    *flat = len > 0 && std::fabs(n[1]) > 0.97 * len;
    return len / 2;
}

// The mesh replay, decoded once more in the other UV format when the shader asks for it.
int decodeMesh(KlMesh* m, const KlCaff* c, f64 uv) {
    if (!klmeshBuild(m, c, uv, KLMESH_WATER36)) {
        return 0;
    }
    // The answer depends on bufend, which only a first decode supplies, so the mesh is built,
    // freed and built again with the other flag.
    if (klmeshShaderUv20(c, m->bufend)) {
        klmeshFree(m);
        return klmeshBuild(m, c, uv, KLMESH_WATER36 | KLMESH_UV20);
    }
    return 1;
}

// The per-picture arrays of the keep record, ntex + 1 each.
bool allocPictures(KlgKeep* k, s32 ntex) {
    // The extra element keeps the request above zero bytes when there are no pictures, so a null
    // result can only mean failure. The zero fill matters too: a null stand marks a picture as not
    // decoded.
    const size_t n = size_t(ntex) + 1;
    k->stand = static_cast<void**>(std::calloc(n, sizeof(void*)));
    k->alpha = static_cast<u8*>(std::calloc(n, 1));
    k->soft = static_cast<u8*>(std::calloc(n, 1));
    k->clampV = static_cast<u8*>(std::calloc(n, 1));
    k->clampShift = static_cast<s16*>(std::calloc(n, sizeof(s16)));
    k->edgeOk = static_cast<u8*>(std::calloc(n, 1));
    k->waterPic = static_cast<u8*>(std::calloc(n, 1));
    k->edgeFirst = static_cast<s32*>(std::calloc(n, sizeof(s32)));
    k->edgeLast = static_cast<s32*>(std::calloc(n, sizeof(s32)));
    // Arrays that were allocated before a failure stay in the record, and buildContainer frees
    // them with freeKeep.
    return k->stand && k->alpha && k->soft && k->clampV && k->clampShift && k->edgeOk && k->waterPic &&
           k->edgeFirst && k->edgeLast;
}

// Scratch data of one build, released by the destructor on every return path. mask and meshIx run
// parallel to the kept triangles only until step 10 closes the gaps in k.tris.
struct Work {
    const KlCaff* caff = nullptr; // the caller's
    KlMesh mesh{};
    std::vector<KlTex> texs;
    s32* mask = nullptr;   // per kept triangle: the draw's mask picture, -1 none
    u32* meshIx = nullptr; // per kept triangle: its mesh triangle
    ~Work() {
        klmeshFree(&mesh);
        std::free(mask);
        std::free(meshIx);
    }
};

// The stage-39 lake: the flat picture of largest mean triangle area, when that reaches 1e6.
void findLake(const char* dir, const KlgKeep& k) {
    struct Sum {
        f64 area = 0, flat = 0;
        s32 n = 0;
    };
    std::vector<Sum> sums(size_t(k.ntex) + 1);
    for (s32 i = 0; i < k.num; i++) {
        bool flat = false;
        const f64 a = areaOf(k.tris[i], &flat);
        // Indexing needs no check here: buildFrom keeps only triangles with a picture from 0 up
        // and sets ntex above the largest.
        Sum& s = sums[size_t(k.tris[i].tex)];
        s.area += a;
        s.flat += flat ? a : 0;
        s.n++;
    }
    s32 best = -1;
    f64 bestMean = 0;
    for (s32 p = 0; p < k.ntex; p++) {
        const Sum& s = sums[size_t(p)];
        // A candidate needs at least four triangles and 99 percent of its area flat. The mean area
        // decides, not the total, so a floor of many small triangles loses to a lake of a few huge
        // ones.
        if (s.n > 3 && s.flat >= 0.99 * s.area && (best < 0 || s.area / s.n > bestMean)) {
            best = p;
            bestMean = s.area / s.n;
        }
    }
    if (best >= 0 && bestMean >= 1000000.0) {
        // The const reference covers the record's pointers, not the bytes they point at, so the
        // mark can be set through it.
        k.waterPic[best] = 1;
        sysLogPrintf(LOG_NOTE,
                     "kelmlevel: %s: picture %d is the lake (all level, triangles averaging %.0f): water by "
                     "shape (D1013)",
                     dir, best, bestMean);
    }
}

// Step 8: the pictures the kept triangles use or name as their masks.
void decodePictures(const char* dir, Work& w, KlgKeep& k) {
    // The mesh may name pictures beyond the container's records. The loop stops at the smaller
    // count, those pictures keep a null stand, and step 10 drops their triangles.
    const s32 ntexrec = s32(w.texs.size());
    // allBlend starts at 1 and the first unblended triangle clears it. It therefore stays 1 for a
    // picture no triangle uses, which is why it is read together with used.
    std::vector<u8> used(size_t(k.ntex) + 1), masked(size_t(k.ntex) + 1), allBlend(size_t(k.ntex) + 1, 1);
    for (s32 i = 0; i < k.num; i++) {
        const s32 p = k.tris[i].tex;
        used[size_t(p)] = 1;
        allBlend[size_t(p)] &= k.tris[i].blend ? 1 : 0;
        if (w.mask[i] >= 0) {
            masked[size_t(w.mask[i])] = 1;
        }
    }
    const KlMesh& m = w.mesh;
    // Gives false for pictures past the end of the glass table or when the mesh has none.
    const auto glassBit = [&](s32 ord) {
        return ord >= 0 && u32(ord) < m.nglass && m.glass && (m.glass[ord] & 1);
    };
    s32 glassCount = 0;
    for (s32 p = 0; p < k.ntex && p < ntexrec; p++) {
        if (!used[size_t(p)] && !masked[size_t(p)]) {
            continue;
        }
        const KlTex& t = w.texs[size_t(p)];
        s32 sub = -1, paint = 0;
        const bool ph =
            kelmPicPlaceholder(m.draws, s32(m.ndraws), w.texs.data(), ntexrec, p, &sub, &paint) != 0;
        // A substitute outside the container's records is not usable; the placeholder is then
        // painted with a plain colour instead.
        const bool useSub = ph && sub >= 0 && sub < ntexrec;
        if (useSub) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmlevel: %s: picture %d (%s) is the release's magenta placeholder, drawn with its "
                "neighbour %d (D933)",
                dir, p, t.name, sub);
        } else if (ph) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmlevel: %s: picture %d (%s) is the release's magenta placeholder, painted %06x (D933)",
                dir, p, t.name, paint);
        }
        // A replaced placeholder takes its glass property from the neighbour whose image it shows.
        const bool glass = glassBit(useSub ? sub : p);
        glassCount += glass ? 1 : 0;
        // Set only when triangles use the picture directly, all of them are blended and it is not
        // glass. A picture used purely as a mask gets 0.
        const int blendedOnly = used[size_t(p)] && allBlend[size_t(p)] && !glass ? 1 : 0;
        KelmPic pic{};
        const int ok = kelmPicFromTexEx(&t, useSub ? &w.texs[size_t(sub)] : nullptr,
                                        ph && !useSub ? paint : -1, blendedOnly, 1, glass ? 1 : 0, &pic);
        if (ok && pic.stand != nullptr) {
            k.stand[p] = pic.stand;
            // One class becomes two flags: class 0 sets neither, class 2 sets both alpha and soft,
            // any other class sets alpha alone. Step 9 reads alpha to choose masks.
            k.alpha[p] = pic.cls != 0 ? 1 : 0;
            k.soft[p] = pic.cls == 2 ? 1 : 0;
            k.edgeOk[p] = 1;
            k.edgeFirst[p] = pic.edgeFirst;
            k.edgeLast[p] = pic.edgeLast;
            k.nkeyed += pic.keyed ? 1 : 0;
            if (envSet("QF_KLROOMLOG")) {
                sysLogPrintf(LOG_NOTE, "kelmlevel: %s: picture %d (%s) is %dx%d", dir, p, t.name, pic.w,
                             pic.h);
            }
        } else {
            sysLogPrintf(
                LOG_NOTE,
                "kelmlevel: %s: picture %d (%s, %dx%d, fmt %d) did not decode: its triangles are left "
                "out (D1012)",
                dir, p, t.name, t.w, t.h, t.fmt);
        }
    }
    if (glassCount > 0) {
        sysLogPrintf(
            LOG_NOTE,
            "kelmlevel: %s: %d glass pane pictures (D934: not keyed, alpha 119 where they have none)", dir,
            glassCount);
    }
}

// QF_KLDRAWBOX: "%f,%f,%f,%f,%f,%f", lower and upper corner; false when unset or unreadable.
bool drawBox(f32 box[6]) {
    // A value with fewer than six numbers may fill part of box, so the caller must look at it only
    // when the result is true.
    const char* v = std::getenv("QF_KLDRAWBOX");
    return v != nullptr &&
           std::sscanf(v, "%f,%f,%f,%f,%f,%f", &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]) == 6;
}

// Tests corners only, bounds included: a triangle that crosses the box with its three corners
// outside is not reported.
bool cornerIn(const KlmTri& t, const f32 box[6]) {
    for (int c = 0; c < 3; c++) {
        if (t.pos[c][0] >= box[0] && t.pos[c][0] <= box[3] && t.pos[c][1] >= box[1] &&
            t.pos[c][1] <= box[4] && t.pos[c][2] >= box[2] && t.pos[c][2] <= box[5]) {
            return true;
        }
    }
    return false;
}

// QF_KLPICSTATS: each picture's triangles, blended ones, area, flat area and the area-weighted
// height of the flat ones with its spread.
void picStats(const KlgKeep& k) {
    // y and yy sum height and squared height, each weighted by area. Two flat triangles of area 1
    // at heights 0 and 10 give y 10, yy 100 and flat 2, so the mean is 5, the variance 50 - 25 and
    // the spread 5.
    struct Stat {
        s32 n = 0, blended = 0;
        f64 area = 0, flat = 0, y = 0, yy = 0;
    };
    std::vector<Stat> st(size_t(k.ntex) + 1);
    for (s32 i = 0; i < k.num; i++) {
        const KlmTri& t = k.tris[i];
        Stat& s = st[size_t(t.tex)];
        bool flat = false;
        const f64 a = areaOf(t, &flat);
        s.n++;
        s.blended += t.blend ? 1 : 0;
        s.area += a;
        if (flat) {
            const f64 y = (f64(t.pos[0][1]) + t.pos[1][1] + t.pos[2][1]) / 3;
            s.flat += a;
            s.y += a * y;
            s.yy += a * y * y;
        }
    }
    for (s32 p = 0; p < k.ntex; p++) {
        const Stat& s = st[size_t(p)];
        if (s.n == 0) {
            continue;
        }
        const f64 mean = s.flat > 0 ? s.y / s.flat : 0;
        // Rounding can push the difference slightly below zero when all heights agree, and the
        // square root would then give NaN.
        const f64 var = s.flat > 0 ? std::max(0.0, s.yy / s.flat - mean * mean) : 0;
        sysLogPrintf(
            LOG_NOTE,
            "kelmlevel: PICSTAT %d: %d tris (%d blended), area %.0f, horizontal %.0f at y %.0f +- %.0f", p,
            s.n, s.blended, s.area, s.flat, mean, std::sqrt(var));
    }
}

// Steps 4 to 12 after the container is open; 0 on a failed allocation or an unusable mesh.
s32 buildFrom(s32 row, const char* bgname, Work& w) {
    const KlgRow& r = s_rows[row];
    const char* dir = r.dir;
    // Results go straight into the shared record. A return of 0 may leave it half filled, and
    // buildContainer clears it.
    KlgKeep& k = s_keep;
    // 3
    size_t gpuLen = 0;
    const u8* gpu = klcaffSection(w.caff, ".gpu", &gpuLen);
    s32 n128 = 0, n256 = 0;
    // The scale found in the shader is the one used for decoding; the table's value only decides
    // whether the log line is a warning.
    const s32 uv = uvScaleOf(gpu, gpuLen, dir, &n128, &n256);
    sysLogPrintf(f64(uv) == r.uvscale ? LOG_NOTE : LOG_WARNING,
                 "kelmlevel: %s: uv scale 1/%d (shader literals 1/128 x%d, 1/256 x%d; table 1/%d)", dir, uv,
                 n128, n256, s32(r.uvscale));
    // 4
    if (!decodeMesh(&w.mesh, w.caff, uv) || w.mesh.n == 0) {
        return 0;
    }
    const KlMesh& m = w.mesh;
    k.meshTris = m.n;
    // 5
    k.tris = static_cast<KlmTri*>(std::calloc(m.n, sizeof(KlmTri)));
    // Sized for every mesh triangle, though some may be skipped below. Entry i of mask and meshIx
    // belongs to k.tris[i].
    w.mask = static_cast<s32*>(std::calloc(m.n, sizeof(s32)));
    w.meshIx = static_cast<u32*>(std::calloc(m.n, sizeof(u32)));
    if (k.tris == nullptr || w.mask == nullptr || w.meshIx == nullptr) {
        return 0;
    }
    s32 ntex = 0, nopic = 0;
    f32 box[6];
    const bool boxed = drawBox(box);
    for (u32 t = 0; t < m.n; t++) {
        const s32 tex = m.tex[t];
        // Keeps tex within an s16 and, because 32767 itself is refused, keeps ntex within 32767 as
        // well.
        if (tex < 0 || tex >= kMaxPicture) {
            nopic++;
            continue;
        }
        // The slot counts only once k.num is raised at the end of the loop body, and k.num never
        // passes t, so it stays inside the allocation.
        KlmTri& o = k.tris[k.num];
        for (int c = 0; c < 3; c++) {
            for (int a = 0; a < 3; a++) {
                o.pos[c][a] = m.pos[t][c][a] * r.scale + r.offset[a];
            }
            o.uv[c][0] = m.uv[t][c][0];
            o.uv[c][1] = m.uv[t][c][1];
            const u8* col = m.col[t][c];
            // The mesh stores bytes as red, green, blue, alpha: 10 20 30 FF in hex becomes
            // FF102030.
            o.argb[c] = u32(col[3]) << 24 | u32(col[0]) << 16 | u32(col[1]) << 8 | col[2];
        }
        o.tex = s16(tex);
        o.blend = m.blend ? m.blend[t] : 0;
        const s32 mk = m.mask ? m.mask[t] : -1;
        // A mask number that would not fit an s16 is treated as no mask, since step 9 may store it
        // in the triangle.
        w.mask[k.num] = mk >= 0 && mk < kMaxPicture ? mk : -1;
        w.meshIx[k.num] = t;
        // Masks count as well, so the per-picture arrays can be indexed by either. Picture 5 with
        // mask 9 gives 10, and picture 5 with mask -1 gives 6.
        ntex = std::max(ntex, std::max(tex, w.mask[k.num]) + 1);
        if (boxed && cornerIn(o, box)) {
            sysLogPrintf(LOG_NOTE, "DB %d pic %d draw %u vb %u vi %u %u %u uv %.6f %.6f %.6f %.6f %.6f %.6f",
                         k.num, tex, m.draw ? m.draw[t] : 0u, m.vbo ? m.vbo[t] : 0u, m.vi ? m.vi[t][0] : 0u,
                         m.vi ? m.vi[t][1] : 0u, m.vi ? m.vi[t][2] : 0u, o.uv[0][0], o.uv[0][1], o.uv[1][0],
                         o.uv[1][1], o.uv[2][0], o.uv[2][1]);
        }
        k.num++;
    }
    if (nopic > 0) {
        sysLogPrintf(LOG_NOTE,
                     "kelmlevel: %s: %d of the mesh's %u triangles have no picture and are left out (D1012)",
                     dir, nopic, m.n);
    }
    k.ntex = ntex;
    if (!allocPictures(&k, ntex)) {
        return 0;
    }
    // 6
    for (s32 i = 0; i < k.num; i++) {
        // Water is flagged per mesh triangle but kept per picture: one water triangle makes every
        // triangle with that picture draw as water.
        if (m.water && m.water[w.meshIx[i]]) {
            k.waterPic[k.tris[i].tex] = 1;
        }
    }
    // The search by shape is a fallback for this one stage, used only when the mesh flags marked
    // no picture.
    if (r.stage == 39 && std::find(k.waterPic, k.waterPic + ntex, 1) == k.waterPic + ntex) {
        findLake(dir, k);
    }
    if (envSet("QF_KLROOMLOG") && m.water != nullptr) {
        s32 water = 0, noPic = 0, past = 0;
        for (u32 t = 0; t < m.n; t++) {
            water += m.water[t];
            noPic += m.water[t] && m.tex[t] < 0 ? 1 : 0;
            past += m.water[t] && m.tex[t] >= ntex ? 1 : 0;
        }
        sysLogPrintf(LOG_NOTE,
                     "kelmlevel: %d water triangles of %u (%d with no picture, %d past the picture count %d)",
                     water, m.n, noPic, past, ntex);
    }
    if (envSet("QF_KLPICSTATS")) {
        picStats(k);
    }
    // 7
    if (s_waterGdl == nullptr) {
        // Allocated on the first build that gets here and reused by later ones. If the allocation
        // fails the build goes on, and bindStandin leaves the water call out.
        s_waterGdl = static_cast<Gfx_le*>(kelmArenaAlloc(256));
    }
    if (s_waterGdl != nullptr) {
        waterBuild(s_waterGdl, flt_CODE_bss_80079E80, flt_CODE_bss_80079E84, flt_CODE_bss_80079E88);
    }
    // 8
    {
        u32 cursor = 0;
        KlTex t;
        // A record's position in the container is its picture number, so every record is kept,
        // used or not.
        while (kltexNext(w.caff, &cursor, &t)) {
            w.texs.push_back(t);
        }
    }
    // Must run before step 9, which asks which pictures decoded and which have alpha.
    decodePictures(dir, w, k);
    // 9
    s32 swapped = 0;
    for (s32 i = 0; i < k.num; i++) {
        KlmTri& t = k.tris[i];
        const s32 mk = w.mask[i];
        const u32 mi = w.meshIx[i];
        // The swap needs an own picture that decoded without alpha, a mask that decoded with
        // alpha, and mask coordinates and alphas in the mesh. In all other cases the triangle
        // keeps its own picture.
        if (mk < 0 || m.maskuv == nullptr || m.maskalpha == nullptr || k.stand[t.tex] == nullptr ||
            k.alpha[t.tex] || k.stand[mk] == nullptr || !k.alpha[mk]) {
            continue;
        }
        t.tex = s16(mk);
        for (int c = 0; c < 3; c++) {
            t.uv[c][0] = m.maskuv[mi][c][0];
            t.uv[c][1] = m.maskuv[mi][c][1];
            // The vertex colour stays and only the alpha byte is replaced: FF102030 with a mask
            // alpha of 80 becomes 80102030.
            t.argb[c] = (t.argb[c] & 0x00FFFFFFu) | u32(m.maskalpha[mi][c]) << 24;
        }
        swapped++;
    }
    if (swapped > 0) {
        sysLogPrintf(LOG_NOTE, "kelmlevel: %s: %d triangles drawn with their draw's mask picture (D925)", dir,
                     swapped);
    }
    // 10
    const s32 before = k.num;
    s32 kept = 0;
    for (s32 i = 0; i < k.num; i++) {
        if (k.stand[k.tris[i].tex] != nullptr) {
            // Closing the gaps in place works because kept never exceeds i, and it preserves the
            // triangles' order. From here on w.mask and w.meshIx no longer match k.tris.
            k.tris[kept++] = k.tris[i];
        }
    }
    k.num = kept;
    if (kept < before) {
        sysLogPrintf(LOG_NOTE, "kelmlevel: %s: %d of %d triangles left out for want of a picture (D1012)",
                     dir, before - kept, before);
    }
    // 11, 12
    return readFileRooms(bgname, k.n, &k);
}

} // namespace

s32 rowFor(s32 stage) {
    for (s32 i = 0; i < kRowCount; i++) {
        if (s_rows[i].stage == stage) {
            return i;
        }
    }
    return -1;
}

// Counts two float constants in the shader code, 1/128 and 1/256, and needs at least three of a
// kind to believe them. Counts 5 and 2 give 128, 4 and 4 give 256, 2 and 3 give 256, 1 and 0 give
// the default. dir and both count pointers may be null.
s32 uvScaleOf(const u8* gpu, size_t len, const char* dir, s32* n128, s32* n256) {
    s32 a = 0, b = 0;
    const bool silo = dir != nullptr && std::strcmp(dir, "silo") == 0;
    if (gpu != nullptr) {
        // Steps through aligned words; one to three bytes left at the end are ignored.
        for (size_t i = 0; i + 4 <= len; i += 4) {
            const u32 v = be32(gpu + i);
            a += v == 0x3C000000u ? 1 : 0;
            b += v == 0x3B800000u ? 1 : 0;
        }
    }
    if (n128) {
        *n128 = a;
    }
    if (n256) {
        *n256 = b;
    }
    if (a >= 3) {
        return a > b ? 128 : 256;
    }
    if (b >= 3) {
        return 256;
    }
    // Without enough constants the silo mesh is taken as 1/512 and any other as 1/1024.
    return silo ? 512 : 1024;
}

// Returns the inflated length, or 0 for any failure. cap describes both buffers, so cbuf must be
// as large as out.
u32 readBlob(const char* bgname, u32 addrIn, s32 csize, u8* cbuf, u8* out, u32 cap) {
    // The packed size is compared after rounding up to 16 bytes: with a cap of 4194304, exactly
    // that size passes, while one byte more rounds to 4194320 and is refused.
    if (csize < 1 || ((u32(csize) + 15u) & ~15u) > cap) {
        return 0;
    }
    // Only the low 24 bits are the file offset, so 0x0F001230 reads from 0x001230.
    const u32 off = addrIn & 0x00FFFFFFu;
    // The sum is 64 bits wide so it cannot wrap. A blob may run up to 15 bytes past the recorded
    // file size, the amount rounding to 16 can add.
    if (u64(off) + u32(csize) > u64(g_BgFileSize) + 15) {
        return 0;
    }
    // A read the file service refuses leaves the buffer as it was: no stream may be found there.
    cbuf[0] = cbuf[1] = 0;
    obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(const_cast<char*>(bgname)), cbuf, s32(off), csize);
    // The inflate is bounded by the buffer: a damaged blob that would grow past it is refused.
    u32 len = 0;
    const char* why = nullptr;
    if (!wzInflateToBuffer(cbuf, u32(csize), out, cap, &len, &why)) {
        return 0;
    }
    return len;
}

// Collects the triangles of one display list by following only vertex loads (0x04) and
// four-triangle commands (0xB1) up to the end command (0xB8) or the end of the data. Other
// commands are passed over. f and ft may each be null; the result is the number of triangles
// added.
s32 walkDl(const u8* dl, u32 len, const u8* vtx, u32 vlen, const f32 pos[3], s32 room, KlmvFile* f,
           KlgFileTris* ft) {
    // A load starts at slot 15 at most and brings at most 16 vertices, so the highest slot written
    // is 30. Slots keep their contents between commands, as later triangles may reuse them.
    f32 slot[64][3];
    u8 loaded[64] = {};
    s32 added = 0;
    for (u32 at = 0; at + 8 <= len; at += 8) {
        const u32 w0 = be32(dl + at), w1 = be32(dl + at + 4);
        const u32 op = w0 >> 24;
        if (op == 0xB8) {
            break;
        }
        if (op == 0x04) {
            const u32 b = (w0 >> 16) & 0xFF;
            // The high four bits hold the count less one, the low four the first slot: 0x32 loads
            // four vertices from slot 2 on.
            const u32 count = (b >> 4) + 1, first = b & 0xF;
            const u32 src = w1 & 0x00FFFFFFu;
            for (u32 i = 0; i < count; i++) {
                const u64 v = u64(src) + 16ull * i;
                // The first vertex past the end of the blob stops the load. Slots not reached keep
                // what they had, and loaded tells whether that is anything at all.
                if (vtx == nullptr || v + 16 > vlen) {
                    break;
                }
                for (int a = 0; a < 3; a++) {
                    // File coordinates are relative to the room, so adding its position puts the
                    // triangle in stage space.
                    slot[first + i][a] = f32(be16s(vtx + v + 2 * a)) + pos[a];
                }
                loaded[first + i] = 1;
            }
        } else if (op == 0xB1) {
            for (u32 j = 0; j < 4; j++) {
                // Two corners come from w1, the third from w0, four bits each. For j = 0, a w1
                // ending in hex 10 and a w0 ending in 2 give corners 0, 1 and 2.
                const u32 ix[3] = {(w1 >> (8 * j)) & 0xF, (w1 >> (8 * j + 4)) & 0xF, (w0 >> (4 * j)) & 0xF};
                // Three zero corners mark an unused place among the four. A triangle naming a slot
                // never filled is skipped too, since its position would be garbage.
                if ((ix[0] | ix[1] | ix[2]) == 0 || !loaded[ix[0]] || !loaded[ix[1]] || !loaded[ix[2]]) {
                    continue;
                }
                f32 c[9];
                for (int k = 0; k < 3; k++) {
                    std::memcpy(&c[3 * k], slot[ix[k]], sizeof(f32[3]));
                }
                if (f != nullptr) {
                    klmvFileAddTri(f, room, c);
                }
                if (ft != nullptr && !ftAdd(ft, room, c)) {
                    return added;
                }
                added++;
            }
        }
    }
    return added;
}

// Reads the game's own triangles for rooms 1 to n - 1 into keep. A room whose blob cannot be read
// is passed over, while failed allocations return 0 and leave the cleanup to the caller.
s32 readFileRooms(const char* bgname, s32 n, KlgKeep* keep) {
    if (!klmvFileInit(&keep->f, n)) {
        return 0;
    }
    KlgFileTris& ft = keep->ft;
    ft.pfirst = static_cast<s32*>(std::calloc(size_t(n), sizeof(s32)));
    ft.pcount = static_cast<s32*>(std::calloc(size_t(n), sizeof(s32)));
    using Buf = std::unique_ptr<u8, decltype(&std::free)>;
    Buf cbuf(static_cast<u8*>(std::malloc(kBlobCap)), &std::free);
    Buf vbuf(static_cast<u8*>(std::malloc(kBlobCap)), &std::free);
    Buf lbuf(static_cast<u8*>(std::malloc(kBlobCap)), &std::free);
    if (ft.pfirst == nullptr || ft.pcount == nullptr || !cbuf || !vbuf || !lbuf) {
        return 0;
    }
    for (s32 r = 1; r < n; r++) {
        const bg_room_data& row = g_BgRoomTable[r];
        const s_room_info& ri = g_BgRoomInfo[r];
        const f32 pos[3] = {row.pos.x, row.pos.y, row.pos.z};
        // Stored before the size checks, so a room without vertices still has its position.
        std::memcpy(keep->f.pos[r], pos, sizeof pos);
        if (ri.csize_point_index_binary < 1) {
            continue;
        }
        const u32 vlen = readBlob(bgname, row.pPointTableBin, ri.csize_point_index_binary, cbuf.get(),
                                  vbuf.get(), kBlobCap);
        if (vlen == 0) {
            sysLogPrintf(LOG_WARNING, "kelmlevel: room %d: vertex blob unread (csize %d, off 0x%x)", r,
                         ri.csize_point_index_binary, row.pPointTableBin & 0x00FFFFFFu);
            continue;
        }
        // pfirst and pcount cover the primary list only. The secondary triangles follow directly
        // after, with the same room number, which is how fileTrisOf finds them.
        ft.pfirst[r] = ft.n;
        const u32 plen = readBlob(bgname, row.pPriMappingBin, ri.csize_primary_DL_binary, cbuf.get(),
                                  lbuf.get(), kBlobCap);
        // Fewer than 8 bytes cannot hold a single command. lbuf is free for the secondary list
        // once this walk is done, while vbuf must last for both.
        if (plen > 7) {
            walkDl(lbuf.get(), plen, vbuf.get(), vlen, pos, r, &keep->f, &ft);
        }
        ft.pcount[r] = ft.n - ft.pfirst[r];
        const u32 slen = readBlob(bgname, row.pSecMappingBin, ri.csize_secondary_DL_binary, cbuf.get(),
                                  lbuf.get(), kBlobCap);
        if (slen > 7) {
            walkDl(lbuf.get(), slen, vbuf.get(), vlen, pos, r, &keep->f, &ft);
        }
        // walkDl returns only a count, so a failed allocation has to be read from the flag.
        if (ft.oom) {
            return 0;
        }
    }
    klmvFileFinish(&keep->f);
    return 1;
}

// Writes nine commands at g, the last one ending the list. Two tiles of the same picture scroll at
// different offsets and are mixed by an amount that follows the sine of phase.
void waterBuild(Gfx_le* g, f32 sf, f32 tf, f32 phase) {
    const s32 s = whole(sf), t = whole(tf);
    const auto tileSize = [](u32 tile, s32 s0, s32 t0) {
        // Each field is 12 bits wide and masked on its own, so negative or large scrolls wrap: -4
        // becomes 0xFFC, and for 4000 the far edge 4124 becomes 28.
        return Gfx_le{0xF2000000u | (u32(s0) & 0xFFF) << 12 | (u32(t0) & 0xFFF),
                      u64(tile << 24 | (u32(s0 + 124) & 0xFFF) << 12 | (u32(t0 + 124) & 0xFFF))};
    };
    // The second tile's offset wraps at 256: s = 200 gives 290, hence 34.
    const s32 s1 = (s + 90) & 0xFF, t1 = (t + 150) & 0xFF;
    // The sine maps to 1 through 255, with phase 0 giving 128, so the mix never quite reaches 0.
    const s32 lod = s32(std::sin(phase) * 127.0f + 128.0f) & 0xFF;
    g[0] = tileSize(0, s, t);
    g[1] = tileSize(1, s1, t1);
    g[2] = Gfx_le{0xFA000000u | u32(lod), 0xFFFFFFFFu};
    g[3] = Gfx_le{0xBA001102u, 0};
    g[4] = Gfx_le{0xBA000C02u, 0x2000};
    g[5] = Gfx_le{0xFC272C04u, 0x1F1093FFu};
    g[6] = Gfx_le{0xBA001001u, 0};
    g[7] = Gfx_le{0xBA001402u, 0x100000};
    g[8] = Gfx_le{0xB8000000u, 0};
}

// ctx is the keep record. Returns 1 only when the shared water list was called; 0 means either an
// ordinary picture or, if it has no decoded image, that nothing was emitted.
s32 bindStandin(void* ctx, KlmLeaf* leaf, s32 tex, s32 clampV, s32 alpha) {
    const KlgKeep* k = static_cast<const KlgKeep*>(ctx);
    if (k == nullptr || tex < 0 || tex >= k->ntex || k->stand == nullptr || k->stand[tex] == nullptr) {
        return 0;
    }
    klmLeafEmit(leaf, alpha ? 0xBB002801u : 0xBB003001u, 0xFFFFFFFFu);
    // The list holds the image's address, not a copy, so the image must outlive the leaf.
    klmLeafEmit(leaf, 0xFD100000u, addr(k->stand[tex]));
    klmLeafEmit(leaf, 0xF5100000u, clampV ? 0x07094050u : 0x07014050u);
    klmLeafEmit(leaf, 0xE6000000u, 0);
    klmLeafEmit(leaf, 0xF3000000u, 0x073FF100u);
    klmLeafEmit(leaf, 0xE7000000u, 0);
    klmLeafEmit(leaf, 0xF5101000u, clampV ? 0x00094050u : 0x00014050u);
    klmLeafEmit(leaf, 0xF2000000u, 0x0007C07Cu);
    // Water needs a second tile set up here, because the shared list resizes both tiles. Since
    // leaves call that list, rewriting it once per tick moves every water surface without touching
    // the leaves.
    if (k->waterPic != nullptr && k->waterPic[tex] && s_waterGdl != nullptr) {
        klmLeafEmit(leaf, 0xF5101000u, clampV ? 0x01094050u : 0x01014050u);
        klmLeafEmit(leaf, 0xF2000000u, 0x0107C07Cu);
        klmLeafEmit(leaf, 0x06000000u, addr(s_waterGdl));
        return 1;
    }
    return 0;
}

// The run ends at the first triangle of another room. A room with none hands out nothing, whether
// its pfirst is still 0 or points at the next room's first triangle.
void fileTrisOf(void* ctx, s32 r, KlmvTriFn fn, void* arg) {
    const KlgKeep* k = static_cast<const KlgKeep*>(ctx);
    const KlgFileTris& ft = k->ft;
    if (r < 1 || r >= k->n || ft.pfirst == nullptr) {
        return;
    }
    // A room's triangles were read one after the other, primary list first.
    for (s32 i = ft.pfirst[r]; i < ft.n && ft.room[i] == r; i++) {
        fn(arg, &ft.tri[i][0][0]);
    }
}

// Writes sizes from the room records, not from earlier results, so it can be repeated at every
// load of the same stage.
void applyRoomSizes(void) {
    const s32 rows = std::min(g_MaxNumRooms, bgRoomTableRows());
    const s32 lim = std::min(s_nrooms, rows);
    for (s32 r = 1; s_rooms != nullptr && r < lim; r++) {
        s_room_info& ri = g_BgRoomInfo[r];
        const KlgRoom& rec = s_rooms[r];
        if (rec.served) {
            // A vertex and a display list command both take 16 bytes: 100 vertices give 1600.
            ri.csize_point_index_binary = s32(rec.nvtx * 16);
            // A served room without primary commands still gets 16 bytes, room for one command.
            ri.csize_primary_DL_binary = rec.npri > 0 ? s32(rec.npri * 16) : 16;
            ri.csize_secondary_DL_binary = s32(rec.nsec * 16);
        } else if (rec.hidden) {
            // A hidden room has one primary command and no secondary list; its vertex size is left
            // as it stands.
            ri.csize_primary_DL_binary = 16;
            ri.csize_secondary_DL_binary = 0;
        } else if (s_fileSizes != nullptr && r < s_fileSizeRooms) {
            // A room neither served nor hidden goes back to the sizes from the game's file.
            ri.csize_point_index_binary = s_fileSizes[3 * r];
            ri.csize_primary_DL_binary = s_fileSizes[3 * r + 1];
            ri.csize_secondary_DL_binary = s_fileSizes[3 * r + 2];
        }
    }
    // Summed in 64 bits over the whole table, including rooms past the built ones. The log line
    // turns into a warning when the pool could not hold all rooms at once.
    s64 sum = 0;
    for (s32 r = 1; r < rows; r++) {
        const s_room_info& ri = g_BgRoomInfo[r];
        sum += s64(ri.csize_point_index_binary) + ri.csize_primary_DL_binary + ri.csize_secondary_DL_binary;
    }
    const s64 heap = g_CurentMaMallocValue;
    sysLogPrintf(heap < sum ? LOG_WARNING : LOG_NOTE,
                 "kelmlevel: stage %d: every room %d KB, room pool %d KB", s_stage, s32(sum / 1024),
                 s32(heap / 1024));
}

void freeRooms(void) {
    if (s_rooms != nullptr) {
        // The last index is included, matching an array one longer than s_nrooms. s_nrooms must
        // therefore not be cleared before this loop.
        for (s32 r = 0; r <= s_nrooms; r++) {
            std::free(s_rooms[r].vtx);
            std::free(s_rooms[r].pri);
            std::free(s_rooms[r].sec);
        }
    }
    std::free(s_rooms);
    s_rooms = nullptr;
    s_nrooms = 0;
    std::free(s_passTiles);
    s_passTiles = nullptr;
    s_npass = 0;
    std::free(s_shellTri);
    std::free(s_shellFirst);
    std::free(s_shellCount);
    std::free(s_shellMin);
    std::free(s_shellMax);
    s_shellTri = nullptr;
    s_shellFirst = s_shellCount = nullptr;
    s_shellMin = s_shellMax = nullptr;
    s_shellRooms = 0;
    kelmBackdropSetRuntime(-1, nullptr, 0, nullptr);
}

void freeKeep(void) {
    KlgKeep& k = s_keep;
    std::free(k.tris);
    std::free(k.stand);
    std::free(k.alpha);
    std::free(k.soft);
    std::free(k.clampV);
    std::free(k.clampShift);
    std::free(k.edgeOk);
    std::free(k.waterPic);
    std::free(k.edgeFirst);
    std::free(k.edgeLast);
    klmvFileFree(&k.f);
    std::free(k.ft.tri);
    std::free(k.ft.room);
    std::free(k.ft.pfirst);
    std::free(k.ft.pcount);
    // Clearing every pointer makes a second call harmless, which buildContainer relies on when it
    // frees before a build and again after a failed one.
    k = KlgKeep{};
}

// Opens the container and frees it after buildContainer, whatever the outcome. Returns 0 when
// there is no dump directory, the row or room count is out of range, or the file does not open.
s32 build(s32 row, const char* bgname) {
    const char* files = kelmDumpFiles();
    if (files == nullptr || row < 0 || row >= kRowCount || g_MaxNumRooms < 2 || bgname == nullptr) {
        return 0;
    }
    const char* dir = s_rows[row].dir;
    char path[800];
    KlCaff caff{};
    const int len = std::snprintf(path, sizeof path, "%s/new/background/%s/default.bin", files, dir);
    // A truncated path counts as a failure, so a shortened name is never opened.
    if (len < 0 || len >= int(sizeof path) || !klcaffOpen(&caff, path)) {
        sysLogPrintf(LOG_WARNING, "kelmlevel: %s: no KELM level at %s", dir, path);
        return 0;
    }
    const s32 ok = buildContainer(row, bgname, &caff);
    klcaffFree(&caff);
    return ok;
}

// Builds from a container the caller has opened and still owns. It repeats the range checks of
// build because it can be called without it.
s32 buildContainer(s32 row, const char* bgname, const KlCaff* caff) {
    if (row < 0 || row >= kRowCount || g_MaxNumRooms < 2 || bgname == nullptr) {
        return 0;
    }
    const char* dir = s_rows[row].dir;
    // A file cut short still opens (its header and records come first) but its sections run
    // past the end: nothing of it is read.
    const u64 end = klcaffSectionsEnd(caff);
    if (end > caff->len) {
        sysLogPrintf(LOG_WARNING,
                     "kelmlevel: %s: the container is cut short (%zu bytes, its sections end at %llu); the "
                     "file's rooms are kept",
                     dir, caff->len, static_cast<unsigned long long>(end));
        return 0;
    }
    Work w;
    w.caff = caff;
    freeKeep();
    s_keep.row = row;
    // The smaller of the two counts, so that every room index below it is inside the room table.
    s_keep.n = std::min(g_MaxNumRooms, bgRoomTableRows());
    if (!buildFrom(row, bgname, w)) {
        freeRooms();
        freeKeep();
        sysLogPrintf(LOG_WARNING, "kelmlevel: %s: could not build; the file's rooms are kept", dir);
        return 0;
    }
    // 13
    s_keep.valid = 1;
    // On success the keep record stays filled until the stage changes; on failure both the rooms
    // and the record go, and the game's own rooms are used.
    if (!geometry(nullptr, 0)) {
        freeRooms();
        freeKeep();
        sysLogPrintf(LOG_WARNING, "kelmlevel: %s: could not build; the file's rooms are kept", dir);
        return 0;
    }
    return 1;
}

// Returns the state to its starting values, apart from the water list, which keeps its arena block
// for the next build.
void resetForTest(void) {
    freeRooms();
    freeKeep();
    std::free(s_fileSizes);
    s_fileSizes = nullptr;
    s_fileSizeRooms = 0;
    s_stage = -2;
    s_built = 0;
    resetHooksForTest();
}

// Stage load (kelmLevelLoad) keeps the file sizes here, where it knows their count.
void keepFileSizes(void) {
    // The first copy wins. On a reload of the same stage the room table may already hold HD sizes,
    // and copying those would lose the file's.
    if (s_fileSizes != nullptr) {
        return;
    }
    const s32 rows = std::min(g_MaxNumRooms, bgRoomTableRows());
    if (rows < 1) {
        return;
    }
    s_fileSizes = static_cast<s32*>(std::calloc(size_t(rows) + 1, 3 * sizeof(s32)));
    if (s_fileSizes == nullptr) {
        return;
    }
    s_fileSizeRooms = rows;
    for (s32 r = 1; r < rows; r++) {
        const s_room_info& ri = g_BgRoomInfo[r];
        s_fileSizes[3 * r] = ri.csize_point_index_binary;
        s_fileSizes[3 * r + 1] = ri.csize_primary_DL_binary;
        s_fileSizes[3 * r + 2] = ri.csize_secondary_DL_binary;
    }
}

// Called on a change of stage, so that keepFileSizes copies again for the new one.
void forgetFileSizes(void) {
    std::free(s_fileSizes);
    s_fileSizes = nullptr;
    s_fileSizeRooms = 0;
}

} // namespace klg

using namespace klg;

// Tells only that the stage has a row and HD rooms are wanted, not that a build succeeded.
int kelmLevelRouteWanted(int stage) {
    return rowFor(stage) >= 0 && kelmHdRoomsWanted() ? 1 : 0;
}

// A new stage drops everything of the old one and builds once. Loading the same stage again skips
// the build and only applies the sizes again.
void kelmLevelLoad(const char* bgFileName) {
    const s32 stage = lvlGetCurrentStageToLoad();
    if (stage != s_stage) {
        const s32 row = rowFor(stage);
        freeRooms();
        freeKeep();
        forgetFileSizes();
        s_stage = stage;
        // Set before any early return, so a stage without a row counts as not built. A failed
        // build is not tried again until the stage changes.
        s_built = -1;
        if (row < 0) {
            return;
        }
        if (kelmHdRoomsWanted()) {
            const u64 t0 = sysGetMicroseconds();
            // The hold spans the whole build and is lifted whether or not it succeeds, since build
            // reports failure by its return value.
            portHeartbeatLoadHold(1);
            s_built = build(row, bgFileName) ? 1 : -1;
            portHeartbeatLoadHold(0);
            sysLogPrintf(LOG_NOTE, "kelmlevel: stage %d built in %llu ms", stage,
                         static_cast<unsigned long long>((sysGetMicroseconds() - t0) / 1000));
        }
    }
    if (s_built == 1) {
        portKelmRoomsSetRuntime(s_stage, s_nrooms, -1.0f);
        // Must come before applyRoomSizes, which overwrites the very sizes this copies.
        keepFileSizes();
        applyRoomSizes();
    }
}

void kelmLevelTickWater(void) {
    // The stage comparison stops the updates once another stage is due to load but its build has
    // not yet replaced this one.
    if (s_built == 1 && s_waterGdl != nullptr && lvlGetCurrentStageToLoad() == s_stage) {
        // Rewritten in place: the renderer may read a scroll torn between two frames at worst.
        waterBuild(s_waterGdl, flt_CODE_bss_80079E80, flt_CODE_bss_80079E84, flt_CODE_bss_80079E88);
    }
}
