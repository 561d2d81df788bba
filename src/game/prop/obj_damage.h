#pragma once
// Stand-in for the held weapons and hats that AI lists give: each call notes itself in the
// stand-in trace with its arguments; the gives hand back the props tests queue in
// g_ObjDamageStandInProps (front first; none queued: null) and put nothing in a hand.
// Game thread only.
#include <deque>

#include "types.h"

struct ChrRecord;
struct PropRecord;
struct WeaponObjRecord;

// The left-hand bit of a weapon's prop flags.
constexpr u32 PROPFLAG_WEAPON_LEFTHANDED = 0x10000000;

// A weapon object of the model as the item, in the hand the flags name; the prop or null.
// Noted as "chrGiveWeapon <model>", "chrGiveWeapon item <item>", "chrGiveWeapon flags <flags>".
PropRecord* chrGiveWeapon(ChrRecord* chr, s32 model, s32 item, u32 flags);
// A hat of the model on the character; the prop or null. Noted as "hatCreateForChr <model>"
// and "hatCreateForChr flags <flags>".
PropRecord* hatCreateForChr(ChrRecord* chr, s32 model, u32 flags);
// The character takes up a weapon pickup; false when it cannot. Noted as "chrEquipWeapon
// <item>"; answers g_EquipStandInAnswer.
bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* chr);

extern std::deque<PropRecord*> g_ObjDamageStandInProps;
extern bool g_EquipStandInAnswer;
