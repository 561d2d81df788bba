// Orientation that looks along a direction, rolled by an angle.
#include "PR/gu.h"
#include "guint.h"

#include <cmath>

void guAlignF(f32 mf[4][4], f32 a, f32 x, f32 y, f32 z) {
    guNormalize(&x, &y, &z);
    a *= gu::kDegToRad;
    f32 s = std::sin(a);
    f32 c = std::cos(a);
    f32 h = std::sqrt(x * x + z * z);

    guMtxIdentF(mf);
    // Straight up or down there is no horizontal side vector to build from.
    if (h == 0.0f) {
        return;
    }
    f32 invh = 1.0f / h;
    // The horizontal side vector and the up vector, both perpendicular to the direction.
    f32 side[3] = {-z * invh, 0.0f, x * invh};
    f32 up[3] = {-x * y * invh, h, -y * z * invh};
    for (int k = 0; k < 3; k++) {
        mf[0][k] = c * side[k] + s * up[k];
        mf[1][k] = -s * side[k] + c * up[k];
    }
    mf[2][0] = -x;
    mf[2][1] = -y;
    mf[2][2] = -z;
}

void guAlign(Mtx* m, f32 a, f32 x, f32 y, f32 z) {
    f32 mf[4][4];
    guAlignF(mf, a, x, y, z);
    guMtxF2L(mf, m);
}
