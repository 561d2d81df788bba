// The head bob: the filters (convergence, a change of factor, frames without ticks), the idle
// targets, the gait choice and its guard against unmeasured gaits, breathing, and a standing
// frame; in the 50 Hz program with its own factors.
#include "game/player/tolvhead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/random.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "model_builder.h"
#include "players.h"
#include "region.h"

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPosDamp = kPal ? 0.9166f : 0.93f;
constexpr f32 kPosGain = kPal ? 0.0834f : 0.07f;
constexpr f32 kStandDamp = kPal ? 0.988f : 0.99f;

class HeadBob : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        bheadSetGaitSource(nullptr);
        g_ClockTimer = 1;
        sets_a_bunch_of_TOLVdata_values_to_default();
        p = g_CurrentPlayer;
    }
    void TearDown() override {
        g_ClockTimer = 0;
        g_TolvMoveAnimationSetup[0].speedMultiplier = 0;
        g_TolvMoveAnimationSetup[1].speedMultiplier = 0;
    }
    player* p = nullptr;
};

TEST_F(HeadBob, StageStartResetsTheFilters) {
    // Each sum is its unit vector over 1 - factor: 1 / 0.07 and 1 / 0.0834.
    EXPECT_FLOAT_EQ(p->headdamp, kPal ? 0.9166f : 0.93f);
    EXPECT_NEAR(p->headlooksum.z, kPal ? 11.990406f : 14.285716f, 1e-4);
    EXPECT_NEAR(p->headupsum.y, kPal ? 11.990406f : 14.285716f, 1e-4);
    EXPECT_EQ(p->resetheadpos, 1);
    EXPECT_EQ(p->resetheadrot, 1);
    EXPECT_EQ(p->headanim, 0);
    // No gait model in this program: both gaits unmeasured.
    EXPECT_EQ(g_TolvMoveAnimationSetup[0].speedMultiplier, 0.0f);
    EXPECT_EQ(g_TolvMoveAnimationSetup[1].speedMultiplier, 0.0f);
    EXPECT_EQ(g_TolvMoveAnimationSetup[0].anim_id, 16708u);
    EXPECT_EQ(g_TolvMoveAnimationSetup[1].anim_id, 16496u);
}

TEST_F(HeadBob, PositionFilterConvergesOnItsInput) {
    const coord3d in = {10, 168, 0};
    bheadUpdatePos(&in);
    // Reset to (0, 168 / gain, 0); one tick: x = 10 x gain, y stays 168.
    EXPECT_NEAR(p->headpos.x, 10 * kPosGain, 1e-4);
    EXPECT_NEAR(p->headpos.y, 168.0f, 1e-3);
    EXPECT_EQ(p->resetheadpos, 0);
    // Many ticks: gain x 10 / (1 - factor) = 10.
    g_ClockTimer = 400;
    bheadUpdatePos(&in);
    EXPECT_NEAR(p->headpos.x, 10.0f * kPosGain / (1 - kPosDamp), 1e-3);
    EXPECT_NEAR(p->headpos.x, 10.0f, 2e-3);
}

TEST_F(HeadBob, RotationFilterStartsAtItsInputAndHoldsWithoutTicks) {
    const coord3d look = {0.1f, 0, 1}, up = {0, 1, 0.2f};
    bheadUpdateRot(&look, &up);
    EXPECT_NEAR(p->headlook.x, 0.1f, 1e-5);
    EXPECT_NEAR(p->headup.z, 0.2f, 1e-5);
    // A frame without ticks moves nothing, whatever the input.
    g_ClockTimer = 0;
    const coord3d sums[2] = {p->headlooksum, p->headupsum};
    const coord3d look2 = {-1, 0, 0}, up2 = {0, 0, 1};
    bheadUpdateRot(&look2, &up2);
    bheadUpdatePos(&look2);
    EXPECT_EQ(p->headlooksum.x, sums[0].x);
    EXPECT_EQ(p->headupsum.z, sums[1].z);
    EXPECT_NEAR(p->headlook.x, 0.1f, 1e-5);
}

TEST_F(HeadBob, AChangeOfFactorKeepsTheFilteredVectors) {
    p->resetheadrot = 0;
    p->headdamp = 0.99f;
    p->headlooksum = {5, 0, 80};
    p->headupsum = {0, 100, 1};
    g_ClockTimer = 0;
    // Filtered look: sum x (1 - 0.99) = (0.05, 0, 0.8).
    bheadSetdamp(0.93f);
    const coord3d look = {0, 0, 1}, up = {0, 1, 0};
    bheadUpdateRot(&look, &up);
    EXPECT_NEAR(p->headlook.x, 0.05f, 1e-5);
    EXPECT_NEAR(p->headlook.z, 0.8f, 1e-5);
    EXPECT_NEAR(p->headup.y, 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(p->headdamp, 0.93f);
}

TEST_F(HeadBob, IdleTargetsAlternateTheirSigns) {
    randomSetSeed(99);
    f32 r[8];
    for (f32& v : r) {
        v = static_cast<f32>(randomGetNext()) / 4294967296.0f;
    }
    randomSetSeed(99);
    p->standcnt = 0;
    bheadUpdateIdleRoll();
    EXPECT_FLOAT_EQ(p->standlook[0].x, (r[0] - 0.5f) * 0.02f);
    EXPECT_FLOAT_EQ(p->standlook[0].y, -r[2] * 0.01f);
    EXPECT_FLOAT_EQ(p->standlook[0].z, 1.0f);
    EXPECT_FLOAT_EQ(p->standup[0].x, (r[1] - 0.5f) * 0.02f);
    EXPECT_FLOAT_EQ(p->standup[0].z, r[3] * 0.01f);
    EXPECT_EQ(p->standcnt, 1);
    bheadUpdateIdleRoll();
    EXPECT_FLOAT_EQ(p->standlook[1].y, r[6] * 0.01f);
    EXPECT_FLOAT_EQ(p->standup[1].z, -r[7] * 0.01f);
    EXPECT_EQ(p->standcnt, 0);
}

TEST_F(HeadBob, GaitByTheSpeedFraction) {
    // Walk 2 units a frame (up to 1.5 x 2 = 3), run 4 (up to 400): v = fraction x 4.
    g_TolvMoveAnimationSetup[0].speedMultiplier = 2;
    g_TolvMoveAnimationSetup[1].speedMultiplier = 4;
    const struct {
        f32 fraction;
        s32 gait;
    } cases[] = {{0.5f, 0}, {0.75f, 0}, {0.76f, 1}, {1.0f, 1}, {100.0f, 1}, {101.0f, 1}, {0.1f, 0}};
    for (const auto& c : cases) {
        bheadAdjustAnimation(c.fraction);
        EXPECT_EQ(p->headanim, c.gait) << c.fraction;
    }
    // Unmeasured gaits: every speed is a walk and nothing divides by zero.
    g_TolvMoveAnimationSetup[0].speedMultiplier = 0;
    g_TolvMoveAnimationSetup[1].speedMultiplier = 0;
    bheadAdjustAnimation(1.0f);
    EXPECT_EQ(p->headanim, 0);
}

TEST_F(HeadBob, Breathing) {
    p->tolvbreathing = 0.4f;
    EXPECT_NEAR(bheadGetBreathingValue(), 0.0125f * 0.4f + 0.004166667f, 1e-7);
    bheadStartDeathAnimation(nullptr, 0, 0, 1);
    EXPECT_EQ(p->headanim, -1);
    EXPECT_EQ(bheadGetBreathingValue(), 0.0f);
}

TEST_F(HeadBob, AStandingFrame) {
    p->standheight = 168.0f;
    p->headwalkingtime60 = 40;
    p->tolvbreathing = 0;
    p->standfrac = 0;
    g_ClockTimer = 3;
    bheadUpdate(0, 0);
    EXPECT_EQ(p->headwalkingtime60, 0);
    EXPECT_FLOAT_EQ(p->headdamp, kStandDamp);
    EXPECT_NEAR(p->standfrac, 3 * 0.0083333f, 1e-6);
    EXPECT_NEAR(p->headpos.y, 168.0f, 1e-3);
    EXPECT_NEAR(p->headpos.x, 0.0f, 1e-6);
    // The look starts at the older idle target (slot standcnt) and moves a little toward the
    // other: its z stays 1.
    EXPECT_NEAR(p->headlook.z, 1.0f, 1e-3);
}

TEST_F(HeadBob, FlipTogglesTheFlag) {
    const s8 before = p->animFlipFlag;
    bheadFlipAnimation();
    EXPECT_NE(p->animFlipFlag, before);
    bheadFlipAnimation();
    EXPECT_EQ(p->animFlipFlag, before);
}

// ---- the gait model ----

// Bytes in console memory, addressed through the mirror (negative: "already in memory").
u32 place(const std::string& bytes) {
    u8* p = static_cast<u8*>(mempAllocBytesInBank(static_cast<u32>(bytes.size()) + 16, MEMPOOL_STAGE));
    std::memcpy(p, bytes.data(), bytes.size());
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p)) - 0x70000000u + 0x80000000u;
}

// An animation whose root moves (dx, dy, dz) each frame and whose joints keep their angles 0.
ModelAnimation gaitAnimation(int frames, uint16_t dz, uint16_t dx = 0, uint16_t dy = 0) {
    tst::AnimBuilder b(frames, 4, 24, true);
    b.rootFrameBits(8);
    b.rootField(0, 0, dx);
    b.rootField(0, 0, dy);
    b.rootField(0, 0, dz);
    b.rootField(0, 0, 0);
    const std::string r =
        b.record(static_cast<s32>(place(b.frames())), place(b.descriptors()), place(b.stream()));
    ModelAnimation a;
    std::memcpy(&a, r.data(), sizeof a);
    return a;
}

// A gait model: the animated root (matrix 1) and the head 1680 above it (matrix 0; 168 at
// the model's scale 0.1), and its three animations.
struct Gait {
    ModelNode root{}, head{};
    ModelRoData rec{}, headRec{};
    ModelJoint joints[2] = {{0x401, 0, 0}, {2, 0, 0}};
    ModelSkeleton skel{2, joints, 2};
    ModelFileHeader file{};
    ModelAnimation walk{}, run{}, stand{};
};
Gait* s_gait = nullptr;

const BheadGaitSource kGaitSource = {
    [] { return &s_gait->file; },
    [](u32 offset) -> ModelAnimation* {
        return offset == 16708 ? &s_gait->walk : offset == 16496 ? &s_gait->run : nullptr;
    },
    [] { return &s_gait->stand; },
};

class GaitModel : public HeadBob {
  protected:
    void SetUp() override {
        HeadBob::SetUp(); // fresh banks first: the animations' bytes follow in the stage bank
        gait_ = std::make_unique<Gait>();
        Gait& g = *gait_;
        g.root.Opcode = MODELNODE_OPCODE_HEADER;
        g.root.Data = &g.rec;
        g.root.Child = &g.head;
        g.rec.Header.MatrixIndex = 1;
        g.rec.Header.FirstGroup = &g.head;
        g.head.Opcode = MODELNODE_OPCODE_GROUP;
        g.head.Data = &g.headRec;
        g.head.Parent = &g.root;
        g.headRec.Group.Origin = {0, 1680, 0};
        g.headRec.Group.JointID = 1;
        g.headRec.Group.MatrixIDs[0] = 0;
        g.headRec.Group.MatrixIDs[1] = g.headRec.Group.MatrixIDs[2] = -1;
        g.file.RootNode = &g.root;
        g.file.Skeleton = &g.skel;
        g.file.numRecords = 24;
        g.file.numMatrices = 2;
        g.walk = gaitAnimation(30, 10);
        g.run = gaitAnimation(20, 20);
        g.stand = gaitAnimation(2, 0);
        s_gait = &g;
        bheadSetGaitSource(&kGaitSource);
        sets_a_bunch_of_TOLVdata_values_to_default();
    }
    void TearDown() override {
        bheadSetGaitSource(nullptr);
        s_gait = nullptr;
        HeadBob::TearDown();
    }
    std::unique_ptr<Gait> gait_;
};

TEST_F(GaitModel, StageStartMeasuresTheGaitsAndTheStandingPose) {
    // The head stands 1680 x 0.1 above the root.
    EXPECT_NEAR(p->standheight, 168.0f, 1e-3);
    // Walk: frames 9 to 26 move 18 x 10 = 180, x 0.1 over 27 - 9.5 frames.
    EXPECT_NEAR(g_TolvMoveAnimationSetup[0].speedMultiplier, 18.0f / 17.5f, 1e-5);
    // Run: frames 7 to 16 move 10 x 20 = 200, x 0.1 over 17 - 7.5 frames.
    EXPECT_NEAR(g_TolvMoveAnimationSetup[1].speedMultiplier, 20.0f / 9.5f, 1e-5);
    // The walk starts at its loop frame.
    EXPECT_EQ(p->headanim, 0);
    EXPECT_EQ(objecthandlerGetModelAnim(&p->model), &gait_->walk);
    EXPECT_FLOAT_EQ(modelGetAnimFrame(&p->model), 9.5f);
}

TEST_F(GaitModel, RootTranslationSummedOverAFrameRange) {
    // 12 frames moving x 30000, y -1 (0xFFFF) and z 7 each: x and y sum as 16-bit totals.
    ModelAnimation drift = gaitAnimation(12, 7, 30000, 0xFFFF);
    struct Case {
        const char* what;
        ModelAnimation* anim;
        s32 first, end;
        s16 x, y;
        f32 z;
    };
    const Case cases[] = {
        {"the walk's loop, frames 9 to 26", &gait_->walk, 9, 27, 0, 0, 180.0f},
        {"the whole run", &gait_->run, 0, 20, 0, 0, 400.0f},
        {"an empty range", &gait_->walk, 5, 5, 0, 0, 0.0f},
        {"a range past the end counts its frames inside", &gait_->walk, 28, 35, 0, 0, 20.0f},
        // 3 x 30000 = 90000 = 65536 + 24464; 3 x 0xFFFF wraps to -3.
        {"three frames of drift", &drift, 0, 3, 24464, -3, 21.0f},
        // 12 x 30000 = 360000 = 5 x 65536 + 32320.
        {"the whole drift", &drift, 0, 12, 32320, -12, 84.0f},
        {"no animation", nullptr, 0, 10, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bheadRootSum sum{1, 1, 1.0f};
        sub_GAME_7F0062C0(c.anim, c.first, c.end, &sum);
        EXPECT_EQ(sum.x, c.x);
        EXPECT_EQ(sum.y, c.y);
        EXPECT_FLOAT_EQ(sum.z, c.z);
    }
}

TEST_F(GaitModel, AFasterSpeedRunsAtTheProportionalFrame) {
    // Fraction 0.6: v = 0.6 x 2.105 = 1.263, within 1.5 x the walk's 1.029: walk at speed
    // v / 1.029 x 0.5.
    bheadAdjustAnimation(0.6f);
    EXPECT_EQ(p->headanim, 0);
    EXPECT_NEAR(modelGetAnimSpeed(&p->model), 0.6f * (20.0f / 9.5f) / (18.0f / 17.5f) * 0.5f, 1e-4);
    // Fraction 0.8: v = 1.684 > 1.543: the run, at the same place in its loop as the walk was
    // (frame 9.5, the loop's start: the run's loop frame 7.5), speed 0.8 x 0.5.
    bheadAdjustAnimation(0.8f);
    EXPECT_EQ(p->headanim, 1);
    EXPECT_EQ(objecthandlerGetModelAnim(&p->model), &gait_->run);
    EXPECT_NEAR(modelGetAnimFrame(&p->model), 7.5f, 1e-4);
    EXPECT_NEAR(modelGetAnimSpeed(&p->model), 0.4f, 1e-4);
}

TEST_F(GaitModel, WalkingKeepsTheHeadAtItsHeight) {
    bheadAdjustAnimation(0.5f);
    g_ClockTimer = 2;
    for (int i = 0; i < 40; i++) {
        bheadUpdate(1.0f, 0);
    }
    // The head neither rises nor falls while the root moves on: the position filter settles on
    // the standing height.
    EXPECT_NEAR(p->headpos.y, 168.0f, 0.05f);
    EXPECT_GT(p->headwalkingtime60, 60);
    EXPECT_FLOAT_EQ(p->headdamp, kPal ? 0.9166f : 0.93f);
}

} // namespace
