// Per-frame skinning of HD bodies with the game's joint matrices, and the head's lower part
// carried by the back joint. Frame arrays come from a ring that is never freed.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KLC_WIDE 1
#else
#define KLC_WIDE 0
#endif

#include "PR/gu.h"
#include "base/system.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/chr/klc_internal.h"
#include "kelm/kelm.h"

namespace {

u8* s_ring = nullptr;
u32 s_ringAt = 0;
// The render worker may still be drawing the previous frame's lists while this frame is
// built: the bytes the previous and the current frame took stay untouched.
int s_ringFrame = -1;
u32 s_prevUsed = 0;
u32 s_curUsed = 0;
bool s_ringWarned = false;

float s_rel[KLC_MTX][4][4];
// Four lanes of floats (x, y, z and an unused one): the skinning works on whole positions.
typedef float V4 __attribute__((vector_size(16)));
typedef s32 V4i __attribute__((vector_size(16)));
// The frame's folded palette-and-pose maps: per matrix the images of the three axes, the
// offset, and the floor a weight must pass for the matrix to count: 0 when the matrix takes
// part, infinity when not (so a NaN or a weight at or below 0 never counts). Indexed by any
// byte, so a weight's matrix needs no range test: past the first 64 the floor stays infinity.
// Each row is there twice, side by side: the eight-lane skinning takes one half of it per
// vertex with a plain blend.
constexpr int KLC_FLOOR = 4;
constexpr V4 kNever = {INFINITY, INFINITY, INFINITY, INFINITY};
struct alignas(32) KlcAff {
    V4 row[5][2] = {{}, {}, {}, {}, {kNever, kNever}};
};
KlcAff s_aff[256];
// Rounded positions per unique vertex (a body has fewer than 16384).
s16 s_round[16384][4];
int s_headNotes = 0;
int s_boxNotes = 0;

// A position in sixteenths, rounded to nearest with halves away from zero and clamped (NaN
// gives 0): per lane the same as klcRoundS16(double(p) * 16), in float (p * 16 and v - i are
// exact), four lanes at once where the machine has them.
inline void roundSixteenths(V4 p, s16 out[4]) {
#ifdef __SSE2__
    __m128 v = _mm_mul_ps(p, _mm_set1_ps(16));
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768)), _mm_set1_ps(32767));
    __m128i i = _mm_cvttps_epi32(v);
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(i));
    i = _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpge_ps(f, _mm_set1_ps(0.5f))));
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmple_ps(f, _mm_set1_ps(-0.5f))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(i, i));
#else
    for (int c = 0; c < 4; c++) {
        out[c] = klcRoundS16(double(p[c]) * 16);
    }
#endif
}

// Skins and rounds unique vertices from..to-1. A weight that does not count is masked off
// rather than skipped, so the loop has no branch (a NaN it makes is masked off too).
void skinRange(const KlcBody* e, int from, int to) {
    const float(*sb)[3] = e->sb;
    const u8(*vm)[3] = e->vm;
    const float(*vw)[3] = e->vw;
    float(*skinned)[3] = e->skinned;
    for (int u = from; u < to; u++) {
        V4 o = {0, 0, 0, 0};
        const float s0 = sb[u][0], s1 = sb[u][1], s2 = sb[u][2];
        for (int k = 0; k < 3; k++) {
            const KlcAff& A = s_aff[vm[u][k]];
            const float wk = vw[u][k];
            const V4 w = {wk, wk, wk, wk};
            const V4(*c)[2] = A.row;
            const V4 t = w * (c[0][0] * s0 + c[1][0] * s1 + c[2][0] * s2 + c[3][0]);
            o += std::bit_cast<V4>(std::bit_cast<V4i>(t) & (w > c[KLC_FLOOR][0]));
        }
        skinned[u][0] = o[0];
        skinned[u][1] = o[1];
        skinned[u][2] = o[2];
        roundSixteenths(o, s_round[u]);
    }
}

#if KLC_WIDE
// Row r of map a in the first four lanes, of map b in the last four.
__attribute__((target("avx2"))) inline __m256 both(const KlcAff& a, const KlcAff& b, int r) {
    return _mm256_blend_ps(_mm256_load_ps(reinterpret_cast<const float*>(&a.row[r][0])),
                           _mm256_load_ps(reinterpret_cast<const float*>(&b.row[r][0])), 0xF0);
}

// skinRange two vertices at a time on eight lanes, the same operations in the same order;
// stops where the next pair's loads would pass the arrays' end. The vertex it stopped at.
__attribute__((target("avx2"))) int skinPairs(const KlcBody* e) {
    const float(*sb)[3] = e->sb;
    const u8(*vm)[3] = e->vm;
    const float(*vw)[3] = e->vw;
    float(*skinned)[3] = e->skinned;
    const __m256i lane0 = _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3), one = _mm256_set1_epi32(1);
    const __m256i lane1 = _mm256_add_epi32(lane0, one), lane2 = _mm256_add_epi32(lane1, one);
    const __m256i xyz = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256 sixteen = _mm256_set1_ps(16), lo = _mm256_set1_ps(-32768), hi = _mm256_set1_ps(32767);
    const __m256 half = _mm256_set1_ps(0.5f), mhalf = _mm256_set1_ps(-0.5f);
    int u = 0;
    for (; u + 2 < e->nu; u += 2) {
        const __m256 s = _mm256_loadu_ps(sb[u]), wv = _mm256_loadu_ps(vw[u]);
        const __m256 s0 = _mm256_permutevar8x32_ps(s, lane0), s1 = _mm256_permutevar8x32_ps(s, lane1),
                     s2 = _mm256_permutevar8x32_ps(s, lane2);
        const __m256 ws[3] = {_mm256_permutevar8x32_ps(wv, lane0), _mm256_permutevar8x32_ps(wv, lane1),
                              _mm256_permutevar8x32_ps(wv, lane2)};
        __m256 o = _mm256_setzero_ps();
        for (int k = 0; k < 3; k++) {
            const KlcAff& A = s_aff[vm[u][k]];
            const KlcAff& B = s_aff[vm[u + 1][k]];
            __m256 t = _mm256_add_ps(_mm256_mul_ps(both(A, B, 0), s0), _mm256_mul_ps(both(A, B, 1), s1));
            t = _mm256_add_ps(_mm256_add_ps(t, _mm256_mul_ps(both(A, B, 2), s2)), both(A, B, 3));
            t = _mm256_mul_ps(ws[k], t);
            o = _mm256_add_ps(o, _mm256_and_ps(t, _mm256_cmp_ps(ws[k], both(A, B, KLC_FLOOR), _CMP_GT_OQ)));
        }
        // x y z of both vertices side by side for the float copy.
        const __m256 packed = _mm256_permutevar8x32_ps(o, xyz);
        _mm_storeu_ps(skinned[u], _mm256_castps256_ps128(packed));
        _mm_storel_pi(reinterpret_cast<__m64*>(&skinned[u + 1][1]), _mm256_extractf128_ps(packed, 1));
        __m256 v = _mm256_mul_ps(o, sixteen);
        v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
        v = _mm256_min_ps(_mm256_max_ps(v, lo), hi);
        __m256i i = _mm256_cvttps_epi32(v);
        const __m256 f = _mm256_sub_ps(v, _mm256_cvtepi32_ps(i));
        i = _mm256_sub_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, half, _CMP_GE_OQ)));
        i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, mhalf, _CMP_LE_OQ)));
        // Packing works within 128-bit halves: the first 64 bits of each hold a vertex.
        const __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(i, i), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s_round[u]), _mm256_castsi256_si128(p));
    }
    return u;
}

int s_wide = -1; // -1 until the processor has been asked
#endif

// Skins and rounds every unique vertex of the body.
void skinAll(const KlcBody* e) {
    int from = 0;
#if KLC_WIDE
    if (s_wide < 0) {
        s_wide = __builtin_cpu_supports("avx2") ? 1 : 0;
    }
    if (s_wide) {
        from = skinPairs(e);
    }
#endif
    skinRange(e, from, e->nu);
}

// An emitted vertex: the rounded position and flag, then the template's texture coordinates
// and colour.
inline void storeVtx(KlcVtx* d, const s16 pos[4], const KlcVtx* tmpl) {
#ifdef __SSE2__
    const __m128d p = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pos)));
    const __m128d t = _mm_castsi128_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tmpl)));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_castpd_si128(_mm_move_sd(t, p)));
#else
    std::memcpy(d, pos, 8);
    std::memcpy(reinterpret_cast<u8*>(d) + 8, reinterpret_cast<const u8*>(tmpl) + 8, 8);
#endif
}

// The body's list with its vertex loads pointed at this draw's vertices (a load of the
// body's own vertices carries their index).
inline void copyList(Gfx_le* d, const Gfx_le* s, int n, const KlcVtx* vtx) {
    for (int i = 0; i < n; i++) {
        Gfx_le g = s[i];
        if (klcOp(g) == 0x04 && ((g.w0 >> 32) & 0xFFFFFF) == 0) {
            g.w1 = reinterpret_cast<u64>(vtx + g.w1);
        }
#ifdef __SSE2__
        _mm_stream_si128(reinterpret_cast<__m128i*>(&d[i]), _mm_set_epi64x(s64(g.w1), s64(g.w0)));
#else
        d[i] = g;
#endif
    }
}

// The streamed stores are ordered before whatever hands the lists on.
inline void streamDone() {
#ifdef __SSE2__
    _mm_sfence();
#endif
}

} // namespace

void klcRingReset(void) {
    s_ringAt = 0;
    s_ringFrame = -1;
    s_prevUsed = s_curUsed = 0;
    s_ringWarned = false;
    s_headNotes = 0;
    s_boxNotes = 0;
#if KLC_WIDE
    s_wide = -1;
#endif
}
u32 klcTestRingAt(void) {
    return s_ringAt;
}
int klcTestSkinWide(int on) {
#if KLC_WIDE
    s_wide = on ? (__builtin_cpu_supports("avx2") ? 1 : 0) : 0;
    return s_wide;
#else
    (void)on;
    return 0;
#endif
}

void* ringAlloc(u32 n) {
    if (!s_ring) {
        s_ring = static_cast<u8*>(kelmArenaAlloc(KLC_RING_BYTES));
        if (!s_ring) {
            return nullptr;
        }
    }
    const u64 size = (u64(n) + 15) & ~u64(15);
    if (size > KLC_RING_BYTES) {
        return nullptr;
    }
    if (int(g_GfxActiveBufferIndex) != s_ringFrame) {
        s_ringFrame = int(g_GfxActiveBufferIndex);
        s_prevUsed = s_curUsed;
        s_curUsed = 0;
    }
    const bool wrap = s_ringAt + size > KLC_RING_BYTES;
    const u64 consumed = wrap ? (KLC_RING_BYTES - s_ringAt) + size : size;
    if (s_prevUsed + s_curUsed + consumed > KLC_RING_BYTES) {
        if (!s_ringWarned) {
            s_ringWarned = true;
            sysLogPrintf(
                LOG_WARNING,
                "kelmchr: the skinning ring is full for this frame (%u bytes of %u in use); the models that "
                "do not fit keep their console lists",
                s_prevUsed + s_curUsed, KLC_RING_BYTES);
        }
        return nullptr;
    }
    const u32 at = wrap ? 0 : s_ringAt;
    s_ringAt = at + u32(size);
    s_curUsed += u32(consumed);
    return s_ring + at;
}

int inv4(const float m[4][4], float out[4][4]) {
    double a[4][8];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            a[r][c] = m[r][c];
            a[r][c + 4] = r == c ? 1 : 0;
        }
    }
    // Determinant by cofactors for the singularity test, then Gauss-Jordan with pivoting.
    auto m3 = [&](int r0, int r1, int r2, int c0, int c1, int c2) {
        return double(m[r0][c0]) * (double(m[r1][c1]) * m[r2][c2] - double(m[r1][c2]) * m[r2][c1]) -
               double(m[r0][c1]) * (double(m[r1][c0]) * m[r2][c2] - double(m[r1][c2]) * m[r2][c0]) +
               double(m[r0][c2]) * (double(m[r1][c0]) * m[r2][c1] - double(m[r1][c1]) * m[r2][c0]);
    };
    const double det = m[0][0] * m3(1, 2, 3, 1, 2, 3) - m[0][1] * m3(1, 2, 3, 0, 2, 3) +
                       m[0][2] * m3(1, 2, 3, 0, 1, 3) - m[0][3] * m3(1, 2, 3, 0, 1, 2);
    if (!(std::fabs(det) >= 1e-20)) {
        return 0;
    }
    for (int c = 0; c < 4; c++) {
        int piv = c;
        for (int r = c + 1; r < 4; r++) {
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) {
                piv = r;
            }
        }
        if (a[piv][c] == 0) {
            return 0;
        }
        if (piv != c) {
            for (int k = 0; k < 8; k++) {
                std::swap(a[c][k], a[piv][k]);
            }
        }
        const double d = a[c][c];
        for (int k = 0; k < 8; k++) {
            a[c][k] /= d;
        }
        for (int r = 0; r < 4; r++) {
            if (r != c && a[r][c] != 0) {
                const double f = a[r][c];
                for (int k = 0; k < 8; k++) {
                    a[r][k] -= f * a[c][k];
                }
            }
        }
    }
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = float(a[r][c + 4]);
        }
    }
    return 1;
}

void mul4(const float a[4][4], const float b[4][4], float out[4][4]) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
        }
    }
}

void poseMtx(const Model* inst, int i, float out[4][4]) {
    const RenderPosView& v = inst->render_pos[i];
    float last;
    std::memcpy(&last, &v.words[15], sizeof last);
    if (last == 1.0f) {
        std::memcpy(out, v.mtx.m, 64);
        return;
    }
    Mtx fixed;
    std::memcpy(&fixed, v.words, sizeof fixed);
    guMtxL2F(out, &fixed);
}

Gfx_le* drawBody(KlcBody* e, const Model* inst) {
    if (!inst->render_pos || !inst->obj) {
        return nullptr;
    }
    const int nm = std::min<int>(inst->obj->numMatrices, KLC_MTX);
    if (e->basemtx < 0 || e->basemtx >= nm) {
        return nullptr;
    }
    float bb[4][4], bbi[4][4];
    poseMtx(inst, e->basemtx, bb);
    if (!inv4(bb, bbi)) {
        return nullptr;
    }
    // Per used matrix j, the palette entry and R_j = pose(j) x Bb^-1 folded into one affine map
    // (in double, once per frame): out = sum over k of s_k C[k] + C[3], C[k] = sum over l of
    // P[l][k] R[l], C[3] = sum over l of P[l][3] R[l] + R[3].
    for (int j = 0; j < nm; j++) {
        KlcAff& A = s_aff[j];
        const bool live = e->mtxused[j] && e->rig.haspal[j];
        const float floor = live ? 0.0f : INFINITY;
        A.row[KLC_FLOOR][0] = A.row[KLC_FLOOR][1] = V4{floor, floor, floor, floor};
        if (!live) {
            continue;
        }
        float pj[4][4];
        poseMtx(inst, j, pj);
        mul4(pj, bbi, s_rel[j]);
        const float* P = e->rig.pal[j];
        const float(*R)[4] = s_rel[j];
        for (int k = 0; k < 4; k++) {
            A.row[k][0][3] = 0;
        }
        for (int c = 0; c < 3; c++) {
            for (int k = 0; k < 4; k++) {
                double v = k == 3 ? double(R[3][c]) : 0.0;
                for (int l = 0; l < 3; l++) {
                    v += double(P[4 * l + k]) * R[l][c];
                }
                A.row[k][0][c] = float(v);
            }
        }
        for (int k = 0; k < 4; k++) {
            A.row[k][1] = A.row[k][0];
        }
    }
    for (int j = nm; j < KLC_MTX; j++) {
        s_aff[j].row[KLC_FLOOR][0] = s_aff[j].row[KLC_FLOOR][1] = kNever;
    }
    auto* vtx = static_cast<KlcVtx*>(ringAlloc(u32(e->nv) * 16));
    auto* list = static_cast<Gfx_le*>(ringAlloc(u32(e->ncmd) * 16));
    if (!vtx || !list) {
        return nullptr;
    }
    // Skinned once per unique vertex, rounded once; emitted vertices copy the result. The
    // record's arrays are held in locals: the stores below could alias the record itself.
    skinAll(e);
    const int nv = e->nv;
    const KlcVtx* tmpl = e->tmpl;
    const u16* bsrc = e->bsrc;
    // Position and flag (the rounded lanes; the fourth is 0, the templates' flag), then the
    // template's texture coordinates and colour, one 16-byte store a vertex. The ring is far
    // larger than the caches and the render worker reads it a frame later: the stores go
    // around the caches rather than reading in lines they overwrite whole.
    for (int k = 0; k < nv; k++) {
        storeVtx(&vtx[k], s_round[bsrc[k]], &tmpl[k]);
    }
    copyList(list, e->list, e->ncmd, vtx);
    streamDone();
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    if (klcRigSwitch()) {
        for (int u = 0; u < e->nu; u++) {
            for (int c = 0; c < 3; c++) {
                lo[c] = std::min(lo[c], e->skinned[u][c]);
                hi[c] = std::max(hi[c], e->skinned[u][c]);
            }
        }
    }
    if (klcRigSwitch() && e->nu > 0) {
        if (!e->logged) {
            e->logged = 1;
            sysLogPrintf(
                LOG_NOTE,
                "kelmchr: %s: first skinned draw, in the base joint's space: x %.0f..%.0f y %.0f..%.0f z "
                "%.0f..%.0f (D944)",
                e->name, double(lo[0]), double(hi[0]), double(lo[1]), double(hi[1]), double(lo[2]),
                double(hi[2]));
        }
        const float box = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                    (hi[2] - lo[2]) * (hi[2] - lo[2]));
        if (e->diag0 <= 0) {
            e->diag0 = box;
        } else if (box > 1.6f * e->diag0 && s_boxNotes < 40) {
            s_boxNotes++;
            const float mid[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            int far = 0;
            float best = -1;
            for (int u = 0; u < e->nu; u++) {
                const float* p = e->skinned[u];
                const float d = (p[0] - mid[0]) * (p[0] - mid[0]) + (p[1] - mid[1]) * (p[1] - mid[1]) +
                                (p[2] - mid[2]) * (p[2] - mid[2]);
                if (d > best) {
                    best = d;
                    far = u;
                }
            }
            // Matrices a weight uses that no header or group node of the model computes.
            u8 named[KLC_MTX] = {};
            const ModelNode* root = inst->obj->RootNode;
            int visited = 0;
            for (const ModelNode* n = root; n && visited < KLC_NODES;
                 n = klcNextNode(n, root, true), visited++) {
                if (!n->Data) {
                    continue;
                }
                const u32 kind = modelNodeKind(n);
                int ids[3] = {-1, -1, -1};
                if (kind == MODELNODE_OPCODE_HEADER) {
                    ids[0] = n->Data->Header.MatrixIndex;
                } else if (kind == MODELNODE_OPCODE_GROUP) {
                    for (int k = 0; k < 3; k++) {
                        ids[k] = n->Data->Group.MatrixIDs[k];
                    }
                } else if (kind == MODELNODE_OPCODE_GROUPSIMPLE) {
                    ids[0] = n->Data->GroupSimple.Group1;
                }
                for (int id : ids) {
                    if (id >= 0 && id < KLC_MTX) {
                        named[id] = 1;
                    }
                }
            }
            char list[KLC_MTX * 4 + 8] = "";
            size_t at = 0;
            for (int j = 0; j < KLC_MTX; j++) {
                if (e->mtxused[j] && !named[j]) {
                    at += size_t(std::snprintf(list + at, sizeof list - at, " %d", j));
                }
            }
            sysLogPrintf(LOG_NOTE, "kelmchr: %s: used matrices not computed this frame:%s", e->name,
                         at ? list : " none");
            sysLogPrintf(
                LOG_NOTE,
                "kelmchr: %s: draw box %.0f (first %.0f); farthest vertex %d at (%.0f %.0f %.0f) mtx "
                "%d/%d/%d w %.2f/%.2f/%.2f, nm %d (D998)",
                e->name, double(box), double(e->diag0), far, double(e->skinned[far][0]),
                double(e->skinned[far][1]), double(e->skinned[far][2]), e->vm[far][0], e->vm[far][1],
                e->vm[far][2], double(e->vw[far][0]), double(e->vw[far][1]), double(e->vw[far][2]), nm);
        }
    }
    return list;
}

int neckBack(const ModelFileHeader* obj, int hmtx, int* bk, float d[3]) {
    if (!obj || !obj->RootNode) {
        return 0;
    }
    const ModelNode* root = obj->RootNode;
    int visited = 0;
    for (const ModelNode* n = root; n && visited < KLC_NODES;
         n = klcNextNode(n, root, modelNodeKind(n) != MODELNODE_OPCODE_HEAD), visited++) {
        if (modelNodeKind(n) != MODELNODE_OPCODE_GROUP || !n->Data || klcGroupMtx(n) != hmtx) {
            continue;
        }
        const ModelNode* back = n->Parent;
        while (back && !(modelNodeKind(back) == MODELNODE_OPCODE_GROUP && back->Data)) {
            back = back->Parent;
        }
        if (!back) {
            return 0;
        }
        *bk = klcGroupMtx(back);
        d[0] = d[1] = d[2] = 0;
        for (const ModelNode* a = n; a && a != back; a = a->Parent) {
            if (modelNodeKind(a) == MODELNODE_OPCODE_GROUP && a->Data) {
                d[0] += a->Data->Group.Origin.x;
                d[1] += a->Data->Group.Origin.y;
                d[2] += a->Data->Group.Origin.z;
            }
        }
        return 1;
    }
    return 0;
}

Gfx_le* drawHeadBack(KlcBody* h, const Model* body) {
    if (!body || !body->obj) {
        return nullptr;
    }
    KlcBody* e = klcFindBuilt(kelmChrCanon(body->obj));
    if (!e || e->ishead || !body->render_pos || !body->obj->RootNode) {
        return nullptr;
    }
    const int nm = body->obj->numMatrices;
    int bk = -1;
    float d[3];
    if (!neckBack(body->obj, h->hmtx, &bk, d) || bk < 1 || bk > nm - 1) {
        return nullptr;
    }
    if (s_headNotes < 8) {
        s_headNotes++;
        sysLogPrintf(LOG_NOTE, "kelmchr: %s on %s: head matrix %d, neck %d, back %d of %d (D1000)", h->name,
                     e->name, h->hmtx, h->hmtx, bk, nm);
    }
    if (h->hmtx < 0 || h->hmtx > nm - 1) {
        return nullptr;
    }
    float hh[4][4], hi[4][4], bkm[4][4],
        t[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {d[0], d[1], d[2], 1}};
    poseMtx(body, h->hmtx, hh);
    poseMtx(body, bk, bkm);
    if (!inv4(hh, hi)) {
        return nullptr;
    }
    float tb[4][4], x[4][4];
    mul4(t, bkm, tb);
    mul4(tb, hi, x);
    auto* vtx = static_cast<KlcVtx*>(ringAlloc(u32(h->hnv) * 16));
    auto* list = static_cast<Gfx_le*>(ringAlloc(u32(h->hncmd) * 16));
    if (!vtx || !list) {
        return nullptr;
    }
    std::memcpy(vtx, h->hvtx, size_t(h->hnv) * sizeof(KlcVtx));
    for (int i = 0; i < h->hnv; i++) {
        const float w = h->hwb[i];
        if (!(w > 0)) {
            continue;
        }
        const float p[4] = {float(vtx[i].ob[0]), float(vtx[i].ob[1]), float(vtx[i].ob[2]), 16};
        for (int l = 0; l < 3; l++) {
            const float moved = p[0] * x[0][l] + p[1] * x[1][l] + p[2] * x[2][l] + p[3] * x[3][l];
            vtx[i].ob[l] = klcRoundS16(double(moved) * w + double(p[l]) * (1 - w));
        }
    }
    std::memcpy(list, h->headlist, size_t(h->hncmd) * sizeof(Gfx_le));
    const u64 lo = reinterpret_cast<u64>(h->hvtx), hiA = lo + u64(h->hnv) * sizeof(KlcVtx);
    for (int i = 0; i < h->hncmd; i++) {
        if (klcOp(list[i]) == 0x04 && list[i].w1 >= lo && list[i].w1 < hiA) {
            list[i].w1 = reinterpret_cast<u64>(vtx) + (list[i].w1 - lo);
        }
    }
    return list;
}
