// The object tick: the first call's retick, the simulation owner with two players, landing,
// bounce and settle, slides with and without friction, the rocket's powered flight and the
// projectile's timeout by region, impact damage once, a modelless door's on-screen test, tinted glass and the
// iris door's swish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/objtick.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/standin_trace.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"

namespace {

// One object (a weapon record, so weapon items can be given) with a projectile, over a flat
// floor at height 0 in room 1.
struct Thing {
    WeaponObjRecord w{};
    PropRecord prop{};
    Projectile proj{};
    explicit Thing(StandTile* floor, s32 weapon = -1) {
        ObjectRecord& o = w.base;
        o.header.type = weapon >= 0 ? PROPDEF_COLLECTABLE : PROPDEF_PROP;
        w.weaponnum = static_cast<u8>(weapon < 0 ? 0 : weapon);
        w.timer = -1;
        o.prop = &prop;
        prop.type = weapon >= 0 ? PROP_TYPE_WEAPON : PROP_TYPE_OBJ;
        prop.obj = &o;
        prop.stan = floor;
        prop.pos = o.runtime_pos = {{0.0f, 100.0f, 0.0f}};
        for (s32 i = 0; i < 4; i++) {
            o.mtx.m[i][i] = 1.0f;
            proj.mtx.m[i][i] = 1.0f;
        }
        o.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
        o.projectile = &proj;
        proj.obj = &o;
    }
    ObjectRecord& obj() { return w.base; }
    // Both calls of one walk: the retick and the one that works.
    s32 tick() {
        EXPECT_EQ(objTick(&prop), TICKOP_RETICK);
        return objTick(&prop);
    }
};

class ObjTick : public testing::Test {
  protected:
    void SetUp() override {
        clock_ = g_ClockTimer, delta_ = g_GlobalTimerDelta, frame_ = D_80048380;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        D_80048380 = 100;
        g_ObjMoveStandIn = nullptr;
        g_GlassOpacityStandIn = 255;
        // Objects sit in room 0 (at rest, as made) or 1 (the floor's, once moved), both drawn this
        // frame, 400 units ahead of every player's view.
        rooms_.assign(kBgMaxRoomsJpn, s_room_info{});
        savedRooms_ = g_BgRoomInfo;
        g_BgRoomInfo = rooms_.data();
        g_BgNumberOfRoomsDrawn = 0;
        roomDrawn(true);
        usePlayersInView(1);
        floor_.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        file_ = std::make_unique<tst::StanFile>(floor_);
        sounds().clear();
        g_ObjSoundObserver = [](s32 s) { sounds().push_back(s); };
        standinTraceOpen();
    }
    void TearDown() override {
        standinTraceClose();
        g_ObjSoundObserver = nullptr;
        g_ObjMoveStandIn = nullptr;
        g_GlassOpacityStandIn = 255;
        g_BgRoomInfo = savedRooms_;
        g_ClockTimer = clock_, g_GlobalTimerDelta = delta_, D_80048380 = frame_;
    }
    // `n` players, each with a 90-degree view from (0, 100, 400) along -z; player 0 current.
    void usePlayersInView(s32 n) {
        tst::usePlayers(n);
        view_ = {};
        view_.m[0][0] = view_.m[1][1] = view_.m[2][2] = view_.m[3][3] = 1;
        view_.m[3][1] = 100;
        view_.m[3][2] = 400;
        for (s32 p = n - 1; p >= 0; p--) {
            set_cur_player(p);
            currentPlayerSetScreenSize(320, 240);
            currentPlayerSetScreenPosition(0, 0);
            currentPlayerSetPerspective(10, 90, 4.0f / 3.0f);
            currentPlayerSetCameraScale();
            currentPlayerSetViewToWorldMtxf(&view_);
            tolvviewUpdateFrustumPlanes();
            g_CurrentPlayer->field_488.pos = {{0.0f, 100.0f, 400.0f}};
        }
    }
    // Whether the objects' room is drawn this frame.
    void roomDrawn(bool drawn) { rooms_[0].room_rendered = rooms_[1].room_rendered = drawn ? 1 : 0; }
    std::vector<s_room_info> rooms_;
    s_room_info* savedRooms_ = nullptr;
    Mtxf view_{};
    StandTile* tile() { return file_->tile(0); }
    static std::vector<s32>& sounds() {
        static std::vector<s32> v;
        return v;
    }
    // How often the trace holds `name` (with its argument) since the last call.
    static s32 noted(const std::string& line) {
        const auto t = standinTraceClose();
        standinTraceOpen();
        return static_cast<s32>(std::count(t.begin(), t.end(), line));
    }
    tst::StanFileBuilder floor_;
    std::unique_ptr<tst::StanFile> file_;
    s32 clock_ = 0, frame_ = 0;
    f32 delta_ = 0.0f;
};

TEST_F(ObjTick, FirstCallOfAMovingObjectAsksForARetickAndDoesNothingElse) {
    Thing t(tile());
    t.prop.flags = PROPFLAG_ONSCREEN;
    t.proj.flags = PROJECTILEFLAG_AIRBORNE;
    t.proj.age = 7;
    EXPECT_EQ(objTick(&t.prop), TICKOP_RETICK);
    EXPECT_EQ(t.proj.age, 7u);
    EXPECT_FLOAT_EQ(t.prop.pos.y, 100.0f);
    EXPECT_FALSE(t.prop.flags & PROPFLAG_ONSCREEN);
    EXPECT_TRUE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_ISRETICK);
    // The second call of the walk does the work and clears the bit.
    EXPECT_EQ(objTick(&t.prop), TICKOP_NONE);
    EXPECT_EQ(t.proj.age, 8u);
    EXPECT_LT(t.prop.pos.y, 100.0f);
    EXPECT_FALSE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_ISRETICK);
    EXPECT_TRUE(t.prop.flags & PROPFLAG_ONSCREEN);
    // An object at rest is never reticked.
    Thing still(tile());
    still.obj().runtime_bitflags = 0;
    EXPECT_EQ(objTick(&still.prop), TICKOP_NONE);
}

TEST_F(ObjTick, TheSimulationRunsInTheThrowersCallOrTheFirstInTheShuffledOrder) {
    usePlayersInView(2);
    PropRecord me{}, other{};
    g_playerPointers[0]->prop = &me;
    g_playerPointers[1]->prop = &other;
    // Player 1 goes first this frame.
    array_PLAYER_IDs[0] = static_cast<PLAYER_ID>(1);
    array_PLAYER_IDs[1] = static_cast<PLAYER_ID>(0);
    struct Case {
        const char* what;
        PropRecord* owner;
        s32 simulatedBy; // player number
    };
    const Case cases[] = {
        {"thrown by player 0, second in the order", &me, 0},
        {"thrown by player 1", &other, 1},
        {"no thrower", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Thing t(tile());
        t.proj.flags = PROJECTILEFLAG_AIRBORNE;
        t.proj.ownerprop = c.owner;
        for (s32 p = 0; p < 2; p++) {
            set_cur_player(p);
            const u32 before = t.proj.age;
            t.tick();
            EXPECT_EQ(t.proj.age - before, p == c.simulatedBy ? 1u : 0u) << "player " << p;
        }
    }
    // At rest: the shade eases towards its target only in the first player's call; both calls
    // test visibility.
    Thing rest(tile());
    rest.obj().runtime_bitflags = 0;
    rest.obj().nextcol = {80, 80, 80, 255};
    for (s32 p = 0; p < 2; p++) {
        set_cur_player(p);
        rest.prop.flags = 0;
        objTick(&rest.prop);
        EXPECT_TRUE(rest.prop.flags & PROPFLAG_ONSCREEN);
        EXPECT_EQ(rest.obj().shadecol.r, p == 0 ? 0 : 10) << "player " << p;
    }
    usePlayersInView(1);
    array_PLAYER_IDs[0] = static_cast<PLAYER_ID>(0);
    array_PLAYER_IDs[1] = static_cast<PLAYER_ID>(1);
}

TEST_F(ObjTick, LandingBouncesOrSettles) {
    // Just above the floor, falling at 4 units per tick once this tick's gravity is added.
    struct Case {
        const char* what;
        f32 restitution;
        u32 flags;
        u32 contacts; // before the landing
        f32 speedIn;
        f32 bounce; // speed upward after the landing
        bool settled;
    };
    const f32 g = 0.277778f;
    const Case cases[] = {
        {"0.5 at 4: 2 is below the minimum, settles", 0.5f, 0, 0, 4.0f, 2.0f, true},
        {"minimum-bounce bit, first contact", 0.5f, PROJECTILEFLAG_MINBOUNCE, 0, 4.0f, 2.22222f, false},
        {"minimum-bounce bit, a later contact", 0.5f, PROJECTILEFLAG_MINBOUNCE, 1, 4.0f, 2.0f, true},
        {"0.5 at 8 bounces at 4", 0.5f, 0, 0, 8.0f, 4.0f, false},
        {"no restitution settles", 0.0f, 0, 0, 4.0f, -4.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Thing t(tile());
        t.prop.pos.y = t.obj().runtime_pos.y = 2.0f;
        t.proj.flags = PROJECTILEFLAG_AIRBORNE | c.flags;
        t.proj.speed = {{0.0f, -c.speedIn + g, 0.0f}};
        t.proj.unk8C = c.restitution;
        t.proj.unk90 = c.contacts;
        t.tick();
        // It sank below the floor: it lands at the floor plus 4 (no box), not where it got to.
        EXPECT_FLOAT_EQ(t.prop.pos.y, 4.0f);
        EXPECT_FLOAT_EQ(t.obj().runtime_pos.y, 4.0f);
        EXPECT_NEAR(t.proj.speed.y, c.bounce, 1e-4f);
        EXPECT_EQ(t.proj.unk90, c.contacts + 1);
        const auto trace = standinTraceClose();
        standinTraceOpen();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "objSettle"), c.settled ? 1 : 0);
        EXPECT_EQ(!(t.proj.flags & PROJECTILEFLAG_AIRBORNE), c.settled);
        // The hard landing is paid for in the same call's damage step.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "objApplyDamage 0"), 1);
        EXPECT_FALSE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_IMPACTDAMAGE);
    }
    // Falling freely above the floor: half of each end speed, no contact.
    Thing t(tile());
    t.proj.flags = PROJECTILEFLAG_AIRBORNE;
    t.proj.speed = {{1.0f, 0.0f, 0.0f}};
    t.tick();
    EXPECT_NEAR(t.prop.pos.y, 100.0f - g / 2.0f, 1e-4f);
    EXPECT_NEAR(t.proj.speed.y, -g, 1e-6f);
    EXPECT_FLOAT_EQ(t.prop.pos.x, 1.0f);
    EXPECT_EQ(t.proj.unk90, 0u);
}

TEST_F(ObjTick, WallContactReflectsTheSpeed) {
    g_ObjMoveStandIn = [](ObjectRecord*, coord3d*, coord3d* contact, coord3d* normal) {
        *contact = {{0.0f, 50.0f, 0.0f}};
        *normal = {{-1.0f, 0.0f, 0.0f}};
        return 0;
    };
    Thing t(tile(), ITEM_KNIFE);
    t.proj.flags = PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_KEEPSPIN;
    t.proj.speed = {{10.0f, 1.0f, 0.0f}};
    t.proj.unk8C = 0.5f;
    t.tick();
    // v - (1 + e)(v.n)n: the x speed turns back at half its size; not falling, no landing.
    EXPECT_NEAR(t.proj.speed.x, -5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(t.prop.pos.y, 100.0f);
    EXPECT_EQ(t.proj.unk90, 1u);
    EXPECT_EQ(sounds(), std::vector<s32>{3}); // a knife on a wall
}

TEST_F(ObjTick, SlidesLoseATenthPerTickWithoutFrictionAndFTimesDtWithIt) {
    struct Case {
        f32 friction;
        f32 speedIn;
        s32 ticks;
        f32 speedOut;
        f32 x; // after the tick
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1, 0.9f, 1.0f},
        {0.0f, 1.0f, 2, 0.9f, 2.0f}, // moved every tick, slowed once by the frame
        {0.25f, 1.0f, 1, 0.75f, 1.0f},
        {0.25f, 1.0f, 2, 0.5f, 2.0f},
        {2.0f, 1.0f, 1, 0.0f, 1.0f}, // the friction exceeds the speed: it stops
        {0.0f, 0.1f, 1, 0.0f, 0.1f}, // 0.09 is below 0.1: both speeds go to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "friction " << c.friction << " ticks " << c.ticks);
        g_ClockTimer = c.ticks;
        g_GlobalTimerDelta = static_cast<f32>(c.ticks);
        Thing t(tile());
        t.proj.unk60 = 1.0f;
        t.proj.unk94 = c.friction;
        t.proj.speed = {{c.speedIn, 0.0f, 0.0f}};
        t.tick();
        EXPECT_NEAR(t.proj.speed.x, c.speedOut, 1e-5f);
        EXPECT_NEAR(t.prop.pos.x, c.x, 1e-5f);
        EXPECT_FLOAT_EQ(t.prop.pos.y, 4.0f); // on the floor
        EXPECT_EQ(t.obj().runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE, RUNTIMEBITFLAG_HASPROJECTILE);
    }
    // Still and turned to rest: the projectile goes.
    Thing t(tile());
    t.proj.unk60 = 1.0f;
    t.tick();
    EXPECT_FALSE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE);
    EXPECT_EQ(t.obj().projectile, nullptr);
    EXPECT_EQ(noted("projectileFree"), 1);
}

TEST_F(ObjTick, ARocketFliesPoweredThenFalls) {
    const u32 last = kRegion.pal ? 250u : 300u;
    EXPECT_EQ(objRocketPoweredTicks(), last);
    struct Case {
        u32 airborne; // ticks before this one
        bool powered;
    };
    for (const Case& c : {Case{last - 1, true}, Case{last, false}}) {
        SCOPED_TRACE(testing::Message() << "airborne " << c.airborne + 1);
        Thing t(nullptr, ITEM_ROCKETROUND);
        t.proj.flags = PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_POWERED;
        t.proj.unk10 = {{0.0f, 0.0f, 1.0f}};
        t.proj.unk1C = 0.1f;
        t.proj.unkA8 = c.airborne;
        t.tick();
        EXPECT_EQ(t.proj.unkA8, c.airborne + 1);
        EXPECT_EQ((t.proj.flags & PROJECTILEFLAG_POWERED) != 0, c.powered);
        EXPECT_EQ(t.proj.unk1C, c.powered ? 0.1f : 0.0f);
        EXPECT_EQ(noted("explosionCreateSmoke 8"), c.powered ? 1 : 0);
        EXPECT_EQ(t.w.timer, -1);
        // Powered: no gravity, the vertical speed is only the thrust.
        if (c.powered) {
            EXPECT_NEAR(t.prop.pos.y, 100.1f, 1e-4f);
        }
    }
    // Faster than 166.67 units per tick: the thrust stops.
    Thing fast(nullptr, ITEM_ROCKETROUND);
    fast.proj.flags = PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_POWERED;
    fast.proj.unk10 = {{0.0f, 0.0f, 1.0f}};
    fast.proj.speed = {{0.0f, 0.0f, 167.0f}};
    fast.tick();
    EXPECT_EQ(fast.proj.unk10.z, 0.0f);
    // A contact sets it off.
    g_ObjMoveStandIn = [](ObjectRecord*, coord3d*, coord3d*, coord3d* normal) {
        *normal = {{0.0f, 0.0f, -1.0f}};
        return 0;
    };
    Thing hit(nullptr, ITEM_ROCKETROUND);
    hit.proj.flags = PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_POWERED;
    hit.tick();
    EXPECT_EQ(hit.w.timer, 0);
}

TEST_F(ObjTick, AProjectileTimesOutAfterFortySeconds) {
    const u32 life = kRegion.pal ? 2000u : 2400u;
    EXPECT_EQ(objProjectileLifetime(), life);
    Thing t(tile());
    t.proj.flags = PROJECTILEFLAG_AIRBORNE;
    t.proj.age = life - 1;
    t.tick();
    EXPECT_FALSE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_REMOVE);
    t.tick();
    EXPECT_TRUE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_REMOVE);
    // The next tick frees it (regenerating when its setup says so).
    t.obj().header.state = PROPSTATE_RESPAWN;
    EXPECT_EQ(objTick(&t.prop), TICKOP_FREE);
    EXPECT_EQ(noted("objFree 4"), 1);
}

TEST_F(ObjTick, ImpactDamageIsTakenOnceCreditedToTheThrower) {
    usePlayersInView(2);
    Thing t(tile());
    t.obj().runtime_bitflags = RUNTIMEBITFLAG_IMPACTDAMAGE | (2u << 17);
    set_cur_player(0);
    objTick(&t.prop);
    set_cur_player(1);
    objTick(&t.prop);
    EXPECT_EQ(noted("objApplyDamage 0"), 1);
    EXPECT_FALSE(t.obj().runtime_bitflags & RUNTIMEBITFLAG_IMPACTDAMAGE);
    usePlayersInView(1);
}

TEST_F(ObjTick, RegeneratingOrHiddenObjectsAreNeverOnScreen) {
    struct Case {
        u32 runtime, flags2;
        s32 inView;
        bool onscreen;
    };
    const Case cases[] = {
        {0, 0, 1, true},         {RUNTIMEBITFLAG_REGENERATING, 0, 1, false},
        {0, 0x80000, 1, false},  {0, 0, 0, false},
        {0, 0x4000000, 0, true}, // always drawn
    };
    for (const Case& c : cases) {
        Thing t(tile());
        t.obj().runtime_bitflags = c.runtime;
        t.obj().flags2 = c.flags2;
        roomDrawn(c.inView != 0);
        objTick(&t.prop);
        EXPECT_EQ((t.prop.flags & PROPFLAG_ONSCREEN) != 0, c.onscreen);
    }
}

TEST_F(ObjTick, ADoorWithoutAModelIsSeenByItsBoxNotItsCentre) {
    // The view looks along -z from (0, 100, 400), 45 degrees up and down. A door 190 high, 100
    // wide and 10 deep, its centre 35 ahead and 60 below the eye: the centre itself lies at
    // atan(60 / 35) = 60 degrees down, out of view, while the door's upper half fills it. The
    // sphere round its box has radius sqrt(50^2 + 95^2 + 5^2) = 107.5, so a door 200 behind
    // the eye stays off screen.
    struct Case {
        const char* what;
        f32 y, z;
        bool onscreen;
    };
    const Case cases[] = {
        {"close up, its centre below the view", 40.0f, 365.0f, true},
        {"far ahead", 40.0f, -400.0f, true},
        {"behind the eye", 40.0f, 600.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRecord d{};
        PropRecord prop{};
        d.base.header.type = PROPDEF_DOOR;
        d.base.prop = &prop;
        prop.type = PROP_TYPE_DOOR;
        prop.door = &d;
        prop.stan = tile();
        prop.rooms[0] = 0;
        prop.rooms[1] = kPropRoomsEnd;
        d.base.runtime_pos = prop.pos = {{0.0f, c.y, c.z}};
        d.bbox.Bounds = {-50, 50, -95, 95, -5, 5};
        d.maxFrac = d.perimFrac = 60.0f;
        d.portalNumber = -1;
        objTick(&prop);
        EXPECT_EQ((prop.flags & PROPFLAG_ONSCREEN) != 0, c.onscreen);
    }
}

TEST_F(ObjTick, TintedGlassTakesItsOpacityForEveryViewer) {
    for (s32 players : {1, 2}) {
        usePlayersInView(players);
        for (s32 opacity : {255, 128}) {
            TintedGlassRecord g{};
            PropRecord prop{};
            g.base.header.type = PROPDEF_TINTED_GLASS;
            g.base.prop = &prop;
            prop.type = PROP_TYPE_OBJ;
            prop.obj = &g.base;
            g.portalnum = -1;
            g_GlassOpacityStandIn = opacity;
            for (s32 p = 0; p < players; p++) {
                set_cur_player(p);
                g.calculatedopacity = -1;
                objTick(&prop);
                EXPECT_EQ(g.calculatedopacity, opacity) << players << " players, call " << p;
            }
        }
    }
    usePlayersInView(1);
}

TEST_F(ObjTick, AnIrisDoorSwishesOnceEachWayAcrossThirtyPercent) {
    struct Case {
        f32 from;
        s8 state;
        f32 speed;
        std::vector<s32> heard;
    };
    // maxFrac 90: the blades start at 27.
    const Case cases[] = {
        {25.0f, DOORSTATE_OPENING, 4.0f, {202}},
        {29.0f, DOORSTATE_CLOSING, 4.0f, {203}},
        {20.0f, DOORSTATE_OPENING, 4.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " state " << int(c.state));
        DoorRecord d{};
        PropRecord prop{};
        d.base.header.type = PROPDEF_DOOR;
        d.base.prop = &prop;
        prop.type = PROP_TYPE_DOOR;
        prop.door = &d;
        d.doorType = DOORTYPE_IRIS;
        d.doorOpenSound = 0; // quiet sound set: only the blades are heard
        d.maxFrac = 90.0f;
        d.perimFrac = 90.0f;
        d.accel = d.decel = 100.0f;
        d.maxSpeed = c.speed;
        d.speed = c.state == DOORSTATE_OPENING ? c.speed : -c.speed;
        d.openPosition = c.from;
        d.openstate = c.state;
        d.portalNumber = -1;
        g_GlobalTimer += 10;
        objTick(&prop);
        EXPECT_NE(d.openPosition, c.from);
        EXPECT_EQ(sounds(), c.heard);
        sounds().clear();
    }
}

} // namespace
