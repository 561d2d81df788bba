// Quaternions: Euler and matrix conversion, products, slerp, partial rotation, logarithm and
// exponential, and the spherical cubic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "game/math/matrix.h"
#include "game/math/quaternion.h"

namespace {

// Checks quaternion building, conversion, products and interpolation against axis-angle values
// worked in double precision and against the matrix functions. Values are stored w first, then x,
// y, z. A quaternion and its negative are the same rotation, so one comparison helper demands the
// exact sign and the other accepts either; each test picks the one that fits what the function
// promises. Random samples come from fixed generator seeds, so a failure can be repeated.
struct Quat {
    f32 v[4];
};

// The axis may have any length except zero, which would divide by zero. Half the angle goes into
// the values: a quarter turn about X gives (0.7071, 0.7071, 0, 0).
Quat axisAngle(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    double s = std::sin(angle / 2) / len;
    return {{static_cast<f32>(std::cos(angle / 2)), static_cast<f32>(x * s), static_cast<f32>(y * s),
             static_cast<f32>(z * s)}};
}

// The sign counts here: the negated quaternion fails although it is the same rotation.
void expectQuatNear(const f32* got, const Quat& want, double tol, const char* what) {
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(got[i], want.v[i], tol) << what << " [" << i << "]";
    }
}

// Same rotation: equal up to the sign of all four values.
void expectSameRotation(const f32* got, const Quat& want, double tol, const char* what) {
    double d = 0;
    for (int i = 0; i < 4; i++) {
        d += static_cast<double>(got[i]) * want.v[i];
    }
    // A negative dot product means got lies on the opposite side, so it is compared with the
    // negated want.
    double sign = d < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(got[i], sign * want.v[i], tol) << what << " [" << i << "]";
    }
}

double length(const f32* q) {
    return std::sqrt(static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                     static_cast<double>(q[2]) * q[2] + static_cast<double>(q[3]) * q[3]);
}

// Four normal draws scaled to length 1 spread evenly over all rotations, with w of either sign.
Quat randomUnit(std::mt19937& gen) {
    std::normal_distribution<double> n(0.0, 1.0);
    double q[4] = {n(gen), n(gen), n(gen), n(gen)};
    double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {{static_cast<f32>(q[0] / len), static_cast<f32>(q[1] / len), static_cast<f32>(q[2] / len),
             static_cast<f32>(q[3] / len)}};
}

} // namespace

TEST(QuaternionEuler, SixteenBitQuarterTurnAboutX) {
    // 65536 would be a full turn, so 16384 is 90 degrees; its half, 45 degrees, makes w and x
    // equal.
    u16 angles[3] = {16384, 0, 0};
    f32 q[4];
    quaternion_set_rotation_around_xyz(angles, q);
    expectQuatNear(q, {{static_cast<f32>(M_SQRT1_2), static_cast<f32>(M_SQRT1_2), 0, 0}}, 1e-7, "x 90");

    u16 half[3] = {0, 32768, 0};
    quaternion_set_rotation_around_xyz(half, q);
    expectQuatNear(q, {{0, 0, 1, 0}}, 1e-7, "y 180");
}

TEST(QuaternionEuler, SameRotationAsTheEulerMatrix) {
    std::mt19937 gen(4102);
    // The range goes just past a full turn, 6.2832, in both directions.
    std::uniform_real_distribution<float> ang(-6.3f, 6.3f);
    for (int n = 0; n < 200; n++) {
        f32 a[3] = {ang(gen), ang(gen), ang(gen)};
        f32 q[4];
        quaternion_set_rotation_around_xyzf(a, q);
        ASSERT_NEAR(length(q), 1.0, 1e-6) << n;
        Mtxf fromQ, fromEuler;
        // Comparing matrices avoids the sign question, since q and -q give the same matrix.
        quaternion_to_matrix(q, fromQ.m);
        coord3d ca;
        ca.x = a[0];
        ca.y = a[1];
        ca.z = a[2];
        matrix_4x4_set_rotation_around_xyz(&ca, &fromEuler);
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                ASSERT_NEAR(fromQ.m[c][r], fromEuler.m[c][r], 2e-6) << n << " m[" << c << "][" << r << "]";
            }
        }
    }
    // 16-bit angles are fractions of a turn.
    u16 a16[3] = {1000, 50000, 12345};
    f32 af[3];
    for (int i = 0; i < 3; i++) {
        // For example 1000 becomes 1000 * 2 * pi / 65536, about 0.0959 radians.
        af[i] = static_cast<f32>(a16[i] * 2 * M_PI / 65536);
    }
    f32 q16[4], qf[4];
    quaternion_set_rotation_around_xyz(a16, q16);
    quaternion_set_rotation_around_xyzf(af, qf);
    expectQuatNear(q16, {{qf[0], qf[1], qf[2], qf[3]}}, 1e-6, "u16 against radians");
}

TEST(QuaternionEuler, SingleAxes) {
    struct Case {
        // The three builders share one signature, so a function pointer lets one loop test them
        // all. An angle of 0.8 gives w = cos 0.4, about 0.921, and 0.389 on the chosen axis.
        void (*build)(f32, f32*);
        Quat want;
    } cases[] = {
        {quaternion_set_rotation_around_x, axisAngle(0.8, 1, 0, 0)},
        {quaternion_set_rotation_around_y, axisAngle(0.8, 0, 1, 0)},
        {quaternion_set_rotation_around_z, axisAngle(0.8, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        f32 q[4];
        c.build(0.8f, q);
        expectQuatNear(q, c.want, 1e-7, "axis");
    }
}

TEST(QuaternionMatrix, ConversionsAndTheirEdges) {
    f32 m[4][4];
    f32 two[4] = {2, 0, 0, 0};
    // The input has length 2, and the matrix must still be a pure rotation with no scale.
    quaternion_to_matrix(two, m);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(m[c][r], c == r ? 1.0f : 0.0f) << "length removed " << c << r;
        }
    }
    f32 zero[4] = {0, 0, 0, 0};
    // A zero quaternion has no length to divide by; the agreed result is the identity, not NaN.
    quaternion_to_matrix(zero, m);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(m[c][r], c == r ? 1.0f : 0.0f) << "zero quaternion " << c << r;
        }
    }

    // A quarter turn about Z sends +X to +Y.
    Quat z90 = axisAngle(M_PI / 2, 0, 0, 1);
    quaternion_to_matrix(z90.v, m);
    // m[0] is the image of the X axis, here (0, 1, 0), and m[1] that of Y, (-1, 0, 0). Swapped
    // indices would show as swapped signs.
    EXPECT_NEAR(m[0][0], 0, 1e-7);
    EXPECT_NEAR(m[0][1], 1, 1e-7);
    EXPECT_NEAR(m[1][0], -1, 1e-7);
    EXPECT_NEAR(m[2][2], 1, 1e-7);

    f32 pos[3] = {3, -4, 5};
    // The position lands unchanged in m[3], hence the exact comparisons, beside the same rotation
    // as before.
    quaternion_to_transform_matrix(pos, z90.v, m);
    EXPECT_EQ(m[3][0], 3.0f);
    EXPECT_EQ(m[3][1], -4.0f);
    EXPECT_EQ(m[3][2], 5.0f);
    EXPECT_EQ(m[3][3], 1.0f);
    EXPECT_NEAR(m[0][1], 1, 1e-7);
}

TEST(QuaternionMatrix, RoundTripThroughAMatrix) {
    std::mt19937 gen(11);
    for (int n = 0; n < 300; n++) {
        Quat q = randomUnit(gen);
        f32 m[4][4], back[4];
        quaternion_to_matrix(q.v, m);
        quaternion_from_matrix(m, back);
        // The trace branch is taken for any 1 + trace = 4w^2 > 0: the rounding of that sum,
        // relative to it, grows as 1/w^2 near a half turn.
        double w = q.v[0];
        // The matrix has lost the sign, so either one is accepted. The tolerance stays at 2e-6
        // until |w| drops below about 0.22; at w = 0.01 it is 1e-3.
        expectSameRotation(back, q, std::max(2e-6, 1e-7 / (w * w)), "random");
        // The helper's EXPECT checks do not stop the loop, so this ends the test at the first bad
        // sample instead of reporting hundreds.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    // Half turns: the trace is -1, so the largest diagonal value leads.
    const Quat halves[] = {axisAngle(M_PI, 1, 0, 0), axisAngle(M_PI, 0, 1, 0),  axisAngle(M_PI, 0, 0, 1),
                           axisAngle(M_PI, 1, 1, 0), axisAngle(M_PI, 0, -1, 2), axisAngle(3.1, 1, -2, 3)};
    for (const Quat& q : halves) {
        f32 m[4][4], back[4];
        quaternion_to_matrix(const_cast<f32*>(q.v), m);
        quaternion_from_matrix(m, back);
        double w = q.v[0];
        // For an exact half turn w is only rounding noise near 6e-17, and dividing by its square
        // would allow any result, so a flat 2e-6 applies. At 3.1 radians w is about 0.021 and the
        // tolerance about 2.3e-4.
        expectSameRotation(back, q, std::fabs(w) < 1e-6 ? 2e-6 : std::max(2e-6, 1e-7 / (w * w)), "half turn");
    }
}

TEST(QuaternionProduct, HamiltonRulesAndMatrixComposition) {
    // The units i, j and k sit in slots 1, 2 and 3. Products of 0 and 1 are exact, so the
    // tolerance can be 0.
    f32 i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0}, out[4];
    quaternion_multiply(i, j, out);
    expectQuatNear(out, {{0, 0, 0, 1}}, 0, "i j = k");
    quaternion_multiply(j, i, out);
    expectQuatNear(out, {{0, 0, 0, -1}}, 0, "j i = -k");
    quaternion_multiply(i, i, out);
    expectQuatNear(out, {{-1, 0, 0, 0}}, 0, "i i = -1");
    f32 k[4] = {0, 0, 0, 1};
    // The second argument is both the right operand and the result. Each result value depends on
    // all four old ones, so they must be read before any is overwritten.
    quaternion_multiply_in_place(i, k); // k = i k = -j
    expectQuatNear(k, {{0, 0, -1, 0}}, 0, "in place");
    expectQuatNear(i, {{0, 1, 0, 0}}, 0, "lhs untouched");

    std::mt19937 gen(5);
    for (int n = 0; n < 100; n++) {
        Quat a = randomUnit(gen), b = randomUnit(gen);
        f32 ab[4];
        quaternion_multiply(a.v, b.v, ab);
        Mtxf ma, mb, mab, product;
        quaternion_to_matrix(a.v, ma.m);
        quaternion_to_matrix(b.v, mb.m);
        quaternion_to_matrix(ab, mab.m);
        // The quaternion product a b must match the matrix product in the same order. Rotations do
        // not commute in general, so a swapped operand order would show up here.
        matrix_4x4_multiply(&ma, &mb, &product);
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                ASSERT_NEAR(mab.m[c][r], product.m[c][r], 2e-6) << n;
            }
        }
    }
}

TEST(QuaternionSlerp, ShortestPathNegatesOnlyBelowZero) {
    struct Case {
        Quat q2;
        bool negated;
    } cases[] = {
        {{{0.5f, 0.5f, 0.5f, 0.5f}}, false},
        {{{0, 1, 0, 0}}, false}, // dot exactly 0
        {{{-0.5f, 0.5f, -0.5f, 0.5f}}, true},
    };
    for (const Case& c : cases) {
        // With q1 as the identity the dot product is just q2[0]: 0.5, 0 and -0.5 for the three
        // cases. The call changes q2 in place, so it works on a copy.
        f32 q1[4] = {1, 0, 0, 0}, q2[4];
        for (int i = 0; i < 4; i++) {
            q2[i] = c.q2.v[i];
        }
        quaternion_ensure_shortest_path(q1, q2);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(q2[i], c.negated ? -c.q2.v[i] : c.q2.v[i]) << i;
        }
    }
}

TEST(QuaternionSlerp, EndsMidpointAndNearlyEqualKeys) {
    Quat a = axisAngle(0.2, 1, 2, 3), b = axisAngle(1.4, -1, 0, 2);
    f32 out[4];
    // The dot product of a and b is about 0.80, so neither is negated and both ends must come back
    // with their own sign.
    quaternion_slerp(a.v, b.v, 0.0f, out);
    expectQuatNear(out, a, 1e-6, "t = 0");
    quaternion_slerp(a.v, b.v, 1.0f, out);
    expectQuatNear(out, b, 1e-6, "t = 1");

    // Half way between 0 and a quarter turn about Y: an eighth of a turn. The angle comes from
    // the table arc cosine, so the length is off by up to about 1e-3; the direction is exact.
    Quat id = {{1, 0, 0, 0}}, y90 = axisAngle(M_PI / 2, 0, 1, 0);
    quaternion_slerp(id.v, y90.v, 0.5f, out);
    double len = length(out);
    EXPECT_NEAR(len, 1.0, 1e-3);
    f32 unit[4] = {static_cast<f32>(out[0] / len), static_cast<f32>(out[1] / len),
                   static_cast<f32>(out[2] / len), static_cast<f32>(out[3] / len)};
    // At t = 0.5 both keys get the same weight, so an error in the angle changes only the length;
    // dividing by the length removes it.
    expectQuatNear(unit, axisAngle(M_PI / 4, 0, 1, 0), 1e-6, "eighth turn");

    // d = -1: toward -q2, which is q1 itself.
    f32 neg[4] = {-a.v[0], -a.v[1], -a.v[2], -a.v[3]};
    for (f32 t : {0.0f, 0.3f, 1.0f}) {
        // Even at t = 1 the result is a, not the negated key that was passed in.
        quaternion_slerp(a.v, neg, t, out);
        expectQuatNear(out, a, 1e-6, "opposite keys");
    }

    // Keys closer than 0.99999 blend linearly, with no division by a tiny sine.
    Quat c = axisAngle(0.5, 0, 0, 1), d = axisAngle(0.5001, 0, 0, 1);
    quaternion_slerp(c.v, d.v, 0.25f, out);
    for (int i = 0; i < 4; i++) {
        // The comparison is exact, so the function has to form this same weighted sum in float.
        // The keys differ by 0.0001 radians, far inside the linear range.
        EXPECT_EQ(out[i], c.v[i] * 0.75f + d.v[i] * 0.25f) << i;
    }
}

TEST(QuaternionSlerp, PartialRotationFromTheIdentity) {
    Quat q = axisAngle(1.2, 0, 1, 0);
    f32 out[4];
    // Here t scales the rotation itself: 0 gives no turn, 1 gives q, and 0.5 turns 1.2 radians
    // into 0.6.
    quaternion_7F05BC68(q.v, 0.0f, out);
    expectQuatNear(out, {{1, 0, 0, 0}}, 1e-7, "t = 0");
    quaternion_7F05BC68(q.v, 1.0f, out);
    expectQuatNear(out, q, 1e-6, "t = 1");
    quaternion_7F05BC68(q.v, 0.5f, out);
    double len = length(out);
    EXPECT_NEAR(len, 1.0, 1e-3);
    // The result is not scaled back to length 1 before this check, so the tolerance has to cover
    // the length error as well.
    expectSameRotation(out, axisAngle(0.6, 0, 1, 0), 2e-3, "half of it");

    // q.w < 0: the identity on that side is (-1, 0, 0, 0).
    f32 neg[4] = {-q.v[0], -q.v[1], -q.v[2], -q.v[3]};
    // The negated quaternion is the same rotation, but the result must keep its sign: the path
    // starts at -1 so that it never crosses to the other side.
    quaternion_7F05BC68(neg, 0.0f, out);
    expectQuatNear(out, {{-1, 0, 0, 0}}, 1e-7, "negative w, t = 0");
    quaternion_7F05BC68(neg, 1.0f, out);
    expectQuatNear(out, {{neg[0], neg[1], neg[2], neg[3]}}, 1e-6, "negative w, t = 1");

    // Almost the identity: the straight blend.
    f32 tiny[4] = {1, 0.001f, 0, 0};
    // The w value stays 1 and x goes from 0 to 0.001, so half way it is 0.0005.
    quaternion_7F05BC68(tiny, 0.5f, out);
    expectQuatNear(out, {{1, 0.0005f, 0, 0}}, 1e-7, "near identity");
}

TEST(QuaternionLogExp, InverseOfEachOther) {
    f32 out[4];
    f32 zero[4] = {7, 0, 0, 0}; // w is ignored
    quaternion_7F05C068(zero, out);
    expectQuatNear(out, {{1, 0, 0, 0}}, 0, "exp 0");

    // The vector's length is half the turn, so pi/4 along X becomes a quarter turn.
    f32 v[4] = {0, static_cast<f32>(M_PI / 4), 0, 0};
    quaternion_7F05C068(v, out);
    expectQuatNear(out, axisAngle(M_PI / 2, 1, 0, 0), 1e-7, "exp of a quarter about X");

    f32 id[4] = {1, 0, 0, 0};
    // The identity has no axis to divide out; its logarithm must be exactly zero, not NaN.
    quaternion_7F05BFD4(id, out);
    expectQuatNear(out, {{0, 0, 0, 0}}, 0, "log 1");

    std::mt19937 gen(3);
    for (int n = 0; n < 100; n++) {
        Quat q = randomUnit(gen);
        // With w at least 0 the half angle is at most pi/2. Flipping all four values keeps the
        // rotation, and the later comparison is strict about sign.
        if (q.v[0] < 0) {
            for (f32& x : q.v) {
                x = -x;
            }
        }
        f32 l[4], back[4];
        quaternion_7F05BFD4(q.v, l);
        // The logarithm of a unit quaternion is a pure vector, so w must be exactly 0.
        EXPECT_EQ(l[0], 0.0f);
        quaternion_7F05C068(l, back);
        // Through the table arc cosine: within about 0.006 of the angle.
        expectQuatNear(back, q, 6e-3, "exp(log q)");
    }
}

TEST(QuaternionCubic, ControlPointsAndEnds) {
    // Keys evenly spaced about one axis: the inner control point is the key itself.
    Quat k0 = axisAngle(0.0, 0, 0, 1), k1 = axisAngle(0.5, 0, 0, 1), k2 = axisAngle(1.0, 0, 0, 1),
         k3 = axisAngle(1.5, 0, 0, 1);
    f32 s[4];
    // Seen from k1 the neighbours lie 0.5 radians away on opposite sides, so their pulls cancel.
    quaternion_7F05C138(k0.v, k1.v, k2.v, s);
    expectQuatNear(s, k1, 1e-6, "control point");

    f32 out[4];
    for (f32 t : {0.0f, 1.0f}) {
        // A fresh copy on each pass keeps any sign change made to the key away from k2 and from
        // the next pass.
        Quat q2 = k2;
        quaternion_7F05C2F0(k0.v, k1.v, q2.v, k3.v, t, out);
        expectQuatNear(out, t == 0.0f ? k1 : k2, 1e-6, "ends");
    }
    Quat q2 = k2;
    quaternion_7F05C2F0(k0.v, k1.v, q2.v, k3.v, 0.5f, out);
    double len = length(out);
    f32 unit[4] = {static_cast<f32>(out[0] / len), static_cast<f32>(out[1] / len),
                   static_cast<f32>(out[2] / len), static_cast<f32>(out[3] / len)};
    // Half way between 0.5 and 1.0 radians is 0.75; the length is divided out first, so only the
    // direction is judged.
    expectQuatNear(unit, axisAngle(0.75, 0, 0, 1), 2e-3, "half way along one axis");

    // The shortest-path steps negate the caller's second key and second control point.
    Quat a = axisAngle(0.3, 1, 0, 0), b = axisAngle(0.6, 1, 0, 0);
    f32 nb[4] = {-b.v[0], -b.v[1], -b.v[2], -b.v[3]};
    f32 s1[4] = {a.v[0], a.v[1], a.v[2], a.v[3]};
    f32 s2[4] = {-b.v[0], -b.v[1], -b.v[2], -b.v[3]};
    // Each control point equals its key, and both pairs have a dot product of about -0.989, so
    // both sign flips must happen. Negation is exact, so those checks use tolerance 0.
    quaternion_7F05C250(a.v, s1, s2, nb, 1.0f, out);
    expectQuatNear(nb, b, 0, "q2 negated in place");
    expectQuatNear(s2, b, 0, "s2 negated in place");
    expectQuatNear(out, b, 1e-6, "t = 1 on the shorter arc");
}
