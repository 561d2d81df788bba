// Stand-tile walks, radius searches, line and volume tests with prop outlines, breadth-first
// searches and the planar and swept-circle helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "game/prop/chrprop.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "stan_builder.h"

namespace {

// Rooms 1, 2, 3 side by side: A x 0..100, B x 100..200, C x 200..300, all z 0..100, linked
// A-B and B-C across their shared edges; every other edge is a wall.
struct Row {
    // Edge i of a rect tile runs from corner i to the next, in the order (x0,z0) (x0,z1) (x1,z1)
    // (x1,z0). Edge 0 is therefore the low-x side, edge 1 the z1 side and edge 2 the high-x side,
    // which is why links join edge 2 of one tile to edge 0 of the next.
    tst::StanFileBuilder b;
    Row(int16_t ya = 0, int16_t yb = 0) {
        b.rect("p1a", 1, 0, 0, 100, 100, ya);
        b.rect("p2a", 2, 100, 0, 200, 100, yb);
        b.rect("p3a", 3, 200, 0, 300, 100, 0);
        b.link(0, 2, 1, 0);
        b.link(1, 2, 2, 0);
    }
};

// The collision record's edge, x and z of its two ends.
void expectCollisionEdge(float ax, float az, float bx, float bz) {
    // The fatal assert matters here because a and b are uninitialised and would be compared as
    // garbage if no edge were recorded. It leaves this helper only; the calling test carries on.
    coord3d a, b;
    ASSERT_TRUE(getCollisionEdge_maybe(&a, &b));
    EXPECT_FLOAT_EQ(a.x, ax);
    EXPECT_FLOAT_EQ(a.z, az);
    EXPECT_FLOAT_EQ(b.x, bx);
    EXPECT_FLOAT_EQ(b.z, bz);
}

// A strip of n tiles 10 wide (x 10i..10i+10, z 0..1000), each linked to the next.
tst::StanFileBuilder strip(int n) {
    tst::StanFileBuilder b;
    for (int i = 0; i < n; i++) {
        // The room number goes up every 100 tiles, so a 520-tile strip uses rooms 1 to 6.
        // Coordinates are 16-bit, and 520 tiles end at x 5200, well inside the range.
        b.rect("p" + std::to_string(i) + "a", static_cast<uint8_t>(1 + i / 100), static_cast<int16_t>(10 * i),
               0, static_cast<int16_t>(10 * i + 10), 1000);
        if (i > 0) {
            b.link(i - 1, 2, i, 0);
        }
    }
    return b;
}

// The walk takes the tile by address and leaves it at the last tile reached, also when a wall
// stops it. In the last row the line meets x = 100 at z 85, enters B, then meets z = 100 at about
// x 121, so the end tile is B and both rooms are listed.
TEST(StanWalk, LinesAcrossTilesWallsAndCorners) {
    Row row;
    tst::StanFile f(row.b);
    struct Case {
        const char* what;
        float sx, sz, dx, dz;
        bool clear;
        int endTile;
        std::vector<s32> rooms;
    };
    const Case cases[] = {
        {"inside one tile", 10, 10, 90, 90, true, 0, {1}},
        {"into the neighbour", 50, 50, 150, 50, true, 1, {1, 2}},
        {"two tiles on", 50, 50, 250, 60, true, 2, {1, 2, 3}},
        {"ends on the shared edge", 50, 50, 100, 50, true, 1, {1, 2}},
        {"grazes a wall's end, touches the linked edge's end", 50, 50, 100, 100, true, 1, {1, 2}},
        {"through a wall", 50, 50, 50, 150, false, 0, {1}},
        {"through a wall after a move", 50, 50, 150, 120, false, 1, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hit record outlives a call, so it is cleared for each row; a clear walk must then
        // leave the hit tile null.
        stanResetHits();
        StandTile* tile = f.tile(0);
        s32 rooms[8] = {};
        s32 count = 0;
        EXPECT_EQ(sub_GAME_7F0B0C24(&tile, c.sx, c.sz, c.dx, c.dz, rooms, &count, 8), c.clear);
        EXPECT_EQ(tile, f.tile(c.endTile));
        EXPECT_EQ(std::vector<s32>(rooms, rooms + count), c.rooms);
        // When blocked, the hit tile is the same tile the walk stopped in.
        EXPECT_EQ(sub_GAME_7F0B1CE0(), c.clear ? nullptr : f.tile(c.endTile));
    }
}

TEST(StanWalk, AWallHitLeavesItsEdgeInTheRecord) {
    Row row;
    // With scale 0.5 the walk from (100, 100) to (100, 300) is file (50, 50) to (50, 150), and the
    // wall at file z 100 is reported at world z 200. Edges come back in world units.
    tst::StanFile f(row.b, 0.5f); // world = file x 2
    StandTile* tile = f.tile(0);
    EXPECT_FALSE(walkTilesBetweenPoints_NoCallback(&tile, 100, 100, 100, 300));
    EXPECT_EQ(sub_GAME_7F0B1CE0(), f.tile(0));
    EXPECT_EQ(sub_GAME_7F0B1CEC(), 1); // z = 100
    expectCollisionEdge(0, 200, 200, 200);
    stanResetHits();
    coord3d a, b;
    EXPECT_FALSE(getCollisionEdge_maybe(&a, &b));
    EXPECT_EQ(sub_GAME_7F0B1CE0(), nullptr);
    EXPECT_EQ(sub_GAME_7F0B1CEC(), 0);
}

// A null start counts as success and the callback is not run, so a true result alone does not
// prove that there is a tile to use.
TEST(StanWalk, ANullStartIsReachedAndTheRoomListIsCapped) {
    StandTile* none = nullptr;
    StandTileWalkCallbackRecord data = {nullptr, 0, 0, -1};
    EXPECT_TRUE(sub_GAME_7F0B0914(
        &none, 0, 0, 10, 10, [](StandTile*, StandTile*, StandTileWalkCallbackRecord* d) { d->count++; },
        &data));
    EXPECT_EQ(data.count, 0); // nothing visited

    Row row;
    tst::StanFile f(row.b);
    StandTile* tile = f.tile(0);
    s32 rooms[2] = {};
    s32 count = 0;
    // The route crosses three rooms but the array holds two. The cap must stop the writes at index
    // 1 without turning the walk into a failure.
    EXPECT_TRUE(sub_GAME_7F0B0C24(&tile, 50, 50, 250, 50, rooms, &count, 2));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rooms[1], 2);
}

// Tile i covers x 10i to 10i + 10, so x 5015 needs 501 moves from tile 0 and x 5025 needs 502. The
// move past the limit fails like a wall hit: the tile stays at 501 and its edge 2 is recorded
// although that edge is linked. A recorded edge is thus not proof of a wall.
TEST(StanWalk, FiveHundredAndOneStepsAndNoMore) {
    tst::StanFile f(strip(520));
    StandTile* tile = f.tile(0);
    EXPECT_TRUE(walkTilesBetweenPoints_NoCallback(&tile, 5, 500, 5015, 500)); // tile 501
    EXPECT_EQ(tile, f.tile(501));
    tile = f.tile(0);
    EXPECT_FALSE(walkTilesBetweenPoints_NoCallback(&tile, 5, 500, 5025, 500)); // tile 502
    EXPECT_EQ(tile, f.tile(501));
    EXPECT_EQ(sub_GAME_7F0B1CE0(), f.tile(501));
    EXPECT_EQ(sub_GAME_7F0B1CEC(), 2);
}

// The return value is the number of rooms written, and 0 means that the line did not reach the
// destination. A null destination accepts whichever tile the line ends in and receives it; a tile
// already set there must match the end tile.
TEST(StanWalk, RoomsBetweenTwoTiles) {
    Row row;
    tst::StanFile f(row.b);
    s32 rooms[4] = {};
    StandTile* dest = f.tile(0);
    EXPECT_EQ(sub_GAME_7F0B0D0C(f.tile(0), 10, 10, &dest, 90, 90, rooms, 4), 1); // same room
    EXPECT_EQ(rooms[0], 1);
    dest = nullptr;
    EXPECT_EQ(sub_GAME_7F0B0D0C(f.tile(0), 50, 50, &dest, 250, 50, rooms, 4), 3);
    EXPECT_EQ(dest, f.tile(2));
    // dest still holds tile 2 from the call above, so this call also passes the destination check
    // and differs in the cap alone.
    EXPECT_EQ(sub_GAME_7F0B0D0C(f.tile(0), 50, 50, &dest, 250, 50, rooms, 2), 2); // capped at max
    dest = f.tile(1);
    EXPECT_EQ(sub_GAME_7F0B0D0C(f.tile(0), 50, 50, &dest, 250, 50, rooms, 4), 0); // ends elsewhere
    dest = nullptr;
    EXPECT_EQ(sub_GAME_7F0B0D0C(f.tile(0), 50, 50, &dest, 50, 150, rooms, 4), 0); // blocked

    // Rooms 1 and 3 share a portal: no walk needed.
    bg_portal_entry polygon{};
    bg_portal_data_entry portals[2] = {};
    portals[0].offset_portal = &polygon;
    // The portal names its rooms as 3 then 1, the reverse of the query. The result must still list
    // the start room first, so the match may not depend on the portal's own order.
    portals[0].connectedRoom1 = 3;
    portals[0].connectedRoom2 = 1;
    // The portal globals are pointed at local arrays, so they must be put back before the test
    // ends. The checks in between are EXPECTs, which do not return early and skip the restore.
    bg_portal_data_entry* saved = g_BgPortals;
    const s32 savedCount = g_BgPortalCount;
    g_BgPortals = portals;
    g_BgPortalCount = 1;
    dest = f.tile(2);
    // Two rooms instead of the three a walk gives: room 2 is missing because the shared portal
    // answers the query first.
    EXPECT_EQ(sub_GAME_7F0B0D0C(f.tile(0), 50, 50, &dest, 250, 50, rooms, 4), 2);
    EXPECT_EQ(rooms[0], 1);
    EXPECT_EQ(rooms[1], 3);
    g_BgPortals = saved;
    g_BgPortalCount = savedCount;
}

// An edge is near when its distance is strictly less than the radius: from z 90 the wall is
// exactly 10 away and radius 10 does not find it. A linked edge lets the search carry on into the
// neighbour. With radius 0, a centre outside the tile is still found, provided that it lies beside
// the edge and not past its end.
TEST(StanRadius, CirclesNearWallsAndLinkedEdges) {
    Row row;
    tst::StanFile f(row.b);
    struct Case {
        const char* what;
        float x, z, r;
        StanCollisionResult result;
        int edge; // of tile A when found
    };
    const Case cases[] = {
        {"clear of every edge", 50, 50, 10, STAN_COLLISION_NONE, 0},
        {"over the linked edge into B", 95, 50, 10, STAN_COLLISION_NONE, 0},
        {"near the wall z = 100", 50, 95, 10, STAN_COLLISION_FOUND, 1},
        {"touching exactly is not near", 50, 90, 10, STAN_COLLISION_NONE, 0},
        {"radius 0 inside the tile", 50, 100, 0, STAN_COLLISION_NONE, 0},
        {"radius 0 outside, over the edge", 50, 101, 0, STAN_COLLISION_FOUND, 1},
        {"radius 0 outside past the edge's end", -1, 101, 0, STAN_COLLISION_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stanResetHits();
        StandTile* tile = f.tile(0);
        EXPECT_EQ(sub_GAME_7F0B20D0(&tile, c.x, c.z, c.r), c.result);
        EXPECT_EQ(tile, f.tile(0)); // the start is not changed
        // The edge column has meaning for found rows alone; the 0 in the others is filler.
        if (c.result == STAN_COLLISION_FOUND) {
            EXPECT_EQ(sub_GAME_7F0B1CE0(), f.tile(0));
            EXPECT_EQ(sub_GAME_7F0B1CEC(), c.edge);
        }
    }
}

// Radius 100 around x 2605 spans 2505 to 2705, tiles 250 to 270, which is 21. Radius 450 spans
// tiles 215 to 305, far over 40. The walls at z 0 and 1000 are 500 away, so no wall can be found
// first and the traversal limit is what ends the search.
TEST(StanRadius, StopsPastFortyTiles) {
    tst::StanFile f(strip(520));
    StandTile* tile = f.tile(260);
    EXPECT_EQ(sub_GAME_7F0B20D0(&tile, 2605, 500, 100), STAN_COLLISION_NONE); // about 21 tiles
    EXPECT_EQ(sub_GAME_7F0B20D0(&tile, 2605, 500, 450), STAN_COLLISION_TRAVERSAL_LIMIT);
}

TEST(StanRadius, RoomsAndNearEdgesCollected) {
    Row row;
    tst::StanFile f(row.b);
    StandTile* tile = f.tile(1);
    s32 rooms[4] = {};
    s32 count = 0;
    // Centre in B near A: rooms 2 and 1, no wall.
    EXPECT_EQ(sub_GAME_7F0B21B0(&tile, 105, 50, 10, rooms, &count, 4), STAN_COLLISION_NONE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rooms[0], 2);
    EXPECT_EQ(rooms[1], 1);
    // Near the wall z = 100 of B and A: the search goes on past the walls and reports 2.
    EXPECT_EQ(sub_GAME_7F0B21B0(&tile, 105, 95, 10, rooms, &count, 1), STAN_COLLISION_FOUND);
    EXPECT_EQ(count, 1);
}

// The height test applies to linked edges: at y 0 the shared edge is above -10 and blocks, but is
// not above 10 and is passed. An edge with no link blocks whatever the height given.
TEST(StanRadius, EdgesAboveAHeightBlock) {
    Row row(0, 0);
    tst::StanFile f(row.b);
    StandTile* tile = f.tile(0);
    // A's shared edge lies at y 0: above -10 it blocks, below 10 it lets the search on.
    EXPECT_EQ(stanTestLocusEdgeAboveY(&tile, 95, 50, 10, -10), STAN_COLLISION_FOUND);
    EXPECT_EQ(sub_GAME_7F0B1CEC(), 2);
    EXPECT_EQ(stanTestLocusEdgeAboveY(&tile, 95, 50, 10, 10), STAN_COLLISION_NONE);
    EXPECT_EQ(stanTestLocusEdgeAboveY(&tile, 50, 95, 10, 10), STAN_COLLISION_FOUND); // walls always
}

// A special value of 1 on either side of the shared edge makes that edge block and sets field 0 to
// 1. A neighbour with value 3 does not block: it is counted in the record and remembered in the
// global that the move collision query reads later.
TEST(StanRadius, SpecialTilesAndTheLinkedSpecialTile) {
    struct Case {
        uint8_t specialA, specialB;
        StanCollisionResult result;
        s32 field0, count;
        bool linked;
    };
    const Case cases[] = {
        {0, 0, STAN_COLLISION_NONE, 0, 0, false},
        {1, 0, STAN_COLLISION_FOUND, 1, 0, false}, // on a "may not enter" tile: its edge blocks from B
        {0, 1, STAN_COLLISION_FOUND, 1, 0, false}, // next to one: its edge blocks
        {0, 3, STAN_COLLISION_NONE, 0, 1, true},   // next to the linked special tile
        {0, 2, STAN_COLLISION_NONE, 0, 0, false},  // flags 0x04 are not read here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.specialA) << " " << int(c.specialB));
        Row row;
        // The special values are set on the builder before the file is made from it.
        row.b[0].special = c.specialA;
        row.b[1].special = c.specialB;
        tst::StanFile f(row.b);
        // The global keeps its value between searches. Without this reset the last row would still
        // see the tile stored by the row before it and fail.
        dword_CODE_bss_8007BA0C = nullptr;
        StandTile* tile = f.tile(0);
        StandTileLocusCallbackRecord record;
        // A junk count shows that the search initialises the record itself, as rows expecting 0
        // would fail otherwise.
        record.count = 77;
        EXPECT_EQ(stanTileDistanceRelated(&tile, 95, 50, 10, &record), c.result);
        EXPECT_EQ(stanGetLocusField0(&record), c.field0);
        EXPECT_EQ(stanGetLocusCount(&record), c.count);
        EXPECT_EQ(dword_CODE_bss_8007BA0C, c.linked ? f.tile(1) : nullptr);
    }
}

TEST(StanRadius, MoveCollisionTilesPickTheFirstRisingQuad) {
    // S (special 3) linked to N (special 3) across x = 100; N's C is high, D and E low.
    tst::StanFileBuilder b;
    tst::StanTileDef s;
    s.name = "p1a";
    s.room = 1;
    s.special = 3;
    // The string on a point links the edge that starts there. S's edge from (100, 100) to (100, 0)
    // leads to N, and N's first edge leads back. The tiles disagree on the height at x 100, z 0:
    // it is 0 in S and 20 in N.
    s.points = {{0, 0, 0, ""}, {0, 20, 100, ""}, {100, 0, 100, "p2a"}, {100, 0, 0, ""}};
    tst::StanTileDef n;
    n.name = "p2a";
    n.room = 1;
    n.special = 3;
    n.points = {{100, 20, 0, "p1a"}, {100, 0, 100, ""}, {200, 0, 100, ""}, {200, 0, 0, ""}};
    b.tile(s);
    b.tile(n);
    tst::StanFile f(b);
    StandTile* t1 = nullptr;
    StandTile* t2 = nullptr;
    coord3d q[4] = {};
    dword_CODE_bss_8007BA0C = nullptr;
    // With no tile remembered, the query must leave the caller's pointers as they were, so a
    // caller has to set them to null beforehand to tell the cases apart.
    stanGetMoveTolvCollisionTiles(&t1, &t2, q);
    EXPECT_EQ(t1, nullptr); // nothing stored
    // Storing S directly takes the place of the radius search that normally sets the global. The
    // second tile, N, is then found from S.
    dword_CODE_bss_8007BA0C = f.tile(0);
    stanGetMoveTolvCollisionTiles(&t1, &t2, q);
    EXPECT_EQ(t1, f.tile(0));
    EXPECT_EQ(t2, f.tile(1));
    // j = 0, 1, 2 leave a low point in slot 3 or 2 under a high one; j = 3 gives
    // N.D, N.E, S's point (2 + 2) mod 3 = D, N.C.
    const coord3d want[4] = {{{100, 0, 100}}, {{200, 0, 100}}, {{0, 20, 100}}, {{100, 20, 0}}};
    // The expected heights are 0, 0, 20, 20: the quad has its low points in slots 0 and 1 and its
    // high ones in slots 2 and 3.
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(q[i].x, want[i].x);
        EXPECT_FLOAT_EQ(q[i].y, want[i].y);
        EXPECT_FLOAT_EQ(q[i].z, want[i].z);
    }
}

// The remembered special tile, the hit tile and the collision edge are globals that refer to the
// loaded stage. They must be empty once another stage is in place, or later queries would follow
// pointers to tiles that no longer exist.
TEST(StanRadius, ALoadForgetsTheTilesOfTheStageBefore) {
    Row row;
    row.b[1].special = 3;
    auto first = std::make_unique<tst::StanFile>(row.b);
    StandTile* tile = first->tile(0);
    StandTileLocusCallbackRecord record;
    stanTileDistanceRelated(&tile, 95, 50, 10, &record);
    walkTilesBetweenPoints_NoCallback(&tile, 50, 50, 50, 150);
    // Both records must really be filled first; otherwise the null checks after the second load
    // would pass without testing anything.
    ASSERT_NE(dword_CODE_bss_8007BA0C, nullptr);
    ASSERT_NE(sub_GAME_7F0B1CE0(), nullptr);
    first.reset();
    tst::StanFile second(row.b);
    EXPECT_EQ(dword_CODE_bss_8007BA0C, nullptr);
    EXPECT_EQ(sub_GAME_7F0B1CE0(), nullptr);
    coord3d a, b;
    EXPECT_FALSE(getCollisionEdge_maybe(&a, &b));
    StandTile* t1 = nullptr;
    StandTile* t2 = nullptr;
    coord3d quad[4];
    stanGetMoveTolvCollisionTiles(&t1, &t2, quad);
    EXPECT_EQ(t1, nullptr);
}

// ---- props ----

struct FakeProps {
    // Prop i is described by entry i of outlines, tops and bottoms, so the three vectors must grow
    // together and hold no more than four entries. The list of indices ends with -1.
    PropRecord props[4] = {};
    std::vector<std::vector<coord2d>> outlines;
    std::vector<float> tops, bottoms;
    std::vector<s16> lastRooms;
    s16 list[8] = {-1};
};
// The source's callbacks capture nothing, so they reach the current test's data through this
// pointer. It must be set whenever they can be called.
FakeProps* s_fake = nullptr;

// The first callback gathers props for a room list ended by a negative number, and the second
// hands out the resulting indices. It lists every box whatever the rooms are and merely records
// the rooms, so tests can check what was asked. In the kinds filter prop i answers to bit i: kinds
// 1 selects prop 0 and kinds 2 leaves it out.
const StanPropSource kFakeSource = {
    [](const s16* rooms) {
        s_fake->lastRooms.clear();
        for (int i = 0; rooms[i] >= 0; i++) {
            s_fake->lastRooms.push_back(rooms[i]);
        }
        int n = 0;
        for (size_t i = 0; i < s_fake->outlines.size(); i++) {
            s_fake->list[n++] = static_cast<s16>(i);
        }
        s_fake->list[n] = -1;
    },
    []() { return s_fake->list; },
    [](s16 i) { return &s_fake->props[i]; },
    [](PropRecord* p, u32 kinds) -> s32 { return (kinds & (1u << (p - s_fake->props))) != 0; },
    [](PropRecord* p, coord2d** outline, s32* count, f32* top, f32* bottom) {
        // The index comes from the prop's position in the array, so the pointer must be one handed
        // out from props. The outline returned points into the fixture's vector and holds until
        // that box is removed.
        const size_t i = static_cast<size_t>(p - s_fake->props);
        *outline = s_fake->outlines[i].data();
        *count = static_cast<s32>(s_fake->outlines[i].size());
        *top = s_fake->tops[i];
        *bottom = s_fake->bottoms[i];
    },
};

class StanProps : public testing::Test {
  protected:
    FakeProps fake;
    void SetUp() override {
        s_fake = &fake;
        stanSetPropSourceForTest(&kFakeSource);
    }
    // The source is taken out before the pointer is cleared, so the callbacks are not left
    // installed with nothing behind them.
    void TearDown() override {
        stanSetPropSourceForTest(nullptr);
        s_fake = nullptr;
    }
    // A box prop x0..x1 by z0..z1 spanning heights bottom..top; corners in the order
    // (x0,z0) (x0,z1) (x1,z1) (x1,z0).
    void box(float x0, float z0, float x1, float z1, float bottom, float top) {
        // One entry goes into each vector, which keeps the indices in step.
        fake.outlines.push_back({{{x0, z0}}, {{x0, z1}}, {{x1, z1}}, {{x1, z0}}});
        fake.bottoms.push_back(bottom);
        fake.tops.push_back(top);
    }
};

// A x 0..50 and B x 50..100 linked, z 0..100, walls elsewhere.
tst::StanFileBuilder pair(int16_t y = 0) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 50, 100, y);
    b.rect("p2a", 2, 50, 0, 100, 100, y);
    b.link(0, 2, 1, 0);
    return b;
}

// The nearer of wall and prop is reported, as a fraction of the line: (70 - 20) / 100 = 0.5 for
// the prop, (100 - 20) / 100 = 0.8 for the wall. The saved tile and saved prop tell the two apart,
// one being null when the other is set. A start top of -1 asks for no height band.
TEST_F(StanProps, APropEdgeBeforeAWall) {
    tst::StanFile f(pair());
    box(70, 40, 80, 60, 0, 100); // x = 70 at fraction 0.5 of (20,50)->(120,50); the wall x = 100 at 0.8
    StandTile* tile = f.tile(0);
    EXPECT_EQ(stanTestLineUnobstructed(&tile, 20, 50, 120, 50, 1, -1, 0, -1, 0), 0);
    EXPECT_FLOAT_EQ(stanSavedColl_someMin, 0.5f);
    EXPECT_EQ(stanSavedColl_tile, nullptr);
    EXPECT_EQ(stanSavedColl_posData, &fake.props[0]);
    EXPECT_EQ(tile, f.tile(1)); // the tile at x = 70
    // The props are gathered for the rooms the line passes through, in walking order.
    EXPECT_EQ(fake.lastRooms, (std::vector<s16>{1, 2}));
    expectCollisionEdge(70, 40, 70, 60);
    coord3d a, b;
    getCollisionEdge_maybe(&a, &b);
    EXPECT_FLOAT_EQ(b.y, 0); // a prop edge has no height
    // Kinds not asked for: the wall alone.
    tile = f.tile(0);
    EXPECT_EQ(stanTestLineUnobstructed(&tile, 20, 50, 120, 50, 2, -1, 0, -1, 0), 0);
    EXPECT_FLOAT_EQ(stanSavedColl_someMin, 0.8f);
    EXPECT_EQ(stanSavedColl_tile, f.tile(1));
    EXPECT_EQ(stanSavedColl_posData, nullptr);
    EXPECT_EQ(tile, f.tile(1));
    // The same prop finds itself through the first-prop query.
    EXPECT_EQ(sub_GAME_7F0B1410(f.tile(0), 20, 50, 90, 50, 1), &fake.props[0]);
    // This line stops at x 60, short of the prop's edge at 70.
    EXPECT_EQ(sub_GAME_7F0B1410(f.tile(0), 20, 50, 60, 50, 1), nullptr);
}

// The wall at x = 100 blocks the line in every row, so the result is 0 throughout and the fraction
// tells what was hit: 0.5 the prop, 0.8 the wall. The band is interpolated to the crossing: from
// 0..50 to 100..150 it is 50..100 halfway, above a prop of 20..45 but overlapping one of 55..200.
// The floor band adds the floor height, so 0..30 over a floor at 100 becomes 100..130.
TEST_F(StanProps, HeightBandsDecideWhetherAPropBlocks) {
    struct Case {
        const char* what;
        int16_t floor;
        float bottom, top;                              // the prop
        float startTop, startBottom, endTop, endBottom; // the band
        bool floorBand;                                 // through sub_GAME_7F0B3138
        s32 result;
        float someMin;
    };
    const Case cases[] = {
        {"no band: any height blocks", 0, 1000, 2000, -1, 0, -1, 0, false, 0, 0.5f},
        {"band 0..50, prop from 50", 0, 50, 100, 50, 0, 50, 0, false, 0, 0.8f},
        {"band 0..50, prop from 40", 0, 40, 100, 50, 0, 50, 0, false, 0, 0.5f},
        {"band rising to 100..150 at the end, prop 20..45 under it", 0, 20, 45, 50, 0, 150, 100, false, 0,
         0.8f},
        {"band rising, prop 55..200", 0, 55, 200, 50, 0, 150, 100, false, 0, 0.5f},
        {"floor band over a floor at 100, prop below it", 100, 0, 90, 30, 0, 0, 0, true, 0, 0.8f},
        {"floor band over a floor at 100, prop at 120", 100, 120, 200, 30, 0, 0, 0, true, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes pile up in the fixture, so the previous row's prop has to go or it would be tested
        // as well.
        fake.outlines.clear();
        fake.tops.clear();
        fake.bottoms.clear();
        box(70, 40, 80, 60, c.bottom, c.top);
        tst::StanFile f(pair(c.floor));
        StandTile* tile = f.tile(0);
        const s32 r = c.floorBand
                          ? sub_GAME_7F0B3138(nullptr, &tile, 20, 50, 120, 50, 1, c.startTop, c.startBottom)
                          : stanTestLineUnobstructed(&tile, 20, 50, 120, 50, 1, c.startTop, c.startBottom,
                                                     c.endTop, c.endBottom);
        EXPECT_EQ(r, c.result);
        EXPECT_FLOAT_EQ(stanSavedColl_someMin, c.someMin);
    }
}

TEST_F(StanProps, ClearLineWithPropsAside) {
    tst::StanFile f(pair());
    box(70, 70, 80, 90, 0, 100);
    StandTile* tile = f.tile(0);
    // The line ends at x 90, before the wall, and the prop starts at z 70, 20 away from it. A
    // clear line leaves the fraction at 1, the full length.
    EXPECT_EQ(stanTestLineUnobstructed(&tile, 20, 50, 90, 50, 1, -1, 0, -1, 0), 1);
    EXPECT_FLOAT_EQ(stanSavedColl_someMin, 1.0f);
    EXPECT_EQ(tile, f.tile(1));
    EXPECT_EQ(stanSavedColl_posData, nullptr);
}

// A band that just meets the prop's bottom counts as a hit here: 0..60 against a bottom of 60 is
// found. The line test differs, since there a band of 0..50 passes a prop starting at 50.
TEST_F(StanProps, VolumeNearAWallAndNearAProp) {
    tst::StanFile f(pair());
    box(60, 40, 70, 60, 60, 100);
    struct Case {
        const char* what;
        float x, z, r, top, bottom;
        u32 kinds;
        StanCollisionResult result;
        bool prop;
    };
    const Case cases[] = {
        {"near the wall z = 100", 20, 95, 10, -1, 0, 1, STAN_COLLISION_FOUND, false},
        {"prop edge x = 60 within 15", 50, 50, 15, -1, 0, 1, STAN_COLLISION_FOUND, true},
        {"prop out of reach", 50, 50, 5, -1, 0, 1, STAN_COLLISION_NONE, false},
        {"kinds not asked for", 50, 50, 15, -1, 0, 2, STAN_COLLISION_NONE, false},
        {"no kinds", 50, 50, 15, -1, 0, 0, STAN_COLLISION_NONE, false},
        {"band 0..50 under the prop's bottom 60", 50, 50, 15, 50, 0, 1, STAN_COLLISION_NONE, false},
        {"band 0..60 meets it", 50, 50, 15, 60, 0, 1, STAN_COLLISION_FOUND, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stanResetHits();
        StandTile* tile = f.tile(0);
        EXPECT_EQ(stanTestVolume(&tile, c.x, c.z, c.r, c.kinds, c.top, c.bottom), c.result);
        EXPECT_EQ(stanSavedColl_posData, c.prop ? &fake.props[0] : nullptr);
        // A wall hit saves the tile and the edge index, where edge 1 is the z = 100 side; a prop
        // hit saves the prop.
        if (c.result == STAN_COLLISION_FOUND && !c.prop) {
            EXPECT_EQ(stanSavedColl_tile, f.tile(0));
            EXPECT_EQ(stanSavedColl_pointI, 1);
        }
    }
    StandTile* tile = f.tile(0);
    EXPECT_EQ(sub_GAME_7F0B31A4(99, &tile, 50, 50, 15, 1, -1, 0), STAN_COLLISION_FOUND);
}

// The centre lies diagonally off the corner (60, 40), so both edges meeting there are touched at
// 5, within radius 6. Their lines are 3 and 4 away, and the edge with the larger line distance, z
// = 40, is kept. That is the outline's closing edge, from its last corner (70, 40) back to its
// first. The saved points are 2D, so their y holds z.
TEST_F(StanProps, VolumeKeepsTheFirstTouchingEdgeWithTheGreatestDistance) {
    tst::StanFile f(pair());
    box(60, 40, 70, 60, 0, 100); // from (57, 36): x = 60 at 3, z = 40 at 4, corner (60, 40) at 5
    StandTile* tile = f.tile(1);
    EXPECT_EQ(stanTestVolume(&tile, 57, 36, 6, 1, -1, 0), STAN_COLLISION_FOUND);
    EXPECT_FLOAT_EQ(stanSavedColl_pntA.x, 70);
    EXPECT_FLOAT_EQ(stanSavedColl_pntA.y, 40);
    EXPECT_FLOAT_EQ(stanSavedColl_pntB.x, 60);
    EXPECT_FLOAT_EQ(stanSavedColl_pntB.y, 40);
    EXPECT_EQ(stanSavedColl_tile, nullptr);
}

// ---- breadth-first searches ----

StandTile* s_wanted = nullptr;
// The search passes its predicate nothing but the tile, so the target has to sit in a global.
s32 isWanted(StandTile* t) {
    return t == s_wanted;
}

// In a strip the tile index equals the number of links from tile 0, so the rows measure the
// search's reach exactly: 350 is found and 351 is not, even though it is linked.
TEST(StanFill, SearchFindsTilesUpToThreeHundredAndFiftyAway) {
    tst::StanFile f(strip(400));
    struct Case {
        int tile;
        bool found;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{350, true}, Case{351, false}, Case{399, false}}) {
        SCOPED_TRACE(c.tile);
        s_wanted = f.tile(c.tile);
        EXPECT_EQ(stanFillSearch(f.tile(0), isWanted), c.found ? f.tile(c.tile) : nullptr);
    }
    Row row;
    tst::StanFile g(row.b);
    // No tile equals null, so the predicate rejects the whole row and the search ends for lack of
    // tiles, not because of its limit.
    s_wanted = nullptr;
    EXPECT_EQ(stanFillSearch(g.tile(0), isWanted), nullptr); // runs out of tiles
}

TEST(StanFill, FillMarksLinkedTilesAndCountsThoseWithArea) {
    Row row;
    tst::StanTileDef flat; // a linked tile with no area, and one not linked at all
    flat.name = "p4a";
    flat.room = 4;
    // The three points share x 300, so the tile has no area, yet it is linked to C and the fill
    // must pass into it.
    flat.points = {{300, 0, 0, "p3a"}, {300, 0, 50, ""}, {300, 0, 100, ""}};
    row.b.tile(flat);
    // The link has to be made from C's side too; the flat tile's own first point names just the
    // way back.
    row.b[2].points[2].to = "p4a";
    row.b.rect("p5a", 5, 500, 0, 600, 100);
    tst::StanFile f(row.b);
    StandTile* stack[8];
    // The fill starts in the middle and spreads both ways. It marks four tiles but returns 3,
    // because the flat one is marked without being counted.
    EXPECT_EQ(stanFillin(f.tile(1), 1, stack), 3);
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(f.tile(i)->idhi & 0x8000) << i;
    }
    EXPECT_FALSE(f.tile(4)->idhi & 0x8000);
    // The mark is bit 0x8000 of idhi, which is also part of the tile's name, so a marked p1a reads
    // as q1a until the mark is cleared.
    EXPECT_STREQ(sub_GAME_7F0AEF3C(f.tile(0)), "q1a");
    // A start tile already in the requested state ends the fill at once with 0, so 0 does not mean
    // that nothing is marked.
    EXPECT_EQ(stanFillin(f.tile(0), 1, stack), 0); // already carrying the bit
    EXPECT_EQ(stanFillin(f.tile(0), 0, stack), 3);
    EXPECT_STREQ(sub_GAME_7F0AEF3C(f.tile(3)), "p4a");
}

// ---- planar helpers ----

TEST(StanPlanar, TurnRuleAndCrossings) {
    struct Turn {
        float ux, uz, vx, vz;
        s32 want;
    };
    const Turn turns[] = {
        {1, 0, 0, 1, 1}, {1, 0, 0, -1, -1}, {1, 0, -1, 0, -1}, {1, 0, 2, 0, 1},
        {2, 0, 1, 0, 0}, {1, 0, 1, 0, 0},   {0, 1, 0, -3, -1}, {1, 1, 0, 0, 0},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(testing::Message() << t.ux << "," << t.uz << " " << t.vx << "," << t.vz);
        EXPECT_EQ(getRotationalDirectionBetween(t.ux, t.uz, t.vx, t.vz), t.want);
    }
    struct Cross {
        const char* what;
        coord2d a, b, p, q;
        bool passable, wall;
    };
    const Cross crosses[] = {
        {"an X", {{0, 0}}, {{10, 10}}, {{0, 10}}, {{10, 0}}, true, true},
        {"a T: the end on the edge", {{0, 0}}, {{5, 5}}, {{0, 10}}, {{10, 0}}, true, false},
        {"through the edge's end", {{0, 5}}, {{10, 5}}, {{5, 5}}, {{5, 10}}, true, false},
        {"apart", {{0, 0}}, {{1, 1}}, {{5, 0}}, {{5, 10}}, false, false},
        {"across ab's line, short of pq", {{0, 0}}, {{1, 0}}, {{5, -5}}, {{5, 5}}, false, false},
        {"along the same line, apart", {{0, 0}}, {{1, 0}}, {{2, 0}}, {{3, 0}}, false, false},
    };
    for (const Cross& c : crosses) {
        SCOPED_TRACE(c.what);
        // The last argument decides whether mere touching counts. With true, an end lying on the
        // other segment is a crossing; with false the segments must properly cross. This is the
        // difference seen in the walks, where ending on a linked edge moves on but grazing a
        // wall's end does not block.
        EXPECT_EQ(sub_GAME_7F0B07BC(&c.a, &c.b, &c.p, &c.q, true), c.passable);
        EXPECT_EQ(sub_GAME_7F0B07BC(&c.a, &c.b, &c.p, &c.q, false), c.wall);
        EXPECT_EQ(doSegmentsIntersect(c.a.x, c.a.y, c.b.x, c.b.y, c.p.x, c.p.y, c.q.x, c.q.y), c.passable);
    }
}

// The fraction is measured along the first segment, so x 4 on 0..10 gives 0.4 whichever way the
// second one points. Parallel lines and crossings behind the start or past the end give 1, so 1
// reads as nothing in the way.
TEST(StanPlanar, FractionsDistancesAndProjections) {
    const coord2d o = {{0, 0}}, e = {{10, 0}};
    struct Case {
        coord2d s2, e2;
        float want;
    };
    const Case cases[] = {
        {{{4, -1}}, {{4, 1}}, 0.4f},   {{{4, 1}}, {{4, -1}}, 0.4f}, {{{0, 1}}, {{10, 1}}, 1.0f}, // parallel
        {{{-4, -1}}, {{-4, 1}}, 1.0f}, // behind the start
        {{{14, -1}}, {{14, 1}}, 1.0f}, // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s2.x);
        EXPECT_FLOAT_EQ(calculateSegmentIntersectionFraction(&o, &e, &c.s2, &c.e2), c.want);
    }
    const coord2d p = {{3, 4}};
    EXPECT_FLOAT_EQ(stanGetSignedPointLineDistance(&o, &e, &p), -4);
    EXPECT_FLOAT_EQ(stanGetSignedPointLineDistance(&e, &o, &p), 4);
    // A segment of no length has no side, so the result falls back to the plain distance, sqrt(9 +
    // 16) = 5.
    EXPECT_FLOAT_EQ(stanGetSignedPointLineDistance(&o, &o, &p), 5);
    EXPECT_FLOAT_EQ(distBetweenPoints2d(&o, &p), 5);
    EXPECT_TRUE(stanPointProjectsOntoEdge(&o, &e, &p));
    const coord2d end = {{10, 3}};
    // A point level with the segment's far end is already outside: the end itself is excluded.
    EXPECT_FALSE(stanPointProjectsOntoEdge(&o, &e, &end));
}

TEST(StanPlanar, SweptCircleAgainstPoints) {
    // The circle is packed into a coord3d with the radius in x and the centre in y and z.
    const coord3d circle = {{1, 0, 0}}; // radius 1 at the origin
    // The result is how far the circle moves along this unit direction before its rim meets the
    // point. For (5, 0.6) the rim is 0.8 ahead of the centre at that offset, giving 5 - 0.8 = 4.2.
    // A point inside the circle ahead of the centre gives 0, but one behind the centre gives
    // FLT_MAX, so the circle may move away from it.
    const coord2d dir = {{1, 0}};
    struct Case {
        coord2d p;
        float want;
    };
    const Case cases[] = {
        {{{5, 0}}, 4},           {{{5, 0.6f}}, 4.2f},  // 0.8 = sqrt(1 - 0.36)
        {{{5, 2}}, FLT_MAX},     {{{0.5f, 0}}, 0},     // inside, ahead of the centre
        {{{-0.5f, 0}}, FLT_MAX}, {{{-3, 0}}, FLT_MAX}, // behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        // FLT_MAX marks a miss and must match exactly; computed distances get a small tolerance.
        EXPECT_NEAR(pointLineDistanceWithRadius(&circle, &dir, &c.p), c.want, c.want == FLT_MAX ? 0 : 1e-5);
    }
}

// The result is the share of the move that can be made, from 0 to 1. The wall at x 5 is met after
// 5 - 1 = 4 of 10 units, so 0.4; a move of 3 falls short and gives 1. Where the segment's end is
// met first, the point rule applies: (3 - 0.8) / 10 = 0.22 and (5 - 0.8) / 10 = 0.42. A segment of
// no length acts as a point, and a zero move gives 1 with no division by its length showing up.
TEST(StanPlanar, SweptCircleAgainstSegments) {
    const coord3d circle = {{1, 0, 0}};
    struct Case {
        const char* what;
        coord2d a, b, move;
        float want;
    };
    const Case cases[] = {
        {"wall across the path", {{5, -3}}, {{5, 3}}, {{10, 0}}, 0.4f},
        {"the same with the ends swapped", {{5, 3}}, {{5, -3}}, {{10, 0}}, 0.4f},
        {"out of reach", {{5, -3}}, {{5, 3}}, {{3, 0}}, 1},
        {"already touching", {{0.5f, -3}}, {{0.5f, 3}}, {{10, 0}}, 0},
        {"parallel, out of reach", {{0, 2}}, {{10, 2}}, {{10, 0}}, 1},
        {"parallel, meets its end", {{3, 0.6f}}, {{8, 0.6f}}, {{10, 0}}, 0.22f},
        {"beyond the end, missed", {{5, 2}}, {{5, 8}}, {{10, 0}}, 1},
        {"beyond the end, the end met", {{5, 0.6f}}, {{5, 8}}, {{10, 0}}, 0.42f},
        {"a point", {{5, 0}}, {{5, 0}}, {{10, 0}}, 0.4f},
        {"no move", {{5, -3}}, {{5, 3}}, {{0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(calculateRayToSegmentIntersectionNormalized(&circle, &c.a, &c.b, &c.move), c.want, 1e-6);
    }
}

} // namespace
