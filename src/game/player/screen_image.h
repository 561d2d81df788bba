#pragma once
// Images drawn on the screen as texture rectangles (pointers, icons, menu pictures): the caller
// selects the image with texSelect, then one rectangle stretches the loaded tile over a screen
// rectangle given by its centre and half-extents in pixels, optionally flipped or turned a
// quarter. Game thread only.
#include "PR/gbi_types.h"
#include "types.h"

// Appends the rectangle and advances *gdlptr; nothing unless both half-extents are above 0.
void draw_textured_rectangle(Gfx_le** gdlptr, f32 position[2], f32 size[2], s32 width, s32 height, s32 flipXY,
                             s32 flipX, s32 flipY);
// The tint colour and a combiner (mipmapped, highlighted or plain) before the rectangle;
// nothing at all unless both half-extents are above 0. Returns the end of the list.
Gfx_le* display_image_at_position(Gfx_le** gdlptr, f32 position[2], f32 size[2], s32 width, s32 height,
                                  s32 flipXY, s32 flipX, s32 flipY, s32 red, s32 green, s32 blue, s32 alpha,
                                  s32 mipmapped, s32 highlight);
