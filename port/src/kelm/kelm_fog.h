#pragma once
// The HD levels' own fog: a colour and an end distance per stage, from the fog table of the
// edition's executable (or the rows built in), drawn as linear fog from -100 to that end in
// place of the game's fog while HD rooms are active. Game thread only.
#include <cstddef>

#include "PR/gbi_types.h"
#include "types.h"

// One row of the table: stage, fog end (background units) and colour 0xRRGGBB.
struct fogrow {
    s16 level;
    s32 end;
    u32 rgb;
};

// 1 with the stage's fog when the HD fog applies, else 0.
s32 portKelmFogGet(f32* start, f32* end, u8 rgb[3]);
// The fog colour and the two linear fog-float commands when the HD fog applies (end > start).
Gfx_le* portKelmFogApply(Gfx_le* gdl);
// The same with the multiplier divided by `depth` (> 0).
Gfx_le* portKelmFogApplyAt(Gfx_le* gdl, f32 depth);
// Object fog at a depth: -1 when the HD fog does not apply, else the fraction and colour (0..1)
// and 2 below 0, 1 within 0..1, 0 above 1.
s32 portKelmFogObj(f32 zDepth, f32* fraction, f32 rgb[3]);

// The fog table of an executable image: the rows before the ending row of the first candidate
// the scan accepts, at most `max`; -1 when no candidate is accepted.
s32 kelmFogScan(const u8* data, size_t size, fogrow* rows, s32 max);
// The table in use (loaded on first use) and its row count.
const fogrow* kelmFogTable(s32* count);
// Forgets the loaded table and the per-stage log.
void kelmFogResetForTest(void);
