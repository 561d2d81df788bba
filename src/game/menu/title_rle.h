#pragma once
// The run-length images of the title sequence: a 10-byte header whose first two 16-bit words
// (host order once loaded) multiply to the pixel count, then {count, value} byte pairs. A
// count of 0 writes one byte and counts as no pixel.
#include <cstddef>

#include "types.h"

constexpr size_t kRleHeaderBytes = 10;

// Decodes into `dst`: the bytes written, or -1 when the image cannot be decoded whole inside
// `dst` (no pixels, more pixels than room, a stream that ends early, a run past the end); the
// picture (and any byte written past it) is then cleared, so a refused picture stays black.
s32 rle_expand_8bit(const u8* src, size_t srcLen, u8* dst, size_t dstSize);
