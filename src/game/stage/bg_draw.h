#pragma once
// Stand-in for room drawing and the render-mode patches: no room is drawn, fog is off and a
// patch changes no command.
#include "PR/gbi_types.h"
#include "types.h"

// The look-up tables of render-mode pairs a patch uses.
enum CCRMLUT : s32 {
    CCRMLUT_PRIMARY_ADDFOG = 1,
    CCRMLUT_SECONDARY_ADDFOG = 5,
    CCRMLUT_PRIMARY = 6,
    CCRMLUT_SECONDARY = 7,
    CCRMLUT_WALLETTOLV = 8,
};

// Fog and sky are on for the stage.
extern s32 g_FogSkyIsEnabled;

// Draws the visible rooms.
Gfx_le* bgLevelRender(Gfx_le* gdl);
// Patches the commands from `start` to `end` (null: to the end command) with one table.
void bgApplyDynamicCCRMLUT(Gfx_le* start, Gfx_le* end, s32 table);
// Test seam: the patches asked for since the last reset (room lists only).
s32 bgDrawStandInPatchCount(void);
void bgDrawStandInReset(void);
