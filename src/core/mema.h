#pragma once
// Stage heap: an allocator with real frees over one block of the stage bank, reset every
// stage. Blocks carry no header: the table lists the free spaces, and an owner gives the size
// back when it frees a block. Neighbouring spaces merge lazily, one pass a frame.
#include <algorithm>

#include "region.h"
#include "types.h"

// A free space: console address and size. {0, 0} is an empty entry; address -1 ends the table.
struct memaspace {
    s32 addr;
    u32 size;
};

// Free-space table of the largest region; g_region.memaSpaces entries are in use, followed by
// the two end entries {-1, 0} and {-1, 0xFFFFFFFF}.
inline constexpr u32 kMemaSpacesMax = std::max(kRegionJpn.memaSpaces, kRegionPal.memaSpaces);

struct memaheap {
    u32 unk00;
    u32 unk04;
    memaspace start; // {0, 0}: the walk's first kept entry
    memaspace spaces[kMemaSpacesMax + 2];
};

extern memaheap g_MemoryAllocations;
extern s32 g_MemaHeapStart; // the heap given to the last reset
extern u32 g_MemaHeapSize;

void memaInit(void);

// Empties the table and makes [start, start + size) its one free space. `start` lies in
// console memory.
void memaReset(void* start, u32 size);

// A block of exactly `amount` bytes, or null when nothing fits even after merging.
void* memaAlloc(u32 amount);
void memaFree(void* addr, u32 size);

// 1 when the block now has `newsize` bytes in place; 0 when growing was impossible (nothing
// changes then).
s32 memaRealloc(void* addr, u32 oldsize, u32 newsize);

// `addr` when a free space begins exactly there with at least `amount` bytes (its front is
// taken), else null.
void* memaGrow(void* addr, u32 amount);

// One step of sorting the table by address with merging; 1 when anything merged.
s32 memaSingleDefragPass(void);
// Passes until the table is in address order with no neighbours left to merge.
void memaDefrag(void);

u32 memaGetLongestFree(void);
f32 memaCalculateNonLargestToTotalRatio(void);
void memaDumpPrePostMerge(void);

// The free-space table's entries in use in this region (the end entries follow them).
u32 memaSpaceCount(void);
