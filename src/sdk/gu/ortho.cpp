// Orthographic projection.
#include "PR/gu.h"

// Maps the box l..r, b..t to -1..1 for row vectors, with the offsets in row 3; guOrtho passes the
// same matrix on to guMtxF2L.
void guOrthoF(f32 mf[4][4], f32 l, f32 r, f32 b, f32 t, f32 n, f32 f, f32 scale) {
    guMtxIdentF(mf);
    mf[0][0] = 2.0f / (r - l);
    mf[1][1] = 2.0f / (t - b);
    mf[2][2] = -2.0f / (f - n);
    mf[3][0] = -(r + l) / (r - l);
    mf[3][1] = -(t + b) / (t - b);
    mf[3][2] = -(f + n) / (f - n);
    mf[3][3] = 1.0f;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Scaling w too leaves the projected position unchanged.
            mf[i][j] *= scale;
        }
    }
}

void guOrtho(Mtx* m, f32 l, f32 r, f32 b, f32 t, f32 n, f32 f, f32 scale) {
    f32 mf[4][4];
    guOrthoF(mf, l, r, b, t, n, f, scale);
    guMtxF2L(mf, m);
}
