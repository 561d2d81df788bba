#pragma once
// What each hand of the current player holds and how that changes: the per-hand accessors,
// change requests (taken by the hand state machine when it is idle), the immediate swap at
// the lowered point, weapon cycling and the item the watch menu shows in a hand.
// Hands other than 0 (right) and 1 (left) get the neutral answer and change nothing.
#include "types.h"

s32 getCurrentPlayerWeaponId(s32 hand);
// The watch-menu item when one is shown, else the held item.
s32 get_item_in_hand_or_watch_menu(s32 hand);
s32 getCurrentWeaponOrItem(void);
// The PosX of the hand's item, negated for the left hand.
f32 gunSetHorizontalOffset(s32 hand);
f32 sub_GAME_7F05DCB8(s32 hand);

// Requests a change to `item` (direction 1 forward, -1 backward, 0 direct); a change already
// lowering or swapping is retargeted and its change point pushed back.
void gunRequestHandWeaponChange(s32 hand, s32 item, s32 direction);
// A direct change: lower, then swap to `item`.
void currentPlayerEquipWeaponWrapper(s32 hand, s32 item);
void attempt_reload_item_in_hand(s32 hand);
// Lowers the hand to show a watch-menu item.
void draw_item_in_hand(s32 hand, s32 item);
// The immediate swap: the old magazine goes back to the reserve.
void currentPlayerUnEquipWeaponWrapper(s32 hand, s32 item);
// The weapon the input layer sees a hand on while cycling in `direction`.
s32 get_next_weapon_in_cycle_for_hand(s32 hand, s32 direction);
void advance_through_inventory(void);
void backstep_through_inventory(void);
void autoadvance_on_deplete_all_ammo(void);
// Walks `steps` (signed) over the weapons 0..32 the player has, wrapping.
s32 sub_GAME_7F05D334(s32 item, s32 steps);
void sub_GAME_7F05D610(s32 hand);
void sub_GAME_7F05D650(s32 hand);
// Both hands back to their previous weapons.
void sub_GAME_7F05D690(void);
// Shows a watch-menu item in the hand / puts the held item back.
void sub_GAME_7F05DA8C(s32 hand, s32 item);
void sub_GAME_7F05DAE4(s32 hand);
