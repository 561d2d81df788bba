// The global image table segment: its address words to host order, and the texture
// addresses written into its lists mirrored into the compiled copies.
#include "cart/gimgfixup.h"

#include <cstring>

#include "base/pc_netorder.h"

// Swaps the segment's address words after a load, then carries the texture addresses found in its
// lists over to the compiled lists. The fix-up must run once on each fresh copy of the segment,
// before the sync: a second run would turn the table words back. The first sync finds its commands
// by their placeholder and overwrites it, so later syncs depend on the flags in `s_learned`.
const u32 g_gimgDLOffsets[GIMG_DL_COUNT] = {0x0,   0x78,  0x120, 0x1C8, 0x270, 0x318, 0x3C0, 0x468, 0x510,
                                            0x5B8, 0x660, 0x708, 0x7B0, 0x858, 0x900, 0x9A8, 0xA50};
const u32 g_gimgTableOffsets[GIMG_TABLE_COUNT] = {0xAC8, 0xAD4, 0xBC4, 0xC0C, 0xC48, 0xC54,  0xC60,  0xC6C,
                                                  0xC78, 0xC84, 0xC90, 0xC9C, 0xCA8, 0xCB4,  0xCC0,  0xCCC,
                                                  0xCD8, 0xCE4, 0xCF0, 0xCFC, 0xD08, 0xD14,  0xD20,  0xD2C,
                                                  0xD38, 0xD44, 0xD5C, 0xFB4, 0xFD8, 0x1020, 0x102C, 0x132C};

GimgCompiledDL g_gimgCompiledDLs[GIMG_DL_COUNT];

namespace {

constexpr u8 kEndList = 0xB8;
constexpr u8 kSetTextureImage = 0xFD;
constexpr u32 kTableEntry = 12;
// The last table has no successor to mark its end: 0x132C + 17 * 12 is 5112, exactly the segment's
// size.
constexpr u32 kLastTableEntries = 17;
constexpr u32 kPlaceholder = 0xABCD;

bool s_learnedAny;
bool s_learned[GIMG_DL_COUNT][GIMG_SYNC_MAX];

void swap32At(u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    memcpy(p, &v, 4);
}

} // namespace

void gimgFixupGlobalimagetable(u8* base) {
    if (!base) {
        return;
    }
    for (u32 start : g_gimgDLOffsets) {
        for (u32 off = start; off + 8 <= GIMG_SEGMENT_SIZE && base[off] != kEndList; off += 8) {
            // Bytes AB CD 00 05 become the host word 0xABCD0005 on a little-endian machine. Other
            // command words keep their file order.
            if (base[off + 4] == 0xAB && base[off + 5] == 0xCD) {
                swap32At(base + off + 4);
            }
        }
    }
    for (int t = 0; t < GIMG_TABLE_COUNT; t++) {
        const u32 start = g_gimgTableOffsets[t];
        // A table ends where the next begins, so the offsets must stay ascending: 0xAD4 to 0xBC4
        // is 240 bytes, or 20 entries.
        const u32 end =
            t + 1 < GIMG_TABLE_COUNT ? g_gimgTableOffsets[t + 1] : start + kLastTableEntries * kTableEntry;
        for (u32 off = start; off + kTableEntry <= end && off + kTableEntry <= GIMG_SEGMENT_SIZE;
             off += kTableEntry) {
            swap32At(base + off);
        }
    }
}

void gimgSyncCompiledGlobalDLs(u8* base) {
    if (!base) {
        return;
    }
    // Fixed before the loop so that every list is learned in the same call. Compiled lists must be
    // registered by then, as a later one would have no flags set.
    const bool first = !s_learnedAny;
    for (int l = 0; l < GIMG_DL_COUNT; l++) {
        const GimgCompiledDL& dl = g_gimgCompiledDLs[l];
        if (!dl.cmds) {
            continue;
        }
        u32 off = g_gimgDLOffsets[l];
        for (u32 n = 0;
             n < GIMG_SYNC_MAX && n < dl.count && off + 8 <= GIMG_SEGMENT_SIZE && base[off] != kEndList;
             n++, off += 8) {
            GimgGfxWords& cmd = dl.cmds[n];
            u32 romWord;
            memcpy(&romWord, base + off + 4, 4);
            if (first) {
                const u32 op = static_cast<u32>(cmd.w0 >> 24) & 0xFF;
                const u32 upper = static_cast<u32>(cmd.w1 >> 16) & 0xFFFF;
                if (op == kSetTextureImage && upper == kPlaceholder) {
                    s_learned[l][n] = true;
                    cmd.w1 = romWord;
                }
            } else if (s_learned[l][n]) {
                cmd.w1 = romWord;
            }
        }
    }
    s_learnedAny = true;
}

// The compiled commands keep the addresses already written; learning them again needs their
// placeholders put back.
void gimgResetSyncForTest(void) {
    s_learnedAny = false;
    memset(s_learned, 0, sizeof s_learned);
}
