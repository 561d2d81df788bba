// Whole character ticks through the per-player prop pass: a guard with a kit-built animated
// body on a stand-tile floor, on and off screen, standing and patrolling, hidden, removed and
// dropping what it carries; and the draw's choice of pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/chr/chr_tick.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/modelanim.h"
#include "game/model/modelfx.h"
#include "game/model/modelhit.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/proppasses.h"
#include "game/prop/objdestroy.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "model_scene.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

// The drop as a note, so these tests see the drop type each call asks for; the projectile it
// would take is the projectile module's concern.
void propobjSetDropped(PropRecord* /*prop*/, s32 droptype) {
    // The trace holds the name, a space and the number as one string, so a call with type 1 reads
    // "propobjSetDropped 1", the form the carried-things test compares with.
    frameTraceNoteArg("propobjSetDropped", droptype);
}

// The throw as a note: the child only leaves its parent.
s32 objDrop(PropRecord* prop) {
    frameTraceNote("objDrop");
    objDetach(prop);
    return 0;
}

namespace {

constexpr int kJoints = 2;
constexpr int kFrames = 20;

// One guard whose model, record and prop point at each other. The model and record are members of
// the fixture, while the prop comes from the prop pool. SetUp leaves the guard standing, enabled
// and in the active list, so a test changes only what it is about, calls frame() and reads the
// fields the tick left behind.
class ChrFrame : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        initModelHitEntryFreeList();
        saved_ = {g_ClockTimer, g_GlobalTimer, g_GlobalTimerDelta, g_JP_GlobalTimerDelta};
        // The guard's room is drawn this frame; tests take it away to put the guard off screen.
        savedRendered_ = g_BgRoomInfo[1].room_rendered;
        g_BgRoomInfo[1].room_rendered = 1;

        // A root and two joints, each joint with a list; an animation of 20 frames.
        tst::ModelFileBuilder b(0, 0);
        const tst::ModelRef verts = b.data(tst::quadVertices(-10, -10, 10, 10, 200, 100, 50));
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0, 0, {}, 40.0f));
        int parent = root;
        for (int j = 0; j < kJoints; j++) {
            // Each group hangs from the one before it, so the joints form a chain and not two
            // siblings under the root. The joint number passed is j + 1, since 0 is left to the
            // root.
            parent = b.node(
                MODELNODE_OPCODE_GROUP, parent,
                b.group(0, 12, 0, static_cast<uint16_t>(j + 1), static_cast<int16_t>(j + 1), -1, -1, 20));
            b.node(MODELNODE_OPCODE_DL, parent, b.dlRecord(tst::quadList(b, verts, j + 1), {}, verts, 4, 1));
        }
        // Three matrices, one for the root and one for each joint.
        file_.numMatrices = kJoints + 1;
        tst::placeModel(b.build(), &file_, arena_);
        tst::placeTurningAnimation(arena_, &file_, kJoints, kFrames, &anim_, joints_, &skeleton_);

        // The frame's matrix memory and the view.
        u8* vtx = static_cast<u8*>(arena_.host(arena_.alloc(2 * DYN_VTX_HALF_BYTES)));
        savedVtx_[0] = g_VtxBuffers[0];
        savedVtx_[1] = g_VtxBuffers[1];
        savedVtx_[2] = g_VtxBuffers[2];
        savedVtx_[3] = g_GfxMemPos;
        g_VtxBuffers[0] = vtx;
        g_VtxBuffers[1] = vtx + DYN_VTX_HALF_BYTES;
        g_VtxBuffers[2] = vtx + 2 * DYN_VTX_HALF_BYTES;
        g_GfxMemPos = vtx;
        tst::usePlayers(1);
        // The view only shifts, so its inverse is the same shift negated. The eye stands at (0,
        // 50, 400) and the guard at (10, 0, 20) comes to (10, -50, -380) in view space, where a
        // negative z lies in front.
        coord3d eye = {{0.0f, -50.0f, -400.0f}};
        matrix_4x4_set_identity_and_position(&eye, &view_);
        coord3d back = {{0.0f, 50.0f, 400.0f}};
        matrix_4x4_set_identity_and_position(&back, &viewInverse_);
        currentPlayerSetMatrix10CC(&view_);
        currentPlayerSetViewToWorldMtxf(&viewInverse_);
        // A 320 x 240 view of 60 degrees, so the on-screen test has its planes.
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        currentPlayerSetPerspective(10, 60, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        tolvviewUpdateFrustumPlanes();

        // The square runs from -500 to 500 both ways at height 0 in room 1, the same room whose
        // rendered mark is set above and which the prop lists below.
        floorPlan_.rect("p1a", 1, -500, -500, 500, 500, 0);
        floor_ = std::make_unique<tst::StanFile>(floorPlan_);

        // The size is read from the placed file, so this cannot move above placeModel: the header
        // starts zeroed and would give no words at all.
        words_.assign(static_cast<size_t>(file_.numRecords), 0);
        animInit(&model_, &file_, words_.data());
        model_.rwdatalen = file_.numRecords;
        model_.chr = &chr_;
        model_.scale = 0.1f;
        // Starts at frame 0 with a speed of 0.5, which is where the 0.5 a tick expected by the
        // tests comes from.
        modelSetAnimation(&model_, &anim_, 0, 0.0f, 0.5f, 0);
        modelSetAnimLooping(&model_, 0, 0);
        sub_GAME_7F06FF5C(&model_, 1);

        prop_ = chrpropAllocate();
        prop_->type = PROP_TYPE_CHR;
        prop_->chr = &chr_;
        prop_->flags = PROPFLAG_ENABLED;
        prop_->pos = {{10.0f, 0.0f, 20.0f}};
        prop_->stan = floor_->tile(0);
        prop_->rooms[0] = 1; // the floor's room, as set-up lists it
        prop_->rooms[1] = kPropRoomsEnd;
        // The model already holds the address of this record. Clearing the contents leaves that
        // link intact, but wipes any field set earlier, so the fields are filled in after it.
        chr_ = ChrRecord{};
        chr_.chrnum = 3;
        chr_.model = &model_;
        chr_.prop = prop_;
        chr_.actiontype = ACT_STAND;
        chr_.chrwidth = 20.0f;
        chr_.chrheight = 185.0f;
        chr_.fadealpha = 255;
        chr_.flinchcnt = -1;
        chr_.aireturnlist = -1;
        setsuboffset(&model_, &prop_->pos);
        // Puts the prop in the active list, without which the pass in frame() would not reach the
        // guard. It is the only active prop until a test adds others.
        chrpropActivate(prop_);
        g_ClockTimer = 1;
        g_GlobalTimer = 500;
        // A 50 Hz tick lasts 60 / 50 = 1.2 sixtieths of a second, while g_ClockTimer still counts
        // it as one tick.
        g_GlobalTimerDelta = g_region.pal ? 1.2f : 1.0f;
        g_JP_GlobalTimerDelta = 1.0f;
    }
    // These globals outlive the fixture, and the buffer pointers lead into its arena, so they are
    // put back before the arena goes.
    void TearDown() override {
        g_BgRoomInfo[1].room_rendered = savedRendered_;
        g_ClockTimer = saved_.clock;
        g_GlobalTimer = saved_.global;
        g_GlobalTimerDelta = saved_.delta;
        g_JP_GlobalTimerDelta = saved_.jpDelta;
        g_VtxBuffers[0] = savedVtx_[0];
        g_VtxBuffers[1] = savedVtx_[1];
        g_VtxBuffers[2] = savedVtx_[2];
        g_GfxMemPos = savedVtx_[3];
        tst::PropStageTest::TearDown();
    }
    // The per-player pass, as the render pass runs it.
    void frame() {
        // Rewinds the frame's memory to the start of the first half, so a test may run many frames
        // without using it up. What an earlier frame stored there may be overwritten.
        g_GfxMemPos = g_VtxBuffers[0];
        propsTick();
    }
    bool onScreen() const { return (prop_->flags & PROPFLAG_ONSCREEN) != 0; }

    // SetUp fills this by position, so the order of the fields must match the list there: clock,
    // global timer, delta, then the other delta.
    struct {
        s32 clock, global;
        f32 delta, jpDelta;
    } saved_{};
    u8* savedVtx_[4] = {};
    u8 savedRendered_ = 0;
    tst::GfxArena arena_{0x70800000};
    ModelFileHeader file_{};
    ModelAnimation anim_{};
    std::vector<ModelJoint> joints_;
    ModelSkeleton skeleton_{};
    // Backing store handed to animInit as a bare pointer; resizing it while the model is in use
    // would move it away.
    std::vector<u32> words_;
    Model model_{};
    Mtxf view_{}, viewInverse_{};
    tst::StanFileBuilder floorPlan_;
    std::unique_ptr<tst::StanFile> floor_;
    ChrRecord chr_{};
    PropRecord* prop_ = nullptr;
};

TEST_F(ChrFrame, AGuardOnScreenAnimatesAndBuildsItsMatricesDepthAndHitList) {
    chr_.flinchcnt = 1;
    frame();
    EXPECT_FLOAT_EQ(modelGetAnimFrame(&model_), 0.5f) << "half a frame a tick";
    EXPECT_TRUE(onScreen());
    EXPECT_NE(chr_.chrflags & CHRFLAG_HAS_BEEN_ON_SCREEN, 0u);
    EXPECT_NE(model_.render_pos, nullptr) << "this frame's matrices";
    EXPECT_NE(chr_.field_20, nullptr) << "the hit list shots test against";
    EXPECT_EQ(chr_.hidden & CHRHIDDEN_BACKGROUND_AI, 0) << "it stands without a blend";
    EXPECT_EQ(chr_.flinchcnt, 2) << "a flinch runs while on screen";
    EXPECT_GT(prop_->zDepth, 0.0f);
    EXPECT_EQ(g_ModelJointPositionedFunc, nullptr) << "the joint callback is only installed for the pass";
    // Runs after the frame because it gathers what that frame marked as on screen.
    chraiUpdateOnscreenPropCount();
    EXPECT_EQ(g_OnScreenPropCount, 1);
    EXPECT_EQ(g_OnScreenPropList[0], prop_);
}

TEST_F(ChrFrame, TheDebugSingleStepSwitchSetsTheAnimationStep) {
    struct Case {
        s32 singleStep, value, clock;
        f32 frameAfter;
    };
    // With the switch off, 3 ticks at 0.5 give 1.5. With it on, value 0 holds the animation still,
    // value 1 moves one tick though the clock says 3, and value 5 with a clock of 1 moves one tick
    // and not five.
    const Case cases[] = {{0, 0, 3, 1.5f}, {1, 0, 3, 0.0f}, {1, 1, 3, 0.5f}, {1, 5, 1, 0.5f}};
    for (const Case& c : cases) {
        // Restarts the animation for each row, so the expected frame counts from 0 and not from
        // the row before.
        modelSetAnimation(&model_, &anim_, 0, 0.0f, 0.5f, 0);
        D_8002C90C = c.singleStep;
        D_8002C910 = c.value;
        g_ClockTimer = c.clock;
        frame();
        EXPECT_FLOAT_EQ(modelGetAnimFrame(&model_), c.frameAfter) << c.singleStep << " " << c.value;
    }
    // TearDown does not cover these two globals, so the test clears them itself.
    D_8002C90C = 0;
    D_8002C910 = 0;
}

TEST_F(ChrFrame, AStandingGuardOffScreenDoesNotAnimateUnlessItIsBeingPlaced) {
    g_BgRoomInfo[1].room_rendered = 0;
    chr_.flinchcnt = 1;
    chr_.shadecol = {1, 2, 3, 4};
    chr_.nextcol = {9, 8, 7, 6};
    // Set beforehand so that finding it clear afterwards proves the tick takes it away.
    prop_->flags |= PROPFLAG_ONSCREEN;
    frame();
    frame();
    EXPECT_EQ(modelGetAnimFrame(&model_), 0.0f);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(chr_.hidden & CHRHIDDEN_BACKGROUND_AI, 0);
    EXPECT_EQ(chr_.flinchcnt, 1) << "no flinch step off screen";
    EXPECT_EQ(chr_.shadecol.r, 9) << "the floor colour is taken at once";

    // The flag works once: the tick that animates the guard and settles its height also clears it.
    chr_.chrflags |= CHRFLAG_INIT;
    frame();
    EXPECT_FLOAT_EQ(modelGetAnimFrame(&model_), 0.5f) << "a guard being placed animates";
    EXPECT_EQ(chr_.chrflags & CHRFLAG_INIT, 0u) << "its height snapped to the floor";
    EXPECT_EQ(chr_.ground, 0.0f);
}

TEST_F(ChrFrame, APatrollingGuardAnimatesOnOrOffScreenAndRunsItsAiInTheBackground) {
    chr_.actiontype = ACT_PATROL;
    // A value the timer does not hold, so the off-screen frame can be seen to leave it alone and
    // the on-screen one to write 500, the g_GlobalTimer from SetUp.
    chr_.act_patrol.lastvisible60 = -1;
    g_BgRoomInfo[1].room_rendered = 0;
    frame();
    EXPECT_FLOAT_EQ(modelGetAnimFrame(&model_), 0.5f);
    EXPECT_NE(chr_.hidden & CHRHIDDEN_BACKGROUND_AI, 0);
    EXPECT_EQ(chr_.act_patrol.lastvisible60, -1);
    g_BgRoomInfo[1].room_rendered = 1;
    frame();
    EXPECT_EQ(chr_.act_patrol.lastvisible60, 500) << "when last seen";

    // In off-screen travel it only refreshes its place when on screen.
    chr_.act_patrol.waydata.mode = 6;
    // The two patrol frames above have already moved the animation, so the comparison is with its
    // present frame and not with 0.
    const f32 before = modelGetAnimFrame(&model_);
    frame();
    EXPECT_EQ(modelGetAnimFrame(&model_), before);
    EXPECT_TRUE(onScreen());
}

TEST_F(ChrFrame, AHiddenGuardNeitherAnimatesNorDropsNorShowsAndARemovedOneIsFreed) {
    chr_.chrflags = CHRFLAG_HIDDEN;
    chr_.hidden = CHRHIDDEN_DROP_HELD_ITEMS;
    prop_->flags |= PROPFLAG_ONSCREEN;
    frame();
    EXPECT_EQ(modelGetAnimFrame(&model_), 0.0f);
    EXPECT_FALSE(onScreen());
    EXPECT_NE(chr_.hidden & CHRHIDDEN_DROP_HELD_ITEMS, 0) << "a hidden guard returns before dropping";

    chr_.chrflags = 0;
    chr_.hidden = CHRHIDDEN_REMOVE;
    // Called directly to see the code it returns. The tick empties the record; acting on
    // TICKOP_FREE for the prop is the caller's part, which the next test follows through the pass.
    EXPECT_EQ(chrTick(prop_), TICKOP_FREE);
    EXPECT_EQ(chr_.model, nullptr);
    EXPECT_EQ(chr_.chrnum, -1);
}

TEST_F(ChrFrame, ThePassFreesTheRemovedGuardsProp) {
    chr_.hidden = CHRHIDDEN_REMOVE;
    frame();
    EXPECT_EQ(g_ActivePropsTail, nullptr) << "out of the active list";
    EXPECT_EQ(g_FreeProps, prop_) << "and back on the free list";
}

TEST_F(ChrFrame, CarriedThingsAreDroppedInListOrderOnceMarked) {
    ObjectRecord objs[3] = {};
    PropRecord* kids[3];
    for (int i = 0; i < 3; i++) {
        kids[i] = chrpropAllocate();
        kids[i]->type = PROP_TYPE_OBJ;
        kids[i]->obj = &objs[i];
        objs[i].prop = kids[i];
        chrpropReparent(kids[i], prop_);
    }
    // Child 1 is undroppable and child 2 is the hat, so only child 0 gets a drop type from
    // chrDropItems.
    objs[1].flags = PROPFLAG_AIUNDROPPABLE;
    chr_.handle_positiondata_hat = kids[2];
    frameTraceOpen();
    chrDropItems(&chr_);
    EXPECT_EQ(frameTraceClose(), (std::vector<std::string>{"propobjSetDropped 1"}))
        << "neither the hat nor the undroppable";
    EXPECT_NE(chr_.hidden & CHRHIDDEN_DROP_HELD_ITEMS, 0);
    frameTraceOpen();
    frame();
    const std::vector<std::string> calls = frameTraceClose();
    // Counted rather than compared whole, because the frame may note other calls too. All three
    // go, as the tick drops the hat and the undroppable that chrDropItems passed over.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "objDrop"), 3) << "the tick drops every child";
    EXPECT_EQ(chr_.hidden & CHRHIDDEN_DROP_HELD_ITEMS, 0);
    EXPECT_EQ(prop_->child, nullptr);
}

TEST_F(ChrFrame, TheAimPointIsAQuarterOfTheWayFromTheSecondMatrixToTheFirstWhenInFront) {
    RenderPosView m[3] = {};
    model_.render_pos = m;
    struct Case {
        const char* what;
        f32 z0, z1;
        u8 action;
        u32 flags;
        bool onscreen;
        s32 result;
        f32 z; // the point's depth when found
    };
    // The point is the second matrix plus a quarter of the step to the first: x is 4 + (8 - 4) / 4
    // = 5 and z is -20 + (-100 + 20) / 4 = -40. Behind the eye the same sum gives +40, and the
    // call returns 0.
    const Case cases[] = {
        {"in front", -100.0f, -20.0f, ACT_STAND, 0, true, 1, -40.0f},
        {"behind the eye", 100.0f, 20.0f, ACT_STAND, 0, true, 0, 0.0f},
        {"off screen", -100.0f, -20.0f, ACT_STAND, 0, false, 0, 0.0f},
        {"dying", -100.0f, -20.0f, ACT_DIE, 0, true, 0, 0.0f},
        {"dead", -100.0f, -20.0f, ACT_DEAD, 0, true, 0, 0.0f},
        {"not to be aimed at", -100.0f, -20.0f, ACT_STAND, CHRFLAG_NO_AUTOAIM, true, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m[0].mtx.m[3][0] = 8.0f;
        m[0].mtx.m[3][2] = c.z0;
        m[1].mtx.m[3][0] = 4.0f;
        m[1].mtx.m[3][2] = c.z1;
        chr_.actiontype = c.action;
        chr_.chrflags = c.flags;
        prop_->flags = c.onscreen ? PROPFLAG_ONSCREEN : 0;
        coord3d at{};
        coord2d lo{}, hi{};
        EXPECT_EQ(chrGetOnscreenRenderBounds(prop_, &at, &lo, &hi), c.result);
        if (c.result) {
            EXPECT_FLOAT_EQ(at.x, 5.0f);
            EXPECT_FLOAT_EQ(at.z, c.z);
        }
    }
    // The matrices are local to the test, so the model must not keep pointing at them.
    model_.render_pos = nullptr;
}

TEST_F(ChrFrame, TheDrawTakesItsPassFromTheAlphaTheFlagAndTheFog) {
    struct Case {
        const char* what;
        u8 alpha;
        u32 flags;
        f32 fogStrength; // > 1 fully fogged, 0..1 partly, < 0 clear
        bool opaquePass, translucentPass;
        s32 shadow;
    };
    // The clear shadow is 80, and a fog of 0.25 leaves 80 x 0.75 = 60. A guard at alpha 200 still
    // has a shadow of 80, so fading sends it to the translucent pass without thinning the shadow.
    // A shadow of -1 marks rows that draw nothing.
    const Case cases[] = {
        {"opaque, clear", 255, 0, -1.0f, true, true, 80},
        {"opaque, partly fogged", 255, 0, 0.25f, true, true, 60},
        {"opaque, fully fogged", 255, 0, 2.0f, false, false, -1},
        {"opaque without a shadow", 255, CHRFLAG_NO_SHADOW, -1.0f, true, true, 0},
        {"faded", 200, 0, -1.0f, false, true, 80},
        {"flagged translucent", 255, CHRFLAG_00020000, -1.0f, false, true, 80},
        {"faded out", 0, 0, -1.0f, false, false, -1},
        {"faded and fully fogged", 200, 0, 2.0f, false, false, -1},
    };
    frame(); // matrices and a hit list
    const s32 savedFog = g_FogSkyIsEnabled;
    const FogDetails savedDetails = g_CurFogDetails;
    g_FogSkyIsEnabled = 1;
    prop_->zDepth = 100.0f;
    Gfx_le buf[64] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chr_.fadealpha = c.alpha;
        chr_.chrflags = c.flags;
        g_CurFogDetails.fa = 0.0f;
        g_CurFogDetails.fb = c.fogStrength;
        // A new list for each row, since the translucent pass of the row before has given its own
        // back.
        ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &model_);
        chr_.field_20 = list;
        // Starts at -1 because 0 is a real result, the one for a guard without a shadow.
        D_800363F0 = -1;
        // A pass that draws returns a pointer past the commands it wrote; one that draws nothing
        // returns buf itself.
        EXPECT_EQ(chrRenderProp(prop_, buf, 0) != buf, c.opaquePass);
        EXPECT_EQ(chr_.field_20, list) << "the opaque pass keeps the hit list";
        if (c.opaquePass) {
            EXPECT_EQ(D_800363F0, c.shadow);
        }
        D_800363F0 = -1;
        // Must follow the opaque pass: it releases the hit list, and does so even in rows where it
        // draws nothing.
        EXPECT_EQ(chrRenderProp(prop_, buf, 1) != buf, c.translucentPass);
        EXPECT_EQ(chr_.field_20, nullptr) << "the translucent pass gives it back";
        if (c.translucentPass) {
            EXPECT_EQ(D_800363F0, c.shadow);
        }
    }
    g_FogSkyIsEnabled = savedFog;
    g_CurFogDetails = savedDetails;
}

} // namespace
