// Joint lists: the pool, depths per kind, the attached-model order, the sort, and the ray
// tests against boxes and hit spheres, with expected values worked by hand.
#include "game/model/modelhit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/math/matrix.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "node_link.h"

namespace {

// Two to the power minus 16, the step by which the attached-model order moves depths. Being a
// power of two, a few steps off a small whole depth still fit an f32 exactly, so the tests can
// compare with EXPECT_EQ instead of a tolerance.
constexpr double kE = 1.0 / 65536.0;

// A tree built in host memory: nodes, records, one instance with its words and matrices.
struct Tree {
    // Sized once in the constructor and not grown afterwards. Nodes, records and the instance
    // point into these vectors, so a resize or a copy of the Tree would leave pointers to other
    // storage.
    std::vector<ModelNode> nodes;
    std::vector<ModelRoData> recs;
    std::vector<u32> words = std::vector<u32>(256);
    std::vector<RenderPosView> mtx = std::vector<RenderPosView>(8);
    std::vector<ModelNode*> switches;
    ModelFileHeader file{};
    Model inst{};
    int used = 0;

    // `capacity` bounds the number of nodes: add() indexes without a check, so a test with more
    // than 32 nodes has to pass its own figure.
    explicit Tree(int capacity = 32)
        : nodes(static_cast<size_t>(capacity)), recs(static_cast<size_t>(capacity)) {
        // Matches the size of `mtx`. Tests that need a node without a matrix use index 99, which
        // lies past this count.
        file.numMatrices = 8;
        for (auto& m : mtx) {
            matrix_4x4_set_identity(&m.mtx);
        }
    }
    // Takes the next unused node and pairs it with the record of the same index, then links it
    // under `parent`; a null parent makes it the root. Walks meet siblings in the order they were
    // added, which the expected lists rely on.
    ModelNode* add(u16 opcode, ModelNode* parent) {
        ModelNode* n = &nodes[static_cast<size_t>(used)];
        n->Opcode = opcode;
        n->Data = &recs[static_cast<size_t>(used)];
        used++;
        mdl::linkTestNode(file, n, parent);
        return n;
    }
    // A simple group owning matrix `index`.
    ModelNode* joint(ModelNode* parent, s16 index) {
        ModelNode* n = add(MODELNODE_OPCODE_GROUPSIMPLE, parent);
        n->Data->GroupSimple.Group1 = index;
        return n;
    }
    // `part` is the number the ray tests return on a hit. The same `lo` and `hi` serve all three
    // axes, so the box is a cube, with half-width 1 by default.
    ModelNode* box(ModelNode* parent, u32 part, f32 lo = -1, f32 hi = 1) {
        ModelNode* n = add(MODELNODE_OPCODE_BBOX, parent);
        n->Data->BoundingBox.ModelNumber = part;
        n->Data->BoundingBox.Bounds = {lo, hi, lo, hi, lo, hi};
        return n;
    }
    // Call this once the tree is complete: the run-time data indexes come from a walk down from
    // the root, and the instance is set up from the resulting count. Run-time data, such as a
    // switch's visible flag, can be written only after it. Matrices live in `mtx` from
    // construction on and may be placed later.
    void start() {
        file.numRecords = static_cast<s16>(modelCalculateRwDataIndexes(file.RootNode));
        if (!switches.empty()) {
            file.Switches = switches.data();
            file.numSwitches = static_cast<s16>(switches.size());
        }
        modelInit(&inst, &file, words.data());
        inst.render_pos = mtx.data();
    }
    Mtxf& m(int i) { return mtx[static_cast<size_t>(i)].mtx; }
    // Resets the whole matrix, not just the translation, so changes to the axes must come after
    // this call.
    void at(int i, f32 x, f32 y, f32 z) {
        coord3d p = {{x, y, z}};
        matrix_4x4_set_identity_and_position(&p, &m(i));
    }
};

// Stops after one entry more than the pool holds. A list that loops back on itself therefore gives
// a wrong size and a failed check rather than an endless test.
std::vector<ModelHitEntry*> entries(ModelHitEntry* list) {
    std::vector<ModelHitEntry*> out;
    for (ModelHitEntry* e = list; e && out.size() <= MODEL_HIT_ENTRIES; e = e->next) {
        out.push_back(e);
    }
    return out;
}

// Links and back links of a list agree, the head has no prev and the tail no next.
void expectWellLinked(ModelHitEntry* list) {
    // ASSERT_NE returns from this helper alone; the calling test carries on after a null list.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->prev, nullptr);
    for (ModelHitEntry* e = list; e->next; e = e->next) {
        EXPECT_EQ(e->next->prev, e);
    }
}

// Bounded like entries(): a looped free list counts one too many and so differs from
// MODEL_HIT_ENTRIES.
s32 freeCount() {
    s32 n = 0;
    for (ModelHitEntry* e = g_ModelHitFreeList; e && n <= MODEL_HIT_ENTRIES; e = e->next) {
        n++;
    }
    return n;
}

class ModelHit : public ::testing::Test {
  protected:
    // The pool is global, and several tests end without giving their entries back. Rebuilding it
    // before each test lets them expect entries from index 0 on.
    void SetUp() override { initModelHitEntryFreeList(); }
};

TEST_F(ModelHit, TheFreeListHoldsEveryEntryInArrayOrder) {
    EXPECT_EQ(g_ModelHitFreeList, &g_ModelHitEntries[0]);
    EXPECT_EQ(g_ModelHitEntries[0].prev, nullptr);
    for (int i = 0; i + 1 < MODEL_HIT_ENTRIES; i++) {
        ASSERT_EQ(g_ModelHitEntries[i].next, &g_ModelHitEntries[i + 1]) << i;
        ASSERT_EQ(g_ModelHitEntries[i + 1].prev, &g_ModelHitEntries[i]) << i;
    }
    EXPECT_EQ(g_ModelHitEntries[MODEL_HIT_ENTRIES - 1].next, nullptr);
}

TEST_F(ModelHit, JointsTakeEntriesInWalkOrderAndGiveThemBack) {
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_HEADER, nullptr);
    ModelNode* dl = t.add(MODELNODE_OPCODE_DL, root);
    // The DL node gets no entry itself, but the walk must still go down through it to reach this
    // group.
    ModelNode* g = t.add(MODELNODE_OPCODE_GROUP, dl); // a joint below a non-joint
    t.box(g, 1);
    ModelNode* s = t.joint(root, 1);
    t.start();

    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
    auto got = entries(list);
    // Five nodes give three entries: the header, the group and the simple group. The DL and the
    // box are not joints. The order is depth first, so `g` comes before its parent's sibling `s`.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], &g_ModelHitEntries[0]);
    EXPECT_EQ(got[0]->rootnode, root);
    EXPECT_EQ(got[1]->rootnode, g);
    EXPECT_EQ(got[2]->rootnode, s);
    for (auto* e : got) {
        EXPECT_EQ(e->model, &t.inst);
    }
    expectWellLinked(list);
    // Entries leave from the front of the free list, so the fourth array entry becomes its head.
    // Its back link must be cleared, or it would still point at an entry now in use.
    EXPECT_EQ(g_ModelHitFreeList, &g_ModelHitEntries[3]);
    EXPECT_EQ(g_ModelHitFreeList->prev, nullptr);

    // A second instance's joints follow the first's.
    Tree u;
    ModelNode* r2 = u.joint(nullptr, 0);
    u.start();
    // With a list passed in, new entries join its tail and the same head comes back. One list can
    // so hold the joints of several instances, told apart by `model`.
    EXPECT_EQ(sub_GAME_7F06B120(list, &u.inst), list);
    got = entries(list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3]->rootnode, r2);
    EXPECT_EQ(got[3]->model, &u.inst);
    expectWellLinked(list);

    // The whole list goes back in front of the remaining free entries, joined in both directions:
    // entry 3 leads to entry 4 and back. Releasing a null list changes nothing.
    sub_GAME_7F06B248(list);
    EXPECT_EQ(g_ModelHitFreeList, list);
    EXPECT_EQ(got[3]->next, &g_ModelHitEntries[4]);
    EXPECT_EQ(g_ModelHitEntries[4].prev, got[3]);
    EXPECT_EQ(freeCount(), MODEL_HIT_ENTRIES);
    sub_GAME_7F06B248(nullptr);
    EXPECT_EQ(freeCount(), MODEL_HIT_ENTRIES);
}

// Three ways to have nothing to walk: a file whose root is null, an instance without a file, and
// no instance at all. Each gives a null list and leaves the pool full.
TEST_F(ModelHit, NothingIsTakenWithoutARootOrAFile) {
    Tree t;
    t.start();
    EXPECT_EQ(sub_GAME_7F06B120(nullptr, &t.inst), nullptr);
    Model none{};
    EXPECT_EQ(sub_GAME_7F06B120(nullptr, &none), nullptr);
    EXPECT_EQ(sub_GAME_7F06B120(nullptr, nullptr), nullptr);
    EXPECT_EQ(freeCount(), MODEL_HIT_ENTRIES);
}

TEST_F(ModelHit, The601stJointGetsNoEntry) {
    // One root and 600 children make 601 joints, one more than the pool holds.
    Tree t(602);
    ModelNode* root = t.joint(nullptr, 0);
    for (int i = 0; i < 600; i++) {
        t.joint(root, 0);
    }
    t.start();
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
    auto got = entries(list);
    ASSERT_EQ(got.size(), 600u);
    // The walk fills the list up to the 600th node, index 599. The last child is left out without
    // an error, and the list still ends in null.
    EXPECT_EQ(got.back()->rootnode, &t.nodes[599]);
    EXPECT_EQ(got.back()->next, nullptr);
    EXPECT_EQ(g_ModelHitFreeList, nullptr);

    Tree u;
    u.joint(nullptr, 0);
    u.start();
    // With the pool empty, another instance gets a null list, and the entries already handed out
    // are not disturbed.
    EXPECT_EQ(sub_GAME_7F06B120(nullptr, &u.inst), nullptr);
    EXPECT_EQ(entries(list).size(), 600u);

    sub_GAME_7F06B248(list);
    EXPECT_EQ(freeCount(), MODEL_HIT_ENTRIES);
}

TEST_F(ModelHit, ALoopInTheLinksEndsTheWalk) {
    Tree t;
    ModelNode* root = t.joint(nullptr, 0);
    ModelNode* dl = t.add(MODELNODE_OPCODE_DL, root);
    // The loop is made before start(), so the walk that numbers the run-time data has to end on it
    // as well as the joint walk. The DL node is no joint, which leaves the root as the single
    // entry.
    dl->Next = dl;
    t.start();
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
    EXPECT_EQ(entries(list).size(), 1u);
}

// Matrix 2 counts x twice and y once into the view Z, and lies 50 in front of the eye.
TEST_F(ModelHit, DepthsPerKind) {
    Tree t;
    ModelNode* root = t.add(MODELNODE_OPCODE_HEADER, nullptr);
    ModelNode* g = t.add(MODELNODE_OPCODE_GROUP, root);
    ModelNode* s = t.joint(g, 2);
    // The header and the group each name a second node, and their depth is the middle between
    // their own matrix and that node's. The nodes added below `s` have no matrix of their own and
    // use matrix 2.
    root->Data->Header.MatrixIndex = 0;
    root->Data->Header.FirstGroup = g;
    g->Data->Group.MatrixIDs[0] = 1;
    g->Data->Group.ChildGroup = s;
    ModelNode* o11 = t.add(MODELNODE_OPCODE_OP11, s);
    o11->Data->Op11.pos = {{1, 2, 3}};
    ModelNode* o12 = t.add(MODELNODE_OPCODE_GUNFIRE, s);
    o12->Data->Gunfire.Offset = {{1, 2, 3}};
    ModelNode* sh = t.add(MODELNODE_OPCODE_SHADOW, s);
    sh->Data->Shadow.pos = {1, 3};
    sh->Data->Shadow.Header = root;
    ModelNode* o14 = t.add(MODELNODE_OPCODE_OP14, s);
    o14->Data->Op14.pos = {{1, 2, 3}};
    ModelNode* il = t.add(MODELNODE_OPCODE_INTERLINK, s);
    il->Data->Interlinkage.pos = {{0, 0, 10}};
    il->Data->Interlinkage.pos2 = {{0, 0, 20}};
    ModelNode* o16 = t.add(MODELNODE_OPCODE_OP16, s);
    o16->Data->Op16.pos = {{1, 2, 3}};
    ModelNode* lone = t.add(MODELNODE_OPCODE_GROUP, s); // no second node
    lone->Data->Group.MatrixIDs[0] = 3;
    t.start();
    // Exists only after start(). The shadow takes its height from here: ground 5 minus the
    // header's y of 2 gives 3.
    auto* header = static_cast<ModelRwData*>(modelGetNodeRwData(&t.inst, root));
    ASSERT_NE(header, nullptr);
    header->Header.ground = 5;
    header->Header.pos.y = 2;
    // The eye looks down -Z, so a depth is the negated view Z: a translation of -10 is a depth of
    // 10.
    t.at(0, 0, 0, -10);
    t.at(1, 0, 0, -30);
    t.at(2, 0, 0, -50);
    // Set after at(), which would wipe them. A local point (x, y, z) now has view Z 2x + y + z -
    // 50; for (1, 2, 3) that is -43, a depth of 43.
    t.m(2).m[0][2] = 2;
    t.m(2).m[1][2] = 1;
    t.at(3, 0, 0, -70);

    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
    sub_GAME_7F06B29C(list);
    struct Want {
        ModelNode* node;
        f32 depth;
    };
    // In list order, which is the order the nodes were added. The shadow's point (1, 3, 3) gives 2
    // + 3 + 3 - 50 = -42. The interlink's ends lie at depths 40 and 30, and the smaller counts.
    const Want want[] = {
        {root, 20},            // (10 + 30) / 2
        {g, 40},               // (30 + 50) / 2
        {s, 50},    {o11, 43}, // 50 - (2 + 2 + 3)
        {o12, 43},  {sh, 42},  // the point (1, 5 - 2, 3)
        {o14, 43},  {il, 30},  // the nearer end
        {o16, 43},  {lone, 70},
    };
    auto got = entries(list);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i]->rootnode, want[i].node) << i;
        EXPECT_FLOAT_EQ(got[i]->sortvalue, want[i].depth) << i;
    }
}

TEST_F(ModelHit, ADepthWithoutAMatrixKeepsItsValue) {
    Tree t;
    ModelNode* root = t.joint(nullptr, 99); // past the matrix array
    t.start();
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
    ASSERT_EQ(list->rootnode, root);
    // A marker value: with no matrix to measure from, the depth pass must leave the field as it
    // was rather than write a zero or read past the array.
    list->sortvalue = 7;
    sub_GAME_7F06B29C(list);
    EXPECT_EQ(list->sortvalue, 7);
}

// --- sort ---

ModelHitEntry* listOf(Tree& t, const std::vector<f32>& values) {
    ModelNode* root = t.joint(nullptr, 0);
    for (size_t i = 1; i < values.size(); i++) {
        t.joint(root, 0);
    }
    t.start();
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
    size_t i = 0;
    for (ModelHitEntry* e = list; e; e = e->next) {
        e->sortvalue = values[i++];
    }
    return list;
}

TEST_F(ModelHit, SortRunsFarToNearAndEqualDepthsKeepTheirOrder) {
    Tree t;
    ModelHitEntry* list = listOf(t, {5, 7, 5, 9, 7});
    auto before = entries(list);
    ModelHitEntry* sorted = sub_GAME_7F06BB28(list);
    auto got = entries(sorted);
    // 9 comes first, then the two 7s (places 1 and 4), then the two 5s (places 0 and 2), each pair
    // in its old order.
    const std::vector<ModelHitEntry*> want = {before[3], before[1], before[4], before[0], before[2]};
    EXPECT_EQ(got, want);
    expectWellLinked(sorted);
    EXPECT_EQ(got.back()->next, nullptr);
}

// Lists of 20 and of 70 joints, depths (3i mod 10) with a not-a-number every 16th: the
// deepest first, equal depths in list order, the not-a-numbers last in theirs, however long.
TEST_F(ModelHit, LongListsSortAsShortOnes) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (size_t n : {20u, 70u}) {
        SCOPED_TRACE(n);
        Tree t(static_cast<int>(n));
        std::vector<f32> values;
        for (size_t i = 0; i < n; i++) {
            // Not-a-numbers stand at place 5 in the short list and at 5, 21, 37, 53 and 69 in the
            // long one.
            values.push_back(i % 16 == 5 ? nan : static_cast<f32>((3 * i) % 10));
        }
        ModelHitEntry* list = listOf(t, values);
        auto before = entries(list);
        std::vector<ModelHitEntry*> want;
        // The expected order is built without a sort: one pass per whole depth from 9 down to 0,
        // each keeping list order. A not-a-number equals no depth, so these passes skip it and the
        // loop below adds it at the end.
        for (int depth = 9; depth >= 0; depth--) {
            for (size_t i = 0; i < n; i++) {
                if (values[i] == static_cast<f32>(depth)) {
                    want.push_back(before[i]);
                }
            }
        }
        for (size_t i = 0; i < n; i++) {
            if (std::isnan(values[i])) {
                want.push_back(before[i]);
            }
        }
        ModelHitEntry* sorted = sub_GAME_7F06BB28(list);
        EXPECT_EQ(entries(sorted), want);
        expectWellLinked(sorted);
    }
}

// The smallest lists: one entry comes back as the same head with both links null, and a null list
// gives null.
TEST_F(ModelHit, AListOfOneSortsToItself) {
    Tree t;
    ModelHitEntry* list = listOf(t, {3});
    ModelHitEntry* sorted = sub_GAME_7F06BB28(list);
    EXPECT_EQ(sorted, list);
    EXPECT_EQ(sorted->next, nullptr);
    EXPECT_EQ(sorted->prev, nullptr);
    EXPECT_EQ(sub_GAME_7F06BB28(nullptr), nullptr);
}

TEST_F(ModelHit, ValuesNeverPickedStayInTheList) {
    Tree t;
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    ModelHitEntry* list = listOf(t, {nan, 1, -5e9f, 2});
    auto before = entries(list);
    auto got = entries(sub_GAME_7F06BB28(list));
    // Both the not-a-number and -5e9 count as never picked. They follow the sorted part in list
    // order, so the not-a-number, which came first, stays ahead of -5e9.
    const std::vector<ModelHitEntry*> want = {before[3], before[1], before[0], before[2]};
    EXPECT_EQ(got, want);
}

// --- attached-model order ---

struct Attached {
    Tree host, gun;
    ModelNode *a, *c, *d, *op16;

    // a, c, d: depths of the host's three switch joints; s: the attached model's depth;
    // k1 and k2: the signs of the second and third columns against the attachment point.
    Attached(f32 av, f32 cv, f32 dv, f32 s, f32 k1, f32 k2) {
        ModelNode* root = host.joint(nullptr, 0);
        a = host.joint(root, 1);
        c = host.joint(root, 2);
        d = host.joint(root, 3);
        // The attached model's node indexes look into this table: 0 gives `a`, 1 gives `c` and 2
        // gives `d`.
        host.switches = {a, c, d};
        host.start();
        host.at(0, 0, 0, -100);
        host.at(1, 0, 0, -av);
        host.at(2, 0, 0, -cv);
        host.at(3, 0, 0, -dv);

        ModelNode* groot = gun.joint(nullptr, 0);
        op16 = gun.add(MODELNODE_OPCODE_OP16, groot);
        op16->Data->Op16.pos = {{0, 0, 0}};
        op16->Data->Op16.nodeindex0e = 0;
        op16->Data->Op16.nodeindex0c = 1;
        op16->Data->Op16.nodeindex10 = 2;
        gun.start();
        // Points into this same object, so an Attached must stay where it was built.
        gun.inst.attachedto = &host.inst;
        Mtxf& m = gun.m(0);
        matrix_4x4_set_identity(&m);
        // The attachment point is (1, 1, -s). Against it, m[1] = (0, k1, 0) gives k1 and m[2] =
        // (k2, 0, 0) gives k2, so each sign can be set without changing the other or the depth s.
        m.m[1][0] = 0, m.m[1][1] = k1, m.m[1][2] = 0;
        m.m[2][0] = k2, m.m[2][1] = 0, m.m[2][2] = 0;
        m.m[3][0] = 1, m.m[3][1] = 1, m.m[3][2] = -s;
    }
    // Both instances must be in one list before the depth pass, since the pass moves the host's
    // joints and the attached model relative to each other.
    ModelHitEntry* run(bool withGun = true) {
        ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &host.inst);
        if (withGun) {
            list = sub_GAME_7F06B120(list, &gun.inst);
        }
        sub_GAME_7F06B29C(list);
        return list;
    }
    static f32 value(ModelHitEntry* list, ModelNode* node) {
        for (ModelHitEntry* e = list; e; e = e->next) {
            if (e->rootnode == node) {
                return e->sortvalue;
            }
        }
        // No row expects -1, so a node missing from the list shows up as a failed comparison.
        return -1;
    }
};

TEST_F(ModelHit, AttachedModelOrder) {
    struct Row {
        f32 a, c, d, s, k1, k2;
        double wa, wc, wd, ws;
    };
    // Traced for the first row: a is 10, d is 8 and the attached model 12, so it moves two steps
    // in front of the nearer one, to 8 - 2 * kE. In the third row it is already nearer than both,
    // at 9, and stays. When a and d move instead, a goes four steps in front and d two or six,
    // which keeps whichever was farther still the farther.
    const Row rows[] = {
        // behind the third axis: the attached model goes just in front of d or a
        {10, 5, 8, 12, 1, -1, 10, 5, 8, 8 - 2 * kE},
        {10, 5, 12, 20, 1, -1, 10, 5, 12, 10 - 2 * kE},
        {10, 5, 12, 9, 1, -1, 10, 5, 12, 9},
        // in front: a and d go just in front of it
        {15, 5, 12, 10, 1, 1, 10 - 4 * kE, 5, 10 - 6 * kE, 10},
        {12, 5, 15, 10, 1, 1, 10 - 4 * kE, 5, 10 - 2 * kE, 10},
        // behind the second axis: everything nearer than it moves in front of c
        {4, 3, 5, 10, -1, 1, 3 - 4 * kE, 3, 3 - 2 * kE, 3 - kE},
        {5, 3, 4, 10, -1, 1, 3 - 4 * kE, 3, 3 - 6 * kE, 3 - kE},
        {4, 12, 5, 10, -1, 1, 4, 12, 5, 10},
        // in front of it: c goes just in front of the attached model, or of a or d
        {5, 20, 6, 10, 1, 1, 5, 10 - kE, 6, 10},
        {25, 20, 3, 10, 1, 1, 10 - 4 * kE, 10 - 5 * kE, 3, 10},
    };
    for (const Row& r : rows) {
        // The fixture rebuilds the pool once per test, not per row. Without this, the entries of
        // the last row, whose models are gone, would stay taken.
        initModelHitEntryFreeList();
        Attached w(r.a, r.c, r.d, r.s, r.k1, r.k2);
        ModelHitEntry* list = w.run();
        SCOPED_TRACE(testing::Message() << "a " << r.a << " c " << r.c << " d " << r.d << " s " << r.s
                                        << " k1 " << r.k1 << " k2 " << r.k2);
        EXPECT_EQ(Attached::value(list, w.a), static_cast<f32>(r.wa));
        EXPECT_EQ(Attached::value(list, w.c), static_cast<f32>(r.wc));
        EXPECT_EQ(Attached::value(list, w.d), static_cast<f32>(r.wd));
        EXPECT_EQ(Attached::value(list, w.op16), static_cast<f32>(r.ws));
    }
}

// Each block removes one condition from the first row of AttachedModelOrder, where the attached
// model would move from 12 to just under 8. Here it stays at 12.
TEST_F(ModelHit, WithoutAttachedToModelOrAllThreeJointsTheDepthsArePlain) {
    {
        Attached w(10, 5, 8, 12, 1, -1);
        w.gun.inst.attachedto = nullptr;
        ModelHitEntry* list = w.run();
        EXPECT_EQ(Attached::value(list, w.op16), 12);
        sub_GAME_7F06B248(list);
    }
    {
        Attached w(10, 5, 8, 12, 1, -1);
        // The table holds three joints, so 3 is the first index outside it. One missing joint is
        // enough to drop the whole adjustment.
        w.op16->Data->Op16.nodeindex10 = 3; // past the switch table
        ModelHitEntry* list = w.run();
        EXPECT_EQ(Attached::value(list, w.op16), 12);
        EXPECT_EQ(Attached::value(list, w.d), 8);
        sub_GAME_7F06B248(list);
    }
    {
        Attached w(10, 5, 8, 12, 1, -1);
        ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &w.gun.inst); // host joints absent
        sub_GAME_7F06B29C(list);
        EXPECT_EQ(Attached::value(list, w.op16), 12);
    }
}

// --- box test ---

struct BoxCase {
    const char* what;
    f32 scale;
    coord3d start, dir;
    f32 lo, hi;
    bool hit;
};

TEST(ModelHitBox, RayAgainstBox) {
    // In the corner case x enters at t = 1 and y leaves at t = 1, and this equality counts as a
    // hit. Starting at y = 0.25 makes y leave at 0.75, before x enters, which is a miss. With a
    // zero direction the answer depends on whether the start lies inside the box.
    const BoxCase cases[] = {
        {"starts inside", 1, {{0, 0, 0}}, {{1, 0, 0}}, -1, 1, true},
        {"box behind, pointing away", 1, {{0, 0, 10}}, {{0, 0, 1}}, -1, 1, false},
        {"box ahead", 1, {{0, 0, 10}}, {{0, 0, -1}}, -1, 1, true},
        {"touches a corner: entry equals exit", 1, {{-1, 0, 0.5f}}, {{1, 1, 0}}, 0, 1, true},
        {"passes the corner", 1, {{-1, 0.25f, 0.5f}}, {{1, 1, 0}}, 0, 1, false},
        {"scaled box reaches 2", 2, {{-5, 1.5f, 0}}, {{1, 0, 0}}, -1, 1, true},
        {"scaled box ends at 2", 2, {{-5, 2.5f, 0}}, {{1, 0, 0}}, -1, 1, false},
        {"parallel outside a slab", 1, {{-5, 3, 0}}, {{1, 0, 0}}, -1, 1, false},
        {"no direction, outside", 1, {{-5, 0, 0}}, {{0, 0, 0}}, -1, 1, false},
        {"no direction, inside", 1, {{0, 0, 0}}, {{0, 0, 0}}, -1, 1, true},
        {"oblique through", 1, {{-3, -3, -3}}, {{1, 1, 1}}, -1, 1, true},
        {"oblique past", 1, {{-4, 0, 0.5f}}, {{1, 0, 1}}, -1, 1, false},
    };
    for (const BoxCase& c : cases) {
        ModelRoData_BoundingBoxRecord box{};
        box.Bounds = {c.lo, c.hi, c.lo, c.hi, c.lo, c.hi};
        Mtxf m;
        matrix_4x4_set_identity(&m);
        m.m[0][0] = m.m[1][1] = m.m[2][2] = c.scale;
        // Box and ray start both move by -10 along Z, so the cases can be written relative to the
        // box centre while the test still has to use the matrix's translation.
        m.m[3][2] = -10;
        coord3d start = c.start, dir = c.dir;
        start.z -= 10;
        EXPECT_EQ(modelTestRayIntersectsTransformedBBox(&box, &m, &start, &dir), c.hit) << c.what;
    }
}

// --- sphere test ---

struct SphereCase {
    const char* what;
    u16 options;
    coord3d centre; // the node matrix's translation
    coord3d pos;
    f32 radiusSq, scale1, scale2;
    bool hit;
};

TEST(ModelHitSphere, OptionsAndSquash) {
    // The ray runs from the origin along +Z, so the offset in x and y decides, along with the
    // sphere being ahead. Radius squared 4 rejects an offset of 3 (9), but a scale of -0.5 halves
    // it to 1.5 (2.25), a hit. With both axes halved, 2.25 + 2.25 = 4.5 fits in 5; with one, 2.25
    // + 9 = 11.25 does not.
    const SphereCase cases[] = {
        {"ten ahead", 0, {{0, 0, 10}}, {}, 4, 0, 0, true},
        {"three aside", 0, {{3, 0, 10}}, {}, 4, 0, 0, false},
        {"behind", 0, {{0, 0, -10}}, {}, 4, 0, 0, false},
        {"at pos, near", MODELHIT_SPHERE_AT_POS, {{0, 0, 10}}, {{1, 0, 0}}, 4, 0, 0, true},
        {"at pos, aside", MODELHIT_SPHERE_AT_POS, {{0, 0, 10}}, {{3, 0, 0}}, 4, 0, 0, false},
        {"first axis halved", MODELHIT_SQUASH_AXIS0, {{3, 0, 10}}, {}, 4, -0.5f, 0, true},
        {"second axis leaves x", MODELHIT_SQUASH_AXIS1, {{3, 0, 10}}, {}, 4, -0.5f, 0, false},
        {"third axis", MODELHIT_SQUASH_AXIS2, {{1, 0, 10}}, {}, 4, -0.5f, 0, true},
        {"third axis aside", MODELHIT_SQUASH_AXIS2, {{3, 0, 10}}, {}, 4, -0.5f, 0, false},
        {"both axes", MODELHIT_SQUASH_AXES01, {{3, 3, 10}}, {}, 5, -0.5f, -0.5f, true},
        {"both axes, second unused", MODELHIT_SQUASH_AXES01, {{3, 3, 10}}, {}, 5, -0.5f, 0, false},
        {"first only", MODELHIT_SQUASH_AXIS0, {{3, 3, 10}}, {}, 5, -0.5f, -0.5f, false},
    };
    for (const SphereCase& c : cases) {
        Tree t;
        ModelNode* root = t.joint(nullptr, 0);
        // The option bits share the 16-bit opcode with the node kind, so code that compares the
        // kind has to mask them off.
        ModelNode* sp = t.add(static_cast<u16>(MODELNODE_OPCODE_OP17 | c.options), root);
        sp->Data->Op17.radiusSq = c.radiusSq;
        sp->Data->Op17.pos = c.pos;
        sp->Data->Op17.scale1 = c.scale1;
        sp->Data->Op17.scale2 = c.scale2;
        t.start();
        t.at(0, c.centre.x, c.centre.y, c.centre.z);
        coord3d start = {{0, 0, 0}}, dir = {{0, 0, 1}};
        EXPECT_EQ(sub_GAME_7F074CAC(&t.inst, sp, &start, &dir), c.hit) << c.what;
    }
}

TEST(ModelHitSphere, MidpointWithTheOtherNode) {
    struct Row {
        const char* what;
        bool other;
        s16 otherMatrix;
        f32 otherX;
        bool hit;
    };
    // The sphere's own matrix is at x = 0. With the other node at 6 the middle is 3, and 9 exceeds
    // the radius squared of 4; at 2 the middle is 1, a hit. In the third row a missing matrix
    // makes a miss, while a null other node in the last row falls back to the sphere's own place.
    const Row rows[] = {
        {"midpoint aside", true, 1, 6, false},
        {"midpoint near", true, 1, 2, true},
        {"other node without a matrix", true, 99, 0, false},
        {"no other node: own place", false, 1, 6, true},
    };
    for (const Row& r : rows) {
        Tree t;
        ModelNode* root = t.joint(nullptr, 0);
        ModelNode* other = t.joint(root, r.otherMatrix);
        ModelNode* sp = t.add(MODELNODE_OPCODE_OP17 | MODELHIT_SPHERE_MIDPOINT, root);
        sp->Data->Op17.radiusSq = 4;
        sp->Data->Op17.othernode = r.other ? other : nullptr;
        t.start();
        t.at(0, 0, 0, 10);
        t.at(1, r.otherX, 0, 10);
        coord3d start = {{0, 0, 0}}, dir = {{0, 0, 1}};
        EXPECT_EQ(sub_GAME_7F074CAC(&t.inst, sp, &start, &dir), r.hit) << r.what;
    }
}

TEST(ModelHitSphere, ANodeWithoutAMatrixIsAMiss) {
    Tree t;
    ModelNode* root = t.joint(nullptr, 99);
    ModelNode* sp = t.add(MODELNODE_OPCODE_OP17, root);
    // The sphere and the box are both huge enough to contain the ray's start, so a miss can come
    // only from the missing matrix.
    sp->Data->Op17.radiusSq = 1e9f;
    ModelNode* bx = t.box(root, 3, -1e9f, 1e9f);
    t.start();
    coord3d start = {{0, 0, 0}}, dir = {{0, 0, 1}};
    EXPECT_FALSE(sub_GAME_7F074CAC(&t.inst, sp, &start, &dir));
    EXPECT_FALSE(modelTestRayIntersectsNodeBBox(&t.inst, bx, &start, &dir));
}

// --- ray tests over lists and models ---

// Two joints on the -Z axis: the far one (matrix 0, 100 away) holds box 7, the near one
// (matrix 1, 50 away, a child joint) holds box 9 and, below a missed box, box 11.
struct TwoJoints {
    Tree t;
    ModelNode *far, *near, *box7, *box9, *missed, *box11;
    TwoJoints() {
        far = t.joint(nullptr, 0);
        box7 = t.box(far, 7);
        near = t.joint(far, 1);
        box9 = t.box(near, 9);
        // Its bounds run from 5 to 6 on each axis, off the ray along x = y = 0. Box 11 below it
        // does lie on the ray, so it would be found if a missed box did not cut off its children.
        missed = t.box(near, 13, 5, 6);
        box11 = t.box(missed, 11);
        t.start();
        t.at(0, 0, 0, -100);
        t.at(1, 0, 0, -50);
    }
};

TEST_F(ModelHit, JointListRayTestsRunNearToFar) {
    TwoJoints w;
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &w.t.inst);
    sub_GAME_7F06B29C(list);
    list = sub_GAME_7F06BB28(list);
    ASSERT_EQ(list->rootnode, w.far);

    coord3d start = {{0, 0, 0}}, dir = {{0, 0, -1}};
    ModelHitEntry* at = list;
    // Neither this pointer nor the node below is a valid starting point. The first test must
    // ignore both and overwrite them; reading through this one would crash.
    Model* inst = reinterpret_cast<Model*>(1);
    ModelNode* node = w.box11;
    // The sorted list has its farthest joint at the head, yet the hit comes from the near one: the
    // test works back from the tail. `at` ends on the entry that was hit.
    EXPECT_EQ(sub_GAME_7F06C010(&at, &start, &dir, &inst, &node), 9);
    EXPECT_EQ(inst, &w.t.inst);
    EXPECT_EQ(node, w.box9);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->rootnode, w.near);

    // Continues from the entry, instance and node the previous call left behind, so these must be
    // passed on unchanged. Nothing more is hit under the near joint, and the search moves on to
    // the far one. When that is used up too, the result is 0 and `at` is null.
    EXPECT_EQ(probably_damage_detail_blood_effect_related(&at, &start, &dir, &inst, &node), 7);
    EXPECT_EQ(node, w.box7);
    EXPECT_EQ(at->rootnode, w.far);

    EXPECT_EQ(probably_damage_detail_blood_effect_related(&at, &start, &dir, &inst, &node), 0);
    EXPECT_EQ(at, nullptr);
}

TEST_F(ModelHit, WholeModelWalkFindsEachBoxInTurn) {
    TwoJoints w;
    coord3d start = {{0, 0, 0}}, dir = {{0, 0, -1}};
    ModelNode* node = nullptr;
    // This walk follows the tree, not the depth, so the farther box 7 comes before box 9. A null
    // node starts at the root; the node of the last hit resumes after it, and a result of 0 sets
    // it back to null.
    EXPECT_EQ(modelFindNextProjectileHitCandidate(&w.t.inst, &start, &dir, &node), 7);
    EXPECT_EQ(node, w.box7);
    EXPECT_EQ(modelFindNextProjectileHitCandidate(&w.t.inst, &start, &dir, &node), 9);
    EXPECT_EQ(node, w.box9);
    // box 11 lies below the missed box: not reached
    EXPECT_EQ(modelFindNextProjectileHitCandidate(&w.t.inst, &start, &dir, &node), 0);
    EXPECT_EQ(node, nullptr);

    // The same node that would make the other function go on is ignored here, so the first hit in
    // the tree comes back again.
    node = w.box9;
    EXPECT_EQ(sub_GAME_7F07549C(&w.t.inst, &start, &dir, &node), 7) << "starts from the root";
}

TEST_F(ModelHit, TheStoredSwitchChoiceIsAppliedBeforeTesting) {
    Tree t;
    ModelNode* root = t.joint(nullptr, 0);
    ModelNode* sw = t.add(MODELNODE_OPCODE_SWITCH, root);
    ModelNode* part = t.box(sw, 5);
    sw->Data->Switch.Controls = part;
    t.start();
    t.at(0, 0, 0, -20);
    auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(&t.inst, sw));
    ASSERT_NE(rw, nullptr);
    coord3d start = {{0, 0, 0}}, dir = {{0, 0, -1}};
    // The third pass shows that hiding is undone: the part must be reachable again once the flag
    // is back to 1.
    for (s32 visible : {1, 0, 1}) {
        rw->Switch.visible = visible;
        ModelNode* node = nullptr;
        EXPECT_EQ(modelFindNextProjectileHitCandidate(&t.inst, &start, &dir, &node), visible ? 5 : 0);
        ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &t.inst);
        Model* inst = nullptr;
        node = nullptr;
        EXPECT_EQ(sub_GAME_7F06C010(&list, &start, &dir, &inst, &node), visible ? 5 : 0);
        // The ray test moves `list` off the head, or to null when it finds nothing, so the pool is
        // rebuilt rather than handed this pointer back.
        initModelHitEntryFreeList();
    }
}

} // namespace
