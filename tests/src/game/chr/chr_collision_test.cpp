// A character's footing on stand tiles: the drawn height's smoothing up a step and its fall
// down one, the movement test's wall and corner slides, and the collision diamond.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/chr/chr_collision.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

namespace {

// Per-tick smoothing factor and the frame's time step for one tick, as the text gives them.
const f32 kKeep = g_region.pal ? 0.8811640f : 0.9f;
// The 50 Hz program's time step is 60 / 50 = 1.2 per tick, so speeds and falls given per sixtieth
// of a second keep their pace in seconds.
const f32 kTickDelta = g_region.pal ? 1.2f : 1.0f;
constexpr f32 kGravity = 0.2777778f;

// Holds one standing character whose chr, prop and model records point at one another, since the
// calls under test start from any of the three. The prop is not from the game's pool and has no
// stand tile until a test gives it one.
class ChrFooting : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        // The order must match the fields of saved_ below: clock, global, delta, jpDelta. These
        // globals outlive the test, so TearDown has to put them back.
        saved_ = {g_ClockTimer, g_GlobalTimer, g_GlobalTimerDelta, g_JP_GlobalTimerDelta};
        chr_ = ChrRecord{};
        prop_ = PropRecord{};
        model_ = Model{};
        chr_.prop = &prop_;
        chr_.model = &model_;
        chr_.chrwidth = 20.0f;
        chr_.chrheight = 100.0f;
        chr_.actiontype = ACT_STAND;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        model_.chr = &chr_;
        model_.playspeed = 1.0f;
        frameOf(1);
    }
    void TearDown() override {
        g_ClockTimer = saved_.clock;
        g_GlobalTimer = saved_.global;
        g_GlobalTimerDelta = saved_.delta;
        g_JP_GlobalTimerDelta = saved_.jpDelta;
        tst::PropStageTest::TearDown();
    }
    // Sets the length of the coming frame. Three ticks give a clock of 3 and a JP delta of 3.0 in
    // both programs, but a global delta of 3.0 or, at 50 Hz, 3.6.
    static void frameOf(s32 ticks) {
        g_ClockTimer = ticks;
        g_GlobalTimerDelta = static_cast<f32>(ticks) * kTickDelta;
        g_JP_GlobalTimerDelta = static_cast<f32>(ticks);
    }
    // One root-motion step standing still at (x, z); the drawn height.
    f32 stand(f32 x, f32 z) {
        // Source and destination are the same point, so no wall or corner can interfere and only
        // the height changes.
        coord3d src{{x, 0.0f, z}};
        coord3d dst = src;
        // Starts at a value no tile here has, so a call that leaves the ground unset fails the
        // comparison with chr_.ground.
        f32 ground = -1.0f;
        EXPECT_EQ(sub_GAME_7F01FC10(&model_, &src, &dst, &ground), 1);
        EXPECT_FLOAT_EQ(ground, chr_.ground);
        // The step returns dst.y relative to the floor. One tick after stepping from 0 up to 10
        // with factor 0.9 the ground is 10 and dst.y is -9, so the root is drawn at 1.
        return dst.y + ground; // what the model code places the root at
    }

    struct {
        s32 clock, global;
        f32 delta, jpDelta;
    } saved_{};
    ChrRecord chr_{};
    PropRecord prop_{};
    Model model_{};
};

// A at height 0 (x 0..100) linked to B at height 10 (x 100..200), z 0..100.
tst::StanFileBuilder step() {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100, 0);
    b.rect("p2a", 1, 100, 0, 200, 100, 10);
    b.link(0, 2, 1, 0);
    return b;
}

TEST_F(ChrFooting, SteppingUpTenUnitsTheDrawnHeightEasesUpByTheSmoothingFactor) {
    struct Case {
        s32 ticksPerFrame;
        s32 frames;
    };
    const Case cases[] = {{1, 1}, {1, 2}, {1, 5}, {1, 20}, {3, 1}, {3, 4}, {6, 2}};
    tst::StanFile f(step());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticksPerFrame << " ticks x " << c.frames);
        // It stood level at 0 until now.
        chr_.sumground = 0.0f;
        chr_.manground = 0.0f;
        chr_.fallspeed = {{0.0f, 0.0f, 0.0f}};
        // The character already stands on the upper tile, so the step itself is over and only the
        // drawn height still has to catch up.
        prop_.stan = f.tile(1);
        frameOf(c.ticksPerFrame);
        f32 height = 0.0f;
        for (s32 i = 0; i < c.frames; i++) {
            height = stand(150.0f, 50.0f);
        }
        // One frame of 3 ticks must end where three frames of 1 tick would, so the expected value
        // uses the product alone.
        const s32 n = c.ticksPerFrame * c.frames;
        const f32 want = 10.0f * (1.0f - std::pow(kKeep, static_cast<f32>(n)));
        EXPECT_NEAR(chr_.manground, want, 1e-4f);
        EXPECT_NEAR(height, want, 1e-4f);
        // The ground is the tile's own height from the first frame on; only manground lags behind
        // it.
        EXPECT_FLOAT_EQ(chr_.ground, 10.0f);
        EXPECT_EQ(chr_.invalidmove, 0);
    }
}

TEST_F(ChrFooting, SteppingDownTenUnitsItFallsUnderGravityAndLandsWithoutOvershoot) {
    tst::StanFile f(step());
    prop_.stan = f.tile(0);
    // The height and its running sum have to agree before the fall starts: a settled height of 10
    // goes with a sum of 100, the same pair the snap in the INIT test leaves.
    chr_.manground = 10.0f;
    chr_.sumground = 100.0f;
    frameOf(1);
    // Height after n ticks of fall: 10 - g t^2 / 2 with t the time steps so far.
    s32 n = 0;
    for (;;) {
        const f32 h = stand(50.0f, 50.0f);
        n++;
        const f32 t = static_cast<f32>(n) * kTickDelta;
        // The closed form holds only if each step moves by the mean of the old and new fall speed.
        // The first tick at 60 Hz then ends at 9.861; moving by the new speed alone would end at
        // 9.722.
        const f32 free = 10.0f - 0.5f * kGravity * t * t;
        if (free > 0.0f) {
            ASSERT_NEAR(h, free, 1e-4f) << n;
            ASSERT_NEAR(chr_.fallspeed.y, -kGravity * t, 1e-5f) << n;
            continue;
        }
        // At 60 Hz the eighth tick leaves 1.11 units and the ninth would reach -1.25, so the
        // height is cut off at exactly 0 and the fall speed is cleared with it. Hence the exact
        // comparisons.
        EXPECT_EQ(h, 0.0f) << "landed on the floor, not below it";
        EXPECT_EQ(chr_.manground, 0.0f);
        EXPECT_EQ(chr_.fallspeed.y, 0.0f);
        break;
    }
    // 10 units take sqrt(72) = 8.49 ticks: the 9th tick lands (the 8th at 1.2 ticks a frame).
    EXPECT_EQ(n, g_region.pal ? 8 : 9);
    EXPECT_EQ(stand(50.0f, 50.0f), 0.0f) << "and stays";
}

TEST_F(ChrFooting, InitSnapsToTheFloorAndLockedHeightKeepsTheGround) {
    tst::StanFile f(step());
    prop_.stan = f.tile(1);
    chr_.chrflags = CHRFLAG_INIT;
    chr_.manground = 0.0f;
    // Easing would give about 1 here after one tick. The full 10 shows that the INIT flag skips
    // the smoothing, and the check below that it works for one step only.
    EXPECT_FLOAT_EQ(stand(150.0f, 50.0f), 10.0f);
    EXPECT_FLOAT_EQ(chr_.sumground, 100.0f);
    EXPECT_EQ(chr_.chrflags & CHRFLAG_INIT, 0u);

    chr_.chrflags = CHRFLAG_LOCK_Y_POS;
    // Differs from the tile's height of 10, so getting 3 back proves the locked step does not read
    // the floor. The move in x still goes through and y stays as asked.
    chr_.ground = 3.0f;
    coord3d src{{150.0f, 7.0f, 50.0f}};
    coord3d dst{{160.0f, 7.0f, 50.0f}};
    f32 ground = 0.0f;
    sub_GAME_7F01FC10(&model_, &src, &dst, &ground);
    EXPECT_EQ(ground, 3.0f);
    EXPECT_EQ(dst.y, 7.0f);
    EXPECT_EQ(dst.x, 160.0f);
}

// SetUp leaves prop_.stan null. The step then puts back the source's x and z, keeps the y it was
// asked for and reports floor 0 in place of the 5 set beforehand.
TEST_F(ChrFooting, WithoutAStandTileItKeepsItsXAndZOnFloorZero) {
    coord3d src{{1.0f, 2.0f, 3.0f}};
    coord3d dst{{9.0f, 8.0f, 7.0f}};
    f32 ground = 5.0f;
    sub_GAME_7F01FC10(&model_, &src, &dst, &ground);
    EXPECT_EQ(ground, 0.0f);
    EXPECT_EQ(dst.x, 1.0f);
    EXPECT_EQ(dst.z, 3.0f);
    EXPECT_EQ(dst.y, 8.0f);
}

TEST_F(ChrFooting, TheMovementTestSlidesAlongWallsAndAroundCornersOrBlocks) {
    // One room 0..200 x 0..200 walled all round; the character is 20 wide.
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 200, 200, 0);
    tst::StanFile f(b);
    struct Case {
        const char* what;
        coord3d src, dst;
        s32 invalidmove;
        bool reached;
        f32 x, z; // dst afterwards
    };
    // A slide keeps one axis of the move and drops the other. For (190, 140), 10 from the wall x =
    // 200 and so inside the width of 20, x goes back to 150 and z keeps its 140. In the last case
    // dst is 21.2 from the corner, too far to go around it, yet 15 from both walls, so neither
    // slide fits.
    const Case cases[] = {
        {"clear", {{100, 0, 100}}, {{130, 0, 120}}, 0, true, 130, 120},
        {"diagonally into the wall x = 200: slides along it",
         {{150, 0, 100}},
         {{190, 0, 140}},
         2,
         true,
         150,
         140},
        {"diagonally into the wall z = 200: slides along it",
         {{100, 0, 150}},
         {{140, 0, 190}},
         2,
         true,
         140,
         150},
        // Both walls stop the slides; dst lies 14.1 from the corner (200, 200): around it along
        // n = (-40, 50) / 64.03, by (40, 30) . n = -100 / 64.03.
        {"into the corner within its radius: slides around it",
         {{150, 0, 160}},
         {{190, 0, 190}},
         2,
         true,
         150.0f + 4000.0f / 4100.0f,
         160.0f - 5000.0f / 4100.0f},
        {"into the corner beyond its radius: blocked", {{150, 0, 160}}, {{185, 0, 185}}, 1, false, 185, 185},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value the test never expects, so each case shows that the movement test wrote its own
        // result: 0 clear, 2 slid, 1 blocked.
        chr_.invalidmove = 7;
        chr_.lastmoveok60 = -1;
        g_GlobalTimer = 1234;
        coord3d src = c.src;
        coord3d dst = c.dst;
        StandTile* reached = sub_GAME_7F01F614(&chr_, f.tile(0), &src, &dst, 1);
        EXPECT_EQ(reached != nullptr, c.reached);
        EXPECT_EQ(chr_.invalidmove, c.invalidmove);
        EXPECT_NEAR(dst.x, c.x, 1e-3f);
        EXPECT_NEAR(dst.z, c.z, 1e-3f);
        // Only a clear move stamps the time. A slide reaches its goal but leaves lastmoveok60
        // alone, just as a block does.
        EXPECT_EQ(chr_.lastmoveok60, c.invalidmove == 0 ? 1234 : -1);
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_MOVING, 0) << "it may block others again";
    }
}

// The movement test leaves a blocked dst at (185, 185), as the last case above shows. It is the
// root-motion step around it that must put back the source's x and z and keep the stand tile.
TEST_F(ChrFooting, ABlockedRootMotionKeepsTheOldXAndZ) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 200, 200, 0);
    tst::StanFile f(b);
    prop_.stan = f.tile(0);
    coord3d src{{150.0f, 0.0f, 160.0f}};
    coord3d dst{{185.0f, 0.0f, 185.0f}};
    f32 ground = 0.0f;
    sub_GAME_7F01FC10(&model_, &src, &dst, &ground);
    EXPECT_EQ(chr_.invalidmove, 1);
    EXPECT_EQ(dst.x, 150.0f);
    EXPECT_EQ(dst.z, 160.0f);
    EXPECT_EQ(prop_.stan, f.tile(0));
}

TEST_F(ChrFooting, ItIsListedInTheRoomsOfTheTilesWithinFiftyUnits) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100, 0);
    b.rect("p2a", 2, 100, 0, 200, 100, 0);
    b.link(0, 2, 1, 0);
    tst::StanFile f(b);
    // Rooms list props by their index in g_Props, so this test needs a prop from the pool; the
    // fixture's own prop_ has no such index.
    PropRecord* prop = chrpropAllocate();
    prop->type = PROP_TYPE_CHR;
    prop->chr = &chr_;
    prop->stan = f.tile(0);
    chr_.prop = prop;
    const s16 me = static_cast<s16>(prop - g_Props);
    struct Case {
        f32 x;
        std::vector<s16> room1, room2; // what each room lists
    };
    const Case cases[] = {
        {20.0f, {me}, {}},   // 80 from room 2
        {60.0f, {me}, {me}}, // 40 from room 2
        {20.0f, {me}, {}},   // back again: room 2 lets it go
    };
    // The order of the cases matters: the third can show that room 2 drops the prop only because
    // the second has listed it there.
    for (const Case& c : cases) {
        prop->pos = {{c.x, 0.0f, 50.0f}};
        chrDetectRooms(&chr_);
        EXPECT_EQ(listed({1}), c.room1) << c.x;
        EXPECT_EQ(listed({2}), c.room2) << c.x;
    }
}

TEST_F(ChrFooting, TheCollisionShapeIsADiamondOfTheWidthUnlessTheCharacterCannotBlock) {
    prop_.pos = {{100.0f, 5.0f, 50.0f}};
    chr_.ground = 4.0f;
    struct Case {
        const char* what;
        u8 action;
        u32 flags;
        u16 hidden;
        s32 edges;
    };
    const Case cases[] = {
        {"standing", ACT_STAND, 0, 0, 4},
        {"dying", ACT_DIE, 0, 0, 0},
        {"dead", ACT_DEAD, 0, 0, 0},
        {"hidden", ACT_STAND, CHRFLAG_HIDDEN, 0, 0},
        {"flag 0x10000", ACT_STAND, CHRFLAG_00010000, 0, 0},
        {"moving", ACT_STAND, 0, CHRHIDDEN_MOVING, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chr_.actiontype = c.action;
        chr_.chrflags = c.flags;
        chr_.hidden = c.hidden;
        coord2d* poly = nullptr;
        s32 edges = -1;
        f32 top = 0.0f;
        f32 ground = 0.0f;
        chrUpdateCollisionBounds(&prop_, &poly, &edges, &top, &ground);
        ASSERT_EQ(edges, c.edges);
        if (edges == 4) {
            // The corners run +x, +z, -x, -z at chrwidth 20 around (100, 50). The top is the
            // ground 4 plus chrheight 100; the prop's own y of 5 takes no part.
            const f32 want[4][2] = {{120, 50}, {100, 70}, {80, 50}, {100, 30}};
            for (s32 i = 0; i < 4; i++) {
                EXPECT_EQ(poly[i].x, want[i][0]) << i;
                EXPECT_EQ(poly[i].y, want[i][1]) << i;
            }
            EXPECT_EQ(ground, 4.0f);
            EXPECT_EQ(top, 104.0f);
        }
    }
    // This query does not hand back chrheight: its height is 80 and the step is 20, while the
    // diamond's top above used the full 100.
    f32 w = 0.0f;
    f32 h = 0.0f;
    f32 stepUp = 0.0f;
    chrGetChrWidthHeight(&prop_, &w, &h, &stepUp);
    EXPECT_EQ(w, 20.0f);
    EXPECT_EQ(h, 80.0f);
    EXPECT_EQ(stepUp, 20.0f);
}

} // namespace
