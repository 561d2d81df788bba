// The use button's search and dispatch, padlocks (and the falling-away door that opens once its
// padlock goes), switches, the collision-kind filter and the padded bound-pad test.
#include <gtest/gtest.h>

#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_place.h"
#include "game/stage/stan.h"
#include "players.h"

namespace {

// The record and its prop point at each other, and the constructor sets those pointers to this
// object's own members. A copy would still point into the original, so a OneDoor has to stay where
// it was built. The rest of the record is zero, so the door starts shut at openPosition 0.
struct OneDoor {
    DoorRecord d{};
    PropRecord p{};
    OneDoor() {
        d.base.header.type = PROPDEF_DOOR;
        d.base.prop = &p;
        p.type = PROP_TYPE_DOOR;
        p.door = &d;
        // With maxFrac at 1, openPosition reads as a plain fraction in the tests: 0 is shut, 0.5
        // is ajar and 1.0 is open.
        d.maxFrac = d.perimFrac = 1.0f;
        d.accel = d.decel = d.maxSpeed = 0.25f;
        d.portalNumber = -1;
        // Two doors in one test share this pad, so what tells them apart is their place in the
        // on-screen list, their flags or the links that name them.
        d.base.pad = kBoundPadBase;
    }
};

// Bound pad 10000 at the origin: 80 wide along x (its up axis), 20 deep along z (right), 100
// high along y (look); the player stands at z = -100 facing +z.
class Interact : public testing::Test {
  protected:
    // Saves the globals it is about to replace, so TearDown can put them back; each save has to
    // come before the write to the same global.
    void SetUp() override {
        saved_ = g_CurrentSetup.boundpads;
        static char name[] = "pad";
        pads_[0] = {};
        pads_[0].pad.up = {{1, 0, 0}};
        pads_[0].pad.look = {{0, 1, 0}};
        pads_[0].pad.plink = name;
        // The pairs run along right, up and look, in that order: z from -10 to 10, x from -40 to
        // 40 and y from 0 to 100.
        const f32 box[6] = {-10, 10, -40, 40, 0, 100};
        std::copy(box, box + 6, pads_[0].bbox);
        pads_[1] = {};
        g_CurrentSetup.boundpads = pads_;
        tst::usePlayers(1);
        me_ = {};
        me_.pos = {{0, 0, -100}};
        g_CurrentPlayer->prop = &me_;
        g_CurrentPlayer->vv_theta = 0.0f;
        // Has to agree with vv_theta above: an angle of 0 is a facing of +z, from the player at z
        // = -100 towards the pad at the origin.
        g_CurrentPlayer->field_488.theta_transform = {{0, 0, 1}};
        locks_ = g_LevelLoadPropLockDoor;
        switches_ = g_LevelLoadPropSwitch;
        g_LevelLoadPropLockDoor = nullptr;
        g_LevelLoadPropSwitch = nullptr;
        // An empty list has its null in slot 0 and g_LastOnScreenProp at that same slot.
        g_OnScreenPropList[0] = nullptr;
        g_LastOnScreenProp = &g_OnScreenPropList[0];
    }
    void TearDown() override {
        g_CurrentSetup.boundpads = saved_;
        // me_ dies with the fixture, so the player must not keep pointing at it.
        g_CurrentPlayer->prop = nullptr;
        g_LevelLoadPropLockDoor = locks_;
        g_LevelLoadPropSwitch = switches_;
        g_OnScreenPropList[0] = nullptr;
        g_LastOnScreenProp = &g_OnScreenPropList[0];
        // A search may have left this on a door that lived on the test's stack.
        g_InteractProp = nullptr;
    }
    // Arguments go from farthest to nearest, because the search starts at the end of the list: in
    // onScreen({&behind.p, &door.p}) it meets door first. The flag is added with OR, so other
    // flags the test has set stay.
    static void onScreen(std::initializer_list<PropRecord*> props) {
        s32 n = 0;
        for (PropRecord* p : props) {
            p->flags |= PROPFLAG_ONSCREEN;
            g_OnScreenPropList[n++] = p;
        }
        // The list is closed by a null, and g_LastOnScreenProp points at that null, one past the
        // last prop, not at the last prop itself.
        g_OnScreenPropList[n] = nullptr;
        g_LastOnScreenProp = &g_OnScreenPropList[n];
    }
    BoundPadRecord pads_[2]{};
    BoundPadRecord* saved_ = nullptr;
    LockDoorRecord* locks_ = nullptr;
    SwitchRecord* switches_ = nullptr;
    PropRecord me_{};
};

TEST_F(Interact, NothingOnScreenIsNothingToUse) {
    // A stale target, so that the null checked below must have been written by the search.
    g_InteractProp = &me_;
    EXPECT_EQ(propFindForInteract(), nullptr);
    EXPECT_EQ(g_InteractProp, nullptr);
    EXPECT_EQ(tolv_interact_object(), 1);
}

TEST_F(Interact, UseOpensTheDoorAheadAndClosesItAgain) {
    OneDoor door;
    OneDoor behind; // further away: earlier in the list, reached after the near one settles
    onScreen({&behind.p, &door.p});
    EXPECT_EQ(propFindForInteract(), &door.p);
    EXPECT_EQ(tolv_interact_object(), 0);
    EXPECT_EQ(door.d.openstate, DOORSTATE_OPENING);
    EXPECT_EQ(behind.d.openstate, DOORSTATE_STATIONARY);
    EXPECT_TRUE(door.d.base.runtime_bitflags & RUNTIMEBITFLAG_ACTIVATED);
    // No door tick runs between the two uses, so the door is still OPENING here and the second use
    // turns it round.
    EXPECT_EQ(tolv_interact_object(), 0);
    EXPECT_EQ(door.d.openstate, DOORSTATE_CLOSING);
    // Off screen, or one that cannot be used: passed over.
    door.p.flags &= ~PROPFLAG_ONSCREEN;
    // Each door now fails for its own reason, one being off screen and the other flagged, so a
    // null result needs both checks to work.
    behind.d.base.flags |= PROPFLAG_CANNOT_ACTIVATE;
    EXPECT_EQ(propFindForInteract(), nullptr);
}

TEST_F(Interact, APadlockHoldsTheDoorWhileItsLockStands) {
    OneDoor door;
    ObjectRecord lock{}, other{};
    PropRecord lockProp{};
    lock.prop = &lockProp;
    LockDoorRecord link{};
    link.door = &door.d.base;
    link.lock = &lock;
    struct Case {
        const char* what;
        bool padlocked, linked, lockHasProp, lockDestroyed, linkNamesOther;
        s32 free;
    };
    // Just one row gives 0. The door is held when its padlock bit is set, a link names this very
    // door, and the lock of that link still has a prop and is not destroyed; each other row breaks
    // one of these conditions.
    const Case cases[] = {
        {"no padlock bit", false, true, true, false, false, 1},
        {"a standing lock", true, true, true, false, false, 0},
        {"the lock is gone", true, true, false, false, false, 1},
        {"the lock is destroyed", true, true, true, true, false, 1},
        {"the link is for another door", true, true, true, false, true, 1},
        {"no link", true, false, true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        door.d.base.runtime_bitflags = c.padlocked ? RUNTIMEBITFLAG_PADLOCKED : 0;
        g_LevelLoadPropLockDoor = c.linked ? &link : nullptr;
        lock.prop = c.lockHasProp ? &lockProp : nullptr;
        lock.header.state = c.lockDestroyed ? PROPSTATE_DESTROYED : 0;
        link.door = c.linkNamesOther ? &other : &door.d.base;
        EXPECT_EQ(doorIsPadlockFree(&door.d), c.free);
    }
    // Links come from the stage's file: one that links back to itself ends the search.
    LockDoorRecord loop{};
    // The link names another door, so it never matches, and its next is itself: without a stop on
    // the loop the search would run for ever.
    loop.door = &other;
    loop.lock = &lock;
    loop.next = &loop;
    g_LevelLoadPropLockDoor = &loop;
    door.d.base.runtime_bitflags = RUNTIMEBITFLAG_PADLOCKED;
    EXPECT_EQ(doorIsPadlockFree(&door.d), 1);
    // The use button on a padlocked door: it stays shut.
    link.door = &door.d.base;
    lock.prop = &lockProp;
    lock.header.state = 0;
    g_LevelLoadPropLockDoor = &link;
    door.d.base.runtime_bitflags = RUNTIMEBITFLAG_PADLOCKED;
    door.d.base.flags2 = 0x4; // no message
    propdoorInteract(&door.p);
    EXPECT_EQ(door.d.openstate, DOORSTATE_STATIONARY);
    // flags2 was assigned 0x4 just before, so bit 0x8 can only have been set by propdoorInteract
    // when it turned the use down.
    EXPECT_TRUE(door.d.base.flags2 & 0x8);
}

TEST_F(Interact, AFallingAwayDoorOpensInTheFirstTickAfterItsPadlockGoes) {
    OneDoor door;
    door.d.doorType = DOORTYPE_FALLAWAY;
    door.d.base.runtime_bitflags = RUNTIMEBITFLAG_PADLOCKED;
    ObjectRecord lock{};
    PropRecord lockProp{};
    lock.prop = &lockProp;
    LockDoorRecord link{};
    link.door = &door.d.base;
    link.lock = &lock;
    g_LevelLoadPropLockDoor = &link;
    g_GlobalTimer += 10;
    doorTick(&door.d);
    EXPECT_EQ(door.d.openstate, DOORSTATE_STATIONARY);
    // The same state as the row "the lock is gone" in the padlock test; no one uses the door, so
    // the tick itself has to notice that it is free.
    lock.prop = nullptr;
    g_GlobalTimer += 1;
    doorTick(&door.d);
    EXPECT_EQ(door.d.openstate, DOORSTATE_OPENING);
}

TEST_F(Interact, ASwitchWorksTheDoorsLinkedToIt) {
    OneDoor a, b;
    ObjectRecord sw{};
    PropRecord swProp{};
    swProp.type = PROP_TYPE_OBJ;
    swProp.obj = &sw;
    sw.prop = &swProp;
    PropRecord notIt{};
    SwitchRecord second{}, first{};
    first.obj = &swProp;
    first.door = &a.p;
    first.next = &second;
    // This link is in the list but names a different prop, so door b must stay shut when the
    // switch is used.
    second.obj = &notIt;
    second.door = &b.p;
    g_LevelLoadPropSwitch = &first;
    sub_GAME_7F03E6A0(&swProp); // not a switch yet
    EXPECT_EQ(a.d.openstate, DOORSTATE_STATIONARY);
    sw.runtime_bitflags = RUNTIMEBITFLAG_SWITCH;
    sub_GAME_7F03E6A0(&swProp);
    EXPECT_EQ(a.d.openstate, DOORSTATE_OPENING);
    EXPECT_EQ(b.d.openstate, DOORSTATE_STATIONARY);
}

TEST_F(Interact, DoorsCountForTheKindsOfTheirOpenPosition) {
    struct Case {
        const char* what;
        f32 pos;
        u32 flags, flags2, asked;
        u32 kinds;
        s32 counts;
    };
    // The row order is position, flags, flags2, mask asked for, kinds the door must report, and
    // whether it counts. The see-through row gives 0 even though CDTYPE_DOORS is asked: adding
    // CDTYPE_AIOPAQUE leaves out a door with PROPFLAG_04000000.
    const Case cases[] = {
        {"shut", 0.0f, 0, 0, CDTYPE_CLOSEDDOORS, CDTYPE_CLOSEDDOORS, 1},
        {"ajar", 0.5f, 0, 0, CDTYPE_CLOSEDDOORS, CDTYPE_AJARDOORS, 0},
        {"exactly at maxFrac is open", 1.0f, 0, 0, CDTYPE_OPENDOORS, CDTYPE_OPENDOORS, 1},
        {"locked to guards", 0.0f, 0, PROPFLAG2_20000000, CDTYPE_DOORSLOCKEDTOAI,
         CDTYPE_CLOSEDDOORS | CDTYPE_DOORSLOCKEDTOAI, 1},
        {"any door", 0.5f, 0, 0, CDTYPE_DOORS, CDTYPE_AJARDOORS, 1},
        {"see-through to guards' sight", 0.0f, PROPFLAG_04000000, 0, CDTYPE_DOORS | CDTYPE_AIOPAQUE,
         CDTYPE_CLOSEDDOORS, 0},
        {"objects only", 0.0f, 0, 0, CDTYPE_OBJS, CDTYPE_CLOSEDDOORS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneDoor door;
        door.d.openPosition = c.pos;
        door.d.base.flags = c.flags;
        door.d.base.flags2 = c.flags2;
        EXPECT_EQ(propDoorGetCdTypes(&door.p), c.kinds);
        EXPECT_EQ(propIsOfCdType(&door.p, c.asked), c.counts);
    }
}

TEST_F(Interact, OtherPropsCountByTheirKind) {
    ObjectRecord obj{};
    PropRecord prop{};
    prop.obj = &obj;
    struct Case {
        const char* what;
        u8 type;
        u32 flags, asked;
        s32 counts;
    };
    // CDTYPE_OBJSIMMUNETOEXPLOSIONS and CDTYPE_AIOPAQUE narrow a search, not widen it: a plain
    // object counts for CDTYPE_OBJS, but not once the explosion bit is added. A path blocker
    // counts under its own bit and no longer as an object.
    const Case cases[] = {
        {"player", PROP_TYPE_VIEWER, 0, CDTYPE_PLAYERS, 1},
        {"player, characters asked", PROP_TYPE_VIEWER, 0, CDTYPE_CHRS, 0},
        {"character", PROP_TYPE_CHR, 0, CDTYPE_CHRS, 1},
        {"object", PROP_TYPE_OBJ, 0, CDTYPE_OBJS, 1},
        {"weapon", PROP_TYPE_WEAPON, 0, CDTYPE_OBJS, 1},
        {"path blocker, objects asked", PROP_TYPE_OBJ, PROPFLAG_PATHBLOCKER, CDTYPE_OBJS, 0},
        {"path blocker", PROP_TYPE_OBJ, PROPFLAG_PATHBLOCKER, CDTYPE_PATHBLOCKER, 1},
        {"explosion-proof asked of a mortal one", PROP_TYPE_OBJ, 0,
         CDTYPE_OBJS | CDTYPE_OBJSIMMUNETOEXPLOSIONS, 0},
        {"explosion-proof", PROP_TYPE_OBJ, PROPFLAG_INVINCIBLE, CDTYPE_OBJS | CDTYPE_OBJSIMMUNETOEXPLOSIONS,
         1},
        {"transparent to guards", PROP_TYPE_OBJ, PROPFLAG_04000000, CDTYPE_OBJS | CDTYPE_AIOPAQUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prop.type = c.type;
        obj.flags = c.flags;
        EXPECT_EQ(propIsOfCdType(&prop, c.asked), c.counts);
    }
}

TEST_F(Interact, ThePaddedBoundPadTestGrowsEveryFaceByThePadding) {
    struct Case {
        coord3d p;
        f32 padding;
        s32 inside;
    };
    // Points on a face count as inside. With padding 150 the x bound is 40 + 150 = 190, so 189 is
    // in and 191 is out; y reaches down to 0 - 150, so -149 is in; z ends at -10 - 150 = -160, so
    // -161 is out.
    const Case cases[] = {
        {{{0, 50, 0}}, 0, 1},      {{{40, 50, 10}}, 0, 1}, // on a corner
        {{{40.5f, 50, 0}}, 0, 0},                          // past the width
        {{{189, 50, 0}}, 150, 1},  {{{191, 50, 0}}, 150, 0},
        {{{0, -149, 0}}, 150, 1}, // below the pad, within the padding
        {{{0, 50, -161}}, 150, 0},
    };
    for (const Case& c : cases) {
        coord3d p = c.p;
        EXPECT_EQ(chrpropTestPointInPaddedBoundPad(&p, kBoundPadBase, c.padding), c.inside)
            << p.x << " " << p.y << " " << p.z << " padding " << c.padding;
    }
    // The origin lies on the floor of the real pad and would count as inside, so the 0 must come
    // from the pad number.
    coord3d p = {{0, 0, 0}};
    EXPECT_EQ(chrpropTestPointInPaddedBoundPad(&p, kBoundPadBase + 5, 0), 0) << "no such pad";
}

TEST_F(Interact, ObjectsAndDoorsOfferTheirCollisionBlock) {
    OneDoor door;
    collision_data cd{};
    cd.edges = 4;
    cd.top = 210.0f;
    cd.bottom = 20.0f;
    door.d.base.ptr_allocated_collisiondata_block = &cd;
    door.d.base.flags |= PROPFLAG_00000100; // as the loader marks a record with a block
    coord2d* outline = nullptr;
    s32 count = -1;
    f32 top = 0, bottom = 0;
    chraiGetCollisionBounds(&door.p, &outline, &count, &top, &bottom);
    // The caller gets the record's own polygon, not a copy, so the pointer must not outlive the
    // block.
    EXPECT_EQ(outline, cd.polygon);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(top, 210.0f);
    EXPECT_EQ(bottom, 20.0f);
    // No obstacle, a weapon, a player: nothing.
    door.d.base.header.state = PROPSTATE_NO_OBSTACLE;
    chraiGetCollisionBounds(&door.p, &outline, &count, &top, &bottom);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(outline, nullptr);
    door.d.base.header.state = 0;
    for (u8 type : {u8(PROP_TYPE_WEAPON), u8(PROP_TYPE_EXPLOSION)}) {
        PropRecord p = door.p;
        p.type = type;
        count = -1;
        chraiGetCollisionBoundsWithoutY(&p, &outline, &count);
        EXPECT_EQ(count, 0) << int(type);
    }
}

// A character offers a square on its width about its position, from its ground up its height;
// one dying, dead or hidden offers none.
TEST_F(Interact, ACharacterOffersItsSquareUnlessDyingOrHidden) {
    ChrRecord chr{};
    PropRecord prop{};
    prop.type = PROP_TYPE_CHR;
    prop.chr = &chr;
    prop.pos = {{100, 50, 200}};
    chr.prop = &prop;
    // chrwidth is the distance from the centre to a corner, not the length of a side: the corners
    // lie 20 either side of x 100 and 20 either side of z 200.
    chr.chrwidth = 20;
    chr.chrheight = 170;
    chr.ground = 5;
    struct Case {
        const char* what;
        u8 action;
        u32 flags;
        s32 edges;
    };
    const Case cases[] = {{"standing", ACT_STAND, 0, 4},
                          {"dying", ACT_DIE, 0, 0},
                          {"dead", ACT_DEAD, 0, 0},
                          {"hidden", ACT_STAND, CHRFLAG_HIDDEN, 0}};
    for (const Case& c : cases) {
        chr.actiontype = c.action;
        chr.chrflags = c.flags;
        // Any value but null will do: the null expected for a character without edges must come
        // from the call.
        coord2d* outline = reinterpret_cast<coord2d*>(1);
        s32 count = -1;
        f32 top = 0, bottom = 0;
        chraiGetCollisionBounds(&prop, &outline, &count, &top, &bottom);
        ASSERT_EQ(count, c.edges) << c.what;
        if (c.edges == 0) {
            EXPECT_EQ(outline, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(outline, nullptr);
        const f32 want[4][2] = {{120, 200}, {100, 220}, {80, 200}, {100, 180}};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(outline[i].x, want[i][0]) << i;
            EXPECT_EQ(outline[i].y, want[i][1]) << i; // z
        }
        // Ground 5 plus height 170; the position's y of 50 plays no part.
        EXPECT_EQ(top, 175.0f);
        EXPECT_EQ(bottom, 5.0f);
    }
}

// The player offers his collision corners, from his floor to 10 above his eye; none while the
// intro's camera runs or while he has taken himself out of the tests (his own moves do).
TEST_F(Interact, ThePlayerOffersHisCornersExceptDuringTheIntroOrHisOwnTests) {
    player* p = g_CurrentPlayer;
    me_.type = PROP_TYPE_VIEWER;
    for (int i = 0; i < 4; i++) {
        p->collision_bounds.corner[i] = {{static_cast<f32>(i), static_cast<f32>(-i)}};
    }
    p->field_70 = 20; // floor
    p->field_88 = 0;
    p->eyeheight = 150;
    p->ducking_height_offset = -40;
    const s32 mode = g_CameraMode;
    coord2d* outline = nullptr;
    s32 count = -1;
    f32 top = 0, bottom = 0;
    g_CameraMode = CAMERAMODE_INTRO + 1;
    p->field_AC = 1;
    chraiGetCollisionBounds(&me_, &outline, &count, &top, &bottom);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(outline, p->collision_bounds.corner);
    EXPECT_EQ(top, 140.0f); // 150 - 40 + 20 + 10
    EXPECT_EQ(bottom, 20.0f);
    // A mover marks himself out of his own tests, then back in.
    sub_GAME_7F03D058(&me_, 0);
    count = -1;
    chraiGetCollisionBoundsWithoutY(&me_, &outline, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(outline, nullptr);
    sub_GAME_7F03D058(&me_, 1);
    chraiGetCollisionBoundsWithoutY(&me_, &outline, &count);
    EXPECT_EQ(count, 4);
    // He is back in the tests at this point, so the empty answer is due to the camera mode alone.
    g_CameraMode = CAMERAMODE_INTRO;
    count = -1;
    chraiGetCollisionBoundsWithoutY(&me_, &outline, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(outline, nullptr);
    g_CameraMode = mode;
}

// A safe's door open more than halfway lets its item go; at exactly half it does not.
TEST_F(Interact, AnItemInASafeComesOutOnceItsDoorIsMoreThanHalfOpen) {
    ObjectRecord item{}, safe{};
    OneDoor door;
    SafeItemRecord link{};
    link.item = &item;
    link.safe = &safe;
    link.door = &door.d.base;
    SafeItemRecord* saved = g_LevelLoadPropSafeItem;
    g_LevelLoadPropSafeItem = &link;
    struct Case {
        const char* what;
        u32 flags2;
        f32 open;
        bool doorProp;
        s32 can;
    };
    // The door's position matters just for an item with the link flag, and 0.5 itself is still too
    // little. A door record without a prop no longer holds the item, even at position 0.
    const Case cases[] = {
        {"not in a safe", 0, 0.0f, true, 1},
        {"shut safe", PROPFLAG2_LINKEDTOSAFE, 0.0f, true, 0},
        {"exactly half open", PROPFLAG2_LINKEDTOSAFE, 0.5f, true, 0},
        {"more than half open", PROPFLAG2_LINKEDTOSAFE, 0.51f, true, 1},
        {"the safe's door is gone", PROPFLAG2_LINKEDTOSAFE, 0.0f, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        item.flags2 = c.flags2;
        door.d.openPosition = c.open;
        door.d.base.prop = c.doorProp ? &door.p : nullptr;
        EXPECT_EQ(objCanPickupFromSafe(&item), c.can);
    }
    g_LevelLoadPropSafeItem = saved;
}

// The newest object of the room whose floor outline holds the point; height plays no part.
TEST_F(Interact, ThePositionSearchFindsTheObjectWhoseOutlineHoldsThePoint) {
    StandTile roomA{}, roomB{};
    roomA.room = 3;
    roomB.room = 4;
    struct Placed {
        ObjectRecord o{};
        PropRecord p{};
        collision_data cd{};
    } older, newer, elsewhere;
    Placed* all[] = {&older, &newer, &elsewhere};
    for (Placed* x : all) {
        x->p.type = PROP_TYPE_OBJ;
        x->p.obj = &x->o;
        x->o.prop = &x->p;
        x->o.flags |= PROPFLAG_00000100; // has its collision block
        x->o.ptr_allocated_collisiondata_block = &x->cd;
        x->cd.edges = 4;
        // All three objects get the same square, so room and list order alone decide which one is
        // found.
        const coord2d sq[4] = {{{0, 0}}, {{10, 0}}, {{10, 10}}, {{0, 10}}};
        std::copy(sq, sq + 4, x->cd.polygon);
        x->p.stan = &roomA;
    }
    elsewhere.p.stan = &roomB;
    // Tail first: elsewhere, then newer, then older.
    older.p.next = &newer.p;
    newer.p.prev = &older.p;
    newer.p.next = &elsewhere.p;
    elsewhere.p.prev = &newer.p;
    PropRecord* savedTail = g_ActivePropsTail;
    g_ActivePropsTail = &elsewhere.p;
    coord3d in{{5, 500, 5}}, out{{15, 0, 5}};
    // Both newer and older hold the point; the search starts at the tail and goes by prev, so
    // newer comes up first.
    EXPECT_EQ(sub_GAME_7F03FAB0(&in, 3), &newer.o);
    EXPECT_EQ(sub_GAME_7F03FAB0(&in, 4), &elsewhere.o);
    EXPECT_EQ(sub_GAME_7F03FAB0(&out, 3), nullptr);
    newer.cd.edges = 0; // no outline: passed over
    EXPECT_EQ(sub_GAME_7F03FAB0(&in, 3), &older.o);
    // The listed props live on this stack frame, so the old tail must go back before the test
    // returns.
    g_ActivePropsTail = savedTail;
}

// A mover marks itself so its own outline stays out of its tests, then clears the mark; a
// player's body carries it for the player's prop.
TEST_F(Interact, AMoverMarksItselfAndClearsTheMark) {
    for (u8 type : {u8(PROP_TYPE_CHR), u8(PROP_TYPE_VIEWER)}) {
        SCOPED_TRACE(int(type));
        ChrRecord chr{};
        PropRecord p{};
        p.type = type;
        p.chr = &chr;
        // Mind the sense of the argument: 0 takes the mover out of the tests and sets the bit, 1
        // puts it back and clears the bit.
        sub_GAME_7F03D058(&p, 0);
        EXPECT_TRUE(chr.hidden & CHRHIDDEN_MOVING);
        sub_GAME_7F03D058(&p, 1);
        EXPECT_FALSE(chr.hidden & CHRHIDDEN_MOVING);
    }
}

} // namespace
