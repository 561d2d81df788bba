#pragma once
// The front end's pointer: moved by controller 1's stick (and by the mouse), kept 20 pixels
// inside the current player's screen; the hot zones of the three tabs at the right edge of the
// 440×330 menu screen.
#include "PR/gbi_types.h"
#include "types.h"

extern f32 cursor_h_pos;
extern f32 cursor_v_pos;

void frontUpdateControlStickPosition(void);
// Draws the pointer: the crosshair, or the file select's COPY or ERASE image while that option
// is armed; nothing while the image table is not loaded.
Gfx_le* frontDrawCursor(Gfx_le* gdl);
// The pointer is over the START (top), NEXT (middle) or PREVIOUS (bottom) tab.
s32 frontCheckCursorOnStartTab(void);
s32 frontCheckCursorOnNextTab(void);
s32 frontCheckCursorOnPreviousTab(void);
// Puts the pointer on the NEXT tab.
void frontSetCursorPositionToNextTab(void);
