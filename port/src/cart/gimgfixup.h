#pragma once
// The global image table segment: 17 console display lists and 32 image tables read raw by
// the texture code. The fix-up turns their address words to host order at every stage load;
// the sync copies the texture addresses the game writes into those lists over to the
// program's own compiled copies of the same lists.
#include "types.h"

constexpr u32 GIMG_SEGMENT_SIZE = 5112;
constexpr int GIMG_DL_COUNT = 17;
constexpr int GIMG_TABLE_COUNT = 32;
constexpr u32 GIMG_SYNC_MAX = 256; // commands synced per list

// Offsets of the display lists and image tables in the segment.
extern const u32 g_gimgDLOffsets[GIMG_DL_COUNT];
extern const u32 g_gimgTableOffsets[GIMG_TABLE_COUNT];

// One compiled command: the 16-byte widened form the renderer reads (w0 the console
// command's first word, w1 its second, both zero-extended).
struct GimgGfxWords {
    u64 w0;
    u64 w1;
};
static_assert(sizeof(GimgGfxWords) == 16);

// The program's compiled copy of one list, command by command in step with the segment's;
// a list with no copy (null) is not synced. The copies are data of the game's texture code
// and are registered by it.
struct GimgCompiledDL {
    GimgGfxWords* cmds;
    u32 count;
};
extern GimgCompiledDL g_gimgCompiledDLs[GIMG_DL_COUNT];

// On the 5,112-byte segment at `base`: swaps the placeholder texture addresses (0xABCD....)
// of the display lists and the address word of every image-table entry.
void gimgFixupGlobalimagetable(u8* base);

// Copies the segment lists' texture addresses to the compiled copies. The first call learns
// which compiled commands set a placeholder texture image; later calls update only those.
void gimgSyncCompiledGlobalDLs(u8* base);

// Forgets what the sync learned (tests).
void gimgResetSyncForTest(void);
