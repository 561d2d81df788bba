// Thrown-object motion: gravity steps, tumbling, and the random launch from a fixed seed.
// Expected values are worked from the formulas (a parabola under 0.2777778 units/tick^2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/random.h"
#include "euler_reference.h"
#include "game/math/matrix.h"
#include "game/math/motion.h"

namespace {

// Checks the gravity step, the repeated tumble and the random launch against formulas worked in
// double precision. Tests that predict random results seed the generator, read the raw draws, seed
// it again with the same number and then make the call, so the order in which the draws are used
// is checked too. The launch test feeds its velocity and spin into the step functions and compares
// ten ticks with the closed form.
constexpr double kG = 0.2777778;

coord3d point(f32 x, f32 y, f32 z) {
    coord3d p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Maps a draw to 0 up to but not including 1: 0x80000000 gives 0.5. A double holds every u32
// exactly, so nothing is rounded up to 1.
double fraction(u32 r) {
    return r / 4294967296.0;
}

// The first index is the column, so a translation sits in m[3][0] to m[3][2]. Pass noTranslation
// as false when the orientation carries one, or the zero check fails.
void expectRotationNear(const Mtxf& m, const ref::M3& want, double tol, const char* what,
                        bool noTranslation = true) {
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            EXPECT_NEAR(m.m[c][r], want.m[c][r], tol) << what << " m[" << c << "][" << r << "]";
        }
        EXPECT_EQ(m.m[c][3], 0.0f) << what;
        if (noTranslation) {
            EXPECT_EQ(m.m[3][c], 0.0f) << what;
        }
    }
    EXPECT_EQ(m.m[3][3], 1.0f) << what;
}

} // namespace

TEST(MotionGravity, OneStepOfSeveralTicks) {
    struct Case {
        f32 y, vy, ticks;
        double wantY, wantVy;
    } cases[] = {
        {0, 0, 2, -0.5555556, -0.5555556}, // from rest, two ticks
        {0, 1, 1, 0.8611111, 0.7222222},   // (1 + 0.7222222) / 2
        {10, 2, 3, 14.75, 1.1666666},      // 10 + 6 - 0.2777778 * 9 / 2
        {5, 1, 0, 5, 1},                   // no time, no change
    };
    for (const Case& c : cases) {
        f32 y = c.y, vy = c.vy;
        // The height gained equals the mean of the old and new speeds times the ticks: for 10, 2,
        // 3 the speed falls to 1.1666666, the mean is 1.5833333, and 10 + 4.75 = 14.75.
        sub_GAME_7F057D44(&y, &vy, c.ticks);
        EXPECT_NEAR(y, c.wantY, 1e-6) << c.ticks;
        EXPECT_NEAR(vy, c.wantVy, 1e-6) << c.ticks;
    }

    // Constant gravity: three ticks at once land where one and then two do.
    f32 y1 = 10, v1 = 2, y2 = 10, v2 = 2;
    sub_GAME_7F057D44(&y1, &v1, 3);
    // One tick gives height 11.8611111 and speed 1.7222222; two more add 2.8888888, which is 14.75
    // again.
    sub_GAME_7F057D44(&y2, &v2, 1);
    sub_GAME_7F057D44(&y2, &v2, 2);
    EXPECT_NEAR(y1, y2, 1e-5);
    EXPECT_NEAR(v1, v2, 1e-6);

    coord3d pos = point(1, 2, 3), vel = point(0.5f, 0, -1);
    // Only y accelerates: x is 1 + 0.5 * 2 = 2 and z is 3 - 1 * 2 = 1, both with unchanged speed.
    sub_GAME_7F057D88(&pos, &vel, 2);
    EXPECT_EQ(pos.x, 2.0f);
    EXPECT_NEAR(pos.y, 2 - 0.5555556, 1e-6);
    EXPECT_EQ(pos.z, 1.0f);
    EXPECT_EQ(vel.x, 0.5f);
    EXPECT_NEAR(vel.y, -0.5555556, 1e-6);
    EXPECT_EQ(vel.z, -1.0f);
}

TEST(MotionTumble, SpinAppliedCountTimes) {
    coord3d a = point(0.1f, 0.2f, 0.3f);
    Mtxf start, orient, spin;
    matrix_4x4_set_rotation_around_xyz(&a, &start);
    start.m[3][0] = 4; // the orientation's translation turns with it
    Mtxf zero = start;
    matrix_4x4_set_rotation_around_z(0.1f, &spin);

    orient = start;
    // A count of zero or less must leave every byte alone; memcmp would notice even a zero that
    // changed sign.
    sub_GAME_7F057DF8(&orient, &spin, 0);
    EXPECT_EQ(std::memcmp(&orient, &zero, sizeof(orient)), 0);
    sub_GAME_7F057DF8(&orient, &spin, -3);
    EXPECT_EQ(std::memcmp(&orient, &zero, sizeof(orient)), 0);

    sub_GAME_7F057DF8(&orient, &spin, 3);
    // The spin multiplies from the left, after the starting orientation, so the three Z turns add
    // up to 0.3 outside it.
    ref::M3 want = ref::multiply(ref::euler(0, 0, 0.3), ref::euler(0.1, 0.2, 0.3));
    expectRotationNear(orient, want, 1e-6, "three turns of 0.1 about Z", false);
    EXPECT_NEAR(orient.m[3][0], 4 * std::cos(0.3), 1e-6);
    EXPECT_NEAR(orient.m[3][1], 4 * std::sin(0.3), 1e-6);

    coord3d pos = point(0, 0, 0), vel = point(1, 0, 1);
    // The earlier calls turned orient in place, so it goes back to the start before the combined
    // step.
    orient = start;
    sub_GAME_7F057E58(&pos, &vel, &orient, &spin, 2);
    EXPECT_EQ(pos.x, 2.0f);
    EXPECT_NEAR(pos.y, -0.5555556, 1e-6);
    want = ref::multiply(ref::euler(0, 0, 0.2), ref::euler(0.1, 0.2, 0.3));
    expectRotationNear(orient, want, 1e-6, "two ticks", false);
}

TEST(MotionLaunch, FixedSeedGivesTheWorkedPath) {
    randomSetSeed(0x2626);
    u32 r[6];
    for (u32& v : r) {
        v = randomGetNext();
    }
    randomSetSeed(0x2626);
    coord3d vel;
    Mtxf spin;
    sub_GAME_7F057C14(&vel, &spin);

    double vx = fraction(r[0]) * 1.6666666 * 4 - 3.3333333;
    // Unlike x and z, nothing is subtracted here, so the launch never points downward.
    double vy = fraction(r[1]) * 1.6666666 * 4;
    double vz = fraction(r[2]) * 1.6666666 * 4 - 3.3333333;
    EXPECT_NEAR(vel.x, vx, 1e-6);
    EXPECT_NEAR(vel.y, vy, 1e-6);
    EXPECT_NEAR(vel.z, vz, 1e-6);
    double ang[3];
    for (int i = 0; i < 3; i++) {
        ang[i] = fraction(r[3 + i]) * 2 * M_PI * 0.03125 - M_PI / 32;
    }
    ref::M3 turn = ref::euler(ang[0], ang[1], ang[2]);
    expectRotationNear(spin, turn, 1e-6, "tumble");

    // Five frames of two ticks from (0, 10, 0).
    coord3d pos = point(0, 10, 0);
    Mtxf orient;
    // Each call multiplies the spin into what is already there, so the orientation has to start as
    // the identity.
    matrix_4x4_set_identity(&orient);
    for (int frame = 0; frame < 5; frame++) {
        sub_GAME_7F057D88(&pos, &vel, 2);
        sub_GAME_7F057DF8(&orient, &spin, 2);
    }
    const double t = 10;
    EXPECT_NEAR(pos.x, vx * t, 1e-5);
    EXPECT_NEAR(pos.y, 10 + vy * t - kG * t * t / 2, 1e-5);
    EXPECT_NEAR(pos.z, vz * t, 1e-5);
    EXPECT_NEAR(vel.y, vy - kG * t, 1e-5);
    // The product starts with one turn, so nine more make the ten ticks.
    ref::M3 total = turn;
    for (int i = 1; i < 10; i++) {
        total = ref::multiply(turn, total);
    }
    expectRotationNear(orient, total, 1e-5, "ten ticks of tumble");
}

TEST(MotionLaunch, DrawsStayInTheirRanges) {
    randomSetSeed(7);
    for (int n = 0; n < 2000; n++) {
        coord3d vel;
        Mtxf spin;
        sub_GAME_7F057C14(&vel, &spin);
        ASSERT_GE(vel.x, -3.3333333f);
        ASSERT_LE(vel.x, 3.3333333f);
        ASSERT_GE(vel.y, 0.0f);
        ASSERT_LE(vel.y, 6.6666667f);
        ASSERT_GE(vel.z, -3.3333333f);
        ASSERT_LE(vel.z, 3.3333333f);
        // Each Euler angle within pi/32: the tumble's Z axis leans at most a few degrees.
        ASSERT_GT(spin.m[2][2], std::cos(2 * M_PI / 32) - 1e-6);
    }
}

TEST(MotionLaunch, RandomRotationRange) {
    randomSetSeed(99);
    u32 r[3];
    for (u32& v : r) {
        v = randomGetNext();
    }
    randomSetSeed(99);
    Mtxf m;
    // One draw per axis, in x, y, z order, each spread over pi/16 and centred on zero.
    mtxLoadRandomRotation(&m);
    expectRotationNear(m,
                       ref::euler(fraction(r[0]) * M_PI / 16 - M_PI / 32,
                                  fraction(r[1]) * M_PI / 16 - M_PI / 32,
                                  fraction(r[2]) * M_PI / 16 - M_PI / 32),
                       1e-6, "NTSC range");
}
