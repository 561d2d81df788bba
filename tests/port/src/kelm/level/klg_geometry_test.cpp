// The geometry pass on hand-made keep records: room states, vertex scales, the translucent-only
// room, the published runtime, the rooms dump read back; the door pass with its doors, slides
// and grown room blocks; and the room sizes written per room state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/setup.h"
#include "klg_fixture.h"
#include "tempdir.h"

namespace {

using namespace klg;
using klgtest::kRooms;
using klgtest::makeKeep;

// Each test starts from a freshly built keep record and empty runtime registration. The passes
// work on shared globals, so both ends of a test reset them; otherwise one test's rooms would show
// up in the next.
class KlgGeometry : public ::testing::Test {
  protected:
    void SetUp() override {
        // Any of these left set in the caller's shell would change the scales or add output, and
        // the expected numbers below assume the defaults.
        for (const char* v : {"QF_KLVSMAX", "QF_KLNOVSCALE", "QF_KLROOMSDUMP", "QF_KLROOMLOG"}) {
            unsetenv(v);
        }
        portKelmRoomsResetForTest();
        makeKeep();
    }
    void TearDown() override {
        resetForTest();
        portKelmRoomsResetForTest();
        g_MaxNumRooms = 0;
    }
    // Runs the pass on the current keep record and returns what it logged. The check on the result
    // is an EXPECT because a function that returns a value cannot use ASSERT. With no arguments it
    // is the first pass, before doors are known.
    std::string run(const KldDoorIn* doors = nullptr, s32 n = 0) {
        s32 ok = 0;
        const std::string err = tst::stderrOf([&] { ok = geometry(doors, n); });
        EXPECT_EQ(ok, 1) << err;
        return err;
    }
};

// Coordinates are relative to the room's position and already multiplied by its vertex scale. Each
// is widened to s32 before abs so that -32768 has a positive counterpart. A room with no vertices
// gives 0.
s32 largestCoordinate(const KlgRoom& r) {
    s32 m = 0;
    for (u32 i = 0; i < r.nvtx; i++) {
        for (s16 c : r.vtx[i].ob) {
            m = std::max(m, std::abs(s32(c)));
        }
    }
    return m;
}

TEST_F(KlgGeometry, RoomStatesAndTheirLists) {
    const std::string err = run();
    ASSERT_EQ(s_nrooms, kRooms);
    // Room 0 is left out. The scale column counts only for served rooms, so the zeros for rooms 4
    // and 5 are never compared.
    struct Case {
        s32 room;
        u8 served, hidden;
        bool pri, sec;
        f32 vs;
    } cases[] = {
        {1, 1, 0, true, false, 256}, {2, 1, 0, true, false, 1},  {3, 1, 0, false, true, 256},
        {4, 0, 1, false, false, 0},  {5, 0, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const KlgRoom& r = s_rooms[c.room];
        EXPECT_EQ(r.served, c.served);
        EXPECT_EQ(r.hidden, c.hidden);
        EXPECT_EQ(r.npri > 0, c.pri);
        EXPECT_EQ(r.nsec > 0, c.sec);
        if (c.served) {
            EXPECT_EQ(r.vs, c.vs);
            EXPECT_GT(r.nvtx, 0u);
        }
    }
    // Vertices are written multiplied by the scale: room 1's far corner 100 units out is 25,600;
    // room 2's 16,000 units stays 16,000.
    EXPECT_EQ(largestCoordinate(s_rooms[1]), 25600);
    // The far corner at x 21,000 less the room's 5,000 gives 16,000. At room 1's scale of 256 that
    // would be 4,096,000, far outside the s16 a vertex holds, so each room needs its own scale.
    EXPECT_EQ(largestCoordinate(s_rooms[2]), 16000);
    // The counts follow from the fixture: five addHd calls, and 2 + 1 + 2 + 2 file triangles for
    // rooms 1 to 4. Served, hidden and kept rooms add up to the five rooms, 3 + 1 + 1.
    EXPECT_NE(
        err.find(
            "kelmlevel: bunker: 5 tris, 4 pictures (0 keyed), 7 file tris in 5 rooms; backdrop 0 (far 0), "
            "moved 0; 3 rooms served (5 leaf tris, 0 dropped), 1 hidden, 1 kept"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("kelmlevel: bunker: 2 cut-out/translucent pictures pass bullets (D919)"),
              std::string::npos);
    EXPECT_NE(err.find("kelmlevel: bunker: 0 water pictures take Quillfern's moving water (D922)"),
              std::string::npos);
    // Pictures 1 and 2 are the ones with alpha set; picture 2 is also soft, which makes no
    // difference here. The list holds the pictures' addresses, not their indices.
    ASSERT_EQ(s_npass, 2);
    EXPECT_EQ(s_passTiles[0], klgtest::g_proxy[1]);
    EXPECT_EQ(s_passTiles[1], klgtest::g_proxy[2]);
    // The runtime registration: stage 9, the room count and the triangles' diagonal.
    EXPECT_EQ(portKelmRoomsActive(), 1);
    EXPECT_EQ(portKelmRoomsCount(), kRooms);
    // The HD triangles span x from -3,000 to 21,000 and z from 0 to 100. Room 4 at z 9,000 has
    // only file triangles and does not widen the box.
    EXPECT_NEAR(portKelmRoomsMeshDiag(), std::sqrt(24000.0 * 24000.0 + 100.0 * 100.0), 0.5);
    // The shell: each room's primary-list file triangles and its file box.
    ASSERT_EQ(s_shellRooms, kRooms);
    // The shell comes from file triangles, not HD ones, so hidden room 4 still has its two.
    EXPECT_EQ(s_shellCount[1], 2);
    EXPECT_EQ(s_shellCount[4], 2);
    EXPECT_EQ(s_shellCount[5], 0);
    // Shell corners and boxes stay in world coordinates: the second corner of room 2's triangle is
    // at 21,000, not at 16,000 from the room's position.
    EXPECT_EQ(s_shellTri[s_shellFirst[2]][1][0], 21000.0f);
    EXPECT_EQ(s_shellMax[3][0], -2900.0f);
}

TEST_F(KlgGeometry, VertexScaleCapAndSwitchOff) {
    // The variable sets an upper limit on the scale. A limit of 16 lowers room 1 from 256 to 16,
    // while 300 leaves it at 256.
    struct Case {
        const char* var;
        const char* value;
        f32 vs1;
    } cases[] = {{"QF_KLVSMAX", "16", 16},
                 {"QF_KLVSMAX", "300", 256},
                 {"QF_KLVSMAX", "1", 1},
                 {"QF_KLNOVSCALE", "1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        makeKeep();
        setenv(c.var, c.value, 1);
        run();
        // Cleared before the next case: a limit of 1 left over from the third row would make the
        // fourth pass without the switch doing anything.
        unsetenv(c.var);
        EXPECT_EQ(s_rooms[1].vs, c.vs1);
        EXPECT_EQ(largestCoordinate(s_rooms[1]), s32(100 * c.vs1));
        // Room 2 is at 1 already, and no limit raises it.
        EXPECT_EQ(s_rooms[2].vs, 1.0f);
    }
}

TEST_F(KlgGeometry, WithoutAKeepRecordNothingIsWritten) {
    run();
    // The rooms must exist first, or the null check after the failed call would prove nothing.
    ASSERT_NE(s_rooms, nullptr);
    freeKeep();
    // Called directly because run() expects success. A failed pass also clears the previous
    // results, so the old rooms and the two pass pictures are gone.
    EXPECT_EQ(geometry(nullptr, 0), 0);
    EXPECT_EQ(s_rooms, nullptr) << "freed first";
    EXPECT_EQ(s_nrooms, 0);
    EXPECT_EQ(s_npass, 0);
}

// Copies the bytes because offsets in the dump need not suit a direct u32 read. The value comes
// out in host order, and the caller must make sure that four bytes remain at the offset.
u32 le32(const std::string& s, size_t at) {
    u32 v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST_F(KlgGeometry, TheRoomsDumpReadBack) {
    tst::TempDir dir;
    const std::string path = dir.file("rooms.kbrd");
    setenv("QF_KLROOMSDUMP", path.c_str(), 1);
    const std::string err = run();
    unsetenv("QF_KLROOMSDUMP");
    EXPECT_NE(err.find("kelmlevel: rooms dumped to " + path), std::string::npos);
    const std::string d = tst::readFile(path);
    ASSERT_GE(d.size(), 16u);
    EXPECT_EQ(d.substr(0, 4), "KBRD");
    EXPECT_EQ(le32(d, 4), 1u);
    EXPECT_EQ(le32(d, 8), 3u) << "served rooms";
    ASSERT_EQ(le32(d, 12), 4u) << "pictures";
    // The header is four words: magic, the value 1, served rooms and pictures. Four picture
    // entries of 12 bytes follow, an 8-byte address and a 4-byte index, so the first room record
    // starts at 16 + 48 = 64.
    size_t at = 16;
    for (u32 p = 0; p < 4; p++) {
        u64 a = 0;
        std::memcpy(&a, d.data() + at, 8);
        EXPECT_EQ(a, u64(reinterpret_cast<uintptr_t>(klgtest::g_proxy[p])));
        EXPECT_EQ(le32(d, at + 8), p);
        at += 12;
    }
    // Only served rooms have a record, in room order. Its 28 bytes are the room number, three
    // position floats and the three counts; vertices, primary and secondary commands follow at 16
    // bytes each.
    for (s32 want : {1, 2, 3}) {
        SCOPED_TRACE(want);
        const KlgRoom& r = s_rooms[want];
        ASSERT_LE(at + 28, d.size());
        EXPECT_EQ(le32(d, at), u32(want));
        f32 pos[3];
        std::memcpy(pos, d.data() + at + 4, 12);
        EXPECT_EQ(pos[0], s_keep.f.pos[want][0]);
        // The counts are ASSERTs because they set how far the offset moves; with a wrong one,
        // every later read would land in the wrong place.
        ASSERT_EQ(le32(d, at + 16), r.nvtx);
        ASSERT_EQ(le32(d, at + 20), r.npri);
        ASSERT_EQ(le32(d, at + 24), r.nsec);
        at += 28;
        ASSERT_LE(at + 16 * (r.nvtx + r.npri + r.nsec), d.size());
        EXPECT_EQ(std::memcmp(d.data() + at, r.vtx, 16 * r.nvtx), 0) << "vertices, little-endian host form";
        at += 16 * r.nvtx;
        // One index runs through both lists, primary first. Room 3 has no primary commands, so its
        // index 0 is already sec[0].
        for (u32 i = 0; i < r.npri + r.nsec; i++) {
            const Gfx_le& g = i < r.npri ? r.pri[i] : r.sec[i - r.npri];
            u64 w0, w1;
            std::memcpy(&w0, d.data() + at, 8);
            std::memcpy(&w1, d.data() + at + 8, 8);
            EXPECT_EQ(w0, g.w0);
            EXPECT_EQ(w1, g.w1);
            at += 16;
        }
    }
    // Ending exactly at the file size shows that nothing follows the last room.
    EXPECT_EQ(at, d.size());
}

TEST_F(KlgGeometry, RoomSizesPerRoomState) {
    run();
    for (s32 r = 1; r < kRooms; r++) {
        // Every room and field gets its own number, so a size put back into the wrong place would
        // show.
        g_BgRoomInfo[r].csize_point_index_binary = 1000 + r;
        g_BgRoomInfo[r].csize_primary_DL_binary = 2000 + r;
        g_BgRoomInfo[r].csize_secondary_DL_binary = 3000 + r;
    }
    keepFileSizes();
    // Overwritten after the sizes were kept, so the results can be told apart: 7 means a field was
    // left alone, 1005 means the kept size was restored.
    for (s32 r = 1; r < kRooms; r++) {
        g_BgRoomInfo[r].csize_point_index_binary = 7;
        g_BgRoomInfo[r].csize_primary_DL_binary = 7;
        g_BgRoomInfo[r].csize_secondary_DL_binary = 7;
    }
    const std::string err = tst::stderrOf([] { applyRoomSizes(); });
    const KlgRoom& r3 = s_rooms[3];
    // Vertices and list commands both take 16 bytes, so a size of 16 is a list with a single
    // command.
    struct Case {
        s32 room;
        s32 v, p, s;
    } cases[] = {
        {1, s32(16 * s_rooms[1].nvtx), s32(16 * s_rooms[1].npri), 0},
        {3, s32(16 * r3.nvtx), 16, s32(16 * r3.nsec)}, // translucent only: the end-only list
        {4, 7, 16, 0},                                 // hidden: vertices left as they are
        {5, 1005, 2005, 3005},                         // kept: the file's sizes back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(g_BgRoomInfo[c.room].csize_point_index_binary, c.v);
        EXPECT_EQ(g_BgRoomInfo[c.room].csize_primary_DL_binary, c.p);
        EXPECT_EQ(g_BgRoomInfo[c.room].csize_secondary_DL_binary, c.s);
    }
    EXPECT_NE(err.find("kelmlevel: stage 9: every room "), std::string::npos) << err;
}

TEST(KlgDoors, ADoorFromItsBoundPad) {
    BoundPadRecord bp{};
    bp.pad.pos = {{100, 50, -20}};
    bp.pad.up = {{0, 1, 0}};
    bp.pad.look = {{0, 0, 1}};
    const f32 box[6] = {-30, 30, 0, 80, -5, 5}; // x, y, z min and max
    std::memcpy(bp.bbox, box, sizeof box);
    // The slide is compared in undivided units. The first three types move down the up axis by the
    // box's 80 units of y; the next two move along look by its z extent, 5 - (-5) = 10; the rest
    // do not slide.
    struct Case {
        s32 type;
        f32 slide[3];
    } cases[] = {
        {DOORTYPE_SLIDING, {0, -80, 0}}, {DOORTYPE_FLEXI1, {0, -80, 0}},  {DOORTYPE_FLEXI3, {0, -80, 0}},
        {DOORTYPE_VERTICAL, {0, 0, 10}}, {DOORTYPE_FALLAWAY, {0, 0, 10}}, {DOORTYPE_SWINGING, {0, 0, 0}},
        {DOORTYPE_EYE, {0, 0, 0}},       {DOORTYPE_IRIS, {0, 0, 0}},      {DOORTYPE_AZTECCHAIR, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KldDoorIn d{};
        fillDoor(&bp, c.type, 2.0f, &d);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(d.pos[a], bp.pad.pos.f[a] / 2) << a;
            // The box stores minimum and maximum side by side for each axis, so axis a is at 2a
            // and 2a + 1. For y, 0 and 80 become 0 and 40 at scale 2.
            EXPECT_EQ(d.lo[a], box[2 * a] / 2) << a;
            EXPECT_EQ(d.hi[a], box[2 * a + 1] / 2) << a;
            EXPECT_EQ(d.up[a], bp.pad.up.f[a]);
            EXPECT_EQ(d.look[a], bp.pad.look.f[a]);
            EXPECT_EQ(d.slide[a], c.slide[a]) << a << ": not divided by the scale";
        }
    }
}

// A setup of `doors` doors on bound pad 0 (placed), then the closing definition.
struct DoorSetup {
    std::vector<u32> words;
    // Only pad 0 is filled in; the second stays zeroed. The global setup points into this object,
    // so it must stay where it is and outlive each call that reads the setup.
    BoundPadRecord pads[2]{};
    char name[8] = "door";
    // Member initialisers run before the constructor body, so this copy is taken before the global
    // is changed, and the destructor can put it back.
    stagesetup saved = g_CurrentSetup;
    DoorSetup(s32 doors, u16 type) {
        constexpr size_t kWords = sizeof(DoorRecord) / 4;
        static_assert(sizeof(DoorRecord) % 4 == 0);
        // The extra word holds the closing definition. With zero doors it is the only word, so the
        // list starts with its end.
        words.assign(kWords * size_t(doors) + 1, 0);
        for (s32 i = 0; i < doors; i++) {
            DoorRecord* d = reinterpret_cast<DoorRecord*>(words.data() + kWords * size_t(i));
            d->base.header.type = PROPDEF_DOOR;
            d->base.obj = 5;
            d->base.pad = 0;
            d->base.prop = reinterpret_cast<PropRecord*>(this); // placed
            d->doorType = type;
        }
        reinterpret_cast<PropDefHeaderRecord*>(&words.back())->type = PROPDEF_END;
        pads[0].pad.pos = {{20, 0, 40}};
        pads[0].pad.up = {{0, 1, 0}};
        pads[0].pad.look = {{0, 0, 1}};
        pads[0].pad.plink = name;
        const f32 box[6] = {-10, 10, 0, 30, -2, 2};
        std::memcpy(pads[0].bbox, box, sizeof box);
        g_CurrentSetup.propDefs = reinterpret_cast<PropDefHeaderRecord*>(words.data());
        g_CurrentSetup.boundpads = pads;
    }
    ~DoorSetup() { g_CurrentSetup = saved; }
};

TEST_F(KlgGeometry, TheDoorPassRunsAgainWithTheDoorsAndGrowsTheBlocks) {
    run();
    ASSERT_EQ(s_rooms[1].served, 1);
    room_data_float2 = 2.0f;
    DoorSetup setup(2, DOORTYPE_SLIDING);
    // Room 1's block was sized smaller than its new need and is loaded; room 2's never sized.
    g_BgRoomInfo[1].cur_room_totalsize = 64;
    g_BgRoomInfo[1].model_bin_loaded = 1;
    g_BgRoomInfo[2].cur_room_totalsize = 0;
    // Far more than the room needs, so this block must keep its size.
    g_BgRoomInfo[3].cur_room_totalsize = 1 << 20;
    const std::string err = tst::stderrOf([] { kelmLevelDoorsReady(); });
    EXPECT_NE(err.find("kelmlevel: door 0 is ? (type 0)"), std::string::npos) << err;
    EXPECT_NE(err.find("kelmlevel: door 1 is ? (type 0)"), std::string::npos) << err;
    EXPECT_NE(err.find("kelmlevel: door 0 at (10 0 20)"), std::string::npos)
        << "the pad divided by the scale";
    EXPECT_NE(err.find("reveals filled (D923)"), std::string::npos) << err;
    // Only room 1 counts as grown: room 2 has no size yet and room 3 has enough.
    EXPECT_NE(err.find("kelmlevel: door pass: 1 room blocks grown (1 loaded rooms unloaded first) (D999)"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_BgRoomInfo[1].cur_room_totalsize, kelmLevelRoomNeed(1));
    // The loaded flag is cleared with the growth, since the room was loaded into the smaller
    // block.
    EXPECT_EQ(g_BgRoomInfo[1].model_bin_loaded, 0);
    EXPECT_EQ(g_BgRoomInfo[2].cur_room_totalsize, 0);
    EXPECT_EQ(g_BgRoomInfo[3].cur_room_totalsize, 1 << 20);
    EXPECT_EQ(s_built, 1);
    EXPECT_EQ(s_keep.valid, 0) << "freed after the pass";
    EXPECT_EQ(s_rooms[1].served, 1);
    // Once the keep record is gone the pass does not repeat.
    const std::string again = tst::stderrOf([] { kelmLevelDoorsReady(); });
    EXPECT_EQ(again.find("door 0"), std::string::npos);
}

TEST_F(KlgGeometry, WithoutDoorsTheKeepRecordIsFreedAndTheRoomsStay) {
    run();
    const KlgRoom* rooms = s_rooms;
    // A usable scale, so that only the missing doors decide the outcome.
    room_data_float2 = 1.0f;
    struct Case {
        const char* what;
        s32 doors;
        s32 pad;
        bool placed;
    } cases[] = {{"no definitions but the end", 0, 0, true},
                 {"a door that was not placed", 1, 0, false},
                 {"a door on no bound pad", 1, -1, true},
                 {"a door on a bound pad past the list", 1, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The door pass frees the keep record even when it finds no door, so each case has to
        // build its own.
        makeKeep();
        run();
        rooms = s_rooms;
        DoorSetup setup(c.doors, DOORTYPE_SLIDING);
        // Without doors the buffer is one word long, and writing door fields through it would run
        // past its end.
        if (c.doors > 0) {
            DoorRecord* d = reinterpret_cast<DoorRecord*>(setup.words.data());
            d->base.pad = s16(c.pad);
            if (!c.placed) {
                d->base.prop = nullptr;
            }
        }
        const std::string err = tst::stderrOf([] { kelmLevelDoorsReady(); });
        EXPECT_EQ(err.find("kelmlevel: door 0"), std::string::npos) << err;
        EXPECT_EQ(s_keep.valid, 0);
        // A pass with doors would free this array and build another, so the same pointer is
        // expected when there are none.
        EXPECT_EQ(s_rooms, rooms) << "the first run's rooms";
    }
}

TEST_F(KlgGeometry, TheDoorPassWaitsForItsStageAndAScale) {
    run();
    DoorSetup setup(1, DOORTYPE_VERTICAL);
    // Each case breaks one condition and meets the other. The door itself is valid and placed, so
    // its absence from the log comes from the wait.
    struct Case {
        const char* what;
        s32 stage;
        f32 scale;
    } cases[] = {{"another stage", 10, 1.0f}, {"no background scale", 9, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_CurrentStageToLoad = c.stage;
        room_data_float2 = c.scale;
        const std::string err = tst::stderrOf([] { kelmLevelDoorsReady(); });
        EXPECT_EQ(err.find("door 0"), std::string::npos);
        // The record has to survive the early call, because a later call with the right stage and
        // scale still needs it.
        EXPECT_EQ(s_keep.valid, 1) << "kept until the next stage change";
    }
    g_CurrentStageToLoad = 9;
}

} // namespace
