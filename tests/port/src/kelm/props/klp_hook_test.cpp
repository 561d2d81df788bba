// The prop hooks: one record per model built on its first draw, the answers per node, the extra
// lists, rebinding on the next stage, the record cap, live monitor screens and screen corners.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "chr_model.h"
#include "game/main/dyn.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/lv.h"
#include "kelm/kelm_models.h"
#include "kelm/props/kelmprops.h"
#include "prop_kit.h"
#include "tempdir.h"

// Asks the prop hooks, node by node, which display list to draw in place of the console one. The
// fixture writes one small HD container for the alarm into a temporary dump and points the item
// table at headers that live in the tests, so a call goes from header to file name to row to
// build. A null answer means the node keeps its own list. Records last across calls, so
// environment, table and stage are set before the first hook call and the records are reset around
// each test.
extern s32 g_PitemZCount;

namespace {

using klct::ChrModel;
using klct::mtxCmd;
using tst::PropMeshSpec;
using tst::propSoup;
using tst::propVtx;

const Gfx_le kVtx{0x04000000u, 0};
const Gfx_le kEnd{0xB8000000u, 0};
const float kConc[3] = {-960.13f, -1958.24f, 36.08f};

// A door-like alarm: a body node (matrix 1), a leaf hinged at the placement's centre (matrix 2)
// and a third display-list node that draws nothing of its own in HD.
struct Alarm {
    ChrModel m;
    ModelNode *bodyNode, *leafNode, *other;
    std::vector<ModelNode*> switches;
    Alarm() {
        ModelNode* root = m.header(0);
        ModelNode* body = m.group(root, 0, 0, 0, 1);
        bodyNode = m.dl(body, {mtxCmd(1), kVtx, kEnd});
        ModelNode* leaf = m.group(body, kConc[0], kConc[1], kConc[2], 2);
        leafNode = m.dl(leaf, {mtxCmd(2), kVtx, kEnd});
        other = m.dl(body, {mtxCmd(1), kVtx, kEnd});
        m.hdr.numMatrices = 3;
        switches = {bodyNode, other};
        // Switches points into the vector's storage, so an Alarm has to stay where it was built: a
        // copy would go on pointing at the first one's vector. The position in this array is also
        // the screen number, 0 for the body node and 1 for the other node.
        m.hdr.Switches = switches.data();
        m.hdr.numSwitches = 2;
    }
    // The list the node came with. Passing it to the hook means an ordinary draw; a different list
    // is taken as a live monitor programme.
    Gfx_le* own(ModelNode* n) { return reinterpret_cast<Gfx_le*>(n->Data->DisplayListCollision.Primary); }
};

class KlpHook : public testing::Test {
  protected:
    tst::TempDir dir;
    std::vector<ItemModelFileRecord> table;
    ItemModelFileRecord* savedTable = nullptr;
    s32 savedCount = 0, savedStage = 0;
    char alarmName[16] = "Palarm2Z";
    char otherName[16] = "PnothingZ";

    void SetUp() override {
        PropMeshSpec s;
        s.pictures = {0xF800};
        // One bone at the source origin. The first triangle names it at its corners and becomes
        // the leaf's part; the second gives no bone and stays in the body, so both answers have
        // something to draw.
        s.bind = {{0, 0, 0}};
        s.names = {"VOSK_leaf"};
        s.draws = {propSoup(0, {propVtx(0, 0, 0, 0), propVtx(1, 0, 0, 0), propVtx(0, 1, 0, 0),
                                propVtx(0, 0, 50), propVtx(1, 0, 50), propVtx(0, 1, 50)})};
        for (const char* d : {"/new", "/new/prop", "/new/prop/alarm2"}) {
            mkdir((dir.path() + d).c_str(), 0755);
        }
        std::ofstream(dir.path() + "/new/prop/alarm2/default.bin", std::ios::binary) << tst::propContainer(s);
        setenv("QF_KELMDUMP", dir.path().c_str(), 1);
        setenv("QF_KLPROPS", "1", 1);
        savedTable = PitemZ_entries;
        savedCount = g_PitemZCount;
        savedStage = g_CurrentStageToLoad;
        g_CurrentStageToLoad = 9;
        kelmModelsSetTestHooks(nullptr);
        kelmpropsTestReset();
    }
    void TearDown() override {
        PitemZ_entries = savedTable;
        g_PitemZCount = savedCount;
        g_CurrentStageToLoad = savedStage;
        unsetenv("QF_KELMDUMP");
        unsetenv("QF_KLPROPS");
        kelmpropsTestReset();
    }
    // Replaces the item table with the given header and file name pairs. The null row ends the
    // table but is not counted, and the pointer is taken after the last push_back because growing
    // the vector can move its rows.
    void name(std::vector<std::pair<ModelFileHeader*, char*>> rows) {
        table.clear();
        for (auto& r : rows) {
            table.push_back({r.first, r.second, 1.0f});
        }
        table.push_back({nullptr, nullptr, 0});
        PitemZ_entries = table.data();
        g_PitemZCount = s32(rows.size());
    }
};

TEST_F(KlpHook, AFileWithoutARowKeepsItsOwnLists) {
    Alarm a;
    name({{&a.m.hdr, otherName}});
    for (ModelNode* n : {a.bodyNode, a.leafNode, a.other}) {
        EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, n, a.own(n), nullptr), nullptr);
        EXPECT_EQ(kelmpropsNodeGlassGdl(&a.m.hdr, n), nullptr);
        EXPECT_EQ(kelmpropsNodeTintGdl(&a.m.hdr, n), nullptr);
        EXPECT_EQ(kelmpropsNodeReflGdl(&a.m.hdr, n), nullptr);
    }
    EXPECT_EQ(kelmpropsModelIsHd(&a.m.hdr), 0);
    ASSERT_EQ(kelmpropsTestRecords(), 1);
    // The failure is remembered: thirteen questions about this model leave one record, in state
    // -1.
    EXPECT_EQ(kelmpropsTestRecord(0)->state, -1);
}

TEST_F(KlpHook, BodyPartAndEmptyAnswers) {
    Alarm a;
    name({{&a.m.hdr, alarmName}});
    testing::internal::CaptureStderr();
    Gfx_le* body = kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr);
    Gfx_le* part = kelmpropsNodeGdl(&a.m.hdr, a.leafNode, a.own(a.leafNode), nullptr);
    Gfx_le* other = kelmpropsNodeGdl(&a.m.hdr, a.other, a.own(a.other), nullptr);
    EXPECT_EQ(kelmpropsModelIsHd(&a.m.hdr), 1);
    EXPECT_EQ(kelmpropsModelIsHd(&a.m.hdr), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(body, nullptr) << err;
    // An HD list opens with the matrix command of the node it replaces, so it follows that node's
    // movement: matrix 1 for the body, matrix 2 for the leaf.
    EXPECT_EQ(body[0].w1, mtxCmd(1).w1);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part[0].w1, mtxCmd(2).w1);
    ASSERT_NE(other, nullptr);
    // The body list stands in for this node too, so its answer holds just an end command. A null
    // here would bring the console geometry back on top of the HD body.
    EXPECT_EQ(other[0].w0, 0xB8000000u);
    EXPECT_EQ(other[0].w1, 0u);
    // Asked again: the same answers, no second build.
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr), body);
    const std::string line = "kelmprops: Palarm2Z: console translucent list skipped (HD)";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos);
    EXPECT_EQ(kelmpropsTestRecords(), 1);
    // The extra lists belong to the body node only; this alarm has none.
    EXPECT_EQ(kelmpropsNodeGlassGdl(&a.m.hdr, a.bodyNode), nullptr);
    EXPECT_EQ(kelmpropsNodeGlassGdl(nullptr, a.bodyNode), nullptr);
}

// A second Alarm stands for the same file loaded again at another address. The record is found by
// the file's name, its header and part node move to the new model, and the lists are reused, as
// the equal pointers show.
TEST_F(KlpHook, TheNextStageRebindsWithoutBuildingAgain) {
    Alarm a;
    name({{&a.m.hdr, alarmName}});
    Gfx_le* body = kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr);
    ASSERT_NE(body, nullptr);
    Gfx_le* part = kelmpropsNodeGdl(&a.m.hdr, a.leafNode, a.own(a.leafNode), nullptr);

    Alarm b;
    name({{&b.m.hdr, alarmName}});
    g_CurrentStageToLoad = 10;
    testing::internal::CaptureStderr();
    EXPECT_EQ(kelmpropsNodeGdl(&b.m.hdr, b.bodyNode, b.own(b.bodyNode), nullptr), body);
    EXPECT_EQ(kelmpropsNodeGdl(&b.m.hdr, b.leafNode, b.own(b.leafNode), nullptr), part);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("-> HD"), std::string::npos) << err;
    ASSERT_EQ(kelmpropsTestRecords(), 1);
    EXPECT_EQ(kelmpropsTestRecord(0)->obj, &b.m.hdr);
    EXPECT_EQ(kelmpropsTestRecord(0)->partnode[0], b.leafNode);
    // The first stage's header is no longer bound.
    EXPECT_EQ(kelmpropsModelIsHd(&a.m.hdr), 0);
}

TEST_F(KlpHook, FailedRecordsAreDroppedAtTheNextStage) {
    Alarm a;
    name({{&a.m.hdr, otherName}});
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr), nullptr);
    EXPECT_EQ(kelmpropsTestRecords(), 1);
    // If the failed record were kept, the same header would go on answering null. The stage change
    // removes it, the header is looked up again under its new name, and the count stays at 1.
    g_CurrentStageToLoad = 11;
    name({{&a.m.hdr, alarmName}});
    EXPECT_NE(kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr), nullptr);
    ASSERT_EQ(kelmpropsTestRecords(), 1);
    EXPECT_EQ(kelmpropsTestRecord(0)->state, 1);
}

TEST_F(KlpHook, FullRecordTableDrawsNewModelsAsTheyAre) {
    std::vector<ModelFileHeader> others(256);
    Alarm a;
    name({{&a.m.hdr, alarmName}});
    for (ModelFileHeader& h : others) {
        // None of these headers is in the item table, yet each takes a record for its failed
        // lookup and so uses up the cap.
        EXPECT_EQ(kelmpropsNodeGdl(&h, a.bodyNode, a.own(a.bodyNode), nullptr), nullptr);
    }
    EXPECT_EQ(kelmpropsTestRecords(), 256);
    // This model has a row and a container and would build, but no slot is left for its record. It
    // falls back to null and does not push an older record out.
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr), nullptr);
    EXPECT_EQ(kelmpropsModelIsHd(&a.m.hdr), 0);
}

TEST_F(KlpHook, MonitorProgrammeOnAScreenNode) {
    Alarm a;
    name({{&a.m.hdr, alarmName}});
    Gfx_le* body = kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr);
    ASSERT_NE(body, nullptr);
    Gfx_le programme[2] = {kVtx, kEnd};
    testing::internal::CaptureStderr();
    // Switch 1 shows a programme on a node that is not the body's: drawn as the game set it.
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.other, programme, nullptr), nullptr);
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.other, programme, nullptr), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "kelmprops: Palarm2Z: a monitor programme drawn on its screen node (D939)\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("(D939)", at + line.size()), std::string::npos) << err;
    // Its own list again: the empty answer.
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.other, a.own(a.other), nullptr)[0].w0, 0xB8000000u);
    // On the body's node the body is still drawn: before the programme in a list of the frame's,
    // or alone when the frame has no room.
    const Gfx_le* live = kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, programme, nullptr);
    ASSERT_NE(live, nullptr);
    const bool wrapped = live != body && live[0].w0 == 0x06000000u && live[0].w1 == u64(uintptr_t(body)) &&
                         live[1].w1 == u64(uintptr_t(programme)) && live[2].w0 == 0xB8000000u;
    EXPECT_TRUE(live == body || wrapped);
}

TEST_F(KlpHook, ScreenCornersRoundToTheNearest) {
    Alarm a;
    name({{&a.m.hdr, alarmName}});
    ASSERT_NE(kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr), nullptr);
    KlpModel* r = kelmpropsTestRecord(0);
    // The mask has one bit per screen: 2 is 1 << 1.
    r->screenfit = 2; // screen 1 only
    for (int c = 0; c < 4; c++) {
        // These values tell roundings apart: 10.5 goes to 11 and -10.5 to -10, so halves go up,
        // not away from zero, while 0.49 above a whole number goes back down to it.
        r->screenquad[1][c][0] = 10.5f;
        r->screenquad[1][c][1] = -10.5f;
        r->screenquad[1][c][2] = float(c) + 0.49f;
        r->screenquad[0][c][0] = 99;
    }
    Vertex v[4]{};
    for (Vertex& x : v) {
        x.coord.x = 1;
        x.s = 7;
    }
    kelmpropsScreenQuad(&a.m.hdr, a.bodyNode, v); // screen 0: not fitted
    EXPECT_EQ(v[0].coord.x, 1);
    kelmpropsScreenQuad(&a.m.hdr, a.other, v);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(v[c].coord.x, 11);
        EXPECT_EQ(v[c].coord.y, -10);
        EXPECT_EQ(v[c].coord.z, c);
        EXPECT_EQ(v[c].s, 7);
    }
}

Gfx_le* const kSeam = reinterpret_cast<Gfx_le*>(uintptr_t(0x1000));

// The test hooks are asked before the item table. This model has no row and would get null and 0,
// yet the answers come from the lambdas and no record is made.
TEST_F(KlpHook, TestSeamAnswersFirst) {
    KelmModelsHooks hooks;
    hooks.propsNodeGdl = [](const ModelFileHeader*, ModelNode*, Gfx_le*, void*) { return kSeam; };
    hooks.propsModelIsHd = [](const ModelFileHeader*) { return s32(1); };
    kelmModelsSetTestHooks(&hooks);
    Alarm a;
    name({{&a.m.hdr, otherName}});
    EXPECT_EQ(kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr), kSeam);
    EXPECT_EQ(kelmpropsModelIsHd(&a.m.hdr), 1);
    EXPECT_EQ(kelmpropsTestRecords(), 0);
    kelmModelsSetTestHooks(nullptr);
}

TEST_F(KlpHook, FiveMonitorsOfOneModelKeepTheirOwnProgrammes) {
    // A frame's vertex memory for the wrappers.
    std::vector<u8> frame(2 * 4096);
    u8* const saved[3] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2]};
    u8* const savedPos = g_GfxMemPos;
    const u8 savedIndex = g_GfxActiveBufferIndex;
    g_VtxBuffers[0] = frame.data();
    g_VtxBuffers[1] = frame.data() + 4096;
    g_VtxBuffers[2] = frame.data() + 8192;
    g_GfxActiveBufferIndex = 0;
    g_GfxMemPos = frame.data();

    Alarm a;
    name({{&a.m.hdr, alarmName}});
    Gfx_le* body = kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, a.own(a.bodyNode), nullptr);
    ASSERT_NE(body, nullptr);
    Gfx_le programmes[5][2];
    Gfx_le* answers[5];
    for (int i = 0; i < 5; i++) {
        programmes[i][0] = Gfx_le{0xE7000000u, u64(i)};
        programmes[i][1] = kEnd;
        // The answers are kept and checked in a second loop. A wrapper shared by the model would
        // pass if checked right here, but would leave all five answers pointing at the last
        // programme.
        answers[i] = kelmpropsNodeGdl(&a.m.hdr, a.bodyNode, programmes[i], nullptr);
    }
    // Every answer still draws the body and then its own programme after all five were given.
    for (int i = 0; i < 5; i++) {
        ASSERT_NE(answers[i], nullptr);
        // With frame memory available the plain body list is not acceptable: it is the answer for
        // a full frame, and it loses the programme.
        EXPECT_NE(answers[i], body);
        EXPECT_EQ(answers[i][0].w0, 0x06000000u);
        EXPECT_EQ(answers[i][0].w1, u64(uintptr_t(body)));
        EXPECT_EQ(answers[i][1].w0, 0x06000000u);
        EXPECT_EQ(answers[i][1].w1, u64(uintptr_t(programmes[i]))) << i;
        EXPECT_EQ(answers[i][2].w0, 0xB8000000u);
    }

    // The globals must stop pointing into the local frame vector before it is freed on return.
    g_VtxBuffers[0] = saved[0];
    g_VtxBuffers[1] = saved[1];
    g_VtxBuffers[2] = saved[2];
    g_GfxMemPos = savedPos;
    g_GfxActiveBufferIndex = savedIndex;
}

} // namespace
