// The title sequence's run-length image decoder.
#include "game/menu/title_rle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

u16 headerWord(const u8* src, size_t at) {
    u16 w;
    memcpy(&w, src + at, sizeof w);
    return w;
}

s32 refuse(u8* dst, size_t written) {
    if (written > 0) {
        memset(dst, 0, written);
    }
    return -1;
}

} // namespace

s32 rle_expand_8bit(const u8* src, size_t srcLen, u8* dst, size_t dstSize) {
    if (src == nullptr || dst == nullptr || srcLen < kRleHeaderBytes) {
        return -1;
    }
    if (dstSize > INT32_MAX) {
        dstSize = INT32_MAX; // the count of bytes written is answered as an s32
    }
    const size_t total = static_cast<size_t>(headerWord(src, 0)) * headerWord(src, 2);
    // The picture comes from the cartridge or a mod: its own count must fit the buffer.
    if (total == 0 || total > dstSize) {
        return -1;
    }
    size_t pixels = 0;
    size_t written = 0;
    size_t high = 0; // past the last byte written beyond the picture's own pixels
    size_t at = kRleHeaderBytes;
    while (pixels < total) {
        if (srcLen - at < 2) {
            return refuse(dst, std::max(total, high));
        }
        const size_t count = src[at];
        const u8 value = src[at + 1];
        at += 2;
        const size_t bytes = count == 0 ? 1 : count;
        if (written + 256 <= total) {
            // Well inside the picture: whole words; the bytes over the run's end are written
            // again by the runs that follow.
            const u64 word = 0x0101010101010101ull * value;
            memcpy(dst + written, &word, 8);
            for (size_t i = 8; i < bytes; i += 8) {
                memcpy(dst + written + i, &word, 8);
            }
        } else {
            if (dstSize - written < bytes) {
                return refuse(dst, std::max(total, high));
            }
            memset(dst + written, value, bytes);
            high = std::max(high, written + bytes);
        }
        written += bytes;
        pixels += count;
    }
    return static_cast<s32>(written);
}
