/*
 * Holds the current player's view rectangle, perspective and matrix pointers, and derives from
 * them the scales and planes used for projection and visibility tests. Nothing refreshes itself:
 * set the size and perspective first, then call currentPlayerSetCameraScale, set the view-to-world
 * matrix, and call tolvviewUpdateFrustumPlanes last. The scales live in the player's record, while
 * the plane globals are one set shared by all players, so another player's camera needs its own
 * update before the visibility tests. The size, position, perspective, scale and projection
 * setters do nothing without a current player; functions that read the record need one.
 */
#include "game/player/playerview.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/player/player.h"
#include "game/player/tolv.h"

// Each plane is the set of points p with dot(normal, p) equal to the offset; a larger value lies
// outside. The near plane stores only an offset, because its normal is row 2 of the view-to-world
// matrix.
coord3d g_CamFrustumTopNormal, g_CamFrustumBottomNormal, g_CamFrustumLeftNormal, g_CamFrustumRightNormal;
f32 g_CamFrustumTopOffset, g_CamFrustumBottomOffset, g_CamFrustumLeftOffset, g_CamFrustumRightOffset;
f32 g_CamFrustumNearOffset;

namespace {

constexpr f32 kPi = 3.1415927f;
// 2^32: above it the unsigned level-of-detail factor saturates.
constexpr f32 kU32Range = 4294967296.0f;

player* cur() {
    return g_CurrentPlayer;
}

f32 dot(const coord3d& a, const coord3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rows 0 to 2 of a view-to-world matrix are the camera's x, y and z axes in world space, and row 3
// is the eye position.
coord3d axis(const Mtxf* m, s32 row) {
    coord3d c;
    c.x = m->m[row][0];
    c.y = m->m[row][1];
    c.z = m->m[row][2];
    return c;
}

coord3d combine(f32 a, const coord3d& u, f32 b, const coord3d& v) {
    coord3d c;
    c.x = a * u.x + b * v.x;
    c.y = a * u.y + b * v.y;
    c.z = a * u.z + b * v.z;
    return c;
}

// S_y and S_x for a field of view (degrees) and aspect on the current half sizes.
void scalesFor(f32 fovy, f32 aspect, f32* sy, f32* sx) {
    const player* p = cur();
    // kPi * fovy / 360 is half the field of view in radians, so s / c is its tangent. For 60
    // degrees and a half height of 120, S_y is 0.57735 / 120 = 0.004811, the slope covered by one
    // pixel.
    const f32 s = std::sin(kPi * fovy / 360.0f);
    const f32 c = std::cos(kPi * fovy / 360.0f);
    *sy = s / (c * p->c_halfheight);
    *sx = aspect * *sy * p->c_halfheight / p->c_halfwidth;
}

// Builds the ray (dx, dy, -1) through a pixel and scales it to the given length. The centre pixel
// has dx = dy = 0 and gives (0, 0, -length), so length is the distance along the ray, not the
// depth.
coord3d viewDirection(const coord2d* screen, f32 length, f32 sx, f32 sy) {
    const player* p = cur();
    const f32 dx = (screen->x - p->c_screenleft - p->c_halfwidth) * sx;
    // Subtracted from the half height because screen y grows downwards while view y grows upwards.
    const f32 dy = (p->c_halfheight - (screen->y - p->c_screentop)) * sy;
    const f32 k = length / std::sqrt(dx * dx + dy * dy + 1.0f);
    coord3d out;
    out.x = dx * k;
    out.y = dy * k;
    out.z = -k;
    return out;
}

// The unsigned form of the level-of-detail factor: the product saturates, and a value that
// is not a number or below zero gives 0, so no float outside the range reaches the conversion.
u32 lodToU32(f32 lodscalez) {
    const f32 v = lodscalez * 65536.0f;
    // Written as a negated test because every comparison with NaN is false; v <= 0 would let NaN
    // through to the conversion.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= kU32Range) {
        return 0xFFFFFFFFu;
    }
    return static_cast<u32>(v);
}

// A positive margin moves the plane outwards, so a sphere of that radius is rejected only when it
// lies wholly beyond the plane. This takes the normal to be of unit length.
bool outside(const coord3d& normal, f32 offset, const coord3d& p, f32 margin) {
    return dot(normal, p) > offset + margin;
}

} // namespace

// The video layer passes its settings on before any player exists (boot, the front end):
// without a current player they only stay in the video layer.
void currentPlayerSetScreenSize(f32 width, f32 height) {
    player* p = cur();
    if (!p) {
        return;
    }
    p->c_screenwidth = width;
    p->c_screenheight = height;
    // The pixel scales depend on these half sizes but are not refreshed here; until
    // currentPlayerSetCameraScale runs they still describe the old size.
    p->c_halfwidth = width * 0.5f;
    p->c_halfheight = height * 0.5f;
}

void currentPlayerSetScreenPosition(f32 left, f32 top) {
    if (player* p = cur()) {
        p->c_screenleft = left;
        p->c_screentop = top;
    }
}

void currentPlayerSetPerspective(f32 near, f32 fovy, f32 aspect) {
    player* p = cur();
    if (!p) {
        return;
    }
    p->c_perspnear = near;
    p->c_perspfovy = fovy;
    p->c_perspaspect = aspect;
}

// Needs non-zero half sizes, field of view and aspect, since the scales are quotients of them and
// their reciprocals are taken as well.
void currentPlayerSetCameraScale(void) {
    player* p = cur();
    if (!p) {
        return;
    }
    const f32 w = p->c_halfwidth;
    const f32 h = p->c_halfheight;
    f32 sy = 0;
    f32 sx = 0;
    scalesFor(p->c_perspfovy, p->c_perspaspect, &sy, &sx);
    p->c_scaley = sy;
    p->c_scalex = sx;
    p->c_recipscalex = 1.0f / sx;
    p->c_recipscaley = 1.0f / sy;
    p->c_scalelod = sy;
    p->c_scalelod60 = kScaleLod60;
    // The ratio to the 60-degree, 240-line view. At 30 degrees on 240 lines it is 0.002233 /
    // 0.004811, about 0.46, so zooming in lowers the factor.
    p->c_lodscalez = sy / kScaleLod60;
    p->c_lodscalezu32 = lodToU32(p->c_lodscalez);
    // t is the tangent of half the vertical field of view. The top edge ray is (0, t, -1), and the
    // normal (0, 1, t) / tn is perpendicular to it; for 60 degrees it comes to (0, 0.866, 0.5).
    const f32 t = h * sy;
    const f32 tn = std::sqrt(t * t + 1.0f);
    p->c_cameratopnorm.x = 0.0f;
    p->c_cameratopnorm.y = 1.0f / tn;
    p->c_cameratopnorm.z = t / tn;
    // The same construction sideways: the left edge ray is (-u, 0, -1), and (-1, 0, u) / un is its
    // unit normal.
    const f32 u = w * sx;
    const f32 un = std::sqrt(u * u + 1.0f);
    p->c_cameraleftnorm.x = -1.0f / un;
    p->c_cameraleftnorm.y = 0.0f;
    p->c_cameraleftnorm.z = u / un;
}

// Unlike the projection matrix setters, this one has no test for a missing player, so a current
// player must be set first.
void currentPlayerSetMatrix10C4(Mtx* m) {
    cur()->field_10C4 = m;
}
void currentPlayerSetMatrix10C8(Mtx* m) {
    cur()->field_10C8 = m;
}
void currentPlayerSetProjectionMatrix(Mtx* m) {
    if (player* p = cur()) {
        p->projmatrix = m;
    }
}
void set_TOLVdata_field_10E0(Mtx* m) {
    cur()->field_10E0 = m;
}
void currentPlayerSetProjectionMatrixF(Mtxf* m) {
    if (player* p = cur()) {
        p->projmatrixf = m;
    }
}
void sub_GAME_7F078404(s32 value) {
    cur()->field_10D0 = value;
}
void sub_GAME_7F078464(LookAt* lookat) {
    cur()->field_10E4 = lookat;
}
void currentPlayerSetMatrix10CC(Mtxf* m) {
    // The old pointer has to be saved before it is overwritten. Only pointers move, so the
    // previous matrix must stay intact while field_10E8 is in use, and a second call in one frame
    // replaces last frame's matrix with this frame's first.
    cur()->field_10E8 = cur()->field_10CC;
    cur()->field_10CC = m;
}
void currentPlayerSetViewToWorldMtxf(Mtxf* m) {
    // Same rule as for field_10CC: one call a frame, or field_10EC no longer refers to the
    // previous frame.
    cur()->field_10EC = cur()->viewtoworldmtxf;
    cur()->viewtoworldmtxf = m;
}

Mtx* currentPlayerGetMatrix10C4(void) {
    return cur()->field_10C4;
}
Mtx* currentPlayerGetMatrix10C8(void) {
    return cur()->field_10C8;
}
Mtx* currentPlayerGetProjectionMatrix(void) {
    return cur()->projmatrix;
}
Mtx* get_TOLVdata_field_10E0(void) {
    return cur()->field_10E0;
}
Mtxf* camGetWorldToScreenMtxf(void) {
    return cur()->field_10CC;
}
Mtxf* currentPlayerGetProjectionMatrixF(void) {
    return cur()->projmatrixf;
}
Mtxf* currentPlayerGetMatrix10E8(void) {
    return cur()->field_10E8;
}
s32 sub_GAME_7F078414(void) {
    return cur()->field_10D0;
}
Mtxf* currentPlayerGetViewToWorldMtxf(void) {
    return cur()->viewtoworldmtxf;
}
Mtxf* currentPlayerGetMatrix10EC(void) {
    return cur()->field_10EC;
}
LookAt* sub_GAME_7F078474(void) {
    return cur()->field_10E4;
}
f32 getPlayer_c_lodscalez(void) {
    return cur()->c_lodscalez;
}
u32 getPlayer_c_lodscalezu32(void) {
    return cur()->c_lodscalezu32;
}
f32 getPlayer_c_screenwidth(void) {
    return cur()->c_screenwidth;
}
f32 getPlayer_c_screenheight(void) {
    return cur()->c_screenheight;
}
f32 getPlayer_c_screenleft(void) {
    return cur()->c_screenleft;
}
f32 getPlayer_c_screentop(void) {
    return cur()->c_screentop;
}
f32 getPlayer_c_perspfovy(void) {
    return cur()->c_perspfovy;
}
f32 getPlayer_c_perspaspect(void) {
    return cur()->c_perspaspect;
}
f32 getPlayer_c_perspnear(void) {
    return cur()->c_perspnear;
}
void getPlayer_c_cameratopnorm(coord3d* out) {
    *out = cur()->c_cameratopnorm;
}
void getPlayer_c_cameraleftnorm(coord3d* out) {
    *out = cur()->c_cameraleftnorm;
}
// The view is symmetric about its axis, so mirroring the top normal in y gives the bottom plane's
// normal in view space.
void getPlayer_c_cameratopnorm_inverted_y(coord3d* out) {
    *out = cur()->c_cameratopnorm;
    out->y = -out->y;
}
// Mirroring the left normal in x gives the right plane's normal.
void getPlayer_c_cameraleftnorm_inverted_x(coord3d* out) {
    *out = cur()->c_cameraleftnorm;
    out->x = -out->x;
}

void transformAndNormalizeByLength2Dto3D(const coord2d* screen, coord3d* out, f32 length) {
    *out = viewDirection(screen, length, cur()->c_scalex, cur()->c_scaley);
}

// Turns a pixel offset at depth `value` into view units: 10 pixels at depth 100 with a scale of
// 0.004811 give 4.81. out->z is not written, so a caller that needs it must set it.
void scale3DCoordinates(const coord3d* in, f32 value, coord3d* out) {
    out->x = in->x * value * cur()->c_scalex;
    out->y = in->y * value * cur()->c_scaley;
}

// Undoes scale3DCoordinates for the same depth, again leaving out->z alone. The divisor must not
// be zero.
void divide3DCoordinates(const coord3d* in, f32 divisor, coord3d* out) {
    out->x = in->x / divisor / cur()->c_scalex;
    out->y = in->y / divisor / cur()->c_scaley;
}

void transform3Dto2DCoords(const coord3d* view, coord2d* out) {
    const player* p = cur();
    // Points in front of the eye have negative z, so rz is negative: the minus sign in x sends
    // positive x to the right, and y without one sends positive y up the screen. z must not be
    // zero here.
    const f32 rz = 1.0f / view->z;
    out->x = p->c_screenleft + p->c_halfwidth - view->x * rz / p->c_scalex;
    out->y = view->y * rz / p->c_scaley + p->c_screentop + p->c_halfheight;
}

void transform3Dto2DWithZScaling(const coord3d* view, coord3d* out) {
    const player* p = cur();
    // A point level with the eye is treated as barely in front of it, which throws it far off
    // screen instead of dividing by zero. Despite the coord3d result, out->z is not written.
    const f32 rz = view->z == 0.0f ? -1e20f : 1.0f / view->z;
    out->x = p->c_screenleft + p->c_halfwidth - view->x * rz / p->c_scalex;
    out->y = view->y * rz / p->c_scaley + p->c_screentop + p->c_halfheight;
}

void transform3DCoordinatesWithAngle(const coord2d* screen, coord3d* out, f32 length, f32 fovy, f32 aspect) {
    f32 sy = 0;
    f32 sx = 0;
    // The scales are worked out for the given angle and aspect into locals, so the player's stored
    // scales stay as they are; the screen rectangle is still the player's.
    scalesFor(fovy, aspect, &sy, &sx);
    *out = viewDirection(screen, length, sx, sy);
}

void transform3DCoordinatesWithAngleAndValue(const coord3d* view, coord2d* out, f32 fovy, f32 aspect) {
    const player* p = cur();
    const f32 w = p->c_halfwidth;
    const f32 h = p->c_halfheight;
    const f32 s = std::sin(kPi * fovy / 360.0f);
    const f32 c = std::cos(kPi * fovy / 360.0f);
    // k equals 1 / (S_y * z) for the given angle, and the factor on x below equals 1 / (S_x * z),
    // so this is the projection of transform3Dto2DCoords without the stored scales.
    const f32 k = c * h / (s * view->z);
    out->y = k * view->y + h + p->c_screentop;
    out->x = p->c_screenleft + w - (w * k / (aspect * h)) * view->x;
}

// Run after both the scales and the view-to-world matrix are up to date; it reads them once and
// the globals keep the result.
void tolvviewUpdateFrustumPlanes(void) {
    const player* p = cur();
    const Mtxf* m = p->viewtoworldmtxf;
    const coord3d vx = axis(m, 0);
    const coord3d vy = axis(m, 1);
    const coord3d vz = axis(m, 2);
    const coord3d eye = axis(m, 3);
    const f32 t = p->c_halfheight * p->c_scaley;
    const f32 h = 1.0f / std::sqrt(t * t + 1.0f);
    // The view-space normal (0, h, t * h) is carried into world space by weighting the camera's
    // own axes; the other three sides differ only in axis and sign.
    g_CamFrustumTopNormal = combine(h, vy, t * h, vz);
    g_CamFrustumBottomNormal = combine(-h, vy, t * h, vz);
    const f32 u = p->c_halfwidth * p->c_scalex;
    const f32 w = 1.0f / std::sqrt(u * u + 1.0f);
    g_CamFrustumLeftNormal = combine(-w, vx, u * w, vz);
    g_CamFrustumRightNormal = combine(w, vx, u * w, vz);
    // All four side planes pass through the eye, so the eye's own dot product is the offset.
    g_CamFrustumTopOffset = dot(g_CamFrustumTopNormal, eye);
    g_CamFrustumBottomOffset = dot(g_CamFrustumBottomNormal, eye);
    g_CamFrustumLeftOffset = dot(g_CamFrustumLeftNormal, eye);
    g_CamFrustumRightOffset = dot(g_CamFrustumRightNormal, eye);
    // This plane also passes through the eye, not through the perspective near distance: a point
    // just in front of the eye passes even when it is closer than c_perspnear.
    g_CamFrustumNearOffset = dot(vz, eye);
}

void tolvviewGetFrustumTopPlane(coord3d* normal, f32* offset) {
    *normal = g_CamFrustumTopNormal;
    *offset = g_CamFrustumTopOffset;
}
void tolvviewGetFrustumBottomPlane(coord3d* normal, f32* offset) {
    *normal = g_CamFrustumBottomNormal;
    *offset = g_CamFrustumBottomOffset;
}
void tolvviewGetFrustumLeftPlane(coord3d* normal, f32* offset) {
    *normal = g_CamFrustumLeftNormal;
    *offset = g_CamFrustumLeftOffset;
}
void tolvviewGetFrustumRightPlane(coord3d* normal, f32* offset) {
    *normal = g_CamFrustumRightNormal;
    *offset = g_CamFrustumRightOffset;
}
void tolvviewGetFrustumNearPlane(coord3d* normal, f32* offset) {
    *normal = axis(cur()->viewtoworldmtxf, 2);
    *offset = g_CamFrustumNearOffset;
}

// The near normal comes from the current player's matrix but the offsets from the last plane
// update, so both must belong to the same camera.
s32 camIsPosInScreen(const coord3d* pos, f32 margin) {
    const coord3d vz = axis(cur()->viewtoworldmtxf, 2);
    if (outside(vz, g_CamFrustumNearOffset, *pos, margin) ||
        outside(g_CamFrustumLeftNormal, g_CamFrustumLeftOffset, *pos, margin) ||
        outside(g_CamFrustumRightNormal, g_CamFrustumRightOffset, *pos, margin) ||
        outside(g_CamFrustumTopNormal, g_CamFrustumTopOffset, *pos, margin) ||
        outside(g_CamFrustumBottomNormal, g_CamFrustumBottomOffset, *pos, margin)) {
        return 0;
    }
    return 1;
}

// Builds the side planes anew from the box on each call; only the near offset comes from
// tolvviewUpdateFrustumPlanes, which must have run for this camera.
s32 camIsPosInScreenBox(const coord3d* pos, f32 margin, const bbox2d* box) {
    const player* p = cur();
    const Mtxf* m = p->viewtoworldmtxf;
    const coord3d vx = axis(m, 0);
    const coord3d vy = axis(m, 1);
    const coord3d vz = axis(m, 2);
    const coord3d eye = axis(m, 3);
    if (outside(vz, g_CamFrustumNearOffset, *pos, margin)) {
        return 0;
    }
    const f32 w = p->c_halfwidth;
    const f32 h = p->c_halfheight;
    // The four side planes of the box, left, right, top, bottom: their slopes a.
    const f32 a0 = (box->minx - p->c_screenleft - w) * p->c_scalex;
    // With a box that covers the whole view, a0 and a1 are minus the half width times c_scalex and
    // a2 and a3 are the half height times c_scaley, which yields the same planes as
    // tolvviewUpdateFrustumPlanes.
    const f32 a1 = -(box->maxx - p->c_screenleft - w) * p->c_scalex;
    const f32 a2 = (h - (box->miny - p->c_screentop)) * p->c_scaley;
    const f32 a3 = -(h - (box->maxy - p->c_screentop)) * p->c_scaley;
#if defined(__SSE2__)
    // One plane a lane, each the scalar steps in their order: k = 1 / sqrt(a * a + 1), the
    // normal k' * u + (a k)' * vz (u the side axis, the primes signs: -k, -a k for the left;
    // k, -a k right; k, a k top; -k, a k bottom; a negated product is the product negated) and
    // the test dot(n, pos) > dot(n, eye) + margin. The scalar tests ask nothing else: any
    // plane outside answers 0.
    const __m128 av = _mm_setr_ps(a0, a1, a2, a3);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 kv = _mm_div_ps(one, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(av, av), one)));
    // Flipping the sign bit with -0.0f negates a lane exactly, and a lane paired with 0.0f passes
    // unchanged.
    const __m128 s1 = _mm_xor_ps(kv, _mm_setr_ps(-0.0f, 0.0f, 0.0f, -0.0f));
    const __m128 s2 = _mm_xor_ps(_mm_mul_ps(av, kv), _mm_setr_ps(-0.0f, -0.0f, 0.0f, 0.0f));
    const __m128 nx =
        _mm_add_ps(_mm_mul_ps(s1, _mm_setr_ps(vx.x, vx.x, vy.x, vy.x)), _mm_mul_ps(s2, _mm_set1_ps(vz.x)));
    const __m128 ny =
        _mm_add_ps(_mm_mul_ps(s1, _mm_setr_ps(vx.y, vx.y, vy.y, vy.y)), _mm_mul_ps(s2, _mm_set1_ps(vz.y)));
    const __m128 nz =
        _mm_add_ps(_mm_mul_ps(s1, _mm_setr_ps(vx.z, vx.z, vy.z, vy.z)), _mm_mul_ps(s2, _mm_set1_ps(vz.z)));
    // Adds x, y and z in the same order as dot(), so rounding follows the scalar path.
    auto dot4 = [&](const coord3d& c) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(c.x)), _mm_mul_ps(ny, _mm_set1_ps(c.y))),
                          _mm_mul_ps(nz, _mm_set1_ps(c.z)));
    };
    const __m128 limit = _mm_add_ps(dot4(eye), _mm_set1_ps(margin));
    // One set bit means one plane has the point outside. A comparison with NaN sets no bit, just
    // as the scalar test is false for it.
    if (_mm_movemask_ps(_mm_cmpgt_ps(dot4(*pos), limit)) != 0) {
        return 0;
    }
#else
    const f32 as[4] = {a0, a1, a2, a3};
    for (s32 i = 0; i < 4; i++) {
        const f32 a = as[i];
        const f32 k = 1.0f / std::sqrt(a * a + 1.0f);
        const coord3d n = i == 0   ? combine(-k, vx, -a * k, vz)
                          : i == 1 ? combine(k, vx, -a * k, vz)
                          : i == 2 ? combine(k, vy, a * k, vz)
                                   : combine(-k, vy, a * k, vz);
        if (outside(n, dot(n, eye), *pos, margin)) {
            return 0;
        }
    }
#endif
    return 1;
}
