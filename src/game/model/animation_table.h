#pragma once
// Stand-in for the animation module's two animation tables: s32 offsets into the animation
// data segment, ended by 0, an entry 1 meaning "skip". Their rows are data of the game that
// this program does not carry, so both tables are empty until that module lands.
#include "types.h"

extern s32 animation_table_ptrs1[];
extern s32 animation_table_ptrs2[];

constexpr u32 ANIMATION_DATA_SIZE = 59360; // the animation data segment
