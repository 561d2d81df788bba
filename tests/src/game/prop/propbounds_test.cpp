// Box extents under a matrix and the floor outline of a turned box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/prop/propbounds.h"
#include "players.h"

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
        {"axis-aligned",
         {1, 3, 0, 10, 5, 9},
         basis({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}),
         {{1, 5}, {3, 5}, {3, 9}, {1, 9}}},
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

// A header node (matrix 0) with a box, then a group (matrix 1) holding a second box: both
// boxes count, each under its own matrix with its translation.
TEST(PropBounds, AxisExtentsGatherEveryBoxOfTheModel) {
    ModelRoData head{}, group{}, boxA{}, boxB{}, other{};
    head.Header.MatrixIndex = 0;
    group.GroupSimple.Group1 = 1;
    boxA.BoundingBox.Bounds = {-1, 1, -2, 2, -3, 3};
    boxB.BoundingBox.Bounds = {0, 10, 0, 4, 0, 1};
    ModelNode nHead{}, nA{}, nGroup{}, nB{}, nOther{};
    nHead.Opcode = MODELNODE_OPCODE_HEADER;
    nHead.Data = &head;
    nA.Opcode = MODELNODE_OPCODE_BBOX;
    nA.Data = &boxA;
    nGroup.Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
    nGroup.Data = &group;
    nB.Opcode = MODELNODE_OPCODE_BBOX;
    nB.Data = &boxB;
    nOther.Opcode = MODELNODE_OPCODE_GROUPSIMPLE; // not a box: no say in the extents
    nOther.Data = &other;
    nHead.Child = &nA;
    nA.Parent = nGroup.Parent = &nHead;
    nA.Next = &nGroup;
    nGroup.Child = &nB;
    nB.Parent = &nGroup;
    nB.Next = &nOther;
    nOther.Parent = &nGroup;
    ModelFileHeader file{};
    file.RootNode = &nHead;
    file.numMatrices = 2;
    RenderPosView mtx[2] = {};
    mtx[0].mtx = basis({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{0, 0, -100}});
    // x turned onto y: box B spans x 46..50 (its y, negated, moved 50) and y 0..10.
    mtx[1].mtx = basis({{0, 1, 0}}, {{-1, 0, 0}}, {{0, 0, 1}}, {{50, 0, -100}});
    Model inst{};
    inst.obj = &file;
    inst.render_pos = mtx;
    f32 xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    modelGetXYExtents(&inst, &xmax, &xmin, &ymax, &ymin);
    EXPECT_FLOAT_EQ(xmax, 50.0f);
    EXPECT_FLOAT_EQ(xmin, -1.0f);
    EXPECT_FLOAT_EQ(ymax, 10.0f);
    EXPECT_FLOAT_EQ(ymin, -2.0f);
    modelGetAxisExtents(&inst, &zmax, &zmin, 2);
    EXPECT_FLOAT_EQ(zmax, -97.0f);
    EXPECT_FLOAT_EQ(zmin, -103.0f);
    // Without drawn matrices there are no extents: largest below smallest.
    inst.render_pos = nullptr;
    modelGetAxisExtents(&inst, &xmax, &xmin, 0);
    EXPECT_LT(xmax, xmin);
}

// Screen 320 x 240 from (0, 0), one screen unit per 0.01 of x / -z: at depth 50 a view unit
// is 2 pixels, x growing to the left of the screen's column 160 and y downwards from row 120.
TEST(PropBounds, TheScreenBoxOfAViewSpacePoint) {
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->c_screenleft = 0.0f;
    p->c_screentop = 0.0f;
    p->c_halfwidth = 160.0f;
    p->c_halfheight = 120.0f;
    p->c_scalex = p->c_scaley = 0.01f;
    struct Case {
        coord3d centre;
        coord2d horiz, vert;
        f32 ax, ay, bx, by;
    };
    const Case cases[] = {
        {{{0, 0, -100}}, {{-10, 20}}, {{-5, 15}}, 150, 105, 180, 125},
        {{{3, 7, -50}}, {{-10, 20}}, {{-5, 15}}, 140, 90, 200, 130},
    };
    for (Case c : cases) {
        coord2d a{}, b{};
        projectRectCornersTo2D(&c.centre, &c.horiz, &c.vert, &a, &b);
        EXPECT_FLOAT_EQ(a.x, c.ax);
        EXPECT_FLOAT_EQ(a.y, c.ay);
        EXPECT_FLOAT_EQ(b.x, c.bx);
        EXPECT_FLOAT_EQ(b.y, c.by);
    }
}
