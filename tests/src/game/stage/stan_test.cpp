// Stand tiles: names, single-tile queries, floor heights and the searches for the tile under
// a position, on files made by the test kit's builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/token.h"
#include "debug/deb.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "kernel/port_addr.h"
#include "image_scratch.h"
#include "players.h"
#include "stan_builder.h"

namespace {

TEST(StanNames, PackIdTable) {
    struct Case {
        const char* name;
        u16 hi;
        u8 lo;
    };
    const Case cases[] = {
        {"p12a", 12, 0},          {"q12b3", 0x800C, 11},  {"p32767z7", 32767, 207},
        {"q0a", 0x8000, 0},       {"p12a8", 0xFFFF, 255}, // digits run 1 to 7
        {"p12a0", 0xFFFF, 255},                           // 0 is "no digit", never written
        {"p40000a", 0xFFFF, 255},                         // number above 32767
        {"x1a", 0xFFFF, 255},                             // letter other than p or q
        {"p12", 0xFFFF, 255},                             // no letter
        {"pa", 0xFFFF, 255},                              // no number
        {"p1a1x", 0xFFFF, 255},                           // trailing text
        {"", 0xFFFF, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u16 hi = 0;
        u8 lo = 0;
        stanPackId(c.name, &hi, &lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(lo, c.lo);
    }
}

TEST(StanNames, TilesAreFoundByNameInFileOrderAndNamedBack) {
    tst::StanFileBuilder b;
    b.rect("p12a", 1, 0, 0, 10, 10);
    b.rect("q7c2", 1, 10, 0, 20, 10);
    b.rect("p12a", 2, 20, 0, 30, 10); // the same name again: the first wins
    tst::StanFile f(b);
    EXPECT_EQ(stanMatchTileName("p12a"), f.tile(0));
    EXPECT_EQ(stanMatchTileName("q7c2"), f.tile(1));
    EXPECT_EQ(stanMatchTileName("p12b"), nullptr);
    EXPECT_EQ(stanMatchTileName(""), nullptr);
    EXPECT_EQ(stanMatchTileName("junk"), nullptr);
    EXPECT_STREQ(sub_GAME_7F0AEF3C(f.tile(0)), "p12a");
    EXPECT_STREQ(sub_GAME_7F0AEF3C(f.tile(1)), "q7c2");

    // Eight rotating buffers: the ninth name overwrites the first.
    const char* first = sub_GAME_7F0AEF3C(f.tile(0));
    for (int i = 0; i < 7; i++) {
        EXPECT_NE(sub_GAME_7F0AEF3C(f.tile(1)), first);
    }
    EXPECT_EQ(sub_GAME_7F0AEF3C(f.tile(1)), first);
    EXPECT_STREQ(first, "q7c2");

    // A name pointer replaced by its tile in place.
    char name[] = "q7c2";
    StandTilePoint* ref = reinterpret_cast<StandTilePoint*>(name);
    sub_GAME_7F0B2F00(&ref);
    EXPECT_EQ(reinterpret_cast<StandTile*>(ref), f.tile(1));
}

// A triangle tile with the triple C, D, E at the given points (the inside on the right).
tst::StanTileDef triangle(const std::string& name, StandTilePoint c, StandTilePoint d, StandTilePoint e) {
    tst::StanTileDef t;
    t.name = name;
    t.room = 1;
    t.points = {{c.x, c.y, c.z, ""}, {d.x, d.y, d.z, ""}, {e.x, e.y, e.z, ""}};
    return t;
}

TEST(StanQueries, FloorHeightOnSlopedTilesWorkedByHand) {
    tst::StanFileBuilder b;
    // y = 0.5 x
    b.tile(triangle("p1a", {0, 0, 0, 0}, {0, 0, 100, 0}, {100, 50, 100, 0}));
    // y = 10 + 0.3 x + 0.2 z
    b.tile(triangle("p2a", {0, 10, 0, 0}, {0, 30, 100, 0}, {100, 60, 100, 0}));
    // C, D, E in a line: zero area, the floor is C.y
    b.tile(triangle("p3a", {0, 7, 0, 0}, {50, 40, 50, 0}, {100, 90, 100, 0}));
    struct Case {
        int tile;
        float scale, x, z, y;
    };
    const Case cases[] = {
        {0, 1.0f, 40, 30, 20},  {0, 1.0f, 100, 100, 50},
        {0, 2.0f, 20, 15, 10},                           // file (40, 30): 20 file units
        {1, 1.0f, 50, 20, 29},  {1, 1.0f, -100, 0, -20}, // the plane goes on past the tile
        {1, 0.5f, 100, 40, 58},                          // file (50, 20): 29, world 58
        {2, 1.0f, 30, 80, 7},   {2, 2.0f, 30, 80, 3.5f},
    };
    tst::StanFile f(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tile " << c.tile << " scale " << c.scale << " at " << c.x << "," << c.z);
        setLevelScale(c.scale);
        EXPECT_FLOAT_EQ(stanGetPositionYValue(f.tile(c.tile), c.x, c.z), c.y);
    }
    EXPECT_FALSE(stanTileHasZeroArea(f.tile(0)));
    EXPECT_TRUE(stanTileHasZeroArea(f.tile(2)));
}

TEST(StanQueries, AreaTestOverTheWholeCoordinateRange) {
    tst::StanFileBuilder b;
    // Differences of 60,000 multiply past 32 bits.
    b.tile(triangle("p1a", {-30000, 0, -30000, 0}, {-30000, 0, 30000, 0}, {30000, 0, 30000, 0}));
    b.tile(triangle("p2a", {-30000, 0, -30000, 0}, {0, 0, 0, 0}, {30000, 0, 30000, 0}));
    tst::StanFile f(b);
    EXPECT_FALSE(stanTileHasZeroArea(f.tile(0)));
    EXPECT_TRUE(stanTileHasZeroArea(f.tile(1)));
    EXPECT_FLOAT_EQ(stanGetPositionYValue(f.tile(0), -29000, 29000), 0);
}

TEST(StanQueries, EdgeDistancesAtLevelScaleTwo) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100); // edge 0 is x = 0, the triple's first edge too
    tst::StanTileDef point;           // a tile whose edge 0 and triple edge C->D have length 0
    point.name = "p2a";
    point.room = 1;
    point.points = {{200, 0, 0, ""}, {200, 0, 0, ""}, {300, 0, 100, ""}, {300, 0, 0, ""}};
    b.tile(point);
    tst::StanFile f(b, 2.0f);
    StandTile* t = f.tile(0);
    // 10 world units inside edge 0 is 20 file units.
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdge(t, 0, 20, 60), 20);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdgeUnscaled(t, 0, 10, 30), 10);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTripleEdge(t, 0, 20, 60), 20);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTripleEdgeUnscaled(t, 0, 10, 30), 10);
    EXPECT_FLOAT_EQ(sub_GAME_7F0B0400(t, 0, 20, 60), 20);
    // Outside edge 1 (z = 100) by 6 file units.
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdge(t, 1, 50, 106), -6);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdgeUnscaled(t, 1, 25, 53), -3);
    // Point edges: the distance to the end point, or 0.
    StandTile* p = f.tile(1);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdge(p, 0, 203, 4), 5);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTripleEdge(p, 0, 203, 4), 5);
    EXPECT_FLOAT_EQ(sub_GAME_7F0B0400(p, 0, 203, 4), 0);
    // Points and dot products.
    EXPECT_FLOAT_EQ(distToTilePnt2D(t, 2, 103, 104), 5);
    EXPECT_FLOAT_EQ(sub_GAME_7F0B00C4(t, 2, 51.5f, 52), 2.5f);
    EXPECT_FLOAT_EQ(stanPointDot2D(t, 2, 1, 2), 150); // (50, 50) world
    EXPECT_TRUE(stanPointProjectsOntoTileEdge(t, 0, 5, 50));
    EXPECT_FALSE(stanPointProjectsOntoTileEdge(t, 0, 5, 100)); // at the end: not strictly between
    EXPECT_FALSE(stanPointProjectsOntoTileEdge(t, 0, 5, -1));
}

TEST(StanQueries, PointInsideTheTripleWithAndWithoutTolerance) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100); // triple (0,0) (0,100) (100,100): the half above z = x
    tst::StanFile f(b, 2.0f);
    StandTile* t = f.tile(0);
    struct Case {
        float x, z; // file units
        bool inside, withinTolerance;
    };
    const Case cases[] = {
        {10, 50, true, true},  {0, 50, true, true},       // on edge C->D: distance 0 passes
        {-2, 50, false, true}, {-2.5f, 50, false, false}, // 2 outside still counts with tolerance
        {50, 50, true, true},                             // on the diagonal E->C
        {51, 50, false, true}, {60, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        EXPECT_EQ(isPointInsideTriStandTile_Maybe(t, c.x, c.z), c.inside);
        EXPECT_EQ(isPointInsideTriStandTileUnscaled_Maybe(t, c.x / 2, c.z / 2), c.inside);
        EXPECT_EQ(stanTestPointWithinTileBoundsMaybe(t, c.x / 2, c.z / 2), c.withinTolerance);
    }
}

TEST(StanQueries, PointsColourAndHeights) {
    tst::StanFileBuilder b;
    tst::StanTileDef t;
    t.name = "p1a";
    t.room = 9;
    t.points = {{0, 4, 0, ""}, {0, 8, 100, ""}, {100, 12, 100, ""}, {100, 16, 0, ""}};
    t.c = 1;
    t.d = 2;
    t.e = 3;
    t.r = 15;
    t.g = 1;
    t.b = 2;
    b.tile(t);
    tst::StanFile f(b, 2.0f);
    StandTile* tile = f.tile(0);
    EXPECT_EQ(getTileRoom(tile), 9);
    coord3d p, q;
    getTileMidPoint(tile, &p); // mean of points 1, 2, 3, halved
    EXPECT_FLOAT_EQ(p.x, 100.0f / 3);
    EXPECT_FLOAT_EQ(p.y, 6);
    EXPECT_FLOAT_EQ(p.z, 100.0f / 3);
    stanGetTileOrderedPointWorldPos(tile, 2, &p); // E = point 3
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 8);
    getPointJustInsideOfTileTriple(tile, 0, &p); // 0.9 C + 0.1 mid
    EXPECT_FLOAT_EQ(p.x, 0.1f * 100.0f / 3);
    EXPECT_FLOAT_EQ(p.z, 0.9f * 50 + 0.1f * 100.0f / 3);
    getTileEdgePoints(tile, 3, &p, &q); // point 3 to point 0
    EXPECT_FLOAT_EQ(p.y, 8);
    EXPECT_FLOAT_EQ(q.y, 2);
    EXPECT_FLOAT_EQ(stanGetTileHeaderCMinY(tile), 4);
    EXPECT_FLOAT_EQ(stanGetTileHeaderCMinYWrapper(tile), 4);
    f32 ys[2];
    stanGetTileHeaderCYBounds(tile, ys);
    EXPECT_FLOAT_EQ(ys[0], 4);
    EXPECT_FLOAT_EQ(ys[1], 4);
    u8 rgb[3];
    copy_tile_RGB_as_24bit(tile, 0, 0, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 17);
    EXPECT_EQ(rgb[2], 34);
}

// Two floors over the same square in room 1 (heights 0 and 100) and one in room 2 beside it.
struct Stacked {
    tst::StanFileBuilder b;
    Stacked() {
        b.rect("p1a", 1, 0, 0, 100, 100, 0);
        b.rect("p1b", 1, 0, 0, 100, 100, 100);
        b.rect("p2a", 2, 200, 0, 300, 100, 50);
    }
};

TEST(StanSearches, TileBelowPositionOnStackedFloors) {
    Stacked s;
    tst::StanFile f(s.b, 0.5f); // world = file x 2
    struct Case {
        float y;
        int tile; // -1: none
        u8 rooms[5];
    };
    const Case cases[] = {
        {300, 1, {}},          {200, 1, {}},               // exactly at the upper floor: found
        {199, 0, {}},          {0, 0, {}},                 // one below it: the lower floor
        {-1, -1, {}},          {300, -1, {2, 255}},        // below both; another room only
        {300, 1, {2, 1, 255}}, {300, -1, {2, 3, 4, 5, 1}}, // at most four rooms are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " rooms " << int(c.rooms[0]));
        coord3d pos = {{100, c.y, 100}};
        f32 y = -999;
        StandTile* t = stanFindTileBelowPos(&pos, c.rooms[0] ? const_cast<u8*>(c.rooms) : nullptr, &y);
        EXPECT_EQ(t, c.tile < 0 ? nullptr : f.tile(c.tile));
        EXPECT_FLOAT_EQ(y, c.tile < 0 ? -999 : c.tile == 1 ? 200 : 0);
    }
    coord3d outside = {{300, 300, 100}}; // between the rooms
    EXPECT_EQ(stanFindTileBelowPos(&outside, nullptr, nullptr), nullptr);
    coord3d other = {{500, 300, 100}};
    EXPECT_EQ(stanFindTileBelowPos(&other, nullptr, nullptr), f.tile(2));
}

TEST(StanSearches, ZeroAreaTilesAreNeverFound) {
    tst::StanFileBuilder b;
    tst::StanTileDef flat; // C, D, E along z = x
    flat.name = "p1a";
    flat.room = 1;
    flat.points = {{0, 0, 0, ""}, {50, 0, 50, ""}, {100, 0, 100, ""}, {100, 0, 0, ""}};
    b.tile(flat);
    tst::StanFile f(b);
    EXPECT_FLOAT_EQ(stanGetPositionYValue(f.tile(0), 80, 20), 0);
    coord3d pos = {{80, 10, 20}};
    EXPECT_EQ(stanFindTileBelowPos(&pos, nullptr, nullptr), nullptr);
    EXPECT_EQ(stanFindFloorTileBelowY(80, 10, 20, 1), nullptr);
    f32 x = 80, y = 0, z = 20;
    EXPECT_EQ(sub_GAME_7F0AFB78(&x, &y, &z, 1), nullptr);
    EXPECT_EQ(x, 80);
}

TEST(StanSearches, FloorTileBelowHeightTakesTheFirstInFileOrder) {
    tst::StanFileBuilder b;
    b.rect("p1b", 1, 0, 0, 100, 100, 100);
    b.rect("p1a", 1, 0, 0, 100, 100, 0);
    tst::StanFile f(b);
    EXPECT_EQ(stanFindFloorTileBelowY(60, 150, 70, 5), f.tile(0));
    EXPECT_EQ(stanFindFloorTileBelowY(60, 50, 70, 5), f.tile(1));
    EXPECT_EQ(stanFindFloorTileBelowY(60, 0, 70, 5), nullptr);   // the floor must be below maxY
    EXPECT_EQ(stanFindFloorTileBelowY(70, 150, 20, 5), nullptr); // outside the triple (z >= x)
}

TEST(StanSearches, NearestClearSpotTriesTheTripleThenTheMiddle) {
    // One walled room 0..100 square; triple (0,0) (0,100) (100,100), mid (33.3, 66.7).
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100, 0);
    tst::StanFile f(b);
    // Radius 5: every point just inside the triple is within 5 of a wall; the middle is clear.
    f32 x = 0, y = 0, z = 0;
    EXPECT_EQ(sub_GAME_7F0AFB78(&x, &y, &z, 5), f.tile(0));
    EXPECT_NEAR(x, 100.0f / 3, 1e-4);
    EXPECT_NEAR(z, 200.0f / 3, 1e-4);
    // Radius 3: (93.3, 96.7), just inside E, is clear and nearest to (100, 100).
    x = 100, y = 0, z = 100;
    EXPECT_EQ(sub_GAME_7F0AFB78(&x, &y, &z, 3), f.tile(0));
    EXPECT_NEAR(x, 0.9f * 100 + 0.1f * 100.0f / 3, 1e-4);
    EXPECT_NEAR(z, 0.9f * 100 + 0.1f * 200.0f / 3, 1e-4);
    // No clear spot: nothing changes.
    x = 1, y = 2, z = 3;
    EXPECT_EQ(sub_GAME_7F0AFB78(&x, &y, &z, 60), nullptr);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
}

TEST(StanSearches, NearestClearSpotSkipsTilesNamedQ) {
    tst::StanFileBuilder b;
    b.rect("q1a", 1, 0, 0, 100, 100, 0);
    tst::StanFile f(b);
    f32 x = 50, y = 0, z = 50;
    EXPECT_EQ(sub_GAME_7F0AFB78(&x, &y, &z, 1), nullptr);
}

TEST(StanLoading, RoomIndexBoundsAndTheLastRunOfARoom) {
    tst::StanFileBuilder b;
    b.rect("p1a", 3, 0, 0, 100, 100, 5);
    b.rect("p1b", 3, 100, -20, 150, 100, -7);
    b.rect("p2a", 7, 0, 100, 100, 200, 0);
    b.rect("p1c", 3, 500, 500, 600, 600, 0); // room 3 again after room 7
    tst::StanFile f(b);
    EXPECT_EQ(dword_CODE_bss_8007B9DC, 8);
    EXPECT_EQ(firststaninroom[0], nullptr);
    EXPECT_EQ(firststaninroom[7], f.tile(2));
    EXPECT_EQ(firststaninroom[3], f.tile(3));
    const StanRoomBounds& r7 = g_StanRoomBounds[7];
    EXPECT_EQ(r7.minX, 0);
    EXPECT_EQ(r7.maxZ, 200);
    const StanRoomBounds& r3 = g_StanRoomBounds[3]; // only the last run
    EXPECT_EQ(r3.minX, 500);
    EXPECT_EQ(r3.maxX, 600);
    EXPECT_EQ(r3.minY, 0);
    EXPECT_EQ(stanTileEnd, f.tile(3));
    EXPECT_FLOAT_EQ(level_scale, 1.0f);
    EXPECT_EQ(m_stanRegion, 1);
}

TEST(StanLoading, FirstRunOfARoomGivesItsBounds) {
    tst::StanFileBuilder b;
    b.rect("p1a", 3, 0, 0, 100, 100, 5);
    b.rect("p1b", 3, 100, -20, 150, 100, -7);
    tst::StanFile f(b);
    const StanRoomBounds& r = g_StanRoomBounds[3];
    EXPECT_EQ(r.minX, 0);
    EXPECT_EQ(r.maxX, 150);
    EXPECT_EQ(r.minZ, -20);
    EXPECT_EQ(r.maxZ, 100);
    EXPECT_EQ(r.minY, -7);
    EXPECT_EQ(r.maxY, 5);
}

TEST(StanLoading, ScalesAndTheLineLogToken) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100);
    tokenSetString("-stanlinelog");
    {
        tst::StanFile f(b, 0.25f);
        EXPECT_EQ(stanlinelog_flag, 1);
        EXPECT_FLOAT_EQ(level_scale, 0.25f);
        EXPECT_FLOAT_EQ(inv_level_scale, 4.0f);
    }
    tokenSetString("");
    tst::StanFile f(b);
    EXPECT_EQ(stanlinelog_flag, 0);
}

TEST(StanLoading, FixUpRelocatesByTheBaseDifference) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100);
    b.rect("p1b", 1, 100, 0, 200, 100);
    const std::string bytes = b.bytes();
    tst::StanFile f(b);
    EXPECT_EQ(f.file()->ptr_firstroom, f.tile(0));
    EXPECT_EQ(ptr_firstroom_0, f.tile(0));
    EXPECT_EQ(standTileStart, reinterpret_cast<u8*>(f.tile(0)) - 128);
    EXPECT_EQ(stanTileEnd, f.tile(1));
    const u32 at = static_cast<u32>(reinterpret_cast<uintptr_t>(f.file()));
    struct Case {
        s32 origBase;
        u32 newBase;
        bool loads;
    };
    const Case cases[] = {
        {0x100, at + 0x100, true}, // only the difference counts
        {0, at + 0x100, false},    // a base that is not the file's: no tiles rather than stray reads
        {0, at - 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.origBase << " " << c.newBase);
        std::memcpy(f.file(), bytes.data(), bytes.size());
        ASSERT_EQ(stanCheckFile(f.file(), f.size()), 2);
        stanDetermineEOF(f.file(), c.origBase, c.newBase);
        stanLoadFile(f.file());
        EXPECT_EQ(stanMatchTileName("p1b"), c.loads ? f.tile(1) : nullptr);
        EXPECT_EQ(dword_CODE_bss_8007B9DC, c.loads ? 2 : 0);
        EXPECT_EQ(stanGetTileCount(), c.loads ? 2 : 0);
    }
}

// A file inside the game's image has a console address in the image window; the fix-up
// translates it back.
TEST(StanLoading, FixUpTranslatesTheImageWindow) {
    portAddrInit();
    if (!g_portUseImageRel) {
        GTEST_SKIP() << "the image lies below 4 GiB";
    }
    u8* const s_inImage = tst::imageScratch();
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100);
    const std::string bytes = b.bytes();
    ASSERT_LE(bytes.size(), tst::kImageScratchBytes);
    std::memcpy(s_inImage, bytes.data(), bytes.size());
    auto* file = reinterpret_cast<StanPrefixRecord*>(s_inImage);
    const u32 con = osVirtualToPhysical(s_inImage);
    ASSERT_GE(con, PORT_ADDR_IMAGE_WINDOW);
    ASSERT_EQ(stanCheckFile(file, static_cast<u32>(bytes.size())), 1);
    stanDetermineEOF(file, 0, con);
    stanLoadFile(file);
    EXPECT_EQ(file->ptr_firstroom, reinterpret_cast<StandTile*>(s_inImage + 24));
    EXPECT_EQ(standTileStart, s_inImage + 24 - 128);
    EXPECT_EQ(stanMatchTileName("p1a"), file->ptr_firstroom);
}

TEST(StanDebug, PacingCheckWantsRoomForFourThousandOfEach) {
    // 4,096 display-list commands of 16 bytes are a half of 64 KiB ("-mgfx32", 32 x 2,048 bytes);
    // the vertex half holds 0x60000 bytes.
    struct Case {
        const char* tokens;
        s32 vertexBytesLeft;
        s32 answer;
    } cases[] = {
        {"", 0x60000, 1},
        {"", 4096, 1},
        {"", 4080, 0},
        {"-ml0 -me0 -mgfx32", 0x60000, 1},
        {"-ml0 -me0 -mgfx31", 0x60000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        SCOPED_TRACE(c.vertexBytesLeft);
        tst::setUpMemoryBanks(c.tokens);
        tst::usePlayers(1);
        g_CurrentStageToLoad = 9;
        dynInitMemory();
        if (c.vertexBytesLeft < 0x60000) {
            ASSERT_NE(dynAllocate(0x60000 - c.vertexBytesLeft), nullptr);
        }
        EXPECT_EQ(dynGetFreeVtx(), c.vertexBytesLeft);
        EXPECT_EQ(sub_GAME_7F0B3044(), c.answer);
    }
}

TEST(StanLoading, BootRegistersTheDebugEntry) {
    EXPECT_EQ(debFind("stan_c_debug"), nullptr);
    stanInit();
    EXPECT_NE(debFind("stan_c_debug"), nullptr);
}

} // namespace
