// Straight-line, Catmull-Rom, cardinal and Hermite interpolation. Values at t = 0.5 are worked
// by hand; with powers of two they are exact in float.
#include <gtest/gtest.h>

#include <random>

#include "game/math/spline.h"

namespace {

// Checks each interpolation at its ends, where it must return the keys, and at points where the
// weights are known. Inputs are mostly set up so that a single output shows a single weight, and
// exact comparison is used where float arithmetic leaves no rounding. The cardinal spline is also
// compared with Catmull-Rom on random points from a fixed seed, since the two must agree at one
// tangent scale.
coord3d point(f32 x, f32 y, f32 z) {
    coord3d p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

} // namespace

TEST(Lerp, PerComponent) {
    vec3d a = point(0, 10, -2), b = point(2, 14, -8), out;
    struct Case {
        f32 s;
        f32 x, y, z;
    } cases[] = {{0.0f, 0, 10, -2}, {1.0f, 2, 14, -8}, {0.5f, 1, 12, -5}, {2.0f, 4, 18, -14}};
    for (const Case& c : cases) {
        // The factor is not clamped: s = 2 continues past b, so y is 10 + 2 * 4 = 18.
        vec3Lerp(&a, &b, c.s, &out);
        EXPECT_EQ(out.x, c.x) << c.s;
        EXPECT_EQ(out.y, c.y) << c.s;
        EXPECT_EQ(out.z, c.z) << c.s;
    }
}

TEST(CatmullRom, WeightsAtTheEndsAndHalfWay) {
    // At t = 0.5 the weights are -1/16, 9/16, 9/16, -1/16.
    struct Case {
        f32 p0, p1, p2, p3, t, want;
    } cases[] = {
        {5, 1, 2, 7, 0.0f, 1},       // p1
        {5, 1, 2, 7, 1.0f, 2},       // p2
        {0, 0, 1, 0, 0.5f, 0.5625f}, // 9/16
        {1, 0, 0, 0, 0.5f, -0.0625f}, {0, 0, 0, 1, 0.5f, -0.0625f},
        {0, 1, 2, 3, 0.5f, 1.5f},   // evenly spaced points stay on their line
        {0, 1, 2, 3, 0.25f, 1.25f}, //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scalarCatmullRomInterp(c.p0, c.p1, c.p2, c.p3, c.t), c.want) << c.t;
    }
    coord3d p0 = point(1, 0, 5), p1 = point(0, 0, 5), p2 = point(0, 1, 5), p3 = point(0, 0, 5), out;
    // Only p0 has an x and only p2 a y, so those outputs are the weights themselves. All four z
    // values are 5 and stay 5 because the weights add up to 1.
    coord3dCatmullRomInterp(&p0, &p1, &p2, &p3, 0.5f, &out);
    EXPECT_EQ(out.x, -0.0625f);
    EXPECT_EQ(out.y, 0.5625f);
    EXPECT_EQ(out.z, 5.0f);
}

TEST(CardinalSpline, EndsForAnyTangentScale) {
    coord3d prev = point(-3, 9, 1), start = point(1, 2, 3), end = point(4, -5, 6), next = point(7, 8, -9),
            out;
    for (f32 k : {0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) {
        // At either end the tangent terms vanish, so the scale k and the outer points must have no
        // effect.
        coord3dCubicSplineInterp(&prev, &start, &end, &next, 0.0f, k, &out);
        EXPECT_EQ(out.x, 1.0f) << k;
        EXPECT_EQ(out.y, 2.0f) << k;
        EXPECT_EQ(out.z, 3.0f) << k;
        coord3dCubicSplineInterp(&prev, &start, &end, &next, 1.0f, k, &out);
        EXPECT_EQ(out.x, 4.0f) << k;
        EXPECT_EQ(out.y, -5.0f) << k;
        EXPECT_EQ(out.z, 6.0f) << k;
    }
    // Scales that are not dyadic leave a rounding error in the weights.
    for (f32 k : {0.3f, 0.7f, 1.9f}) {
        coord3dCubicSplineInterp(&prev, &start, &end, &next, 1.0f, k, &out);
        EXPECT_NEAR(out.x, 4.0f, 1e-5) << k;
        EXPECT_NEAR(out.y, -5.0f, 1e-5) << k;
        EXPECT_NEAR(out.z, 6.0f, 1e-5) << k;
    }
}

TEST(CardinalSpline, HandValuesAndTheCatmullRomCase) {
    // k = 1, t = 0.5: weights -0.125, 0.625, 0.625, -0.125.
    coord3d prev = point(1, 0, 0), start = point(0, 1, 0), end = point(0, 0, 1), next = point(0, 0, 0), out;
    // Each axis shows one weight. They add up to 1.125, which leaves -0.125 for next, the point at
    // the origin.
    coord3dCubicSplineInterp(&prev, &start, &end, &next, 0.5f, 1.0f, &out);
    EXPECT_EQ(out.x, -0.125f);
    EXPECT_EQ(out.y, 0.625f);
    EXPECT_EQ(out.z, 0.625f);

    std::mt19937 gen(99);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f), t01(0.0f, 1.0f);
    for (int n = 0; n < 200; n++) {
        coord3d p[4], a, b;
        for (coord3d& q : p) {
            q = point(u(gen), u(gen), u(gen));
        }
        f32 t = t01(gen);
        // With k = 0.5 each tangent is half the distance between the neighbouring points, which is
        // the Catmull-Rom tangent. Note the order: t comes before k.
        coord3dCubicSplineInterp(&p[0], &p[1], &p[2], &p[3], t, 0.5f, &a);
        coord3dCatmullRomInterp(&p[0], &p[1], &p[2], &p[3], t, &b);
        for (int i = 0; i < 3; i++) {
            ASSERT_NEAR(a.f[i], b.f[i], 1e-4) << n;
        }
    }
}

TEST(Hermite, EndsAndHalfWay) {
    struct Case {
        f32 start, end, st, et, t, want;
    } cases[] = {
        {3, 8, 5, -4, 0.0f, 3},     {3, 8, 5, -4, 1.0f, 8}, {0, 1, 0, 0, 0.5f, 0.5f}, // h = 0.5
        {0, 1, 1, 0, 0.5f, 0.625f}, // + 0.125 of the start tangent
        {0, 1, 0, 1, 0.5f, 0.375f}, // - 0.125 of the end tangent
    };
    for (const Case& c : cases) {
        // The tangents 5 and -4 must not matter at t = 0 and t = 1. Half way, both end values
        // weigh 0.5.
        EXPECT_EQ(scalarCubicHermiteInterp(c.start, c.end, c.st, c.et, c.t), c.want) << c.t;
    }
}
