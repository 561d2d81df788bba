// Lines against the background: bullet hits scored by distance with the light bonus, the
// shot-passing picture and tile settings; a batch whose box the line misses; ray against box;
// the rooms along a segment and the portal queries on stage 9; rooms reached by a box.
#include <gtest/gtest.h>

#include <vector>

#include "bg_test_world.h"
#include "game/stage/bg.h"
#include "game/stage/bg_ray.h"
#include "game/stage/lights.h"
#include "game/stage/bg_stream.h"

namespace {

// The light-fixture texture of every triangle after the picture command; the test sets it.
s32 g_texAfterPicture = -1;
const Gfx_le* g_picture = nullptr;

} // namespace

// Light fixtures as the tests need them: texture 500 is a breakable light.
s32 lightFixtureTexnumForGfx(const Gfx_le* gfx, s32 /*room*/) {
    return g_picture != nullptr && gfx > g_picture ? g_texAfterPicture : -1;
}
s32 check_if_imageID_is_light(s32 texturenum) {
    return texturenum == 500 ? 1 : 0;
}

namespace {

constexpr f32 kLs = 0.5393143f; // stage 9's file units per world unit

// A 40 x 40 quad in the plane z = 50 (file units) as four vertices from `first`.
void panel(tst::BgRoom& r) {
    for (const auto& p : {std::array<int16_t, 3>{-20, 0, 50}, {20, 0, 50}, {20, 40, 50}, {-20, 40, 50}}) {
        r.vtx.push_back({p[0], p[1], p[2], 0, 0, 0, {255, 255, 255, 255}});
    }
}

// One room: [tile settings slot] wall batch, [picture slot] panel batch, end. The two slots
// are pipe syncs in the file and become the commands once loaded.
std::string twoPanels() {
    tst::BgFileBuilder b;
    tst::BgRoom r;
    panel(r);
    panel(r);
    r.pri = {{0xE7000000u, 0},    tst::bgVtx(0, 4),    tst::bgTri(0, 1, 2),
             tst::bgTri(0, 2, 3), {0xE7000000u, 0},    tst::bgVtx(4, 4),
             tst::bgTri(0, 1, 2), tst::bgTri(0, 2, 3), tst::bgEnd()};
    b.rooms = {r};
    return b.build();
}

struct Loaded {
    bgtest::World w;
    Gfx_le* list = nullptr;
    explicit Loaded(const std::string& bg) : w(bg) {
        EXPECT_EQ(w.loaded, 1) << w.why;
        bgLoadRoomModelData(1);
        list = g_BgRoomInfo[1].ptr_expanded_mapping_info;
    }
};

coord3d world(f32 x, f32 y, f32 z) {
    return {x / kLs, y / kLs, z / kLs};
}

TEST(BgRay, BulletHitsScoreByDistanceLightsAndPassingPictures) {
    Loaded s(twoPanels());
    ASSERT_NE(s.list, nullptr);
    s.list[0] = {0xF5000000u | 2u << 21 | 1u << 19, 0}; // format 2, size 1
    s.list[4] = {0xFD100000u, 0x12345678u};
    g_picture = &s.list[4];
    struct Case {
        const char* what;
        s32 tex;    // texture of the panel's triangles
        s32 first;  // list index of the winning triangle command
        s32 texnum; // its texture
    } cases[] = {
        {"a light beats the wall at equal distance", 500, 6, 500},
        {"a plain panel ties: the earlier batch wins", 501, 2, -1},
        {"a picture shots pass through", 1277, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_texAfterPicture = c.tex;
        coord3d from = world(5, 10, 0), to = world(5, 10, 100);
        HitThing hit{};
        ASSERT_EQ(bgTestBulletHitBackground(&from, &to, 1, &hit), 1);
        EXPECT_EQ(hit.tricmd, &s.list[c.first]);
        EXPECT_EQ(hit.unk28, 0);
        EXPECT_EQ(hit.texturenum, c.texnum);
        EXPECT_NEAR(hit.hitpos.z, 50.0f, 0.01f) << "file units";
        EXPECT_NEAR(hit.hitpos.x, 5.0f, 0.01f);
        EXPECT_EQ(hit.tileformat, 2);
        EXPECT_EQ(hit.tilesize, 1);
    }
    // Away from the panels nothing is hit; a room that is not loaded is never hit.
    coord3d from = world(30, 10, 0), to = world(30, 10, 100);
    HitThing hit{};
    EXPECT_EQ(bgTestBulletHitBackground(&from, &to, 1, &hit), 0);
    EXPECT_EQ(bgTestBulletHitBackground(&from, &to, 2, &hit), 0);
    g_picture = nullptr;
}

TEST(BgRay, ABatchWhoseBoxTheLineMissesIsNotTested) {
    Loaded s(twoPanels());
    g_picture = nullptr;
    s_room_info& ri = g_BgRoomInfo[1];
    ASSERT_EQ(ri.num_vtx_batch_bounds, 2);
    coord3d from = world(5, 10, 0), to = world(5, 10, 100);
    HitThing hit{};
    ASSERT_EQ(bgTestBulletHitBackground(&from, &to, 1, &hit), 1);
    for (s32 k = 0; k < 2; k++) {
        ri.vtx_batch_bounds[k].min[0] = 1000; // the boxes moved aside: the triangles stay
        ri.vtx_batch_bounds[k].max[0] = 1001;
    }
    EXPECT_EQ(bgTestBulletHitBackground(&from, &to, 1, &hit), 0);
}

TEST(BgRay, RayAgainstBox) {
    const s32 mn[3] = {0, 0, 0}, mx[3] = {10, 10, 10};
    struct Case {
        const char* what;
        coord3d o, d;
        s32 meets;
    } cases[] = {
        {"straight through", {-5, 5, 5}, {1, 0, 0}, 1},
        {"from inside", {5, 5, 5}, {0, 0, -1}, 1},
        {"pointing away", {-5, 5, 5}, {-1, 0, 0}, 0},
        {"beside a slab it runs along", {-5, 11, 5}, {1, 0, 0}, 0},
        {"diagonal through a corner (touching)", {-10, -10, 5}, {1, 1, 0}, 1},
        {"diagonal past the corner", {-11, 0, 5}, {1, 1, 0}, 0},
        {"steep into the top", {5, 20, 5}, {0.1f, -1, 0.1f}, 1},
        {"entry after exit in z", {-5, 5, -20}, {1, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bgTestRayIntersectsBbox(&c.o, &c.d, mn, mx), c.meets) << c.what;
    }
}

TEST(BgRay, RoomsAlongASegmentAndThePortalQueries) {
    bgtest::World w(bgtest::stage9());
    ASSERT_EQ(w.loaded, 1) << w.why;
    struct Case {
        const char* what;
        coord3d from, to;
        std::vector<u8> ends;
        std::vector<s32> traversed;
        s32 portal;
    } cases[] = {
        {"inside room 1: no crossing", {0, 100, -100}, {0, 100, 100}, {1, 255}, {1}, -1},
        {"through the doorway", {0, 100, 0}, {0, 100, 400}, {2, 255}, {1, 2}, 0},
    };
    const u8 start[] = {1, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coord3d from = c.from, to = c.to;
        u8 ends[8] = {};
        s32 rooms[16] = {};
        s32 n = -1;
        bgFindRoomsAlongSegment(&from, &to, start, ends, rooms, &n, 16);
        EXPECT_EQ(std::vector<u8>(ends, ends + c.ends.size()), c.ends);
        EXPECT_EQ(std::vector<s32>(rooms, rooms + n), c.traversed);
        EXPECT_EQ(bgGetPortalBetweenRooms(1, 2, &from, &to), c.portal);
        EXPECT_EQ(bgGetPortalBetweenRooms(2, 1, &from, &to), c.portal);
        EXPECT_EQ(sub_GAME_7F0B9E04(&from, &to), c.portal);
    }
    // A closed door: the walk still crosses its portal.
    bgToggleDataPortalsContrlBytes1Bit1(0, 0);
    coord3d from = {0, 100, 0}, to = {0, 100, 400};
    u8 ends[8] = {};
    s32 rooms[16] = {};
    s32 n = 0;
    bgFindRoomsAlongSegment(&from, &to, start, ends, rooms, &n, 16);
    EXPECT_EQ(ends[0], 2);
    EXPECT_EQ(n, 2);
}

TEST(BgRay, RoomsReachedByABoxThroughOpenPortals) {
    bgtest::World w(bgtest::stage9());
    ASSERT_EQ(w.loaded, 1) << w.why;
    struct Case {
        const char* what;
        coord3d lo, hi;
        bool closed;
        std::vector<s32> rooms;
    } cases[] = {
        {"a box in the doorway", {-10, 0, 190}, {10, 50, 210}, false, {1, 2}},
        {"touching the doorway's plane", {-10, 0, 150}, {10, 50, 200}, false, {1, 2}},
        {"a box away from it", {-150, 0, -150}, {-100, 50, -100}, false, {1}},
        {"a box in a closed doorway", {-10, 0, 190}, {10, 50, 210}, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bgToggleDataPortalsContrlBytes1Bit1(0, c.closed ? 0 : 1);
        s32 rooms[4] = {1};
        s32 n = 1;
        coord3d lo = c.lo, hi = c.hi;
        sub_GAME_7F0BA2D4(&lo, &hi, rooms, &n, 4);
        EXPECT_EQ(std::vector<s32>(rooms, rooms + n), c.rooms);
    }
    // A full list takes nothing more.
    bgToggleDataPortalsContrlBytes1Bit1(0, 1);
    s32 rooms[1] = {1};
    s32 n = 1;
    coord3d lo = {-10, 0, 190}, hi = {10, 50, 210};
    sub_GAME_7F0BA2D4(&lo, &hi, rooms, &n, 1);
    EXPECT_EQ(n, 1);
}

} // namespace

namespace {

// A shot from room 1 through the doorway whose end stops at the floor's edge just past room 2's
// far wall (z = 600) meets that wall.
TEST(BgRay, AShotEndingJustPastRoomTwosFarWallMeetsIt) {
    bgtest::World w(bgtest::stage9());
    ASSERT_EQ(w.loaded, 1) << w.why;
    bgLoadRoomModelData(1);
    bgLoadRoomModelData(2);
    struct Case {
        const char* what;
        coord3d from, to;
    } cases[] = {
        {"level, a unit past the wall", {0, 70, 0}, {0, 70, 601}},
        {"level, off centre", {20, 70, 0}, {30, 70, 601}},
        {"rising a little", {0, 150, 0}, {0, 180, 601}},
        {"ten past the wall", {0, 70, 0}, {0, 70, 610}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coord3d from = c.from, to = c.to;
        HitThing hit{};
        ASSERT_EQ(bgTestBulletHitBackground(&from, &to, 2, &hit), 1);
        EXPECT_NEAR(hit.hitpos.z / kLs, 600.0f, 2.0f);
    }
}

} // namespace
