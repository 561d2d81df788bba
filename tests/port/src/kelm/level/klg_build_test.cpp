// The HD level build at stage load: the stage table, the UV scale, the game's own room lists
// read back as triangles, bounded room blobs, the water list and bind commands, and the whole
// build on the test kit's dump of stage 9.
#include "kelm/level/kelm_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "assets_synth/synth_kelm.h"
#include "bg_builder.h"
#include "bg_world.h"
#include "caff_builder.h"
#include "cart/rzdecomp.h"
#include "cartridge.h"
#include "fixtures.h"
#include "game/main/boss.h"
#include "game/player/player.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"
#include "kelm/kelm_testhooks.h"
#include "kelm/kelmcaff.h"
#include "kelm/level/klg_level.h"
#include "kelm_dump.h"
#include "mesh_builder.h"
#include "stage9_stan.h"
#include "tempdir.h"

namespace {

using namespace klg;

// Exercises the HD level build from its small parts up to a whole stage load. The table,
// shader-literal, list-walk, water and bind tests call the level code's internals directly on
// hand-made input. The KlgStage tests write a synthetic dump, point the environment at it, load a
// stage and then read the captured log, the static build state and the game's room table. Some of
// them switch HD rooms off for that load, so that it only maps the files, and then run the build
// themselves on a container made for the case. State outlives a load, so resetForTest comes before
// each rebuild.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST(KlgRows, TheTwentySixStagesWithTheirExactScales) {
    struct Case {
        s32 stage;
        const char* dir;
        f64 scale; // the decimal given for the row
        f64 uv;
    } cases[] = {
        {9, "bunker", 0.23148129880428314, 256},        {20, "silo", 0.29069089889526367, 512},
        {22, "statuepark", 0.0008010045276023448, 256}, {23, "control", 0.8064566850662231, 256},
        {24, "archives", 0.543477475643158, 256},       {25, "train", 0.19531209766864777, 128},
        {26, "frigate", 0.3676527142524719, 256},       {27, "bunker2", 0.23148170113563538, 256},
        {28, "aztec", 0.5208271741867065, 1024},        {29, "streets", 0.42372989654541016, 256},
        {30, "depot", 0.17605480551719666, 256},        {31, "complex", 0.37878429889678955, 1024},
        {32, "temple", 0.23585230112075806, 1024},      {33, "dam", 1.0, 128},
        {34, "facility", 0.6410248875617981, 256},      {35, "runway", 0.04553664103150368, 256},
        {36, "surface", 0.2260403037071228, 256},       {37, "jungle", 0.06684588640928268, 1024},
        {38, "multitemple", 1.4705790281295776, 1024},  {39, "cavern", 0.13440920412540436, 256},
        {41, "cradle", 0.43104320764541626, 256},       {43, "surface", 0.2260403037071228, 256},
        {45, "library", 0.3787787854671478, 1024},      {46, "library", 0.3787787854671478, 1024},
        {48, "library", 0.3787787854671478, 1024},      {50, "caves", 0.10123459994792938, 1024},
    };
    // Equal counts, together with the distinct stage numbers below each finding a row, mean the
    // table holds no row that goes unchecked.
    ASSERT_EQ(sizeof cases / sizeof cases[0], size_t(kRowCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        const s32 r = rowFor(c.stage);
        ASSERT_GE(r, 0);
        EXPECT_STREQ(s_rows[r].dir, c.dir);
        // The float is widened before the comparison, so the decimal must match to the last bit; a
        // decimal that merely rounds to the same float fails.
        EXPECT_EQ(f64(s_rows[r].scale), c.scale) << "the decimal is the float's exact value";
        EXPECT_EQ(s_rows[r].uvscale, c.uv);
        for (f32 o : s_rows[r].offset) {
            EXPECT_EQ(o, 0.0f);
        }
    }
    // Gaps inside the table's range (21, 40, 42, 44, 47, 49) are tried as well as numbers outside
    // it, so a lookup that takes the nearest row would be caught.
    for (s32 stage : {0, 10, 21, 40, 42, 44, 47, 49, 51, 90, -1}) {
        EXPECT_EQ(rowFor(stage), -1) << stage;
        EXPECT_EQ(kelmLevelRouteWanted(stage), 0) << stage;
    }
}

// Builds big-endian floats: 3C000000 is 1/128 and 3B800000 is 1/256. The explicit length of 4 is
// needed because the words contain zero bytes, which would end a plain C string.
std::string literals(int n128, int n256, int junk = 0) {
    std::string s;
    for (int i = 0; i < n128; i++) {
        s += std::string("\x3C\0\0\0", 4);
    }
    for (int i = 0; i < n256; i++) {
        s += std::string("\x3B\x80\0\0", 4);
    }
    s += std::string(size_t(junk), '\x11');
    return s;
}

TEST(KlgRows, UvScaleFromTheShaderLiterals) {
    struct Case {
        const char* what;
        std::string gpu;
        const char* dir;
        s32 uv;
    } cases[] = {
        {"three 1/128, none 1/256", literals(3, 0), "bunker", 128},
        {"1/128 outnumber 1/256", literals(4, 3), "bunker", 128},
        {"as many of each", literals(3, 3), "bunker", 256},
        {"1/256 outnumber", literals(3, 5), "bunker", 256},
        {"two 1/128 and three 1/256", literals(2, 3), "bunker", 256},
        {"two of each", literals(2, 2), "bunker", 1024},
        {"none, silo", literals(0, 0, 40), "silo", 512},
        {"none, another folder", literals(0, 0, 40), "dam", 1024},
        {"section shorter than a word, silo", std::string("\x3C\0\0", 3), "silo", 512},
        {"empty section", "", "archives", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s32 a = -1, b = -1;
        // Three matching literals are the least that count. 1/128 wins only when it also
        // outnumbers 1/256, so (4, 3) gives 128 and (3, 3) gives 256; (2, 2) reaches neither and
        // falls back to the folder, 512 for silo and 1024 for the others tried here.
        EXPECT_EQ(uvScaleOf(reinterpret_cast<const u8*>(c.gpu.data()), c.gpu.size(), c.dir, &a, &b), c.uv);
    }
    // A literal off the 4-byte grid does not count.
    const std::string off = std::string(1, '\0') + literals(3, 0);
    // The leading byte makes the aligned words 003C0000, which match neither literal, so the first
    // count stays 0 and the folder's fallback is used.
    s32 a = 0, b = 0;
    EXPECT_EQ(uvScaleOf(reinterpret_cast<const u8*>(off.data()), off.size(), "bunker", &a, &b), 1024);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(uvScaleOf(nullptr, 0, "silo", &a, &b), 512);
}

// A console list's bytes.
std::string list(const std::vector<tst::BgCmd>& cmds) {
    return tst::bgListBytes(cmds);
}

// Owns both outputs of walkDl. ft starts zeroed, so its two arrays can be freed even when a walk
// added nothing. The room count passed in must be greater than the highest room number walked, as
// ntris is indexed by room.
struct Walked {
    KlmvFile f{};
    KlgFileTris ft{};
    explicit Walked(s32 rooms) { klmvFileInit(&f, rooms); }
    ~Walked() {
        klmvFileFree(&f);
        std::free(ft.tri);
        std::free(ft.room);
    }
};

TEST(KlgFileRooms, WalkReadsLoadsAndFourTriangleCommands) {
    std::vector<tst::BgVertex> v;
    for (int i = 0; i < 6; i++) {
        // Each vertex differs from the others on all three axes, so a triangle that picked up the
        // wrong slot cannot match by chance.
        v.push_back({int16_t(10 * i), int16_t(-i), int16_t(100 + i), 0, 0, 0, {1, 2, 3, 4}});
    }
    const std::string vtx = tst::bgVertexBytes(v);
    const f32 pos[3] = {1000, 2000, -3000};
    struct Case {
        const char* what;
        std::vector<tst::BgCmd> cmds;
        u32 vlen;                             // bytes of the vertex blob seen
        std::vector<std::array<int, 3>> tris; // vertex numbers of the triangles read
    } cases[] = {
        {"two triangles, two all-zero ones skipped",
         {tst::bgVtx(0, 4), tst::bgTri4({{0, 1, 2}, {0, 2, 3}})},
         u32(vtx.size()),
         {{0, 1, 2}, {0, 2, 3}}},
        {"an all-zero triangle between two",
         {tst::bgVtx(0, 4), tst::bgTri4({{1, 2, 3}, {0, 0, 0}, {3, 2, 1}})},
         u32(vtx.size()),
         {{1, 2, 3}, {3, 2, 1}}},
        {"a slot not loaded",
         {tst::bgVtx(0, 3), tst::bgTri4({{0, 1, 2}, {1, 2, 3}})},
         u32(vtx.size()),
         {{0, 1, 2}}},
        {"a load past the blob stops there",
         {tst::bgVtx(2, 4), tst::bgTri4({{0, 1, 2}, {0, 1, 3}})},
         4 * 16,
         {}},
        {"a load reaching the blob's end",
         {tst::bgVtx(2, 4), tst::bgTri4({{0, 1, 2}, {1, 2, 3}})},
         6 * 16,
         {{2, 3, 4}, {3, 4, 5}}},
        {"one-triangle commands are not read", {tst::bgVtx(0, 4), tst::bgTri(0, 1, 2)}, u32(vtx.size()), {}},
        {"nothing after the end command",
         {tst::bgVtx(0, 4), tst::bgEnd(), tst::bgTri4({{0, 1, 2}})},
         u32(vtx.size()),
         {}},
        {"slots cleared before each list: no load", {tst::bgTri4({{0, 1, 2}})}, u32(vtx.size()), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walked w(3);
        const std::string dl = list(c.cmds);
        // The triangle indices in the list are slots, while the expected ones are vertex numbers.
        // After a load of 4 from vertex 2, slots 0, 1, 2 mean vertices 2, 3, 4. With a blob of
        // only 4 * 16 bytes that load would need vertices 4 and 5, so it is dropped.
        const s32 n = walkDl(reinterpret_cast<const u8*>(dl.data()), u32(dl.size()),
                             reinterpret_cast<const u8*>(vtx.data()), c.vlen, pos, 2, &w.f, &w.ft);
        ASSERT_EQ(n, s32(c.tris.size()));
        ASSERT_EQ(w.ft.n, n);
        // The file-wide count and the room's own count have to agree, since this walk is the first
        // on a new Walked.
        EXPECT_EQ(w.f.ntris[2], n);
        for (s32 t = 0; t < n; t++) {
            EXPECT_EQ(w.ft.room[t], 2);
            for (int k = 0; k < 3; k++) {
                const tst::BgVertex& src = v[size_t(c.tris[size_t(t)][size_t(k)])];
                // The room position is added on each axis: vertex 3 is (30, -3, 103) in the blob
                // and comes out as (1030, 1997, -2897).
                EXPECT_EQ(w.ft.tri[t][k][0], f32(src.x) + 1000);
                EXPECT_EQ(w.ft.tri[t][k][1], f32(src.y) + 2000);
                EXPECT_EQ(w.ft.tri[t][k][2], f32(src.z) - 3000);
            }
        }
    }
    // A list shorter than one command, and the file-triangle arrays growing past their start.
    Walked w(2);
    EXPECT_EQ(walkDl(reinterpret_cast<const u8*>("\x04"), 1, reinterpret_cast<const u8*>(vtx.data()),
                     u32(vtx.size()), pos, 1, &w.f, &w.ft),
              0);
    std::vector<tst::BgCmd> many = {tst::bgVtx(0, 4)};
    // 9000 commands of two triangles give 18000. The capacity checked afterwards, 32768, is the
    // first power of two that holds them, as 16384 is too small.
    for (int i = 0; i < 9000; i++) {
        many.push_back(tst::bgTri4({{0, 1, 2}, {0, 2, 3}}));
    }
    const std::string big = list(many);
    EXPECT_EQ(walkDl(reinterpret_cast<const u8*>(big.data()), u32(big.size()),
                     reinterpret_cast<const u8*>(vtx.data()), u32(vtx.size()), pos, 1, &w.f, &w.ft),
              18000);
    // The refused one-byte list used the same arrays, so an exact 18000 also shows that it added
    // nothing.
    EXPECT_EQ(w.ft.n, 18000);
    EXPECT_EQ(w.ft.cap, 32768);
}

// The kit's dump, HD rooms wanted, and stage 9's files mapped.
class KlgStage : public ::testing::Test {
  protected:
    tst::TempDir top;
    std::unique_ptr<tst::BgFiles> files;
    const char* why = nullptr;

    // The environment has to be in place before kelmInit runs, and the dump written before its
    // path is handed over. The three variables are set again for each test, so a test that turns
    // QF_KLROOMS off does not affect the next one's start.
    void SetUp() override {
        setenv("QF_BIGDRAM", "1", 1);
        setenv("QF_KLROOMS", "1", 1);
        ASSERT_TRUE(tst::KelmDumpBuilder().write(top.path()));
        setenv("QF_KELMDUMP", (top.path() + "/files").c_str(), 1);
        kelmTestReset();
        kelmTestSetKeys(1, 0, 0, "");
        tst::stderrOf([] { kelmInit(); });
        portKelmRoomsResetForTest();
        resetForTest();
    }
    void TearDown() override {
        resetForTest();
        portKelmRoomsResetForTest();
        kelmTestReset();
    }
    // Loads stage 9's background (or `bg`) as stage `stage`; the log of the load.
    std::string load(s32 stage = 9, const std::string& bg = tst::synthStage9Background().build()) {
        // Drops the old mapping first. Assigning alone would construct the new BgFiles while the
        // old one was still there.
        files.reset();
        files = std::make_unique<tst::BgFiles>(bg, synth::synthStage9StanFile());
        tst::resetStageHeap(0x40000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        g_CurrentStageToLoad = stage;
        s32 ok = 0;
        // The game must accept the background in each case, also where the HD build declines; the
        // build's own result is left in s_built for the caller to check.
        const std::string err = tst::stderrOf([&] { ok = bgLoadFileChecked(stage, &why); });
        EXPECT_EQ(ok, 1) << (why ? why : "");
        return err;
    }
};

TEST_F(KlgStage, TheKitLevelIsBuiltAndServesEveryRoom) {
    const std::string err = load();
    ASSERT_EQ(s_built, 1) << err;
    EXPECT_EQ(s_stage, 9);
    EXPECT_NE(err.find("kelmlevel: stage 9 built in "), std::string::npos) << err;
    EXPECT_NE(err.find("kelmlevel: bunker: uv scale 1/256 (shader literals 1/128 x0, 1/256 x3; table 1/256)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("kelmlevel: bunker: 1 cut-out/translucent pictures pass bullets (D919)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("kelmlevel: bunker: 1 water pictures take Quillfern's moving water (D922)\n"),
              std::string::npos)
        << err;
    // 2 + 14 quads, two triangles each; 38 file triangles in three rooms: 26 in rooms 1 and 2,
    // room 3's six quads (walkDl reads them all).
    EXPECT_NE(err.find("kelmlevel: bunker: 30 tris, 5 pictures (0 keyed), 38 file tris in 3 rooms"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("3 rooms served"), std::string::npos) << err;
    // Room numbers start at 1 and index the records directly, so three rooms need four entries,
    // with entry 0 not served.
    ASSERT_EQ(s_nrooms, 4);
    for (s32 r : {1, 2, 3}) {
        SCOPED_TRACE(r);
        const KlgRoom& rec = s_rooms[r];
        EXPECT_EQ(rec.served, 1);
        EXPECT_EQ(rec.hidden, 0);
        EXPECT_GT(rec.nvtx, 0u);
        EXPECT_GT(rec.npri, 0u);
        // The room table now holds the HD sizes.
        EXPECT_EQ(g_BgRoomInfo[r].csize_point_index_binary, s32(16 * rec.nvtx));
        EXPECT_EQ(g_BgRoomInfo[r].csize_primary_DL_binary, s32(16 * rec.npri));
        EXPECT_EQ(g_BgRoomInfo[r].csize_secondary_DL_binary, s32(16 * rec.nsec));
        // A vertex and a list command take 16 bytes each, plus 32 for the room. A room with 28
        // vertices, 10 primary commands and no secondary ones would need 448 + 160 + 0 + 32 = 640
        // bytes.
        EXPECT_EQ(kelmLevelRoomNeed(r), s32(16 * rec.nvtx + 16 * rec.npri + 16 * rec.nsec + 32));
    }
    EXPECT_EQ(s_rooms[1].nsec, 0u) << "the grate is a cut-out: drawn with the opaque list";
    EXPECT_EQ(portKelmRoomsActive(), 1);
    EXPECT_EQ(portKelmRoomsCount(), 4);
    EXPECT_GT(portKelmRoomsMeshDiag(), 0.0f);
    EXPECT_EQ(s_keep.valid, 1) << "kept for the door pass";
    // The shell holds every room's primary-list triangles.
    ASSERT_EQ(s_shellRooms, 4);
    // Rooms 1 and 2 are checked by their sum, so the test does not fix which of the two a triangle
    // at their border is dealt to.
    EXPECT_EQ(s_shellCount[1] + s_shellCount[2], 26);
    EXPECT_EQ(s_shellCount[3], 12);
}

TEST_F(KlgStage, TheBuildsDiagnosticLines) {
    // These have to be set before load, because the lines are printed while the level is being
    // built.
    setenv("QF_KLROOMLOG", "1", 1);
    setenv("QF_KLPICSTATS", "1", 1);
    setenv("QF_KLDRAWBOX", "-200,-1,100,200,1,110", 1); // around the line where the rooms meet
    const std::string err = load();
    ASSERT_EQ(s_built, 1) << err;
    EXPECT_NE(err.find("kelmlevel: 2 water triangles of 30 (0 with no picture, 0 past the picture count 5)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("kelmlevel: PICSTAT 2: 2 tris (0 blended), area "), std::string::npos) << err;
    EXPECT_NE(err.find("kelmlevel: PICSTAT 3: 2 tris (0 blended)"), std::string::npos) << err;
    EXPECT_NE(err.find(" horizontal 0 at y 0 +- 0"), std::string::npos) << "the grate stands upright";
    EXPECT_NE(err.find(" pic 3 draw "), std::string::npos) << "the water touches the box";
    EXPECT_NE(err.find("kelmlevel: bunker: picture 3 is a water picture (D1012)"), std::string::npos) << err;
    EXPECT_NE(err.find("kelmlevel: picture 2: 2 tris dealt, 0 soft, 0 fading by vertex alpha, 0 "
                       "culled/backed/fights, hasalpha 1, clampV "),
              std::string::npos)
        << err;
}

TEST_F(KlgStage, TheSameStageTwiceBuildsOnceAndWritesTheSizesAgain) {
    std::string err = load();
    ASSERT_EQ(s_built, 1);
    // Keeps the address of the records, not a copy, so the comparison below can tell reuse from a
    // rebuild with equal contents.
    const KlgRoom* rooms = s_rooms;
    const s32 vsize = g_BgRoomInfo[1].csize_point_index_binary;
    err += load();
    EXPECT_EQ(countOf(err, "built in"), 1) << err;
    // The build runs once but this line appears twice. Each load reads a new room table with the
    // file's own sizes, so the HD sizes have to be put in again even when nothing is built.
    EXPECT_EQ(countOf(err, "kelmlevel: stage 9: every room "), 2) << err;
    EXPECT_EQ(s_rooms, rooms) << "the records are reused";
    EXPECT_EQ(g_BgRoomInfo[1].csize_point_index_binary, vsize) << "written again into the fresh table";
    EXPECT_EQ(s_built, 1);
}

TEST_F(KlgStage, NotWantedOrNotInTheTableDeclinesEverything) {
    const auto declines = [] {
        EXPECT_EQ(s_built, -1);
        // Starts at 7 so that a length left unwritten is not taken for the 0 that goes with a null
        // result.
        s32 len = 7;
        EXPECT_EQ(kelmLevelRoomData(1, 0, &len), nullptr);
        EXPECT_EQ(len, 0);
        EXPECT_EQ(kelmLevelRoomNeed(1), 0);
        EXPECT_EQ(portKelmRoomVtxScale(1), 1.0f);
        EXPECT_EQ(s_rooms, nullptr);
    };
    {
        SCOPED_TRACE("HD rooms not wanted");
        // Overrides the value from SetUp before load, which is where the level code decides
        // whether to build.
        setenv("QF_KLROOMS", "0", 1);
        const std::string err = load();
        EXPECT_EQ(s_stage, 9);
        EXPECT_EQ(err.find("built in"), std::string::npos);
        declines();
    }
    {
        SCOPED_TRACE("a stage without a row, after a built one");
        setenv("QF_KLROOMS", "1", 1);
        resetForTest();
        load();
        ASSERT_EQ(s_built, 1);
        // Calls the level code directly under the new stage number, without loading another
        // background. The name passed is still stage 9's, so the refusal must come from the
        // number.
        g_CurrentStageToLoad = 10;
        const std::string err = tst::stderrOf([] { kelmLevelLoad(tst::kStage9BgName); });
        EXPECT_EQ(s_stage, 10);
        EXPECT_EQ(err.find("built in"), std::string::npos);
        declines();
        EXPECT_EQ(s_keep.valid, 0) << "the old stage's keep record is freed first";
    }
}

TEST_F(KlgStage, AMissingContainerKeepsTheFilesRooms) {
    const std::string path = top.path() + "/files/new/background/bunker/default.bin";
    ASSERT_EQ(std::remove(path.c_str()), 0);
    const std::string err = load();
    EXPECT_EQ(s_built, -1);
    EXPECT_NE(err.find("kelmlevel: bunker: no KELM level at " + path), std::string::npos) << err;
    EXPECT_NE(err.find("kelmlevel: stage 9 built in "), std::string::npos) << "the attempt is timed";
    EXPECT_EQ(s_rooms, nullptr);
}

TEST_F(KlgStage, RoomBlobsAreBoundedBeforeTheyAreWritten) {
    // With HD rooms off, the room table keeps the file's compressed sizes, which readBlob needs; a
    // build would have replaced them with HD sizes.
    setenv("QF_KLROOMS", "0", 1);
    load();
    const bg_room_data& row = g_BgRoomTable[1];
    const s32 csize = g_BgRoomInfo[1].csize_point_index_binary;
    ASSERT_GT(csize, 0);
    std::vector<u8> cbuf(4096), out(4096 + 64, 0xAB);
    const u32 len = readBlob(tst::kStage9BgName, row.pPointTableBin, csize, cbuf.data(), out.data(), 4096);
    // 7 * 4 = 28 vertices of 16 bytes make 448 bytes, well inside the 4096 offered.
    EXPECT_EQ(len, 7u * 4 * 16) << "room 1: seven quads of four vertices";
    // The same blob into a buffer one byte short of it: refused, and nothing past the buffer.
    std::vector<u8> small(len - 1 + 64, 0xAB);
    EXPECT_EQ(readBlob(tst::kStage9BgName, row.pPointTableBin, csize, cbuf.data(), small.data(), len - 1),
              0u);
    for (size_t i = len - 1; i < small.size(); i++) {
        ASSERT_EQ(small[i], 0xAB) << i;
    }
    // A compressed size past the file, or none.
    EXPECT_EQ(readBlob(tst::kStage9BgName, row.pPointTableBin, s32(g_BgFileSize) + 64, cbuf.data(),
                       out.data(), 4096),
              0u);
    EXPECT_EQ(readBlob(tst::kStage9BgName, row.pPointTableBin, 0, cbuf.data(), out.data(), 4096), 0u);
    // A compressed size larger than the buffer itself.
    EXPECT_EQ(
        readBlob(tst::kStage9BgName, row.pPointTableBin, csize, cbuf.data(), out.data(), u32(csize) - 1), 0u);
}

// A mesh coordinate that the row's scale turns into exactly `want` background units, when one
// near want / scale does.
bool meshFor(f32 want, f32 scale, f32* out) {
    // Divides in double and rounds to the nearest float. Multiplying back by scale rounds again
    // and may miss want by a little, so nearby floats are tried: 64 steps down, then 128
    // candidates upwards, the last one 63 steps above the start. When none gives want exactly, the
    // result is false and out is left as it was.
    f32 m = f32(f64(want) / scale);
    for (int i = 0; i < 64; i++) {
        m = std::nextafter(m, -1e30f);
    }
    for (int i = 0; i < 128; i++, m = std::nextafter(m, 1e30f)) {
        if (m * scale == want) {
            *out = m;
            return true;
        }
    }
    return false;
}

// A level container of `n` copies of one flat triangle whose legs are the first pair of
// `pairs` (background units at `scale`) the scale reaches exactly: area b x h / 2. One picture.
std::string flatLevel(int n, const std::vector<std::pair<f32, f32>>& pairs, f32 scale) {
    f32 b = 0, d = 0;
    bool found = false;
    for (const auto& [pb, ph] : pairs) {
        // Both legs have to be exact, because the area is tested right at a limit where one
        // rounding error would change the answer. If either leg cannot be reached, the next pair
        // is tried.
        if (meshFor(pb, scale, &b) && meshFor(ph, scale, &d)) {
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found) << "no pair of legs the scale reaches exactly";
    tst::MeshStreamBuilder m;
    std::string v = tst::vertex(24, 0, 0, 0) + tst::vertex(24, b, 0, 0) + tst::vertex(24, 0, 0, d);
    const uint32_t vb = m.vertexBuffer(24, v);
    std::vector<uint32_t> idx;
    for (int i = 0; i < n; i++) {
        // The copies share the same three vertices, so the mean area equals that of one triangle
        // whatever n is; n changes the count alone.
        idx.insert(idx.end(), {0, 1, 2});
    }
    const uint32_t key = m.indexBuffer(idx);
    m.passStart(false);
    m.bindTextures({{0, 0, 0}});
    m.bindVertices(vb);
    m.draw(4, uint32_t(idx.size()), key);
    m.end();
    tst::CaffBuilder c;
    const int data = c.section(".data");
    const int gpu = c.section(".gpu");
    c.name("scene/stream");
    m.addTo(c, data, gpu, c.section(".stream"));
    const uint32_t nm = c.name("tex/lake");
    const int zero[16] = {};
    std::string blocks;
    for (int k = 0; k < 16; k++) {
        blocks += tst::dxtColorBlock(0x001F, 0, zero);
    }
    c.file(nm, data, tst::textureRecord(18, 16, 16, 0, 1));
    c.file(nm, gpu, tst::tile(blocks, 4, 4, 8));
    return c.build();
}

// Legs whose half product is 1,000,000, and 999,999.
const std::vector<std::pair<f32, f32>> kMillion = {{1000, 2000},      {1250, 1600}, {800, 2500},
                                                   {1600, 1250},      {2000, 1000}, {500, 4000},
                                                   {1024, 1953.125f}, {640, 3125}};
// Each product is 1,999,998, so each half is 999,999, one unit under the lake's limit. Several
// pairs are listed because a given scale may not reach some lengths exactly.
const std::vector<std::pair<f32, f32>> kJustUnder = {{1998, 1001}, {1386, 1443}, {1554, 1287}, {1001, 1998},
                                                     {1443, 1386}, {1287, 1554}, {2002, 999},  {999, 2002}};

TEST_F(KlgStage, TheCavernLakeByItsShape) {
    setenv("QF_KLROOMS", "0", 1);
    // This load only maps stage 9's files; the cavern is built afterwards by calling build with
    // row 39. The build therefore uses stage 9's background name with the cavern's folder and
    // scale.
    load();
    const s32 row = rowFor(39);
    const f32 scale = s_rows[row].scale;
    const std::string dir = top.path() + "/files/new/background/cavern";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* what;
        int n;
        const std::vector<std::pair<f32, f32>>& legs;
        bool lake;
    } cases[] = {
        {"mean area 1,000,000", 4, kMillion, true},
        {"mean area 999,999", 4, kJustUnder, false},
        {"three triangles only", 3, kMillion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetForTest();
        ASSERT_TRUE(tst::writeFile(dir + "/default.bin", flatLevel(c.n, c.legs, scale)));
        // The three cases close in on the rule from both sides: four triangles averaging 1,000,000
        // pass, while one unit less area or one triangle fewer does not.
        const std::string err = tst::stderrOf([&] { build(row, tst::kStage9BgName); });
        const std::string line =
            "kelmlevel: cavern: picture 0 is the lake (all level, triangles averaging 1000000): "
            "water by shape (D1013)";
        EXPECT_EQ(err.find(line) != std::string::npos, c.lake) << err;
        // Searches for the short phrase as well, so a lake reported with another average does not
        // slip past the full line.
        EXPECT_EQ(err.find("is the lake") != std::string::npos, c.lake) << err;
    }
    // Another stage's row never looks for a lake.
    resetForTest();
    const std::string bunker = top.path() + "/files/new/background/bunker/default.bin";
    // The legs are worked out again with the bunker's own scale, so this triangle also measures
    // exactly 1,000,000 there. What differs from the passing case is the row.
    ASSERT_TRUE(tst::writeFile(bunker, flatLevel(4, kMillion, s_rows[rowFor(9)].scale)));
    const std::string err = tst::stderrOf([] { build(rowFor(9), tst::kStage9BgName); });
    EXPECT_EQ(err.find("is the lake"), std::string::npos) << err;
}

// A quad of 32-byte vertices drawn with alpha testing and two pictures bound: picture 0 (an
// opaque blue, the larger: the draw's own) and picture 1 in slot 1 as its mask. Mask texture
// coordinates at +20 (half the draw's own), mask alpha at +24; UV scale 1/256.
std::string maskedLevel(bool maskCutOut) {
    tst::MeshStreamBuilder m;
    std::string v;
    const f32 corners[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (int i = 0; i < 4; i++) {
        std::string x = tst::vertex(32, corners[i][0] * 4, 0, corners[i][1] * 4);
        // The stored value is divided by 256 when read, so corner 1 has 256 / 256 = 1 here and 128
        // / 256 = 0.5 in the mask's set. The two sets differ at corner 1, which is the one the
        // test looks at.
        tst::putBe16(x, 16, uint16_t(i * 256)); // uv 0..3 (scale 1/256)
        tst::putBe16(x, 20, uint16_t(i * 128)); // mask uv 0..1.5
        x[24] = char(0x40 + i);                 // mask alpha
        for (int k = 28; k < 32; k++) {
            x[size_t(k)] = char(0xFF);
        }
        v += x;
    }
    const uint32_t vb = m.vertexBuffer(32, v);
    const uint32_t key = m.indexBuffer({0, 1, 2, 0, 2, 3});
    m.passStart(false);
    m.renderState(96, 1);
    m.bindTextures({{0, 0, 0}, {1, 1, 0}});
    m.bindVertices(vb);
    m.draw(4, 6, key);
    // Three 1/256 literals are the fewest that make uvScaleOf answer 256; with two it would answer
    // 1024 for this folder.
    m.gpu(literals(0, 3));
    m.end();
    tst::CaffBuilder c;
    const int data = c.section(".data");
    const int gpu = c.section(".gpu");
    c.name("scene/stream");
    m.addTo(c, data, gpu, c.section(".stream"));
    const int zero[16] = {};
    std::string blocks;
    for (int k = 0; k < 64; k++) {
        blocks += tst::dxtColorBlock(0x001F, 0, zero);
    }
    const uint32_t own = c.name("tex/own");
    c.file(own, data, tst::textureRecord(18, 32, 32, 0, 1));
    c.file(own, gpu, tst::tile(blocks, 8, 8, 8));
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; i++) {
        rgba[size_t(4 * i)] = 255;
        rgba[size_t(4 * i + 1)] = 200;
        // Checks of 4 x 4 texels alternate between clear and opaque. Texel 4 (row 0, column 4) has
        // cells 0 + 1, odd, so alpha 0; texel 68 (row 4, column 4) has 1 + 1, even, so 255.
        // Without the cut-out the whole mask is opaque.
        rgba[size_t(4 * i + 3)] = maskCutOut && ((i / 16 / 4 + i % 16 / 4) % 2) ? 0 : 255;
    }
    const uint32_t mk = c.name("tex/mask");
    c.file(mk, data, tst::textureRecord(6, 16, 16, 0, 1));
    c.file(mk, gpu, tst::tile(tst::encode8888(rgba), 16, 16, 4));
    return c.build();
}

TEST_F(KlgStage, AnOpaquePictureWithACutOutMaskIsDrawnWithTheMask) {
    setenv("QF_KLROOMS", "0", 1);
    load();
    const std::string path = top.path() + "/files/new/background/bunker/default.bin";
    for (bool cutOut : {true, false}) {
        SCOPED_TRACE(cutOut ? "cut-out mask" : "opaque mask");
        resetForTest();
        ASSERT_TRUE(tst::writeFile(path, maskedLevel(cutOut)));
        const std::string err = tst::stderrOf([] { build(rowFor(9), tst::kStage9BgName); });
        ASSERT_EQ(s_keep.valid, 1) << err;
        // The quad is two triangles in both cases, so the mask takes the place of the picture and
        // does not add a second layer.
        ASSERT_EQ(s_keep.num, 2) << err;
        EXPECT_EQ(err.find("kelmlevel: bunker: 2 triangles drawn with their draw's mask picture (D925)") !=
                      std::string::npos,
                  cutOut)
            << err;
        const KlmTri& t = s_keep.tris[0];
        if (cutOut) {
            // Picture, coordinates and alpha must change together: corner 1 goes from picture 0
            // with u = 1.0 and alpha 0xFF to picture 1 with u = 0.5 and alpha 0x40 + 1.
            EXPECT_EQ(t.tex, 1);
            EXPECT_FLOAT_EQ(t.uv[1][0], 0.5f) << "the mask's coordinates";
            EXPECT_EQ(t.argb[1] >> 24, 0x41u) << "the mask's alpha";
            EXPECT_EQ(t.argb[1] & 0xFFFFFF, 0xFFFFFFu);
        } else {
            EXPECT_EQ(t.tex, 0);
            EXPECT_FLOAT_EQ(t.uv[1][0], 1.0f);
            EXPECT_EQ(t.argb[1] >> 24, 0xFFu);
        }
    }
}

TEST(KlgOnlyRooms, TheFilterIsReadOnceFromItsList) {
    // The variable is read once per process: each case runs in a child.
    struct Case {
        const char* value;
        std::vector<s32> drawn, skipped;
    } cases[] = {
        {"5,300", {5}, {0, 1, 4, 6, 255, 256, 300, -1}},
        {"300", {0, 1, 5, 255, 256, 300}, {}},
        {"", {0, 5, 300}, {}},
        {" 7,x,255", {7, 255}, {0, 6, 8, 256}},
    };
    // An entry that is no number, or is above 255, is ignored. "300" therefore leaves no filter
    // and 300 itself is drawn, while " 7,x,255" keeps 7 and 255, and x does not turn into room 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(
            {
                setenv("QF_KLONLYROOMS", c.value, 1);
                int bad = 0;
                for (s32 r : c.drawn) {
                    // Counts wrong answers. The child exits with that count, so exit code 0 means
                    // that each room was answered as listed.
                    bad += kelmLevelRoomSkip(r) != 0;
                }
                for (s32 r : c.skipped) {
                    bad += kelmLevelRoomSkip(r) != 1;
                }
                setenv("QF_KLONLYROOMS", "1", 1); // read once: a later value changes nothing
                bad += kelmLevelRoomSkip(5) != (c.skipped.empty() ? 0 : c.drawn.front() == 5 ? 0 : 1);
                std::exit(bad);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(KlgWater, TheNineCommandsFromTheScrollAndPhase) {
    Gfx_le g[9];
    waterBuild(g, 10.7f, 3.2f, 0.0f);
    // Tile 0 at (10, 3)..(134, 127); tile 1 at (100, 153)..(224, 277); LOD fraction 128.
    EXPECT_EQ(g[0].w0, 0xF200A003u);
    // The corners are whole numbers after 10.7 and 3.2 lose their fractions, and each tile spans
    // 124: 10 + 124 = 134 (0x086) and 3 + 124 = 127 (0x07F).
    EXPECT_EQ(g[0].w1, 0x0008607Fu);
    EXPECT_EQ(g[1].w0, 0xF2064099u);
    // The leading 01 selects tile 1. Its corner is tile 0's moved by 90 and 150, giving (100,
    // 153), and the far corner is (224, 277), or 0x0E0 and 0x115.
    EXPECT_EQ(g[1].w1, 0x010E0115u);
    EXPECT_EQ(g[2].w0, 0xFA000080u);
    EXPECT_EQ(g[2].w1, 0xFFFFFFFFu);
    const Gfx_le rest[6] = {{0xBA001102u, 0}, {0xBA000C02u, 0x2000},   {0xFC272C04u, 0x1F1093FFu},
                            {0xBA001001u, 0}, {0xBA001402u, 0x100000}, {0xB8000000u, 0}};
    // These six follow the three checked above and are compared with fixed words; the last,
    // B8000000, ends the display list.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(g[3 + i].w0, rest[i].w0) << i;
        EXPECT_EQ(g[3 + i].w1, rest[i].w1) << i;
    }
    // s + 90 and t + 150 wrap at 256; corners keep 12 bits; sin(1) x 127 + 128 = 234.87.
    waterBuild(g, 200.0f, 4100.0f, 1.0f);
    EXPECT_EQ(g[0].w0, 0xF20C8004u) << "t = 4100 masked to 4";
    EXPECT_EQ(g[1].w0, 0xF202209Au) << "(200 + 90) mod 256 = 34, (4100 + 150) mod 256 = 154";
    EXPECT_EQ(g[2].w0 & 0xFF, 234u);
    // The other side of the sine: sin(-1) * 127 + 128 = 21.13, cut to 21, so the fraction stays
    // within a byte for negative phases too.
    waterBuild(g, 0.0f, 0.0f, -1.0f);
    EXPECT_EQ(g[2].w0 & 0xFF, 21u);
}

TEST(KlgBind, TheTextureCommandsOfAPictureAndTheWaterTiles) {
    resetForTest();
    // The proxies are never read as pictures here; only their addresses are compared, in the
    // second word of the image command. Picture 2 has none and picture 1 is marked as water, so
    // one record serves the cases below.
    u8 proxy[2][16];
    void* stand[3] = {proxy[0], proxy[1], nullptr};
    u8 water[3] = {0, 1, 0};
    KlgKeep k{};
    k.ntex = 3;
    k.stand = stand;
    k.waterPic = water;
    const u64 a0 = u64(reinterpret_cast<uintptr_t>(proxy[0]));
    struct Case {
        const char* what;
        s32 tex, clampV, alpha;
        s32 result;
        std::vector<std::pair<u64, u64>> cmds;
    } cases[] = {
        {"opaque, wrapping",
         0,
         0,
         0,
         0,
         {{0xBB003001, 0xFFFFFFFF},
          {0xFD100000, a0},
          {0xF5100000, 0x07014050},
          {0xE6000000, 0},
          {0xF3000000, 0x073FF100},
          {0xE7000000, 0},
          {0xF5101000, 0x00014050},
          {0xF2000000, 0x0007C07C}}},
        {"cut-out mode, T clamped",
         0,
         1,
         1,
         0,
         {{0xBB002801, 0xFFFFFFFF},
          {0xFD100000, a0},
          {0xF5100000, 0x07094050},
          {0xE6000000, 0},
          {0xF3000000, 0x073FF100},
          {0xE7000000, 0},
          {0xF5101000, 0x00094050},
          {0xF2000000, 0x0007C07C}}},
        {"no proxy", 2, 0, 0, 0, {}},
        {"no picture", -1, 0, 0, 0, {}},
        {"past the pictures", 3, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KlmLeaf leaf;
        klmLeafInit(&leaf);
        // For a picture number of -1, one past the last, or one without a proxy, the leaf must
        // stay empty, since cmds is empty and its size is checked next. T clamping shows up as the
        // bit 0x00080000 in both tile words, 0x07014050 becoming 0x07094050, and cut-out mode
        // changes the first command.
        EXPECT_EQ(bindStandin(&k, &leaf, c.tex, c.clampV, c.alpha), c.result);
        ASSERT_EQ(leaf.ncmd, s32(c.cmds.size()));
        for (s32 i = 0; i < leaf.ncmd; i++) {
            EXPECT_EQ(leaf.cmd[i].w0, c.cmds[size_t(i)].first) << i;
            EXPECT_EQ(leaf.cmd[i].w1, c.cmds[size_t(i)].second) << i;
        }
        klmLeafFree(&leaf);
    }
    // A water picture: without the water list only the eight commands, with it three more.
    KlmLeaf leaf;
    klmLeafInit(&leaf);
    // s_waterGdl is shared by the whole process, so its value is kept and put back at the end;
    // otherwise later code would hold a pointer into this test's stack.
    Gfx_le* kept = s_waterGdl;
    s_waterGdl = nullptr;
    EXPECT_EQ(bindStandin(&k, &leaf, 1, 0, 0), 0);
    EXPECT_EQ(leaf.ncmd, 8);
    Gfx_le list[9];
    s_waterGdl = list;
    EXPECT_EQ(bindStandin(&k, &leaf, 1, 1, 0), 1);
    // The leaf still holds the first call's eight commands, so the second call's usual eight are 8
    // to 15 and the three for water are 16 to 18.
    ASSERT_EQ(leaf.ncmd, 8 + 11);
    EXPECT_EQ(leaf.cmd[16].w0, 0xF5101000u);
    // This is tile 1 with T clamped, as clampV is 1 in this call; unclamped it would be 0x01014050
    // by the pattern of the cases above.
    EXPECT_EQ(leaf.cmd[16].w1, 0x01094050u);
    EXPECT_EQ(leaf.cmd[17].w1, 0x0107C07Cu);
    EXPECT_EQ(leaf.cmd[18].w0, 0x06000000u);
    // The last of the three calls the shared water list by its address, so the list must outlive
    // the leaves that refer to it.
    EXPECT_EQ(leaf.cmd[18].w1, u64(reinterpret_cast<uintptr_t>(list)));
    s_waterGdl = kept;
    klmLeafFree(&leaf);
}

} // namespace

namespace {

// The stage-9 container cut to every length short of its own: never a read past the cut, never
// a level, and for every cut that still opens a line that says why. The header, names and
// records come first (somewhat under 768 bytes); past them the open succeeds and the sections
// run past the end.
TEST_F(KlgStage, EveryCutOfTheContainerBuildsNothingAndSaysWhy) {
    setenv("QF_KLROOMS", "0", 1);
    load();
    const std::string whole = tst::KelmDumpBuilder::container(synth::kKelmBunker);
    // The expected log lines name 21690 as the end of the sections, so a change to the kit's
    // container has to be carried into those texts as well.
    ASSERT_EQ(whole.size(), 21690u);
    std::vector<size_t> opened;
    const std::string err = tst::stderrOf([&] {
        for (size_t n = 0; n < whole.size(); n++) {
            KlCaff c{};
            // A length too short to open is passed over without a free, and is missing from
            // opened. The later checks rely on that list holding just the lengths that reached
            // buildContainer.
            if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(whole.data()), n)) {
                continue;
            }
            opened.push_back(n);
            const s32 ok = buildContainer(rowFor(9), tst::kStage9BgName, &c);
            klcaffFree(&c);
            if (ok != 0 || s_keep.valid != 0 || s_rooms != nullptr) {
                ADD_FAILURE() << "a level from " << n << " bytes";
                // Leaves the lambda at the first level built from a cut file, so one fault is not
                // reported thousands of times.
                return;
            }
        }
    });
    ASSERT_FALSE(opened.empty());
    EXPECT_LE(opened.front(), 768u);
    // This holds only if no length between the first success and the end failed. If 700 were the
    // first to open, the list would need 21690 - 700 = 20990 entries.
    EXPECT_EQ(opened.size(), whole.size() - opened.front()) << "every length from the first on opens";
    // One line per cut, in order, and nothing read after it (no UV-scale line, no mesh).
    size_t at = 0;
    for (size_t n : opened) {
        const std::string line = "kelmlevel: bunker: the container is cut short (" + std::to_string(n) +
                                 " bytes, its sections end at 21690); the file's rooms are kept\n";
        const size_t found = err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        // Moving on past each match makes the search demand the lines in the order of the cuts.
        // The count below then rules out extra lines in between.
        at = found + line.size();
    }
    EXPECT_EQ(countOf(err, "kelmlevel: "), int(opened.size())) << err.substr(0, 2000);
    // The whole container builds.
    KlCaff c{};
    // The same bytes at full length must build, which shows that the refusals above come from the
    // missing end and not from the container or the way it is called.
    ASSERT_EQ(klcaffOpenMem(&c, reinterpret_cast<const u8*>(whole.data()), whole.size()), 1);
    const std::string built =
        tst::stderrOf([&] { EXPECT_EQ(buildContainer(rowFor(9), tst::kStage9BgName, &c), 1); });
    klcaffFree(&c);
    EXPECT_EQ(built.find("cut short"), std::string::npos) << built;
}

// At stage load a cut file leaves the stage to the game's own rooms, and the log says why.
TEST_F(KlgStage, ACutFileAtStageLoadPlaysTheGamesOwnRooms) {
    setenv("QF_KLROOMS", "0", 1);
    load();
    s32 own[4][3];
    // Room 0 is left out here and in the comparison below, so its row of own is never set or read.
    for (s32 r = 1; r < 4; r++) {
        own[r][0] = g_BgRoomInfo[r].csize_point_index_binary;
        own[r][1] = g_BgRoomInfo[r].csize_primary_DL_binary;
        own[r][2] = g_BgRoomInfo[r].csize_secondary_DL_binary;
    }
    setenv("QF_KLROOMS", "1", 1);
    const std::string whole = tst::KelmDumpBuilder::container(synth::kKelmBunker);
    const std::string path = top.path() + "/files/new/background/bunker/default.bin";
    struct Case {
        size_t len;
        std::string why;
    } cases[] = {
        {0, "kelmlevel: bunker: no KELM level at " + path},
        {500, "kelmlevel: bunker: no KELM level at " + path},
        {768, "kelmlevel: bunker: the container is cut short (768 bytes, its sections end at 21690)"},
        {12000, "kelmlevel: bunker: the container is cut short (12000 bytes, its sections end at 21690)"},
        {21632, "kelmlevel: bunker: the container is cut short (21632 bytes, its sections end at 21690)"},
        {21689, "kelmlevel: bunker: the container is cut short (21689 bytes, its sections end at 21690)"},
    };
    // Lengths 0 and 500 are too short to open and are logged like an absent level. From 768 on the
    // container opens and the log gives both lengths, down to a file just one byte short.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        ASSERT_TRUE(tst::writeFile(path, whole.substr(0, c.len)));
        // The previous case already left a result for stage 9, and without this the new file might
        // not be looked at, since loading the same stage again can reuse what is there.
        resetForTest();
        const std::string err = load();
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(s_built, -1);
        EXPECT_EQ(s_rooms, nullptr);
        EXPECT_EQ(portKelmRoomsActive(), 0);
        for (s32 r = 1; r < 4; r++) {
            s32 len = 7;
            EXPECT_EQ(kelmLevelRoomData(r, 0, &len), nullptr) << r;
            EXPECT_EQ(kelmLevelRoomNeed(r), 0) << r;
            // The sizes must be those read with HD rooms off. HD sizes left in the table beside
            // the file's own room data would give the game wrong lengths to load.
            EXPECT_EQ(g_BgRoomInfo[r].csize_point_index_binary, own[r][0]) << r;
            EXPECT_EQ(g_BgRoomInfo[r].csize_primary_DL_binary, own[r][1]) << r;
            EXPECT_EQ(g_BgRoomInfo[r].csize_secondary_DL_binary, own[r][2]) << r;
        }
    }
}

} // namespace
