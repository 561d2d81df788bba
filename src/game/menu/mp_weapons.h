#pragma once
// The 14 multiplayer weapon sets (eight weapon slots each, with their ammunition) and the set
// selected for the next match. The stage setup puts the selected set's entries into a stage's
// multiplayer weapon slots.
#include "types.h"

constexpr s32 MP_WEAPON_SET_COUNT = 14;
constexpr s32 MP_WEAPON_SET_ENTRIES = 8;

struct s_mp_weapon_set {
    s32 itemID;      // ITEM_IDS
    s32 propID;      // the model placed in the stage (-1 where the program carries no number)
    f32 size;        // scale of the placed model
    s32 ammotype;    // AMMOTYPE
    s32 ammoamount;  // ammunition placed with it
    s32 allowpickup; // 1: the weapon itself can be picked up; 0: only its ammunition
};
static_assert(sizeof(s_mp_weapon_set) == 24);

struct s_mp_weapon_set_text {
    u16 textid;
    const s_mp_weapon_set* entries; // MP_WEAPON_SET_ENTRIES of them
};

extern const s_mp_weapon_set_text mp_weapon_set_text_table[MP_WEAPON_SET_COUNT];
extern s32 mp_weapon_set; // the selected row

// The selection as stored (a demo or the set-up may hand any value; the set-up clamps it).
s32 getMPWeaponSet(void);
void setMPWeaponSet(s32 set);
// The next row; the last wraps to the first (so does a selection outside the table).
void incrementMPWeaponSet(void);
// The selected row's name text and entries; a selection outside 0-13 reads the nearest row.
u16 getPtrMPWeaponSetTextID(void);
const s_mp_weapon_set* getPtrMPWeaponSetData(void);
