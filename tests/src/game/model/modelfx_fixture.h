/*
 * Builds small model trees in host memory so that a single drawing step can be called directly and
 * its vertices and commands read back. A scene's constructor installs the vertex pool, adds nodes,
 * fills their records and then calls start(), which readies the instance; slot() depends on that.
 * Steps write through rd.gdl into the scene's list and take vertices from the pool. The pool
 * count, allocator and shadow alpha are globals that each new scene sets again, so scenes are used
 * one after another, not side by side.
 */
#pragma once
// Crafted model trees for the generated-geometry steps: a vertex pool standing in for the
// frame's allocator, an instance with its words and matrices, and one scene per node kind
// (shadow under a header, flash, two tubes under their own joints).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/math/matrix.h"
#include "game/model/modelfx.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "fixtures.h"
#include "node_link.h"

namespace fx {

// The frame's vertices: a fixed block handed out in order; `refuse` answers null.
inline std::vector<Vertex> g_pool(256);
inline size_t g_poolUsed = 0;
// A refused request leaves the count alone. A request may fill the pool exactly: 252 used plus 4
// passes, 253 plus 4 gives null. Testing for count <= 0 first keeps a negative number out of the
// cast to size_t.
inline Vertex* poolTake(s32 count) {
    if (count <= 0 || g_poolUsed + static_cast<size_t>(count) > g_pool.size()) {
        return nullptr;
    }
    Vertex* v = &g_pool[g_poolUsed];
    g_poolUsed += static_cast<size_t>(count);
    return v;
}
inline Vertex* refuse(s32) {
    return nullptr;
}

inline u64 word(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// A tree built in host memory, one instance with its words and matrices, and a list to draw into.
struct Scene {
    // These vectors keep their length for the scene's life, because nodes, records, the instance
    // and rd.gdl hold pointers into them.
    std::vector<ModelNode> nodes = std::vector<ModelNode>(16);
    std::vector<ModelRoData> recs = std::vector<ModelRoData>(16);
    std::vector<u32> words = std::vector<u32>(64);
    std::vector<RenderPosView> mtx = std::vector<RenderPosView>(8);
    std::vector<Gfx_le> list = std::vector<Gfx_le>(512);
    ModelFileHeader file{};
    Model inst{};
    ModelRenderData rd{};
    int used = 0;

    Scene() {
        file.numMatrices = 8;
        for (auto& m : mtx) {
            matrix_4x4_set_identity(&m.mtx);
        }
        rd.zbufferenabled = 1;
        // Both pass bits are on: the tube draws under 1, the shadow and flash under 2. Tests clear
        // one to see a step skip its pass.
        rd.flags = 3;
        rd.gdl = list.data();
        g_poolUsed = 0;
        set_vtxallocator(poolTake);
        // The shadow alpha outlives a scene, so it goes back to 80 here in case an earlier test
        // changed it.
        sub_GAME_7F073FC8(80);
    }
    ~Scene() { set_vtxallocator(nullptr); }
    // Node k gets record k, which the caller fills through Data after the call. A scene has room
    // for 16 nodes.
    ModelNode* add(u16 opcode, ModelNode* parent) {
        ModelNode* n = &nodes[static_cast<size_t>(used)];
        n->Opcode = opcode;
        n->Data = &recs[static_cast<size_t>(used)];
        used++;
        mdl::linkTestNode(file, n, parent);
        return n;
    }
    // A group joint owning main matrix `m` and bend matrix `bend`.
    ModelNode* group(ModelNode* parent, s16 m, s16 bend) {
        ModelNode* g = add(MODELNODE_OPCODE_GROUP | MODELGROUP_MTX_HAS_MATRIX2, parent);
        g->Data->Group.MatrixIDs[0] = m;
        g->Data->Group.MatrixIDs[1] = -1;
        g->Data->Group.MatrixIDs[2] = bend;
        return g;
    }
    // Call this once the tree is complete, since the records are counted from the root. render_pos
    // is set after modelInit so that initialisation cannot overwrite it.
    void start() {
        file.numRecords = static_cast<s16>(modelCalculateRwDataIndexes(file.RootNode));
        modelInit(&inst, &file, words.data());
        inst.render_pos = mtx.data();
    }
    ModelRwData* slot(ModelNode* n) { return static_cast<ModelRwData*>(modelGetNodeRwData(&inst, n)); }
    Mtxf* m(int i) { return &mtx[static_cast<size_t>(i)].mtx; }
    // Steps advance rd.gdl as they write, so its distance from the start of the list is the number
    // of commands. back(i) needs i from 1 to this count: with 6 emitted, back(1) is list[5].
    size_t emitted() const { return static_cast<size_t>(rd.gdl - list.data()); }
    // The i-th command counted back from the end of what was emitted (1 = the last).
    const Gfx_le& back(size_t i) const { return list[emitted() - i]; }
};

inline void expectCmd(const Gfx_le& g, u64 w0, u64 w1) {
    EXPECT_EQ(g.w0, w0);
    EXPECT_EQ(g.w1, w1);
}

inline void expectCoord(const Vertex& v, s16 x, s16 y, s16 z) {
    EXPECT_EQ(v.coord.x, x);
    EXPECT_EQ(v.coord.y, y);
    EXPECT_EQ(v.coord.z, z);
}

struct ShadowScene : Scene {
    ModelNode* header;
    ModelNode* shadow;
    sImageTableEntry image{};
    // Hides Scene::file within this struct; add() and start() still use the model header, while
    // s.file in a test means these bytes.
    u8 file[16] = {};

    ShadowScene() {
        header = add(MODELNODE_OPCODE_HEADER, nullptr);
        header->Data->Header.MatrixIndex = 0;
        shadow = add(MODELNODE_OPCODE_SHADOW, header);
        ModelRoData_ShadowRecord& s = shadow->Data->Shadow;
        s.pos = {{5, -7}};
        s.size = {{40, 20}};
        // The ground comes through this link, not through the parent: clearing it stops the shadow
        // although the node stays under the header.
        s.Header = header;
        s.BaseAddr = file;
        start();
    }
    // The ground is at 100 rather than 0, so a step that forgot to subtract it would show:
    // stand(60) puts pos.y at 160, and the quad lies at 2 - 60 = -58.
    void stand(f32 height) {
        slot(header)->Header.ground = 100;
        slot(header)->Header.pos.y = 100 + height;
    }
};

struct FlashScene : Scene {
    ModelNode* root;
    ModelNode* flash;
    sImageTableEntry image{};

    FlashScene() {
        root = add(MODELNODE_OPCODE_HEADER, nullptr);
        root->Data->Header.MatrixIndex = 0;
        flash = add(MODELNODE_OPCODE_GUNFIRE, root);
        ModelRoData_GunfireRecord& f = flash->Data->Gunfire;
        f.Offset = {{0, 0, 0}};
        f.Size = {{50.6f, 25, 31}}; // halves clear of whole numbers: truncation is not at a knife edge
        f.BaseAddr = 0x80123450;
        start();
        slot(flash)->Gunfire.visible = 1;
    }
    void at(f32 x, f32 y, f32 z) {
        coord3d p = {{x, y, z}};
        matrix_4x4_set_identity_and_position(&p, m(0));
    }
};

struct TubeScene : Scene {
    ModelNode* own;
    ModelNode* partner;
    std::vector<Vertex> verts = std::vector<Vertex>(40);
    std::vector<ModelRoData_Child> tables = std::vector<ModelRoData_Child>(16);
    std::vector<ModelRoData_Child_Entry> entries = std::vector<ModelRoData_Child_Entry>(32);
    u8 file[16] = {};

    explicit TubeScene(bool firstCase) {
        ModelNode* root = add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Group1 = 0;
        // The four joint matrices differ, so a matrix address in a command tells both the joint
        // and whether it is the main or the bend matrix.
        ModelNode* g1 = group(root, 1, 2);
        ModelNode* g2 = group(root, 3, 4);
        own = add(MODELNODE_OPCODE_OP07, g1);
        partner = add(MODELNODE_OPCODE_OP07, g2);
        for (size_t i = 0; i < verts.size(); i++) {
            verts[i].coord.x = static_cast<s16>(i);
            verts[i].coord.y = static_cast<s16>(100 + i);
            verts[i].r = 7;
        }
        for (size_t k = 0; k < 16; k++) {
            ModelRoData_Child_Entry* e = &entries[2 * k];
            // Strip k covers vertices 2k to 2k + 2, so neighbours share one: strip 5 is 10, 11, 12
            // and strip 6 starts at 12. The last strip ends at 32, inside the 40 vertices.
            e[0].vtx = {MODELNODE_CHILD_VTX, 3, static_cast<u16>(2 * k)};
            e[1].tri = {MODELNODE_CHILD_TRI, {0, 1, 2}};
            tables[k].NumEntries = 2;
            tables[k].Entries = e;
        }
        for (ModelNode* n : {own, partner}) {
            ModelRoData_Op07Record& r = n->Data->Op07;
            r.NumChildren = 16;
            r.Children = tables.data();
            r.Vertices = verts.data();
            r.BaseAddr = file;
        }
        // The link that holds the partner selects the pairing. Through unk00 the partner's picture
        // is the reference and the pair uses our own bend matrix, 2; through unk04 our own picture
        // is the reference and the partner's bend matrix, 4, is used.
        if (firstCase) {
            own->Data->Op07.unk00 = partner;
        } else {
            own->Data->Op07.unk04 = partner;
        }
        start();
    }
    void pictures(s32 i, s32 j) {
        slot(own)->Op07.index = i;
        slot(partner)->Op07.index = j;
    }
    // A tube that refuses may already have emitted its segment command, so an empty list is too
    // strict a test. The top byte tells vertex loads (0x04) and triangles (0xBF) from such set-up:
    // 0x04100020 >> 24 is 4.
    bool drewGeometry() const {
        for (size_t k = 0; k < emitted(); k++) {
            const u64 op = list[k].w0 >> 24;
            if (op == 0x04 || op == 0xBF) {
                return true;
            }
        }
        return false;
    }
};

// Each step once with `alloc` as the frame's allocator: each must emit nothing. Returns what
// standard error received.
inline std::string drawWithout(ModelVtxAllocator alloc) {
    std::string err;
    {
        ShadowScene s;
        s.stand(60);
        // This has to follow the scene's construction, which installs poolTake.
        set_vtxallocator(alloc);
        err += tst::stderrOf([&] { doshadow(&s.rd, &s.inst, s.shadow); });
        EXPECT_EQ(s.emitted(), 0u);
    }
    {
        FlashScene s;
        s.at(0, 0, -100);
        set_vtxallocator(alloc);
        err += tst::stderrOf([&] { dogfnegx(&s.rd, &s.inst, s.flash); });
        EXPECT_EQ(s.emitted(), 0u);
    }
    {
        Scene s;
        ModelNode* n = s.add(MODELNODE_OPCODE_DLPRIMARY, nullptr);
        Vertex src[4] = {};
        // One quad, four vertices, and a non-zero list get the step past its early exits, leaving
        // the allocator as the reason nothing is drawn.
        n->Data->DisplayListPrimary.numVertices = 1;
        n->Data->DisplayListPrimary.Vertices = src;
        n->Data->DisplayListPrimary.Primary = 0x05000100;
        set_vtxallocator(alloc);
        err += tst::stderrOf([&] { dorottex(&s.rd, n); });
        EXPECT_EQ(s.emitted(), 0u);
    }
    {
        TubeScene s(true);
        s.pictures(5, 0);
        set_vtxallocator(alloc);
        err += tst::stderrOf([&] { dotube(&s.rd, &s.inst, s.own); });
        EXPECT_FALSE(s.drewGeometry());
    }
    return err;
}

} // namespace fx
