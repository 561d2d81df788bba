// A bullet on an object: the spark, sound, decal and damage with their exceptions, the autogun
// and CCTV factors, a door window giving on its third hit, what the prop carries falling off and
// the rules for knocking it about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/model.h"
#include "game/math/matrix.h"
#include "game/model/modelmgr.h"
#include "game/player/playerview.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/security.h"
#include "game/prop/hitscan.h"
#include "game/prop/objects.h"
#include "game/prop/objdestroy.h"
#include "game/prop/objhit.h"
#include "game/prop/prop_standins.h"
#include "game/stage/glass.h"
#include "game/stage/lvdiff.h"
#include "game/stage/setup.h"
#include "game/stage/frame_trace.h"
#include "game/tex/texpool.h"
#include "model_scene.h"
#include "players.h"
#include "prop_stage.h"

// ---- seams: what the hit hands on is noted ----
namespace {
// One call to objApplyDamage as the seam saw it. The point is copied out of the caller's pointer,
// so a test can compare it after objHit has returned.
struct Damage {
    f32 amount;
    s32 weapon;
    coord3d pos;
};
// One call to explosionCreateBulletImpact. clear is the flag that
// explosionClearBulletImpactRoomByFlag is later given: decals made with 1 belong to glass that can
// go.
struct Decal {
    s16 type, room;
    PropRecord* prop;
    s8 index, clear;
};
std::vector<Damage> s_damage;
// Holds what the last pane shatter passed, as xmin, xmax, ymin, ymax. SetUp does not reset it, so
// it means something only after a shot that broke a pane.
f32 s_paneExtents[4] = {};
std::vector<Decal> s_decals;
} // namespace

f32 gunItemGetDestructionAmount(s32 /*item*/) {
    // A round base amount lets the factors be read off the result: 20 is the autogun's 2, 30 the
    // camera's 3, and 3000 that 3 with a further 100 for the glass.
    return 10.0f;
}
void objApplyDamage(ObjectRecord* /*obj*/, f32 damage, coord3d* pos, s32 weapon, s32 /*player*/) {
    s_damage.push_back({damage, weapon, *pos});
}
void explosionCreateBulletImpact(coord3d* /*pos*/, coord3d* /*normal*/, s16 impactType, s16 room,
                                 PropRecord* prop, s8 modelRenderPosIndex, s8 roomClearFlag) {
    s_decals.push_back({impactType, room, prop, modelRenderPosIndex, roomClearFlag});
}
void explosionClearBulletImpactRoomByFlag(PropRecord* /*prop*/, s32 flag) {
    frameTraceNoteArg("explosionClearBulletImpactRoomByFlag", flag);
}
void objDropRecursively(PropRecord* prop) {
    // The prop is noted by its slot in g_Props, so a trace line such as "objDropRecursively 4"
    // names one prop without printing an address.
    frameTraceNoteArg("objDropRecursively", static_cast<s32>(prop - g_Props));
}
s32 objDrop(PropRecord* prop) {
    frameTraceNoteArg("objDrop", static_cast<s32>(prop - g_Props));
    // Reports a drop but leaves the parent and child links untouched, so a test that links props
    // has to unlink them itself.
    return 1;
}
void objBreakCCTVGlass(ObjectRecord* /*obj*/) {
    frameTraceNote("objBreakCCTVGlass");
}
void objBounce(ObjectRecord* /*obj*/, coord3d* /*dir*/) {
    frameTraceNote("objBounce");
}
void inc_curplayer_hitcount_with_weapon(s32 /*item*/, s32 shotregister) {
    frameTraceNoteArg("inc_curplayer_hitcount_with_weapon", shotregister);
}
void gunSetTracerTarget(coord3d* /*point*/) {
    frameTraceNote("gunSetTracerTarget");
}
void* bullet_spark_create(coord3d* /*pos*/, s32 kind, f32 /*size*/, s32 /*room*/) {
    frameTraceNoteArg("bullet_spark_create", kind);
    // No spark record comes back. Only the kind is noted, which is the 1 in the expected traces.
    return nullptr;
}
void recall_joy2_hits_edit_detail_edit_flag(s32 /*item*/, PropRecord* /*prop*/, s32 texture) {
    frameTraceNoteArg("recall_joy2_hits_edit_detail_edit_flag", texture);
}
void sub_GAME_7F0A1DA0(coord3d* /*pos*/, coord3d* /*xaxis*/, coord3d* /*yaxis*/, coord3d* /*zaxis*/, f32 xmin,
                       f32 xmax, f32 ymin, f32 ymax) {
    frameTraceNote("sub_GAME_7F0A1DA0");
    s_paneExtents[0] = xmin;
    s_paneExtents[1] = xmax;
    s_paneExtents[2] = ymin;
    s_paneExtents[3] = ymax;
}
void sub_GAME_7F064720(coord3d* /*point*/) {
    frameTraceNote("sub_GAME_7F064720");
}

namespace {

using V = std::vector<std::string>;

// A model with switch nodes 0 to 3 (1 the pane, 2 the window's box, 3 the frame's switch).
struct WindowModel {
    // Puts a header node at the root with the four numbered nodes below it. The header and the
    // node pointers lead into the arena's memory, so the arena has to outlive this object.
    explicit WindowModel(tst::GfxArena& arena) {
        tst::ModelFileBuilder b(4, 0);
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        int ids[4];
        for (int i = 0; i < 4; i++) {
            ids[i] = i == 2 ? b.node(MODELNODE_OPCODE_BBOX, root, b.plain(28))
                            : b.node(MODELNODE_OPCODE_SWITCH, root, b.switchRec({}));
            // Ties switch number i to the node just made, so that a lookup by number in the model
            // file and nodes[i] lead to the same node.
            b.setSwitch(i, b.nodeRef(ids[i]));
        }
        file.numSwitches = 4;
        file.numMatrices = 1;
        u8* start = tst::placeModel(b.build(), &file, arena);
        for (int i = 0; i < 4; i++) {
            nodes[i] = reinterpret_cast<ModelNode*>(start + b.offsetOf(b.nodeRef(ids[i])));
        }
        // The record count is read once placeModel has filled in the header. The extra word keeps
        // the vector from being empty, so data() is a real address even for a count of 0.
        words.assign(static_cast<size_t>(file.numRecords) + 1, 0);
        modelInit(&model, &file, words.data());
        model.rwdatalen = file.numRecords;
    }
    // Reads the live switch state of node 1: 1 while the pane is drawn, 0 once it has been broken.
    // The cast holds because node 1 was built as a switch.
    s32 paneVisible() {
        return static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(&model, nodes[1]))->visible;
    }
    ModelFileHeader file{};
    Model model{};
    std::vector<u32> words;
    ModelNode* nodes[4] = {};
};

class ObjHit : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        s_damage.clear();
        s_decals.clear();
        // Both factors are globals that outlive the fixture, so the old values are kept in the
        // order cctv, autogun and put back in TearDown.
        saved_ = {F_80030B18, F_80030B24};
        F_80030B18 = 3.0f;
        F_80030B24 = 2.0f;
        savedSounds_ = g_HitTypeSounds[HIT_DEFAULT];
        // With a single entry in the impact list, whichever entry is picked must be 7, so a test
        // can expect that exact decal type. The list is filled before its address is taken, since
        // assigning could move the storage.
        impacts_ = {7};
        sounds_.thing2 = impacts_.data();
        sounds_.thing2_len = 1;
        g_HitTypeSounds[HIT_DEFAULT] = &sounds_;
        kit_ = std::make_unique<WindowModel>(arena_);
        prop_ = chrpropAllocate();
        prop_->type = PROP_TYPE_OBJ;
        // Prop and object point at each other, and the object's model is the kit's. objHit starts
        // from the hit's prop and reaches the rest through these links.
        prop_->obj = &rec_.base;
        rec_.base.prop = prop_;
        rec_.base.model = &kit_->model;
        rec_.base.header.type = PROPDEF_PROP;
        rec_.base.damage = 1.0f;
        shot_.viewDir = {{0.0f, 0.0f, -1.0f}};
        shot_.weapon = ITEM_WPPK;
    }
    void TearDown() override {
        F_80030B18 = saved_.cctv;
        F_80030B24 = saved_.autogun;
        // The table would otherwise keep the address of sounds_, a member that dies with this
        // fixture.
        g_HitTypeSounds[HIT_DEFAULT] = savedSounds_;
        kit_->file.Skeleton = nullptr;
        tst::PropStageTest::TearDown();
    }
    // A hit 100 deep on the fixture's prop. Texture -1 means none, which leads to the HIT_DEFAULT
    // sounds set up above, and a null node means that no particular part of the model was struck.
    BulletHit hit(bool penetrates, ModelNode* node = nullptr) {
        BulletHit h{};
        h.dist = 100.0f;
        h.prop = prop_;
        h.node = node;
        h.room = 2;
        h.hit.texturenum = -1;
        h.countsAsPenetration = penetrates ? 1 : 0;
        return h;
    }
    // The trace is open only around objHit, so the returned notes belong to this one shot.
    // s_damage and s_decals are not cleared here: they grow from shot to shot until the test
    // empties them.
    V fire(bool penetrates, ModelNode* node = nullptr) {
        BulletHit h = hit(penetrates, node);
        frameTraceOpen();
        objHit(&shot_, &h);
        return frameTraceClose();
    }

    struct {
        f32 cctv, autogun;
    } saved_{};
    image_sound* savedSounds_ = nullptr;
    std::vector<u8> impacts_;
    image_sound sounds_{};
    tst::GfxArena arena_;
    // Declared after arena_ and so destroyed before it, which the kit needs because it points into
    // the arena.
    std::unique_ptr<WindowModel> kit_;
    DoorRecord rec_{}; // big enough for every record kind hit here
    PropRecord* prop_ = nullptr;
    ShotData shot_{};
};

TEST_F(ObjHit, APenetratingHitAndOneThatStops) {
    EXPECT_EQ(fire(true),
              (V{"gunSetTracerTarget", "bullet_spark_create 1", "inc_curplayer_hitcount_with_weapon 6",
                 "recall_joy2_hits_edit_detail_edit_flag -1"}));
    ASSERT_EQ(s_decals.size(), 1u);
    EXPECT_EQ(s_decals[0].type, 7) << "the surface's impact list";
    EXPECT_EQ(s_decals[0].room, 1);
    EXPECT_EQ(s_decals[0].index, 2) << "the hit's room as the matrix index";
    EXPECT_EQ(s_decals[0].prop, prop_);
    EXPECT_EQ(s_decals[0].clear, 0);
    ASSERT_EQ(s_damage.size(), 1u);
    EXPECT_EQ(s_damage[0].amount, 10.0f);

    s_decals.clear();
    // The stopped shot sets no tracer target and adds nothing to the hit count. Its decal ignores
    // the surface's list (7) and is one of types 17 to 19, so only the range is checked.
    EXPECT_EQ(fire(false), (V{"bullet_spark_create 1", "sub_GAME_7F064720"}));
    ASSERT_EQ(s_decals.size(), 1u);
    EXPECT_GE(s_decals[0].type, 17);
    EXPECT_LE(s_decals[0].type, 19);
    EXPECT_EQ(s_decals[0].clear, 0);
}

TEST_F(ObjHit, TheDamagePointIsOnTheRayShortOfTheSurfaceInTheWorld) {
    struct Case {
        const char* what;
        coord3d dir;
        // A depth along the view's -z axis, not a length along the ray. In the second case 80 /
        // 0.8 gives a ray of 100, and taking 26 off leaves 74: 74 × 0.6 = 44.4 and 74 × 0.8 =
        // 59.2.
        f32 dist;
        coord3d want; // the view's origin at (1000, 0, 0) in the world
    };
    const Case cases[] = {
        // (0, 0, -100), 26 back: (0, 0, -74)
        {"straight ahead", {{0.0f, 0.0f, -1.0f}}, 100.0f, {{1000.0f, 0.0f, -74.0f}}},
        // depth 80 along (0.6, 0, -0.8): (60, 0, -80), 26 back: (44.4, 0, -59.2)
        {"to the side", {{0.6f, 0.0f, -0.8f}}, 80.0f, {{1044.4f, 0.0f, -59.2f}}},
    };
    coord3d at = {{1000.0f, 0.0f, 0.0f}};
    Mtxf v2w;
    // A pure translation: the view's axes stay the world's, so the expected points differ from the
    // view-space ones by 1000 in x alone.
    matrix_4x4_set_identity_and_position(&at, &v2w);
    currentPlayerSetViewToWorldMtxf(&v2w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_damage.clear();
        shot_.viewDir = c.dir;
        BulletHit h = hit(true);
        h.dist = c.dist;
        objHit(&shot_, &h);
        ASSERT_EQ(s_damage.size(), 1u);
        for (int i = 0; i < 3; i++) {
            // Near x = 1044.4 neighbouring floats lie about 0.00012 apart, so the result is
            // compared within a tolerance and not exactly.
            EXPECT_NEAR(s_damage[0].pos.f[i], c.want.f[i], 1e-3f) << i;
        }
    }
}

TEST_F(ObjHit, TheWatchLaserLeavesNoDecalAndAWreckCountsNoHit) {
    // Two separate exceptions are checked with one shot: the weapon takes away the decal, and the
    // destroyed state takes the hit count out of the trace. Damage is still handed on once.
    shot_.weapon = ITEM_WATCHLASER;
    rec_.base.header.state = PROPSTATE_DESTROYED;
    // 4 >> 2 = 1, which keeps the object clear of the -1 that would make it destroyed at level 0.
    rec_.base.maxdamage = 4.0f;
    const V noted = fire(true);
    EXPECT_EQ(noted, (V{"gunSetTracerTarget", "bullet_spark_create 1",
                        "recall_joy2_hits_edit_detail_edit_flag -1"}));
    EXPECT_TRUE(s_decals.empty());
    EXPECT_EQ(s_damage.size(), 1u);
}

TEST_F(ObjHit, DamageByKindOfObject) {
    struct Case {
        const char* what;
        u8 type;
        bool cctvSkeleton;
        s32 node; // switch node hit, -1 none
        u32 flags2;
        // The amounts of all calls in order. An empty list means that objApplyDamage is not called
        // at all, which is not the same as a call with 0.
        std::vector<f32> damage;
        bool glassBroken;
    };
    const Case cases[] = {
        {"an object", PROPDEF_PROP, false, -1, 0, {10.0f}, false},
        {"an autogun", PROPDEF_AUTOGUN, false, -1, 0, {20.0f}, false},
        {"a CCTV camera's body", PROPDEF_CCTV, true, 0, 0, {30.0f}, false},
        {"a CCTV camera's glass", PROPDEF_CCTV, true, 1, 0, {3000.0f}, true},
        {"glass of another skeleton", PROPDEF_CCTV, false, 1, 0, {30.0f}, false},
        {"shots do not damage it", PROPDEF_PROP, false, -1, PROPFLAG2_00004000, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_damage.clear();
        s_decals.clear();
        // One record serves every row, so type, flags and skeleton are all written each time and
        // nothing carries over from the row before.
        rec_.base.header.type = c.type;
        rec_.base.flags2 = c.flags2;
        // The camera's glass is known by the skeleton together with switch node 1. With either one
        // changed the shot does the body's 30 and breaks nothing.
        kit_->file.Skeleton = c.cctvSkeleton ? &skeleton_cctv : nullptr;
        const V noted = fire(true, c.node >= 0 ? kit_->nodes[c.node] : nullptr);
        std::vector<f32> got;
        for (const Damage& d : s_damage) {
            got.push_back(d.amount);
        }
        EXPECT_EQ(got, c.damage);
        EXPECT_EQ(std::count(noted.begin(), noted.end(), "objBreakCCTVGlass"), c.glassBroken ? 1 : 0);
        ASSERT_EQ(s_decals.size(), 1u) << "a decal in every case";
        EXPECT_EQ(s_decals[0].clear, c.glassBroken ? 1 : 0) << "the glass's decal goes with it";
    }
}

TEST_F(ObjHit, ADoorWindowGivesOnTheThirdHitThatStopsAndOnEachAfter) {
    prop_->type = PROP_TYPE_DOOR;
    rec_.base.header.type = PROPDEF_DOOR;
    kit_->file.Skeleton = &skeleton_door;
    const V shards = {"sub_GAME_7F0A1DA0", "explosionClearBulletImpactRoomByFlag 1"};
    // Looks for the two notes side by side and in this order: the pane shatters, then the decals
    // flagged 1 are cleared. Other notes may come before or after them.
    auto broke = [&](const V& noted) {
        return std::search(noted.begin(), noted.end(), shards.begin(), shards.end()) != noted.end();
    };
    EXPECT_FALSE(broke(fire(true, kit_->nodes[3])));
    ASSERT_EQ(s_decals.size(), 1u);
    EXPECT_EQ(s_decals[0].clear, 1) << "a penetrating hit on switch node 3";
    // The count is kept in the door's record. It is still 0 after the penetrating shot, so the two
    // stopped shots that follow are the first and second, and the pane stays visible through both.
    EXPECT_EQ(rec_.unkbd, 0) << "a hit that goes through does not count";
    EXPECT_FALSE(broke(fire(false)));
    EXPECT_FALSE(broke(fire(false)));
    EXPECT_EQ(kit_->paneVisible(), 1);
    // The box runs xmin, xmax, ymin, ymax, zmin, zmax. All the values differ, so a swapped pair
    // would show in the extents; the z pair is not passed on.
    kit_->nodes[2]->Data->BoundingBox.Bounds = {-30.0f, 40.0f, 5.0f, 90.0f, -1.0f, 1.0f};
    EXPECT_TRUE(broke(fire(false))) << "the third";
    EXPECT_EQ(kit_->paneVisible(), 0);
    const f32 wantExtents[4] = {-30.0f, 40.0f, 5.0f, 90.0f};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s_paneExtents[i], wantExtents[i]) << "switch node 2's box, x and y";
    }
    // The count is not started again by the break, so a fourth stopped hit is still past the limit
    // and shatters the pane once more.
    EXPECT_TRUE(broke(fire(false))) << "and again";
    EXPECT_EQ(s_decals.back().clear, 1) << "a stopped hit on a door skeleton";
}

TEST_F(ObjHit, EverythingItCarriesFallsChildByChild) {
    PropRecord* a = chrpropAllocate();
    PropRecord* b = chrpropAllocate();
    // The first child hangs from child and the next one follows through prev, so the walk meets a
    // and then b.
    prop_->child = a;
    a->parent = prop_;
    a->prev = b;
    b->parent = prop_;
    // Keeps shots from damaging the object itself. What it carries falls all the same, and the
    // decal is still made.
    rec_.base.flags2 = PROPFLAG2_00004000;
    const V noted = fire(false);
    const s32 ia = static_cast<s32>(a - g_Props), ib = static_cast<s32>(b - g_Props);
    // Each child first sheds what it carries and is then dropped itself, and a is finished before
    // b begins. The search wants these four notes in one unbroken run.
    const V want = {"objDropRecursively " + std::to_string(ia), "objDrop " + std::to_string(ia),
                    "objDropRecursively " + std::to_string(ib), "objDrop " + std::to_string(ib)};
    EXPECT_TRUE(std::search(noted.begin(), noted.end(), want.begin(), want.end()) != noted.end())
        << testing::PrintToString(noted);
    EXPECT_TRUE(s_damage.empty());
    EXPECT_EQ(s_decals.size(), 1u);
    prop_->child = nullptr;
}

TEST_F(ObjHit, WhichObjectsAShotKnocksAbout) {
    struct Case {
        const char* what;
        u8 type;
        u32 flags, flags2;
        bool destroyed;
        // Written to maxdamage. On a destroyed object it sets the level: 0 >> 2 = 0 still counts
        // as a wreck and bounces, while -4 gives -1 and does not.
        f32 taken;
        bool bounces;
    };
    const Case cases[] = {
        {"ammo", PROPDEF_AMMO, 0, 0, false, 0, true},
        {"ammo that stays", PROPDEF_AMMO, PROPFLAG_00400000, 0, false, 0, false},
        {"ammo in a safe", PROPDEF_AMMO, 0, PROPFLAG2_LINKEDTOSAFE, false, 0, false},
        {"a prop", PROPDEF_PROP, 0, 0, false, 0, false},
        {"a prop that moves", PROPDEF_PROP, PROPFLAG_00200000, 0, false, 0, true},
        {"a prop that moves, in a safe", PROPDEF_PROP, PROPFLAG_00200000, PROPFLAG2_LINKEDTOSAFE, false, 0,
         false},
        {"a loose wreck", PROPDEF_PROP, 0, PROPFLAG2_00000002, true, 0, true},
        {"loose but whole", PROPDEF_PROP, 0, PROPFLAG2_00000002, false, 0, false},
        // truncate(-4) >> 2 = -1: destroyed at level 0
        {"a loose wreck at level 0", PROPDEF_PROP, 0, PROPFLAG2_00000002, true, -4.0f, false},
    };
    // Type, both flag words, state and damage taken are rewritten for each row. The damage and
    // decal lists are left to grow, since only the trace is looked at.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec_.base.header.type = c.type;
        rec_.base.flags = c.flags;
        rec_.base.flags2 = c.flags2;
        rec_.base.header.state = c.destroyed ? PROPSTATE_DESTROYED : 0;
        rec_.base.maxdamage = c.taken;
        const V noted = fire(false);
        EXPECT_EQ(std::count(noted.begin(), noted.end(), "objBounce"), c.bounces ? 1 : 0);
    }
}

} // namespace
