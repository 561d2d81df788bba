// Doors: the request table, the use toggle and its half-open threshold, a ring's motion and its
// revert when one door is blocked, the airlock, keep-open, strict auto-close by region, a ring
// that loops elsewhere, and the sliding and mirrored door matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/player/hudmsg.h"
#include "hudmsg_reader.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/door_sound.h"
#include "game/prop/key_record.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"

namespace {
// Drives door records by hand: a test builds a chain of doors, sets state, position and timers,
// calls a door function and reads the records back. Movement goes through doorTick, which steps a
// whole ring at most once per value of g_GlobalTimer, so tests advance that timer before a tick
// that should move something. Whether a door may move is answered by a local function that
// compares it with g_blockedDoor, and sounds are caught through an observer. The fixtures put the
// shared clocks, pads and player state back afterwards.
PropRecord* g_blockedDoor = nullptr;
} // namespace
// The door the tests hold blocked, in place of the motion module's free test.
s32 sub_GAME_7F0448A8(PropRecord* prop) {
    // Nonzero means the door is free to move. While g_blockedDoor is null no real prop compares
    // equal to it, so nothing is blocked until a test names a door.
    return prop != g_blockedDoor;
}

namespace {

// A chain of doors with their props; `ring` links the last back to the first.
template <size_t N> struct Doors {
    // Records and props point into each other's arrays by address, so a Doors object has to stay
    // where it was built: the pointers in a copy would still lead to the original.
    std::array<DoorRecord, N> d{};
    std::array<PropRecord, N> p{};
    explicit Doors(bool ring = true) {
        for (size_t i = 0; i < N; i++) {
            DoorRecord& r = d[i];
            r.base.header.type = PROPDEF_DOOR;
            r.base.prop = &p[i];
            p[i].type = PROP_TYPE_DOOR;
            p[i].door = &r;
            // Position runs from 0 (shut) to maxFrac (fully open), so here 1.0 is fully open and
            // 0.5 is the half-way point at which a use changes direction.
            r.maxFrac = 1.0f;
            r.perimFrac = 1.0f;
            r.accel = r.decel = 0.25f;
            r.maxSpeed = 0.25f;
            r.doorOpenSound = 3;
            r.portalNumber = -1;
            // The last door points back to the first for a ring, or to null for an open chain. A
            // single door gets null even with ring set, because N > 1 fails, so it is never linked
            // to itself. For N = 3 the ring is 0 -> 1 -> 2 -> 0.
            r.linkedDoor = i + 1 < N ? &d[i + 1] : (ring && N > 1 ? &d[0] : nullptr);
        }
    }
};

// A door record whose collision-block field holds a stray value from the file (a fuzzed setup
// file once made doorInit clear memory there): set-up gives the door a block of its own.
class DoorInit : public tst::PropStageTest {};

// Puts a bogus address in the block pointer and checks that doorInit replaced it and set
// PROPSTATE_EXT_COLISION_BLOCK. The test itself only compares the address and never reads through
// it; a doorInit that wrote there would crash instead of failing an expectation.
TEST_F(DoorInit, TheCollisionBlockIsMadeHereNotTakenFromTheFile) {
    DoorRecord d{};
    d.base.header.type = PROPDEF_DOOR;
    d.maxFrac = d.perimFrac = 1.0f;
    d.bbox.Bounds = {-40, 40, 0, 100, -5, 5};
    auto* stray = reinterpret_cast<collision_data*>(uintptr_t{0x2E2E2E2E2E2E2E});
    d.base.ptr_allocated_collisiondata_block = stray;
    Mtxf m{};
    // Ones on the diagonal of a zeroed matrix make the identity, so the door is set up without
    // rotation or scale.
    for (s32 i = 0; i < 4; i++) {
        m.m[i][i] = 1.0f;
    }
    coord3d pos = {{0, 0, 600}}, coord = {{1, 0, 0}};
    ASSERT_NE(doorInit(&d, &pos, &m, nullptr, &coord, nullptr), nullptr);
    EXPECT_NE(d.base.ptr_allocated_collisiondata_block, stray);
    ASSERT_NE(d.base.ptr_allocated_collisiondata_block, nullptr);
    EXPECT_NE(d.base.header.state & PROPSTATE_EXT_COLISION_BLOCK, 0);
}

// Gives each door test known clocks and a record of the sounds started. SetUp saves the two
// timers, then starts at time 1000 with one tick per frame; TearDown puts them back and removes
// the observer and the blocked door. A derived fixture that overrides either must call it, as
// DoorUse does, or this state leaks into the next test.
class Door : public testing::Test {
  protected:
    void SetUp() override {
        clock_ = g_ClockTimer, global_ = g_GlobalTimer;
        g_ClockTimer = 1;
        g_GlobalTimer = 1000;
        g_blockedDoor = nullptr;
        heard().clear();
        // The lambda captures nothing and reaches the list through the static heard(), so it does
        // not depend on one fixture object. A tracked sound gets a suffix: sound 204 started as a
        // loop is noted as "204 loop".
        g_DoorSoundObserver = [](s32 sound, bool tracked) {
            heard().push_back(std::to_string(sound) + (tracked ? " loop" : ""));
        };
    }
    void TearDown() override {
        g_DoorSoundObserver = nullptr;
        g_ClockTimer = clock_, g_GlobalTimer = global_;
        g_blockedDoor = nullptr;
    }
    // A local static is built on first use and shared by all fixture objects, so it outlives a
    // test and SetUp has to clear it.
    static std::vector<std::string>& heard() {
        static std::vector<std::string> v;
        return v;
    }
    // The door sounds started since the last call (sound set 3: 202 and the 204 loop at either
    // start, 203 at either end).
    static std::vector<std::string> sounds() {
        std::vector<std::string> out;
        // The swap hands over the list and leaves the shared one empty, so a call whose result is
        // ignored serves to discard earlier sounds.
        out.swap(heard());
        return out;
    }
    // Ticks the door once per frame until the ring comes to rest (at most `limit` frames).
    template <size_t N> static void tickUntilStill(Doors<N>& ds, s32 limit = 100) {
        // The timer rises before the ticks because a door whose lastcalc60i has already reached it
        // does not move. Each door is ticked although one tick steps the whole ring; the later
        // ticks of the same frame find the step done. Running out of frames is not reported here
        // but shows in the caller's checks.
        for (s32 i = 0; i < limit; i++) {
            g_GlobalTimer++;
            for (DoorRecord& r : ds.d) {
                doorTick(&r);
            }
            // Tested after a full pass over the doors. A waiting door does not count as still, so
            // the loop keeps going while an airlock door waits for the others.
            if (std::all_of(ds.d.begin(), ds.d.end(),
                            [](const DoorRecord& r) { return r.openstate == DOORSTATE_STATIONARY; })) {
                return;
            }
        }
    }
    s32 clock_ = 0, global_ = 0;
};

// Checks one request per row. Opening from rest or from waiting starts the sounds and sets
// BEENOPENED, while turning a moving door round changes its state silently. For a close request on
// a resting or waiting door the position decides: at 0 it ends stationary, at 0.3 it starts
// closing.
TEST_F(Door, RequestsFollowTheStateTable) {
    struct Case {
        s8 state;
        f32 pos;
        s32 asked;
        s8 want;
        std::vector<std::string> sounds;
        bool beenOpened;
    };
    const std::vector<std::string> start = {"202", "204 loop"};
    const Case cases[] = {
        {DOORSTATE_STATIONARY, 0.0f, DOORSTATE_OPENING, DOORSTATE_OPENING, start, true},
        {DOORSTATE_STATIONARY, 0.0f, DOORSTATE_CLOSING, DOORSTATE_STATIONARY, {}, false},
        {DOORSTATE_STATIONARY, 0.3f, DOORSTATE_CLOSING, DOORSTATE_CLOSING, start, false},
        {DOORSTATE_OPENING, 0.3f, DOORSTATE_OPENING, DOORSTATE_OPENING, {}, false},
        {DOORSTATE_OPENING, 0.3f, DOORSTATE_CLOSING, DOORSTATE_CLOSING, {}, false},
        {DOORSTATE_CLOSING, 0.3f, DOORSTATE_OPENING, DOORSTATE_OPENING, {}, false},
        {DOORSTATE_CLOSING, 0.3f, DOORSTATE_CLOSING, DOORSTATE_CLOSING, {}, false},
        {DOORSTATE_WAITING, 0.0f, DOORSTATE_OPENING, DOORSTATE_OPENING, start, true},
        {DOORSTATE_WAITING, 0.3f, DOORSTATE_CLOSING, DOORSTATE_CLOSING, {}, false},
        {DOORSTATE_WAITING, 0.0f, DOORSTATE_CLOSING, DOORSTATE_STATIONARY, {}, false},
        {DOORSTATE_STATIONARY, 0.0f, DOORSTATE_WAITING, DOORSTATE_WAITING, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " at " << c.pos << " asked " << c.asked);
        Doors<1> ds(false);
        DoorRecord& d = ds.d[0];
        d.openstate = c.state;
        d.openPosition = c.pos;
        // Set in every case, so that the last check can tell which requests cleared it.
        d.base.flags = PROPFLAG_DOOR_KEEPOPEN;
        // Throws away what an earlier case left, so that only this request is heard.
        sounds();
        doorSetOpenState(&d, c.asked);
        EXPECT_EQ(d.openstate, c.want);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ((d.base.runtime_bitflags & RUNTIMEBITFLAG_BEENOPENED) != 0, c.beenOpened);
        // Only the two starts let go of keep-open.
        EXPECT_EQ((d.base.flags & PROPFLAG_DOOR_KEEPOPEN) == 0, !c.sounds.empty());
    }
}

TEST_F(Door, UseTogglesWithTheHalfOpenThreshold) {
    struct Case {
        s8 state;
        f32 pos;
        s8 want;
    };
    const Case cases[] = {
        {DOORSTATE_STATIONARY, 0.0f, DOORSTATE_OPENING},    {DOORSTATE_STATIONARY, 0.5f, DOORSTATE_OPENING},
        {DOORSTATE_STATIONARY, 0.5001f, DOORSTATE_CLOSING}, {DOORSTATE_STATIONARY, 1.0f, DOORSTATE_CLOSING},
        {DOORSTATE_OPENING, 0.2f, DOORSTATE_CLOSING},       {DOORSTATE_WAITING, 0.2f, DOORSTATE_CLOSING},
        {DOORSTATE_CLOSING, 0.2f, DOORSTATE_OPENING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " at " << c.pos);
        Doors<2> ds;
        for (DoorRecord& d : ds.d) {
            d.openstate = c.state;
            d.openPosition = c.pos;
        }
        ds.d[0].base.flags2 = 0x8; // the last use found it locked
        doorActivateWrapper(&ds.p[0]);
        // The whole ring follows the request.
        EXPECT_EQ(ds.d[0].openstate, c.want);
        EXPECT_EQ(ds.d[1].openstate, c.want);
        EXPECT_NE(ds.d[0].base.runtime_bitflags & RUNTIMEBITFLAG_ACTIVATED, 0u);
        // The bit was set by hand before the call, so finding it clear shows that a use which goes
        // through removes the mark of an earlier refusal.
        EXPECT_EQ(ds.d[0].base.flags2 & 0x8, 0u);
    }
}

// Both doors must arrive in the same frame, at exactly maxFrac and with no speed left. openedTime
// and lastcalc60i equal the final timer value because the arrival happens in the last tick that
// was run. Each door sounds for itself, so a ring of two gives the start pair twice and the end
// sound twice.
TEST_F(Door, ARingOpensTogetherAndFinishesOnce) {
    Doors<2> ds;
    ds.d[0].portalNumber = -1;
    doorActivate(&ds.d[0], DOORSTATE_OPENING);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"202", "204 loop", "202", "204 loop"}));
    tickUntilStill(ds);
    for (const DoorRecord& d : ds.d) {
        EXPECT_EQ(d.openstate, DOORSTATE_STATIONARY);
        EXPECT_EQ(d.openPosition, 1.0f);
        EXPECT_EQ(d.speed, 0.0f);
        EXPECT_EQ(d.openedTime, static_cast<u32>(g_GlobalTimer));
        EXPECT_EQ(d.lastcalc60i, g_GlobalTimer);
    }
    EXPECT_EQ(sounds(), (std::vector<std::string>{"203", "203"}));
    // A second tick in the same frame does not move the ring again.
    ds.d[0].openstate = ds.d[1].openstate = DOORSTATE_CLOSING;
    doorTick(&ds.d[1]);
    EXPECT_EQ(ds.d[1].openPosition, 1.0f);
}

// Only the middle door is blocked, yet ticking door 0 must leave all three at 0.6: the ring steps
// as one and is put back as one. The state stays CLOSING, so the ring tries again in each new
// frame and goes on once it is free; only the speed drops from 0.1 to 0.
TEST_F(Door, ABlockedDoorSendsTheWholeRingBack) {
    Doors<3> ds;
    for (DoorRecord& d : ds.d) {
        d.openstate = DOORSTATE_CLOSING;
        d.openPosition = 0.6f;
        d.speed = 0.1f;
    }
    g_blockedDoor = &ds.p[1];
    sounds();
    for (s32 frame = 0; frame < 3; frame++) {
        // Without a new timer value the tick would skip the motion, and an unchanged position
        // would say nothing about the block.
        g_GlobalTimer++;
        doorTick(&ds.d[0]);
        for (const DoorRecord& d : ds.d) {
            EXPECT_EQ(d.openstate, DOORSTATE_CLOSING);
            EXPECT_EQ(d.openPosition, 0.6f);
            EXPECT_EQ(d.speed, 0.0f);
        }
    }
    EXPECT_TRUE(sounds().empty());
    // Once free it closes and every door finishes.
    g_blockedDoor = nullptr;
    tickUntilStill(ds);
    for (const DoorRecord& d : ds.d) {
        EXPECT_EQ(d.openstate, DOORSTATE_STATIONARY);
        EXPECT_EQ(d.openPosition, 0.0f);
        // A door that ends shut carries openedTime 0; one that ends open carries its time of
        // arrival, as the ring test above checks.
        EXPECT_EQ(d.openedTime, 0u);
    }
    // One end sound for each of the three doors. No start sounds are among them, because the doors
    // were already closing when the test took over.
    EXPECT_EQ(sounds().size(), 3u);
}

// An opening request on the flagged door makes it wait while the rest of its ring is sent closing.
// It stays at 0 until the other door has shut and only then opens, so tickUntilStill has to carry
// the ring through both phases: b from 1 to 0, then a from 0 to 1.
TEST_F(Door, AnAirlockWaitsForItsRingToShut) {
    Doors<2> ds;
    DoorRecord& a = ds.d[0];
    DoorRecord& b = ds.d[1];
    a.base.flags2 = PROPFLAG2_DOOR_AIRLOCK;
    b.openPosition = 1.0f; // the other side stands open
    doorActivate(&a, DOORSTATE_OPENING);
    EXPECT_EQ(a.openstate, DOORSTATE_WAITING);
    EXPECT_EQ(b.openstate, DOORSTATE_CLOSING);
    g_GlobalTimer++;
    doorTick(&a);
    EXPECT_EQ(a.openstate, DOORSTATE_WAITING);
    EXPECT_EQ(a.openPosition, 0.0f);
    tickUntilStill(ds);
    EXPECT_EQ(b.openPosition, 0.0f);
    EXPECT_EQ(a.openPosition, 1.0f);

    // Asked while it moves, it opens at once and the rest is sent closing.
    Doors<2> moving;
    moving.d[0].base.flags2 = PROPFLAG2_DOOR_AIRLOCK;
    moving.d[0].openstate = DOORSTATE_CLOSING;
    moving.d[0].openPosition = 0.5f;
    moving.d[1].openPosition = 1.0f;
    doorActivate(&moving.d[0], DOORSTATE_OPENING);
    EXPECT_EQ(moving.d[0].openstate, DOORSTATE_OPENING);
    EXPECT_EQ(moving.d[1].openstate, DOORSTATE_CLOSING);
}

// autoCloseFrames is given in 60 Hz ticks and cut down for the 50 Hz program, rounding toward
// zero: 60 becomes 50, and 7 becomes 5 (7 * 50 / 60 = 5.83). The door closes only when more than
// that time has passed: opened at 100 with a wait of 60, it still stands at 160 and closes at 161.
// A value of 0 closes it one tick after opening; it does not mean "stay open".
TEST_F(Door, AutoCloseIsStrictAndScaledIn50Hz) {
    struct Case {
        u32 frames;
        s32 waitJpn, waitPal; // ticks after opening that must pass before it closes
    };
    const Case cases[] = {{60, 60, 50}, {7, 7, 5}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const s32 wait = kRegion.pal ? c.waitPal : c.waitJpn;
        Doors<1> ds(false);
        DoorRecord& d = ds.d[0];
        d.openPosition = 1.0f;
        d.openedTime = 100;
        // A last step far in the future makes each tick skip the motion, so the position stays at
        // 1.0 and only the auto-close rule can change the state.
        d.lastcalc60i = 1 << 30; // no motion step
        d.autoCloseFrames = c.frames;
        g_GlobalTimer = 100 + wait;
        doorTick(&d);
        EXPECT_EQ(d.openstate, DOORSTATE_STATIONARY);
        g_GlobalTimer++;
        doorTick(&d);
        EXPECT_EQ(d.openstate, DOORSTATE_CLOSING);
    }
}

// The timer is 4999 ticks past the opening with a limit of 10, so only the flag holds the door.
// The use then closes it, since 1.0 is above half open, and takes the flag away.
TEST_F(Door, KeepOpenHoldsUntilTheFirstUse) {
    Doors<1> ds(false);
    DoorRecord& d = ds.d[0];
    d.base.flags = PROPFLAG_DOOR_KEEPOPEN;
    d.openPosition = 1.0f;
    d.openedTime = 1;
    d.autoCloseFrames = 10;
    g_GlobalTimer = 5000;
    doorTick(&d);
    EXPECT_EQ(d.openstate, DOORSTATE_STATIONARY);
    doorActivateWrapper(&ds.p[0]);
    EXPECT_EQ(d.openstate, DOORSTATE_CLOSING);
    EXPECT_EQ(d.base.flags & PROPFLAG_DOOR_KEEPOPEN, 0u);
}

// A walk that stopped only at null or at its first door would run forever here, both when the
// request is passed on and when the motion is stepped. Doors 1 and 2 must still be reached, and
// only once each: a second step would put them ahead of door 0.
TEST_F(Door, AChainThatLoopsElsewhereEnds) {
    // 0 -> 1 -> 2 -> 1: the walk never comes back to door 0.
    Doors<3> ds(false);
    ds.d[2].linkedDoor = &ds.d[1];
    doorActivate(&ds.d[0], DOORSTATE_OPENING);
    for (const DoorRecord& d : ds.d) {
        EXPECT_EQ(d.openstate, DOORSTATE_OPENING);
    }
    // One step moves each door once.
    g_GlobalTimer++;
    doorTick(&ds.d[0]);
    EXPECT_GT(ds.d[0].openPosition, 0.0f);
    EXPECT_EQ(ds.d[1].openPosition, ds.d[0].openPosition);
    EXPECT_EQ(ds.d[2].openPosition, ds.d[0].openPosition);
}

// A sliding or vertical door is drawn at runtime_pos plus openPosition times a travel vector, with
// frac as its x part and unkb0 as its z part. At 0.5 that gives x = 10 + 0.5 * 100 = 60 and z = 30
// - 0.5 * 50 = 5; at 1.0 it gives 110 and -20. Eye and iris doors stay at runtime_pos whatever the
// position. The flip flag negates the z scale and leaves x alone.
TEST_F(Door, SlidingMatrixFollowsTheOpenPositionAndFlipMirrors) {
    Doors<1> ds(false);
    DoorRecord& d = ds.d[0];
    for (s32 i = 0; i < 4; i++) {
        d.base.mtx.m[i][i] = 1.0f;
    }
    d.base.runtime_pos = {{10.0f, 20.0f, 30.0f}};
    d.frac = 100.0f;
    d.unkb0 = -50.0f;
    struct Case {
        u16 type;
        f32 pos;
        coord3d want;
    };
    const Case cases[] = {
        {DOORTYPE_SLIDING, 0.5f, {{60.0f, 20.0f, 5.0f}}},
        {DOORTYPE_VERTICAL, 1.0f, {{110.0f, 20.0f, -20.0f}}},
        {DOORTYPE_EYE, 1.0f, {{10.0f, 20.0f, 30.0f}}},
        {DOORTYPE_IRIS, 1.0f, {{10.0f, 20.0f, 30.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        d.doorType = c.type;
        d.openPosition = c.pos;
        // Left uninitialised: the call has to fill every element that is read below.
        Mtxf g;
        door7F0526EC(&d, &g);
        EXPECT_FLOAT_EQ(g.m[3][0], c.want.x);
        EXPECT_FLOAT_EQ(g.m[3][1], c.want.y);
        EXPECT_FLOAT_EQ(g.m[3][2], c.want.z);
        EXPECT_EQ(g.m[2][2], 1.0f);
    }
    d.doorFlags = DOORFLAG_FLIP;
    Mtxf g;
    door7F0526EC(&d, &g);
    EXPECT_EQ(g.m[2][2], -1.0f);
    EXPECT_EQ(g.m[0][0], 1.0f);
}

// A door on bound pad 10000 at the origin: its width runs along x from -40 to 40 (the pad's
// up axis with its ymin and ymax); the right axis, up x look, is +z, so +z is its front.
class DoorUse : public Door {
  protected:
    // The base SetUp runs first, for the clocks and the observer. After it the global pad table
    // and the player's prop point into this fixture object, so TearDown has to withdraw both
    // before the object is destroyed.
    void SetUp() override {
        Door::SetUp();
        saved_ = g_CurrentSetup.boundpads;
        // Static, so that the pointer kept in plink stays valid after SetUp returns.
        static char name[] = "pad";
        pads_[0] = {};
        pads_[0].pad.up = {{1, 0, 0}};
        pads_[0].pad.look = {{0, 1, 0}}; // right = up x look = (0, 0, 1)
        pads_[0].pad.plink = name;
        pads_[0].bbox[2] = -40.0f;
        pads_[0].bbox[3] = 40.0f;
        pads_[1] = {};
        g_CurrentSetup.boundpads = pads_;
        tst::usePlayers(1);
        me_ = {};
        g_CurrentPlayer->prop = &me_;
        g_CurrentPlayer->vv_theta = 0.0f; // facing +z
        g_CurrentPlayer->field_488.theta_transform = {{0, 0, 1}};
        g_InteractProp = nullptr;
        tolvinvReinitInv();
        tst::resetHudMessages();
    }
    // The player carries one key object with these flags (none for 0).
    void carryKey(u32 flags) {
        // Empties the inventory first, so a key from an earlier case cannot open this one's door
        // and at most one key is carried. key_ and keyProp_ are fixture members, so they outlive
        // this call.
        tolvinvReinitInv();
        if (flags == 0) {
            return;
        }
        key_ = {};
        key_.base.header.type = PROPDEF_KEY;
        key_.keyflags = flags;
        keyProp_ = {};
        keyProp_.type = PROP_TYPE_OBJ;
        keyProp_.obj = &key_.base;
        tolvinvAddPropToInv(&keyProp_);
    }
    void TearDown() override {
        g_CurrentSetup.boundpads = saved_;
        g_CurrentPlayer->prop = nullptr;
        g_InteractProp = nullptr;
        tolvinvReinitInv();
        Door::TearDown();
    }
    // Pad numbers from kBoundPadBase up count bound pads, so this puts the door on the first entry
    // of pads_.
    static void onPad(DoorRecord& d) { d.base.pad = kBoundPadBase; }
    BoundPadRecord pads_[2]{};
    BoundPadRecord* saved_ = nullptr;
    PropRecord me_{};
    KeyRecord key_{};
    PropRecord keyProp_{};
};

// A user in front leaves OPENTOFRONT clear and one behind sets it, so the door swings away from
// them. A flip swaps front and back but gives the same answer for the same z. The side is chosen
// only for a two-way door that is shut and at rest; each of the last three rows breaks one of
// these conditions.
TEST_F(DoorUse, TwoWayDoorsSwingAwayFromTheirUser) {
    struct Case {
        const char* what;
        bool flip;
        f32 z; // the user's side: + in front of an unflipped door
        u32 flags;
        s8 state;
        f32 pos;
        bool openToFront;
    };
    const Case cases[] = {
        {"in front of a plain door", false, 50, PROPFLAG_DOOR_TWOWAY, DOORSTATE_STATIONARY, 0, false},
        {"behind a plain door", false, -50, PROPFLAG_DOOR_TWOWAY, DOORSTATE_STATIONARY, 0, true},
        {"on the pad's plane counts as in front", false, 0, PROPFLAG_DOOR_TWOWAY, DOORSTATE_STATIONARY, 0,
         false},
        {"in front of a flipped door (its back)", true, 50, PROPFLAG_DOOR_TWOWAY, DOORSTATE_STATIONARY, 0,
         false},
        {"behind a flipped door (its front)", true, -50, PROPFLAG_DOOR_TWOWAY, DOORSTATE_STATIONARY, 0, true},
        {"a one-way door keeps its side", false, -50, 0, DOORSTATE_STATIONARY, 0, false},
        {"an ajar door keeps its side", false, -50, PROPFLAG_DOOR_TWOWAY, DOORSTATE_STATIONARY, 0.1f, false},
        {"a moving door keeps its side", false, -50, PROPFLAG_DOOR_TWOWAY, DOORSTATE_CLOSING, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doors<2> ds;
        for (DoorRecord& d : ds.d) {
            onPad(d);
            d.doorFlags = c.flip ? DOORFLAG_FLIP : 0;
            // OPENTOFRONT starts clear in every case, so a door that "keeps its side" is one where
            // the bit is still clear.
            d.base.flags = c.flags;
            d.openstate = c.state;
            d.openPosition = c.pos;
        }
        me_.pos = {{0, 0, c.z}};
        doorsChooseSwingDirection(&me_, &ds.d[0]);
        EXPECT_EQ((ds.d[0].base.flags & PROPFLAG_DOOR_OPENTOFRONT) != 0, c.openToFront);
        EXPECT_EQ((ds.d[1].base.flags & PROPFLAG_DOOR_OPENTOFRONT) != 0, c.openToFront)
            << "the ring turns too";
    }
}

// door7F0555F8 returns 0 when it takes the door as g_InteractProp and 1 when it leaves it. The
// door is taken if its edges lie on opposite sides of the facing, however wide apart, or if both
// are on one side and within 20 degrees.
TEST_F(DoorUse, TheDoorIsChosenWhenItsEdgesLieAheadOrAcrossTheFacing) {
    // The eye point is 22.5 ahead of the player at z = -100: 77.5 short of the door's line.
    const f32 ahead = 77.5f;
    // Turns a viewing angle into an offset along the door's line. The limit of 20 degrees lies at
    // 77.5 * tan(20) = 28.2, so the edge at 19.9 degrees (28.05) passes and the one at 20.5
    // (28.98) does not.
    const auto at = [&](f32 degrees) { return ahead * std::tan(degrees * 3.14159265f / 180.0f); };
    struct Case {
        const char* what;
        f32 e0, e1;
        s32 result;
    };
    const Case cases[] = {
        {"both edges within 20 degrees on one side", at(5), at(19.9f), 0},
        {"one edge beyond 20 degrees on one side", at(5), at(20.5f), 1},
        {"edges across the facing", at(-60), at(60), 0},
        {"wholly to the left", at(-50), at(-25), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doors<1> ds(false);
        onPad(ds.d[0]);
        pads_[0].bbox[2] = c.e0;
        pads_[0].bbox[3] = c.e1;
        me_.pos = {{0, 0, -100}};
        // A case that succeeds leaves a target behind, and with a target set the next call would
        // return 1 without looking at its door.
        g_InteractProp = nullptr;
        EXPECT_EQ(door7F0555F8(&ds.d[0], 0), c.result);
        EXPECT_EQ(g_InteractProp, c.result == 0 ? &ds.p[0] : nullptr);
    }
    // A target already chosen ends the search at once.
    Doors<1> other(false);
    onPad(other.d[0]);
    pads_[0].bbox[2] = at(-60);
    pads_[0].bbox[3] = at(60);
    // This door lies across the facing and would be taken if no target were set, so the result 1
    // comes from the target alone. The player's own prop serves as any non-null value.
    g_InteractProp = &me_;
    EXPECT_EQ(door7F0555F8(&other.d[0], 0), 1);
}

// The door opens when every needed key bit is held, or when it is used from a side that flags2
// frees. Held 0x7 covers 0x3; held 0x1 lacks bit 0x2. Bit 0x10000000 frees the front (z = 50) and
// 0x08000000 the back (z = -50), but the two together cancel. A refusal shows one message, and
// only if the door is shut and still and 0x4 is clear.
TEST_F(DoorUse, ALockedDoorTellsThePlayerOnlyWhenShutAndStill) {
    struct Case {
        const char* what;
        u32 keys, held, flags2;
        f32 z; // the player's side
        s8 state;
        f32 pos;
        s8 wantState;
        s32 messages;
    };
    const Case cases[] = {
        {"no keys needed", 0, 0, 0, 50, DOORSTATE_STATIONARY, 0, DOORSTATE_OPENING, 0},
        {"the keys held", 0x3, 0x7, 0, 50, DOORSTATE_STATIONARY, 0, DOORSTATE_OPENING, 0},
        {"a key missing", 0x3, 0x1, 0, 50, DOORSTATE_STATIONARY, 0, DOORSTATE_STATIONARY, 1},
        {"locked and half open: silent", 0x3, 0, 0, 50, DOORSTATE_STATIONARY, 0.5f, DOORSTATE_STATIONARY, 0},
        {"locked and moving: silent", 0x3, 0, 0, 50, DOORSTATE_CLOSING, 0.2f, DOORSTATE_CLOSING, 0},
        {"locked, no message wanted", 0x3, 0, 0x4, 50, DOORSTATE_STATIONARY, 0, DOORSTATE_STATIONARY, 0},
        {"keyless from the front, used from the front", 0x3, 0, 0x10000000, 50, DOORSTATE_STATIONARY, 0,
         DOORSTATE_OPENING, 0},
        {"keyless from the front, used from behind", 0x3, 0, 0x10000000, -50, DOORSTATE_STATIONARY, 0,
         DOORSTATE_STATIONARY, 1},
        {"keyless from behind, used from behind", 0x3, 0, 0x08000000, -50, DOORSTATE_STATIONARY, 0,
         DOORSTATE_OPENING, 0},
        {"both bits: keys from both sides", 0x3, 0, 0x18000000, 50, DOORSTATE_STATIONARY, 0,
         DOORSTATE_STATIONARY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doors<1> ds(false);
        DoorRecord& d = ds.d[0];
        onPad(d);
        d.keyflags = c.keys;
        d.base.flags2 = c.flags2;
        d.openstate = c.state;
        d.openPosition = c.pos;
        carryKey(c.held);
        me_.pos = {{0, 0, c.z}};
        tst::resetHudMessages();
        // The result is TICKOP_NONE whether the door opens, refuses or is left alone, so the
        // outcome has to be read from the record.
        EXPECT_EQ(propdoorInteract(&ds.p[0]), TICKOP_NONE);
        EXPECT_EQ(d.openstate, c.wantState);
        EXPECT_EQ(tst::bottomMessageCount(), c.messages);
        // A refusal is marked in 0x8 only on a shut, resting door; the rows at 0.5 and in motion
        // leave it clear. The row without a message still counts as refused, so the mark does not
        // depend on the text being shown.
        const bool refused = c.wantState == c.state && c.state == DOORSTATE_STATIONARY && c.pos < 0.5f;
        EXPECT_EQ((d.base.flags2 & 0x8) != 0, refused);
    }
}

// For these types openPosition is an angle in degrees. The hinge sits at one end of the box, 40
// from the centre: half a turn about x = -40 takes the centre from 0 to -80, and with OPENTOFRONT
// the hinge is at 40 and the centre goes to 80. A swinging door turns about the upright axis and
// keeps its y; a chair turns about z and keeps its z.
TEST_F(DoorUse, SwingingAndChairDoorsTurnAboutTheirHinge) {
    // Up +y and look +z make the right axis +x: the box runs along x from -40 to 40.
    pads_[0].pad.up = {{0, 1, 0}};
    pads_[0].pad.look = {{0, 0, 1}};
    pads_[0].bbox[0] = -40.0f;
    pads_[0].bbox[1] = 40.0f;
    // Replaces the -40 from SetUp, where this axis lay along x and held the door's width; here it
    // is the height.
    pads_[0].bbox[2] = 0.0f;
    struct Case {
        const char* what;
        u16 type;
        u32 flags;
        f32 degrees;
        coord3d want; // where the door's centre goes; nan: only its distance to the hinge is known
        coord3d hinge;
    };
    const f32 n = NAN;
    const Case cases[] = {
        {"shut", DOORTYPE_SWINGING, 0, 0, {{0, 0, 0}}, {{-40, 0, 0}}},
        {"half way round", DOORTYPE_SWINGING, 0, 180, {{-80, 0, 0}}, {{-40, 0, 0}}},
        {"a quarter: off the line", DOORTYPE_SWINGING, 0, 90, {{-40, 0, n}}, {{-40, 0, 0}}},
        {"hinged at the other end",
         DOORTYPE_SWINGING,
         PROPFLAG_DOOR_OPENTOFRONT,
         180,
         {{80, 0, 0}},
         {{40, 0, 0}}},
        {"a chair tips about z at its far end", DOORTYPE_AZTECCHAIR, 0, 180, {{80, 0, 0}}, {{40, 0, 0}}},
        {"a chair a quarter over", DOORTYPE_AZTECCHAIR, 0, 90, {{40, n, 0}}, {{40, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doors<1> ds(false);
        DoorRecord& d = ds.d[0];
        onPad(d);
        for (s32 i = 0; i < 4; i++) {
            d.base.mtx.m[i][i] = 1.0f;
        }
        d.doorType = c.type;
        d.base.flags = c.flags;
        d.openPosition = c.degrees;
        Mtxf g;
        door7F0526EC(&d, &g);
        f32 dist2 = 0;
        for (s32 i = 0; i < 3; i++) {
            // NaN marks a coordinate whose sign the case leaves open. Its size is still checked by
            // the distance below: after a quarter turn the other two coordinates equal the
            // hinge's, so this one must be 40 away.
            if (!std::isnan(c.want.f[i])) {
                EXPECT_NEAR(g.m[3][i], c.want.f[i], 1e-3f) << i;
            }
            dist2 += (g.m[3][i] - c.hinge.f[i]) * (g.m[3][i] - c.hinge.f[i]);
        }
        EXPECT_NEAR(std::sqrt(dist2), 40.0f, 1e-3f) << "the centre keeps its distance to the hinge";
    }
}

} // namespace

namespace {

// doorUpdateBbox lays the box out as a floor plan in which polygon y holds world z, so the depth
// gives 600 - 5 = 595 and 600 + 5 = 605. Open by 30, the x range -40..40 becomes -10..70. The
// extended flag moves bottom and top 1000 further out. At 60 the position reaches perimFrac and
// the outline is dropped, although maxFrac lets the door slide on to 80.
TEST_F(Door, TheOutlineFollowsTheSlidingDoorUntilItNoLongerBlocks) {
    struct Case {
        const char* what;
        f32 pos;
        u16 flags;
        s32 edges;
        f32 x0, x1, bottom, top;
    };
    // An 80-wide, 10-deep, 100-high door at (0, 0, 600) sliding along +x; open from 60 it no
    // longer blocks.
    const Case cases[] = {
        {"shut", 0.0f, 0, 4, -40, 40, 0, 100},
        {"30 open", 30.0f, 0, 4, -10, 70, 0, 100},
        {"extended up and down", 0.0f, DOORFLAG_EXTENDEDY, 4, -40, 40, -1000, 1100},
        {"at the blocking limit", 60.0f, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doors<1> ds(false);
        DoorRecord& d = ds.d[0];
        collision_data cd{};
        // doorInit is not run here, so the test lends the record a block; the outline is written
        // through this pointer.
        d.base.ptr_allocated_collisiondata_block = &cd;
        for (s32 i = 0; i < 4; i++) {
            d.base.mtx.m[i][i] = 1.0f;
        }
        d.base.runtime_pos = {{0, 0, 600}};
        d.bbox.Bounds = {-40, 40, 0, 100, -5, 5};
        d.frac = 1.0f;
        d.maxFrac = 80.0f;
        d.perimFrac = 60.0f;
        d.doorFlags = c.flags;
        d.openPosition = c.pos;
        doorUpdateBbox(&d);
        ASSERT_EQ(cd.edges, c.edges);
        // Without edges there is no outline to compare, and the zeros in that row are only
        // fillers.
        if (c.edges == 0) {
            continue;
        }
        EXPECT_FLOAT_EQ(cd.polygon[0].x, c.x0);
        EXPECT_FLOAT_EQ(cd.polygon[0].y, 595.0f);
        EXPECT_FLOAT_EQ(cd.polygon[2].x, c.x1);
        EXPECT_FLOAT_EQ(cd.polygon[2].y, 605.0f);
        EXPECT_FLOAT_EQ(cd.bottom, c.bottom);
        EXPECT_FLOAT_EQ(cd.top, c.top);
    }
}

} // namespace

namespace {

// The vertex starts zeroed, so the fields not set here hold no stray stack contents.
Vertex vtx(s16 x, s16 y, s16 z, s16 s, s16 t) {
    Vertex v{};
    v.coord = {{x, y, z}};
    v.s = s;
    v.t = t;
    return v;
}

// doorClipQuads works on four vertices at a time. One beyond the limit is moved onto it, and its s
// and t are interpolated along the edge to the neighbour that differs on the clipped axis.
// "Beyond" means below the limit for a sliding door and above it for a vertical one. Vertices left
// over after the last full quad are copied as they are, which is why the final two stay at -40
// even with a limit of -10.
TEST(DoorClip, VerticesBeyondTheLimitSlideAlongTheirQuadsEdge) {
    // A quad 80 wide and 100 high; s runs 10 -> 0 across it (so the slide's quotient is
    // negative), t 0 -> 50 up it. Two vertices after it are short of a quad.
    const Vertex quad[6] = {vtx(-40, 0, 5, 10, 0),    vtx(40, 0, 5, 0, 0),  vtx(40, 100, 5, 0, 50),
                            vtx(-40, 100, 5, 10, 50), vtx(-40, 0, 9, 7, 7), vtx(-40, 1, 9, 7, 7)};
    struct Case {
        const char* what;
        bool vertical;
        s16 limit;
        std::array<std::array<s16, 4>, 6> want; // x, y, s, t
    };
    const Case cases[] = {
        // x <= -10: s = 10 + (0 - 10) * 30 / 80 = 10 - 3 (truncated toward zero, not -3.75 down).
        {"sliding, cut at x = -10",
         false,
         -10,
         {{{-10, 0, 7, 0},
           {40, 0, 0, 0},
           {40, 100, 0, 50},
           {-10, 100, 7, 50},
           {-40, 0, 7, 7},
           {-40, 1, 7, 7}}}},
        // y >= 60: t = 50 + (0 - 50) * (60 - 100) / (0 - 100) = 50 - 20.
        {"vertical, cut at y = 60",
         true,
         60,
         {{{-40, 0, 10, 0},
           {40, 0, 0, 0},
           {40, 60, 0, 30},
           {-40, 60, 10, 30},
           {-40, 0, 7, 7},
           {-40, 1, 7, 7}}}},
        {"nothing beyond the limit",
         false,
         -41,
         {{{-40, 0, 10, 0},
           {40, 0, 0, 0},
           {40, 100, 0, 50},
           {-40, 100, 10, 50},
           {-40, 0, 7, 7},
           {-40, 1, 7, 7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a vertex that was not written cannot pass on values left from
        // the case before.
        Vertex out[6] = {};
        doorClipQuads(quad, out, 6, c.vertical, c.limit);
        for (s32 i = 0; i < 6; i++) {
            EXPECT_EQ(out[i].coord.x, c.want[i][0]) << i;
            EXPECT_EQ(out[i].coord.y, c.want[i][1]) << i;
            EXPECT_EQ(out[i].coord.z, quad[i].coord.z) << i;
            EXPECT_EQ(out[i].s, c.want[i][2]) << i;
            EXPECT_EQ(out[i].t, c.want[i][3]) << i;
        }
    }
    // A vertex with no neighbour along the clipped axis only moves.
    const Vertex flat[4] = {vtx(-40, 0, 0, 3, 4), vtx(-40, 10, 0, 5, 6), vtx(-40, 20, 0, 7, 8),
                            vtx(-40, 30, 0, 9, 1)};
    Vertex out[4] = {};
    // All four vertices have x = -40, so the edge has no length along x and the interpolation
    // would divide by zero. The vertex still moves to -10 but keeps its s of 3.
    doorClipQuads(flat, out, 4, false, -10);
    EXPECT_EQ(out[0].coord.x, -10);
    EXPECT_EQ(out[0].s, 3);
}

} // namespace
