// Courses on a small graph of two linked tiles: the waypoint a point resolves to (the last
// nearer neighbour, not the nearest), a route of one waypoint refused, patrol step sequences
// on open and circular paths, and paths that name nothing the tables hold.
#include "game/chr/chrlv_course.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chrslots.h"
#include "game/stage/lv.h"
#include "program_trace.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/stage/setup.h"
#include "region.h"
#include "stan_builder.h"

// Two units a tick at any animation speed 1: the countdown rows count on it.
f32 chrlvModelScaleAnimationRelated(ChrRecord* /*chr*/) {
    return 2.0f;
}

namespace {

// Tile 0 (x 0..400) and tile 1 (x 400..800), linked. Pads: 0 at (50 100) and 1 at (300 100)
// and 2 at (200 100) on tile 0; 3 at (600 100) on tile 1; 4 has no tile. Waypoint i stands on
// pad i; w0 lists its neighbours as w1, w2; w3 links to w1.
class Course : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = g_CurrentSetup;
        tst::StanFileBuilder b;
        b.rect("p1a", 1, 0, 0, 400, 400, 0);
        b.rect("p2a", 2, 400, 0, 800, 400, 0);
        b.link(0, 2, 1, 0);
        stan_ = std::make_unique<tst::StanFile>(b);
        const coord3d at[] = {
            {{50, 0, 100}}, {{300, 0, 100}}, {{200, 0, 100}}, {{600, 0, 100}}, {{100, 0, 300}}};
        for (s32 i = 0; i < 5; i++) {
            pads_[i] = {at[i], {{0, 1, 0}}, {{0, 0, 1}}, 0, name_, i == 3 ? stan_->tile(1) : stan_->tile(0)};
        }
        pads_[4].stan = nullptr;
        // Pad 5 on the wall x 400 of tile 0, facing back into the room.
        pads_[5] = {{{400, 0, 300}}, {{-1, 0, 0}}, {{0, 0, 1}}, 0, name_, stan_->tile(0)};
        pads_[6] = {};
        for (s32 i = 0; i < 5; i++) {
            wps_[i] = {i, 0, links_[i], 0, -1};
        }
        wps_[5] = {-1, 0, nullptr, 0, -1};
        g_CurrentSetup = {};
        g_CurrentSetup.pads = pads_;
        g_CurrentSetup.pathwaypoints = wps_;
        groups_[0] = {groupLinks_, members_, 0, 0};
        groups_[1] = {};
        g_CurrentSetup.waypointgroups = groups_;
        prop_.pos = {{100, 0, 100}};
        prop_.stan = stan_->tile(0);
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.chrwidth = 20.0f;
        chr_.actiontype = ACT_STAND;
        facing_.model.chr = &chr_;
        prop_.flags = PROPFLAG_ONSCREEN;
        savedClock_ = g_ClockTimer;
    }
    void TearDown() override {
        g_CurrentSetup = saved_;
        g_ClockTimer = savedClock_;
    }
    s32 index(waypoint* w) { return w == nullptr ? -1 : static_cast<s32>(w - wps_); }

    stagesetup saved_{};
    std::unique_ptr<tst::StanFile> stan_;
    char name_[8] = "CtestZ";
    PadRecord pads_[7]{};
    tst::FacingModel facing_;
    s32 savedClock_ = 0;
    s32 links_[5][4] = {{1, 2, -1}, {0, 3, -1}, {0, -1}, {1, -1}, {-1}};
    waypoint wps_[6]{};
    s32 groupLinks_[1] = {-1};
    s32 members_[6] = {0, 1, 2, 3, 4, -1};
    waygroup groups_[2]{};
    PropRecord prop_{};
    ChrRecord chr_{};
};

TEST_F(Course, APointTakesTheLastNeighbourNearerThanTheFirstWaypoint) {
    struct Case {
        const char* what;
        f32 x, z;
        s32 tile, want;
    };
    // From w0's pad (50 100): w1 (300) and w2 (200) are both nearer to x 260 (the nearest is w1,
    // yet w2 comes last in the list); only w2 is nearer to x 140 (210 vs 90 and 60 from 50:
    // 160 from w1); nothing is nearer to x 0.
    for (const Case& c : {Case{"both nearer: the last", 260, 100, 0, 2}, Case{"w2 only", 140, 100, 0, 2},
                          Case{"none nearer", 0, 100, 0, 0}, Case{"on tile 1: w3", 700, 100, 1, 3}}) {
        SCOPED_TRACE(c.what);
        coord3d pos = {{c.x, 0, c.z}};
        EXPECT_EQ(index(chrlvStanPathRelated(&pos, stan_->tile(c.tile))), c.want);
    }
}

TEST_F(Course, ARouteOfOneWaypointIsRefused) {
    // Both ends resolve to w0 on tile 0: start (100 100) and target (60 100), nothing nearer.
    coord3d target = {{60, 0, 100}};
    EXPECT_EQ(plot_course_for_actor(&chr_, &target, stan_->tile(0), 1), 0);
    EXPECT_EQ(chr_.actiontype, ACT_STAND) << "the character keeps its action";
}

TEST_F(Course, PatrolStepsTurnBackOrGoRound) {
    struct Case {
        const char* what;
        u8 loop;
        std::vector<s32> want;
    };
    s32 entries[] = {0, 1, 2, -1};
    PathRecord path{entries, 1, 0, 3, 0};
    chr_.actiontype = ACT_PATROL;
    chr_.act_patrol.path = &path;
    for (const Case& c : {Case{"open", 0, {0, 1, 2, 1, 0, 1, 2}}, Case{"circular", 1, {0, 1, 2, 0, 1, 2}}}) {
        SCOPED_TRACE(c.what);
        path.isLoop = c.loop;
        chr_.act_patrol.nextstep = 0;
        chr_.act_patrol.forward = true;
        std::vector<s32> seen{chr_.act_patrol.nextstep};
        while (seen.size() < c.want.size()) {
            chrlvAdvancePatrolStep(&chr_);
            seen.push_back(chr_.act_patrol.nextstep);
        }
        EXPECT_EQ(seen, c.want);
    }
    // Aiming at a step: the leg on foot at that waypoint's pad.
    chr_.act_patrol.nextstep = 2;
    chrlvSetNextActPatrolStepPadPos(&chr_);
    EXPECT_EQ(chr_.act_patrol.waydata.pos.x, 200.0f);
    EXPECT_EQ(chr_.act_patrol.waydata.mode, 0);
}

TEST_F(Course, StepsCountBackwardsAndAcrossOneEntry) {
    s32 entries[] = {0, 1, 2, -1};
    PathRecord path{entries, 1, 0, 3, 0};
    chr_.act_patrol.path = &path;
    chr_.act_patrol.nextstep = 1;
    bool fwd = true;
    EXPECT_EQ(chrlvPatrolCalculateStep(&chr_, &fwd, -2), 1) << "back to 0, turned at the start, on to 1";
    EXPECT_TRUE(fwd);
    fwd = true;
    EXPECT_EQ(chrlvPatrolCalculateStep(&chr_, &fwd, 0), 1);
    s32 one[] = {3, -1};
    PathRecord single{one, 2, 0, 1, 0};
    chr_.act_patrol.path = &single;
    chr_.act_patrol.nextstep = 0;
    fwd = true;
    EXPECT_EQ(chrlvPatrolCalculateStep(&chr_, &fwd, 3), 0) << "one entry stays on it";
}

TEST_F(Course, APathNamingNothingStartsNoPatrol) {
    struct Case {
        const char* what;
        std::vector<s32> entries;
    };
    for (const Case& c : {Case{"no entries", {-1}}, Case{"beyond the waypoints", {0, 9, -1}},
                          Case{"a pad without a tile", {0, 4, -1}}}) {
        SCOPED_TRACE(c.what);
        std::vector<s32> e = c.entries;
        PathRecord path{e.data(), 7, 0, static_cast<u16>(e.size() - 1), 0};
        const std::string log = tst::stderrOf([&] { EXPECT_FALSE(set_actor_on_path(&chr_, &path)); });
        EXPECT_EQ(tst::occurrences(log, "course: patrol path 7"), 1) << log;
        EXPECT_EQ(chr_.actiontype, ACT_STAND);
    }
}

TEST_F(Course, AWallPadIsApproachedToAWidthAndATenthInFront) {
    ASSERT_TRUE(chrGoToPad(&chr_, 5, 1));
    EXPECT_EQ(chr_.actiontype, ACT_GOPOS);
    EXPECT_FLOAT_EQ(chr_.act_gopos.targetpos.x, 378.0f) << "400 - 1.1 x 20";
    EXPECT_FLOAT_EQ(chr_.act_gopos.targetpos.z, 300.0f);
    EXPECT_EQ(chr_.act_gopos.target, stan_->tile(0));
    // (378 300) resolves to w2, the last of w0's neighbours nearer than w0: route w0, w2.
    EXPECT_EQ(index(chr_.act_gopos.waypoints[0]), 0);
    EXPECT_EQ(index(chr_.act_gopos.waypoints[1]), 2);
    EXPECT_EQ(chr_.act_gopos.waypoints[2], nullptr);
    EXPECT_EQ(chr_.act_gopos.unk59, 1);
    EXPECT_EQ(chr_.act_gopos.waydata.pos.x, 50.0f) << "the leg aimed at w0's pad";
}

TEST_F(Course, GoingToAPadIsRefused) {
    struct Case {
        const char* what;
        s32 pad, chasing;
    };
    for (const Case& c : {Case{"negative", -1, 0}, Case{"beyond the pads", 60, 0}, Case{"no tile", 4, 0},
                          Case{"ten chasing", 3, 10}}) {
        SCOPED_TRACE(c.what);
        const s32 saved = g_SeenTolvRecentlyGuardCount;
        g_SeenTolvRecentlyGuardCount = c.chasing;
        EXPECT_FALSE(chrGoToPad(&chr_, c.pad, 1));
        g_SeenTolvRecentlyGuardCount = saved;
        EXPECT_EQ(chr_.actiontype, ACT_STAND);
    }
}

TEST_F(Course, TheWindowIsPlottedAgainPastItsThirdEntry) {
    struct Case {
        u8 from, to;
        std::vector<s32> window;
    };
    // From w1 the route to w3 is w1, w3.
    for (const Case& c : {Case{2, 3, {0, 2, 0, 1, 0}}, Case{3, 1, {1, 3, -1}}}) {
        SCOPED_TRACE(static_cast<int>(c.from));
        chr_.actiontype = ACT_GOPOS;
        ActGoPos& g = chr_.act_gopos;
        g = ActGoPos{};
        const s32 list[] = {0, 2, 0, 1, 0};
        for (s32 i = 0; i < 5; i++) {
            g.waypoints[i] = &wps_[list[i]];
        }
        g.target_path = &wps_[3];
        g.targetpos = pads_[3].pos;
        g.curindex = c.from;
        g.unk5a = 77;
        chrlvActGoposIncCurIndex(&chr_);
        EXPECT_EQ(g.curindex, c.to);
        std::vector<s32> seen;
        for (size_t i = 0; i < c.window.size(); i++) {
            seen.push_back(index(g.waypoints[i]));
        }
        EXPECT_EQ(seen, c.window);
        EXPECT_EQ(g.unk5a, 0);
        const s32 padAt = c.window[c.to];
        EXPECT_EQ(g.waydata.pos.x, pads_[padAt].pos.x);
    }
}

TEST_F(Course, TheReplotCountdownRunsInTheRegionsTicks) {
    // w1's pad (300 100) is 200 (x + z) from (100 100): 100 ticks at two units a tick.
    chr_.actiontype = ACT_GOPOS;
    ActGoPos& g = chr_.act_gopos;
    g = ActGoPos{};
    g.waypoints[0] = &wps_[1];
    g.targetpos = pads_[3].pos;
    g.target = stan_->tile(1);
    g.unk59 = 1;
    facing_.model.speed = 1.0f;
    g_ClockTimer = 3;
    chrlvPlotCourseRelated(&chr_);
    EXPECT_EQ(g.unk5a, g_region.pal ? 416 : 500) << "(100 x 100 + 15000) / 60, or 2 x 100 + 300";
    chrlvPlotCourseRelated(&chr_);
    EXPECT_EQ(g.unk5a, g_region.pal ? 413 : 497);
    // An animation that does not move caps the countdown.
    facing_.model.speed = 0.0f;
    g.unk5a = 0;
    chrlvPlotCourseRelated(&chr_);
    EXPECT_EQ(g.unk5a, 65535);
    // Off screen nothing counts.
    g.waydata.mode = 6;
    g.unk5a = 40;
    chrlvPlotCourseRelated(&chr_);
    EXPECT_EQ(g.unk5a, 40);
    // Reached: plotted again to the final point (w2 for the start, w3 on tile 1).
    g.waydata.mode = 0;
    g.unk5a = 3;
    chrlvPlotCourseRelated(&chr_);
    EXPECT_EQ(index(g.waypoints[0]), 0);
    EXPECT_EQ(g.curindex, 0);
    EXPECT_EQ(g.unk5a, 0);
}

} // namespace
