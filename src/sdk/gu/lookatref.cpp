// View matrix plus the look-at record that drives texture-coordinate generation.
#include "PR/gu.h"

namespace {

// 1.0 maps to 127 rather than 128, which a signed byte cannot hold.
s8 dirByte(f32 v) {
    f32 b = 128.0f * v;
    if (!(b < 127.0f)) {
        return (b != b) ? 0 : 127;
    }
    if (b <= -128.0f) {
        return -128;
    }
    return static_cast<s8>(static_cast<s32>(b));
}

void setLight(Light_t* light, u8 g, f32 x, f32 y, f32 z) {
    light->col[0] = 0;
    light->col[1] = g;
    light->col[2] = 0;
    light->pad1 = 0;
    light->colc[0] = 0;
    light->colc[1] = g;
    light->colc[2] = 0;
    light->pad2 = 0;
    light->dir[0] = dirByte(x);
    light->dir[1] = dirByte(y);
    light->dir[2] = dirByte(z);
    light->pad3 = 0;
}

} // namespace

void guLookAtReflectF(f32 mf[4][4], LookAt* l, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt,
                      f32 xUp, f32 yUp, f32 zUp) {
    guLookAtF(mf, xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp);
    // Columns 0 and 1 of the view matrix are the right and up vectors.
    setLight(&l->l[0].l, 0x00, mf[0][0], mf[1][0], mf[2][0]);
    setLight(&l->l[1].l, 0x80, mf[0][1], mf[1][1], mf[2][1]);
}

void guLookAtReflect(Mtx* m, LookAt* l, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp,
                     f32 yUp, f32 zUp) {
    f32 mf[4][4];
    guLookAtReflectF(mf, l, xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp);
    guMtxF2L(mf, m);
}
