// Binding HD prop parts to model nodes: the node walk, host nodes, the three matching passes and
// the triangle split, on models built node by node.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "chr_model.h"
#include "kelm/props/kelmprops.h"

namespace {

using klct::ChrModel;
using klct::mtxCmd;

// Builds small node trees and checks which node the geometry of an HD bone is to move with.
// klpNodes flattens the tree, klpHostNode finds the first node whose list loads a given matrix,
// and klpFindParts matches bind points to groups and hands out parts, which klpSplitTriangles then
// applies to the triangles. Part numbers in bonepart start at 1, so part 1 has its data at index 0
// of the part arrays; 0 means the bone stays with the body.
const Gfx_le kVtx{0x04000000u, 0};
const Gfx_le kEnd{0xB8000000u, 0};
const Gfx_le kSync{0xE7000000u, 0};

// A host node for matrix m under parent.
ModelNode* host(ChrModel& m, ModelNode* parent, int mtx) {
    // The matrix command has to come before the vertices, since klpListMtx stops looking at the
    // first vertex command.
    return m.dl(parent, {mtxCmd(mtx), kVtx, kEnd});
}

// A mesh with the given bind points and nothing else.
KlPropMesh bones(const std::vector<std::array<float, 3>>& bind) {
    KlPropMesh mesh{};
    mesh.nbones = int(bind.size());
    for (size_t i = 0; i < bind.size() && i < 32; i++) {
        std::memcpy(mesh.bind[i], bind[i].data(), sizeof mesh.bind[i]);
    }
    return mesh;
}

TEST(KlpParts, ListMtxLooksOnlyBeforeTheFirstVertices) {
    // Filler that neither loads vertices nor ends the list, so only the search limit of 64
    // commands can stop the walk: a matrix at index 63 is found, one at 64 is not.
    std::vector<Gfx_le> late(70, kSync);
    late[64] = mtxCmd(3);
    std::vector<Gfx_le> edge(70, kSync);
    edge[63] = mtxCmd(7);
    struct Case {
        std::vector<Gfx_le> list;
        int mtx;
    } cases[] = {
        {{mtxCmd(3), kVtx, kEnd}, 3},
        {{kSync, kSync, mtxCmd(5), kEnd}, 5},
        {{kVtx, mtxCmd(3), kEnd}, -1},
        {{kEnd, mtxCmd(3)}, -1},
        {late, -1},
        {edge, 7},
    };
    for (const Case& c : cases) {
        Gfx_le cmd{};
        EXPECT_EQ(klpListMtx(c.list.data(), &cmd), c.mtx);
        if (c.mtx >= 0) {
            EXPECT_EQ(cmd.w1, u64(0x03000000u + u32(c.mtx) * 64));
        }
    }
    EXPECT_EQ(klpListMtx(nullptr, nullptr), -1);
}

TEST(KlpParts, NodesDepthFirstAndHostsByTheirFirstMatrix) {
    ChrModel m;
    ModelNode* root = m.header(0);
    ModelNode* a = m.group(root, 1, 2, 3, 1);
    ModelNode* a1 = host(m, a, 1);
    ModelNode* a2 = m.group(a, 10, 20, 30, 2);
    ModelNode* a2a = host(m, a2, 2);
    ModelNode* b = m.add(MODELNODE_OPCODE_DL, root);
    ModelNode* c = host(m, root, 2);
    m.hdr.numMatrices = 3;
    ModelNode* nodes[KLP_MAX_NODES];
    ASSERT_EQ(klpNodes(&m.hdr, nodes), 7);
    const ModelNode* want[] = {root, a, a1, a2, a2a, b, c};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(nodes[i], want[i]) << i;
    }
    Gfx_le cmd{};
    // Node c loads matrix 2 as well, but a2a comes earlier in the walk and wins.
    EXPECT_EQ(klpHostNode(nodes, 7, 2, &cmd), a2a);
    EXPECT_EQ(cmd.w1, u64(0x03000000u + 2 * 64));
    EXPECT_EQ(klpHostNode(nodes, 7, 1, nullptr), a1);
    EXPECT_EQ(klpHostNode(nodes, 7, 5, nullptr), nullptr);
    float place[3];
    // Offsets add up along the parents: 1 + 10, 2 + 20 and 3 + 30. When the node is itself a
    // group, its own offset is included.
    klpGroupPlace(a2a, place);
    EXPECT_EQ(place[0], 11.0f);
    EXPECT_EQ(place[1], 22.0f);
    EXPECT_EQ(place[2], 33.0f);
    klpGroupPlace(a2, place);
    EXPECT_EQ(place[2], 33.0f);
    klpGroupPlace(c, place);
    EXPECT_EQ(place[0], 0.0f);

    EXPECT_EQ(klpNodes(nullptr, nodes), 0);
    ModelFileHeader empty{};
    EXPECT_EQ(klpNodes(&empty, nodes), 0);

    KlpModel rec{};
    rec.nparts = 2;
    rec.partmtx[0] = 2;
    rec.partmtx[1] = 9;
    // A stale node for a matrix that no list loads. Binding has to clear it, or the record would
    // keep pointing at an old node.
    rec.partnode[1] = a;
    klpBindPartNodes(&rec, &m.hdr);
    EXPECT_EQ(rec.partnode[0], a2a);
    EXPECT_EQ(rec.partnode[1], nullptr);
}

// A door: the body (matrix 1) with a hinged leaf at (100 0 0) (matrix 2).
struct Door {
    ChrModel m;
    ModelNode *body, *leaf, *leafHost;
    Door() {
        ModelNode* root = m.header(0);
        body = m.group(root, 0, 0, 0, 1);
        host(m, body, 1);
        leaf = m.group(body, 100, 0, 0, 2);
        leafHost = host(m, leaf, 2);
        m.hdr.numMatrices = 3;
    }
};

// The hinge is at (100 0 0) and both limits are exclusive: 24 and 24.9 across match but 25 does
// not, and 349 along x, from -249 to 100, matches but 350 does not.
TEST(KlpParts, NearAHingeOnTheBody) {
    struct Case {
        float bind[3];
        int part;
    } cases[] = {
        {{400, 24, 0}, 1},                        // 24 across, 300 along
        {{400, 25, 0}, 0},                        // exactly 25 across
        {{100, 0, -24.9f}, 1}, {{-249, 0, 0}, 1}, // 349 along
        {{450, 0, 0}, 0},                         // exactly 350 along
    };
    for (const Case& c : cases) {
        Door d;
        KlPropMesh mesh = bones({{c.bind[0], c.bind[1], c.bind[2]}});
        KlpParts parts;
        klpFindParts(&d.m.hdr, 1, &mesh, &parts, 0);
        EXPECT_EQ(parts.bonepart[0], c.part) << c.bind[0] << " " << c.bind[1] << " " << c.bind[2];
        EXPECT_EQ(parts.n, c.part);
        if (c.part) {
            EXPECT_EQ(parts.mtx[0], 2);
            EXPECT_EQ(parts.node[0], d.leafHost);
            EXPECT_EQ(parts.origin[0][0], 100.0f);
            EXPECT_EQ(parts.cmd[0].w1, u64(0x03000000u + 2 * 64));
        }
    }
}

// A part stands for a matrix, not for a group. The two bones match different groups of matrix 2
// and share part 1, whose origin stays that of the first match, (100 0 0).
TEST(KlpParts, TwoGroupsOfOneMatrixMakeOnePart) {
    Door d;
    d.m.group(d.body, 0, 0, 500, 2);
    KlPropMesh mesh = bones({{110, 0, 0}, {0, 5, 500}});
    KlpParts parts;
    klpFindParts(&d.m.hdr, 1, &mesh, &parts, 0);
    EXPECT_EQ(parts.n, 1);
    EXPECT_EQ(parts.bonepart[0], 1);
    EXPECT_EQ(parts.bonepart[1], 1);
    EXPECT_EQ(parts.origin[0][0], 100.0f);
    EXPECT_EQ(parts.origin[0][2], 0.0f);
}

TEST(KlpParts, NearestDeeperGroupButNotThroughASwitch) {
    for (bool viaSwitch : {false, true}) {
        ChrModel m;
        ModelNode* root = m.header(0);
        ModelNode* body = m.group(root, 0, 0, 0, 1);
        host(m, body, 1);
        // An arm at (0 100 0) carrying a lid 50 further on z.
        ModelNode* arm = m.group(body, 0, 100, 0, 3);
        host(m, arm, 3);
        ModelNode* lid = m.group(arm, 0, 0, 50, 4);
        host(m, lid, 4);
        // A flap 200 behind the body, under a group of its own, maybe through a switch.
        ModelNode* under = viaSwitch ? m.add(MODELNODE_OPCODE_SWITCH, body) : body;
        ModelNode* mid = m.group(under, 0, 0, 0, 6);
        ModelNode* flap = m.group(mid, 0, 0, -200, 5);
        host(m, flap, 5);
        host(m, mid, 6);
        m.hdr.numMatrices = 7;
        // The first point is 60 from the arm at (0 100 0) but 10 from the lid at (0 100 50), so
        // the lid gets it. The second is 5 from the flap, which is out of reach when a switch lies
        // between.
        KlPropMesh mesh = bones({{0, 100, 60}, {0, 0, -205}});
        KlpParts parts;
        klpFindParts(&m.hdr, 1, &mesh, &parts, 0);
        ASSERT_EQ(parts.bonepart[0], 1) << viaSwitch;
        EXPECT_EQ(parts.mtx[0], 4);
        EXPECT_EQ(parts.origin[0][1], 100.0f);
        EXPECT_EQ(parts.origin[0][2], 50.0f);
        if (viaSwitch) {
            EXPECT_EQ(parts.bonepart[1], 0);
            EXPECT_EQ(parts.n, 1);
        } else {
            ASSERT_EQ(parts.bonepart[1], 2);
            EXPECT_EQ(parts.mtx[1], 5);
            EXPECT_EQ(parts.origin[1][2], -200.0f);
        }
    }
}

TEST(KlpParts, SeventeenthMatrixAndGroupsWithoutHostsAreUnhosted) {
    ChrModel m;
    ModelNode* root = m.header(0);
    ModelNode* body = m.group(root, 0, 0, 0, 1);
    host(m, body, 1);
    std::vector<std::array<float, 3>> bind;
    // Groups 100 apart take matrices 2 to 18, so bones and groups pair up one to one. Sixteen
    // parts fit, the last with matrix 2 + 15 = 17.
    for (int k = 0; k < 17; k++) {
        ModelNode* g = m.group(body, 0, 0, float(100 * k), s16(2 + k));
        host(m, g, 2 + k);
        bind.push_back({0, 0, float(100 * k)});
    }
    // A hinge nothing draws under.
    m.group(body, 0, 5000, 0, 19);
    bind.push_back({0, 5000, 0});
    m.hdr.numMatrices = 20;
    KlPropMesh mesh = bones(bind);
    KlpParts parts;
    klpFindParts(&m.hdr, 1, &mesh, &parts, 0);
    EXPECT_EQ(parts.n, 16);
    // One for matrix 18, past the cap, and one for matrix 19, which no list loads. Their bones
    // stay with the body.
    EXPECT_EQ(parts.unhosted, 2);
    EXPECT_EQ(parts.bonepart[15], 16);
    EXPECT_EQ(parts.mtx[15], 17);
    EXPECT_EQ(parts.bonepart[16], 0);
    EXPECT_EQ(parts.bonepart[17], 0);
}

TEST(KlpParts, LeafListsOnlyForLeafModels) {
    ChrModel m;
    ModelNode* root = m.header(0);
    ModelNode* g0 = m.group(root, 10, 0, 0, 1);
    host(m, g0, 1);
    // A sibling of the body's group and not a child, so a search below the body cannot reach it;
    // it is matched only when leaves is set.
    ModelNode* g1 = m.group(root, 10, 50, 0, 2);
    ModelNode* leaf = host(m, g1, 2);
    m.hdr.numMatrices = 3;
    struct Case {
        int leaves, mtx;
        float y; // bind point (0 y 0)
        int part;
    } cases[] = {
        {1, 1, 45, 1},  // (10 45 0) is 5 from the leaf's place
        {1, 1, 150, 0}, // 100 away: not below
        {0, 1, 45, 0},
    };
    for (const Case& c : cases) {
        KlPropMesh mesh = bones({{0, c.y, 0}});
        KlpParts parts;
        klpFindParts(&m.hdr, c.mtx, &mesh, &parts, c.leaves);
        EXPECT_EQ(parts.bonepart[0], c.part) << c.leaves << " " << c.mtx << " " << c.y;
        if (c.part) {
            EXPECT_EQ(parts.mtx[0], 2);
            EXPECT_EQ(parts.node[0], leaf);
            EXPECT_EQ(parts.origin[0][0], 0.0f);
            // Bind points and origins are relative to the body's group at (10 0 0): the leaf at
            // (10 50 0) less that is (0 50 0).
            EXPECT_EQ(parts.origin[0][1], 50.0f);
        }
    }
}

TEST(KlpParts, TrianglesMoveWithAPartOnlyWhenAllCornersAgree) {
    KlpParts parts{};
    parts.n = 2;
    parts.bonepart[0] = 1;
    parts.bonepart[1] = 2;
    parts.origin[0][0] = 100;
    parts.origin[1][2] = 7;
    // In order: all corners in part 1, corners that disagree, all in part 2, no bone, and a bone
    // without a part. Only the second counts as across.
    const s16 corners[5][3] = {{0, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-1, -1, -1}, {40, 40, 40}};
    const int wantPart[5] = {1, 0, 2, 0, 0};
    float pos[5][3][3];
    s16 bone[5][3];
    for (int t = 0; t < 5; t++) {
        for (int k = 0; k < 3; k++) {
            pos[t][k][0] = 101;
            pos[t][k][1] = 2;
            pos[t][k][2] = 10;
            bone[t][k] = corners[t][k];
        }
    }
    KlPropMesh mesh{};
    mesh.n = 5;
    mesh.pos = pos;
    mesh.bone = bone;
    int part[5];
    int across = 0;
    klpSplitTriangles(&parts, &mesh, part, &across);
    for (int t = 0; t < 5; t++) {
        EXPECT_EQ(part[t], wantPart[t]) << t;
    }
    EXPECT_EQ(across, 1);
    // Corners given to a part become relative to its origin, 101 - 100 = 1 here and 10 - 7 = 3
    // below, because the part is drawn under its own matrix. Triangles left with the body are not
    // moved.
    EXPECT_EQ(pos[0][2][0], 1.0f);
    EXPECT_EQ(pos[1][2][0], 101.0f);
    EXPECT_EQ(pos[2][1][2], 3.0f);
    EXPECT_EQ(pos[3][0][2], 10.0f);
}

} // namespace
