// Straight-line and cubic interpolation of scalars and points.
#include "game/math/spline.h"

namespace {

// The four-point curves become one weight per point, computed once from t and shared by x, y and
// z. Those weights sum to 1, so shifting the points shifts the result equally. The Hermite form
// takes its tangents directly instead of neighbouring points. Nothing clamps t, so values outside
// [0, 1] extrapolate.
struct Weights {
    f32 w0, w1, w2, w3;
};

Weights catmullRomWeights(f32 t) {
    f32 t2 = t * t;
    f32 t3 = t2 * t;
    // t = 0 gives (0, 1, 0, 0), t = 1 gives (0, 0, 1, 0), and t = 0.5 gives (-0.0625, 0.5625,
    // 0.5625, -0.0625).
    return {t2 - (t + t3) / 2.0f, 1.5f * t3 - 2.5f * t2 + 1.0f, 2.0f * t2 - 1.5f * t3 + 0.5f * t,
            (t3 - t2) / 2.0f};
}

f32 blend(const Weights& w, f32 p0, f32 p1, f32 p2, f32 p3) {
    return p0 * w.w0 + p1 * w.w1 + p2 * w.w2 + p3 * w.w3;
}

} // namespace

void vec3Lerp(vec3d* a, vec3d* b, f32 s, vec3d* result) {
    for (int i = 0; i < 3; i++) {
        result->f[i] = a->f[i] + (b->f[i] - a->f[i]) * s;
    }
}

f32 scalarCatmullRomInterp(f32 p0, f32 p1, f32 p2, f32 p3, f32 t) {
    return blend(catmullRomWeights(t), p0, p1, p2, p3);
}

void coord3dCatmullRomInterp(coord3d* p0, coord3d* p1, coord3d* p2, coord3d* p3, f32 t, coord3d* result) {
    Weights w = catmullRomWeights(t);
    for (int i = 0; i < 3; i++) {
        result->f[i] = blend(w, p0->f[i], p1->f[i], p2->f[i], p3->f[i]);
    }
}

void coord3dCubicSplineInterp(coord3d* prev, coord3d* start, coord3d* end, coord3d* next, f32 fraction,
                              f32 tangentScale, coord3d* result) {
    f32 t = fraction;
    f32 k = tangentScale;
    f32 t2 = t * t;
    f32 t3 = t2 * t;
    // The tangents are k (end - prev) at start and k (next - start) at end; k = 0 makes the curve
    // stop at both.
    Weights w = {k * (2.0f * t2 - t - t3), (2.0f - k) * t3 + (k - 3.0f) * t2 + 1.0f,
                 (3.0f - 2.0f * k) * t2 + (k - 2.0f) * t3 + k * t, k * (t3 - t2)};
    for (int i = 0; i < 3; i++) {
        result->f[i] = blend(w, prev->f[i], start->f[i], end->f[i], next->f[i]);
    }
}

f32 scalarCubicHermiteInterp(f32 start, f32 end, f32 startTangent, f32 endTangent, f32 t) {
    f32 t2 = t * t;
    f32 t3 = t2 * t;
    // h falls from 1 to 0; at t = 0.5 it is 0.5 and the tangents weigh 0.125 and -0.125.
    f32 h = 2.0f * t3 - 3.0f * t2 + 1.0f;
    return start * h + end * (1.0f - h) + startTangent * (t3 - 2.0f * t2 + t) + endTangent * (t3 - t2);
}
