// Door gap closing on door fixtures: the pull reach, open and closed sides, sliding doors, floor
// vertices, vertices inside another door, wall and floor reveals and covered reveals.
#include "kelm/level/kld_doors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "klm_fixture.h"

namespace {

using klmtest::tri;

// A door standing in x/y, facing z: `width` along x centred on x0, 200 high from y = 0, 10 thick.
KldDoorIn door(f32 width, f32 x0 = 0) {
    KldDoorIn d{};
    d.pos[0] = x0;
    d.up[1] = 1;
    d.look[2] = 1;
    d.lo[0] = -width / 2;
    d.hi[0] = width / 2;
    d.lo[1] = 0;
    d.hi[1] = 200;
    d.lo[2] = -5;
    d.hi[2] = 5;
    return d;
}

// Runs the pass on a malloc'd copy (capacity = count, so reveals must grow it).
struct Gaps {
    KlmTri* tris = nullptr;
    s32 num = 0, cap = 0, moved = 0, fillers = -1;
    Gaps(const std::vector<KlmTri>& in, const std::vector<KldDoorIn>& doors) {
        num = cap = s32(in.size());
        tris = static_cast<KlmTri*>(std::malloc(sizeof(KlmTri) * in.size()));
        std::memcpy(tris, in.data(), sizeof(KlmTri) * in.size());
        moved = kldCloseDoorGaps(&tris, &num, &cap, doors.data(), s32(doors.size()), &fillers);
    }
    ~Gaps() { std::free(tris); }
};

// A jamb face in the plane x = x, facing -x, spanning the door's height and thickness.
std::vector<KlmTri> jamb(f32 x) {
    return {tri({x, 20, -5, x, 180, 0, x, 20, 5})};
}

TEST(KldDoors, BoxOfADoor) {
    doorbox box{};
    KldDoorIn d = door(200, 50);
    std::vector<KlmTri> none = {tri({1000, 0, 0, 1001, 0, 0, 1000, 1, 0})};
    Gaps r(none, {d}); // only to see that a far triangle is left alone
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(r.fillers, 0);
    // doorBoxAt on a box built by hand: the frame of door(200, 50).
    box.mid[0] = 50;
    box.mid[1] = 100;
    box.axis[0][0] = box.axis[1][1] = box.axis[2][2] = 1;
    box.half[0] = box.half[1] = 100;
    box.half[2] = 5;
    box.thin = 2;
    f32 at[3];
    const f32 inSlab[3] = {60, 30, 15};
    EXPECT_EQ(doorBoxAt(&box, inSlab, at), 1);
    EXPECT_FLOAT_EQ(at[0], 10);
    EXPECT_FLOAT_EQ(at[1], -70);
    EXPECT_FLOAT_EQ(at[2], 15);
    const f32 outside[3] = {60, 30, -15.5f};
    EXPECT_EQ(doorBoxAt(&box, outside, at), 0);
    KlmTri t = tri({0, 0, 0, 2, 0, 0, 0, 3, 0});
    f32 n[3];
    EXPECT_FLOAT_EQ(triNormal(&t, n), 6);
    EXPECT_FLOAT_EQ(n[2], 1);
}

TEST(KldDoors, PullReach) {
    struct Case {
        const char* name;
        f32 width, jambX;
        s32 moved;
        f32 endX;
    } cases[] = {
        {"200 wide, 5 outside", 200, 105, 3, 100},  {"200 wide, 12 outside", 200, 112, 3, 100},
        {"200 wide, 13 outside", 200, 113, 0, 113}, {"100 wide, 6 outside", 100, 56, 3, 50},
        {"100 wide, 7 outside", 100, 57, 0, 57},    {"200 wide, the negative side", 200, -110, 3, -100},
    };
    for (const Case& c : cases) {
        Gaps r(jamb(c.jambX), {door(c.width)});
        EXPECT_EQ(r.moved, c.moved) << c.name;
        for (s32 v = 0; v < 3; v++) {
            EXPECT_FLOAT_EQ(r.tris[0].pos[v][0], c.endX) << c.name;
        }
        EXPECT_EQ(r.num, 1) << c.name;
    }
}

TEST(KldDoors, SidesThatStayClosed) {
    KldDoorIn sliding = door(200);
    sliding.slide[0] = 150; // opens toward +x
    // A wall in the door's plane running across the +x side face: all three probes hit it.
    std::vector<KlmTri> across = jamb(105);
    across.push_back(tri({90, 0, 0, 300, 0, 0, 90, 250, 0}));
    struct Case {
        const char* name;
        std::vector<KlmTri> tris;
        KldDoorIn d;
        s32 moved;
    } cases[] = {
        {"sliding toward +x: nothing pulled there", jamb(105), sliding, 0},
        {"sliding toward +x: the -x side still pulls", jamb(-105), sliding, 3},
        {"a wall across the side face closes it", across, door(200), 0},
    };
    for (Case& c : cases) {
        Gaps r(c.tris, {c.d});
        EXPECT_EQ(r.moved, c.moved) << c.name;
    }
}

TEST(KldDoors, FloorAndCeilingVertices) {
    // One vertex 5 below the floor face, one 5 above the top face; both within reach.
    std::vector<KlmTri> tris = {tri({0, -5, 0, 10, 20, 20, -10, 20, 20}),
                                tri({0, 205, 0, 10, 180, 20, -10, 180, 20})};
    Gaps r(tris, {door(200)});
    EXPECT_EQ(r.moved, 1);
    EXPECT_FLOAT_EQ(r.tris[0].pos[0][1], -5); // the floor side is never pulled
    EXPECT_FLOAT_EQ(r.tris[1].pos[0][1], 200);
}

TEST(KldDoors, VertexInsideAnotherDoorStays) {
    // x = 99 is inside door A (-100..100) and 1 outside door B (100..300).
    std::vector<KlmTri> tris = {tri({99, 20, -5, 99, 180, 0, 99, 20, 5})};
    Gaps both(tris, {door(200), door(200, 200)});
    EXPECT_EQ(both.moved, 0);
    EXPECT_FLOAT_EQ(both.tris[0].pos[0][0], 99);
    Gaps onlyB(tris, {door(200, 200)});
    EXPECT_EQ(onlyB.moved, 3);
    EXPECT_FLOAT_EQ(onlyB.tris[0].pos[0][0], 100);
}

TEST(KldDoors, PulledVerticesKeepTheirTexture) {
    // A wall face in z = 5 whose uv is (x, y) / 100; its corners at x = 105 move to 100.
    KlmTri t = tri({105, 0, 5, 205, 0, 5, 105, 200, 5});
    for (s32 v = 0; v < 3; v++) {
        t.uv[v][0] = t.pos[v][0] / 100;
        t.uv[v][1] = t.pos[v][1] / 100;
    }
    Gaps r({t}, {door(200)});
    EXPECT_EQ(r.moved, 2);
    for (s32 v = 0; v < 3; v++) {
        EXPECT_NEAR(r.tris[0].uv[v][0], r.tris[0].pos[v][0] / 100, 1e-5f) << v;
        EXPECT_NEAR(r.tris[0].uv[v][1], r.tris[0].pos[v][1] / 100, 1e-5f) << v;
    }
}

f32 normalDot(const KlmTri& t, const f32* dir) {
    f32 n[3];
    triNormal(&t, n);
    return n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
}

TEST(KldDoors, WallReveal) {
    // The wall beside the door, 10 in front of its centre plane, ends flush with its +x face.
    KlmTri wall = tri({100, 0, 10, 300, 0, 10, 100, 200, 10}, 3, 0xFF0000FF);
    wall.room = 7;
    wall.uv[2][1] = 2;
    Gaps r({wall}, {door(200)});
    EXPECT_EQ(r.moved, 0);
    ASSERT_EQ(r.fillers, 1);
    ASSERT_EQ(r.num, 3);
    EXPECT_GE(r.cap, 3);
    const f32 side[3] = {1, 0, 0};
    for (s32 i = 1; i < 3; i++) {
        const KlmTri& q = r.tris[i];
        EXPECT_LT(normalDot(q, side), -0.99f) << "faces the opening";
        EXPECT_EQ(q.tex, 3);
        EXPECT_EQ(q.room, 7);
        for (s32 v = 0; v < 3; v++) {
            EXPECT_FLOAT_EQ(q.pos[v][0], 100);
            EXPECT_TRUE(q.pos[v][2] == 0 || q.pos[v][2] == 10);
            EXPECT_TRUE(q.pos[v][1] == 0 || q.pos[v][1] == 200);
            EXPECT_FLOAT_EQ(q.uv[v][1], q.pos[v][1] / 100); // v runs 2 at y = 200 to 0 at y = 0
            EXPECT_EQ(q.argb[v], 0xFF0000FFu);
        }
    }
    // Already covered by an aligned HD triangle in the plane x = 100: no reveal.
    KlmTri cover = tri({100, -50, -20, 100, 300, -20, 100, 100, 30});
    Gaps covered({wall, cover}, {door(200)});
    EXPECT_EQ(covered.fillers, 0);
    EXPECT_EQ(covered.num, 2);
    // The side the door slides toward gets none.
    KldDoorIn sliding = door(200);
    sliding.slide[0] = 150;
    Gaps slid({wall}, {sliding});
    EXPECT_EQ(slid.fillers, 0);
}

TEST(KldDoors, FloorRevealOnlyOnTheFloorSide) {
    // A floor facing +y ending 10 in front of the door; its edge is clipped to the door's width.
    KlmTri floor = tri({150, 0, 10, -150, 0, 10, 0, 0, 60});
    floor.uv[0][0] = 3;
    floor.uv[1][0] = 0; // u runs 3 .. 0 along the edge: 2.5 at x = 100, 0.5 at x = -100
    Gaps r({floor}, {door(200)});
    ASSERT_EQ(r.fillers, 1);
    ASSERT_EQ(r.num, 3);
    const f32 up[3] = {0, 1, 0};
    for (s32 i = 1; i < 3; i++) {
        EXPECT_GT(normalDot(r.tris[i], up), 0.99f);
        for (s32 v = 0; v < 3; v++) {
            const f32* p = r.tris[i].pos[v];
            EXPECT_TRUE(p[0] == 100 || p[0] == -100) << p[0];
            EXPECT_TRUE(p[2] == 0 || p[2] == 10) << p[2];
            EXPECT_NEAR(r.tris[i].uv[v][0], p[0] == 100 ? 2.5f : 0.5f, 1e-5f);
        }
    }
    // The same face at the top (facing down) is on no floor side.
    KlmTri ceiling = tri({-150, 200, 10, 150, 200, 10, 0, 200, 60});
    Gaps top({ceiling}, {door(200)});
    EXPECT_EQ(top.fillers, 0);
}

TEST(KldDoors, NoUsableDoorLeavesTheArray) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    KldDoorIn flat = door(200);
    flat.look[2] = 0; // up x look is zero
    KldDoorIn bad = door(200);
    bad.hi[0] = nan;
    std::vector<KlmTri> tris = jamb(105);
    struct Case {
        const char* name;
        std::vector<KldDoorIn> doors;
    } cases[] = {{"no doors", {}}, {"a degenerate frame", {flat}}, {"a NaN extent", {bad}}};
    for (Case& c : cases) {
        Gaps r(tris, c.doors);
        EXPECT_EQ(r.moved, 0) << c.name;
        EXPECT_EQ(r.fillers, 0) << c.name;
        EXPECT_EQ(r.num, 1) << c.name;
        EXPECT_EQ(std::memcmp(r.tris, tris.data(), sizeof(KlmTri)), 0) << c.name;
    }
}

} // namespace
