// Triangle set-up: culling, near clipping, backend state, texture units and batching.
#include "gfx/triangles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xmmintrin.h>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/clip_probe.h"
#include "gfx/interpreter.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/rectangles.h"
#include "gfx/combiner.h"
#include "gfx/diag.h"
#include "gfx/lifecycle.h"
#include "gfx/matrix.h"
#include "gfx/shader_list.h"

int gfx_fog_vertex = 0;
int gfx_rdp_affine = 0;
bool gfx_detail_textures_enabled = false;
RenderingState rendering_state;
bool s_in_texrect = false;
int s_qol_room_xlu_depth = 0;
GfxQolStats g_qol_stats;
u32 s_qol_dl_seq = 0;
u64 s_perf_batches = 0, s_perf_tris = 0;

namespace {

// The batch: each vertex once, and three indices a triangle. A vertex that several triangles
// of a run share (a list's vertex slot) is written once a batch.
float s_buf_vbo[GFX_VBO_FLOATS];
u16 s_buf_idx[GFX_MAX_BATCH_TRIS * 3];
size_t s_buf_vbo_len = 0;      // floats
size_t s_buf_vbo_vertices = 0; // vertices
size_t s_buf_vbo_num_tris = 0;
// The batch's triangles with every corner written out, for a backend that draws no indices.
float s_flat_vbo[GFX_VBO_FLOATS];
u16 s_sort_idx[GFX_MAX_BATCH_TRIS * 3];
bool s_qol_batch_sort = false;
u64 s_qol_sid0 = 0;
u32 s_qol_sid1 = 0;

// Environment switches, read once: -1 not read yet.
int s_traceUnits = -1, s_traceMultitex = -1;
u32 s_unitCount = 0, s_multitexCount = 0;
int s_noCull = -1, s_noDepth = -1, s_nearClip = -1, s_nearClipFogLerp = -1, s_texEdgeZ = -1, s_xluSplit = -1;

bool envStarts(const char* name, char c) {
    const char* e = getenv(name);
    return e != nullptr && e[0] == c;
}
bool once(int& v, bool (*f)()) {
    if (v < 0) {
        v = f() ? 1 : 0;
    }
    return v == 1;
}
bool noCull() {
    return once(s_noCull, [] { return envStarts("QF_NOCULL", '1'); });
}
bool noDepth() {
    return once(s_noDepth, [] { return envStarts("QF_NODEPTH", '1'); });
}
bool nearClipOn() {
    return once(s_nearClip, [] { return !envStarts("QF_NEARCLIP", '0'); });
}
bool nearClipFogLerp() {
    return once(s_nearClipFogLerp, [] {
        const char* e = getenv("QF_NEARCLIPFOG");
        return e != nullptr && std::strcmp(e, "lerp") == 0;
    });
}
bool envSet(int& v, const char* name) {
    if (v < 0) {
        const char* e = getenv(name);
        v = (e != nullptr && e[0] != '\0') ? 1 : 0;
    }
    return v == 1;
}
bool xluSplit() {
    return once(s_xluSplit, [] { return !envStarts("QF_QOLXLU_SPLIT", '0'); });
}
bool texEdgeZ() {
    return once(s_texEdgeZ, [] { return !envStarts("QF_TEXEDGE_ZOPAQUE", '0'); });
}

int s_interpPortalOff = -1, s_interpHideAll = -1;

// The interpolated scissor applies in blending passes over a room's geometry.
bool interpScissorActive() {
    return s_interp_mode == 2 && (s_interp_alpha < 0.9999f || s_interp_alpha > 1.0001f) &&
           !g_overlay_window_space && gfx_room_key() != 0 &&
           !envSet(s_interpPortalOff, "QF_INTERPPORTAL_OFF");
}

// The pass draws with another projection than the snapshot's room camera (the game's own view
// of an entering room can then stand).
bool passCameraDiffers() {
    if (!s_interp_have_proj_raw) {
        return false;
    }
    s32 proj[16], room[16];
    if (!interpPortalCamMatrices(proj, room)) {
        return false;
    }
    float roomCam[4][4];
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(room), roomCam);
    return std::memcmp(roomCam, s_interp_proj_raw.m, sizeof(roomCam)) != 0;
}

// What one texture unit contributes to each emitted vertex.
struct UnitSetup {
    float W, H, TW, TH;
    float invW, invH; // 1 / W and 1 / H where exact (powers of two), else 0
    float uls, ult;   // in texels
    u8 shifts, shiftt;
    bool wrapS, wrapT;
    float periodS, periodT, offS, offT;
    bool clampS, clampT;
    bool linear;
    // The shifts as factors: 1 / 2^shift, 2^(16 - shift) or 1 (a product by a power of two
    // rounds as the division by its reciprocal does).
    float scaleS, scaleT;
};

float shiftScale(u8 shift) {
    if (shift >= 1 && shift <= 10) {
        return 1.0f / static_cast<float>(1 << shift);
    }
    if (shift >= 11 && shift <= 15) {
        return static_cast<float>(1 << (16 - shift));
    }
    return 1.0f;
}

bool sameArea(const XYWidthHeight& a, const XYWidthHeight& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

u8 lodFraction(float w) {
    if (!g_rdp.tex_lod) {
        return 255;
    }
    const float t = w / 1024.0f;
    if (t <= 0.0f) {
        return 178;
    }
    return static_cast<u8>(static_cast<int>(((t < 1.0f ? t : 1.0f) * 0.3f + 0.7f) * 255.0f));
}

// Each byte over 255 as the emission writes it, looked up: a corner takes several of them.
struct ByteUnits {
    float v[256];
    ByteUnits() {
        for (int i = 0; i < 256; i++) {
            v[i] = i / 255.0f;
        }
    }
};
const ByteUnits kByteUnits;
inline float unit(u8 b) {
    return kByteUnits.v[b];
}

// The colour of an input source as three floats.
void colourOf(u8 src, const LoadedVertex& v, float* out) {
    const RGBA* c = nullptr;
    float k = 0.0f;
    switch (src) {
    case CC_SRC_PRIM:
        c = &g_rdp.prim_color;
        break;
    case CC_SRC_SHADE:
        c = &v.color;
        break;
    case CC_SRC_ENV:
        c = &g_rdp.env_color;
        break;
    case CC_SRC_PRIM_ALPHA:
        k = unit(g_rdp.prim_color.a);
        break;
    case CC_SRC_SHADE_ALPHA:
        k = unit(v.color.a);
        break;
    case CC_SRC_ENV_ALPHA:
        k = unit(g_rdp.env_color.a);
        break;
    case CC_SRC_LOD_FRAC:
        k = unit(lodFraction(v.w));
        break;
    case CC_SRC_PRIM_LOD_FRAC:
        k = unit(g_rdp.prim_lod_fraction);
        break;
    default:
        break;
    }
    if (c != nullptr) {
        out[0] = unit(c->r);
        out[1] = unit(c->g);
        out[2] = unit(c->b);
    } else {
        out[0] = out[1] = out[2] = k;
    }
}

float alphaOf(u8 src, const LoadedVertex& v) {
    switch (src) {
    case CC_SRC_PRIM:
        return unit(g_rdp.prim_color.a);
    case CC_SRC_SHADE:
        return unit(v.color.a);
    case CC_SRC_ENV:
        return unit(g_rdp.env_color.a);
    case CC_SRC_PRIM_LOD_FRAC_ALPHA:
        return unit(g_rdp.prim_lod_fraction);
    case CC_SRC_LOD_FRAC:
        return unit(lodFraction(v.w));
    default:
        return 0.0f;
    }
}

u8 lerpByte(u8 a, u8 b, float t) {
    const float f = a + (b - a) * t + 0.5f;
    return static_cast<u8>(f > 0.0f ? (f < 255.0f ? static_cast<int>(f) : 255) : 0);
}

LoadedVertex clipPoint(const LoadedVertex& a, const LoadedVertex& b, float t) {
    LoadedVertex r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    r.z = a.z + (b.z - a.z) * t;
    r.w = a.w + (b.w - a.w) * t;
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
    r.fog_n = a.fog_n + (b.fog_n - a.fog_n) * t;
    r.color = {lerpByte(a.color.r, b.color.r, t), lerpByte(a.color.g, b.color.g, t),
               lerpByte(a.color.b, b.color.b, t), lerpByte(a.color.a, b.color.a, t)};
    r.clip_rej = 0;
    if (nearClipFogLerp()) {
        r.fog = lerpByte(a.fog, b.fog, t);
    } else {
        float unused;
        gfx_vertex_fog(r.z, r.w, true, &r.fog, &unused);
    }
    return r;
}

// `inv` is 1 / extent where that is exact (extent a power of two; else 0): its product rounds
// as the quotient does.
inline __attribute__((always_inline)) float texCoord(float c, float scale, float start, bool wrap,
                                                     float period, float off, float extent, float inv,
                                                     bool rect, bool persp, bool linear) {
    c /= 32.0f;
    c *= scale;
    c -= start;
    if (wrap && period > 0.0f) {
        c = std::fmod(c, period);
        if (c < 0.0f) {
            c += period;
        }
        c += off;
        if (c > extent) {
            c = extent - 0.5f;
        }
    }
    if (!rect) {
        if (!persp) {
            c *= 0.5f;
        }
        if (linear) {
            c += 0.5f;
        }
    }
    return inv != 0.0f ? c * inv : c / extent;
}

// The share of the viewport (x and y from -1 to 1) that a polygon inside it covers; from 0 to 1.
float polygonShare(const float* x, const float* y, int n) {
    float twice = 0.0f;
    for (int i = 0; i < n; i++) {
        const int j = i + 1 < n ? i + 1 : 0;
        twice += x[i] * y[j] - x[j] * y[i];
    }
    const float share = std::fabs(twice) / 8.0f; // the viewport is 2 x 2
    return share < 1.0f ? share : 1.0f;
}

// The share of the viewport that a polygon covers once clipped to it: corners as x / w and y / w,
// n of them (3 or 4), in order; from 0 to 1.
float clippedShare(const float* px, const float* py, int n) {
    bool inside = true;
    for (int i = 0; i < n; i++) {
        inside = inside && px[i] >= -1.0f && px[i] <= 1.0f && py[i] >= -1.0f && py[i] <= 1.0f;
    }
    if (inside) {
        return polygonShare(px, py, n);
    }
    float ax[12], ay[12], bx[12], by[12];
    for (int i = 0; i < n; i++) {
        ax[i] = px[i], ay[i] = py[i];
    }
    // One side at a time (Sutherland-Hodgman): x >= -1, x <= 1, y >= -1, y <= 1.
    for (int side = 0; side < 4 && n > 0; side++) {
        const bool onY = side >= 2;
        const float sign = (side & 1) != 0 ? -1.0f : 1.0f; // keeps sign * c >= -1
        const auto inside = [&](int i) { return sign * (onY ? ay[i] : ax[i]) >= -1.0f; };
        int m = 0;
        for (int i = 0; i < n; i++) {
            const int j = (i + 1) % n;
            const bool inI = inside(i), inJ = inside(j);
            if (inI) {
                bx[m] = ax[i], by[m] = ay[i], m++;
            }
            if (inI != inJ) {
                const float ci = sign * (onY ? ay[i] : ax[i]), cj = sign * (onY ? ay[j] : ax[j]);
                const float t = (-1.0f - ci) / (cj - ci);
                bx[m] = ax[i] + (ax[j] - ax[i]) * t, by[m] = ay[i] + (ay[j] - ay[i]) * t, m++;
            }
        }
        n = m;
        for (int i = 0; i < n; i++) {
            ax[i] = bx[i], ay[i] = by[i];
        }
    }
    return polygonShare(ax, ay, n);
}

// What a triangle's fill weighs under the viewport and scissor the backend draws with. The
// fast paths weigh in eighths of the viewport (the facing test's cross product of corners as
// x / w and y / w is twice the area of a 2 x 2 viewport's piece): `cap` is the scissor's part
// of the viewport in those units, which no triangle fills more of, and `pixels` the output
// pixels of one of them. A share that is not a number (a broken matrix) counts the cap.
struct FillScale {
    float cap = 0.0f;
    float pixels = 0.0f;
};
FillScale s_fill;

void setFillScale(const XYWidthHeight& vp, const XYWidthHeight& sc) {
    const double vpPixels = static_cast<double>(vp.width) * vp.height;
    const double x0 = std::max<double>(vp.x, sc.x), y0 = std::max<double>(vp.y, sc.y);
    const double x1 =
        std::min<double>(vp.x + static_cast<double>(vp.width), sc.x + static_cast<double>(sc.width));
    const double y1 =
        std::min<double>(vp.y + static_cast<double>(vp.height), sc.y + static_cast<double>(sc.height));
    const double inside = x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0.0;
    s_fill.pixels = static_cast<float>(vpPixels / 8.0);
    s_fill.cap = vpPixels > 0.0 ? static_cast<float>(8.0 * inside / vpPixels) : 0.0f;
}

// What the backend draws with, as its fill is weighed: the viewport last sent to it (none sent
// yet: its own, the window's), and the scissor sent in this pass (none yet: it holds whatever an
// earlier pass or a clear left, so it is counted as no limit).
struct Drawn {
    XYWidthHeight viewport;
    bool viewportSent, scissorSent;
};
Drawn s_drawn;

void weighDrawnArea() {
    const XYWidthHeight window = {0, 0, gfx_current_window_dimensions.width,
                                  gfx_current_window_dimensions.height};
    const XYWidthHeight& vp = s_drawn.viewportSent ? s_drawn.viewport : window;
    setFillScale(vp, s_drawn.scissorSent ? rendering_state.scissor : vp);
}

// The pixels of fill in eighths of the viewport, as charged.
inline u64 fillPixels(float eighths) {
    return static_cast<u64>(eighths * s_fill.pixels);
}

// A bound of the share of the viewport a triangle covers once clipped to it, at little cost: its
// box clipped to the view (corners as x / w and y / w).
inline float boxShare(const float* px, const float* py) {
    const float x0 = std::max(-1.0f, std::min({px[0], px[1], px[2]}));
    const float x1 = std::min(1.0f, std::max({px[0], px[1], px[2]}));
    const float y0 = std::max(-1.0f, std::min({py[0], py[1], py[2]}));
    const float y1 = std::min(1.0f, std::max({py[0], py[1], py[2]}));
    return x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) * 0.25f : 0.0f;
}

// 1 / x when x is a power of two (the product by it then rounds as the quotient), else 0.
float exactReciprocal(float x) {
    int e;
    return std::frexp(x, &e) == 0.5f && x >= 1.0f ? 1.0f / x : 0.0f;
}

// Texture extent and wrap/clamp decisions of one unit; returns its clamp bits (s, t).
void examineUnit(int t, int tileIndex, UnitSetup* u) {
    const TextureTile& tile = g_rdp.texture_tile[tileIndex];
    const LoadedTexture& lt = g_rdp.loaded_texture[tile.tmem % GFX_TMEM_WORDS];
    const u32 line = tile.line_size_bytes != 0 ? tile.line_size_bytes : 1;
    float H = static_cast<float>(lt.orig_size_bytes / line);
    float W;
    switch (tile.siz) {
    case 0:
        W = line * 2.0f;
        break;
    case 1:
        W = static_cast<float>(line);
        break;
    case 2:
        if (tile.fmt == 0 && lt.src_fmt == 2) {
            // Data loaded as colour-indexed under a 16-bit RGBA tile.
            W = static_cast<float>(line);
            if (tile.maskt >= 1 && tile.maskt <= 11 && H > static_cast<float>(1 << tile.maskt)) {
                H = static_cast<float>(1 << tile.maskt);
            }
        } else {
            W = line / 2.0f;
        }
        break;
    default:
        W = line / 2.0f;
        H = H / 2.0f;
        break;
    }
    if (H <= 0.0f) {
        H = 1.0f;
    }
    if (W <= 0.0f) {
        W = 1.0f;
    }
    u->W = W;
    u->H = H;
    u->invW = exactReciprocal(W);
    u->invH = exactReciprocal(H);
    u->TW = static_cast<float>((tile.lrs - tile.uls + 4) / 4);
    u->TH = static_cast<float>((tile.lrt - tile.ult + 4) / 4);
    u->uls = tile.uls / 4.0f;
    u->ult = tile.ult / 4.0f;
    u->shifts = tile.shifts;
    u->shiftt = tile.shiftt;
    u->scaleS = shiftScale(tile.shifts);
    u->scaleT = shiftScale(tile.shiftt);
    u->wrapS = u->wrapT = false;
    u->periodS = u->periodT = u->offS = u->offT = 0.0f;
    const bool mirrorS = (tile.cms & 1) != 0, mirrorT = (tile.cmt & 1) != 0;
    const bool clampS = (tile.cms & 2) != 0, clampT = (tile.cmt & 2) != 0;
    if (g_wrap_fix && !mirrorS) {
        if (!clampS) {
            if (u->TW < W) {
                u->wrapS = true, u->periodS = u->TW, u->offS = u->uls;
            } else if (tile.masks >= 1 && tile.masks <= 14 && static_cast<float>(1 << tile.masks) != W) {
                u->wrapS = true, u->periodS = static_cast<float>(1 << tile.masks);
            }
        }
        if (!clampT) {
            if (u->TH < H) {
                u->wrapT = true, u->periodT = u->TH, u->offT = u->ult;
            } else if (tile.maskt >= 1 && tile.maskt <= 14 && static_cast<float>(1 << tile.maskt) != H) {
                u->wrapT = true, u->periodT = static_cast<float>(1 << tile.maskt);
            }
        }
    }
    u->clampS = clampS && (u->TW != (mirrorS ? 2 * W : W) || mirrorS);
    u->clampT = clampT && (u->TH != (mirrorT ? 2 * H : H) || mirrorT);
    (void)t;
}

// Texture-unit trace (QF_D229): the units of 2-cycle draws that sample both textures.
void traceUnit(int t, int tile, int otherTile, const UnitSetup& u) {
    const u32 n = ++s_unitCount;
    if (n > 12) {
        if (n % 400 == 0) {
            sysLogPrintf(LOG_NOTE, "D229: (summary) %d dual-texunit 2-cycle tris so far",
                         static_cast<int>(n));
        }
        return;
    }
    const TextureTile& tl = g_rdp.texture_tile[tile];
    const LoadedTexture& lt = g_rdp.loaded_texture[tl.tmem];
    const TextureCacheValue* e = gfx_texture_bound(t);
    sysLogPrintf(
        LOG_NOTE,
        "D229: texunit%d first=%u lodoff=%u tile=%u tmem=%u fmt=%u siz=%u | uls=%u ult=%u lrs=%u lrt=%u "
        "masks=%u maskt=%u shifts=%d shiftt=%d cms=%u cmt=%u | texw=%u texh=%u texw2=%u texh2=%u | "
        "wrapS=%d(tw=%.1f,uls=%.1f) wrapT=%d(th=%.1f,ult=%.1f) | tmembytes=%u GLaddr=%p texid=%u "
        "glbytes=%u same_tmem_as_other=%d",
        t, g_rdp.first_tile_index, static_cast<u32>((tile - g_rdp.first_tile_index) & 7), tile, tl.tmem,
        tl.fmt, tl.siz, tl.uls, tl.ult, tl.lrs, tl.lrt, tl.masks, tl.maskt, tl.shifts, tl.shiftt, tl.cms,
        tl.cmt, static_cast<u32>(u.W), static_cast<u32>(u.H), static_cast<u32>(u.TW), static_cast<u32>(u.TH),
        u.wrapS ? 1 : 0, u.periodS, u.offS, u.wrapT ? 1 : 0, u.periodT, u.offT, lt.size_bytes,
        reinterpret_cast<void*>(static_cast<uintptr_t>(e->addr)), e->texture_id, e->size_bytes,
        g_rdp.texture_tile[otherTile].tmem == tl.tmem ? 1 : 0);
}

// Multi-texture trace (QF_D172): 2-cycle draws sampling texture 1 from another load.
void traceMultitex(int tile0, int tile1) {
    const int first = g_rdp.first_tile_index;
    const TextureTile& cfg1 = g_rdp.texture_tile[(first + 1) & 7];
    const u32 n = ++s_multitexCount;
    const bool lit = (g_rsp.geometry_mode & GFX_GEO_LIGHTING) != 0;
    if (!lit && n > 40) {
        if (n % 200 == 0) {
            sysLogPrintf(LOG_NOTE, "D172: (summary) %d multitex tris seen so far, still LIGHTING=off",
                         static_cast<int>(n));
        }
        return;
    }
    const TextureCacheValue* e = gfx_texture_bound(1);
    sysLogPrintf(
        LOG_NOTE,
        "D172: multitex tri combine=%llx tex_lod=%d first=%u | cfg1[tile=%u tmem=%u fmt=%u siz=%u] | "
        "SAMPLED0=tile%u(tmem=%u) SAMPLED1=tile%u(tmem=%u fmt=%u)%s | geometry_mode=%08x LIGHTING=%s | "
        "TEXEL1_addr=%p TEXEL1_texid=%u TEXEL1_bytes=%u",
        static_cast<unsigned long long>(g_rdp.combine_mode), 0, first, (first + 1) & 7, cfg1.tmem, cfg1.fmt,
        cfg1.siz, tile0, g_rdp.texture_tile[tile0].tmem, tile1, g_rdp.texture_tile[tile1].tmem,
        g_rdp.texture_tile[tile1].fmt, "", g_rsp.geometry_mode, lit ? "ON <-- D219 SUSPECT" : "off",
        reinterpret_cast<void*>(static_cast<uintptr_t>(e->addr)), e->texture_id, e->size_bytes);
}

int pickTile(int t) {
    const int first = g_rdp.first_tile_index;
    if (s_in_texrect && gfx_cycle_type() != GFX_CYCLE_2CYC) {
        return (first + t) & 7;
    }
    if (gfx_detail_textures_enabled && g_rdp.tex_lod) {
        return (first + (g_rdp.tex_detail & t)) & 7;
    }
    if (g_rdp.tex_lod) {
        if (t == 1 && g_detail_base_tile && first + 1 <= 7 &&
            g_rdp.texture_tile[first].tmem != g_rdp.texture_tile[first + 1].tmem) {
            const TextureTile& a = g_rdp.texture_tile[first];
            const TextureTile& b = g_rdp.texture_tile[first + 1];
            return a.fmt != b.fmt ? first + 1 : first + (a.siz != b.siz ? 1 : 0);
        }
        return first;
    }
    return (first + t) & 7;
}

// The corners of the batch written out in drawing order (floats per vertex `per`); returns
// the floats written.
size_t flattenBatch(size_t per) {
    float* out = s_flat_vbo;
    for (size_t i = 0; i < 3 * s_buf_vbo_num_tris; i++) {
        std::memcpy(out, s_buf_vbo + s_buf_idx[i] * per, per * sizeof(float));
        out += per;
    }
    return static_cast<size_t>(out - s_flat_vbo);
}

size_t s_flat_len = 0; // the written-out batch of a backend without indexed drawing

void drawBatch() {
    gfx_charge_work(GFX_DRAW_WORK);
    if (gfx_rapi->draw_indexed_triangles != nullptr) {
        gfx_rapi->draw_indexed_triangles(s_buf_vbo, s_buf_vbo_len, s_buf_idx, s_buf_vbo_num_tris);
    } else {
        gfx_rapi->draw_triangles(s_flat_vbo, s_flat_len, s_buf_vbo_num_tris);
    }
}

void switchProgram(ShaderProgram* from, ShaderProgram* to) {
    gfx_rapi->unload_shader(from);
    gfx_rapi->load_shader(to);
}

// A sorted translucent batch drawn twice: its solid texels with depth writes, then the
// fringe with the batch's own depth mode, so overlapping layers resolve by depth.
void drawSplit() {
    const u32 dm = rendering_state.depth_mode;
    const bool prim = (dm & 8) != 0;
    const u16 zmode = static_cast<u16>(((dm >> 4) & 3) << 10);
    const s16 bias = static_cast<s16>(dm >> 8);
    ShaderProgram* prev = rendering_state.shader_program;
    ShaderProgram* solid = gfx_lookup_or_create_shader_program(s_qol_sid0, s_qol_sid1 | SHADER_OPT_QOL_SOLID);
    switchProgram(prev, solid);
    gfx_rapi->set_depth_mode(true, true, true, prim, zmode, bias);
    drawBatch();
    ShaderProgram* fringe =
        gfx_lookup_or_create_shader_program(s_qol_sid0, s_qol_sid1 | SHADER_OPT_QOL_FRINGE);
    switchProgram(solid, fringe);
    gfx_rapi->set_depth_mode(true, (dm & 2) != 0, true, prim, zmode, bias);
    drawBatch();
    switchProgram(fringe, prev);
    g_qol_stats.split++;
}

void sortBatch(size_t perVertex) {
    const size_t n = s_buf_vbo_num_tris;
    static u16 order[GFX_MAX_BATCH_TRIS];
    static float key[GFX_MAX_BATCH_TRIS];
    float sum = 0.0f;
    for (size_t i = 0; i < n; i++) {
        const u16* t = s_buf_idx + 3 * i;
        float k = s_buf_vbo[t[0] * perVertex + 3] + s_buf_vbo[t[1] * perVertex + 3] +
                  s_buf_vbo[t[2] * perVertex + 3];
        if (!std::isfinite(k)) {
            k = 0.0f;
        }
        key[i] = k;
        sum += k;
        order[i] = static_cast<u16>(i);
    }
    std::stable_sort(order, order + n, [](u16 a, u16 b) { return key[a] > key[b]; });
    u32 moved = 0;
    for (size_t i = 0; i < n; i++) {
        moved += order[i] != i ? 1 : 0;
        std::memcpy(s_sort_idx + 3 * i, s_buf_idx + 3 * order[i], 3 * sizeof(u16));
    }
    std::memcpy(s_buf_idx, s_sort_idx, 3 * n * sizeof(u16));
    g_qol_stats.batches++;
    g_qol_stats.tris += static_cast<u32>(n);
    g_qol_stats.moved += moved;
    const float mean = sum / (3.0f * static_cast<float>(n));
    if (g_qol_stats.near_w > 0.0f && mean > 1.1f * g_qol_stats.near_w) {
        if (g_qol_stats.near_dl == s_qol_dl_seq) {
            g_qol_stats.inv_batch++;
        } else {
            g_qol_stats.inv_room++;
        }
    } else if (mean > 0.0f && (g_qol_stats.near_w <= 0.0f || mean < g_qol_stats.near_w)) {
        g_qol_stats.near_w = mean;
        g_qol_stats.near_dl = s_qol_dl_seq;
    }
}

// What the triangle set-up derives from the render state, and the state it read. A triangle
// whose inputs match the last one's reuses it and only re-checks what the backend holds.
struct DerivedState {
    // Inputs.
    bool valid;
    u32 generation;
    const GfxRenderingAPI* rapi;
    u32 oml, omh, extraGeometry;
    u32 geometry; // only its depth-buffer bit is read (the depth test)
    u64 combine;
    u8 first;
    bool texLod, texDetail, grayscale, fogLinear, inTexrect, wrapFix, detailBase, detailOn;
    TextureTile tileRecords[8];
    u32 origSize[2];
    u8 srcFmt[2];
    // Results.
    ColorCombiner* comb;
    bool useAlpha, modulate, additive, memBlend, linear;
    int tiles[2];
    UnitSetup units[2];
    u8 cms[2], cmt[2];
    u32 clampBits;
    ShaderProgram* prg;
    u8 numInputs;
    bool usedTextures[2];
};
DerivedState s_derived;

// What a run of list triangles (nothing else run between them, so the same state throughout)
// works out per vertex slot: a corner shared by several of its triangles is projected once,
// and written into the batch once. A slot's projection counts while its epoch is the run's;
// its place in the batch while its emission key is the current one, which moves on with the
// epoch and with every new batch.
struct SlotCache {
    u32 projEpoch, emitKey;
    float sx, sy; // x / w and y / w, the facing test's
    u16 index;    // its vertex in the batch
};
SlotCache s_slotCache[GFX_VERTEX_SLOTS];
u32 s_slotEpoch = 0;
u32 s_emitKey = 0;
bool s_slotRun = false;       // the epoch stands for the current run
GfxClipParameters s_slotClip; // the target's clip parameters the run's corners were emitted for
bool s_slotClipKnown = false;
bool s_runSetUp = false; // s_run holds the run's set-up

// The slots' vertices in the batch are stale: another run's set-up, other slots, a new batch.
void newEmitKey() {
    if (++s_emitKey == 0) {
        for (SlotCache& sc : s_slotCache) {
            sc.emitKey = 0;
        }
        s_emitKey = 1;
    }
}

void nextSlotEpoch() {
    if (++s_slotEpoch == 0) {
        for (SlotCache& sc : s_slotCache) {
            sc.projEpoch = 0;
        }
        s_slotEpoch = 1;
    }
    newEmitKey();
}

void newSlotEpoch() {
    nextSlotEpoch();
    s_slotRun = true;
    s_slotClipKnown = false;
    s_runSetUp = false;
}

// A slot's corner divided by w, the same division the facing test makes per triangle.
const SlotCache& projected(u8 slot) {
    SlotCache& sc = s_slotCache[slot];
    if (sc.projEpoch != s_slotEpoch) {
        const LoadedVertex& v = g_rsp.loaded_vertices[slot];
        sc.sx = v.x / v.w;
        sc.sy = v.y / v.w;
        sc.projEpoch = s_slotEpoch;
    }
    return sc;
}

// Set while a list's triangle command draws; the state set up by the last such triangle while
// the list has run only triangle commands since.
bool s_triListed = false;
bool s_triStateKept = false;
u32 s_derivedGeneration = 1;

// Byte equality of two tile records, a few word compares rather than a library call.
bool sameTile(const TextureTile& a, const TextureTile& b) {
    static_assert(sizeof(TextureTile) % sizeof(u64) == 0);
    u64 wa[sizeof(TextureTile) / sizeof(u64)], wb[sizeof(TextureTile) / sizeof(u64)];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    u64 diff = 0;
    for (size_t i = 0; i < sizeof wa / sizeof wa[0]; i++) {
        diff |= wa[i] ^ wb[i];
    }
    return diff == 0;
}

bool derivedStateHolds(u32 oml, u32 omh) {
    const DerivedState& d = s_derived;
    if (!d.valid || d.generation != s_derivedGeneration || d.rapi != gfx_rapi || d.oml != oml ||
        d.omh != omh || d.geometry != (g_rsp.geometry_mode & GFX_GEO_ZBUFFER) ||
        d.extraGeometry != g_rsp.extra_geometry_mode || d.combine != g_rdp.combine_mode ||
        d.first != g_rdp.first_tile_index || d.texLod != g_rdp.tex_lod || d.texDetail != g_rdp.tex_detail ||
        d.grayscale != g_rdp.grayscale || d.fogLinear != g_rsp.fog_linear || d.inTexrect != s_in_texrect ||
        d.wrapFix != g_wrap_fix || d.detailBase != g_detail_base_tile ||
        d.detailOn != gfx_detail_textures_enabled) {
        return false;
    }
    // Tile choice and unit set-up read only the first tile and the one after it.
    const int first = g_rdp.first_tile_index & 7, next = (first + 1) & 7;
    if (!sameTile(d.tileRecords[first], g_rdp.texture_tile[first]) ||
        !sameTile(d.tileRecords[next], g_rdp.texture_tile[next])) {
        return false;
    }
    for (int t = 0; t < 2; t++) {
        if (!d.comb->used_textures[t]) {
            continue;
        }
        const LoadedTexture& lt = g_rdp.loaded_texture[g_rdp.texture_tile[d.tiles[t]].tmem % GFX_TMEM_WORDS];
        if (g_rdp.textures_changed[t] || lt.orig_size_bytes != d.origSize[t] || lt.src_fmt != d.srcFmt[t]) {
            return false;
        }
    }
    return true;
}

// Binds unit t's texture and sends its sampler when the texture last had another one.
void applySampler(int t, bool linear, u8 cms, u8 cmt) {
    TextureCacheValue* e = gfx_texture_bound(t);
    rendering_state.textures[t] = e;
    const bool mip = g_rdp.tex_lod || e->imported_mipmaps;
    if (e->sampler_generation != 0 || e->linear_filter != linear || e->cms != cms || e->cmt != cmt ||
        e->mipmaps != mip) {
        gfx_flush();
        gfx_rapi->set_sampler_parameters(t, linear, cms, cmt, mip);
        e->linear_filter = linear;
        e->cms = cms;
        e->cmt = cmt;
        e->mipmaps = mip;
        e->sampler_generation = 0;
    }
}

// Program and blending, sent when the backend holds others.
void applyProgram(const DerivedState& d, u32 oml) {
    if (d.prg != rendering_state.shader_program) {
        gfx_flush();
        gfx_rapi->unload_shader(rendering_state.shader_program);
        gfx_rapi->load_shader(d.prg);
        rendering_state.shader_program = d.prg;
    }
    const bool alphaBlend = d.useAlpha && (oml & 0x5000) != 0;
    const bool add = d.additive && alphaBlend;
    if (alphaBlend != rendering_state.alpha_blend || d.modulate != rendering_state.modulate ||
        add != rendering_state.additive) {
        gfx_flush();
        gfx_rapi->set_use_alpha(alphaBlend, d.modulate, add);
        rendering_state.alpha_blend = alphaBlend;
        rendering_state.modulate = d.modulate;
        rendering_state.additive = add;
    }
}

const DerivedState& derivedState(u32 oml, u32 omh, bool depthTest, bool depthWrite) {
    DerivedState& d = s_derived;
    // The traces log per triangle, so they take the full path.
    const bool tracing = envSet(s_traceUnits, "QF_D229") || envSet(s_traceMultitex, "QF_D172");
    // A list triangle after list triangles only: nothing the state reads has been written.
    const bool kept = s_triListed && s_triStateKept && d.valid;
    s_triStateKept = s_triListed && !tracing;
    if (kept && !tracing) {
        return d;
    }
    if (!tracing && derivedStateHolds(oml, omh)) {
        for (int t = 0; t < 2; t++) {
            if (d.comb->used_textures[t]) {
                applySampler(t, d.linear, d.cms[t], d.cmt[t]);
            }
        }
        applyProgram(d, oml);
        return d;
    }
    d.valid = false;
    d.generation = s_derivedGeneration;
    d.rapi = gfx_rapi;
    d.oml = oml;
    d.omh = omh;
    d.geometry = g_rsp.geometry_mode & GFX_GEO_ZBUFFER;
    d.extraGeometry = g_rsp.extra_geometry_mode;
    d.combine = g_rdp.combine_mode;
    d.first = g_rdp.first_tile_index;
    d.texLod = g_rdp.tex_lod;
    d.texDetail = g_rdp.tex_detail;
    d.grayscale = g_rdp.grayscale;
    d.fogLinear = g_rsp.fog_linear;
    d.inTexrect = s_in_texrect;
    d.wrapFix = g_wrap_fix;
    d.detailBase = g_detail_base_tile;
    d.detailOn = gfx_detail_textures_enabled;
    std::memcpy(d.tileRecords, g_rdp.texture_tile, sizeof d.tileRecords);

    // Combiner options.
    const u32 ac = oml & 3;
    const u32 cycle = (omh >> 20) & 3;
    const bool fog = (oml >> 30) == 3 || ((oml >> 26) & 0x3F) == 1;
    u32 options = 0;
    bool useAlpha, modulate = false, additive = false, memBlend = false;
    if (fog) {
        options |= SHADER_OPT_FOG;
        if (g_rsp.fog_linear) {
            options |= SHADER_OPT_FOG_LINEAR;
        }
    }
    if ((oml & 0x330000) == 0x100000) {
        memBlend = true;
        useAlpha = true;
        if (g_rsp.extra_geometry_mode & 0x200) {
            modulate = true;
        } else if (g_rsp.extra_geometry_mode & 0x400) {
            additive = true;
            if (fog) {
                options |= SHADER_OPT_FOG_FADE;
            }
        }
    } else {
        useAlpha = (oml & 0x1000) != 0;
    }
    const bool texEdge = (oml & 0x1000) != 0 && ac != 2;
    if (useAlpha) {
        options |= SHADER_OPT_ALPHA;
    }
    if (texEdge) {
        options |= SHADER_OPT_TEXTURE_EDGE;
    }
    if (ac == 3) {
        options |= SHADER_OPT_NOISE;
        if (cycle == GFX_CYCLE_2CYC) {
            options |= SHADER_OPT_2CYC;
        }
    } else {
        if (cycle == GFX_CYCLE_2CYC) {
            options |= SHADER_OPT_2CYC;
        }
        if (ac == 1) {
            options |= SHADER_OPT_ALPHA_THRESHOLD;
        }
    }
    if ((oml & 0x3300000) == 0x3100000) {
        options |= SHADER_OPT_INVISIBLE;
    }
    if (g_rdp.grayscale) {
        options |= SHADER_OPT_GRAYSCALE;
    }
    if (((omh >> 12) & 3) == 1) {
        options |= SHADER_OPT_BLUR;
    }
    if (texEdgeZ() && depthWrite && texEdge && ac != 3 && depthTest) {
        options |= SHADER_OPT_ZUPD_EDGE;
    }
    ColorCombiner* comb = gfx_lookup_or_create_color_combiner({g_rdp.combine_mode, options});
    d.comb = comb;
    d.useAlpha = useAlpha;
    d.modulate = modulate;
    d.additive = additive;
    d.memBlend = memBlend;

    // Texture units.
    d.tiles[0] = d.tiles[1] = g_rdp.first_tile_index;
    u32 clampBits = 0;
    const bool linear = ((omh >> 12) & 3) != 0;
    d.linear = linear;
    for (int t = 0; t < 2; t++) {
        if (!comb->used_textures[t]) {
            continue;
        }
        const int tile = pickTile(t);
        d.tiles[t] = tile;
        if (g_rdp.textures_changed[t]) {
            gfx_flush();
            import_texture(t, tile);
            g_rdp.textures_changed[t] = false;
        }
        UnitSetup& u = d.units[t];
        examineUnit(t, tile, &u);
        const LoadedTexture& lt = g_rdp.loaded_texture[g_rdp.texture_tile[tile].tmem % GFX_TMEM_WORDS];
        d.origSize[t] = lt.orig_size_bytes;
        d.srcFmt[t] = lt.src_fmt;
        if (cycle == GFX_CYCLE_2CYC && comb->used_textures[0] && comb->used_textures[1] &&
            envSet(s_traceUnits, "QF_D229")) {
            traceUnit(t, tile, pickTile(1 - t), u);
        }
        u.linear = linear;
        if (u.clampS) {
            clampBits |= 1u << (2 * t);
        }
        if (u.clampT) {
            clampBits |= 1u << (2 * t + 1);
        }
        const TextureTile& tl = g_rdp.texture_tile[tile];
        d.cms[t] = u.clampS ? static_cast<u8>(tl.cms & ~2u) : tl.cms;
        d.cmt[t] = u.clampT ? static_cast<u8>(tl.cmt & ~2u) : tl.cmt;
        applySampler(t, linear, d.cms[t], d.cmt[t]);
    }
    d.clampBits = clampBits;

    if (cycle == GFX_CYCLE_2CYC && comb->used_textures[1] && !g_rdp.tex_lod &&
        g_rdp.texture_tile[g_rdp.first_tile_index].tmem !=
            g_rdp.texture_tile[(g_rdp.first_tile_index + 1) & 7].tmem &&
        envSet(s_traceMultitex, "QF_D172")) {
        traceMultitex(d.tiles[0], d.tiles[1]);
    }

    // Program and blending.
    ShaderProgram* prg = comb->prg[clampBits];
    if (prg == nullptr) {
        gfx_flush();
        prg = gfx_lookup_or_create_shader_program(comb->shader_id0, comb->shader_id1 | clampBits << 8);
        comb->prg[clampBits] = prg;
    }
    d.prg = prg;
    applyProgram(d, oml);
    d.numInputs = 0;
    d.usedTextures[0] = d.usedTextures[1] = false;
    gfx_rapi->shader_get_info(prg, &d.numInputs, d.usedTextures);
    if (d.numInputs > 7) {
        d.numInputs = 7;
    }
    d.valid = true;
    return d;
}

// What the emission of one corner reads besides the vertex.
struct EmitSetup {
    const UnitSetup* units;
    const bool* usedTextures;
    const ColorCombiner* comb;
    u8 numInputs;
    bool invertY, z01, isRect, persp, optFog, optGray, optAlpha;
    float fogColour[3];
    // The units the program samples, in order (finishEmitSetup).
    u8 unitCount;
    const UnitSetup* unitList[2];
    // No units, fog or grey, and every input the vertex's own colour (finishEmitSetup): the
    // corner is its position and that colour, written without emitVertex's general steps.
    bool shadeOnly;
};

void finishEmitSetup(EmitSetup& e) {
    e.unitCount = 0;
    for (int t = 0; t < 2; t++) {
        if (e.usedTextures[t]) {
            e.unitList[e.unitCount++] = &e.units[t];
        }
    }
    e.shadeOnly = e.unitCount == 0 && !e.optFog && !e.optGray;
    for (int in = 0; in < e.numInputs; in++) {
        e.shadeOnly = e.shadeOnly && e.comb->shader_input_mapping[0][in] == CC_SRC_SHADE &&
                      (!e.optAlpha || e.comb->shader_input_mapping[1][in] == CC_SRC_SHADE);
    }
}

// Writes one corner in the program's layout; returns the floats written.
size_t emitVertex(const LoadedVertex& v, const EmitSetup& e, float* out) {
    out[0] = v.x;
    out[1] = e.invertY ? -v.y : v.y;
    out[2] = e.z01 ? (v.z + v.w) / 2.0f : v.z;
    out[3] = v.w;
    size_t n = 4;
    for (u8 k = 0; k < e.unitCount; k++) {
        const UnitSetup& u = *e.unitList[k];
        out[n++] = texCoord(v.u, u.scaleS, u.uls, u.wrapS, u.periodS, u.offS, u.W, u.invW, e.isRect, e.persp,
                            u.linear);
        out[n++] = texCoord(v.v, u.scaleT, u.ult, u.wrapT, u.periodT, u.offT, u.H, u.invH, e.isRect, e.persp,
                            u.linear);
        if (u.clampS) {
            out[n++] = (u.TW - 0.5f) / u.W;
        }
        if (u.clampT) {
            out[n++] = (u.TH - 0.5f) / u.H;
        }
    }
    if (e.optFog) {
        out[n++] = e.fogColour[0];
        out[n++] = e.fogColour[1];
        out[n++] = e.fogColour[2];
        out[n++] = v.fog_n / 255.0f;
    }
    if (e.optGray) {
        out[n++] = unit(g_rdp.grayscale_color.r);
        out[n++] = unit(g_rdp.grayscale_color.g);
        out[n++] = unit(g_rdp.grayscale_color.b);
        out[n++] = unit(g_rdp.grayscale_color.a);
    }
    for (int in = 0; in < e.numInputs; in++) {
        colourOf(e.comb->shader_input_mapping[0][in], v, out + n);
        n += 3;
        if (e.optAlpha) {
            out[n++] = alphaOf(e.comb->shader_input_mapping[1][in], v);
        }
    }
    return n;
}

// The set-up the run's last drawn triangle worked out, for the run's next ones: what they
// would find again (nothing but triangles has run since).
struct RunSetup {
    EmitSetup e;
    size_t perVertex;
    size_t maxTris; // a batch of the run's layout (batchTris)
    bool sorts;
    u64 sid0;
    u32 sid1;
    // The geometry modes' tests, fixed for the run: near test, no rejection, the facing
    // culled (0 with culling switched off).
    bool nearTest, noReject;
    u32 cull;
    int xluDepth; // the translucent-room bracket's depth it was set up in (its sorting)
};
RunSetup s_run;

// Writes the vertex of a run's slot into the batch when it is not there yet (the batch's
// floats and vertices so far in len and vertices); its index.
inline u16 slotVertex(SlotCache& sc, const LoadedVertex& v, const EmitSetup& e, u32 key, size_t& len,
                      size_t& vertices) {
    if (sc.emitKey != key) {
        sc.index = static_cast<u16>(vertices++);
        if (e.shadeOnly) {
            // emitVertex's writes for this layout, in its order.
            float* out = s_buf_vbo + len;
            out[0] = v.x;
            out[1] = e.invertY ? -v.y : v.y;
            out[2] = e.z01 ? (v.z + v.w) / 2.0f : v.z;
            out[3] = v.w;
            size_t n = 4;
            const float r = unit(v.color.r), g = unit(v.color.g), b = unit(v.color.b), a = unit(v.color.a);
            for (int in = 0; in < e.numInputs; in++) {
                out[n++] = r;
                out[n++] = g;
                out[n++] = b;
                if (e.optAlpha) {
                    out[n++] = a;
                }
            }
            len += n;
        } else {
            len += emitVertex(v, e, s_buf_vbo + len);
        }
        sc.emitKey = key;
    }
    return sc.index;
}
inline u16 slotVertex(SlotCache& sc, const LoadedVertex& v, const EmitSetup& e, u32 key) {
    return slotVertex(sc, v, e, key, s_buf_vbo_len, s_buf_vbo_vertices);
}

// Emits `added` triangles over poly (fan order): the run's slots' vertices when given (once a
// batch each), else the polygon's corners as vertices of their own.
void emitCorners(const LoadedVertex* const* poly, const u8* slots, size_t added, const EmitSetup& e) {
    static const u16 kTriOrder[2][3] = {{0, 1, 2}, {0, 2, 3}};
    u16* idx = s_buf_idx + 3 * s_buf_vbo_num_tris;
    if (slots != nullptr) {
        for (int k = 0; k < 3; k++) {
            idx[k] = slotVertex(s_slotCache[slots[k]], *poly[k], e, s_emitKey);
        }
        return;
    }
    const u16 first = static_cast<u16>(s_buf_vbo_vertices);
    const size_t corners = added == 2 ? 4 : 3;
    for (size_t c = 0; c < corners; c++) {
        s_buf_vbo_len += emitVertex(*poly[c], e, s_buf_vbo + s_buf_vbo_len);
    }
    s_buf_vbo_vertices += corners;
    for (size_t tri = 0; tri < added; tri++) {
        for (int k = 0; k < 3; k++) {
            idx[3 * tri + k] = static_cast<u16>(first + kTriOrder[tri][k]);
        }
    }
}

// Triangles a batch of this layout holds: 256, or fewer where their corners written out would
// not fit the buffer (a backend without indexed drawing gets them so).
inline size_t batchTris(size_t perVertex) {
    return std::min(GFX_MAX_BATCH_TRIS, GFX_VBO_FLOATS / (3 * perVertex));
}

// Room in the batch (by triangle count, and for layouts wider than 32 floats by the floats its
// corners written out take), and the translucent room geometry's sorting back to front at the
// flush.
void makeRoom(size_t added, size_t perVertex, bool sorts, u64 sid0, u32 sid1) {
    if (s_buf_vbo_num_tris > 0 && s_buf_vbo_num_tris + added > GFX_MAX_BATCH_TRIS) {
        gfx_flush();
    }
    if (s_buf_vbo_num_tris + added > batchTris(perVertex)) {
        gfx_flush(); // a wide layout fills the buffer before the triangle count does
    }
    if (sorts) {
        s_qol_batch_sort = true;
        s_qol_sid0 = sid0;
        s_qol_sid1 = sid1;
    }
}

void closeTriangles(size_t added) {
    s_buf_vbo_num_tris += added;
    if (s_buf_vbo_num_tris >= GFX_MAX_BATCH_TRIS) {
        gfx_flush();
    }
}

} // namespace

bool s_interp_sc_hidden = false;

XYWidthHeight gfx_apply_scissor(void) {
    XYWidthHeight sc = g_rdp.scissor;
    s_interp_sc_hidden = false;
    if (!interpScissorActive()) {
        return sc;
    }
    const XYWidthHeight& raw = gfx_raw_scissor(); // y is the lower edge
    const u32 key = gfx_room_key();
    float ol, ot, orr, ob;
    const int answer = interpPortalScissor(key, static_cast<float>(raw.x),
                                           static_cast<float>(raw.y) - static_cast<float>(raw.height),
                                           static_cast<float>(raw.x) + static_cast<float>(raw.width),
                                           static_cast<float>(raw.y), 1, &ol, &ot, &orr, &ob);
    if (answer == 1) {
        const auto quarter = [](float v) { return static_cast<u32>(std::clamp(v * 4.0f, 0.0f, 4095.0f)); };
        sc = gfx_scissor_raw(quarter(ol), quarter(ot), quarter(orr), quarter(ob));
        gfx_adjust_viewport_or_scissor(&sc, g_rsp.aspect_mode != 0, false);
    } else if (answer == 2 && gfx_interp_room_entering(key)) {
        const bool keepGame = !envSet(s_interpHideAll, "QF_INTERPHIDE_ALL") && passCameraDiffers();
        if (!keepGame) {
            sc.width = 0;
            sc.height = 0;
            s_interp_sc_hidden = true;
            gfx_interp_note_hidden(key);
        }
    }
    return sc;
}

void gfx_tri_state_invalidate(void) {
    s_derivedGeneration++;
    s_triStateKept = false;
    s_slotRun = false;
}

void gfx_tri_state_touch(void) {
    s_triStateKept = false;
    s_slotRun = false;
}

void gfx_tri_slots_touch(void) {
    if (s_slotRun && s_runSetUp && s_triStateKept) {
        // The run's set-up stands: only the slots' cached corners go, with their epoch.
        nextSlotEpoch();
    } else {
        s_slotRun = false;
    }
}

void gfx_tri_slots_loaded(size_t first, size_t n) {
    if (!s_slotRun || first + n > GFX_VERTEX_SLOTS) {
        return; // the run's next triangle starts an epoch of its own
    }
    // Every loaded corner is divided now, two at a time (each lane rounds as the single
    // division does), rather than when a triangle first finds it: which triangle that is, is
    // the mesh's pattern, which the facing test's branch would guess at.
    const LoadedVertex* v = &g_rsp.loaded_vertices[first];
    SlotCache* sc = &s_slotCache[first];
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128 a = _mm_loadu_ps(&v[i].x), b = _mm_loadu_ps(&v[i + 1].x); // x y z w
        const __m128 q = _mm_div_ps(_mm_movelh_ps(a, b), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 3, 3, 3)));
        float r[4];
        _mm_storeu_ps(r, q);
        sc[i].sx = r[0];
        sc[i].sy = r[1];
        sc[i].projEpoch = s_slotEpoch;
        sc[i + 1].sx = r[2];
        sc[i + 1].sy = r[3];
        sc[i + 1].projEpoch = s_slotEpoch;
    }
    if (i < n) {
        sc[i].sx = v[i].x / v[i].w;
        sc[i].sy = v[i].y / v[i].w;
        sc[i].projEpoch = s_slotEpoch;
    }
}

namespace {

void triangle(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx, bool is_rect);

// A slot's corner divided by w once an epoch (the facing test's and the fill's).
inline void project(SlotCache& sc, const LoadedVertex& v, u32 epoch) {
    if (sc.projEpoch != epoch) {
        sc.sx = v.x / v.w;
        sc.sy = v.y / v.w;
        sc.projEpoch = epoch;
    }
}

// The facing test of a run's triangle (cull: the culled faces, 0 for none) and, when it is
// drawn, its fill in eighths of the viewport in *share (at most `cap`); false when it is culled.
// With a corner behind the eye (only without the near test) it counts the cap.
inline __attribute__((always_inline)) bool facingAndShare(SlotCache& c1, SlotCache& c2, SlotCache& c3,
                                                          const LoadedVertex& v1, const LoadedVertex& v2,
                                                          const LoadedVertex& v3, bool allFront, u32 cull,
                                                          u32 epoch, float cap, float* share) {
    const auto culled = [cull](float cross) {
        return cull == (GFX_GEO_CULL_FRONT | GFX_GEO_CULL_BACK) ||
               (cull == GFX_GEO_CULL_BACK && cross >= 0.0f) || (cull == GFX_GEO_CULL_FRONT && cross <= 0.0f);
    };
    if (!allFront) {
        *share = cap;
        return cull == 0 ||
               !culled(-((v3.w * v2.y - v2.w * v3.y) * v1.x - (v3.w * v2.x - v2.w * v3.x) * v1.y +
                         (v2.x * v3.y - v2.y * v3.x) * v1.w));
    }
    project(c1, v1, epoch);
    project(c2, v2, epoch);
    project(c3, v3, epoch);
    const float dx1 = c1.sx - c2.sx, dy1 = c1.sy - c2.sy;
    const float dx2 = c3.sx - c2.sx, dy2 = c3.sy - c2.sy;
    const float cross = dx1 * dy2 - dy1 * dx2;
    if (cull != 0 && culled(cross)) {
        return false;
    }
    // Inside the view (so at most half of it): its own area; across a side, that or its box in
    // the view, whichever is less (at most about twice what it covers); the scissor's part at most.
    float fill = std::fabs(cross);
    if (((v1.clip_rej | v2.clip_rej | v3.clip_rej) & 15) != 0) {
        const float px[3] = {c1.sx, c2.sx, c3.sx}, py[3] = {c1.sy, c2.sy, c3.sy};
        fill = std::min(fill, 8.0f * boxShare(px, py));
    }
    *share = std::min(cap, fill);
    return true;
}

// A list triangle after one of its run that set up: the whole of what it does, when nothing
// asks for more (a trace, a viewport or scissor to send, near clipping); false otherwise,
// before anything is done.
bool runTriangle(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx) {
    if (!s_slotRun || !s_runSetUp || s_run.xluDepth != s_qol_room_xlu_depth || gfx_tri_dbg() ||
        g_rdp.viewport_or_scissor_changed || vtx1_idx >= GFX_VERTEX_SLOTS || vtx2_idx >= GFX_VERTEX_SLOTS ||
        vtx3_idx >= GFX_VERTEX_SLOTS) {
        return false;
    }
    const LoadedVertex* vs[3] = {&g_rsp.loaded_vertices[vtx1_idx], &g_rsp.loaded_vertices[vtx2_idx],
                                 &g_rsp.loaded_vertices[vtx3_idx]};
    const LoadedVertex *v1 = vs[0], *v2 = vs[1], *v3 = vs[2];
    const bool noReject = (g_rsp.extra_geometry_mode & 0x100) != 0;
    const bool nearTest = nearClipOn() && !noReject;
    if (nearTest && !(v1->w - 0.01f > 0.0f && v2->w - 0.01f > 0.0f && v3->w - 0.01f > 0.0f)) {
        return false;
    }
    gfx_charge_work(GFX_TRIANGLE_WORK);
    // Past the near test every w is above 0.01.
    const bool allFront = nearTest || (v1->w >= 0.0f && v2->w >= 0.0f && v3->w >= 0.0f);
    if (!noReject && allFront && (v1->clip_rej & v2->clip_rej & v3->clip_rej)) {
        return true;
    }
    float share;
    if (!facingAndShare(s_slotCache[vtx1_idx], s_slotCache[vtx2_idx], s_slotCache[vtx3_idx], *v1, *v2, *v3,
                        allFront, s_run.cull, s_slotEpoch, s_fill.cap, &share)) {
        return true;
    }
    gfx_charge_fill(fillPixels(share));
    makeRoom(1, s_run.perVertex, s_run.sorts, s_run.sid0, s_run.sid1);
    const u8 slots[3] = {vtx1_idx, vtx2_idx, vtx3_idx};
    emitCorners(vs, slots, 1, s_run.e);
    closeTriangles(1);
    return true;
}

} // namespace

void gfx_sp_tri1_listed(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx) {
    s_triListed = true;
    if (!runTriangle(vtx1_idx, vtx2_idx, vtx3_idx)) {
        triangle(vtx1_idx, vtx2_idx, vtx3_idx, false);
    }
    s_triListed = false;
}

namespace {

// The run's triangles of one four-triangle command from triangle k on, each as runTriangle draws
// it, with the run's set-up and the batch's counts held in locals. Returns the index of the
// first triangle the full path must draw (4 when none); `charged` counts the triangles drawn
// or dropped here and `filled` adds the fill of those drawn (in eighths of the viewport), whose
// work and fill the caller charges (they are read only between commands).
int runTriangles(u64 w0, u64 w1, int k, u32* charged, float* filled) {
    const RunSetup& r = s_run;
    const bool nearTest = r.nearTest, noReject = r.noReject, sorts = r.sorts;
    const u32 cull = r.cull;
    const size_t maxTris = r.maxTris;
    const u32 epoch = s_slotEpoch;
    const float cap = s_fill.cap;
    u32 key = s_emitKey;
    size_t tris = s_buf_vbo_num_tris;
    u32 count = 0;
    float fill = 0.0f;
    const LoadedVertex* const slotsV = g_rsp.loaded_vertices;
    SlotCache* const cache = s_slotCache;
    for (; k < 4; k++) {
        const u32 i1 = static_cast<u32>(w1 >> (8 * k)) & 15, i2 = static_cast<u32>(w1 >> (8 * k + 4)) & 15,
                  i3 = static_cast<u32>(w0 >> (4 * k)) & 15;
        if ((i1 | i2 | i3) == 0) {
            continue;
        }
        const LoadedVertex &v1 = slotsV[i1], &v2 = slotsV[i2], &v3 = slotsV[i3];
        if (nearTest && !(v1.w - 0.01f > 0.0f && v2.w - 0.01f > 0.0f && v3.w - 0.01f > 0.0f)) {
            break;
        }
        count++;
        const bool allFront = nearTest || (v1.w >= 0.0f && v2.w >= 0.0f && v3.w >= 0.0f);
        if (!noReject && allFront && (v1.clip_rej & v2.clip_rej & v3.clip_rej)) {
            continue;
        }
        SlotCache &c1 = cache[i1], &c2 = cache[i2], &c3 = cache[i3];
        float share;
        if (!facingAndShare(c1, c2, c3, v1, v2, v3, allFront, cull, epoch, cap, &share)) {
            continue;
        }
        fill += share;
        // makeRoom(1, ...), with the count in a local.
        if (tris + 1 > maxTris && tris > 0) {
            s_buf_vbo_num_tris = tris;
            gfx_flush();
            tris = s_buf_vbo_num_tris;
            key = s_emitKey;
        }
        if (sorts) {
            s_qol_batch_sort = true;
            s_qol_sid0 = r.sid0;
            s_qol_sid1 = r.sid1;
        }
        // The corners, each vertex written once a batch.
        u16* idx = s_buf_idx + 3 * tris;
        size_t len = s_buf_vbo_len, vertices = s_buf_vbo_vertices;
        idx[0] = slotVertex(c1, v1, r.e, key, len, vertices);
        idx[1] = slotVertex(c2, v2, r.e, key, len, vertices);
        idx[2] = slotVertex(c3, v3, r.e, key, len, vertices);
        s_buf_vbo_len = len;
        s_buf_vbo_vertices = vertices;
        // closeTriangles(1); the flush may end the run, which the next triangle then finds.
        if (++tris >= GFX_MAX_BATCH_TRIS) {
            s_buf_vbo_num_tris = tris;
            gfx_flush();
            tris = s_buf_vbo_num_tris;
            key = s_emitKey;
            if (!s_slotRun || !s_runSetUp) {
                k++;
                break;
            }
        }
    }
    s_buf_vbo_num_tris = tris;
    *charged += count;
    *filled += fill;
    return k;
}

} // namespace

void gfx_sp_tri4_listed(u64 w0, u64 w1) {
    u32 charged = 0;
    float filled = 0.0f;
    int k = 0;
    while (k < 4) {
        if (s_slotRun && s_runSetUp && s_run.xluDepth == s_qol_room_xlu_depth &&
            !g_rdp.viewport_or_scissor_changed && !gfx_tri_dbg()) {
            k = runTriangles(w0, w1, k, &charged, &filled);
            if (k >= 4) {
                break;
            }
        }
        const u8 a = (w1 >> (8 * k)) & 15, b = (w1 >> (8 * k + 4)) & 15, c = (w0 >> (4 * k)) & 15;
        if ((a | b | c) != 0) {
            s_triListed = true;
            triangle(a, b, c, false);
            s_triListed = false;
        }
        k++;
    }
    gfx_charge_work(charged * u64{GFX_TRIANGLE_WORK});
    gfx_charge_fill(fillPixels(filled));
}

namespace {

// Draws the commands of one kind that follow each other in a list, up to `max` or until the work
// bound is passed; `draw` takes a command's two words.
template <u8 Op, class Draw> size_t listedRow(const u8* cmds, size_t max, Draw draw) {
    size_t done = 0;
    for (;;) {
        u64 w[2];
        std::memcpy(w, cmds + 16 * done, sizeof w);
        draw(w[0], w[1]);
        if (++done == max || gfx_work_over_bound()) {
            return done;
        }
        u64 next;
        std::memcpy(&next, cmds + 16 * done, sizeof next);
        if ((next >> 24) != Op) { // bits 32-63 set make it no command of this kind
            return done;
        }
    }
}

} // namespace

size_t gfx_sp_tri4_listed_row(const u8* cmds, size_t max) {
    return listedRow<GFX_OP_TRI4>(cmds, max, [](u64 w0, u64 w1) { gfx_sp_tri4_listed(w0, w1); });
}

size_t gfx_sp_tri1_listed_row(const u8* cmds, size_t max) {
    return listedRow<GFX_OP_TRI1>(cmds, max, [](u64, u64 w1) {
        gfx_sp_tri1_listed(static_cast<u8>(((w1 >> 16) & 0xFF) / 10),
                           static_cast<u8>(((w1 >> 8) & 0xFF) / 10), static_cast<u8>((w1 & 0xFF) / 10));
    });
}

void gfx_render_state_reset(void) {
    gfx_tri_state_invalidate();
    std::memset(&rendering_state, 0, sizeof(rendering_state));
    s_buf_vbo_len = 0;
    s_buf_vbo_vertices = 0;
    s_buf_vbo_num_tris = 0;
    newEmitKey();
    s_qol_batch_sort = false;
    s_drawn = {};
}

void gfx_render_state_pass_reset(void) {
    s_slotRun = false;
    rendering_state.viewport = {};
    rendering_state.scissor = {};
    s_drawn.scissorSent = false;
}

void gfx_tri_fill_list_start(void) {
    weighDrawnArea();
}

void gfx_flush(void) {
    if (s_buf_vbo_num_tris == 0) {
        return;
    }
    const bool sorted = s_qol_batch_sort;
    const size_t perVertex = s_buf_vbo_len / s_buf_vbo_vertices;
    if (sorted) {
        sortBatch(perVertex);
    }
    if (gfx_rapi->draw_indexed_triangles == nullptr) {
        s_flat_len = flattenBatch(perVertex);
    }
    if (sorted && xluSplit() && rendering_state.shader_program != nullptr &&
        (rendering_state.depth_mode & 5) == 5) {
        drawSplit();
    } else {
        drawBatch();
    }
    s_perf_batches++;
    s_perf_tris += s_buf_vbo_num_tris;
    s_tick_batches++;
    s_tick_tris += static_cast<u32>(s_buf_vbo_num_tris);
    if (gfx_qol_grate()) {
        gfx_qol_note_flush(s_buf_vbo_num_tris);
    }
    s_buf_vbo_len = 0;
    s_buf_vbo_vertices = 0;
    s_buf_vbo_num_tris = 0;
    newEmitKey(); // the slots' vertices were in this batch
    s_qol_batch_sort = false;
}

void gfx_sp_tri1(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx, bool is_rect) {
    triangle(vtx1_idx, vtx2_idx, vtx3_idx, is_rect);
}

namespace {

// The body of both entry points, in this file so the list's one is not a second call.
void triangle(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx, bool is_rect) {
    if (vtx1_idx >= GFX_VERTEX_SLOTS || vtx2_idx >= GFX_VERTEX_SLOTS || vtx3_idx >= GFX_VERTEX_SLOTS) {
        return;
    }
    gfx_charge_work(GFX_TRIANGLE_WORK);
    // A rectangle or a direct call may have written any slot.
    if (!s_triListed) {
        s_slotRun = false;
    } else if (!s_slotRun) {
        newSlotEpoch();
    }
    const bool inRun = s_triListed;
    const LoadedVertex* v1 = &g_rsp.loaded_vertices[vtx1_idx];
    const LoadedVertex* v2 = &g_rsp.loaded_vertices[vtx2_idx];
    const LoadedVertex* v3 = &g_rsp.loaded_vertices[vtx3_idx];
    const LoadedVertex* vs[3] = {v1, v2, v3};
    const bool dbg = gfx_tri_dbg();
    const u32 dbgFrame = dbg ? gfx_diag_frame() : 0;
    if (dbg) {
        d75d_note_tri(dbgFrame, vtx1_idx, vtx2_idx, vtx3_idx);
    }

    // 1. Wholly outside one side of the view.
    const bool allFront = v1->w >= 0.0f && v2->w >= 0.0f && v3->w >= 0.0f;
    if (!(g_rsp.extra_geometry_mode & 0x100) && allFront && (v1->clip_rej & v2->clip_rej & v3->clip_rej)) {
        if (dbg) {
            d75d_note_rej(dbgFrame, 0);
        }
        return;
    }
    // 2. Facing.
    const u32 cull = g_rsp.geometry_mode & (GFX_GEO_CULL_FRONT | GFX_GEO_CULL_BACK);
    if (cull != 0 && !noCull()) {
        float cross;
        if (allFront && inRun) {
            const SlotCache& p1 = projected(vtx1_idx);
            const SlotCache& p2 = projected(vtx2_idx);
            const SlotCache& p3 = projected(vtx3_idx);
            const float dx1 = p1.sx - p2.sx, dy1 = p1.sy - p2.sy;
            const float dx2 = p3.sx - p2.sx, dy2 = p3.sy - p2.sy;
            cross = dx1 * dy2 - dy1 * dx2;
        } else if (allFront) {
            const float dx1 = v1->x / v1->w - v2->x / v2->w, dy1 = v1->y / v1->w - v2->y / v2->w;
            const float dx2 = v3->x / v3->w - v2->x / v2->w, dy2 = v3->y / v3->w - v2->y / v2->w;
            cross = dx1 * dy2 - dy1 * dx2;
        } else {
            cross = -((v3->w * v2->y - v2->w * v3->y) * v1->x - (v3->w * v2->x - v2->w * v3->x) * v1->y +
                      (v2->x * v3->y - v2->y * v3->x) * v1->w);
        }
        if (cull == (GFX_GEO_CULL_FRONT | GFX_GEO_CULL_BACK)) {
            if (dbg) {
                d75d_note_rej(dbgFrame, 1);
            }
            return;
        }
        if (cull == GFX_GEO_CULL_BACK && cross >= 0.0f) {
            if (dbg) {
                d75d_note_rej(dbgFrame, 1);
            }
            return;
        }
        if (cull == GFX_GEO_CULL_FRONT && cross <= 0.0f) {
            if (dbg) {
                d75d_note_rej(dbgFrame, 1);
            }
            return;
        }
    }

    const u32 oml = g_rdp.other_mode_l, omh = g_rdp.other_mode_h;
    // 3. Depth.
    const bool depthTest = ((g_rsp.geometry_mode & GFX_GEO_ZBUFFER) || (oml & 0x4)) && !noDepth();
    const bool depthWrite = (oml & 0x20) != 0;
    const bool depthCompare = (oml & 0x10) != 0;
    const bool depthPrim = (oml & 0x4) != 0;
    const u32 depthKey = (depthTest ? 1u : 0u) | (depthWrite ? 2u : 0u) | (depthCompare ? 4u : 0u) |
                         (depthPrim ? 8u : 0u) | (((oml >> 10) & 3) << 4) |
                         (static_cast<u32>(static_cast<u16>(g_rdp.depth_bias)) << 8);
    if (!rendering_state.depth_mode_valid || depthKey != rendering_state.depth_mode) {
        gfx_flush();
        gfx_rapi->set_depth_mode(depthTest, depthWrite, depthCompare, depthPrim,
                                 static_cast<u16>(oml & 0xC00), g_rdp.depth_bias);
        rendering_state.depth_mode = depthKey;
        rendering_state.depth_mode_valid = true;
    }
    // 4. Viewport and scissor.
    if (g_rdp.viewport_or_scissor_changed) {
        if (!sameArea(g_rdp.viewport, rendering_state.viewport)) {
            gfx_flush();
            gfx_rapi->set_viewport(g_rdp.viewport.x, g_rdp.viewport.y, static_cast<int>(g_rdp.viewport.width),
                                   static_cast<int>(g_rdp.viewport.height));
            rendering_state.viewport = g_rdp.viewport;
            s_drawn.viewport = g_rdp.viewport;
            s_drawn.viewportSent = true;
        }
        const XYWidthHeight sc = gfx_apply_scissor();
        if (gfx_qol_grate()) {
            gfx_qol_note_clip(sc, gfx_raw_scissor());
        }
        if (!sameArea(sc, rendering_state.scissor)) {
            gfx_flush();
            gfx_rapi->set_scissor(sc.x, sc.y, static_cast<int>(sc.width), static_cast<int>(sc.height));
            rendering_state.scissor = sc;
            s_drawn.scissorSent = true;
        }
        weighDrawnArea();
        g_rdp.viewport_or_scissor_changed = false;
    }
    // 5-7. Combiner, texture units, program and blending: derived once and reused while
    // nothing they read has changed.
    const DerivedState& st = derivedState(oml, omh, depthTest, depthWrite);
    ColorCombiner* comb = st.comb;
    const bool useAlpha = st.useAlpha, modulate = st.modulate, memBlend = st.memBlend;
    const u32 cycle = (omh >> 20) & 3;
    const UnitSetup* units = st.units;
    const u32 clampBits = st.clampBits;
    const u8 numInputs = st.numInputs;
    const bool* usedTextures = st.usedTextures;
    const GfxClipParameters clip = gfx_rapi->get_clip_parameters();

    // 8. Near clipping.
    LoadedVertex clipped[4];
    const LoadedVertex* poly[4] = {v1, v2, v3, nullptr};
    int count = 3;
    bool clippedNear = false;
    if (nearClipOn() && !is_rect && !(g_rsp.extra_geometry_mode & 0x100)) {
        float d[3];
        int inFront = 0;
        for (int i = 0; i < 3; i++) {
            d[i] = vs[i]->w - 0.01f;
            inFront += d[i] > 0.0f ? 1 : 0;
        }
        if (inFront == 0) {
            return;
        }
        if (inFront < 3) {
            count = 0;
            for (int i = 0; i < 3; i++) {
                const int j = (i + 1) % 3;
                if (d[i] > 0.0f) {
                    clipped[count++] = *vs[i];
                }
                if ((d[i] > 0.0f) != (d[j] > 0.0f)) {
                    clipped[count++] = clipPoint(*vs[i], *vs[j], d[i] / (d[i] - d[j]));
                }
            }
            for (int i = 0; i < count; i++) {
                poly[i] = &clipped[i];
            }
            clippedNear = true;
        }
    }
    const size_t added = count == 4 ? 2 : 1;
    // Its fill, clipped to the view, the scissor's part at most (a corner behind the eye: that).
    {
        float px[4], py[4];
        bool front = true;
        for (int i = 0; i < count; i++) {
            front = front && poly[i]->w > 0.0f;
            px[i] = poly[i]->x / poly[i]->w;
            py[i] = poly[i]->y / poly[i]->w;
        }
        gfx_charge_fill(
            fillPixels(front ? std::min(s_fill.cap, 8.0f * clippedShare(px, py, count)) : s_fill.cap));
    }
    if (dbg) {
        const GfxDiagTri dt = {useAlpha,
                               modulate,
                               (oml & 0x3300000) == 0x3100000,
                               cycle == GFX_CYCLE_2CYC,
                               (usedTextures[0] ? 1 : 0) | (usedTextures[1] ? 2 : 0),
                               (comb->used_textures[0] ? 1 : 0) | (comb->used_textures[1] ? 2 : 0)};
        gfx_diag_note_emit(v1, v2, v3, dt);
    }

    // Floats per vertex of this program's layout.
    const bool optFog = (comb->shader_id1 & SHADER_OPT_FOG) != 0;
    const bool optGray = (comb->shader_id1 & SHADER_OPT_GRAYSCALE) != 0;
    const bool optAlpha = (comb->shader_id1 & SHADER_OPT_ALPHA) != 0;
    size_t perVertex = 4 + (optFog ? 4 : 0) + (optGray ? 4 : 0) + numInputs * (optAlpha ? 4u : 3u);
    for (int t = 0; t < 2; t++) {
        if (usedTextures[t]) {
            perVertex += 2 + (units[t].clampS ? 1 : 0) + (units[t].clampT ? 1 : 0);
        }
    }
    // 9-10. Room in the batch; translucent room geometry is sorted at the flush.
    const bool sorts = s_qol_room_xlu_depth > 0 && !is_rect && memBlend && !depthWrite && depthCompare;
    const u64 sid0 = comb->shader_id0;
    const u32 sid1 = comb->shader_id1 | clampBits << 8;
    makeRoom(added, perVertex, sorts, sid0, sid1);

    // 11. Emission.
    EmitSetup e;
    e.units = units;
    e.usedTextures = usedTextures;
    e.comb = comb;
    e.numInputs = numInputs;
    e.invertY = clip.invert_y;
    e.z01 = clip.z_is_from_0_to_1;
    e.isRect = is_rect;
    e.persp = (omh & (1u << 19)) != 0;
    e.optFog = optFog;
    e.optGray = optGray;
    e.optAlpha = optAlpha;
    e.fogColour[0] = unit(g_rdp.fog_color.r);
    e.fogColour[1] = unit(g_rdp.fog_color.g);
    e.fogColour[2] = unit(g_rdp.fog_color.b);
    finishEmitSetup(e);
    // Corners of an unclipped list triangle come from their slots, emitted once a run.
    if (inRun && !clippedNear &&
        (!s_slotClipKnown || s_slotClip.invert_y != clip.invert_y ||
         s_slotClip.z_is_from_0_to_1 != clip.z_is_from_0_to_1)) {
        if (s_slotClipKnown) {
            newSlotEpoch();
        }
        s_slotClip = clip;
        s_slotClipKnown = true;
    }
    const u8 slots[3] = {vtx1_idx, vtx2_idx, vtx3_idx};
    emitCorners(poly, inRun && !clippedNear ? slots : nullptr, added, e);
    closeTriangles(added);
    // The run's next triangles find all of this again: derived state kept, depth, viewport
    // and scissor sent.
    if (inRun && !dbg && s_triStateKept && s_slotClipKnown) {
        const bool noReject = (g_rsp.extra_geometry_mode & 0x100) != 0;
        const u32 cull = g_rsp.geometry_mode & (GFX_GEO_CULL_FRONT | GFX_GEO_CULL_BACK);
        s_run = {e,
                 perVertex,
                 batchTris(perVertex),
                 sorts,
                 sid0,
                 sid1,
                 nearClipOn() && !noReject,
                 noReject,
                 noCull() ? 0u : cull,
                 s_qol_room_xlu_depth};
        s_runSetUp = true;
    }
}

} // namespace
