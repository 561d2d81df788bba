// Float matrices of the game: construction, products, inverses, vectors and the conversion
// to the console's fixed-point matrix.
#include "game/math/matrix.h"

#include "PR/gu.h"
#include "game/math/trig.h"
#include "trunc.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

f32 D_80032310[2] = {65536.0f, 65536.0f};
// Starts at the plain scale so that a restore with nothing saved changes nothing.
f32 flt_CODE_bss_80075DA0 = 65536.0f;

namespace {

constexpr f32 kRadToDeg = 57.295776f;

struct Vec3 {
    f32 x, y, z;
};

Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit vector; a zero vector has no direction and stays zero rather than becoming NaN.
Vec3 normalise(Vec3 v) {
    f32 len2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (len2 == 0.0f) {
        return v;
    }
    f32 inv = 1.0f / std::sqrt(len2);
    return {v.x * inv, v.y * inv, v.z * inv};
}

// -v / |v|, zero for a zero vector.
Vec3 negatedUnit(Vec3 v) {
    Vec3 n = normalise(v);
    return {-n.x, -n.y, -n.z};
}

void setFourthRowAffine(Mtxf* m) {
    m->m[0][3] = 0.0f;
    m->m[1][3] = 0.0f;
    m->m[2][3] = 0.0f;
    m->m[3][3] = 1.0f;
}

// Transpose of the 3x3 part times k; zero translation; fourth row 0, 0, 0, 1.
void transposeScaled(const Mtxf& src, f32 s2, Mtxf* result, bool divide) {
    // Built in a local because src may be the same matrix as *result.
    Mtxf r;
    for (int c = 0; c < 3; c++) {
        for (int k = 0; k < 3; k++) {
            // A rotation scaled uniformly by s has a transpose scaled by s too, so dividing by s
            // squared leaves 1/s, the true inverse. With a scale of 2, s2 is 4 and an entry of 2
            // becomes 0.5.
            r.m[c][k] = divide ? src.m[k][c] / s2 : src.m[k][c];
        }
        r.m[3][c] = 0.0f;
    }
    setFourthRowAffine(&r);
    *result = r;
}

// The squared length of row 0 of the 3x3 part.
f32 rowZeroLength2(const Mtxf& m) {
    // One row stands for all three, so this is the squared scale of the matrix only when the scale
    // is uniform.
    return m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0];
}

// Element e = 4c + r of a Mtx rebuilt from its integer and fraction halves.
s32 fixedElement(const Mtx& src, int e) {
    const s32* w = &src.m[0][0];
    u32 ip = static_cast<u32>(w[e / 2]);
    u32 fp = static_cast<u32>(w[8 + e / 2]);
    // Words 0 to 7 hold the integer halves and words 8 to 15 the fractions, two elements to a word
    // with the even one on top. For e = 0, 0x0001 on top of word 0 and 0x8000 on top of word 8
    // give 0x00018000, which is 1.5.
    if (e % 2 == 0) {
        return static_cast<s32>((ip & 0xFFFF0000u) | (fp >> 16));
    }
    return static_cast<s32>((ip << 16) | (fp & 0xFFFFu));
}

// Writes elements 2i and 2i+1 (already fixed point) into the split layout.
void storeFixedPair(s32* words, int i, s32 a, s32 b) {
    u32 ua = static_cast<u32>(a);
    u32 ub = static_cast<u32>(b);
    // Unsigned copies keep the right shift from dragging sign bits into the neighbour. The pair
    // 1.5 and -1.0, 0x00018000 and 0xFFFF0000, becomes 0x0001FFFF in the integer word and
    // 0x80000000 in the fraction word.
    words[i] = static_cast<s32>((ua & 0xFFFF0000u) | (ub >> 16));
    words[8 + i] = static_cast<s32>((ua << 16) | (ub & 0xFFFFu));
}

} // namespace

void matrix_4x4_set_identity(Mtxf* m) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            m->m[c][r] = (c == r) ? 1.0f : 0.0f;
        }
    }
}

void matrix_4x4_copy(Mtxf* src, Mtxf* dst) {
    *dst = *src;
}

void matrix_4x4_set_identity_and_position(coord3d* pos, Mtxf* m) {
    // The identity has to come first, since it clears the translation that the next call fills in.
    matrix_4x4_set_identity(m);
    matrix_4x4_set_position(pos, m);
}

void matrix_4x4_set_position(coord3d* pos, Mtxf* m) {
    m->m[3][0] = pos->x;
    m->m[3][1] = pos->y;
    m->m[3][2] = pos->z;
}

// The angle is in radians; a positive one turns +y towards +z.
void matrix_4x4_set_rotation_around_x(f32 angle, Mtxf* m) {
    f32 s = __sinf(angle);
    f32 c = __cosf(angle);
    matrix_4x4_set_identity(m);
    m->m[1][1] = c;
    m->m[1][2] = s;
    m->m[2][1] = -s;
    m->m[2][2] = c;
}

// A positive angle turns +z towards +x, which is why the minus sign sits on the other side of the
// diagonal than in the x and z versions.
void matrix_4x4_set_rotation_around_y(f32 angle, Mtxf* m) {
    f32 s = __sinf(angle);
    f32 c = __cosf(angle);
    matrix_4x4_set_identity(m);
    m->m[0][0] = c;
    m->m[0][2] = -s;
    m->m[2][0] = s;
    m->m[2][2] = c;
}

void matrix_4x4_set_rotation_around_z(f32 angle, Mtxf* m) {
    f32 s = __sinf(angle);
    f32 c = __cosf(angle);
    matrix_4x4_set_identity(m);
    m->m[0][0] = c;
    m->m[0][1] = s;
    m->m[1][0] = -s;
    m->m[1][1] = c;
}

// Every axis value other than 0 and 1, negative ones included, means z.
void matrix_4x4_set_rotation_around_axis(s32 axis, f32 angle, Mtxf* m) {
    if (axis == 0) {
        matrix_4x4_set_rotation_around_x(angle, m);
    } else if (axis == 1) {
        matrix_4x4_set_rotation_around_y(angle, m);
    } else {
        matrix_4x4_set_rotation_around_z(angle, m);
    }
}

void matrix_4x4_set_position_and_rotation_around_y(f32* pos, f32 angle, Mtxf* m) {
    matrix_4x4_set_rotation_around_y(angle, m);
    m->m[3][0] = pos[0];
    m->m[3][1] = pos[1];
    m->m[3][2] = pos[2];
}

// The product Rz * Ry * Rx written out: a vector is turned about x first, then y, then z. With y
// and z at zero it reduces to the plain x rotation.
void matrix_4x4_set_rotation_around_xyz(coord3d* angles, Mtxf* m) {
    f32 sx = __sinf(angles->x), cx = __cosf(angles->x);
    f32 sy = __sinf(angles->y), cy = __cosf(angles->y);
    f32 sz = __sinf(angles->z), cz = __cosf(angles->z);
    f32 sxsy = sx * sy;
    f32 cxsy = cx * sy;
    m->m[0][0] = cy * cz;
    m->m[0][1] = cy * sz;
    m->m[0][2] = -sy;
    m->m[0][3] = 0.0f;
    m->m[1][0] = sxsy * cz - cx * sz;
    m->m[1][1] = sxsy * sz + cx * cz;
    m->m[1][2] = sx * cy;
    m->m[1][3] = 0.0f;
    m->m[2][0] = cxsy * cz + sx * sz;
    m->m[2][1] = cxsy * sz - sx * cz;
    m->m[2][2] = cx * cy;
    m->m[2][3] = 0.0f;
    m->m[3][0] = 0.0f;
    m->m[3][1] = 0.0f;
    m->m[3][2] = 0.0f;
    m->m[3][3] = 1.0f;
}

void matrix_4x4_set_position_and_rotation_around_xyz(coord3d* pos, coord3d* angles, Mtxf* m) {
    matrix_4x4_set_rotation_around_xyz(angles, m);
    matrix_4x4_set_position(pos, m);
}

void matrix_4x4_get_rotation_around_xyz(Mtxf* m, coord3d* angles) {
    // These two elements are sin x * cos y and cos x * cos y, so h is |cos y|. As h is not
    // negative, y comes back between -pi/2 and pi/2; a matrix built with a larger y yields a
    // different triple for the same rotation.
    f32 h = std::sqrt(m->m[1][2] * m->m[1][2] + m->m[2][2] * m->m[2][2]);
    f32 x, y, z;
    if (h > 1.9073486e-6f) {
        x = game::atan2f(m->m[1][2], m->m[2][2]);
        y = game::atan2f(-m->m[0][2], h);
        z = game::atan2f(m->m[0][1], m->m[0][0]);
    } else {
        // Y at +-pi/2: X and Z turn about the same axis, so all of it goes to Z.
        x = 0.0f;
        y = game::atan2f(-m->m[0][2], h);
        // With x taken as 0, column 1 starts with -sin z, cos z, which gives z back without the
        // vanished cos y terms.
        z = game::atan2f(-m->m[1][0], m->m[1][1]);
    }
    angles->x = x;
    angles->y = y;
    angles->z = z;
}

void matrix_4x4_set_lookat(Mtxf* m, f32 eyex, f32 eyey, f32 eyez, f32 fwdx, f32 fwdy, f32 fwdz, f32 upx,
                           f32 upy, f32 upz) {
    // The view looks along its own -z, so the third axis is the reversed forward vector.
    Vec3 b = negatedUnit({fwdx, fwdy, fwdz});
    Vec3 side = normalise(cross({upx, upy, upz}, b));
    // Up is worked out again so that the three axes are perpendicular even when the given up leans
    // towards forward. If up is exactly parallel to forward, the cross product is zero and both
    // side and u stay zero instead of NaN.
    Vec3 u = normalise(cross(b, side));
    const Vec3 rows[3] = {side, u, b};
    for (int r = 0; r < 3; r++) {
        // The axes go in as rows, the inverse of the rotation that places the camera, and the last
        // column moves the eye to the origin. An eye at (0, 0, 5) looking along (0, 0, -1) with y
        // up gives the identity rotation and m[3][2] = -5.
        m->m[0][r] = rows[r].x;
        m->m[1][r] = rows[r].y;
        m->m[2][r] = rows[r].z;
        m->m[3][r] = -(rows[r].x * eyex + rows[r].y * eyey + rows[r].z * eyez);
    }
    setFourthRowAffine(m);
}

void matrix_4x4_set_lookat_target(Mtxf* m, f32 eyex, f32 eyey, f32 eyez, f32 atx, f32 aty, f32 atz, f32 upx,
                                  f32 upy, f32 upz) {
    matrix_4x4_set_lookat(m, eyex, eyey, eyez, atx - eyex, aty - eyey, atz - eyez, upx, upy, upz);
}

void matrix_4x4_set_basis_and_position(Mtxf* m, f32 posx, f32 posy, f32 posz, f32 fwdx, f32 fwdy, f32 fwdz,
                                       f32 upx, f32 upy, f32 upz) {
    // The axes are derived as in matrix_4x4_set_lookat but stored as columns with the position
    // untouched, so for the same arguments the two matrices undo each other. Changes to the axis
    // construction must be made in both.
    Vec3 col2 = negatedUnit({fwdx, fwdy, fwdz});
    Vec3 col0 = normalise(cross({upx, upy, upz}, col2));
    Vec3 col1 = normalise(cross(col2, col0));
    const Vec3 cols[3] = {col0, col1, col2};
    for (int c = 0; c < 3; c++) {
        m->m[c][0] = cols[c].x;
        m->m[c][1] = cols[c].y;
        m->m[c][2] = cols[c].z;
    }
    m->m[3][0] = posx;
    m->m[3][1] = posy;
    m->m[3][2] = posz;
    setFourthRowAffine(m);
}

void matrix_4x4_set_basis_and_position_target(Mtxf* m, f32 posx, f32 posy, f32 posz, f32 atx, f32 aty,
                                              f32 atz, f32 upx, f32 upy, f32 upz) {
    matrix_4x4_set_basis_and_position(m, posx, posy, posz, atx - posx, aty - posy, atz - posz, upx, upy, upz);
}

void matrix_4x4_set_rotation_axis_angle(Mtxf* m, f32 angle, f32 x, f32 y, f32 z) {
    guNormalize(&x, &y, &z);
    matrix_4x4_set_identity(m);
    // The horizontal length of the unit direction, used as divisor for the side and up vectors
    // below.
    f32 c = std::sqrt(x * x + z * z);
    // Straight up or down there is no horizontal side vector to roll.
    if (c == 0.0f) {
        return;
    }
    f32 sa = __sinf(angle);
    f32 ca = __cosf(angle);
    // The side vector stays level and up is perpendicular to it and the direction; the angle then
    // rolls the two about the direction. They fill rows, as in a view matrix: direction (0, 0, -1)
    // with angle 0 gives side (1, 0, 0), up (0, 1, 0) and so the identity.
    const f32 side[3] = {-z / c, 0.0f, x / c};
    const f32 up[3] = {-x * y / c, c, -y * z / c};
    for (int k = 0; k < 3; k++) {
        m->m[k][0] = ca * side[k] + sa * up[k];
        m->m[k][1] = -sa * side[k] + ca * up[k];
    }
    m->m[0][2] = -x;
    m->m[1][2] = -y;
    m->m[2][2] = -z;
}

void matrix_4x4_align(Mtxf* m, f32 angle, f32 x, f32 y, f32 z) {
    // guAlignF takes degrees, while the angles in this code are radians.
    guAlignF(m->m, angle * kRadToDeg, x, y, z);
}

void matrix_4x4_set_projection(Mtxf* m, u16* depth_scale, f32 fovy, f32 aspect, f32 near, f32 far,
                               f32 scale) {
    // The factor multiplies every non-zero element, including the one that produces w, so it
    // cancels in the perspective divide and changes only the magnitude of the numbers.
    f32 k = 65536.0f * scale;
    f32 half = fovy / 2.0f;
    f32 cot = __cosf(half) / __sinf(half);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            m->m[c][r] = 0.0f;
        }
    }
    m->m[0][0] = cot / aspect * k;
    m->m[1][1] = cot * k;
    // Together with m[3][2] this maps depth to -1 at the near plane and 1 at the far plane: z =
    // -near gives clip z of -near * k over a w of near * k. near and far must differ, and fovy is
    // in radians.
    m->m[2][2] = (near + far) / (near - far) * k;
    m->m[2][3] = -k;
    m->m[3][2] = 2.0f * near * far / (near - far) * k;
    if (depth_scale != nullptr) {
        *depth_scale = static_cast<u16>(matrix_4x4_calc_depth_scale(near, far));
    }
}

u32 matrix_4x4_calc_depth_scale(f32 near, f32 far) {
    f32 sum = near + far;
    // At a sum of 2 the quotient below would be 65536, which the 16-bit mask would turn into 0, so
    // small sums get the largest value instead.
    if (sum <= 2.0f) {
        return 0xFFFF;
    }
    // Near 10 and far 1000 give 131072 / 1010, cut to 129. Sums above 131072 cut to 0 and are
    // raised to 1, so the scale is never zero.
    u32 n = static_cast<u32>(truncToS32(131072.0f / sum)) & 0xFFFFu;
    return n == 0 ? 1 : n;
}

void matrix_4x4_multiply(Mtxf* lhs, Mtxf* rhs, Mtxf* result) {
    // The local is needed because matrix_4x4_multiply_in_place passes rhs as the result too, and
    // each column of rhs is still being read while its product is formed.
    Mtxf out;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            out.m[c][r] = lhs->m[0][r] * rhs->m[c][0] + lhs->m[1][r] * rhs->m[c][1] +
                          lhs->m[2][r] * rhs->m[c][2] + lhs->m[3][r] * rhs->m[c][3];
        }
    }
    *result = out;
}

void matrix_4x4_multiply_in_place(Mtxf* lhs, Mtxf* rhs) {
    matrix_4x4_multiply(lhs, rhs, rhs);
}

void matrix_4x4_multiply_homogeneous(Mtxf* lhs, Mtxf* rhs, Mtxf* result) {
#if defined(__SSE2__)
    // Four rows at once: each lane is the scalar expression below, its products and sums in the
    // same order, so the floats are the same. The fourth lane is worked out too and then set by
    // the affine row.
    const __m128 l0 = _mm_loadu_ps(lhs->m[0]), l1 = _mm_loadu_ps(lhs->m[1]), l2 = _mm_loadu_ps(lhs->m[2]),
                 l3 = _mm_loadu_ps(lhs->m[3]);
    __m128 out[4];
    for (int c = 0; c < 4; c++) {
        const __m128 a =
            _mm_add_ps(_mm_mul_ps(l0, _mm_set1_ps(rhs->m[c][0])), _mm_mul_ps(l1, _mm_set1_ps(rhs->m[c][1])));
        out[c] = _mm_add_ps(a, _mm_mul_ps(l2, _mm_set1_ps(rhs->m[c][2])));
    }
    // The fourth rows of both inputs are not read: rhs is taken to have 0, 0, 0, 1 there, so lhs's
    // translation goes into the last column whole and into no other.
    out[3] = _mm_add_ps(out[3], l3);
    for (int c = 0; c < 4; c++) {
        // Stored only after all four columns are worked out, because result may be rhs or lhs.
        _mm_storeu_ps(result->m[c], out[c]);
    }
    setFourthRowAffine(result);
#else
    Mtxf out;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 3; r++) {
            out.m[c][r] =
                lhs->m[0][r] * rhs->m[c][0] + lhs->m[1][r] * rhs->m[c][1] + lhs->m[2][r] * rhs->m[c][2];
        }
    }
    // Same assumption as in the SSE branch: rhs's m[3][3] counts as 1. The two branches must be
    // changed together.
    for (int r = 0; r < 3; r++) {
        out.m[3][r] += lhs->m[3][r];
    }
    setFourthRowAffine(&out);
    *result = out;
#endif
}

void matrix_4x4_multiply_homogeneous_in_place(Mtxf* lhs, Mtxf* rhs) {
    matrix_4x4_multiply_homogeneous(lhs, rhs, rhs);
}

void matrix_4x4_7F058274(Mtxf* proj, Mtxf* b, Mtxf* result) {
    Mtxf out;
    for (int c = 0; c < 4; c++) {
        // Valid only when proj has the shape matrix_4x4_set_projection makes, with non-zero values
        // at [0][0], [1][1], [2][2], [2][3] and [3][2]. Each output row then needs one product
        // instead of four; an off-centre projection would lose its extra terms.
        out.m[c][0] = proj->m[0][0] * b->m[c][0];
        out.m[c][1] = proj->m[1][1] * b->m[c][1];
        out.m[c][2] = proj->m[2][2] * b->m[c][2];
        out.m[c][3] = proj->m[2][3] * b->m[c][2];
    }
    // b's fourth row is 0, 0, 0, 1: only the translation column picks up proj's m[3][2].
    out.m[3][2] += proj->m[3][2];
    *result = out;
}

// An inverse only for a pure rotation without scale; the translation of rot is dropped.
void matrix_4x4_set_rotation_inverse(Mtxf* rot, Mtxf* result) {
    transposeScaled(*rot, 1.0f, result, false);
}

// The result is transposed as well as rescaled, so it undoes a uniformly scaled rotation; the
// translation is dropped.
void matrix_4x4_normalize_rotation(Mtxf* m, Mtxf* result) {
    transposeScaled(*m, rowZeroLength2(*m), result, true);
}

void matrix_4x4_set_inverse_rotation_and_translation(Mtxf* m, Mtxf* result) {
    const Mtxf src = *m;
    Mtxf out;
    transposeScaled(src, rowZeroLength2(src), &out, true);
    for (int r = 0; r < 3; r++) {
        // The inverse translation is the original one passed through the inverse 3x3 part and
        // negated. With scale 2 and translation (4, 0, 0), the diagonal is 0.5 and the translation
        // -2, so x = 1 goes to 6 and back to 1. Uneven scale or shear needs
        // matrix_4x4_invert_affine.
        out.m[3][r] = -(out.m[0][r] * src.m[3][0] + out.m[1][r] * src.m[3][1] + out.m[2][r] * src.m[3][2]);
    }
    *result = out;
}

void matrix_4x4_invert_affine(Mtxf* m, Mtxf* result) {
    const Mtxf s = *m;
    // a(r, c) = s.m[c][r]; cofactors of the 3x3 part.
    f32 c00 = s.m[1][1] * s.m[2][2] - s.m[2][1] * s.m[1][2];
    f32 c01 = s.m[2][1] * s.m[0][2] - s.m[0][1] * s.m[2][2];
    f32 c02 = s.m[0][1] * s.m[1][2] - s.m[1][1] * s.m[0][2];
    // The three cofactors serve twice, here and as the first output column. For a diagonal of 2,
    // 4, 5, c00 is 20 and det 40, so out.m[0][0] is 0.5. Uneven scale and shear are handled, but
    // the fourth row is taken as 0, 0, 0, 1 without being read.
    f32 det = s.m[0][0] * c00 + s.m[1][0] * c01 + s.m[2][0] * c02;
    // A singular matrix has no inverse; the identity keeps callers away from NaNs.
    if (det == 0.0f || !std::isfinite(det)) {
        matrix_4x4_set_identity(result);
        return;
    }
    Mtxf out;
    out.m[0][0] = c00 / det;
    out.m[0][1] = c01 / det;
    out.m[0][2] = c02 / det;
    out.m[1][0] = (s.m[2][0] * s.m[1][2] - s.m[1][0] * s.m[2][2]) / det;
    out.m[1][1] = (s.m[0][0] * s.m[2][2] - s.m[2][0] * s.m[0][2]) / det;
    out.m[1][2] = (s.m[1][0] * s.m[0][2] - s.m[0][0] * s.m[1][2]) / det;
    out.m[2][0] = (s.m[1][0] * s.m[2][1] - s.m[2][0] * s.m[1][1]) / det;
    out.m[2][1] = (s.m[2][0] * s.m[0][1] - s.m[0][0] * s.m[2][1]) / det;
    out.m[2][2] = (s.m[0][0] * s.m[1][1] - s.m[1][0] * s.m[0][1]) / det;
    for (int r = 0; r < 3; r++) {
        out.m[3][r] = -(out.m[0][r] * s.m[3][0] + out.m[1][r] * s.m[3][1] + out.m[2][r] * s.m[3][2]);
    }
    setFourthRowAffine(&out);
    *result = out;
}

// The arguments run down the columns: a, d, g is the first column of the matrix whose top row is
// a, b, c. The 2x2 helper takes its arguments in the same order.
f32 matrix_3x3_determinant(f32 a, f32 d, f32 g, f32 b, f32 e, f32 h, f32 c, f32 f, f32 i) {
    return a * matrix_2x2_determinant(e, h, f, i) - b * matrix_2x2_determinant(d, g, f, i) +
           c * matrix_2x2_determinant(d, g, e, h);
}

f32 matrix_2x2_determinant(f32 a, f32 c, f32 b, f32 d) {
    return a * d - c * b;
}

namespace {

// The 3x3 minor of a(r, c) = m[c][r] without row `row` and column `col`.
f32 minor3(const Mtxf& m, int row, int col) {
    f32 v[3][3];
    for (int r = 0, i = 0; r < 4; r++) {
        if (r == row) {
            continue;
        }
        for (int c = 0, j = 0; c < 4; c++) {
            if (c == col) {
                continue;
            }
            // i and j count only the rows and columns kept, so with row 1 left out, rows 0, 2 and
            // 3 land in v[0], v[1] and v[2].
            v[i][j++] = m.m[c][r];
        }
        i++;
    }
    return matrix_3x3_determinant(v[0][0], v[1][0], v[2][0], v[0][1], v[1][1], v[2][1], v[0][2], v[1][2],
                                  v[2][2]);
}

} // namespace

// Nothing is divided here, so the result exists for a singular matrix too; matrix_4x4_invert does
// the division by the determinant.
void matrix_4x4_calc_adjugate(Mtxf* m, Mtxf* result) {
    const Mtxf s = *m;
    Mtxf out;
    // adj(r, c) = cofactor(c, r); stored as out.m[c][r].
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            f32 minor = minor3(s, c, r);
            out.m[c][r] = ((r + c) % 2 == 0) ? minor : -minor;
        }
    }
    *result = out;
}

f32 matrix_4x4_determinant(Mtxf* m) {
    // Expansion along the first row of a(r, c) = m[c][r].
    f32 det = 0.0f;
    for (int c = 0; c < 4; c++) {
        f32 term = m->m[c][0] * minor3(*m, 0, c);
        det = (c % 2 == 0) ? det + term : det - term;
    }
    return det;
}

void matrix_4x4_invert(Mtxf* m, Mtxf* result) {
    f32 det = matrix_4x4_determinant(m);
    if (det == 0.0f || !std::isfinite(det)) {
        matrix_4x4_set_identity(result);
        return;
    }
    // The adjugate is complete before result is written, so m and result may be the same matrix.
    Mtxf adj;
    matrix_4x4_calc_adjugate(m, &adj);
    f32 inv = 1.0f / det;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            result->m[c][r] = adj.m[c][r] * inv;
        }
    }
}

// In these scaling helpers m is the flat form of a matrix, with element (column c, row r) at 4c +
// r. This one leaves the column's fourth-row element alone.
void matrix_column_1_scalar_multiply(f32 s, f32* m) {
    for (int i = 0; i < 3; i++) {
        m[i] *= s;
    }
}

void matrix_column_2_scalar_multiply(f32 s, f32* m) {
    for (int i = 4; i < 7; i++) {
        m[i] *= s;
    }
}

void matrix_column_3_scalar_multiply(f32 s, f32* m) {
    // Runs to index 11 and so scales the fourth-row element m[2][3] as well, which
    // matrix_column_3_scalar_multiply_2 leaves out.
    for (int i = 8; i < 12; i++) {
        m[i] *= s;
    }
}

void matrix_column_3_scalar_multiply_2(f32 s, f32* m) {
    for (int i = 8; i < 11; i++) {
        m[i] *= s;
    }
}

void matrix_scalar_multiply(f32 s, f32* m) {
    // Covers columns 0 to 2 with their fourth row; the translation column at 12 to 15 is not
    // scaled.
    for (int i = 0; i < 12; i++) {
        m[i] *= s;
    }
}

// Scales the 3x3 part alone, so an object grows or shrinks about its own origin and keeps its
// position.
void matrix_scalar_multiply_2(f32 s, f32* m) {
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            m[4 * c + r] *= s;
        }
    }
}

void matrix_row_3_scalar_multiply(f32 s, f32* m) {
    for (int c = 0; c < 4; c++) {
        // Takes in the translation's z at index 14, so the transformed z is scaled as a whole.
        m[4 * c + 2] *= s;
    }
}

// Scales the translation along with the 3x3 part, as if the scaling came after the transform: with
// s = 2 a translation of 3 becomes 6.
void matrix_scalar_multiply_3(f32 s, f32* m) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 3; r++) {
            m[4 * c + r] *= s;
        }
    }
}

void matrix_4x4_rotate_vector(Mtxf* m, coord3d* v, coord3d* result) {
    // Copied first because v may also be result, as in mtx4RotateVecInPlace. The translation is
    // ignored, which suits directions; points go through matrix_4x4_transform_vector.
    f32 x = v->x, y = v->y, z = v->z;
    for (int r = 0; r < 3; r++) {
        result->f[r] = m->m[0][r] * x + m->m[1][r] * y + m->m[2][r] * z;
    }
}

void mtx4RotateVecInPlace(Mtxf* m, coord3d* v) {
    matrix_4x4_rotate_vector(m, v, v);
}

void matrix_4x4_transform_vector(Mtxf* m, coord3d* v, coord3d* result) {
    f32 x = v->x, y = v->y, z = v->z;
    for (int r = 0; r < 3; r++) {
        result->f[r] = m->m[0][r] * x + m->m[1][r] * y + m->m[2][r] * z + m->m[3][r];
    }
}

void mtx4TransformVecInPlace(Mtxf* m, coord3d* v) {
    matrix_4x4_transform_vector(m, v, v);
}

void matrix_4x4_f32_to_s32(f32 mf[4][4], s32 ms[4][4]) {
    const f32* e = &mf[0][0];
    s32 words[16];
    for (int i = 0; i < 8; i++) {
        // The second element of every odd pair is in the fourth row, which keeps 65536.
        s32 a = truncToS32(e[2 * i] * D_80032310[0]);
        // Pair i holds elements 2i and 2i + 1, so an odd i ends on a fourth-row element. With
        // D_80032310[0] at 32768, an element of 1.0 is stored as 0.5 while a 1.0 in m[3][3] stays
        // 1.0.
        s32 b = truncToS32(e[2 * i + 1] * D_80032310[i % 2]);
        storeFixedPair(words, i, a, b);
    }
    for (int w = 0; w < 16; w++) {
        ms[w / 4][w % 4] = words[w];
    }
}

void sub_GAME_7F058E78(Mtx* src, Mtxf* dst) {
    const Mtx s = *src;
    f32* out = &dst->m[0][0];
    for (int e = 0; e < 16; e++) {
        // Divides by the scale in force now, so the floats come back as they were only if the
        // scale has not changed since the matrix was converted.
        f32 scale = (e % 4 == 3) ? D_80032310[1] : D_80032310[0];
        out[e] = static_cast<f32>(fixedElement(s, e)) / scale;
    }
}

void sub_GAME_7F059334(Mtx* src, Mtx* dst) {
    // The copy lets src and dst be the same matrix: each element is put together from two words
    // eight apart, which writing in place would overwrite.
    const Mtx s = *src;
    s32* out = &dst->m[0][0];
    for (int e = 0; e < 16; e++) {
        out[e] = fixedElement(s, e);
    }
}

void sub_GAME_7F059244(Mtx* src, Mtx* dst) {
    const Mtx s = *src;
    const s32* in = &s.m[0][0];
    s32* out = &dst->m[0][0];
    for (int i = 0; i < 8; i++) {
        // The reverse of sub_GAME_7F059334: 32-bit elements in plain order are split into integer
        // and fraction halves.
        storeFixedPair(out, i, in[2 * i], in[2 * i + 1]);
    }
}

void matrix_4x4_7F059044(Mtxf* src, Mtx* dst) {
    const f32* in = &src->m[0][0];
    s32* out = &dst->m[0][0];
    for (int e = 0; e < 16; e++) {
        // Uses the plain scale whatever D_80032310 holds, and writes one whole 16.16 value per
        // word, not the split layout; sub_GAME_7F059244 makes that from it.
        out[e] = truncToS32(in[e] * 65536.0f);
    }
}

void matrix_4x4_7F05914C(Mtx* src, Mtxf* dst) {
    const s32* in = &src->m[0][0];
    f32* out = &dst->m[0][0];
    for (int e = 0; e < 16; e++) {
        out[e] = static_cast<f32>(in[e]) * (1.0f / 65536.0f);
    }
}

void matrix_4x4_7F058C4C(f32 factor) {
    // The factor applies to the plain scale, not to the current one: 0.5 followed by 0.25 leaves
    // 16384.
    D_80032310[0] = factor * 65536.0f;
}

void matrix_4x4_7F058C64(void) {
    // There is a single slot, so save and restore pairs cannot nest: a second save before the
    // restore would store the plain 65536 over the earlier scale.
    flt_CODE_bss_80075DA0 = D_80032310[0];
    D_80032310[0] = 65536.0f;
}

void matrix_4x4_7F058C88(void) {
    D_80032310[0] = flt_CODE_bss_80075DA0;
}

void matrix_4x4_7F059D30(Mtxf* m) {
    (void)m;
}
