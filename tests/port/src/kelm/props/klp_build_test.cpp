// The HD prop list build: the texture load, list heads per depth mode, and whole builds of kit
// props from a dump folder (body and a moving part, the picture cap, cut-outs laid once).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "chr_model.h"
#include "kelm/props/kelmprops.h"
#include "kelm_dump.h"
#include "prop_kit.h"
#include "tempdir.h"

namespace {

using klct::ChrModel;
using klct::mtxCmd;
using tst::PropMeshSpec;
using tst::propSoup;
using tst::PropVtx;
using tst::propVtx;

// Just the opcode bytes matter here: 0x04 is a vertex load and 0xB8 ends a list. The vertex
// address is null, so these source lists can be scanned for their matrix command but hold nothing
// to draw.
const Gfx_le kVtx{0x04000000u, 0};
const Gfx_le kEnd{0xB8000000u, 0};

using klct::cmdOp;
using klct::listLength;

// Calls klpBind directly and compares the whole command sequence word for word, so a reordered
// sync or tile command fails just as a wrong value does.
TEST(KlpBuild, BindLoadsTheProxyWithItsClamps) {
    KlpBindCtx ctx{};
    // 2048 bytes is one 32 x 32 picture at 16 bits a texel. That is what the load words below
    // encode: 0x3FF is the last of 1024 texels, and 0x7C is 31 in quarter-texel units.
    static u8 proxy[2048];
    ctx.proxy[1] = proxy;
    // The u clamp comes from the context, per picture, while the v clamp is an argument of the
    // call. Setting it for picture 1 alone gives all four combinations below with two values of
    // each.
    ctx.clampU[1] = 1;
    struct Case {
        int tex, clampV;
        // Clamping sets one bit per axis: 0x200 for u and 0x80000 for v. With both, the render
        // word 0x00014050 becomes 0x00094250. The load tile carries the same bits, with tile
        // number 7 in its top byte.
        u64 load, render; // the two tiles' second words
    } cases[] = {
        {0, 0, 0x07014050, 0x00014050},
        {0, 1, 0x07094050, 0x00094050},
        {1, 0, 0x07014250, 0x00014250},
        {1, 1, 0x07094250, 0x00094250},
    };
    for (const Case& c : cases) {
        KlmLeaf leaf;
        klmLeafInit(&leaf);
        EXPECT_EQ(klpBind(&ctx, &leaf, c.tex, c.clampV, 0), 0);
        ASSERT_EQ(leaf.ncmd, 7);
        // Picture 0 has no proxy in the context, so its image address is expected to be null while
        // the other six commands stay the same. A missing proxy does not shorten the sequence.
        const Gfx_le want[7] = {{0xFD100000u, c.tex == 1 ? u64(reinterpret_cast<uintptr_t>(proxy)) : 0},
                                {0xF5100000u, c.load},
                                {0xE6000000u, 0},
                                {0xF3000000u, 0x073FF100u},
                                {0xE7000000u, 0},
                                {0xF5101000u, c.render},
                                {0xF2000000u, 0x0007C07Cu}};
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(leaf.cmd[i].w0, want[i].w0) << c.tex << " " << c.clampV << " " << i;
            EXPECT_EQ(leaf.cmd[i].w1, want[i].w1) << c.tex << " " << c.clampV << " " << i;
        }
        klmLeafFree(&leaf);
    }
    KlmLeaf leaf;
    klmLeafInit(&leaf);
    // A texture index of -1 means no picture: the call must leave the leaf empty and not emit a
    // load with a bad index.
    klpBind(&ctx, &leaf, -1, 0, 0);
    EXPECT_EQ(leaf.ncmd, 0);
}

// Two opaque triangles on picture 0 (a fake proxy), one translucent on picture 1 (soft).
struct EmitFixture {
    // The fixture's params point at its own pics and ctx, and ctx at its own proxy arrays. A
    // copied fixture would still point into the first one, so the tests build each in place.
    KlmTri tris[3]{};
    u8 alpha[2] = {0, 1}, soft[2] = {0, 1};
    KlmPics pics{2, alpha, soft, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    KlpBindCtx ctx{};
    KlmLeafParams params{};
    // The texels are left unset because the tests look at command words and vertex positions; what
    // counts here is that each picture has a proxy address.
    u8 proxy[2][2048];
    EmitFixture() {
        for (int t = 0; t < 3; t++) {
            // A different z per triangle (0, 10, 20) makes their corners distinguishable later: (0
            // 10 20) can come from triangle 2 alone and (10 0 0) from triangle 0 alone.
            const float z = float(10 * t);
            const float p[3][3] = {{0, 0, z}, {10, 0, z}, {0, 10, z}};
            std::memcpy(tris[t].pos, p, sizeof p);
            tris[t].argb[0] = tris[t].argb[1] = tris[t].argb[2] = 0xFFFFFFFF;
            tris[t].tex = t == 2 ? 1 : 0;
        }
        ctx.proxy[0] = proxy[0];
        ctx.proxy[1] = proxy[1];
        params.pics = &pics;
        params.propModes = 1;
        // Both slots get the same pair, the two words of one set-combine command (opcode 0xFC), so
        // the choice between plain and alpha combine does not alter the output here.
        params.cc[0] = params.ccAlpha[0] = 0xFC1219FF;
        params.cc[1] = params.ccAlpha[1] = 0xFFFFFE38;
        params.bind = klpBind;
        params.ctx = &ctx;
    }
};

TEST(KlpBuild, EmitHeadsPerDepthMode) {
    // Each mode adds one command to the one before. Mode 0 has the matrix, a sync, the
    // detail-level mode and texturing at full scale. Mode 1 puts a geometry mode command, which
    // turns on the depth buffer, after the matrix. Mode 2 puts the 0x44 command before that one.
    const std::vector<std::vector<Gfx_le>> heads = {
        {mtxCmd(3), {0xE7000000u, 0}, {0xBA001001u, 0}, {0xBB000001u, 0xFFFFFFFFu}},
        {mtxCmd(3), {0xB7000000u, 1}, {0xE7000000u, 0}, {0xBA001001u, 0}, {0xBB000001u, 0xFFFFFFFFu}},
        {mtxCmd(3),
         {0x44000000u, 0},
         {0xB7000000u, 1},
         {0xE7000000u, 0},
         {0xBA001001u, 0},
         {0xBB000001u, 0xFFFFFFFFu}},
    };
    for (int depth = 0; depth < 3; depth++) {
        // A new fixture and new index arrays per mode, so that each emit starts from the same
        // triangles whatever the previous one did to them.
        EmitFixture f;
        s32 opq[2] = {0, 1}, xlu[1] = {2};
        s32 dropped = 0, verts = 0;
        const Gfx_le g = mtxCmd(3);
        const Gfx_le* list = klpEmit(f.tris, opq, 2, xlu, 1, &f.params, &g, &dropped, &verts, depth);
        ASSERT_NE(list, nullptr);
        for (size_t i = 0; i < heads[size_t(depth)].size(); i++) {
            EXPECT_EQ(list[i].w0, heads[size_t(depth)][i].w0) << depth << " " << i;
            EXPECT_EQ(list[i].w1, heads[size_t(depth)][i].w1) << depth << " " << i;
        }
        // Three triangles of three corners each. No two of them share a position, so there is
        // nothing to merge and the count stays at 9.
        EXPECT_EQ(verts, 9);
        EXPECT_EQ(dropped, 0);
        // Each vertex load points at arena vertices holding the triangles' corners.
        std::set<std::tuple<int, int, int>> seen;
        const int n = listLength(list);
        for (int i = 0; i < n; i++) {
            if (cmdOp(list[i]) == 0x04) {
                const KlmVtx* v = reinterpret_cast<const KlmVtx*>(uintptr_t(list[i].w1));
                // Bits 20 to 23 hold the vertex count less one: 0x04200000 gives 2 + 1 = 3
                // vertices. Without the added one the last corner of each load would be missed.
                const int nv = int((list[i].w0 >> 20) & 0xF) + 1;
                for (int k = 0; k < nv; k++) {
                    seen.insert({v[k].ob[0], v[k].ob[1], v[k].ob[2]});
                }
            }
        }
        // One corner from the translucent triangle and one from the first opaque one show that
        // both groups of triangles reached the list.
        EXPECT_TRUE(seen.count({0, 10, 20}) == 1 && seen.count({10, 0, 0}) == 1) << depth;
    }
}

// Guards the joint between the opaque and translucent halves: with no translucent triangles the
// list must stop at the opaque leaf's own end command, with no second block or extra state after
// it.
TEST(KlpBuild, EmitEndsRightAfterTheOpaqueCommandsWithoutTranslucentOnes) {
    EmitFixture f;
    s32 opq[2] = {0, 1};
    s32 dropped = 0, verts = 0;
    const Gfx_le g = mtxCmd(1);
    const Gfx_le* list = klpEmit(f.tris, opq, 2, nullptr, 0, &f.params, &g, &dropped, &verts, 0);
    ASSERT_NE(list, nullptr);
    // The same triangles through the writer alone: its commands follow the 4-command head.
    KlmLeaf leaf;
    klmLeafInit(&leaf);
    s32 again[2] = {0, 1};
    // A shallow copy: it shares the fixture's picture flags and bind context, so the writer meets
    // the same inputs as klpEmit did.
    KlmLeafParams p = f.params;
    ASSERT_EQ(klmLeafWrite(&leaf, f.tris, again, 2, &p, nullptr), 1);
    // listLength counts the end command, and so does leaf.ncmd. That is why the last command sits
    // at index 4 + ncmd - 1 and must be 0xB8.
    EXPECT_EQ(listLength(list), 4 + leaf.ncmd);
    EXPECT_EQ(cmdOp(list[4 + leaf.ncmd - 1]), 0xB8u);
    klmLeafFree(&leaf);
    // Two triangles of three corners. The translucent triangle in the fixture is not counted, as
    // its index was not passed.
    EXPECT_EQ(verts, 6);

    // Nothing to write: no list.
    EXPECT_EQ(klpEmit(f.tris, opq, 0, nullptr, 0, &f.params, &g, &dropped, &verts, 0), nullptr);
}

// A stream that failed to open ignores the write and stays failed, so the returned bool covers
// both a missing folder and a failed write.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return bool(f);
}

// A dump folder holding the kit's alarm (placed 7.01461 per unit around its centre).
struct Dump {
    tst::TempDir dir;
    explicit Dump(const PropMeshSpec& s) {
        // Parents come first, as mkdir makes one level at a time. Its result is not looked at
        // because a missing folder shows up in the write that follows.
        for (const char* d : {"/new", "/new/prop", "/new/prop/alarm2"}) {
            mkdir((dir.path() + d).c_str(), 0755);
        }
        // The check is an EXPECT because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(writeFile(dir.path() + "/new/prop/alarm2/default.bin", tst::propContainer(s)));
    }
};

// The two constants form one mapping, model = source x kScale + kConc. Source (1 0 0) lands at x =
// -960.13 + 7.01461 = -953.11539, and the source origin lands on kConc itself.
constexpr float kScale = 7.01461f;
const float kConc[3] = {-960.13f, -1958.24f, 36.08f};

// Leaving out the bone gives -1, a vertex tied to no bone, which is what the tests without moving
// parts use.
PropVtx at(float x, float y, float z, int bone = -1) {
    return propVtx(x, y, z, bone);
}

// Follows a bone to its part: bone 0 sits at the source origin, which the placement carries onto
// kConc, exactly where the model's leaf group stands. Its triangle must therefore leave the body
// and get a list under matrix 2.
TEST(KlpBuild, BodyAndAMovingPart) {
    PropMeshSpec s;
    s.pictures = {0xF800};
    s.bind = {{0, 0, 0}, {0, 0, 0}};
    s.names = {"VOSK_leaf", "VOSK_body"};
    s.draws = {propSoup(0, {at(0, 0, 0, 0), at(1, 0, 0, 0), at(0, 1, 0, 0),       // on the leaf
                            at(0, 0, 50, 1), at(1, 0, 50, 1), at(0, 1, 50, 1)})}; // on the body
    // Source z 50 is 350.73 model units away from the leaf's hinge, so this bone cannot be taken
    // for the leaf's. Its triangle stays in the body list.
    s.bind[1] = {0, 0, 50};
    Dump dump(s);

    ChrModel m;
    ModelNode* root = m.header(0);
    ModelNode* body = m.group(root, 0, 0, 0, 1);
    ModelNode* bodyNode = m.dl(body, {mtxCmd(1), kVtx, kEnd});
    ModelNode* leaf = m.group(body, kConc[0], kConc[1], kConc[2], 2);
    ModelNode* leafNode = m.dl(leaf, {mtxCmd(2), kVtx, kEnd});
    // Matrices 0 (root), 1 (body) and 2 (leaf), so the count is one above the highest index used.
    m.hdr.numMatrices = 3;
    (void)bodyNode;

    KlpModel rec{};
    testing::internal::CaptureStderr();
    const Gfx_le* list =
        klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", m.lists.front().data(), &m.hdr, &rec);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(list, nullptr) << err;
    // The built body list starts with the matrix command taken from the source list, matrix 1.
    // With the root's matrix instead, the prop would not follow its body group.
    EXPECT_EQ(list[0].w1, mtxCmd(1).w1);
    ASSERT_EQ(rec.nparts, 1);
    EXPECT_EQ(rec.partmtx[0], 2);
    EXPECT_EQ(rec.partnode[0], leafNode);
    ASSERT_NE(rec.partgdl[0], nullptr);
    EXPECT_EQ(rec.partgdl[0][0].w1, mtxCmd(2).w1);
    EXPECT_EQ(rec.glassgdl, nullptr);
    EXPECT_EQ(rec.tintgdl, nullptr);
    // The leaf's triangle is drawn around its hinge: (0 0 0), (7 0 0), (0 7 0).
    std::set<std::tuple<int, int, int>> seen;
    const Gfx_le* part = rec.partgdl[0];
    // A part's vertices are stored relative to its hinge. Source (1 0 0) is 7.01461 units from it
    // and rounds to 7 in the integer vertex format. Without the subtraction these would be near
    // (-953 -1958 36).
    for (int i = 0; i < listLength(part); i++) {
        if (cmdOp(part[i]) == 0x04) {
            const KlmVtx* v = reinterpret_cast<const KlmVtx*>(uintptr_t(part[i].w1));
            for (int k = 0; k <= int((part[i].w0 >> 20) & 0xF); k++) {
                seen.insert({v[k].ob[0], v[k].ob[1], v[k].ob[2]});
            }
        }
    }
    const std::set<std::tuple<int, int, int>> want = {{0, 0, 0}, {7, 0, 0}, {0, 7, 0}};
    EXPECT_EQ(seen, want);
    EXPECT_NE(err.find("kelmprops: Palarm2Z: 1 moving parts (matrices 2 -1 -1 -1...), 1 triangles on them, 0 "
                       "across parts kept on the body, 0 bones unhosted (D937)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("kelmprops: Palarm2Z -> HD (6 verts, uv 1/1024, 1 pictures: 1 opaque 0 cut-out 0 blended; "),
        std::string::npos)
        << err;
    // The summary counts the leaf's triangle as well as the body's, so its totals cover the body
    // list and the part lists together.
    EXPECT_NE(err.find("2 opaque + 0 translucent tris, 0 dropped)"), std::string::npos) << err;

    // A source list that draws before loading a matrix keeps the model's own lists.
    KlpModel rec2{};
    // A list of three commands: the log stops at its end.
    const Gfx_le* bad = m.lists.emplace_back(std::vector<Gfx_le>{kVtx, mtxCmd(1), kEnd}).data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", bad, &m.hdr, &rec2), nullptr);
    const std::string err2 = testing::internal::GetCapturedStderr();
    EXPECT_NE(err2.find("kelmprops: Palarm2Z: no G_MTX before the first G_VTX; kept console\n"),
              std::string::npos)
        << err2;
    EXPECT_NE(err2.find("kelmprops:   gdl[0] 0000000004000000 0000000000000000\n"), std::string::npos)
        << err2;
    EXPECT_NE(err2.find("kelmprops:   gdl[2] 00000000b8000000 0000000000000000\n"), std::string::npos)
        << err2;
    // The end command is at index 2. A printer that always wrote a fixed number of commands would
    // read beyond the three that exist.
    EXPECT_EQ(err2.find("gdl[3]"), std::string::npos) << err2;
    // No row, or no placement: nothing built and nothing said.
    EXPECT_EQ(klpBuildIn(dump.dir.path().c_str(), "PnothingZ", m.lists.front().data(), &m.hdr, &rec2),
              nullptr);
    EXPECT_EQ(klpBuildIn(dump.dir.path().c_str(), "Pstool1Z", m.lists.front().data(), &m.hdr, &rec2),
              nullptr);
}

// Pins the limit of 32 pictures in one prop and what happens beyond it: the build still succeeds,
// and the triangle using the extra picture goes with it.
TEST(KlpBuild, TheThirtyThirdPictureIsLeftOut) {
    PropMeshSpec s;
    for (int p = 0; p < 33; p++) {
        // Gives every picture its own colour. The last two products pass 16 bits and wrap, 0x0841
        // x 32 to 0x0820 and 0x0841 x 33 to 0x1061, and both still differ from the rest.
        s.pictures.push_back(uint16_t(0x0841 * (p + 1)));
        // Triangles one unit wide at steps of three never touch, so no corners are shared and the
        // vertex count is exactly three per picture kept.
        const float x = float(3 * p);
        s.draws.push_back(propSoup(p, {at(x, 0, 0), at(x + 1, 0, 0), at(x, 1, 0)}));
    }
    Dump dump(s);
    ChrModel m;
    ModelNode* root = m.header(0);
    m.dl(root, {mtxCmd(0), kVtx, kEnd});
    m.hdr.numMatrices = 1;
    KlpModel rec{};
    testing::internal::CaptureStderr();
    const Gfx_le* list =
        klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", m.lists.front().data(), &m.hdr, &rec);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(list, nullptr) << err;
    // 32 pictures kept x 3 corners = 96 vertices. With the 33rd included it would be 99.
    EXPECT_NE(err.find("(96 verts, uv 1/1024, 32 pictures: 32 opaque 0 cut-out 0 blended; "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("32 opaque + 0 translucent tris"), std::string::npos) << err;
    EXPECT_EQ(rec.nparts, 0);
}

// Brackets the tolerance around one repeat of a cut-out picture. Within it the picture is clamped
// on both axes; beyond it the picture really repeats and must go on wrapping.
TEST(KlpBuild, CutoutsWithinOneRepeatAreLaidOnce) {
    // Coordinates in 1/1024 (one shader constant): 1040 is 1.015625, 1045 about 1.0205.
    struct Case {
        // The largest or smallest v in the triangle, in 1/1024 of a repeat. The upper limit lies
        // between 1040 and 1045, the lower one between -16 (-0.015625) and -17 (-0.0166).
        int16_t reach;
        bool laid;
    } cases[] = {{1040, true}, {1045, false}, {-16, true}, {-17, false}};
    for (const Case& c : cases) {
        PropMeshSpec s;
        s.pictures = {0xF800};
        s.cutout = {1};
        std::vector<PropVtx> v = {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)};
        // u runs from 0 to 0.5, well inside one repeat, so the v set on the next line alone
        // decides each case.
        v[1].uv[0] = 512;
        v[2].uv[1] = c.reach;
        s.draws = {propSoup(0, v)};
        // The mesh's single shader constant supplies the uv scale; the raw value 1040 becomes 1040
        // / 1024 = 1.015625 through it.
        s.gpuTail = {1.0f / 1024};
        Dump dump(s);
        ChrModel m;
        ModelNode* root = m.header(0);
        m.dl(root, {mtxCmd(0), kVtx, kEnd});
        m.hdr.numMatrices = 1;
        KlpModel rec{};
        testing::internal::CaptureStderr();
        const Gfx_le* list =
            klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", m.lists.front().data(), &m.hdr, &rec);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(list, nullptr) << err;
        EXPECT_NE(err.find("0 opaque 1 cut-out 0 blended"), std::string::npos) << err;
        const bool logged =
            err.find("kelmprops: Palarm2Z: 1 cut-out pictures laid once, sampled clamped (D938)") !=
            std::string::npos;
        EXPECT_EQ(logged, c.laid) << c.reach << err;
        // The texture load's tile words carry both clamps when laid once.
        bool clamped = false;
        for (int i = 0; i < listLength(list); i++) {
            // 0xF5101000 is the render tile, the one sampled when drawing. Its second word must
            // have both clamp bits, 0x80000 for v and 0x200 for u; comparing with the full mask
            // keeps a tile clamped on one axis from passing.
            if (list[i].w0 == 0xF5101000u) {
                clamped = (list[i].w1 & 0x80200u) == 0x80200u;
            }
        }
        EXPECT_EQ(clamped, c.laid) << c.reach;
    }
}

// A monitor: the body and its screen (switch 0, a 40 x 30 quad at z = 0) under matrix 0.
struct Monitor {
    ChrModel m;
    // hdr.Switches points into this vector, so it must neither grow nor be destroyed while the
    // model is in use, and a Monitor must not be copied.
    std::vector<ModelNode*> sw;
    Monitor() {
        ModelNode* root = m.header(0);
        m.dl(root, {mtxCmd(0), kVtx, kEnd});
        std::vector<Vertex> q(4);
        // Corners run round the rectangle from the origin. The fitted screen quad in
        // MonitorScreens is expected in this same order.
        const s16 c[4][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
        for (int i = 0; i < 4; i++) {
            q[size_t(i)].coord.x = c[i][0];
            q[size_t(i)].coord.y = c[i][1];
        }
        sw.push_back(m.dl(root, {mtxCmd(0), kVtx, kEnd}, q));
        m.hdr.Switches = sw.data();
        m.hdr.numSwitches = 1;
        m.hdr.numMatrices = 1;
    }
};

// Source coordinates that the alarm's placement carries onto model point (x y z).
PropVtx model(float x, float y, float z) {
    return at((x - kConc[0]) / kScale, (y - kConc[1]) / kScale, (z - kConc[2]) / kScale);
}

// A rectangle of two triangles over four shared vertices, model units.
tst::PropDraw rect(int picture, float u0, float v0, float u1, float v1) {
    tst::PropDraw d;
    d.picture = picture;
    d.v = {model(u0, v0, 0), model(u1, v0, 0), model(u1, v1, 0), model(u0, v1, 0)};
    // Both triangles use the diagonal from corner 0 to corner 2 and run the same way round, so
    // they face the same side.
    d.idx = {0, 1, 2, 0, 2, 3};
    return d;
}

// Two ways a screen can meet its model: a smaller pane makes the build hand back a fitted quad in
// rec, while a placeholder covering the whole screen is kept as black backing and leaves the quad
// unfitted.
TEST(KlpBuild, MonitorScreens) {
    struct Case {
        const char* what;
        const char* picture;
        float u0, v0, u1, v1;
        int screenfit;
        const char* log;
    } cases[] = {
        {"a bezel's pane 20 % smaller", "bezel", 4, 3, 36, 27, 1,
         "kelmprops: Palarm2Z: 1 monitor screens, 0 placeholder vertices laid behind them as black backing, "
         "0 recess "
         "vertices pushed back (D939)\n"},
        {"the edition's own screen", "_0x008C4635_screen", 0, 0, 40, 30, 0,
         "kelmprops: Palarm2Z: 1 monitor screens, 6 placeholder vertices laid behind them as black backing, "
         "0 recess "
         "vertices pushed back (D939)\n"},
    };
    for (const Case& c : cases) {
        PropMeshSpec s;
        s.pictures = {0x0000};
        s.pictureNames = {c.picture};
        // The bezel's pane measures 32 x 24 against the model's 40 x 30, 80 % on both axes and
        // centred. The second case covers the model's quad exactly, which leaves nothing to fit.
        s.draws = {rect(0, c.u0, c.v0, c.u1, c.v1)};
        Dump dump(s);
        Monitor mon;
        KlpModel rec{};
        testing::internal::CaptureStderr();
        const Gfx_le* list =
            klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", mon.m.lists.front().data(), &mon.m.hdr, &rec);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(list, nullptr) << c.what << err;
        EXPECT_NE(err.find(c.log), std::string::npos) << c.what << err;
        EXPECT_EQ(rec.screenfit, c.screenfit) << c.what;
        if (c.screenfit) {
            // The fitted quad takes the pane's corners and stands 0.4 in front of its plane at z =
            // 0, so the game's moving screen and the pane do not share a depth.
            const float want[4][3] = {{4, 3, 0.4f}, {36, 3, 0.4f}, {36, 27, 0.4f}, {4, 27, 0.4f}};
            for (int k = 0; k < 4; k++) {
                for (int a = 0; a < 3; a++) {
                    EXPECT_NEAR(rec.screenquad[0][k][a], want[k][a], 1e-3) << k << " " << a;
                }
            }
        } else {
            // The placeholder is drawn black (its move behind the quad is below a model unit).
            bool black = false;
            for (int i = 0; i < listLength(list); i++) {
                if (cmdOp(list[i]) == 0x04) {
                    const KlmVtx* v = reinterpret_cast<const KlmVtx*>(uintptr_t(list[i].w1));
                    // The colour is overwritten at each vertex load, so the last load decides. The
                    // rectangle is the prop's whole geometry, and alpha 255 keeps the backing
                    // opaque.
                    black = v[0].cn[0] == 0 && v[0].cn[1] == 0 && v[0].cn[2] == 0 && v[0].cn[3] == 255;
                }
            }
            EXPECT_TRUE(black) << c.what;
        }
    }
}

TEST(KlpBuild, GasTankReflection) {
    PropMeshSpec s;
    s.pictures = {0xF800, 0xFFFF, 0x001F};
    s.pictureNames = {"tank", "_0x081346B5.tga.bin", "_0x0C2BCE25.tga.bin"};
    std::vector<PropVtx> v = {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)};
    for (PropVtx& x : v) {
        // Components are signed 10-bit fields: 511 is full positive, and 513 - 1024 = -511 is full
        // negative.
        x.normal = 511u | 513u << 10; // (1 -1 0), normalised by the mesh build
    }
    tst::PropDraw d = propSoup(0, v);
    // Spot and landscape are indices into the picture list above. The second draw leaves them
    // unset and must therefore stay out of the reflection copies.
    d.spot = 1;
    d.landscape = 2;
    d.reflect = 0.5f;
    s.draws = {d, propSoup(0, {at(5, 0, 0), at(6, 0, 0), at(5, 1, 0)})};
    Dump dump(s);
    ChrModel m;
    ModelNode* root = m.header(0);
    m.dl(root, {mtxCmd(0), kVtx, kEnd});
    m.hdr.numMatrices = 1;
    KlpModel rec{};
    testing::internal::CaptureStderr();
    const Gfx_le* list =
        klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", m.lists.front().data(), &m.hdr, &rec);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(list, nullptr) << err;
    ASSERT_NE(rec.reflgdl, nullptr) << err;
    // Amount 0.5 x 255 rounds to 128, the alpha of the primitive colour. Geometry bits 0x20000 and
    // 0x40000 turn on lighting and generated texture coordinates; the same bits are cleared after
    // the call so that later lists are not lit or sphere-mapped.
    const Gfx_le want[7] = {{0xFA000000u, 128}, {0xB7000000u, 0x00060000u}, {0x3AFFFFFFu, 0x400},
                            {0x06000000u, 0},   {0x3AFFFBFFu, 0},           {0xB6000000u, 0x00060000u},
                            {0xB8000000u, 0}};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(rec.reflgdl[i].w0, want[i].w0) << i;
        // Command 3 calls the copies, whose address is known only at run time. It is followed
        // further down instead of being compared.
        if (i != 3) {
            EXPECT_EQ(rec.reflgdl[i].w1, want[i].w1) << i;
        }
    }
    // The copies: the normal as colour, 127 x (0.7071 -0.7071 0) = (90 -90 0), every texture
    // scale set to 1/32 of full.
    const Gfx_le* copies = reinterpret_cast<const Gfx_le*>(uintptr_t(rec.reflgdl[3].w1));
    int textures = 0, loads = 0;
    for (int i = 0; i < listLength(copies); i++) {
        if (cmdOp(copies[i]) == 0xBB) {
            textures++;
            // Each half of the word is one axis: 0x0800 / 0x10000 = 1/32. Generated coordinates
            // need this scale in place of the one used for stored uvs.
            EXPECT_EQ(copies[i].w1, 0x08000800u);
        }
        if (cmdOp(copies[i]) == 0x04) {
            const KlmVtx* vt = reinterpret_cast<const KlmVtx*>(uintptr_t(copies[i].w1));
            loads++;
            EXPECT_EQ(vt[0].cn[0], 90);
            // Normals are signed bytes read here as unsigned, so -90 appears as 256 - 90 = 166.
            EXPECT_EQ(vt[0].cn[1], 166);
            EXPECT_EQ(vt[0].cn[2], 0);
            EXPECT_EQ(vt[0].cn[3], 255);
        }
    }
    // Makes sure the scale check in the loop ran at least once; a list with no texture command
    // would otherwise pass it unnoticed.
    EXPECT_GE(textures, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_NE(err.find("kelmprops: Palarm2Z: 1 gas-tank triangles reflect (spot map 1 x landscape 2, amount "
                       "128/255): lit and sphere-mapped, added over the picture (D1018)\n"),
              std::string::npos)
        << err;
}

TEST(KlpBuild, GlassAndTintedPanesInListsOfTheirOwn) {
    struct Case {
        const char* what;
        bool blended;
        const char* partner;
        bool glass, tint;
        const char* log;
        // Null by default, so the cases that leave it out build with the environment untouched.
        const char* env = nullptr; // a switch set for the build
    } cases[] = {
        {"a glass pane", true, "_0x059B9F65.tga.bin", true, false,
         "kelmprops: Palarm2Z: 1 glass pane triangles in a list of their own, fading with the game's pane "
         "opacity "
         "(D1017)\n"},
        {"a tinted pane", true, "_0x00B5FD45.bmp.bin", true, true,
         "kelmprops: Palarm2Z: 1 tinted-pane triangles (0 in the opaque leaf, 1 translucent) (D1017)\n"},
        {"not blended", false, "_0x059B9F65.tga.bin", false, false, nullptr},
        // Switched off: the panes stay in the body's list.
        {"tint off", true, "_0x00B5FD45.bmp.bin", true, false,
         "kelmprops: Palarm2Z: 1 glass pane triangles in a list of their own", "QF_KLNOTINT"},
        {"glass fade off", true, "_0x059B9F65.tga.bin", false, false, nullptr, "QF_KLNOGLASSFADE"},
    };
    std::map<std::string, int> bodyTriangleCommands;
    for (const Case& c : cases) {
        PropMeshSpec s;
        s.blended = c.blended;
        // The pane and a frame beside it (a body of glass alone has no list to draw).
        s.pictures = {0x8410, 0x8410, 0xF800};
        s.pictureNames = {"pane", c.partner, "frame"};
        tst::PropDraw d = propSoup(0, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)});
        // The pane's second picture is picture 1, and its name is what differs between the glass
        // and tinted cases; the pane's own picture and shape stay the same.
        d.partner = 1;
        s.draws = {d, propSoup(2, {at(5, 0, 0), at(6, 0, 0), at(5, 1, 0)})};
        Dump dump(s);
        ChrModel m;
        ModelNode* root = m.header(0);
        m.dl(root, {mtxCmd(0), kVtx, kEnd});
        m.hdr.numMatrices = 1;
        KlpModel rec{};
        if (c.env) {
            // Environment variables belong to the whole process. The switch is removed straight
            // after the build, before the ASSERT that could leave the test early and pass it on to
            // later tests.
            setenv(c.env, "1", 1);
        }
        testing::internal::CaptureStderr();
        const Gfx_le* list =
            klpBuildIn(dump.dir.path().c_str(), "Palarm2Z", m.lists.front().data(), &m.hdr, &rec);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.env) {
            unsetenv(c.env);
        }
        ASSERT_NE(list, nullptr) << c.what << err;
        EXPECT_EQ(rec.glassgdl != nullptr, c.glass) << c.what << err;
        EXPECT_EQ(rec.tintgdl != nullptr, c.tint) << c.what << err;
        if (rec.glassgdl) {
            // Under the body's matrix, the pane's combine words for both pairs.
            EXPECT_EQ(rec.glassgdl[0].w1, mtxCmd(0).w1);
            bool combine = false;
            for (int i = 0; i < listLength(rec.glassgdl); i++) {
                combine = combine || (rec.glassgdl[i].w0 == 0xFC1219FFu && rec.glassgdl[i].w1 == 0xFFCFFE00u);
            }
            EXPECT_TRUE(combine) << c.what;
        }
        if (rec.tintgdl) {
            // The tint list is a short wrapper: set the environment colour, call the pane's
            // triangles, end. The call's address differs from run to run, so its opcode alone is
            // compared.
            EXPECT_EQ(rec.tintgdl[0].w0, 0xFB000000u);
            EXPECT_EQ(rec.tintgdl[0].w1, 0x161514FFu);
            EXPECT_EQ(rec.tintgdl[1].w0, 0x06000000u);
            EXPECT_EQ(rec.tintgdl[2].w0, 0xB8000000u);
            EXPECT_NE(err.find("kelmprops: Palarm2Z: 1 tinted-pane triangles also drawn as the far grey: "),
                      std::string::npos)
                << err;
        }
        if (c.log) {
            EXPECT_NE(err.find(c.log), std::string::npos) << c.what << err;
        } else {
            EXPECT_EQ(err.find("(D1017)"), std::string::npos) << c.what << err;
        }
        // The body draws the frame, and the pane too unless the glass list took it.
        int& commands = bodyTriangleCommands[c.what];
        for (int i = 0; i < listLength(list); i++) {
            commands += cmdOp(list[i]) == 0xBF || cmdOp(list[i]) == 0xB1 ? 1 : 0;
        }
    }
    // The keys must match the case names exactly, as a misspelt one would read as a new zero
    // entry.
    EXPECT_GT(bodyTriangleCommands["glass fade off"], bodyTriangleCommands["a glass pane"]);
    EXPECT_EQ(bodyTriangleCommands["glass fade off"], bodyTriangleCommands["not blended"]);
    // Switching the tint off removes the extra grey list alone: the pane still goes to the glass
    // list, so the body draws as few triangles as with plain glass.
    EXPECT_EQ(bodyTriangleCommands["a glass pane"], bodyTriangleCommands["tint off"]);
}

// The synthetic dump's monitor, door and window, each built against a model of its own shape
// (placed at scale 1, as the synthetic data tables place them).
TEST(KlpBuild, TheSyntheticDumpsProps) {
    tst::TempDir top;
    ASSERT_TRUE(tst::KelmDumpBuilder().write(top.path()));
    auto build = [&](const char* file, const ModelFileHeader* obj, const Gfx_le* source, KlpModel* rec,
                     std::string* log) {
        // The row is copied so that changing its scale affects this build and not the shared
        // table. The lookup is used unchecked, so the file must be one the table lists.
        KlPropRow row = *kelmpropsRowData(kelmpropsRow(file));
        row.scale = 1;
        KlCaff c{};
        // The lambda returns a value, so gtest's ASSERT, which returns nothing, cannot be used
        // here.
        EXPECT_TRUE(klcaffOpen(&c, (top.path() + "/files/new/" + row.source + "/default.bin").c_str()))
            << file;
        testing::internal::CaptureStderr();
        const Gfx_le* list = klpBuildWith(&c, &row, file, source, obj, rec);
        *log = testing::internal::GetCapturedStderr();
        // The container is needed for the build alone; the checks afterwards use the log, the
        // record and whether a list came back.
        klcaffFree(&c);
        return list;
    };
    std::string log;
    Monitor mon;
    KlpModel tv{};
    EXPECT_NE(build("Ptv1Z", &mon.m.hdr, mon.m.lists.front().data(), &tv, &log), nullptr) << log;
    EXPECT_NE(log.find("kelmprops: Ptv1Z: 1 monitor screens, "), std::string::npos) << log;

    ChrModel door;
    ModelNode* root = door.header(0);
    ModelNode* frame = door.group(root, 0, 0, 0, 1);
    door.dl(frame, {mtxCmd(1), kVtx, kEnd});
    // The leaf's group stands 150 along x from the frame, which is where the synthetic door's
    // moving bone has to land at scale 1 to become a part on matrix 2.
    ModelNode* leaf = door.group(frame, 150, 0, 0, 2);
    ModelNode* leafNode = door.dl(leaf, {mtxCmd(2), kVtx, kEnd});
    door.hdr.numMatrices = 3;
    KlpModel d{};
    EXPECT_NE(build("Psteel_door1Z", &door.hdr, door.lists.front().data(), &d, &log), nullptr) << log;
    ASSERT_EQ(d.nparts, 1) << log;
    EXPECT_EQ(d.partmtx[0], 2);
    EXPECT_EQ(d.partnode[0], leafNode);

    ChrModel window;
    window.dl(window.header(0), {mtxCmd(0), kVtx, kEnd});
    window.hdr.numMatrices = 1;
    KlpModel w{};
    EXPECT_NE(build("PwindowZ", &window.hdr, window.lists.front().data(), &w, &log), nullptr) << log;
    EXPECT_NE(w.glassgdl, nullptr) << log;
}

} // namespace
