// The inventory ring: its order, adds and removals, weapon cycling with and without the
// ammunition requirement and all-guns mode (in both text builds: the JP build leaves the knife
// out), the watch page's positions and texts with overrides, carried keys, the held-time
// records and the refusals of bad items and a full slot array.
#include "game/player/tolvinv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cart/romfixups.h"
#include "game/lang/language.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/key_record.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "players.h"
#include "romdata_builder.h"

namespace {

using tst::InvEntry;
// Shorthand for the entry types in the expected rings below: a W entry holds one weapon, a D entry
// a right and a left weapon, a P entry a prop with -1 for both weapons.
constexpr s32 W = INV_ITEM_WEAPON, D = INV_ITEM_DUAL, P = INV_ITEM_PROP;
// Bits of WeaponStats::BitFlags. SetUp gives kCycles to items 1 to 32; a case adds kTwoHands to
// let an item double and kHeldTime to let its held time count.
constexpr u32 kCycles = 0x40000, kTwoHands = 0x100000, kHeldTime = 0x20000;

// GoogleTest allows one stderr capture at a time, so f must not call logOf itself. Whatever f
// writes to stderr is returned instead of shown.
std::string logOf(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}
// Counts newline characters, so a last message without its newline would not be counted.
size_t lines(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

// A carried object: a key, a document or a picked-up weapon, with its prop.
struct Carried {
    // Both records exist in each Carried, but one is in use: a nonzero type in the weapon's header
    // selects the weapon, and a header left at zero selects the key.
    KeyRecord key{};
    WeaponObjRecord weapon{};
    PropRecord prop{};
    static Carried keyOf(u32 flags) {
        Carried c;
        c.key.base.header.type = PROPDEF_KEY;
        c.key.keyflags = flags;
        return c;
    }
    // A document borrows the key record, so its prop is linked as a plain object and not as a
    // weapon, although its type is the collectable one. The flags2 bit 0x40000 keeps it off the
    // watch page.
    static Carried document(u32 flags2 = 0) {
        Carried c;
        c.key.base.header.type = PROPDEF_COLLECTABLE;
        c.key.base.flags2 = flags2;
        return c;
    }
    static Carried weaponOf(s32 item, u32 runtime = 0, s16 model = 0) {
        Carried c;
        c.weapon.base.header.type = PROPDEF_COLLECTABLE;
        c.weapon.weaponnum = static_cast<u8>(item);
        // -1 means no linked weapon. The zero from the initialiser would be a valid item id, so it
        // has to be overwritten.
        c.weapon.LinkedWeaponType = -1;
        c.weapon.base.runtime_bitflags = runtime;
        c.weapon.base.obj = model;
        return c;
    }
    // Call once the record has its final address.
    PropRecord* link() {
        // The prop receives pointers into this very object. A Carried that is copied or moved
        // after this call would leave its prop pointing at the old record.
        if (weapon.base.header.type != 0) {
            prop.type = PROP_TYPE_WEAPON;
            prop.weapon = &weapon;
        } else {
            prop.type = PROP_TYPE_OBJ;
            prop.obj = &key.base;
        }
        return &prop;
    }
    // Makes the same choice as link(), so the address equals the one the prop carries. Text
    // overrides are matched by that address.
    ObjectRecord* obj() { return weapon.base.header.type != 0 ? &weapon.base : &key.base; }
};

// The item statistics, the item table and the text build switch are globals shared by the whole
// test program. The fixture copies them before each case and puts them back afterwards, so a case
// may edit them freely.
class Inv : public ::testing::Test {
  protected:
    std::vector<WeaponStats> saved_;
    std::vector<GunModelFileRecord> savedItems_;
    // Read while the fixture is being constructed, before SetUp or a test body can change the
    // switch.
    s32 savedJ_ = j_text_trigger;

    void SetUp() override {
        // The player has to exist before the ammunition is written through g_CurrentPlayer further
        // down.
        tst::usePlayers(1);
        for (s32 i = 0; i < ITEM_IDS_MAX; i++) {
            saved_.push_back(*get_ptr_item_statistics(i));
            savedItems_.push_back(gitem_structs[i]);
        }
        // Every gun cycles and needs the ammunition of kind 1; only what a case sets differs.
        for (s32 i = 1; i <= ITEM_TANKSHELLS; i++) {
            WeaponStats* s = get_ptr_item_statistics(i);
            // Assigned, not or-ed: the item's own flags are dropped, so doubling and held time are
            // off until a case turns them on. Items above the tank shells keep their real
            // statistics.
            s->BitFlags = kCycles;
            s->AmmoType = AMMO_9MM;
        }
        g_CurrentPlayer->ammoheldarr[AMMO_9MM] = 10;
        // Held-time records grow by this many ticks per call, so the held-time case sets its own
        // value before each step.
        g_ClockTimer = 1;
    }
    void TearDown() override {
        for (s32 i = 0; i < ITEM_IDS_MAX; i++) {
            *get_ptr_item_statistics(i) = saved_[i];
            gitem_structs[i] = savedItems_[i];
        }
        j_text_trigger = savedJ_;
    }
    // Adds to the bits from SetUp, so the item still cycles.
    static void flags(s32 item, u32 bits) { get_ptr_item_statistics(item)->BitFlags |= bits; }
    // The item needs kind `kind`, of which the player holds `reserve`.
    static void ammo(s32 item, s32 kind, s32 reserve) {
        // The reserve belongs to the kind, not to the item. Emptying AMMO_9MM therefore disarms
        // every item still on the default kind, which is why cases move the items they care about
        // to another kind first.
        get_ptr_item_statistics(item)->AmmoType = kind;
        g_CurrentPlayer->ammoheldarr[kind] = reserve;
    }
};

TEST_F(Inv, TheRingKeepsWeaponsPairsAndPropsInKeyOrder) {
    // Added as 17, 4, 9 so that the sorted result 4, 9, 17 cannot come from insertion order. An
    // add answers 1 when it put something new in the ring.
    EXPECT_EQ(tolvinvAddInvItem(17), 1);
    EXPECT_EQ(tolvinvAddInvItem(4), 1);
    EXPECT_EQ(tolvinvAddInvItem(9), 1);
    EXPECT_EQ(tst::inventoryRing(), (std::vector<InvEntry>{{W, 4, -1}, {W, 9, -1}, {W, 17, -1}}));
    EXPECT_EQ(tolvinvAddDoublesInvItem(9, 9), 1);
    // A pair sorts by its right weapon and comes after the single entry of that weapon, so (9, 9)
    // lands between 9 and 17.
    EXPECT_EQ(tst::inventoryRing(), (std::vector<InvEntry>{{W, 4, -1}, {W, 9, -1}, {D, 9, 9}, {W, 17, -1}}));
    // Already carried: nothing new.
    EXPECT_EQ(tolvinvAddInvItem(9), 0);
    EXPECT_EQ(tolvinvAddDoublesInvItem(9, 9), 0);
    // Pairs with the same right weapon sort by the left one: (9, 4) goes in front of the older (9,
    // 9).
    EXPECT_EQ(tolvinvAddDoublesInvItem(9, 4), 1);
    EXPECT_EQ(tst::inventoryRing(),
              (std::vector<InvEntry>{{W, 4, -1}, {W, 9, -1}, {D, 9, 4}, {D, 9, 9}, {W, 17, -1}}));

    // A key and then a document go after every weapon, in pickup order, even past a later gun.
    Carried key = Carried::keyOf(1), doc = Carried::document();
    EXPECT_EQ(tolvinvAddPropToInv(key.link()), 1);
    EXPECT_EQ(tolvinvAddPropToInv(doc.link()), 1);
    // Item 32 arrives after both props but is still inserted ahead of them, since props stay
    // behind the weapons whatever the time of pickup.
    EXPECT_EQ(tolvinvAddInvItem(ITEM_TANKSHELLS), 1);
    EXPECT_EQ(tst::inventoryRing(), (std::vector<InvEntry>{{W, 4, -1},
                                                           {W, 9, -1},
                                                           {D, 9, 4},
                                                           {D, 9, 9},
                                                           {W, 17, -1},
                                                           {W, 32, -1},
                                                           {P, -1, -1, &key.prop},
                                                           {P, -1, -1, &doc.prop}}));
    EXPECT_TRUE(tolvinvHasPropInInv(&doc.prop));
    EXPECT_TRUE(tolvinvHasDualWeapon(9, 4));
    // Right and left are not interchangeable: carrying (9, 4) does not count as carrying (4, 9).
    EXPECT_FALSE(tolvinvHasDualWeapon(4, 9));
}

TEST_F(Inv, RemovalsFreeTheirSlotsForTheNextAdd) {
    Carried a = Carried::weaponOf(ITEM_UZI), b = Carried::weaponOf(ITEM_UZI),
            c = Carried::weaponOf(ITEM_AK47);
    tolvinvAddInvItem(ITEM_UZI);
    tolvinvAddInvItem(ITEM_WPPK);
    tolvinvAddPropToInv(a.link());
    tolvinvAddPropToInv(c.link());
    // Linked in the order a, c, b, so the two uzi objects are not neighbours and the search has to
    // walk past the AK47 object to reach the second.
    tolvinvAddPropToInv(b.link());
    // The first carried uzi object comes back; the second stays.
    EXPECT_EQ(tolvinvRemovePropWeaponByID(ITEM_UZI), &a.weapon);
    // An item that no carried weapon object has gives null and leaves the ring as it was.
    EXPECT_EQ(tolvinvRemovePropWeaponByID(ITEM_SHOTGUN), nullptr);
    // Removal by id takes out both the weapon entry 9 and the remaining uzi object b. The WPPK
    // entry and the AK47 object are what is left.
    tolvinvRemoveItemByID(ITEM_UZI);
    EXPECT_EQ(tst::inventoryRing(), (std::vector<InvEntry>{{W, 4, -1}, {P, -1, -1, &c.prop}}));
    // Removing answers the entry after it; the freed slot is the next one taken.
    InvItem* wppk = tolvinvGetInvItem(ITEM_WPPK);
    ASSERT_NE(wppk, nullptr);
    // The WPPK is the head of the ring, so removing it must also move the player's head pointer on
    // to the following entry, here the AK47 object.
    InvItem* next = tolvinvRemoveItem(wppk);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type_inv_item.prop, &c.prop);
    EXPECT_EQ(g_CurrentPlayer->ptr_inventory_first_in_cycle, next);
    EXPECT_EQ(tolvinvGetNextAvailItem(), &g_CurrentPlayer->p_itemcur[0]);
    // With a single entry left there is no following one: the answer is null, and the head pointer
    // has to become null too instead of pointing at a freed slot.
    EXPECT_EQ(tolvinvRemoveItem(next), nullptr) << "the last entry";
    EXPECT_EQ(g_CurrentPlayer->ptr_inventory_first_in_cycle, nullptr);
}

TEST_F(Inv, WeaponPickupsAddTheirPair) {
    // The picked-up weapon is the uzi (9) and the linked object a WPPK (4). From the right hand
    // this yields the pair (9, 4), from the left hand (4, 9), which sorts in front of the single 9
    // because its right weapon is 4. A linked type of 9 gives (9, 9) without a second object.
    struct Case {
        const char* what;
        bool linkedObject, leftHand;
        s8 linkedType;
        u8 objType;
        s32 result;
        std::vector<InvEntry> ring;
    } cases[] = {
        {"a lone pickup", false, false, -1, PROPDEF_COLLECTABLE, 1, {{W, 9, -1}}},
        {"linked to a second object", true, false, -1, PROPDEF_COLLECTABLE, 1, {{W, 9, -1}, {D, 9, 4}}},
        {"linked, from the left hand", true, true, -1, PROPDEF_COLLECTABLE, 1, {{D, 4, 9}, {W, 9, -1}}},
        {"a linked weapon type", false, false, 9, PROPDEF_COLLECTABLE, 1, {{W, 9, -1}, {D, 9, 9}}},
        {"not a pickup", false, false, -1, PROPDEF_PROP, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one player, so the ring has to be emptied or an earlier 9 would make the
        // next add a duplicate.
        tolvinvReinitInv();
        Carried w = Carried::weaponOf(ITEM_UZI), other = Carried::weaponOf(ITEM_WPPK);
        w.weapon.base.header.type = c.objType;
        w.weapon.LinkedWeaponType = c.linkedType;
        if (c.leftHand) {
            // This flag bit marks the object as the left-hand one of its pair, which swaps the two
            // weapons in the pair entry.
            w.weapon.base.flags |= 0x10000000;
        }
        if (c.linkedObject) {
            // The link runs both ways, as the pickup has to clear it on both records.
            w.weapon.dualweapon = &other.weapon;
            other.weapon.dualweapon = &w.weapon;
        }
        EXPECT_EQ(tolvinvAddWeaponByProp(w.link()), c.result);
        EXPECT_EQ(tst::inventoryRing(), c.ring);
        if (c.linkedObject) {
            // The pickup replaces the pointer link by an item id: the partner remembers the uzi as
            // its linked type, and neither record points at the other any more. A later pickup of
            // the partner can then still find its pair by type.
            EXPECT_EQ(other.weapon.LinkedWeaponType, ITEM_UZI);
            EXPECT_EQ(other.weapon.dualweapon, nullptr);
            EXPECT_EQ(w.weapon.dualweapon, nullptr);
        }
    }
}

// r and l are the right and left weapon passed in, wantR and wantL what the same variables must
// hold afterwards. A left weapon of 0 means a single weapon.
struct CycleCase {
    const char* what;
    s32 r, l, requireAmmo;
    s32 wantR, wantL;
};

TEST_F(Inv, CyclingWalksTheRingBothWays) {
    // Ring 4, 9, (9, 9), 17; 4 and 17 armed, 9 empty unless a case arms it.
    for (s32 item : {17, 4, 9}) {
        tolvinvAddInvItem(item);
    }
    tolvinvAddDoublesInvItem(9, 9);
    tolvinvAddInvItem(ITEM_BOMBCASE); // past 32: never cycled to
    // Without the requirement the walk is 4, 9, (9, 9), 17 and back to 4. With it, unarmed entries
    // are passed over and there is no wrap: from 17 the choice stays at 17 although 4 is armed.
    const CycleCase forward[] = {
        {"next weapon", 4, 0, 0, 9, 0},
        {"then its pair", 9, 0, 0, 9, 9},
        {"then the next gun", 9, 9, 0, 17, 0},
        {"the highest wraps to the lowest", 17, 0, 0, 4, 0},
        {"with the requirement the empty 9 and its pair are skipped", 4, 0, 1, 17, 0},
        {"with the requirement and nothing armed after it, the choice stays", 17, 0, 1, 17, 0},
    };
    // The same ring in reverse: 17, (9, 9), 9, 4 and back to 17. The pair is met before its single
    // weapon, and with the requirement the walk stops at 4.
    const CycleCase backward[] = {
        {"the pair before the next gun", 17, 0, 0, 9, 9},
        {"the single weapon before its pair", 9, 9, 0, 9, 0},
        {"the gun below", 9, 0, 0, 4, 0},
        {"the lowest wraps to the highest", 4, 0, 0, 17, 0},
        {"with the requirement: past the empty 9", 17, 0, 1, 4, 0},
        {"with the requirement: no wrap", 4, 0, 1, 4, 0},
    };
    // Each gun gets a kind of its own, so that emptying the 9 cannot disarm 4 or 17.
    ammo(4, AMMO_RIFLE, 5);
    ammo(17, AMMO_SHOTGUN, 5);
    ammo(9, AMMO_9MM, 0);
    for (const CycleCase& c : forward) {
        // The cycling functions write their answer through the pointers, so the constant table is
        // copied into locals first.
        s32 r = c.r, l = c.l;
        tolvinvCycleForward(&r, &l, c.requireAmmo);
        EXPECT_EQ(r, c.wantR) << "forward: " << c.what;
        EXPECT_EQ(l, c.wantL) << "forward: " << c.what;
    }
    for (const CycleCase& c : backward) {
        s32 r = c.r, l = c.l;
        tolvinvCycleBackward(&r, &l, c.requireAmmo);
        EXPECT_EQ(r, c.wantR) << "backward: " << c.what;
        EXPECT_EQ(l, c.wantL) << "backward: " << c.what;
    }
}

TEST_F(Inv, AllGunsModeDoublesThenStepsAndTheJpBuildSkipsTheKnife) {
    // In this mode the choice steps through the ids modulo 33, not through the ring. In the last
    // row the first step back from INT32_MAX gives id 0, which is not a choice, so one more step
    // gives (0 + 32) mod 33 = 32. Both far-out rows use two players, which rules out a doubled
    // answer.
    struct Case {
        const char* what;
        s32 jpn, players;
        bool forwardDir;
        s32 r, l, requireAmmo;
        s32 wantR, wantL;
    } cases[] = {
        {"a weapon that doubles: the pair first", 0, 1, true, 5, 0, 0, 5, 5},
        {"then the next id", 0, 1, true, 5, 5, 0, 6, 0},
        {"two players never double", 0, 2, true, 5, 0, 0, 6, 0},
        {"the tank shells wrap to the fist", 0, 1, true, 32, 0, 0, 1, 0},
        {"PAL: the fist steps to the knife", 0, 1, true, 1, 0, 0, 2, 0},
        {"JP: the fist steps past the knife", 1, 1, true, 1, 0, 0, 3, 0},
        {"with the requirement the empty 7 is passed", 0, 1, true, 6, 0, 1, 8, 0},
        {"backward: the doubled form before", 0, 1, false, 6, 0, 0, 5, 5},
        {"backward: from the pair to the single", 0, 1, false, 5, 5, 0, 5, 0},
        {"backward: a weapon that does not double", 0, 1, false, 5, 0, 0, 4, 0},
        {"backward: the fist wraps to the tank shells", 0, 1, false, 1, 0, 0, 32, 0},
        {"backward JP: the knife becomes the fist", 1, 1, false, 3, 0, 0, 1, 0},
        {"backward PAL: the knife", 0, 1, false, 3, 0, 0, 2, 0},
        {"backward with the requirement past the empty 7", 0, 1, false, 8, 0, 1, 6, 0},
        // 2^31 mod 33 = 2 and (2^31 + 31) mod 33 = 0: wide arithmetic, no overflow.
        {"forward from a choice far out of range", 0, 2, true, INT32_MAX, 0, 0, 2, 0},
        {"backward from a choice far out of range", 0, 2, false, INT32_MAX, 0, 0, 32, 0},
    };
    // 5 is the one weapon here that doubles. Its neighbours 4 and 6 show the plain step.
    flags(5, kTwoHands);
    ammo(7, AMMO_RIFLE, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tst::usePlayers(c.players);
        // The player count changes between cases, so the reserve is written again for the player
        // that is now current; the requirement cases need it to find 6 and 8 armed.
        g_CurrentPlayer->ammoheldarr[AMMO_9MM] = 10;
        j_text_trigger = c.jpn;
        tolvinvSetAllGunsFlag(1);
        s32 r = c.r, l = c.l;
        if (c.forwardDir) {
            tolvinvCycleForward(&r, &l, c.requireAmmo);
        } else {
            tolvinvCycleBackward(&r, &l, c.requireAmmo);
        }
        EXPECT_EQ(r, c.wantR);
        EXPECT_EQ(l, c.wantL);
    }
}

TEST_F(Inv, AllGunsModeOffersTheGunsAndTheDoubledForms) {
    flags(5, kTwoHands);
    // The knife is allowed to double, so a refused knife pair in the JP build can come from the
    // build's exclusion and not from a missing flag.
    flags(ITEM_KNIFE, kTwoHands);
    for (s32 jpn : {0, 1}) {
        SCOPED_TRACE(jpn ? "JP" : "PAL");
        j_text_trigger = jpn;
        tst::usePlayers(1);
        EXPECT_EQ(tolvinvItemAvailable(9), 0);
        EXPECT_EQ(tolvinvItemAvailableForHand(9, 0), 1) << "one hand needs nothing carried";
        // A pair must be carried or offered by the mode. Neither holds yet, although 5 has the
        // two-hands bit.
        EXPECT_EQ(tolvinvItemAvailableForHand(5, 5), 0);
        tolvinvSetAllGunsFlag(1);
        EXPECT_EQ(tolvinvGetAllGunsFlag(), 1);
        EXPECT_EQ(tolvinvItemAvailable(9), 1);
        EXPECT_EQ(tolvinvItemAvailable(ITEM_TANKSHELLS), 1);
        // The bomb case has an id above the tank shells, where the mode's range ends. This is also
        // why adding it below still answers 1.
        EXPECT_EQ(tolvinvItemAvailable(ITEM_BOMBCASE), 0);
        EXPECT_EQ(tolvinvItemAvailable(ITEM_KNIFE), jpn ? 0 : 1);
        EXPECT_EQ(tolvinvItemAvailableForHand(5, 5), 1);
        EXPECT_EQ(tolvinvItemAvailableForHand(ITEM_KNIFE, ITEM_KNIFE), jpn ? 0 : 1);
        EXPECT_EQ(tolvinvItemAvailableForHand(6, 6), 0) << "does not double";
        // Adding what the mode already offers gives nothing new, except the JP knife.
        EXPECT_EQ(tolvinvAddInvItem(9), 0);
        EXPECT_EQ(tolvinvAddInvItem(ITEM_KNIFE), jpn ? 1 : 0);
        EXPECT_EQ(tolvinvAddInvItem(ITEM_BOMBCASE), 1);
        EXPECT_TRUE(tolvinvHasInvItem(9));
        // The two-hands bit of 5 is still set, so the refusal below comes from the player count
        // alone.
        tst::usePlayers(2);
        tolvinvSetAllGunsFlag(1);
        EXPECT_EQ(tolvinvItemAvailableForHand(5, 5), 0) << "two players";
    }
}

TEST_F(Inv, WatchPagePositionsInBothBuilds) {
    Carried key = Carried::keyOf(1), hidden = Carried::document(0x40000), named = Carried::weaponOf(9, 0x400),
            plain = Carried::weaponOf(9);
    // Of these seven entries three get no position of their own: the pair (4, 4), the document
    // with the 0x40000 bit, and the weapon object without the 0x400 runtime bit.
    auto fill = [&] {
        tolvinvAddInvItem(4);
        tolvinvAddInvItem(ITEM_BOMBCASE);
        tolvinvAddDoublesInvItem(4, 4);
        tolvinvAddPropToInv(key.link());
        tolvinvAddPropToInv(hidden.link());
        tolvinvAddPropToInv(named.link());
        tolvinvAddPropToInv(plain.link());
    };
    // Without all-guns: 4, the bomb case, the key and the weapon object with its own texts.
    fill();
    EXPECT_EQ(tolvinvCountTotalItemsInInv(), 4);
    EXPECT_EQ(tolvinvGetTextbyInvIndex(0), 4);
    EXPECT_EQ(tolvinvGetTextbyInvIndex(1), ITEM_BOMBCASE);
    EXPECT_EQ(tolvinvGetItemByIndex(2)->type_inv_item.prop, &key.prop);
    EXPECT_EQ(tolvinvGetItemByIndex(3)->type_inv_item.prop, &named.prop);
    EXPECT_EQ(tolvinvGetItemByIndex(4), nullptr);
    EXPECT_EQ(tolvinvGetItemByIndex(-1), nullptr);
    // A position past the end answers item 0, whereas looking up the entry itself gives null.
    EXPECT_EQ(tolvinvGetTextbyInvIndex(4), 0);

    struct Case {
        // JP lists items 1 to 32 without the knife, which makes 31, and PAL all 32. The bomb case,
        // the key and the named weapon object add 3. From position 1 on, JP shows item position +
        // 2 and PAL position + 1, so item 32 sits at 30 or 31. The key has no override and shows
        // 0.
        s32 jpn, count;
        std::vector<std::pair<s32, s32>> shown; // (position, item)
    } cases[] = {
        {1, 31 + 3, {{0, 1}, {1, 3}, {2, 4}, {29, 31}, {30, 32}, {31, ITEM_BOMBCASE}, {32, 0}, {99, 0}}},
        {0, 32 + 3, {{0, 1}, {1, 2}, {2, 3}, {31, 32}, {32, ITEM_BOMBCASE}, {33, 0}, {99, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jpn ? "JP" : "PAL");
        j_text_trigger = c.jpn;
        // Must come before fill(), which links the same props again; otherwise they would be in
        // the ring twice.
        tolvinvReinitInv();
        tolvinvSetAllGunsFlag(1);
        fill();
        EXPECT_EQ(tolvinvCountTotalItemsInInv(), c.count) << "4 is one of the guns";
        for (auto [pos, item] : c.shown) {
            EXPECT_EQ(tolvinvGetTextbyInvIndex(pos), item) << pos;
        }
        EXPECT_EQ(tolvinvGetItemByIndex(0), nullptr) << "an all-guns position";
        for (s32 pos = 0; pos < c.count; pos++) {
            // In the JP build no position may show the knife. The PAL run checks instead that no
            // position answers -1.
            EXPECT_NE(tolvinvGetTextbyInvIndex(pos), c.jpn ? ITEM_KNIFE : -1) << pos;
        }
        // The cursor finds the right hand's weapon on the page.
        g_CurrentPlayer->hands[0].weaponnum = 4;
        tolvinvDetermineEquippedItem();
        // Weapon 4 is at position 2 in JP and 3 in PAL, because the missing knife moves everything
        // after the fist down by one.
        EXPECT_EQ(tolvinvGetCurEquippedItem(), c.jpn ? 2 : 3);
        g_CurrentPlayer->hands[0].weaponnum = ITEM_CAMERA;
        tolvinvDetermineEquippedItem();
        // The camera is not on the page, so the cursor falls back to the first position instead of
        // keeping the old one.
        EXPECT_EQ(tolvinvGetCurEquippedItem(), 0);
    }
}

// A text bank in console memory: slot n holds "t<n>".
struct Texts {
    static constexpr s32 kBank = 5;
    tst::GfxArena arena;
    // Taken before the constructor body replaces the bank. The new bank lives in this object's
    // arena, so the destructor has to restore the old pointer before that memory goes away.
    u8* saved = g_LangBanks[kBank];
    Texts() {
        tst::ensureConsoleMemory();
        tst::TextBankBuilder b(LANG_SLOTS);
        // Slot 0 gets no text, which is why item 0's short text reads as an empty string in the
        // cases below.
        for (u32 i = 1; i < 40; i++) {
            b.text(i, "t" + std::to_string(i));
        }
        const std::string bank = b.build();
        u8* at = static_cast<u8*>(arena.host(arena.putBytes(bank.data(), bank.size())));
        romdataFixupLangBank(at, static_cast<u32>(bank.size()));
        g_LangBanks[kBank] = at;
    }
    ~Texts() { g_LangBanks[kBank] = saved; }
    // A text id packs the bank and the slot into one number, bank * LANG_SLOTS + slot, so slot
    // must stay below LANG_SLOTS.
    static u16 id(u32 slot) { return static_cast<u16>(kBank * LANG_SLOTS + slot); }
};

TEST_F(Inv, WatchPageTextsTakeTheStagesOverrides) {
    Texts texts;
    // Item n's texts: short n, long 10 + n, titles 20 + n and 30 + n (items 0 to 9 and 17).
    for (s32 i : {0, 1, 2, 3, 4, 9}) {
        // Each of the four texts has its own block of ten slots, so a text read from the wrong
        // field or item shows in its number: item 9 has t9, t19, t29 and t39.
        gitem_structs[i].watch_equipment_text = Texts::id(i);
        gitem_structs[i].weapon_of_choice_text = Texts::id(10 + i);
        gitem_structs[i].upper_watch_text = Texts::id(20 + i);
        gitem_structs[i].lower_watch_text = Texts::id(30 + i);
    }
    Carried key = Carried::keyOf(1), doc = Carried::document(), bare = Carried::document();
    textoverride forKey{}, forDoc{}, forWeapon{}, emptyForWeapon{};
    forKey.obj = key.obj();
    forKey.objoffset = 3;
    forKey.weapon = 9;
    // Slot 39 is also item 9's lower title, so "t39" appears twice in the key's row: once from
    // this override, once from the item.
    forKey.shorttext = Texts::id(39); // its own short text; the rest from item 9
    forDoc.obj = doc.obj();
    forDoc.objoffset = 4;
    forDoc.weapon = 2;
    // No object is set, so this override applies to the weapon by its id.
    forWeapon.weapon = 4;
    forWeapon.longtext = Texts::id(38);
    emptyForWeapon.weapon = 4; // found first, but replaces nothing
    tolvinvAddInvItem(4);
    tolvinvAddPropToInv(key.link());
    tolvinvAddPropToInv(doc.link());
    tolvinvAddPropToInv(bare.link());
    // The list keeps these very records and does not copy them: the lookups below return their
    // addresses. They have to outlive every lookup.
    tolvinvAddTextOverride(&forKey);
    tolvinvAddTextOverride(&forDoc);
    tolvinvAddTextOverride(&forWeapon);
    // Added last and found first, so the newest override is at the front. Its long text is unset,
    // and the lookup goes on to forWeapon, which gives "t38".
    tolvinvAddTextOverride(&emptyForWeapon);
    struct Case {
        s32 pos;
        std::string name, longName, title1, title2;
    } cases[] = {
        {0, "t4", "t38", "t24", "t34"},  // weapon 4: the long text overridden
        {1, "t39", "t19", "t29", "t39"}, // the key: own short text, item 9's others
        {2, "t2", "t12", "t22", "t32"},  // the document: item 2's texts
        {3, "", "t10", "t20", "t30"},    // no override: item 0 (its short text slot 0 is empty)
        {9, "", "t10", "t20", "t30"},    // past the page: item 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_STREQ(tolvinvGetNameByIndex(c.pos), c.name.c_str());
        EXPECT_STREQ(tolvinvGetLongNameByIndex(c.pos), c.longName.c_str());
        EXPECT_STREQ(tolvinvGetFirstTitlebyIndex(c.pos), c.title1.c_str());
        EXPECT_STREQ(tolvinvGetSecondTitlebyIndex(c.pos), c.title2.c_str());
    }
    EXPECT_EQ(tolvinvGetTextbyInvIndex(1), 9) << "the key shows its override's weapon";
    EXPECT_EQ(tolvinvGetTextbyInvIndex(3), 0);
    EXPECT_EQ(tolvinvGetTextbyObj(doc.obj()), &forDoc);
    EXPECT_EQ(tolvinvGetTextbyWeaponID(4), &emptyForWeapon);
    EXPECT_EQ(tolvinvGetActivatedTextWeapon(4), nullptr) << "no pickup text";
    // Changing the record after it was added takes effect at once, since the list refers to it
    // directly.
    forDoc.pickuptext = Texts::id(7);
    EXPECT_STREQ(tolvinvGetActivatedTextObject(doc.obj()), "t7");
    EXPECT_EQ(tolvinvGetActivatedTextObject(bare.obj()), nullptr);

    // All-guns positions in both builds: JP position 1 is item 3, PAL item 2.
    for (s32 jpn : {1, 0}) {
        j_text_trigger = jpn;
        // The ring still holds its entries. Switching the mode on puts the guns in front, so
        // position 1 no longer means the key.
        tolvinvSetAllGunsFlag(1);
        EXPECT_STREQ(tolvinvGetNameByIndex(1), jpn ? "t3" : "t2");
        EXPECT_STREQ(tolvinvGetLongNameByIndex(0), "t11");
        tolvinvSetAllGunsFlag(0);
    }
}

TEST_F(Inv, WatchPageGeometryComesFromThePositionsItem) {
    // Eight different values, so that two swapped fields would fail. Halves are exact in binary
    // and are handed through unchanged, which allows comparing floats for equality.
    gitem_structs[4].watch_pos_x = 1.5f;
    gitem_structs[4].watch_pos_y = 2.5f;
    gitem_structs[4].watch_pos_z = 3.5f;
    gitem_structs[4].x_rotation = 4.5f;
    gitem_structs[4].y_rotation = 5.5f;
    gitem_structs[4].equip_watch_x = 6.5f;
    gitem_structs[4].equip_watch_y = 7.5f;
    gitem_structs[4].equip_watch_z = 8.5f;
    tolvinvAddInvItem(4);
    // The getter names do not match the fields one to one: the vertical position comes from
    // watch_pos_x and the horizontal one from watch_pos_y.
    EXPECT_EQ(tolvinvGetVposWatchForIndex(0), 1.5f);
    EXPECT_EQ(tolvinvGetHposWatchForIndex(0), 2.5f);
    EXPECT_EQ(tolvinvGetDepthWatchForIndex(0), 3.5f);
    EXPECT_EQ(tolvinvGetXrotWatchForIndex(0), 4.5f);
    EXPECT_EQ(tolvinvGetYrotWatchForIndex(0), 5.5f);
    EXPECT_EQ(tolvinvGetHoffsetForIndex(0), 6.5f);
    EXPECT_EQ(tolvinvGetVoffsetForIndex(0), 7.5f);
    EXPECT_EQ(tolvinvGetDepthForIndex(0), 8.5f);
    EXPECT_EQ(tolvinvGet45AngleForIndex(0), 45);
    // Position 7 is past the end of a page with one entry; the angle is 45 whatever the position.
    EXPECT_EQ(tolvinvGetDifferent45AngleForIndex(7), 45);
    EXPECT_EQ(get_horizontal_offset_on_solo_watch_menu_for_item(4), 6.5f);
    // The depth by item is watch_pos_z (3.5), not equip_watch_z (8.5), while the horizontal offset
    // above is equip_watch_x.
    EXPECT_EQ(get_depth_on_solo_watch_menu_page_for_item(4), 3.5f);
}

TEST_F(Inv, CarriedKeysCoverADoorsFlagsInRingOrder) {
    // Flags of 0 ask whether any key is carried, so an empty inventory must answer 0 here and not
    // succeed for lack of a demand.
    EXPECT_EQ(tolvinvCheckHasKeyFlags(0), 0) << "no key";
    EXPECT_EQ(tolvinvCheckHasKeyFlags(1), 0);
    Carried a = Carried::keyOf(0x1), b = Carried::keyOf(0x6), notAKey = Carried::document();
    notAKey.key.keyflags = 0x8; // flags on an object that is no key count for nothing
    tolvinvAddPropToInv(notAKey.link());
    tolvinvAddPropToInv(a.link());
    EXPECT_EQ(tolvinvCheckHasKeyFlags(0), 1) << "any key";
    EXPECT_EQ(tolvinvCheckHasKeyFlags(0x1), 1);
    // Every requested bit must be covered: 0x1 is held, 0x2 is not.
    EXPECT_EQ(tolvinvCheckHasKeyFlags(0x3), 0);
    tolvinvAddPropToInv(b.link());
    // The flags of the carried keys are combined: 0x1 and 0x6 make 0x7, which neither key covers
    // alone.
    EXPECT_EQ(tolvinvCheckHasKeyFlags(0x7), 1) << "two keys together";
    EXPECT_EQ(tolvinvCheckHasKeyFlags(0x8), 0);
    EXPECT_EQ(tolvinvHasQFKey(), 0);
    // This key is a weapon object with 248 in its base.obj, not a key record, so the two ordinary
    // keys above do not count for it.
    Carried special = Carried::weaponOf(ITEM_QUILLFERNKEY, 0, 248);
    tolvinvAddPropToInv(special.link());
    EXPECT_EQ(tolvinvHasQFKey(), 1);
}

TEST_F(Inv, TheTokenAndTheZorvicGun) {
    EXPECT_EQ(tolvinvIsAliveWithFlag(), 0);
    EXPECT_EQ(tolvinvHasZorvicGun(), 0);
    tolvinvAddInvItem(ITEM_TOKEN);
    tolvinvAddInvItem(ITEM_ZORVICGUN);
    EXPECT_EQ(tolvinvIsAliveWithFlag(), 1);
    EXPECT_EQ(tolvinvHasZorvicGun(), 1);
    // The token is still carried; the player's death alone turns the answer to 0.
    g_CurrentPlayer->tolvdead = 1;
    EXPECT_EQ(tolvinvIsAliveWithFlag(), 0);
}

TEST_F(Inv, TenHeldPairsThenAnEleventhReplacesTheLeastHeld) {
    for (s32 i = 1; i <= 12; i++) {
        flags(i, kHeldTime);
    }
    // Starting values that no answer uses, so the zeros below prove that both outputs are written
    // even when no time has been recorded.
    s32 r = -5, l = -5;
    tolvinvGetWeaponOfChoice(&r, &l);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(l, 0);
    // Pair (n, n) held for 10 + n ticks; (5, 5) wins so far.
    for (s32 n = 1; n <= 10; n++) {
        // Ten different pairs fill the ten records. The times are 11, 12, 13, 14, 100, 16 and so
        // on up to 20.
        g_ClockTimer = n == 5 ? 100 : 10 + n;
        tolvinvIncrementHeldTime(n, n);
    }
    g_ClockTimer = 3;
    // (1, 1) goes from 11 to 14, which leaves (2, 2) with 12 as the least. The eleventh pair
    // therefore takes over record 1 and not record 0.
    tolvinvIncrementHeldTime(1, 1); // 14 now; (2, 2) holds least
    g_ClockTimer = 7;
    tolvinvIncrementHeldTime(11, 11);
    const gunheld* g = g_CurrentPlayer->gunheldarr;
    EXPECT_EQ(g[0].totaltime, 14);
    EXPECT_EQ(g[1].weapon1, 11);
    EXPECT_EQ(g[1].totaltime, 7) << "a replaced record starts with the frame's ticks";
    tolvinvGetWeaponOfChoice(&r, &l);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(l, 5);
    // A left weapon that does not count is held as none; a right one that does not count is ignored.
    g_ClockTimer = 500;
    // The bomb case lacks the kHeldTime bit, so this is recorded as (3, 0), apart from the
    // existing (3, 3). Its 500 ticks beat the 100 of (5, 5).
    tolvinvIncrementHeldTime(3, ITEM_BOMBCASE);
    tolvinvGetWeaponOfChoice(&r, &l);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(l, 0);
    g_ClockTimer = 5000;
    // Had these 5000 ticks been recorded, they would have outweighed everything else; the choice
    // staying at 3 shows that they were dropped.
    tolvinvIncrementHeldTime(ITEM_BOMBCASE, 3);
    tolvinvGetWeaponOfChoice(&r, &l);
    EXPECT_EQ(r, 3);
}

TEST_F(Inv, BadItemsAndAFullSlotArrayAreRefusedWithOneLogLine) {
    // One below the range, the first id past its end, and one far beyond.
    for (s32 item : {-1, static_cast<s32>(ITEM_IDS_MAX), 100000}) {
        SCOPED_TRACE(item);
        s32 result = -1;
        const std::string log = logOf([&] { result = tolvinvAddInvItem(item); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(lines(log), 1u) << log;
        EXPECT_EQ(tolvinvAddDoublesInvItem(4, item), 0);
        // The text lookup does not refuse a bad item but answers with item 0's text.
        EXPECT_STREQ(get_ptr_short_watch_text_for_item(item), get_ptr_short_watch_text_for_item(0));
    }
    EXPECT_TRUE(tst::inventoryRing().empty());
    // Thirty slots: fill them, then every kind of add answers 0 and logs once.
    for (s32 i = 0; i < tst::kPlayerInvSlots; i++) {
        // Ids from 33 up are all different, since a duplicate would answer 0 and take no slot, and
        // they leave weapon 4 uncarried for the adds below.
        ASSERT_EQ(tolvinvAddInvItem(33 + i), 1) << i;
    }
    Carried key = Carried::keyOf(1);
    s32 results[3] = {-1, -1, -1};
    // One capture around the three adds: three lines in total, together with three refusals.
    const std::string log = logOf([&] {
        results[0] = tolvinvAddInvItem(4);
        results[1] = tolvinvAddDoublesInvItem(4, 4);
        results[2] = tolvinvAddPropToInv(key.link());
    });
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(lines(log), 3u) << log;
    EXPECT_EQ(tst::inventoryRing().size(), static_cast<size_t>(tst::kPlayerInvSlots));
    EXPECT_FALSE(tolvinvHasInvItem(4));
}

TEST_F(Inv, ReinitEmptiesEverything) {
    textoverride t{};
    tolvinvAddInvItem(4);
    tolvinvAddTextOverride(&t);
    tolvinvSetCurEquippedItem(3);
    tolvinvReinitInv();
    EXPECT_TRUE(tst::inventoryRing().empty());
    EXPECT_EQ(tolvinvGetCurEquippedItem(), 0);
    EXPECT_EQ(g_CurrentPlayer->textoverrides, nullptr);
    // An empty ring is not enough: a slot still marked as used would be lost to later adds, so
    // each one has to be marked free.
    for (s32 i = 0; i < g_CurrentPlayer->equipmaxitems; i++) {
        EXPECT_EQ(g_CurrentPlayer->p_itemcur[i].type, INV_ITEM_FREE) << i;
    }
}

} // namespace
