// Node matrices per kind against hand-worked numbers, LOD boundaries, BSP modes, tube rows and
// a head shared by two bodies.
#include "game/model/modelmtx.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "core/vi.h"
#include "game/player/player.h"
#include "players.h"

#include <cmath>
#include <vector>

#include "game/math/matrix.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "model_fixture.h"
#include "node_link.h"

using namespace mdl;

namespace {

// Returns a copy, so the assertion macros bind to a temporary value and not to the field inside
// the node or record.
template <class T> T val(T x) {
    return x;
}

// A tree built in host memory: nodes, records, one instance with its words and matrices.
struct Tree {
    // Nodes point at each other and at recs by address, so both vectors get their full size here
    // and must not grow later. A tree can hold 16 nodes; add() does not check this.
    std::vector<ModelNode> nodes = std::vector<ModelNode>(16);
    std::vector<ModelRoData> recs = std::vector<ModelRoData>(16);
    // One 32-bit word per record slot. The total that start() counts must fit in these 64.
    std::vector<u32> words = std::vector<u32>(64);
    // Stays at 8 entries even when a test lowers file.numMatrices, so an index past the lowered
    // count still lands in real memory where a stray write can be seen.
    std::vector<RenderPosView> mtx = std::vector<RenderPosView>(8);
    ModelFileHeader file{};
    Model inst{};
    Mtxf base;
    ModelRenderData rd{};
    int used = 0;

    // rd.basemtx points at this object's own base. A copied Tree would still refer to the base of
    // the one it was copied from, so trees are used in place or through pointers.
    Tree() {
        file.numMatrices = 8;
        matrix_4x4_set_identity(&base);
        rd.basemtx = &base;
    }
    // Takes the next node and the record of the same index, then links the node under parent; the
    // root is the call with a null parent. Records start zeroed, so a test fills in just the
    // fields it cares about, and a matrix index left alone is 0.
    ModelNode* add(u16 opcode, ModelNode* parent) {
        ModelNode* n = &nodes[used];
        n->Opcode = opcode;
        n->Data = &recs[used];
        used++;
        mdl::linkTestNode(file, n, parent);
        return n;
    }
    // Call once the tree is complete. The words are numbered first, because modelInit checks slots
    // against file.numRecords. Since modelInit also writes starting values into the words, tests
    // change instance state after this call, not before.
    void start() {
        file.numRecords = static_cast<s16>(modelCalculateRwDataIndexes(file.RootNode));
        modelInit(&inst, &file, words.data());
        inst.render_pos = mtx.data();
        rd.mtxlist = mtx.data();
    }
    // Runs one matrix pass and can be repeated on the same tree. The instance is pointed at mtx
    // again first, so m() reads what the latest pass wrote.
    void run() {
        inst.render_pos = mtx.data();
        modelUpdateMatrices(&rd, &inst);
    }
    Mtxf& m(int i) { return mtx[static_cast<size_t>(i)].mtx; }
};

// Checks the first three components of m.m[c]. Columns 0 to 2 are the turned and scaled X, Y and Z
// axes, and column 3 is the position.
void expectColumn(const Mtxf& m, int c, f32 x, f32 y, f32 z, f32 eps = 1e-5f) {
    EXPECT_NEAR(m.m[c][0], x, eps) << "column " << c;
    EXPECT_NEAR(m.m[c][1], y, eps) << "column " << c;
    EXPECT_NEAR(m.m[c][2], z, eps) << "column " << c;
}

// The base matrix moves everything by -100 in Z, so the root lands at 3 - 100 = -97. The child
// adds its 10 to the root's X of 1 and gets 11, while its X axis stays (1, 0, 0) because nothing
// turns.
TEST(ModelMatrices, FixedOffsetsMultiplyDownTheTree) {
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
    root->Data->GroupSimple.Origin = {{1, 2, 3}};
    root->Data->GroupSimple.Group1 = 0;
    ModelNode* child = t.add(MODELNODE_OPCODE_GROUPSIMPLE, root);
    child->Data->GroupSimple.Origin = {{10, 0, 0}};
    child->Data->GroupSimple.Group1 = 1;
    t.start();
    coord3d eye = {{0, 0, -100}};
    matrix_4x4_set_identity_and_position(&eye, &t.base);
    t.run();
    expectColumn(t.m(0), 3, 1, 2, -97);
    expectColumn(t.m(1), 3, 11, 2, -97);
    expectColumn(t.m(1), 0, 1, 0, 0);
}

TEST(ModelMatrices, HeaderRootTurnsScalesAndBlendsItsHeading) {
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_HEADER, nullptr);
    root->Data->Header.MatrixIndex = 2;
    t.start();
    // The words exist only after start(), and the heading and position are instance state, so they
    // are set here and not in the file's record.
    auto* rw = static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(&t.inst, root));
    rw->pos = {{1, 2, 3}};
    rw->unk14 = 1.5707964f; // a quarter turn: X goes to -Z
    // The scale lengthens the three axes to 2 but leaves the position at (1, 2, 3).
    t.inst.scale = 2;
    t.run();
    expectColumn(t.m(2), 0, 0, 0, -2);
    expectColumn(t.m(2), 1, 0, 2, 0);
    expectColumn(t.m(2), 2, 2, 0, 0);
    expectColumn(t.m(2), 3, 1, 2, 3);
    // Half way from a quarter turn toward a half turn: three eighths of a turn.
    rw->unk18 = 0.5f;
    // unk1c is the heading to blend toward and unk18 the share of the way: pi/2 + 0.5 * (pi -
    // pi/2) = 3pi/4, so the X axis becomes about (-0.707, 0, -0.707).
    rw->unk1c = 3.1415927f;
    t.inst.scale = 1;
    t.run();
    const f32 a = 3 * 3.1415927f / 4;
    expectColumn(t.m(2), 0, cosf(a), 0, -sinf(a));
    EXPECT_FLOAT_EQ(rw->unk14, 1.5707964f) << "the stored heading is not changed";
}

struct BendCase {
    f32 angle;
    f32 h;       // half angle
    f32 stretch; // Z basis factor
};

// One joint fills three matrices: the first takes the whole angle, the second half of it, and the
// third the same half with its Z axis stretched. Above half a turn the half is taken from the
// short way round, which is why 6.0 does not give 3.0.
TEST(ModelMatrices, BendJointsByHand) {
    // r.y 0.6: h 0.3, stretch sqrt(1 + tan 0.3); 2.0: h 1.0 (past 0.890118), stretch 1.5;
    // 6.0: h = 2pi - 0.1416 = 6.1416, bend angle 0.1416, stretch sqrt(1 + tan 0.1416).
    const BendCase cases[] = {
        {0.6f, 0.3f, sqrtf(1 + tanf(0.3f))},
        {2.0f, 1.0f, 1.5f},
        {6.0f, 6.2831855f - (6.2831855f - 6.0f) * 0.5f, sqrtf(1 + tanf((6.2831855f - 6.0f) * 0.5f))},
    };
    for (const BendCase& c : cases) {
        SCOPED_TRACE(c.angle);
        Tree t;
        ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Group1 = 0;
        ModelNode* knee =
            t.add(MODELNODE_OPCODE_OP03 | MODELGROUP_MTX_HAS_MATRIX1 | MODELGROUP_MTX_HAS_MATRIX2, root);
        knee->Data->Group.Origin = {{0, 5, 0}};
        knee->Data->Group.MatrixIDs[0] = 1;
        knee->Data->Group.MatrixIDs[1] = 2;
        knee->Data->Group.MatrixIDs[2] = 3;
        t.start();
        t.run();
        // The joint is worked directly with a chosen angle. run() comes first so that the root's
        // matrix, which the joint builds on, is already filled.
        sub_GAME_7F06E2B8(&t.rd, &t.inst, knee, c.angle);
        expectColumn(t.m(1), 0, cosf(c.angle), 0, -sinf(c.angle));
        expectColumn(t.m(2), 0, cosf(c.h), 0, -sinf(c.h));
        expectColumn(t.m(3), 0, cosf(c.h), 0, -sinf(c.h));
        // For 0.6 the stretch is sqrt(1 + 0.3093) = 1.144, giving a Z axis of about (0.338, 0,
        // 1.093). For 2.0 the same formula would give 1.599, so the 1.5 expected there shows the
        // fixed value in use.
        expectColumn(t.m(3), 2, sinf(c.h) * c.stretch, 0, cosf(c.h) * c.stretch);
        expectColumn(t.m(3), 3, 0, 5, 0);
    }
}

TEST(ModelMatrices, TheJointCallbackSeesOnlyJointsWithAParentMatrix) {
    // Static because the callback is a plain function pointer and its lambda cannot capture. The
    // list outlives the test body, so it is cleared before use in case the test is repeated.
    static std::vector<s32> seen;
    seen.clear();
    g_ModelJointPositionedFunc = [](s32 joint, Mtxf*) { seen.push_back(joint); };
    // Under a structure-only root: one joint below a matrix, one with no matrix above it.
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_NULL, nullptr);
    // Reaches the root through a node without a matrix, so joint 5 has no parent matrix and must
    // not be reported.
    ModelNode* orphan = t.add(MODELNODE_OPCODE_GROUP, root);
    orphan->Data->Group.MatrixIDs[0] = 5;
    ModelNode* fixed = t.add(MODELNODE_OPCODE_GROUPSIMPLE, root);
    fixed->Data->GroupSimple.Group1 = 0;
    ModelNode* j = t.add(MODELNODE_OPCODE_GROUP, fixed);
    j->Data->Group.MatrixIDs[0] = 4;
    t.start();
    t.run();
    // The hook is global. Left set, it would go on adding to the list during later tests.
    g_ModelJointPositionedFunc = nullptr;
    // The number passed to the callback is the joint's MatrixIDs[0].
    EXPECT_EQ(seen, std::vector<s32>{4});
}

struct LodCase {
    f32 z;    // the node's matrix Z translation (d = -z)
    f32 minD; // MinDistance
    bool disabled;
    bool live;
};

// The upper bound is inclusive (500 shows, 500.01 does not) and the lower one exclusive (20
// against a minimum of 20 is hidden). A minimum of 0 sets no lower bound, as d = -10 still shows.
// With distance disabled, 1000 no longer exceeds the maximum, and the level shows for minimums 0
// and -1 but not for 5.
TEST(ModelMatrices, LevelsOfDetailAtTheirBoundaries) {
    tst::usePlayers(1);
    // The distance depends on the view's scale and zoom, so these are fixed to make the tested
    // distance equal -z.
    g_CurrentPlayer->c_lodscalez = 1.0f;                    // a 60-degree, 240-line view
    g_CurrentPlayer->c_perspfovy = viGetFovY();             // not zoomed
    ASSERT_EQ(configSetValue("Video.LodDistance", 100), 1); // the port's multiplier is 1
    const LodCase cases[] = {
        {-500, 0, false, true},  {10, 0, false, true},   {-500.01f, 0, false, false}, {-50, 20, false, true},
        {-20, 20, false, false}, {-1000, 0, true, true}, {-1000, -1, true, true},     {-1000, 5, true, false},
    };
    for (const LodCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << " " << c.minD << " " << c.disabled);
        Tree t;
        ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Origin = {{0, 0, c.z}};
        root->Data->GroupSimple.Group1 = 0;
        ModelNode* lod = t.add(MODELNODE_OPCODE_LOD, root);
        ModelNode* level = t.add(MODELNODE_OPCODE_GROUPSIMPLE, lod);
        level->Data->GroupSimple.Group1 = 1;
        lod->Data->LOD.MinDistance = c.minD;
        lod->Data->LOD.MaxDistance = 500;
        lod->Data->LOD.Affects = level;
        t.start();
        modelSetDistanceDisabled(c.disabled ? 1 : 0);
        // A marker: a computed level would overwrite this X with 0, since no origin in the tree
        // has an X part.
        t.m(1).m[3][0] = 77;
        t.run();
        // The setting is global, so it is put back before the next case or test.
        modelSetDistanceDisabled(0);
        EXPECT_EQ(val(lod->Child), c.live ? level : nullptr);
        EXPECT_EQ(t.m(1).m[3][0] != 77, c.live) << "a hidden level is not computed";
    }
}

// Without a current player (a fuzzed model before any stage load) the level of detail uses
// the 60-degree view's scale instead of reading a missing record.
TEST(ModelMatrices, LevelOfDetailWithoutAPlayer) {
    tst::usePlayers(0);
    ASSERT_EQ(configSetValue("Video.LodDistance", 100), 1);
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
    // A distance of 500 sits exactly on the inclusive maximum, so a scale even slightly above 1
    // would hide the level and fail the test.
    root->Data->GroupSimple.Origin = {{0, 0, -500}};
    ModelNode* lod = t.add(MODELNODE_OPCODE_LOD, root);
    ModelNode* level = t.add(MODELNODE_OPCODE_GROUPSIMPLE, lod);
    level->Data->GroupSimple.Group1 = 1;
    lod->Data->LOD.MinDistance = 0;
    lod->Data->LOD.MaxDistance = 500;
    lod->Data->LOD.Affects = level;
    t.start();
    t.run();
    EXPECT_EQ(val(lod->Child), level);
}

// The pass orders the two children by relinking them. With the node at z = -5, the eye is 5 along
// +Z from the plane point, so in mode 0 the vector (0, 0, 1) gives +5 and left comes first, while
// (0, 0, -1) gives -5 and right does. Mode 5 puts right first even with the vector that favours
// left in mode 0.
TEST(ModelMatrices, BspOrderByMode) {
    struct Case {
        s16 mode;
        coord3d vector;
        bool leftFirst;
    };
    // The node sits at z = -5 in view space; the plane point is the origin.
    const Case cases[] = {
        {0, {{0, 0, 1}}, true},   {0, {{0, 0, -1}}, false}, {3, {{0, 0, 2}}, true},
        {3, {{0, 0, -2}}, false}, {1, {{1, 0, 0}}, false},  {5, {{0, 0, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Tree t;
        ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Origin = {{0, 0, -5}};
        root->Data->GroupSimple.Group1 = 0;
        ModelNode* bsp = t.add(MODELNODE_OPCODE_BSP, root);
        ModelNode* left = t.add(MODELNODE_OPCODE_NULL, bsp);
        ModelNode* right = t.add(MODELNODE_OPCODE_NULL, bsp);
        bsp->Data->BSP.leftChild = left;
        bsp->Data->BSP.rightChild = right;
        bsp->Data->BSP.Vector = c.vector;
        bsp->Data->BSP.reserved = c.mode;
        t.start();
        t.run();
        ModelNode* first = c.leftFirst ? left : right;
        ModelNode* second = c.leftFirst ? right : left;
        EXPECT_EQ(val(bsp->Child), first);
        EXPECT_EQ(val(first->Next), second);
        EXPECT_EQ(val(second->Prev), first);
        // The last child must end the list. After a swap, a leftover link from right to left would
        // make the siblings a loop.
        EXPECT_EQ(val(second->Next), nullptr);
    }
}

TEST(ModelMatrices, TubePictureRows) {
    EXPECT_EQ(D_800360C4[0][0], 0);
    EXPECT_EQ(D_800360C4[1][1], 4096);
    EXPECT_EQ(D_800360C4[16][0], 185);
    EXPECT_EQ(D_800360C4[28][2], 12);
    EXPECT_EQ(D_800360C4[31][0], 401);

    struct Case {
        coord3d origin;
        s32 byte; // picture byte the slot takes
    };
    // Side on: u = (0, 0, 1), theta = pi/2 (row 16), phi = 0: 185 + (1024 >> 11) = 185.
    // Along -Y: theta = pi, the last band, index 401 (the second byte after the 400).
    const Case cases[] = {{{{0, 0, -10}}, 185}, {{{0, 10, 0}}, 401}, {{{0, -10, 0}}, 0}};
    // The direction used runs from the node back to the eye, so an origin of (0, 10, 0) looks
    // along -Y. The opposite origin, (0, -10, 0), gives +Y and theta = 0, which is row 0 and byte
    // 0.
    for (const Case& c : cases) {
        Tree t;
        ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Origin = c.origin;
        root->Data->GroupSimple.Group1 = 0;
        ModelNode* tube = t.add(MODELNODE_OPCODE_OP07, root);
        // The picture bytes follow directly after the 48-byte head of the record. Any that run
        // past this entry land in later entries of recs, so the tube has to be the last node
        // added.
        u8* pictures = reinterpret_cast<u8*>(&tube->Data->Op07) + 48;
        for (int i = 0; i < 402; i++) {
            // Each byte holds the low 8 bits of its own index, so the value read back tells which
            // byte was picked.
            pictures[i] = static_cast<u8>(i & 0xFF);
        }
        // The last band gets its own mark in place of 401 & 0xFF = 145.
        pictures[401] = 99;
        t.start();
        t.run();
        auto* rw = static_cast<ModelRwData_Op07Record*>(modelGetNodeRwData(&t.inst, tube));
        EXPECT_EQ(rw->index, c.byte == 401 ? 99 : (c.byte & 0xFF)) << c.origin.y;
    }
}

TEST(ModelMatrices, ASwitchSetOffHidesItsSubtree) {
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
    root->Data->GroupSimple.Group1 = 0;
    ModelNode* sw = t.add(MODELNODE_OPCODE_SWITCH, root);
    ModelNode* part = t.add(MODELNODE_OPCODE_GROUPSIMPLE, sw);
    part->Data->GroupSimple.Group1 = 1;
    sw->Data->Switch.Controls = part;
    t.start();
    auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(&t.inst, sw));
    // start() leaves a switch visible, so hiding a part takes an explicit write.
    EXPECT_EQ(rw->visible, 1);
    rw->visible = 0;
    t.m(1).m[3][0] = 77;
    t.run();
    // The switch hides its part by dropping the Child link; Controls still names the part. The
    // walk then never reaches it and the marker 77 survives.
    EXPECT_EQ(val(sw->Child), nullptr);
    EXPECT_EQ(t.m(1).m[3][0], 77);
}

TEST(ModelMatrices, AMatrixIndexPastTheArrayIsNotWritten) {
    Tree t;
    // Only indices 0 and 1 are now valid, though the storage still has 8 entries, so reading m(5)
    // below is a fair test for a stray write.
    t.file.numMatrices = 2;
    ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
    root->Data->GroupSimple.Group1 = 5;
    t.start();
    t.m(5).m[0][0] = 42;
    const std::string log = tst::stderrOf([&] { t.run(); });
    EXPECT_EQ(t.m(5).m[0][0], 42);
    EXPECT_NE(log.find("matrix index 5 outside its 2 matrices"), std::string::npos) << log;
}

TEST(ModelMatrices, LoopedLinksEndTheWalk) {
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
    root->Data->GroupSimple.Group1 = 0;
    ModelNode* a = t.add(MODELNODE_OPCODE_NULL, root);
    t.start();
    // Made after start(), which walks the tree too, so that the matrix pass is the one that meets
    // the loop. A walk without a limit would hang here.
    a->Next = a; // a re-link gone wrong
    const std::string log = tst::stderrOf([&] { t.run(); });
    EXPECT_NE(log.find("matrix pass walked"), std::string::npos) << log;
}

TEST(ModelMatrices, OneHeadOnTwoBodiesInTurn) {
    Tree a, b;
    tst::mapConsoleMemory();
    // The head: one fixed offset.
    ModelNode headRoot{};
    ModelRoData headRec{};
    headRoot.Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
    headRoot.Data = &headRec;
    headRec.GroupSimple.Origin = {{0, 1, 0}};
    // An index into the matrices of whichever body wears the head, so the result is read from m(3)
    // of each tree.
    headRec.GroupSimple.Group1 = 3;
    ModelFileHeader head{};
    head.RootNode = &headRoot;
    head.numMatrices = 1;
    ModelNode* places[2];
    Tree* trees[2] = {&a, &b};
    for (int i = 0; i < 2; i++) {
        Tree& t = *trees[i];
        ModelNode* root = t.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Origin = {{static_cast<f32>(100 * (i + 1)), 0, 0}};
        root->Data->GroupSimple.Group1 = 0;
        places[i] = t.add(MODELNODE_OPCODE_HEAD, root);
        t.start();
        t.file.numRecords = static_cast<s16>(t.file.numRecords + 1);
        modelAttachHead(&t.inst, places[i], &head);
    }
    // The second attachment left the head's Parent at b's placeholder. Each pass must link the
    // head to its own body again before computing it, or a's head would be placed from b: 100 is
    // expected here and 200 for b.
    a.run();
    EXPECT_EQ(val(headRoot.Parent), places[0]);
    expectColumn(a.m(3), 3, 100, 1, 0);
    b.run();
    EXPECT_EQ(val(headRoot.Parent), places[1]);
    expectColumn(b.m(3), 3, 200, 1, 0);
}

} // namespace

namespace {

TEST(ModelMatrices, JpDebugLinesOfTheMatrixCalls) {
    // Zeroed, so basemtx is null as well. instcalcmatrices is expected to report both the missing
    // instance and the missing base matrix in one call, so it must not stop at the first.
    ModelRenderData rd{};
    const std::string log = tst::stderrOf([&] {
        subcalcmatrices(&rd, nullptr);
        instcalcmatrices(&rd, nullptr);
        getsubmatrix(nullptr);
    });
    EXPECT_NE(log.find("subcalcmatrices: no objanim!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("instcalcmatrices: no objinst!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("instcalcmatrices: no basemtx!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("getsubmatrix: no objinst!\n"), std::string::npos) << log;
}

} // namespace
