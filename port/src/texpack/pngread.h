#pragma once
// A small PNG reader for texture-pack images: grey, RGB, palette, grey with alpha and RGBA at
// 8 bits or fewer per sample, plain or Adam7-interlaced, decoded to 8-bit RGBA. Reentrant.
#include "types.h"

struct pngstate {
    const u8* file;
    u32 size;
    s32 width, height;
    s32 bitDepth, colourType, channels;
    s32 interlaced;
    u8 palette[256][4]; // R, G, B, A
    s32 numPaletteEntries;
};

// Reads and decodes a PNG file. Returns width × height × 4 bytes (rows top to bottom, R G B A)
// that the caller frees with free(), or null after logging why.
u8* pngRead(const char* path, s32* outWidth, s32* outHeight);
// The same for a PNG held in memory; `path` only names it in messages.
u8* pngDecode(const u8* file, u32 fileSize, const char* path, s32* outWidth, s32* outHeight);
// Expands one row of unpacked samples (one byte per sample) to RGBA.
void pngRowToRgba(const struct pngstate* st, const u8* src, u8* dst, s32 width);
