#pragma once
// The depth buffer: allocated in the stage bank on first use after each stage load, and the
// commands that point the renderer at it for the current player.
#include "PR/gbi_types.h"
#include "types.h"

extern s32 z_buffer;       // console address of the buffer; 0 when none
extern s32 z_buffer_width; // in pixels, 2 bytes each
extern s32 z_buffer_height;

// Forgets the buffer; the next zbufInit allocates a new one.
void zbufDeallocate(void);
// 440 x 330 in high resolution, else 320 x 240 with one player and 320 x 120 with more (the
// PAL build 272 and 136), from the stage bank, the address rounded up to 64.
void zbufAllocate(void);
// Uses a caller's buffer instead.
void zbufSetBuffer(s32 address, s32 width, s32 height);
// Allocates the buffer when there is none, then a pipe sync and the depth-image command. The
// lower-half players (the second of two, the third and fourth of more) get the address less
// one 320-wide half screen, so their rows land inside the buffer.
Gfx_le* zbufInit(Gfx_le* gdl);
// The renderer's depth clear (opcode 0x44).
Gfx_le* zbufClearCurrentPlayer(Gfx_le* gdl);

// Bytes from one half-screen buffer's start to the next: 76,800, PAL 87,040.
u32 zbufHalfScreenBytes(void);
