#pragma once
// The audio heap: a bump allocator from which every audio object is carved once, at audio
// start-up; nothing is ever freed.
#include "types.h"

struct ALHeap {
    u8* base; // 16-byte aligned
    u8* cur;  // next free byte
    s32 len;  // bytes usable from base
    s32 count;
};

// Rounds `base` up to 16 bytes; the bytes skipped doing so are taken off `len`, so the heap
// never reaches past the region it was given.
void alHeapInit(ALHeap* hp, u8* base, s32 len);
// Returns `num` × `size` bytes rounded up to 16, or null (heap unchanged) when they do not
// fit or the request is negative. `file` and `line` are ignored.
void* alHeapDBAlloc(u8* file, s32 line, ALHeap* hp, s32 num, s32 size);
#define alHeapAlloc(hp, num, size) alHeapDBAlloc(nullptr, 0, (hp), (num), (size))

// Copies `len` bytes.
void alCopy(void* src, void* dst, s32 len);
