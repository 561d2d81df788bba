#pragma once
// Port side of the cartridge bus: the safeguards on texture reads while a mod is active, and
// the seam through which tests stand in for the mod layer.
#include "types.h"

// Reads of more bytes than this from the texture segment are never one texture.
constexpr u32 PI_TEXTURE_READ_MAX = 0xFC8;
// Bytes a zero-filled placeholder texture takes.
constexpr u32 PI_TEXTURE_PLACEHOLDER = 0xF00;
// The texture segment: what a 24-bit texture-table offset reaches from the image segment's
// start (g_region.imagesSegmentRomStart).
constexpr u32 PI_TEXTURE_SEGMENT_SPAN = 0x1000000;

// 1 when a texture read of `size` bytes at `p` starts like a texture: among its first 8
// bytes one has bits 3 to 5 clear and is followed either (bit 6 set, 3 bytes left from it)
// by 0x78, or (bit 6 clear, 5 bytes left) by three bytes that can be the image's sizes.
int piLooksLikeTexture(const u8* p, u32 size);

// What the transfer asks of the mod layer. Each member may be null (no mod).
struct PiModView {
    u32 (*redirect)(u32 src, u32 size); // another source for the range, or 0
    int (*serves)(u32 src);             // 1 when src lies in the mod's own data
    u32 (*totalSize)(void);             // non-zero while a mod is active
    u32 (*textureCount)(void);          // non-zero when the active mod has textures
};

// Test seam: replaces the mod layer's answers; null restores them.
void piSetModViewForTest(const PiModView* view);
