// Matrix stack, vertex transform, lighting, texture-coordinate generation and fog.
#include "gfx/matrix.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/obj_instances.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/lifecycle.h"
#include "gfx/triangles.h"
#include "gfx/state.h"
#include "weak_refs.h"
#include "video/video.h"

namespace {

int s_sky_state = 0;
float s_sky_C[3][3] = {};
float s_sky_sx = 1.0f, s_sky_sy = 1.0f;
int s_nocull = -1;
int s_d75v = -1; // 1 with a frame range
int s_d75vFirst = 0, s_d75vLast = -1;

// Vertex trace (QF_D75V="first-last"): one line per vertex command in those frames.
void traceVertices(size_t n, size_t dest, u64 addr, const Vtx& first) {
    if (s_d75v < 0) {
        const char* e = getenv("QF_D75V");
        s_d75v = (e != nullptr && std::sscanf(e, "%d-%d", &s_d75vFirst, &s_d75vLast) == 2) ? 1 : 0;
    }
    if (s_d75v != 1) {
        return;
    }
    const u32 frame = videoGetFrameCount();
    if (static_cast<s64>(frame) < s_d75vFirst || static_cast<s64>(frame) > s_d75vLast) {
        return;
    }
    float lo[4], hi[4];
    for (size_t i = 0; i < n; i++) {
        const LoadedVertex& v = g_rsp.loaded_vertices[dest + i];
        const float c[4] = {v.x, v.y, v.z, v.w};
        for (int k = 0; k < 4; k++) {
            lo[k] = i == 0 || c[k] < lo[k] ? c[k] : lo[k];
            hi[k] = i == 0 || c[k] > hi[k] ? c[k] : hi[k];
        }
    }
    sysLogPrintf(
        LOG_NOTE,
        "D75V: f=%u vtx=%p n=%zu di=%zu raw0=(%d,%d,%d) x[%.0f,%.0f] y[%.0f,%.0f] z[%.0f,%.0f] w[%.0f,%.0f] "
        "MPt=(%.1f,%.1f,%.1f)",
        frame, reinterpret_cast<void*>(static_cast<uintptr_t>(addr)), n, dest, first.ob[0], first.ob[1],
        first.ob[2], lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], lo[3], hi[3], g_rsp.MP_matrix[3][0],
        g_rsp.MP_matrix[3][1], g_rsp.MP_matrix[3][2]);
}

bool noCull() {
    if (s_nocull < 0) {
        const char* e = getenv("QF_NOCULL");
        s_nocull = (e != nullptr && e[0] == '1') ? 1 : 0;
    }
    return s_nocull == 1;
}

const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

float (*top())[4] {
    const int i = g_rsp.modelview_matrix_stack_size > 0 ? g_rsp.modelview_matrix_stack_size - 1 : 0;
    return g_rsp.modelview_matrix_stack[i];
}

void updateMP() {
    gfx_matrix_mul(g_rsp.MP_matrix, top(), g_rsp.P_matrix);
}

u8 clipFlags(float x, float y, float z, float w, bool zflag) {
    u8 r = 0;
    if (x < -w) {
        r |= 1;
    }
    if (x > w) {
        r |= 2;
    }
    if (y < -w) {
        r |= 4;
    }
    if (y > w) {
        r |= 8;
    }
    if (zflag && z > w) {
        r |= 32;
    }
    return r;
}

float dot3(const float a[3], const s8 n[3]) {
    return a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
}

// Inside this file without the exported entry points' calls (those stay for other files).
inline float adjustX(float x, float w) {
    return (x + g_rsp.aspect_ofs * w) * g_rsp.aspect_scale / gfx_current_dimensions.aspect_ratio;
}

inline void vertexFog(float z, float w, bool clamp_zw, u8* fog, float* fog_n) {
    if (g_rsp.geometry_mode & GFX_GEO_FOG) {
        const float W = std::fabs(w) < 0.001f ? 0.001f : w;
        float value;
        if (g_rsp.fog_linear) {
            value = W * g_rsp.fog_mul + g_rsp.fog_offset;
            *fog_n = value;
        } else {
            float inv = 1.0f / W;
            if (inv < 0.0f && !gfx_fog_vertex) {
                inv = 32767.0f;
            }
            float zw = inv * z;
            if (clamp_zw && zw < -1.0f) {
                zw = -1.0f;
            }
            value = zw * g_rsp.fog_mul + g_rsp.fog_offset;
        }
        // Written so that a value that is not a number (from a broken matrix) gives 0.
        const float c = value > 0.0f ? (value < 255.0f ? value : 255.0f) : 0.0f;
        *fog = static_cast<u8>(c);
        if (!g_rsp.fog_linear) {
            *fog_n = gfx_fog_vertex ? static_cast<float>(*fog) : z * g_rsp.fog_mul + w * g_rsp.fog_offset;
        }
    } else {
        *fog = g_rdp.fog_color.a;
        *fog_n = gfx_fog_vertex ? static_cast<float>(*fog) : *fog * w;
    }
}

} // namespace

void gfx_matrix_mul(float res[4][4], const float a[4][4], const float b[4][4]) {
    float tmp[4][4];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            tmp[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
        }
    }
    std::memcpy(res, tmp, sizeof(tmp));
}

void gfx_mtx_to_float(const Mtx* m, float out[4][4]) {
    // Element 2k is the high halves of integer word k and fraction word k, element 2k + 1 the low
    // halves; four elements a lane each, converted as one int each and scaled by 2^-16 (exact).
    const auto* w = reinterpret_cast<const __m128i*>(m);
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFF0000u)), low = _mm_set1_epi32(0xFFFF);
    const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
    for (int h = 0; h < 2; h++) {
        const __m128i iw = _mm_loadu_si128(w + h), fw = _mm_loadu_si128(w + 2 + h);
        const __m128i even = _mm_or_si128(_mm_and_si128(iw, high), _mm_srli_epi32(fw, 16));
        const __m128i odd = _mm_or_si128(_mm_slli_epi32(iw, 16), _mm_and_si128(fw, low));
        _mm_storeu_ps(out[2 * h], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi32(even, odd)), scale));
        _mm_storeu_ps(out[2 * h + 1], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi32(even, odd)), scale));
    }
}

void gfx_sp_matrix(u8 parameters, u64 addr) {
    float m[4][4];
    const void* p = gfx_mem(addr, sizeof(Mtx));
    if (p == nullptr) {
        std::memcpy(m, kIdentity, sizeof(m));
    } else if (parameters & GFX_MTX_FLOAT) {
        std::memcpy(m, p, sizeof(m));
    } else {
        Mtx mtx;
        std::memcpy(&mtx, p, sizeof(mtx));
        gfx_mtx_to_float(&mtx, m);
    }
    if (s_interp_mode != 0) {
        float expected[4][4], fixed[4][4];
        const bool projLoad = (parameters & GFX_MTX_PROJECTION) && (parameters & GFX_MTX_LOAD);
        if (projLoad && gfx_pcam_get(expected, fixed) && std::memcmp(m, expected, sizeof(m)) == 0) {
            std::memcpy(m, fixed, sizeof(m)); // props follow the blended room camera
        } else {
            gfx_interp_matrix(m, (parameters & GFX_MTX_PROJECTION) != 0, (parameters & GFX_MTX_LOAD) != 0);
        }
        if (p != nullptr && !(parameters & GFX_MTX_PROJECTION) && (parameters & GFX_MTX_LOAD)) {
            gfx_interp_obj_matrix(addr, m); // a model's joint: blended with its whole group
        }
    }
    if (parameters & GFX_MTX_PROJECTION) {
        if (s_interp_sc_hidden) {
            g_rdp.viewport_or_scissor_changed = true; // a new camera may reach the hidden room
        }
        if (parameters & GFX_MTX_LOAD) {
            std::memcpy(g_rsp.P_matrix, m, sizeof(m));
        } else {
            gfx_matrix_mul(g_rsp.P_matrix, m, g_rsp.P_matrix);
        }
    } else {
        // Every entry popped: the next model-view command works on entry 0 again.
        if (g_rsp.modelview_matrix_stack_size == 0) {
            g_rsp.modelview_matrix_stack_size = 1;
        }
        if ((parameters & GFX_MTX_PUSH) && g_rsp.modelview_matrix_stack_size < GFX_MATRIX_STACK) {
            const int n = g_rsp.modelview_matrix_stack_size++;
            std::memcpy(g_rsp.modelview_matrix_stack[n], g_rsp.modelview_matrix_stack[n - 1], sizeof(m));
        }
        if (parameters & GFX_MTX_LOAD) {
            std::memcpy(top(), m, sizeof(m));
        } else {
            gfx_matrix_mul(top(), m, top());
        }
        g_rsp.lights_changed = true;
    }
    updateMP();
}

void gfx_sp_pop_matrix(void) {
    if (g_rsp.modelview_matrix_stack_size > 0) {
        g_rsp.modelview_matrix_stack_size--;
        if (g_rsp.modelview_matrix_stack_size > 0) {
            updateMP();
        }
    }
}

void calculate_normal_dir(const Light_t* light, float coeffs[3]) {
    const float d[3] = {light->dir[0] / 127.0f, light->dir[1] / 127.0f, light->dir[2] / 127.0f};
    const float(*mv)[4] = top();
    float c[3];
    for (int i = 0; i < 3; i++) {
        c[i] = mv[i][0] * d[0] + mv[i][1] * d[1] + mv[i][2] * d[2];
    }
    const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int i = 0; i < 3; i++) {
        coeffs[i] = len > 0.0f ? c[i] / len : 0.0f;
    }
}

float gfx_adjust_x_for_aspect_ratio(float x, float w) {
    return adjustX(x, w);
}

void gfx_update_aspect_mode(void) {
    const float ar = gfx_current_dimensions.aspect_ratio;
    const float na = gfx_current_native_aspect;
    const u32 mode = g_rsp.aspect_mode;
    if (mode == 0) {
        g_rsp.aspect_ofs = 0.0f;
        g_rsp.aspect_scale = ar;
        return;
    }
    g_rsp.aspect_scale = na;
    switch (mode & 0x30) {
    case 0x10:
        g_rsp.aspect_ofs = 1.0f - ar / na;
        break;
    case 0x20:
        g_rsp.aspect_ofs = ar / na - 1.0f;
        break;
    default:
        g_rsp.aspect_ofs = 0.0f;
        break;
    }
    if ((mode & 0x40) && ar > 16.0f / 9.0f) {
        g_rsp.aspect_ofs = g_rsp.aspect_ofs * (16.0f / 9.0f) / ar;
    }
}

void gfx_vertex_fog(float z, float w, bool clamp_zw, u8* fog, float* fog_n) {
    vertexFog(z, w, clamp_zw, fog, fog_n);
}

void gfx_sp_vertex(size_t n, size_t dest, u64 addr) {
    if (dest + n > 128 || n == 0) {
        return;
    }
    const auto* src = static_cast<const u8*>(gfx_mem(addr, n * sizeof(Vtx)));
    if (src == nullptr) {
        return;
    }
    gfx_tri_slots_touch(); // the slots change under the triangles' cached corners
    const bool lighting = (g_rsp.geometry_mode & GFX_GEO_LIGHTING) != 0;
    int nl = g_rsp.current_num_lights;
    nl = nl < 1 ? 1 : (nl > 5 ? 5 : nl); // the five entries hold at most four directional lights
    if (lighting && g_rsp.lights_changed) {
        for (int i = 0; i < nl - 1; i++) {
            calculate_normal_dir(&g_rsp.current_lights[i], g_rsp.current_lights_coeffs[i]);
        }
        if (g_rsp.lookat_enabled) {
            calculate_normal_dir(&g_rsp.lookat[0], g_rsp.current_lookat_coeffs[0]);
            calculate_normal_dir(&g_rsp.lookat[1], g_rsp.current_lookat_coeffs[1]);
        }
        g_rsp.lights_changed = false;
    }
    // What the loop reads, in locals: the slots it writes share a record with all of it, so read
    // through the record every product would be read again after every store.
    float mp[4][4];
    std::memcpy(mp, g_rsp.MP_matrix, sizeof mp);
    const bool zflag = !noCull();
    const bool toTarget = fbActive;
    const float aspectOfs = g_rsp.aspect_ofs, aspectScale = g_rsp.aspect_scale;
    const float aspectRatio = gfx_current_dimensions.aspect_ratio;
    const s32 S = g_rsp.texture_scaling_factor.s, T = g_rsp.texture_scaling_factor.t;
    const u32 geometry = g_rsp.geometry_mode;
    const bool texgen = (geometry & GFX_GEO_TEXGEN) != 0,
               texgenLinear = (geometry & GFX_GEO_TEXGEN_LINEAR) != 0;
    const bool fogOn = (geometry & GFX_GEO_FOG) != 0, fogLinear = g_rsp.fog_linear;
    const float fogMul = g_rsp.fog_mul, fogOffset = g_rsp.fog_offset;
    const bool fogVertex = gfx_fog_vertex != 0;
    const u8 fogAlpha = g_rdp.fog_color.a;
    const float fogAlphaF = fogAlpha; // exact
    const int directional = nl - 1;
    float coeffs[4][3];
    u8 colours[4][3];
    for (int l = 0; l < directional; l++) {
        for (int c = 0; c < 3; c++) {
            coeffs[l][c] = g_rsp.current_lights_coeffs[l][c];
            colours[l][c] = g_rsp.current_lights[l].col[c];
        }
    }
    const u8* ambient = g_rsp.current_lights[nl - 1].col;
    const __m128i ambLanes = _mm_setr_epi32(ambient[0], ambient[1], ambient[2], 0);
    __m128 colourLanes[4];
    for (int l = 0; l < directional; l++) {
        colourLanes[l] = _mm_setr_ps(colours[l][0], colours[l][1], colours[l][2], 0.0f);
    }
    const bool lookat = g_rsp.lookat_enabled;
    float lookatCoeffs[2][3];
    std::memcpy(lookatCoeffs, g_rsp.current_lookat_coeffs, sizeof lookatCoeffs);
    LoadedVertex* slots = &g_rsp.loaded_vertices[dest];
    static_assert(offsetof(LoadedVertex, y) == 4 && offsetof(LoadedVertex, z) == 8 &&
                  offsetof(LoadedVertex, w) == 12);
    // The four products of a row side by side: each lane adds in the order of the scalar sum
    // (x then y then z then the translation), so every lane rounds as it does.
    const __m128 row0 = _mm_loadu_ps(mp[0]), row1 = _mm_loadu_ps(mp[1]), row2 = _mm_loadu_ps(mp[2]),
                 row3 = _mm_loadu_ps(mp[3]);
    const __m128 negEven =
        _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u), 0, static_cast<int>(0x80000000u)));
    for (size_t i = 0; i < n; i++) {
        Vtx v;
        std::memcpy(&v, src + i * sizeof(Vtx), sizeof(v));
        LoadedVertex& d = slots[i];
        const float ox = v.ob[0], oy = v.ob[1], oz = v.ob[2];
        const __m128 p = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ox), row0), _mm_mul_ps(_mm_set1_ps(oy), row1)),
                       _mm_mul_ps(_mm_set1_ps(oz), row2)),
            row3);
        const float x = _mm_cvtss_f32(p);
        const float z = _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
        const __m128 wv = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3));
        const float w = _mm_cvtss_f32(wv);
        const float ax = toTarget ? x : (x + aspectOfs * w) * aspectScale / aspectRatio;
        const __m128 pa = _mm_move_ss(p, _mm_set_ss(ax));
        _mm_storeu_ps(&d.x, pa);
        // The side flags: (x, x, y, y) against (-w, w, -w, w), below in the even lanes and above
        // in the odd ones, in the bits' order.
        const __m128 xxyy = _mm_unpacklo_ps(pa, pa), bounds = _mm_xor_ps(wv, negEven);
        const int sides = (_mm_movemask_ps(_mm_cmplt_ps(xxyy, bounds)) & 5) |
                          (_mm_movemask_ps(_mm_cmpgt_ps(xxyy, bounds)) & 10);
        d.u = static_cast<s16>((v.tc[0] * S) >> 16);
        d.v = static_cast<s16>((v.tc[1] * T) >> 16);
        if (!lighting) {
            static_assert(sizeof(RGBA) == 4);
            std::memcpy(&d.color, v.cn, sizeof(RGBA)); // the colour's bytes in their order
        } else {
            // The three channels side by side: each lane converts, multiplies, adds and truncates
            // as the channel's own int + float sum does.
            __m128i rgb = ambLanes;
            for (int l = 0; l < directional; l++) {
                const float in = dot3(coeffs[l], v.normal.n) / 127.0f;
                if (in > 0.0f) {
                    rgb = _mm_cvttps_epi32(
                        _mm_add_ps(_mm_cvtepi32_ps(rgb), _mm_mul_ps(_mm_set1_ps(in), colourLanes[l])));
                }
            }
            // At most 255 (the sums are never below 0): both packs saturate there.
            const __m128i words = _mm_packs_epi32(rgb, rgb);
            const u32 lit = static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
            d.color = {static_cast<u8>(lit), static_cast<u8>(lit >> 8), static_cast<u8>(lit >> 16), v.cn[3]};
            if (texgen) {
                float dx, dy;
                if (lookat) {
                    dx = dot3(lookatCoeffs[0], v.normal.n) / 127.0f;
                    dy = dot3(lookatCoeffs[1], v.normal.n) / 127.0f;
                } else {
                    const float nn[3] = {v.normal.n[0] / 127.0f, v.normal.n[1] / 127.0f,
                                         v.normal.n[2] / 127.0f};
                    const float(*mv)[4] = top();
                    float t[3];
                    for (int r = 0; r < 3; r++) {
                        t[r] = mv[r][0] * nn[0] + mv[r][1] * nn[1] + mv[r][2] * nn[2];
                    }
                    const float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                    dx = len > 0.0f ? t[0] / len : 0.0f;
                    dy = len > 0.0f ? t[1] / len : 0.0f;
                }
                dx = dx >= -1.0f ? (dx > 1.0f ? 1.0f : dx) : -1.0f; // NaN: -1
                dy = dy >= -1.0f ? (dy > 1.0f ? 1.0f : dy) : -1.0f;
                float gx, gy;
                if (texgenLinear) {
                    gx = std::acos(-dx) / 4.0f;
                    gy = std::acos(-dy) / 4.0f;
                } else {
                    gx = (dx + 1.0f) / 4.0f;
                    gy = (dy + 1.0f) / 4.0f;
                }
                d.u = static_cast<s16>(static_cast<s32>(S * gx));
                d.v = static_cast<s16>(static_cast<s32>(T * gy));
            }
        }
        d.clip_rej = static_cast<u8>(sides | (zflag && z > w ? 32 : 0));
        // The fog of vertexFog, with its inputs read once for the load.
        if (fogOn) {
            const float W = std::fabs(w) < 0.001f ? 0.001f : w;
            float value;
            if (fogLinear) {
                value = W * fogMul + fogOffset;
                d.fog_n = value;
            } else {
                float inv = 1.0f / W;
                if (inv < 0.0f && !fogVertex) {
                    inv = 32767.0f;
                }
                const float zw = inv * z;
                value = zw * fogMul + fogOffset;
            }
            const float c = value > 0.0f ? (value < 255.0f ? value : 255.0f) : 0.0f;
            d.fog = static_cast<u8>(c);
            if (!fogLinear) {
                d.fog_n = fogVertex ? static_cast<float>(d.fog) : z * fogMul + w * fogOffset;
            }
        } else {
            d.fog = fogAlpha;
            d.fog_n = fogVertex ? fogAlphaF : fogAlphaF * w;
        }
    }
    gfx_tri_slots_loaded(dest, n);
    Vtx first;
    std::memcpy(&first, src, sizeof(first));
    traceVertices(n, dest, addr, first);
}

void gfx_sky_prepare(void) {
    s_sky_state = -1;
    static const bool off = std::getenv("QF_INTERPPROPCAM_OFF") != nullptr;
    if (s_interp_mode != 2 || (s_interp_alpha >= 0.9999f && s_interp_alpha <= 1.0001f) || off) {
        return;
    }
    s32 pw[16], rw[16];
    if (!interpPortalCamMatrices(pw, rw)) {
        return;
    }
    float P[4][4], R[4][4];
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(pw), P);
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(rw), R);
    const std::vector<InterpMtx>* prevs = gfx_interp_prev_list(kInterpProjKey);
    if (prevs == nullptr) {
        return;
    }
    const InterpMtx* pick = nullptr;
    float bestD = 0.0f;
    for (const InterpMtx& m : *prevs) {
        const float d = gfx_interp_dist(m.m, R);
        if (pick == nullptr || d < bestD) {
            pick = &m;
            bestD = d;
        }
    }
    float Pinv[4][4], Rinv[4][4];
    if (!gfx_mat4_inverse(P, Pinv) || !gfx_mat4_inverse(R, Rinv) || std::fabs(P[0][0]) < 1e-6f ||
        std::fabs(P[1][1]) < 1e-6f || !gfx_interp_plausible(pick->m, R, true)) {
        return;
    }
    float Rb[4][4];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            Rb[i][j] = pick->m[i][j] + (R[i][j] - pick->m[i][j]) * s_interp_alpha;
        }
    }
    float C[4][4];
    gfx_matrix_mul(C, P, Rinv);
    gfx_matrix_mul(C, C, Rb);
    gfx_matrix_mul(C, C, Pinv);
    constexpr int kAt[3] = {0, 1, 3};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            s_sky_C[i][j] = C[kAt[i]][kAt[j]];
        }
    }
    s_sky_sx = P[0][0];
    s_sky_sy = P[1][1];
    s_sky_state = 1;
    gfx_interp_note_sky();
}

void gfx_sky_set_state(int state) {
    s_sky_state = state;
}

void gfx_sp_vertex_float(size_t n, size_t dest, u64 addr) {
    if (dest + n > 128 || n == 0) {
        return;
    }
    const auto* src = static_cast<const u8*>(gfx_mem(addr, n * sizeof(PortFloatVtx)));
    if (src == nullptr) {
        return;
    }
    gfx_tri_state_touch();
    for (size_t i = 0; i < n; i++) {
        PortFloatVtx v;
        std::memcpy(&v, src + i * sizeof(v), sizeof(v));
        if (s_sky_state == 0) {
            gfx_sky_prepare();
        }
        if (s_sky_state > 0 && v.w > 1e-6f) {
            // The sky follows the blended camera: back to view directions, turned, projected.
            const float X = v.x / s_sky_sx, Y = v.y / s_sky_sy, Z = -v.w;
            const float x2 = X * s_sky_C[0][0] + Y * s_sky_C[1][0] + Z * s_sky_C[2][0];
            const float y2 = X * s_sky_C[0][1] + Y * s_sky_C[1][1] + Z * s_sky_C[2][1];
            const float z2 = X * s_sky_C[0][2] + Y * s_sky_C[1][2] + Z * s_sky_C[2][2];
            if (z2 < -1e-6f) {
                v.x = x2 * s_sky_sx;
                v.y = y2 * s_sky_sy;
                v.w = -z2;
            }
        }
        LoadedVertex& d = g_rsp.loaded_vertices[dest + i];
        d.x = fbActive ? v.x : adjustX(v.x, v.w);
        d.y = v.y;
        d.z = v.z;
        d.w = v.w;
        d.u = static_cast<float>(g_rsp.texture_scaling_factor.s) * v.s / 65536.0f;
        d.v = static_cast<float>(g_rsp.texture_scaling_factor.t) * v.t / 65536.0f;
        d.color = {v.r, v.g, v.b, v.a};
        d.clip_rej = clipFlags(d.x, d.y, d.z, d.w, true);
        d.fog = g_rdp.fog_color.a;
        d.fog_n = gfx_fog_vertex ? static_cast<float>(d.fog) : d.fog * d.w;
    }
}
