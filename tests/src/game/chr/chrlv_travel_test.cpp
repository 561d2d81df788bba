// Route travel on a floor of two tiles with a wall at x 400 (tile 0 x 0..400 and tile 1 x
// 400..800 by z 0..400, linked only when a row asks): the runner that gives up after the
// region's stuck time, a circling runner arriving by its grown radius, the stop at the chase
// limit, the look-ahead past a waypoint in clear view, the steering modes worked by hand, doors
// in the way, and off-screen legs arriving and blocked.
#include "game/chr/chrlv_travel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memp.h"
#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "game/stage/stanwalk.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "stan_builder.h"

namespace {

std::vector<s32> s_doorStates;
s32 s_swingChoices = 0;

} // namespace

// Doors in the way are opened through these; here they note what was asked.
void doorsChooseSwingDirection(PropRecord* /*prop*/, DoorRecord* /*door*/) {
    s_swingChoices++;
}
void doorActivate(DoorRecord* /*door*/, s32 state) {
    s_doorStates.push_back(state);
}

namespace {

const s32 kStuck = g_region.pal ? 50 : 60;

// The door of a row: a 20-unit square across the line z 100 at `doorX`, or none.
PropRecord s_doorProp{};
DoorRecord s_door{};
bool s_doorThere = false;
f32 s_doorX = 0.0f;
coord2d s_outline[4];
s16 s_list[2] = {-1, -1};
const StanPropSource kDoorSource = {
    [](const s16*) {},
    []() {
        s_list[0] = s_doorThere ? 0 : -1;
        return s_list;
    },
    [](s16) -> PropRecord* { return &s_doorProp; },
    [](PropRecord*, u32 kinds) -> s32 { return (kinds & CDTYPE_CLOSEDDOORS) ? 1 : 0; },
    [](PropRecord*, coord2d** outline, s32* count, f32* top, f32* bottom) {
        s_outline[0] = {s_doorX - 10, 90};
        s_outline[1] = {s_doorX + 10, 90};
        s_outline[2] = {s_doorX + 10, 110};
        s_outline[3] = {s_doorX - 10, 110};
        *outline = s_outline;
        *count = 4;
        *top = 1000.0f;
        *bottom = -1000.0f;
    },
};

class Travel : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        stanSetPropSourceForTest(&kDoorSource);
        saved_ = {g_GlobalTimer, g_ClockTimer, g_GlobalTimerDelta, g_SeenTolvRecentlyGuardCount,
                  g_CurrentSetup};
        s_doorThere = false;
        s_doorStates.clear();
        s_swingChoices = 0;
        s_doorProp = PropRecord{};
        s_doorProp.type = PROP_TYPE_DOOR;
        s_doorProp.door = &s_door;
        s_door = DoorRecord{};
        floor(false);
        g_GlobalTimer = 5000;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_SeenTolvRecentlyGuardCount = 0;
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.chrwidth = 20.0f;
        chr_.chrheight = 100.0f;
        chr_.chrnum = 7;
        chr_.lastmoveok60 = g_GlobalTimer;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        prop_.flags = PROPFLAG_ONSCREEN;
        at(100, 100);
        facing_.model.chr = &chr_;
    }
    void TearDown() override {
        stanSetPropSourceForTest(nullptr);
        g_GlobalTimer = saved_.timer;
        g_ClockTimer = saved_.clock;
        g_GlobalTimerDelta = saved_.delta;
        g_SeenTolvRecentlyGuardCount = saved_.seen;
        g_CurrentSetup = saved_.setup;
    }
    // The two tiles, joined when `open`; pads 0 (200 100), 1 (300 100), 2 (350 300) on tile 0 and
    // 3 (600 100) on tile 1, waypoint i on pad i.
    void floor(bool open) {
        tst::StanFileBuilder b;
        b.rect("p1a", 1, 0, 0, 400, 400, 0);
        b.rect("p2a", 2, 400, 0, 800, 400, 0);
        if (open) {
            b.link(0, 2, 1, 0);
        }
        stan_ = std::make_unique<tst::StanFile>(b);
        const coord3d pos[] = {{{200, 0, 100}}, {{300, 0, 100}}, {{350, 0, 300}}, {{600, 0, 100}}};
        for (s32 i = 0; i < 4; i++) {
            pads_[i] = {pos[i], {{0, 1, 0}}, {{0, 0, 1}}, 0, name_, stan_->tile(i == 3 ? 1 : 0)};
            wps_[i] = {i, 0, links_[i], 0, -1};
        }
        pads_[4] = {};
        wps_[4] = {-1, 0, nullptr, 0, -1};
        g_CurrentSetup = {};
        g_CurrentSetup.pads = pads_;
        g_CurrentSetup.pathwaypoints = wps_;
        prop_.stan = stan_->tile(0);
    }
    void at(f32 x, f32 z) {
        prop_.pos = {{x, 0, z}};
        chr_.prevpos = prop_.pos;
    }
    // Going to (tx tz) along the given waypoints, in mode 0 at `speed`.
    void going(std::vector<s32> route, f32 tx, f32 tz, s32 speed = SPEED_RUN) {
        chr_.actiontype = ACT_GOPOS;
        ActGoPos& g = chr_.act_gopos;
        g = ActGoPos{};
        for (size_t i = 0; i < route.size(); i++) {
            g.waypoints[i] = &wps_[route[i]];
        }
        g.targetpos = {{tx, 0, tz}};
        g.target = stan_->tile(0);
        g.unk59 = static_cast<u8>(speed);
        g.unk9c = g_GlobalTimer;
        g.unk5a = 1000;
        g.waydata.pos = g.targetpos;
    }
    s32 index(waypoint* w) { return w == nullptr ? -1 : static_cast<s32>(w - wps_); }

    struct {
        s32 timer, clock;
        f32 delta;
        s32 seen;
        stagesetup setup;
    } saved_{};
    tst::FacingModel facing_{g_region.pal ? 1.2f : 1.0f};
    ChrRecord chr_{};
    PropRecord prop_{};
    std::unique_ptr<tst::StanFile> stan_;
    char name_[8] = "CtestZ";
    PadRecord pads_[5]{};
    s32 links_[4][3] = {{1, -1}, {0, 2, -1}, {1, -1}, {-1}};
    waypoint wps_[5]{};
};

TEST_F(Travel, ARunnerThatCannotMoveGivesUpAfterTheRegionsStuckTime) {
    struct Case {
        s32 sinceMoveOk;
        bool stops;
    };
    for (const Case& c : {Case{kStuck, false}, Case{kStuck + 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.sinceMoveOk << " ticks since the last free move");
        chr_.actiontype = ACT_RUNPOS;
        chr_.act_runpos = {{{350, 0, 300}}, 30.0f, 100, 0.0f};
        chr_.lastmoveok60 = g_GlobalTimer - c.sinceMoveOk;
        chrlvTickRunPos(&chr_);
        EXPECT_EQ(chr_.actiontype, c.stops ? ACT_STAND : ACT_RUNPOS);
        if (c.stops) {
            EXPECT_EQ(chr_.act_stand.checkfacingwall, 1u);
        } else {
            EXPECT_EQ(chr_.act_runpos.eta60, 99) << "the wait before the radius grows counts down";
        }
    }
}

TEST_F(Travel, ARunnerPassingWithinItsRadiusArrives) {
    struct Case {
        f32 neardist;
        bool stops;
    };
    // The step from (100 100) to (140 100) passes 40 from (120 140).
    for (const Case& c : {Case{30.0f, false}, Case{45.0f, true}}) {
        SCOPED_TRACE(c.neardist);
        chr_.actiontype = ACT_RUNPOS;
        chr_.act_runpos = {{{120, 0, 140}}, c.neardist, 100, 0.0f};
        chr_.prevpos = {{100, 0, 100}};
        prop_.pos = {{140, 0, 100}};
        chrlvTickRunPos(&chr_);
        EXPECT_EQ(chr_.actiontype, c.stops ? ACT_STAND : ACT_RUNPOS);
    }
}

// An animation table holding two movement records where the runner's radius looks for them:
// at 30,588 one whose root steps 20 a frame (average 2), at 16,596 one stepping 40 (average 4).
class RunTable {
  public:
    RunTable() : saved_{ptr_animation_table, ptr_animation_table_size} {
        ptr_animation_table = static_cast<u8*>(mempAllocAlignedInBank(kBytes, MEMPOOL_PERMANENT, 16));
        ptr_animation_table_size = ptr_animation_table != nullptr ? kBytes : 0;
        if (ptr_animation_table != nullptr) {
            std::memset(ptr_animation_table, 0, kBytes);
            record(30588, 0x100, 20);
            record(16596, 0x140, 40);
        }
    }
    ~RunTable() {
        ptr_animation_table = saved_.table;
        ptr_animation_table_size = saved_.size;
    }
    ModelAnimation* at(u32 offset) { return reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset); }

  private:
    static constexpr u32 kBytes = 30588 + sizeof(ModelAnimation);
    // Two frames, the root's four fields constant: no x, no height, z `step`, no turn.
    void record(u32 offset, u32 fields, u16 step) {
        ModelAnimation* a = at(offset);
        const u32 base = osVirtualToPhysical(ptr_animation_table);
        a->unk04 = 2;
        a->unk06 = 4;
        a->unk07 = 1;
        a->bitDescriptors = base + fields;
        a->unk0C = 8;
        a->unk0E = 24;
        a->bitStream = base + fields + 24;
        auto* f = reinterpret_cast<ModelAnimBitField*>(ptr_animation_table + fields);
        f[2].valueOffset = step;
    }
    struct {
        u8* table;
        u32 size;
    } saved_;
};

TEST_F(Travel, ACirclingRunnerArrivesOnceItsRadiusHasGrownToReachIt) {
    RunTable table;
    ASSERT_NE(ptr_animation_table, nullptr);
    struct Case {
        const char* what;
        u32 playing; // 0: an animation of its own
        s32 tick;
    };
    // The runner circles (200 200) at 100 in steps of 10 degrees: each step passes 100 cos 5 =
    // 99.62 from it. At speed 0.5 and one tick a frame its radius of 30 grows by 0.5 x the
    // average a tick, so it arrives at the first tick whose radius reaches 99.62: with 2 a tick
    // at tick 36 (30 + 2 x 35 = 100), with 1 a tick at tick 71.
    const Case cases[] = {
        {"playing its own run: the fallback's average 4", 0, 36},
        {"playing the run at 30,588: its average 2", 30588, 71},
    };
    ModelAnimation own{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        facing_.model.anim = c.playing != 0 ? table.at(c.playing) : &own;
        facing_.model.speed = 0.5f;
        chr_.actiontype = ACT_RUNPOS;
        chr_.invalidmove = 0;
        chr_.act_runpos = {{{200, 0, 200}}, 30.0f, 0, 0.0f};
        const auto point = [](s32 k) {
            const f32 a = static_cast<f32>(k) * 10.0f * 3.1415927f / 180.0f;
            return coord3d{{200.0f + 100.0f * std::sin(a), 0.0f, 200.0f + 100.0f * std::cos(a)}};
        };
        s32 arrived = 0;
        for (s32 tick = 1; tick <= 200 && arrived == 0; tick++) {
            chr_.prevpos = point(tick - 1);
            prop_.pos = point(tick);
            chr_.lastmoveok60 = g_GlobalTimer;
            chrlvTickRunPos(&chr_);
            if (chr_.actiontype == ACT_STAND) {
                arrived = tick;
            }
        }
        EXPECT_EQ(arrived, c.tick);
    }
}

TEST_F(Travel, TenGuardsChasingStopEveryGoer) {
    struct Case {
        s32 chasing;
        ACT_TYPE after;
    };
    for (const Case& c : {Case{9, ACT_GOPOS}, Case{10, ACT_STAND}}) {
        SCOPED_TRACE(c.chasing);
        going({0, 1}, 350, 300);
        g_SeenTolvRecentlyGuardCount = c.chasing;
        chrlvTickGoPos(&chr_);
        EXPECT_EQ(chr_.actiontype, c.after);
    }
}

TEST_F(Travel, AWaypointInClearViewIsSkippedOnTheTenthTick) {
    struct Case {
        s32 age;
        s32 current;
    };
    // From (100 100), w1's pad (300 100) is in plain view; the tick's age decides. On the fifth
    // tick the point two ahead is the final one (350 300), also in view: two steps.
    for (const Case& c : {Case{9, 1}, Case{2, 0}, Case{4, 2}}) {
        SCOPED_TRACE(c.age + 1);
        going({0, 1}, 350, 300);
        chr_.act_gopos.waydata.age = c.age;
        chrlvTickGoPos(&chr_);
        EXPECT_EQ(chr_.act_gopos.curindex, c.current);
    }
    // Two ahead on the fifth tick: w0 - w1 - w2, w2 (350 300) in view as well.
    going({0, 1, 2}, 350, 300);
    chr_.act_gopos.waydata.age = 4;
    chrlvTickGoPos(&chr_);
    EXPECT_EQ(chr_.act_gopos.curindex, 2);
}

TEST_F(Travel, SteeringOnAnOpenFloorHeadsStraightAndVerifies) {
    going({}, 300, 100);
    WayData& w = chr_.act_gopos.waydata;
    coord3d target = {{300, 0, 100}};
    chrlvTravelTick(&chr_, &target, nullptr, &w);
    EXPECT_EQ(w.mode, 4);
    EXPECT_EQ(w.unk02, 1);
    EXPECT_EQ(w.pos.x, 300.0f);
    chrlvTravelTick(&chr_, &target, nullptr, &w);
    EXPECT_EQ(w.mode, 0) << "verified";
    EXPECT_EQ(w.unk03, 1);
    EXPECT_EQ(w.pos_copy.x, 300.0f);
    EXPECT_EQ(w.pos_copy.z, 100.0f);
}

TEST_F(Travel, AWallAcrossTheWayGivesItsEndsThenTheDetoursRunOut) {
    // The wall x 400 from z 0 to 400; heading +x, the end to the right (z 0) comes first.
    going({}, 600, 100);
    WayData& w = chr_.act_gopos.waydata;
    coord3d target = {{600, 0, 100}};
    chrlvTravelTick(&chr_, &target, nullptr, &w);
    ASSERT_EQ(w.mode, 1);
    EXPECT_EQ(w.unk01, 0);
    EXPECT_FLOAT_EQ(w.pos2.x, 400.0f);
    EXPECT_FLOAT_EQ(w.pos2.z, 0.0f);
    EXPECT_FLOAT_EQ(w.pos3.x, 400.0f);
    EXPECT_FLOAT_EQ(w.pos3.z, 400.0f);
    // Every detour round a corner of a closed room fails: six failures lead to mode 2.
    for (s32 i = 1; i <= 6; i++) {
        chrlvTravelTick(&chr_, &target, nullptr, &w);
        EXPECT_EQ(w.mode, i < 6 ? 1 : 2) << i;
    }
    EXPECT_EQ(w.unk01, 6) << "mode 2 keeps the count";
    EXPECT_EQ(w.pos_copy.x, w.pos.x) << "with nothing verified the steering point follows pos";
}

TEST_F(Travel, ADoorNearTheWayIsOpenedAndWaitedFor) {
    struct Case {
        const char* what;
        f32 doorX;
        u16 hidden;
        bool opened, waits;
    };
    const Case cases[] = {
        {"150 ahead", 250.0f, 0, true, true},
        {"250 ahead", 350.0f, 0, false, false},
        {"an off-screen patroller", 250.0f, CHRHIDDEN_OFFSCREEN_PATROL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_doorThere = true;
        s_doorX = c.doorX;
        s_doorProp.pos = {{c.doorX, 0, 100}};
        s_doorStates.clear();
        going({}, 390, 100, SPEED_WALK);
        chr_.hidden = c.hidden;
        chr_.lastmoveok60 = g_GlobalTimer - 7;
        WayData& w = chr_.act_gopos.waydata;
        w.mode = 4;
        w.unk03 = 0;
        w.pos = {{390, 0, 100}};
        w.age = 10;
        coord3d target = w.pos;
        chrlvTravelTick(&chr_, &target, nullptr, &w);
        EXPECT_EQ(s_doorStates, c.opened ? std::vector<s32>{DOORSTATE_OPENING} : std::vector<s32>{});
        EXPECT_EQ(chr_.lastmoveok60, c.waits ? g_GlobalTimer : g_GlobalTimer - 7);
        EXPECT_EQ(chr_.hidden, c.hidden) << "a door found keeps the off-screen mark";
        if (c.opened) {
            EXPECT_EQ(chr_.act_gopos.unk5a, 0) << "the re-plot countdown starts afresh";
        }
    }
    // Not on a tenth tick nothing is looked for; with no door the off-screen mark goes.
    s_doorThere = false;
    chr_.hidden = CHRHIDDEN_OFFSCREEN_PATROL;
    chr_.act_gopos.waydata.age = 20;
    coord3d target = {{390, 0, 100}};
    chrlvTravelTick(&chr_, &target, nullptr, &chr_.act_gopos.waydata);
    EXPECT_EQ(chr_.hidden, 0);
}

TEST_F(Travel, AnOffScreenPatrolLegArrivesOrFallsBackToWalking) {
    struct Case {
        const char* what;
        s32 step; // pad of the leg's end: entry of the path
        bool arrives;
        s32 nextstep;
    };
    // Entry 1 is w1 (300 100), in the open; entry 2 is w3 (600 100) on tile 1 but the volume test
    // starts from a tile that is not its own: (600 100) lies 200 beyond the wall of tile 0.
    s32 entries[] = {0, 1, 3, -1};
    PathRecord path{entries, 1, 0, 3, 0};
    for (const Case& c : {Case{"free end", 1, true, 2}, Case{"end off the floor", 2, false, 2}}) {
        SCOPED_TRACE(c.what);
        at(100, 100);
        chr_.actiontype = ACT_PATROL;
        chr_.act_patrol = ActPatrol{};
        chr_.act_patrol.path = &path;
        chr_.act_patrol.nextstep = c.step;
        chr_.act_patrol.forward = true;
        chr_.act_patrol.lastvisible60 = 100;
        WayData& w = chr_.act_patrol.waydata;
        PadRecord* pad = &pads_[entries[c.step]];
        chrlvSetGoposSegDistTotal(&chr_, &w, &pad->pos);
        ASSERT_EQ(w.mode, 6);
        w.segdistdone = w.segdisttotal; // the model plays no animation: nothing is added
        chrlvTravelTickMagic(&chr_, &w, 2.0f, &pad->pos, stan_->tile(0));
        EXPECT_EQ(chr_.act_patrol.nextstep, c.nextstep);
        if (c.arrives) {
            EXPECT_EQ(prop_.pos.x, 300.0f);
            EXPECT_EQ(w.mode, 6) << "on to the next step off screen";
            EXPECT_FLOAT_EQ(w.segdisttotal, 300.0f) << "(300 100) to w3 (600 100)";
        } else {
            EXPECT_EQ(prop_.pos.x, 100.0f) << "still where it started";
            EXPECT_EQ(w.mode, 0) << "walks the leg on foot";
            EXPECT_EQ(w.pos.x, 600.0f);
            EXPECT_EQ(chr_.act_patrol.lastvisible60, g_GlobalTimer);
        }
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_MOVING, 0);
    }
}

} // namespace
