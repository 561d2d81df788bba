// Box extents under a matrix and the floor outline of a turned box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/model/modelfile.h"
#include "game/prop/propbounds.h"

namespace {

Mtxf basis(coord3d x, coord3d y, coord3d z, coord3d t = {{0, 0, 0}}) {
    Mtxf m{};
    for (s32 i = 0; i < 3; i++) {
        m.m[0][i] = x.f[i];
        m.m[1][i] = y.f[i];
        m.m[2][i] = z.f[i];
        m.m[3][i] = t.f[i];
    }
    m.m[3][3] = 1.0f;
    return m;
}

TEST(PropBounds, ExtentsAlongEachAxisTakeTheBoundsTheMatrixPointsThemTo) {
    bbox b = {-1, 2, -3, 4, -5, 6};
    struct Case {
        const char* what;
        Mtxf m;
        f32 posX, negX, posY, negY, posZ, negZ;
    };
    const Case cases[] = {
        {"identity", basis({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}), -1, 2, -3, 4, -5, 6},
        {"x turned onto y", basis({{0, 1, 0}}, {{-1, 0, 0}}, {{0, 0, 1}}), -4, 3, -1, 2, -5, 6},
        {"y mirrored and doubled", basis({{1, 0, 0}}, {{0, -2, 0}}, {{0, 0, 1}}), -1, 2, -8, 6, -5, 6},
        {"translation ignored", basis({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{100, 100, 100}}), -1, 2, -3, 4,
         -5, 6},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(chrpropSumMatrixPosX(&b, &c.m), c.posX);
        EXPECT_FLOAT_EQ(chrpropSumMatrixNegX(&b, &c.m), c.negX);
        EXPECT_FLOAT_EQ(chrpropSumMatrixPosY(&b, &c.m), c.posY);
        EXPECT_FLOAT_EQ(chrpropSumMatrixNegY(&b, &c.m), c.negY);
        EXPECT_FLOAT_EQ(chrpropSumMatrixPosZ(&b, &c.m), c.posZ);
        EXPECT_FLOAT_EQ(chrpropSumMatrixNegZ(&b, &c.m), c.negZ);
    }
}

TEST(PropBounds, FloorOutlineOfATurnedBox) {
    const f32 r = std::sqrt(0.5f), d = std::sqrt(2.0f);
    struct Case {
        const char* what;
        bbox b;
        Mtxf m;
        std::vector<std::array<f32, 2>> want;
    };
    const Case cases[] = {
        {"axis-aligned, moved",
         {1, 3, 0, 10, 5, 9},
         basis({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{10, 7, 20}}),
         {{11, 25}, {13, 25}, {13, 29}, {11, 29}}},
        {"turned 45 degrees about y",
         {-1, 1, 0, 1, -1, 1},
         basis({{r, 0, r}}, {{0, 1, 0}}, {{-r, 0, r}}),
         {{-d, 0}, {0, -d}, {d, 0}, {0, d}}},
        // Lying on its side (y turned onto x): the outline spans the box's height in x.
        {"lying on its side",
         {0, 2, 0, 10, 0, 1},
         basis({{0, 1, 0}}, {{-1, 0, 0}}, {{0, 0, 1}}),
         {{-10, 0}, {0, 0}, {0, 1}, {-10, 1}}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        coord2d poly[8] = {};
        s32 edges = -1;
        sub_GAME_7F03F540(&c.b, &c.m, poly, &edges);
        ASSERT_EQ(edges, static_cast<s32>(c.want.size()));
        for (s32 i = 0; i < edges; i++) {
            EXPECT_NEAR(poly[i].x, c.want[i][0], 1e-5f) << "point " << i;
            EXPECT_NEAR(poly[i].y, c.want[i][1], 1e-5f) << "point " << i;
        }
    }
}

} // namespace

namespace {

TEST(PropBounds, PointInPolygonBySidesOfEveryEdge) {
    const std::vector<coord2d> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<coord2d> reversedSquare = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    struct Case {
        f32 x, z;
        s32 want;
    };
    const Case cases[] = {
        {5, 5, 1},  {10, 5, 1}, // on an edge's line counts as inside
        {0, 0, 1},              // a corner
        {11, 5, 0}, {5, -0.5f, 0}, {-1, 11, 0},
    };
    for (const auto* poly : {&square, &reversedSquare}) {
        for (const Case& c : cases) {
            coord3d p = {{c.x, 123.0f, c.z}};
            EXPECT_EQ(chrpropTestPointInPolygon(&p, const_cast<coord2d*>(poly->data()), 4), c.want)
                << c.x << "," << c.z;
        }
    }
    coord3d p = {{5, 0, 5}};
    EXPECT_EQ(chrpropTestPointInPolygon(&p, const_cast<coord2d*>(square.data()), 0), 0) << "no edges";
    // A point beyond the end of an edge but on its line is judged by the other edges.
    const std::vector<coord2d> tri = {{0, 0}, {10, 0}, {0, 10}};
    coord3d beyond = {{20, 0, 0}};
    EXPECT_EQ(chrpropTestPointInPolygon(&beyond, const_cast<coord2d*>(tri.data()), 3), 0);
}

} // namespace
