// The multiplayer weapon sets and the selected set.
#include "game/menu/mp_weapons.h"

#include "game/player/items.h"
#include "game/prop/propids.h"

namespace {

// Neighbouring slots that carry the same weapon are written once and repeated.
constexpr s_mp_weapon_set entry(s32 item, s32 prop, f32 size, s32 ammo, s32 amount, s32 pickup) {
    // The values fill the struct by position, so the arguments must keep its field order. Four of
    // the six are plain s32, and swapping two of them would still compile.
    return {item, prop, size, ammo, amount, pickup};
}

// The entries still name a prop and an ammunition type, but the amount is 0. They are written out
// in full because the short macros below start after this table.
const s_mp_weapon_set mp_weapon_set_slaps[MP_WEAPON_SET_ENTRIES] = {
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
    entry(ITEM_UNARMED, PROP_CHRTT33, 1.0f, AMMO_9MM, 0, 1),
};

// The scale is a parameter because the same pistol is placed at 1.0 in the pistol and automatic
// sets and at 3.0 in the others that use it.
#define TT33(size) entry(ITEM_TT33, PROP_CHRTT33, size, AMMO_9MM, 50, 1)
#define WPPKSIL entry(ITEM_WPPKSIL, PROP_CHRWPPKSIL, 1.0f, AMMO_9MM, 50, 1)
#define RUGER entry(ITEM_RUGER, PROP_CHRRUGER, 1.0f, AMMO_MAGNUM, 50, 1)
// Scale 1.0 is used in the sniper set, and 1.5 in the automatic set and the shared first six.
#define SKORPION(size) entry(ITEM_SKORPION, PROP_CHRSKORPION, size, AMMO_9MM, 100, 1)
// The last value is 0, so this slot gives ammunition only. Grenades and the three kinds of mine
// are entered the same way.
#define KNIFE entry(ITEM_THROWKNIFE, PROP_CHRTHROWKNIFE, 1.0f, AMMO_KNIFE, 10, 0)
#define MP5K entry(ITEM_MP5K, PROP_CHRMP5K, 1.0f, AMMO_9MM, 100, 1)
#define FNP90 entry(ITEM_FNP90, PROP_CHRFNP90, 1.0f, AMMO_9MM, 100, 1)
#define AUTOSHOT entry(ITEM_AUTOSHOT, PROP_CHRAUTOSHOT, 1.0f, AMMO_SHOTGUN, 30, 1)
#define SNIPER entry(ITEM_SNIPERRIFLE, PROP_CHRSNIPERRIFLE, 1.0f, AMMO_RIFLE, 50, 1)
#define AK47 entry(ITEM_AK47, PROP_CHRKALASH, 1.5f, AMMO_RIFLE, 100, 1)
#define GRENADE entry(ITEM_GRENADE, PROP_CHRGRENADE, 1.5f, AMMO_GRENADE, 5, 0)
#define WPPK entry(ITEM_WPPK, PROP_CHRWPPK, 3.0f, AMMO_9MM, 50, 1)
#define UZI entry(ITEM_UZI, PROP_CHRUZI, 1.5f, AMMO_9MM, 100, 1)
#define M16 entry(ITEM_M16, PROP_CHRM16, 1.5f, AMMO_RIFLE, 100, 1)
// Slots 1-6 of the grenade set and of the remote-mine set, which later sets share.
#define GRENADE_FIRST_SIX TT33(3.0f), TT33(3.0f), SKORPION(1.5f), SKORPION(1.5f), AK47, AK47
// Expands to six comma-separated entries, so a set using it must add exactly two more. With fewer,
// the remaining slots would silently become zeros; with more, the array would not compile. An edit
// here reaches the remote, timed and proximity mine sets, while an edit to the six above reaches
// five sets.
#define REMOTE_FIRST_SIX WPPK, WPPK, UZI, UZI, M16, M16

// Three weapons share eight slots as 3 + 3 + 2, so the last one gets a slot less than the others.
const s_mp_weapon_set mp_weapon_set_pistols[MP_WEAPON_SET_ENTRIES] = {
    TT33(1.0f), TT33(1.0f), TT33(1.0f), WPPKSIL, WPPKSIL, WPPKSIL, RUGER, RUGER,
};
const s_mp_weapon_set mp_weapon_set_knife[MP_WEAPON_SET_ENTRIES] = {
    KNIFE, KNIFE, KNIFE, KNIFE, KNIFE, KNIFE, KNIFE, KNIFE,
};
const s_mp_weapon_set mp_weapon_set_auto[MP_WEAPON_SET_ENTRIES] = {
    WPPKSIL, WPPKSIL, TT33(1.0f), TT33(1.0f), SKORPION(1.5f), SKORPION(1.5f), MP5K, MP5K,
};
const s_mp_weapon_set mp_weapon_set_power[MP_WEAPON_SET_ENTRIES] = {
    TT33(3.0f), TT33(3.0f), RUGER, RUGER, FNP90, FNP90, AUTOSHOT, AUTOSHOT,
};
const s_mp_weapon_set mp_weapon_set_sniper[MP_WEAPON_SET_ENTRIES] = {
    TT33(3.0f), TT33(3.0f), RUGER, RUGER, SKORPION(1.0f), SKORPION(1.0f), SNIPER, SNIPER,
};
const s_mp_weapon_set mp_weapon_set_grenade[MP_WEAPON_SET_ENTRIES] = {
    GRENADE_FIRST_SIX,
    GRENADE,
    GRENADE,
};
const s_mp_weapon_set mp_weapon_set_remote_m[MP_WEAPON_SET_ENTRIES] = {
    REMOTE_FIRST_SIX,
    entry(ITEM_REMOTEMINE, PROP_CHRREMOTEMINE, 1.5f, AMMO_REMOTEMINE, 5, 0),
    entry(ITEM_REMOTEMINE, PROP_CHRREMOTEMINE, 1.5f, AMMO_REMOTEMINE, 5, 0),
};
const s_mp_weapon_set mp_weapon_set_glaunch[MP_WEAPON_SET_ENTRIES] = {
    GRENADE_FIRST_SIX,
    entry(ITEM_GRENADELAUNCH, PROP_CHRGRENADELAUNCH, 1.0f, AMMO_GRENADEROUND, 6, 1),
    entry(ITEM_GRENADELAUNCH, PROP_CHRGRENADELAUNCH, 1.0f, AMMO_GRENADEROUND, 6, 1),
};
const s_mp_weapon_set mp_weapon_set_timed_m[MP_WEAPON_SET_ENTRIES] = {
    REMOTE_FIRST_SIX,
    entry(ITEM_TIMEDMINE, PROP_CHRTIMEDMINE, 1.5f, AMMO_TIMEDMINE, 5, 0),
    entry(ITEM_TIMEDMINE, PROP_CHRTIMEDMINE, 1.5f, AMMO_TIMEDMINE, 5, 0),
};
const s_mp_weapon_set mp_weapon_set_prox_m[MP_WEAPON_SET_ENTRIES] = {
    REMOTE_FIRST_SIX,
    entry(ITEM_PROXIMITYMINE, PROP_CHRPROXIMITYMINE, 1.5f, AMMO_PROXMINE, 5, 0),
    entry(ITEM_PROXIMITYMINE, PROP_CHRPROXIMITYMINE, 1.5f, AMMO_PROXMINE, 5, 0),
};
const s_mp_weapon_set mp_weapon_set_rockets[MP_WEAPON_SET_ENTRIES] = {
    GRENADE_FIRST_SIX,
    entry(ITEM_ROCKETLAUNCH, PROP_CHRROCKETLAUNCH, 1.5f, AMMO_ROCKETS, 6, 1),
    entry(ITEM_ROCKETLAUNCH, PROP_CHRROCKETLAUNCH, 1.5f, AMMO_ROCKETS, 6, 1),
};
// The two laser slots have no ammunition type and an amount of 0, yet the weapon itself can be
// picked up.
const s_mp_weapon_set mp_weapon_set_lasers[MP_WEAPON_SET_ENTRIES] = {
    GRENADE_FIRST_SIX,
    entry(ITEM_LASER, PROP_CHRLASER, 1.5f, AMMO_NONE, 0, 1),
    entry(ITEM_LASER, PROP_CHRLASER, 1.5f, AMMO_NONE, 0, 1),
};
// The last two slots differ here, unlike in the other sets built on a shared six: only slot 8
// holds the special weapon, so the set contains it once.
const s_mp_weapon_set mp_weapon_set_zorvic[MP_WEAPON_SET_ENTRIES] = {
    GRENADE_FIRST_SIX,
    WPPKSIL,
    entry(ITEM_ZORVICGUN, PROP_CHRZORVIC, 1.5f, AMMO_ZGUN, 10, 1),
};

#undef TT33
#undef WPPKSIL
#undef RUGER
#undef SKORPION
#undef KNIFE
#undef MP5K
#undef FNP90
#undef AUTOSHOT
#undef SNIPER
#undef AK47
#undef GRENADE
#undef WPPK
#undef UZI
#undef M16
#undef GRENADE_FIRST_SIX
#undef REMOTE_FIRST_SIX

// Limits the row for table reads without changing the stored selection: -3 reads row 0 and 20
// reads row 13.
s32 selectedRow() {
    if (mp_weapon_set < 0) {
        return 0;
    }
    return mp_weapon_set < MP_WEAPON_SET_COUNT ? mp_weapon_set : MP_WEAPON_SET_COUNT - 1;
}

} // namespace

// A row's position is its selection number, so moving rows changes what a stored selection means.
// Text numbers do not follow the rows: row 2 uses 43021 and row 3 uses 43010, so a name cannot be
// computed from the row number.
const s_mp_weapon_set_text mp_weapon_set_text_table[MP_WEAPON_SET_COUNT] = {
    {43008, mp_weapon_set_slaps},   {43009, mp_weapon_set_pistols},  {43021, mp_weapon_set_knife},
    {43010, mp_weapon_set_auto},    {43011, mp_weapon_set_power},    {43012, mp_weapon_set_sniper},
    {43013, mp_weapon_set_grenade}, {43014, mp_weapon_set_remote_m}, {43015, mp_weapon_set_glaunch},
    {43016, mp_weapon_set_timed_m}, {43017, mp_weapon_set_prox_m},   {43018, mp_weapon_set_rockets},
    {43019, mp_weapon_set_lasers},  {43020, mp_weapon_set_zorvic},
};

// May hold a value outside the table, because the setter stores what it is given. Index the table
// through selectedRow, not with this directly.
s32 mp_weapon_set = 0;

s32 getMPWeaponSet(void) {
    return mp_weapon_set;
}
void setMPWeaponSet(s32 set) {
    mp_weapon_set = set;
}
// The range is tested before adding, so the result is a valid row whatever was stored: 12 gives
// 13, while 13, 40 and -5 give 0.
void incrementMPWeaponSet(void) {
    mp_weapon_set = mp_weapon_set < 0 || mp_weapon_set >= MP_WEAPON_SET_COUNT - 1 ? 0 : mp_weapon_set + 1;
}
u16 getPtrMPWeaponSetTextID(void) {
    return mp_weapon_set_text_table[selectedRow()].textid;
}
// Points at a constant array that lasts as long as the program. The array carries no end marker,
// so the caller must stop after MP_WEAPON_SET_ENTRIES.
const s_mp_weapon_set* getPtrMPWeaponSetData(void) {
    return mp_weapon_set_text_table[selectedRow()].entries;
}
