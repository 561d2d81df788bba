// Quaternions of the game: Euler and matrix conversion, products, slerp and the spherical
// cubic used to blend joint and weapon rotations.
#include "game/math/quaternion.h"

#include "PR/gu.h"
#include "game/math/trig.h"

#include <cmath>

namespace {

// Rotations go from angles or matrices to four floats, w first, are combined or blended there, and
// go back to a matrix. The four-key cubic at the end uses most of the other steps: products and
// logarithms give a control point for each middle key, then three slerps are nested. Nothing is
// kept between calls. quaternion_slerp does not choose the arc itself, so the signs of its inputs
// must be settled first, and the logarithm and control points expect unit quaternions.
constexpr f32 kRadPerAngleUnit = 6.28318530717958647692f / 65536.0f;
// Closer than this the sine of the angle between two keys is too small to divide by.
constexpr f32 kNearlyParallel = 0.99999f;

f32 dot4(const f32* a, const f32* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void copy4(const f32* src, f32* dst) {
    for (int i = 0; i < 4; i++) {
        dst[i] = src[i];
    }
}

// Half angles in, quaternion out: the product of the Z, Y and X rotations.
void eulerQuaternion(f32 hx, f32 hy, f32 hz, f32* q) {
    f32 cx = __cosf(hx), sx = __sinf(hx);
    f32 cy = __cosf(hy), sy = __sinf(hy);
    f32 cz = __cosf(hz), sz = __sinf(hz);
    q[0] = cz * cx * cy + sz * sx * sy;
    q[1] = cz * cy * sx - sz * cx * sy;
    q[2] = cz * cx * sy + sz * cy * sx;
    q[3] = sz * cx * cy - cz * sx * sy;
}

// axis is the index in q, 1 to 3 for x, y and z; 0 would overwrite the cosine. The vector part is
// cleared before the sine goes in.
void axisQuaternion(f32 angle, int axis, f32* q) {
    f32 h = angle * 0.5f;
    q[0] = __cosf(h);
    q[1] = q[2] = q[3] = 0.0f;
    q[axis] = __sinf(h);
}

// The vector part of the logarithm of a unit quaternion: axis times half angle.
void logVector(const f32* q, f32* v) {
    // game::acosf clamps its input, so a w that rounding pushed slightly past 1 still gives an
    // angle instead of a NaN.
    f32 theta = game::acosf(q[0]);
    f32 s = __sinf(theta);
    if (s == 0.0f) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    f32 k = theta / s;
    v[0] = q[1] * k;
    v[1] = q[2] * k;
    v[2] = q[3] * k;
}

} // namespace

// 16384 is a quarter turn: times 2pi / 65536 it is pi/2, and the half angle passed on is pi/4.
void quaternion_set_rotation_around_xyz(u16 angles[3], f32* q) {
    eulerQuaternion(static_cast<f32>(angles[0]) * kRadPerAngleUnit * 0.5f,
                    static_cast<f32>(angles[1]) * kRadPerAngleUnit * 0.5f,
                    static_cast<f32>(angles[2]) * kRadPerAngleUnit * 0.5f, q);
}

void quaternion_set_rotation_around_xyzf(f32 angles[3], f32* q) {
    eulerQuaternion(angles[0] * 0.5f, angles[1] * 0.5f, angles[2] * 0.5f, q);
}

void quaternion_set_rotation_around_x(f32 angle, f32* q) {
    axisQuaternion(angle, 1, q);
}

void quaternion_set_rotation_around_y(f32 angle, f32* q) {
    axisQuaternion(angle, 2, q);
}

void quaternion_set_rotation_around_z(f32 angle, f32* q) {
    axisQuaternion(angle, 3, q);
}

void quaternion_to_matrix(f32* q, f32 m[4][4]) {
    f32 w = q[0], x = q[1], y = q[2], z = q[3];
    f32 n = w * w + x * x + y * y + z * z;
    // A zero quaternion has no rotation to give: s = 0 makes it the identity, not NaNs.
    f32 s = (n == 0.0f) ? 0.0f : 2.0f / n;
    // For a quarter turn about Z, w = z = 0.7071 and s = 2, so m[0][0] = 0 and m[0][1] = 1: the X
    // axis lands on Y.
    m[0][0] = 1.0f - s * (y * y + z * z);
    m[0][1] = s * (x * y + w * z);
    m[0][2] = s * (x * z - w * y);
    m[0][3] = 0.0f;
    m[1][0] = s * (x * y - w * z);
    m[1][1] = 1.0f - s * (x * x + z * z);
    m[1][2] = s * (y * z + w * x);
    m[1][3] = 0.0f;
    m[2][0] = s * (x * z + w * y);
    m[2][1] = s * (y * z - w * x);
    m[2][2] = 1.0f - s * (x * x + y * y);
    m[2][3] = 0.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void quaternion_to_transform_matrix(f32 position[3], f32* q, f32 m[4][4]) {
    // Must come first, because it zeroes the translation column that is filled next.
    quaternion_to_matrix(q, m);
    m[3][0] = position[0];
    m[3][1] = position[1];
    m[3][2] = position[2];
}

void quaternion_from_matrix(f32 m[4][4], f32* q) {
    // For a rotation matrix without scale this sum is 4w^2, so r is 2|w| and each off-diagonal
    // difference is 4w times a component. The identity gives d = 4, r = 2 and q = (1, 0, 0, 0).
    f32 d = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    if (d > 0.0f) {
        f32 r = std::sqrt(d);
        f32 f = 0.5f / r;
        q[0] = r / 2.0f;
        q[1] = (m[1][2] - m[2][1]) * f;
        q[2] = (m[2][0] - m[0][2]) * f;
        q[3] = (m[0][1] - m[1][0]) * f;
        return;
    }
    // Near a half turn w is small: start from the axis with the largest diagonal value.
    int i = 0;
    if (m[1][1] > m[0][0]) {
        i = 1;
    }
    if (m[2][2] > m[i][i]) {
        i = 2;
    }
    // Taking j and k in cyclic order after i keeps the sign of the w term right for each axis. A
    // half turn about Y has the diagonal -1, 1, -1, so i = 1, j = 2, k = 0, r = 2 and y = 1.
    int j = (i + 1) % 3;
    int k = (i + 2) % 3;
    f32 r = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    f32 f = 0.5f / r;
    f32 out[4];
    out[1 + i] = r / 2.0f;
    out[0] = (m[j][k] - m[k][j]) * f;
    out[1 + j] = (m[i][j] + m[j][i]) * f;
    out[1 + k] = (m[i][k] + m[k][i]) * f;
    copy4(out, q);
}

void quaternion_multiply(f32* lhs, f32* rhs, f32* result) {
    // Both inputs are read in full before the first write; quaternion_multiply_in_place depends on
    // this, since it passes rhs as the result too.
    f32 w1 = lhs[0], x1 = lhs[1], y1 = lhs[2], z1 = lhs[3];
    f32 w2 = rhs[0], x2 = rhs[1], y2 = rhs[2], z2 = rhs[3];
    result[0] = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
    result[1] = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
    result[2] = w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2;
    result[3] = w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2;
}

void quaternion_multiply_in_place(f32* lhs, f32* rhs) {
    quaternion_multiply(lhs, rhs, rhs);
}

void quaternion_ensure_shortest_path(f32* q1, f32* q2) {
    // q and -q are the same rotation, so the flip changes the path of a blend but not the key
    // itself.
    if (dot4(q1, q2) < 0.0f) {
        for (int i = 0; i < 4; i++) {
            q2[i] = -q2[i];
        }
    }
}

void quaternion_slerp(f32* q1, f32* q2, f32 t, f32* result) {
    f32 d = dot4(q1, q2);
    f32 a, b;
    // q2 is almost -q1 here. Plain weights would nearly cancel at t = 0.5, so q2 is subtracted and
    // the result stays close to q1, ending at -q2.
    if (d < -kNearlyParallel) {
        a = 1.0f - t;
        b = -t;
    } else if (d > kNearlyParallel) {
        a = 1.0f - t;
        b = t;
    } else {
        f32 theta = game::acosf(d);
        f32 s = __sinf(theta);
        a = __sinf((1.0f - t) * theta) / s;
        b = __sinf(t * theta) / s;
    }
    f32 out[4];
    for (int i = 0; i < 4; i++) {
        out[i] = q1[i] * a + q2[i] * b;
    }
    copy4(out, result);
}

void quaternion_7F05BC68(f32* q, f32 t, f32* result) {
    // The identity on q's side of the sphere, so the shorter arc is taken.
    f32 one = q[0] >= 0.0f ? 1.0f : -1.0f;
    // With the sign folded away the angle to the chosen identity is at most a quarter circle,
    // which is at most a half turn of rotation.
    f32 aw = std::fabs(q[0]);
    f32 w0, f;
    if (aw > kNearlyParallel) {
        w0 = one * (1.0f - t);
        f = t;
    } else {
        f32 theta = game::acosf(aw);
        f32 s = __sinf(theta);
        w0 = one * __sinf((1.0f - t) * theta) / s;
        f = __sinf(t * theta) / s;
    }
    // The identity has no vector part, so its weight w0 enters w alone.
    f32 out[4] = {w0 + q[0] * f, f * q[1], f * q[2], f * q[3]};
    copy4(out, result);
}

void quaternion_7F05BFD4(f32* q, f32* result) {
    f32 v[3];
    logVector(q, v);
    result[0] = 0.0f;
    result[1] = v[0];
    result[2] = v[1];
    result[3] = v[2];
}

void quaternion_7F05C068(f32* v, f32* result) {
    f32 x = v[1], y = v[2], z = v[3];
    f32 theta = std::sqrt(x * x + y * y + z * z);
    // The exponential of zero is the identity; dividing by the zero length would give NaNs.
    if (theta == 0.0f) {
        result[0] = 1.0f;
        result[1] = result[2] = result[3] = 0.0f;
        return;
    }
    f32 k = __sinf(theta) / theta;
    result[0] = __cosf(theta);
    result[1] = x * k;
    result[2] = y * k;
    result[3] = z * k;
}

void quaternion_7F05C138(f32* q0, f32* q1, f32* q2, f32* result) {
    // The conjugate stands in for the inverse, which holds only for a unit q1. The products below
    // are then the neighbours as seen from q1.
    f32 c[4] = {q1[0], -q1[1], -q1[2], -q1[3]};
    f32 a[4], b[4];
    quaternion_multiply(c, q0, a);
    quaternion_multiply(c, q2, b);
    f32 la[3], lb[3];
    logVector(a, la);
    logVector(b, lb);
    // Evenly spaced keys on one axis have opposite logarithms, so e is zero and the control point
    // is q1 itself. Logarithms of -0.2 and 0.4 give -0.05.
    f32 e[4] = {0.0f, -(la[0] + lb[0]) / 4.0f, -(la[1] + lb[1]) / 4.0f, -(la[2] + lb[2]) / 4.0f};
    f32 ex[4];
    quaternion_7F05C068(e, ex);
    quaternion_multiply(q1, ex, result);
}

void quaternion_7F05C250(f32* q1, f32* s1, f32* s2, f32* q2, f32 t, f32* result) {
    f32 a[4], b[4];
    quaternion_ensure_shortest_path(q1, q2);
    quaternion_slerp(q1, q2, t, a);
    quaternion_ensure_shortest_path(s1, s2);
    quaternion_slerp(s1, s2, t, b);
    // Each pair was aligned only within itself, so the two blends can still lie on opposite sides.
    // Only the local b is flipped.
    if (dot4(a, b) < 0.0f) {
        for (int i = 0; i < 4; i++) {
            b[i] = -b[i];
        }
    }
    // The weight is 0 at both ends, so the curve passes through q1 and q2, and peaks at 0.5 for t
    // = 0.5, where the control points pull hardest.
    quaternion_slerp(a, b, 2.0f * t * (1.0f - t), result);
}

void quaternion_7F05C2F0(f32* q0, f32* q1, f32* q2, f32* q3, f32 t, f32* result) {
    f32 s1[4], s2[4];
    // Both control points are computed before the last call, which may negate q2.
    quaternion_7F05C138(q0, q1, q2, s1);
    quaternion_7F05C138(q1, q2, q3, s2);
    quaternion_7F05C250(q1, s1, s2, q2, t, result);
}
