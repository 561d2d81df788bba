// The object draw: the pass a prop goes into, its render data (culling, style, fade and damage
// shade), the commands around a door's and a specially placed object's model, decals, monitors,
// children and the matrices' conversion after the translucent pass; and the search for a model's
// collision node.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/prop/objects.h"
#include "game/prop/objrender.h"
#include "game/stage/bg_draw.h"
#include "game/stage/fog.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/frame_trace.h"
#include "model_scene.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"

// ---- seams: what a draw hands on is recorded, not drawn ----
namespace {
constexpr u64 kModelMark = 0xAA000000u;
constexpr u64 kDecalMark = 0xAB000000u;
std::vector<ModelRenderData> s_drawn;
// Null stands for a player without a combined matrix. A test that needs one points this at a local
// of its own, and SetUp sets it back to null before the next test.
Mtx* s_combined = nullptr;
Mtx s_projection{};
u64 addr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}
} // namespace

// The render data is copied before the list pointer moves on, so the record shows what the caller
// handed over. The caller reads the advanced pointer back from the same struct; without the
// increment the next command would overwrite this one.
void subdraw(ModelRenderData* rd, Model* inst) {
    s_drawn.push_back(*rd);
    rd->gdl->w0 = kModelMark;
    rd->gdl->w1 = addr(inst);
    rd->gdl++;
}
// Writes one command with the pass and the prop's address, so the expected lists can check whose
// decals were drawn, in which pass and at which point.
Gfx_le* explosionRenderBulletImpactOnProp(Gfx_le* gdl, PropRecord* prop, s32 pass) {
    gdl->w0 = kDecalMark | static_cast<u64>(pass);
    gdl->w1 = addr(prop);
    return gdl + 1;
}
// A screen's run is the monitor module's; here only the depth mode it is handed is noted.
Gfx_le* process_monitor_animation_microcode(Model* /*model*/, ModelNode* /*node*/, MonitorRecord* /*screen*/,
                                            Gfx_le* gdl, s32 depthMode, s32 /*opaqueFormat*/) {
    frameTraceNoteArg("process_monitor_animation_microcode", depthMode);
    // The list comes back unchanged, so a monitor's screen adds no command and shows up in the
    // frame trace alone.
    return gdl;
}
void tolvviewTransformManyPosToViewMatrix(RenderPosView* /*matrices*/, s32 count) {
    // The trace holds this as the function's name and the count, such as
    // "tolvviewTransformManyPosToViewMatrix 1", which the tests compare as text.
    frameTraceNoteArg("tolvviewTransformManyPosToViewMatrix", count);
}
void sub_GAME_7F08BEEC(RenderPosView* /*matrices*/, s32 count) {
    frameTraceNoteArg("sub_GAME_7F08BEEC", count);
}
Mtx* get_TOLVdata_field_10E0(void) {
    return s_combined;
}
Mtx* currentPlayerGetProjectionMatrix(void) {
    return &s_projection;
}

namespace {

using Cmds = std::vector<std::pair<u64, u64>>;
// First half of the command expected on both sides of a specially placed object's model; the
// second half is the address of the matrix to load.
constexpr u64 kProjectionLoad = 0x01030040u;
constexpr u64 kClearGeometry = 0xB6000000u;

// A model instance of a root with a switch (node 0, for a monitor's screen) and a collision
// list of four vertices.
struct KitModel {
    // Builds the file in the arena and then an instance on it. The instance keeps pointers to this
    // struct's own file, words and matrices, so a KitModel must stay where it was made; the
    // fixture holds it through a unique_ptr.
    explicit KitModel(tst::GfxArena& arena) {
        tst::ModelFileBuilder b(1, 0);
        const tst::ModelRef verts = b.vertices(4);
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        const int sw = b.node(MODELNODE_OPCODE_SWITCH, root, b.switchRec({}));
        const int col =
            b.node(MODELNODE_OPCODE_DLCOLLISION, root,
                   b.dlCollision(b.displayList(tst::modelCmd(0xB8000000u)), {}, verts, 4, {}, 0, {}));
        b.setSwitch(0, b.nodeRef(sw));
        file.numSwitches = 1;
        // One matrix, which is why the conversions noted in the trace have a count of 1.
        file.numMatrices = 1;
        u8* start = tst::placeModel(b.build(), &file, arena);
        // The builder knows the node by its offset in the file, so its address is the place where
        // the file was put plus that offset.
        collision = reinterpret_cast<ModelNode*>(start + b.offsetOf(b.nodeRef(col)));
        // One word more than the records need, so the vector has storage even for a model without
        // records.
        words.assign(static_cast<size_t>(file.numRecords) + 1, 0);
        modelInit(&model, &file, words.data());
        model.rwdatalen = file.numRecords;
        model.render_pos = matrices;
    }
    ModelFileHeader file{};
    Model model{};
    std::vector<u32> words;
    ModelNode* collision = nullptr;
    RenderPosView matrices[1] = {};
};

class ObjDraw : public tst::PropStageTest {
  protected:
    // Gives each test one player, fog off, and an enabled, on-screen plain object with a known
    // shade. The kit has to exist before prop() is called, since prop() hands out the address of
    // its model.
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        savedFog_ = g_FogSkyIsEnabled;
        savedDetails_ = g_CurFogDetails;
        g_FogSkyIsEnabled = 0;
        s_combined = nullptr;
        s_drawn.clear();
        kit_ = std::make_unique<KitModel>(arena_);
        prop_ = prop(PROP_TYPE_OBJ, &door_.base);
        door_.base.header.type = PROPDEF_PROP;
        door_.base.damage = 1.0f;
        door_.base.shadecol = {200, 100, 50, 128};
    }
    void TearDown() override {
        g_FogSkyIsEnabled = savedFog_;
        g_CurFogDetails = savedDetails_;
        tst::PropStageTest::TearDown();
    }
    // Links prop and record both ways. Every prop made here shares the kit's one model, so a
    // parent and its child yield the same model command and are told apart by their order and
    // their decals.
    PropRecord* prop(u8 type, ObjectRecord* obj) {
        PropRecord* p = chrpropAllocate();
        p->type = type;
        p->obj = obj;
        p->flags = PROPFLAG_ENABLED | PROPFLAG_ONSCREEN;
        p->rooms[0] = kPropRoomsEnd; // no drawn room: the whole view's scissor
        obj->prop = p;
        obj->model = &kit_->model;
        return p;
    }
    // The commands a draw wrote, from the start of the list.
    Cmds draw(PropRecord* p, s32 pass) {
        // Cleared here, so after a draw the records are those of that draw alone. Tests that call
        // chrobjRenderProp directly have to clear them themselves.
        s_drawn.clear();
        Gfx_le* end = chrobjRenderProp(p, buf_, pass);
        Cmds out;
        for (Gfx_le* g = buf_; g < end; g++) {
            out.emplace_back(g->w0, g->w1);
        }
        return out;
    }
    // The whole view's scissor, then the given commands.
    Cmds scissored(Cmds rest) {
        // The expected scissor comes from the background's own function, so the tests hold no view
        // size of their own.
        Gfx_le s[4] = {};
        Gfx_le* end = bgScissorCurrentPlayerViewDefault(s);
        Cmds out;
        for (Gfx_le* g = s; g < end; g++) {
            out.emplace_back(g->w0, g->w1);
        }
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    std::pair<u64, u64> model() const { return {kModelMark, addr(&kit_->model)}; }

    tst::GfxArena arena_;
    std::unique_ptr<KitModel> kit_;
    DoorRecord door_{}; // big enough for every record kind the tests draw
    PropRecord* prop_ = nullptr;
    Gfx_le buf_[32] = {};
    s32 savedFog_ = 0;
    FogDetails savedDetails_{};
};

TEST_F(ObjDraw, APlainObjectIsDrawnInBothPassesWithItsOwnSelector) {
    for (s32 pass : {0, 1}) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(draw(prop_, pass), scissored({model()}));
        ASSERT_EQ(s_drawn.size(), 1u);
        const ModelRenderData& rd = s_drawn[0];
        // The selector is 1 for the opaque pass and 2 for the translucent one. A draw that has to
        // cover both parts at once gets 3, as later tests show.
        EXPECT_EQ(rd.flags, pass == 0 ? 1u : 2u);
        EXPECT_EQ(rd.zbufferenabled, 1);
        EXPECT_EQ(rd.PropType, 9);
        EXPECT_EQ(rd.envcolour, 0u);
        EXPECT_EQ(rd.cullmode, 3u);
        // (200, 100, 50) x 255 >> 8; alpha as it is with no shot taken.
        EXPECT_EQ(rd.fogcolour, 0xC7633180u);
    }
}

TEST_F(ObjDraw, ADoorClearsTheCullingBitsAroundItsModelAndCullsByItsSide) {
    struct Case {
        const char* what;
        u16 doorFlags;
        s16 opacity;
        u32 cullmode;
        // The opacity shifted left by 8 for a windowed door, so 0x7F becomes 0x7F00. The
        // unwindowed cases carry an opacity too and still expect 0, which shows that it is ignored
        // there.
        u32 envcolour;
    };
    const Case cases[] = {
        {"plain", 0, 0x40, 3, 0},
        {"flipped", DOORFLAG_FLIP, 0x40, 2, 0},
        {"windowed", DOORFLAG_WINDOWED, 0x40, 3, 0x4000},
        {"windowed and flipped", DOORFLAG_WINDOWED | DOORFLAG_FLIP, 0x7F, 2, 0x7F00},
    };
    prop_->type = PROP_TYPE_DOOR;
    door_.base.header.type = PROPDEF_DOOR;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        door_.doorFlags = c.doorFlags;
        door_.calculatedopacity = c.opacity;
        EXPECT_EQ(draw(prop_, 0), scissored({{kClearGeometry, 0x3000}, model(), {kClearGeometry, 0x3000}}));
        ASSERT_EQ(s_drawn.size(), 1u);
        EXPECT_EQ(s_drawn[0].cullmode, c.cullmode);
        EXPECT_EQ(s_drawn[0].PropType, 9);
        EXPECT_EQ(s_drawn[0].envcolour, c.envcolour);
    }
}

TEST_F(ObjDraw, ANoDepthObjectIsDrawnOnlyInTheTranslucentPassWithoutTheZBuffer) {
    door_.base.flags2 = PROPFLAG2_00010000;
    // Called directly rather than through draw(), because the returned pointer itself is the
    // point: it must equal the start of the list.
    Gfx_le* end = chrobjRenderProp(prop_, buf_, 0);
    EXPECT_EQ(end, buf_) << "not even the scissor";
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(draw(prop_, 1), scissored({model()}));
    ASSERT_EQ(s_drawn.size(), 1u);
    // With nothing drawn in the opaque pass, this single draw has to carry both parts of the
    // model, hence 3 rather than 2.
    EXPECT_EQ(s_drawn[0].flags, 3u);
    EXPECT_EQ(s_drawn[0].zbufferenabled, 0);
    EXPECT_EQ(s_drawn[0].PropType, 9);
}

// The shade darkens and its alpha rises with the damage e, to which a destroyed state adds 4. The
// two-sided cull mode and the level in the environment colour need both the destroyed state and
// deformed vertices; either alone leaves them at 3 and 0.
TEST_F(ObjDraw, ShotsTakenDarkenTheShadeAndAWreckShowsBothFaces) {
    struct Case {
        const char* what;
        bool destroyed;
        f32 taken, strength;
        bool deformed;
        u32 fogcolour; // k = max(0, 255 - 21e): each channel x k >> 8, alpha + 15e up to 255
        u32 cullmode;
        u32 envcolour;
    };
    const Case cases[] = {
        // e = 2 x 3 / 3 = 2, k = 213: 166, 83, 41, 158
        {"two shots", false, 2.0f, 3.0f, false, 0xA653299Eu, 3, 0},
        // e = 8 + 4 = 12, k = 3: 2, 1, 0, 255; level (8 >> 2) + 1 = 3 gives 250
        {"destroyed, deformed", true, 8.0f, 3.0f, true, 0x020100FFu, 1, 250},
        {"destroyed, not deformed", true, 8.0f, 3.0f, false, 0x020100FFu, 3, 0},
        // e = 24: k = 0; level 6 gives 400, kept at 255
        {"wrecked, deformed", true, 20.0f, 3.0f, true, 0x000000FFu, 1, 255},
    };
    // Deformation is recognised by the instance's vertex pointer no longer being the one modelInit
    // stored. The contents don't matter here, so an empty array at another address is enough.
    Vertex other[4] = {};
    auto* rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(
        modelGetNodeRwData(&kit_->model, kit_->collision));
    ASSERT_NE(rw, nullptr);
    Vertex* stored = rw->Vertices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        door_.base.header.state = c.destroyed ? PROPSTATE_DESTROYED : 0;
        // The shots taken go into maxdamage and the strength into damage, whatever the names
        // suggest.
        door_.base.maxdamage = c.taken;
        door_.base.damage = c.strength;
        rw->Vertices = c.deformed ? other : stored;
        draw(prop_, 0);
        ASSERT_EQ(s_drawn.size(), 1u);
        EXPECT_EQ(s_drawn[0].fogcolour, c.fogcolour);
        EXPECT_EQ(s_drawn[0].cullmode, c.cullmode);
        EXPECT_EQ(s_drawn[0].envcolour, c.envcolour);
    }
    // The other vertices are a local array, so the instance must not keep pointing at them once
    // the test ends.
    rw->Vertices = stored;
}

TEST_F(ObjDraw, FogAndRegenerationDecideWhetherAndHowThePropIsDrawn) {
    const s32 second = kRegion.pal ? 50 : 60;
    struct Case {
        const char* what;
        f32 fogStrength; // > 1 hidden, < 0 clear
        // Ticks left until the prop is back. Below one second it fades in with alpha 255 x (second
        // - ticks) / second; at exactly one second it is still drawn as an ordinary object in both
        // passes.
        s16 timetoregen;
        bool opaque, translucent;
        s32 propType;
        u32 envcolour;
    };
    // 30 ticks to go: 255 x 30 / 60 = 127 at 60 Hz, 255 x 20 / 50 = 102 at 50 Hz; one tick to go:
    // 255 x 59 / 60 = 250, 255 x 49 / 50 = 249.
    const u32 halfAlpha = kRegion.pal ? 102 : 127;
    const u32 lastAlpha = kRegion.pal ? 249 : 250;
    const Case cases[] = {
        {"hidden by fog", 2.0f, 0, false, false, 0, 0},
        {"clear", -1.0f, 0, true, true, 9, 0},
        {"regenerating", -1.0f, 30, false, true, 5, halfAlpha},
        {"a second to go: not yet fading", -1.0f, static_cast<s16>(second), true, true, 9, 0},
        {"one tick to go", -1.0f, 1, false, true, 5, lastAlpha},
    };
    g_FogSkyIsEnabled = 1;
    prop_->zDepth = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_CurFogDetails.fa = 0.0f;
        g_CurFogDetails.fb = c.fogStrength;
        prop_->timetoregen = c.timetoregen;
        EXPECT_EQ(chrobjRenderProp(prop_, buf_, 0) != buf_, c.opaque);
        EXPECT_EQ(s_drawn.size(), c.opaque ? 1u : 0u);
        // These calls bypass draw(), so the opaque pass's record has to go before the translucent
        // pass is counted.
        s_drawn.clear();
        EXPECT_EQ(chrobjRenderProp(prop_, buf_, 1) != buf_, c.translucent);
        ASSERT_EQ(s_drawn.size(), c.translucent ? 1u : 0u);
        if (c.translucent) {
            // A fading prop skips the opaque pass, so its translucent draw takes selector 3 and
            // covers the whole model. A prop drawn in both passes gets 2 here.
            EXPECT_EQ(s_drawn[0].flags, c.opaque ? 2u : 3u);
            EXPECT_EQ(s_drawn[0].PropType, c.propType);
            EXPECT_EQ(s_drawn[0].envcolour, c.envcolour);
        }
        s_drawn.clear();
    }
}

// The parent's model and decals come first, then each on-screen child's. The siblings hang
// together through prev, and the off-screen one leaves no command.
TEST_F(ObjDraw, OnScreenChildrenAreDrawnAfterTheParentWithItsRenderData) {
    ObjectRecord first{}, second{};
    first.header.type = PROPDEF_PROP;
    second.header.type = PROPDEF_PROP;
    PropRecord* a = prop(PROP_TYPE_OBJ, &first);
    PropRecord* b = prop(PROP_TYPE_OBJ, &second);
    b->flags = PROPFLAG_ENABLED; // not on screen
    prop_->child = a;
    a->parent = prop_;
    a->prev = b;
    b->parent = prop_;
    // State bit 1 asks for decals in the opaque pass and bit 2 in the translucent one. With one
    // bit on each prop, each pass shows the decals of a different prop.
    first.header.state = 1; // a's decals of the opaque pass
    door_.base.header.state = 2;
    EXPECT_EQ(draw(prop_, 0), scissored({model(), model(), {kDecalMark | 0, addr(a)}}));
    ASSERT_EQ(s_drawn.size(), 2u);
    EXPECT_EQ(s_drawn[1].flags, s_drawn[0].flags);
    // The child's own shade colour is all zero, so an equal value can't have come from its own
    // record.
    EXPECT_EQ(s_drawn[1].fogcolour, s_drawn[0].fogcolour) << "the parent's shade";
    EXPECT_EQ(draw(prop_, 1), scissored({model(), {kDecalMark | 1, addr(prop_)}, model()}));

    prop_->flags &= static_cast<u8>(~PROPFLAG_ONSCREEN);
    // The scissor is still written here, unlike in the opaque pass of a no-depth object, where the
    // list stays empty.
    EXPECT_EQ(draw(prop_, 0), scissored({})) << "an off-screen parent draws nothing, nor its children";
    // The children's records are locals of this test, so they are unlinked before a later walk
    // from the parent could reach them.
    prop_->child = nullptr;
}

TEST_F(ObjDraw, TheTranslucentPassConvertsTheMatricesTheWayTheyWereDrawn) {
    using V = std::vector<std::string>;
    for (s32 pass : {0, 1}) {
        frameTraceOpen();
        draw(prop_, pass);
        EXPECT_EQ(frameTraceClose(), pass == 0 ? V{} : V{"tolvviewTransformManyPosToViewMatrix 1"});
    }
    // Flag 0x200 without the player's combined matrix: drawn as any object.
    door_.base.flags = PROPFLAG_00000200;
    EXPECT_EQ(draw(prop_, 0), scissored({model()}));
    Mtx combined{};
    s_combined = &combined;
    door_.base.header.state = 1;
    // The combined matrix is loaded before the model, and the player's projection is put back only
    // after the decals, so the decals are drawn under the same matrix as the model they lie on.
    EXPECT_EQ(draw(prop_, 0), scissored({{kProjectionLoad, addr(&combined)},
                                         model(),
                                         {kDecalMark | 0, addr(prop_)},
                                         {kProjectionLoad, addr(&s_projection)}}));
    frameTraceOpen();
    draw(prop_, 1);
    EXPECT_EQ(frameTraceClose(), V{"sub_GAME_7F08BEEC 1"}) << "not as a plain view matrix";
}

// The depth mode is 1 normally, 8 for a fixed monitor and 0 without depth. The last case sets the
// fixed flag as well and still expects 0, so no depth takes precedence.
TEST_F(ObjDraw, AMonitorRunsItsScreenInTheDrawsWithTheOpaqueParts) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        u32 flags, flags2;
        s32 pass;
        V noted;
    };
    const Case cases[] = {
        {"opaque pass", 0, 0, 0, {"process_monitor_animation_microcode 1"}},
        {"fixed", PROPFLAG_FIXED_MONITOR, 0, 0, {"process_monitor_animation_microcode 8"}},
        {"translucent pass", 0, 0, 1, {}},
        {"no depth: both parts in one draw",
         PROPFLAG_FIXED_MONITOR,
         PROPFLAG2_00010000,
         1,
         {"process_monitor_animation_microcode 0"}},
    };
    door_.base.header.type = PROPDEF_MONITOR;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        door_.base.flags = c.flags;
        door_.base.flags2 = c.flags2;
        frameTraceOpen();
        draw(prop_, c.pass);
        V noted = frameTraceClose();
        // A translucent draw also notes its matrix conversion, so entries that don't begin with
        // the monitor function's name are dropped before comparing.
        std::erase_if(noted, [](const std::string& s) { return s.rfind("process_monitor", 0) != 0; });
        EXPECT_EQ(noted, c.noted);
    }
}

TEST(ObjCollisionNode, TheFirstCollisionNodeDepthFirstOrNone) {
    tst::GfxArena arena;
    // root -> group -> list; the group's next sibling: the collision node.
    tst::ModelFileBuilder b(0, 0);
    const tst::ModelRef verts = b.vertices(4);
    const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    const int group = b.node(MODELNODE_OPCODE_GROUP, root, b.group(0, 0, 0, 1, 0));
    // This list node is reached before the collision node, so the search has to pass over it,
    // climb back out of the group and go on to the sibling.
    b.node(MODELNODE_OPCODE_DL, group, b.dlRecord(b.displayList(tst::modelCmd(0xB8000000u))));
    const int col = b.node(MODELNODE_OPCODE_DLCOLLISION, root,
                           b.dlCollision(b.displayList(tst::modelCmd(0xB8000000u)), {}, verts, 4, {}, 0, {}));
    ModelFileHeader file{};
    file.numMatrices = 1;
    u8* start = tst::placeModel(b.build(), &file, arena);
    std::vector<u32> words(static_cast<size_t>(file.numRecords) + 1, 0);
    Model model{};
    modelInit(&model, &file, words.data());
    ObjectRecord obj{};
    obj.model = &model;
    EXPECT_EQ(sub_GAME_7F04B478(&obj), reinterpret_cast<ModelNode*>(start + b.offsetOf(b.nodeRef(col))));

    tst::ModelFileBuilder plain(0, 0);
    const int r2 = plain.node(MODELNODE_OPCODE_HEADER, -1, plain.header(0));
    plain.node(MODELNODE_OPCODE_DL, r2, plain.dlRecord(plain.displayList(tst::modelCmd(0xB8000000u))));
    ModelFileHeader file2{};
    file2.numMatrices = 1;
    tst::placeModel(plain.build(), &file2, arena);
    std::vector<u32> words2(static_cast<size_t>(file2.numRecords) + 1, 0);
    Model model2{};
    modelInit(&model2, &file2, words2.data());
    // The same object now gets a model without a collision node and then no model at all; both
    // must give null rather than the node found before.
    obj.model = &model2;
    EXPECT_EQ(sub_GAME_7F04B478(&obj), nullptr);
    obj.model = nullptr;
    EXPECT_EQ(sub_GAME_7F04B478(&obj), nullptr);
}

} // namespace
