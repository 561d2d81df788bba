// Perspective projection and the depth normalisation the microcode wants with it.
#include "PR/gu.h"
#include "guint.h"

#include <cmath>

// Builds a projection for row vectors from a vertical field of view in degrees, sending z = -near
// to depth -1 and z = -far to 1, and on request also writes a 16-bit factor that shrinks as near +
// far grows.
void guPerspectiveF(f32 mf[4][4], u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far, f32 scale) {
    guMtxIdentF(mf);
    f32 t = fovy * gu::kDegToRad / 2.0f;
    f32 cot = std::cos(t) / std::sin(t);
    mf[0][0] = cot / aspect;
    mf[1][1] = cot;
    mf[2][2] = (near + far) / (near - far);
    mf[2][3] = -1.0f;
    mf[3][2] = 2.0f * near * far / (near - far);
    mf[3][3] = 0.0f;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            mf[i][j] *= scale;
        }
    }

    if (perspNorm != nullptr) {
        f32 sum = near + far;
        // 131072 / 2 is 65536, one past a u16, so small sums take the maximum; near 10 and far
        // 1000 give 129.
        if (sum <= 2.0f) {
            *perspNorm = 0xFFFF;
        } else {
            f32 v = 131072.0f / sum;
            // At least 1; a NaN sum lands here too.
            *perspNorm = (v >= 1.0f) ? static_cast<u16>(v) : 1;
        }
    }
}

void guPerspective(Mtx* m, u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far, f32 scale) {
    f32 mf[4][4];
    guPerspectiveF(mf, perspNorm, fovy, aspect, near, far, scale);
    guMtxF2L(mf, m);
}
