// Breakable light fixtures: the records the expansion opens and closes, the light textures, a
// lamp shot out (darkened triangles, shards along the edges), shot again, dark after a reload,
// the ring of darkened vertices wrapping, and room data whose slots reach past the vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bg_test_world.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_stream.h"
#include "game/stage/glass.h"
#include "game/stage/lights.h"

namespace {

constexpr s32 kRoom = 1;
constexpr s32 kBlockVerts = 10; // the room's vertex block; two guard vertices follow it

Gfx_le tri1(u32 a, u32 b, u32 c) {
    return {0xBF000000u, (a * 10) << 16 | (b * 10) << 8 | (c * 10)};
}
Gfx_le load(u32 first, u32 count) {
    return {0x04000000u | (count - 1) << 20 | count * 16, 0x0E000000u + first * 16};
}

// One room at (100, 0, 0) with 2 file units to the world unit (shards 10 world units apart,
// neighbours within 200 file units), its list holding one lamp:
//   [2] the hit triangle 0-1-2      [3] 3-4-5, 80 units from vertex 1
//   [4] 7-8-9, 1000 units away      [5] a four-triangle command, its first triangle 0-1-6
//   [6] slots 10-12, past the block (a damaged list)
struct Room : ::testing::Test {
    alignas(16) Vertex vtx[kBlockVerts + 3] = {};
    Vertex fresh[kBlockVerts + 3] = {};
    Gfx_le list[8] = {};
    std::vector<s_room_info> info;
    std::vector<bg_room_data> rows;
    s_shattered_window_piece shards[20] = {};
    s_room_info* savedInfo = g_BgRoomInfo;
    bg_room_data* savedRows = g_BgRoomTable;
    s32 savedMax = g_MaxNumRooms;
    f32 savedScale = room_data_float1, savedInv = room_data_float2;

    Room() : info(bgRoomTableRows()), rows(bgRoomTableRows()) {
        const s16 at[kBlockVerts + 3][3] = {
            {0, 0, 0},    {40, 0, 0},   {0, 40, 0},    {60, 60, 0}, {1000, 0, 0}, {1000, 40, 0}, {0, -40, 0},
            {2000, 0, 0}, {2040, 0, 0}, {2000, 40, 0}, {0, 0, 0},   {0, 0, 0},    {0, 0, 0}};
        for (s32 i = 0; i < kBlockVerts + 3; i++) {
            vtx[i].coord = {{at[i][0], at[i][1], at[i][2]}};
            vtx[i].r = 200;
            vtx[i].g = 100;
            vtx[i].b = 40;
            vtx[i].a = 255;
        }
        std::memcpy(fresh, vtx, sizeof vtx);
        list[0] = load(0, kBlockVerts);
        list[1] = {0xFD100000u, 0};
        list[2] = tri1(0, 1, 2);
        list[3] = tri1(3, 4, 5);
        list[4] = tri1(7, 8, 9);
        list[5] = {0xB1000006u, 0x10u};
        list[6] = tri1(10, 11, 12);
        list[7] = {0xE7000000u, 0};
        info[kRoom].vertices = vtx;
        info[kRoom].usize_point_index_binary = kBlockVerts * 16;
        info[kRoom].ptr_expanded_mapping_info = list;
        rows[kRoom].pos = {{100, 0, 0}};
        g_BgRoomInfo = info.data();
        g_BgRoomTable = rows.data();
        g_MaxNumRooms = 3;
        room_data_float1 = 2.0f;
        room_data_float2 = 0.5f;
        ptr_shattered_window_pieces = shards;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = 20;
        g_NextShardNum = 0;
        lightFixtureInitTables();
        clear_light_fixturetable_in_room(kRoom);
        lightFixtureEntryBegin(&list[2]);
        lightFixtureSetTexnum(201);
        lightFixtureEntryEnd(&list[7]);
    }
    ~Room() override {
        g_BgRoomInfo = savedInfo;
        g_BgRoomTable = savedRows;
        g_MaxNumRooms = savedMax;
        room_data_float1 = savedScale;
        room_data_float2 = savedInv;
        ptr_shattered_window_pieces = nullptr;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
    }
    s32 liveShards() const {
        s32 n = 0;
        for (const auto& s : shards) {
            n += s.active != 0;
        }
        return n;
    }
    bool dark(s32 i) const { return vtx[i].r == 50 && vtx[i].g == 25 && vtx[i].b == 10 && vtx[i].a == 63; }
    bool lit(s32 i) const { return vtx[i].r == 200 && vtx[i].g == 100 && vtx[i].b == 40 && vtx[i].a == 255; }
    s32 ringEntries() const {
        s32 n = 0;
        for (const auto& d : darkened_light_table) {
            n += d.room != 0;
        }
        return n;
    }
};

TEST(LightTextures, TheTenLightsAndTheirNeighbours) {
    for (s32 t : {201, 203, 205, 252, 254, 255, 256, 428, 982, 1383}) {
        EXPECT_EQ(check_if_imageID_is_light(t), 1) << t;
    }
    for (s32 t : {-1, 0, 200, 202, 204, 253, 257, 427, 981, 1382, 1384, 1508}) {
        EXPECT_EQ(check_if_imageID_is_light(t), 0) << t;
    }
}

TEST_F(Room, SpansAnswerTheirTextureInTheirRoomOnly) {
    struct Case {
        const Gfx_le* at;
        s32 room;
        s32 texnum;
    } cases[] = {
        {&list[1], kRoom, -1},  // the texture command itself
        {&list[2], kRoom, 201}, // the span's first command
        {&list[6], kRoom, 201}, // its last
        {&list[7], kRoom, -1},  // the closing command
        {&list[3], 2, -1},      // the same command asked for another room
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lightFixtureTexnumForGfx(c.at, c.room), c.texnum) << (c.at - list);
    }
    clear_light_fixturetable_in_room(kRoom);
    EXPECT_EQ(lightFixtureTexnumForGfx(&list[2], kRoom), -1)
        << "the room's records are freed before it expands";
}

TEST_F(Room, TheHundredAndFirstFixtureIsNotRecorded) {
    Gfx_le other[2 * kLightFixtures] = {};
    clear_light_fixturetable_in_room(2);
    for (s32 i = 0; i < kLightFixtures; i++) { // the lamp of room 1 holds one record
        lightFixtureEntryBegin(&other[2 * i]);
        lightFixtureSetTexnum(203);
        lightFixtureEntryEnd(&other[2 * i + 1]);
    }
    EXPECT_EQ(lightFixtureTexnumForGfx(&other[2 * 98], 2), 203) << "the 100th record";
    EXPECT_EQ(lightFixtureTexnumForGfx(&other[2 * 99], 2), -1) << "the 101st has no record";
    EXPECT_EQ(lightFixtureTexnumForGfx(&list[2], kRoom), 201) << "the first is kept";
    clear_light_fixturetable_in_room(2);
    lightFixtureEntryBegin(&other[0]);
    lightFixtureSetTexnum(205);
    lightFixtureEntryEnd(&other[1]);
    EXPECT_EQ(lightFixtureTexnumForGfx(&other[0], 2), 205) << "freed records are reused";
}

TEST_F(Room, ALampShotOutDarkensItsNeighboursAndBurstsAlongItsEdges) {
    lightFixtureBreak(&list[2], 0, kRoom);
    // Hit triangle, its neighbour through vertex 1 (80 units) and the four-triangle command's
    // 0-1-6; 7-8-9 lies 1000 units from every dark vertex.
    for (s32 i : {0, 1, 2, 3, 4, 5, 6}) {
        EXPECT_TRUE(dark(i)) << i;
    }
    for (s32 i : {7, 8, 9}) {
        EXPECT_TRUE(lit(i)) << i;
    }
    EXPECT_EQ(ringEntries(), 7);
    // Edges 1-0 and 2-0 are 20 world units (2 shards each), 2-1 28.3 (3 shards).
    EXPECT_EQ(liveShards(), 7);
    // The first from vertex 1 at (100 + 40) / 2, the second halfway to vertex 0.
    EXPECT_FLOAT_EQ(shards[0].pos.x, 70.0f);
    EXPECT_FLOAT_EQ(shards[1].pos.x, 60.0f);
    EXPECT_FLOAT_EQ(shards[0].pos.y, 0.0f);
    // The third starts the edge from vertex 2: (100, 40) / 2.
    EXPECT_FLOAT_EQ(shards[2].pos.x, 50.0f);
    EXPECT_FLOAT_EQ(shards[2].pos.y, 20.0f);
}

TEST_F(Room, ABrokenLampShotAgainDoesNothing) {
    lightFixtureBreak(&list[2], 0, kRoom);
    for (const Gfx_le* at : {&list[2], &list[3], &list[5]}) {
        const s32 kind = at == &list[5] ? 1 : 0;
        lightFixtureBreak(const_cast<Gfx_le*>(at), kind, kRoom);
        EXPECT_EQ(liveShards(), 7) << (at - list);
        EXPECT_EQ(ringEntries(), 7) << (at - list);
        EXPECT_TRUE(dark(0)) << "quartered once, not twice";
    }
}

TEST_F(Room, ShotsOutsideALampBreakNothing) {
    struct Case {
        const char* what;
        Gfx_le* cmd;
        s32 kind, room;
    } cases[] = {
        {"a command before the span", &list[1], 0, kRoom},
        {"another room", &list[2], 0, 2},
        {"a kind the command does not have", &list[2], 3, kRoom},
        {"a room out of the table", &list[2], 0, 1000},
    };
    for (const Case& c : cases) {
        lightFixtureBreak(c.cmd, c.kind, c.room);
        EXPECT_EQ(liveShards(), 0) << c.what;
        EXPECT_EQ(ringEntries(), 0) << c.what;
    }
}

TEST_F(Room, SlotsPastTheVertexBlockAreNeitherReadNorDarkened) {
    // The guards after the block sit on vertex 0, so a read past the block would darken them.
    lightFixtureBreak(&list[6], 0, kRoom);
    EXPECT_EQ(liveShards(), 0);
    EXPECT_EQ(ringEntries(), 0);
    lightFixtureBreak(&list[2], 0, kRoom);
    for (s32 i = kBlockVerts; i < kBlockVerts + 3; i++) {
        EXPECT_TRUE(lit(i)) << i;
    }
    EXPECT_EQ(ringEntries(), 7);
}

TEST_F(Room, TheLampIsStillDarkAfterItsRoomIsReloaded) {
    lightFixtureBreak(&list[2], 0, kRoom);
    std::memcpy(vtx, fresh, sizeof vtx); // the block as a fresh load leaves it
    clear_light_fixturetable_in_room(kRoom);
    redarken_lights_in_room(kRoom);
    for (s32 i : {0, 1, 2, 3, 4, 5, 6}) {
        EXPECT_TRUE(dark(i)) << i;
    }
    for (s32 i : {7, 8, 9}) {
        EXPECT_TRUE(lit(i)) << i;
    }
    redarken_lights_in_room(2);
    EXPECT_TRUE(lit(7)) << "another room's reload leaves this block";
    // A smaller block after the reload: entries past it are not applied.
    std::memcpy(vtx, fresh, sizeof vtx);
    info[kRoom].usize_point_index_binary = 3 * 16;
    redarken_lights_in_room(kRoom);
    EXPECT_TRUE(dark(2));
    EXPECT_TRUE(lit(3));
    lightFixtureInitTables();
    std::memcpy(vtx, fresh, sizeof vtx);
    redarken_lights_in_room(kRoom);
    EXPECT_TRUE(lit(0)) << "the next stage's background load forgets the dark vertices";
}

// 65 lamps, each a fan of six triangles round its first vertex, darken 520 vertices: the last
// lamp's eight take the first lamp's places in the ring, so those come back lit at the next
// reload and that lamp can be broken again.
TEST(LightRing, DarkVerticesPastThe512thOverwriteTheOldest) {
    constexpr s32 kLamps = 65, kFan = 8;
    static Vertex vtx[kFan * kLamps];
    static Gfx_le list[7 * kLamps];
    for (s32 i = 0; i < kFan * kLamps; i++) {
        vtx[i] = {};
        vtx[i].coord = {{static_cast<s16>(2 * i), 0, 0}};
        vtx[i].r = vtx[i].g = vtx[i].b = vtx[i].a = 128;
    }
    for (s32 l = 0; l < kLamps; l++) {
        list[7 * l] = load(kFan * l, kFan);
        for (u32 t = 0; t < 6; t++) {
            list[7 * l + 1 + t] = tri1(0, t + 1, t + 2);
        }
    }
    std::vector<s_room_info> info(bgRoomTableRows());
    std::vector<bg_room_data> rows(bgRoomTableRows());
    info[kRoom].vertices = vtx;
    info[kRoom].usize_point_index_binary = static_cast<s32>(sizeof vtx);
    info[kRoom].ptr_expanded_mapping_info = list;
    s_room_info* savedInfo = g_BgRoomInfo;
    bg_room_data* savedRows = g_BgRoomTable;
    const s32 savedMax = g_MaxNumRooms;
    const f32 savedScale = room_data_float1, savedInv = room_data_float2;
    g_BgRoomInfo = info.data();
    g_BgRoomTable = rows.data();
    g_MaxNumRooms = 2;
    room_data_float1 = 0.01f; // neighbours only at the same point (Manhattan distance below 1)
    room_data_float2 = 100.0f;
    lightFixtureInitTables();
    clear_light_fixturetable_in_room(kRoom);
    for (s32 l = 0; l < kLamps; l++) {
        lightFixtureEntryBegin(&list[7 * l + 1]);
        lightFixtureSetTexnum(428);
        lightFixtureEntryEnd(&list[7 * l + 7]);
    }
    for (s32 l = 0; l < kLamps; l++) {
        lightFixtureBreak(&list[7 * l + 1], 0, kRoom);
    }
    for (s32 i = 0; i < kFan * kLamps; i++) {
        ASSERT_EQ(vtx[i].r, 32) << i;
    }
    for (Vertex& v : vtx) {
        v.r = v.g = v.b = v.a = 128;
    }
    redarken_lights_in_room(kRoom);
    for (s32 i = 0; i < kFan; i++) {
        EXPECT_EQ(vtx[i].r, 128) << "overwritten: " << i;
    }
    EXPECT_EQ(vtx[kFan].r, 32) << "the second lamp's first vertex is kept";
    EXPECT_EQ(vtx[kFan * kLamps - 1].r, 32);
    lightFixtureBreak(&list[1], 0, kRoom);
    EXPECT_EQ(vtx[0].r, 32) << "the first lamp breaks again";
    for (Vertex& v : vtx) {
        v.r = v.g = v.b = v.a = 128;
    }
    redarken_lights_in_room(kRoom);
    EXPECT_EQ(vtx[0].r, 32);
    EXPECT_EQ(vtx[kFan].r, 128) << "the second lamp's vertices gave up their places";
    g_BgRoomInfo = savedInfo;
    g_BgRoomTable = savedRows;
    g_MaxNumRooms = savedMax;
    room_data_float1 = savedScale;
    room_data_float2 = savedInv;
}

// The room streaming's part: a lamp in stage 9's first room, broken, then the room unloaded and
// loaded again from the cartridge.
TEST(LightReload, TheStreamedRoomComesBackDark) {
    bgtest::World w(bgtest::stage9());
    ASSERT_EQ(w.loaded, 1) << w.why;
    bgLoadRoomModelData(kRoom);
    s_room_info& ri = g_BgRoomInfo[kRoom];
    ASSERT_NE(ri.ptr_expanded_mapping_info, nullptr);
    Gfx_le* list = ri.ptr_expanded_mapping_info;
    s32 loadAt = -1, tri = -1, end = -1;
    for (s32 i = 0; end < 0 && i < ri.usize_primary_DL_binary / 16; i++) {
        const u32 op = static_cast<u32>(list[i].w0 >> 24) & 0xFF;
        loadAt = op == 0x04 && tri < 0 ? i : loadAt;
        tri = (op == 0xBF || op == 0xB1) && tri < 0 ? i : tri;
        end = op == 0xB8 ? i : end;
    }
    ASSERT_GE(loadAt, 0);
    ASSERT_GT(tri, loadAt);
    ASSERT_GT(end, tri);
    // The first triangle of the command: slots in bytes 2, 1, 0 over 10, or the low nibbles.
    const bool one = (list[tri].w0 >> 24 & 0xFF) == 0xBF;
    const u32 a = static_cast<u32>(list[tri].w1), b = static_cast<u32>(list[tri].w0);
    const s32 first = static_cast<s32>((list[loadAt].w1 & 0xFFFFFF) / 16);
    const u32 slot[3] = {one ? (a >> 16 & 0xFF) / 10 : a & 0xF, one ? (a >> 8 & 0xFF) / 10 : a >> 4 & 0xF,
                         one ? (a & 0xFF) / 10 : b & 0xF};
    const s32 hit[3] = {first + static_cast<s32>(slot[0]), first + static_cast<s32>(slot[1]),
                        first + static_cast<s32>(slot[2])};
    const auto colours = [&](s32 v) {
        const Vertex& x = static_cast<Vertex*>(g_BgRoomInfo[kRoom].vertices)[v];
        return std::vector<u8>{x.r, x.g, x.b, x.a};
    };
    std::vector<std::vector<u8>> before;
    for (s32 v : hit) {
        before.push_back(colours(v));
    }
    ASSERT_GE(before[0][0], 4) << "a colour the quartering shows";
    lightFixtureEntryBegin(&list[tri]);
    lightFixtureSetTexnum(252);
    lightFixtureEntryEnd(&list[end]);
    lightFixtureBreak(&list[tri], one ? 0 : 1, kRoom);
    delete_room_data(kRoom);
    ASSERT_EQ(g_BgRoomInfo[kRoom].vertices, nullptr);
    bgLoadRoomModelData(kRoom);
    ASSERT_NE(g_BgRoomInfo[kRoom].vertices, nullptr);
    for (int j = 0; j < 3; j++) {
        SCOPED_TRACE(j);
        const std::vector<u8> now = colours(hit[j]);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(now[static_cast<size_t>(k)],
                      before[static_cast<size_t>(j)][static_cast<size_t>(k)] >> 2)
                << k;
        }
    }
}

} // namespace
