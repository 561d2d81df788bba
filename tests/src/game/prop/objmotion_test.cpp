// Object motion: the floor-plane polygon tests (shared edges, both windings, zero edges), the
// floor move with its wall slide, the explosive timers item by item, the surface rotation,
// settling, the fade of tinted glass, the blocked test of a moving door and the tilt of a
// vehicle to the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/chr/chr_collision.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/objmotion.h"
#include "game/prop/projectiles.h"
#include "game/prop/roomblocks.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "game/stage/setup_records.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"
#include "video/video.h"

// The blasts asked for, and what the explosion pool answers: this file's own explosion
// service, in place of the effects module.
namespace {
// One granted request to explosionCreate. The member floor holds the flags argument and fixedRooms
// the last argument, so the tests read both as plain 0 or 1 numbers.
struct Blast {
    s16 type;
    s32 floor;
    s32 owner;
    s32 fixedRooms;
    coord3d pos;
};
std::vector<Blast> g_blasts;
std::vector<s32> g_poolAnswers; // consumed front first; empty: 1
} // namespace

s32 explosionCreate(PropRecord* /*owner*/, coord3d* pos, StandTile* /*tile*/, s16 type, s32 flags, s32 player,
                    u8* /*rooms*/, s32 extra) {
    s32 made = 1;
    // With no answers queued every request is granted. A test that queues {0, 0, 1} gets two
    // refusals and then a blast, and can tell from the emptied queue how many requests were made.
    if (!g_poolAnswers.empty()) {
        made = g_poolAnswers.front();
        g_poolAnswers.erase(g_poolAnswers.begin());
    }
    // A refused request leaves no entry, so the size of g_blasts counts explosions made and not
    // tries.
    if (made) {
        g_blasts.push_back({type, flags, player, extra, *pos});
    }
    return made;
}

// The freeing, noted with its regeneration argument, in place of the pickups module's.
void objFree(ObjectRecord* /*obj*/, s32 /*freeprop*/, s32 regen) {
    // Nothing is released here: the tests' objects are locals, and one removed object is handed
    // over twice. The trace line, such as "objFree 1", is the only effect.
    frameTraceNoteArg("objFree", regen);
}

// A character's collision radius and height band, in place of the prop-bounds stand-in (which
// gives every prop radius 0).
void chrpropGetCollisionBounds(PropRecord* prop, f32* radius, f32* height, f32* third) {
    // The chr pointer is checked as well as the type, because a prop may be typed as a character
    // before a record is attached. For other props only the radius is written; height and third
    // keep what the caller had in them.
    if (prop->type == PROP_TYPE_CHR && prop->chr != nullptr) {
        chrGetChrWidthHeight(prop, radius, height, third);
        return;
    }
    *radius = 0.0f;
}

namespace {

coord2d P2(f32 x, f32 z) {
    return {x, z};
}

// Listing the vertices backwards turns the winding round and leaves the shape as it was. The
// argument is taken by value, so the caller's polygon is not changed.
std::vector<coord2d> reversed(std::vector<coord2d> v) {
    return {v.rbegin(), v.rend()};
}

// ---- polygon tests ----

TEST(PolygonTests, TouchingOrOverlappingInBothWindings) {
    const std::vector<coord2d> square = {P2(0, 0), P2(10, 0), P2(10, 10), P2(0, 10)};
    struct Case {
        const char* name;
        std::vector<coord2d> other;
        s32 want;
    };
    // The diagonal case is parted by one slanted edge alone: the edge from (9, 12) to (12, 9) lies
    // on x + z = 21, while the square reaches x + z = 20 at most. A test of bounding boxes would
    // call the two overlapping, since the other shape starts at 9 on both axes.
    const Case cases[] = {
        {"a shared edge only", {P2(10, 0), P2(20, 0), P2(20, 10), P2(10, 10)}, 1},
        {"a shared corner only", {P2(10, 10), P2(20, 10), P2(20, 20), P2(10, 20)}, 1},
        {"apart along x", {P2(11, 0), P2(20, 0), P2(20, 10), P2(11, 10)}, 0},
        {"apart diagonally, boxes overlapping", {P2(12, 9), P2(21, 18), P2(18, 21), P2(9, 12)}, 0},
        {"inside", {P2(2, 2), P2(8, 2), P2(8, 8), P2(2, 8)}, 1},
        // A cross: no vertex of either inside the other, yet they overlap.
        {"crossing without inner vertices", {P2(-5, 4), P2(15, 4), P2(15, 6), P2(-5, 6)}, 1},
    };
    for (const Case& c : cases) {
        // Two windings for each polygon and both argument orders give eight calls a case. The
        // answer must not depend on any of them, since a caller may hold its polygon wound either
        // way.
        for (bool flipU : {false, true}) {
            for (bool flipV : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (flipU ? " U reversed" : "") << (flipV ? " V reversed" : ""));
                auto u = flipU ? reversed(square) : square;
                auto v = flipV ? reversed(c.other) : c.other;
                EXPECT_EQ(chrobjTestPolygonsTouchingOrOverlap2D(u.data(), 4, v.data(), 4), c.want);
                EXPECT_EQ(chrobjTestPolygonsTouchingOrOverlap2D(v.data(), 4, u.data(), 4), c.want);
            }
        }
    }
}

// This half of the test tries the edges of the first polygon only, so swapping the arguments can
// change the answer. Vertices on the edge's own line count as separated, which is why two squares
// sharing an edge give 1 here although the full test above reports them as touching.
TEST(PolygonTests, AnEdgeSeparatesWhenEveryVertexLiesOnItsFarSideOrLine) {
    std::vector<coord2d> u = {P2(0, 0), P2(10, 0), P2(10, 10), P2(0, 10)};
    std::vector<coord2d> beside = {P2(10, 0), P2(20, 0), P2(20, 10), P2(10, 10)};
    // The vertex (5, 5) lies in the middle of the square, so none of the square's edges can have
    // the whole triangle on its far side.
    std::vector<coord2d> across = {P2(5, 5), P2(20, 5), P2(20, 6)};
    EXPECT_EQ(chrobjSeparatingAxisTheorem(u.data(), 4, beside.data(), 4), 1) << "the shared edge's line";
    EXPECT_EQ(chrobjSeparatingAxisTheorem(u.data(), 4, across.data(), 3), 0);
    // With no vertices in the second polygon, no vertex can fail the side check, so the edges
    // separate. With no edges in the first polygon there is nothing to separate with, and the
    // answer is 0.
    EXPECT_EQ(chrobjSeparatingAxisTheorem(u.data(), 4, nullptr, 0), 1) << "nothing to separate";
    EXPECT_EQ(chrobjSeparatingAxisTheorem(u.data(), 0, beside.data(), 4), 0) << "no edges";
}

// A repeated vertex is an edge of no length: its corner is looked up in V as the point (x, 0, z).
TEST(PolygonTests, AZeroEdgeAsksWhetherItsCornerLiesInTheOther) {
    std::vector<coord2d> v = {P2(0, 0), P2(10, 0), P2(10, 10), P2(0, 10)};
    // The corner (5, 50) lies outside V. Read as a 3D point straight from the pairs it would be
    // (5, 50, 5), inside, and the edge would end the test unseparated. The next edge, from
    // (5, 50) towards (20, 60), has all of V on one side: it separates.
    std::vector<coord2d> corner = {P2(5, 50), P2(5, 50), P2(20, 60)};
    EXPECT_EQ(chrobjSeparatingAxisTheorem(corner.data(), 3, v.data(), 4), 1);
    std::vector<coord2d> in = {P2(5, 5), P2(5, 5), P2(30, 5)};
    EXPECT_EQ(chrobjSeparatingAxisTheorem(in.data(), 3, v.data(), 4), 0) << "the corner lies inside";
    // A segment along z = 5 beside V: V lies on both sides of its line, so its own edges cannot
    // separate V (V's edges must).
    std::vector<coord2d> beside = {P2(50, 5), P2(50, 5), P2(60, 5)};
    // The edge of V on x = 10 has the whole segment, x from 50 to 60, on its far side. A pair is
    // therefore known to be apart only after both orders have been tried.
    EXPECT_EQ(chrobjSeparatingAxisTheorem(beside.data(), 3, v.data(), 4), 0);
    EXPECT_EQ(chrobjSeparatingAxisTheorem(v.data(), 4, beside.data(), 3), 1);
}

// The circle is measured against the edges and corners and not against the area, so a small circle
// well inside the polygon gives 0. The comparison is strict: a distance equal to the radius is no
// contact.
TEST(PolygonTests, ACircleTouchesWhenNearTheEdgeOrACorner) {
    std::vector<coord2d> sq = {P2(0, 0), P2(10, 0), P2(10, 10), P2(0, 10)};
    struct Case {
        f32 x, z, r;
        s32 want;
    };
    const Case cases[] = {
        {5, -2, 3, 1},        // beside the bottom edge
        {5, -3, 3, 0},        // exactly at the radius: not touching
        {-2, -2, 3, 1},       // near the corner (distance 2.83)
        {-2.5f, -2.5f, 3, 0}, // corner distance 3.54, off both edges' spans
        {5, 5, 1, 0},         // deep inside, far from every edge line
    };
    for (const Case& c : cases) {
        coord3d p = {{c.x, 0, c.z}};
        EXPECT_EQ(chrobjTestPointPolygonCollision(&p, c.r, sq.data(), 4), c.want) << c.x << "," << c.z;
    }
    coord3d p = {{0, 0, 0}};
    EXPECT_EQ(chrobjTestPointPolygonCollision(&p, 5, sq.data(), 0), 0) << "no edges";
}

// ---- the stage around the moving tests ----

class Motion : public tst::PropStageTest {
  protected:
    // The base stage is built first, then the globals that the ticking code shares are put into a
    // known state. Every test starts with frames of one tick, no blasts, no listed mines, no
    // remote trigger and one player.
    void SetUp() override {
        tst::PropStageTest::SetUp();
        // The frame timers are globals that the tests overwrite freely, so their old values are
        // kept here and put back in TearDown.
        clock_ = g_ClockTimer, delta_ = g_GlobalTimerDelta;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_blasts.clear();
        g_poolAnswers.clear();
        // The table holds plain pointers to mine records that live inside the tests, so it is
        // emptied both before and after each test. An entry left behind would point at a dead
        // local.
        for (auto& m : proxy_mine_table) {
            m = nullptr;
        }
        g_RemoteMineOwnerTriggerFlag = 0;
        clock_drawn_flag = 0;
        for (Projectile& p : g_Projectiles) {
            p = {};
            // A slot is available when this flag is set, so clearing the record alone would leave
            // it looking taken.
            p.flags = PROJECTILEFLAG_FREE;
        }
        tst::usePlayers(1);
        g_CurrentPlayer->prop = &viewer_;
        viewer_.type = PROP_TYPE_VIEWER;
        // The viewer stands 5000 units off along z, far outside the reach of a proximity mine at
        // the origin. Tests that need the player near move this prop.
        viewer_.pos = {{0, 0, 5000}};
        // One room: a 200 x 200 floor at height 0 with walls on every side.
        floor_.rect("f", 1, -100, -100, 100, 100, 0);
        file_ = std::make_unique<tst::StanFile>(floor_);
    }
    void TearDown() override {
        // The viewer belongs to the fixture, so the player lets go of it while that player is
        // still current and before the players are taken down.
        g_CurrentPlayer->prop = nullptr;
        tst::usePlayers(0);
        for (auto& m : proxy_mine_table) {
            m = nullptr;
        }
        g_RemoteMineOwnerTriggerFlag = 0;
        g_ClockTimer = clock_, g_GlobalTimerDelta = delta_;
        tst::PropStageTest::TearDown();
    }
    StandTile* tile() { return file_->tile(0); }
    s32 clock_ = 0;
    f32 delta_ = 0;
    PropRecord viewer_{};
    tst::StanFileBuilder floor_;
    std::unique_ptr<tst::StanFile> file_;
};

// A thrown item: a weapon record with its prop on the floor.
struct Thrown {
    WeaponObjRecord w{};
    PropRecord prop{};
    Projectile proj{};
    // The record and the prop are linked through the addresses of this object's own members. A
    // Thrown must therefore stay where it was built: a copy would still point into the first one.
    // The projectile is left unattached; a test that wants it sets both the flag and the pointer.
    Thrown(StandTile* floor, s32 item, s16 timer) {
        w.base.header.type = PROPDEF_COLLECTABLE;
        w.weaponnum = static_cast<u8>(item);
        w.timer = timer;
        w.base.prop = &prop;
        prop.type = PROP_TYPE_WEAPON;
        prop.obj = &w.base;
        prop.stan = floor;
        prop.rooms[0] = 1;
        // The room list is read up to this end mark, so it has to follow the last room.
        prop.rooms[1] = kPropRoomsEnd;
        // The record starts zeroed, and a zero matrix has no directions and no scale. The identity
        // makes the item upright at scale 1.
        for (s32 i = 0; i < 4; i++) {
            w.base.mtx.m[i][i] = 1.0f;
        }
    }
    // The flag asks for removal and does not free anything, so a test can go on reading and
    // ticking the item after its blast.
    bool removed() const { return w.base.runtime_bitflags & RUNTIMEBITFLAG_REMOVE; }
};

// ---- moving along the floor ----

TEST_F(Motion, AClearMoveGoesAllTheWay) {
    Thrown t(tile(), ITEM_GRENADE, -1);
    // The flag and the pointer go together: without the projectile the call returns 1 and leaves
    // the object where it is, as the next test shows.
    t.w.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    t.w.base.projectile = &t.proj;
    coord3d target = {{40, 7, -30}}, stop{}, normal{};
    EXPECT_EQ(objTryMovePropWithCollision(&t.w.base, &target, &stop, &normal), 1);
    EXPECT_EQ(t.prop.pos.x, 40.0f);
    EXPECT_EQ(t.prop.pos.y, 7.0f);
    EXPECT_EQ(t.w.base.runtime_pos.z, -30.0f);
    EXPECT_EQ(t.prop.stan, tile());
}

TEST_F(Motion, NothingToDoWithoutAProjectileOrADistance) {
    Thrown t(tile(), ITEM_GRENADE, -1);
    coord3d target = {{300, 0, 0}}, stop{}, normal{};
    // The target lies beyond the wall at x = 100, yet the answer is 1. That value means nothing
    // blocked the move, not that the object moved.
    EXPECT_EQ(objTryMovePropWithCollision(&t.w.base, &target, &stop, &normal), 1);
    EXPECT_EQ(t.prop.pos.x, 0.0f) << "no projectile: not moved";
    t.w.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    t.w.base.projectile = &t.proj;
    // The target is a copy of the present position, so the move has no length and no direction to
    // test along.
    coord3d here = t.prop.pos;
    EXPECT_EQ(objTryMovePropWithCollision(&t.w.base, &here, &stop, &normal), 1);
}

// Against the wall at x = 100 with radius 10: the circle first touches it after 90 of the 300
// units along x, so the object goes 0.99 x 0.3 of the way (worked by hand).
TEST_F(Motion, AWallStopsTheMoveAndTheObjectSlidesUpToIt) {
    struct Case {
        const char* name;
        coord3d target;
        f32 wantX, wantZ;
    };
    // The share of the way is 0.99 x 0.3 = 0.297 for both lines. It scales x and z alike: 300 x
    // 0.297 = 89.1 and 60 x 0.297 = 17.82.
    const Case cases[] = {
        {"straight at it", {{300, 12, 0}}, 89.1f, 0.0f},
        {"at a slant", {{300, 12, 60}}, 89.1f, 17.82f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Thrown t(tile(), ITEM_GRENADE, -1);
        t.w.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
        t.w.base.projectile = &t.proj;
        coord3d target = c.target, stop{}, normal{};
        EXPECT_EQ(objTryMovePropWithCollision(&t.w.base, &target, &stop, &normal), 0);
        // The wall's axis is fixed but the sign of its normal is left open, so the size alone is
        // compared.
        EXPECT_NEAR(std::fabs(normal.x), 1.0f, 1e-6f);
        EXPECT_EQ(normal.y, 0.0f);
        EXPECT_NEAR(normal.z, 0.0f, 1e-6f);
        EXPECT_NEAR(stop.x, 100.0f, 1e-3f) << "where the line meets the wall";
        // The stop point is where the path of the centre crosses the wall, a third of the way
        // along: 60 / 3 = 20 in the slanted case. The object itself halts short of it by its
        // radius and the 0.99.
        EXPECT_NEAR(stop.z, c.target.z / 3.0f, 1e-3f);
        EXPECT_NEAR(t.prop.pos.x, c.wantX, 1e-3f);
        EXPECT_NEAR(t.prop.pos.z, c.wantZ, 1e-3f);
        EXPECT_EQ(t.w.base.runtime_pos.x, t.prop.pos.x);
        EXPECT_EQ(t.prop.pos.y, 12.0f) << "the height asked for, blocked or not";
        EXPECT_EQ(t.w.base.runtime_pos.y, 12.0f);
    }
}

// ---- explosive timers ----

TEST_F(Motion, AGrenadeOnTheLastTickOfItsFuseExplodesOnce) {
    Thrown t(tile(), ITEM_GRENADE, 0);
    chrobjWeaponTick(&t.prop);
    ASSERT_EQ(g_blasts.size(), 1u) << "timer 0 - 1 tick turns negative in this frame";
    EXPECT_EQ(g_blasts[0].type, 13);
    EXPECT_EQ(g_blasts[0].floor, 1) << "a thing on the floor, rooms not fixed";
    EXPECT_EQ(g_blasts[0].fixedRooms, 0);
    EXPECT_TRUE(t.removed());
    // The item is marked for removal but still exists, so more ticks can reach it before it is
    // freed. They must not ask for a second blast.
    chrobjWeaponTick(&t.prop);
    chrobjWeaponTick(&t.prop);
    EXPECT_EQ(g_blasts.size(), 1u) << "once";
}

TEST_F(Motion, FusesCountTheFramesTicks) {
    struct Case {
        const char* name;
        s32 item;
        s16 timer;
        u32 flags2;
        std::vector<s32> ticks; // per frame
        size_t blasts;
        s16 timerAfter;
        bool removed;
        s16 type;
    };
    // A fuse goes off when it turns negative: 5 - 2 - 2 = 1 still waits, and one more frame of 2
    // ticks gives -1. The rocket round does not count down at all; it goes off when its timer is
    // exactly 0. The remote mine counts 5, 2 and then stops at 1, waiting for its trigger. The top
    // bit of flags2 changes the blast from type 13 to 17.
    const Case cases[] = {
        {"grenade with time left", ITEM_GRENADE, 5, 0, {2, 2}, 0, 1, false, 0},
        {"grenade round runs out", ITEM_GRENADEROUND, 5, 0, {2, 2, 2}, 1, -1, true, 13},
        {"large grenade blast", ITEM_GRENADE, 0, 0x80000000u, {1}, 1, -1, true, 17},
        {"timed mine", ITEM_TIMEDMINE, 3, 0, {2, 2}, 1, -1, true, 13},
        {"bomb case", ITEM_BOMBCASE, 0, 0, {1}, 1, -1, true, 13},
        {"no fuse", ITEM_GRENADE, -1, 0, {1, 1}, 0, -1, false, 0},
        {"rocket round at 0", ITEM_ROCKETROUND, 0, 0, {1}, 1, 0, true, 13},
        {"rocket round in flight", ITEM_ROCKETROUND, 50, 0, {1}, 0, 50, false, 0},
        {"remote mine waits", ITEM_REMOTEMINE, 5, 0, {3, 3}, 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_blasts.clear();
        Thrown t(tile(), c.item, c.timer);
        t.w.base.flags2 = c.flags2;
        for (s32 n : c.ticks) {
            // Each frame may last several ticks, and the fuse loses them all at once. TearDown
            // restores the clock.
            g_ClockTimer = n;
            chrobjWeaponTick(&t.prop);
        }
        EXPECT_EQ(g_blasts.size(), c.blasts);
        // The type is compared only when a blast came, so the 0 in the quiet cases is never looked
        // at.
        if (!g_blasts.empty()) {
            EXPECT_EQ(g_blasts[0].type, c.type);
        }
        EXPECT_EQ(t.w.timer, c.timerAfter);
        EXPECT_EQ(t.removed(), c.removed);
    }
}

// The blast fails while the explosion pool is full: the mine or bomb waits at 0 and goes off
// at the next frame with room, asking nothing more of the pool meanwhile than one try a frame.
TEST_F(Motion, ATimedMineWhoseBlastFailsTriesAgainNextFrame) {
    for (s32 item : {ITEM_TIMEDMINE, ITEM_BOMBCASE}) {
        SCOPED_TRACE(item);
        g_blasts.clear();
        g_poolAnswers = {0, 0, 1};
        Thrown t(tile(), item, 0);
        chrobjWeaponTick(&t.prop);
        // The timer is held at 0 and not left at the counted -1, which is what a spent mine
        // carries. Keeping 0 is what makes the next frame try again.
        EXPECT_EQ(t.w.timer, 0);
        EXPECT_FALSE(t.removed());
        chrobjWeaponTick(&t.prop);
        EXPECT_EQ(t.w.timer, 0);
        EXPECT_TRUE(g_blasts.empty());
        chrobjWeaponTick(&t.prop);
        EXPECT_EQ(g_blasts.size(), 1u);
        EXPECT_EQ(t.w.timer, -1);
        EXPECT_TRUE(t.removed());
        EXPECT_TRUE(g_poolAnswers.empty()) << "one try a frame";
    }
}

// The mine passes through timer values that act as states: above 1 it is arming, at 1 it is armed
// and listed, at 0 it is due and retries every frame, and at -1 it is spent and unlisted.
TEST_F(Motion, AProximityMineArmsListsItselfAndGoesOffNearThePlayer) {
    Thrown t(tile(), ITEM_PROXIMITYMINE, 4);
    g_ClockTimer = 2;
    chrobjWeaponTick(&t.prop);
    EXPECT_EQ(t.w.timer, 2);
    EXPECT_EQ(proxy_mine_table[0], nullptr);
    // Counting 2 - 2 would give 0, which means due to explode, so the timer stops at 1 instead and
    // the mine enters the table in the same tick.
    chrobjWeaponTick(&t.prop);
    EXPECT_EQ(t.w.timer, 1) << "armed";
    EXPECT_EQ(proxy_mine_table[0], &t.w);
    viewer_.pos = {{0, 0, 251}};
    chrobjWeaponTick(&t.prop);
    EXPECT_TRUE(g_blasts.empty()) << "251 units away";
    // The mine lies at the origin, so 251 and 249 units bracket its reach. The single refusal
    // queued next lets the trigger be seen apart from the blast.
    viewer_.pos = {{0, 0, 249}};
    g_poolAnswers = {0};
    chrobjWeaponTick(&t.prop);
    EXPECT_EQ(t.w.timer, 0) << "a failed blast waits at 0";
    EXPECT_EQ(proxy_mine_table[0], &t.w);
    // Moving the player away shows that a mine waiting at 0 no longer looks at the distance.
    viewer_.pos = {{0, 0, 5000}};
    chrobjWeaponTick(&t.prop);
    ASSERT_EQ(g_blasts.size(), 1u) << "and goes off the next frame wherever the player is";
    EXPECT_EQ(t.w.timer, -1);
    EXPECT_TRUE(t.removed());
    // The entry is cleared along with the blast; otherwise the table would keep pointing at a
    // record about to be freed.
    EXPECT_EQ(proxy_mine_table[0], nullptr);
}

TEST_F(Motion, AFullMineListLeavesTheMineArmedButUnlisted) {
    std::vector<WeaponObjRecord> others(kProxyMineCount);
    for (s32 i = 0; i < kProxyMineCount; i++) {
        // Every slot is taken by a record of this local vector. The pointers stay in the table
        // until TearDown empties it.
        proxy_mine_table[i] = &others[i];
    }
    Thrown t(tile(), ITEM_PROXIMITYMINE, 2);
    // One tick takes the timer from 2 to 1. Finding no free slot must neither stop the arming nor
    // push out a mine that is already listed.
    chrobjWeaponTick(&t.prop);
    EXPECT_EQ(t.w.timer, 1);
    for (WeaponObjRecord* m : proxy_mine_table) {
        EXPECT_NE(m, &t.w);
    }
}

TEST_F(Motion, ARemoteMineGoesOffOnItsOwnersTrigger) {
    Thrown t(tile(), ITEM_REMOTEMINE, 5);
    // The owner's number is kept in the runtime flags from bit 17 up, while the trigger word has
    // one bit for each player. Owner 2 therefore answers to 1 << 2 and ignores 1 << 1.
    t.w.base.runtime_bitflags = 2u << 17; // player 2's
    g_RemoteMineOwnerTriggerFlag = 1 << 1;
    chrobjWeaponTick(&t.prop);
    EXPECT_TRUE(g_blasts.empty()) << "another player's trigger";
    g_RemoteMineOwnerTriggerFlag = 1 << 2;
    // At most two of the 5 arming ticks have gone by here, so the owner's trigger does not wait
    // for the timer to reach 1.
    chrobjWeaponTick(&t.prop);
    ASSERT_EQ(g_blasts.size(), 1u);
    EXPECT_EQ(g_blasts[0].owner, 2);
    EXPECT_EQ(t.w.timer, -1);
    EXPECT_TRUE(t.removed());
}

TEST_F(Motion, PlastiqueSurroundsThePlayerAfterTheRegionsDelay) {
    Thrown t(tile(), ITEM_PLASTIQUE, 0);
    // The global timer is read before the tick, because the end time is stored as an absolute
    // value and only its distance from now is fixed.
    const s32 now = g_GlobalTimer;
    chrobjWeaponTick(&t.prop);
    ASSERT_EQ(g_blasts.size(), 1u);
    EXPECT_EQ(g_blasts[0].type, 17);
    EXPECT_TRUE(t.removed());
    EXPECT_EQ(clock_drawn_flag & 2, 2);
    EXPECT_EQ(g_SurroundTolvWithExplosionsFlag, 1);
    // Both counts are two seconds: 100 ticks at 50 Hz and 120 at 60 Hz.
    EXPECT_EQ(g_SurroundTolvWithExplosionsTicks - now, kRegion.pal ? 100 : 120);
    // The fixture does not reset this flag, so the test clears it to keep the surrounding
    // explosions out of later tests.
    g_SurroundTolvWithExplosionsFlag = 0;
}

TEST_F(Motion, AnExplodingAmmoBoxGoesOffWhileOtherObjectsDoNot) {
    ObjectRecord box{};
    PropRecord prop{};
    box.header.type = PROPDEF_MAGAZINE;
    box.prop = &prop;
    prop.obj = &box;
    prop.type = PROP_TYPE_OBJ;
    prop.flags = PROPFLAG_FIXEDROOMS;
    prop.stan = tile();
    chrobjWeaponTick(&prop);
    EXPECT_TRUE(g_blasts.empty());
    // The box has no fuse. This bit in its flags is what sets it off, and the same tick without
    // the bit left it alone.
    box.flags = 0x10000000;
    chrobjWeaponTick(&prop);
    ASSERT_EQ(g_blasts.size(), 1u);
    EXPECT_EQ(g_blasts[0].type, 12);
    EXPECT_EQ(g_blasts[0].floor, 0) << "fixed rooms: no scorch on the floor";
    EXPECT_EQ(g_blasts[0].fixedRooms, 1);
    EXPECT_TRUE(box.runtime_bitflags & RUNTIMEBITFLAG_REMOVE);
}

// With several players the tick can run once for each of them in a frame. Only the player at
// position 0 of the shuffled order may count it, or fuses would burn faster with more players. A
// grenade at timer 0 shows any counted tick at once as a blast.
TEST_F(Motion, TimersRunOnlyForTheFirstPlayerOfTheShuffle) {
    tst::usePlayers(2);
    g_CurrentPlayer->prop = &viewer_;
    Thrown t(tile(), ITEM_GRENADE, 0);
    for (s32 p = 0; p < 2; p++) {
        set_cur_player(p);
        if (get_player_position_in_shuffled(p) != 0) {
            chrobjWeaponTick(&t.prop);
            EXPECT_TRUE(g_blasts.empty()) << "player " << p << " is not first";
        }
    }
    for (s32 p = 0; p < 2; p++) {
        set_cur_player(p);
        if (get_player_position_in_shuffled(p) == 0) {
            chrobjWeaponTick(&t.prop);
        }
    }
    EXPECT_EQ(g_blasts.size(), 1u);
    // The loops leave the last player selected, so player 0 is chosen again before the viewer is
    // unhooked.
    set_cur_player(0);
    g_CurrentPlayer->prop = nullptr;
}

// ---- children, blasts of carried things, embedding ----

TEST_F(Motion, TheChildrenPassFreesRemovedChildrenAndRunsTheOthersTimers) {
    Thrown parent(tile(), ITEM_GRENADE, -1);
    Thrown fused(tile(), ITEM_GRENADE, 0);
    Thrown removed(tile(), ITEM_GRENADE, 0);
    Thrown grandchild(tile(), ITEM_GRENADE, 0);
    removed.w.base.runtime_bitflags = RUNTIMEBITFLAG_REMOVE;
    // The respawn state is what turns the regeneration argument of objFree into 1.
    removed.w.base.header.state = PROPSTATE_RESPAWN;
    fused.prop.flags = PROPFLAG_ONSCREEN;
    // The grandchild hangs below the fused item and is never passed in directly, so its blast
    // proves that the pass goes down through the children.
    fused.prop.child = &grandchild.prop;
    frameTraceOpen();
    // Two functions are held to the same behaviour. The trace stays open over both, which is why
    // it ends with two objFree lines, one from each.
    for (auto pass : {sub_GAME_7F0442DC, sub_GAME_7F04424C}) {
        g_blasts.clear();
        // The first pass leaves spent timers and removal flags behind, so both are set back before
        // the second pass can count its own blasts.
        fused.w.timer = grandchild.w.timer = 0;
        fused.w.base.runtime_bitflags = grandchild.w.base.runtime_bitflags = 0;
        pass(&fused.prop);
        // This item's timer is 0 as well, but it is already marked for removal. It is freed and
        // not ticked, so the blasts stay at two.
        pass(&removed.prop);
        EXPECT_FALSE(fused.prop.flags & PROPFLAG_ONSCREEN) << "not embedded: not drawn";
        EXPECT_EQ(g_blasts.size(), 2u) << "the child and its own child";
        EXPECT_TRUE(fused.removed());
        EXPECT_TRUE(grandchild.removed());
    }
    EXPECT_EQ(frameTraceClose(), (std::vector<std::string>{"objFree 1", "objFree 1"}))
        << "the removed child freed, regenerating";
}

TEST_F(Motion, ACarriedThingExplodesWhereItsCarrierStands) {
    PropRecord carrier{};
    carrier.pos = {{30, 0, 40}};
    carrier.stan = tile();
    carrier.flags = PROPFLAG_FIXEDROOMS;
    carrier.rooms[0] = 1, carrier.rooms[1] = kPropRoomsEnd;
    Thrown t(tile(), ITEM_GRENADE, 0);
    t.prop.parent = &carrier;
    // This position must not be used; it is far from the carrier so that a mix-up would show in
    // the recorded blast.
    t.w.base.runtime_pos = {{999, 999, 999}};
    t.w.base.runtime_bitflags = 3u << 17;
    EXPECT_EQ(propExplode(&t.prop, 13), 1);
    ASSERT_EQ(g_blasts.size(), 1u);
    EXPECT_EQ(g_blasts[0].pos.x, 30.0f) << "off screen: the carrier's position";
    EXPECT_EQ(g_blasts[0].pos.z, 40.0f);
    EXPECT_EQ(g_blasts[0].floor, 0);
    EXPECT_EQ(g_blasts[0].fixedRooms, 1);
    EXPECT_EQ(g_blasts[0].owner, 3);
    // Without fixed rooms the carrier counts as standing on the floor, so the two arguments swap:
    // floor becomes 1 and fixedRooms 0.
    carrier.flags = 0;
    g_blasts.clear();
    propExplode(&t.prop, 13);
    ASSERT_EQ(g_blasts.size(), 1u);
    EXPECT_EQ(g_blasts[0].floor, 1) << "found on the floor walk";
    EXPECT_EQ(g_blasts[0].fixedRooms, 0);
}

// Each step removes one obstacle and meets the next: the parent off screen, then no free
// embedment, then a host model with no matrices. All three return 0 and leave the item without a
// parent.
TEST_F(Motion, EmbeddingNeedsAnOnScreenParentAndAFreeEmbedment) {
    Thrown t(tile(), ITEM_KNIFE, -1);
    PropRecord host{};
    Model hostModel{};
    EXPECT_EQ(objEmbed(&t.prop, &host, &hostModel, nullptr), 0) << "off screen";
    EXPECT_FALSE(t.w.base.runtime_bitflags & RUNTIMEBITFLAG_EMBEDDED);
    host.flags = PROPFLAG_ONSCREEN;
    for (Embedment& e : g_Embedments) {
        // Cleared flags mean the embedment is in use, so this fills the whole pool.
        e.flags = 0;
    }
    t.w.base.projectile = &t.proj;
    EXPECT_EQ(objEmbed(&t.prop, &host, &hostModel, nullptr), 0) << "no free embedment";
    EXPECT_EQ(t.w.base.projectile, nullptr) << "the slot is cleared";
    for (Embedment& e : g_Embedments) {
        e.flags = EMBEDMENT_FREE;
    }
    EXPECT_EQ(objEmbed(&t.prop, &host, &hostModel, nullptr), 0) << "a model without node matrices";
    // The embedment is claimed before the matrices are found to be absent, so it has to be handed
    // back. Otherwise every such failure would use up one slot.
    EXPECT_TRUE(g_Embedments[0].flags & EMBEDMENT_FREE) << "the embedment goes back";
    EXPECT_EQ(t.prop.parent, nullptr);
}

// ---- surfaces and settling ----

TEST_F(Motion, TheSurfaceRotationStandsTheUpAxisAlongTheNormal) {
    // The list holds the awkward inputs too: (0, 2, 0) is not of unit length, and (0, -1, 0) is
    // directly opposite the up axis, where a cross product with up gives no turning axis.
    const coord3d normals[] = {{{0, 1, 0}},       {{1, 0, 0}},  {{0, 0, -1}},           {{0, 2, 0}},
                               {{0.6f, 0.8f, 0}}, {{0, -1, 0}}, {{-0.48f, 0.6f, 0.64f}}};
    for (coord3d n : normals) {
        Mtxf m{};
        // Row 1 of the matrix is the object's up axis. It must equal the normal brought to length
        // 1, whatever length came in.
        sub_GAME_7F043838(&n, &m);
        const f32 len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        EXPECT_NEAR(m.m[1][0], n.x / len, 1e-5f);
        EXPECT_NEAR(m.m[1][1], n.y / len, 1e-5f);
        EXPECT_NEAR(m.m[1][2], n.z / len, 1e-5f);
    }
    coord3d up = {{0, 1, 0}};
    Mtxf m{};
    sub_GAME_7F043838(&up, &m);
    for (s32 c = 0; c < 3; c++) {
        for (s32 r = 0; r < 3; r++) {
            EXPECT_NEAR(m.m[c][r], c == r ? 1.0f : 0.0f, 1e-6f) << "a floor keeps the object as it is";
        }
    }
}

// A mine stuck on a wall facing +x: turned so its up axis is the wall's normal, scaled, and
// its base (box ymin -6, scale 2) lifted 12 off the wall along it; the prop stays at the point.
TEST_F(Motion, PlacingOnASurfaceStandsTheBaseOnIt) {
    // The smallest tree that will do: a root whose child is the bounding box node, which supplies
    // the ymin used for the lift.
    ModelNode root{}, box{};
    ModelRoData boxData{};
    boxData.BoundingBox.Bounds = {-3, 3, -6, 6, -3, 3};
    box.Opcode = MODELNODE_OPCODE_BBOX;
    box.Data = &boxData;
    root.Child = &box;
    ModelFileHeader file{};
    file.RootNode = &root;
    Model model{};
    model.obj = &file;
    model.scale = 2.0f;
    Thrown t(tile(), ITEM_REMOTEMINE, -1);
    t.w.base.model = &model;
    coord3d at = {{99, 50, 10}}, normal = {{1, 0, 0}};
    sub_GAME_7F0439B8(&t.w.base, &at, tile(), &normal);
    EXPECT_EQ(t.prop.pos.x, 99.0f);
    EXPECT_EQ(t.prop.stan, tile());
    EXPECT_NEAR(t.w.base.mtx.m[1][0], 2.0f, 1e-5f);
    EXPECT_NEAR(t.w.base.mtx.m[1][1], 0.0f, 1e-5f);
    // The lift is 6 x 2 = 12 along the normal, so 99 becomes 111 in x alone. The prop's own
    // position stays on the wall, and the two positions differ from here on.
    EXPECT_NEAR(t.w.base.runtime_pos.x, 111.0f, 1e-4f);
    EXPECT_NEAR(t.w.base.runtime_pos.y, 50.0f, 1e-4f);
    EXPECT_NEAR(t.w.base.runtime_pos.z, 10.0f, 1e-4f);
}

TEST_F(Motion, SettlingAimsAtTheUprightRestAndMeasuresTheScale) {
    Thrown t(tile(), ITEM_GRENADE, -1);
    t.w.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE | RUNTIMEBITFLAG_FALLING;
    t.w.base.projectile = &t.proj;
    t.proj.flags = PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_STICKY | PROJECTILEFLAG_LIGHTWEIGHT;
    t.proj.ownerprop = &viewer_;
    // Lying flat and upright already, at scale 2 on x, 3 on y, 4 on z.
    Mtxf& m = t.w.base.mtx;
    m = {};
    // Each row has a different length, so a scale measured from the wrong axis would show up
    // below.
    m.m[0][0] = 2, m.m[1][1] = 3, m.m[2][2] = 4, m.m[3][3] = 1;
    // The previous x axis equals the present one, so the object is not turning when it settles.
    coord3d prev = {{2, 0, 0}};
    objSettle(&t.w.base, &prev);
    EXPECT_FALSE(t.w.base.runtime_bitflags & RUNTIMEBITFLAG_FALLING);
    // Settling ends the flight: the airborne and sticky flags go and the owner is dropped, while
    // flags that have nothing to do with the flight stay.
    EXPECT_EQ(t.proj.flags, PROJECTILEFLAG_LIGHTWEIGHT);
    EXPECT_EQ(t.proj.ownerprop, nullptr);
    EXPECT_NEAR(t.proj.unkC0, 2.0f, 1e-5f);
    EXPECT_NEAR(t.proj.unkC4, 3.0f, 1e-5f);
    EXPECT_NEAR(t.proj.unkC8, 4.0f, 1e-5f);
    EXPECT_EQ(t.proj.unk60, 0.0f);
    EXPECT_FLOAT_EQ(t.proj.unk64, 0.15f) << "already at rest: the fastest rate";
    // Both arrays hold unit quaternions, and a dot product of 1 means that they describe the same
    // turn.
    const f32 dotq = t.proj.unk68[0] * t.proj.unk78[0] + t.proj.unk68[1] * t.proj.unk78[1] +
                     t.proj.unk68[2] * t.proj.unk78[2] + t.proj.unk68[3] * t.proj.unk78[3];
    EXPECT_NEAR(dotq, 1.0f, 1e-5f) << "start and rest are the same turn";
}

TEST_F(Motion, ATiltedObjectSettlesAtAClampedRate) {
    // Turned 60 degrees about z, x axis rising and rising faster than a tick ago:
    // 0.05 / (pi/3 x 4 / 2 pi) = 0.075 (worked by hand).
    Thrown t(tile(), ITEM_GRENADE, -1);
    t.w.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    t.w.base.projectile = &t.proj;
    matrix_4x4_set_rotation_around_z(std::acos(0.5f), &t.w.base.mtx);
    // The x axis lay level a tick ago and now has a height of sin 60 = 0.866, which gives the
    // rising motion. The resulting rate stays under the limit of 0.15.
    coord3d prev = {{1, 0, 0}};
    objSettle(&t.w.base, &prev);
    EXPECT_NEAR(t.proj.unk64, 0.075f, 1e-4f);
}

TEST_F(Motion, ASettlingDoorJustLetsGoOfItsProjectile) {
    DoorRecord door{};
    Projectile proj{};
    door.base.header.type = PROPDEF_DOOR;
    door.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    door.base.projectile = &proj;
    // A door is not turned to a rest pose, so it needs no previous axis and null is enough. Its
    // projectile goes back to the pool at once.
    objSettle(&door.base, nullptr);
    EXPECT_EQ(door.base.projectile, nullptr);
    EXPECT_FALSE(door.base.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE);
    EXPECT_TRUE(proj.flags & PROJECTILEFLAG_FREE);
}

// ---- tinted glass ----

TEST_F(Motion, TintedGlassFadesBetweenItsTwoDistances) {
    struct Case {
        f32 dist, xlu, opa, minAlpha;
        s32 want;
    };
    // The check against opadist comes first, so a pane at 150 with opadist 100 is opaque although
    // xludist is 200. Equal distances leave no span to divide by; below them the least opacity
    // applies, and 0.5 x 255 = 127.5 is cut to 127.
    const Case cases[] = {
        {50, 100, 300, 0.2f, 51},   // nearer than xludist: 0.2 x 255 = 51
        {400, 100, 300, 0.2f, 255}, // beyond opadist
        {200, 100, 300, 0.2f, 153}, // halfway: (0.5 x 0.8 + 0.2) x 255 = 153
        {300, 100, 300, 0.0f, 255}, // at opadist
        {100, 100, 100, 0.5f, 255}, // both distances equal: opaque from xludist on
        {150, 200, 100, 0.5f, 255}, // opadist short of xludist: beyond opadist
        {250, 200, 200, 0.5f, 255}, {199, 200, 200, 0.5f, 127},
    };
    for (const Case& c : cases) {
        viewer_.pos = {{0, 0, c.dist}};
        coord3d pane = {{0, 0, 0}};
        EXPECT_EQ(glassCalculateOpacity(&pane, c.xlu, c.opa, c.minAlpha), c.want)
            << c.dist << " " << c.xlu << " " << c.opa;
    }
}

// ---- the blocked test of a moving door ----

class DoorFree : public Motion {
  protected:
    // The stage must exist before the door can take prop 0 and stand on the tile. Other props in
    // these tests use index 1 and up.
    void SetUp() override {
        Motion::SetUp();
        door_ = P(0);
        makeObj(door_, &doorRec_.base, PROP_TYPE_DOOR, PROPDEF_DOOR, 0, 0, 10, 10);
    }
    void TearDown() override {
        // The setting is global and outlives the fixture, so it is put back to 0 after every test.
        configSetValue("Game.BodiesStay", 0);
        Motion::TearDown();
    }
    // A prop with a square collision block x0..x1 by z0..z1, heights 0 to 100, in room 1.
    void makeObj(PropRecord* p, ObjectRecord* o, PROP_TYPE type, u8 def, f32 x0, f32 z0, f32 x1, f32 z1) {
        // Objects keep raw pointers to their blocks. Holding each block through its own unique_ptr
        // keeps those addresses fixed when the vector grows; the guards below are stored in the
        // same way.
        auto& cd = blocks_.emplace_back(std::make_unique<collision_data>());
        cd->edges = 4;
        cd->polygon[0] = P2(x0, z0), cd->polygon[1] = P2(x1, z0), cd->polygon[2] = P2(x1, z1),
        cd->polygon[3] = P2(x0, z1);
        cd->top = 100, cd->bottom = 0;
        o->header.type = def;
        o->flags |= PROPFLAG_00000100; // has its collision block
        o->ptr_allocated_collisiondata_block = cd.get();
        o->prop = p;
        place(p, type, (x0 + x1) / 2, (z0 + z1) / 2);
        p->obj = o;
    }
    void place(PropRecord* p, PROP_TYPE type, f32 x, f32 z) {
        p->type = type;
        p->pos = {{x, 0, z}};
        p->stan = tile();
        p->rooms[0] = 1;
        p->rooms[1] = kPropRoomsEnd;
        chrpropRegisterRoom(p, 1);
    }
    // A guard standing at (x, z).
    ChrRecord* guard(s32 i, f32 x, f32 z) {
        auto& chr = chrs_.emplace_back(std::make_unique<ChrRecord>());
        // A guard on ground 0 with height 150 shares the door's height band of 0 to 100.
        chr->chrheight = 150;
        chr->ground = 0;
        place(P(i), PROP_TYPE_CHR, x, z);
        P(i)->chr = chr.get();
        return chr.get();
    }
    PropRecord* door_ = nullptr;
    DoorRecord doorRec_{};
    std::vector<std::unique_ptr<collision_data>> blocks_;
    std::vector<std::unique_ptr<ChrRecord>> chrs_;
};

TEST_F(DoorFree, FreeUntilAnObjectOrAGuardStandsInIt) {
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 1);
    ObjectRecord crate{};
    makeObj(P(1), &crate, PROP_TYPE_OBJ, PROPDEF_PROP, 10, 0, 20, 10); // a shared edge
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 0);
    // The crate keeps its place while its type changes, so the type alone decides the next two
    // answers.
    crate.header.type = PROPDEF_SAFE;
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 1) << "a door passes through a safe";
    crate.header.type = PROPDEF_AIRCRAFT;
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 1) << "and an aircraft";
    crate.header.type = PROPDEF_PROP;
    // The polygons still share their edge; only the height bands, 0 to 100 and 120 to 200, are now
    // apart. The crate stays up there, so the guard added next is the only thing that can block
    // the door.
    crate.ptr_allocated_collisiondata_block->bottom = 120;
    crate.ptr_allocated_collisiondata_block->top = 200;
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 1) << "above the door";

    ChrRecord* g = guard(2, 5, 5);
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 0);
    // The test of the door is not a pure query: it also marks the guard it finds in the way.
    EXPECT_TRUE(g->hidden & 0x10) << "the guard learns a door presses on it";
    // A hidden guard is passed over, although he still stands in the middle of the door.
    g->chrflags |= CHRFLAG_HIDDEN;
    EXPECT_EQ(sub_GAME_7F0448A8(door_), 1);
}

TEST_F(DoorFree, AKeptBodyStopsBlockingAfterItsTime) {
    // The body blocks up to this count and no longer from the next one, 75 or 90. That is one and
    // a half seconds at 50 or 60 Hz.
    const s32 linger = kRegion.pal ? 74 : 89;
    ChrRecord* g = guard(1, 5, 5);
    g->actiontype = ACT_DEAD;
    struct Case {
        int stay;
        s32 fade;
        s32 want;
    };
    // The last case has the setting off: the count is then ignored, and the body still blocks far
    // beyond the limit.
    const Case cases[] = {{1, linger, 0}, {1, linger + 1, 1}, {0, linger + 1000, 0}};
    for (const Case& c : cases) {
        // A refused setting would leave the old value in force and the case would test the wrong
        // thing, so the test stops here.
        ASSERT_EQ(configSetValue("Game.BodiesStay", c.stay), 1);
        g->act_dead.allowfade = c.fade;
        EXPECT_EQ(sub_GAME_7F0448A8(door_), c.want) << c.stay << " " << c.fade;
    }
}

// ---- vehicle tilt ----

// A vehicle model of four wheel points (switch nodes 1 to 4, group nodes) and a body box
// (switch node 6), made in memory.
struct VehicleModel {
    ModelNode nodes[7]{};
    ModelRoData data[7]{};
    ModelNode* switches[7]{};
    ModelFileHeader file{};
    Model model{};
    // The tree, the switch table and the file header all point into this object, so it must not be
    // copied or moved. Switches 0 and 5 stay null, and wheel i sits at switch i + 1.
    VehicleModel(const coord3d wheels[4], f32 bodyYmin, f32 scale) {
        for (s32 i = 0; i < 4; i++) {
            nodes[i + 1].Opcode = MODELNODE_OPCODE_GROUP;
            nodes[i + 1].Data = &data[i + 1];
            data[i + 1].Group.Origin = wheels[i];
            switches[i + 1] = &nodes[i + 1];
        }
        nodes[6].Opcode = MODELNODE_OPCODE_BBOX;
        nodes[6].Data = &data[6];
        // The bounds run xmin, xmax, ymin, ymax, zmin, zmax. The height of the vehicle depends on
        // ymin, so that is the one bound left to the caller.
        data[6].BoundingBox.Bounds = {-10, 10, bodyYmin, 20, -10, 10};
        switches[6] = &nodes[6];
        file.Switches = switches;
        file.numSwitches = 7;
        model.obj = &file;
        model.scale = scale;
    }
};

TEST_F(Motion, AVehicleOnFlatGroundStaysLevel) {
    // Wheels in the order whose corner normals point up: front right, front left, back right,
    // back left.
    const coord3d wheels[4] = {{{20, -5, -30}}, {{-20, -5, -30}}, {{20, -5, 30}}, {{-20, -5, 30}}};
    VehicleModel vm(wheels, -8, 2.0f);
    VehichleRecord v{};
    PropRecord prop{};
    v.base.model = &vm.model;
    v.base.prop = &prop;
    v.roty = 0;
    prop.obj = &v.base;
    prop.stan = tile();
    // The starting height of 50 is not the resting one, so the expected height can only come from
    // the floor and the model. At scale 2 the wheels reach x = 40 and z = 60, well within the
    // walls.
    prop.pos = v.base.runtime_pos = {{0, 50, 0}};
    EXPECT_EQ(sub_GAME_7F044B38(&v.base), 1);
    // Floor 0; base at -ymin x scale = 16; less P0 turned and scaled: -5 x 2 = -10 -> 26.
    EXPECT_NEAR(prop.pos.y, 26.0f, 1e-4f);
    EXPECT_EQ(v.base.runtime_pos.y, prop.pos.y);
    for (s32 c = 0; c < 3; c++) {
        for (s32 r = 0; r < 3; r++) {
            EXPECT_NEAR(v.base.mtx.m[c][r], c == r ? 2.0f : 0.0f, 1e-5f) << "level, facing +z, scale 2";
        }
    }
}

TEST_F(Motion, AVehicleWhoseWheelsCoincideKeepsItsUntiltedMatrix) {
    // With all four points in one place the edges between them have no length, so there is no
    // ground normal to take. Dividing by that zero length would fill the matrix with NaN.
    const coord3d wheels[4] = {{{0, -5, 0}}, {{0, -5, 0}}, {{0, -5, 0}}, {{0, -5, 0}}};
    VehicleModel vm(wheels, -8, 2.0f);
    VehichleRecord v{};
    PropRecord prop{};
    v.base.model = &vm.model;
    v.base.prop = &prop;
    // A heading other than 0 tells the kept matrix apart from a plain identity.
    v.roty = 0.5f;
    prop.obj = &v.base;
    prop.stan = tile();
    prop.pos = v.base.runtime_pos = {{0, 50, 0}};
    sub_GAME_7F044B38(&v.base);
    Mtxf want{};
    matrix_4x4_set_rotation_around_y(0.5f, &want);
    for (s32 c = 0; c < 3; c++) {
        for (s32 r = 0; r < 3; r++) {
            ASSERT_FALSE(std::isnan(v.base.mtx.m[c][r]));
            EXPECT_NEAR(v.base.mtx.m[c][r], 2.0f * want.m[c][r], 1e-5f);
        }
    }
    // In numbers: 0 - (-8 - 5) x 2 = 26, the same height as on flat ground with proper wheels.
    EXPECT_NEAR(prop.pos.y, 26.0f, 1e-4f) << "floor - (ymin + P0.y) x scale";
}

// From a model file: a wheel's switch node without its record gives the origin rather than a
// read through null.
TEST_F(Motion, AWheelNodeWithoutARecordCountsAsTheOrigin) {
    const coord3d wheels[4] = {{{20, -5, -30}}, {{-20, -5, -30}}, {{20, -5, 30}}, {{-20, -5, 30}}};
    VehicleModel vm(wheels, -8, 1.0f);
    // This is the first wheel, P0, whose height enters the result directly: 8 without its record,
    // where the -5 of the other wheels would give 13.
    vm.nodes[1].Data = nullptr;
    VehichleRecord v{};
    PropRecord prop{};
    v.base.model = &vm.model;
    v.base.prop = &prop;
    prop.obj = &v.base;
    prop.stan = tile();
    prop.pos = v.base.runtime_pos = {{0, 50, 0}};
    sub_GAME_7F044B38(&v.base);
    EXPECT_NEAR(prop.pos.y, 8.0f, 1e-4f) << "P0 at the origin: floor - ymin x scale";
}

TEST_F(Motion, AVehicleOffTheFloorTakesTheUntiltedHeight) {
    // The back pair stands at z = 300, while the floor ends at z = 100, so no floor height can be
    // found for it.
    const coord3d wheels[4] = {{{-20, -5, -30}}, {{20, -5, -30}}, {{-20, -5, 300}}, {{20, -5, 300}}};
    VehicleModel vm(wheels, -8, 1.0f);
    VehichleRecord v{};
    PropRecord prop{};
    v.base.model = &vm.model;
    v.base.prop = &prop;
    prop.obj = &v.base;
    prop.stan = tile();
    prop.pos = v.base.runtime_pos = {{0, 50, 0}};
    EXPECT_EQ(sub_GAME_7F044B38(&v.base), 0) << "two wheels beyond the wall";
    // The return value of 0 does not mean that nothing changed: the height is still set, to 0 + 8
    // + 5 = 13 from ymin and the first wheel at scale 1.
    EXPECT_NEAR(prop.pos.y, 13.0f, 1e-4f);
}

} // namespace
