// The prop pool: allocation order, the active list as a walk sees it, parent and child links,
// and the tick operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/objrender.h"
#include "game/player/tolvcamhelp.h"
#include "prop_stage.h"
#include "game/stage/frame_trace.h"
#include "region.h"

// The object and player-body draws are noted rather than run: these tests are about which
// renderer a prop reaches.
Gfx_le* chrobjRenderProp(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    // The trace line is the name, a space and this argument, such as "chrobjRenderProp 1", which
    // EachTypeIsDrawnByItsOwnRenderer compares. Returning gdl unchanged lets that test expect the
    // same pointer back.
    frameTraceNoteArg("chrobjRenderProp", withalpha);
    return gdl;
}
Gfx_le* tolvviewRenderProp(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    frameTraceNoteArg("tolvviewRenderProp", withalpha);
    return gdl;
}
Gfx_le* explosionRenderPropExplosion(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    frameTraceNoteArg("explosionRenderPropExplosion", withalpha);
    return gdl;
}
Gfx_le* explosionRenderPropSmoke(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    frameTraceNoteArg("explosionRenderPropSmoke", withalpha);
    return gdl;
}

namespace {

// Gives each test a small pool and a view of the active list. P(i) is the prop at index i, and
// listed() gives the indices of the props registered in the given rooms, so tests can compare
// whole lists.
class PropPool : public tst::PropStageTest {
  protected:
    // Loads the stage again with count props, so a loop can call it once for each case and start
    // with nothing left from the one before.
    static void reset(s32 count) { stage(count, 8); }
    // The active list from the tail through `prev`, as the passes walk it.
    static std::vector<PropRecord*> walk() {
        std::vector<PropRecord*> out;
        // The limit of 16 ends the walk if broken links form a loop: the test then fails on the
        // comparison instead of hanging.
        for (PropRecord* p = chrpropGetActiveTail(); p != nullptr && out.size() < 16; p = p->prev) {
            out.push_back(p);
        }
        return out;
    }
};

// Freed props come back last in, first out: after P(1) and P(3) are freed, P(3) is handed out
// first, then P(1), then null because the pool is used up again.
TEST_F(PropPool, AllocationFollowsIndexOrderThenLastFreedFirst) {
    reset(4);
    EXPECT_EQ(chrpropAllocate(), P(0));
    EXPECT_EQ(chrpropAllocate(), P(1));
    EXPECT_EQ(chrpropAllocate(), P(2));
    EXPECT_EQ(chrpropAllocate(), P(3));
    EXPECT_EQ(chrpropAllocate(), nullptr) << "the pool stops at g_MaxProps";
    chrpropFree(P(1));
    chrpropFree(P(3));
    EXPECT_EQ(chrpropAllocate(), P(3));
    EXPECT_EQ(chrpropAllocate(), P(1));
    EXPECT_EQ(chrpropAllocate(), nullptr);

    // The next stage load starts over in index order, whatever was freed last.
    chrpropFree(P(2));
    reset(600);
    EXPECT_EQ(chrpropAllocate(), P(0));
    // Starts at 1 because P(0) was taken just above, so the loop has to add 599 to reach 600.
    s32 n = 1;
    while (chrpropAllocate() != nullptr) {
        n++;
    }
    EXPECT_EQ(n, 600);
}

// Fills a prop with leftovers, frees it and takes it again. It comes back at once because the last
// freed prop is the first handed out. Type and position survive, so a caller has to set them
// itself.
TEST_F(PropPool, AllocationClearsLinksAndFlagsAndLeavesTypeAndPosition) {
    reset(2);
    PropRecord* p = chrpropAllocate();
    p->type = PROP_TYPE_OBJ;
    p->pos = {{1.0f, 2.0f, 3.0f}};
    p->flags = 0xFF;
    p->timetoregen = 77;
    // Only a non-null value is needed here; the test compares the pointer and doesn't read a tile
    // through it.
    p->stan = reinterpret_cast<StandTile*>(p);
    p->parent = p->child = p->next = P(1);
    p->rooms[0] = 3;
    chrpropFree(p);
    ASSERT_EQ(chrpropAllocate(), p);
    EXPECT_EQ(p->flags, 0);
    EXPECT_EQ(p->timetoregen, 0);
    EXPECT_EQ(p->stan, nullptr);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_EQ(p->child, nullptr);
    EXPECT_EQ(p->prev, nullptr);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(p->rooms[0], 255);
    EXPECT_EQ(p->type, PROP_TYPE_OBJ);
    EXPECT_FLOAT_EQ(p->pos.y, 2.0f);
}

// The walk goes from the tail through prev towards the head. A prop added at the tail is behind
// the walker and waits for the next walk; one added at the head is still in front of it and is
// reached in this one.
TEST_F(PropPool, AWalkInProgressReachesHeadActivationsButNotTailOnes) {
    reset(8);
    chrpropActivate(P(0));
    chrpropActivate(P(1));
    // The walk visits P(1), and while it does, P(2) joins at the tail and P(3) at the head.
    std::vector<PropRecord*> seen;
    for (PropRecord* p = chrpropGetActiveTail(); p != nullptr; p = p->prev) {
        seen.push_back(p);
        // Both activations happen once, in the middle of the walk: the list P(1), P(0) becomes
        // P(2), P(1), P(0), P(3), and the walker standing on P(1) goes on to P(0) and P(3).
        if (p == P(1)) {
            chrpropActivate(P(2));
            chrpropActivateThisFrame(P(3));
        }
    }
    EXPECT_EQ(seen, (std::vector<PropRecord*>{P(1), P(0), P(3)}));
    EXPECT_EQ(walk(), (std::vector<PropRecord*>{P(2), P(1), P(0), P(3)})) << "the next frame";
    EXPECT_EQ(g_ActivePropsHead, P(3));
}

TEST_F(PropPool, DelistMendsTheListAtEitherEndOrInside) {
    struct Case {
        // The numbers are pool indices. Activating 0, 1 and 2 in turn adds each at the tail, so
        // before the removal the head is P(0) and the tail is P(2).
        s32 out;
        std::vector<s32> left; // from the tail
        s32 head, tail;
    };
    const Case cases[] = {
        {0, {2, 1}, 1, 2}, // the head
        {1, {2, 0}, 0, 2}, // inside
        {2, {1, 0}, 0, 1}, // the tail
    };
    for (const Case& c : cases) {
        reset(4);
        for (s32 i = 0; i < 3; i++) {
            chrpropActivate(P(i));
        }
        chrpropDelist(P(c.out));
        std::vector<PropRecord*> want;
        for (s32 i : c.left) {
            want.push_back(P(i));
        }
        EXPECT_EQ(walk(), want) << c.out;
        EXPECT_EQ(g_ActivePropsHead, P(c.head)) << c.out;
        EXPECT_EQ(g_ActivePropsTail, P(c.tail)) << c.out;
        EXPECT_EQ(P(c.out)->prev, nullptr);
        EXPECT_EQ(P(c.out)->next, nullptr);
    }
    // The only prop in the list is head and tail at once, so taking it out must set both ends to
    // null.
    reset(4);
    chrpropActivate(P(0));
    chrpropDelist(P(0));
    EXPECT_EQ(g_ActivePropsHead, nullptr);
    EXPECT_EQ(g_ActivePropsTail, nullptr);
}

TEST_F(PropPool, ReparentMakesTheNewestChildAndDetachTakesAnyOneOut) {
    reset(8);
    PropRecord* host = P(0);
    for (s32 i = 1; i <= 3; i++) {
        // A non-null mark, so that the check below proves chrpropReparent clears stan.
        P(i)->stan = reinterpret_cast<StandTile*>(host);
        chrpropReparent(P(i), host);
    }
    // The parent points at the newest child, and prev leads from there to older ones: P(3), P(2),
    // P(1).
    EXPECT_EQ(host->child, P(3));
    EXPECT_EQ(P(3)->prev, P(2));
    EXPECT_EQ(P(2)->prev, P(1));
    EXPECT_EQ(P(1)->prev, nullptr);
    EXPECT_EQ(P(1)->next, P(2));
    EXPECT_EQ(P(2)->next, P(3));
    EXPECT_EQ(P(3)->next, nullptr);
    for (s32 i = 1; i <= 3; i++) {
        EXPECT_EQ(P(i)->parent, host);
        EXPECT_EQ(P(i)->stan, nullptr);
    }

    chrpropDetach(P(3)); // the newest: the previous one becomes the parent's child
    EXPECT_EQ(host->child, P(2));
    EXPECT_EQ(P(2)->next, nullptr);
    chrpropDetach(P(1)); // the oldest
    EXPECT_EQ(host->child, P(2));
    EXPECT_EQ(P(2)->prev, nullptr);
    for (s32 i : {1, 3}) {
        EXPECT_EQ(P(i)->parent, nullptr);
        EXPECT_EQ(P(i)->prev, nullptr);
        EXPECT_EQ(P(i)->next, nullptr);
    }

    // Without a parent nothing changes, not even the links.
    P(5)->prev = P(6);
    P(5)->next = P(7);
    chrpropDetach(P(5));
    EXPECT_EQ(P(5)->prev, P(6));
    EXPECT_EQ(P(5)->next, P(7));
}

// A respawning object or weapon keeps its place in the active list with a countdown, while other
// cases go back to the free list. Both ways the prop is disabled and leaves its rooms.
TEST_F(PropPool, FreeRegeneratesARespawningObjectAndReleasesAnythingElse) {
    // 20 x 50 = 1000 ticks in the 50 Hz program and 20 x 60 = 1200 in the other.
    const s16 regen = g_region.pal ? 1000 : 1200; // 20 seconds either way
    struct Case {
        const char* name;
        u8 type;
        u8 state;
        bool regenerates;
    };
    const Case cases[] = {
        {"respawning object", PROP_TYPE_OBJ, PROPSTATE_RESPAWN | PROPSTATE_DESTROYED, true},
        {"respawning weapon", PROP_TYPE_WEAPON, PROPSTATE_RESPAWN, true},
        {"plain object", PROP_TYPE_OBJ, PROPSTATE_DESTROYED, false},
        {"plain weapon", PROP_TYPE_WEAPON, 0, false},
        {"door, whatever its state", PROP_TYPE_DOOR, PROPSTATE_RESPAWN, false},
    };
    for (const Case& c : cases) {
        reset(4);
        // One weapon record serves all the cases through voidp, and the checks read only its base
        // part.
        WeaponObjRecord rec{};
        rec.base.header.state = c.state;
        rec.base.maxdamage = 3.5f;
        // The extra low bit must survive the reset, while the remove flag must be gone, or the
        // prop would still be marked for removal.
        rec.base.runtime_bitflags = RUNTIMEBITFLAG_REMOVE | 0x1;
        PropRecord* other = chrpropAllocate();
        PropRecord* p = chrpropAllocate();
        p->type = c.type;
        p->voidp = &rec;
        p->rooms[0] = 2;
        p->rooms[1] = 255;
        // Goes in first, so p ends up at the tail and a walk meets p before other.
        chrpropActivate(other);
        chrpropActivate(p);
        chrpropEnable(p);
        chrpropRegisterRooms(p);
        propExecuteTickOperation(p, TICKOP_FREE);

        EXPECT_EQ(p->flags & PROPFLAG_ENABLED, 0) << c.name;
        EXPECT_EQ(p->rooms[0], 255) << c.name;
        EXPECT_TRUE(listed({2}).empty()) << c.name;
        if (c.regenerates) {
            EXPECT_EQ(walk(), (std::vector<PropRecord*>{p, other})) << c.name << ": stays active";
            EXPECT_EQ(p->timetoregen, regen) << c.name;
            // An exact comparison: the destroyed bit of the first case has to be cleared and the
            // respawn bit kept, so that the object can come back again.
            EXPECT_EQ(rec.base.header.state, PROPSTATE_RESPAWN) << c.name;
            EXPECT_EQ(rec.base.maxdamage, 0.0f) << c.name;
            // Also exact: 0x1 is the bit set above, 0x800 is added by the operation, and no other
            // bit may remain.
            EXPECT_EQ(rec.base.runtime_bitflags, 0x801u) << c.name;
            // Still in use while it waits, so the pool must hand out a different prop.
            EXPECT_NE(chrpropAllocate(), p) << c.name;
        } else {
            EXPECT_EQ(walk(), (std::vector<PropRecord*>{other})) << c.name;
            EXPECT_EQ(p->timetoregen, 0) << c.name;
            EXPECT_EQ(rec.base.header.state, c.state) << c.name;
            EXPECT_EQ(chrpropAllocate(), p) << c.name << ": back on the free list";
        }
    }
}

// Disabling takes the prop out of the active list and the room lists but does not free it. With
// PROPFLAG_KEEPROOMS its own room numbers stay in the record, although no room lists it any more.
TEST_F(PropPool, DisableLeavesEveryListAndKeepsRoomsOnlyWithFlag0x10) {
    for (const u8 keep : {u8{0}, u8{PROPFLAG_KEEPROOMS}}) {
        reset(4);
        PropRecord* p = chrpropAllocate();
        p->type = PROP_TYPE_OBJ;
        p->flags = keep;
        p->rooms[0] = 1;
        p->rooms[1] = 3;
        p->rooms[2] = 255;
        chrpropActivate(p);
        chrpropEnable(p);
        chrpropRegisterRooms(p);
        // Confirms that P(0) really is registered, so the empty result after the operation means
        // something.
        ASSERT_EQ(listed({1, 3}), std::vector<s16>{0});
        propExecuteTickOperation(p, TICKOP_DISABLE);
        EXPECT_TRUE(listed({1, 3}).empty());
        EXPECT_TRUE(walk().empty());
        EXPECT_EQ(p->flags & PROPFLAG_ENABLED, 0);
        EXPECT_EQ(p->rooms[0], keep ? 1 : 255);
        // Had P(0) been freed, it would be first on the free list and come back here instead of
        // P(1).
        EXPECT_EQ(chrpropAllocate(), P(1)) << "not freed";
    }
}

TEST_F(PropPool, OtherOperationsChangeNothing) {
    // The named operations and two bare numbers, one of them negative, must all leave the prop
    // active, enabled and listed in room 4.
    for (const s32 op : {s32{TICKOP_NONE}, s32{TICKOP_RETICK}, s32{TICKOP_CHANGEDLIST}, 6, -1}) {
        reset(4);
        PropRecord* p = chrpropAllocate();
        p->type = PROP_TYPE_OBJ;
        p->rooms[0] = 4;
        p->rooms[1] = 255;
        chrpropActivate(p);
        chrpropEnable(p);
        chrpropRegisterRooms(p);
        propExecuteTickOperation(p, op);
        EXPECT_EQ(walk(), std::vector<PropRecord*>{p}) << op;
        EXPECT_EQ(listed({4}), std::vector<s16>{0}) << op;
        EXPECT_NE(p->flags & PROPFLAG_ENABLED, 0) << op;
    }
}

TEST_F(PropPool, StageLoadEmptiesTheActiveAndOnScreenLists) {
    reset(4);
    chrpropActivate(chrpropAllocate());
    g_OnScreenPropList[0] = P(0);
    g_OnScreenPropCount = 1;
    // This pointer stands one past the last entry, so with one prop it is slot 1; after the reload
    // it must be back at slot 0 with the count at 0.
    g_LastOnScreenProp = &g_OnScreenPropList[1];
    reset(4);
    EXPECT_EQ(chrpropGetActiveTail(), nullptr);
    EXPECT_EQ(g_ActivePropsHead, nullptr);
    EXPECT_EQ(g_OnScreenPropCount, 0);
    EXPECT_EQ(g_OnScreenPropList[0], nullptr);
    EXPECT_EQ(g_LastOnScreenProp, &g_OnScreenPropList[0]);
}

TEST_F(PropPool, EachTypeIsDrawnByItsOwnRenderer) {
    struct Case {
        u8 type;
        const char* drawn; // null: the list comes back untouched and nothing is called
    };
    const Case cases[] = {
        {PROP_TYPE_NUL, nullptr},
        {PROP_TYPE_OBJ, "chrobjRenderProp"},
        {PROP_TYPE_DOOR, "chrobjRenderProp"},
        {PROP_TYPE_CHR, nullptr}, // the real renderer: a prop without a character draws nothing
        {PROP_TYPE_WEAPON, "chrobjRenderProp"},
        {PROP_TYPE_PLAYER, nullptr},
        {PROP_TYPE_VIEWER, "tolvviewRenderProp"},
        {PROP_TYPE_EXPLOSION, "explosionRenderPropExplosion"},
        {PROP_TYPE_SMOKE, "explosionRenderPropSmoke"},
        {9, nullptr},
        {200, nullptr},
    };
    // An address to compare, not a real display list: the stubs return it unread, and the types
    // without a renderer must return it too.
    Gfx_le* gdl = reinterpret_cast<Gfx_le*>(&g_Props[10]);
    for (const Case& c : cases) {
        PropRecord prop{};
        prop.type = c.type;
        frameTraceOpen();
        EXPECT_EQ(chrpropRender(gdl, &prop, 1), gdl);
        // The 1 is the withalpha argument passed to chrpropRender above. A null name expects an
        // empty trace, which proves that no stub was called.
        const std::vector<std::string> want =
            c.drawn ? std::vector<std::string>{std::string(c.drawn) + " 1"} : std::vector<std::string>{};
        EXPECT_EQ(frameTraceClose(), want) << int{c.type};
    }
}

} // namespace
