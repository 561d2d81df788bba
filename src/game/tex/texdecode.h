#pragma once
// The game's texture entries and their decoder: an entry (header byte, then an MSB-first bit
// stream) becomes the texel layout the renderer reads: images of falling size, then the
// palette of a colour-indexed texture. Two encodings: colour-indexed rows in deflate streams
// ("zlib type") and the game's own encoding with ten methods. Game thread only.
//
// The entry's bytes are outside input. The decoder reads no byte at or after the source end
// (texSetSourceEnd) and writes no byte at or after the pool's newest record; anything it
// cannot decode inside those bounds is refused with one log line and a result of 0 bytes.
#include "game/tex/tex.h"
#include "types.h"

// The pixel format tables, indexed by the entry's format (0-12).
constexpr s32 TEX_FORMAT_COUNT = 13;
extern const s32 g_TexFormatNumChannels[TEX_FORMAT_COUNT];
extern const s32 g_TexFormatHas1BitAlpha[TEX_FORMAT_COUNT];
extern const s32 g_TexFormatChannelSizes[TEX_FORMAT_COUNT]; // values one channel takes
extern const s32 g_TexFormatBitsPerPixel[TEX_FORMAT_COUNT]; // colour-table entry width
extern const s32 g_TexFormatGbiMappings[TEX_FORMAT_COUNT];
extern const s32 g_TexFormatDepths[TEX_FORMAT_COUNT];
extern const s32 g_TexFormatLutModes[TEX_FORMAT_COUNT];

// Explicit level sizes of the stage's textures; the count wraps to 0 after record 149.
extern texcacheitem g_TexCacheItems[TEX_CACHE_ITEMS];
extern s32 g_TexCacheCount;
// The number of the texture being decoded (set by texLoad).
extern s32 g_TexNumToLoad;

// Bit reader state.
extern u8* img_curpos;
extern u32 img_curdatatable;
extern s32 img_bitcount;

// Scratch sizes.
constexpr s32 TEX_LOOKUP_BYTES = 4096; // colour table
constexpr s32 TEX_PLANE_BYTES = 8192;  // channel planes or symbols (own encoding)
constexpr s32 TEX_INDEX_BYTES = 4096;  // inflated index rows (zlib type)

// The end of the entry's bytes for the next decode (used once; without it the decode reads at
// most 8,192 bytes from its source, the size of texLoad's copy).
void texSetSourceEnd(const u8* end);

// Decoders: `src` is the entry after its header byte, `dst` the record's data; explicitlods
// and count are the header's bit 7 and bits 0-5. The record filled is pool's newest (null:
// the global pool). Return the bytes written from dst (0: refused or too large).
s32 texInflateZlib(u8* src, u8* dst, s32 explicitlods, s32 count, texpool* pool);
s32 texInflateNonZlib(u8* src, u8* dst, s32 explicitlods, s32 count, texpool* pool);

// ---- helpers (each usable alone; they write at most up to texSetWriteEnd's bound) -------
// Bounds for the helpers' reads and writes; a helper that would pass them sets the failure
// flag (texDecodeFailed) and stops. A null source end means unbounded input (test use).
void texSetWriteEnd(u8* end);
// The reason of the last refusal, or null; texClearFailure forgets it.
const char* texDecodeFailed(void);
void texClearFailure(void);

void texSetBitstring(u8* pos);
u32 texReadBits(s32 n);
s32 texAlignIndices(u8* src, s32 width, s32 height, s32 format, u8* dst);
void texInflateHuffman(u8* dst, s32 count, s32 symbols);
void texInflateRle(u8* dst, s32 count);
s32 texBuildLookup(u32* table, s32 bits);
s32 texGetBitSize(s32 decimal);
void texReadAlphaBits(u8* plane, s32 count);
s32 texReadUncompressed(u8* dst, s32 width, s32 height, s32 format);
s32 texChannelsToPixels(u8* planes, s32 width, s32 height, u8* dst, s32 format);
s32 texInflateLookup(s32 width, s32 height, u8* dst, u32* table, s32 entries, s32 format);
s32 texInflateLookupFromBuffer(u8* indices, s32 width, s32 height, u8* dst, u32* table, s32 entries,
                               s32 format);
void texBlur(u8* planes, s32 width, s32 rows, s32 method, s32 levels);
s32 texShrinkNonPaletted(u8* src, u8* dst, s32 width, s32 height, s32 format);
s32 texShrinkPaletted(u8* src, u8* dst, s32 width, s32 height, s32 format, u16* palette, s32 colours);
s32 texFindClosestColourIndexRGBA(u16* palette, s32 numcolours, s32 red, s32 green, s32 blue, s32 alpha);
s32 texFindClosestColourIndexIA(u16* palette, s32 numcolours, s32 intensity, s32 alpha);

// Bytes of one image of `format` in the pool's layout (rows padded).
s32 texImageBytes(s32 format, s32 width, s32 height);
