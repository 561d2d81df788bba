// The sky fill and the cloud scroll.
#include "game/stage/sky.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PR/gbi.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/bg.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/water.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "region.h"

// Paints the background of a view: a flat fill when the environment has no clouds, otherwise a
// cloud and a water polygon that meet at the horizon. Four corner rays are sorted by the sign of
// their y, met with two horizontal planes, joined by horizon points where a screen edge changes
// side, then coloured, projected to quarter pixels and written out as float vertices. The texture
// fold is shared state: it is set before a polygon's triangles and has to be cleared after them.
// The scroll moved by the tick shifts the t coordinate of both planes.
f32 g_SkyCloudOffset = 0.0f;
s32 g_SkyStageNum = 0;
#include "game/stage/frame_trace.h"

namespace {

using gbi::put;

// A fill rectangle over the pixel rectangle (inclusive), in fill mode.
Gfx_le* fillRect(Gfx_le* gdl, s32 left, s32 top, s32 right, s32 bottom) {
    gdl = put(gdl, 0xE7000000u, 0);
    gdl = put(gdl, 0xBA001402u, 0x00300000u);
    gdl = put(gdl, 0xB900031Du, 0);
    // The corners go out in quarter pixels, 12 bits each, so a right edge of 319 becomes 1276.
    // Pixel positions above 1023 do not fit the field and would wrap.
    gdl = put(gdl,
              0xF6000000u | (static_cast<u64>(right * 4) & 0xFFF) << 12 |
                  (static_cast<u64>(bottom * 4) & 0xFFF),
              (static_cast<u64>(left * 4) & 0xFFF) << 12 | (static_cast<u64>(top * 4) & 0xFFF));
    return put(gdl, 0xE7000000u, 0);
}

// Packs a colour as 5-5-5-1 bits and repeats it in both halves of the word. The low three bits of
// each channel are lost: (8, 16, 24) gives 1, 2 and 3, so 0x0887, and the result is 0x08870887.
u32 packFill(u8 r, u8 g, u8 b) {
    const u32 c =
        static_cast<u32>(r >> 3) << 11 | static_cast<u32>(g >> 3) << 6 | static_cast<u32>(b >> 3) << 1 | 1;
    return c << 16 | c;
}

} // namespace

void skySetStageNum(s32 stage) {
    g_SkyStageNum = stage;
}

void skyTick(void) {
    if (g_region.pal) {
        g_SkyCloudOffset += g_GlobalTimerDelta;
    } else {
        g_SkyCloudOffset += static_cast<f32>(g_ClockTimer);
    }
    // The wrap is two fold steps of 2048, so the fold drops by about as much as t does and the
    // picture does not jump. One subtraction is enough as long as a tick adds less than 4096.
    if (g_SkyCloudOffset > 4096.0f) {
        g_SkyCloudOffset -= 4096.0f;
    }
}

Gfx_le* skyRender(Gfx_le* gdl) {
    frameTraceNote("skyRender"); // the frame's sky pass
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    if (e == nullptr) {
        return gdl;
    }
    // The variable is looked up once per run, and its mere presence turns the trace on, whatever
    // its value. The counter below stops the output after four calls.
    static const bool trace = std::getenv("QF_D176") != nullptr;
    static s32 traced = 0;
    if (trace && traced < 4) {
        traced++;
        std::fprintf(
            stderr,
            "D176 sky: Clouds=%d RGB=%d,%d,%d SkyImageId=%d CloudRGB=%.1f,%.1f,%.1f CloudRepeat=%.2f "
            "players=%d IsWater=%d WaterRGB=%.1f,%.1f,%.1f WaterImageId=%d WaterRepeat=%.2f "
            "WaterConcavity=%.1f\n",
            e->Sky.Clouds, e->Sky.Red, e->Sky.Green, e->Sky.Blue, e->Sky.SkyImageId, e->Sky.CloudRed,
            e->Sky.CloudGreen, e->Sky.CloudBlue, e->Sky.CloudRepeat, getPlayerCount(), e->Sky.IsWater,
            e->Sky.WaterRed, e->Sky.WaterGreen, e->Sky.WaterBlue, e->Sky.WaterImageId, e->Sky.WaterRepeat,
            e->Sky.WaterConcavity);
    }
    const s32 left = viGetViewLeft(), top = viGetViewTop();
    const s32 width = viGetViewWidth(), height = viGetViewHeight();
    if (!e->Sky.Clouds) {
        // One player: the whole view in the sky colour; split screen: the fill colour in force.
        if (getPlayerCount() <= 1) {
            gdl = put(gdl, 0xF7000000u, packFill(e->Sky.Red, e->Sky.Green, e->Sky.Blue));
        }
        // fillRect takes inclusive edges, hence the -1: a 320 pixel view at left 0 ends at pixel
        // 319.
        return fillRect(gdl, left, top, left + width - 1, top + height - 1);
    }
    // Set before the planes because skyRenderCorners may fill the area below the horizon with a
    // plain rectangle, which takes whatever fill colour is in force.
    gdl = put(gdl, 0xF7000000u, packFill(e->Sky.Red, e->Sky.Green, e->Sky.Blue));
    coord3d rays[4];
    // The tenth of a pixel keeps the right and bottom rays inside the view instead of on the first
    // pixel beyond it.
    const f32 w = static_cast<f32>(width) - 0.1f, h = static_cast<f32>(height) - 0.1f;
    // The order top left, top right, bottom left, bottom right is fixed: the bits of the corner
    // pattern and the walk around the ring both depend on it.
    skyGetWorldPosFromScreenPos(0, 0, &rays[0]);
    skyGetWorldPosFromScreenPos(w, 0, &rays[1]);
    skyGetWorldPosFromScreenPos(0, h, &rays[2]);
    skyGetWorldPosFromScreenPos(w, h, &rays[3]);
    const Mtxf* v = currentPlayerGetViewToWorldMtxf();
    // Row 3 of the view-to-world matrix is its translation, which is the eye in world space.
    // Without a matrix the eye is the origin.
    const coord3d eye = v != nullptr ? coord3d{{v->m[3][0], v->m[3][1], v->m[3][2]}} : coord3d{};
    return skyRenderCorners(gdl, rays, &eye);
}

namespace {

// Stays -1 until skyRenderCorners first gets past its environment check. A diagonal pattern is
// recorded too, although nothing is drawn for it.
s32 s_lastPattern = -1;

// The texture-coordinate origin shared by the triangles of one polygon.
struct Fold {
    bool set = false;
    f32 s = 0, t = 0;
} s_fold;

// Moves texture coordinates close to zero by whole steps of 2048. A smallest s of 5000 gives a
// fold of 4096 and leaves 904; a smallest s of -100 gives -2048 and leaves 1948, since floor goes
// down for negatives as well. Triangles of one polygon must use the same fold, or their common
// edge would carry different coordinates on its two sides.
Fold foldOf(const SkyRelated38* const* v, s32 n) {
    f32 ms = v[0]->s, mt = v[0]->t;
    for (s32 i = 1; i < n; i++) {
        ms = v[i]->s < ms ? v[i]->s : ms;
        mt = v[i]->t < mt ? v[i]->t : mt;
    }
    return {true, std::floor(ms / 2048.0f) * 2048.0f, std::floor(mt / 2048.0f) * 2048.0f};
}

// The screen-space area term of a triangle is exactly 0.
bool flat(const SkyRelated38& a, const SkyRelated38& b, const SkyRelated38& c) {
    // Twice the signed area, so winding does not matter here. The test is for exactly 0, and a
    // thin sliver with some area left still passes.
    return ((b.sy - a.sy) * (c.sx - a.sx) - (b.sx - a.sx) * (c.sy - a.sy)) / 65536.0f == 0.0f;
}

// Any two of the n vertices coincide on screen.
bool anyDegenerate(const SkyRelated38* const* v, s32 n) {
    for (s32 i = 0; i < n; i++) {
        for (s32 j = i + 1; j < n; j++) {
            if (skyVerticesAreTheSame(*v[i], *v[j])) {
                return true;
            }
        }
    }
    return false;
}

// The colour rule of both planes, over the sky colour of `e`.
void planeColour(SkyRelated18* v, f32 frac, f32 pr, f32 pg, f32 pb, const EnvironmentRecord* e) {
    // Example: sky 100, plane 200 and frac 0.5 give (1 - 100/255) x 200 x 0.5 + 100 = 160.8,
    // stored as 160. At frac 1 the sky value comes back unchanged, so a plane fades into the sky
    // colour at the horizon. With plane colours up to 255 and frac from 0 to 1 the sum cannot
    // exceed 255, which the narrowing to u8 relies on.
    const auto ch = [frac](u8 sky, f32 plane) {
        const f32 sf = static_cast<f32>(sky);
        return static_cast<u8>(static_cast<s32>((1.0f - sf / 255.0f) * plane * (1.0f - frac) + sf));
    };
    v->r = ch(e->Sky.Red, pr);
    v->g = ch(e->Sky.Green, pg);
    v->b = ch(e->Sky.Blue, pb);
    v->a = 255;
}

// Follows a ray from the eye to the horizontal plane at the given height. When the ray points away
// from the plane it returns false and leaves dst untouched, but frac has been written by then and
// is above 1, so callers must not use it.
bool planePoint(const coord3d* ray, const coord3d* eye, f32 height, bool water, coord3d* dst, f32* frac) {
    const f32 x = ray->x, z = ray->z;
    f32 y = ray->y;
    // The small term keeps the slope finite for a vertical ray, where x and z are both 0.
    const f32 horiz = std::sqrt(x * x + z * z + 0.0001f);
    // Example: a ray rising 25 over a horizontal run of 100 has steep 0.5 and so frac 0.5; from a
    // rise of 50 on, frac stays 0.
    const f32 steep = (water ? -2.0f * y : 2.0f * y) / horiz;
    *frac = 1.0f - (steep < 1.0f ? steep : 1.0f);
    // A level ray is tilted slightly towards the plane asked for, which avoids a division by zero
    // and makes both planes accept a horizon point. It comes after frac is computed, so such a
    // point keeps frac at exactly 1.
    if (y == 0.0f) {
        y = water ? -0.01f : 0.01f;
    }
    if (water ? y > 0.0f : y < 0.0f) {
        return false;
    }
    f32 t = (height - eye->y) / y;
    const f32 len = std::sqrt(x * x + z * z);
    // Limits the horizontal reach to 300000 units. A limited point stays on its ray but no longer
    // on the plane: with run 100, y 0.01 and a plane 5000 above the eye, t falls from 500000 to
    // 3000 and the point ends up 30 above the eye. A vertical ray has len 0 and never reaches the
    // division.
    if (len * t > 300000.0f) {
        t = 300000.0f / len;
    }
    dst->x = eye->x + t * x;
    dst->y = eye->y + t * y;
    dst->z = eye->z + t * z;
    return true;
}

// Triangles of a polygon: four vertices (in top-pair, bottom-pair order) as (0, 1, 3) and
// (3, 2, 0), five as a fan from 0, three as one.
Gfx_le* drawPolygon(Gfx_le* gdl, SkyRelated38* v, s32 n, bool lowerSecond) {
    // The fold comes from the whole polygon before its first triangle, so that the separate
    // skyRenderTri calls agree on it.
    skyPortBeginFan(v, n);
    if (n == 4) {
        gdl = skyRenderTri(gdl, v[0], v[1], v[3]);
        if (lowerSecond) {
            // Works on copies, so the caller's vertices keep their position. Adding 1 to sy lowers
            // the second triangle by a quarter pixel.
            SkyRelated38 a = v[3], b = v[2], c = v[0];
            a.sy += 1;
            b.sy += 1;
            c.sy += 1;
            gdl = skyRenderTri(gdl, a, b, c);
        } else {
            gdl = skyRenderTri(gdl, v[3], v[2], v[0]);
        }
    } else if (n == 5) {
        gdl = skyRenderTri(gdl, v[0], v[1], v[2]);
        gdl = skyRenderTri(gdl, v[0], v[2], v[3]);
        gdl = skyRenderTri(gdl, v[0], v[3], v[4]);
    } else if (n == 3) {
        gdl = skyRenderTri(gdl, v[0], v[1], v[2]);
    }
    // A fold left set would be applied to the next polygon drawn without one of its own.
    s_fold.set = false;
    return gdl;
}

} // namespace

// Takes a plane vertex from scaled world space to screen space. The matrices are applied with the
// vertex as a row vector, and a missing matrix leaves its step out.
SkyRelated38 sub_GAME_7F097388(const SkyRelated18& v, f32 k, bool nudge, const EnvironmentRecord* e) {
    const s32 left = viGetViewLeft(), top = viGetViewTop();
    const f32 width = viGetViewWidth(), height = viGetViewHeight();
    // Undoes the scale that skyRenderCorners multiplied in; k must not be 0 and has to be the same
    // value in both places.
    const coord3d p = {{v.x / k, v.y / k, v.z / k}};
    const Mtxf* wts = camGetWorldToScreenMtxf();
    const Mtxf* proj = currentPlayerGetProjectionMatrixF();
    f32 view[4] = {p.x, p.y, p.z, 1.0f};
    if (wts != nullptr) {
        for (int c = 0; c < 4; c++) {
            view[c] = p.x * wts->m[0][c] + p.y * wts->m[1][c] + p.z * wts->m[2][c] + wts->m[3][c];
        }
    }
    f32 clip[4] = {view[0], view[1], view[2], view[3]};
    if (proj != nullptr) {
        for (int c = 0; c < 4; c++) {
            clip[c] = view[0] * proj->m[0][c] + view[1] * proj->m[1][c] + view[2] * proj->m[2][c] +
                      view[3] * proj->m[3][c];
        }
    }
    const f32 m = 130.0f / 65536.0f;
    // In front of the eye g x m is simply 1 / w. For w of 0 or below, g becomes 32767 and g x m
    // about 65, so the point keeps the sign of its x and y and is thrown far outwards, to be
    // caught by the clamps.
    f32 g = clip[3] == 0.0f ? 32767.0f : 1.0f / (clip[3] * m);
    if (g < 0.0f) {
        g = 32767.0f;
    }
    SkyRelated38 o{};
    // Example: in a 320 pixel view at left 0, a projected x of 0.5 gives 0.5 x 640 + 640 = 960
    // quarter pixels, which is pixel 240. For y the sign is turned, as screen y grows downwards.
    o.sx = skyClamp(clip[0] * g * m * 2.0f * width + 2.0f * width + 4.0f * left, -4090.0f, 4090.0f);
    // Takes back the WaterConcavity pixels that skyGetWorldPosFromScreenPos added when it made the
    // ray, times 4 for quarter pixels. The two must change together, or the corners no longer land
    // where they started.
    o.sy = skyClamp(2.0f * height + 4.0f * top - clip[1] * g * m * 2.0f * height, -4090.0f, 4090.0f) -
           4.0f * e->Sky.WaterConcavity;
    o.depth = skyClamp(m * g * clip[2] * 511.0f + 511.0f, 0.0f, 32767.0f);
    o.w = clip[3];
    o.s = v.s * 65535.0f / 65536.0f;
    o.t = v.t * 65535.0f / 65536.0f;
    o.r = v.r;
    o.g = v.g;
    o.b = v.b;
    o.a = v.a;
    // The last quarter pixel still inside the view is the upper bound: 0 to 1279 for a 320 pixel
    // view at left 0.
    const f32 x0 = 4.0f * left, x1 = 4.0f * (left + width) - 1.0f;
    const f32 y0 = 4.0f * top, y1 = 4.0f * (top + height) - 1.0f;
    o.sx = skyClamp(o.sx, x0, x1);
    o.sy = skyClamp(o.sy, y0, y1);
    // Vertices within a pixel of a border stay put, so the polygon does not come away from the
    // view's edge. The 4 unit margin also means that the move cannot leave the view.
    if (nudge && o.sx > x0 + 4.0f && o.sx < x1 - 4.0f && o.sy > y0 + 4.0f && o.sy < y1 - 4.0f) {
        o.sy -= 4.0f;
    }
    return o;
}

void skyPortBeginFan(const SkyRelated38* v, s32 n) {
    // Five is the largest polygon the corner patterns give; vertices beyond that would not be
    // considered for the fold. With no vertices the fold is left unset.
    const SkyRelated38* p[5];
    const s32 count = n < 5 ? n : 5;
    for (s32 i = 0; i < count; i++) {
        p[i] = &v[i];
    }
    s_fold = count > 0 ? foldOf(p, count) : Fold{};
}

Gfx_le* skyPortRenderPoly(Gfx_le* gdl, const SkyRelated38* const* v, s32 n) {
    if (n != 3 && n != 4) {
        return gdl;
    }
    // Asks for two vertex slots for each float vertex written.
    auto* out = static_cast<PortFloatVtx*>(dynAllocateVertices(2 * n));
    if (out == nullptr) {
        return gdl;
    }
    // A polygon drawn without a fan of its own folds its coordinates itself.
    const Fold fold = s_fold.set ? s_fold : foldOf(v, n);
    const f32 left = viGetViewLeft(), top = viGetViewTop();
    const f32 width = viGetViewWidth(), height = viGetViewHeight();
    for (s32 i = 0; i < n; i++) {
        const SkyRelated38& a = *v[i];
        // A w of 0 would collapse the vertex to the origin, so 1 stands in for it.
        const f32 w = a.w != 0.0f ? a.w : 1.0f;
        // Turns quarter pixels back into -1 to 1 across the view and multiplies by w, so that the
        // later division by w restores this very position while w remains available for
        // perspective in the texture. In a 320 pixel view at left 0, sx 960 gives 240 / 320 x 2 -
        // 1 = 0.5, then times w.
        out[i].x = ((a.sx / 4.0f - left) / width * 2.0f - 1.0f) * w;
        out[i].y = (1.0f - (a.sy / 4.0f - top) / height * 2.0f) * w;
        out[i].z = 0.0f;
        out[i].w = w;
        out[i].s = a.s - fold.s;
        out[i].t = a.t - fold.t;
        out[i].r = a.r;
        out[i].g = a.g;
        out[i].b = a.b;
        out[i].a = a.a;
    }
    gdl = put(gdl, 0xB6000000u, 0x33000u);
    gdl = put(gdl, 0x47000000u | static_cast<u32>(n), reinterpret_cast<uintptr_t>(out));
    gdl = put(gdl, 0xB7000000u, 0x204u);
    if (n == 3) {
        // Vertex numbers are written times ten, so 10 is vertex 1, 20 is vertex 2 and 30 is vertex
        // 3.
        return put(gdl, 0xBF000000u, 0u << 16 | 10u << 8 | 20u);
    }
    gdl = put(gdl, 0xBF000000u, 0u << 16 | 10u << 8 | 30u);
    return put(gdl, 0xBF000000u, 30u << 16 | 20u << 8 | 0u);
}

Gfx_le* skyRenderTri(Gfx_le* gdl, const SkyRelated38& a, const SkyRelated38& b, const SkyRelated38& c) {
    const SkyRelated38* v[3] = {&a, &b, &c};
    if (anyDegenerate(v, 3) || flat(a, b, c)) {
        return gdl;
    }
    return skyPortRenderPoly(gdl, v, 3);
}

Gfx_le* skyRenderFull(Gfx_le* gdl, const SkyRelated38& a, const SkyRelated38& b, const SkyRelated38& c,
                      const SkyRelated38& d) {
    // Drawn as (a, b, d) and (d, c, a): each must have an area.
    const SkyRelated38* v[4] = {&a, &b, &c, &d};
    if (anyDegenerate(v, 4) || flat(a, b, d) || flat(d, c, a)) {
        return gdl;
    }
    return skyPortRenderPoly(gdl, v, 4);
}

void skyChooseCloudVtxColour(SkyRelated18* vertex, f32 frac) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    if (e != nullptr) {
        planeColour(vertex, frac, e->Sky.CloudRed, e->Sky.CloudGreen, e->Sky.CloudBlue, e);
    }
}

void skyChooseWaterVtxColour(SkyRelated18* vertex, f32 frac) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    if (e != nullptr) {
        planeColour(vertex, frac, e->Sky.WaterRed, e->Sky.WaterGreen, e->Sky.WaterBlue, e);
    }
}

bool skyVerticesAreTheSame(const SkyRelated38& a, const SkyRelated38& b) {
    const f32 dx = a.sx - b.sx, dy = a.sy - b.sy;
    return std::sqrt(dx * dx + dy * dy) < 1.0f;
}

void skyCalculateEdgeVertex(const coord3d* base, const coord3d* ref, coord3d* out) {
    const f32 y0 = base->y, y1 = ref->y;
    // The share of the way from base to ref at which y reaches 0. From y 30 to y -10 it is 30 / 40
    // = 0.75, so x running from 0 to 100 gives 75.
    const f32 f = y0 != y1 ? y0 / (y0 - y1) : 0.5f;
    *out = {{base->x + (ref->x - base->x) * f, 0.0f, base->z + (ref->z - base->z) * f}};
}

f32 skyClamp(f32 v, f32 min, f32 max) {
    // Not a number fails both comparisons and comes back unchanged.
    return v < min ? min : (v > max ? max : v);
}

f32 skyRound(f32 v) {
    return std::trunc(v + 0.5f);
}

s32 sub_GAME_7F094298(f32 v) {
    // The bounds keep the product with 65536 below 2^31, so the casts further down cannot
    // overflow. In range, 1.5 gives 98304 and -1.5 gives -98304.
    if (v > 32767.9f) {
        return 0x7FFFE680;
    }
    if (v < -32767.9f) {
        return static_cast<s32>(0x80001980u);
    }
    if (v < 0.0f) {
        return -static_cast<s32>(std::trunc(-v * 65536.0f));
    }
    if (v >= 0.0f) {
        return static_cast<s32>(std::trunc(v * 65536.0f));
    }
    return 0; // not a number
}

s32 skyLastCornerPattern(void) {
    return s_lastPattern;
}

void skyGetWorldPosFromScreenPos(f32 x, f32 y, coord3d* out) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    // The point is moved down by WaterConcavity pixels before it becomes a ray; the projection
    // moves it up again by the same amount.
    const coord2d screen = {
        {static_cast<f32>(viGetViewLeft()) + x,
         static_cast<f32>(viGetViewTop()) + y + (e != nullptr ? e->Sky.WaterConcavity : 0.0f)}};
    coord3d view;
    transformAndNormalizeByLength2Dto3D(&screen, &view, 100.0f);
    const Mtxf* m = currentPlayerGetViewToWorldMtxf();
    if (m == nullptr) {
        *out = view;
        return;
    }
    // The translation row is left out because this is a direction, not a point. Without a matrix
    // the view-space direction is returned as it is.
    for (int c = 0; c < 3; c++) {
        out->f[c] = view.x * m->m[0][c] + view.y * m->m[1][c] + view.z * m->m[2][c];
    }
}

bool skyIsScreenCornerInSky(const coord3d* ray, coord3d* dst, f32* frac) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    const Mtxf* v = currentPlayerGetViewToWorldMtxf();
    const coord3d eye = v != nullptr ? coord3d{{v->m[3][0], v->m[3][1], v->m[3][2]}} : coord3d{};
    // Despite its name, CloudRepeat serves as the height of the cloud plane in world units.
    // WaterRepeat does the same for the water plane.
    return planePoint(ray, &eye, e != nullptr ? e->Sky.CloudRepeat : 0.0f, false, dst, frac);
}

bool skyIsCornerInWater(const coord3d* ray, coord3d* dst, f32* frac) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    const Mtxf* v = currentPlayerGetViewToWorldMtxf();
    const coord3d eye = v != nullptr ? coord3d{{v->m[3][0], v->m[3][1], v->m[3][2]}} : coord3d{};
    return planePoint(ray, &eye, e != nullptr ? e->Sky.WaterRepeat : 0.0f, true, dst, frac);
}

Gfx_le* skyRenderCorners(Gfx_le* gdl, const coord3d rays[4], const coord3d* eye) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    if (e == nullptr) {
        return gdl;
    }
    const f32 k = get_room_data_float1() / 30.0f;
    // The projection divides by this scale, so 0 is replaced by 1.
    const f32 kk = k != 0.0f ? k : 1.0f;
    coord3d cloud[4], water[4];
    f32 cfrac[4], wfrac[4];
    bool sky[4];
    for (int i = 0; i < 4; i++) {
        // The sign of the ray's y decides the side, and a level ray counts as sky. The result for
        // water can be ignored: a corner not in the sky points down, and its water point is then
        // valid.
        sky[i] = planePoint(&rays[i], eye, e->Sky.CloudRepeat, false, &cloud[i], &cfrac[i]);
        planePoint(&rays[i], eye, e->Sky.WaterRepeat, true, &water[i], &wfrac[i]);
    }
    static const bool trace = std::getenv("QF_D176") != nullptr;
    static s32 traced = 0;
    if (trace && traced < 3) {
        traced++;
        std::fprintf(
            stderr,
            "D176 corners: WaterConcavity=%.3f eye=(%.1f,%.1f,%.1f)\n  c0 ray=(%.3f,%.3f,%.3f) inSky=%d\n"
            "  c1 ray=(%.3f,%.3f,%.3f) inSky=%d\n  c2 ray=(%.3f,%.3f,%.3f) inSky=%d\n"
            "  c3 ray=(%.3f,%.3f,%.3f) inSky=%d\n",
            e->Sky.WaterConcavity, eye->x, eye->y, eye->z, rays[0].x, rays[0].y, rays[0].z, sky[0], rays[1].x,
            rays[1].y, rays[1].z, sky[1], rays[2].x, rays[2].y, rays[2].z, sky[2], rays[3].x, rays[3].y,
            rays[3].z, sky[3]);
    }
    // Corner 0 is the highest bit. Both top corners in the sky give 12, a view wholly in the sky
    // 15, one wholly below the horizon 0.
    const s32 p = (sky[0] ? 8 : 0) | (sky[1] ? 4 : 0) | (sky[2] ? 2 : 0) | (sky[3] ? 1 : 0);
    s_lastPattern = p;
    // Sky in two opposite corners only. With these gone the horizon crosses the ring at most
    // twice, so a polygon has at most three corners and two horizon points, which is what the
    // arrays of five below rely on.
    if (p == 6 || p == 9) {
        return gdl;
    }
    // Around the screen: corner 0, top edge, corner 1, right edge, corner 3, bottom edge,
    // corner 2, left edge. Each entry is a corner or the horizon point of an edge.
    struct Point {
        coord3d cloud, water;
        f32 cfrac, wfrac;
        bool inSky;
        bool isCorner;
    };
    const int cornerAt[4] = {0, 1, 3, 2};
    Point ring[8];
    int nring = 0;
    for (int step = 0; step < 4; step++) {
        const int a = cornerAt[step], b = cornerAt[(step + 1) % 4];
        ring[nring++] = {cloud[a], water[a], cfrac[a], wfrac[a], sky[a], true};
        // An edge whose ends lie on different sides crosses the horizon. The point there is worked
        // out for both planes, so the cloud and water polygons share that edge.
        if (sky[a] != sky[b]) {
            coord3d r;
            skyCalculateEdgeVertex(&rays[a], &rays[b], &r);
            Point h{};
            planePoint(&r, eye, e->Sky.CloudRepeat, false, &h.cloud, &h.cfrac);
            planePoint(&r, eye, e->Sky.WaterRepeat, true, &h.water, &h.wfrac);
            h.isCorner = false;
            ring[nring++] = h;
        }
    }
    // The polygons in ring order, started at the polygon's first corner after a horizon point,
    // so that a four-vertex polygon is its corner pair, then their horizon points.
    const auto collect = [&](bool wantSky, coord3d Point::*plane, f32 Point::*frac, bool isWater,
                             SkyRelated18* out) {
        int start = 0;
        // For pattern 12 the sky polygon starts at corner 0 and lists corner 0, corner 1, the
        // right horizon point, then the left one. Without any horizon point the start stays at 0.
        for (int i = 0; i < nring; i++) {
            const Point& next = ring[(i + 1) % nring];
            if (!ring[i].isCorner && next.isCorner && next.inSky == wantSky) {
                start = (i + 1) % nring;
                break;
            }
        }
        int n = 0;
        for (int j = 0; j < nring; j++) {
            const Point& q = ring[(start + j) % nring];
            if (q.isCorner && q.inSky != wantSky) {
                continue;
            }
            const coord3d& w = q.*plane;
            SkyRelated18& v = out[n++];
            v.x = w.x * kk;
            v.y = w.y * kk;
            v.z = w.z * kk;
            if (isWater) {
                // Texture coordinates come from the unscaled world position, so the pattern is
                // fixed to the world and does not slide with the eye. The cloud's factor of 0.1
                // spreads its texture ten times wider than the water's.
                v.s = w.x;
                v.t = w.z + g_SkyCloudOffset;
                skyChooseWaterVtxColour(&v, q.*frac);
            } else {
                v.s = 0.1f * w.x;
                v.t = 0.1f * w.z + g_SkyCloudOffset;
                skyChooseCloudVtxColour(&v, q.*frac);
            }
        }
        return n;
    };
    SkyRelated18 wv[5], cv[5];
    const int nw = p == 15 ? 0 : collect(false, &Point::water, &Point::wfrac, true, wv);
    const int nc = p == 0 ? 0 : collect(true, &Point::cloud, &Point::cfrac, false, cv);
    // Four-vertex polygons are listed as the top pair then the bottom pair.
    const auto zOrder = [](SkyRelated38* v, int n) {
        if (n == 4) {
            const SkyRelated38 c = v[2];
            v[2] = v[3];
            v[3] = c;
        }
    };
    if (nw >= 3) {
        SkyRelated38 pw[5];
        for (int i = 0; i < nw; i++) {
            pw[i] = sub_GAME_7F097388(wv[i], kk, true, e);
        }
        zOrder(pw, nw);
        if (e->Sky.IsWater) {
            gdl = put(gdl, 0xE7000000u, 0);
            if (skywaterimages != nullptr) {
                texSelect(&gdl, &skywaterimages[e->Sky.WaterImageId], 0, 0, 0);
            }
            gdl = sub_GAME_7F09343C(gdl, 0);
            gdl = put(gdl, 0xB900031Du, 0x0F0A4000u);
            // The second triangle is lowered just for the level case, with both top corners in the
            // sky and both bottom corners in the water.
            gdl = drawPolygon(gdl, pw, nw, p == 12);
        } else {
            // No water: the bounding box of the polygon is filled in the colour set by skyRender.
            f32 minx = 1279, maxy = 0, maxx = 0, miny = 959;
            for (int i = 0; i < nw; i++) {
                minx = pw[i].sx < minx ? pw[i].sx : minx;
                maxx = pw[i].sx > maxx ? pw[i].sx : maxx;
                miny = pw[i].sy < miny ? pw[i].sy : miny;
                maxy = pw[i].sy > maxy ? pw[i].sy : maxy;
            }
            gdl = put(gdl, 0xE7000000u, 0);
            gdl = put(gdl, 0xBA001402u, 0x00300000u);
            gdl = put(gdl, 0xB900031Du, 0);
            gdl = put(gdl, 0xBA001301u, 0);
            // The bounds are already in quarter pixels, so unlike in fillRect they are not
            // multiplied by 4.
            gdl = put(gdl,
                      0xF6000000u | (static_cast<u64>(static_cast<s32>(maxx)) & 0xFFF) << 12 |
                          (static_cast<u64>(static_cast<s32>(maxy)) & 0xFFF),
                      (static_cast<u64>(static_cast<s32>(minx)) & 0xFFF) << 12 |
                          (static_cast<u64>(static_cast<s32>(miny)) & 0xFFF));
            gdl = put(gdl, 0xBA001301u, 0x00080000u);
            gdl = put(gdl, 0xE7000000u, 0);
        }
    }
    if (nc >= 3) {
        SkyRelated38 pc[5];
        for (int i = 0; i < nc; i++) {
            pc[i] = sub_GAME_7F097388(cv[i], kk, false, e);
        }
        zOrder(pc, nc);
        gdl = put(gdl, 0xE7000000u, 0);
        if (skywaterimages != nullptr) {
            texSelect(&gdl, &skywaterimages[e->Sky.SkyImageId], 4, 0, 0);
        }
        gdl = put(gdl, 0xFB000000u,
                  static_cast<u64>(static_cast<u32>(e->Sky.Red) << 24 | static_cast<u32>(e->Sky.Green) << 16 |
                                   static_cast<u32>(e->Sky.Blue) << 8 | 0xFF));
        gdl = put(gdl, 0xFC40FE81u, 0x55FEF97Cu);
        if (p == 12) {
            // Top left, top right, left horizon point, right horizon point.
            SkyRelated38 tl = pc[0], tr = pc[1], lh = pc[2], rh = pc[3];
            // The quad snapped to the view's top corners and its side edges.
            const auto snapped = [&]() {
                const f32 x0 = 4.0f * viGetViewLeft(),
                          x1 = 4.0f * (viGetViewLeft() + viGetViewWidth()) - 1.0f;
                const f32 y0 = 4.0f * viGetViewTop();
                tl.sx = lh.sx = x0;
                tr.sx = rh.sx = x1;
                tl.sy = tr.sy = y0;
            };
            skyPortBeginFan(pc, 4);
            // A larger sy is lower on the screen, so far refers to the higher of the two horizon
            // points.
            const bool leftLower = lh.sy > rh.sy;
            const SkyRelated38& far = leftLower ? rh : lh; // the horizon point that must lie lower
            // With at least a pixel between the higher horizon point and the top edge, the quad is
            // drawn. Otherwise that side has closed up and one triangle to the lower point is
            // enough: with the top at 0, a left point at 200 and a right one at 2 give the
            // triangle tl, tr, lh.
            if (far.sy >= tr.sy + 4.0f) {
                snapped();
                // The mirrored argument order makes the shared diagonal end at the higher horizon
                // point in both cases.
                gdl = leftLower ? skyRenderFull(gdl, tl, tr, lh, rh) : skyRenderFull(gdl, tr, tl, rh, lh);
            } else {
                gdl = leftLower ? skyRenderTri(gdl, tl, tr, lh) : skyRenderTri(gdl, tr, tl, rh);
            }
            // This path does not go through drawPolygon, so it has to clear the fold itself.
            s_fold.set = false;
        } else {
            gdl = drawPolygon(gdl, pc, nc, false);
        }
    }
    return gdl;
}
