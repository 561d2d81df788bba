// The game's float matrices: construction, Euler angles, view and object matrices,
// products, inverses, scaling and vectors. Products and inverses of the fixtures below were
// worked exactly with rational arithmetic outside the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "PR/gu.h"
#include "game/math/matrix.h"

namespace {

// Flat element e lands in m[e / 4][e % 4], so four numbers in a fixture are one m[c], a column in
// the c, r reading used below; the last four hold the translation. The parameter is a reference to
// exactly 16 floats, so an array of another length does not compile.
Mtxf fromFlat(const f32 (&v)[16]) {
    Mtxf m;
    std::memcpy(&m, v, sizeof(m));
    return m;
}

// Uses EXPECT, not ASSERT, so one run reports each wrong element. A NaN in got fails whatever the
// tolerance, since no comparison with NaN holds.
void expectMatrixNear(const Mtxf& got, const f32 (&want)[16], double tol, const char* what) {
    const f32* g = &got.m[0][0];
    for (int e = 0; e < 16; e++) {
        EXPECT_NEAR(g[e], want[e], tol)
            << what << " element " << e << " (m[" << e / 4 << "][" << e % 4 << "])";
    }
}

// Tolerance 0 passes when the difference is exactly 0, so -0.0 matches 0.0. The transposes and
// inverses below rely on that, as negating a zero term gives -0.0. Use memcmp where the sign of
// zero matters.
void expectMatrixEq(const Mtxf& got, const f32 (&want)[16], const char* what) {
    expectMatrixNear(got, want, 0.0, what);
}

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rz * Ry * Rx in double from the right-hand rule, as m[c][r].
void referenceEuler(double x, double y, double z, double out[4][4]) {
    // Each inner brace is the image of one axis: rx[1] = (0, cos x, sin x) is where +Y goes, which
    // makes a positive turn carry +Y towards +Z.
    double rx[3][3] = {{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}};
    double ry[3][3] = {{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}};
    double rz[3][3] = {{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}};
    double yx[3][3], zyx[3][3];
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            yx[c][r] = 0;
            for (int k = 0; k < 3; k++) {
                // Column c of a product is the left matrix applied to column c of the right one,
                // so k picks the column of the left factor and the row of the right. X is applied
                // first and Z last; swapping the two loops' factors would give another rotation.
                yx[c][r] += ry[k][r] * rx[c][k];
            }
        }
    }
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            zyx[c][r] = 0;
            for (int k = 0; k < 3; k++) {
                zyx[c][r] += rz[k][r] * yx[c][k];
            }
        }
    }
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            // Pads the 3x3 result with the fourth row and column of the identity, so it can be
            // compared with all 16 elements.
            out[c][r] = (c < 3 && r < 3) ? zyx[c][r] : (c == r ? 1.0 : 0.0);
        }
    }
}

coord3d point(f32 x, f32 y, f32 z) {
    coord3d p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

void expectPointNear(const coord3d& got, f32 x, f32 y, f32 z, double tol, const char* what) {
    EXPECT_NEAR(got.x, x, tol) << what;
    EXPECT_NEAR(got.y, y, tol) << what;
    EXPECT_NEAR(got.z, z, tol) << what;
}

// Rejects infinities as well as NaN, so a division by a zero length is caught in either form.
bool allFinite(const Mtxf& m) {
    for (int e = 0; e < 16; e++) {
        if (!std::isfinite((&m.m[0][0])[e])) {
            return false;
        }
    }
    return true;
}

// Fixtures: A and B general, B's fourth row non-trivial.
const f32 kA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const f32 kB[16] = {2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 0, 4, 0, 2, 1};
// Column c mixes the columns of A by the numbers in kB's column c. For c = 1, (0, 1, 0, 3) gives
// A's column 1 plus 3 times its column 3: 5 + 3 * 13 = 44, then 48, 52, 56.
const f32 kAB[16] = {11, 14, 17, 20, 44, 48, 52, 56, 15, 18, 21, 24, 35, 42, 49, 56};
// Both read as affine (fourth rows 0, 0, 0, 1).
const f32 kABAffine[16] = {11, 14, 17, 0, 5, 6, 7, 0, 15, 18, 21, 0, 35, 42, 49, 1};

} // namespace

TEST(MatrixBuild, IdentityPositionAndCopy) {
    Mtxf m = fromFlat(kA);
    matrix_4x4_set_identity(&m);
    expectMatrixEq(m, kIdentity, "identity");

    coord3d pos = point(1, 2, 3);
    // Starts from kA again, whose 16 values all differ and are not zero, so a write outside the
    // translation shows up.
    m = fromFlat(kA);
    matrix_4x4_set_position(&pos, &m);
    const f32 onlyTranslation[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 16};
    expectMatrixEq(m, onlyTranslation, "set_position touches m[3][0..2] only");

    matrix_4x4_set_identity_and_position(&pos, &m);
    const f32 moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    expectMatrixEq(m, moved, "identity and position");

    Mtxf src = fromFlat(kA), dst;
    matrix_4x4_copy(&src, &dst);
    expectMatrixEq(dst, kA, "copy");
}

TEST(MatrixBuild, SingleAxisRotationsFollowTheRightHandRule) {
    const f32 q = static_cast<f32>(M_PI / 2);
    // The rows must stay in the order x, y, z: the axis-number loop below uses the axis as an
    // index into this table.
    struct Case {
        void (*build)(f32, Mtxf*);
        coord3d from;
        coord3d to; // a positive quarter turn
        // Positions as {c, r} pairs into m. For x, cos is read at m[1][1], sin at m[1][2] and -sin
        // at m[2][1].
        int cosA[2], sinA[2], negSinA[2];
    } cases[] = {
        {matrix_4x4_set_rotation_around_x, point(0, 1, 0), point(0, 0, 1), {1, 1}, {1, 2}, {2, 1}}, // +Y to
                                                                                                    // +Z
        {matrix_4x4_set_rotation_around_y, point(0, 0, 1), point(1, 0, 0), {0, 0}, {2, 0}, {0, 2}}, // +Z to
                                                                                                    // +X
        {matrix_4x4_set_rotation_around_z, point(1, 0, 0), point(0, 1, 0), {0, 0}, {0, 1}, {1, 0}}, // +X to
                                                                                                    // +Y
    };
    for (const Case& c : cases) {
        Mtxf m;
        c.build(q, &m);
        coord3d from = c.from, out;
        matrix_4x4_rotate_vector(&m, &from, &out);
        expectPointNear(out, c.to.x, c.to.y, c.to.z, 1e-6, "quarter turn");

        // An angle where sin (0.2955) and cos (0.9553) differ and neither is near 0 or 1, so
        // swapped elements or a wrong sign cannot pass. The expected values use the double 0.3,
        // about 1.2e-8 from 0.3f, well inside the tolerance of 1e-7.
        c.build(0.3f, &m);
        EXPECT_NEAR(m.m[c.cosA[0]][c.cosA[1]], std::cos(0.3), 1e-7);
        EXPECT_NEAR(m.m[c.sinA[0]][c.sinA[1]], std::sin(0.3), 1e-7);
        EXPECT_NEAR(m.m[c.negSinA[0]][c.negSinA[1]], -std::sin(0.3), 1e-7);
        EXPECT_EQ(m.m[3][3], 1.0f);
        EXPECT_EQ(m.m[3][0], 0.0f);
    }
    // The same turns by axis number; any number past 1 is z.
    for (s32 axis : {0, 1, 2, 5}) {
        Mtxf byAxis, direct;
        matrix_4x4_set_rotation_around_axis(axis, 0.3f, &byAxis);
        // Axis 5 uses the z row, as axis 2 does. Both matrices come from the same float angle, so
        // they are compared exactly.
        cases[axis < 2 ? axis : 2].build(0.3f, &direct);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                EXPECT_EQ(byAxis.m[r][c], direct.m[r][c]) << "axis " << axis << " [" << r << "][" << c << "]";
            }
        }
    }

    f32 pos[3] = {4, 5, 6};
    Mtxf m;
    matrix_4x4_set_position_and_rotation_around_y(pos, q, &m);
    coord3d z = point(0, 0, 1), out;
    // The turn takes (0, 0, 1) to (1, 0, 0), then the move adds (4, 5, 6), giving (5, 5, 6).
    // Moving first and turning afterwards would give another point.
    matrix_4x4_transform_vector(&m, &z, &out);
    expectPointNear(out, 5, 5, 6, 1e-6, "Y turn then move");
}

TEST(MatrixEuler, IsZTimesYTimesX) {
    std::mt19937 gen(26);
    // A full turn is about 6.28, so the range goes past it in both directions and covers angles
    // that have not been wrapped.
    std::uniform_real_distribution<float> ang(-7.0f, 7.0f);
    for (int n = 0; n < 200; n++) {
        // C++ leaves the order of the three draws open, so compilers may hand them to different
        // axes. The check does not depend on it, because the reference is built from the fields of
        // a.
        coord3d a = point(ang(gen), ang(gen), ang(gen));
        Mtxf m;
        matrix_4x4_set_rotation_around_xyz(&a, &m);
        double ref[4][4];
        referenceEuler(a.x, a.y, a.z, ref);
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                ASSERT_NEAR(m.m[c][r], ref[c][r], 1e-6) << n << " m[" << c << "][" << r << "]";
            }
        }
        // Orthonormal: columns of unit length, at right angles, determinant +1.
        for (int i = 0; i < 3; i++) {
            // Dot products of columns i and j, summed in double so that the sum adds no float
            // rounding of its own: 1 on the diagonal, 0 elsewhere.
            for (int j = 0; j < 3; j++) {
                double d = 0;
                for (int k = 0; k < 3; k++) {
                    d += static_cast<double>(m.m[i][k]) * m.m[j][k];
                }
                ASSERT_NEAR(d, i == j ? 1.0 : 0.0, 1e-6) << n;
            }
        }
        // Needed besides the dot products: a mirrored basis passes those too, but its determinant
        // is -1.
        ASSERT_NEAR(matrix_4x4_determinant(&m), 1.0, 1e-6) << n;
    }

    coord3d pos = point(7, 8, 9), a = point(0.1f, 0.2f, 0.3f);
    Mtxf m, r;
    matrix_4x4_set_position_and_rotation_around_xyz(&pos, &a, &m);
    matrix_4x4_set_rotation_around_xyz(&a, &r);
    const f32* mm = &m.m[0][0];
    const f32* rr = &r.m[0][0];
    // Elements 0 to 11 are m[0] to m[2], which must be identical to the plain rotation; the
    // position may alter m[3] alone.
    for (int e = 0; e < 12; e++) {
        EXPECT_EQ(mm[e], rr[e]) << e;
    }
    EXPECT_EQ(m.m[3][0], 7.0f);
    EXPECT_EQ(m.m[3][1], 8.0f);
    EXPECT_EQ(m.m[3][2], 9.0f);
}

TEST(MatrixEuler, RoundTripAndTheQuarterTurnCase) {
    // The angles come back through the table arc cosine: within 0.006 rad (its widest gap).
    const double tol = 6e-3;
    struct Case {
        f32 x, y, z;
        // Expected angles in [0, 2pi), kept in double. Two triples give the same rotation, (x, y,
        // z) and (x + pi, pi - y, z + pi); the inputs keep y between -pi/2 and pi/2, so the
        // expected answer is the one with cos y above 0.
        double wx, wy, wz;
    } cases[] = {
        {0.1f, 0.2f, 0.3f, 0.1, 0.2, 0.3},
        {-0.1f, 0.2f, -0.3f, 2 * M_PI - 0.1, 0.2, 2 * M_PI - 0.3}, // wrapped into [0, 2pi)
        {2.0f, -1.0f, 3.0f, 2.0, 2 * M_PI - 1.0, 3.0},
    };
    for (const Case& c : cases) {
        coord3d a = point(c.x, c.y, c.z), back;
        Mtxf m;
        matrix_4x4_set_rotation_around_xyz(&a, &m);
        matrix_4x4_get_rotation_around_xyz(&m, &back);
        EXPECT_NEAR(back.x, c.wx, tol) << c.x;
        EXPECT_NEAR(back.y, c.wy, tol) << c.y;
        EXPECT_NEAR(back.z, c.wz, tol) << c.z;
    }

    // Y at pi/2: X and Z turn about the same axis; X comes back 0 and Z carries the rest.
    coord3d a = point(0.4f, static_cast<f32>(M_PI / 2), 0.1f), back;
    Mtxf m, again;
    matrix_4x4_set_rotation_around_xyz(&a, &m);
    matrix_4x4_get_rotation_around_xyz(&m, &back);
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_NEAR(back.y, M_PI / 2, tol);
    // Z is checked by rebuilding the matrix. At this Y, a turn by x about X equals a turn by -x
    // about Z made afterwards, so 0.4 and 0.1 merge into one Z turn of 0.1 - 0.4 = -0.3.
    matrix_4x4_set_rotation_around_xyz(&back, &again);
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            // Wider than tol because the errors of two recovered angles, Y and Z, can add up in
            // one element.
            EXPECT_NEAR(again.m[c][r], m.m[c][r], 1e-2) << c << r;
        }
    }
}

TEST(MatrixView, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    // Along -Z from (0, 0, 5): the view is a move by -5 in Z.
    Mtxf m;
    matrix_4x4_set_lookat(&m, 0, 0, 5, 0, 0, -1, 0, 1, 0);
    const f32 back5[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    expectMatrixNear(m, back5, 1e-6, "look down -Z");

    // Along +X from (1, 2, 3) with +Y up: side = up x (-forward) = +Z.
    const f32 along[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -3, -2, 1, 1};
    // The direction has length 4 and the expected matrix has unit axes, so the function has to
    // normalise it.
    matrix_4x4_set_lookat(&m, 1, 2, 3, 4, 0, 0, 0, 1, 0);
    expectMatrixNear(m, along, 1e-6, "look along +X");
    coord3d ahead = point(6, 2, 3), v;
    matrix_4x4_transform_vector(&m, &ahead, &v);
    expectPointNear(v, 0, 0, -5, 1e-6, "five ahead");
    coord3d right = point(1, 2, 4);
    matrix_4x4_transform_vector(&m, &right, &v);
    expectPointNear(v, 1, 0, 0, 1e-6, "one to the right");

    // Target minus eye is (8, 0, 0), the same direction as above with another length.
    matrix_4x4_set_lookat_target(&m, 1, 2, 3, 9, 2, 3, 0, 1, 0);
    expectMatrixNear(m, along, 1e-6, "the same towards a target");

    // Up not at right angles to the view: only its perpendicular part counts.
    matrix_4x4_set_lookat(&m, 1, 2, 3, 4, 0, 0, 1, 2, 0);
    expectMatrixNear(m, along, 1e-6, "slanted up");
}

TEST(MatrixView, BasisPointsMinusZAlongForward) {
    // The opposite mapping to the look-at matrix for the same eye and direction: its 3x3 part is
    // the transpose of the one in "along", and the last column is the plain position, not a
    // negated dot product.
    const f32 want[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 1};
    Mtxf m = fromFlat(kA);
    matrix_4x4_set_basis_and_position(&m, 1, 2, 3, 2, 0, 0, 0, 1, 0);
    expectMatrixNear(m, want, 1e-6, "basis");
    coord3d minusZ = point(0, 0, -1), v;
    matrix_4x4_rotate_vector(&m, &minusZ, &v);
    expectPointNear(v, 1, 0, 0, 1e-6, "-Z along forward");

    m = fromFlat(kA);
    matrix_4x4_set_basis_and_position_target(&m, 1, 2, 3, 5, 2, 3, 0, 1, 0);
    expectMatrixNear(m, want, 1e-6, "basis towards a target");
}

TEST(MatrixView, DegenerateDirectionsGiveNoNaN) {
    Mtxf m;
    matrix_4x4_set_lookat(&m, 1, 2, 3, 0, 0, 0, 0, 1, 0); // no forward
    EXPECT_TRUE(allFinite(m));
    // Up and forward are parallel, so their cross product, the side vector, has length 0 and
    // cannot be normalised by a plain division.
    matrix_4x4_set_lookat(&m, 1, 2, 3, 0, 2, 0, 0, 1, 0); // up along forward
    EXPECT_TRUE(allFinite(m));
    matrix_4x4_set_basis_and_position(&m, 1, 2, 3, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(allFinite(m));
    // The position must survive even when no basis can be formed.
    EXPECT_EQ(m.m[3][0], 1.0f);
    matrix_4x4_set_rotation_axis_angle(&m, 0.5f, 0, 0, 0);
    EXPECT_TRUE(allFinite(m));
}

TEST(MatrixView, AxisAngleIsTheTransposeOfAlign) {
    for (f32 angle : {0.0f, 0.7f, -2.0f, 3.0f}) {
        Mtxf m;
        // A vertical direction has no horizontal part to build a side vector from. The expected
        // result is the exact identity whatever the roll angle, and the same holds for the
        // downward direction of length 3.
        matrix_4x4_set_rotation_axis_angle(&m, angle, 0, 1, 0);
        expectMatrixEq(m, kIdentity, "vertical direction");
        matrix_4x4_set_rotation_axis_angle(&m, angle, 0, -3, 0);
        expectMatrixEq(m, kIdentity, "vertical direction, down");
    }

    // Looking along -Z: no roll is the identity; a quarter roll sends row 0 to +Y.
    Mtxf m;
    matrix_4x4_set_rotation_axis_angle(&m, 0.0f, 0, 0, -1);
    expectMatrixNear(m, kIdentity, 1e-7, "along -Z");
    matrix_4x4_set_rotation_axis_angle(&m, static_cast<f32>(M_PI / 2), 0, 0, -2);
    const f32 rolled[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(m, rolled, 1e-6, "quarter roll");

    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 100; n++) {
        // Separate declarators are evaluated from left to right, so angle, x, y and z take the
        // draws in a fixed order.
        f32 angle = u(gen) * 3.0f, x = u(gen), y = u(gen), z = u(gen);
        f32 g[4][4];
        // guAlignF takes degrees while the matrix functions take radians; 57.295776 is 180 / pi.
        guAlignF(g, angle * 57.295776f, x, y, z);
        matrix_4x4_set_rotation_axis_angle(&m, angle, x, y, z);
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                // The indices are swapped on purpose: m is compared with the transpose of g.
                ASSERT_NEAR(m.m[c][r], g[r][c], 1e-5) << n << " m[" << c << "][" << r << "]";
            }
        }
        Mtxf a;
        matrix_4x4_align(&a, angle, x, y, z);
        // Unlike its transpose above, matrix_4x4_align must match guAlignF bit for bit, the signs
        // of zeros included.
        ASSERT_EQ(std::memcmp(&a, g, sizeof(g)), 0) << n;
    }
}

TEST(MatrixProjection, PerspectiveValuesAndDepthScale) {
    // fovy pi/2: cot 1. aspect 2, near 1, far 3, scale 1.
    Mtxf m = fromFlat(kA);
    u16 norm = 0;
    matrix_4x4_set_projection(&m, &norm, static_cast<f32>(M_PI / 2), 2.0f, 1.0f, 3.0f, 1.0f);
    // The usual perspective terms times 65536: cot / aspect = 0.5 gives 32768, (1 + 3) / (1 - 3) =
    // -2 gives -131072, and 2 * 1 * 3 / (1 - 3) = -3 gives -196608.
    const f32 want[16] = {32768, 0, 0, 0, 0, 65536, 0, 0, 0, 0, -131072, -65536, 0, 0, -196608, 0};
    expectMatrixNear(m, want, 0.05, "projection");
    EXPECT_EQ(norm, 32768); // 131072 / 4
    // A null norm pointer must be accepted. Scale 0.5 halves the -65536 at m[2][3].
    matrix_4x4_set_projection(&m, nullptr, 1.0f, 1.0f, 10.0f, 30.0f, 0.5f);
    EXPECT_NEAR(m.m[2][3], -32768.0f, 0.0f);
}

TEST(MatrixProjection, SingularProjectionStillConverts) {
    // near == far and a zero field of view divide by zero: the values are infinite or NaN, and
    // the fixed-point conversion saturates them (NaN to 0) instead of trapping.
    Mtxf m;
    u16 norm = 0;
    matrix_4x4_set_projection(&m, &norm, 0.0f, 1.0f, 5.0f, 5.0f, 1.0f);
    EXPECT_EQ(norm, 13107); // 131072 / 10
    EXPECT_TRUE(std::isinf(m.m[0][0]));
    EXPECT_TRUE(std::isinf(m.m[2][2]));
    Mtx fixed, plain;
    // The projection already holds its factor of 65536 and the conversion multiplies by 65536
    // again, so -65536 becomes -2^32, below the least s32. sub_GAME_7F059334 then joins the split
    // halves, so that each element can be read as one word.
    matrix_4x4_f32_to_s32(m.m, fixed.m);
    sub_GAME_7F059334(&fixed, &plain);
    EXPECT_EQ(static_cast<u32>(plain.m[0][0]), 0x7FFFFFFFu); // +inf
    EXPECT_EQ(static_cast<u32>(plain.m[2][2]), 0x7FFFFFFFu); // 10 / +0: +inf
    EXPECT_EQ(static_cast<u32>(plain.m[2][3]), 0x80000000u); // -65536: beyond 16.16, saturated
    EXPECT_EQ(static_cast<u32>(plain.m[0][1]), 0u);
}

// The result is 131072 / (near + far), truncated and kept within 1 to 0xFFFF. A sum of 2 would
// give 65536, one more than 16 bits hold, so sums of 2 or less, negative ones included, give
// 0xFFFF. Quotients below 1 give 1 instead of 0: 131072 / 200010 is about 0.66.
TEST(MatrixProjection, DepthScaleTable) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 near, far;
        u32 want;
    } cases[] = {
        {1, 1, 0xFFFF},       // sum 2: at the limit
        {0.5f, 1.5f, 0xFFFF}, //
        {-5, 1, 0xFFFF},      //
        {10, 30, 3276},       // 131072 / 40 = 3276.8
        {1, 1.5f, 52428},     // 131072 / 2.5
        {10, 200000, 1},      // the quotient truncates to 0
        {1, inf, 1},          //
        {std::numeric_limits<f32>::quiet_NaN(), 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matrix_4x4_calc_depth_scale(c.near, c.far), c.want) << c.near << " " << c.far;
    }
}

TEST(MatrixProduct, FullAndAffineProducts) {
    Mtxf a = fromFlat(kA), b = fromFlat(kB), out;
    matrix_4x4_multiply(&a, &b, &out);
    expectMatrixEq(out, kAB, "lhs * rhs");

    matrix_4x4_multiply_in_place(&a, &b);
    expectMatrixEq(a, kA, "in place leaves lhs");
    expectMatrixEq(b, kAB, "in place writes rhs");

    a = fromFlat(kA);
    b = fromFlat(kB);
    // The output shares storage with lhs, so results must not overwrite elements of lhs that later
    // sums still read.
    matrix_4x4_multiply(&a, &b, &a);
    expectMatrixEq(a, kAB, "result over lhs");

    // Both operands are loaded again because the call above replaced a with the product.
    a = fromFlat(kA);
    b = fromFlat(kB);
    matrix_4x4_multiply_homogeneous(&a, &b, &out);
    expectMatrixEq(out, kABAffine, "affine product ignores the fourth rows");
    matrix_4x4_multiply_homogeneous_in_place(&a, &b);
    expectMatrixEq(a, kA, "affine in place leaves lhs");
    expectMatrixEq(b, kABAffine, "affine in place writes rhs");
}

// Each element of a product is summed left to right, whichever way the machine works it out:
// with 1e8 among the terms a 1 is lost or kept by the order alone (1e8 + 1 is 1e8 in floats).
TEST(MatrixProduct, EachElementIsSummedLeftToRight) {
    Mtxf lhs{}, rhs{}, out;
    // Element (0, 0) of the full product: 1e8 + 1 - 1e8 + 1, by rows 0 to 3 of column 0.
    lhs.m[0][0] = 1e8f;
    lhs.m[1][0] = 1.0f;
    lhs.m[2][0] = -1e8f;
    lhs.m[3][0] = 1.0f;
    // With column 0 of rhs all ones, element (0, 0) is the plain sum of lhs.m[0][0] to
    // lhs.m[3][0], in that order.
    for (f32& v : rhs.m[0]) {
        v = 1.0f;
    }
    matrix_4x4_multiply(&lhs, &rhs, &out);
    EXPECT_EQ(out.m[0][0], 1.0f) << "((1e8 + 1) - 1e8) + 1; in pairs it would be 0";
    // The affine product's element (0, 0): 1e8 - 1e8 + 1, by rows 0 to 2.
    lhs.m[1][0] = -1e8f;
    lhs.m[2][0] = 1.0f;
    // lhs.m[3][0] and rhs.m[0][3] are still 1 from the first half. The affine product must leave
    // that term out; adding it would give 2.
    matrix_4x4_multiply_homogeneous(&lhs, &rhs, &out);
    EXPECT_EQ(out.m[0][0], 1.0f) << "(1e8 - 1e8) + 1; from the right it would be 0";
}

TEST(MatrixProduct, SparsePerspectiveTimesAffine) {
    const f32 proj[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.25f, -1, 0, 0, -4.5f, 0};
    const f32 b[16] = {0.5f, 0.25f, 1, 0, -1, 2, 0.75f, 0, 0.125f, -0.5f, 3, 0, 10, -20, 30, 1};
    // Column 3 shows the layout at work: 10 * 1.5 = 15, -20 * 2 = -40, 30 * -1.25 - 4.5 = -42 and
    // 30 * -1 = -30. The inputs are exact binary fractions and so are the results, which allows an
    // exact comparison.
    const f32 want[16] = {0.75f,   0.5f, -1.25f, -1, -1.5f, 4,   -0.9375f, -0.75f,
                          0.1875f, -1,   -3.75f, -3, 15,    -40, -42,      -30};
    Mtxf p = fromFlat(proj), bb = fromFlat(b), out;
    matrix_4x4_7F058274(&p, &bb, &out);
    expectMatrixEq(out, want, "proj * b");
}

TEST(MatrixInverse, RotationInverseIsTheTranspose) {
    // The 9s in the fourth row and the translation 1, 2, 3 are there to show leaks: none of them
    // may reach the transpose, whose border is that of the identity. Out starts as kA so that an
    // element left unwritten shows too.
    const f32 m[16] = {0, 2, 0, 9, -2, 0, 0, 9, 0, 0, 2, 9, 1, 2, 3, 9};
    Mtxf in = fromFlat(m), out = fromFlat(kA);
    matrix_4x4_set_rotation_inverse(&in, &out);
    // The scale of 2 stays, so for a scaled matrix this is the transpose and not the inverse.
    const f32 t[16] = {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    expectMatrixEq(out, t, "transpose");

    // Scale 2 about a quarter turn in Z: s^2 = 4 (row 0: 0, -2, 0).
    matrix_4x4_normalize_rotation(&in, &out);
    // The transpose divided by the squared scale: -2 / 4 = -0.5. This does undo the scaled
    // rotation, as 2 * 0.5 = 1.
    const f32 n[16] = {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    expectMatrixEq(out, n, "normalised");

    matrix_4x4_set_inverse_rotation_and_translation(&in, &out);
    // The last column is minus the inverse 3x3 applied to (1, 2, 3): that product is (1, -0.5,
    // 1.5), so the translation is (-1, 0.5, -1.5).
    const f32 inv[16] = {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, -1, 0.5f, -1.5f, 1};
    expectMatrixEq(out, inv, "scaled rigid inverse");
    // Kept last because it overwrites the input that the calls above share.
    matrix_4x4_set_inverse_rotation_and_translation(&in, &in);
    expectMatrixEq(in, inv, "in the same storage");
}

TEST(MatrixInverse, AffineAndGeneralInverses) {
    const f32 n[16] = {2, 0, 1, 0, 1, 4, 0, 0, 0, 1, 2, 0, 3, -2, 5, 1};
    // The determinant of the 3x3 part is 17. The translation is minus that inverse applied to (3,
    // -2, 5); for x, -(3 * 8 + 2 * 2 + 5 * 1) / 17 = -33 / 17.
    const f32 nInv[16] = {8 / 17.0f, 1 / 17.0f,  -4 / 17.0f, 0, -2 / 17.0f,  4 / 17.0f,  1 / 17.0f,   0,
                          1 / 17.0f, -2 / 17.0f, 8 / 17.0f,  0, -33 / 17.0f, 15 / 17.0f, -26 / 17.0f, 1};
    Mtxf in = fromFlat(n), out;
    matrix_4x4_invert_affine(&in, &out);
    expectMatrixNear(out, nInv, 2e-6, "affine inverse");

    const f32 g[16] = {2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 4, 2, 0, 1, 0, 1};
    // The transposed cofactors, not yet divided by the determinant. Multiplying back gives 28 on
    // the diagonal: 2 * 14 + 1 * 1 + 0 * -3 + 1 * -1 = 28. These are small whole numbers, which
    // floats hold exactly.
    const f32 gAdj[16] = {14, 0, 0, -14, 1, 8, -2, 3, -3, 4, 6, -9, -1, -8, 2, 25};
    Mtxf gm = fromFlat(g);
    EXPECT_EQ(matrix_4x4_determinant(&gm), 28.0f);
    matrix_4x4_calc_adjugate(&gm, &out);
    expectMatrixEq(out, gAdj, "adjugate");
    matrix_4x4_invert(&gm, &out);
    f32 gInv[16];
    for (int e = 0; e < 16; e++) {
        gInv[e] = gAdj[e] / 28.0f;
    }
    expectMatrixNear(out, gInv, 1e-6, "general inverse");

    EXPECT_EQ(matrix_3x3_determinant(2, 1, 0, 0, 4, 1, 1, 0, 2), 17.0f); // rows (2,0,1), (1,4,0), (0,1,2)
    EXPECT_EQ(matrix_2x2_determinant(3, 2, 5, 7), 11.0f);                // 3*7 - 2*5
}

TEST(MatrixInverse, SingularMatricesGiveTheIdentity) {
    // The second column is twice the first, so the 3x3 determinant is 0. The translation 5, 6, 7
    // must vanish as well, since the whole identity is expected.
    const f32 flat[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 5, 6, 7, 1};
    Mtxf m = fromFlat(flat), out = fromFlat(kA);
    matrix_4x4_invert_affine(&m, &out);
    expectMatrixEq(out, kIdentity, "affine, singular");
    // Out holds the identity from the call above; without this reset, an invert that wrote nothing
    // would still pass.
    out = fromFlat(kA);
    Mtxf a = fromFlat(kA);
    matrix_4x4_invert(&a, &out); // rows in arithmetic progression: determinant 0
    expectMatrixEq(out, kIdentity, "general, singular");
}

TEST(MatrixScale, EachOperationScalesItsValuesOnly) {
    // The operations take the matrix as 16 flat floats. Their reach differs in the fourth row: the
    // first two columns leave elements 3 and 7 alone, while column 3 has one form that scales
    // element 11 and one that does not.
    struct Case {
        void (*op)(f32, f32*);
        const char* name;
        // Elements e = 4c + r that are multiplied.
        std::vector<int> scaled;
    } cases[] = {
        {matrix_column_1_scalar_multiply, "column 1", {0, 1, 2}},
        {matrix_column_2_scalar_multiply, "column 2", {4, 5, 6}},
        {matrix_column_3_scalar_multiply, "column 3", {8, 9, 10, 11}},
        {matrix_column_3_scalar_multiply_2, "column 3 (3 values)", {8, 9, 10}},
        {matrix_scalar_multiply, "basis columns", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {matrix_scalar_multiply_2, "3x3", {0, 1, 2, 4, 5, 6, 8, 9, 10}},
        {matrix_row_3_scalar_multiply, "Z row", {2, 6, 10, 14}},
        {matrix_scalar_multiply_3, "rows 0-2", {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each operation. kA has no zeros, so doubling a wrong element changes
        // its value and is seen.
        Mtxf m = fromFlat(kA);
        c.op(2.0f, &m.m[0][0]);
        f32 want[16];
        for (int e = 0; e < 16; e++) {
            want[e] = kA[e];
        }
        for (int e : c.scaled) {
            want[e] *= 2.0f;
        }
        expectMatrixEq(m, want, c.name);
    }
}

TEST(MatrixVector, RotateLeavesOutTheTranslation) {
    // Quarter turn about Z, then a move by (10, 20, 30).
    const f32 flat[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    Mtxf m = fromFlat(flat);
    coord3d v = point(1, 2, 3), out;
    matrix_4x4_rotate_vector(&m, &v, &out);
    expectPointNear(out, -2, 1, 3, 0, "rotate");
    matrix_4x4_transform_vector(&m, &v, &out);
    expectPointNear(out, 8, 21, 33, 0, "transform");
    mtx4RotateVecInPlace(&m, &v);
    expectPointNear(v, -2, 1, 3, 0, "rotate in place");
    // The in-place rotation has overwritten v, so it is set again before the transform.
    v = point(1, 2, 3);
    mtx4TransformVecInPlace(&m, &v);
    expectPointNear(v, 8, 21, 33, 0, "transform in place");
}
