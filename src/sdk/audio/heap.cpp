// The audio heap's bump allocator and the library's byte copy.
#include "sdk/audio/heap.h"

#include <cstdint>
#include <cstring>

// Hands out 16-byte-rounded blocks of one region by moving cur upward, and wraps memmove;
// alHeapInit must run before the first allocation.
void alHeapInit(ALHeap* hp, u8* base, s32 len) {
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    uintptr_t aligned = (b + 15) & ~static_cast<uintptr_t>(15);
    s32 skipped = static_cast<s32>(aligned - b);
    hp->base = reinterpret_cast<u8*>(aligned);
    hp->cur = hp->base;
    hp->len = len > skipped ? len - skipped : 0;
    hp->count = 0;
}

void* alHeapDBAlloc(u8* /*file*/, s32 /*line*/, ALHeap* hp, s32 num, s32 size) {
    if (num < 0 || size < 0) {
        return nullptr;
    }
    // Worked in 64 bits so a large product cannot wrap and pass the fit test; 3 × 10 bytes takes
    // 32.
    s64 bytes = (static_cast<s64>(num) * size + 15) & ~static_cast<s64>(15);
    s64 used = hp->cur - hp->base;
    if (used + bytes > hp->len) {
        return nullptr;
    }
    u8* p = hp->cur;
    hp->cur += bytes;
    return p;
}

void alCopy(void* src, void* dst, s32 len) {
    // A negative length must not reach the size_t cast.
    if (len > 0) {
        memmove(dst, src, static_cast<size_t>(len));
    }
}
