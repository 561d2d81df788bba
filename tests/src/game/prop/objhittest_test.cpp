// Rays against objects: the triangle walk over hand-built model lists, the walk of a model's
// nodes with its matrices, the sphere test, the props found along a segment by type, the sticky
// flight step's results and the shot against an object's penetration and blocking flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/prop/objects.h"
#include "game/prop/objhittest.h"
#include "game/prop/projectile.h"
#include "game/prop/roomblocks.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "players.h"
#include "prop_stage.h"

// ---- seams: the rooms, walls, tiles, polygons and character models the tests set ----
namespace {
std::vector<s16> s_listed;           // what the room lists give
std::vector<s32> s_crossed = {1, 2}; // rooms along the segment
std::vector<u8> s_visible;           // rooms drawn this frame
struct Wall {
    s32 room;
    coord3d at;
};
std::vector<Wall> s_walls;
std::vector<s32> s_wallRoomsAsked;
bool s_walkOk = true;
StandTile* s_tileBelow = nullptr;
f32 s_size = 20.0f;
// Characters: the part their hit model reports (0 none).
s32 s_chrPart = 0;
Model* s_chrModel = nullptr;
ModelNode* s_chrNode = nullptr;
// Object floor polygons: a square of half-width s_polyHalf around the prop.
f32 s_polyHalf = 10.0f;
coord2d s_poly[4];
// Shots: the hits recorded.
struct Recorded {
    PropRecord* prop;
    f32 dist;
    s32 part;
    s32 room;
    s32 penetrated;
    s32 blocks;
};
std::vector<Recorded> s_recorded;
PropRecord* s_tank = nullptr;
} // namespace

PropRecord* get_ptr_for_players_tank(void) {
    return s_tank;
}

void roomGetProps(const s16* /*rooms*/) {
    static std::vector<s16> list;
    list = s_listed;
    list.push_back(-1);
    ptr_list_object_lookup_indices = list.data();
}
void bgFindRoomsAlongSegment(coord3d* /*from*/, coord3d* /*to*/, const u8* /*startRooms*/, u8* endRooms,
                             s32* traversed, s32* count, s32 max) {
    s32 n = 0;
    for (; n < static_cast<s32>(s_crossed.size()) && n < max; n++) {
        traversed[n] = s_crossed[n];
    }
    *count = n;
    endRooms[0] = 255;
}
s32 bgCopyVisibleRoomsToList(u8* list, s32 max) {
    s32 n = 0;
    for (; n < static_cast<s32>(s_visible.size()) && n < max; n++) {
        list[n] = s_visible[n];
    }
    return n;
}
s32 bgTestBulletHitBackground(coord3d* /*from*/, coord3d* /*to*/, s32 room, HitThing* hit) {
    s_wallRoomsAsked.push_back(room);
    for (const Wall& w : s_walls) {
        if (w.room == room) {
            hit->hitpos = w.at;
            hit->normal = {{0.0f, 0.0f, 2.0f}};
            return 1;
        }
    }
    return 0;
}
f32 get_room_data_float2(void) {
    return 1.0f;
}
bool walkTilesBetweenPoints_NoCallback(StandTile** /*tile*/, f32 /*sx*/, f32 /*sz*/, f32 /*dx*/, f32 /*dz*/) {
    return s_walkOk;
}
StandTile* stanFindTileBelowPos(coord3d* /*pos*/, u8* /*rooms*/, f32* yRtn) {
    *yRtn = 0.0f;
    return s_tileBelow;
}
f32 getinstsize(Model* /*inst*/) {
    return s_size;
}
s32 sub_GAME_7F06C010(ModelHitEntry** /*list*/, coord3d* /*start*/, coord3d* /*dir*/, Model** outInst,
                      ModelNode** outNode) {
    *outInst = s_chrModel;
    *outNode = s_chrNode;
    return s_chrPart;
}
void chraiGetCollisionBounds(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom) {
    const f32 h = s_polyHalf;
    s_poly[0] = {{prop->pos.x - h, prop->pos.z - h}};
    s_poly[1] = {{prop->pos.x + h, prop->pos.z - h}};
    s_poly[2] = {{prop->pos.x + h, prop->pos.z + h}};
    s_poly[3] = {{prop->pos.x - h, prop->pos.z + h}};
    *outline = s_poly;
    *count = 4;
    *top = prop->pos.y + 100.0f;
    *bottom = prop->pos.y - 100.0f;
}
// An object's model offers its root as the one candidate.
s32 modelFindNextProjectileHitCandidate(Model* inst, coord3d* /*start*/, coord3d* /*dir*/, ModelNode** node) {
    if (*node == nullptr) {
        *node = inst->obj->RootNode;
        return 5;
    }
    *node = nullptr;
    return 0;
}
void chrpropAddBulletHit(ShotData* /*shot*/, PropRecord* prop, f32 dist, s32 hitpart, ModelNode* /*node*/,
                         HitThing* /*hit*/, s32 room, s32 /*unk44*/, Model* /*model*/,
                         s32 countsAsPenetration, s32 blocksFurtherHits) {
    s_recorded.push_back({prop, dist, hitpart, room, countsAsPenetration, blocksFurtherHits});
}

namespace {

coord3d v3(f32 x, f32 y, f32 z) {
    return {{x, y, z}};
}

Vertex vtx(s16 x, s16 y, s16 z) {
    Vertex v{};
    v.coord = {{x, y, z}};
    return v;
}

Gfx_le loadCmd(u32 slot, u32 byteOffset) {
    return {u64{0x04u} << 24 | u64{slot} << 16, u64{0x04000000u | byteOffset}};
}
Gfx_le endCmd() {
    return {u64{0xB8u} << 24, 0};
}
// One triangle; the indices as the command stores them (× 10).
Gfx_le tri1(u32 a, u32 b, u32 c) {
    return {u64{0xBFu} << 24, u64{(a * 10) << 16 | (b * 10) << 8 | c * 10}};
}
// Four triangles, triangle t of (a[t], b[t], c[t]).
Gfx_le tri4(const u32 (&a)[4], const u32 (&b)[4], const u32 (&c)[4]) {
    u32 w0 = 0xB1u << 24, w1 = 0;
    for (u32 t = 0; t < 4; t++) {
        w1 |= a[t] << (8 * t) | b[t] << (8 * t + 4);
        w0 |= c[t] << (4 * t);
    }
    return {w0, w1};
}

// Four small triangles in the plane z = 0, triangle t from x = 100t: (100t, 0), (100t + 50, 0),
// (100t, 50).
std::vector<Vertex> rowOfFour() {
    std::vector<Vertex> v;
    for (s16 t = 0; t < 4; t++) {
        v.push_back(vtx(static_cast<s16>(100 * t), 0, 0));
        v.push_back(vtx(static_cast<s16>(100 * t + 50), 0, 0));
        v.push_back(vtx(static_cast<s16>(100 * t), 50, 0));
    }
    return v;
}

// A ray down -z from z = 100 at (x, y).
struct Ray {
    coord3d start, end, dir;
    Ray(f32 x, f32 y) : start(v3(x, y, 100.0f)), end(v3(x, y, -100.0f)), dir(v3(0.0f, 0.0f, -1.0f)) {}
};

TEST(ObjHitTriangles, TheThirdTriangleOfAFourTriangleCommandIsNumberedThree) {
    std::vector<Vertex> v = rowOfFour();
    std::vector<Gfx_le> list = {loadCmd(0, 0), tri4({0, 3, 6, 9}, {1, 4, 7, 10}, {2, 5, 8, 11}), endCmd()};
    Ray r(210.0f, 10.0f);
    HitThing hit{};
    ASSERT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, list.data(), nullptr, v.data(), &hit,
                             ObjHitBounds{static_cast<s32>(v.size())}),
              1);
    EXPECT_EQ(hit.unk28, 3);
    EXPECT_EQ(hit.tricmd, &list[1]);
    EXPECT_EQ(hit.vtx0, &v[6]);
    EXPECT_EQ(hit.vtx1, &v[7]);
    EXPECT_EQ(hit.vtx2, &v[8]);
    EXPECT_EQ(hit.texturenum, -1);
    EXPECT_FLOAT_EQ(hit.hitpos.x, 210.0f);
    EXPECT_FLOAT_EQ(hit.hitpos.y, 10.0f);
    EXPECT_FLOAT_EQ(hit.hitpos.z, 0.0f);
}

TEST(ObjHitTriangles, OneTriangleCommandsAndLoadsAtAStartSlot) {
    std::vector<Vertex> v = rowOfFour();
    // Vertices 3..5 loaded from slot 2: the base is one vertex before the block's address.
    std::vector<Gfx_le> list = {loadCmd(2, 3 * 16), tri1(2, 3, 4), endCmd()};
    struct Case {
        f32 x;
        s32 hit;
    } cases[] = {{110.0f, 1}, {10.0f, 0}, {210.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Ray r(c.x, 10.0f);
        HitThing hit{};
        hit.unk28 = 99;
        ASSERT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, list.data(), nullptr, v.data(), &hit,
                                 ObjHitBounds{static_cast<s32>(v.size())}),
                  c.hit);
        if (c.hit) {
            EXPECT_EQ(hit.unk28, 0);
            EXPECT_EQ(hit.vtx0, &v[3]);
            EXPECT_EQ(hit.tricmd, &list[1]);
        }
    }
}

TEST(ObjHitTriangles, TheSecondListIsWalkedAfterTheFirstAndTheNearestHitWins) {
    // The same triangle at z = 0 and, in a second block, at z = 40 (nearer the start at 100).
    std::vector<Vertex> v = {vtx(0, 0, 0),  vtx(50, 0, 0),  vtx(0, 50, 0),
                             vtx(0, 0, 40), vtx(50, 0, 40), vtx(0, 50, 40)};
    std::vector<Gfx_le> farList = {loadCmd(0, 0), tri1(0, 1, 2), endCmd()};
    std::vector<Gfx_le> nearList = {loadCmd(0, 3 * 16), tri1(0, 1, 2), endCmd()};
    Ray r(10.0f, 10.0f);
    HitThing hit{};
    const ObjHitBounds b{6};
    ASSERT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, farList.data(), nearList.data(), v.data(), &hit, b),
              1);
    EXPECT_EQ(hit.tricmd, &nearList[1]);
    EXPECT_FLOAT_EQ(hit.hitpos.z, 40.0f);
    ASSERT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, nearList.data(), farList.data(), v.data(), &hit, b),
              1);
    EXPECT_EQ(hit.tricmd, &nearList[1]);
    // A second triangle at the same truncated distance does not replace the first.
    std::vector<Gfx_le> twice = {loadCmd(0, 0), tri1(0, 1, 2), tri1(2, 1, 0), endCmd()};
    ASSERT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, twice.data(), nullptr, v.data(), &hit, b), 1);
    EXPECT_EQ(hit.tricmd, &twice[1]);
}

TEST(ObjHitTriangles, LoadsAndIndicesPastTheVertexBlockAreSkipped) {
    // The block is the first 11 of the row's 12 vertices: the 12th completes a triangle the ray
    // meets, so a read past the block shows as a hit.
    std::vector<Vertex> v = rowOfFour();
    const ObjHitBounds b{11};
    struct Case {
        const char* what;
        std::vector<Gfx_le> list;
    } cases[] = {
        {"no load before the triangle", {tri1(0, 1, 2), endCmd()}},
        {"a load past the block", {loadCmd(0, 12 * 16), tri1(0, 1, 2), endCmd()}},
        {"a load off a vertex boundary", {loadCmd(0, 8), tri1(0, 1, 2), endCmd()}},
        {"a slot below the load's first", {loadCmd(3, 0), tri1(0, 1, 2), endCmd()}},
        {"a slot past the block",
         {loadCmd(0, 9 * 16), tri4({0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}), endCmd()}},
        {"a one-triangle slot past the block", {loadCmd(1, 8 * 16), tri1(2, 3, 4), endCmd()}},
        {"a bad load ends the good one", {loadCmd(0, 0), loadCmd(0, 64 * 16), tri1(0, 1, 2), endCmd()}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ray would meet vertices 0..2 or 9..11 (x 300, inside the last triangle).
        for (f32 x : {10.0f, 310.0f}) {
            Ray r(x, 10.0f);
            HitThing hit{};
            EXPECT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, c.list.data(), nullptr, v.data(), &hit, b), 0);
        }
    }
    // A list without its end stops at its command bound.
    std::vector<Gfx_le> open = {loadCmd(0, 0), tri1(0, 1, 2)};
    Ray r(10.0f, 10.0f);
    HitThing hit{};
    EXPECT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, open.data(), nullptr, v.data(), &hit,
                             ObjHitBounds{12, 2, 0}),
              1);
    EXPECT_EQ(bgTestHitOnObj(&r.start, &r.end, &r.dir, open.data(), nullptr, v.data(), &hit,
                             ObjHitBounds{12, 1, 0}),
              0);
}

TEST(ObjHitTriangles, BoundingSphere) {
    struct Case {
        coord3d dir, centre;
        f32 radius;
        s32 hit;
    } cases[] = {
        {v3(1, 0, 0), v3(10, 3, 0), 3.0f, 1},   // touching: d² = 100 = (109 - 9) × 1
        {v3(1, 0, 0), v3(10, 3, 0), 2.9f, 0},   // just past
        {v3(2, 0, 0), v3(10, 3, 0), 3.0f, 1},   // a longer direction: 400 ≥ 100 × 4
        {v3(1, 0, 0), v3(-10, 0, 0), 50.0f, 0}, // behind the origin, even inside the sphere
        {v3(1, 0, 0), v3(0, 0, 0), 5.0f, 0},    // centred on the origin: d = 0
    };
    for (const Case& c : cases) {
        coord3d origin = v3(0, 0, 0), dir = c.dir, centre = c.centre;
        EXPECT_EQ(projectileTestPropBoundingSphere(&origin, &dir, &centre, c.radius), c.hit)
            << c.centre.x << " " << c.radius;
    }
}

// A hand-built model: a simple group per matrix (node i under matrix i), each with one display
// list node holding one triangle (0, 0)-(50, 0)-(0, 50) at z = 0 in its own space, under a root
// on the last matrix. Matrix i translates by `offset[i]` in camera space.
struct HandModel {
    static constexpr int kNodes = 2;
    std::vector<Vertex> verts = {vtx(0, 0, 0), vtx(50, 0, 0), vtx(0, 50, 0)};
    std::vector<Gfx_le> file = {loadCmd(0, 0), tri1(0, 1, 2), endCmd()};
    ModelRoData_GroupSimpleRecord groups[kNodes] = {}, topGroup{};
    ModelRoData_DisplayListRecord lists[kNodes] = {};
    ModelNode top{}, groupNodes[kNodes] = {}, listNodes[kNodes] = {};
    ModelFileHeader header{};
    RenderPosView mtx[kNodes] = {};
    Model model{};

    explicit HandModel(const coord3d (&offset)[kNodes]) {
        header.numMatrices = kNodes;
        header.RootNode = &top;
        top.Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
        topGroup.Group1 = kNodes - 1;
        top.Data = reinterpret_cast<ModelRoData*>(&topGroup);
        top.Child = &groupNodes[0];
        for (int i = 0; i < kNodes; i++) {
            groups[i].Group1 = static_cast<s16>(i);
            groupNodes[i] = {MODELNODE_OPCODE_GROUPSIMPLE,
                             {},
                             reinterpret_cast<ModelRoData*>(&groups[i]),
                             &top,
                             i + 1 < kNodes ? &groupNodes[i + 1] : nullptr,
                             i > 0 ? &groupNodes[i - 1] : nullptr,
                             &listNodes[i]};
            lists[i].Primary = MODEL_SEGMENT_BASE + 0; // the list at the file's start
            lists[i].BaseAddr = reinterpret_cast<u8*>(file.data());
            lists[i].Vertices = verts.data();
            lists[i].numVertices = 3;
            listNodes[i] = {MODELNODE_OPCODE_DL,
                            {},
                            reinterpret_cast<ModelRoData*>(&lists[i]),
                            &groupNodes[i],
                            nullptr,
                            nullptr,
                            nullptr};
            matrix_4x4_set_identity(&mtx[i].mtx);
            mtx[i].mtx.m[3][0] = offset[i].x;
            mtx[i].mtx.m[3][1] = offset[i].y;
            mtx[i].mtx.m[3][2] = offset[i].z;
        }
        model.obj = &header;
        model.render_pos = mtx;
        model.scale = 1.0f;
    }
};

TEST(ObjHitModel, NodesAreTestedInTreeOrderEachInItsMatrixSpace) {
    // Node 0 lies off the ray at x 1000; node 1 on it, 500 in front of the eye.
    HandModel m({v3(1000, 0, -300), v3(-10, -10, -500)});
    coord3d pos = v3(0, 0, 0), dir = v3(0, 0, -1);
    HitThing hit{};
    s32 index = -1;
    ModelNode* node = nullptr;
    ASSERT_EQ(propobjFindHit(&m.model, &m.top, &pos, &dir, &hit, &index, &node), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(node, &m.listNodes[1]);
    // In node 1's space: the eye's ray through (10, 10).
    EXPECT_FLOAT_EQ(hit.hitpos.x, 10.0f);
    EXPECT_FLOAT_EQ(hit.hitpos.y, 10.0f);
    EXPECT_FLOAT_EQ(hit.hitpos.z, 0.0f);

    // Both on the ray: the first in tree order wins though it is the farther.
    HandModel both({v3(-10, -10, -900), v3(-10, -10, -500)});
    ASSERT_EQ(propobjFindHit(&both.model, &both.top, &pos, &dir, &hit, &index, &node), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(node, &both.listNodes[0]);
    // The walk stays below its start node.
    ASSERT_EQ(propobjFindHit(&both.model, &both.groupNodes[1], &pos, &dir, &hit, &index, &node), 1);
    EXPECT_EQ(index, 1);
    HandModel none({v3(1000, 0, -300), v3(-10, -10, -500)});
    EXPECT_EQ(propobjFindHit(&none.model, &none.groupNodes[0], &pos, &dir, &hit, &index, &node), 0);
}

TEST(ObjHitModel, CollisionListNodesUseTheVerticesAndListInUse) {
    // One node of kind 24 on matrix 0, 500 in front; its file vertices span x 0..50, its
    // read/write copy (a deformed one) x 100..150.
    std::vector<Vertex> file = {vtx(0, 0, 0), vtx(50, 0, 0), vtx(0, 50, 0)};
    std::vector<Vertex> deformed = {vtx(100, 0, 0), vtx(150, 0, 0), vtx(100, 50, 0)};
    std::vector<Gfx_le> lists = {loadCmd(0, 0), tri1(0, 1, 2), endCmd()};
    std::vector<Gfx_le> own = {loadCmd(0, 0), tri1(2, 1, 0), endCmd()}; // a list of the node's own
    ModelRoData_GroupSimpleRecord group{};
    ModelRoData_DisplayList_CollisionRecord rec{};
    rec.Primary = MODEL_SEGMENT_BASE;
    rec.BaseAddr = reinterpret_cast<u8*>(lists.data());
    rec.Vertices = file.data();
    rec.numVertices = 3;
    rec.RwDataIndex = 0;
    ModelNode root{MODELNODE_OPCODE_GROUPSIMPLE,
                   {},
                   reinterpret_cast<ModelRoData*>(&group),
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr};
    ModelNode node{MODELNODE_OPCODE_DLCOLLISION,
                   {},
                   reinterpret_cast<ModelRoData*>(&rec),
                   &root,
                   nullptr,
                   nullptr,
                   nullptr};
    root.Child = &node;
    ModelFileHeader header{};
    header.RootNode = &root;
    header.numMatrices = 1;
    RenderPosView mtx{};
    matrix_4x4_set_identity(&mtx.mtx);
    mtx.mtx.m[3][2] = -500.0f;
    alignas(8) u32 datas[4] = {};
    Model model{};
    model.obj = &header;
    model.render_pos = &mtx;
    model.datas = datas;
    model.rwdatalen = 4;
    auto* rw = reinterpret_cast<ModelRwData_DisplayList_CollisionRecord*>(datas);
    rw->Vertices = deformed.data();
    rw->gdl = rec.Primary;

    auto hitAt = [&](f32 x, HitThing* hit) {
        coord3d pos = v3(0, 0, 0), dir = v3(x / 500.0f, 10.0f / 500.0f, -1.0f);
        s32 index = -1;
        ModelNode* found = nullptr;
        return propobjFindHit(&model, &root, &pos, &dir, hit, &index, &found);
    };
    HitThing hit{};
    EXPECT_EQ(hitAt(10.0f, &hit), 0); // the file's vertices are not the ones in use
    ASSERT_EQ(hitAt(110.0f, &hit), 1);
    EXPECT_EQ(hit.vtx0, &deformed[0]);
    EXPECT_EQ(hit.tricmd, &lists[1]);
    rw->gdl = reinterpret_cast<u64>(own.data());
    ASSERT_EQ(hitAt(110.0f, &hit), 1);
    EXPECT_EQ(hit.tricmd, &own[1]);
}

// ---- the props along a segment ----

class ObjHitSearch : public tst::PropStageTest {
  protected:
    void SetUp() override {
        PropStageTest::SetUp();
        tst::usePlayers(1);
        matrix_4x4_set_identity(&identity_);
        g_CurrentPlayer->field_10CC = &identity_;
        g_CurrentPlayer->viewtoworldmtxf = &identity_;
        s_listed.clear();
        s_crossed = {1, 2};
        s_visible.clear();
        s_walls.clear();
        s_wallRoomsAsked.clear();
        s_walkOk = true;
        s_tileBelow = nullptr;
        s_size = 20.0f;
        s_chrPart = 0;
        s_recorded.clear();
        D_80030B0C = nullptr;
        // The character's hit model: one node on matrix 0, at the character.
        chrHeader_.numMatrices = 1;
        chrGroup_.Group1 = 0;
        chrNode_ = {MODELNODE_OPCODE_GROUPSIMPLE,
                    {},
                    reinterpret_cast<ModelRoData*>(&chrGroup_),
                    nullptr,
                    nullptr,
                    nullptr,
                    nullptr};
        chrModel_.obj = &chrHeader_;
        chrModel_.render_pos = &chrMtx_;
        s_chrModel = &chrModel_;
        s_chrNode = &chrNode_;
    }
    void TearDown() override {
        g_CurrentPlayer->field_10CC = nullptr;
        g_CurrentPlayer->viewtoworldmtxf = nullptr;
        tst::usePlayers(0);
        PropStageTest::TearDown();
    }
    // An off-screen object (tested by its sphere and polygon) at `pos`, listed in the rooms.
    PropRecord* object(s32 i, PROP_TYPE type, coord3d pos) {
        PropRecord* p = P(i);
        objs_[i] = ObjectRecord{};
        objs_[i].prop = p;
        objs_[i].model = &objModel_;
        objs_[i].runtime_pos = pos;
        objs_[i].header.type = type == PROP_TYPE_DOOR ? PROPDEF_DOOR : 3;
        p->type = type;
        p->obj = &objs_[i];
        p->pos = pos;
        p->flags = 0;
        s_listed.push_back(static_cast<s16>(i));
        return p;
    }
    PropRecord* character(s32 i, PROP_TYPE type, coord3d pos, s32 part) {
        PropRecord* p = P(i);
        chr_ = ChrRecord{};
        chr_.prop = p;
        chr_.model = &chrModel_;
        p->type = type;
        p->chr = &chr_;
        p->pos = pos;
        p->flags = PROPFLAG_ONSCREEN;
        matrix_4x4_set_identity(&chrMtx_.mtx);
        chrMtx_.mtx.m[3][0] = pos.x;
        chrMtx_.mtx.m[3][1] = pos.y;
        chrMtx_.mtx.m[3][2] = pos.z;
        s_chrPart = part;
        s_listed.push_back(static_cast<s16>(i));
        return p;
    }
    s32 search(PropRecord* ignore, u32 cdtypes, coord3d* at) {
        coord3d from = v3(0, 0, 0), to = v3(0, 0, -100), normal{};
        s16 rooms[] = {1, -1};
        return projectileFindCollidingProp(ignore, &from, &to, cdtypes, at, &normal, rooms);
    }

    Mtxf identity_{};
    ObjectRecord objs_[8] = {};
    DoorRecord door_{};
    Model objModel_{};
    ChrRecord chr_{};
    ModelFileHeader chrHeader_{};
    ModelRoData_GroupSimpleRecord chrGroup_{};
    ModelNode chrNode_{};
    RenderPosView chrMtx_{};
    Model chrModel_{};
};

TEST_F(ObjHitSearch, TypeFilters) {
    enum Kind {
        Obj,
        ObjRetick,
        ObjThrowThrough,
        Door,
        Chr,
        ChrHidden,
        BodilessPlayer,
        BodilessPlayerOff,
        Player,
        Ignored,
        Tank,
        TankOpen
    };
    struct Case {
        const char* what;
        Kind kind;
        u32 cdtypes;
        s32 hit;
    } cases[] = {
        {"object, objects asked", Obj, CDTYPE_HIT_OBJS, 1},
        {"object, everything asked", Obj, CDTYPE_HIT_ALL, 1},
        {"object, doors asked", Obj, CDTYPE_HIT_DOORS, 0},
        {"object, nothing asked", Obj, 0, 0},
        {"object ticking again", ObjRetick, CDTYPE_HIT_ALL, 0},
        {"object thrown through", ObjThrowThrough, CDTYPE_HIT_ALL, 0},
        {"door, doors asked", Door, CDTYPE_HIT_DOORS, 1},
        {"door, objects asked", Door, CDTYPE_HIT_OBJS, 0},
        {"door, its own closed type asked", Door, 0x1000, 1},
        {"character, characters asked", Chr, CDTYPE_HIT_CHRS, 1},
        {"character, all but characters", Chr, CDTYPE_HIT_ALL & ~CDTYPE_HIT_CHRS, 0},
        {"character hidden", ChrHidden, CDTYPE_HIT_ALL, 0},
        {"player with a body, players asked", Player, CDTYPE_HIT_PLAYERS, 1},
        {"player with a body, characters asked", Player, CDTYPE_HIT_CHRS, 0},
        {"player without a body, any type", BodilessPlayer, CDTYPE_HIT_OBJS, 1},
        {"player without a body, not taking part", BodilessPlayerOff, CDTYPE_HIT_ALL, 0},
        {"the ignored prop", Ignored, CDTYPE_HIT_ALL, 0},
        {"the player's tank", Tank, CDTYPE_HIT_ALL, 1},
        {"the player's tank, not an obstacle", TankOpen, CDTYPE_HIT_ALL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_listed.clear();
        D_80030B0C = nullptr;
        const coord3d pos = v3(0, 0, -50);
        PropRecord* p = nullptr;
        PropRecord* ignore = nullptr;
        switch (c.kind) {
        case Obj:
        case ObjRetick:
        case ObjThrowThrough:
        case Ignored:
        case Tank:
        case TankOpen:
            p = object(1, PROP_TYPE_OBJ, pos);
            s_tank = c.kind == Tank || c.kind == TankOpen ? p : nullptr;
            objs_[1].header.state = c.kind == TankOpen ? PROPSTATE_NO_OBSTACLE : 0;
            objs_[1].runtime_bitflags = c.kind == ObjRetick ? u32{RUNTIMEBITFLAG_ISRETICK} : 0u;
            objs_[1].flags2 = c.kind == ObjThrowThrough ? PROPFLAG2_THROWTHROUGH : 0;
            ignore = c.kind == Ignored ? p : nullptr;
            break;
        case Door:
            p = P(1);
            door_ = DoorRecord{};
            door_.base.prop = p;
            door_.base.model = &objModel_;
            door_.base.runtime_pos = pos;
            door_.base.header.type = PROPDEF_DOOR;
            door_.maxFrac = 1.0f;
            p->type = PROP_TYPE_DOOR;
            p->door = &door_;
            p->pos = pos;
            p->flags = 0;
            s_listed.push_back(1);
            break;
        case Chr:
        case ChrHidden:
            p = character(2, PROP_TYPE_CHR, pos, 7);
            chr_.hidden = c.kind == ChrHidden ? 0x100 : 0;
            break;
        case Player:
            p = character(3, PROP_TYPE_VIEWER, pos, 7);
            g_CurrentPlayer->prop = p;
            g_CurrentPlayer->field_AC = 1;
            break;
        case BodilessPlayer:
        case BodilessPlayerOff:
            p = P(3);
            p->type = PROP_TYPE_VIEWER;
            p->chr = nullptr;
            p->pos = pos;
            s_listed.push_back(3);
            g_CurrentPlayer->prop = p;
            g_CurrentPlayer->field_AC = c.kind == BodilessPlayer ? 1 : 0;
            break;
        }
        coord3d at{};
        EXPECT_EQ(search(ignore, c.cdtypes, &at), c.hit);
        EXPECT_EQ(D_80030B0C, c.hit ? p : nullptr);
        if (c.hit) {
            // Off-screen objects meet the near side of their polygon (half-width 10); characters are hit
            // at their node's depth.
            const bool chrLike = c.kind == Chr || c.kind == Player;
            EXPECT_NEAR(at.z, chrLike ? -50.0f : -40.0f, 1e-4);
            EXPECT_FLOAT_EQ(flt_CODE_bss_80075B78.z, -1.0f);
            EXPECT_FLOAT_EQ(flt_CODE_bss_80075B88.z, -1.0f);
        }
        g_CurrentPlayer->prop = nullptr;
        g_CurrentPlayer->field_AC = 0;
        s_tank = nullptr;
        P(1)->type = P(2)->type = P(3)->type = PROP_TYPE_NUL;
    }
}

TEST_F(ObjHitSearch, TheNearestPropWinsAndAZeroSegmentFindsNothing) {
    object(1, PROP_TYPE_OBJ, v3(0, 0, -70));
    object(2, PROP_TYPE_OBJ, v3(0, 0, -30));
    coord3d at{};
    ASSERT_EQ(search(nullptr, CDTYPE_HIT_ALL, &at), 1);
    EXPECT_EQ(D_80030B0C, P(2));
    EXPECT_EQ(bodypartshot, -1);
    EXPECT_NEAR(at.z, -20.0f, 1e-4);
    coord3d from = v3(5, 5, 5), normal{};
    s16 rooms[] = {1, -1};
    D_80030B0C = nullptr;
    EXPECT_EQ(projectileFindCollidingProp(nullptr, &from, &from, CDTYPE_HIT_ALL, &at, &normal, rooms), 0);
    EXPECT_EQ(D_80030B0C, nullptr);
    // Beyond the segment's end: not on it.
    s_listed.clear();
    object(3, PROP_TYPE_OBJ, v3(0, 0, -150));
    EXPECT_EQ(search(nullptr, CDTYPE_HIT_ALL, &at), 0);
}

TEST_F(ObjHitSearch, OnScreenObjectsUseTheirModelAndTheNearestChildWins) {
    // The hand model's second node lies on the segment 500 ahead; the camera is the world.
    HandModel m({v3(1000, 0, -300), v3(-10, -10, -500)});
    PropRecord* p = object(1, PROP_TYPE_OBJ, v3(0, 0, -500));
    objs_[1].model = &m.model;
    p->flags = PROPFLAG_ONSCREEN;
    coord3d from = v3(0, 0, 0), to = v3(0, 0, -1000), at{}, normal{};
    s16 rooms[] = {1, -1};
    ASSERT_EQ(projectileFindCollidingProp(nullptr, &from, &to, CDTYPE_HIT_OBJS, &at, &normal, rooms), 1);
    EXPECT_EQ(D_80030B0C, p);
    EXPECT_EQ(g_CurrentProjectileModel, &m.model);
    EXPECT_EQ(dword_CODE_bss_80075B74, &m.listNodes[1]);
    EXPECT_EQ(bodypartshot, -1);
    EXPECT_NEAR(at.z, -500.0f, 1e-3);
    EXPECT_FLOAT_EQ(normal.z, 1.0f); // facing the segment's start
    // From behind, the normal is turned to face the ray.
    coord3d behind = v3(0, 0, -1000), forward = v3(0, 0, 1);
    ASSERT_EQ(projectileLineTestModel(&objs_[1], &behind, &forward, &at, &normal, nullptr, nullptr), 1);
    EXPECT_FLOAT_EQ(normal.z, -1.0f);
    // Past the segment's end (though within its size window) the model's hit does not count.
    to = v3(0, 0, -490);
    EXPECT_EQ(projectileFindCollidingProp(nullptr, &from, &to, CDTYPE_HIT_OBJS, &at, &normal, rooms), 0);
    coord3d fwd = v3(0, 0, -1);
    f32 dist = 0.0f;
    EXPECT_EQ(projectileTestObjectCollision(&objs_[1], &from, &to, &fwd, 490.0f, &from, &fwd, &at, &normal,
                                            &dist, nullptr, nullptr),
              0);
    EXPECT_EQ(projectileTestObjectCollision(&objs_[1], &from, &to, &fwd, 510.0f, &from, &fwd, &at, &normal,
                                            &dist, nullptr, nullptr),
              1);
    EXPECT_FLOAT_EQ(dist, 500.0f);

    // An off-screen child nearer than its on-screen parent's model: the child.
    to = v3(0, 0, -1000);
    PropRecord* c = P(2);
    objs_[2] = ObjectRecord{};
    objs_[2].prop = c;
    objs_[2].model = &objModel_;
    objs_[2].runtime_pos = v3(0, 0, -300);
    objs_[2].header.type = 3;
    c->type = PROP_TYPE_OBJ;
    c->obj = &objs_[2];
    c->pos = v3(0, 0, -300);
    c->flags = 0;
    c->parent = p;
    p->child = c;
    ASSERT_EQ(projectileFindCollidingProp(nullptr, &from, &to, CDTYPE_HIT_OBJS, &at, &normal, rooms), 1);
    EXPECT_EQ(D_80030B0C, c);
    EXPECT_NEAR(at.z, -290.0f, 1e-3);
    // An off-screen parent's children are not tested: the parent alone, by its polygon at 490.
    p->flags = 0;
    ASSERT_EQ(projectileFindCollidingProp(nullptr, &from, &to, CDTYPE_HIT_OBJS, &at, &normal, rooms), 1);
    EXPECT_EQ(D_80030B0C, p);
    EXPECT_NEAR(at.z, -490.0f, 1e-3);
    p->child = nullptr;
    c->parent = nullptr;
}

TEST_F(ObjHitSearch, ADoorIsTestedAgainstItsBoxFirst) {
    HandModel m({v3(1000, 0, -300), v3(-10, -10, -500)});
    door_ = DoorRecord{};
    door_.base.model = &m.model;
    door_.base.header.type = PROPDEF_DOOR;
    coord3d pos = v3(0, 0, 0), dir = v3(0, 0, -1), at{}, normal{};
    Model* model = nullptr;
    ModelNode* node = nullptr;
    // The box around the root's origin (matrix 1, on the ray's line at 10, 10), or beside it.
    struct Case {
        f32 xmin, xmax;
        s32 hit;
    } cases[] = {{0, 50, 1}, {100, 150, 0}};
    for (const Case& c : cases) {
        door_.bbox.Bounds = {c.xmin, c.xmax, 0, 50, -1, 1};
        EXPECT_EQ(projectileLineTestModel(&door_.base, &pos, &dir, &at, &normal, &model, &node), c.hit)
            << c.xmin;
    }
    EXPECT_EQ(node, &m.listNodes[1]);
}

// ---- the sticky flight step ----

class ObjHitFlight : public ObjHitSearch {
  protected:
    void SetUp() override {
        ObjHitSearch::SetUp();
        proj_ = Projectile{};
        proj_.flags = PROJECTILEFLAG_STICKY;
        proj_.unkCC[0] = 1;
        proj_.unkCC[1] = 0xFF;
        PropRecord* p = P(5);
        grenade_ = ObjectRecord{};
        grenade_.prop = p;
        grenade_.model = &objModel_;
        grenade_.runtime_pos = v3(0, 0, 0);
        grenade_.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
        grenade_.projectile = &proj_;
        p->type = PROP_TYPE_OBJ;
        p->obj = &grenade_;
        p->pos = v3(0, 0, 0);
        p->stan = reinterpret_cast<StandTile*>(tileStore_);
        p->flags = 0;
    }
    s32 step(coord3d target, s32 stick, s32 probe) {
        outPos_ = v3(-1, -1, -1);
        outNormal_ = v3(0, 0, 0);
        return handles_projectile_motion(&grenade_, &target, &outPos_, &outNormal_, stick, probe);
    }
    Projectile proj_{};
    ObjectRecord grenade_{};
    alignas(8) u8 tileStore_[64] = {};
    coord3d outPos_{}, outNormal_{};
};

TEST_F(ObjHitFlight, Results) {
    // The step runs from the origin to (0, 10, -100); a wall (room 2) and a character at z -50.
    struct Case {
        const char* what;
        f32 wallZ; // 0: no wall
        bool chr;
        s32 stick, probe;
        s32 result;
        coord3d pos; // runtime_pos afterwards
        bool chrHit;
        bool early; // returned before the floor and room upkeep
    } cases[] = {
        {"free flight", 0, false, 1, 0, 1, v3(0, 10, -100), false, false},
        {"free flight, probing", 0, false, 0, 1, 1, v3(0, 10, -100), false, false},
        {"a character, sticking", 0, true, 1, 0, 2, v3(0, 10, 0), true, false},
        {"a character, not sticking", 0, true, 0, 0, 0, v3(0, 10, 0), true, false},
        {"a character, probing", 0, true, 1, 1, 1, v3(0, 0, 0), true, true},
        {"a wall, sticking", -80, false, 1, 0, 2, v3(0, 0, 0), false, false},
        {"a wall, sticking, probing", -80, false, 1, 1, 2, v3(0, 0, 0), false, true},
        {"a wall, not sticking", -80, false, 0, 0, 0, v3(0, 7.99f, -79.9f), false, false},
        {"a wall, not sticking, probing", -80, false, 0, 1, 0, v3(0, 0, 0), false, true},
        {"a character before a wall, sticking", -80, true, 1, 0, 2, v3(0, 7.99f, 0), true, false},
        {"a character before a wall, probing", -80, true, 1, 1, 0, v3(0, 0, 0), true, true},
        {"a character behind a wall", -30, true, 0, 0, 0, v3(0, 2.99f, -29.9f), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_listed.clear();
        s_walls.clear();
        grenade_.runtime_pos = v3(0, 0, 0);
        P(5)->pos = v3(0, 0, 0);
        P(2)->type = PROP_TYPE_NUL;
        if (c.wallZ != 0) {
            s_walls.push_back({2, v3(0, -c.wallZ / 10.0f, c.wallZ)});
        }
        if (c.chr) {
            character(2, PROP_TYPE_CHR, v3(0, 5, -50), 9);
        }
        proj_.unkCC[0] = 9;
        proj_.unkCC[1] = 0xFF;
        EXPECT_EQ(step(v3(0, 10, -100), c.stick, c.probe), c.result);
        // The rooms crossed (1, 2) are stored unless the step returned early.
        EXPECT_EQ(proj_.unkCC[0], c.early ? 9 : 1);
        EXPECT_NEAR(grenade_.runtime_pos.x, c.pos.x, 1e-3);
        EXPECT_NEAR(grenade_.runtime_pos.y, c.pos.y, 1e-3);
        EXPECT_NEAR(grenade_.runtime_pos.z, c.pos.z, 1e-3);
        EXPECT_EQ(D_80030B0C, c.chrHit ? P(2) : nullptr);
        if (c.chrHit) {
            EXPECT_EQ(bodypartshot, 9);
        }
        if (c.wallZ != 0) {
            EXPECT_FLOAT_EQ(outPos_.z, c.wallZ);
            EXPECT_FLOAT_EQ(outNormal_.z, 1.0f);
        }
    }
}

TEST_F(ObjHitFlight, WallsAtTheStartDoNotCountAndTheLastListedRoomStands) {
    s_walls.push_back({1, v3(0, 0, 0)}); // the start point itself
    EXPECT_EQ(step(v3(0, 0, -100), 0, 0), 1);
    EXPECT_FLOAT_EQ(grenade_.runtime_pos.z, -100.0f);

    grenade_.runtime_pos = P(5)->pos = v3(0, 0, 0);
    s_walls = {{1, v3(0, 0, -60)}, {2, v3(0, 0, -90)}, {7, v3(0, 0, -40)}};
    s_walls.push_back({8, v3(0, 0, -140)}); // beyond the target: not counted
    s_visible = {7, 8};
    EXPECT_EQ(step(v3(0, 0, -100), 1, 0), 2);
    EXPECT_FLOAT_EQ(outPos_.z, -40.0f);

    // A short step is pulled back by half of it.
    grenade_.runtime_pos = P(5)->pos = v3(0, 0, 0);
    s_visible.clear();
    s_walls = {{1, v3(0, 0, -0.08f)}};
    EXPECT_EQ(step(v3(0, 0, -100), 0, 0), 0);
    EXPECT_NEAR(grenade_.runtime_pos.z, -0.04f, 1e-6);
}

TEST_F(ObjHitFlight, EarlyReturnsLeaveEverythingAsItWas) {
    D_80030B0C = P(1);
    EXPECT_EQ(step(v3(0, 0, 0), 1, 0), 1); // no movement
    EXPECT_EQ(D_80030B0C, nullptr);
    EXPECT_TRUE(s_wallRoomsAsked.empty());
    proj_.flags = 0; // not sticky
    EXPECT_EQ(step(v3(0, 0, -100), 1, 0), 1);
    EXPECT_FLOAT_EQ(grenade_.runtime_pos.z, 0.0f);
    EXPECT_TRUE(s_wallRoomsAsked.empty());
}

TEST_F(ObjHitFlight, RoomCapsAndTheStoredRooms) {
    s_crossed.clear();
    for (s32 i = 0; i < 30; i++) {
        s_crossed.push_back(i + 1);
    }
    s_visible.assign(150, 200);
    ASSERT_EQ(step(v3(0, 0, -100), 0, 0), 1);
    ASSERT_EQ(s_wallRoomsAsked.size(), 120u);
    EXPECT_EQ(s_wallRoomsAsked[19], 20);
    EXPECT_EQ(s_wallRoomsAsked[20], 200);
    for (s32 i = 0; i < 7; i++) {
        EXPECT_EQ(proj_.unkCC[i], i + 1);
    }
    EXPECT_EQ(proj_.unkCC[7], 0xFF);
}

TEST_F(ObjHitFlight, APropMetWithoutAWallGivesItsContactAndNormal) {
    // The step from the origin to (0, 10, -100) meets the prop at z -50: a character is hit at
    // its node's depth, 50.25 along the step (at (0, 5, -50)); an off-screen object on the near
    // edge of its polygon at z -40 (y 4 there). Both face the step's start: (0, 0, 1). The
    // caller bounces off, stops against or sticks to that face as it does at a wall.
    struct Case {
        const char* what;
        bool chr;
        s32 stick, probe;
        s32 result;
        coord3d at;
    } cases[] = {
        {"a character", true, 0, 0, 0, v3(0, 5, -50)},
        {"a character, probing", true, 0, 1, 1, v3(0, 5, -50)},
        {"an object", false, 0, 0, 0, v3(0, 4, -40)},
        {"an object, sticking", false, 1, 0, 2, v3(0, 4, -40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_listed.clear();
        grenade_.runtime_pos = P(5)->pos = v3(0, 0, 0);
        P(2)->type = PROP_TYPE_NUL;
        if (c.chr) {
            character(2, PROP_TYPE_CHR, v3(0, 5, -50), 9);
        } else {
            object(2, PROP_TYPE_OBJ, v3(0, 5, -50));
        }
        EXPECT_EQ(step(v3(0, 10, -100), c.stick, c.probe), c.result);
        EXPECT_EQ(D_80030B0C, P(2));
        EXPECT_NEAR(outPos_.x, c.at.x, 1e-3);
        EXPECT_NEAR(outPos_.y, c.at.y, 1e-3);
        EXPECT_NEAR(outPos_.z, c.at.z, 1e-3);
        EXPECT_NEAR(outNormal_.x, 0.0f, 1e-6);
        EXPECT_NEAR(outNormal_.y, 0.0f, 1e-6);
        EXPECT_NEAR(outNormal_.z, 1.0f, 1e-6);
    }
}

TEST_F(ObjHitFlight, AStepThatKeepsItsHeightMeetsTheWallOnIt) {
    // A level step at height 10 (a rocket's, a slide's). A wall's hit comes back through the
    // rooms' file units, here one float step above the step's height: it is on the step.
    grenade_.runtime_pos = P(5)->pos = v3(0, 10, 0);
    s_walls = {{2, v3(0, std::nextafter(10.0f, 11.0f), -60)}};
    ASSERT_EQ(step(v3(0, 10, -100), 0, 0), 0);
    EXPECT_NEAR(grenade_.runtime_pos.z, -59.9f, 1e-4);
    // Half a unit above it is not.
    grenade_.runtime_pos = P(5)->pos = v3(0, 10, 0);
    s_walls = {{2, v3(0, 10.5f, -60)}};
    ASSERT_EQ(step(v3(0, 10, -100), 0, 0), 1);
    EXPECT_FLOAT_EQ(grenade_.runtime_pos.z, -100.0f);
}

TEST_F(ObjHitFlight, AWayIsBlockedByAWallOrAPropOnItButNotByTheObjectItself) {
    // The way from (0, 10, 20) to (0, 10, -80), level as a slide asks it, past the object at
    // (0, 10, 0); nothing moves.
    struct Case {
        const char* what;
        f32 wallZ; // 0: no wall
        bool chr;  // a character at z -50
        bool self; // the object's own prop listed in the rooms (its polygon on the way)
        s32 blocked;
    } cases[] = {
        {"a free way", 0, false, false, 0},
        {"a wall on it", -60, false, false, 1},
        {"a wall beyond its end", -90, false, false, 0},
        {"a character on it", 0, true, false, 1},
        {"only the object itself", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_listed.clear();
        s_walls.clear();
        P(2)->type = PROP_TYPE_NUL;
        grenade_.runtime_pos = P(5)->pos = v3(0, 10, 0);
        P(5)->rooms[0] = 1;
        P(5)->rooms[1] = 0xFF;
        if (c.wallZ != 0) {
            s_walls.push_back({2, v3(0, std::nextafter(10.0f, 11.0f), c.wallZ)});
        }
        if (c.chr) {
            character(2, PROP_TYPE_CHR, v3(0, 10, -50), 9);
        }
        if (c.self) {
            s_listed.push_back(5);
        }
        coord3d from = v3(0, 10, 20), to = v3(0, 10, -80);
        D_80030B0C = P(7);
        EXPECT_EQ(projectileWayIsBlocked(&grenade_, &from, &to), c.blocked);
        EXPECT_EQ(D_80030B0C, c.chr ? P(2) : nullptr);
        EXPECT_FLOAT_EQ(grenade_.runtime_pos.z, 0.0f);
        EXPECT_FLOAT_EQ(P(5)->pos.z, 0.0f);
    }
    // No way at all.
    coord3d at = v3(0, 10, 0);
    EXPECT_EQ(projectileWayIsBlocked(&grenade_, &at, &at), 0);
}

TEST_F(ObjHitFlight, ALostTileIsFoundAgainBelowThePosition) {
    s_walkOk = false;
    ASSERT_EQ(step(v3(30, 0, -100), 0, 0), 1);
    EXPECT_TRUE(proj_.flags & PROJECTILEFLAG_LOSTTILE);
    EXPECT_TRUE(P(5)->flags & PROPFLAG_FIXEDROOMS);
    EXPECT_FLOAT_EQ(P(5)->pos.x, 0.0f); // the prop keeps its x/z while it has no tile
    alignas(8) static u8 below[64] = {};
    s_tileBelow = reinterpret_cast<StandTile*>(below);
    ASSERT_EQ(step(v3(40, 0, -120), 0, 0), 1);
    EXPECT_FALSE(proj_.flags & PROJECTILEFLAG_LOSTTILE);
    EXPECT_FALSE(P(5)->flags & PROPFLAG_FIXEDROOMS);
    EXPECT_EQ(P(5)->stan, s_tileBelow);
    EXPECT_FLOAT_EQ(P(5)->pos.x, 40.0f);
    EXPECT_FLOAT_EQ(P(5)->pos.z, -120.0f);
    // With its tile the prop follows the walk.
    s_walkOk = true;
    ASSERT_EQ(step(v3(50, 0, -130), 0, 0), 1);
    EXPECT_FLOAT_EQ(P(5)->pos.x, 50.0f);
}

// ---- a shot against an object ----

class ObjHitShot : public ObjHitSearch {};

TEST_F(ObjHitShot, PenetrationAndBlockingFlags) {
    // The object's model: the hand model's second node on the shot's line 500 in front.
    HandModel m({v3(1000, 0, -300), v3(-10, -10, -500)});
    struct Case {
        const char* what;
        u8 type;
        u32 flags, flags2;
        s32 penetrated, blocks;
    } cases[] = {
        {"a plain object", 3, 0, 0, 1, 0},
        {"glass", PROPDEF_GLASS, 0, 0, 0, 0},
        {"tinted glass", PROPDEF_TINTED_GLASS, 0, 0, 0, 0},
        {"invincible glass", PROPDEF_GLASS, PROPFLAG_INVINCIBLE, 0, 1, 0},
        {"a blocking object", 3, 0, PROPFLAG2_00100000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_recorded.clear();
        PropRecord* p = P(1);
        objs_[1] = ObjectRecord{};
        objs_[1].prop = p;
        objs_[1].model = &m.model;
        objs_[1].header.type = c.type;
        objs_[1].flags = c.flags;
        objs_[1].flags2 = c.flags2;
        p->type = PROP_TYPE_OBJ;
        p->obj = &objs_[1];
        p->flags = PROPFLAG_ONSCREEN;
        ShotData shot{};
        shot.viewDir = v3(0, 0, -1);
        shot.maxdist = 1000.0f;
        sub_GAME_7F04E9BC(p, &shot);
        ASSERT_EQ(s_recorded.size(), 1u);
        EXPECT_EQ(s_recorded[0].prop, p);
        EXPECT_FLOAT_EQ(s_recorded[0].dist, 500.0f);
        EXPECT_EQ(s_recorded[0].part, 5);
        EXPECT_EQ(s_recorded[0].room, 1); // the matrix the decal goes on
        EXPECT_EQ(s_recorded[0].penetrated, c.penetrated);
        EXPECT_EQ(s_recorded[0].blocks, c.blocks);
        // The model's own hit beyond the shot's reach is not recorded.
        s_recorded.clear();
        shot.maxdist = 499.0f;
        sub_GAME_7F04E720(p, &shot);
        EXPECT_TRUE(s_recorded.empty());
        // Beyond the reach of the box, shot through, wrecked or off screen: nothing.
        for (int k = 0; k < 4; k++) {
            s_recorded.clear();
            shot.maxdist = k == 0 ? 400.0f : 1000.0f;
            objs_[1].flags2 = c.flags2 | (k == 1 ? PROPFLAG2_SHOOTTHROUGH : 0);
            objs_[1].runtime_bitflags = k == 2 ? u32{RUNTIMEBITFLAG_WRECKED} : 0u;
            p->flags = k == 3 ? 0 : PROPFLAG_ONSCREEN;
            sub_GAME_7F04E9BC(p, &shot);
            EXPECT_TRUE(s_recorded.empty()) << k;
        }
    }
}

} // namespace
