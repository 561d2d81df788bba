// Rotation about an arbitrary axis.
#include "PR/gu.h"
#include "guint.h"

#include <cmath>

void guRotateF(f32 mf[4][4], f32 a, f32 x, f32 y, f32 z) {
    guNormalize(&x, &y, &z);
    a *= gu::kDegToRad;
    f32 s = std::sin(a);
    f32 c = std::cos(a);
    f32 t = 1.0f - c;

    guMtxIdentF(mf);
    mf[0][0] = x * x + (1.0f - x * x) * c;
    mf[1][1] = y * y + (1.0f - y * y) * c;
    mf[2][2] = z * z + (1.0f - z * z) * c;

    // Laid out for row vectors: a positive angle turns the next axis toward the one after.
    f32 xy = x * y * t;
    f32 xz = x * z * t;
    f32 yz = y * z * t;
    mf[0][1] = xy + z * s;
    mf[1][0] = xy - z * s;
    mf[0][2] = xz - y * s;
    mf[2][0] = xz + y * s;
    mf[1][2] = yz + x * s;
    mf[2][1] = yz - x * s;
}

void guRotate(Mtx* m, f32 a, f32 x, f32 y, f32 z) {
    f32 mf[4][4];
    guRotateF(mf, a, x, y, z);
    guMtxF2L(mf, m);
}
