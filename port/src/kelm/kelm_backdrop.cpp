// The sky hook and the far backdrop (runtime triangles, or a converter blob on request).
#include "kelm/kelm_backdrop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "PR/gu.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/bg.h"
#include "game/stage/bg_draw.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/sky.h"
#include "kelm/kelm_dl.h"
#include "kelm/kelm_fog.h"
#include "kelm/kelm_rooms.h"
#include "kelm/kelm_sky.h"
#include "kelm/level/klm_tri.h"

namespace {

using kelmdl::addr;
using kelmdl::put;

// The s_rt arrays are allocated together, sized for the triangles handed in, and freed together;
// s_nrt says how many entries hold a triangle. s_rtOrd maps a drawing place to a triangle index
// and s_rtRank is its inverse, so both must be refilled together after a sort.
bdRt* s_rt = nullptr;
s32 s_nrt = 0;
// Stage the runtime triangles belong to, -1 when none are set. The sky hook compares it with the
// current stage, so triangles left from another stage are not drawn.
int s_rtStage = -1;
s32* s_rtOrd = nullptr;
f32* s_rtDist = nullptr;
u64* s_rtKey = nullptr; // distance and index packed for the sort, and its second buffer
u64* s_rtKey2 = nullptr;
s32* s_rtRank = nullptr; // place of each triangle in the drawing order
// The corners again, four triangles to a block: per block nine rows (corner j, axis a at row
// 3j + a) of four lanes. A short last block repeats the last triangle, which changes no maximum.
f32* s_rtLanes = nullptr;
s32 s_rtBlocks = 0;
// Per corner the view-independent half of its vertex: s, t and the colour (bytes 8 to 15).
u64* s_rtVtxHi = nullptr;

// Stage the blob below was looked up for. INT_MIN matches no real stage number, so the first hook
// call does the lookup.
int s_stage = INT_MIN;
const u8* s_blob = nullptr;
u32 s_size = 0;

int s_klbd = -1; // 0 off, 1 blob wanted, 2 unset or anything else
// -1 until the environment is read, 1 while a geometry check is still due, 0 when it is off or
// done.
int s_check = -1;

// Reads the variable once and keeps the answer. Just the first character counts, so "10" is taken
// as 1. The runtime backdrop draws for 1 and 2, the blob for 1 alone.
int klbd(void) {
    if (s_klbd < 0) {
        const char* v = std::getenv("QF_KLBD");
        s_klbd = v != nullptr && v[0] == '0' ? 0 : (v != nullptr && v[0] == '1' ? 1 : 2);
    }
    return s_klbd;
}

// Also cleans up after a partly failed allocation: free accepts null, and every pointer is nulled
// afterwards, so a second call does nothing.
void freeRuntime(void) {
    std::free(s_rt);
    std::free(s_rtOrd);
    std::free(s_rtDist);
    std::free(s_rtKey);
    std::free(s_rtKey2);
    std::free(s_rtRank);
    std::free(s_rtLanes);
    std::free(s_rtVtxHi);
    s_rtLanes = nullptr;
    s_rtVtxHi = nullptr;
    s_rtBlocks = 0;
    s_rtKey2 = nullptr;
    s_rtRank = nullptr;
    s_rt = nullptr;
    s_rtOrd = nullptr;
    s_rtDist = nullptr;
    s_rtKey = nullptr;
    s_nrt = 0;
    s_rtStage = -1;
}

// Built byte by byte, so p may have any alignment and the result does not depend on the host's
// byte order.
u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// The bits go through memcpy because reading the bytes through a float pointer would break the
// aliasing and alignment rules.
f32 lef(const u8* p) {
    const u32 b = le32(p);
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Rounded to nearest (half away from zero) within the s16 range; NaN gives 0. *clamped counts
// values cut. Without branches on the value: signs and clamps do not predict.
s16 toS16(f32 v, s32* clamped) {
    // NaN must leave here: it would pass both clamps unchanged, and converting it to an integer is
    // undefined.
    if (!(v == v)) {
        return 0;
    }
    f32 c = v < -32768.0f ? -32768.0f : v;
    c = c > 32767.0f ? 32767.0f : c;
    if (clamped != nullptr) {
        *clamped += c != v ? 1 : 0;
    }
    const double d = c; // the half is added exactly in double
    // The half takes the sign of the value, then the cast cuts toward zero: 2.5 becomes 3.0 and
    // gives 3, -2.5 becomes -3.0 and gives -3. At the limits 32767.5 is cut back to 32767, so the
    // s16 cannot overflow.
    return static_cast<s16>(static_cast<s32>(d + std::copysign(0.5, d)));
}

// floor without a library call for the usual texture coordinates.
f32 floorOf(f32 x) {
    // From 2^23 upwards a float has no fraction bits, and far larger values would overflow the s32
    // cast below. Written as a negated range test so that NaN takes this way too.
    if (!(x > -8388608.0f && x < 8388608.0f)) {
        return std::floor(x);
    }
    const f32 t = static_cast<f32>(static_cast<s32>(x));
    // The cast cuts toward zero, which is one too high for a negative value with a fraction: -1.25
    // gives -1, then -2.
    return t > x ? t - 1.0f : t;
}

// Digits of the 32-bit sort key (the upper half of a packed key), least significant first.
constexpr int kDigitBits[3] = {11, 11, 10};
// Each shift is the sum of the widths before it, so the three digits cover the 32 bits without gap
// or overlap.
constexpr int kDigitShift[3] = {0, 11, 22};

// Room for the widest digit, 2^11 values; the 10-bit third digit uses the first 1024 entries of
// its row. Must be zeroed before the first countKey.
struct Histo {
    u32 count[3][2048];
};

// The shifts and masks repeat kDigitShift and kDigitBits by hand and must change with them. The
// last digit needs no mask, since 10 bits are left after the shift.
void countKey(Histo* h, u32 key) {
    h->count[0][key & 0x7FF]++;
    h->count[1][(key >> 11) & 0x7FF]++;
    h->count[2][key >> 22]++;
}

// Sorts the packed keys by their upper 32 bits with the counts taken as they were made: a
// stable sort, so equal distances keep the index order they were packed in. A digit all keys
// share moves nothing and is passed over. Returns the buffer that holds the result.
u64* radixByUpperHalf(u64* keys, u64* tmp, s32 n, Histo* h) {
    u64* from = keys;
    u64* to = tmp;
    for (int d = 0; d < 3; d++) {
        u32* count = h->count[d];
        const int buckets = 1 << kDigitBits[d];
        const int shift = 32 + kDigitShift[d];
        const u64 mask = static_cast<u64>(buckets - 1);
        // Looking at one key is enough: if its bucket holds all n keys, they share this digit. The
        // counts do not depend on the order of the keys, so they still hold after earlier passes
        // have moved them.
        if (n > 0 && count[(from[0] >> shift) & mask] == static_cast<u32>(n)) {
            continue;
        }
        // Turns the counts into the first output position of each bucket: counts 2, 0, 3 become 0,
        // 2, 2.
        u32 at = 0;
        for (int b = 0; b < buckets; b++) {
            const u32 c = count[b];
            count[b] = at;
            at += c;
        }
        // Walking forward keeps keys with an equal digit in their present order. The later passes
        // rely on that to preserve what the earlier digits sorted.
        for (s32 i = 0; i < n; i++) {
            const u64 k = from[i];
            to[count[(k >> shift) & mask]++] = k;
        }
        // The buffers swap after each pass that moved keys. As passes can be skipped, the result
        // may end in either buffer, and the caller has to use the returned pointer.
        u64* t = from;
        from = to;
        to = t;
    }
    return from;
}

// The rotation part of w times s, no translation, in the console's fixed-point form.
void rotationScaled(const Mtxf* w, f32 s, Mtx* out) {
    Mtxf m{};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            m.m[c][r] = w->m[c][r] * s;
        }
    }
    // With the rest of the fourth row and column zero, a vertex at the origin stays at the eye.
    m.m[3][3] = 1.0f;
    guMtxF2L(m.m, out);
}

void projection(const Mtxf* p, Mtx* out) {
    Mtxf m = *p;
    guMtxF2L(m.m, out);
}

// Emits eight commands, the 8 of the nine per triangle that kelmBackdropRuntimeView reserves; a
// longer sequence here needs a larger reserve there. The syncs keep triangles already queued from
// being drawn with the new texture.
Gfx_le* loadProxy(Gfx_le* g, const void* stand) {
    g = put(g, 0xE7000000, 0);
    g = put(g, 0xFD100000, addr(stand));
    g = put(g, 0xF5100000, 0x7014050);
    g = put(g, 0xE6000000, 0);
    g = put(g, 0xF3000000, 0x73FF100);
    g = put(g, 0xE7000000, 0);
    g = put(g, 0xF5101000, 0x14050);
    return put(g, 0xF2000000, 0x7C07C);
}

// The load command for n triangles, each with three 16-byte vertices of its own. The count less
// one sits in a four-bit field, so n must be 1 to 5: n = 5 gives 14 and 240 bytes, the word
// 0x04E000F0.
u32 vtxLoadWord(s32 n) {
    return 0x04000000u | ((static_cast<u32>(3 * n - 1) << 20) & 0xFF0000u) | static_cast<u32>(48 * n);
}

// Triangle l of a batch uses vertices 3l, 3l + 1 and 3l + 2, and the command wants each index
// times ten: l = 1 gives 30, 40, 50. The largest, 140 for l = 4, still fits its byte.
u64 triWord(s32 l) {
    return static_cast<u64>(30 * l) << 16 | static_cast<u64>(30 * l + 10) << 8 |
           static_cast<u64>(30 * l + 20);
}

// A null end means the limit is not known and counts as enough room. Callers ask before their
// first command, so a backdrop is written whole or not at all.
bool fits(const Gfx_le* gdl, const Gfx_le* end, s64 commands) {
    return end == nullptr || end - gdl >= commands;
}

// Where a point lands on screen (pixels from the view's centre) and whether it is in front of
// the eye and within twice the view.
bool screenOf(const float* clip, f32 halfw, f32 halfh, f32 xy[2]) {
    if (!(clip[3] > 0.0f)) {
        return false;
    }
    const f32 x = clip[0] / clip[3], y = clip[1] / clip[3];
    xy[0] = x * halfw;
    xy[1] = y * halfh;
    return std::fabs(x) <= 2.0f && std::fabs(y) <= 2.0f;
}

// One check of the drawn backdrop against the true geometry, logged.
void checkView(const BdView* v, const Vertex* vtx, const f32 e[3], f32 ks, f32 kv, f32 far2, s32 clamps) {
    const f32 halfw = viGetViewWidth() * 0.5f, halfh = viGetViewHeight() * 0.5f;
    // The matrix rotationScaled makes for this view, but left in float. The errors measured below
    // therefore come from the s16 vertices and not from the fixed-point conversion.
    Mtxf mv{};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            mv.m[c][r] = v->w->m[c][r] * kv;
        }
    }
    mv.m[3][3] = 1.0f;
    s32 onScreen = 0;
    f32 maxPx = 0.0f, maxDeg = 0.0f;
    for (s32 i = 0; i < s_nrt; i++) {
        // vtx is in drawing order and s_rt in stored order, so place i has to go through s_rtOrd
        // to compare the same triangle.
        const bdRt& t = s_rt[s_rtOrd[i]];
        for (int j = 0; j < 3; j++) {
            const Vertex& d = vtx[3 * i + j];
            // The true point is scaled by k and goes through the full matrix with its translation;
            // the drawn one is already relative to the eye. In view space they differ by a uniform
            // scale about the eye, which changes neither screen position nor direction.
            const float a[4] = {t.pos[j][0] * v->k, t.pos[j][1] * v->k, t.pos[j][2] * v->k, 1.0f};
            const float b[4] = {static_cast<f32>(d.coord.x), static_cast<f32>(d.coord.y),
                                static_cast<f32>(d.coord.z), 1.0f};
            float ea[4], eb[4], ca[4], cb[4];
            bdMul4(a, &v->w->m[0][0], ea);
            bdMul4(b, &mv.m[0][0], eb);
            bdMul4(ea, &v->p->m[0][0], ca);
            bdMul4(eb, &v->p->m[0][0], cb);
            f32 sa[2], sb[2];
            if (screenOf(ca, halfw, halfh, sa) && screenOf(cb, halfw, halfh, sb)) {
                onScreen++;
                maxPx = std::max(maxPx, std::hypot(sa[0] - sb[0], sa[1] - sb[1]));
            }
            const f32 la = std::sqrt(ea[0] * ea[0] + ea[1] * ea[1] + ea[2] * ea[2]);
            const f32 lb = std::sqrt(eb[0] * eb[0] + eb[1] * eb[1] + eb[2] * eb[2]);
            // A point on the eye has no direction. Unlike the pixel error, the angle is also
            // measured for points off screen.
            if (la > 0.0f && lb > 0.0f) {
                f32 cs = (ea[0] * eb[0] + ea[1] * eb[1] + ea[2] * eb[2]) / (la * lb);
                // Rounding can push the cosine just past 1, where acos would return NaN.
                cs = cs > 1.0f ? 1.0f : (cs < -1.0f ? -1.0f : cs);
                maxDeg = std::max(maxDeg, std::acos(cs) * 57.29578f);
            }
        }
    }
    const coord3d m = g_CurrentPlayer != nullptr ? g_CurrentPlayer->current_model_pos : coord3d{{0, 0, 0}};
    // Adding 0.0f to the eye turns a negative zero into a plain one, so the log does not show
    // "-0".
    sysLogPrintf(
        LOG_NOTE,
        "kelmbackdrop: A2 check: %d vertices (%d on screen), max reprojection error %.3f px, max direction "
        "error %.4f deg, %d s16 clamps, eye (%.0f %.0f %.0f), model (%.0f %.0f %.0f), farthest at %.0f of "
        "far %.0f",
        3 * s_nrt, onScreen, maxPx, maxDeg, clamps, e[0] + 0.0f, e[1] + 0.0f, e[2] + 0.0f, m.x, m.y, m.z,
        std::sqrt(far2) * ks * kv, v->far);
}

#ifdef __SSE2__
// toS16 on four lanes: the same value per lane (c - trunc(c) is exact, so comparing it with a
// half rounds as adding the half in double does), clamped lanes counted into *clamps.
template <bool kCount> inline __m128i toS16x4(__m128 v, __m128i* clamps) {
    // All ones in lanes that hold a number. It clears NaN lanes to 0 at the end and keeps them out
    // of the clamp count.
    const __m128 ord = _mm_cmpord_ps(v, v);
    const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    if constexpr (kCount) {
        *clamps = _mm_sub_epi32(*clamps, _mm_castps_si128(_mm_and_ps(_mm_cmpneq_ps(c, v), ord)));
    }
    __m128i i = _mm_cvttps_epi32(c);
    const __m128 f = _mm_sub_ps(c, _mm_cvtepi32_ps(i));
    // A true comparison is -1 in its lane, so subtracting it adds one and adding it takes one
    // away: 2.5 is cut to 2 with 0.5 left and becomes 3, -2.5 is cut to -2 with -0.5 left and
    // becomes -3.
    i = _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpge_ps(f, _mm_set1_ps(0.5f))));
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmple_ps(f, _mm_set1_ps(-0.5f))));
    return _mm_and_si128(i, _mm_castps_si128(ord));
}

f32 laneMax(__m128 v, f32 m) {
    alignas(16) f32 l[4];
    _mm_store_ps(l, v);
    for (f32 x : l) {
        m = std::max(m, x);
    }
    return m;
}
#endif

// The sort key of a squared distance: larger first, as the complement of a non-negative
// float's bits sorts; NaN as 0.
u32 farKey(f32 dist) {
    // For non-negative floats a larger value has larger bits, so the complement puts it first in
    // an ascending sort: 4.0 gives 0xBF7FFFFF, ahead of 1.0 with 0xC07FFFFF. NaN ends up last,
    // with the nearest.
    const f32 key = dist == dist ? dist : 0.0f;
    u32 bits;
    std::memcpy(&bits, &key, 4);
    return ~bits;
}

// Per triangle its squared distance key (the sum of the corners' offsets from the eye,
// squared) with the index in the low half, the largest corner offset on any axis and the
// largest squared corner distance; the sort's counts on the way.
void viewKeys(const f32 e[3], f32* maxabs, f32* far2, Histo* h) {
#ifdef __SSE2__
    const __m128 ex = _mm_set1_ps(e[0]), ey = _mm_set1_ps(e[1]), ez = _mm_set1_ps(e[2]);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 zero = _mm_setzero_ps();
    __m128 mx = _mm_set1_ps(*maxabs), fr = _mm_set1_ps(*far2);
    for (s32 b = 0; b < s_rtBlocks; b++) {
        // 36 floats to a block: three corners of three axes of four lanes, so corner j begins at
        // 12 * j.
        const f32* l = s_rtLanes + 36 * b;
        __m128 sx = zero, sy = zero, sz = zero;
        for (int j = 0; j < 3; j++) {
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(l + 12 * j), ex);
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(l + 12 * j + 4), ey);
            const __m128 dz = _mm_sub_ps(_mm_loadu_ps(l + 12 * j + 8), ez);
            sx = _mm_add_ps(sx, dx);
            sy = _mm_add_ps(sy, dy);
            sz = _mm_add_ps(sz, dz);
            __m128 d2 = _mm_add_ps(zero, _mm_mul_ps(dx, dx));
            d2 = _mm_add_ps(d2, _mm_mul_ps(dy, dy));
            d2 = _mm_add_ps(d2, _mm_mul_ps(dz, dz));
            // max(x, m) keeps m where x is NaN, as std::max(m, x) does.
            mx = _mm_max_ps(_mm_and_ps(dx, absMask), mx);
            mx = _mm_max_ps(_mm_and_ps(dy, absMask), mx);
            mx = _mm_max_ps(_mm_and_ps(dz, absMask), mx);
            fr = _mm_max_ps(d2, fr);
        }
        // The sum of the corner offsets is three times the centroid's offset, so this is nine
        // times the centroid's squared distance and sorts the same without a division. Offsets 1,
        // 2, 3 on one axis give 6 and 36, against a centroid at 2 and 4.
        const __m128 dist =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sy, sy)), _mm_mul_ps(sz, sz));
        alignas(16) f32 d[4];
        _mm_store_ps(d, dist);
        // Leaves out the repeated lanes of a short last block, which would otherwise enter the
        // sort as extra triangles: with six triangles block 1 has 6 - 4 = 2.
        const s32 lanes = std::min<s32>(4, s_nrt - 4 * b);
        for (s32 k = 0; k < lanes; k++) {
            const s32 i = 4 * b + k;
            s_rtDist[i] = d[k];
            const u32 key = farKey(d[k]);
            // Must see exactly the keys that are stored, once each; radixByUpperHalf computes its
            // output positions from these counts and would write to wrong places otherwise.
            countKey(h, key);
            s_rtKey[i] = static_cast<u64>(key) << 32 | static_cast<u32>(i);
        }
    }
    *maxabs = laneMax(mx, *maxabs);
    *far2 = laneMax(fr, *far2);
#else
    for (s32 i = 0; i < s_nrt; i++) {
        const bdRt& t = s_rt[i];
        f32 sum[3] = {0.0f, 0.0f, 0.0f};
        for (int j = 0; j < 3; j++) {
            f32 d2 = 0.0f;
            for (int a = 0; a < 3; a++) {
                const f32 d = t.pos[j][a] - e[a];
                sum[a] += d;
                d2 += d * d;
                *maxabs = std::max(*maxabs, std::fabs(d));
            }
            *far2 = std::max(*far2, d2);
        }
        s_rtDist[i] = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
        const u32 key = farKey(s_rtDist[i]);
        countKey(h, key);
        s_rtKey[i] = static_cast<u64>(key) << 32 | static_cast<u32>(i);
    }
#endif
}

// Each triangle's vertices, read in stored order, written to its place in the drawing order,
// and its proxy into stands at that place; the s16 clamps made when counted (only the geometry
// check reports them).
template <bool kCount> s32 viewVertices(const f32 e[3], f32 ks, Vertex* vtx, u64* stands) {
#ifdef __SSE2__
    // Needs s_rtRank from this view's sort. Reading in stored order and scattering by rank lets
    // four triangles be converted at once, although they may land far apart in vtx.
    const __m128 ee[3] = {_mm_set1_ps(e[0]), _mm_set1_ps(e[1]), _mm_set1_ps(e[2])};
    const __m128 k = _mm_set1_ps(ks);
    __m128i clamps = _mm_setzero_si128();
    for (s32 b = 0; b < s_rtBlocks; b++) {
        const f32* l = s_rtLanes + 36 * b;
        // Per corner the four triangles' x, y, z and 0 as s16, then per lane pairs of first words.
        __m128i lo[3][2];
        for (int j = 0; j < 3; j++) {
            __m128i c[3];
            for (int a = 0; a < 3; a++) {
                c[a] = toS16x4<kCount>(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(l + 12 * j + 4 * a), ee[a]), k),
                                       &clamps);
            }
            // The values are already within s16, so the packing cuts nothing. Interleaving gives
            // x0 y0 x1 y1 and so on, and with the z and 0 pairs each triangle's corner becomes x,
            // y, z, 0: the first eight bytes of a Vertex, with 0 as its index.
            const __m128i xy = _mm_unpacklo_epi16(_mm_packs_epi32(c[0], c[0]), _mm_packs_epi32(c[1], c[1]));
            const __m128i z0 = _mm_unpacklo_epi16(_mm_packs_epi32(c[2], c[2]), _mm_setzero_si128());
            lo[j][0] = _mm_unpacklo_epi32(xy, z0); // lanes 0 and 1
            lo[j][1] = _mm_unpackhi_epi32(xy, z0); // lanes 2 and 3
        }
        const s32 lanes = std::min<s32>(4, s_nrt - 4 * b);
        for (s32 q = 0; q < lanes; q++) {
            const s32 i = 4 * b + q;
            const s32 r = s_rtRank[i];
            stands[r] = addr(s_rt[i].stand);
            __m128i* out = reinterpret_cast<__m128i*>(vtx + 3 * r);
            for (int j = 0; j < 3; j++) {
                const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s_rtVtxHi[3 * i + j]));
                // q >> 1 picks the pair of lanes and q & 1 the half within it: lane 3 is the upper
                // half of lo[j][1].
                const __m128i w = lo[j][q >> 1];
                const __m128i first = (q & 1) != 0 ? _mm_unpackhi_epi64(w, w) : w;
                _mm_storeu_si128(out + j, _mm_unpacklo_epi64(first, hi));
            }
        }
    }
    alignas(16) s32 cl[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cl), clamps);
    if constexpr (!kCount) {
        return 0;
    }
    // A short last block's repeated lanes were counted too.
    s32 extra = 0;
    if (s_nrt % 4 != 0) {
        const bdRt& t = s_rt[s_nrt - 1];
        for (int j = 0; j < 3; j++) {
            for (int a = 0; a < 3; a++) {
                toS16((t.pos[j][a] - e[a]) * ks, &extra);
            }
        }
        // The loop counted one copy of the last triangle; this makes it the number of repeats.
        // With six triangles the last block repeats two lanes, 4 - 6 % 4.
        extra *= 4 - s_nrt % 4;
    }
    return cl[0] + cl[1] + cl[2] + cl[3] - extra;
#else
    s32 clamps = 0;
    for (s32 i = 0; i < s_nrt; i++) {
        const bdRt& t = s_rt[i];
        Vertex* out = vtx + 3 * s_rtRank[i];
        stands[s_rtRank[i]] = addr(t.stand);
        for (int j = 0; j < 3; j++) {
            Vertex& o = out[j];
            o.coord.x = toS16((t.pos[j][0] - e[0]) * ks, kCount ? &clamps : nullptr);
            o.coord.y = toS16((t.pos[j][1] - e[1]) * ks, kCount ? &clamps : nullptr);
            o.coord.z = toS16((t.pos[j][2] - e[2]) * ks, kCount ? &clamps : nullptr);
            o.index = 0;
            std::memcpy(reinterpret_cast<u8*>(&o) + 8, &s_rtVtxHi[3 * i + j], 8);
        }
    }
    return clamps;
#endif
}

// Collects the current player's camera and this frame's memory for kelmBackdropRuntimeView.
// Whatever is missing, the list comes back unchanged and the frame goes on without a backdrop.
Gfx_le* runtimeForCurrentView(Gfx_le* gdl, const Gfx_le* end) {
    if (s_nrt <= 0 || g_CurrentPlayer == nullptr) {
        return gdl;
    }
    const Mtxf* w = camGetWorldToScreenMtxf();
    const Mtxf* p = currentPlayerGetProjectionMatrixF();
    const f32 k = get_room_data_float2();
    // The negated comparison also turns away a NaN scale, which k <= 0 would let through.
    if (w == nullptr || p == nullptr || !(k > 0.0f)) {
        return gdl;
    }
    f32 z[2];
    viGetZRange(z);
    Vertex* vtx = static_cast<Vertex*>(dynAllocateVertices(3 * s_nrt));
    Mtx* mv = dynAllocateMatrix();
    Mtx* pr = dynAllocateMatrix();
    if (vtx == nullptr || mv == nullptr || pr == nullptr) {
        return gdl;
    }
    const BdView v = {w, p, k, z[0], z[1], end};
    return kelmBackdropRuntimeView(gdl, &v, vtx, mv, pr);
}

Gfx_le* blobForCurrentView(Gfx_le* gdl, const Gfx_le* end) {
    if (s_size < 20 || g_CurrentPlayer == nullptr) {
        return gdl;
    }
    // f is the number of triangles and c the number of stored commands. A blob is 20 bytes of
    // header, 8 per command and 60 per triangle (three corners of 20 bytes): f = 2 and c = 1 need
    // 148. The test has to come before the allocation, because it bounds f and so keeps 3 * f
    // within s32.
    const u64 f = le32(s_blob + 4), c = le32(s_blob + 16);
    if (f == 0 || 20 + 8 * c + 60 * f > s_size) {
        return gdl;
    }
    const Mtxf* w = camGetWorldToScreenMtxf();
    const Mtxf* p = currentPlayerGetProjectionMatrixF();
    const f32 k = get_room_data_float2();
    if (w == nullptr || p == nullptr || !(k > 0.0f)) {
        return gdl;
    }
    f32 z[2];
    viGetZRange(z);
    const s32 nvtx = static_cast<s32>(3 * f);
    Vertex* vtx = static_cast<Vertex*>(dynAllocateVertices(nvtx));
    Mtx* mv = dynAllocateMatrix();
    Mtx* pr = dynAllocateMatrix();
    if (vtx == nullptr || mv == nullptr || pr == nullptr) {
        return gdl;
    }
    const BdView v = {w, p, k, z[0], z[1], end};
    // The eye is the player's model position, in scaled world units; kelmBackdropBlobView divides
    // it by k. The runtime backdrop takes its eye from the view matrix instead.
    const coord3d& m = g_CurrentPlayer->current_model_pos;
    const f32 eye[3] = {m.x, m.y, m.z};
    return kelmBackdropBlobView(gdl, s_blob, s_size, &v, eye, vtx, nvtx, mv, pr);
}

} // namespace

// Replaces the previous set even when the new one is empty or cannot be allocated. The triangles
// are copied, so tris is not needed afterwards, but the pointers in stand are kept and go into
// display lists, so what they point to must outlive the set. stand needs an entry for every
// non-negative tex.
void kelmBackdropSetRuntime(int stage, const KlmTri* tris, int num, void** stand) {
    freeRuntime();
    if (num <= 0 || tris == nullptr || stand == nullptr) {
        return;
    }
    const size_t n = static_cast<size_t>(num);
    s_rt = static_cast<bdRt*>(std::calloc(n, sizeof(bdRt)));
    s_rtOrd = static_cast<s32*>(std::calloc(n, sizeof(s32)));
    s_rtDist = static_cast<f32*>(std::calloc(n, sizeof(f32)));
    s_rtKey = static_cast<u64*>(std::calloc(n, sizeof(u64)));
    s_rtKey2 = static_cast<u64*>(std::calloc(n, sizeof(u64)));
    s_rtRank = static_cast<s32*>(std::calloc(n, sizeof(s32)));
    const size_t blocks = (n + 3) / 4;
    s_rtLanes = static_cast<f32*>(std::calloc(blocks * 36, sizeof(f32)));
    s_rtVtxHi = static_cast<u64*>(std::calloc(3 * n, sizeof(u64)));
    if (s_rt == nullptr || s_rtOrd == nullptr || s_rtDist == nullptr || s_rtKey == nullptr ||
        s_rtKey2 == nullptr || s_rtRank == nullptr || s_rtLanes == nullptr || s_rtVtxHi == nullptr) {
        freeRuntime();
        return;
    }
    s32 kept = 0;
    for (int i = 0; i < num; i++) {
        const KlmTri& t = tris[i];
        // Triangles without a texture to load are dropped here, so the drawing code can rely on a
        // non-null stand.
        if (t.tex < 0 || stand[t.tex] == nullptr) {
            continue;
        }
        bdRt& r = s_rt[kept++];
        std::memcpy(r.pos, t.pos, sizeof r.pos);
        std::memcpy(r.uv, t.uv, sizeof r.uv);
        std::memcpy(r.argb, t.argb, sizeof r.argb);
        r.stand = stand[t.tex];
    }
    // Counted from the triangles kept, not those handed in. With six kept there are two blocks,
    // and lanes 6 and 7 read triangle 5 again. With none kept the loop does not run and kept - 1
    // is not used.
    s_rtBlocks = (kept + 3) / 4;
    for (s32 i = 0; i < 4 * s_rtBlocks; i++) {
        const bdRt& t = s_rt[std::min(i, kept - 1)];
        for (int c = 0; c < 9; c++) {
            // Row c is corner c / 3, axis c % 3. Triangle 5, corner 1, axis 2 is row 5 of block 1,
            // lane 1: 36 + 20 + 1 = 57.
            s_rtLanes[36 * (i / 4) + 4 * c + i % 4] = t.pos[c / 3][c % 3];
        }
    }
    for (s32 i = 0; i < kept; i++) {
        const bdRt& t = s_rt[i];
        // The whole part of the first corner is taken off all three, which moves the triangle by
        // whole repeats of the texture and keeps the values small enough for s16. One repeat is
        // 1024: u of 7.25 and 8.5 become 256 and 1536. The v axis is also flipped, so v = 2.25
        // gives 0.75 and 768.
        const f32 fa = floorOf(t.uv[0][0]), fb = floorOf(t.uv[0][1]);
        for (int j = 0; j < 3; j++) {
            Vertex o{};
            o.s = toS16((t.uv[j][0] - fa) * 1024.0f, nullptr);
            o.t = toS16((fb + 1.0f - t.uv[j][1]) * 1024.0f, nullptr);
            const u32 c = t.argb[j];
            o.r = static_cast<u8>(c >> 16);
            o.g = static_cast<u8>(c >> 8);
            o.b = static_cast<u8>(c);
            o.a = static_cast<u8>(c >> 24);
            std::memcpy(&s_rtVtxHi[3 * i + j], reinterpret_cast<const u8*>(&o) + 8, 8);
        }
    }
    s_nrt = kept;
    // Set even when no triangle was kept; the hook then takes the runtime branch for this stage,
    // draws nothing and does not fall back to the blob.
    s_rtStage = stage;
    sysLogPrintf(LOG_NOTE, "kelmbackdrop: stage %d: runtime backdrop, %d of %d triangles kept%s", stage, kept,
                 num,
                 klbd() == 0 ? ", not drawn (QF_KLBD=0)" : ", drawn after the sky (QF_KLBD=0 turns it off)");
}

// Comparator on triangle indices: farther first, then the lower index, which is the order the
// packed keys give for ordinary distances. Reads s_rtDist, so viewKeys must have run for the view
// in question.
int bdRtFar(const int* a, const int* b) {
    const f32 da = s_rtDist[*a], db = s_rtDist[*b];
    if (da > db) {
        return -1;
    }
    if (da < db) {
        return 1;
    }
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

// Row vector times matrix. out must not overlap p, because p is read again after out[0] is
// written.
void bdMul4(const float* p, const float* m, float* out) {
    for (int i = 0; i < 4; i++) {
        out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + p[3] * m[12 + i];
    }
}

Gfx_le* kelmBackdropRuntimeView(Gfx_le* gdl, const BdView* v, Vertex* vtx, Mtx* mv, Mtx* proj) {
    if (s_nrt <= 0 || v->w == nullptr || v->p == nullptr || !(v->k > 0.0f)) {
        return gdl;
    }
    const Mtxf& W = *v->w;
    f32 e[3];
    for (int c = 0; c < 3; c++) {
        // The eye is the point the matrix sends to the origin: the translation taken back through
        // the transposed rotation, then divided by k to reach the triangles' units. Without
        // rotation, a translation of (0, 0, -200) and k = 2 give (0, 0, 100). This holds as long
        // as the upper part of w is a pure rotation.
        e[c] = -(W.m[c][0] * W.m[3][0] + W.m[c][1] * W.m[3][1] + W.m[c][2] * W.m[3][2]) / v->k;
    }
    // Starting at 1 keeps the division for ks from blowing up when all corners are close to the
    // eye.
    f32 maxabs = 1.0f, far2 = 0.0f;
    Histo h{};
    viewKeys(e, &maxabs, &far2, &h);
    const u64* sorted = radixByUpperHalf(s_rtKey, s_rtKey2, s_nrt, &h);
    // The buffer the sort left free takes the proxies in drawing order.
    u64* stands = sorted == s_rtKey ? s_rtKey2 : s_rtKey;
    for (s32 i = 0; i < s_nrt; i++) {
        // Must be read out before viewVertices; the buffer it then fills with proxies is the one
        // the sort no longer needs.
        s_rtOrd[i] = static_cast<s32>(sorted[i] & 0xFFFFFFFFu);
        s_rtRank[s_rtOrd[i]] = i;
    }
    if (!(far2 > 1.0f) || !(v->far > v->near)) {
        return gdl;
    }
    const s64 batches = (s_nrt + 4) / 5;
    // One vertex load for every five triangles, and at worst eight texture commands and one
    // triangle command for each; 40 is for the state around them. Twelve triangles ask for 40 + 3
    // + 108 = 151.
    if (!fits(gdl, v->end, 40 + batches + 9LL * s_nrt)) {
        return gdl;
    }
    // ks spreads the offsets over the s16 range, the largest landing at 32000. kv then brings the
    // farthest corner to 0.45 of the far distance, 4500 for a far of 10000, so the far plane
    // cannot cut the backdrop. Shrinking about the eye leaves the picture as it was.
    const f32 ks = 32000.0f / maxabs;
    const f32 kv = v->far * 0.45f / (std::sqrt(far2) * ks);
    if (s_check < 0) {
        s_check = std::getenv("QF_KLBDCHECK") != nullptr ? 1 : 0;
    }
    const s32 clamps =
        s_check == 1 ? viewVertices<true>(e, ks, vtx, stands) : viewVertices<false>(e, ks, vtx, stands);
    rotationScaled(v->w, kv, mv);
    projection(v->p, proj);

    gdl = bgScissorCurrentPlayerViewDefault(gdl);
    gdl = put(gdl, 0x01030040, addr(proj));
    gdl = put(gdl, 0x01020040, addr(mv));
    gdl = put(gdl, 0xE7000000, 0);
    gdl = put(gdl, 0xBA001402, 0);
    gdl = put(gdl, 0xBA001301, 0x80000);
    gdl = put(gdl, 0xBA001001, 0);
    gdl = put(gdl, 0xBA000903, 0xC00);
    gdl = put(gdl, 0xBA000C02, 0x2000);
    gdl = put(gdl, 0xB9000002, 0);
    // Depth buffering is among the modes cleared here and is set again after the triangles. The
    // shrunken depths mean nothing beside the real scene, so the farthest-first order does the
    // hiding.
    gdl = put(gdl, 0xB6000000, 0xF3001);
    gdl = put(gdl, 0xB7000000, 0x204);
    const EnvironmentRecord* env = fogGetCurrentEnvironmentp();
    if (g_FogSkyIsEnabled && env != nullptr) {
        const s32 start = env->Fog.DifferenceFromFarIntensity, fend = env->Fog.FarIntensity;
        // At least 1, since it divides below.
        const s32 range = fend - start > 0 ? fend - start : 1;
        gdl = put(gdl, 0xB900031D, 0xC8104240);
        gdl = put(gdl, 0xF8000000,
                  static_cast<u32>(env->Sky.Red) << 24 | static_cast<u32>(env->Sky.Green) << 16 |
                      static_cast<u32>(env->Sky.Blue) << 8 | 0xFF);
        // Multiplier in the upper half, offset in the lower as a signed 16-bit value. With start
        // 900 and end 1000 the range is 100, the multiplier 1280 and the offset -400 * 256 / 100 =
        // -1024, giving 0x0500FC00.
        gdl = put(gdl, 0xBC000008,
                  static_cast<u32>(128000 / range) << 16 |
                      (static_cast<u32>((500 - start) * 256 / range) & 0xFFFF));
        // Drawn depth over true depth: the vertices carry ks * kv where the world carries k. The
        // fog calls get it because the backdrop is drawn much nearer or farther than it stands.
        const f32 depth = kv * ks / v->k;
        gdl = portKelmRoomsFogLineAt(gdl, start, fend, depth);
        gdl = portKelmFogApplyAt(gdl, depth);
        gdl = put(gdl, 0xB7000000, 0x10000);
    } else {
        gdl = put(gdl, 0xB900031D, 0x504240);
    }
    gdl = put(gdl, 0xFC121824, 0xFF33FFFF);
    gdl = put(gdl, 0xBB000001, 0xFFFFFFFF);
    const void* last = nullptr;
    for (s32 b = 0; b < s_nrt; b += 5) {
        const s32 n = std::min<s32>(5, s_nrt - b);
        gdl = put(gdl, vtxLoadWord(n), addr(vtx + 3 * b));
        for (s32 l = 0; l < n; l++) {
            const void* stand = reinterpret_cast<const void*>(static_cast<uintptr_t>(stands[b + l]));
            // Neighbours in the drawing order often differ in texture, but a run with the same one
            // loads it once. last starts as null, which no kept triangle has, so the first one
            // loads.
            if (stand != last) {
                gdl = loadProxy(gdl, stand);
                last = stand;
            }
            gdl = put(gdl, 0xBF000000, triWord(l));
        }
    }
    gdl = put(gdl, 0xB6000000, 0xD0000);
    gdl = put(gdl, 0xB7000000, 1);
    gdl = put(gdl, 0xE7000000, 0);

    if (s_check == 1) {
        // Cleared first, so the check is made for one view and later frames take the path that
        // does not count clamps.
        s_check = 0;
        checkView(v, vtx, e, ks, kv, far2, clamps);
    }
    return gdl;
}

Gfx_le* kelmBackdropBlobView(Gfx_le* gdl, const u8* blob, u32 size, const BdView* v, const f32 eye[3],
                             Vertex* vtx, s32 nvtx, Mtx* mv, Mtx* proj) {
    if (blob == nullptr || size < 20 || std::memcmp(blob, "KBD1", 4) != 0 || v->w == nullptr ||
        v->p == nullptr || !(v->k > 0.0f)) {
        return gdl;
    }
    const u64 f = le32(blob + 4), c = le32(blob + 16);
    // In 64 bits: a damaged count must not wrap the size test and send the reads past the blob.
    if (f == 0 || 20 + 8 * c + 60 * f > size || 3 * f > static_cast<u64>(nvtx)) {
        return gdl;
    }
    const s64 batches = static_cast<s64>((f + 4) / 5);
    // Each batch is one vertex load and up to five triangles, six commands; the stored commands
    // come on top.
    if (!fits(gdl, v->end, 16 + static_cast<s64>(c) + 6 * batches)) {
        return gdl;
    }
    const u8* verts = blob + 20 + 8 * c;
    const f32 e[3] = {eye[0] / v->k, eye[1] / v->k, eye[2] / v->k};
    f32 maxabs = 1.0f;
    for (u64 i = 0; i < 3 * f; i++) {
        for (int a = 0; a < 3; a++) {
            maxabs = std::max(maxabs, std::fabs(lef(verts + 20 * i + 4 * a) - e[a]));
        }
    }
    // Capped at 1, so offsets are shrunk to fit s16 but not enlarged: a largest offset of 60000
    // gives 0.5, one of 1000 stays as it is.
    const f32 ks = std::min(30000.0f / maxabs, 1.0f);
    for (u64 i = 0; i < 3 * f; i++) {
        const u8* s = verts + 20 * i;
        Vertex& o = vtx[i];
        o.coord.x = toS16((lef(s) - e[0]) * ks, nullptr);
        o.coord.y = toS16((lef(s + 4) - e[1]) * ks, nullptr);
        o.coord.z = toS16((lef(s + 8) - e[2]) * ks, nullptr);
        o.index = 0;
        o.s = static_cast<s16>(s[12] | s[13] << 8);
        o.t = static_cast<s16>(s[14] | s[15] << 8);
        o.r = s[16];
        o.g = s[17];
        o.b = s[18];
        o.a = s[19];
    }
    const f32 own = portKelmRoomsFarOwn();
    const f32 plane = own > 0.0f ? own : v->far;
    // maxabs bounds each axis, so a corner can be up to sqrt(3), about 1.732, times as far away.
    // The factor 1.75 covers that and puts every vertex within 0.9 of the plane. The cap means a
    // backdrop that already fits is not scaled.
    const f32 kv = std::min(plane * 0.9f / (1.75f * maxabs * v->k), 1.0f);
    if (portKldbgOn()) {
        const f32 domeFar = maxabs * v->k * kv;
        osSyncPrintf("KLDBG: backdrop znear=%.1f zfar=%.1f plane=%.1f kv=%.4f ks=%.4f scale=%.4f maxabs=%.1f "
                     "dome_far=%.1f dome/zfar=%.3f\n",
                     v->near, v->far, plane, kv, ks, v->k, maxabs, domeFar,
                     v->far > 0.0f ? domeFar / v->far : -1.0);
    }
    // Dividing by ks undoes the scale put into the vertices, leaving k * kv overall.
    rotationScaled(v->w, v->k * kv / ks, mv);
    projection(v->p, proj);

    gdl = bgScissorCurrentPlayerViewDefault(gdl);
    gdl = put(gdl, 0x01030040, addr(proj));
    gdl = put(gdl, 0x01020040, addr(mv));
    gdl = put(gdl, 0xB6000000, 0xF3001);
    gdl = put(gdl, 0xB7000000, 0x204);
    for (u64 i = 0; i < c; i++) {
        gdl = put(gdl, le32(blob + 20 + 8 * i), le32(blob + 24 + 8 * i));
    }
    gdl = put(gdl, le32(blob + 8), le32(blob + 12));
    // Drawn in stored order with depth buffering off; unlike the runtime triangles these are not
    // sorted, so the blob's order decides what covers what.
    for (u64 b = 0; b < f; b += 5) {
        const s32 n = static_cast<s32>(std::min<u64>(5, f - b));
        gdl = put(gdl, vtxLoadWord(n), addr(vtx + 3 * b));
        for (s32 l = 0; l < n; l++) {
            gdl = put(gdl, 0xBF000000, triWord(l));
        }
    }
    gdl = put(gdl, 0xB6000000, 0xD0000);
    gdl = put(gdl, 0xB7000000, 1);
    return put(gdl, 0xE7000000, 0);
}

// Draws the sky first and the backdrop over it. The blob is looked up when the stage changes and a
// miss is remembered too, so a missing blob is not searched for every frame.
Gfx_le* portSkyRenderHook(Gfx_le* gdl) {
    const int stage = lvlGetCurrentStageToLoad();
    Gfx_le* sky = kelmSkyRender(gdl);
    gdl = sky != nullptr ? sky : skyRender(gdl);
    if (stage != s_stage) {
        s_stage = stage;
        char name[32];
        std::snprintf(name, sizeof name, "kelm-backdrop-%d", stage);
        u32 size = 0;
        const u8* b = static_cast<const u8*>(kelmFindBlob(name, &size));
        const bool ok = b != nullptr && size >= 4 && std::memcmp(b, "KBD1", 4) == 0;
        s_blob = ok ? b : nullptr;
        s_size = ok ? size : 0;
    }
    // The end of the frame's list half, when the list lies in it.
    const Gfx_le* end = nullptr;
    const u8* lo = g_GfxBuffers[g_GfxActiveBufferIndex];
    const u8* hi = g_GfxBuffers[g_GfxActiveBufferIndex + 1];
    const u8* at = reinterpret_cast<const u8*>(gdl);
    // A list outside the active half leaves end null, and the room tests then accept any length.
    if (lo != nullptr && hi != nullptr && at >= lo && at < hi) {
        end = gdl + dynGetFreeGfx(gdl);
    }
    // Runtime triangles for this stage take precedence; the blob is drawn just when there are none
    // and QF_KLBD asks for it.
    if (s_rtStage == stage) {
        if (klbd() != 0) {
            gdl = runtimeForCurrentView(gdl, end);
        }
    } else if (s_blob != nullptr && klbd() == 1) {
        gdl = blobForCurrentView(gdl, end);
    }
    return gdl;
}

// Hands out the array itself, null when nothing is set. The pointer is good until the next
// kelmBackdropSetRuntime or reset, which free it.
const bdRt* kelmBackdropRuntime(s32* count, s32* stage) {
    if (count != nullptr) {
        *count = s_nrt;
    }
    if (stage != nullptr) {
        *stage = s_rtStage;
    }
    return s_rt;
}

// Holds the order of the last view that was sorted, and zeros before the first. It has as many
// valid entries as kelmBackdropRuntime reports.
const s32* kelmBackdropOrder(void) {
    return s_rtOrd;
}

// Also forgets the two environment settings and the stage, so the next calls read the variables
// and look up the blob again.
void kelmBackdropResetForTest(void) {
    freeRuntime();
    s_stage = INT_MIN;
    s_blob = nullptr;
    s_size = 0;
    s_klbd = -1;
    s_check = -1;
}
