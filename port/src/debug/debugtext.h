#pragma once
// The debug menu's character display: an 80 x 35 buffer of characters with colour pairs,
// drawn with a built-in 4 x 7 pixel font as texture rectangles into the game's list. The PAL
// program has none: every function does nothing there.
#include "PR/gbi_types.h"
#include "types.h"

constexpr s32 DEBTEXT_COLUMNS = 80;
constexpr s32 DEBTEXT_ROWS = 35;
constexpr s32 DEBTEXT_PAIRS = 32;
constexpr u32 DEBTEXT_FONT_BYTES = 2688; // 128 x 21 texels, 8-bit intensity-alpha

// Cell of column x, row y: [x][y][0] the character (0 empty), [x][y][1] its colour pair.
extern u8 g_DebugMenuTextBuffer[DEBTEXT_COLUMNS][DEBTEXT_ROWS][2];
extern Gfx_le g_DHudFgGbiPtrs[DEBTEXT_PAIRS]; // primitive colour of each pair
extern Gfx_le g_DHudBgGbiPtrs[DEBTEXT_PAIRS]; // environment colour of each pair
extern s32 g_DebugMenuCurrentColorIndex;      // next pair to fill
extern u32 g_fg_colour, g_env_color;          // r << 24 | g << 16 | b << 8 | (255 - a)
extern s32 g_DebugMenuTextCurrentX, g_DebugMenuTextCurrentY;
extern s32 g_DebugMenuTextStartX, g_DebugMenuTextStartY;
extern u8 g_DebugMenuTexture[DEBTEXT_FONT_BYTES];
extern Gfx_le g_DebugMenuTextureDisplayList[5]; // font set-up, called before the characters
extern s32 g_DebugMenuPercentage;               // share of characters drawn last frame, 0-256

void debmenuInit(void);
// Clear every cell, restart the colour rotation, cursor to the origin.
void debmenuRefresh(void);
void debmenuResetBuffer(void);
void debmenuResetPosition(void);
// Cursor at (x, y) cells from the origin.
void debmenuSetPos(s32 x, s32 y);
void debmenuSetFgColour(s32 r, s32 g, s32 b, s32 a);
void debmenuSetEnvColor(s32 r, s32 g, s32 b, s32 a);
void debmenuWriteChar(u8 ch);
void debmenuPrintString(const char* str);
void debmenuSetPositionAndWriteChar(s32 x, s32 y, u8 ch);
void debmenuSetPositionAndWriteString(s32 x, s32 y, const char* str);
// Stores a printable character at cell (x, y) without moving the cursor; returns the colour
// pair used, or -1 when the cell is outside the buffer.
s32 debmenuWriteCharAtPos(s32 x, s32 y, u8 ch);

// Emits the buffer into the game's list; returns the new write position.
Gfx_le* debmenuDraw(Gfx_le* gdl);
// The same with `freeCommands` commands left in the list (debmenuDraw asks the per-frame
// memory).
Gfx_le* debmenuDrawWithRoom(Gfx_le* gdl, s32 freeCommands);
