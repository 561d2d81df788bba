#pragma once
// Stand-in for the stand tiles: no tile file is loaded, so no tile has a name and the debug
// views draw nothing.
#include "PR/gbi_types.h"
#include "types.h"

struct StandTile;

void stanInit(void);
void debugStanView(s8 stickx, s8 sticky, u16 buttons);
Gfx_le* stanRenderDebugStanView(Gfx_le* gdl);
Gfx_le* sub_GAME_7F0B303C(Gfx_le* gdl);                              // problem markers
Gfx_le* sub_GAME_7F0B3034(Gfx_le* gdl);                              // begins a tile outline pass
Gfx_le* sub_GAME_7F0B312C(Gfx_le* gdl, u32 colour);                  // regions
Gfx_le* sub_GAME_7F0B3024(Gfx_le* gdl, StandTile* tile, u32 colour); // one tile outlined
// The tile named `name`, or null.
StandTile* stanMatchTileName(const char* name);
// Test seam: the one name that matches (null: none) and the tile it gives.
void stanSetTileNameForTest(const char* name, StandTile* tile);
