#pragma once
// Stand-in for the watch: raising and lowering it, its animation, its field-of-view zoom and
// the pause of the player's sounds. Each call is noted; the watch never comes up. The watch
// module replaces it.
#include "types.h"

// Opens or closes the solo watch (0 by the player, 1 forced closed).
void trigger_solo_watch_menu(s32 forceClose);
void tolvviewWatchAnimationTick(void);
// Asks for the field of view `fovy` (60 is the normal view).
void tolvviewTriggerWatchZoom(f32 fovy);
void tolvviewUpdateWatchZoomIn(void);
void tolvviewPlayerStopAudioForPause(void);
