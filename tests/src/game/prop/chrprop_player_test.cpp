// The prop pool's hand-over of a prop to the current player.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_limits.h"
#include "game/stage/stage_init.h"
#include "players.h"

namespace {

// Runs TICKOP_GIVETOPLAYER on a prop from the active list and on one carried by a guard, and
// checks that both end as the newest child of the current player's prop. The memory banks, the
// player and the prop table are set up before the first allocation. The current player's prop
// pointer outlives a test, so each test sets it back to null at its end.
TEST(PropPoolPlayer, GiveToPlayerMakesThePropThePlayersNewestChild) {
    tst::setUpMemoryBanks();
    tst::usePlayers(1);
    init_load_objpos_table();
    PropRecord* body = chrpropAllocate();
    g_CurrentPlayer->prop = body;
    PropRecord* held = chrpropAllocate();
    // A child that is already there makes the order visible: the new one has to become
    // body->child, with held as its prev.
    chrpropReparent(held, body);
    ObjectRecord rec{};
    PropRecord* p = chrpropAllocate();
    p->type = PROP_TYPE_OBJ;
    p->obj = &rec;
    // Room 0, then 255, which ends the list; a list that begins with 255 means no room.
    p->rooms[0] = 0;
    p->rooms[1] = 255;
    chrpropActivate(p);
    chrpropEnable(p);
    propExecuteTickOperation(p, TICKOP_GIVETOPLAYER);
    EXPECT_EQ(body->child, p);
    EXPECT_EQ(p->parent, body);
    EXPECT_EQ(p->prev, held);
    EXPECT_EQ(held->next, p);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(chrpropGetActiveTail(), nullptr);
    EXPECT_EQ(p->rooms[0], 255) << "out of its rooms";
    EXPECT_EQ(p->flags & PROPFLAG_ENABLED, 0);
    g_CurrentPlayer->prop = nullptr;
}

// A carried prop's prev and next link its siblings, not active props, so the hand-over must mend
// the child list and leave the active list alone.
TEST(PropPoolPlayer, ACarriedPropHandedOverLeavesItsSiblingsWithTheCarrier) {
    tst::setUpMemoryBanks();
    tst::usePlayers(1);
    init_load_objpos_table();
    PropRecord* body = chrpropAllocate();
    g_CurrentPlayer->prop = body;
    // A guard carrying two objects, the newer one in its right hand.
    ChrRecord guard{};
    PropRecord* carrier = chrpropAllocate();
    carrier->type = PROP_TYPE_CHR;
    carrier->chr = &guard;
    chrpropActivate(carrier);
    ObjectRecord recs[2] = {};
    PropRecord* older = chrpropAllocate();
    PropRecord* newer = chrpropAllocate();
    for (s32 i = 0; i < 2; i++) {
        PropRecord* p = i == 0 ? older : newer;
        p->type = PROP_TYPE_OBJ;
        p->obj = &recs[i];
        chrpropReparent(p, carrier);
    }
    // The hand points at the prop separately from the child links, so it needs its own clearing.
    guard.weapons_held[0] = newer;
    propExecuteTickOperation(newer, TICKOP_GIVETOPLAYER);
    EXPECT_EQ(carrier->child, older) << "the older sibling stays with the carrier";
    EXPECT_EQ(older->next, nullptr);
    EXPECT_EQ(older->parent, carrier);
    EXPECT_EQ(guard.weapons_held[0], nullptr);
    EXPECT_EQ(body->child, newer);
    EXPECT_EQ(newer->parent, body);
    EXPECT_EQ(newer->prev, nullptr);
    EXPECT_EQ(chrpropGetActiveTail(), carrier) << "the active list is untouched";
    EXPECT_EQ(carrier->prev, nullptr);
    g_CurrentPlayer->prop = nullptr;
}

} // namespace
