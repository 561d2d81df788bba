#pragma once
// The current player's frame: viewport and projection, per-frame options, the live
// first-person step or the frozen one, the mission timer and watch time, and the request to
// leave the camera mode. Game thread only.
#include "types.h"

void tolvviewMovePlayerUpdateViewport(s8 stickx, s8 sticky, u16 buttons);
// The frozen step while the first-person input is off: no input, the body settles.
void tolvviewFrozenMoveTolv(s8 stickx, s8 sticky, u16 buttons, u16 oldbuttons);

// The viewport of the current player by player count, screen setting and buffer size.
s32 tolvviewGetCurrentPlayerViewportWidth(void);
s32 get_curplayer_viewport_ulx(void);
s32 tolvviewGetCurrentPlayerViewportHeight(void);
s32 tolvviewGetCurrentPlayerViewportUly(void);
