#pragma once
// Room drawing: for the current player, the stage's lights and segments, then every room of
// the drawn-room list with the props standing in it, opaque geometry nearest first and
// translucent geometry farthest first, each room clipped to the screen box it is seen through.
// Also the scissor helpers of other drawing code and the render-mode patch tables. Game
// thread only.
#include "PR/gbi_types.h"
#include "types.h"

// The look-up tables of render-mode pairs a patch uses.
enum CCRMLUT : s32 {
    CCRMLUT_UNKNOWN = 0,
    CCRMLUT_PRIMARY_ADDFOG = 1,
    CCRMLUT_BILLBOARD = 2,
    CCRMLUT_WATER = 3,
    CCRMLUT_CLOUD = 4,
    CCRMLUT_SECONDARY_ADDFOG = 5,
    CCRMLUT_PRIMARY = 6,
    CCRMLUT_SECONDARY = 7,
    CCRMLUT_WALLETTOLV = 8,
    CCRMLUT_FIXFOGALPHA3 = 9,
};

// Draws the stage for the current player; the advanced list.
Gfx_le* bgLevelRender(Gfx_le* gdl);
// One room's opaque or translucent geometry.
Gfx_le* bgRenderRoomPrimary(Gfx_le* gdl, s32 room);
Gfx_le* bgRenderRoomSecondary(Gfx_le* gdl, s32 room);

// Scissors clamped to the current player's viewport.
Gfx_le* bgScissorCurrentPlayerView(Gfx_le* gdl, s32 left, s32 top, s32 right, s32 bottom);
Gfx_le* bgScissorCurrentPlayerViewDefault(Gfx_le* gdl);
// Left and top truncated, right and bottom rounded up.
Gfx_le* bgScissorCurrentPlayerViewF(Gfx_le* gdl, f32 left, f32 top, f32 right, f32 bottom);

// "ROOM<n>" in the next of ten rotating buffers.
char* bgDebPrintROOMID(s32 room);

// Patches the commands from `start` to `end` (null: to the end command, which is kept) with
// one table. Nothing for a null start.
void bgApplyDynamicCCRMLUT(Gfx_le* start, Gfx_le* end, s32 table);
// Commands replaced by patches since the start, for diagnostics.
s32 bgDynamicCCRMLUTReplacements(void);
