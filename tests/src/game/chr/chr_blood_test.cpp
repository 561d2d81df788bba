// Blood stains: the paint by hit part, the nearest collision vertex (first of a tie), the
// instance's own vertex copy on the first stain only, the paint along the shared-point chain
// (a chain that loops back stops at its start), and a full vertex store that leaves the body
// clean.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/chr/chr_blood.h"
#include "game/chr/chr_hits.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/model/vtxstore.h"
#include "game/math/matrix.h"
#include "game/player/items.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/chr/chrrecord.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "model_builder.h"
#include "model_scene.h"
#include "players.h"
#include "prop_stage.h"
#include "weapon_rows.h"

namespace {

TEST(ChrBloodPaint, ByHitPart) {
    struct Case {
        s32 part;
        u32 random;
        s32 paint;
    } cases[] = {{HIT_HEAD, 0, 120},           {HIT_HEAD, 49, 169},   {HIT_HEAD, 50, 120},
                 {HIT_CHEST, 123, 93},         {HIT_LEFT_ARM, 7, 27}, {HIT_PELVIS, 99, 69},
                 {HIT_GENERAL, 0xFFFFFFFF, 65}};
    for (const Case& c : cases) {
        EXPECT_EQ(chrBloodStainPaint(c.part, c.random), c.paint) << c.part << " " << c.random;
    }
}

Vertex vertexAt(s16 x, s16 y, s16 z, s16 related) {
    Vertex v{};
    v.coord = {{x, y, z}};
    v.CollisionRelatedIndex = related;
    return v;
}

std::string bytesOf(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// A header over a chest hit box and one collision list of four drawn vertices (alpha 0) and
// three collision vertices: (0, 0, 0) for drawn vertex 0, and (100, 0, 0) twice, for drawn
// vertices 2 and 3. Drawn vertices 1 and 2 share a point, each naming the other.
class ChrBlood : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        g_CurrentStageToLoad = 9;
        sub_GAME_7F09B820();
        tst::ModelFileBuilder b{0, 0};
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        std::string box(28, '\0');
        const u32 part = HIT_CHEST;
        std::memcpy(&box[0], &part, 4);
        std::memcpy(&box[4], box_, sizeof box_);
        b.node(MODELNODE_OPCODE_BBOX, root, b.data(box, 4));
        const tst::ModelRef drawn = b.vertices(4);
        const tst::ModelRef collision = b.data(bytesOf(coll_, sizeof coll_));
        const s16 usage[4] = {-1, 2, 1, -1};
        const tst::ModelRef pointUsage = b.data(bytesOf(usage, sizeof usage), 2);
        const tst::ModelRef list = b.displayList(bytesOf(std::array<u32, 2>{0xB8000000u, 0}.data(), 8));
        b.node(MODELNODE_OPCODE_DLCOLLISION, root,
               b.dlCollision(list, {}, drawn, 4, collision, 3, pointUsage));
        file_ = ModelFileHeader{};
        file_.numMatrices = 1;
        tst::placeModel(b.build(), &file_, arena_);
        ASSERT_NE(file_.RootNode, nullptr);
        modelInit(&inst_, &file_, words_);
        hitNode_ = file_.RootNode->Child;
        ASSERT_EQ(modelNodeKind(hitNode_), MODELNODE_OPCODE_BBOX);
        listNode_ = hitNode_->Next;
        ASSERT_EQ(modelNodeKind(listNode_), MODELNODE_OPCODE_DLCOLLISION);
    }
    Vertex* fileVertices() { return listNode_->Data->DisplayListCollision.Vertices; }
    Vertex* drawnVertices() {
        return static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(&inst_, listNode_))
            ->Vertices;
    }
    void stain(coord3d at, s32 part = HIT_CHEST) { chrCreateBloodStain(&inst_, part, hitNode_, &at); }

    // The hit box's x, y and z ranges, and the collision vertices.
    f32 box_[6] = {};
    Vertex coll_[3] = {vertexAt(0, 0, 0, 0), vertexAt(100, 0, 0, 2), vertexAt(100, 0, 0, 3)};
    tst::GfxArena arena_;
    ModelFileHeader file_{};
    Model inst_{};
    u32 words_[64] = {};
    ModelNode* hitNode_ = nullptr;
    ModelNode* listNode_ = nullptr;
};

TEST_F(ChrBlood, NearestVertexAndItsChainOnTheInstancesOwnCopy) {
    ASSERT_EQ(drawnVertices(), fileVertices());
    const s16 freeBefore = g_VtxStores[1].freecount;
    stain({{90, 5, 0}}); // 125 from both far collision vertices: the first names drawn vertex 2
    Vertex* own = drawnVertices();
    ASSERT_NE(own, fileVertices());
    EXPECT_EQ(g_VtxStores[1].freecount, freeBefore - 4);
    const u8 paint = own[2].a;
    EXPECT_GE(paint, 70);
    EXPECT_LT(paint, 120);
    EXPECT_EQ(own[1].a, paint) << "shares vertex 2's point";
    EXPECT_EQ(own[0].a, 0);
    EXPECT_EQ(own[3].a, 0);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(fileVertices()[i].a, 0) << "the file's vertices stay clean";
        EXPECT_EQ(own[i].coord.x, i) << "copied whole";
    }
    // A second stain paints the same copy.
    stain({{-3, 2, 1}}, HIT_HEAD);
    EXPECT_EQ(drawnVertices(), own);
    EXPECT_EQ(g_VtxStores[1].freecount, freeBefore - 4);
    EXPECT_GE(own[0].a, 120);
    EXPECT_LT(own[0].a, 170);
    EXPECT_EQ(own[2].a, paint);
}

TEST_F(ChrBlood, AFullStoreLeavesTheBodyClean) {
    ASSERT_NE(vtxstore_allocate(g_VtxStores[1].freecount, VTXSTORE_BLOOD, nullptr, 0), nullptr);
    stain({{90, 5, 0}});
    EXPECT_EQ(drawnVertices(), fileVertices());
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(fileVertices()[i].a, 0);
    }
}

} // namespace

// A shot through the box along the view: the stain point is half-way again from the node's
// origin through the hit, then half the box's size back toward the eye. With the node 100
// ahead, a box 20 across and the hit at depth 90: (0, 0, -85) moved 10 back, (0, 0, 25) in the
// node's space. Collision vertices at 25 (for drawn vertex 3), at 15 (the point not moved back)
// and at 10 (the hit itself).
class ChrBloodHit : public ChrBlood {
  protected:
    ChrBloodHit() {
        const f32 box[6] = {-10, 10, -5, 5, -2, 2};
        std::memcpy(box_, box, sizeof box);
        coll_[0] = vertexAt(0, 0, 10, 0);
        coll_[1] = vertexAt(0, 0, 15, 1);
        coll_[2] = vertexAt(0, 0, 25, 3);
    }
};

TEST_F(ChrBloodHit, ABodyHitStainsWhereTheShotWentIn) {
    tst::usePlayers(1);
    tst::neutralWeaponRows();
    static Mtxf identity{};
    for (int i = 0; i < 4; i++) {
        identity.m[i][i] = 1.0f;
    }
    currentPlayerSetViewToWorldMtxf(&identity);
    RenderPosView at[1];
    matrix_4x4_set_identity(&at[0].mtx);
    at[0].mtx.m[3][2] = -100.0f;
    inst_.render_pos = at;
    ChrRecord chr{};
    PropRecord prop{};
    prop.type = PROP_TYPE_CHR;
    prop.chr = &chr;
    chr.prop = &prop;
    chr.model = &inst_;
    chr.maxdamage = 100.0f;
    chr.actiontype = ACT_STAND;
    chr.bodynum = -1;
    ShotData shot{};
    shot.viewDir = {{0, 0, -1}};
    shot.dir = {{0, 0, -1}};
    shot.weapon = ITEM_WPPK;
    BulletHit hit{};
    hit.dist = 90.0f;
    hit.prop = &prop;
    hit.hitpart = HIT_CHEST;
    hit.node = hitNode_;
    hit.model = &inst_;
    chrHandleBulletHit(&shot, &hit);
    Vertex* own = drawnVertices();
    ASSERT_NE(own, fileVertices());
    EXPECT_GE(own[3].a, 70);
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(own[i].a, 0) << i;
    }
    inst_.render_pos = nullptr;
    tst::restoreWeaponRows();
}
