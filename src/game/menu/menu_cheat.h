#pragma once
// The cheat options page (menu 21): the cheats the selected folder has earned, in two columns
// from the thirteenth on, each switched on or off for the coming games; and the page that asks
// for a controller (menu 22).
#include "types.h"

constexpr s32 kCheatPageRows = 12; // entries of the left column

extern u32 arrayUnlockedCheats[75]; // the earned cheats in ascending order
extern s32 totalunlockedcheats;
extern s32 cheathighlighted;
extern u32 MP_menu_selected_option; // the highlighted entry was chosen this frame

// The entry the pointer at (x, y) addresses in a list of `count` entries: the right column
// when x (truncated) is above 219 and there is one, else the left; 0 when no row is at or
// above y.
s32 cheatPageEntryAt(f32 x, f32 y, s32 count);
