#pragma once
// Stand-in for the front end's speed-graph drawing helpers: filled bars along a pen that
// moves right, and the grid. Only what the speed graph needs; the front-end module replaces it.
#include "PR/gbi_types.h"
#include "types.h"

extern f32 g_SpeedGraphPenX; // pixels from the graph's left edge
extern s32 g_SpeedGraphPenRow;

// Render state for the graph and the pen back to the start.
Gfx_le* InitializeSpeedGraphDL(Gfx_le* list);
// A bar `length` long in (r, g, b), `width` pixels high, `height` pixels from the row's line;
// nothing for lengths of 0 or less. The pen moves past it.
Gfx_le* DrawGraphBar(Gfx_le* list, f32 length, s32 r, s32 g, s32 b, s32 width, s32 height);
void UpdateGraphPosition(f32 length);
// The pen rounded up to a multiple of 10.
void AlignGraphPosition(void);
// Grid lines every 21.9 pixels over three 28-pixel rows.
Gfx_le* DrawVerticalLines(Gfx_le* list, s32 r, s32 g, s32 b);
