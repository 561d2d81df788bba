#pragma once
// Stand-in for the multiplayer pause and score overlay: the pause flag and its calls. Nothing
// pauses on its own and nothing is drawn.
#include "PR/gbi_types.h"
#include "types.h"

void mpwatchUnpauseGame(void);
void mpwatchMenuTick(void);
Gfx_le* mp_watch_menu_display(Gfx_le* gdl);
s32 checkGamePaused(void);
// Test seam: sets the pause flag.
void mpwatchSetPausedForTest(s32 paused);
