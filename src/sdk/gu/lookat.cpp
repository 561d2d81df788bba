// View matrix from an eye point, a point looked at and an up direction.
#include "PR/gu.h"

void guLookAtF(f32 mf[4][4], f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp, f32 yUp,
               f32 zUp) {
    // Backward: from the point looked at toward the eye (the view looks down -z).
    f32 bx = xEye - xAt;
    f32 by = yEye - yAt;
    f32 bz = zEye - zAt;
    guNormalize(&bx, &by, &bz);

    // Right = up x backward.
    f32 rx = yUp * bz - zUp * by;
    f32 ry = zUp * bx - xUp * bz;
    f32 rz = xUp * by - yUp * bx;
    guNormalize(&rx, &ry, &rz);

    // True up = backward x right: the given up need not be perpendicular.
    f32 ux = by * rz - bz * ry;
    f32 uy = bz * rx - bx * rz;
    f32 uz = bx * ry - by * rx;
    guNormalize(&ux, &uy, &uz);

    mf[0][0] = rx;
    mf[1][0] = ry;
    mf[2][0] = rz;
    mf[3][0] = -(xEye * rx + yEye * ry + zEye * rz);

    mf[0][1] = ux;
    mf[1][1] = uy;
    mf[2][1] = uz;
    mf[3][1] = -(xEye * ux + yEye * uy + zEye * uz);

    mf[0][2] = bx;
    mf[1][2] = by;
    mf[2][2] = bz;
    mf[3][2] = -(xEye * bx + yEye * by + zEye * bz);

    mf[0][3] = 0.0f;
    mf[1][3] = 0.0f;
    mf[2][3] = 0.0f;
    mf[3][3] = 1.0f;
}

void guLookAt(Mtx* m, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp, f32 yUp, f32 zUp) {
    f32 mf[4][4];
    guLookAtF(mf, xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp);
    guMtxF2L(mf, m);
}
