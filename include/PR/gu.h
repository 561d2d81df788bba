#pragma once
// Graphics-utility math: float matrix builders with fixed-point twins, and fast sine and
// cosine. A float builder (name ending in F) fills a row-major float matrix; its twin
// builds the same matrix and converts it with guMtxF2L.
#include "PR/gbi_types.h"
#include "types.h"

void guMtxIdentF(f32 mf[4][4]);
void guMtxIdent(Mtx* m);
// Elements are truncated to 16.16; values beyond the 16.16 range saturate, NaN gives 0.
void guMtxF2L(f32 mf[4][4], Mtx* m);
void guMtxL2F(f32 mf[4][4], Mtx* m);

void guTranslateF(f32 mf[4][4], f32 x, f32 y, f32 z);
void guTranslate(Mtx* m, f32 x, f32 y, f32 z);
void guScaleF(f32 mf[4][4], f32 x, f32 y, f32 z);
void guScale(Mtx* m, f32 x, f32 y, f32 z);

// Angles in degrees.
void guRotateF(f32 mf[4][4], f32 a, f32 x, f32 y, f32 z);
void guRotate(Mtx* m, f32 a, f32 x, f32 y, f32 z);
void guAlignF(f32 mf[4][4], f32 a, f32 x, f32 y, f32 z);
void guAlign(Mtx* m, f32 a, f32 x, f32 y, f32 z);

void guLookAtF(f32 mf[4][4], f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp, f32 yUp,
               f32 zUp);
void guLookAt(Mtx* m, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp, f32 yUp, f32 zUp);
void guLookAtReflectF(f32 mf[4][4], LookAt* l, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt,
                      f32 xUp, f32 yUp, f32 zUp);
void guLookAtReflect(Mtx* m, LookAt* l, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp,
                     f32 yUp, f32 zUp);

void guOrthoF(f32 mf[4][4], f32 l, f32 r, f32 b, f32 t, f32 n, f32 f, f32 scale);
void guOrtho(Mtx* m, f32 l, f32 r, f32 b, f32 t, f32 n, f32 f, f32 scale);
// perspNorm may be null.
void guPerspectiveF(f32 mf[4][4], u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far, f32 scale);
void guPerspective(Mtx* m, u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far, f32 scale);

// Scales the vector to unit length in place; a zero vector is left as it is.
void guNormalize(f32* x, f32* y, f32* z);

// Quarter-wave table of sins: entry i = trunc(32767 sin(i pi / 2046)).
extern const s16 sintable[1024];
// 16-bit angles, 0x10000 to a turn; results scaled by 32767.
s16 sins(u16 x);
s16 coss(u16 x);

// Radians. The host's <math.h> declares these two names with C linkage; match it so both
// headers can be included together.
extern "C" f32 __sinf(f32 x) noexcept;
extern "C" f32 __cosf(f32 x) noexcept;
