// The character hook on a kit character model and kit containers in a synthetic dump: the
// body on the first node, the empty list after it, the neck stub, views and frames, the head,
// copied headers, the record table's limit and HD characters off.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "chr_kit.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modeldraw.h"
#include "game/player/player.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/kelm_models.h"
#include "chr_model.h"
#include "kelm_dump.h"
#include "process.h"
#include "tempdir.h"
#include "texpack/texpack.h"
#include "video/video_internal.h"

namespace {

using namespace klct;

bool isEmpty(const Gfx_le* g) {
    return g && g->w0 == 0xB8000000u && g->w1 == 0;
}

// The body container: two triangles, one on the base and one on the left elbow, the bind pose
// twice the standard skeleton.
std::string bodyContainer() {
    tst::ChrMeshSpec s;
    for (int j = 0; j < KLC_JOINTS; j++) {
        const float* g = standardJoints()[j];
        s.bind.push_back({2 * g[0], 2 * g[1], 2 * g[2]});
    }
    s.names = tst::chrJointNames();
    s.pictures = {0xF800};
    s.tris.push_back(
        {0, {tst::chrCorner(2, 0, 0, 0), tst::chrCorner(0, 2, 0, 0), tst::chrCorner(0, 0, 2, 0)}});
    s.tris.push_back({0,
                      {tst::chrCorner(202, 440, 0, SKEL_LF_ELBOW), tst::chrCorner(200, 442, 0, SKEL_LF_ELBOW),
                       tst::chrCorner(200, 440, 2, SKEL_LF_ELBOW)}});
    return tst::chrContainer(s);
}

// The head container: a neck bone at (0 10 0) and a back bone; the second triangle's first
// corner hangs half on the back.
std::string headContainer() {
    tst::ChrMeshSpec s;
    s.bind = {{0, 10, 0}, {0, 0, 0}};
    s.names = {"SKEL_NECK", "SKEL_BACK"};
    s.pictures = {0x07E0};
    s.tris.push_back(
        {0, {tst::chrCorner(10, 10, 0, 0), tst::chrCorner(0, 11, 0, 0), tst::chrCorner(0, 10, 1, 0)}});
    tst::ChrCorner half = tst::chrCorner(0, 0, 0, 0);
    half.weight[0] = 128;
    half.bone[1] = 1;
    half.weight[1] = 127;
    s.tris.push_back({0, {half, tst::chrCorner(0, 1, 0, 0), tst::chrCorner(1, 0, 0, 0)}});
    return tst::chrContainer(s);
}

RenderPosView at(float x, float y, float z) {
    RenderPosView v{};
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(v.mtx.m, m, sizeof m);
    return v;
}

std::vector<Vertex> neckRing() {
    std::vector<Vertex> v(4);
    const s16 xz[4][2] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    for (int i = 0; i < 4; i++) {
        v[size_t(i)].coord.x = xz[i][0];
        v[size_t(i)].coord.z = xz[i][1];
        v[size_t(i)].coord.y = 20;
    }
    return v;
}

class KlcHook : public testing::Test {
  protected:
    tst::TempDir dir;
    ChrModel body;
    Skeleton sk{};
    ModelNode *dBase = nullptr, *dElbow = nullptr, *dNeck = nullptr, *dHead = nullptr, *headNode = nullptr;
    ModelFileHeader headHdr{};
    std::vector<RenderPosView> pose;
    std::vector<u32> datas = std::vector<u32>(16);
    Model inst{};
    std::vector<ChrModelFileRecord> rows;
    ChrModelFileRecord* savedRows = nullptr;
    player* savedPlayer = nullptr;
    char bodyName[16] = "CguardZ";
    char headName[16] = "CheadguardZ";

    void SetUp() override {
        kelmChrTestReset();
        ASSERT_TRUE(std::filesystem::create_directories(dir.file("new/char/guard")));
        ASSERT_TRUE(std::filesystem::create_directories(dir.file("new/head/headguard")));
        ASSERT_TRUE(tst::writeFile(dir.file("new/char/guard/default.bin"), bodyContainer()));
        ASSERT_TRUE(tst::writeFile(dir.file("new/head/headguard/default.bin"), headContainer()));
        setenv("QF_KELMDUMP", dir.path().c_str(), 1);
        setenv("QF_KLCHARS", "1", 1);
        sk = standardSkeleton(body);
        dBase = body.dl(sk.base, {mtxCmd(M_BASE), {0x04000010, 0x04000000}, {0xB8000000, 0}});
        dElbow = body.dl(sk.lel, {mtxCmd(M_LEL), {0x04000010, 0x04000000}, {0xB8000000, 0}});
        dNeck = body.dl(sk.neck, {mtxCmd(M_NECK), {0x04300040, 0x04000000}, {0xB8000000, 0}}, neckRing());
        headNode = body.head(sk.neck);
        headNode->Data->HeadPlaceholder.RwDataIndex = 0;
        dHead = body.dl(headNode, {mtxCmd(M_NECK), {0x04000010, 0x04000000}, {0xB8000000, 0}});
        // The rest pose: the header's matrix at the origin, matrices 1 to 3 at the base, back and
        // neck joints, matrix m of the limbs at joint m.
        pose.push_back(at(0, 0, 0));
        for (int m = 1; m < 16; m++) {
            const float* r = standardJoints()[m <= M_NECK ? m - 1 : m];
            pose.push_back(at(r[0], r[1], r[2]));
        }
        inst.obj = &body.hdr;
        inst.render_pos = pose.data();
        inst.datas = datas.data();
        inst.rwdatalen = 16;
        ModelFileHeader* hh = &headHdr;
        std::memcpy(datas.data(), &hh, sizeof hh);
        rows = {{&body.hdr, bodyName, 1, 1, 1, 0, {}}, {&headHdr, headName, 1, 1, 1, 1, {}}, {}};
        savedRows = c_item_entries;
        c_item_entries = rows.data();
        savedPlayer = g_CurrentPlayer;
        g_GfxActiveBufferIndex = 0;
    }
    void TearDown() override {
        c_item_entries = savedRows;
        g_CurrentPlayer = savedPlayer;
        unsetenv("QF_KELMDUMP");
        unsetenv("QF_KLCHARS");
        for (int n = TEXPACK_HOST_BASE; texpackLookup(n, nullptr); n++) {
            int w, h, o;
            std::free(const_cast<u8*>(texpackReplacement(n, &w, &h, &o, nullptr)));
        }
        texpackHostReset();
        kelmChrTestReset();
    }
    Gfx_le* ask(ModelNode* n) {
        auto* own = reinterpret_cast<Gfx_le*>(n->Data->DisplayListCollision.Primary);
        return kelmChrNodeGdl(&inst, n, own, nullptr);
    }
    Gfx_le* own(ModelNode* n) { return reinterpret_cast<Gfx_le*>(n->Data->DisplayListCollision.Primary); }
};

// The skinned vertices of a body list.
std::vector<std::array<s16, 3>> positions(const Gfx_le* list) {
    std::vector<std::array<s16, 3>> out;
    for (int i = 0; i < 64 && list[i].w0 != 0xB8000000u; i++) {
        if ((list[i].w0 >> 24) == 0x04) {
            const auto* v = reinterpret_cast<const KlcVtx*>(list[i].w1);
            const int n = int((list[i].w0 >> 20) & 0xF) + 1;
            for (int k = 0; k < n; k++) {
                out.push_back({v[k].ob[0], v[k].ob[1], v[k].ob[2]});
            }
        }
    }
    return out;
}

TEST_F(KlcHook, BodyOnTheFirstNodeThenEmptyLists) {
    EXPECT_EQ(kelmChrModelIsHd(&body.hdr), 0);
    Gfx_le* first = ask(dBase);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, own(dBase));
    ASSERT_FALSE(isEmpty(first));
    EXPECT_EQ(kelmChrModelIsHd(&body.hdr), 1);
    EXPECT_EQ(first[0].w0, 0x01000040u);
    EXPECT_EQ(first[0].w1, 0x03000040u); // the base joint's matrix
    EXPECT_EQ(first[1].w0, 0x01840040u);
    // In the base joint's space, in sixteenths: the base corners (1 0 0) and so on, the elbow
    // corners at their rest places (101 220 0), (100 221 0), (100 220 1).
    const std::vector<std::array<s16, 3>> want = {{16, 0, 0},      {0, 16, 0},      {0, 0, 16},
                                                  {1616, 3520, 0}, {1600, 3536, 0}, {1600, 3520, 16}};
    EXPECT_EQ(positions(first), want);
    // The rest of the model this frame: empty; the neck stub under the separate head: blanked,
    // the measured stub being replaced by the HD fill.
    EXPECT_TRUE(isEmpty(ask(dElbow)));
    EXPECT_TRUE(isEmpty(ask(dNeck)));
    EXPECT_TRUE(isEmpty(ask(dBase)));
    // The next frame skins again, into new ring blocks; the elbow bends with its matrix.
    g_GfxActiveBufferIndex = 1;
    pose[M_LEL] = at(100, 230, 0);
    Gfx_le* second = ask(dElbow);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(isEmpty(second));
    EXPECT_NE(second, first);
    EXPECT_EQ(positions(second)[3], (std::array<s16, 3>{1616, 3680, 0}));
    // A second view in the same frame (another current player) skins it again.
    player other{};
    g_CurrentPlayer = &other;
    Gfx_le* third = ask(dElbow);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(isEmpty(third));
    EXPECT_TRUE(isEmpty(ask(dBase)));
}

TEST_F(KlcHook, NeckStubKeptWhenNothingWasMeasured) {
    dNeck->Data->DisplayListCollision.numVertices = 0;
    ASSERT_NE(ask(dBase), nullptr);
    EXPECT_EQ(ask(dNeck), own(dNeck));
    EXPECT_EQ(klcTestRecord(0)->fillOn, 0);
}

TEST_F(KlcHook, HeadOnTheHeadNode) {
    ASSERT_FALSE(isEmpty(ask(dBase)));
    Gfx_le* head = ask(dHead);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(klcTestRecords(), 2);
    KlcBody* h = klcTestRecord(1);
    EXPECT_EQ(h->ishead, 1);
    EXPECT_EQ(h->hmtx, M_NECK);
    EXPECT_EQ(h->hback, 1);
    EXPECT_EQ(h->hnv, 6);
    // The head list is the frame's copy (its back share moved), here at rest: the same places.
    EXPECT_NE(head, h->headlist);
    EXPECT_EQ(head[0].w1, 0x030000C0u);
    const auto* v = reinterpret_cast<const KlcVtx*>(head[14].w1);
    EXPECT_NE(v, h->hvtx);
    EXPECT_EQ(v[0].ob[0], 34); // (10 - 0) * 0.213 * 16
    EXPECT_EQ(v[3].ob[1], -34);
    EXPECT_TRUE(isEmpty(ask(dHead)));
    EXPECT_EQ(kelmChrModelIsHd(&headHdr), 1);
}

TEST_F(KlcHook, CopiedHeadersFollowTheirOriginal) {
    ASSERT_FALSE(isEmpty(ask(dBase)));
    ModelFileHeader copy = body.hdr;
    EXPECT_EQ(kelmChrModelIsHd(&copy), 0);
    kelmChrNoteCopy(&copy, &body.hdr);
    EXPECT_EQ(kelmChrCanon(&copy), &body.hdr);
    EXPECT_EQ(kelmChrModelIsHd(&copy), 1);
    Model other = inst;
    other.obj = &copy;
    EXPECT_FALSE(isEmpty(kelmChrNodeGdl(&other, dBase, own(dBase), nullptr)));
    EXPECT_EQ(klcTestRecords(), 1);
    // The buffer now holds another model: the copy is a header of its own.
    copy.numMatrices = 3;
    EXPECT_EQ(kelmChrCanon(&copy), &copy);
    EXPECT_EQ(kelmChrModelIsHd(&copy), 0);
    EXPECT_EQ(kelmChrCanon(nullptr), nullptr);
    kelmChrNoteCopy(nullptr, &body.hdr);
    // Eight notes later the first is gone.
    copy.numMatrices = body.hdr.numMatrices;
    std::vector<ModelFileHeader> more(8, body.hdr);
    for (ModelFileHeader& m : more) {
        kelmChrNoteCopy(&m, &body.hdr);
    }
    EXPECT_EQ(kelmChrCanon(&more[0]), &body.hdr);
    EXPECT_EQ(kelmChrCanon(&copy), &copy);
}

TEST_F(KlcHook, RecordsAndFailures) {
    // Not in the body table: no record, the props hook gets its turn.
    ModelFileHeader stranger = body.hdr;
    Model other = inst;
    other.obj = &stranger;
    EXPECT_EQ(kelmChrNodeGdl(&other, dBase, own(dBase), nullptr), nullptr);
    EXPECT_EQ(klcTestRecords(), 0);
    // A first list without a matrix fails the record for good.
    std::vector<Gfx_le> noMtx = {{0x04000010, 0}, {0xB8000000, 0}};
    EXPECT_EQ(kelmChrNodeGdl(&inst, dBase, noMtx.data(), nullptr), nullptr);
    EXPECT_EQ(klcTestRecord(0)->state, -1);
    EXPECT_EQ(ask(dBase), nullptr);
    EXPECT_EQ(kelmChrModelIsHd(&body.hdr), 0);
    kelmChrTestReset();
    // 96 records at most, whatever the table: the 97th distinct model keeps its lists.
    std::vector<ModelFileHeader> headers(97, body.hdr);
    std::vector<ChrModelFileRecord> table(81);
    char name[] = "CnoneZ";
    for (int i = 0; i < 97; i++) {
        if (i == 0 || i == 80) {
            for (int r = 0; r < 80; r++) {
                table[size_t(r)] = {i + r < 97 ? &headers[size_t(i + r)] : nullptr, name, 1, 1, 1, 1, {}};
            }
            c_item_entries = table.data();
        }
        other.obj = &headers[size_t(i)];
        EXPECT_EQ(kelmChrNodeGdl(&other, dBase, own(dBase), nullptr), nullptr) << i;
        EXPECT_EQ(klcTestRecords(), i < 96 ? i + 1 : 96) << i;
    }
}

TEST_F(KlcHook, HdCharactersOff) {
    setenv("QF_KLCHARS", "0", 1);
    EXPECT_EQ(ask(dBase), nullptr);
    EXPECT_EQ(ask(dHead), nullptr);
    EXPECT_EQ(kelmChrModelIsHd(&body.hdr), 0);
    EXPECT_EQ(klcTestRecords(), 0);
    EXPECT_EQ(kelmChrNodeGdl(nullptr, dBase, own(dBase), nullptr), nullptr);
}

TEST_F(KlcHook, ListAddresses) {
    u8 file[64] = {};
    EXPECT_EQ(resolveList(reinterpret_cast<void*>(0x05000021), file), reinterpret_cast<Gfx_le*>(file + 0x20));
    EXPECT_EQ(resolveList(reinterpret_cast<void*>(0x05000021), nullptr),
              reinterpret_cast<Gfx_le*>(0x05000021));
    EXPECT_EQ(resolveList(file, file), reinterpret_cast<Gfx_le*>(file));
}

} // namespace

namespace {

bool has(const std::string& err, const std::string& line) {
    if (err.find(line) != std::string::npos) {
        return true;
    }
    ADD_FAILURE() << "no line: " << line;
    return false;
}

TEST_F(KlcHook, RigDiagnosticsBuildAllAndCensus) {
    const int r = tst::runForked([this] {
        setenv("QF_KLCHRRIG", "1", 1);
        setenv("QF_KLCHRCENSUS", "1", 1);
        std::vector<ChrRecord> slots(2);
        std::memset(static_cast<void*>(slots.data()), 0, sizeof(ChrRecord) * 2);
        slots[0].chrnum = 7;
        slots[0].model = &inst;
        slots[1].chrnum = -1;
        g_ChrSlots = slots.data();
        g_NumChrSlots = 2;
        videoTestFrameCounter() = 120;
        testing::internal::CaptureStderr();
        // The first call builds every live character at once, then draws.
        Gfx_le* first = kelmChrNodeGdl(&inst, dElbow, own(dElbow), nullptr);
        // A frame three times as wide: the box line and the matrices no node computes.
        g_GfxActiveBufferIndex = 1;
        pose[M_LEL] = at(100, 220, 900);
        kelmChrNodeGdl(&inst, dElbow, own(dElbow), nullptr);
        videoTestFrameCounter() = 121;
        kelmChrNodeGdl(&inst, dElbow, own(dElbow), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        bool ok =
            first != nullptr && !isEmpty(first) && klcTestRecords() >= 1 && klcTestRecord(0)->state == 1;
        ok = has(err, "kelmchr: rig node mtx 1 parent 0 rest (0 0 0) skel 0\n") && ok;
        ok = has(err, "kelmchr: rig node mtx 12 parent 11 rest (50 -210 0) skel -1\n") && ok;
        ok = has(err,
                 "kelmchr: CguardZ: first skinned draw, in the base joint's space: x 0..101 y 0..221 z 0..1 "
                 "(D944)\n") &&
             ok;
        ok = has(err, "kelmchr: CguardZ: used matrices not computed this frame: none\n") && ok;
        ok = has(err, "kelmchr: CguardZ: draw box") && ok;
        ok = has(err,
                 "kelmchr: CENSUS frame 120: 1 character models asked for a list, 1 live character slots: "
                 "CguardZ\n") &&
             ok;
        ok = has(err, "kelmchr: CENSUS   on screen by the game's own test: 0 (of them drawn 0), drawn though "
                      "not on "
                      "screen: 0, no prop: 1, example on screen but not drawn: slot -1\n") &&
             ok;
        // The build-all found the base list first: no "load no matrix" line.
        ok = err.find("load no matrix") == std::string::npos && ok;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
}

} // namespace

namespace {

TEST_F(KlcHook, BuildsOnTheKitDump) {
    tst::TempDir top;
    ASSERT_TRUE(tst::KelmDumpBuilder().write(top.path()));
    setenv("QF_KELMDUMP", (top.path() + "/files").c_str(), 1);
    ChrModel model;
    const Skeleton s = standardSkeleton(model);
    neckStub(model, s);
    struct Case {
        const char* name;
        int hashead;
        int nu, fillOn;
    } cases[] = {
        {"CguardZ", 0, 21, 1},  // six joint triangles and the collar; the neck triangle left out
        {"CguardZ", 1, 24, 0},  // its own head: every triangle
        {"CdjtolvZ", 0, 24, 0}, // the face (three triangles of picture 1) cut off
        {"CblueManZ", 0, 0, 0}, // a folder without an HD body
    };
    for (const Case& c : cases) {
        Rec r;
        r.e.hashead = c.hashead;
        r.e.obj = &model.hdr;
        std::snprintf(r.e.name, sizeof r.e.name, "%s", c.name);
        const Gfx_le gm = mtxCmd(M_BASE);
        const int ok = buildBody(&r.e, c.name, &gm);
        EXPECT_EQ(ok, c.nu > 0 ? 1 : 0) << c.name;
        EXPECT_EQ(r.e.nu, c.nu) << c.name;
        EXPECT_EQ(r.e.fillOn, c.fillOn) << c.name;
    }
    Rec h;
    int ntri = 0;
    const Gfx_le gm = mtxCmd(M_NECK);
    ASSERT_NE(buildHead("CheadguardZ", &gm, &ntri, &h.e), nullptr);
    EXPECT_EQ(ntri, 7);
    EXPECT_EQ(h.e.hnv, 21);
    EXPECT_EQ(h.e.hback, 1);
    EXPECT_EQ(buildHead("CheadnobodyZ", &gm, &ntri, &h.e), nullptr);
    // The player's head: the face cut out of the Tolv body, riding on the neck alone.
    Rec f;
    ASSERT_NE(buildHead("CheadferrishZ", &gm, &ntri, &f.e), nullptr);
    EXPECT_EQ(ntri, 3);
    EXPECT_EQ(f.e.hnv, 9);
    EXPECT_EQ(f.e.hback, 0);
}

} // namespace

namespace {

TEST_F(KlcHook, DebugNodeLines) {
    const int r = tst::runForked([this] {
        setenv("QF_KLCHRRIG", "1", 1);
        testing::internal::CaptureStderr();
        kelmChrDebugNode(&body.hdr);
        kelmChrDebugNode(&body.hdr); // once per row
        ChrModel bad;
        Skeleton s = standardSkeleton(bad);
        bad.group(s.lwr, 30, 0, 0, 16);
        rows[1].header = &bad.hdr;
        kelmChrDebugNode(&bad.hdr);
        const std::string err = testing::internal::GetCapturedStderr();
        bool ok = has(err, "kelmchr: CguardZ: SKEL_BASE        matrix  1 at (0 0 0)\n");
        ok = has(err, "kelmchr: CguardZ: SKEL_LF_ELBOW    matrix  5 at (100 220 0)\n") && ok;
        // The six corners land where the hook draws them in the rest pose: x 0..101, y 0..221.
        ok = has(err, "kelmchr: CguardZ <- char/guard: scale 0.5000, 6 vertices fitted into the rest pose: x "
                      "0..101 y 0..221 z 0..1 (0 with no joint)\n") &&
             ok;
        ok = has(err, "kelmchr: CheadguardZ: no rig (limb 0 has 4 joints; missing -)\n") && ok;
        size_t n = 0;
        for (size_t at = err.find("SKEL_BASE "); at != std::string::npos;
             at = err.find("SKEL_BASE ", at + 1)) {
            n++;
        }
        return ok && n == 1 ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
}

} // namespace

namespace {

// The lists a kind-24 node's opaque pass calls (w0 of a list call is 0x06000000 here).
std::vector<u64> calls(Model* inst, ModelNode* node) {
    std::vector<Gfx_le> buf(64);
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.flags = 1;
    rd.gdl = buf.data();
    modelRenderNodeDl(&rd, inst, node);
    std::vector<u64> out;
    for (Gfx_le* g = buf.data(); g < rd.gdl; g++) {
        if (g->w0 == 0x06000000u) {
            out.push_back(g->w1);
        }
    }
    return out;
}

TEST_F(KlcHook, ThroughTheModelDrawPath) {
    // Each list node's read/write slot (four words) holds its vertices and its list.
    datas.resize(32);
    inst.datas = datas.data();
    inst.rwdatalen = 32;
    ModelFileHeader* hh = &headHdr;
    std::memcpy(datas.data(), &hh, sizeof hh);
    u16 at = 4;
    for (ModelNode* n : {dBase, dElbow, dNeck}) {
        n->Data->DisplayListCollision.RwDataIndex = at;
        n->Data->DisplayListCollision.ModelType = 1;
        const u64 list = n->Data->DisplayListCollision.Primary;
        std::memcpy(&datas[at + 2], &list, sizeof list);
        at += 4;
    }
    const std::vector<u64> body = calls(&inst, dBase);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_NE(body[0], dBase->Data->DisplayListCollision.Primary);
    const auto* hd = reinterpret_cast<const Gfx_le*>(body[0]);
    EXPECT_EQ(hd[0].w1, 0x03000040u); // the HD body, from the base joint's matrix
    for (ModelNode* n : {dElbow, dNeck}) {
        const std::vector<u64> c = calls(&inst, n);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_TRUE(isEmpty(reinterpret_cast<const Gfx_le*>(c[0])));
    }
    // HD characters off: the node's own list.
    kelmChrTestReset();
    setenv("QF_KLCHARS", "0", 1);
    EXPECT_EQ(calls(&inst, dElbow), std::vector<u64>{dElbow->Data->DisplayListCollision.Primary});
}

} // namespace
