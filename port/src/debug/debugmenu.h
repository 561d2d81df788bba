#pragma once
// The console debug menu's flags that other modules read or set.
#include "types.h"

extern s32 debug_vex_unlock_flag;        // hardest difficulty unlocked
extern s32 debug_enable_all_levels_flag; // every stage unlocked
