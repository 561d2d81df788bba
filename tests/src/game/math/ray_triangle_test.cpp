// Line against one display-list triangle: corners and edges, the ray's start, parallel lines,
// and triangles standing on each coordinate plane.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "game/math/ray_triangle.h"

namespace {

// Fires lines at one triangle at a time and checks both the answer and what is written to the hit
// record. Each test lists its shots in a table; the shared runner gives every shot a fresh marked
// record, makes the call, then compares position and normal on a hit or the whole record on a
// miss. The numbers are chosen so that results can be compared exactly. The expected normal is the
// raw cross product of two edges, not scaled to length 1.
Vertex vertex(s16 x, s16 y, s16 z) {
    Vertex v;
    std::memset(&v, 0, sizeof(v));
    v.coord.x = x;
    v.coord.y = y;
    v.coord.z = z;
    return v;
}

coord3d point(f32 x, f32 y, f32 z) {
    coord3d p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

struct Tri {
    Vertex a, b, c;
};

// A hit record whose every byte is a marker, to see what the test writes.
HitThing markedHit() {
    HitThing h;
    // A hit sets texturenum to 0, so a record cleared to zero could not show that write; the
    // marker can.
    std::memset(&h, 0x5A, sizeof(h));
    return h;
}

// The line runs through linePoint along dir, while rayStart only decides which part of it counts.
// The field at is read only for expected hits, so misses leave it empty.
struct Shot {
    const char* name;
    coord3d linePoint, rayStart, dir;
    bool hits;
    coord3d at;
};

void runShots(Tri tri, coord3d offset, const Shot* shots, size_t n, coord3d normal) {
    for (size_t i = 0; i < n; i++) {
        const Shot& s = shots[i];
        HitThing h = markedHit(), untouched = markedHit();
        // The call takes plain pointers, so each shot gets its own copies and cannot disturb the
        // table or the next shot.
        coord3d lp = s.linePoint, rs = s.rayStart, dir = s.dir, off = offset;
        bool got = intersectRayTriangle(&tri.a, &tri.b, &tri.c, &off, &rs, &lp, &dir, &h);
        EXPECT_EQ(got, s.hits) << s.name;
        // Position and normal mean something only when a hit was both expected and reported; a
        // wrong answer has already failed above.
        if (got && s.hits) {
            EXPECT_EQ(h.hitpos.x, s.at.x) << s.name;
            EXPECT_EQ(h.hitpos.y, s.at.y) << s.name;
            EXPECT_EQ(h.hitpos.z, s.at.z) << s.name;
            EXPECT_EQ(h.normal.x, normal.x) << s.name;
            EXPECT_EQ(h.normal.y, normal.y) << s.name;
            EXPECT_EQ(h.normal.z, normal.z) << s.name;
            EXPECT_EQ(h.texturenum, 0) << s.name;
            // These fields must still hold the marker, since the intersection leaves them for its
            // caller.
            EXPECT_EQ(h.unk28, untouched.unk28) << s.name;
            EXPECT_EQ(h.vtx0, untouched.vtx0) << s.name;
            EXPECT_EQ(h.tileformat, untouched.tileformat) << s.name;
        } else if (!got) {
            EXPECT_EQ(std::memcmp(&h, &untouched, sizeof(h)), 0) << s.name << ": a miss writes nothing";
        }
    }
}

} // namespace

TEST(RayTriangle, UnitTriangleNormal) {
    Tri t = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    const Shot shots[] = {
        {"through the middle", point(0.25f, 0.25f, 5), point(0.25f, 0.25f, 5), point(0, 0, -1), true,
         point(0.25f, 0.25f, 0)},
    };
    // The edges (1, 0, 0) and (-1, 1, 0) cross to (0, 0, 1), the one case here where the raw
    // normal has length 1.
    runShots(t, point(0, 0, 0), shots, 1, point(0, 0, 1));
}

TEST(RayTriangle, FlatTriangleCornersEdgesAndStart) {
    // In the plane z = 0; (B - A) x (C - B) = (100, 0, 0) x (-100, 100, 0) = (0, 0, 10000).
    Tri t = {vertex(0, 0, 0), vertex(100, 0, 0), vertex(0, 100, 0)};
    const coord3d down = point(0, 0, -1);
    // Edges and corners belong to the triangle. At (50, 50) the two weights are 0.5 and 0.5 and
    // add up to exactly 1, a hit; at x = 50.01 the sum is 1.0001, a miss. A line with no slope
    // against the plane, or no direction at all, has no single crossing point and must miss.
    const Shot shots[] = {
        {"inside", point(25, 25, 10), point(25, 25, 10), down, true, point(25, 25, 0)},
        {"corner A", point(0, 0, 10), point(0, 0, 10), down, true, point(0, 0, 0)},
        {"corner B", point(100, 0, 10), point(100, 0, 10), down, true, point(100, 0, 0)},
        {"corner C", point(0, 100, 10), point(0, 100, 10), down, true, point(0, 100, 0)},
        {"edge AB", point(50, 0, 10), point(50, 0, 10), down, true, point(50, 0, 0)},
        {"edge AC", point(0, 50, 10), point(0, 50, 10), down, true, point(0, 50, 0)},
        {"edge BC (a + b = 1)", point(50, 50, 10), point(50, 50, 10), down, true, point(50, 50, 0)},
        {"just past BC", point(50.01f, 50, 10), point(50.01f, 50, 10), down, false, {}},
        {"just past AC", point(-0.01f, 50, 10), point(-0.01f, 50, 10), down, false, {}},
        {"just past AB", point(50, -0.01f, 10), point(50, -0.01f, 10), down, false, {}},
        {"beyond corner B", point(101, 0, 10), point(101, 0, 10), down, false, {}},
        {"from below, going down", point(25, 25, -10), point(25, 25, -10), down, false, {}},
        {"from below, going up", point(25, 25, -10), point(25, 25, -10), point(0, 0, 1), true,
         point(25, 25, 0)},
        {"starting on the plane", point(25, 25, 0), point(25, 25, 0), down, true, point(25, 25, 0)},
        // The line and the start are separate points: only the start decides "behind".
        {"line point above, start below", point(25, 25, 10), point(25, 25, -10), down, false, {}},
        {"line point below, start above", point(25, 25, -10), point(25, 25, 20), down, true,
         point(25, 25, 0)},
        {"slanted: t = 5", point(0, 0, 10), point(0, 0, 10), point(1, 1, -2), true, point(5, 5, 0)},
        {"parallel above", point(-10, 10, 5), point(-10, 10, 5), point(1, 0, 0), false, {}},
        {"parallel in the plane", point(-10, 10, 0), point(-10, 10, 0), point(1, 0, 0), false, {}},
        {"no direction", point(25, 25, 10), point(25, 25, 10), point(0, 0, 0), false, {}},
    };
    // The count comes from the array, so an added row runs without further change. The normal's
    // length, 10000, is twice the triangle's area.
    runShots(t, point(0, 0, 0), shots, sizeof(shots) / sizeof(shots[0]), point(0, 0, 10000));
}

TEST(RayTriangle, OffsetAndWinding) {
    Tri t = {vertex(0, 0, 0), vertex(100, 0, 0), vertex(0, 100, 0)};
    const Shot shots[] = {
        {"moved with the offset", point(1025, 25, 10), point(1025, 25, 10), point(0, 0, -1), true,
         point(1025, 25, -3)},
        {"where it was", point(25, 25, 10), point(25, 25, 10), point(0, 0, -1), false, {}},
    };
    // The offset is added to the corners, so x now spans 1000 to 1100 and the plane lies at z =
    // -3. All corners move together, so the normal stays the same.
    runShots(t, point(1000, 0, -3), shots, 2, point(0, 0, 10000));

    // Either winding is hit; the normal follows the winding.
    Tri back = {vertex(0, 0, 0), vertex(0, 100, 0), vertex(100, 0, 0)};
    const Shot one[] = {
        {"reversed winding", point(25, 25, 10), point(25, 25, 10), point(0, 0, -1), true, point(25, 25, 0)},
    };
    // Swapping B and C gives (0, 100, 0) x (100, -100, 0) = (0, 0, -10000). The normal then points
    // along the shot, and it still counts as a hit.
    runShots(back, point(0, 0, 0), one, 1, point(0, 0, -10000));
}

TEST(RayTriangle, TrianglesOnTheOtherCoordinatePlanes) {
    // In x = 0: N = (0, 100, 0) x (0, -100, 100) = (10000, 0, 0); b from the y-z plane, a from y.
    Tri yz = {vertex(0, 0, 0), vertex(0, 100, 0), vertex(0, 0, 100)};
    const Shot yzShots[] = {
        {"x = 0 inside", point(10, 25, 25), point(10, 25, 25), point(-1, 0, 0), true, point(0, 25, 25)},
        {"x = 0 on the long edge", point(10, 50, 50), point(10, 50, 50), point(-1, 0, 0), true,
         point(0, 50, 50)},
        {"x = 0 outside", point(10, 60, 60), point(10, 60, 60), point(-1, 0, 0), false, {}},
    };
    // Seen along Y or Z this triangle collapses to a line, so the inside test has to work in y and
    // z. The point (50, 50) has weights adding to 1 and hits; (60, 60) adds to 1.2 and misses.
    runShots(yz, point(0, 0, 0), yzShots, 3, point(10000, 0, 0));

    // In y = 0: N = (0, 0, 100) x (100, 0, -100) = (0, 10000, 0); b from x-z, a from z.
    Tri xz = {vertex(0, 0, 0), vertex(0, 0, 100), vertex(100, 0, 0)};
    const Shot xzShots[] = {
        {"y = 0 inside", point(25, 10, 25), point(25, 10, 25), point(0, -1, 0), true, point(25, 0, 25)},
        {"y = 0 corner", point(100, 10, 0), point(100, 10, 0), point(0, -1, 0), true, point(100, 0, 0)},
        {"y = 0 outside", point(60, 10, 60), point(60, 10, 60), point(0, -1, 0), false, {}},
        {"y = 0 negative side", point(-1, 10, 25), point(-1, 10, 25), point(0, -1, 0), false, {}},
    };
    // The last shot has x = -1, which makes one weight negative; a check of the sum alone would
    // let it through.
    runShots(xz, point(0, 0, 0), xzShots, 4, point(0, 10000, 0));
}

TEST(RayTriangle, DegenerateInputNeverHits) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    Tri line = {vertex(0, 0, 0), vertex(50, 50, 0), vertex(100, 100, 0)}; // no area
    const Shot lineShots[] = {
        {"collinear corners", point(50, 50, 10), point(50, 50, 10), point(0, 0, -1), false, {}},
    };
    // Both edges are (50, 50, 0), so their cross product is zero and no direction can cross the
    // plane. The normal passed here is not compared, because the shot misses.
    runShots(line, point(0, 0, 0), lineShots, 1, point(0, 0, 0));

    Tri t = {vertex(0, 0, 0), vertex(100, 0, 0), vertex(0, 100, 0)};
    const Shot nanShots[] = {
        {"NaN direction", point(25, 25, 10), point(25, 25, 10), point(nan, 0, -1), false, {}},
        {"NaN line point", point(nan, 25, 10), point(25, 25, 10), point(0, 0, -1), false, {}},
        {"NaN start", point(25, 25, 10), point(nan, nan, nan), point(0, 0, -1), false, {}},
    };
    // Every ordered comparison with NaN is false, so a test that rejects only when a value is too
    // small or too large would accept it. In the third row the line itself is good and only the
    // start can cause the miss.
    runShots(t, point(0, 0, 0), nanShots, 3, point(0, 0, 10000));
    const Shot nanOffset[] = {
        {"NaN offset", point(25, 25, 10), point(25, 25, 10), point(0, 0, -1), false, {}},
    };
    // Adding the offset turns the x of all three corners into NaN, though the line and the start
    // are ordinary.
    runShots(t, point(nan, 0, 0), nanOffset, 1, point(0, 0, 10000));

    // The full coordinate range: differences up to 65535 still multiply exactly.
    Tri wide = {vertex(-32768, -32768, 0), vertex(32767, -32768, 0), vertex(-32768, 32767, 0)};
    const Shot wideShots[] = {
        {"full range corner", point(32767, -32768, 5), point(32767, -32768, 5), point(0, 0, -1), true,
         point(32767, -32768, 0)},
    };
    // The difference 32767 - (-32768) = 65535 does not fit an s16 and its square, 4294836225, does
    // not fit an s32, so the edges and their product need a wider type than the corners.
    runShots(wide, point(0, 0, 0), wideShots, 1, point(0, 0, 65535.0f * 65535.0f));
}
