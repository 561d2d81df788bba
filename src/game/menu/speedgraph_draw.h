#pragma once
// Drawing for the debug speed graph: bars laid end to end over rows of 10 units (21.9 pixels a
// unit, x 50 to 269, at most three rows 7 pixels apart) and a ruler of ticks under them.
#include "PR/gbi_types.h"
#include "types.h"

// Where the next bar starts, and where the last alignment left it, in units.
extern f32 gNextGraphPosition;
extern f32 gCurrentGraphPosition;

// Fill-mode render state; both positions back to 0.
Gfx_le* InitializeSpeedGraphDL(Gfx_le* list);
// A bar `length` units long from the running position, split across the rows it crosses, then
// the position moves past it. Nothing at all for a length of 0 or less.
Gfx_le* DrawGraphBar(Gfx_le* list, f32 length, s32 r, s32 g, s32 b, s32 thickness, s32 rowOffset);
Gfx_le* DrawGraphBarWithSimpleOffset(Gfx_le* list, f32 length, s32 r, s32 g, s32 b);
// A bar that ends `length` units after the last alignment.
Gfx_le* DrawGraphBarWithOffset(Gfx_le* list, f32 length, s32 r, s32 g, s32 b, s32 thickness, s32 rowOffset);
Gfx_le* DrawAdjustedGraphBar(Gfx_le* list, f32 length, s32 r, s32 g, s32 b);
void UpdateGraphPosition(f32 delta);
// Both positions to the start of the next row.
void AlignGraphPosition(void);
// Eleven ticks on each row the running position has reached.
Gfx_le* DrawVerticalLines(Gfx_le* list, s32 r, s32 g, s32 b);
