// Smoke, scorch, debris and shake: both smoke tables of the region, the puff schedules, the
// end of a cloud, the multiplayer stop, scorch decals of one player in a ring, the debris ring
// (halved on stages 29 and 30) and its fall, and the shake's countdown and sign.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/config.h"
#include "core/memp.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"

namespace {

// The expected numbers are picked at compile time, so the 50 Hz test, which includes this source
// whole, runs the same bodies against its own column of values.
constexpr bool kPal = kRegion.pal;

// Fixture that gives each test a fresh stage and an all-zero room table. load() rebuilds the
// buffers for a player count and stage, cloud() makes a smoke cloud and finds its slot, and tick()
// advances one frame. Globals the tests change are saved in SetUp and put back in TearDown, so
// that one test cannot disturb the next.
class SmokeTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        PropStageTest::SetUp();
        saved_ = {g_ClockTimer, g_GlobalTimer};
        savedStage_ = g_CurrentStageToLoad;
        savedTable_ = g_BgRoomTable;
        savedScale_ = room_data_float1;
        // With every room at the origin and a scale of 1, room-relative coordinates equal world
        // ones. The scorch test changes both to make the conversion visible.
        table_.assign(kBgMaxRooms, bg_room_data{});
        g_BgRoomTable = table_.data();
        room_data_float1 = 1.0f;
        g_ClockTimer = 1;
        g_GlobalTimer = 0;
        load(1);
    }
    void TearDown() override {
        g_ClockTimer = saved_[0];
        g_GlobalTimer = saved_[1];
        g_CurrentStageToLoad = savedStage_;
        // The global has to stop pointing into table_ here, because the vector dies with the
        // fixture.
        g_BgRoomTable = savedTable_;
        room_data_float1 = savedScale_;
        g_NumExplosionEntries = 0;
        g_NumSmokeEntries = 0;
        tst::usePlayers(1);
        PropStageTest::TearDown();
    }
    // Starts over with empty buffers, which makes pointers from an earlier cloud() or pieces()
    // stale. The order matters: the bank is reset before anything is taken from it, and the player
    // count and stage number are set before the buffers are allocated, since the debris ring is
    // sized from both.
    void load(s32 players, s32 stage = LEVELID_BUNKER1) {
        mempResetBank(MEMPOOL_STAGE);
        PropStageTest::stage(600, 8); // the prop pool and room lists live in the stage bank too
        tst::usePlayers(players);
        g_CurrentStageToLoad = stage;
        ASSERT_TRUE(configSetValue("Game.QoLExplosionLimit", 0));
        alloc_explosion_smoke_casing_scorch_impact_buffers();
    }
    // The creating call's result is not used; the new cloud is recognised by its x position
    // instead, so clouds alive together need different x values. Returns null when no slot holds a
    // prop at that x.
    static Smoke* cloud(s16 type, f32 x = 0) {
        coord3d at = {{x, 0, 0}};
        u8 rooms[] = {1, 255};
        explosionCreateSmoke(&at, nullptr, type, rooms, 1);
        for (s32 i = g_SmokeBufferLen - 1; i >= 0; i--) {
            if (g_SmokeBuffer[i].prop != nullptr && g_SmokeBuffer[i].prop->pos.x == x) {
                return &g_SmokeBuffer[i];
            }
        }
        return nullptr;
    }
    // Advances the global time by the frame's ticks, then runs the cloud, and is true on the frame
    // that ends it. The cloud's prop pointer is null after that, so an ended cloud must not be
    // ticked again.
    static bool tick(Smoke* s) {
        g_GlobalTimer += g_ClockTimer;
        return explosionSmokeTick(s->prop) == TICKOP_FREE;
    }
    static FlyingParticles* pieces() { return reinterpret_cast<FlyingParticles*>(g_FlyingParticlesBuffer); }
    static Scorch* decals() { return reinterpret_cast<Scorch*>(g_ScorchBuffer); }

    std::array<s32, 2> saved_{};
    s32 savedStage_ = 0;
    bg_room_data* savedTable_ = nullptr;
    f32 savedScale_ = 1.0f;
    std::vector<bg_room_data> table_;
};

TEST_F(SmokeTest, BothTablesOfTheRegion) {
    struct Row {
        // The first group of times is in 60 Hz ticks, the last four in 50 Hz ticks. The second set
        // cannot be computed from the first: 480 becomes 400, which is 5/6 of it, but 640 becomes
        // 525 rather than 533, and type 0 keeps its 99.
        s16 duration, rateappear, ratedissolve, size;
        f32 bg;
        u8 r, g, b;
        f32 fg;
        s16 propagated;
        s16 duration50, rateappear50, ratedissolve50, propagated50;
    };
    const Row rows[kSmokeTypes] = {
        {1, 60, 99, 0, 0, 128, 128, 128, 0.3f, 180, 1, 50, 99, 150},
        {480, 60, 45, 60, 0.02f, 80, 80, 96, 0.3f, 180, 400, 50, 37, 150},
        {480, 60, 50, 20, 0.01f, 128, 128, 128, 0.3f, 180, 400, 50, 42, 150},
        {640, 60, 120, 100, 0.01f, 192, 192, 192, 0.3f, 180, 525, 50, 100, 150},
        {640, 60, 60, 80, 0.02f, 64, 64, 64, 0.3f, 180, 525, 50, 50, 150},
        {770, 60, 50, 190, 0.15f, 64, 64, 64, 0.3f, 180, 640, 50, 42, 150},
        {900, 60, 70, 300, 0.01f, 64, 64, 64, 0.3f, 180, 750, 50, 58, 150},
        {60, 60, 8, 15, 0.03f, 255, 255, 255, 0.3f, 180, 50, 50, 7, 150},
        {20, 1, 6, 30, 0.03f, 255, 255, 255, 2, 30, 17, 1, 5, 25},
        {25, 1, 7, 16, 0.03f, 224, 224, 224, 3, 30, 21, 1, 6, 25},
        {900, 60, 70, 900, 0.01f, 64, 64, 64, 0.3f, 180, 750, 50, 58, 150},
    };
    for (s32 i = 0; i < kSmokeTypes; i++) {
        const Row& r = rows[i];
        const s_smoketype& t = g_SmokeTypes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t.duration, kPal ? r.duration50 : r.duration);
        EXPECT_EQ(t.rateappear, kPal ? r.rateappear50 : r.rateappear);
        EXPECT_EQ(t.ratedissolve, kPal ? r.ratedissolve50 : r.ratedissolve);
        EXPECT_EQ(t.propagated_clouds, kPal ? r.propagated50 : r.propagated);
        EXPECT_EQ(t.size, r.size);
        EXPECT_EQ(t.bg_rotrate, r.bg);
        EXPECT_EQ(t.r, r.r);
        EXPECT_EQ(t.g, r.g);
        EXPECT_EQ(t.b, r.b);
        EXPECT_EQ(t.fg_rotrate, r.fg);
    }
}

// Follows one type 7 cloud tick by tick and records the age at which each puff appears. In a
// Smoke, duration is the age counted upwards; in g_SmokeTypes it is the age at which puffs stop
// appearing.
TEST_F(SmokeTest, TheBulletPuffSmokeSchedule) {
    Smoke* s = cloud(7);
    ASSERT_NE(s, nullptr);
    std::vector<s32> spawned;
    s32 ended = -1;
    // The limit of 2000 frames only keeps a cloud that never ends from hanging the test; ended
    // then stays -1 and the lower bound below fails.
    for (s32 f = 0; f < 2000 && ended < 0; f++) {
        const bool over = tick(s);
        for (const SmokePart& p : s->parts) {
            // A count of 0 marks a puff made on this very tick, so each puff is recorded once.
            if (p.size > 0.0f && p.count == 0) {
                spawned.push_back(s->duration);
                // Every puff of it starts fainter: its closing stretch is longer than the cloud.
                const f32 k = static_cast<f32>((kPal ? 50 : 60) - s->duration) / (kPal ? 150 : 180);
                EXPECT_GE(p.alpha, 110.0f * k - 1e-3f);
                EXPECT_LT(p.alpha, 180.0f * k);
            }
        }
        if (over) {
            ended = s->duration;
        }
    }
    std::vector<s32> want;
    // Puffs are spaced by the type's ratedissolve: ages 1, 9, 17 and so on to 57 at 60 Hz, and 1,
    // 8, 15 and so on to 43 at 50 Hz.
    for (s32 age = 1; age < (kPal ? 50 : 60); age += kPal ? 7 : 8) {
        want.push_back(age);
    }
    EXPECT_EQ(spawned, want);
    // The first puff, at most 179 x 59 / 180 (x 49 / 150), fades at 0.3 a tick to below 4.
    EXPECT_GT(ended, kPal ? 8 : 9);
    // The first puff sets the bound, as one born 8 ticks later starts about 8 lower and so fades
    // out sooner. The integer division gives 58 in both programs, hence at most 195 ticks;
    // stopping at 4 instead of 0 leaves room for the fraction cut off.
    EXPECT_LE(ended, 1 + (kPal ? 179 * 49 / 150 : 179 * 59 / 180) / 0.3 + 1);
    EXPECT_EQ(s->prop, nullptr);
}

TEST_F(SmokeTest, ACloudEndsOnlyPastItsDissolveRate) {
    // Type 0 puffs have no size: the cloud ends as soon as its age passes 99.
    Smoke* s = cloud(0);
    s32 ended = -1;
    for (s32 f = 0; f < 200 && ended < 0; f++) {
        if (tick(s)) {
            ended = s->duration;
        }
    }
    // The same in both programs, because type 0 has a ratedissolve of 99 in both tables and the
    // age must exceed it.
    EXPECT_EQ(ended, 100);
    // A long frame is at most 15 sub-steps.
    Smoke* t = cloud(8, 5);
    g_ClockTimer = 40; // at most 15 sub-steps
    tick(t);
    EXPECT_EQ(t->duration, 15);
}

TEST_F(SmokeTest, WithSeveralPlayersANewCloudStopsTheOnesBeforeTheFreeSlot) {
    // One player is the control case: the same four clouds are made, but nothing is stopped.
    for (const s32 players : {1, 2}) {
        load(players);
        Smoke* a = cloud(2, 1);
        Smoke* b = cloud(8, 2);
        Smoke* c = cloud(4, 3);
        ASSERT_TRUE(a && b && c);
        // Clearing the prop by hand is enough to make the slot count as free. The scan for the new
        // cloud ends there, so it passes a but does not get as far as c.
        b->prop = nullptr; // a free slot between them
        cloud(1, 4);
        // Stopping a cloud means moving its age to the end of its type's duration (480, or 400 at
        // 50 Hz); its slot and prop stay in use.
        EXPECT_EQ(a->duration, players > 1 ? g_SmokeTypes[2].duration : 0) << players;
        EXPECT_EQ(c->duration, 0) << "past the free slot";
        // A stopped cloud spawns no puff.
        if (players > 1) {
            tick(a);
            for (const SmokePart& p : a->parts) {
                EXPECT_EQ(p.size, 0.0f);
            }
        }
    }
}

TEST_F(SmokeTest, ScorchDecalsForOnePlayerInARing) {
    table_[1].pos = {{10, 20, 30}};
    room_data_float1 = 2.0f;
    for (s32 i = 0; i < kScorchDecals + 1; i++) {
        // Made anew on each pass, because the call rewrites the position it is given into room
        // coordinates.
        coord3d at = {{100, 4, 50}};
        explosionScorchTick(&at, 800, 1);
        if (i == 0) {
            // Room-relative: 100 x 2 - 10, 4 x 2 - 20, 50 x 2 - 30.
            EXPECT_EQ(at.x, 190.0f);
            EXPECT_EQ(at.y, -12.0f);
            EXPECT_EQ(at.z, 70.0f);
            const Scorch& d = decals()[0];
            EXPECT_EQ(d.roomid, 1);
            // Capped at 200, times 0.8 to 1 and the level scale.
            EXPECT_GE(d.explosion_size, 320.0f);
            EXPECT_LE(d.explosion_size, 400.0f);
            for (const Vertex& v : d.vertex_list) {
                EXPECT_EQ(v.coord.s[1], -12) << "-12 + 0.5, rounded away from zero";
                EXPECT_LT(v.r, 50);
                EXPECT_GT(v.a, 175);
                EXPECT_EQ(v.a, d.vertex_list[0].a);
            }
        }
    }
    // This is the index of the next slot to write, not a count of decals: it wraps to 0 after the
    // twentieth, and the next one fills slot 0.
    EXPECT_EQ(g_NumScorchEntries, 1) << "the 21st replaced the oldest";

    load(2);
    coord3d at = {{100, 4, 50}};
    explosionScorchTick(&at, 100, 1);
    EXPECT_EQ(g_NumScorchEntries, 0);
    EXPECT_EQ(at.x, 100.0f) << "nothing made";
    Gfx_le buf[4] = {};
    // Getting the same pointer back means that no display list command was written.
    EXPECT_EQ(explosionRenderScorchBuffer(buf), buf) << "nothing drawn";
}

TEST_F(SmokeTest, TheDebrisRingHoldsTwoHundredOverThePlayersHalvedOnStreetsAndDepot) {
    struct Case {
        s32 players, stage, pieces;
    } cases[] = {
        {1, LEVELID_BUNKER1, 200},
        {4, LEVELID_BUNKER1, 50},
        {4, LEVELID_STREETS, 25},
        {1, LEVELID_DEPOT, 100},
    };
    for (const Case& c : cases) {
        load(c.players, c.stage);
        ASSERT_EQ(max_particles, c.pieces);
        // One piece more than the ring holds, each marked by its x. With 25 slots, piece 25 lands
        // in slot 0 while slot 1 still has piece 1.
        for (s32 i = 0; i <= c.pieces; i++) {
            coord3d at = {{static_cast<f32>(i), 0, 0}};
            explosionInitFlyingParticles(&at, 0, 0, 0, 6);
        }
        EXPECT_EQ(g_NumParticleEntries, 1) << c.players << " " << c.stage;
        EXPECT_EQ(pieces()[0].position.x, static_cast<f32>(c.pieces)) << "the newest replaced the oldest";
        EXPECT_EQ(pieces()[1].position.x, 1.0f);
    }
}

TEST_F(SmokeTest, DebrisFlyFallsToItsLimitAndDies) {
    coord3d at = {{0, 0, 0}};
    explosionInitFlyingParticles(&at, 0, 0, 0, 6);
    FlyingParticles& p = pieces()[0];
    EXPECT_EQ(p.unk00, 1);
    for (const Vertex& v : p.vertex_list) {
        EXPECT_EQ(v.a, 220);
        EXPECT_GE(std::abs(v.coord.s[0]), 4); // 0.75 to 1.5 times 6
        EXPECT_LE(std::abs(v.coord.s[0]), 9);
        EXPECT_EQ(v.coord.s[1], 0);
    }
    // The drift and rotation are set by hand so that the sums below are exact whatever the piece
    // started with.
    p.position_drift = {{1, 0, 2}};
    p.rotation = {{0, 0, 0}};
    p.rotation_drift = {{0.1f, 0, 0}};
    g_ClockTimer = 3;
    explosionUpdateFlyingParticles();
    // unk00 is the piece's age: it starts at 1 and grows by the ticks of the frame.
    EXPECT_EQ(p.unk00, 4);
    EXPECT_FLOAT_EQ(p.position.x, 3.0f);
    EXPECT_FLOAT_EQ(p.position.z, 6.0f);
    // Each sub-step moves the piece first and then adds -0.2 to its fall, so three steps move it
    // by 0, -0.2 and -0.4 while the drift itself reaches -0.6.
    EXPECT_FLOAT_EQ(p.position.y, -0.6f); // 0, then -0.2, then -0.4
    EXPECT_FLOAT_EQ(p.position_drift.y, -0.6f);
    EXPECT_FLOAT_EQ(p.rotation.x, 0.3f);
    g_ClockTimer = 15;
    for (s32 i = 0; i < 3; i++) {
        explosionUpdateFlyingParticles();
    }
    // The limit is tested before the step is added, so the fall may pass it by up to one step:
    // from -0.6, sixteen more steps give -3.8, and the rest of the 45 leave it there.
    EXPECT_LT(p.position_drift.y, -3.75f) << "falling no faster than the limit";
    EXPECT_GT(p.position_drift.y, -3.75f - 0.2f - 1e-4f);
    // Age 300 exactly ends a piece.
    p.unk00 = 299;
    p.position.y = 0;
    g_ClockTimer = 1;
    for (s32 tries = 0; tries < 1 && p.unk00 != 0; tries++) {
        explosionUpdateFlyingParticles();
    }
    EXPECT_EQ(p.unk00, 0);
}

TEST_F(SmokeTest, TheShakeAlternatesEveryTwoFramesAndDiesAfterSix) {
    // One type 13 explosion 100 away: 15 x 200 / 100 = 30.
    coord3d at = {{100, 0, 0}};
    u8 rooms[] = {1, 255};
    ASSERT_EQ(explosionCreate(nullptr, &at, nullptr, EXPLOSION_DEF_STANDARD, 0, 0, rooms, 1), 1);
    EXPECT_EQ(g_NumExplosionEntries, 6);
    coord3d eye = {{0, 0, 0}};
    coord3d look = {{1, 0, 0}};
    g_ClockTimer = 2; // every frame advances
    // The sign comes from bit 2 of the countdown after it has been lowered: 5 and 4 have it clear,
    // 3 and 2 have it set, 1 and 0 have it clear again.
    const f32 signs[] = {1, 1, -1, -1, 1, 1};
    for (s32 f = 0; f < 6; f++) {
        coord3d out = {{9, 9, 9}};
        explosionScreenShake(&eye, &look, &out);
        EXPECT_EQ(g_NumExplosionEntries, 5 - f);
        // The 9s put in are overwritten, not added to. The x and z factors form a horizontal
        // vector of length 1, so the sideways shake is as strong as the vertical one.
        EXPECT_FLOAT_EQ(out.y, -signs[f] * 30.0f) << f;
        EXPECT_FLOAT_EQ(out.x, 0.6967067f * signs[f] * 30.0f);
        EXPECT_FLOAT_EQ(out.z, 0.7173561f * signs[f] * 30.0f);
    }
    coord3d out = {{9, 9, 9}};
    explosionScreenShake(&eye, &look, &out);
    // With the countdown already at 0 the call leaves the output untouched, so the 9 survives.
    EXPECT_EQ(out.y, 9.0f) << "over";

    // One-tick frames advance on even ticks only; the tank's countdown adds 1.
    setSixExplosionAndSmokeEntries();
    g_ClockTimer = 1;
    g_GlobalTimer = 11; // 10 to 11 crosses no even tick
    explosionScreenShake(&eye, &look, &out);
    EXPECT_EQ(g_NumExplosionEntries, 6);
    EXPECT_EQ(g_NumSmokeEntries, 6);
    // The explosion's 30 and the tank's 1 add up. The countdown is still 6, which has bit 2 set,
    // so y is positive here.
    EXPECT_FLOAT_EQ(out.y, 31.0f) << "6 & 2: the negative side";
    g_GlobalTimer = 12;
    explosionScreenShake(&eye, &look, &out);
    EXPECT_EQ(g_NumExplosionEntries, 5);
    EXPECT_EQ(g_NumSmokeEntries, 5);
}

TEST_F(SmokeTest, RoundingHalfAwayFromZero) {
    // The negative ties matter most: rounding down after adding 0.5 would turn -1.5 into -1 and
    // -0.5 into 0.
    const std::pair<f32, s32> cases[] = {{1.5f, 2},   {-1.5f, -2}, {2.4f, 2},
                                         {-2.4f, -2}, {0.49f, 0},  {-0.5f, -1}};
    for (const auto& [v, want] : cases) {
        EXPECT_EQ(explosionRoundFloat(v), want) << v;
    }
}

} // namespace
