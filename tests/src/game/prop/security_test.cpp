// CCTV cameras and autoguns: the camera's cone, range and sight time by region, the sweep's
// acceleration, cruise and braking, the autogun's engagement cone, its hold after losing the
// player, the damage by distance and the console's 30 Hz firing steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "alarm_fakes.h"
#include "game/player/beam.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/security.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/frame_trace.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"
#include "switch_model.h"

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr f32 kDeg = kPi / 180.0f;

class Security : public testing::Test {
  protected:
    void SetUp() override {
        clock_ = g_ClockTimer, timer_ = g_GlobalTimer, delta_ = g_GlobalTimerDelta;
        factor_ = F_80030B14, dmgTick_ = g_AutogunPendingDamageTick, jp_ = g_JP_GlobalTimerDelta;
        g_ClockTimer = 1;
        g_GlobalTimer = 1000;
        g_GlobalTimerDelta = 1.0f;
        g_JP_GlobalTimerDelta = 1.0f;
        F_80030B14 = 1.0f;
        g_AutogunPendingDamageTick = 1.0f;
        // One floor 400,000 units across (file units x 100).
        floor_.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        file_ = std::make_unique<tst::StanFile>(floor_, 0.01f);
        tst::usePlayers(1);
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.stan = tile();
        frameTraceOpen();
    }
    void TearDown() override {
        frameTraceClose();
        g_CurrentPlayer->prop = nullptr;
        g_ClockTimer = clock_, g_GlobalTimer = timer_, g_GlobalTimerDelta = delta_;
        F_80030B14 = factor_, g_AutogunPendingDamageTick = dmgTick_, g_JP_GlobalTimerDelta = jp_;
    }
    StandTile* tile() { return file_->tile(0); }
    // The camera at the origin whose view axis points along -z (base yaw 0, sweep held at 0).
    void makeCamera(f32 range) {
        cam_ = CCTVRecord{};
        cam_.base.header.type = PROPDEF_CCTV;
        cam_.base.prop = &camProp_;
        camProp_ = PropRecord{};
        camProp_.type = PROP_TYPE_OBJ;
        camProp_.obj = &cam_.base;
        camProp_.stan = tile();
        cam_.unkE8 = range;
        cam_.convert_to_f32 = 1;
    }
    // The player `dist` units away, `deg` degrees round from the camera's view axis.
    void playerAt(f32 deg, f32 dist) {
        const f32 a = kPi + deg * kDeg;
        player_.pos = {{dist * std::sin(a), 0.0f, dist * std::cos(a)}};
    }
    static s32 alarms() {
        const auto t = frameTraceClose();
        frameTraceOpen();
        return static_cast<s32>(std::count(t.begin(), t.end(), std::string("alarmActivate")));
    }
    tst::StanFileBuilder floor_;
    std::unique_ptr<tst::StanFile> file_;
    PropRecord player_{}, camProp_{};
    CCTVRecord cam_{};
    s32 clock_ = 0, timer_ = 0;
    f32 delta_ = 0, factor_ = 0, dmgTick_ = 0, jp_ = 0;
};

TEST_F(Security, CameraSeesInsideItsConeAndRange) {
    struct Case {
        const char* what;
        f32 deg, dist, range;
        bool sees;
    } cases[] = {
        {"straight ahead", 0.0f, 500.0f, 0.0f, true},
        {"44 degrees right", 44.0f, 500.0f, 0.0f, true},
        {"44 degrees left", -44.0f, 500.0f, 0.0f, true},
        {"46 degrees right", 46.0f, 500.0f, 0.0f, false},
        {"right behind", 180.0f, 500.0f, 0.0f, false},
        {"unlimited range, far away", 0.0f, 150000.0f, 0.0f, true},
        {"just inside range 1000", 0.0f, 999.0f, 1000.0f, true},
        {"just outside range 1000", 0.0f, 1001.0f, 1000.0f, false},
    };
    for (const Case& c : cases) {
        makeCamera(c.range);
        playerAt(c.deg, c.dist);
        cctvTick(&cam_);
        EXPECT_EQ(cam_.timer, c.sees ? 1 : 0) << c.what;
    }
    // A blinded camera and one that is switched off see nothing.
    for (u32 flag : {SECURITYFLAG_BLIND, SECURITYFLAG_OFF}) {
        makeCamera(0.0f);
        cam_.base.flags = flag;
        playerAt(0.0f, 500.0f);
        cctvTick(&cam_);
        EXPECT_EQ(cam_.timer, 0) << std::hex << flag;
    }
}

TEST_F(Security, CameraRaisesTheAlarmAfterItsSightTimeEvenWithABreak) {
    const s32 base = kRegion.pal ? 250 : 300;
    EXPECT_EQ(cctvSightLimit(), base);
    F_80030B14 = 2.0f;
    EXPECT_EQ(cctvSightLimit(), 2 * base);
    F_80030B14 = 1.0f;
    makeCamera(0.0f);
    auto watch = [&](s32 ticks, bool seen) {
        playerAt(seen ? 0.0f : 180.0f, 500.0f);
        for (s32 i = 0; i < ticks; i++) {
            cctvTick(&cam_);
        }
    };
    watch(150, true);
    watch(50, false);
    EXPECT_EQ(cam_.timer, 150); // leaving the view does not reset it
    EXPECT_EQ(alarms(), 0);
    watch(150, true);
    EXPECT_EQ(alarms(), 1);
    // 300 ticks seen: the 50 Hz camera raised it at 250 and has counted 50 since.
    EXPECT_EQ(cam_.timer, kRegion.pal ? 50 : 0);
}

TEST_F(Security, SweepAcceleratesCruisesBrakesAndTurnsBack) {
    constexpr f32 a = 0.000654498f;
    makeCamera(0.0f);
    cam_.unkCC = 1.0f; // the end it heads for
    cam_.unkD0 = 0.0f;
    cam_.unkD4 = 1;
    cam_.unkDC = 0.01f;
    playerAt(180.0f, 500.0f);
    cctvSweep(&cam_);
    EXPECT_FLOAT_EQ(cam_.unkD8, a);
    EXPECT_FLOAT_EQ(cam_.unkC8, a);
    cctvSweep(&cam_);
    EXPECT_FLOAT_EQ(cam_.unkD8, 2 * a);
    EXPECT_FLOAT_EQ(cam_.unkC8, 3 * a);
    // 0.01 / a = 15.3: the sixteenth tick reaches the cruise speed, held from then on.
    for (s32 i = 2; i < 16; i++) {
        cctvSweep(&cam_);
    }
    EXPECT_FLOAT_EQ(cam_.unkD8, 0.01f);
    f32 last = cam_.unkD8;
    bool braked = false;
    s32 ticks = 16;
    while (cam_.unkD4 == 1 && ticks < 1000) {
        const f32 before = cam_.unkC8;
        cctvSweep(&cam_);
        ticks++;
        if (cam_.unkD4 != 1) {
            break;
        }
        // Braking begins once the rest of the way is within v^2 / 2a (0.0764 at cruise).
        if (cam_.unkD8 < last) {
            braked = true;
            EXPECT_GE(before, 1.0f - last * last / (2 * a) - 1e-4f);
        } else {
            EXPECT_FALSE(braked) << "accelerated again after braking";
        }
        EXPECT_GE(cam_.unkD8, a); // never below the clamp while moving
        last = cam_.unkD8;
    }
    EXPECT_TRUE(braked);
    EXPECT_FLOAT_EQ(cam_.unkC8, 1.0f);
    EXPECT_EQ(cam_.unkD4, 0);
    EXPECT_EQ(cam_.unkD8, 0.0f);
    // About 0.92 / 0.01 cruising and twice 15 ticks of ramps.
    EXPECT_GT(ticks, 100);
    EXPECT_LT(ticks, 125);
    // Back the other way from rest.
    cctvSweep(&cam_);
    EXPECT_FLOAT_EQ(cam_.unkC8, 1.0f - a);
}

// A guard-mode autogun at the origin whose arc spans all round.
struct Gun {
    AutogunRecord g{};
    PropRecord prop{};
    explicit Gun(StandTile* floor) {
        g.base.header.type = PROPDEF_AUTOGUN;
        g.base.prop = &prop;
        prop.type = PROP_TYPE_OBJ;
        prop.obj = &g.base;
        prop.stan = floor;
        g.unk88 = kPi;
        g.unk8C = -kPi;
        g.speed = 0.01f;
        g.aimdist = 10000.0f;
        g.unkB8 = g.unkBC = g.unkC0 = -1;
    }
};

TEST_F(Security, AutogunEngagesOnlyWithin70DegreesUntilItHasSightedOnce) {
    struct Case {
        f32 deg;
        u32 flags;
        bool engages;
    } cases[] = {
        {60.0f, 0, true},
        {-60.0f, 0, true},
        {80.0f, 0, false},
        {-80.0f, 0, false},
        {80.0f, SECURITYFLAG_BLIND, true},
        {80.0f, SECURITYFLAG_ALERT, true},
    };
    for (const Case& c : cases) {
        Gun gun(tile());
        gun.g.base.flags = c.flags;
        player_.pos = {{500.0f * std::sin(c.deg * kDeg), 20.0f, 500.0f * std::cos(c.deg * kDeg)}};
        autogunTick(&gun.g);
        const bool sighted = gun.g.base.flags & SECURITYFLAG_BLIND;
        EXPECT_EQ(sighted, c.engages) << c.deg << " flags " << std::hex << c.flags;
        // It turns towards a player it engages and stays put otherwise.
        const f32 turned = gun.g.unk90 > kPi ? gun.g.unk90 - 2 * kPi : gun.g.unk90;
        if (c.engages) {
            EXPECT_GT(turned * c.deg, 0.0f) << c.deg;
        } else {
            EXPECT_EQ(turned, 0.0f) << c.deg;
        }
    }
    // Beyond its range it never engages.
    Gun far(tile());
    far.g.aimdist = 400.0f;
    player_.pos = {{0.0f, 20.0f, 500.0f}};
    autogunTick(&far.g);
    EXPECT_FALSE(far.g.base.flags & SECURITYFLAG_BLIND);
}

TEST_F(Security, AutogunKeepsFiringAtTheSamePointAfterLosingThePlayer) {
    const s32 hold = kRegion.pal ? 100 : 120;
    struct Case {
        s32 ago;
        bool active;
    } cases[] = {{1, true}, {hold - 1, true}, {hold, false}, {hold + 50, false}};
    for (const Case& c : cases) {
        Gun gun(tile());
        // The player stands outside the arc (so unseen) yet inside the 70 degrees.
        gun.g.unk88 = 10.0f * kDeg;
        gun.g.unk8C = -10.0f * kDeg;
        player_.pos = {{500.0f * std::sin(30 * kDeg), 20.0f, 500.0f * std::cos(30 * kDeg)}};
        gun.g.unkB8 = g_GlobalTimer - c.ago;
        gun.g.unk90 = 5.0f * kDeg;
        autogunTick(&gun.g);
        EXPECT_EQ(gun.g.is_active, c.active ? 1 : 0) << c.ago;
        EXPECT_EQ(gun.g.unkB8, g_GlobalTimer - c.ago) << "an unseen player does not renew the hold";
        // Holding its aim, it does not turn.
        if (c.active) {
            EXPECT_FLOAT_EQ(gun.g.unk90, 5.0f * kDeg);
        }
    }
}

TEST_F(Security, ShotDamageFallsWithDistanceBeyond200) {
    struct Case {
        f32 r;
        s32 clock;
        f32 jp;
        f32 want;
    } cases[] = {
        {100.0f, 1, 1.0f, 0.32f},                           // 0.16 x 2 on a 60 Hz frame of one tick
        {200.0f, 1, 1.0f, 0.32f}, {400.0f, 1, 1.0f, 0.16f}, // half at twice the distance
        {400.0f, 2, 2.0f, 0.16f},                           // a two-tick frame uses the unscaled step
        {800.0f, 3, 3.0f, 0.12f},
    };
    for (const Case& c : cases) {
        g_ClockTimer = c.clock;
        g_JP_GlobalTimerDelta = c.jp;
        EXPECT_FLOAT_EQ(autogunShotDamage(c.r), c.want) << c.r << " " << c.clock;
    }
    g_ClockTimer = 1;
    g_AutogunPendingDamageTick = 0.5f;
    EXPECT_FLOAT_EQ(autogunShotDamage(400.0f), 0.08f);
}

TEST_F(Security, AutogunFiresOnTheConsolesThirtyHertzSteps) {
    struct Case {
        s32 clock, frames, steps;
    } cases[] = {{1, 8, 4}, {2, 8, 8}, {3, 4, 4}};
    for (const Case& c : cases) {
        Gun gun(tile());
        BeamRecord beam{};
        beam.unk00 = -1;
        gun.g.beam = reinterpret_cast<u8*>(&beam);
        gun.g.is_active = 1;
        player_.pos = {{0.0f, 20.0f, 100000.0f}};
        g_ClockTimer = c.clock;
        g_GlobalTimer = 1000;
        for (s32 i = 0; i < c.frames; i++) {
            g_GlobalTimer += c.clock;
            autogunFire(&gun.g);
        }
        EXPECT_EQ(gun.g.unkAC, c.steps) << c.clock;
        // The tracer restarts on every fourth step.
        EXPECT_EQ(beam.unk00, 0) << c.clock;
        EXPECT_EQ(beam.item_id, 14);
    }
    // Not while inactive.
    Gun idle(tile());
    g_ClockTimer = 2;
    autogunFire(&idle.g);
    EXPECT_EQ(idle.g.unkAC, 0);
}

TEST_F(Security, AutogunFlashesAlternateBetweenSwitchNodes5And7) {
    struct Case {
        const char* what;
        int missing;   // the switch-table entry left empty
        s32 flash5[4]; // per firing step
        s32 flash7[4];
        s32 shots; // in four steps
    } cases[] = {
        {"nodes 5 and 7", -1, {0, 1, 0, 1}, {1, 0, 1, 0}, 4},
        {"no node 5", 5, {0, 0, 0, 0}, {0, 0, 0, 0}, 2},
    };
    // A player 300 ahead and 20 up, the gun on target every tick: each shot adds
    // 0.16 x 2 x 200 / r towards the next hit.
    const f32 perShot = 0.32f * 200.0f / std::hypot(300.0f, 20.0f);
    for (const Case& c : cases) {
        tst::SwitchModel m(8, -1, {0, 0, 0, 0, 0, 0}, c.missing);
        Gun gun(tile());
        gun.g.base.model = &m.model;
        gun.g.is_active = 1;
        player_.pos = {{0.0f, 20.0f, 300.0f}};
        g_ClockTimer = 2; // every frame a firing step
        g_JP_GlobalTimerDelta = 2.0f;
        for (s32 step = 0; step < 4; step++) {
            g_GlobalTimer += 2;
            gun.g.unkBC = g_GlobalTimer;
            autogunFire(&gun.g);
            EXPECT_EQ(m.visible(5), c.flash5[step]) << c.what << " step " << step + 1;
            EXPECT_EQ(m.visible(7), c.flash7[step]) << c.what << " step " << step + 1;
        }
        EXPECT_EQ(gun.g.unkAC, 4);
        EXPECT_NEAR(gun.g.unkD4, c.shots * perShot, 1e-5f) << c.what;
    }
}

TEST_F(Security, HeadMatricesTurnWithTheSweepAndTheAim) {
    tst::SwitchModel m(8, -1, {0, 0, 0, 0, 0, 0});
    m.model.scale = 2.0f;
    Mtxf world{};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = world.m[3][3] = 1.0f;
    RenderPosView mtxs[3]{};
    // The camera's head: its base matrix turned by the sweep yaw, placed at the runtime position.
    makeCamera(0.0f);
    cam_.base.model = &m.model;
    cam_.base.mtx = world;
    cam_.base.runtime_pos = {{10.0f, 20.0f, 30.0f}};
    cam_.unk84 = world;
    cam_.unkC8 = 0.5f;
    cctvMatrices(&cam_, mtxs, 3, &world);
    EXPECT_NEAR(mtxs[1].mtx.m[0][0], std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(mtxs[1].mtx.m[2][0], std::sin(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(mtxs[1].mtx.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(mtxs[1].mtx.m[3][2], 30.0f);
    // The autogun: yaw + 90 degrees, scaled by the model; the pitch about z on top of it.
    Gun gun(tile());
    gun.g.base.model = &m.model;
    gun.g.base.mtx = world;
    gun.g.unk90 = 0.3f;
    gun.g.unk9C = 0.2f;
    autogunMatrices(&gun.g, mtxs, 3, &world);
    EXPECT_NEAR(mtxs[1].mtx.m[0][0], 2.0f * std::cos(0.3f + kPi / 2), 1e-5f);
    EXPECT_NEAR(mtxs[1].mtx.m[1][1], 2.0f, 1e-6f);
    // Matrix 2 = matrix 1 x rotation about z by -pitch: its y axis picks up -sin(-0.2) of x.
    const f32 c = std::cos(-0.2f), s = std::sin(-0.2f);
    EXPECT_NEAR(mtxs[2].mtx.m[1][1], 2.0f * c, 1e-5f);
    EXPECT_NEAR(mtxs[2].mtx.m[1][0], -s * mtxs[1].mtx.m[0][0], 1e-5f);
}

} // namespace
