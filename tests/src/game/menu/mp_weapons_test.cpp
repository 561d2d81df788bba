// The multiplayer weapon sets: each row's name text and eight entries, the selection's cycle
// and a selection outside the table.
#include <gtest/gtest.h>

#include "game/menu/mp_weapons.h"
#include "game/player/items.h"
#include "game/prop/propids.h"

namespace {

// The expected values of one weapon entry. The field order matters, as the slots below are filled
// by position.
struct Slot {
    s32 item, prop;
    f32 size;
    s32 ammo, amount, pickup;
};

// One expected set: the text number of its name and its eight entries. The array's 8 has to cover
// MP_WEAPON_SET_ENTRIES, which bounds the loop that reads it.
struct Row {
    u16 text;
    Slot slots[8];
};

// The selected set is global, so each test hands it back as row 0.
class WeaponSets : public ::testing::Test {
  protected:
    void TearDown() override { setMPWeaponSet(0); }
};

TEST_F(WeaponSets, EveryRowsTextAndEntries) {
    const Slot tt1{ITEM_TT33, PROP_CHRTT33, 1.0f, AMMO_9MM, 50, 1};
    // Differs from tt1 in size alone, as sk15 does from sk1. The sets use both sizes of the same
    // weapon, so the two must not be merged.
    const Slot tt3{ITEM_TT33, PROP_CHRTT33, 3.0f, AMMO_9MM, 50, 1};
    const Slot sil{ITEM_WPPKSIL, PROP_CHRWPPKSIL, 1.0f, AMMO_9MM, 50, 1};
    const Slot ruger{ITEM_RUGER, PROP_CHRRUGER, 1.0f, AMMO_MAGNUM, 50, 1};
    const Slot sk15{ITEM_SKORPION, PROP_CHRSKORPION, 1.5f, AMMO_9MM, 100, 1};
    const Slot sk1{ITEM_SKORPION, PROP_CHRSKORPION, 1.0f, AMMO_9MM, 100, 1};
    const Slot ak{ITEM_AK47, PROP_CHRKALASH, 1.5f, AMMO_RIFLE, 100, 1};
    const Slot wppk{ITEM_WPPK, PROP_CHRWPPK, 3.0f, AMMO_9MM, 50, 1};
    const Slot uzi{ITEM_UZI, PROP_CHRUZI, 1.5f, AMMO_9MM, 100, 1};
    const Slot m16{ITEM_M16, PROP_CHRM16, 1.5f, AMMO_RIFLE, 100, 1};
    const Slot slap{ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1};
    // Pickup is 0 for the knife, the grenade and the three mines, which are thrown or placed; the
    // launchers have 1.
    const Slot knife{ITEM_THROWKNIFE, PROP_CHRTHROWKNIFE, 1.0f, AMMO_KNIFE, 10, 0};
    const Slot mp5k{ITEM_MP5K, PROP_CHRMP5K, 1.0f, AMMO_9MM, 100, 1};
    const Slot p90{ITEM_FNP90, PROP_CHRFNP90, 1.0f, AMMO_9MM, 100, 1};
    const Slot autoshot{ITEM_AUTOSHOT, PROP_CHRAUTOSHOT, 1.0f, AMMO_SHOTGUN, 30, 1};
    const Slot sniper{ITEM_SNIPERRIFLE, PROP_CHRSNIPERRIFLE, 1.0f, AMMO_RIFLE, 50, 1};
    const Slot grenade{ITEM_GRENADE, PROP_CHRGRENADE, 1.5f, AMMO_GRENADE, 5, 0};
    const Slot remote{ITEM_REMOTEMINE, PROP_CHRREMOTEMINE, 1.5f, AMMO_REMOTEMINE, 5, 0};
    const Slot glaunch{ITEM_GRENADELAUNCH, PROP_CHRGRENADELAUNCH, 1.0f, AMMO_GRENADEROUND, 6, 1};
    const Slot timed{ITEM_TIMEDMINE, PROP_CHRTIMEDMINE, 1.5f, AMMO_TIMEDMINE, 5, 0};
    const Slot prox{ITEM_PROXIMITYMINE, PROP_CHRPROXIMITYMINE, 1.5f, AMMO_PROXMINE, 5, 0};
    const Slot rocket{ITEM_ROCKETLAUNCH, PROP_CHRROCKETLAUNCH, 1.5f, AMMO_ROCKETS, 6, 1};
    const Slot laser{ITEM_LASER, PROP_CHRLASER, 1.5f, AMMO_NONE, 0, 1};
    const Slot zorvic{ITEM_ZORVICGUN, PROP_CHRZORVIC, 1.5f, AMMO_ZGUN, 10, 1};
    // The text numbers do not simply follow the rows: row 2 has 43021, and from row 3 on the
    // number is 43007 + row, so row 13 has 43020. If MP_WEAPON_SET_COUNT grows without a new line
    // here, the added rows are filled with zeros and their text check compares against 0.
    const Row rows[MP_WEAPON_SET_COUNT] = {
        {43008, {slap, slap, slap, slap, slap, slap, slap, slap}},
        {43009, {tt1, tt1, tt1, sil, sil, sil, ruger, ruger}},
        {43021, {knife, knife, knife, knife, knife, knife, knife, knife}},
        {43010, {sil, sil, tt1, tt1, sk15, sk15, mp5k, mp5k}},
        {43011, {tt3, tt3, ruger, ruger, p90, p90, autoshot, autoshot}},
        {43012, {tt3, tt3, ruger, ruger, sk1, sk1, sniper, sniper}},
        {43013, {tt3, tt3, sk15, sk15, ak, ak, grenade, grenade}},
        {43014, {wppk, wppk, uzi, uzi, m16, m16, remote, remote}},
        {43015, {tt3, tt3, sk15, sk15, ak, ak, glaunch, glaunch}},
        {43016, {wppk, wppk, uzi, uzi, m16, m16, timed, timed}},
        {43017, {wppk, wppk, uzi, uzi, m16, m16, prox, prox}},
        {43018, {tt3, tt3, sk15, sk15, ak, ak, rocket, rocket}},
        {43019, {tt3, tt3, sk15, sk15, ak, ak, laser, laser}},
        {43020, {tt3, tt3, sk15, sk15, ak, ak, sil, zorvic}},
    };
    for (s32 r = 0; r < MP_WEAPON_SET_COUNT; r++) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        setMPWeaponSet(r);
        EXPECT_EQ(getMPWeaponSet(), r);
        EXPECT_EQ(getPtrMPWeaponSetTextID(), rows[r].text);
        EXPECT_EQ(mp_weapon_set_text_table[r].textid, rows[r].text);
        const s_mp_weapon_set* e = getPtrMPWeaponSetData();
        // The getter must return the table's own entries. This is an ASSERT because the loop below
        // reads through the pointer.
        ASSERT_EQ(e, mp_weapon_set_text_table[r].entries);
        for (s32 k = 0; k < MP_WEAPON_SET_ENTRIES; k++) {
            // Entries are numbered from 1 in the failure messages, while k starts at 0.
            SCOPED_TRACE(testing::Message() << "entry " << k + 1);
            const Slot& x = rows[r].slots[k];
            EXPECT_EQ(e[k].itemID, x.item);
            EXPECT_EQ(e[k].propID, x.prop);
            EXPECT_EQ(e[k].size, x.size);
            EXPECT_EQ(e[k].ammotype, x.ammo);
            EXPECT_EQ(e[k].ammoamount, x.amount);
            EXPECT_EQ(e[k].allowpickup, x.pickup);
        }
    }
}

// The selection is stored as given and only brought into range when it is read or stepped, so the
// getter and the text can disagree: 40 stays 40 but shows the name of row 13.
TEST_F(WeaponSets, TheNextSetWrapsAndOutsideSelectionsReadSafely) {
    setMPWeaponSet(12);
    incrementMPWeaponSet();
    EXPECT_EQ(getMPWeaponSet(), 13);
    incrementMPWeaponSet();
    EXPECT_EQ(getMPWeaponSet(), 0);
    // A demo or an old set-up may hand any number: it is kept as given (the set-up clamps it),
    // reads as the nearest row and steps on to the first.
    setMPWeaponSet(40);
    EXPECT_EQ(getMPWeaponSet(), 40);
    EXPECT_EQ(getPtrMPWeaponSetTextID(), 43020);
    EXPECT_EQ(getPtrMPWeaponSetData(), mp_weapon_set_text_table[13].entries);
    // From past the end a step goes to 0 and not to 41, just as from the last row.
    incrementMPWeaponSet();
    EXPECT_EQ(getMPWeaponSet(), 0);
    // Below the table the nearest row is 0, whose name is 43008. The step also lands on 0 and not
    // on -2, so one press is enough to get back into the table.
    setMPWeaponSet(-3);
    EXPECT_EQ(getPtrMPWeaponSetTextID(), 43008);
    incrementMPWeaponSet();
    EXPECT_EQ(getMPWeaponSet(), 0);
}

} // namespace
