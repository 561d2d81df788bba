// Translation matrices.
#include "PR/gu.h"

// Puts the offset in row 3, where a row vector's w of 1 adds it.
void guTranslateF(f32 mf[4][4], f32 x, f32 y, f32 z) {
    guMtxIdentF(mf);
    mf[3][0] = x;
    mf[3][1] = y;
    mf[3][2] = z;
}

void guTranslate(Mtx* m, f32 x, f32 y, f32 z) {
    f32 mf[4][4];
    guTranslateF(mf, x, y, z);
    guMtxF2L(mf, m);
}
