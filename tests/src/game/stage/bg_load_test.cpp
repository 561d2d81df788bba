// The background loader: the level table's row, the room count and the three compressed-size
// rules, portal order and flags, bounding boxes, visibility operands, the single-list stage,
// and the files it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bg_test_world.h"
#include "game/math/matrix.h"
#include "game/stage/levelinfo.h"
#include "game/stage/stan.h"

using ::testing::HasSubstr;

namespace {

using bgtest::World;

// World coordinates times this give file units, the units of the room boxes and portal distances
// below. The doorway at world z 200 sits at 200 × 0.5393143 = 107.86.
constexpr float kScale = 0.5393143f; // stage 9's file units per world unit

TEST(BgLevelTable, RowsAsGivenWithTheClosingRowLast) {
    struct Row {
        int index;
        s32 stage;
        const char* bg;
        const char* stan;
        f32 scale, vis;
    };
    // The table is indexed by row and not by stage number: row 0 holds stage 9 and row 21 holds
    // stage 41.
    const Row rows[] = {
        {0, 9, "bg/bg_sev_all_p.seg", "Tbg_sev_all_p_stanZ", 0.5393143f, 1},
        {13, 33, "bg/bg_dam_all_p.seg", "Tbg_dam_all_p_stanZ", 0.23363999f, 0.2f},
        {21, 41, "bg/bg_crad_all_p.seg", "Tbg_crad_all_p_stanZ", 0.23571429f, 1},
        {26, 46, "bg/bg_ame_all_p.seg", "Tbg_ame_all_p_stanZ", 0.65999997f, 1},
        {37, 57, "bg/bgx.seg", "TbgxZ", 0.94285715f, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const levelentry& e = levelinfotable[r.index];
        EXPECT_EQ(e.levelID, r.stage);
        EXPECT_STREQ(e.bg_seg_filename, r.bg);
        EXPECT_STREQ(e.bg_stan_filename, r.stan);
        // Scale and visibility are compared exactly, so the float literals above must match the
        // table's to the last bit.
        EXPECT_EQ(e.levelscale, r.scale);
        EXPECT_EQ(e.visibility, r.vis);
    }
    // Stages sharing a file share its scale.
    for (int i : {25, 26, 28}) {
        EXPECT_STREQ(levelinfotable[i].bg_seg_filename, "bg/bg_ame_all_p.seg");
        EXPECT_EQ(levelinfotable[i].levelscale, 0.65999997f);
    }
    // Rows 16 and 23 also name one file. The comparison is of the text, so the two rows need not
    // share a pointer.
    EXPECT_STREQ(levelinfotable[16].bg_seg_filename, levelinfotable[23].bg_seg_filename);
}

TEST(BgLoad, StageNineSetsUpThreeRoomsAndTheirDoorways) {
    tst::BgFileBuilder b = tst::synthStage9Background();
    const std::string bytes = b.build();
    // The expected sizes and pointers are worked out from the builder's layout, so they follow the
    // synthetic file if its contents change. The offsets count from the start of the file.
    const tst::BgLayout& L = b.layout();
    World w(bytes);
    // The load must have succeeded before anything below is read: the room, portal and scale
    // globals describe this stage only after that.
    ASSERT_EQ(w.loaded, 1) << w.why;
    EXPECT_EQ(levelentry_index, 0);
    // The count includes room 0, so three rooms give 4 and the real rooms are records 1 to 3.
    EXPECT_EQ(getMaxNumRooms(), 4);
    EXPECT_EQ(g_BgMode, 2);
    EXPECT_EQ(g_BgPrimarySize, L.primaryEnd);
    EXPECT_EQ(get_room_data_float1(), kScale);
    EXPECT_EQ(get_room_data_float2(), 1.0f / kScale);
    EXPECT_EQ(bgGetLevelVisibilityScale(), 1.0f);
    EXPECT_EQ(D_80032310[0], 65536.0f) << "visibility 1 × 65536";
    EXPECT_EQ(g_RoomLoadBudget, 200);

    // Sizes from the addresses: vertex blocks in their own run, each list up to the next blob.
    const s_room_info& r1 = g_BgRoomInfo[1];
    const s_room_info& r2 = g_BgRoomInfo[2];
    const s_room_info& r3 = g_BgRoomInfo[3];
    EXPECT_EQ(r1.csize_point_index_binary, static_cast<s32>(L.vtxBlock[1] - L.vtxBlock[0]));
    EXPECT_EQ(r2.csize_point_index_binary, static_cast<s32>(L.vtxBlock[2] - L.vtxBlock[1]));
    // Room 3 has the last vertex block, so its size runs to the first primary list, which is the
    // next blob in the file.
    EXPECT_EQ(r3.csize_point_index_binary, static_cast<s32>(L.priBlock[0] - L.vtxBlock[2]));
    EXPECT_EQ(r1.csize_primary_DL_binary, static_cast<s32>(L.priBlock[1] - L.priBlock[0]));
    EXPECT_EQ(r2.csize_primary_DL_binary, static_cast<s32>(L.priBlock[2] - L.priBlock[1]));
    // No blob follows the last primary list, so the end of the file closes it. A room without a
    // secondary list has size 0 there.
    EXPECT_EQ(r3.csize_primary_DL_binary, static_cast<s32>(L.end - L.priBlock[2]));
    EXPECT_EQ(r1.csize_secondary_DL_binary, 0);
    // The box pass loaded each room and unloaded it again; the next load asks for its size.
    for (const s_room_info* r : {&r1, &r2, &r3}) {
        EXPECT_EQ(r->model_bin_loaded, 0);
        EXPECT_GT(r->cur_room_totalsize, 0);
        EXPECT_EQ(r->vertices, nullptr);
    }

    // Boxes in file units: the walls reach 200 (108 file units), room 2's far wall 220 (119);
    // room 2's box then grows to the doorway's plane at 200 × 0.5393143 = 107.86. Room 3's
    // vertices reach 1000 (539.31, 539) and 240 high (129.44, 129); its box grows to the second
    // doorway's plane at 600 (323.59) and its sill at 20 (10.79).
    const coord3d min1 = {{-108, 0, -108}}, max1 = {{108, 108, 108}};
    // Room 2's far z stays 324. Its wall at world 600 is 323.59, held as the whole number 324, so
    // the second doorway's plane at 323.59 already lies inside the box and does not move it. The
    // doorway's top, 210 × 0.5393143 = 113.26, is likewise below 119.
    const coord3d min2 = {{-108, 0, 200 * kScale}}, max2 = {{108, 119, 324}};
    const coord3d min3 = {{-108, 20 * kScale, 600 * kScale}}, max3 = {{108, 129, 539}};
    // The lower bounds of rooms 2 and 3 are compared with float tolerance because some of them
    // come from scaled doorway points. The other bounds are whole file units and must match
    // exactly.
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(r1.minbounds.f[a], min1.f[a]) << a;
        EXPECT_EQ(r1.maxbounds.f[a], max1.f[a]) << a;
        EXPECT_FLOAT_EQ(r2.minbounds.f[a], min2.f[a]) << a;
        EXPECT_EQ(r2.maxbounds.f[a], max2.f[a]) << a;
        EXPECT_FLOAT_EQ(r3.minbounds.f[a], min3.f[a]) << a;
        EXPECT_EQ(r3.maxbounds.f[a], max3.f[a]) << a;
    }

    // The doorway's normal (p0 − p1) × (p2 − p1) points to −z, so room 2 (larger z) is on its
    // low side and becomes the portal's first room. It is a wall opening.
    ASSERT_EQ(g_BgPortalCount, 2);
    EXPECT_EQ(g_BgPortals[0].connectedRoom1, 2);
    EXPECT_EQ(g_BgPortals[0].connectedRoom2, 1);
    // The door's doorway in room 2's far wall, wound the same way: room 3 first.
    EXPECT_EQ(g_BgPortals[1].connectedRoom1, 3);
    EXPECT_EQ(g_BgPortals[1].connectedRoom2, 2);
    // The file stores a polygon as 0x0F000000 plus its offset. After the load the entry holds a
    // real pointer into the loaded data.
    EXPECT_EQ(g_BgPortals[0].offset_portal, reinterpret_cast<bg_portal_entry*>(ptr_bg_data + L.polygons[0]));
    EXPECT_EQ(g_BgPortalVertical[0], 1);
    f32 nm[5];
    // The call fills the normal and then two distances along it. The doorway is flat, so both are
    // the same: the normal (0, 0, -1) against a point at z 107.86 gives -107.86.
    sub_GAME_7F0B96CC(0, nm);
    EXPECT_EQ(nm[0], 0.0f);
    EXPECT_EQ(nm[1], 0.0f);
    EXPECT_EQ(nm[2], -1.0f);
    EXPECT_FLOAT_EQ(nm[3], -200 * kScale);
    EXPECT_FLOAT_EQ(nm[4], -200 * kScale);
    // Sharing a portal works in either direction but not through a third room: 1 and 3 both touch
    // 2, yet have no portal in common. A room does not share one with itself.
    EXPECT_EQ(bgRoomsSharePortal(1, 2), 1);
    EXPECT_EQ(bgRoomsSharePortal(2, 1), 1);
    EXPECT_EQ(bgRoomsSharePortal(1, 1), 0);
    EXPECT_EQ(bgRoomsSharePortal(2, 3), 1);
    EXPECT_EQ(bgRoomsSharePortal(1, 3), 0);
}

// A room table of four rooms: room 2 has a translucent list, room 4 no vertices (and no floor
// tiles in the stage's stand-tile file, which covers rooms 1 to 3).
TEST(BgLoad, CompressedSizesFollowTheNextBlobInFileOrder) {
    tst::BgFileBuilder b;
    const tst::BgVertex v = {1, 2, 3, 0, 0, 0, {1, 2, 3, 4}};
    for (int i = 0; i < 4; i++) {
        tst::BgRoom r;
        r.pos = {100.0f * i, 0, 0};
        // Room 4 gets no vertices but keeps a primary list, so it still counts as a room. Its
        // vertex size must be 0 and must not be measured from some neighbouring block.
        if (i != 3) {
            r.vtx = {v, v, v};
        }
        r.pri = {tst::bgTri(0, 1, 2), tst::bgEnd()};
        if (i == 1) {
            r.sec = {tst::bgEnd()};
        }
        b.rooms.push_back(r);
    }
    const std::string bytes = b.build();
    const tst::BgLayout& L = b.layout();
    World w(bytes);
    ASSERT_EQ(w.loaded, 1) << w.why;
    EXPECT_EQ(getMaxNumRooms(), 5);
    struct Sizes {
        u32 vtx, pri, sec;
    };
    // Each blob ends where the next one in the file starts, whatever its kind. Room 2's primary
    // list ends at its own secondary list, and that one ends at room 3's primary list. Room 3's
    // vertices end at the first primary list, and room 4's list ends with the file.
    const Sizes want[] = {
        {L.vtxBlock[1] - L.vtxBlock[0], L.priBlock[1] - L.priBlock[0], 0},
        {L.vtxBlock[2] - L.vtxBlock[1], L.secBlock[1] - L.priBlock[1], L.priBlock[2] - L.secBlock[1]},
        {L.priBlock[0] - L.vtxBlock[2], L.priBlock[3] - L.priBlock[2], 0},
        {0, L.end - L.priBlock[3], 0},
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(g_BgRoomInfo[i + 1].csize_point_index_binary, static_cast<s32>(want[i].vtx));
        EXPECT_EQ(g_BgRoomInfo[i + 1].csize_primary_DL_binary, static_cast<s32>(want[i].pri));
        EXPECT_EQ(g_BgRoomInfo[i + 1].csize_secondary_DL_binary, static_cast<s32>(want[i].sec));
    }
    // Room 4 has no vertex block: its box is its origin.
    EXPECT_EQ(g_BgRoomInfo[4].minbounds.x, 300.0f);
    EXPECT_EQ(g_BgRoomInfo[4].maxbounds.x, 300.0f);
    // Room 3: vertex 1..3 plus its origin 200.
    EXPECT_EQ(g_BgRoomInfo[3].minbounds.x, 201.0f);
    // The origin is added to the vertex as it stands, with no scaling: x is 200 + 1 = 201 at the
    // low end, and z is 0 + 3 = 3.
    EXPECT_EQ(g_BgRoomInfo[3].maxbounds.z, 3.0f);
}

// Builds the stage 9 file with its doorways replaced by `count` triangles between rooms 1 and 2.
// Each is shifted one unit in x from the last, so no two polygons are alike. The records start
// with flag value 1, which gives the loader a blocked bit to clear.
tst::BgFileBuilder portalsBuilder(int count) {
    tst::BgFileBuilder b = tst::synthStage9Background();
    b.portals.clear();
    for (int i = 0; i < count; i++) {
        const float x = static_cast<float>(i);
        b.portals.push_back({1, 2, 1, 0, {{x, 0, 107}, {x + 1, 0, 107}, {x + 1, 1, 107}}});
    }
    return b;
}

TEST(BgLoad, SpecialPortalsOfTheStagesRecordOnlyAndBlockedBitsCleared) {
    struct Case {
        const char* name;
        s32 stage;
        const char* bg;
        const char* stan;
        int portals;
        std::vector<int> special;
    };
    // These are single portals and the two ends of longer runs: 44 to 46, 50 to 55, 62 and 63, 78
    // to 86, 89 to 93, 114 to 118, 121 and 122. The portals inside the longer runs are covered by
    // the total below.
    std::vector<int> control = {44, 45, 46, 50, 55, 62, 63, 78, 86, 89, 93, 114, 118, 121, 122};
    std::vector<int> jungle;
    for (int i = 0; i <= 58; i++) {
        jungle.push_back(i);
    }
    // Each portal count goes past the highest special index (125 against 122, 60 against 58), so
    // there are also portals after the last run that must stay unflagged. Stage 9 has 60 portals
    // and expects no flag at all.
    const Case cases[] = {
        {"stage 23, the first record", 23, "bg/bg_arec_all_p.seg", "Tbg_arec_all_p_stanZ", 125, control},
        {"stage 37, the second record", 37, "bg/bg_jun_all_p.seg", "Tbg_jun_all_p_stanZ", 60, jungle},
        {"stage 9, none", 9, tst::kStage9BgName, tst::kStage9StanName, 60, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::BgFileBuilder b = portalsBuilder(c.portals);
        World w(b.build(), c.stage, 1, c.bg, c.stan);
        ASSERT_EQ(w.loaded, 1) << w.why;
        ASSERT_EQ(g_BgPortalCount, c.portals);
        // Counting the flagged portals catches a flag set on a portal outside the list, which the
        // check by index would not notice.
        int specials = 0;
        for (int p = 0; p < c.portals; p++) {
            EXPECT_EQ(g_BgPortals[p].controlbytes1 & 1, 0) << p;
            specials += bgGetDataPortalsControlBytes1Bit2(p);
        }
        for (int p : c.special) {
            EXPECT_EQ(bgGetDataPortalsControlBytes1Bit2(p), 1) << p;
        }
        // Stage 23's total is the sum of its run lengths, 3 + 6 + 2 + 9 + 5 + 5 + 2 = 32, since
        // its list names only 15 of them. Stage 37's list is complete: 0 to 58 is 59 portals.
        const int expected = c.stage == 23 ? 3 + 6 + 2 + 9 + 5 + 5 + 2 : static_cast<int>(c.special.size());
        EXPECT_EQ(specials, expected);
    }
}

TEST(BgLoad, PortalOperandsOfTheCommandsBecomePortalIndices) {
    tst::BgFileBuilder b = portalsBuilder(3);
    // In the first two entries of type 100 the last value picks the portal whose polygon the entry
    // refers to, here 2 and 1. The third gives a raw address instead, to exercise the case where
    // no polygon matches.
    b.vis = {{31, 2, 0}, {100, 0, 0, 2}, {34, 2, 0}, {100, 0, 0, 1}, {34, 2, 0}, {100, 0, 0x0F000004}};
    const std::string bytes = b.build();
    World w(bytes);
    ASSERT_EQ(w.loaded, 1) << w.why;
    ASSERT_NE(dword_CODE_bss_8007FF90, nullptr);
    EXPECT_EQ(g_BgVisCommandCount, 7) << "six entries and the end";
    EXPECT_EQ(dword_CODE_bss_8007FF90[1].arg, 2);
    EXPECT_EQ(dword_CODE_bss_8007FF90[3].arg, 1);
    EXPECT_EQ(dword_CODE_bss_8007FF90[5].arg, 0) << "an address no polygon has";
    EXPECT_EQ(dword_CODE_bss_8007FF90[0].arg, 0) << "other entries keep their argument";
    // The lookup goes from a polygon's pointer back to its index, so it must be given the pointer
    // as it stands after the load.
    EXPECT_EQ(getIndexOfPORTALID(g_BgPortals[2].offset_portal), 2);
}

TEST(BgLoad, SingleListStageSetsUpNoRoomsAndClearsTheCount) {
    {
        // A normal stage is loaded first, in its own scope, so that the room count is 4
        // beforehand. Without it, a count of 0 at the end could just be the starting value.
        World first(bgtest::stage9());
        ASSERT_EQ(first.loaded, 1);
        ASSERT_EQ(getMaxNumRooms(), 4);
    }
    tst::BgFileBuilder b = tst::synthStage9Background();
    // A non-zero address here selects mode 1, where the ordinary file gives mode 2. The file still
    // contains its rooms and doorways, so the zero counts below show that they are passed over.
    b.wholeStageDl = 0x0F000040;
    World w(b.build());
    ASSERT_EQ(w.loaded, 1) << w.why;
    EXPECT_EQ(g_BgMode, 1);
    EXPECT_EQ(g_BgWholeStageDl, 0x0F000040u);
    EXPECT_EQ(getMaxNumRooms(), 0);
    EXPECT_EQ(g_BgPortalCount, 0);
    EXPECT_EQ(g_RoomLoadBudget, 200);
}

TEST(BgLoad, RowOneWithoutAPrimaryListMeansNoRoomsButPortalsAreStillSetUp) {
    tst::BgFileBuilder b = tst::synthStage9Background();
    std::string bytes = b.build();
    const tst::BgLayout& L = b.layout();
    // Room rows are 24 bytes and row 0 comes first, so row 1 starts at 24 and its primary list
    // address is 4 bytes further on.
    tst::putLe32(bytes, L.roomTable + 24 + 4, 0); // room 1's primary list
    bytes[L.portalTable + 10] = 1;                // blocked in the file
    World w(bytes);
    ASSERT_EQ(w.loaded, 1) << w.why;
    EXPECT_EQ(getMaxNumRooms(), 0);
    ASSERT_EQ(g_BgPortalCount, 2);
    EXPECT_EQ(g_BgPortals[0].controlbytes1, 0);
    // The order written in the file, 1 then 2, is kept. With room boxes the same doorway comes out
    // as 2 then 1, as the first stage 9 test shows.
    EXPECT_EQ(g_BgPortals[0].connectedRoom1, 1) << "no room boxes to order by";
}

TEST(BgLoad, RoomOneWithoutVerticesEndsThePrimaryPartAtItsList) {
    tst::BgFileBuilder b = tst::synthStage9Background();
    b.rooms[0].vtx.clear();
    b.rooms[0].pri = {tst::bgEnd()};
    const std::string bytes = b.build();
    World w(bytes);
    ASSERT_EQ(w.loaded, 1) << w.why;
    // The primary part's end is taken from room 1 alone: normally its vertex block, here its
    // primary list, although rooms 2 and 3 still have vertex blocks.
    EXPECT_EQ(g_BgPrimarySize, b.layout().priBlock[0]);
    // A missing vertex block does not end the room count, whereas a missing primary list in row 1
    // does.
    EXPECT_EQ(getMaxNumRooms(), 4);
}

TEST(BgLoad, RoomWithoutVerticesTakesItsBoxAndOriginFromItsFloorTiles) {
    // Room 2's tiles (file units): x -108..108, y 0..11 (the back row 11 higher), z 108..324.
    tst::BgFileBuilder b = tst::synthStage9Background();
    b.rooms[1].vtx.clear();
    // The list is cut down to its end command along with the vertices, since its triangles would
    // otherwise refer to vertices that are no longer there.
    b.rooms[1].pri = {tst::bgEnd()};
    World w(b.build());
    ASSERT_EQ(w.loaded, 1) << w.why;
    const s_room_info& ri = g_BgRoomInfo[2];
    EXPECT_EQ(ri.minbounds.x, -108.0f);
    EXPECT_EQ(ri.minbounds.y, 0.0f);
    EXPECT_EQ(ri.maxbounds.x, 108.0f);
    EXPECT_EQ(ri.maxbounds.z, 324.0f);
    // The doorways' polygons then widen the box: the first's plane z 200, and the top 210
    // (world) of the second, the door's in the far wall.
    EXPECT_FLOAT_EQ(ri.minbounds.z, 200 * kScale);
    EXPECT_FLOAT_EQ(ri.maxbounds.y, 210 * kScale);
    // The origin is the box's centre, halved toward zero: 11 / 2 is 5.
    EXPECT_EQ(g_BgRoomTable[2].pos.x, 0.0f);
    EXPECT_EQ(g_BgRoomTable[2].pos.y, 5.0f);
    // The centre is that of the tiles' box before the doorways widen it: (108 + 324) / 2 = 216.
    // From the widened box, whose top is 113.26, y would come out near 56 and not 5.
    EXPECT_EQ(g_BgRoomTable[2].pos.z, 216.0f);
}

// Outside input the loader refuses, each by a patch of the stage 9 file or its row.
TEST(BgLoad, PerRoomFloatTableGivesARoomsValueAndItsTilesValue) {
    // Room r's value is the table's entry r + 1; entries past the primary part, rooms below 0,
    // a missing table and no tile give 0.
    {
        World plain(bgtest::stage9());
        ASSERT_EQ(plain.loaded, 1) << plain.why;
        EXPECT_EQ(sub_GAME_7F0B4F9C(1), 0.0f) << "no table";
    }
    tst::BgFileBuilder b = tst::synthStage9Background();
    // Because of the shift by one, room 0 reads 1.25 and room 2 reads 4. Entry 0, the 0.5, would
    // belong to room -1, which must give 0 all the same.
    b.roomFloats = {0.5f, 1.25f, 2.5f, 4.0f};
    World w(b.build());
    ASSERT_EQ(w.loaded, 1) << w.why;
    // This is the first room whose entry falls outside. If 40 bytes were left there would be
    // entries 0 to 9, and room 10 - 1 = 9 would ask for entry 10.
    const s32 pastThePart = static_cast<s32>((b.layout().primaryEnd - b.layout().roomFloats) / 4) - 1;
    struct Case {
        s32 room;
        f32 value;
    } cases[] = {{0, 1.25f}, {1, 2.5f}, {2, 4.0f}, {-1, 0.0f}, {pastThePart, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(sub_GAME_7F0B4F9C(c.room), c.value);
    }
    ASSERT_NE(firststaninroom[1], nullptr);
    ASSERT_NE(firststaninroom[2], nullptr);
    // A tile gives the value of the room it lies in, so room 1's first tile must agree with the
    // direct query for room 1.
    EXPECT_EQ(sub_GAME_7F0B2FE0(firststaninroom[1]), 2.5f);
    EXPECT_EQ(sub_GAME_7F0B2FE0(firststaninroom[2]), 4.0f);
    EXPECT_EQ(sub_GAME_7F0B2FE0(nullptr), 0.0f);
}

TEST(BgLoad, UnfitFilesAndRowsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        // A patch may change the built bytes, the level table's row 0, or both. The lambdas
        // capture nothing, which is what lets them convert to this plain function pointer.
        void (*patch)(std::string& s, const tst::BgLayout& L);
        const char* why;
    };
    const Case cases[] = {
        {"levelscale 0", [](std::string&, const tst::BgLayout&) { levelinfotable[0].levelscale = 0; },
         "levelscale not positive and finite"},
        {"levelscale infinite",
         [](std::string&, const tst::BgLayout&) {
             levelinfotable[0].levelscale = std::numeric_limits<float>::infinity();
         },
         "levelscale not positive and finite"},
        {"visibility NaN",
         [](std::string&, const tst::BgLayout&) {
             levelinfotable[0].visibility = std::numeric_limits<float>::quiet_NaN();
         },
         "visibility not positive and finite"},
        {"visibility negative", [](std::string&, const tst::BgLayout&) { levelinfotable[0].visibility = -1; },
         "visibility not positive and finite"},
        {"room table past the file",
         [](std::string& s, const tst::BgLayout&) { tst::putLe32(s, 4, 0x0F000000 + 0x100000); },
         "room table outside the file"},
        {"room table running past the primary part",
         [](std::string& s, const tst::BgLayout& L) {
             // Row 1 is the primary part's last row and names blocks; row 2 lies outside.
             tst::putLe32(s, 4, 0x0F000000 + L.primaryEnd - 48);
             // The table is moved so that row 1 is the last 24 bytes of the primary part. Its
             // vertex and primary list addresses are both set to the part's end, which keeps that
             // end where it was, so row 2 would start exactly on the boundary.
             tst::putLe32(s, L.primaryEnd - 24, 0x0F000000 + L.primaryEnd);
             tst::putLe32(s, L.primaryEnd - 20, 0x0F000000 + L.primaryEnd);
         },
         "room table outside the primary part"},
        {"portal table past the primary part",
         [](std::string& s, const tst::BgLayout& L) { tst::putLe32(s, 8, 0x0F000000 + L.primaryEnd); },
         "portal table outside the primary part"},
        {"portal table misaligned",
         [](std::string& s, const tst::BgLayout& L) { tst::putLe32(s, 8, 0x0F000000 + L.portalTable + 4); },
         "portal table outside the primary part"},
        {"polygon past the primary part",
         [](std::string& s, const tst::BgLayout& L) {
             // The first word of a portal entry is its polygon's address. The end of the primary
             // part is the first offset that no longer counts as inside.
             tst::putLe32(s, L.portalTable, 0x0F000000 + L.primaryEnd);
         },
         "portal polygon outside the primary part"},
        {"polygon points past the primary part",
         [](std::string& s, const tst::BgLayout& L) { s[L.polygons[0]] = static_cast<char>(200); },
         "portal polygon outside the primary part"},
        {"visibility commands past the primary part",
         [](std::string& s, const tst::BgLayout& L) { tst::putLe32(s, 12, 0x0F000000 + L.primaryEnd); },
         "visibility commands outside the primary part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::BgFileBuilder b = tst::synthStage9Background();
        std::string bytes = b.build();
        // Row 0 is a global that some patches change. It is copied before the patch and put back
        // as soon as the load has run, so that neither the next case nor a later test sees the
        // broken values.
        const levelentry saved = levelinfotable[0];
        c.patch(bytes, b.layout());
        World w(bytes);
        levelinfotable[0] = saved;
        EXPECT_EQ(w.loaded, 0);
        EXPECT_STREQ(w.why, c.why);
        EXPECT_EQ(getMaxNumRooms(), 0);
    }
}

TEST(BgLoad, MoreRoomsThanRecordsOrPortalsThanTheCacheAreRefused) {
    tst::BgFileBuilder rooms;
    // Room 0 takes a record as well, so this many rooms need one record more than there are.
    // Removing a single room below lands exactly on the limit.
    for (int i = 0; i < kBgMaxRoomsJpn; i++) {
        tst::BgRoom r;
        r.pri = {tst::bgEnd()};
        rooms.rooms.push_back(r);
    }
    {
        World many(rooms.build());
        EXPECT_EQ(many.loaded, 0);
        EXPECT_STREQ(many.why, "more rooms than records");
    }
    rooms.rooms.pop_back(); // 149 rooms and room 0: every record used
    {
        World fits(rooms.build());
        EXPECT_EQ(fits.loaded, 1) << fits.why;
        EXPECT_EQ(getMaxNumRooms(), kBgMaxRoomsJpn);
    }
    {
        // The limit is inclusive: 201 portals are refused, and the 200 at the end of the test must
        // load.
        World portals(portalsBuilder(201).build());
        EXPECT_EQ(portals.loaded, 0);
        EXPECT_STREQ(portals.why, "more than 200 portals");
    }
    World twoHundred(portalsBuilder(200).build());
    EXPECT_EQ(twoHundred.loaded, 1) << twoHundred.why;
}

TEST(BgLoadDeathTest, AbsentOrRefusedFilesEndTheProcessWithD988) {
    // In this style the child process runs the test binary afresh up to the death statement, and
    // does not carry on from a fork of the parent's current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stand-tile file is offered under a name that the level's row does not ask for, so the
    // lookup fails although the background file is there. The expected text is a regular
    // expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
            tst::BgFiles files(bgtest::stage9(), synth::synthStage9StanFile(), tst::kStage9BgName,
                               "Tother_stanZ");
            load_bg_file(9);
        },
        ::testing::ExitedWithCode(1),
        "D988: level 9: bg/stan absent \\('bg/bg_sev_all_p.seg'/'Tbg_sev_all_p_stanZ'\\); aborting level "
        "load");
    // Both files are present here, but the row has visibility 0. The change is made in the child
    // process, so the parent's table is untouched and nothing has to be restored.
    EXPECT_EXIT(
        {
            levelinfotable[0].visibility = 0;
            tst::BgFiles files(bgtest::stage9(), synth::synthStage9StanFile());
            load_bg_file(9);
        },
        ::testing::ExitedWithCode(1),
        "D988: level 9: bg file 'bg/bg_sev_all_p.seg' rejected \\(visibility not positive and finite\\); "
        "aborting level load");
}

TEST(BgPortalFlags, DoorAndDebugOperations) {
    World w(portalsBuilder(2).build());
    ASSERT_EQ(w.loaded, 1);
    // The second argument means open: 0 sets bit 0 and closes the portal, 1 clears the bit again.
    bgToggleDataPortalsContrlBytes1Bit1(1, 0);
    EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(1), 1);
    bgSetDataPortalsControlBytes1Bit2(1);
    bgClearDataPortalsControlBytes1Low2Bits(1);
    EXPECT_EQ(g_BgPortals[1].controlbytes1, 1) << "bit 1 cleared, bit 0 kept";
    bgToggleDataPortalsContrlBytes1Bit1(1, 1);
    EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(1), 0);
    const u8 room1 = g_BgPortals[0].connectedRoom1, room2 = g_BgPortals[0].connectedRoom2;
    bgSwapConnectedRooms(0);
    EXPECT_EQ(g_BgPortals[0].connectedRoom1, room2);
    EXPECT_EQ(g_BgPortals[0].connectedRoom2, room1);
    EXPECT_EQ(bgGetDataPortalsControlBytes2(7), 0) << "outside the table";

    // Tolerance steps: (byte before, after one step up, after one step down).
    struct Step {
        u8 before, up, down;
    };
    // The low four bits count quarters and the high four double them. Past 15 (3.75) the next step
    // is 0x18, 8 × 0.25 × 2 = 4, because 0x10 to 0x17 would repeat smaller values. In the same way
    // 0x1F (7.5) goes to 0x28 (8). Steps stop at 0 and 255.
    const Step steps[] = {{0, 1, 0},          {15, 0x18, 14},     {0x18, 0x19, 0x0F},
                          {0x1F, 0x28, 0x1E}, {0x28, 0x29, 0x1F}, {255, 255, 254}};
    for (const Step& s : steps) {
        g_BgPortals[0].controlbytes2 = s.before;
        bgPortalToleranceStepUp(0);
        EXPECT_EQ(g_BgPortals[0].controlbytes2, s.up) << int(s.before);
        // The byte is written again because the step up has changed it, and both directions must
        // start from the same value.
        g_BgPortals[0].controlbytes2 = s.before;
        bgPortalToleranceStepDown(0);
        EXPECT_EQ(g_BgPortals[0].controlbytes2, s.down) << int(s.before);
    }
    // (low 4 bits) × 0.25 × 2^(high 4 bits)
    EXPECT_EQ(bgPortalTolerance(0x00), 0.0f);
    EXPECT_EQ(bgPortalTolerance(0x04), 1.0f);
    EXPECT_EQ(bgPortalTolerance(0x38), 16.0f);

    // Portal 0's rooms were swapped above, so the query also has to find room 1 when the two
    // entries name their rooms in different order. The last argument is the list's capacity.
    s32 list[4];
    EXPECT_EQ(bgGetConnectedRooms(1, list, 4), 1) << "two portals to one room count once";
    EXPECT_EQ(list[0], 2);
}

} // namespace
