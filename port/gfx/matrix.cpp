// Matrix stack, vertex transform, lighting, texture-coordinate generation and fog.
#include "gfx/matrix.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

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

// 0 means not prepared: the first float vertex that finds it calls gfx_sky_prepare, which leaves 1
// (the matrix and the two scales below are usable) or -1 (sky vertices pass unturned). That result
// stands until gfx_sky_set_state stores another value, so a pass with a new camera needs 0 here
// again.
int s_sky_state = 0;
float s_sky_C[3][3] = {};
// Horizontal and vertical scale of the projection, divided out of a sky vertex and multiplied back
// in after the turn. gfx_sky_prepare refuses sizes under 1e-6, so the division is defined whenever
// the state is 1.
float s_sky_sx = 1.0f, s_sky_sy = 1.0f;
// -1 until noCull reads the environment, then 0 or 1 for the rest of the run.
int s_nocull = -1;
int s_d75v = -1; // 1 with a frame range
// Both ends are included; the starting values 0 and -1 form an empty range.
int s_d75vFirst = 0, s_d75vLast = -1;

// Vertex trace (QF_D75V="first-last"): one line per vertex command in those frames.
void traceVertices(size_t n, size_t dest, u64 addr, const Vtx& first) {
    // The variable is parsed on the first call and the outcome kept, so later calls cost one
    // comparison. Both numbers must parse: "100" alone leaves the trace off, "100-120" covers 21
    // frames.
    if (s_d75v < 0) {
        const char* e = getenv("QF_D75V");
        s_d75v = (e != nullptr && std::sscanf(e, "%d-%d", &s_d75vFirst, &s_d75vLast) == 2) ? 1 : 0;
    }
    if (s_d75v != 1) {
        return;
    }
    const u32 frame = videoGetFrameCount();
    // Compared as signed 64-bit values, because against an unsigned frame count a negative bound
    // would turn into a huge one.
    if (static_cast<s64>(frame) < s_d75vFirst || static_cast<s64>(frame) > s_d75vLast) {
        return;
    }
    float lo[4], hi[4];
    for (size_t i = 0; i < n; i++) {
        // Reads finished slots, so the trace has to run after the batch is stored; x already
        // carries the aspect correction here.
        const LoadedVertex& v = g_rsp.loaded_vertices[dest + i];
        const float c[4] = {v.x, v.y, v.z, v.w};
        for (int k = 0; k < 4; k++) {
            // The first vertex seeds both bounds, so the arrays need no starting values.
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

// When this is true gfx_sp_vertex leaves out the z > w flag. The four side flags are still set,
// and float vertices are unaffected because they pass true for that test.
bool noCull() {
    if (s_nocull < 0) {
        const char* e = getenv("QF_NOCULL");
        s_nocull = (e != nullptr && e[0] == '1') ? 1 : 0;
    }
    return s_nocull == 1;
}

const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The current model-view entry sits at size - 1. An emptied stack falls back to entry 0 instead of
// indexing -1.
float (*top())[4] {
    const int i = g_rsp.modelview_matrix_stack_size > 0 ? g_rsp.modelview_matrix_stack_size - 1 : 0;
    return g_rsp.modelview_matrix_stack[i];
}

// Vertices are row vectors, so the model-view matrix comes first and the projection second.
// gfx_sp_vertex takes positions from this product alone, so a change to either matrix must end
// with this call or the next vertices use the old one.
void updateMP() {
    gfx_matrix_mul(g_rsp.MP_matrix, top(), g_rsp.P_matrix);
}

// Sets one bit for each tested plane the point lies outside: 1 and 2 for x, 4 and 8 for y, 32 for
// z beyond w; z below -w sets nothing. With w = 4, x = 5 and y = -6 give 2 | 4 = 6. A point
// exactly on a plane counts as inside. gfx_sp_vertex builds the same bits in lanes, so the two
// must change together.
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

// The normal stays in its signed byte units, where 127 stands for 1.0, so callers divide the
// result by 127.
float dot3(const float a[3], const s8 n[3]) {
    return a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
}

// Inside this file without the exported entry points' calls (those stay for other files).
inline float adjustX(float x, float w) {
    // The offset is multiplied by w because the division by w comes later: in screen terms it is a
    // constant shift. With offset 0, scale 4/3 and a 16/9 output, x = 1 becomes 0.75, which keeps
    // a 4:3 picture's proportions. gfx_sp_vertex repeats this formula in lanes.
    return (x + g_rsp.aspect_ofs * w) * g_rsp.aspect_scale / gfx_current_dimensions.aspect_ratio;
}

// Fog for a single position. gfx_sp_vertex runs the same steps in lanes without the z/w clamp, and
// the two have to agree, or a vertex made by clipping would be fogged differently from the loaded
// ones beside it.
inline void vertexFog(float z, float w, bool clamp_zw, u8* fog, float* fog_n) {
    if (g_rsp.geometry_mode & GFX_GEO_FOG) {
        // Keeps the reciprocal below finite. A small negative w also becomes +0.001, so the sign
        // is lost within that band.
        const float W = std::fabs(w) < 0.001f ? 0.001f : w;
        float value;
        if (g_rsp.fog_linear) {
            value = W * g_rsp.fog_mul + g_rsp.fog_offset;
            *fog_n = value;
        } else {
            float inv = 1.0f / W;
            // A negative reciprocal means the point is behind the eye. Per-pixel fog replaces it
            // with a large positive number, so the sign of z alone decides which end of the fog
            // range the byte lands on.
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
        // The per-pixel value is the fog formula multiplied through by w: (z/w * mul + offset) * w
        // = z * mul + w * offset. It therefore stays linear in clip space and needs no division
        // here. Vertex fog repeats the clamped byte instead.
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
    // A row of the product four columns at once, each lane summing its four products in order.
    const __m128 b0 = _mm_loadu_ps(b[0]), b1 = _mm_loadu_ps(b[1]), b2 = _mm_loadu_ps(b[2]),
                 b3 = _mm_loadu_ps(b[3]);
    // The whole product is held here before the first store, and b was loaded up front. That is
    // what lets res be the same array as a or b, as updates of the projection and model-view
    // matrices rely on.
    __m128 rows[4];
    for (int i = 0; i < 4; i++) {
        rows[i] = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[i][0]), b0), _mm_mul_ps(_mm_set1_ps(a[i][1]), b1)),
                       _mm_mul_ps(_mm_set1_ps(a[i][2]), b2)),
            _mm_mul_ps(_mm_set1_ps(a[i][3]), b3));
    }
    for (int i = 0; i < 4; i++) {
        _mm_storeu_ps(res[i], rows[i]);
    }
}

void gfx_mtx_to_float(const Mtx* m, float out[4][4]) {
    // Element 2k is the high halves of integer word k and fraction word k, element 2k + 1 the low
    // halves; four elements a lane each, converted as one int each and scaled by 2^-16 (exact).
    const auto* w = reinterpret_cast<const __m128i*>(m);
    // These masks split each 32-bit word into its two 16-bit elements. An element of 1.5 has
    // integer half 1 and fraction half 0x8000; joined they make 0x00018000 = 98304, and 98304 /
    // 65536 = 1.5. Negative values work because the integer half supplies the sign bit.
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFF0000u)), low = _mm_set1_epi32(0xFFFF);
    const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
    // Each turn handles eight elements: the integer words are in the first 32 bytes and the
    // fraction words in the next 32. Interleaving even and odd elements restores their order, so h
    // = 0 fills rows 0 and 1, and h = 1 fills rows 2 and 3.
    for (int h = 0; h < 2; h++) {
        const __m128i iw = _mm_loadu_si128(w + h), fw = _mm_loadu_si128(w + 2 + h);
        const __m128i even = _mm_or_si128(_mm_and_si128(iw, high), _mm_srli_epi32(fw, 16));
        const __m128i odd = _mm_or_si128(_mm_slli_epi32(iw, 16), _mm_and_si128(fw, low));
        _mm_storeu_ps(out[2 * h], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi32(even, odd)), scale));
        _mm_storeu_ps(out[2 * h + 1], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi32(even, odd)), scale));
    }
}

// Reads the matrix into a local, lets interpolation replace it, then loads or multiplies it into
// the projection or the top model-view entry. Interpolation has to come before the multiply, since
// it works on the matrix as the command supplied it and not on the accumulated product.
void gfx_sp_matrix(u8 parameters, u64 addr) {
    float m[4][4];
    const void* p = gfx_mem(addr, sizeof(Mtx));
    if (p == nullptr) {
        std::memcpy(m, kIdentity, sizeof(m));
    } else if (parameters & GFX_MTX_FLOAT) {
        std::memcpy(m, p, sizeof(m));
    } else {
        // Copied to a local first, so the source address needs no particular alignment.
        Mtx mtx;
        std::memcpy(&mtx, p, sizeof(mtx));
        gfx_mtx_to_float(&mtx, m);
    }
    if (s_interp_mode != 0) {
        float expected[4][4], fixed[4][4];
        const bool projLoad = (parameters & GFX_MTX_PROJECTION) && (parameters & GFX_MTX_LOAD);
        // The match must be bit for bit, so just the projection that gfx_pcam_get expects is
        // swapped for its replacement; other matrices go through the general blend.
        if (projLoad && gfx_pcam_get(expected, fixed) && std::memcmp(m, expected, sizeof(m)) == 0) {
            std::memcpy(m, fixed, sizeof(m)); // props follow the blended room camera
        } else {
            gfx_interp_matrix(m, (parameters & GFX_MTX_PROJECTION) != 0, (parameters & GFX_MTX_LOAD) != 0);
        }
        // Runs after the general blend so that its result has the last word. It is keyed by
        // address, which is why an unreadable matrix is left out.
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
            // The new matrix goes on the left, so it acts on a vertex before what was already
            // accumulated. The model-view branch multiplies in the same order.
            gfx_matrix_mul(g_rsp.P_matrix, m, g_rsp.P_matrix);
        }
    } else {
        // Every entry popped: the next model-view command works on entry 0 again.
        if (g_rsp.modelview_matrix_stack_size == 0) {
            g_rsp.modelview_matrix_stack_size = 1;
        }
        // A push copies the current entry upwards and the load or multiply then works on the copy,
        // leaving the old entry for a later pop. With the stack full nothing is pushed and the
        // command changes the top entry in place.
        if ((parameters & GFX_MTX_PUSH) && g_rsp.modelview_matrix_stack_size < GFX_MATRIX_STACK) {
            const int n = g_rsp.modelview_matrix_stack_size++;
            std::memcpy(g_rsp.modelview_matrix_stack[n], g_rsp.modelview_matrix_stack[n - 1], sizeof(m));
        }
        if (parameters & GFX_MTX_LOAD) {
            std::memcpy(top(), m, sizeof(m));
        } else {
            gfx_matrix_mul(top(), m, top());
        }
        // Light directions are stored in the space of the model-view matrix, so they have to be
        // rebuilt before the next lit batch.
        g_rsp.lights_changed = true;
    }
    updateMP();
}

// Going back to an earlier entry needs a new combined product. Popping the last entry leaves
// MP_matrix as it was, and a pop on an empty stack does nothing.
void gfx_sp_pop_matrix(void) {
    if (g_rsp.modelview_matrix_stack_size > 0) {
        g_rsp.modelview_matrix_stack_size--;
        if (g_rsp.modelview_matrix_stack_size > 0) {
            updateMP();
        }
    }
}

// Multiplies by the rows of the model-view matrix, which amounts to using its transpose. For a
// rotation that is the inverse, so the light is brought into model space once and the normals of a
// batch can be used untransformed.
void calculate_normal_dir(const Light_t* light, float coeffs[3]) {
    const float d[3] = {light->dir[0] / 127.0f, light->dir[1] / 127.0f, light->dir[2] / 127.0f};
    const float(*mv)[4] = top();
    float c[3];
    for (int i = 0; i < 3; i++) {
        c[i] = mv[i][0] * d[0] + mv[i][1] * d[1] + mv[i][2] * d[2];
    }
    const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int i = 0; i < 3; i++) {
        // Normalising removes a uniform scale in the model-view matrix. A zero direction gives
        // zeros rather than a division by zero, and such a light then adds nothing.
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
    // Mode 0 leaves x alone: with scale equal to the output aspect, the later division by that
    // aspect cancels it.
    if (mode == 0) {
        g_rsp.aspect_ofs = 0.0f;
        g_rsp.aspect_scale = ar;
        return;
    }
    g_rsp.aspect_scale = na;
    // 0x10 anchors the picture to the left edge, 0x20 to the right, and the rest centre it. For a
    // 4/3 picture on a 16/9 output, 0x10 gives an offset of 1 - 4/3 = -1/3, so x = -1 maps to (-1
    // - 1/3) * 0.75 = -1 and x = 1 maps to 0.5.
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
    // On outputs wider than 16:9 this bit shrinks the offset, which draws anchored items in from
    // the screen edge. Centred items have offset 0 and do not move.
    if ((mode & 0x40) && ar > 16.0f / 9.0f) {
        g_rsp.aspect_ofs = g_rsp.aspect_ofs * (16.0f / 9.0f) / ar;
    }
}

void gfx_vertex_fog(float z, float w, bool clamp_zw, u8* fog, float* fog_n) {
    vertexFog(z, w, clamp_zw, fog, fog_n);
}

// Transforms, flags, scales and fogs the vertices in groups of four, then goes over each group
// again one vertex at a time if lighting is on. A batch that would pass slot 127 is dropped whole,
// not cut short.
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
    // With lighting off the flag stays set, so matrix changes made meanwhile are still picked up
    // by the next lit batch.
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
    // The ambient colour is the entry after the directional ones. With nl = 3, entries 0 and 1 are
    // directional and entry 2 is ambient; with nl = 1 there is ambient light alone.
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
    // The loop stores sixteen bytes at x and sixteen at u, so these offsets must hold. Moving a
    // field would otherwise put values into the wrong members without a compile error.
    static_assert(offsetof(LoadedVertex, y) == 4 && offsetof(LoadedVertex, z) == 8 &&
                  offsetof(LoadedVertex, w) == 12 && offsetof(LoadedVertex, u) == 16 &&
                  offsetof(LoadedVertex, v) == 20 && offsetof(LoadedVertex, color) == 24 &&
                  offsetof(LoadedVertex, fog) == 28 && offsetof(LoadedVertex, clip_rej) == 29 &&
                  offsetof(LoadedVertex, fog_n) == 32);
    // Four vertices side by side, a lane each: every lane takes its vertex through the steps of
    // one vertex in their order (the products of a row x then y then z then the translation,
    // the aspect's sum, product and quotient, the fog's guard, quotient and clamp), so every
    // value rounds as it does alone.
    const auto all = [](float f) { return _mm_set1_ps(f); };
    const __m128 m00 = all(mp[0][0]), m01 = all(mp[0][1]), m02 = all(mp[0][2]), m03 = all(mp[0][3]);
    const __m128 m10 = all(mp[1][0]), m11 = all(mp[1][1]), m12 = all(mp[1][2]), m13 = all(mp[1][3]);
    const __m128 m20 = all(mp[2][0]), m21 = all(mp[2][1]), m22 = all(mp[2][2]), m23 = all(mp[2][3]);
    const __m128 m30 = all(mp[3][0]), m31 = all(mp[3][1]), m32 = all(mp[3][2]), m33 = all(mp[3][3]);
    const __m128 ofsV = all(aspectOfs), scaleV = all(aspectScale), ratioV = all(aspectRatio);
    const __m128 fogMulV = all(fogMul), fogOffsetV = all(fogOffset), fogAlphaV = all(fogAlphaF);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128 zero = _mm_setzero_ps();
    const auto pick = [](__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); // mask ? a : b
    };
    // The texture factors against each vertex's (s, t) pair, as 16-bit lanes; a factor from
    // 0x8000 up reads as negative there, which adding the coordinate back corrects.
    const __m128i factors = _mm_set1_epi32(static_cast<int>(static_cast<u32>(S) | static_cast<u32>(T) << 16));
    // Read as signed, a factor F of 0x8000 or more is F - 65536, which makes the high half of the
    // product too small by exactly the coordinate. For F = 0x8000 and a coordinate of 100 the
    // product gives -50, and adding 100 back gives the right 50.
    const __m128i factorCarry =
        _mm_set1_epi32(static_cast<int>((S >= 0x8000 ? 0xFFFFu : 0u) | (T >= 0x8000 ? 0xFFFF0000u : 0u)));
    const __m128i zbit = _mm_set1_epi32(zflag ? 32 : 0);
    Vtx tail[4] = {}; // the last few are read from a copy (lanes past the load hold zeros, not stored)
    for (size_t i = 0; i < n; i += 4) {
        const size_t lanes = n - i < 4 ? n - i : 4;
        const u8* at = src + i * sizeof(Vtx);
        // A group load reads 64 bytes, which would run past the end of the source when fewer than
        // four vertices remain.
        if (lanes < 4) {
            std::memcpy(tail, at, lanes * sizeof(Vtx));
            at = reinterpret_cast<const u8*>(tail);
        }
        const Vtx* vs = reinterpret_cast<const Vtx*>(at);
        // Words of the four vertices, transposed: (ob 0, ob 1), (ob 2, flag), (tc 0, tc 1), colour.
        __m128 w0 = _mm_loadu_ps(reinterpret_cast<const float*>(at));
        __m128 w1 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 16));
        __m128 w2 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 32));
        __m128 w3 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 48));
        _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
        const __m128i obXY = _mm_castps_si128(w0), obZ = _mm_castps_si128(w1), tc = _mm_castps_si128(w2);
        // Shifting up and then arithmetically down extends the sign of the low half: 0xFFFE
        // becomes -2. The high half needs the downward shift alone.
        const __m128 ox = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(obXY, 16), 16));
        const __m128 oy = _mm_cvtepi32_ps(_mm_srai_epi32(obXY, 16));
        const __m128 oz = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(obZ, 16), 16));
        const auto row = [&](__m128 a, __m128 b, __m128 c, __m128 t) {
            return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, a), _mm_mul_ps(oy, b)), _mm_mul_ps(oz, c)),
                              t);
        };
        const __m128 x = row(m00, m10, m20, m30), y = row(m01, m11, m21, m31);
        const __m128 z = row(m02, m12, m22, m32), w = row(m03, m13, m23, m33);
        // Drawing into a framebuffer target keeps x as transformed; the aspect correction applies
        // to the screen. The side flags below use the corrected x, so they match what is drawn.
        const __m128 ax =
            toTarget ? x : _mm_div_ps(_mm_mul_ps(_mm_add_ps(x, _mm_mul_ps(ofsV, w)), scaleV), ratioV);
        // The side flags: x, then y, against -w and w.
        const __m128 nw = _mm_xor_ps(w, sign);
        const __m128i sides = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(ax, nw)), _mm_set1_epi32(1)),
                         _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(ax, w)), _mm_set1_epi32(2))),
            _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(y, nw)), _mm_set1_epi32(4)),
                                      _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(y, w)), _mm_set1_epi32(8))),
                         _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(z, w)), zbit)));
        // (tc * factor) >> 16 of each coordinate: the high half of its product.
        const __m128i st = _mm_add_epi16(_mm_mulhi_epi16(tc, factors), _mm_and_si128(tc, factorCarry));
        const __m128 u = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(st, 16), 16));
        const __m128 v = _mm_cvtepi32_ps(_mm_srai_epi32(st, 16));
        __m128i fog;
        __m128 fogN;
        if (fogOn) {
            // Clearing the sign bit gives the absolute value of w, the same guard as in vertexFog.
            const __m128 W = pick(_mm_cmplt_ps(_mm_andnot_ps(sign, w), all(0.001f)), all(0.001f), w);
            __m128 value;
            if (fogLinear) {
                value = _mm_add_ps(_mm_mul_ps(W, fogMulV), fogOffsetV);
                fogN = value;
            } else {
                __m128 inv = _mm_div_ps(all(1.0f), W);
                if (!fogVertex) {
                    inv = pick(_mm_cmplt_ps(inv, zero), all(32767.0f), inv);
                }
                value = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(inv, z), fogMulV), fogOffsetV);
            }
            // Not a number (from a broken matrix) gives 0.
            const __m128 c = pick(_mm_cmpgt_ps(value, zero),
                                  pick(_mm_cmplt_ps(value, all(255.0f)), value, all(255.0f)), zero);
            // Truncates like the cast in vertexFog. The clamp to 0..255 also matters for the
            // packing below, where a larger number would spill into the clip flags.
            fog = _mm_cvttps_epi32(c);
            if (!fogLinear) {
                fogN = fogVertex ? _mm_cvtepi32_ps(fog)
                                 : _mm_add_ps(_mm_mul_ps(z, fogMulV), _mm_mul_ps(w, fogOffsetV));
            }
        } else {
            fog = _mm_set1_epi32(fogAlpha);
            fogN = fogVertex ? fogAlphaV : _mm_mul_ps(fogAlphaV, w);
        }
        // Back to one vertex a row: position; then u, v, colour and the fog and flag bytes.
        __m128 p0 = ax, p1 = y, p2 = z, p3 = w;
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        // The fog byte is lowest and the clip flags come next, matching offsets 28 and 29. The two
        // bytes above them are written as zero.
        __m128 q0 = u, q1 = v, q2 = w3, q3 = _mm_castsi128_ps(_mm_or_si128(fog, _mm_slli_epi32(sides, 8)));
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
        const auto put = [&](size_t k, __m128 pos, __m128 rest, __m128 fogNLane) {
            LoadedVertex& d = slots[i + k];
            _mm_storeu_ps(&d.x, pos);
            _mm_storeu_ps(&d.u, rest);
            _mm_store_ss(&d.fog_n, fogNLane);
        };
        put(0, p0, q0, fogN);
        // A short group stores just the lanes that hold vertices, since the slots after the batch
        // may still be in use by earlier loads.
        if (lanes == 4) {
            put(1, p1, q1, _mm_shuffle_ps(fogN, fogN, _MM_SHUFFLE(1, 1, 1, 1)));
            put(2, p2, q2, _mm_shuffle_ps(fogN, fogN, _MM_SHUFFLE(2, 2, 2, 2)));
            put(3, p3, q3, _mm_shuffle_ps(fogN, fogN, _MM_SHUFFLE(3, 3, 3, 3)));
        } else {
            float fogNs[4];
            _mm_storeu_ps(fogNs, fogN);
            const __m128 pos[4] = {p0, p1, p2, p3}, rest[4] = {q0, q1, q2, q3};
            for (size_t k = 1; k < lanes; k++) {
                put(k, pos[k], rest[k], _mm_set_ss(fogNs[k]));
            }
        }
        if (!lighting) {
            continue;
        }
        // The colour bytes of a lit vertex hold its normal, so the colour stored above is a
        // placeholder until this pass replaces it. The normal is read from the source vertex
        // again, and the fourth byte is kept as alpha.
        for (size_t k = 0; k < lanes; k++) {
            Vtx vtx;
            std::memcpy(&vtx, &vs[k], sizeof(vtx));
            LoadedVertex& d = slots[i + k];
            // The three channels side by side: each lane converts, multiplies, adds and truncates
            // as the channel's own int + float sum does.
            __m128i rgb = ambLanes;
            for (int l = 0; l < directional; l++) {
                // Lights facing away from the normal are skipped, not subtracted. With direction
                // (0,0,1), normal z = 64, light 200 and ambient 50, the factor is 64/127 = 0.504
                // and the channel becomes 50 + 100.8, truncated to 150. Truncation happens after
                // each light.
                const float in = dot3(coeffs[l], vtx.normal.n) / 127.0f;
                if (in > 0.0f) {
                    rgb = _mm_cvttps_epi32(
                        _mm_add_ps(_mm_cvtepi32_ps(rgb), _mm_mul_ps(_mm_set1_ps(in), colourLanes[l])));
                }
            }
            // At most 255 (the sums are never below 0): both packs saturate there.
            const __m128i words = _mm_packs_epi32(rgb, rgb);
            const u32 lit = static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
            d.color = {static_cast<u8>(lit), static_cast<u8>(lit >> 8), static_cast<u8>(lit >> 16),
                       vtx.cn[3]};
            // Generated coordinates replace the scaled ones stored above. Either source gives a
            // pair of cosines, from the two look-at directions or from the normal turned by the
            // model-view rows.
            if (texgen) {
                float dx, dy;
                if (lookat) {
                    dx = dot3(lookatCoeffs[0], vtx.normal.n) / 127.0f;
                    dy = dot3(lookatCoeffs[1], vtx.normal.n) / 127.0f;
                } else {
                    const float nn[3] = {vtx.normal.n[0] / 127.0f, vtx.normal.n[1] / 127.0f,
                                         vtx.normal.n[2] / 127.0f};
                    const float(*mv)[4] = top();
                    float t[3];
                    for (int r = 0; r < 3; r++) {
                        t[r] = mv[r][0] * nn[0] + mv[r][1] * nn[1] + mv[r][2] * nn[2];
                    }
                    const float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                    dx = len > 0.0f ? t[0] / len : 0.0f;
                    dy = len > 0.0f ? t[1] / len : 0.0f;
                }
                // Rounding can push a cosine slightly past 1, and acos would then give
                // not-a-number.
                dx = dx >= -1.0f ? (dx > 1.0f ? 1.0f : dx) : -1.0f; // NaN: -1
                dy = dy >= -1.0f ? (dy > 1.0f ? 1.0f : dy) : -1.0f;
                float gx, gy;
                // The linear form grows with the angle, from 0 to pi/4; the other grows with the
                // cosine, from 0 to 0.5. With S = 4096 and dx = 0, the second gives 0.25 * 4096 =
                // 1024.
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
    }
    // Comes after the last store, so the triangle code is told about slots that already hold their
    // final values.
    gfx_tri_slots_loaded(dest, n);
    Vtx first;
    std::memcpy(&first, src, sizeof(first));
    traceVertices(n, dest, addr, first);
}

void gfx_sky_prepare(void) {
    // Stored first so that an early return means "not usable" and the next sky vertex does not
    // repeat this work.
    s_sky_state = -1;
    static const bool off = std::getenv("QF_INTERPPROPCAM_OFF") != nullptr;
    // At an alpha of about 1 the blended camera equals the current one, so there is nothing to
    // turn.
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
    // Several earlier projections may be recorded; the nearest to the current matrix is taken as
    // its predecessor.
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
            // Alpha 0 gives the earlier matrix and 1 the current one; halfway between 2 and 4 is
            // 3.
            Rb[i][j] = pick->m[i][j] + (R[i][j] - pick->m[i][j]) * s_interp_alpha;
        }
    }
    // In row-vector order: apply P, undo the current matrix, apply the blended one, undo P. If the
    // blended and current matrices were equal, the product would be the identity.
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

// These vertices arrive already in clip space, so no matrix of the stack is applied; what remains
// is the sky turn, aspect correction, texture scaling and clip flags.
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
            // A turned point must still lie in front of the eye, since its new w is -z2. Otherwise
            // the vertex keeps its original position.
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
        // The factor is a fraction of 65536: 0x8000 halves the coordinate. Unlike the console
        // path, the result is not rounded to an integer.
        d.u = static_cast<float>(g_rsp.texture_scaling_factor.s) * v.s / 65536.0f;
        d.v = static_cast<float>(g_rsp.texture_scaling_factor.t) * v.t / 65536.0f;
        d.color = {v.r, v.g, v.b, v.a};
        d.clip_rej = clipFlags(d.x, d.y, d.z, d.w, true);
        // The fog colour's alpha is used whatever the geometry mode says, in the same form as
        // vertexFog's branch with fog off.
        d.fog = g_rdp.fog_color.a;
        d.fog_n = gfx_fog_vertex ? static_cast<float>(d.fog) : d.fog * d.w;
    }
}
