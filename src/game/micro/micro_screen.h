#pragma once
// The emulated machine's screen: 12 texture tiles of 64x64 4-bit palette texels redrawn from
// screen memory where cells changed, FLASH timing, the palette and the drawing commands that
// put the 256x192 picture in the middle of the 320x240 view.
#include "types.h"
#include "game/micro/micro_gbi.h"

// 16 RGBA5551 colours: 0-7 at half intensity, 8-15 bright.
extern const u16 spec_palette[16];
// FLASH counter and phase (0 or 1).
extern u8 D_8004ED08;
extern u8 D_8004ED04;

constexpr int kMicroScreenCommands = 154;

// Once a frame after the processor: FLASH timing, then every dirty cell drawn into its tile and
// the dirty map cleared. `screen` is the machine's memory at 0x4000, `alloc_ptr` the texture.
void sub_GAME_7F0D2A84(u8* screen, u8* alloc_ptr);

// Draws the cell whose top-left pixel is (x, y) from `screen` (memory at 0x4000) into the
// texture at `texel` (its first row).
void sub_GAME_7F0D28E0(u8* screen, s32 x, s32 y, u8* texel);

// Appends the screen's 154 commands and returns the command after the last; nothing when no
// machine is built.
Gfx_le* micro_draw_screen(Gfx_le* gdl);

// The palette index of pixel (x, y) of the picture as the texture holds it (0..15).
u8 microScreenTexel(const u8* texture, s32 x, s32 y);
