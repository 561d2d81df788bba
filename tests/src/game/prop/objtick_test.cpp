// The object tick: the first call's retick, the simulation owner with two players, landing,
// bounce and settle, slides with and without friction, the rocket's powered flight and the
// projectile's timeout by region, impact damage once, a modelless door's on-screen test, tinted glass and the
// iris door's swish, the turning parts of eyelid and iris doors and the shelves of racks, and the
// portals that tinted glass and door windows open and close on a loaded stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bg_builder.h"
#include "bg_world.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/smoke.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/objtick.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "players.h"
#include "region.h"
#include "stage9_stan.h"
#include "stan_builder.h"

// The smoke the objects ask for, noted by type.
void explosionCreateSmoke(coord3d* /*pos*/, StandTile* /*stan*/, s16 smoke_type, u8* /*rooms*/,
                          s32 /*fixedrooms*/) {
    frameTraceNoteArg("explosionCreateSmoke", smoke_type);
}

namespace {
s32 g_glassAnswer = 255;
} // namespace
// The pane's opacity as each case wants it, in place of the motion module's fade.
s32 glassCalculateOpacity(coord3d* /*pos*/, f32 /*xludist*/, f32 /*opadist*/, f32 /*minAlpha*/) {
    return g_glassAnswer;
}

// The move with collision as each case wants it, in place of the motion module's; without a
// case's own the object moves freely.
s32 (*g_ObjMoveStandIn)(ObjectRecord* obj, coord3d* pos, coord3d* contact, coord3d* normal) = nullptr;
s32 objTryMovePropWithCollision(ObjectRecord* obj, coord3d* pos, coord3d* contact, coord3d* normal) {
    if (g_ObjMoveStandIn) {
        return g_ObjMoveStandIn(obj, pos, contact, normal);
    }
    obj->runtime_pos = *pos;
    if (obj->prop) {
        obj->prop->pos = *pos;
    }
    return 1;
}

// Whether a slide's way is blocked, as each case wants it, in place of the hit tests'; the ways
// asked are noted.
namespace {
bool g_wayBlocked = false;
std::vector<std::pair<coord3d, coord3d>> g_waysAsked;
} // namespace
s32 projectileWayIsBlocked(ObjectRecord* /*obj*/, coord3d* from, coord3d* to) {
    g_waysAsked.emplace_back(*from, *to);
    return g_wayBlocked ? 1 : 0;
}

// A recording fake of the damage entry the tick hands impacts to.
void objApplyDamage(ObjectRecord* /*obj*/, f32 /*damage*/, coord3d* /*pos*/, s32 weapon, s32 /*player*/) {
    frameTraceNoteArg("objApplyDamage", weapon);
}

// Spy: the tick's freeing is noted with its regeneration argument, and nothing is freed.
void objFree(ObjectRecord* /*obj*/, s32 /*freeprop*/, s32 canregen) {
    frameTraceNoteArg("objFree", canregen);
}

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
        g_glassAnswer = 255;
        g_wayBlocked = false;
        g_waysAsked.clear();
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
        frameTraceOpen();
    }
    void TearDown() override {
        frameTraceClose();
        g_ObjSoundObserver = nullptr;
        g_ObjMoveStandIn = nullptr;
        g_glassAnswer = 255;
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
        const auto t = frameTraceClose();
        frameTraceOpen();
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
        const auto trace = frameTraceClose();
        frameTraceOpen();
        EXPECT_EQ(t.proj.unk64 != 0.0f, c.settled) << "settling sets a turn rate";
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

TEST_F(ObjTick, APropThatStopsAFlightTakesTheSpeedIntoItsFace) {
    // A grenade at 10 across and 3 along z, 1 up (0.722222 after this tick's gravity), restitution
    // 0.5, stopped where it is by the move (no landing above the floor).
    struct Case {
        const char* what;
        bool prop; // the move stopped at a prop, else at a wall
        coord3d normal;
        coord3d speed; // afterwards
    };
    const f32 vy = 1.0f - 0.277778f;
    const Case cases[] = {
        {"a wall turns it back at half its speed", false, {{-1, 0, 0}}, {{-5, vy, 3}}},
        {"a prop: its speed into the face goes", true, {{-1, 0, 0}}, {{0, vy, 3}}},
        {"a prop's slanted face: only the part across the floor", true, {{-0.6f, 0.8f, 0}}, {{0, vy, 3}}},
        {"a prop it moves away from", true, {{1, 0, 0}}, {{10, vy, 3}}},
    };
    static PropRecord box;
    static bool hitsBox;
    static coord3d faceNormal;
    box = PropRecord{};
    box.type = PROP_TYPE_OBJ;
    g_ObjMoveStandIn = [](ObjectRecord*, coord3d*, coord3d* contact, coord3d* normal) {
        *contact = {{0.0f, 100.0f, 0.0f}};
        *normal = faceNormal;
        D_80030B0C = hitsBox ? &box : nullptr;
        return 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hitsBox = c.prop;
        faceNormal = c.normal;
        sounds().clear();
        Thing t(tile(), ITEM_GRENADE);
        t.proj.flags = PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_KEEPSPIN;
        t.proj.speed = {{10.0f, 1.0f, 3.0f}};
        t.proj.unk8C = 0.5f;
        t.tick();
        for (s32 i = 0; i < 3; i++) {
            EXPECT_NEAR(t.proj.speed.f[i], c.speed.f[i], 1e-5f) << "axis " << i;
        }
        EXPECT_TRUE(t.proj.flags & PROJECTILEFLAG_AIRBORNE);
        EXPECT_EQ(t.proj.unk90, 1u);
        EXPECT_EQ(sounds(), std::vector<s32>{45});
    }
}

TEST_F(ObjTick, ASlideWhoseWayIsBlockedStaysWhereItWas) {
    // Settled 30 above the floor at the origin, sliding at 5 along x without friction: the floor
    // walk takes it to x 5 on the floor (height 4); its way is asked level at the higher height.
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "free");
        g_wayBlocked = blocked;
        g_waysAsked.clear();
        Thing t(tile());
        t.prop.pos = t.obj().runtime_pos = {{0.0f, 30.0f, 0.0f}};
        t.proj.unk60 = 1.0f;
        t.proj.speed = {{5.0f, 0.0f, 0.0f}};
        t.tick();
        ASSERT_EQ(g_waysAsked.size(), 1u);
        EXPECT_FLOAT_EQ(g_waysAsked[0].first.x, 0.0f);
        EXPECT_FLOAT_EQ(g_waysAsked[0].first.y, 30.0f);
        EXPECT_FLOAT_EQ(g_waysAsked[0].second.x, 5.0f);
        EXPECT_FLOAT_EQ(g_waysAsked[0].second.y, 30.0f);
        EXPECT_FLOAT_EQ(t.prop.pos.x, blocked ? 0.0f : 5.0f);
        EXPECT_FLOAT_EQ(t.obj().runtime_pos.x, blocked ? 0.0f : 5.0f);
        EXPECT_FLOAT_EQ(t.prop.pos.y, blocked ? 30.0f : 4.0f);
        EXPECT_EQ(t.prop.stan, tile());
        EXPECT_FLOAT_EQ(t.proj.speed.x, blocked ? 0.0f : 4.5f);
        // Stopped against what blocked it, it comes to rest at its next tick.
        t.tick();
        EXPECT_EQ((t.obj().runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) == 0, blocked);
    }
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
    EXPECT_TRUE(t.proj.flags & PROJECTILEFLAG_FREE);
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
            g_glassAnswer = opacity;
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

// A model whose switch nodes are position nodes at the given points, on a skeleton, with
// `matrices` render matrices and a bounding radius of 100.
struct PartModel {
    ModelFileHeader hdr{};
    ModelNode root{};
    ModelRoData rootData{};
    std::vector<ModelNode> nodes;
    std::vector<ModelRoData> data;
    std::vector<ModelNode*> switches;
    Model inst{};
    PartModel(ModelSkeleton* skel, s32 matrices, const std::vector<coord3d>& at)
        : nodes(at.size()), data(at.size()), switches(at.size()) {
        root.Opcode = MODELNODE_OPCODE_HEADER;
        root.Data = &rootData;
        for (size_t i = 0; i < at.size(); i++) {
            nodes[i].Opcode = MODELNODE_OPCODE_GROUP;
            nodes[i].Data = &data[i];
            data[i].Group.Origin = at[i];
            switches[i] = &nodes[i];
        }
        hdr.RootNode = &root;
        hdr.Skeleton = skel;
        hdr.Switches = switches.data();
        hdr.numSwitches = static_cast<s16>(at.size());
        hdr.numMatrices = static_cast<s16>(matrices);
        hdr.BoundingVolumeRadius = 100.0f;
        inst.obj = &hdr;
        inst.scale = 1.0f;
        inst.rwdatalen = -1;
    }
    const Mtxf& mtx(s32 i) const { return inst.render_pos[i].mtx; }
};

// m applied to the point p.
coord3d apply(const Mtxf& m, const coord3d& p) {
    coord3d r;
    for (s32 j = 0; j < 3; j++) {
        r.f[j] = m.m[0][j] * p.x + m.m[1][j] * p.y + m.m[2][j] * p.z + m.m[3][j];
    }
    return r;
}

// Matrix `index` takes `probe` to where matrix 0 takes `expected`: the part's place and turn
// in the model's own space.
struct PartProbe {
    s32 index;
    coord3d probe, expected;
};

TEST_F(ObjTick, EyelidAndIrisDoorsTurnTheirPartsAndRacksPlaceTheirShelves) {
    // The matrices come from the frame's memory; the banks it is carved from are set up again,
    // and the players' view with them.
    tst::setUpMemoryBanks();
    dynInitMemory();
    usePlayersInView(1);
    // A world-to-screen matrix that turns and moves, so matrix 0 is no plain translation.
    Mtxf cam;
    matrix_4x4_set_rotation_around_y(0.5f, &cam);
    cam.m[3][0] = 3.0f;
    cam.m[3][1] = -100.0f;
    cam.m[3][2] = -400.0f;
    currentPlayerSetMatrix10CC(&cam);
    const f32 c27 = 0.89100652f, s27 = 0.45399050f; // cos and sin of 27 degrees
    struct Case {
        const char* what;
        ModelSkeleton* skel;
        u8 type;
        u16 doorType;
        f32 open, maxFrac;
        s32 matrices;
        std::vector<coord3d> switches;
        std::vector<PartProbe> probes;
    };
    // Eyelid lids at switch nodes 1 (50 up) and 2 (50 down); at 90 degrees open the upper lid's
    // +z turns to +y and the lower's to -y. Iris arms at switch nodes 1, 3, ..., 11 (20 up) and
    // blades at 2, 4, ..., 12 (10 along x on their arm); maxFrac 90 puts the arms' start at 27.
    const std::vector<coord3d> lids = {{{0, 0, 0}}, {{0, 50, 0}}, {{0, -50, 0}}};
    std::vector<coord3d> iris = {{{0, 0, 0}}};
    for (s32 i = 0; i < 6; i++) {
        iris.push_back({{0, 20, 0}});
        iris.push_back({{10, 0, 0}});
    }
    const Case cases[] = {
        {"eyelid shut",
         &skeleton_eyelid_door,
         PROPDEF_DOOR,
         DOORTYPE_EYE,
         0.0f,
         90.0f,
         3,
         lids,
         {{1, {{0, 0, 1}}, {{0, 50, 1}}}, {2, {{0, 0, 1}}, {{0, -50, 1}}}}},
        {"eyelid open at 90 degrees",
         &skeleton_eyelid_door,
         PROPDEF_DOOR,
         DOORTYPE_EYE,
         90.0f,
         90.0f,
         3,
         lids,
         {{1, {{0, 0, 1}}, {{0, 51, 0}}}, {2, {{0, 0, 1}}, {{0, -51, 0}}}}},
        // Fully open: both the arms (63 x 90 / 63) and the blades turn by 90 degrees.
        {"iris open",
         &skeleton_iris_door,
         PROPDEF_DOOR,
         DOORTYPE_IRIS,
         90.0f,
         90.0f,
         13,
         iris,
         {{1, {{1, 0, 0}}, {{0, 21, 0}}},
          {2, {{1, 0, 0}}, {{-1, 30, 0}}},
          {11, {{1, 0, 0}}, {{0, 21, 0}}},
          {12, {{1, 0, 0}}, {{-1, 30, 0}}}}},
        // At exactly 30 % the arms have not started; the blades have turned 27 degrees.
        {"iris at 30 percent",
         &skeleton_iris_door,
         PROPDEF_DOOR,
         DOORTYPE_IRIS,
         27.0f,
         90.0f,
         13,
         iris,
         {{1, {{1, 0, 0}}, {{1, 20, 0}}}, {2, {{1, 0, 0}}, {{10 + c27, 20 + s27, 0}}}}},
        // Shelves at switch nodes 0 to 3, 10 apart upwards, in matrices 1 to 4.
        {"rack",
         nullptr,
         PROPDEF_RACK,
         0,
         0.0f,
         0.0f,
         5,
         {{{0, 10, 0}}, {{0, 20, 0}}, {{0, 30, 0}}, {{0, 40, 0}}},
         {{1, {{1, 0, 0}}, {{1, 10, 0}}}, {4, {{1, 0, 0}}, {{1, 40, 0}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartModel model(c.skel, c.matrices, c.switches);
        DoorRecord d{};
        PropRecord prop{};
        ObjectRecord& o = d.base;
        o.header.type = c.type;
        o.prop = &prop;
        o.model = &model.inst;
        prop.type = c.type == PROPDEF_DOOR ? PROP_TYPE_DOOR : PROP_TYPE_OBJ;
        prop.obj = &o;
        prop.rooms[0] = 0;
        prop.rooms[1] = kPropRoomsEnd;
        prop.stan = tile();
        o.runtime_pos = prop.pos = {{0.0f, 100.0f, 0.0f}};
        for (s32 i = 0; i < 4; i++) {
            o.mtx.m[i][i] = 1.0f;
        }
        d.doorType = c.doorType;
        d.openPosition = c.open;
        d.maxFrac = d.perimFrac = c.maxFrac;
        d.portalNumber = -1;
        g_GlobalTimer += 10;
        objTick(&prop);
        ASSERT_TRUE(prop.flags & PROPFLAG_ONSCREEN);
        ASSERT_NE(model.inst.render_pos, nullptr);
        for (const PartProbe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "matrix " << p.index);
            const coord3d got = apply(model.mtx(p.index), p.probe);
            const coord3d want = apply(model.mtx(0), p.expected);
            for (s32 j = 0; j < 3; j++) {
                EXPECT_NEAR(got.f[j], want.f[j], 1e-3f) << "axis " << j;
            }
        }
    }
    currentPlayerSetMatrix10CC(nullptr);
}

// A stage of two box rooms joined by portal 0, loaded as a stage load does, for `players`
// players; the portal's state is the background's own.
class ObjTickPortal : public testing::Test {
  protected:
    void TearDown() override {
        g_glassAnswer = 255;
        array_PLAYER_IDs[0] = static_cast<PLAYER_ID>(0);
        array_PLAYER_IDs[1] = static_cast<PLAYER_ID>(1);
    }
    static tst::BgRoom box(int16_t z0, int16_t z1) {
        tst::BgRoom r;
        r.vtx = {{-50, 0, z0, 0, 0, 0, {0, 0, 0, 0}}, {50, 100, z1, 0, 0, 0, {0, 0, 0, 0}}};
        r.pri = {tst::bgEnd()};
        return r;
    }
    // Loads the stage again only when the player count changes (the cases share a load).
    void load(s32 players) {
        if (files_ && players == players_) {
            return;
        }
        players_ = players;
        tst::BgFileBuilder b;
        b.rooms = {box(0, 100), box(-100, 0)};
        b.portals = {{1, 2, 0, 0, {{-10, 0, 0}, {10, 0, 0}, {10, 50, 0}, {-10, 50, 0}}}};
        files_.reset(); // the cartridge window holds one mapping at a time
        files_ = std::make_unique<tst::BgFiles>(b.build(), synth::synthStage9StanFile());
        tst::resetStageHeap(0x40000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        array_PLAYER_IDs[0] = static_cast<PLAYER_ID>(0);
        array_PLAYER_IDs[1] = static_cast<PLAYER_ID>(1);
        set_cur_player(0);
        const char* why = nullptr;
        ASSERT_EQ(bgLoadFileChecked(9, &why), 1) << (why ? why : "");
        ASSERT_GE(g_BgPortalCount, 1);
    }
    // Whether portal 0 is open to sight.
    static bool portalOpen() { return bgGetDataPortalsControlBytes1Bit1(0) == 0; }
    static void setPortal(bool open) { bgToggleDataPortalsContrlBytes1Bit1(0, open ? 1 : 0); }
    // One frame: every player's call of the tick.
    static void tickAll(PropRecord* prop, s32 players) {
        for (s32 p = 0; p < players; p++) {
            set_cur_player(p);
            objTick(prop);
        }
        set_cur_player(0);
    }
    std::unique_ptr<tst::BgFiles> files_;
    s32 players_ = 0;
};

TEST_F(ObjTickPortal, TintedGlassHidesItsPortalWhenOpaqueInAOnePlayerGame) {
    struct Case {
        s32 players, opacity;
        bool openBefore, openAfter;
    };
    const Case cases[] = {
        {1, 255, true, false},
        {1, 128, false, true},
        {1, 254, false, true},
        // Several players each see the pane differently: the portal is left as it was.
        {2, 255, true, true},
        {2, 128, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, opacity " << c.opacity);
        load(c.players);
        TintedGlassRecord g{};
        PropRecord prop{};
        g.base.header.type = PROPDEF_TINTED_GLASS;
        g.base.prop = &prop;
        prop.type = PROP_TYPE_OBJ;
        prop.obj = &g.base;
        prop.rooms[0] = kPropRoomsEnd;
        g.portalnum = 0;
        g_glassAnswer = c.opacity;
        setPortal(c.openBefore);
        tickAll(&prop, c.players);
        EXPECT_EQ(g.calculatedopacity, c.opacity);
        EXPECT_EQ(portalOpen(), c.openAfter);
    }
    // A pane with no portal behind it touches none.
    load(1);
    TintedGlassRecord g{};
    PropRecord prop{};
    g.base.header.type = PROPDEF_TINTED_GLASS;
    g.base.prop = &prop;
    prop.type = PROP_TYPE_OBJ;
    prop.obj = &g.base;
    prop.rooms[0] = kPropRoomsEnd;
    g.portalnum = -1;
    setPortal(true);
    tickAll(&prop, 1);
    EXPECT_TRUE(portalOpen());
}

TEST_F(ObjTickPortal, AShutOpaqueWindowShowsThroughOnlyWhileAPlainDoorsWindowPartIsHidden) {
    struct Case {
        const char* what;
        s32 players;
        ModelSkeleton* skel; // null: no model
        s32 partWord;        // switch node 1's read/write word
        s32 opacity;
        f32 open;
        bool openAfter;
    };
    const Case cases[] = {
        {"see-through window", 1, nullptr, 1, 128, 0.0f, true},
        {"opaque but ajar", 1, nullptr, 1, 255, 0.5f, true},
        {"opaque and shut, no model", 1, nullptr, 0, 255, 0.0f, false},
        {"plain door, window part hidden", 1, &skeleton_door, 0, 255, 0.0f, true},
        {"plain door, window part shown", 1, &skeleton_door, 1, 255, 0.0f, false},
        {"another skeleton, its part hidden", 1, &skeleton_iris_door, 0, 255, 0.0f, false},
        {"two players: left as it was", 2, nullptr, 1, 128, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.players);
        PartModel model(c.skel, 1, {{{0, 0, 0}}, {{0, 0, 0}}});
        // Switch node 1 is the window part: a switch whose word says whether it is drawn.
        u32 words[1] = {static_cast<u32>(c.partWord)};
        model.nodes[1].Opcode = MODELNODE_OPCODE_SWITCH;
        model.nodes[1].Parent = &model.root;
        model.data[1].Switch.RwDataIndex = 0;
        model.inst.datas = words;
        model.inst.rwdatalen = 1;
        DoorRecord d{};
        PropRecord prop{};
        d.base.header.type = PROPDEF_DOOR;
        d.base.prop = &prop;
        d.base.model = c.skel ? &model.inst : nullptr;
        prop.type = PROP_TYPE_DOOR;
        prop.door = &d;
        prop.rooms[0] = kPropRoomsEnd;
        d.doorFlags = DOORFLAG_WINDOWED;
        d.openPosition = c.open;
        d.maxFrac = d.perimFrac = 1.0f;
        d.portalNumber = 0;
        g_glassAnswer = c.opacity;
        setPortal(false);
        tickAll(&prop, c.players);
        EXPECT_EQ(d.calculatedopacity, c.opacity);
        EXPECT_EQ(portalOpen(), c.openAfter);
    }
}

} // namespace
