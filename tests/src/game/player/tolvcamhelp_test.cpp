// The camera helpers and the options kept with them: the auto-aim hold in the program's tick
// rate, the death camera's search walled in and in the open, the swirl spline's points and
// look-at, the costume's body and head, and the tank's footprint and fit test.
#include "game/player/tolvcamhelp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/random.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvtank.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/setup_records.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

namespace {

// The hold lasts half a second in both programs: 25 ticks at 50 Hz, 30 ticks at 60 Hz.
constexpr s32 kHold = kRegion.pal ? 25 : 30;

class CamHelpTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        // One tick per call, so the hold can be counted in calls. Cases that change it rely on
        // TearDown to set it back to 1.
        g_ClockTimer = 1;
        player* p = g_CurrentPlayer;
        // -1 means that no hold is running, so the first target offered is taken at once.
        p->autoyaimtime60 = p->autoxaimtime60 = -1;
        p->autoaim_target_y = p->autoaim_target_x = nullptr;
        // The death camera cases count on this radius as the clearance: the lowest height they
        // accept is floor 0 plus 30.
        p->field_488.collision_radius = 30.0f;
    }
    void TearDown() override {
        // The swirl cases point the intro section at a vector owned by the fixture. Both pointers
        // are cleared here, before that vector goes away.
        introSetSectionForTest(nullptr, nullptr);
        g_IntroSwirl = nullptr;
        g_ClockTimer = 1;
        tst::PropStageTest::TearDown();
    }
};

// ---- the auto-aim hold ----

TEST_F(CamHelpTest, AnAutoAimTargetIsHeldAgainstOthersForTheHoldTime) {
    EXPECT_EQ(tolvviewAutoAimHoldTicks(), kHold);
    player* p = g_CurrentPlayer;
    PropRecord* a = P(1);
    PropRecord* b = P(2);
    tolvviewUpdateYAutoAimTime(a, 1.0f);
    EXPECT_EQ(p->autoaim_target_y, a);
    EXPECT_EQ(p->autoyaimtime60, kHold);
    EXPECT_FLOAT_EQ(p->autoaimy, 1.0f);
    // With a hold of 30, call 1 leaves 29 and call 30 leaves 0, and the first target is still held
    // at 0. Only the call after that takes the timer below 0 and lets the other target in. The
    // other target's amount is refused along with it.
    for (s32 i = 1; i <= kHold; i++) {
        tolvviewUpdateYAutoAimTime(b, 2.0f);
        ASSERT_EQ(p->autoaim_target_y, a) << "tick " << i;
        ASSERT_FLOAT_EQ(p->autoaimy, 1.0f) << "tick " << i;
    }
    EXPECT_EQ(p->autoyaimtime60, 0);
    tolvviewUpdateYAutoAimTime(b, 2.0f);
    EXPECT_EQ(p->autoaim_target_y, b) << "taken when the hold runs out";
    EXPECT_EQ(p->autoyaimtime60, kHold) << "with a fresh hold";
    EXPECT_FLOAT_EQ(p->autoaimy, 2.0f);
}

TEST_F(CamHelpTest, TheHeldTargetsAmountFollowsAndTheXAxisHasItsOwnHold) {
    player* p = g_CurrentPlayer;
    tolvviewUpdateXAutoAimTime(P(1), 1.0f);
    // Four ticks pass in one call. The same target gets its new amount, but its hold runs on, 30 -
    // 4 = 26 or 25 - 4 = 21, and is not renewed.
    g_ClockTimer = 4;
    tolvviewUpdateXAutoAimTime(P(1), 3.0f);
    EXPECT_FLOAT_EQ(p->autoaimx, 3.0f);
    EXPECT_EQ(p->autoxaimtime60, kHold - 4);
    EXPECT_EQ(p->autoaim_target_y, nullptr) << "the y fields are untouched";
    EXPECT_EQ(p->autoyaimtime60, -1);
    // A frame longer than what is left ends the hold at once.
    g_ClockTimer = kHold;
    tolvviewUpdateXAutoAimTime(P(2), 5.0f);
    EXPECT_EQ(p->autoaim_target_x, P(2));
    EXPECT_FLOAT_EQ(p->autoaimx, 5.0f);
}

TEST_F(CamHelpTest, AutoAimOptionsComeFromTheRecordWithOnePlayerAndTheOptionByteWithSeveral) {
    currentPlayerSetYAutoAimEnabled(1);
    currentPlayerSetXAutoAimEnabled(0);
    EXPECT_EQ(currentPlayerGetYAutoAimEnabled(), 1);
    EXPECT_EQ(currentPlayerGetYAutoAimEnabledRedirect(), 1);
    EXPECT_EQ(currentPlayerGetXAutoAimEnabled(), 0);
    EXPECT_EQ(currentPlayerGetXAutoAimEnabledRedirect(), 0);
    currentPlayerSetLookAheadSetting(1);
    EXPECT_EQ(currentPlayerGetLookAheadSetting(), 1);
    g_CurrentPlayer->insightaimmode = 1;
    EXPECT_EQ(currentPlayerGetIsAiming(), 1);

    tst::usePlayers(2);
    // The player's own fields are cleared, so the 1 read below has to come from the option byte.
    // That one byte answers for both axes.
    g_CurrentPlayer->autoyaimenabled = g_CurrentPlayer->autoxaimenabled = 0;
    g_playerPlayerData[get_cur_playernum()].autoaim = 1;
    EXPECT_EQ(currentPlayerGetYAutoAimEnabled(), 1);
    EXPECT_EQ(currentPlayerGetXAutoAimEnabledRedirect(), 1);
    g_playerPlayerData[get_cur_playernum()].autoaim = 0;
    EXPECT_EQ(currentPlayerGetXAutoAimEnabled(), 0);
}

TEST_F(CamHelpTest, ScriptedCameraModesAreTheIntroItsFadeTheSwirlAndTheStageEnd) {
    // Runs past the scripted modes on both sides, so modes that lie between them, such as 4 to 6,
    // are shown to answer no.
    for (s32 mode = 0; mode <= 10; mode++) {
        g_CameraMode = mode;
        EXPECT_EQ(tolvviewGetCameraMode(), mode);
        EXPECT_EQ(gameScriptedCameraActive(), mode == 1 || mode == 2 || mode == 3 || mode == 7) << mode;
    }
    // The mode is a global that this fixture's TearDown does not reset.
    g_CameraMode = 0;
}

// ---- the death camera ----

class DeathCamTest : public CamHelpTest {
  protected:
    // Builds one square floor tile around the origin, reaching half to each side. It has no
    // neighbours, so its four edges act as walls.
    void room(int16_t half) {
        tst::StanFileBuilder b;
        b.rect("d1a", 1, -half, -half, half, half);
        stan_ = std::make_unique<tst::StanFile>(b);
    }
    // The search starts above the origin, so the distance of the result in the plan is simply the
    // length of its x and z.
    s32 pick(f32 minDistance) {
        coord3d centre = {{0, 100, 0}};
        coord3d from = centre;
        return pickDeathCameraAngles(nullptr, &centre, nullptr, &from, stan_->tile(0), minDistance);
    }
    std::unique_ptr<tst::StanFile> stan_;
};

TEST_F(DeathCamTest, WalledInOnAllSidesNoPositionIsFoundAfter129Rounds) {
    // The walls are 100 away, about 141 in the corners, so a minimum distance of 300 cannot be met
    // in any direction.
    room(100);
    // A marker position: finding it unchanged shows that a failed search does not write the
    // global.
    g_DeathCameraPos = {{7, 8, 9}};
    randomSetSeed(1234);
    EXPECT_EQ(pick(300.0f), 0);
    EXPECT_FLOAT_EQ(g_DeathCameraPos.x, 7.0f) << "the last position stays";
    // Every direction fails before its distances are drawn: one random angle a round.
    const u32 after = randomGetNext();
    // Compares the generator's state and not just the result. After the same seed and 129 single
    // draws the next number must match; a round that drew more or fewer numbers would shift the
    // sequence.
    randomSetSeed(1234);
    for (int i = 0; i < 129; i++) {
        randomGetNext();
    }
    EXPECT_EQ(after, randomGetNext());
}

TEST_F(DeathCamTest, InTheOpenThePositionLiesBetweenTheMinimumAndTheReachAtCameraHeight) {
    // 4000 lies well beyond the reach of 1500, so the walls do not limit the search.
    room(4000);
    for (u32 seed : {1u, 77u, 4096u}) {
        randomSetSeed(seed);
        ASSERT_EQ(pick(200.0f), 1) << seed;
        const coord3d& c = g_DeathCameraPos;
        const f32 dist = std::hypot(c.x, c.z);
        // The small allowance covers float rounding when the distance is worked out again from the
        // coordinates.
        EXPECT_GE(dist, 200.0f - 0.01f) << seed;
        EXPECT_LE(dist, 1500.0f + 0.01f) << "free distance is the reach plus and minus the clearance";
        EXPECT_GE(c.y, 30.0f) << "floor 0 plus the clearance";
        EXPECT_LE(c.y, 185.0f);
    }
}

// ---- the swirl ----

class SwirlTest : public CamHelpTest {
  protected:
    // Swirl records with offsets, flags and durations, an optional other record first.
    void path(std::vector<SetupIntroSwirl> recs, bool otherBetween = false) {
        words_.clear();
        for (size_t i = 0; i < recs.size(); i++) {
            // The foreign record, two words long, goes between the first and the second swirl
            // record, so the search for the next point has to step over it by that record's own
            // length.
            if (otherBetween && i == 1) {
                words_.insert(words_.end(), {INTROTYPE_ANIM, 3});
            }
            recs[i].type = INTROTYPE_SWIRL;
            // The section is a plain run of 32-bit words, so each record is copied word for word,
            // with no gap before the next.
            const auto* w = reinterpret_cast<const s32*>(&recs[i]);
            words_.insert(words_.end(), w, w + sizeof(SetupIntroSwirl) / 4);
        }
        words_.insert(words_.end(), {INTROTYPE_END, 0});
        // These pointers go straight into the vector, so words_ must not grow or be rebuilt after
        // this without setting them again.
        introSetSectionForTest(words_.data(), words_.data() + words_.size());
        g_IntroSwirl = reinterpret_cast<SetupIntroSwirl*>(words_.data());
        player* p = g_CurrentPlayer;
        // The origin the offsets are added to: an offset of (100, 0, 0) puts the eye at (110, 20,
        // 30).
        p->field_3C4 = 10;
        p->field_3C8 = 20;
        p->field_3CC = 30;
        // The player faces along +z, so turning an offset with the facing would change nothing
        // until a case sets another direction.
        p->field_488.applied_view = {{0, 0, 1}};
        p->field_488.theta_transform = {{0, 0, 1}};
    }
    // With the default duration of 100 the time passed to at() reads as a percentage of the
    // record's way.
    static SetupIntroSwirl rec(f32 x, f32 y, f32 z, s32 flags, f32 duration = 100) {
        SetupIntroSwirl r{};
        r.bitflags = flags;
        r.offsetfromTolv[0] = x;
        r.offsetfromTolv[1] = y;
        r.offsetfromTolv[2] = z;
        r.scale = 0.5f;
        r.duration = duration;
        r.pad = -1;
        return r;
    }
    // index counts the swirl records from 0, leaving out other records, and time runs in the unit
    // of the record's duration.
    void at(s32 index, f32 time) { tolvviewCalcIntroSwirlCamera(index, time, &eye_, &look_); }
    std::vector<s32> words_;
    coord3d eye_{}, look_{};
};

void expectNear(const coord3d& a, f32 x, f32 y, f32 z) {
    EXPECT_NEAR(a.x, x, 1e-3f);
    EXPECT_NEAR(a.y, y, 1e-3f);
    EXPECT_NEAR(a.z, z, 1e-3f);
}

TEST_F(SwirlTest, ThePointsAreTheRecordsAroundTheIndexWithTheEndsRepeated) {
    // Only the last record has the last-point bit; all three are points of the path.
    path({rec(0, 0, 0, 0), rec(100, 0, 0, 0), rec(100, 0, 100, 1)});
    at(0, 0);
    expectNear(eye_, 10, 20, 30);
    at(1, 0);
    expectNear(eye_, 110, 20, 30);
    // Catmull-Rom halfway through (0,0,0) (0,0,0) (100,0,0) (100,0,100), worked by hand.
    at(0, 50);
    // Halfway the four points weigh -1/16, 9/16, 9/16 and -1/16. For x that gives 56.25 - 6.25 =
    // 50, and for z only the last point counts: -100/16 = -6.25.
    expectNear(eye_, 10 + 50, 20, 30 - 6.25f);
    // Halfway to the last point, which repeats after itself: (0,0,0) (100,0,0) (100,0,100) twice.
    at(1, 50);
    // With the same weights x is 9/16 * 200 - 100/16 = 106.25 and z is 56.25 - 6.25 = 50.
    expectNear(eye_, 10 + 106.25f, 20, 30 + 50);
}

TEST_F(SwirlTest, OtherRecordsAreSkippedAndRecordsPastTheLastPointAreNotOnThePath) {
    path({rec(0, 0, 0, 0), rec(100, 0, 0, 1), rec(900, 900, 900, 0)}, true);
    at(1, 0);
    expectNear(eye_, 110, 20, 30);
    // Had the record at 900 been used as the fourth point, x would be 112.5 - 56.25 = 56.25 past
    // the origin and y would drop below 20.
    at(1, 50);
    // (0,0,0) (100,0,0) and the last point twice: the record after it is not used.
    expectNear(eye_, 10 + 106.25f, 20, 30);
}

TEST_F(SwirlTest, Bit1TurnsTheOffsetWithThePlayersFacing) {
    path({rec(0, 0, 0, 0), rec(100, 5, 0, 2), rec(0, 0, 0, 1)});
    // Facing 90 degrees: theta_transform is (-sin, 0, cos) = (-1, 0, 0).
    g_CurrentPlayer->field_488.theta_transform = {{-1, 0, 0}};
    at(1, 0);
    // The offset's 100 along x ends up along z, while its height of 5 is only added, 20 + 5 = 25:
    // the turn is about the vertical axis.
    expectNear(eye_, 10, 25, 30 + 100);
}

TEST_F(SwirlTest, TheLookAtMovesToTheOriginOnRecordsWithBit2) {
    struct Case {
        s32 here, next;
        f32 k; // at a quarter of the record's time
    } cases[] = {{4, 4, 0.0f}, {4, 0, 0.25f}, {0, 4, 0.75f}, {0, 0, 1.0f}};
    // Without bit 2 on either record the look-at lies 40 ahead of the origin, with it on both it
    // is the origin itself. A quarter of the way through, a change from one to the other has gone
    // a quarter: 40 * 0.25 = 10 or 40 * 0.75 = 30 ahead.
    for (const Case& c : cases) {
        path({rec(0, 0, 0, c.here), rec(100, 0, 0, c.next | 1)});
        at(0, 25);
        expectNear(look_, 10, 20, 30 + 40 * c.k);
    }
}

TEST_F(SwirlTest, ZeroDurationAndAnEmptyPathKeepTheCameraDefined) {
    // A duration of 0 would divide by zero. The camera must stay on the record's own point
    // instead, however large the time is.
    path({rec(0, 0, 0, 0, 0), rec(100, 0, 0, 1)});
    at(0, 80);
    expectNear(eye_, 10, 20, 30);
    // With no path there are no points to read, so the eye falls back to the player's view
    // position.
    g_IntroSwirl = nullptr;
    g_CurrentPlayer->field_488.pos = {{1, 2, 3}};
    at(0, 0);
    expectNear(eye_, 1, 2, 3);
}

// ---- the player's body ----

TEST(CostumeTest, BodyAndHeadFollowTheCostumeAndTheFoldersCharacter) {
    struct Case {
        s32 tolvtype, character, body, head;
    } cases[] = {
        {2, 0, BODY_Jungle_Fatigues, HEAD_Male_Ferrish_Jungle},
        {2, 2, BODY_Jungle_Fatigues, HEAD_Male_Ferrish_Tuxedo},
        {2, 4, BODY_Jungle_Fatigues, HEAD_Male_Ferrish_Default},
        {1, 0, BODY_Ferrish_Tuxedo, HEAD_Male_Ferrish_Tuxedo},
        {7, 5, BODY_Ferrish_Tuxedo, HEAD_Male_Ferrish_Default},
        {3, 0, BODY_Special_Operations_Uniform, HEAD_Male_Ferrish_Boiler},
        {4, 0, BODY_Parka, HEAD_Male_Ferrish_Default},
        {4, 1, BODY_Parka, HEAD_Male_Ferrish_Tuxedo},
        {8, 3, BODY_Ferrish_Tuxedo, HEAD_Male_Ferrish_Tuxedo},
        {8, 4, BODY_Formal_Wear, HEAD_Male_Ferrish_Default},
        {0, 0, BODY_Formal_Wear, HEAD_Male_Ferrish_Default},
        {12, 1, BODY_Formal_Wear, HEAD_Male_Ferrish_Tuxedo},
    };
    // Character 0 wears the head that belongs to the costume; in these rows characters 1 to 3 give
    // the tuxedo head and 4 and 5 the default one. The body follows the costume alone except for
    // costume 8, where character 3 gets the tuxedo and character 4 the formal wear.
    for (const Case& c : cases) {
        s32 body = -1, head = -1;
        tolvviewCostumeBodyHead(c.tolvtype, c.character, &body, &head);
        EXPECT_EQ(body, c.body) << c.tolvtype << " " << c.character;
        EXPECT_EQ(head, c.head) << c.tolvtype << " " << c.character;
    }
    // These numbers are rows of the character tables, so a shift in the enumeration would silently
    // pick other models.
    EXPECT_EQ(BODY_Jungle_Fatigues, 24);
    EXPECT_EQ(HEAD_Male_Ferrish_Jungle, 76);
}

// ---- the tank ----

class TankGeometryTest : public CamHelpTest {
  protected:
    void SetUp() override {
        // The base comes first: it sets up the stage and the player that the prop allocated below
        // needs.
        CamHelpTest::SetUp();
        tst::StanFileBuilder b;
        b.rect("k1a", 1, -300, -300, 300, 300);
        stan_ = std::make_unique<tst::StanFile>(b);
        std::memset(&rootData_, 0, sizeof rootData_);
        std::memset(&boxData_, 0, sizeof boxData_);
        // The smallest tree that has a box: a header node with the bounding box as its only child,
        // linked both ways.
        root_.Opcode = MODELNODE_OPCODE_HEADER;
        root_.Data = &rootData_;
        root_.Child = &box_;
        box_.Opcode = MODELNODE_OPCODE_BBOX;
        box_.Data = &boxData_;
        box_.Parent = &root_;
        // The bounds run as low and high for x, then y, then z. At the scale of 0.5 the footprint
        // is 100 wide in x and 200 long in z.
        boxData_.BoundingBox.Bounds = {-100, 100, 0, 50, -200, 200};
        hdr_.RootNode = &root_;
        model_.obj = &hdr_;
        model_.scale = 0.5f;
        record_ = TankRecord{};
        record_.base.header.type = PROPDEF_TANK;
        record_.base.model = &model_;
        tank_ = chrpropAllocate();
        tank_->type = PROP_TYPE_OBJ;
        tank_->obj = &record_.base;
        // Prop and record point at each other, so the tank's model can be reached from
        // g_PlayerTankProp.
        record_.base.prop = tank_;
        g_PlayerTankProp = tank_;
        g_TankModelPositionOffset = {};
    }
    void TearDown() override {
        tolvviewResetTankState();
        CamHelpTest::TearDown();
    }
    std::unique_ptr<tst::StanFile> stan_;
    ModelFileHeader hdr_{};
    ModelNode root_{}, box_{};
    ModelRoData rootData_{}, boxData_{};
    Model model_{};
    TankRecord record_{};
    PropRecord* tank_ = nullptr;
};

TEST_F(TankGeometryTest, TheFootprintsCornersTurnWithTheHeadingInBoxOrder) {
    struct Case {
        f32 heading;
        f32 corners[4][2];
    } cases[] = {
        // Box x -50..50, z -100..100 after the scale, around (1000, 2000).
        {0.0f, {{950, 2100}, {1050, 2100}, {1050, 1900}, {950, 1900}}},
        {1.5707964f, {{900, 1950}, {900, 2050}, {1100, 2050}, {1100, 1950}}},
    };
    for (const Case& c : cases) {
        coord3d pos = {{1000, 0, 2000}};
        rect4f out{};
        // At a quarter turn corner 0, (-50, 100) from the centre, becomes (-100, -50), which gives
        // (900, 1950). The order of the corners stays that of the box, so corner 0 need not have
        // the lowest x.
        tolvviewGetTankCollisionBounds(&out, &pos, c.heading);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(out.corner[i].x, c.corners[i][0], 1e-3f) << c.heading << " corner " << i;
            // The footprint is flat: a corner's y holds the world's z.
            EXPECT_NEAR(out.corner[i].y, c.corners[i][1], 1e-3f) << c.heading << " corner " << i;
        }
    }
    // The model's root offset shifts the box before the scale.
    g_TankModelPositionOffset = {{20, 0, 0}};
    coord3d pos = {{0, 0, 0}};
    rect4f out{};
    tolvviewGetTankCollisionBounds(&out, &pos, 0.0f);
    EXPECT_NEAR(out.corner[0].x, -40.0f, 1e-3f);
    EXPECT_NEAR(out.corner[1].x, 60.0f, 1e-3f);
}

TEST_F(TankGeometryTest, TheTankFitsInsideTheFloorAndReportsTheFirstBlockedEdge) {
    coord3d inside = {{0, 0, 0}};
    EXPECT_EQ(tolvviewCallTankCollisionStatus(&inside, stan_->tile(0), 0.0f), 1);
    // From (260, 0) the way to corner 1 (210, 100) is clear, its edge to corner 2 (310, 100) is not.
    coord3d near = {{260, 0, 0}};
    coord3d a{}, b{};
    EXPECT_EQ(tolvviewTankCollisionStatus(&near, stan_->tile(0), 0.0f, &a, &b), 0);
    expectNear(a, 210, 0, 100);
    expectNear(b, 310, 0, 100);
    // Turned a quarter, the long side runs along x and the tank no longer fits there.
    coord3d side = {{230, 0, 0}};
    EXPECT_EQ(tolvviewCallTankCollisionStatus(&side, stan_->tile(0), 1.5707964f), 0);
    EXPECT_EQ(tolvviewCallTankCollisionStatus(&side, stan_->tile(0), 0.0f), 1);
}

TEST_F(TankGeometryTest, TheLineTestGivesTheSegmentsEndsOnlyWhenBlocked) {
    StandTile* t = stan_->tile(0);
    // Marker values, so that a clear line can be seen to leave both outputs alone.
    coord3d a = {{1, 1, 1}}, b = {{2, 2, 2}};
    EXPECT_EQ(tolvviewTestLineUnobstructed(&t, 0, 0, 100, 50, 0, &a, &b), 1);
    expectNear(a, 1, 1, 1);
    // The tile is passed by address and the test may move it along the line, so each check starts
    // again from the tile under the origin.
    t = stan_->tile(0);
    EXPECT_EQ(tolvviewTestLineUnobstructed(&t, 0, 0, 400, 50, 0, &a, &b), 0);
    expectNear(a, 0, 0, 0);
    expectNear(b, 400, 0, 50);
    t = stan_->tile(0);
    // The outputs are optional: a caller that only wants the answer passes null for both, even
    // when the line is blocked.
    EXPECT_EQ(tolvviewTestLineUnobstructed(&t, 0, 0, 400, 50, 0, nullptr, nullptr), 0);
}

} // namespace
