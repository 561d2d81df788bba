// Room streaming: a room's blocks inflated, swapped and widened into one heap block sized from
// its use, batch bounds, aging and teardown, and blocks whose data is unfit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "PR/gbi_types.h"
#include "bg_test_world.h"
#include "core/mema.h"
#include "game/math/matrix.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_stream.h"
#include "game/stage/levelinfo.h"

using ::testing::HasSubstr;

namespace {

using bgtest::World;

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// One room: three vertices and a list loading them and drawing one triangle.
tst::BgFileBuilder oneRoom() {
    tst::BgFileBuilder b;
    tst::BgRoom r;
    // The fractions tell truncation from rounding in the batch bounds: 10.7 must give 10, not 11,
    // and -3.5 must give -3, not -4.
    r.pos = {10.7f, -3.5f, 0};
    // The first vertex has a different value in each byte, so a swapped or skipped field shows:
    // 772 is 0x0304 and -2 is 0xFFFE.
    r.vtx = {{0x0102, 772, -2, 0x0506, 0x0708, 0x090A, {0x11, 0x22, 0x33, 0x44}},
             {5, -6, 7, 0, 0, 0, {0, 0, 0, 0}},
             {9, 9, -30, 0, 0, 0, {0, 0, 0, 0}}};
    // Three commands take 24 bytes in the file and 48 once widened, which is where the list's
    // share of the 128-byte room comes from.
    r.pri = {tst::bgVtx(0, 3), tst::bgTri(0, 1, 2), tst::bgEnd()};
    b.rooms = {r};
    return b;
}

TEST(BgStream, TheKitWritesConsoleVerticesBigEndian) {
    const std::string v = tst::bgVertexBytes(oneRoom().rooms[0].vtx).substr(0, 16);
    EXPECT_EQ(v, std::string("\x01\x02\x03\x04\xFF\xFE\x05\x06\x07\x08\x09\x0A\x11\x22\x33\x44", 16));
    // The explicit length of 8 matters: the literal holds zero bytes, and without it the string
    // would end after 0x04 0x20. The 0x30 is the load's size, 3 vertices of 16 bytes.
    EXPECT_EQ(tst::bgListBytes({tst::bgVtx(0, 3)}), std::string("\x04\x20\x00\x30\x0E\x00\x00\x00", 8));
}

TEST(BgStream, FirstLoadTakesTheLongestFreeBlockAndKeepsWhatItUsedPlus32) {
    World w(oneRoom().build());
    ASSERT_EQ(w.loaded, 1) << w.why;
    s_room_info& ri = g_BgRoomInfo[1];
    EXPECT_EQ(ri.model_bin_loaded, 0);
    EXPECT_EQ(ri.cur_room_totalsize, 128) << "48 bytes of vertices, 48 of list, 32 spare";
    // A size of -1 sends the load down its first-time path, where the size is not yet known and
    // must be found from what the room really used.
    ri.cur_room_totalsize = -1; // as before its first load
    // Measured after the world is built and just before the load, so the difference below is what
    // this one room took.
    const u32 longest = memaGetLongestFree();

    bgLoadRoomModelData(1);
    ASSERT_EQ(ri.model_bin_loaded, 1);

    EXPECT_EQ(ri.cur_room_totalsize, 128);
    // 128 for the block and 32 for the bounds make 160 bytes gone; the unused rest of the longest
    // block must have been given back.
    EXPECT_EQ(memaGetLongestFree(), longest - 128 - 32)
        << "the block, then one batch bound (28 bytes, 32 taken)";

    // Vertices in host order: x, y, z, flag, s, t swapped, the colour bytes as they were.
    ASSERT_NE(ri.vertices, nullptr);
    EXPECT_EQ(ri.usize_point_index_binary, 48);
    const u8* v = static_cast<const u8*>(ri.vertices);
    // These are the 16-bit fields as a little-endian host stores them: 0x0102 becomes 02 01, and
    // -2 (0xFFFE) becomes FE FF. The four colour bytes are single bytes and must not be swapped.
    const u8 want[16] = {0x02, 0x01, 0x04, 0x03, 0xFE, 0xFF, 0x06, 0x05,
                         0x08, 0x07, 0x0A, 0x09, 0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(v[i], want[i]) << i;
    }
    // The list widened to 16-byte commands, after the vertices in the same block.
    const Gfx_le* g = ri.ptr_expanded_mapping_info;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(reinterpret_cast<const u8*>(g), v + 48);
    EXPECT_EQ(ri.usize_primary_DL_binary, 48);
    EXPECT_EQ(g[0].w0, 0x04200030u);
    EXPECT_EQ(g[0].w1, 0x0E000000u);
    EXPECT_EQ(g[1].w0, 0xBF000000u);
    EXPECT_EQ(g[1].w1, 0x00000A14u);
    EXPECT_EQ(g[2].w0, 0xB8000000u);
    EXPECT_EQ(ri.ptr_secondary_expanded_mapping_info, nullptr) << "no translucent list";

    // One vertex load: its bounds plus the origin truncated (10, -3, 0); y 772..-6.
    ASSERT_EQ(ri.num_vtx_batch_bounds, 1);
    const RoomVtxBatchBounds& bb = ri.vtx_batch_bounds[0];
    EXPECT_EQ(bb.gdlindex, 0);
    EXPECT_EQ(bb.min[0], 5 + 10);
    EXPECT_EQ(bb.max[0], 0x0102 + 10);
    EXPECT_EQ(bb.min[1], -6 - 3);
    EXPECT_EQ(bb.max[1], 772 - 3);
    EXPECT_EQ(bb.min[2], -30);
    EXPECT_EQ(bb.max[2], 7);

    // A second load asks for exactly that size again.
    delete_room_data(1);
    EXPECT_EQ(ri.model_bin_loaded, 0);
    EXPECT_EQ(ri.vertices, nullptr);
    EXPECT_EQ(ri.vtx_batch_bounds, nullptr);
    EXPECT_EQ(ri.cur_room_totalsize, 128);
    bgLoadRoomModelData(1);
    EXPECT_EQ(ri.model_bin_loaded, 1);
    EXPECT_EQ(ri.cur_room_totalsize, 128);
}

TEST(BgStream, WideningPutsEachCommandsWordsInA16ByteCommand) {
    // Widening happens in place, so the buffer is twice the 24 input bytes, and it is aligned
    // because it is read back as 16-byte commands.
    alignas(16) u8 buf[48] = {0x04, 0x20, 0x00, 0x30, 0x0E, 0x00, 0x00, 0x10, 0xBF, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x0A, 0x14, 0xB8, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(bgWidenRoomGdl(buf, 24), 48);
    const Gfx_le* g = reinterpret_cast<const Gfx_le*>(buf);
    EXPECT_EQ(g[0].w0, 0x04200030u);
    // The address word comes through as a plain number, with its 0x0E top byte and offset 0x10
    // intact; widening does not turn it into a pointer.
    EXPECT_EQ(g[0].w1, 0x0E000010u);
    EXPECT_EQ(g[1].w0, 0xBF000000u);
    EXPECT_EQ(g[1].w1, 0x00000A14u);
    EXPECT_EQ(g[2].w0, 0xB8000000u);
    // The second word of the end command is carried over like the others, and this also shows that
    // the last 8 input bytes were not overwritten before they were read.
    EXPECT_EQ(g[2].w1, 0xDEADBEEFu);
}

TEST(BgStream, StageNineRoomsHaveABoundPerVertexLoad) {
    World w(bgtest::stage9());
    ASSERT_EQ(w.loaded, 1) << w.why;
    bgLoadRoomModelData(1);
    const s_room_info& ri = g_BgRoomInfo[1];
    ASSERT_EQ(ri.num_vtx_batch_bounds, 7);
    // The floor (y 0 everywhere: the maximum becomes 1), then the wall at x = -200; the list
    // starts with six drawing-state commands.
    const RoomVtxBatchBounds& floor = ri.vtx_batch_bounds[0];
    EXPECT_EQ(floor.gdlindex, 6);
    EXPECT_EQ(floor.min[0], -108);
    EXPECT_EQ(floor.max[0], 108);
    EXPECT_EQ(floor.min[1], 0);
    // A flat batch is given a thickness of 1 by raising its maximum, so the box has volume on each
    // axis; the wall below gets x -108 to -107 the same way.
    EXPECT_EQ(floor.max[1], 1);
    const RoomVtxBatchBounds& wall = ri.vtx_batch_bounds[1];
    // gdlindex counts commands from the start of the list: the floor's load is 6, its triangles
    // are 7, and the wall's load is 8.
    EXPECT_EQ(wall.gdlindex, 8) << "after the floor's load and its four-triangle command";
    EXPECT_EQ(wall.min[0], -108);
    EXPECT_EQ(wall.max[0], -107);
    EXPECT_EQ(wall.max[1], 108);
}

TEST(BgStream, AnOriginPastTheIntegersAddsNothingToTheBounds) {
    // Converting a NaN or a value beyond about ±2147483647 to a 32-bit integer is undefined in
    // C++, so such an origin must count as 0. The smallest vertex x, 5, then stands unchanged.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f}) {
        tst::BgFileBuilder b = oneRoom();
        b.rooms[0].pos = {x, 0, 0};
        World w(b.build());
        ASSERT_EQ(w.loaded, 1) << w.why;
        bgLoadRoomModelData(1);
        ASSERT_EQ(g_BgRoomInfo[1].num_vtx_batch_bounds, 1);
        EXPECT_EQ(g_BgRoomInfo[1].vtx_batch_bounds[0].min[0], 5) << x;
    }
}

TEST(BgStream, AListWithoutItsEndGetsNoBatchBounds) {
    tst::BgFileBuilder b = oneRoom();
    // Dropping the end command leaves a load and a triangle, so a walk over the list has nothing
    // to stop it but its own limit. The room must still load; it just goes without bounds.
    b.rooms[0].pri.pop_back();
    const std::string bytes = b.build();
    std::string log = tst::stderrOf([&] {
        World w(bytes);
        ASSERT_EQ(w.loaded, 1);
        bgLoadRoomModelData(1);
        EXPECT_EQ(g_BgRoomInfo[1].model_bin_loaded, 1);
        EXPECT_EQ(g_BgRoomInfo[1].vtx_batch_bounds, nullptr);
    });
    EXPECT_THAT(log, HasSubstr("D69bb room=1 runaway cmd walk, aborting\n"));
}

TEST(BgStream, RoomsAgeOutUnlessDrawnOrKeptResident) {
    tst::BgFileBuilder b = oneRoom();
    b.rooms.push_back(b.rooms[0]);
    b.rooms.push_back(b.rooms[0]);
    World w(b.build());
    ASSERT_EQ(w.loaded, 1) << w.why;
    for (s32 r = 1; r <= 3; r++) {
        bgLoadRoomModelData(r);
    }
    g_BgRoomInfo[3].field_35 = 1;
    // Room 1 is never drawn again; room 2 is drawn every frame (its age back to 1).
    const u8 ages[] = {2, 3, 4, 0, 0};
    for (u8 age : ages) {
        bgRoomsTickUnload();
        // Set after the tick, this plays the part of drawing: room 2 climbs to 2 in each pass and
        // is put back before it can go further.
        g_BgRoomInfo[2].model_bin_loaded = 1;
        EXPECT_EQ(g_BgRoomInfo[1].model_bin_loaded, age);
        EXPECT_EQ(g_BgRoomInfo[3].model_bin_loaded, 1);
    }
    EXPECT_EQ(g_BgRoomInfo[1].vertices, nullptr);
    EXPECT_NE(g_BgRoomInfo[2].vertices, nullptr);
}

TEST(BgStream, TeardownUnloadsEveryRoomAndResetsTheMatrixScale) {
    const levelentry saved = levelinfotable[0];
    // The scale set at load is 65536 times the visibility, so 0.5 gives 32768, a value that
    // differs from the one teardown must restore.
    levelinfotable[0].visibility = 0.5f;
    World w(bgtest::stage9());
    // The table is global. It is restored before the first ASSERT, which could otherwise leave the
    // test early and pass the changed row on to later tests.
    levelinfotable[0] = saved;
    ASSERT_EQ(w.loaded, 1) << w.why;
    EXPECT_EQ(D_80032310[0], 32768.0f);
    const u32 longest = memaGetLongestFree();
    bgLoadRoomModelData(1);
    bgLoadRoomModelData(2);
    cleanup_rooms();
    EXPECT_EQ(g_BgRoomInfo[1].model_bin_loaded, 0);
    EXPECT_EQ(g_BgRoomInfo[2].model_bin_loaded, 0);
    EXPECT_EQ(D_80032310[0], 65536.0f);
    // Rooms and their bounds are freed as separate blocks, so the heap is defragmented before its
    // longest block is compared.
    memaDefrag();
    EXPECT_EQ(memaGetLongestFree(), longest);
}

TEST(BgStream, LoadBudgetFollowsTheCameraMode) {
    // Indexed by camera mode: modes 1, 2, 3, 7 and 9 get 200 loads, the other six get 3.
    const s32 budget[] = {3, 200, 200, 200, 3, 3, 3, 200, 3, 200, 3};
    for (s32 mode = 0; mode <= 10; mode++) {
        bgSetRoomLoadBudgetForCameraMode(mode);
        EXPECT_EQ(g_RoomLoadBudget, budget[mode]) << mode;
    }
}

TEST(BgStream, RoomNumbersPastTheCountAreRefused) {
    setenv("QF_D104", "1", 1);
    std::string log = tst::stderrOf([] {
        World w(bgtest::stage9());
        // The order matters: room 4 is out of range, the first call for room 1 loads it, and the
        // second must find it loaded and skip it with ld=1.
        bgLoadRoomModelData(4);
        bgLoadRoomModelData(1);
        bgLoadRoomModelData(1);
    });
    EXPECT_THAT(log, HasSubstr("D104 LOAD room=4 FAIL oob\n"));
    EXPECT_THAT(log, HasSubstr("D104 LOAD room=1 skip ld=1\n"));
    // 28 vertices (448 bytes) and 21 commands (336 bytes), 32 spare.
    EXPECT_THAT(log, HasSubstr("D104 LOAD room=1 OK used=816 vtx=448 prim=336 sec=0\n"));
}

// Blocks whose data is unfit leave the room unloaded, with one line per room and stage.
TEST(BgStream, UnfitBlocksLeaveTheRoomUnloaded) {
    setenv("QF_D104", "1", 1);
    // A case spoils the room in one of two ways: change edits the builder before the file is made,
    // patch edits the finished bytes using the layout. The unused one is null.
    struct Case {
        const char* name;
        void (*change)(tst::BgFileBuilder& b);
        void (*patch)(std::string& s, const tst::BgLayout& L);
    };
    const Case cases[] = {
        {"a corrupt stream", nullptr,
         [](std::string& s, const tst::BgLayout& L) {
             // The block's first two bytes are left alone, so the damage lies in the data after
             // them.
             for (u32 i = L.priBlock[0] + 2; i < L.priBlock[0] + 8; i++) {
                 s[i] = static_cast<char>(0xFF);
             }
         }},
        {"a block past the end of the file (a refused read)", nullptr,
         [](std::string& s, const tst::BgLayout& L) {
             tst::putLe32(s, L.roomTable + 48 + 4, 0x0F000000 + L.end + 0x1000);
             tst::putLe32(s, L.roomTable + 48 + 8, 0x0F000000 + L.end + 0x1000);
         }},
        {"a vertex load past the room's vertices",
         [](tst::BgFileBuilder& b) { b.rooms[0].pri[0] = tst::bgVtx(1, 3); }, nullptr},
        {"a list inflating past its block",
         [](tst::BgFileBuilder& b) {
             // 40000 commands of 8 bytes inflate to 320000 bytes, more than the whole 0x40000
             // (262144) byte stage heap, so no block can hold them.
             b.rooms[0].pri.assign(40000, tst::BgCmd{0, 0});
         },
         nullptr},
        {"a list too big once widened",
         [](tst::BgFileBuilder& b) {
             // 20000 commands inflate to 160000 bytes, which the heap can hold, but widening
             // doubles them to 320000, so the failure comes one step later than in the case above.
             b.rooms[0].pri.assign(20000, tst::BgCmd{0, 0});
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::BgFileBuilder b = oneRoom();
        if (c.change) {
            c.change(b);
        }
        std::string bytes = b.build();
        if (c.patch) {
            c.patch(bytes, b.layout());
        }
        u32 longest = 0, after = 0;
        std::string log = tst::stderrOf([&] {
            World w(bytes);
            ASSERT_EQ(w.loaded, 1) << w.why;
            // Defragmenting before both measurements makes them comparable; a difference then
            // means the failed load kept memory.
            memaDefrag();
            longest = memaGetLongestFree();
            bgLoadRoomModelData(1);
            memaDefrag();
            after = memaGetLongestFree();
        });
        EXPECT_EQ(g_BgRoomInfo[1].model_bin_loaded, 0);
        EXPECT_EQ(g_BgRoomInfo[1].vertices, nullptr);
        EXPECT_EQ(g_BgRoomInfo[1].ptr_expanded_mapping_info, nullptr);
        EXPECT_EQ(after, longest) << "the block went back to the heap";
        EXPECT_EQ(count(log, "D104 LOAD room=1 FAIL bad block\n"), 1) << log;
    }
}

} // namespace
