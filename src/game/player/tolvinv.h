#pragma once
// Stand-in for the inventory: the stage start's additions are counted, nothing is kept; the slot
// reset the setup loader asks for and the text overrides it registers. Nothing is picked up or
// listed yet.
#include "types.h"

struct ObjectRecord;

void tolvinvAddInvItem(s32 item);
// The weapon queries the hands use, answered from the weapons added so far (one list for all
// players): cycling walks them in item order.
s32 tolvinvHasInvItem(s32 item);
s32 tolvinvItemAvailable(s32 item);
s32 tolvinvItemAvailableForHand(s32 right, s32 left);
void tolvinvCycleForward(s32* right, s32* left, s32 requireAmmo);
void tolvinvCycleBackward(s32* right, s32* left, s32 requireAmmo);
void tolvinvRemoveItemByID(s32 item);
void tolvinvIncrementHeldTime(s32 weapon1, s32 weapon2);
void tolvinvDetermineEquippedItem(void);
s32 tolvinvHasQFKey(void);
// The item's long name (statistics, favourite weapon): empty for every item.
char* get_ptr_long_watch_text_for_item(s32 item);
void tolvinvAddDoublesInvItem(s32 right, s32 left);

// What the stand-in was asked for since its last reset, for tests.
struct TolvinvStandIn {
    s32 items[32];      // items added, in order (the first 32)
    s32 doubles[16][2]; // pairs added, in order (the first 16)
    s32 itemCount, doubleCount;
    u32 keyFlags; // the keys the player holds (a key-flag mask)
};
extern TolvinvStandIn g_TolvinvStandIn;
void tolvinvStandInReset(void);

// A setup record that replaces an object's or a weapon's texts (text ids, 0: not replaced).
struct textoverride {
    u32 unk1;
    s32 objoffset; // records on to the object; 0: the override names a weapon
    s32 weapon;
    u32 titletext1, titletext2, shorttext, longtext, pickuptext;
    textoverride* next;
    ObjectRecord* obj;
};
static_assert(sizeof(textoverride) == 48);

// Pushes the override at the front of the current player's list.
void tolvinvAddTextOverride(textoverride* override_);
// Empties the current player's inventory: every slot free, no ring, no cursor, no overrides.
void tolvinvReinitInv(void);
// The first override of the current player's list that names the object; null when none.
textoverride* tolvinvGetTextbyObj(ObjectRecord* obj);
// 1 when the player holds every key of the mask (here: the stand-in's key flags).
s32 tolvinvCheckHasKeyFlags(u32 flags);
