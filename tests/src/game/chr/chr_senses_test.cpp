// Senses: hearing the player's noise within noise x 100 x the hearing scale, the target memory
// it and sight leave, the directions across the player and across the facing, the x/z line
// intersection; noticing (memory, range, cone, fog, chance), the vision cone, the player-to-
// guard line, the kinds each line test stops at, corridors and free distance on stand tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/random.h"
#include "fixtures.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/tolvview.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/fog.h"
#include "game/stage/stanwalk.h"
#include "facing_model.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"

namespace {

// Fixture of three characters that share one model and the player's prop as their target. SetUp
// points the global slot table at the fixture's own arrays, and a test then moves props_,
// playerProp_ or the timer and reads back the flags and stamps in slots_.
class Senses : public testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        // usePlayers must come first, as g_CurrentPlayer is dereferenced here. The values go into
        // saved_ in the order its fields are declared.
        saved_ = {g_ChrSlots, g_NumChrSlots, g_GlobalTimer, g_CurrentPlayer->prop};
        playerProp_.type = PROP_TYPE_VIEWER;
        playerProp_.pos = {{0.0f, 0.0f, 0.0f}};
        // No tile data lies behind this pointer, just an int. It serves for comparing identity
        // with targetTile, so a test on this fixture must not lead into code that reads the tile.
        playerProp_.stan = reinterpret_cast<StandTile*>(&tileMark_);
        g_CurrentPlayer->prop = &playerProp_;
        for (s32 i = 0; i < 3; i++) {
            slots_[i] = ChrRecord{};
            props_[i] = PropRecord{};
            slots_[i].prop = &props_[i];
            slots_[i].model = &model_;
            slots_[i].hearingscale = 1.0f;
        }
        g_ChrSlots = slots_;
        g_NumChrSlots = 3;
        // Any stamp taken from this clock reads 4321, which cannot be confused with the 0 of a
        // field that was never written.
        g_GlobalTimer = 4321;
    }
    void TearDown() override {
        // slots_ is a member and goes away with the fixture, so the global table must be given
        // back or it would dangle into the next test.
        g_ChrSlots = saved_.slots;
        g_NumChrSlots = saved_.count;
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
    }

    struct {
        ChrRecord* slots;
        s32 count;
        s32 timer;
        PropRecord* prop;
    } saved_{};
    ChrRecord slots_[3];
    PropRecord props_[3];
    PropRecord playerProp_{};
    Model model_{};
    int tileMark_ = 0;
};

// The reach is noise x hearing scale x 100 and the distance must be strictly below it: 2.0 x 0.5 x
// 100 = 100 hears at 99, while 1.0 x 1.0 x 100 does not at 100. The last case is about 291.5 away
// against a reach of 300.
TEST_F(Senses, ANoiseIsHeardWithinNoiseTimesAHundredTimesTheHearingScale) {
    struct Case {
        f32 noise, hearing;
        coord3d at;
        bool heard;
    };
    const Case cases[] = {
        {1.0f, 1.0f, {{0, 0, 99}}, true},      {1.0f, 1.0f, {{0, 0, 100}}, false}, // "below" the reach
        {1.0f, 1.0f, {{60, 0, 79}}, true},                                         // 99.2 away in x/z
        {1.0f, 1.0f, {{60, 40, 79}}, false}, // 106.9 away in three dimensions
        {2.0f, 0.5f, {{0, 0, 99}}, true},      {1.0f, 0.0f, {{0, 0, 1}}, false}, // deaf
        {0.0f, 1.0f, {{0, 0, 1}}, false},                                        // no noise
        {3.0f, 1.0f, {{-250, 0, -150}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.noise << " x " << c.hearing << " at " << c.at.x << "," << c.at.y << "," << c.at.z);
        ChrRecord& chr = slots_[1];
        // The cases reuse slot 1, so a flag or stamp from a case that was heard has to be cleared
        // before the next.
        chr.hidden = 0;
        chr.lastheartarget60 = 0;
        chr.hearingscale = c.hearing;
        props_[1].pos = c.at;
        // The neighbours sit at the player's own position, at distance 0. With a hearing scale of
        // 0 their reach is 0 too, and 0 is not below 0.
        slots_[0].hearingscale = slots_[2].hearingscale = 0.0f;
        playerProp_.pos = {{0.0f, 0.0f, 0.0f}};
        chrCheckGuardsHeardSound(c.noise);
        EXPECT_EQ((chr.hidden & CHRHIDDEN_ALERT_GUARD_RELATED) != 0, c.heard);
        EXPECT_EQ(chr.lastheartarget60, c.heard ? 4321 : 0);
        EXPECT_EQ(slots_[0].hidden, 0) << "a deaf neighbour hears nothing";
    }
}

TEST_F(Senses, OnlyLiveCharactersHear) {
    // A slot without a model counts as free. It is as near as the other two, well inside the reach
    // of 500, so the missing model alone keeps it from hearing.
    slots_[0].model = nullptr;
    chrCheckGuardsHeardSound(5.0f);
    EXPECT_EQ(slots_[0].hidden, 0);
    EXPECT_NE(slots_[1].hidden & CHRHIDDEN_ALERT_GUARD_RELATED, 0);
    EXPECT_NE(slots_[2].hidden & CHRHIDDEN_ALERT_GUARD_RELATED, 0);
}

TEST_F(Senses, SeeingAndHearingRememberWhereThePlayerWas) {
    playerProp_.pos = {{12.0f, 3.0f, -40.0f}};
    ChrRecord& chr = slots_[0];
    // Sight and hearing store the same position and tile but stamp different fields. Sight leaves
    // the hearing stamp and the alert flag untouched.
    chrlvSetTargetToPlayer(&chr);
    EXPECT_EQ(chr.lastseetarget60, 4321);
    EXPECT_EQ(chr.lastheartarget60, 0);
    EXPECT_EQ(chr.hidden & CHRHIDDEN_ALERT_GUARD_RELATED, 0);
    EXPECT_FLOAT_EQ(chr.lastknowntargetpos.x, 12.0f);
    EXPECT_FLOAT_EQ(chr.lastknowntargetpos.y, 3.0f);
    EXPECT_FLOAT_EQ(chr.lastknowntargetpos.z, -40.0f);
    EXPECT_EQ(chr.targetTile, playerProp_.stan);
    ChrRecord& other = slots_[1];
    // Moving the clock on makes the second character's stamp 5000, so it cannot be mistaken for
    // one left by the first call.
    g_GlobalTimer = 5000;
    chrlvAlertGuardToPlayerPosition(&other);
    EXPECT_EQ(other.lastheartarget60, 5000);
    EXPECT_EQ(other.lastseetarget60, 0);
    EXPECT_NE(other.hidden & CHRHIDDEN_ALERT_GUARD_RELATED, 0);
    EXPECT_FLOAT_EQ(other.lastknowntargetpos.z, -40.0f);
}

// With (dx, dz) the unit direction to the player, side 0 is (-dz, dx) and side 1 its negative. In
// the third case the direction is (0, 1), which gives (-1, 0). Coinciding positions must yield
// zeros instead of a division by zero.
TEST_F(Senses, TheDirectionAcrossThePlayerIsAUnitVectorOnEitherSide) {
    struct Case {
        coord3d chr, player;
        s32 side;
        f32 x, z;
    };
    // From (0, 0) to (30, 40): (dx, dz) = (0.6, 0.8).
    const Case cases[] = {
        {{{0, 0, 0}}, {{30, 0, 40}}, 0, -0.8f, 0.6f},
        {{{0, 0, 0}}, {{30, 0, 40}}, 1, 0.8f, -0.6f},
        {{{10, 5, 10}}, {{10, 90, 60}}, 0, -1.0f, 0.0f}, // height does not count
        {{{7, 0, 7}}, {{7, 0, 7}}, 0, 0.0f, 0.0f},       // on the character: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player.x << "," << c.player.z << " side " << c.side);
        props_[0].pos = c.chr;
        playerProp_.pos = c.player;
        coord3d out{};
        chrlvNormDistanceToPlayer(&slots_[0], c.side, &out);
        // A fixed tolerance, because some expected components are 0, where a comparison in units
        // of the last place allows almost nothing.
        EXPECT_NEAR(out.x, c.x, 1e-6f);
        EXPECT_FLOAT_EQ(out.y, 0.0f);
        EXPECT_NEAR(out.z, c.z, 1e-6f);
    }
}

TEST(SensesGeometry, TheLineMeetsTheRayInXAndZWithYAlongTheRay) {
    struct Case {
        coord3d p1, p2, p3, dir;
        coord3d want;
    };
    const Case cases[] = {
        // The line z = 10 and a ray up z from (2, 3, 0) rising 0.5 a unit: meets at t = 10.
        {{{0, 0, 10}}, {{10, 0, 10}}, {{2, 3, 0}}, {{0, 0.5f, 1}}, {{2, 8, 10}}},
        // The line z = x and a ray down x from (10, 0, 0).
        {{{0, 0, 0}}, {{10, 0, 10}}, {{10, 0, 0}}, {{-1, 0, 0}}, {{0, 0, 0}}},
        // Parallel: the line's first point.
        {{{0, 1, 5}}, {{10, 1, 5}}, {{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 5}}},
        // No direction in x/z: the ray's start.
        {{{0, 0, 5}}, {{10, 0, 5}}, {{4, 2, 1}}, {{0, 1, 0}}, {{4, 2, 1}}},
    };
    for (const Case& c : cases) {
        coord3d p1 = c.p1, p2 = c.p2, p3 = c.p3, dir = c.dir, out{};
        chrlvLineLineIntersection(&p1, &p2, &p3, &dir, &out);
        EXPECT_FLOAT_EQ(out.x, c.want.x);
        EXPECT_FLOAT_EQ(out.y, c.want.y);
        EXPECT_FLOAT_EQ(out.z, c.want.z);
    }
}

} // namespace

// ---- sight, the vision cone, the player-to-guard line and the clearance tests ----

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr f32 kDegree = kPi / 180.0f;
// The region's memory of a target once seen.
const s32 kMemoryTicks = g_region.pal ? 500 : 600;

using tst::FacingModel;

// Props for the line tests: each of its own collision kind, a square outline, any height.
struct KindProps {
    // props[i], kinds[i] and outlines[i] describe the same prop. The fixed arrays hold four, so no
    // more than four may be added before outlines is cleared.
    PropRecord props[4] = {};
    u32 kinds[4] = {};
    // Its size is the number of props present; there is no separate count.
    std::vector<std::vector<coord2d>> outlines;
    // Indices ended by -1. The initialiser sets just the first element to -1, which is enough for
    // an empty list.
    s16 list[8] = {-1};
};
// The callbacks below capture nothing, so they reach the current test's props through this
// pointer. It owns nothing and is valid only between Sight's SetUp and TearDown.
KindProps* s_kinds = nullptr;

// The prop source handed to the stand-tile code, in the order of its callbacks: gather the list,
// return it, turn an index into a prop, match a prop against a kind mask, and give its outline and
// height.
const StanPropSource kKindSource = {
    [](const s16*) {
        // The argument is ignored: every prop present is listed, so where a prop lies never keeps
        // it out of a line test.
        s16 n = 0;
        for (; n < static_cast<s16>(s_kinds->outlines.size()); n++) {
            s_kinds->list[n] = n;
        }
        s_kinds->list[n] = -1;
    },
    []() { return s_kinds->list; },
    [](s16 i) { return &s_kinds->props[i]; },
    [](PropRecord* p, u32 kinds) -> s32 { return (s_kinds->kinds[p - s_kinds->props] & kinds) != 0; },
    [](PropRecord* p, coord2d** outline, s32* count, f32* top, f32* bottom) {
        // The index comes from pointer subtraction, so p must point into s_kinds->props. The
        // outline handed out belongs to the vector and is good until outlines changes.
        auto& o = s_kinds->outlines[static_cast<size_t>(p - s_kinds->props)];
        *outline = o.data();
        *count = static_cast<s32>(o.size());
        *top = 1000.0f;
        *bottom = -1000.0f;
    },
};

// Floor: A (x 0..400, z 0..400) open to B (x 400..800) on its east side; C (z 400..800 north
// of A) is not linked, so z = 400 is a wall along A. D (x and z 1000..3000) stands apart, a
// wide floor for far targets.
tst::StanFileBuilder floorPlan() {
    // Tiles are numbered in the order they are added: A is 0, B 1, C 2 and D 3. tileAt() and the
    // tests' file_->tile(n) depend on that order, and the single link joins 0 and 1.
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 400, 400);
    b.rect("p2a", 1, 400, 0, 800, 400);
    b.rect("p3a", 2, 0, 400, 400, 800);
    b.rect("p4a", 3, 1000, 1000, 3000, 3000);
    b.link(0, 2, 1, 0);
    return b;
}

// Fixture for the line and vision tests: one guard and one player on the floor plan, with test
// props as obstacles. guardAt(), playerAt() and block() arrange a scene, and the code under test
// then reads it through the globals and the records' links.
class Sight : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        // Set before the source is installed, since the callbacks dereference it.
        s_kinds = &kinds_;
        stanSetPropSourceForTest(&kKindSource);
        saved_ = {g_GlobalTimer, g_CurrentPlayer->prop, g_ScaledFarFogIntensity,
                  tolvviewGetVisibleToGuardsFlag()};
        // Must exist before guardAt() and playerAt() below, which look up their tiles in it.
        file_ = std::make_unique<tst::StanFile>(floorPlan());
        player_.type = PROP_TYPE_VIEWER;
        g_CurrentPlayer->prop = &player_;
        chr_.prop = &prop_;
        // The guard uses FacingModel's model, so turning facing_ turns the guard.
        chr_.model = &facing_.model;
        chr_.chrwidth = 20.0f;
        chr_.chrheight = 100.0f;
        chr_.visionrange = 1.0f;
        // A rating of 100 makes the chance term zero, so noticing is certain once the other
        // conditions hold. The test of the draws lowers it.
        chr_.speedrating = 100;
        chr_.actiontype = ACT_STAND;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        facing_.model.chr = &chr_;
        // Late enough that a stamp of 0 means never seen: its age of 10000 is far beyond the
        // memory of 500 or 600 ticks.
        g_GlobalTimer = 10000;
        guardAt(200, 200, 0.0f);
        playerAt(200, 300);
    }
    void TearDown() override {
        stanSetPropSourceForTest(nullptr);
        s_kinds = nullptr;
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
        g_ScaledFarFogIntensity = saved_.fog;
        tolvviewSetVisibleToGuardsFlag(saved_.visible);
    }
    // The tile of A, B, C or D under (x, z).
    StandTile* tileAt(f32 x, f32 z) const {
        // The choice is by thresholds, x of 1000 first, then z, then x of 400: (700, 200) gives B.
        // A point outside the plan still gets a tile, so tests must pass points that lie on one.
        return file_->tile(x >= 1000 ? 3 : z >= 400 ? 2 : x >= 400 ? 1 : 0);
    }
    // Position, tile and facing are set together because the line tests start from the recorded
    // tile. Moving the position alone would leave the guard recorded on its old tile.
    void guardAt(f32 x, f32 z, f32 yaw) {
        prop_.pos = {{x, 0.0f, z}};
        prop_.stan = tileAt(x, z);
        facing_.face(yaw);
    }
    void playerAt(f32 x, f32 z) {
        player_.pos = {{x, 0.0f, z}};
        player_.stan = tileAt(x, z);
    }
    // A point `dist` away from the guard at `deg` degrees from its facing.
    coord3d around(f32 deg, f32 dist, f32 yaw = 0.0f) const {
        // Yaw 0 looks along +z and grows towards +x, so 90 degrees from yaw 0 is due east. The
        // degrees are added to a yaw in radians.
        const f32 a = yaw + deg * kDegree;
        return {{prop_.pos.x + dist * std::sin(a), 0.0f, prop_.pos.z + dist * std::cos(a)}};
    }
    // Adds a rectangular prop of the given kind. The kind is written before the push, while
    // outlines.size() is still the new prop's index.
    void block(u32 kind, f32 x0, f32 z0, f32 x1, f32 z1) {
        kinds_.kinds[kinds_.outlines.size()] = kind;
        kinds_.outlines.push_back({{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}});
    }

    struct {
        s32 timer;
        PropRecord* prop;
        f32 fog;
        s32 visible;
    } saved_{};
    KindProps kinds_;
    std::unique_ptr<tst::StanFile> file_;
    FacingModel facing_;
    ChrRecord chr_{};
    PropRecord prop_{};
    PropRecord player_{};
};

TEST_F(Sight, NoticingTakesRangeConeFogAndTheLineUnlessTheTargetWasSeenLately) {
    struct Case {
        const char* what;
        coord3d guard;
        f32 yaw;
        coord3d player;
        // Memory is strict: kMemoryTicks - 1 ago still counts, kMemoryTicks ago does not. It
        // waives the cone and the fog, but not the need for a clear line, as the two wall cases
        // show.
        s32 seenAgo; // -1: never
        // In hundreds of units: a target 650 away needs 7, as 6 reaches just 600. The case at 199
        // passes with a range of 1 while 250 fails, so a near target is noticed whatever the
        // range.
        f32 visionrange;
        f32 fogFar; // 0: no fog
        bool noticed;
    };
    const f32 east = kPi / 2;
    const Case cases[] = {
        {"100 straight ahead", {{200, 0, 200}}, 0, {{200, 0, 300}}, -1, 1, 0, true},
        {"150 behind", {{200, 0, 200}}, 0, {{200, 0, 50}}, -1, 1, 0, false},
        {"150 behind, seen just within memory",
         {{200, 0, 200}},
         0,
         {{200, 0, 50}},
         kMemoryTicks - 1,
         1,
         0,
         true},
        {"150 behind, memory run out", {{200, 0, 200}}, 0, {{200, 0, 50}}, kMemoryTicks, 1, 0, false},
        {"behind a wall", {{200, 0, 200}}, 0, {{200, 0, 500}}, -1, 1, 0, false},
        {"behind a wall, seen lately", {{200, 0, 200}}, 0, {{200, 0, 500}}, 10, 1, 0, false},
        {"199 ahead, beyond the vision range", {{50, 0, 200}}, east, {{249, 0, 200}}, -1, 1, 0, true},
        {"250 ahead, beyond the vision range", {{50, 0, 200}}, east, {{300, 0, 200}}, -1, 1, 0, false},
        {"250 ahead, within range 3", {{50, 0, 200}}, east, {{300, 0, 200}}, -1, 3, 0, true},
        {"650 ahead in the next tile, range 7", {{50, 0, 200}}, east, {{700, 0, 200}}, -1, 7, 0, true},
        {"650 ahead, range 6", {{50, 0, 200}}, east, {{700, 0, 200}}, -1, 6, 0, false},
        {"250 ahead, fog at 240", {{50, 0, 200}}, east, {{300, 0, 200}}, -1, 10, 240, false},
        {"250 ahead, fog at 260", {{50, 0, 200}}, east, {{300, 0, 200}}, -1, 10, 260, true},
        {"fog does not matter once seen", {{50, 0, 200}}, east, {{300, 0, 200}}, 1, 10, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guardAt(c.guard.x, c.guard.z, c.yaw);
        playerAt(c.player.x, c.player.z);
        chr_.visionrange = c.visionrange;
        chr_.lastseetarget60 = c.seenAgo < 0 ? 0 : g_GlobalTimer - c.seenAgo;
        // Cleared so that the stamp checked below can come from this case alone.
        chr_.seen_tolv_time = 0;
        // No fog is written as the largest float, which no distance here exceeds.
        g_ScaledFarFogIntensity = c.fogFar > 0 ? c.fogFar : 3.4028235e38f;
        // A failed check must leave the old stamp as it was; otherwise looking in vain would renew
        // the memory.
        const s32 before = chr_.lastseetarget60;
        EXPECT_EQ(chrCheckTargetInSight(&chr_), c.noticed);
        EXPECT_EQ(chr_.lastseetarget60, c.noticed ? g_GlobalTimer : before);
        if (c.noticed) {
            EXPECT_EQ(chr_.seen_tolv_time, g_GlobalTimer);
            EXPECT_FLOAT_EQ(chr_.lastknowntargetpos.x, c.player.x);
            EXPECT_FLOAT_EQ(chr_.lastknowntargetpos.z, c.player.z);
            EXPECT_EQ(chr_.targetTile, player_.stan);
        }
    }
}

// Angles past 180 fall on the other side: 245 is 115 degrees off and unseen, 255 is 105 off and
// seen. This field is wider than the 100 degrees a side of the vision cone tested further down.
TEST_F(Sight, TheFieldOfViewIsOpenTo110DegreesEitherSideOfAhead) {
    // 150 away so the guard notices whatever the chance (rating 100).
    const std::pair<f32, bool> cases[] = {{0, true},    {105, true}, {115, false}, {180, false},
                                          {245, false}, {255, true}, {359, true},  {-30, true}};
    for (auto [deg, noticed] : cases) {
        SCOPED_TRACE(deg);
        const coord3d at = around(deg, 150.0f);
        playerAt(at.x, at.z);
        // Without this, a notice in one case would be remembered in the next and let a target
        // outside the field pass.
        chr_.lastseetarget60 = 0;
        EXPECT_EQ(chrCheckTargetInSight(&chr_), noticed);
    }
}

TEST_F(Sight, FarAndSidewaysTargetsAreNoticedOnTheDrawsThatTheRatingAllows) {
    // 650 away from a guard facing east: f = int(650 x 30 / 16000) = 1. Straight ahead the
    // factor is 1; at 80 degrees 1 x (int(35 / 360 x 24) + 1) = 3. N = (100 - rating) x factor
    // / 100, noticed when the draw mod (N + 1) is 0.
    struct Case {
        f32 deg;
        s8 rating;
        u32 n;
    };
    // N is cut to a whole number: rating 67 at 80 degrees gives 33 x 3 / 100 = 0.99, so 0 and
    // certain notice, while rating 50 gives 1.5, so 1 and a notice on every even draw.
    const Case cases[] = {{0, 0, 1}, {0, 50, 0}, {80, 0, 3}, {80, 50, 1}, {80, 67, 0}, {-80, 0, 3}};
    const f32 east = kPi / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deg << " degrees, rating " << int{c.rating});
        guardAt(2000, 2000, east);
        const coord3d at = around(c.deg, 650.0f, east);
        playerAt(at.x, at.z);
        // Covers 1000 units, so at 650 the range does not interfere and the draw decides.
        chr_.visionrange = 10.0f;
        chr_.speedrating = c.rating;
        s32 noticed = 0;
        for (s32 i = 0; i < 64; i++) {
            chr_.lastseetarget60 = 0;
            // The draw is predicted on a copy of the seed. The real check must then leave the
            // global seed equal to the copy, which shows it drew exactly once, even where N is 0
            // and the result is certain.
            u64 next = g_randomSeed;
            const bool want = randomGetNextFrom(&next) % (c.n + 1) == 0;
            ASSERT_EQ(chrCheckTargetInSight(&chr_), want) << i;
            EXPECT_EQ(g_randomSeed, next) << "one draw a check";
            noticed += want ? 1 : 0;
        }
        if (c.n == 0) {
            EXPECT_EQ(noticed, 64);
        } else {
            // Both outcomes must occur in the 64 tries, or a check with a constant answer could
            // agree with the predictions.
            EXPECT_LT(noticed, 64);
            EXPECT_GT(noticed, 0);
        }
    }
}

TEST_F(Sight, NothingIsSeenWhileGuardsMayNotSeeThePlayer) {
    tolvviewSetVisibleToGuardsFlag(0);
    EXPECT_FALSE(chrCanSeeTolv(&chr_));
    // Seen one tick ago, which would otherwise satisfy the memory; the flag still wins.
    chr_.lastseetarget60 = g_GlobalTimer - 1;
    EXPECT_FALSE(chrCheckTargetInSight(&chr_));
    // Nothing but the flag changes between the two calls, so the earlier failure cannot be due to
    // a wall or the facing.
    tolvviewSetVisibleToGuardsFlag(1);
    EXPECT_TRUE(chrCanSeeTolv(&chr_));
    EXPECT_EQ(chr_.seen_tolv_time, g_GlobalTimer);
    EXPECT_EQ(chr_.hidden & CHRHIDDEN_MOVING, 0) << "the moving mark is cleared again";
}

// Again 259 means 101 degrees to the other side and 261 means 99. The second yaw, 2 radians, shows
// that the angle is taken from the guard's facing and not from the world's axes.
TEST_F(Sight, TheVisionConeIs200DegreesInFrontAndTheLineMustEndOnTheTile) {
    const std::pair<f32, bool> cases[] = {{0, true},    {99, true},  {101, false}, {180, false},
                                          {259, false}, {261, true}, {-99, true}};
    for (f32 yaw : {0.0f, 2.0f}) {
        guardAt(200, 200, yaw);
        for (auto [deg, inCone] : cases) {
            SCOPED_TRACE(testing::Message() << deg << " degrees, facing " << yaw);
            coord3d at = around(deg, 100.0f, yaw);
            EXPECT_EQ(chrlvMaybeSameRoom(&chr_, &at, tileAt(at.x, at.z)), inCone);
            EXPECT_FALSE(chrlvMaybeSameRoom(&chr_, &at, file_->tile(1))) << "another tile";
        }
    }
    // The tile passed is the right one for the point, so it is the wall that fails the test. The
    // point in B succeeds although its tile differs from the guard's, because the line can cross
    // the open side.
    guardAt(200, 200, 0);
    coord3d pastWall = {{200, 0, 500}};
    EXPECT_FALSE(check_if_position_in_same_room(&chr_, &pastWall, file_->tile(2)));
    coord3d nextTile = {{600, 0, 200}};
    EXPECT_TRUE(check_if_position_in_same_room(&chr_, &nextTile, file_->tile(1)));
}

TEST_F(Sight, ThePlayerToGuardLineEndsOnTheGuardsTile) {
    EXPECT_TRUE(chrlvCurrentPlayerCall7F0B0E24(&chr_));
    playerAt(600, 100);
    EXPECT_TRUE(chrlvCurrentPlayerCall7F0B0E24(&chr_));
    playerAt(200, 500);
    EXPECT_FALSE(chrlvCurrentPlayerCall7F0B0E24(&chr_)) << "through the wall";
    playerAt(200, 300);
    // The guard has not moved; just its recorded tile is wrong. The line still reaches the
    // position but ends on A, so the recorded tile matters as much as the position.
    prop_.stan = file_->tile(1);
    EXPECT_FALSE(chrlvCurrentPlayerCall7F0B0E24(&chr_)) << "a guard recorded on another tile";
}

TEST_F(Sight, EachTestIsBlockedOnlyByItsKindsOfProps) {
    struct Case {
        u32 kind;
        // True means the line stays clear. The corridor is stopped by players and characters but
        // not by the AI-opaque kind, while sight is stopped by characters and the opaque kind but
        // not by players.
        bool sight, sameRoom, playerToGuard, corridor;
    };
    const Case cases[] = {
        {0x1, false, false, false, false},  // objects
        {0x2, false, false, false, false},  // doors
        {0x4, true, true, true, false},     // players
        {0x8, false, true, true, false},    // characters
        {0x10, false, false, false, false}, // path blockers
        {0x100, false, false, true, true},  // opaque to the AI only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind 0x" << std::hex << c.kind);
        // Leaves one prop per case and makes block() write its kind at index 0 again.
        kinds_.outlines.clear();
        block(c.kind, 150, 240, 250, 260); // across the way from the guard to the player
        coord3d at = player_.pos;
        EXPECT_EQ(chrCanSeeTolv(&chr_), c.sight);
        EXPECT_EQ(check_if_position_in_same_room(&chr_, &at, player_.stan), c.sameRoom);
        EXPECT_EQ(chrlvCurrentPlayerCall7F0B0E24(&chr_), c.playerToGuard);
        EXPECT_EQ(chrlvCall7F0B0E24Normalized(&prop_, &at), c.corridor);
    }
}

// With width 20 the lane extends 24 to either side and 24 past the target. The last case fails for
// that reason: 790 + 24 = 814 lies beyond the wall at x 800, though the target itself is on the
// tile.
TEST_F(Sight, TheCorridorIsALane2Point4WidthsWideReaching1Point2WidthsBeyondTheTarget) {
    struct Case {
        const char* what;
        coord3d from, to;
        f32 width;
        bool clear;
    };
    const Case cases[] = {
        {"along the wall, lane inside", {{100, 0, 370}}, {{300, 0, 370}}, 20, true},      // 370 + 24 < 400
        {"along the wall, lane over it", {{100, 0, 370}}, {{300, 0, 370}}, 30, false},    // 370 + 36
        {"towards the wall, short of it", {{200, 0, 100}}, {{200, 0, 370}}, 20, true},    // 370 + 24
        {"towards the wall, reaching past", {{200, 0, 100}}, {{200, 0, 380}}, 20, false}, // 380 + 24
        {"into the open tile", {{300, 0, 200}}, {{600, 0, 200}}, 20, true},
        {"to the far wall of the open tile", {{300, 0, 200}}, {{790, 0, 200}}, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guardAt(c.from.x, c.from.z, 0);
        chr_.chrwidth = c.width;
        coord3d to = c.to;
        EXPECT_EQ(chrlvCall7F0B0E24Normalized(&prop_, &to), c.clear);
        // The moving mark must be gone after a blocked lane as well as after a clear one.
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_MOVING, 0);
    }
}

// With no distance to cover there is no direction for a lane, so the answer is true before the
// tile is needed. The second call shows that the missing tile fails an ordinary test.
TEST_F(Sight, TheCorridorToTheCharactersOwnPositionIsClearWithoutATest) {
    coord3d self = prop_.pos;
    prop_.stan = nullptr; // a test would fail without a tile
    EXPECT_TRUE(chrlvCall7F0B0E24Normalized(&prop_, &self));
    coord3d ahead = {{200, 0, 300}};
    EXPECT_FALSE(chrlvCall7F0B0E24Normalized(&prop_, &ahead));
}

TEST_F(Sight, SidewaysLanesAcrossThePlayerAndAcrossTheFacing) {
    guardAt(60, 200, 0); // 60 east of the west wall, facing north
    playerAt(60, 100);   // south of it
    // Across the direction to the player (0, -1): side 0 is (1, 0), side 1 (-1, 0).
    EXPECT_TRUE(sub_GAME_7F02A0EC(&chr_, 0, 100.0f));
    // 100 to the west of x 60 ends at -40, past the wall at x 0. The 20 tried next ends at 40, and
    // its lane reaches down to 16.
    EXPECT_FALSE(sub_GAME_7F02A0EC(&chr_, 1, 100.0f));
    EXPECT_TRUE(sub_GAME_7F02A0EC(&chr_, 1, 20.0f)) << "40 + 24 stays inside";
    // Across the facing north (yaw 0): side 0 is (-1, 0), side 1 (1, 0).
    EXPECT_FALSE(sub_GAME_7F02A1E8(&chr_, 0, 100.0f));
    EXPECT_TRUE(sub_GAME_7F02A1E8(&chr_, 1, 100.0f));
    // Turning round swaps the two sides, since this function measures from the facing and not from
    // the player.
    facing_.face(kPi);
    EXPECT_TRUE(sub_GAME_7F02A1E8(&chr_, 0, 100.0f));
    EXPECT_FALSE(sub_GAME_7F02A1E8(&chr_, 1, 100.0f));
}

// The result is the distance asked for when nothing is in the way, otherwise the distance to the
// first blocking edge. The eastward line crosses from A into B and is stopped by B's far side, 700
// away.
TEST_F(Sight, TheFreeDistanceEndsWhereTheLineMeetsTheBlockingEdge) {
    struct Case {
        f32 deg, distance, want;
    };
    guardAt(100, 100, 0);
    const Case cases[] = {
        {0, 500, 300},          // north to the wall at z 400
        {0, 200, 200},          // short of it
        {90, 1000, 700},        // east through the open side to x 800
        {180, 500, 100},        // south to z 0
        {30, 1000, 346.41016f}, // 30 degrees east of north: z 400 after 300 / cos 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deg << " degrees, " << c.distance);
        EXPECT_NEAR(chrlvPathingCollisionRelated7F0264B0(&prop_, c.deg * kDegree, c.distance), c.want, 0.01f);
    }
    // An AI-opaque prop stops a sight-kind line but not a character's movement.
    block(0x100, 50, 250, 150, 260);
    // The prop's near edge at z 250 is 150 away. The first function passes it and runs on to the
    // wall at 300; the second, given 0x100 as the kinds to stop at, ends at the prop.
    EXPECT_NEAR(chrlvPathingCollisionRelated7F0264B0(&prop_, 0.0f, 500.0f), 300.0f, 0.01f);
    EXPECT_NEAR(chrlvPathingCollisionRelated(&prop_, 0.0f, 500.0f, 0x100, 80.0f, 80.0f), 150.0f, 0.01f);
}

TEST_F(Sight, TheStandTileIntersectionsUseTheEdgeOfTheLastBlockedLine) {
    // The line north from (100, 100) stops at the wall z = 400 (from x 400 to x 0).
    EXPECT_LT(chrlvPathingCollisionRelated7F0264B0(&prop_, 0.0f, 500.0f), 500.0f);
    // The direction need not have unit length; x, y and z all advance by the same t, here 375,
    // which gives (325, 380, 400).
    coord3d from = {{100, 5, 100}}, dir = {{0.6f, 1.0f, 0.8f}}, out{};
    chrlvStanLineDirIntersection(&from, &dir, &out);
    EXPECT_NEAR(out.x, 100 + 0.6f * 375, 1e-3f); // t = 300 / 0.8
    EXPECT_NEAR(out.y, 5 + 375, 1e-3f);
    EXPECT_NEAR(out.z, 400, 1e-3f);
    // Used as a direction, not a second point: t = 300 / 2 = 150 gives x = 100 - 150. The result
    // lies outside the edge's span of x 0 to 400, so the edge is treated as an endless line.
    coord3d b = {{-1, 0, 2}};
    chrlvStanPointPointIntersection(&from, &b, &out);
    EXPECT_NEAR(out.x, -50, 1e-3f); // from (100, 100) by (-1, 2) meets z 400 at x -50
    EXPECT_NEAR(out.z, 400, 1e-3f);
    // A line parallel to the edge has no meeting point. What is required is a finite result, free
    // of a division by zero.
    coord3d along = {{1, 0, 0}};
    chrlvStanPointPointIntersection(&from, &along, &out);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.z)) << "parallel to the edge";
    chrlvStanLineDirIntersection(&from, &along, &out);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.z));
}

// A call starts at the stored index, counts live characters in range until it has four or the
// slots end, and marks those that can see the guard. The index it stores lets the next call go on
// from there, spreading the work over several calls.
TEST_F(Sight, AHitOrDyingGuardTellsFourCharactersInRangeACallAndResumesWhereItStopped) {
    // Slot 0 is the dying guard itself; 2 is free; 3 faces away; 4 is beyond 2000 units.
    struct Slot {
        bool live;
        f32 x, z, yaw;
    };
    const Slot layout[8] = {
        {true, 200, 200, 0},          {true, 200, 300, kPi}, {false, 0, 0, 0},
        {true, 200, 100, kPi},        {true, 2500, 2500, 0}, {true, 300, 200, 1.5f * kPi},
        {true, 100, 200, 0.5f * kPi}, {true, 150, 350, kPi},
    };
    // A deque keeps its elements in place as it grows, so the model pointers stored in the slots
    // stay valid. A vector could move them.
    std::deque<FacingModel> models;
    ChrRecord slots[8];
    PropRecord props[8];
    for (s32 i = 0; i < 8; i++) {
        models.emplace_back();
        slots[i] = ChrRecord{};
        props[i] = PropRecord{};
        slots[i].chrnum = static_cast<s16>(i);
        slots[i].chrheight = 100.0f;
        slots[i].prop = &props[i];
        // -1 means nobody seen; any other value is the chrnum of the character seen shot or dying.
        slots[i].chrseedie = slots[i].chrseeshot = -1;
        props[i].type = PROP_TYPE_CHR;
        props[i].chr = &slots[i];
        props[i].pos = {{layout[i].x, 0.0f, layout[i].z}};
        props[i].stan = tileAt(layout[i].x, layout[i].z);
        models.back().face(layout[i].yaw);
        // The free slot still has a prop and a position, so the missing model is what marks it as
        // free.
        if (layout[i].live) {
            slots[i].model = &models.back().model;
        }
    }
    // Sight's TearDown does not restore the slot table, so the test saves it here and puts it back
    // at its end.
    ChrRecord* savedSlots = g_ChrSlots;
    const s32 savedCount = g_NumChrSlots;
    g_ChrSlots = slots;
    g_NumChrSlots = 8;
    ChrRecord& dying = slots[0];
    // Differs from its slot index of 0, so the expected marks show that the number is stored and
    // not the index.
    dying.chrnum = 100;
    dying.actiontype = ACT_DIE;
    dying.act_die.notifychrindex = 0;
    // Captures the slots by reference, so each call takes a fresh snapshot of the marks.
    auto seen = [&slots] {
        std::vector<s16> out;
        for (const ChrRecord& c : slots) {
            out.push_back(c.chrseedie);
        }
        return out;
    };
    // The second argument picks the field: 1 writes chrseedie, 0 writes chrseeshot. Slot 3 uses up
    // one of the four places although it faces away and gets no mark, and slot 0 marks itself.
    chrlvIterateGuardSeeShotDie(&dying, 1);
    // Counted: 0, 1, 3 and 5 (2 is free, 4 too far).
    EXPECT_EQ(seen(), (std::vector<s16>{100, 100, -1, -1, -1, 100, -1, -1}));
    EXPECT_EQ(dying.act_die.notifychrindex, 6);
    // Starts at slot 6, finds two more and stops at 8, the slot count, with fewer than four
    // counted.
    chrlvIterateGuardSeeShotDie(&dying, 1);
    EXPECT_EQ(seen(), (std::vector<s16>{100, 100, -1, -1, -1, 100, 100, 100}));
    EXPECT_EQ(dying.act_die.notifychrindex, 8);
    // Wiped so that a mark written by the third call would show.
    for (ChrRecord& c : slots) {
        c.chrseedie = -1;
    }
    chrlvIterateGuardSeeShotDie(&dying, 1);
    EXPECT_EQ(seen(), (std::vector<s16>(8, -1))) << "past the last slot: nothing more";

    // A hit guard tells of the shot; any other action walks from slot 0 and stores nothing.
    dying.actiontype = ACT_ARGH;
    // Each action keeps its own index. Starting at 5 reaches slots 5 to 7 and leaves slot 1
    // unmarked, which shows the walk does not go back to the beginning.
    dying.act_argh.notifychrindex = 5;
    chrlvIterateGuardSeeShotDie(&dying, 0);
    EXPECT_EQ(slots[5].chrseeshot, 100);
    EXPECT_EQ(slots[7].chrseeshot, 100);
    EXPECT_EQ(slots[1].chrseeshot, -1);
    EXPECT_EQ(dying.act_argh.notifychrindex, 8);
    dying.actiontype = ACT_STAND;
    // For another action these bytes hold that action's own state. The marker reveals whether the
    // walk writes an index over the first of them.
    dying.act_bytes[0] = 0x55;
    chrlvIterateGuardSeeShotDie(&dying, 0);
    // Slot 1 was passed over by the walk from 5, so its mark now proves that this one began at
    // slot 0.
    EXPECT_EQ(slots[1].chrseeshot, 100);
    EXPECT_EQ(dying.act_bytes[0], 0x55);
    // slots is a local array, so the globals must let go of it before the test returns.
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;
}

} // namespace
