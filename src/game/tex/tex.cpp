// The texture table's boot conversion: the program carries each texture's size, the loader
// wants where each one starts in the image segment.
#include "game/tex/tex.h"

#include "base/system.h"

namespace {

constexpr u32 kSizeMask = 0xFFFFFF;
constexpr u32 kEndMarker = 0xFFFF;

bool s_converted = false;

void setOffset(image_entry& e, u32 offset) {
    e.word0 = (e.word0 & ~kSizeMask) | offset;
}

} // namespace

s32 imageEntriesToOffsets(image_entry* rows, s32 count) {
    if (!rows || count <= 0) {
        return 0;
    }
    u32 offset = 0;
    u32 lastStart = 0;
    for (s32 i = 0; i < count; i++) {
        const u32 size = rows[i].word0 & kSizeMask;
        if (offset > kSizeMask) {
            // The previous texture runs out of 24-bit reach: it and every later one start where
            // it starts, so they read as empty and are refused rather than loaded from the
            // wrong bytes.
            sysLogPrintf(LOG_ERROR,
                         "tex: texture table sizes pass 24 bits at row %d; textures from %d on are not "
                         "loadable",
                         i, i - 1);
            setOffset(rows[i - 1], lastStart);
            for (s32 j = i; j < count; j++) {
                const bool end = (rows[j].word0 & kSizeMask) == kEndMarker;
                setOffset(rows[j], lastStart);
                if (end) {
                    break;
                }
            }
            return i;
        }
        lastStart = offset;
        setOffset(rows[i], offset);
        if (size == kEndMarker) {
            return i + 1;
        }
        offset += size;
    }
    sysLogPrintf(LOG_ERROR, "tex: texture table has no closing row in its %d rows; stopped at its end",
                 count);
    return count;
}

void image_entries_load(void) {
    // The sizes are replaced in place: a second walk would read offsets as sizes.
    if (s_converted) {
        return;
    }
    s_converted = true;
    imageEntriesToOffsets(g_Textures_rom, g_Textures_rom_known);
}
