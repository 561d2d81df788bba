#pragma once
// Stand-in for the background: rooms, their streaming, visibility and drawing. Nothing is
// loaded, no room is visible and nothing is drawn.
#include "PR/gbi_types.h"
#include "types.h"

void bgInit(void);
void load_bg_file(s32 stage);
void cleanup_rooms(void);
void bgRoomVisibilityRelated(void);
Gfx_le* bgLevelRender(Gfx_le* gdl);
void updateRoomStatusFlags(void);
void sub_GAME_7F092E50(void); // the water texture effect
