// Vehicles, aircraft and tanks: a vehicle driving its path to the end and rolling to a stop, one
// blocked by a wall or a prop regaining its speed over 60 ticks, the snap to the next waypoint,
// paths that lead outside the stage's tables, the PAL turning rate, the engine sound's rule and
// the tank's muzzle flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_standins.h"
#include "game/prop/vehicles.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "switch_model.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"

namespace {
PropRecord* g_PropBlockedStandIn = nullptr;
} // namespace
// The vehicle the tests hold blocked, in place of the motion module's free test.
s32 sub_GAME_7F0448A8(PropRecord* prop) {
    return prop != g_PropBlockedStandIn;
}

namespace {

constexpr f32 kPi = 3.14159265f;

class Vehicles : public testing::Test {
  protected:
    void SetUp() override {
        clock_ = g_ClockTimer, delta_ = g_GlobalTimerDelta;
        saved_ = g_CurrentSetup;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        // A floor 4,000 units across; its edges are walls.
        floor_.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        file_ = std::make_unique<tst::StanFile>(floor_);
        tst::usePlayers(1);
        g_CurrentSetup = stagesetup{};
        g_CurrentSetup.pads = pads_;
        g_CurrentSetup.pathwaypoints = waypoints_;
        for (PadRecord& p : pads_) {
            p = PadRecord{};
        }
        for (waypoint& w : waypoints_) {
            w = waypoint{};
            w.padID = -1;
        }
        v_ = VehichleRecord{};
        v_.base.header.type = PROPDEF_VEHICHLE;
        v_.base.prop = &prop_;
        v_.base.obj = 0;
        for (s32 i = 0; i < 4; i++) {
            v_.base.mtx.m[i][i] = 1.0f;
        }
        v_.speedtime60 = -1.0f;
        prop_ = PropRecord{};
        prop_.type = PROP_TYPE_OBJ;
        prop_.obj = &v_.base;
        prop_.stan = file_->tile(0);
        g_PropBlockedStandIn = nullptr;
    }
    void TearDown() override {
        g_PropBlockedStandIn = nullptr;
        g_CurrentSetup = saved_;
        g_ClockTimer = clock_, g_GlobalTimerDelta = delta_;
    }
    // Pads at the given points (waypoint i stands on pad i) and a path over the waypoints.
    void makePath(const std::vector<coord3d>& points, std::vector<s32> steps) {
        for (size_t i = 0; i < points.size(); i++) {
            pads_[i].pos = points[i];
            pads_[i].plink = name_;
            waypoints_[i].padID = static_cast<s32>(i);
        }
        steps_ = std::move(steps);
        path_ = PathRecord{};
        path_.waypoints = steps_.data();
        path_.len = 0;
        while (steps_[path_.len] >= 0) {
            path_.len++;
        }
        v_.path = &path_;
        v_.nextstep = 0;
    }
    void drive(f32 speed, f32 heading, coord3d at) {
        v_.speed = v_.speedaim = speed;
        v_.roty = heading;
        prop_.pos = v_.base.runtime_pos = at;
    }
    tst::StanFileBuilder floor_;
    std::unique_ptr<tst::StanFile> file_;
    stagesetup saved_{};
    PadRecord pads_[8]{};
    waypoint waypoints_[8]{};
    char name_[4] = "p1a";
    std::vector<s32> steps_;
    PathRecord path_{};
    VehichleRecord v_{};
    PropRecord prop_{};
    s32 clock_ = 0;
    f32 delta_ = 0.0f;
};

TEST_F(Vehicles, DrivesItsPathAndRollsToAStopOver60TicksAfterTheEnd) {
    makePath({{{0, 0, 500}}, {{0, 0, 1000}}}, {0, 1, -1});
    drive(10.0f, 0.0f, {{0, 0, 0}});
    s32 ticks = 0;
    while (v_.path != nullptr && ticks < 200) {
        vehicleTick(&v_);
        ticks++;
        if (v_.path != nullptr && v_.nextstep == 0) {
            EXPECT_LT(prop_.pos.z, 500.0f);
        }
    }
    ASSERT_EQ(v_.path, nullptr);
    // It passed within 100 of the last pad: 90 ticks at 10 units.
    EXPECT_EQ(ticks, 90);
    EXPECT_FLOAT_EQ(prop_.pos.z, 900.0f);
    EXPECT_EQ(v_.speedaim, 0.0f);
    EXPECT_EQ(v_.speedtime60, 60.0f);
    // Then 60 ticks of falling speed: 10 x (1 - k/60).
    for (s32 k = 1; k <= 60; k++) {
        vehicleTick(&v_);
        EXPECT_NEAR(v_.speed, 10.0f * (1.0f - k / 60.0f), 1e-4f) << k;
    }
    const f32 stopped = prop_.pos.z;
    EXPECT_NEAR(stopped, 900.0f + 10.0f * 59.0f / 2.0f, 0.05f); // sum of 10 (1 - k/60), k < 60
    vehicleTick(&v_);
    EXPECT_EQ(prop_.pos.z, stopped);
}

TEST_F(Vehicles, BlockedByAPropStopsAndRegainsItsSpeedOver60Ticks) {
    drive(6.0f, 0.0f, {{0, 0, 0}});
    v_.speedaim = 0.0f; // stale: no change is under way
    g_PropBlockedStandIn = &prop_;
    vehicleTick(&v_);
    EXPECT_EQ(v_.speed, 0.0f);
    EXPECT_EQ(v_.speedaim, 6.0f);
    EXPECT_EQ(v_.speedtime60, 60.0f);
    EXPECT_EQ(prop_.pos.z, 0.0f); // put back where it was
    g_PropBlockedStandIn = nullptr;
    f32 z = 0.0f;
    for (s32 k = 1; k <= 60; k++) {
        vehicleTick(&v_);
        EXPECT_NEAR(v_.speed, 6.0f * k / 60.0f, 1e-4f) << k;
        z += 6.0f * k / 60.0f;
        EXPECT_NEAR(prop_.pos.z, z, 1e-3f) << k;
    }
    EXPECT_LT(v_.speedtime60, 1.0f);
}

TEST_F(Vehicles, BlockedByAWallTriesEveryTickAndNeverPassesIt) {
    drive(5.0f, 0.0f, {{0, 0, 1900}});
    bool stopped = false;
    for (s32 i = 0; i < 300; i++) {
        vehicleTick(&v_);
        EXPECT_LE(prop_.pos.z, 1990.0f) << i; // its radius of 10 stays off the wall
        stopped = stopped || v_.speed == 0.0f;
    }
    EXPECT_TRUE(stopped);
    // Still trying: a speed change is always under way.
    EXPECT_GE(v_.speedtime60, 0.0f);
    EXPECT_EQ(v_.speedaim, 5.0f);
}

TEST_F(Vehicles, SnapFacesTheNextWaypointAtOnce) {
    makePath({{{500, 0, 500}}}, {0, -1});
    drive(0.0f, 0.0f, {{0, 0, 0}});
    v_.base.flags = 0x20000000;
    vehicleTick(&v_);
    EXPECT_FLOAT_EQ(v_.roty, kPi / 4.0f);
    EXPECT_EQ(v_.base.flags & 0x20000000, 0u);
}

TEST_F(Vehicles, PathsLeadingOutsideTheStagesTablesEndThere) {
    struct Case {
        const char* what;
        std::vector<s32> steps;
        s32 padOfWaypoint0;
        s32 nextstep;
    } cases[] = {
        {"waypoint beyond the list", {5, -1}, 0, 0},
        {"pad beyond the pads", {0, -1}, 7, 0},
        {"step beyond the path", {0, -1}, 0, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        makePath({{{0, 0, 500}}, {{0, 0, 900}}}, c.steps);
        waypoints_[0].padID = c.padOfWaypoint0;
        v_.nextstep = c.nextstep;
        drive(4.0f, 0.0f, {{0, 0, 0}});
        vehicleTick(&v_);
        EXPECT_EQ(v_.path, nullptr) << c.what;
        EXPECT_EQ(v_.speedaim, 0.0f) << c.what;
        EXPECT_EQ(v_.speedtime60, 60.0f) << c.what; // rolling to a stop from the next tick
    }
}

TEST_F(Vehicles, TurnsFasterInThe50HzProgram) {
    makePath({{{-1000, 0, 0}}}, {0, -1});
    drive(5.0f, 0.0f, {{0, 0, 0}});
    vehicleTick(&v_);
    // The first tick's turn is one step of acceleration (x 1.2 in PAL), away from heading 0.
    const f32 accel = 0.000109083f * (kRegion.pal ? 1.2f : 1.0f);
    EXPECT_NEAR(std::fabs(v_.turnrot60), accel, 1e-7f);
}

TEST(VehicleRamp, ReachesItsAimWhenTheStepCoversTheTimeLeft) {
    const f32 saved = g_GlobalTimerDelta;
    struct Case {
        f32 value, aim, time, dt, wantValue, wantTime;
    } cases[] = {
        {0.0f, 6.0f, 60.0f, 1.0f, 0.1f, 59.0f}, {0.0f, 6.0f, 60.0f, 2.0f, 0.2f, 58.0f},
        {3.0f, 6.0f, 1.0f, 1.0f, 6.0f, 0.0f},   {3.0f, 6.0f, 0.5f, 1.0f, 6.0f, -0.5f},
        {3.0f, 6.0f, -1.0f, 1.0f, 3.0f, -1.0f}, // no change under way
    };
    for (const Case& c : cases) {
        g_GlobalTimerDelta = c.dt;
        f32 v = c.value, t = c.time;
        vehicleRampSpeed(&v, c.aim, &t);
        EXPECT_FLOAT_EQ(v, c.wantValue);
        EXPECT_FLOAT_EQ(t, c.wantTime);
    }
    g_GlobalTimerDelta = saved;
}

TEST(VehicleWheels, RollTwiceTheDistanceOverTheRadiusInTheOwnersCall) {
    // Wheels 20 high: 4 x speed / 20 radians a tick.
    tst::SwitchModel m(11, 6, {-5, 5, 0, 20, -5, 5});
    VehichleRecord v{};
    v.base.model = &m.model;
    RenderPosView mtxs[5]{};
    const f32 saved = g_GlobalTimerDelta;
    struct Case {
        f32 speed, dt;
        bool owner;
        f32 want;
    } cases[] = {{5.0f, 1.0f, true, 1.0f},
                 {5.0f, 2.0f, true, 2.0f},
                 {2.5f, 1.0f, true, 0.5f},
                 {5.0f, 1.0f, false, 0.0f}};
    for (const Case& c : cases) {
        v.wheelxrot = 0.0f;
        v.speed = c.speed;
        g_GlobalTimerDelta = c.dt;
        vehicleMatrices(&v, mtxs, 5, c.owner);
        EXPECT_FLOAT_EQ(v.wheelxrot, c.want) << c.speed << " " << c.dt << " " << c.owner;
    }
    g_GlobalTimerDelta = saved;
}

TEST(AircraftRotor, TurnsOncePerFrameInTheOwnersCallAboutYOrZ) {
    tst::SwitchModel m(5, -1, {0, 0, 0, 0, 0, 0});
    AircraftRecord a{};
    a.base.model = &m.model;
    RenderPosView mtxs[5]{};
    for (s32 i = 0; i < 4; i++) {
        mtxs[0].mtx.m[i][i] = 1.0f;
    }
    Mtxf world = mtxs[0].mtx;
    const s32 saved = g_ClockTimer;
    struct Case {
        s32 clock;
        bool owner;
        u32 flags;
        f32 want;    // rotor angle after the call, from 0.5 with speed 0.25
        bool aboutZ; // the rotor matrix turns about z (else y)
    } cases[] = {
        {1, true, 0, 0.75f, false}, {3, true, 0, 0.75f, false}, // once per frame, not per tick
        {0, true, 0, 0.5f, false},  {1, false, 0, 0.5f, false}, {1, true, 0x20000000, 0.75f, true},
    };
    for (const Case& c : cases) {
        a.rotoryrot = 0.5f;
        a.rotaryspeed = 0.25f;
        a.base.flags = c.flags;
        g_ClockTimer = c.clock;
        aircraftMatrices(&a, mtxs, 5, &world, c.owner);
        EXPECT_FLOAT_EQ(a.rotoryrot, c.want) << c.clock << " " << c.owner;
        // Without an animation matrix 1 is matrix 0, and the rotor turns on it.
        EXPECT_EQ(mtxs[1].mtx.m[3][3], 1.0f);
        EXPECT_NEAR(mtxs[2].mtx.m[0][0], std::cos(c.want), 1e-6f);
        EXPECT_NEAR(mtxs[2].mtx.m[1][1], c.aboutZ ? std::cos(c.want) : 1.0f, 1e-6f);
    }
    g_ClockTimer = saved;
}

// A tank model with switch nodes 0 to 8: 6 the turret's box, 7 and 8 visibility switches.
TEST(Tank, FlashNodeShowsExactlyWhileTheGunFires) {
    tst::usePlayers(1);
    tst::SwitchModel m(9, 6, {-30, 30, 0, 20, -40, 40});
    Mtxf view{};
    view.m[0][0] = view.m[1][1] = view.m[2][2] = view.m[3][3] = 1.0f;
    currentPlayerSetViewToWorldMtxf(&view);
    Model& model = m.model;
    auto visible = [&](int n) { return m.visible(n); };
    TankRecord tank{};
    tank.base.model = &model;
    RenderPosView mtxs[5]{};
    for (s32 i = 0; i < 4; i++) {
        mtxs[0].mtx.m[i][i] = 1.0f;
    }
    for (s32 firing : {1, 0, 1}) {
        tank.is_firing_tank = firing;
        tankMatrices(&tank, mtxs, 5);
        EXPECT_EQ(visible(7), firing);
        EXPECT_EQ(visible(8), 0);
    }
    // The turret's outline: a box gives four corners.
    s32 corners = 0;
    std::memcpy(&corners, tank.collision, sizeof(corners));
    EXPECT_EQ(corners, 4);
}

} // namespace
