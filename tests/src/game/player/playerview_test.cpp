// The player's view: derived scales, matrix slots, projections, frustum planes and both
// on-screen tests. Expected values are worked by hand from tan and the plane geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolv.h"
#include "players.h"

namespace {

// Sets up one view through the real setters. currentPlayerSetCameraScale comes last because the
// derived scales depend on the size, field of view and aspect stored just before it; called
// earlier, it would work from the previous view's numbers. The near distance is fixed at 10 and
// the position at the top left corner, so pixel (width / 2, height / 2) is the centre.
void view(f32 width, f32 height, f32 fovy, f32 aspect) {
    currentPlayerSetScreenSize(width, height);
    currentPlayerSetScreenPosition(0, 0);
    currentPlayerSetPerspective(10, fovy, aspect);
    currentPlayerSetCameraScale();
}

coord3d c3(f32 x, f32 y, f32 z) {
    coord3d c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

// A 320 x 240 view of 90 degrees (S_x = S_y = 1/120) from eye (10, 20, 30) with the view's
// axes along the world's: it looks along -z. The planes pass through the eye at 45 degrees
// up and down and at atan(4/3) left and right.
class Frustum : public testing::Test {
  protected:
    // Runs before each Frustum test. The planes depend on the normals from view() and on the
    // matrix, so both must be in place before tolvviewUpdateFrustumPlanes. A test that changed
    // either would have to call it again.
    void SetUp() override {
        tst::usePlayers(1);
        view(320, 240, 90, 4.0f / 3.0f);
        m = {};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
        // The eye's position sits in row 3; rows 0 to 2 hold the view's axes, here those of the
        // world.
        m.m[3][0] = 10;
        m.m[3][1] = 20;
        m.m[3][2] = 30;
        currentPlayerSetViewToWorldMtxf(&m);
        tolvviewUpdateFrustumPlanes();
    }
    // A point given by its offset from the eye: at(0, 5, -5) is world (10, 25, 25), 5 up and 5
    // ahead.
    static coord3d at(f32 x, f32 y, f32 z) { return c3(10 + x, 20 + y, 30 + z); }
    // A member and not a local of SetUp, because the player keeps the matrix's address and it must
    // outlive SetUp.
    Mtxf m;
};

} // namespace

TEST(PlayerView, ScalesForASixtyDegree240LineView) {
    tst::usePlayers(1);
    view(320, 240, 60, 4.0f / 3.0f);
    const player& p = *g_CurrentPlayer;
    // tan 30 / 120 = 0.57735 / 120, the height at unit depth that one pixel covers. The x scale is
    // the same here because the aspect matches 320 / 240, and the reciprocal is 120 / tan 30.
    EXPECT_NEAR(p.c_scaley, 0.004811252f, 1e-9);
    EXPECT_NEAR(p.c_scalex, 0.004811252f, 1e-9);
    EXPECT_NEAR(p.c_recipscaley, 207.84610f, 1e-3);
    // The detail factor is c_scaley over c_scalelod60, the scale of just this 60-degree, 240-line
    // view, so it comes to 1. The unsigned form is the same factor times 65536.
    EXPECT_NEAR(p.c_lodscalez, 1.0f, 1e-6);
    EXPECT_NEAR(static_cast<double>(p.c_lodscalezu32), 65536.0, 1.0);
    EXPECT_EQ(p.c_scalelod60, 0.004811252f);
    EXPECT_EQ(p.c_scalelod, p.c_scaley);
    // Top normal (0, cos 30, sin 30); left normal from u = 160 S_x = 0.7698.
    EXPECT_NEAR(p.c_cameratopnorm.y, 0.8660254f, 1e-6);
    EXPECT_NEAR(p.c_cameratopnorm.z, 0.5f, 1e-6);
    // The normal is (-1, 0, u) divided by its length: with u = 0.7698 the length is 1.26198,
    // giving -0.7924 and 0.6100.
    EXPECT_NEAR(p.c_cameraleftnorm.x, -0.7924058f, 1e-6);
    EXPECT_NEAR(p.c_cameraleftnorm.z, 0.6099943f, 1e-6);
    coord3d n;
    // The inverted getters give the mirrored normals that face down and right. Only the one
    // component changes sign.
    getPlayer_c_cameratopnorm_inverted_y(&n);
    EXPECT_NEAR(n.y, -0.8660254f, 1e-6);
    getPlayer_c_cameraleftnorm_inverted_x(&n);
    EXPECT_NEAR(n.x, 0.7924058f, 1e-6);
    EXPECT_EQ(getPlayer_c_lodscalez(), p.c_lodscalez);
}

TEST(PlayerView, ScalesForOtherViews) {
    struct Case {
        f32 width, height, fovy, aspect;
        double sy, sx, lodscalez;
    };
    // S_y is tan(fovy / 2) over half the height, and S_x is S_y times aspect times half-height
    // over half-width. The last column is S_y / 0.004811252: for 46 degrees, 0.0042447 / 0.0048113
    // = 0.88225.
    const Case cases[] = {
        // 90 degrees on 240 lines: tan 45 / 120.
        {320, 240, 90, 4.0f / 3.0f, 1.0 / 120, 1.0 / 120, 1.7320509},
        // 46 degrees on 200 lines, aspect 1: tan 23 / 100 and S_x = S_y * 100 / 150.
        {300, 200, 46, 1, 0.0042447481, 0.0028298321, 0.8822543},
        // Half-height split screen, 60 degrees: twice the 240-line scale.
        {320, 120, 60, 8.0f / 3.0f, 0.009622504, 0.009622504, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fovy);
        tst::usePlayers(1);
        view(c.width, c.height, c.fovy, c.aspect);
        EXPECT_NEAR(g_CurrentPlayer->c_scaley, c.sy, 1e-8);
        EXPECT_NEAR(g_CurrentPlayer->c_scalex, c.sx, 1e-8);
        EXPECT_NEAR(g_CurrentPlayer->c_lodscalez, c.lodscalez, 1e-5);
        EXPECT_NEAR(static_cast<double>(getPlayer_c_lodscalezu32()), c.lodscalez * 65536, 2.0);
    }
}

// The unsigned factor saturates at 4,294,967,295 and never converts a float out of range.
TEST(PlayerView, UnsignedLodFactorSaturatesAndRefusesNaN) {
    tst::usePlayers(1);
    view(320, 1, 179.999f, 1); // S_y near 229,000: far beyond 2^32 / 65536
    // The factor is around 47 million, and times 65536 that is about 3 x 10^12, far above the
    // largest 32-bit value.
    EXPECT_EQ(getPlayer_c_lodscalezu32(), 4294967295u);
    view(320, 0, 60, 1); // a zero half height: infinite scale
    EXPECT_EQ(getPlayer_c_lodscalezu32(), 4294967295u);
    view(320, 240, -60, 1); // a negative factor: no unsigned value
    EXPECT_NEAR(g_CurrentPlayer->c_lodscalez, -1.0f, 1e-6);
    // Converting a negative float to an unsigned integer is undefined in C++, so the result is
    // pinned to 0 while the float factor keeps its sign.
    EXPECT_EQ(getPlayer_c_lodscalezu32(), 0u);
    view(320, 0, 0, 1); // 0 / 0
    EXPECT_TRUE(std::isnan(g_CurrentPlayer->c_lodscalez));
    // NaN compares false with every bound, so a plain range clamp may not catch it; the expected
    // result is 0, as for a negative factor.
    EXPECT_EQ(getPlayer_c_lodscalezu32(), 0u);
}

TEST(PlayerView, SettersGettersAndPreviousFrameMatrices) {
    tst::usePlayers(1);
    // Left uninitialised on purpose of the checks below: only their addresses are stored and
    // compared, and no contents are read here.
    Mtxf a, b, c, d;
    Mtx fixed;
    LookAt look;
    currentPlayerSetMatrix10CC(&a);
    // The second call moves the first pointer into the previous-frame slot, so it takes two
    // different matrices to see both slots. The view-to-world pair below works the same way.
    currentPlayerSetMatrix10CC(&b);
    EXPECT_EQ(camGetWorldToScreenMtxf(), &b);
    EXPECT_EQ(currentPlayerGetMatrix10E8(), &a);
    currentPlayerSetViewToWorldMtxf(&c);
    currentPlayerSetViewToWorldMtxf(&d);
    EXPECT_EQ(currentPlayerGetViewToWorldMtxf(), &d);
    EXPECT_EQ(currentPlayerGetMatrix10EC(), &c);
    currentPlayerSetMatrix10C4(&fixed);
    EXPECT_EQ(currentPlayerGetMatrix10C4(), &fixed);
    currentPlayerSetMatrix10C8(&fixed);
    EXPECT_EQ(currentPlayerGetMatrix10C8(), &fixed);
    currentPlayerSetProjectionMatrix(&fixed);
    EXPECT_EQ(currentPlayerGetProjectionMatrix(), &fixed);
    set_TOLVdata_field_10E0(&fixed);
    EXPECT_EQ(get_TOLVdata_field_10E0(), &fixed);
    currentPlayerSetProjectionMatrixF(&a);
    EXPECT_EQ(currentPlayerGetProjectionMatrixF(), &a);
    sub_GAME_7F078404(77);
    EXPECT_EQ(sub_GAME_7F078414(), 77);
    sub_GAME_7F078464(&look);
    EXPECT_EQ(sub_GAME_7F078474(), &look);
    view(300, 200, 46, 1.5f);
    // view() has just put the position at (0, 0), so this call must come after it. The values
    // differ from each other, so a getter that returned its neighbour's field would show.
    currentPlayerSetScreenPosition(10, 20);
    EXPECT_EQ(getPlayer_c_screenwidth(), 300.0f);
    EXPECT_EQ(getPlayer_c_screenheight(), 200.0f);
    EXPECT_EQ(getPlayer_c_screenleft(), 10.0f);
    EXPECT_EQ(getPlayer_c_screentop(), 20.0f);
    EXPECT_EQ(getPlayer_c_perspfovy(), 46.0f);
    EXPECT_EQ(getPlayer_c_perspaspect(), 1.5f);
    EXPECT_EQ(getPlayer_c_perspnear(), 10.0f);
    EXPECT_EQ(g_CurrentPlayer->c_halfwidth, 150.0f);
}

// With no player there is nothing to write to, so each setter has to return without touching
// g_CurrentPlayer. A null dereference would end the run before the final check, which also shows
// that none of the calls set up a player.
TEST(PlayerView, NoCurrentPlayerLeavesTheVideoSettersHarmless) {
    tst::usePlayers(0);
    currentPlayerSetScreenSize(320, 240);
    currentPlayerSetScreenPosition(0, 0);
    currentPlayerSetPerspective(10, 60, 1);
    currentPlayerSetCameraScale();
    currentPlayerSetProjectionMatrix(nullptr);
    currentPlayerSetProjectionMatrixF(nullptr);
    EXPECT_EQ(g_CurrentPlayer, nullptr);
}

TEST(PlayerView, ProjectionsBetweenViewAndPixels) {
    tst::usePlayers(1);
    view(320, 240, 90, 4.0f / 3.0f); // S = 1/120
    // (-10, 5, -10): one unit left and half up per unit of depth: pixel (160 - 120, 120 - 60).
    const coord3d v = c3(-10, 5, -10);
    coord2d px;
    transform3Dto2DCoords(&v, &px);
    EXPECT_NEAR(px.x, 40, 1e-4);
    EXPECT_NEAR(px.y, 60, 1e-4);
    // Takes the angle and aspect as arguments; given those of the stored view, it must land on the
    // same pixel.
    transform3DCoordinatesWithAngleAndValue(&v, &px, 90, 4.0f / 3.0f);
    EXPECT_NEAR(px.x, 40, 1e-4);
    EXPECT_NEAR(px.y, 60, 1e-4);
    // Back: direction (-1, 0.5, -1) scaled to length 3.
    coord3d dir;
    // Pixel (40, 60) is 120 left of and 60 above the centre, hence (-1, 0.5, -1) at S = 1/120.
    // That vector has length 1.5, so length 3 doubles it.
    transformAndNormalizeByLength2Dto3D(&px, &dir, 3);
    EXPECT_NEAR(dir.x, -2, 1e-5);
    EXPECT_NEAR(dir.y, 1, 1e-5);
    EXPECT_NEAR(dir.z, -2, 1e-5);
    // The same through a 60-degree view given explicitly: S = tan 30 / 120.
    transform3DCoordinatesWithAngle(&px, &dir, 1, 60, 4.0f / 3.0f);
    // The offsets are 40 - 160 and 120 - 60, since pixel y grows downwards. The stored view is
    // still 90 degrees, so a result near these numbers shows that the 60 passed in was used.
    const double dx = -120 * 0.004811252, dy = 60 * 0.004811252;
    const double k = 1 / std::sqrt(dx * dx + dy * dy + 1);
    EXPECT_NEAR(dir.x, dx * k, 1e-5);
    EXPECT_NEAR(dir.y, dy * k, 1e-5);
    EXPECT_NEAR(dir.z, -k, 1e-5);
    // Depth 0: the factor -1e20 stands in for 1/z.
    coord3d out = c3(0, 0, 99);
    const coord3d flat = c3(1, 0, 0);
    transform3Dto2DWithZScaling(&flat, &out);
    // 1e20 times 120 pixels is 1.2e22, while y, being 0, stays on the centre line at 120.
    EXPECT_GT(out.x, 1e21);
    EXPECT_NEAR(out.y, 120, 1e-3);
    EXPECT_EQ(out.z, 99);
    const coord3d in = c3(2, 3, 7);
    // Pixels to view units at depth 10: 2 x 10 / 120. Only x and y are written; out.z keeps its 99
    // although in.z is 7.
    scale3DCoordinates(&in, 10, &out);
    EXPECT_NEAR(out.x, 20.0 / 120, 1e-7);
    EXPECT_NEAR(out.y, 30.0 / 120, 1e-7);
    EXPECT_EQ(out.z, 99);
    // The reverse, view units to pixels at depth 2: 2 x 120 / 2 = 120 and 3 x 120 / 2 = 180.
    divide3DCoordinates(&in, 2, &out);
    EXPECT_NEAR(out.x, 120, 1e-4);
    EXPECT_NEAR(out.y, 180, 1e-4);
}

TEST_F(Frustum, PlanesThroughTheEye) {
    coord3d n;
    f32 off;
    // Each offset is the normal's dot product with the eye (10, 20, 30): here 0.7071 x (20 + 30).
    // Points in view have a dot product no greater than the offset. The near plane also passes
    // through the eye, not 10 ahead of it.
    tolvviewGetFrustumTopPlane(&n, &off);
    EXPECT_NEAR(n.y, 0.7071068f, 1e-6);
    EXPECT_NEAR(n.z, 0.7071068f, 1e-6);
    EXPECT_NEAR(off, 0.7071068f * 50, 1e-4);
    tolvviewGetFrustumBottomPlane(&n, &off);
    EXPECT_NEAR(n.y, -0.7071068f, 1e-6);
    EXPECT_NEAR(off, 0.7071068f * 10, 1e-4);
    tolvviewGetFrustumLeftPlane(&n, &off);
    EXPECT_NEAR(n.x, -0.6f, 1e-6);
    EXPECT_NEAR(n.z, 0.8f, 1e-6);
    EXPECT_NEAR(off, -6 + 24, 1e-4);
    tolvviewGetFrustumRightPlane(&n, &off);
    EXPECT_NEAR(n.x, 0.6f, 1e-6);
    EXPECT_NEAR(off, 6 + 24, 1e-4);
    tolvviewGetFrustumNearPlane(&n, &off);
    EXPECT_EQ(n.z, 1.0f);
    EXPECT_NEAR(off, 30, 1e-5);
}

TEST_F(Frustum, OnInsideOutsideAndBehind) {
    struct Case {
        const char* what;
        coord3d p;
        f32 margin;
        s32 inScreen;
    };
    // A point passes while its distance outside each plane is at most the margin. At 5.1 up and 5
    // ahead it is 0.07 outside the top plane, so a margin of 1 admits it. Straight ahead it is
    // only 3.54 inside that plane, so -4 rejects it. At 2 behind, the top and side distances are
    // 1.41 and 1.6, but the near plane's is 2, above 1.9.
    const Case cases[] = {
        {"straight ahead", at(0, 0, -5), 0, 1},
        {"on the top plane", at(0, 5, -5), 0, 1},
        {"above the top plane", at(0, 5.1f, -5), 0, 0},
        {"above, within a margin", at(0, 5.1f, -5), 1, 1},
        {"below the bottom plane", at(0, -5.1f, -5), 0, 0},
        {"on the left plane", at(-4, 0, -3), 0, 1},
        {"left of the left plane", at(-4.1f, 0, -3), 0, 0},
        {"on the right plane", at(4, 0, -3), 0, 1},
        {"right of the right plane", at(4.1f, 0, -3), 0, 0},
        {"inside, narrowed away", at(0, 0, -5), -4, 0},
        // Within every side plane widened by 1.9, but 2 units behind the eye.
        {"behind the eye", at(0, 0, 2), 1.9f, 0},
        {"just in front, same margin", at(0, 0, 1.8f), 1.9f, 1},
    };
    // A box covering the whole screen has the frustum's own side planes, so both tests must agree
    // on every case.
    bbox2d whole{0, 0, 320, 240};
    for (const Case& c : cases) {
        EXPECT_EQ(camIsPosInScreen(&c.p, c.margin), c.inScreen) << c.what;
        EXPECT_EQ(camIsPosInScreenBox(&c.p, c.margin, &whole), c.inScreen) << c.what << " (whole-view box)";
    }
}

TEST_F(Frustum, BoxThroughTheLowerRightQuarter) {
    bbox2d quarter{160, 120, 320, 240};
    struct Case {
        const char* what;
        coord3d p;
        s32 in;
    };
    // As pixels, the first point is (184, 144), inside the box; the next two fall at x = 136 and y
    // = 96. Straight ahead is (160, 120), exactly on two edges, which count as inside. 4.1 right
    // at depth 3 is x = 324, past 320.
    const Case cases[] = {
        {"right and down", at(1, -1, -5), 1},
        {"left of centre", at(-1, -1, -5), 0},
        {"above centre", at(1, 1, -5), 0},
        {"on both centre edges", at(0, 0, -5), 1},
        {"beyond the right edge", at(4.1f, -1, -3), 0},
        {"behind the eye", at(1, -1, 1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camIsPosInScreenBox(&c.p, 0, &quarter), c.in) << c.what;
    }
}

TEST(PlayerView, CameraBufferSizes) {
    cameraBufferToggle = 0;
    EXPECT_EQ(getWidth320or440(), 320);
    EXPECT_EQ(getHeight330or240(), 240);
    cameraBufferToggle = 1;
    EXPECT_EQ(getWidth320or440(), 440);
    EXPECT_EQ(getHeight330or240(), 330);
    // The toggle is a global that outlives this test, so it goes back to 0 for those that run
    // after it.
    cameraBufferToggle = 0;
}
