#pragma once
// A small PNG writer: 8-bit RGB or RGBA, rows unfiltered, one IDAT chunk at zlib level 6,
// written to "<path>.tmp" and renamed, so a half-written image never sits under its name.
#include <cstddef>
#include <cstdio>

#include "types.h"

// Writes one chunk (length, type, data, CRC). 1 when it was written whole.
int pngChunk(FILE* f, const char* type, const u8* data, size_t len);
// Writes w x h pixels of colour type 2 (RGB, 3 bytes a pixel) or 6 (RGBA, 4 bytes), rows top
// first. 1 on success; on failure nothing is left under path or "<path>.tmp".
int pngWriteImage(const char* path, const u8* pixels, u32 w, u32 h, int colorType);
// An RGBA8 image as type 2 when every alpha is 255, else as type 6.
int pngWriteRgba(const char* path, const u8* rgba, u32 w, u32 h);
