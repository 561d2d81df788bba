// Model files from the model sidecar: relocation into the stage bank and into a caller's
// buffer, display lists moved and expanded with the recorded size, the numbering of the
// read/write words, and every refusal of a file that would be followed out of itself.
#include "game/model/modelload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "game/model/modelwalk.h"
#include "game/tex/texgdl.h"
#include "game/tex/texpool.h"
#include "model_fixture.h"

using ::testing::HasSubstr;
using namespace mdl;

namespace {

// Addresses inside a file are kSeg plus a byte offset from the file's start, so offset 0x90 is
// written 0x05000090. The loader turns node and record links into real pointers, while display
// list addresses keep this form after loading.
constexpr u64 kSeg = 0x05000000;

// A body of the common kinds: header root, a group joint with a display-list node (two lists),
// a switch over a simple group, an LOD with no level, a head placeholder; switch 1 names the
// display-list node, switch 0 is empty.
struct Sample {
    // Two switch slots and one texture entry come before the nodes. A descriptor used with this
    // file must carry the same two counts, because the loader works out from them where the root
    // node begins.
    tst::ModelFileBuilder b{2, 1};
    int root, grp, dl, sw, simple, lod, headNode, dl2;
    tst::ModelRef listA, listB, listC, verts;

    Sample() {
        // A node takes its parent's id, so parents are made before children; -1 means no parent.
        // Ids follow the order of creation, and the handle returned is what nodeRef turns into a
        // place in the file.
        root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        grp = b.node(MODELNODE_OPCODE_GROUP, root, b.group(1, 2, 3, 1, 1));
        // The lists are made in the order in which the nodes name them, A and B for dl and then C
        // for dl2, since the loader refuses lists met out of file order.
        listA = b.displayList(cmd(0xE7000000) + cmd(0xFB000000, 0x11223344) + endList());
        listB = b.displayList(cmd(0xE7000000) + endList());
        listC = b.displayList(endList());
        verts = b.vertices(3);
        dl = b.node(MODELNODE_OPCODE_DL, grp, b.dlRecord(listA, listB, verts, 3));
        // The switch's record has to exist before its node, but the subtree it controls needs that
        // node as its parent. The record is therefore made with an empty link, which is filled in
        // once simple exists.
        const tst::ModelRef swRec = b.switchRec({});
        sw = b.node(MODELNODE_OPCODE_SWITCH, root, swRec);
        simple = b.node(MODELNODE_OPCODE_GROUPSIMPLE, sw, b.groupSimple(0, 5, 0, 2));
        b.ptr64(swRec, b.nodeRef(simple)); // Controls: the switch's subtree
        dl2 = b.node(MODELNODE_OPCODE_DLPRIMARY, simple, b.dlPrimary(listC));
        lod = b.node(MODELNODE_OPCODE_LOD, root, b.lod(0, 100, {}));
        headNode = b.node(MODELNODE_OPCODE_HEAD, root, b.head());
        b.setSwitch(1, b.nodeRef(dl));
    }
};

// The counts come from the descriptor, not from the file: the first two give the size of the
// tables before the root, and numMatrices is the exclusive upper bound for matrix indices, so 3
// allows 0 to 2.
ModelFileHeader descFor(s16 switches, s16 textures, s16 matrices = 3) {
    ModelFileHeader h{};
    h.numSwitches = switches;
    h.numtextures = textures;
    h.numMatrices = matrices;
    return h;
}

// A field's value (packed fields cannot bind to the references the assertions take).
template <class T> T val(T x) {
    return x;
}

// Offsets count from the start of the loaded file, which is where h.Switches points, even when
// there are no switch slots. Nothing checks the offset or the type, and h must have loaded, since
// a refused file leaves Switches null.
template <class T> T* at(ModelFileHeader& h, u32 off) {
    return reinterpret_cast<T*>(reinterpret_cast<u8*>(h.Switches) + off);
}

TEST(ModelLoad, RoundTripIntoTheStageBank) {
    Sample s;
    const std::string file = s.b.build();
    ModelWorld w({{"PsampleZ", file}});
    ModelFileHeader h = descFor(2, 1);
    // Read before the load, so that the difference afterwards is what the load kept of the bank.
    const u32 before = mempGetBankSizeLeft(MEMPOOL_STAGE);
    fileLoad(&h, nm("PsampleZ"));
    ASSERT_NE(h.RootNode, nullptr);
    u8* start = reinterpret_cast<u8*>(h.Switches);
    // Two slots of 8 bytes put the textures at 16, and one 12-byte texture entry puts the root
    // node at 28.
    EXPECT_EQ(reinterpret_cast<u8*>(h.Textures), start + 16);
    EXPECT_EQ(reinterpret_cast<u8*>(h.RootNode), start + 16 + 12);
    EXPECT_EQ(h.Switches[0], nullptr); // a zero slot stays zero
    EXPECT_EQ(reinterpret_cast<u8*>(h.Switches[1]), start + s.b.offsetOf(s.b.nodeRef(s.dl)));

    ModelNode* grp = at<ModelNode>(h, s.b.offsetOf(s.b.nodeRef(s.grp)));
    EXPECT_EQ(val(h.RootNode->Child), grp);
    EXPECT_EQ(val(grp->Parent), h.RootNode);
    ModelNode* dl = grp->Child;
    EXPECT_EQ(dl, h.Switches[1]);
    // The vertices become a real pointer and BaseAddr the start of the loaded file. The two list
    // fields checked next stay segment addresses, to be read relative to that base.
    EXPECT_EQ(val(reinterpret_cast<u8*>(dl->Data->DisplayList.Vertices)), start + s.b.offsetOf(s.verts));
    EXPECT_EQ(val(dl->Data->DisplayList.BaseAddr), start);
    // Plain commands expand to themselves, so the lists keep their places.
    EXPECT_EQ(val(dl->Data->DisplayList.Primary), kSeg + s.b.offsetOf(s.listA));
    EXPECT_EQ(val(dl->Data->DisplayList.Secondary), kSeg + s.b.offsetOf(s.listB));
    // From the first list to the end, the loaded bytes must equal the file's own, which shows that
    // moving and expanding plain lists loses nothing.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(start) + s.b.firstListOffset(),
                          file.size() - s.b.firstListOffset()),
              file.substr(s.b.firstListOffset()));
    // An LOD without a level has no child.
    ModelNode* lod = at<ModelNode>(h, s.b.offsetOf(s.b.nodeRef(s.lod)));
    EXPECT_EQ(val(lod->Child), nullptr);
    // The recorded size is the file rounded to 16, and the bank kept only that.
    const s32 row = fileGetIndex(nm("PsampleZ"));
    // Adding 15 and clearing the low four bits rounds up to a multiple of 16: 100 becomes 112, and
    // 112 stays 112.
    const u32 size = (static_cast<u32>(file.size()) + 15) & ~15u;
    EXPECT_EQ(get_pc_remaining_buffer_for_index(row), static_cast<s32>(size));
    EXPECT_EQ(before - mempGetBankSizeLeft(MEMPOOL_STAGE), size);

    // Numbering: header 24 words at 0, switch at 24, LOD at 25, head 4 at 26.
    modelCalculateRwDataLen(&h);
    // 24 + 1 + 1 + 4 = 30. The group and display list nodes lie between these in the tree and take
    // no words, or the indices below would have gaps.
    EXPECT_EQ(h.numRecords, 30);
    EXPECT_EQ(val(h.RootNode->Data->Header.RwDataIndex), 0);
    EXPECT_EQ(at<ModelNode>(h, s.b.offsetOf(s.b.nodeRef(s.sw)))->Data->Switch.RwDataIndex, 24);
    EXPECT_EQ(val(lod->Data->LOD.RwDataIndex), 25);
    EXPECT_EQ(at<ModelNode>(h, s.b.offsetOf(s.b.nodeRef(s.headNode)))->Data->HeadPlaceholder.RwDataIndex, 26);
    if constexpr (!kRegion.pal) {
        EXPECT_EQ(h.isLoaded, 1);
    }
}

TEST(ModelLoad, EveryKindIsRelocated) {
    // With no switch slots and no texture entries the root node is the first thing in the file, so
    // Switches and RootNode hold the same address. The checks below use RootNode as the start
    // while at() uses Switches.
    tst::ModelFileBuilder b(0, 0);
    const tst::ModelRef img = b.plain(12, {}, 4);
    const tst::ModelRef verts = b.vertices(4);
    const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    const tst::ModelRef table = b.childTable({0x00020001u, 0x00000102u, 0x03020103u});
    b.node(MODELNODE_OPCODE_OP05, root, b.op05(1, table, verts, img));
    // The upper half of an entry's word is its vertex index: 0x00030001 names vertex 3, the last
    // of the four. It is read back below to show that the table itself survives relocation
    // unchanged.
    const tst::ModelRef table7 = b.childTable({0x00030001u});
    const int tube = b.node(MODELNODE_OPCODE_OP07, root, b.tube(1, table7, verts, img));
    b.node(MODELNODE_OPCODE_OP06, root, b.plain(32, {}, 8));
    const tst::ModelRef word = b.plain(8, {}, 4);
    const int op11 = b.node(MODELNODE_OPCODE_OP11, root, b.op11(word));
    const int gun = b.node(MODELNODE_OPCODE_GUNFIRE, root, b.gunfire(img));
    const int shadow = b.node(MODELNODE_OPCODE_SHADOW, root, b.shadow(img, b.nodeRef(root)));
    // This link goes to another node of the tree, not to a record, so it must end up as that
    // node's loaded address.
    const int op17 = b.node(MODELNODE_OPCODE_OP17, root, b.op17(b.nodeRef(tube)));
    const int op20 = b.node(MODELNODE_OPCODE_OP20, root, b.op20(word));
    b.node(MODELNODE_OPCODE_BBOX, root, b.plain(28));
    b.node(MODELNODE_OPCODE_OP14, root, b.plain(16));
    b.node(MODELNODE_OPCODE_INTERLINK, root, b.plain(28));
    b.node(MODELNODE_OPCODE_OP16, root, b.plain(24));
    b.node(MODELNODE_OPCODE_OP19, root);
    b.node(MODELNODE_OPCODE_NULL, root);
    // A collision list: each collision vertex's word at 8 is a 32-bit link.
    const tst::ModelRef coll = b.vertices(2);
    // Only the first collision vertex gets a link. The second keeps a zero word, so that both the
    // linked and the empty case are covered.
    b.ptr32(coll.plus(8), verts);
    const tst::ModelRef usage = b.plain(8, {}, 2);
    const tst::ModelRef list = b.displayList(endList());
    const int dlc =
        b.node(MODELNODE_OPCODE_DLCOLLISION, root, b.dlCollision(list, {}, verts, 4, coll, 2, usage));
    const std::string file = b.build();
    ModelWorld w({{"PkindsZ", file}});
    ModelFileHeader h = descFor(0, 0, 1);
    fileLoad(&h, nm("PkindsZ"));
    ASSERT_NE(h.RootNode, nullptr);
    u8* start = reinterpret_cast<u8*>(h.RootNode);
    // Some links are only 32 bits wide and hold the low half of the loaded address. Those fields
    // are compared with con, the full pointers with start.
    const u32 con = static_cast<u32>(reinterpret_cast<uintptr_t>(start));
    const auto nodeAt = [&](int id) { return at<ModelNode>(h, b.offsetOf(b.nodeRef(id))); };
    auto* t = &nodeAt(tube)->Data->Op07;
    EXPECT_EQ(val(reinterpret_cast<u8*>(t->Children)), start + b.offsetOf(table7));
    EXPECT_EQ(val(t->Children[0].Entries[0].vtx.VtxIndex), 3);
    EXPECT_EQ(val(t->BaseAddr), start);
    EXPECT_EQ(val(nodeAt(op11)->Data->Op11.words[15]), con + b.offsetOf(word));
    EXPECT_EQ(val(nodeAt(gun)->Data->Gunfire.BaseAddr), con);
    EXPECT_EQ(reinterpret_cast<u8*>(nodeAt(gun)->Data->Gunfire.Image), start + b.offsetOf(img));
    EXPECT_EQ(val(nodeAt(shadow)->Data->Shadow.Header), h.RootNode);
    EXPECT_EQ(val(nodeAt(op17)->Data->Op17.othernode), nodeAt(tube));
    EXPECT_EQ(reinterpret_cast<u8*>(nodeAt(op20)->Data->Op20.Pointer), start + b.offsetOf(word));
    auto* c = &nodeAt(dlc)->Data->DisplayListCollision;
    EXPECT_EQ(val(c->CollisionVertices[0].LinkedTo), con + b.offsetOf(verts));
    // An empty link has to stay 0. Adding the base to it would give con, which looks like a link
    // to the file's first bytes.
    EXPECT_EQ(val(c->CollisionVertices[1].LinkedTo), 0u);
    EXPECT_EQ(val(reinterpret_cast<u8*>(c->PointUsage)), start + b.offsetOf(usage));
}

// A pool holding one decoded texture, so texture commands expand into load sequences.
struct TexturedPool {
    texpool pool{};
    TexturedPool() {
        // The buffer is taken from the stage bank, so a test that measures the bank or lays out
        // buffers in it must allow for these 16 KB.
        u8* buf = static_cast<u8*>(mempAllocBytesInBank(16 * 1024, MEMPOOL_STAGE));
        texInitPool(&pool, buf, 16 * 1024);
        // The texture's number goes into the first two bytes of an 8-byte header, and leftpos then
        // moves past it to where the texels start. The number must agree with numword below and
        // with the 10 in the tests' texture commands.
        const s16 n16 = 10;
        memcpy(pool.leftpos, &n16, 2);
        pool.leftpos += 8;
        // Texel data fills the buffer upwards from leftpos while tex entries are stacked downwards
        // from rightpos, so the new entry is the one just below the old rightpos.
        pool.rightpos--;
        tex* t = pool.rightpos;
        memset(t, 0, sizeof *t);
        t->numword = 10;
        t->data = pool.leftpos;
        t->width = 32;
        t->height = 32;
        t->maxlod = 1;
        t->depth = 2;
        // 32 * 32 texels in 2048 bytes is 2 bytes a texel. Moving leftpos past them marks the
        // space as used.
        pool.leftpos += 2048;
    }
};

TEST(ModelLoad, ListsGrowIntoACallerBuffer) {
    tst::ModelFileBuilder b(0, 0);
    const int root = b.node(MODELNODE_OPCODE_GROUPSIMPLE, -1, b.groupSimple(0, 0, 0, 0));
    // The first command refers to texture 10 in its second word and expands into a longer
    // sequence; the other two are plain. Three commands of 16 bytes make the 48 bytes used below.
    const std::string textured = cmd(0xC0000000, 10) + cmd(0xFB000000, 1) + endList();
    const tst::ModelRef l1 = b.displayList(textured);
    // The second list has the same content as the first, so one expected expansion serves for
    // both, and its new place depends on how far the first one grew.
    const tst::ModelRef l2 = b.displayList(textured);
    b.node(MODELNODE_OPCODE_DL, root, b.dlRecord(l1, l2));
    const std::string file = b.build();
    ModelWorld w({{"PgrowZ", file}});
    TexturedPool tp;
    // What the texture pass makes of one list, from a copy.
    std::vector<Gfx_le> src(3), expanded(64);
    memcpy(src.data(), textured.data(), 48);
    const s32 grown = texLoadFromGdl(src.data(), 48, expanded.data(), &tp.pool);
    // Without real growth the second list would not have to move and the checks on its address
    // would prove nothing, so the test stops here.
    ASSERT_GT(grown, 48);

    const s32 size = 8192;
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(size + 64, MEMPOOL_STAGE));
    // The loader is told of size bytes only. The 64 bytes behind them are filled with a pattern,
    // so a write past the end shows up in the loop at the bottom.
    memset(buf + size, 0xAB, 64);
    ModelFileHeader h = descFor(0, 0, 1);
    load_object_fill_header(&h, nm("PgrowZ"), buf, size, &tp.pool);
    ASSERT_NE(h.RootNode, nullptr);
    const u32 first = b.firstListOffset();
    ModelNode* dl = h.RootNode->Child;
    EXPECT_EQ(val(dl->Data->DisplayList.Primary), kSeg + first);
    // The second list follows directly on the expanded first one: if grown were 112, it would
    // start at first + 112, not 48 bytes after first as its unexpanded length would suggest.
    EXPECT_EQ(val(dl->Data->DisplayList.Secondary), kSeg + first + static_cast<u32>(grown));
    EXPECT_EQ(memcmp(buf + first, expanded.data(), static_cast<size_t>(grown)), 0);
    EXPECT_EQ(memcmp(buf + first + grown, expanded.data(), static_cast<size_t>(grown)), 0);
    const s32 row = fileGetIndex(nm("PgrowZ"));
    // The recorded size covers the expanded lists: everything before the first list plus two grown
    // lists, rounded up to 16.
    EXPECT_EQ(get_pc_remaining_buffer_for_index(row), static_cast<s32>((first + 2 * grown + 15) & ~15u));
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(buf[size + i], 0xAB) << "guard byte " << i;
    }
}

TEST(ModelLoad, AFileWithoutListsIsTrimmedToo) {
    tst::ModelFileBuilder b(0, 0);
    // One node and no display list at all, so the trimming cannot depend on a list having been
    // processed.
    b.node(MODELNODE_OPCODE_GROUPSIMPLE, -1, b.groupSimple(0, 0, 0, 0));
    const std::string file = b.build();
    ModelWorld w({{"PbareZ", file}});
    ModelFileHeader h = descFor(0, 0, 1);
    const u32 before = mempGetBankSizeLeft(MEMPOOL_STAGE);
    fileLoad(&h, nm("PbareZ"));
    ASSERT_NE(h.RootNode, nullptr);
    EXPECT_EQ(before - mempGetBankSizeLeft(MEMPOOL_STAGE), (file.size() + 15) & ~15u);
}

// Crafted files: each is refused with a line naming the model, RootNode null, and the stage
// bank gets its buffer back.
struct Crafted {
    // Serves as the test's name and is also compared as text in the test body, which patches two
    // of the cases after building. Renaming one of those two here without the other place would
    // leave it unpatched.
    const char* fault;
    void (*make)(tst::ModelFileBuilder& b);
    // These counts go into the descriptor and need not match the tables in the file, which is how
    // the two table count cases are made.
    s16 switches = 0, textures = 0, matrices = 4;
    // A phrase the refusal must contain. It is null for the two cases whose phrase the test body
    // sets itself.
    const char* says;
};

// Must be called first on a fresh builder: the root then gets id 0 and the group id 1, and the
// patched cases rely on those ids. The group uses matrix index 1, valid under the default count of
// 4.
void base(tst::ModelFileBuilder& b, int* root, int* child) {
    *root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    *child = b.node(MODELNODE_OPCODE_GROUP, *root, b.group(0, 0, 0, 0, 1));
}

// Each case starts from a small sound tree and spoils one thing, so that the phrase expected
// points to the check that should have caught it.
const Crafted kCrafted[] = {
    {"slot past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.linkRaw(c, tst::kSlotChild, kSeg + 0x100000);
     },
     0, 0, 4, "lies outside the file"},
    {"slot below segment 5",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // This lies below kSeg. Taking kSeg away in unsigned arithmetic would wrap to a huge
         // offset, so the lower bound matters as much as the file's end.
         b.linkRaw(c, tst::kSlotNext, 0x04000040);
     },
     0, 0, 4, "lies outside the file"},
    {"slot naming the last bytes of the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // These bytes give the slot a target inside the file that belongs to no record, leaving
         // the length of the node as the thing that does not fit.
         b.trailer(std::string(16, '\0'));
         b.linkRaw(c, tst::kSlotChild, kSeg + 0x80);
         b.raw64(b.nodeRef(c).plus(tst::kSlotChild), 0); // replaced below by size - 8
     },
     0, 0, 4, nullptr},
    {"misaligned node",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.raw64(b.nodeRef(r).plus(tst::kSlotChild), 0); // fixed up below
     },
     0, 0, 4, nullptr},
    {"loop through Next",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.link(c, tst::kSlotNext, b.nodeRef(c));
     },
     0, 0, 4, "reached twice"},
    {"loop through Child",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.link(c, tst::kSlotChild, b.nodeRef(r));
     },
     0, 0, 4, "reached twice"},
    {"loop through Parent",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const int d = b.node(MODELNODE_OPCODE_GROUPSIMPLE, c, b.groupSimple(0, 0, 0, 1));
         // The Child and Next links still form a proper tree, so a walk downwards ends normally.
         // Only climbing from c shows the loop: c leads to d, and d back to c.
         b.link(c, tst::kSlotParent, b.nodeRef(d));
     },
     0, 0, 4, "(a loop)"},
    {"loop through an LOD level",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const int l = b.node(MODELNODE_OPCODE_LOD, c);
         // The loop is hidden in the LOD's record, not in a node slot: the level it names is the
         // LOD's own parent, so following the level comes back to a node already visited.
         b.link(l, tst::kSlotData, b.lod(0, 1, b.nodeRef(c)));
     },
     0, 0, 4, "reached twice"},
    {"switch controlling its own parent",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.node(MODELNODE_OPCODE_SWITCH, c, b.switchRec(b.nodeRef(c)));
     },
     0, 0, 4, "an ancestor (a loop)"},
    {"switch controlling the root",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // The extra group puts the root three steps above the switch, so comparing the switch
         // with its direct parent would not be enough; the whole chain of parents has to be
         // searched.
         const int d = b.node(MODELNODE_OPCODE_GROUPSIMPLE, c, b.groupSimple(0, 0, 0, 1));
         b.node(MODELNODE_OPCODE_SWITCH, d, b.switchRec(b.nodeRef(r)));
     },
     0, 0, 4, "an ancestor (a loop)"},
    {"BSP side naming its own node",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const int n = b.node(MODELNODE_OPCODE_BSP, c);
         const int side = b.node(MODELNODE_OPCODE_NULL, n);
         // The record names its own node, so the node is made first and the record linked
         // afterwards. The other side is a valid child.
         b.link(n, tst::kSlotData, b.bsp(0, 0, 0, 0, 0, 1, 0, b.nodeRef(n), b.nodeRef(side)));
     },
     0, 0, 4, "itself (a loop)"},
    {"BSP side naming an ancestor",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const int n = b.node(MODELNODE_OPCODE_BSP, c);
         const int side = b.node(MODELNODE_OPCODE_NULL, n);
         // Here the first side is valid and the second is the bad one, the reverse of the case
         // before, so both sides must be checked.
         b.link(n, tst::kSlotData, b.bsp(0, 0, 0, 0, 0, 1, 0, b.nodeRef(side), b.nodeRef(r)));
     },
     0, 0, 4, "an ancestor (a loop)"},
    {"switch naming a node outside the tree",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // This node lies inside the file and is aligned, but no link from the root reaches it.
         // Range checks pass, and only membership of the tree can refuse it.
         const int stray = b.node(MODELNODE_OPCODE_NULL, -1);
         b.setSwitch(0, b.nodeRef(stray));
     },
     1, 0, 4, "not a node of the tree"},
    {"switch slot past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.setSwitchRaw(0, kSeg + 0x7FFFFF);
     },
     1, 0, 4, "lies outside the file"},
    {"tables larger than the file",
     [](tst::ModelFileBuilder& b) {
         // The descriptor asks for 2000 slots, which at 8 bytes each is 16000 bytes of table,
         // while the file itself is built with none.
         int r, c;
         base(b, &r, &c);
     },
     2000, 0, 4, "leave no root node"},
    {"negative table count",
     [](tst::ModelFileBuilder& b) {
         // A negative count would place the root before the start of the file. The builder again
         // gets 0 slots.
         int r, c;
         base(b, &r, &c);
     },
     -1, 0, 4, "leave no root node"},
    {"matrix index at numMatrices",
     [](tst::ModelFileBuilder& b) {
         const int r = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
         // With four matrices the valid indices are 0 to 3, so 4 is the first one past the end.
         b.node(MODELNODE_OPCODE_GROUP, r, b.group(0, 0, 0, 0, 4));
     },
     0, 0, 4, "matrix index 4"},
    {"bend matrix index negative",
     [](tst::ModelFileBuilder& b) {
         const int r = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
         // The ordinary index, 1, is in range, so the refusal has to come from one of the two -1
         // values that go with the flag in the opcode.
         b.node(MODELNODE_OPCODE_GROUP | MODELGROUP_MTX_HAS_MATRIX2, r, b.group(0, 0, 0, 0, 1, -1, -1));
     },
     0, 0, 4, "matrix index -1"},
    {"vertex count past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // The array starts inside the file and its first two vertices are there, so the check
         // must cover the start plus the whole count.
         b.node(MODELNODE_OPCODE_DL, c, b.dlRecord({}, {}, b.vertices(2), 500));
     },
     0, 0, 4, "passes the file's end"},
    {"child vertex index past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // The upper half makes the vertex index 65535, while the file holds a single vertex.
         b.node(MODELNODE_OPCODE_OP05, c, b.op05(1, b.childTable({0xFFFF0001u}), b.vertices(1), {}));
     },
     0, 0, 4, "names a vertex past the file"},
    {"tube strip past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // Its first vertex is in the file, the 254 after it are not.
         b.node(MODELNODE_OPCODE_OP07, c, b.tube(1, b.childTable({0x0000FF01u}), b.vertices(1), {}));
     },
     0, 0, 4, "names a vertex past the file"},
    {"rotating-texture quads past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // 20 vertices are in the file; 20 quads are 80.
         b.node(MODELNODE_OPCODE_DLPRIMARY, c, b.dlPrimary(b.displayList(endList()), b.vertices(20), 20));
     },
     0, 0, 4, "passes the file's end"},
    {"child image index past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // 0xFE is image 254, the highest index that is looked up, as 255 means no image. Its
         // 12-byte entry would start 254 * 12 = 3048 bytes after the table.
         b.node(MODELNODE_OPCODE_OP07, c, b.tube(1, b.childTable({0x0000FE02u}), {}, b.plain(12)));
     },
     0, 0, 4, "names an image past the file"},
    {"child tables past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.node(MODELNODE_OPCODE_OP05, c, b.op05(4000, b.childTable({}), {}, {}));
     },
     0, 0, 4, "passes the file's end"},
    {"two nodes sharing a record",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // Loading changes records in place, so a record reached from two nodes would be written
         // twice.
         const tst::ModelRef rec = b.lod(0, 1, {});
         b.node(MODELNODE_OPCODE_LOD, c, rec);
         b.node(MODELNODE_OPCODE_LOD, c, rec);
     },
     0, 0, 4, "share the word"},
    {"a head's index over a BSP link",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const int x = b.node(MODELNODE_OPCODE_NULL, c);
         // The two records start at different addresses and overlap in part, so comparing record
         // addresses is not enough. Numbering the head would overwrite the BSP's left link.
         const tst::ModelRef rec = b.bsp(0, 0, 0, 0, 0, 1, 0, b.nodeRef(x), {});
         b.node(MODELNODE_OPCODE_BSP, c, rec);
         b.node(MODELNODE_OPCODE_HEAD, c, rec.plus(24)); // its index word is the left link
     },
     0, 0, 4, "share the word"},
    {"a list reference over a record link",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         // Eight zero bytes in front of the LOD's record give the other record somewhere to begin.
         b.zeros(8);
         const tst::ModelRef lod = b.lod(0, 0, {});
         b.node(MODELNODE_OPCODE_LOD, c, lod);
         // The offset is unsigned, so adding -8u wraps round and steps back 8 bytes. A list
         // address sits 16 bytes into this kind of record, which from there is 8 bytes into the
         // LOD's.
         b.node(MODELNODE_OPCODE_DLPRIMARY, c, lod.plus(-8u)); // its references lie on the LOD's
     },
     0, 0, 4, "share the word"},
    {"unknown kind",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.node(40, c);
     },
     0, 0, 4, "unknown kind 40"},
    {"display lists out of order",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const tst::ModelRef l1 = b.displayList(endList());
         const tst::ModelRef l2 = b.displayList(endList());
         // The new place of a list depends on the grown sizes of those before it, so the nodes
         // must name lists in ascending file order. Here the later one comes first.
         b.node(MODELNODE_OPCODE_DL, c, b.dlRecord(l2, l1));
     },
     0, 0, 4, "out of order"},
    {"the same list twice",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const tst::ModelRef l1 = b.displayList(endList());
         b.node(MODELNODE_OPCODE_DLPRIMARY, c, b.dlPrimary(l1));
         // The second mention has the same address, not a lower one, so the order has to be
         // strictly ascending: a list must not be expanded twice.
         b.node(MODELNODE_OPCODE_DLPRIMARY, c, b.dlPrimary(l1));
     },
     0, 0, 4, "out of order"},
    {"list pointing at the records",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         b.node(MODELNODE_OPCODE_DLPRIMARY, c, b.dlPrimary(b.nodeRef(c)));
         // A real list after the records gives the file a proper list area, and the node's address
         // named above falls in front of it.
         b.displayList(endList());
     },
     0, 0, 4, "among the display lists"},
    {"list address past the file",
     [](tst::ModelFileBuilder& b) {
         int r, c;
         base(b, &r, &c);
         const tst::ModelRef rec = b.dlPrimary({});
         b.raw64(rec.plus(16), kSeg + 0x200000);
         b.node(MODELNODE_OPCODE_DLPRIMARY, c, rec);
     },
     0, 0, 4, "lies outside the file"},
};

class ModelLoadRefusal : public testing::TestWithParam<Crafted> {};

TEST_P(ModelLoadRefusal, IsRefusedWithTheModelNamed) {
    const Crafted& k = GetParam();
    // The file gets as many slots as the descriptor states when that is a plausible number: 1
    // gives 1, while 2000 and -1 both give 0.
    tst::ModelFileBuilder b(k.switches > 0 && k.switches < 100 ? k.switches : 0, 0);
    k.make(b);
    std::string file = b.build();
    const std::string fault = k.fault;
    const char* says = k.says;
    // These two cases need offsets that are known only once the file is built, so the bytes are
    // patched here and the expected phrase is set with them.
    if (fault == "slot naming the last bytes of the file") {
        // A node slot whose 48 bytes would run 40 bytes past the end.
        const u64 v = kSeg + file.size() - 8;
        memcpy(file.data() + b.offsetOf(b.nodeRef(1).plus(tst::kSlotChild)), &v, 8);
        says = "passes the file's end";
    } else if (fault == "misaligned node") {
        // Two bytes past a real node is still inside the file, so the range check lets it through
        // and the alignment check has to stop it.
        const u64 v = kSeg + b.offsetOf(b.nodeRef(1)) + 2;
        memcpy(file.data() + b.offsetOf(b.nodeRef(0).plus(tst::kSlotChild)), &v, 8);
        says = "not aligned";
    }
    ModelWorld w({{"PcraftZ", file}});
    ModelFileHeader h = descFor(k.switches, k.textures, k.matrices);
    const u32 before = mempGetBankSizeLeft(MEMPOOL_STAGE);
    const std::string log = tst::stderrOf([&] { fileLoad(&h, nm("PcraftZ")); });
    EXPECT_EQ(h.RootNode, nullptr);
    // Switches is cleared along with RootNode, so the descriptor keeps no pointer into the buffer
    // that was given back.
    EXPECT_EQ(h.Switches, nullptr);
    EXPECT_THAT(log, HasSubstr("model PcraftZ: "));
    // says must not be null by now: HasSubstr builds a string from it. A new case with a null
    // phrase needs its own branch above.
    EXPECT_THAT(log, HasSubstr(says));
    EXPECT_THAT(log, HasSubstr("not loaded"));
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), before);
}

INSTANTIATE_TEST_SUITE_P(Crafted, ModelLoadRefusal, testing::ValuesIn(kCrafted),
                         [](const testing::TestParamInfo<Crafted>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from each other. "unknown kind" becomes
                             // unknown_kind.
                             std::string n;
                             for (const char* c = i.param.fault; *c; c++) {
                                 // isalnum is undefined for negative values other than EOF, which
                                 // a plain char may hold, hence the cast.
                                 n += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return n;
                         });

// Image 255 is "no image": a tube without an image table may use it.
TEST(ModelLoad, TheNoImageEntryNeedsNoImageTable) {
    tst::ModelFileBuilder b(0, 0);
    int r, c;
    base(b, &r, &c);
    // The entry differs from the refused image case above only in its index, 0xFF in place of
    // 0xFE, and the image table is left empty.
    b.node(MODELNODE_OPCODE_OP07, c, b.tube(1, b.childTable({0x0000FF02u}), {}, {}));
    ModelWorld w({{"PnoimgZ", b.build()}});
    ModelFileHeader h = descFor(0, 0, 4);
    const std::string log = tst::stderrOf([&] { fileLoad(&h, nm("PnoimgZ")); });
    EXPECT_NE(h.RootNode, nullptr) << log;
}

TEST(ModelLoad, AnExpansionPastTheCallerBufferIsRefused) {
    tst::ModelFileBuilder b(0, 0);
    const int root = b.node(MODELNODE_OPCODE_GROUPSIMPLE, -1, b.groupSimple(0, 0, 0, 0));
    std::string list;
    for (int i = 0; i < 8; i++) {
        // Eight texture commands make the growth far larger than the spare room left in the buffer
        // below.
        list += cmd(0xC0000000, 10);
    }
    b.node(MODELNODE_OPCODE_DLPRIMARY, root, b.dlPrimary(b.displayList(list + endList())));
    const std::string file = b.build();
    ModelWorld w({{"PtightZ", file}});
    TexturedPool tp;
    // For a file of 300 bytes this gives (300 + 79) with the low four bits cleared, which is 368.
    const s32 size = static_cast<s32>((file.size() + 64 + 15) & ~15u); // room to inflate, not to grow
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(static_cast<u32>(size) + 64, MEMPOOL_STAGE));
    memset(buf + size, 0xAB, 64);
    ModelFileHeader h = descFor(0, 0, 1);
    const std::string log =
        tst::stderrOf([&] { load_object_fill_header(&h, nm("PtightZ"), buf, size, &tp.pool); });
    EXPECT_EQ(h.RootNode, nullptr);
    EXPECT_THAT(log, HasSubstr("model PtightZ: display list 0 does not fit its buffer once expanded"));
    // The refusal must come before the write that would overrun, so the pattern behind the buffer
    // has to be intact.
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(buf[size + i], 0xAB) << "guard byte " << i;
    }
}

TEST(ModelLoad, AnUnplacedFileIsRefused) {
    Sample s;
    const std::string file = s.b.build();
    ModelWorld w({{"PsampleZ", file}});
    // The sample has eight nodes of 48 bytes, 384 bytes in all before any record, so 64 bytes
    // cannot hold it.
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(64, MEMPOOL_STAGE));
    ModelFileHeader h = descFor(2, 1);
    const std::string log =
        tst::stderrOf([&] { load_object_fill_header(&h, nm("PsampleZ"), buf, 64, nullptr); });
    EXPECT_EQ(h.RootNode, nullptr);
    EXPECT_THAT(log, HasSubstr("model PsampleZ: the file could not be placed"));
}

TEST(ModelLoad, AStageBankLeftOffAnEightByteBoundaryStillLoadsOnOne) {
    Sample s;
    ModelWorld w({{"PsampleZ", s.b.build()}});
    for (u32 odd : {1u, 3u, 4u, 7u}) {
        SCOPED_TRACE(odd);
        // The bank is not reset between rounds. Each load starts on a boundary and keeps a
        // multiple of 16 bytes, so the next round is again off by exactly the amount it asks for.
        mempAllocBytesInBank(odd, MEMPOOL_STAGE); // the bank's last file ended off the boundary
        ModelFileHeader h = descFor(2, 1);
        fileLoad(&h, nm("PsampleZ"));
        ASSERT_NE(h.RootNode, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(h.Switches) % 8, 0u);
    }
}

TEST(ModelLoad, ACallerBufferOffAnEightByteBoundaryIsRefused) {
    Sample s;
    ModelWorld w({{"PsampleZ", s.b.build()}});
    // The block is aligned to 8 and has 8 bytes to spare, so a start 4 bytes in is off the
    // boundary while the full 8192 bytes still fit.
    u8* buf = static_cast<u8*>(mempAllocAlignedInBank(8192 + 8, MEMPOOL_STAGE, 8)) + 4;
    ModelFileHeader h = descFor(2, 1);
    const std::string log =
        tst::stderrOf([&] { load_object_fill_header(&h, nm("PsampleZ"), buf, 8192, nullptr); });
    EXPECT_EQ(h.RootNode, nullptr);
    EXPECT_THAT(log, HasSubstr("model PsampleZ: load buffer"));
    EXPECT_THAT(log, HasSubstr("is not on an 8-byte boundary; not loaded"));
}

TEST(ModelLoad, ABufferOutsideConsoleMemoryIsRefused) {
    Sample s;
    ModelWorld w({{"PsampleZ", s.b.build()}});
    // The vector's storage comes from the ordinary heap, not from a memory bank, and is large
    // enough for the file.
    std::vector<u8> host(8192);
    ModelFileHeader h = descFor(2, 1);
    const std::string log =
        tst::stderrOf([&] { load_object_fill_header(&h, nm("PsampleZ"), host.data(), 8192, nullptr); });
    EXPECT_EQ(h.RootNode, nullptr);
    EXPECT_THAT(log, HasSubstr("is not in console memory"));
}

TEST(ModelLoad, TruncatedAndAlteredFilesNeverLeaveTheFile) {
    Sample s;
    const std::string file = s.b.build();
    std::vector<std::pair<std::string, std::string>> files;
    // Cuts fall at 8, 32, 56 bytes and so on, which ends the file at many different points within
    // tables, nodes, records and lists.
    for (size_t n = 8; n < file.size(); n += 24) {
        files.push_back({"Pcut" + std::to_string(n) + "Z", file.substr(0, n)});
    }
    // The seed is fixed, and the standard defines this generator's sequence, so a failing file can
    // be produced again.
    std::mt19937 rng(7);
    for (int i = 0; i < 120; i++) {
        std::string f = file;
        // Up to four bytes change in each copy; a position may be drawn twice or get the value it
        // had.
        for (int k = 0; k < 4; k++) {
            f[rng() % f.size()] = static_cast<char>(rng());
        }
        files.push_back({"Palt" + std::to_string(i) + "Z", f});
    }
    ModelWorld w(files);
    int loaded = 0;
    // Most of the output would be refusal lines, so it is captured and dropped. The loop has no
    // check of its own: it passes by reaching the end without a crash or a hang.
    tst::stderrOf([&] {
        for (const auto& [name, bytes] : files) {
            ModelFileHeader h = descFor(2, 1);
            fileLoad(&h, nm(name.c_str()));
            if (h.RootNode) {
                loaded++;
                // A file that was accepted is also used: numbering and then the list iterator
                // follow its links, so a bad link the loader let through would show here.
                modelCalculateRwDataLen(&h);
                ModelNode* n = nullptr;
                ModelGdlAddr g = 0;
                // Both cursors start empty, and the iterator sets n back to null when there are no
                // more lists.
                do {
                    modelIterateDisplayLists(&h, &n, &g);
                } while (n);
            }
            // Each file starts with an empty bank, or the many loads would use it up. The resource
            // table is cleared with it, since its entries describe files that were in that bank.
            mempResetBank(MEMPOOL_STAGE);
            obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
        }
    });
    EXPECT_GT(loaded, 0); // some flips land in padding and leave a sound file
}

TEST(ModelLoad, NumberingStartsFromANodeAndCoversItsLaterSiblings) {
    Sample s;
    ModelWorld w({{"PsampleZ", s.b.build()}});
    ModelFileHeader h = descFor(2, 1);
    fileLoad(&h, nm("PsampleZ"));
    ASSERT_NE(h.RootNode, nullptr);
    ModelNode* sw = at<ModelNode>(h, s.b.offsetOf(s.b.nodeRef(s.sw)));
    // From the switch: the switch (1), its subtree (none), the LOD (1), the head (4).
    EXPECT_EQ(val(modelCalculateRwDataIndexes(sw)), 6);
    EXPECT_EQ(val(modelCalculateRwDataIndexes(nullptr)), 0);
}

TEST(ModelLoad, ReplaceGdlByKind) {
    ModelRoData d{};
    ModelNode n{};
    n.Data = &d;
    n.Opcode = MODELNODE_OPCODE_DL;
    d.DisplayList.Primary = 5;
    d.DisplayList.Secondary = 7;
    // The old address selects the field: 7 matches Secondary, which becomes 9, and Primary stays 5
    // for the next call to find.
    modelNodeReplaceGdl(0, &n, 7, 9);
    EXPECT_EQ(d.DisplayList.Secondary, 9u);
    modelNodeReplaceGdl(0, &n, 5, 1);
    EXPECT_EQ(d.DisplayList.Primary, 1u);
    n.Opcode = MODELNODE_OPCODE_DLPRIMARY;
    d.DisplayListPrimary.Primary = 3;
    modelNodeReplaceGdl(0, &n, 3, 4);
    EXPECT_EQ(d.DisplayListPrimary.Primary, 4u);
    n.Opcode = MODELNODE_OPCODE_LOD;
    // The kind decides before the address is compared, so the record keeps the 4 written by the
    // previous call.
    modelNodeReplaceGdl(0, &n, 0, 8); // other kinds are left alone
    EXPECT_EQ(d.DisplayListPrimary.Primary, 4u);
}

} // namespace
