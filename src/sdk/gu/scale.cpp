// Scaling matrices.
#include "PR/gu.h"

// Puts the three factors on an identity matrix's diagonal, so w stays unscaled.
void guScaleF(f32 mf[4][4], f32 x, f32 y, f32 z) {
    guMtxIdentF(mf);
    mf[0][0] = x;
    mf[1][1] = y;
    mf[2][2] = z;
}

void guScale(Mtx* m, f32 x, f32 y, f32 z) {
    f32 mf[4][4];
    guScaleF(mf, x, y, z);
    guMtxF2L(mf, m);
}
