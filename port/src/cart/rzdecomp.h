#pragma once
// The game's compressed files: two header bytes (0x11 0x72) followed by a raw deflate stream
// with a 32 KiB window. The inflated size is not stored; a stream runs until deflate ends it.
//
// A file is usually inflated in place: the loader copies the compressed bytes to the end of
// the destination buffer and inflates them to its start. Every cartridge transfer leaves a
// per-thread note of where it wrote and how much; an inflate that starts exactly at the noted
// destination is bounded by that buffer, so its output never passes the buffer's end.
#include "types.h"

constexpr u8 WZ_HEADER_0 = 0x11;
constexpr u8 WZ_HEADER_1 = 0x72;

struct huft;

// Records this thread's note of the last cartridge transfer: `size` bytes written at `dst`,
// `isModFile` when they came from the mod area (only the wording of the messages differs).
// A null `dst` clears the note. The cartridge service calls it for every transfer.
void wzNoteDma(void* dst, u32 size, int isModFile);

// Inflates the stream at `src` into `dst` and returns the bytes produced. When `src` is the
// destination of this thread's last transfer, the input is that transfer's size and the
// output stops at the end of the buffer (`src` + size rounded up to 8); otherwise neither is
// known and the stream runs until it ends. The note is used once. The work area is unused.
u32 decompressdata(u8* src, u8* dst, struct huft* huffman_table);

// Where the last decompressdata stopped reading: the byte after the consumed deflate data.
u8* wzipGetSomething(void);

// 1 when `buf` holds a complete stream of `len` bytes inflating to at most `maxOut` bytes
// (`*outSize` the size); else 0 with a constant reason in `*why`. The output is thrown away.
int wzCheckStream(const u8* buf, u32 len, u32 maxOut, u32* outSize, const char** why);

// Inflates a complete stream of `len` bytes into `out` of `outCap` bytes: 1 with `*outSize`,
// else 0 with a constant reason in `*why`. Never writes past `out` + `outCap`.
int wzInflateToBuffer(const u8* buf, u32 len, u8* out, u32 outCap, u32* outSize, const char** why);
