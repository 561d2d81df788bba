#pragma once
// Stand-in for the held weapons and hats of characters: each call notes itself in the stand-in
// trace with its arguments; a give or a hat is a twin of create_new_item_instance_of_model
// (prop_standins.h) put in the hand or on the head.
// Game thread only.
#include "types.h"

struct ChrRecord;
struct PropRecord;
struct WeaponObjRecord;

// The prop flag that puts a given weapon in the left hand.
constexpr u32 PROPFLAG_WEAPON_LEFTHANDED = 0x10000000;

// A weapon of the model as the item in the hand the flags name; its prop, or null when none is
// made. Noted as "chrGiveWeapon <model>", "chrGiveWeapon item <item>", "chrGiveWeapon flags
// <flags>".
PropRecord* chrGiveWeapon(ChrRecord* chr, s32 model, s32 item, u32 flags);
// A hat of the model on the character; its prop, or null. Noted as "hatCreateForChr <model>" and
// "hatCreateForChr flags <flags>".
PropRecord* hatCreateForChr(ChrRecord* chr, s32 model, u32 flags);
// The character takes up a weapon pickup; false when it cannot. Noted as "chrEquipWeapon
// <item>"; answers g_EquipStandInAnswer.
bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* chr);
// The weapon in that hand (0 right, 1 left) is to go; noted as "chrSetWeaponFlag4 <hand>".
void chrSetWeaponFlag4(ChrRecord* chr, s32 hand);
// Pairs two weapons; noted as "propweaponSetDual <index>" with each record's setup index, so a
// trace shows which were paired.
void propweaponSetDual(WeaponObjRecord* a, WeaponObjRecord* b);

extern bool g_EquipStandInAnswer;

// Bit n: player n's remote mines go off. Cleared once at the end of the frame's alarm update.
extern s32 g_RemoteMineOwnerTriggerFlag;
// Lets the guards set off the proximity mines near them; here nothing.
void check_guard_detonate_proxmine(void);
