// The triangle grid (hash, nearest, left-out triangles), the material marks on small scenes,
// cut-out clamping and the drawing order's strict weak ordering.
#include "kelm/level/klm_tri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "klm_fixture.h"

namespace {

using klmtest::Grid;
using klmtest::Pics;
using klmtest::tri;

// The hash multiplies each coordinate by its own prime, joins the products with exclusive or and
// keeps 20 bits. For (1, 1, 1) that is 455773 ^ 475295 ^ 655287 = 543605, where a sum would give
// 537779. Negative cells wrap as unsigned numbers.
TEST(KlmGrid, CellHashesWorkedByHand) {
    struct Case {
        s32 x, y, z;
        u32 hash;
    } cases[] = {
        {0, 0, 0, 0},       {1, 0, 0, 455773}, // 73,856,093 & 0xFFFFF
        {0, 1, 0, 475295},                     // 19,349,663 & 0xFFFFF
        {0, 0, 1, 655287},                     // 83,492,791 & 0xFFFFF
        {-1, 0, 0, 592803},                    // (2^32 - 73,856,093) & 0xFFFFF
        {1, 1, 1, 543605},  {-3, 7, -2, 386594},
        {1048576, 0, 0, 0}, // 2^20 cells away: the same bucket as the origin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(klmGridHash(c.x, c.y, c.z), c.hash) << c.x << "," << c.y << "," << c.z;
    }
}

// The third argument is the largest ring of cells to search around the point's own cell. The
// result is the triangle's index in the order of adding, or -1, and the distance comes back
// squared.
TEST(KlmGrid, NearestSearchesRingByRing) {
    Grid g;
    ASSERT_EQ(klmGridInit(&g.g, 64), 1);
    // From (63, 10, 10): a small triangle about 157 units away in cell (-1, -1, -1) and one 67
    // units away in cell (2, 0, 0).
    KlmTri far = tri({-60, -60, -60, -61, -60, -60, -60, -61, -60});
    KlmTri near = tri({130, 0, 0, 130, 40, 0, 130, 0, 40});
    klmGridAdd(&g.g, &far.pos[0][0], 11);
    klmGridAdd(&g.g, &near.pos[0][0], 22);
    ASSERT_EQ(g.g.numtri, 2);
    // With cells of 64 units the point lies in cell (0, 0, 0), just short of the border at x = 64.
    // That is why the nearer triangle can sit two cells away and the farther one only one.
    const f32 p[3] = {63, 10, 10};
    f32 d = -1;
    // Ring 0 is the point's own cell, which is empty here. A search without a result sets the
    // distance to 0, so callers must test the index and not the distance.
    EXPECT_EQ(klmGridNearest(&g.g, p, 0, &d), -1);
    EXPECT_EQ(d, 0);
    // Ring 1 finds only the far one; it is farther than the ring reaches, so ring 2 is searched.
    EXPECT_EQ(klmGridNearest(&g.g, p, 1, &d), 0);
    // The nearest point is the corner (-60, -60, -60), which is 123, 70 and 70 units away along
    // the axes, 24,929 squared.
    EXPECT_NEAR(d, 123.0f * 123 + 70 * 70 + 70 * 70, 1.0f);
    EXPECT_EQ(klmGridNearest(&g.g, p, 2, &d), 1);
    EXPECT_NEAR(d, 67.0f * 67, 0.01f);
    // The value given to klmGridAdd is kept per triangle under the same index that the search
    // returns.
    EXPECT_EQ(g.g.room[1], 22);
    // A negative ring limit searches nothing and answers like an empty grid.
    EXPECT_EQ(klmGridNearest(&g.g, p, -1, &d), -1);
    EXPECT_EQ(d, 0);
}

TEST(KlmGrid, TiesGoToTheFirstEntryFound) {
    Grid g;
    ASSERT_EQ(klmGridInit(&g.g, 64), 1);
    KlmTri t = tri({0, 0, 0, 10, 0, 0, 0, 10, 0});
    klmGridAdd(&g.g, &t.pos[0][0], 5);
    klmGridAdd(&g.g, &t.pos[0][0], 7);
    // Entries are pushed at the front of a bucket's chain, so the later twin is found first.
    const f32 p[3] = {2, 2, 3};
    f32 d;
    // Both twins are at the same distance, and an equal distance does not replace the one already
    // found. The answer is therefore index 1, the twin added last.
    EXPECT_EQ(klmGridNearest(&g.g, p, 0, &d), 1);
    EXPECT_FLOAT_EQ(d, 9);
}

TEST(KlmGrid, DistantCellsSharingABucketAreMeasured) {
    Grid g;
    ASSERT_EQ(klmGridInit(&g.g, 64), 1);
    // This is 2^26, where neighbouring floats are 8 apart: far + 1 and far + 2 both round to far,
    // and far + 5 rounds to far + 8. The triangle comes out wider than written, but the point
    // still lies 1 unit in front of it.
    const f32 far = 1048576.0f * 64; // cell (2^20, 0, 0), the origin's bucket
    KlmTri home = tri({1, 1, 1, 5, 1, 1, 1, 5, 1});
    KlmTri away = tri({far + 1, 1, 1, far + 5, 1, 1, far + 1, 5, 1});
    klmGridAdd(&g.g, &home.pos[0][0], 0);
    klmGridAdd(&g.g, &away.pos[0][0], 1);
    f32 d;
    const f32 atHome[3] = {2, 2, 2};
    const f32 atAway[3] = {far + 2, 2, 2};
    // Both triangles hang in one bucket chain, with the distant one at the front. Only the
    // measured distance tells them apart, since the chain does not separate cells that share a
    // hash.
    EXPECT_EQ(klmGridNearest(&g.g, atHome, 0, &d), 0);
    EXPECT_FLOAT_EQ(d, 1);
    EXPECT_EQ(klmGridNearest(&g.g, atAway, 0, &d), 1);
    EXPECT_FLOAT_EQ(d, 1);
}

TEST(KlmGrid, TrianglesKeptOut) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // The limit is 4,096 cells in a triangle's bounding box, whatever its shape. Corners at 0 and
    // 1023 span cells 0 to 15, so 16^3 = 4,096 still fits; 1279 reaches cell 19 and gives 8,000.
    // The sliver covers cells 0 to 4096 along x, one too many, although it is a single cell thick.
    struct Case {
        const char* name;
        KlmTri t;
        s32 added;
    } cases[] = {
        {"16 x 16 x 16 cells: at the limit", tri({0, 0, 0, 1023, 1023, 0, 0, 1023, 1023}), 1},
        {"20 x 20 x 20 cells", tri({0, 0, 0, 1279, 1279, 0, 0, 1279, 1279}), 0},
        {"a long thin sliver of 4,097 cells", tri({0, 0, 0, 4096 * 64, 0, 0, 4096 * 64, 1, 0}), 0},
        {"an infinite corner", tri({0, 0, 0, inf, 0, 0, 0, 1, 0}), 0},
        {"a NaN corner", tri({0, 0, 0, 1, nan, 0, 0, 1, 0}), 0},
        {"cells beyond 2^30", tri({1e12f, 0, 0, 1e12f, 1, 0, 1e12f, 0, 1}), 0},
    };
    for (const Case& c : cases) {
        Grid g;
        ASSERT_EQ(klmGridInit(&g.g, 64), 1);
        klmGridAdd(&g.g, &c.t.pos[0][0], 3);
        EXPECT_EQ(g.g.numtri, c.added) << c.name;
        f32 d;
        const f32 p[3] = {10, 10, 10};
        // A rejected triangle must not leave entries behind either, so a search three rings wide
        // around a point near the origin has to come back empty.
        if (!c.added) {
            EXPECT_EQ(klmGridNearest(&g.g, p, 3, &d), -1) << c.name;
        }
    }
}

// A triangle within one cell lands in the bucket of that cell: floors of x / 64 worked by hand,
// negative coordinates rounding down, and the last cells on either side of +-2^30 kept.
TEST(KlmGrid, CellsOfCoordinates) {
    // Rounding down matters below zero: truncation would put -0.5 in cell 0 and -64.25 in cell -1.
    // At 2^36 neighbouring floats are 8,192 apart, which is 128 cells, so the next float is
    // already well past the limit.
    const struct {
        f32 x;
        s32 cell; // the x cell, or 0 with added 0
        s32 added;
    } cases[] = {
        {0.5f, 0, 1},
        {63.9f, 0, 1},
        {64.0f, 1, 1},
        {-0.5f, -1, 1},
        {-64.0f, -1, 1},
        {-64.25f, -2, 1},
        {68719476736.0f, 1073741824, 1},   // 2^36: cell 2^30
        {68719484928.0f, 0, 0},            // the next float: cell 2^30 + 128
        {-68719476736.0f, -1073741824, 1}, // -2^36: cell -2^30
        {-68719484928.0f, 0, 0},
    };
    for (const auto& c : cases) {
        Grid g;
        ASSERT_EQ(klmGridInit(&g.g, 64), 1);
        // The triangle has a single x, and its y and z stay between 1 and 2, so it touches exactly
        // one cell and must produce one entry.
        const KlmTri t = tri({c.x, 1, 1, c.x, 2, 1, c.x, 1, 2});
        klmGridAdd(&g.g, &t.pos[0][0], 5);
        EXPECT_EQ(g.g.numtri, c.added) << c.x;
        if (c.added) {
            EXPECT_EQ(g.g.nument, 1) << c.x;
            // head holds the index of a bucket's first entry, 0 for the only one here. Cells
            // +-2^30 are multiples of 2^20 and therefore share bucket 0 with the origin.
            EXPECT_EQ(g.g.head[klmGridHash(c.cell, 0, 0)], 0) << c.x;
        }
    }
}

TEST(KlmGrid, GrowsPastItsFirstArrays) {
    // 17,000 triangles of 4 cells each pass both first capacities (16,384 and 65,536).
    Grid g;
    ASSERT_EQ(klmGridInit(&g.g, 64), 1);
    for (s32 i = 0; i < 17000; i++) {
        // The offset of 32 makes each triangle cross one cell border in x, and its height of 64
        // reaches into the second cell in y: 2 x 2 x 1 = 4 cells. In total that is 68,000 entries.
        f32 x = f32(i) * 64 + 32;
        KlmTri t = tri({x, 0, 0, x + 64, 0, 0, x, 64, 0});
        klmGridAdd(&g.g, &t.pos[0][0], i);
    }
    ASSERT_EQ(g.g.numtri, 17000);
    EXPECT_GE(g.g.nument, 17000 * 4);
    f32 d;
    // The point lies on the last triangle's face, 8 units right of its corner. The triangle before
    // it ends at that corner, so only the last one can give distance 0. Finding it shows that
    // entries written after the arrays grew are still linked properly.
    const f32 p[3] = {16999.0f * 64 + 40, 5, 0};
    s32 t = klmGridNearest(&g.g, p, 0, &d);
    ASSERT_GE(t, 0);
    EXPECT_EQ(g.g.room[t], 16999);
    EXPECT_FLOAT_EQ(d, 0);
}

TEST(KlmGeom, NormalAndPointDistance) {
    KlmTri t = tri({0, 0, 0, 4, 0, 0, 0, 3, 0});
    f32 n[3];
    // The return value is the area, 4 * 3 / 2 = 6, while the normal written to n has length 1.
    // Corners on one line give area 0, which is how a degenerate triangle shows.
    EXPECT_FLOAT_EQ(klm_tri_normal(&t, n), 6);
    EXPECT_FLOAT_EQ(n[2], 1);
    KlmTri flat = tri({0, 0, 0, 1, 1, 1, 2, 2, 2});
    EXPECT_FLOAT_EQ(klm_tri_normal(&flat, n), 0);
    // Distances are squared, and each point falls in a different region of the triangle. Past
    // corner 0, for example, (-3, -4, 0) gives 9 + 16 = 25.
    struct Case {
        f32 p[3];
        f32 dist;
    } cases[] = {
        {{1, 1, 5}, 25},    // over the face
        {{-3, -4, 0}, 25},  // past corner 0
        {{2, -2, 1}, 5},    // beside edge 0-1
        {{4, 3, 0}, 5.76f}, // beside the slanted edge: (4*3 + 3*4 - 12)^2 / 25
        {{0, 5, 0}, 4},     // past corner 2
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(klm_point_tri_dist(c.p, t.pos[0], t.pos[1], t.pos[2]), c.dist, 1e-4f)
            << c.p[0] << "," << c.p[1] << "," << c.p[2];
    }
}

struct Marks {
    u8 backed, fights, decal;
};

// Runs the three marks in their order over a scene and returns each triangle's flags.
std::vector<Marks> mark(std::vector<KlmTri> tris, Pics& pics) {
    // The order of the three passes matters: the fight pass skips triangles already marked as
    // backed. The triangles come in by value, so the flags land in this copy and the caller's
    // scene stays unmarked.
    Grid g;
    EXPECT_EQ(klmGridBuild(&g.g, tris.data(), s32(tris.size())), 1);
    klmMarkBacked(tris.data(), s32(tris.size()), &g.g, &pics.p);
    klmMarkFights(tris.data(), s32(tris.size()), &g.g, &pics.p);
    klmMarkDecals(tris.data(), s32(tris.size()), &g.g, &pics.p);
    std::vector<Marks> out;
    for (const KlmTri& t : tris) {
        out.push_back({t.backed, t.fights, t.decal});
    }
    return out;
}

// Halves away from zero, the sign kept on zeros, and the values past 2^52 (whole already),
// infinities and NaN as they come.
TEST(KlmGeom, RoundHalvesAwayFromZero) {
    // 0.49999999999999994 is the largest double below a half; adding 0.5 and rounding down would
    // turn it into 1. Likewise 2^52 + 1 plus 0.5 is a tie that would round to 2^52 + 2, so whole
    // values that large must pass through untouched.
    const f64 inf = std::numeric_limits<f64>::infinity();
    const struct {
        f64 x, want;
    } cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {2.5, 3},
        {-2.5, -3},
        {0.49999999999999994, 0},
        {-0.49999999999999994, -0.0},
        {1.4999999999999998, 1},
        {32766.5, 32767},
        {-32768.49, -32768},
        {4503599627370495.5, 4503599627370496.0},
        {4503599627370497.0, 4503599627370497.0},
        {-9007199254740993.0, -9007199254740993.0},
        {1e300, 1e300},
        {-inf, -inf},
    };
    for (const auto& c : cases) {
        const f64 got = klmRound(c.x);
        EXPECT_EQ(got, c.want) << c.x;
        // -0.0 and 0.0 compare equal, so the sign has to be checked separately.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x;
    }
    EXPECT_EQ(std::signbit(klmRound(-0.0)), true);
    EXPECT_EQ(std::signbit(klmRound(0.0)), false);
    EXPECT_TRUE(std::isnan(klmRound(std::numeric_limits<f64>::quiet_NaN())));
}

struct Scene {
    const char* name;
    std::vector<KlmTri> tris;
    std::vector<Marks> want;
};

// The expected flags are in the order backed, fights, decal, one set per triangle in the scene's
// own order. Both the small and the large grid test use these scenes, so a change here must hold
// in both.
std::vector<Scene> smallScenes() {
    // A wall in z = 0 facing +z, and the same corners wound the other way (facing -z).
    KlmTri wall = tri({0, 0, 0, 40, 0, 0, 0, 40, 0});
    // Swapping the last two corners reverses the winding, and with it the facing, while the area
    // covered stays the same.
    auto back = [](s16 tex, f32 z = 0, u32 argb = 0xFF808080) {
        return tri({0, 0, z, 0, 40, z, 40, 0, z}, tex, argb);
    };
    auto shift = [](KlmTri t, f32 dz, s16 tex) {
        for (auto& c : t.pos) {
            c[2] += dz;
        }
        t.tex = tex;
        return t;
    };
    // The poster lies wholly within the wall's outline, half a unit in front of it, and uses
    // another opaque picture.
    KlmTri poster = tri({4, 4, 0.5f, 12, 4, 0.5f, 4, 12, 0.5f}, 5);
    // Picture 2 is a cut-out, 4 is soft, and 1, 5 and 6 are opaque. Of two different surfaces
    // facing the same way, the smaller becomes the decal even if it comes first: 200 against 800
    // square units. At equal size a cut-out gives way to an opaque picture, and otherwise the
    // later triangle is the decal.
    return {
        {"coincident opaque walls back each other", {wall, back(1)}, {{1, 0, 0}, {1, 0, 0}}},
        {"a coplanar opposite pair of opaque and cut-out fights", {wall, back(2)}, {{0, 1, 0}, {0, 1, 0}}},
        {"a soft picture neither backs nor fights, it is a decal", {wall, back(4)}, {{0, 0, 0}, {0, 0, 1}}},
        {"opposite faces 2 units apart are apart", {wall, back(1, -2)}, {{0, 0, 0}, {0, 0, 0}}},
        {"a poster in front of a wall is its decal", {wall, poster}, {{0, 0, 0}, {0, 0, 1}}},
        {"equal coplanar pictures: the later one is the decal",
         {wall, shift(wall, 0, 6)},
         {{0, 0, 0}, {0, 0, 1}}},
        {"the same picture in a like colour is one surface",
         {wall, shift(wall, 0.2f, 1)},
         {{0, 0, 0}, {0, 0, 0}}},
        {"a cut-out over an opaque twin is the decal",
         {shift(wall, 0, 2), shift(wall, 0, 1)},
         {{0, 0, 1}, {0, 0, 0}}},
        {"the smaller of two parallel surfaces is the decal",
         {tri({0, 0, 0, 20, 0, 0, 0, 20, 0}, 6), shift(wall, 0, 1)},
         {{0, 0, 1}, {0, 0, 0}}},
        {"a different colour of the same picture is another surface",
         {wall, shift(tri({0, 0, 0, 40, 0, 0, 0, 40, 0}, 1, 0xFFFFFFFF), 0, 1)},
         {{0, 0, 0}, {0, 0, 1}}},
    };
}

TEST(KlmMarks, SmallScenes) {
    for (const Scene& c : smallScenes()) {
        // A fresh picture table per scene keeps one scene from influencing the next.
        Pics pics;
        std::vector<Marks> got = mark(c.tris, pics);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].backed, c.want[i].backed) << c.name << " #" << i;
            EXPECT_EQ(got[i].fights, c.want[i].fights) << c.name << " #" << i;
            EXPECT_EQ(got[i].decal, c.want[i].decal) << c.name << " #" << i;
        }
    }
}

// The same scenes side by side in one grid of a level's size (a floor of one picture far below
// them, which marks nothing, fills it past 2^17 entries): the same marks.
TEST(KlmMarks, SmallScenesInALargeGrid) {
    // The floor has 160 x 160 squares of two triangles, 51,200 in all. They share one picture and
    // one colour and lie side by side, so they give each other no reason for a mark.
    std::vector<KlmTri> tris;
    for (int i = 0; i < 160; i++) {
        for (int j = 0; j < 160; j++) {
            const f32 x = 100.0f * f32(i), z = 100.0f * f32(j), y = -5000;
            tris.push_back(tri({x, y, z, x, y, z + 100, x + 100, y, z}, 0));
            tris.push_back(tri({x + 100, y, z, x, y, z + 100, x + 100, y, z + 100}, 0));
        }
    }
    const size_t floor = tris.size();
    const std::vector<Scene> scenes = smallScenes();
    // Start of each scene's triangles in the joint list, needed to find them again after marking.
    std::vector<size_t> first;
    for (size_t s = 0; s < scenes.size(); s++) {
        first.push_back(tris.size());
        for (KlmTri t : scenes[s].tris) {
            for (auto& c : t.pos) {
                // Scenes are moved 1,000 units apart along x while their triangles span at most
                // 40, so neighbours cannot mark each other.
                c[0] += 1000.0f * f32(s);
            }
            tris.push_back(t);
        }
    }
    Pics pics;
    Grid g;
    ASSERT_EQ(klmGridBuild(&g.g, tris.data(), s32(tris.size())), 1);
    // Guards the purpose of the test: with a smaller floor or larger cells it would otherwise pass
    // without a large grid.
    ASSERT_GE(g.g.nument, 1 << 17);
    klmMarkBacked(tris.data(), s32(tris.size()), &g.g, &pics.p);
    klmMarkFights(tris.data(), s32(tris.size()), &g.g, &pics.p);
    klmMarkDecals(tris.data(), s32(tris.size()), &g.g, &pics.p);
    // The flags are unsigned, so a sum of 0 proves that none of them is set on the floor.
    s32 floorMarks = 0;
    for (size_t i = 0; i < floor; i++) {
        floorMarks += tris[i].backed + tris[i].fights + tris[i].decal;
    }
    EXPECT_EQ(floorMarks, 0);
    for (size_t s = 0; s < scenes.size(); s++) {
        for (size_t i = 0; i < scenes[s].want.size(); i++) {
            const KlmTri& t = tris[first[s] + i];
            EXPECT_EQ(t.backed, scenes[s].want[i].backed) << scenes[s].name << " #" << i;
            EXPECT_EQ(t.fights, scenes[s].want[i].fights) << scenes[s].name << " #" << i;
            EXPECT_EQ(t.decal, scenes[s].want[i].decal) << scenes[s].name << " #" << i;
        }
    }
}

TEST(KlmMarks, CounterpartsCountOnce) {
    Pics pics;
    std::vector<KlmTri> tris = {tri({0, 0, 0, 40, 0, 0, 0, 40, 0}), tri({0, 0, 0, 0, 40, 0, 40, 0, 0})};
    Grid g;
    ASSERT_EQ(klmGridBuild(&g.g, tris.data(), 2), 1);
    // The return value counts marked triangles: the pair gives 2, one for each side. The next call
    // depends on the flags this one leaves in tris.
    EXPECT_EQ(klmMarkBacked(tris.data(), 2, &g.g, &pics.p), 2);
    EXPECT_EQ(klmMarkFights(tris.data(), 2, &g.g, &pics.p), 0); // both backed: not tested
}

// A cut-out is clamped when its v range fits between two neighbouring whole numbers, give or take
// 1/2048; the shift is 3 for 2.0 to 3.0. A fading triangle may overshoot by 0.2 if its first and
// last edge rows are known and at least 128 apart: 200 - 72 passes, 200 - 73 does not. An
// overshoot of 0.5 is refused even with rows 255 apart.
TEST(KlmClamp, CutoutRanges) {
    struct Case {
        const char* name;
        s16 tex;
        f32 v0, v1;
        u32 alpha;
        u8 edgeOk;
        s32 first, last;
        u8 clamps;
        s16 shift;
    } cases[] = {
        {"2.0 to 3.0", 2, 2.0f, 3.0f, 0xFF, 0, 0, 0, 1, 3},
        {"2.0 to 3.0004: within 1/2048", 2, 2.0f, 3.0004f, 0xFF, 0, 0, 0, 1, 3},
        {"-1.0 to 0.0", 2, -1.0f, 0.0f, 0xFF, 0, 0, 0, 1, 0},
        {"-0.5 to 0.25", 2, -0.5f, 0.25f, 0xFF, 0, 0, 0, 0, 0},
        {"2.0 to 3.2 without fading", 2, 2.0f, 3.2f, 0xFF, 1, 255, 0, 0, 0},
        {"2.0 to 3.2 fading, rows 128 apart", 2, 2.0f, 3.2f, 0x80, 1, 200, 72, 1, 3},
        {"2.0 to 3.2 fading, rows 127 apart", 2, 2.0f, 3.2f, 0x80, 1, 200, 73, 0, 0},
        {"2.0 to 3.2 fading, rows unknown", 2, 2.0f, 3.2f, 0x80, 0, 255, 0, 0, 0},
        {"2.0 to 3.5 fading", 2, 2.0f, 3.5f, 0x80, 1, 255, 0, 0, 0},
        {"an opaque picture", 1, 2.0f, 3.0f, 0xFF, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // clampV and clampShift are results written into the picture table, so each case needs a
        // new one.
        Pics pics;
        pics.edgeOk[c.tex] = c.edgeOk;
        pics.edgeFirst[c.tex] = c.first;
        pics.edgeLast[c.tex] = c.last;
        KlmTri t = tri({0, 0, 0, 1, 0, 0, 0, 1, 0}, c.tex, (c.alpha << 24) | 0x808080);
        t.uv[0][1] = c.v0;
        t.uv[1][1] = c.v1;
        // The third corner lies midway, which leaves v0 and v1 as the ends of the range.
        t.uv[2][1] = (c.v0 + c.v1) / 2;
        klmClampCutouts(&t, 1, &pics.p);
        EXPECT_EQ(pics.clampV[c.tex], c.clamps) << c.name;
        EXPECT_EQ(pics.clampShift[c.tex], c.shift) << c.name;
    }
}

TEST(KlmSort, OrdersByTheKeys) {
    Pics pics;
    // The culled argument goes into the backed flag, one of the marks set by the passes tested
    // above.
    auto make = [](s16 tex, u8 culled, u8 decal = 0, u8 nofog = 0) {
        KlmTri t = tri({0, 0, 0, 1, 0, 0, 0, 1, 0}, tex);
        t.backed = culled;
        t.decal = decal;
        t.nofog = nofog;
        return t;
    };
    // With cut-outs last the order is opaque, opaque culled, cut-out culled, cut-out, which keeps
    // the culled ones together in the middle. In the fourth case 2 and 4 differ only by index, 1
    // follows because of its fog flag, and the decals 3 and 0 come last in the order of their
    // pictures.
    struct Case {
        const char* name;
        std::vector<KlmTri> tris;
        s32 cutoutsLast;
        std::vector<s32> want;
    } cases[] = {
        {"cut-outs last, culled between the classes",
         {make(2, 0), make(2, 1), make(1, 1), make(1, 0)},
         1,
         {3, 2, 1, 0}},
        {"mixed translucent pass: opaque, culled, transparent",
         {make(2, 0), make(5, 1), make(1, 0)},
         0,
         {2, 1, 0}},
        {"nothing culled: pictures decide", {make(3, 0), make(1, 0), make(2, 0)}, 0, {1, 2, 0}},
        {"decals, then picture, then fog, then index",
         {make(1, 0, 1), make(1, 0, 0, 1), make(1, 0), make(0, 0, 1), make(1, 0)},
         1,
         {2, 4, 1, 3, 0}},
        {"no picture counts as opaque", {make(2, 0), make(-1, 0)}, 1, {1, 0}},
    };
    for (Case& c : cases) {
        std::vector<s32> list;
        // The list goes in with the highest index first, so like triangles such as 2 and 4 in the
        // fourth case must be put in index order by the sort itself.
        for (s32 i = s32(c.tris.size()) - 1; i >= 0; i--) {
            list.push_back(i);
        }
        // Only the list of indices is rearranged; the triangles stay where they are.
        klmSort(c.tris.data(), &pics.p, list.data(), s32(list.size()), c.cutoutsLast);
        EXPECT_EQ(list, c.want) << c.name;
    }
}

TEST(KlmSort, IsAStrictWeakOrderOnRandomLists) {
    Pics pics;
    // The fixed seed gives the same lists on each run, so the round number in a failure message is
    // enough to reproduce it.
    std::mt19937 rng(81);
    for (s32 round = 0; round < 200; round++) {
        // Lists have 2 to 15 triangles. That is short enough to try all triples, and the few
        // possible key values make ties on single keys common.
        s32 n = 2 + s32(rng() % 14);
        std::vector<KlmTri> tris(static_cast<size_t>(n));
        for (KlmTri& t : tris) {
            // Gives -1 to 5: no picture, opaque ones, cut-outs and the soft one.
            t.tex = s16(s32(rng() % 7) - 1);
            t.backed = rng() % 4 == 0;
            t.fights = rng() % 5 == 0;
            t.decal = rng() % 3 == 0;
            t.nofog = rng() % 3 == 0;
        }
        std::vector<s32> list(static_cast<size_t>(n));
        for (s32 i = 0; i < n; i++) {
            list[size_t(i)] = i;
        }
        for (s32 cutoutsLast = 0; cutoutsLast < 2; cutoutsLast++) {
            // The context is prepared from the whole list and the cut-out setting, because the
            // order depends on both. Comparisons hold only for the list it was made for, so it is
            // built anew for each setting.
            KlmSortCtx ctx = klmSortPrepare(tris.data(), &pics.p, list.data(), n, cutoutsLast);
            auto less = [&](s32 a, s32 b) { return klmSortBefore(ctx, a, b); };
            for (s32 a = 0; a < n; a++) {
                // A sort may misplace elements or run out of bounds if its comparison breaks these
                // rules, so they are tested on the comparison itself before the sort is run.
                ASSERT_FALSE(less(a, a)) << "irreflexive, round " << round;
                for (s32 b = 0; b < n; b++) {
                    ASSERT_FALSE(less(a, b) && less(b, a)) << "asymmetric, round " << round;
                    for (s32 c = 0; c < n; c++) {
                        if (less(a, b) && less(b, c)) {
                            ASSERT_TRUE(less(a, c)) << "transitive, round " << round;
                        }
                    }
                }
            }
            std::vector<s32> sorted = list;
            klmSort(tris.data(), &pics.p, sorted.data(), n, cutoutsLast);
            for (s32 k = 1; k < n; k++) {
                // Neighbours must be strictly ordered and not merely tied: the index is the last
                // key, so two different triangles are never equal and each list has exactly one
                // correct result.
                EXPECT_TRUE(less(sorted[size_t(k - 1)], sorted[size_t(k)]));
            }
        }
    }
}

} // namespace
