#pragma once
// The player's inventory: an ordered ring of slots (weapons, weapon pairs, carried props) in the
// current player's slot array, weapon cycling, the watch page's positions and texts with the
// stage's overrides, carried keys, and how long each weapon pair was held. Everything acts on
// g_CurrentPlayer; game thread only.
#include "types.h"

struct ObjectRecord;
struct PropRecord;
struct WeaponObjRecord;

enum INV_ITEM_TYPE : s32 {
    INV_ITEM_FREE = -1,
    INV_ITEM_NONE = 0,
    INV_ITEM_WEAPON = 1,
    INV_ITEM_PROP = 2,
    INV_ITEM_DUAL = 3,
    INV_ITEM_PICKUP = 4,
};

// One slot of the ring.
struct InvItem {
    s32 type; // INV_ITEM_TYPE
    union {
        s32 weapon; // ITEM_IDS
        PropRecord* prop;
        struct {
            s32 weapon_right, weapon_left;
        } dual;
    } type_inv_item;
    InvItem* next;
    InvItem* prev;
};
static_assert(sizeof(InvItem) == 32);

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

// ---- ring maintenance ----
// Every slot free, ring empty, cursor 0, no overrides.
void tolvinvReinitInv(void);
// Moves the entry forward past every entry with a smaller key; the entry after it.
InvItem* tolvinvSortInv(InvItem* item);
// Puts a filled slot into the ring at its place.
void tolvinvInsertItem(InvItem* item);
// Unlinks the entry and frees its slot; the entry that followed it (null when the ring empties).
InvItem* tolvinvRemoveItem(InvItem* item);
// The first free slot in array order, or null.
InvItem* tolvinvGetNextAvailItem(void);
// Adds a weapon unless carried. 1 when it gives a new weapon: 0 when already carried, when
// all-guns mode already offers it (the JP knife excepted), for an item outside 0-88 or when no
// slot is free (the last two logged).
s32 tolvinvAddInvItem(s32 item);
// Adds a pair unless carried: 0 when it was there (or cannot be added), else 1.
s32 tolvinvAddDoublesInvItem(s32 right, s32 left);
// Adds a carried prop: 1, or 0 (logged) when no slot is free.
s32 tolvinvAddPropToInv(PropRecord* prop);
// A picked-up weapon object: its weapon, and the pair it forms with a linked object.
s32 tolvinvAddWeaponByProp(PropRecord* prop);
// Removes the first carried weapon object of that weapon and returns it, or null.
WeaponObjRecord* tolvinvRemovePropWeaponByID(s32 weapon);
// Removes every weapon entry of that id and every carried weapon object of that weapon.
void tolvinvRemoveItemByID(s32 weapon);
// Pushes the override at the front of the current player's list.
void tolvinvAddTextOverride(textoverride* override_);

// ---- queries ----
InvItem* tolvinvGetInvItem(s32 item);
s32 tolvinvHasInvItem(s32 item);
InvItem* tolvinvGetDualWeapon(s32 right, s32 left);
s32 tolvinvHasDualWeapon(s32 right, s32 left);
// Carried, or offered by all-guns mode.
s32 tolvinvItemAvailable(s32 item);
// Whether the pair may be held: any right item alone, the doubled form in one-player all-guns
// mode, else a carried pair.
s32 tolvinvItemAvailableForHand(s32 right, s32 left);
// 1 as soon as the carried keys' flags, ORed in ring order, cover every wanted bit; 0 without a key.
s32 tolvinvCheckHasKeyFlags(u32 wanted);
// A carried weapon object of world model 248 (the stage's special key).
s32 tolvinvHasQFKey(void);
// Alive and carrying the token.
s32 tolvinvIsAliveWithFlag(void);
s32 tolvinvHasZorvicGun(void);
s32 tolvinvHasPropInInv(PropRecord* prop);
void tolvinvSetAllGunsFlag(s32 flag);
s32 tolvinvGetAllGunsFlag(void);
s32 tolvinvGetCurEquippedItem(void);
void tolvinvSetCurEquippedItem(s32 item);
// The cursor to the first page position showing the right hand's weapon (0 when none does).
void tolvinvDetermineEquippedItem(void);
// The next or previous weapon choice after (*right, *left); with requireAmmo only armed ones.
void tolvinvCycleForward(s32* right, s32* left, s32 requireAmmo);
void tolvinvCycleBackward(s32* right, s32* left, s32 requireAmmo);
// Once a frame for the weapons in the hands: adds the frame's ticks to the pair's record.
void tolvinvIncrementHeldTime(s32 weapon1, s32 weapon2);
// The pair held longest, (0, 0) when none.
void tolvinvGetWeaponOfChoice(s32* right, s32* left);

// ---- the watch's inventory page (all-guns positions first) ----
s32 tolvinvCountTotalItemsInInv(void);
// The ring entry at that position; null for an all-guns position or one out of range.
InvItem* tolvinvGetItemByIndex(s32 index);
// The item id the position shows (0 for none).
s32 tolvinvGetTextbyInvIndex(s32 index);
char* tolvinvGetNameByIndex(s32 index);
char* tolvinvGetLongNameByIndex(s32 index);
char* tolvinvGetFirstTitlebyIndex(s32 index);
char* tolvinvGetSecondTitlebyIndex(s32 index);
s32 tolvinvGet45AngleForIndex(s32 index);
s32 tolvinvGetDifferent45AngleForIndex(s32 index);
f32 tolvinvGetHoffsetForIndex(s32 index);
f32 tolvinvGetVoffsetForIndex(s32 index);
f32 tolvinvGetDepthForIndex(s32 index);
f32 tolvinvGetVposWatchForIndex(s32 index);
f32 tolvinvGetHposWatchForIndex(s32 index);
f32 tolvinvGetDepthWatchForIndex(s32 index);
f32 tolvinvGetXrotWatchForIndex(s32 index);
f32 tolvinvGetYrotWatchForIndex(s32 index);
// The first override naming the object / the weapon (objoffset 0), or null.
textoverride* tolvinvGetTextbyObj(ObjectRecord* obj);
textoverride* tolvinvGetTextbyWeaponID(s32 weapon);
// The override's pickup text, or null without an override or pickup text.
char* tolvinvGetActivatedTextObject(ObjectRecord* obj);
char* tolvinvGetActivatedTextWeapon(s32 weapon);

// ---- item records by item id (an id outside 0-88 reads as item 0, logged) ----
f32 get_vertical_position_solo_watch_menu_main_page_for_item(s32 item);
f32 get_lateral_position_solo_watch_menu_main_page_for_item(s32 item);
f32 get_depth_on_solo_watch_menu_page_for_item(s32 item);
f32 get_xrotation_solo_watch_menu_for_item(s32 item);
f32 get_yrotation_solo_watch_menu_for_item(s32 item);
f32 get_horizontal_offset_on_solo_watch_menu_for_item(s32 item);
f32 get_vertical_offset_on_solo_watch_menu_for_item(s32 item);
f32 get_depth_offset_solo_watch_menu_inventory_page_for_item(s32 item);
// The item's texts (an empty text when its bank is not loaded).
char* get_ptr_first_title_line_item(s32 item);
char* get_ptr_second_title_line_item(s32 item);
char* get_ptr_short_watch_text_for_item(s32 item);
char* get_ptr_long_watch_text_for_item(s32 item);
s32 get_45_degree_angle(s32 item);
s32 get_45_degree_angle_0(s32 item);
