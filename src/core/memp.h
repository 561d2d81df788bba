#pragma once
// Memory banks: bump allocators carved out of console memory once at boot. No single frees;
// a bank is emptied as a whole. A bank that runs full spills into the permanent bank.
#include "types.h"

enum MEMPOOL : u8 {
    MEMPOOL_TOTAL = 0, // the whole region
    MEMPOOL_MF = 1,
    MEMPOOL_2 = 2,
    MEMPOOL_ML = 3,
    MEMPOOL_STAGE = 4, // emptied before every stage
    MEMPOOL_ME = 5,
    MEMPOOL_PERMANENT = 6, // lives for the whole run; takes the spills
    MEMPOOL_COUNT = 7,
};

struct MemoryPool {
    u8* start;
    u8* pos; // next free byte; null while the bank is not usable
    u8* end;
    u8* prevpos; // start of the last allocation, for resizing
};

// {bank index, size} pairs; a pair with index 0 ends a list.
struct memallocation {
    s32 index;
    u32 size;
};

extern MemoryPool g_mempPools[MEMPOOL_COUNT];
extern s32 needmemallocation; // set once any allocation has spilled into the permanent bank

// The guard bytes behind a padded allocation with QF_MEMPREDZONE, and the side table's size.
constexpr u32 MEMP_REDZONE_BYTES = 64;
constexpr u32 MEMP_REDZONE_TABLE = 8192;

void mempInit(void);

// Sizes the banks over [areaStart, areaStart + areaSize) (console addresses) from the
// defaults and the "-mf", "-ml" and "-me" tokens. Every bank is unusable until its first reset.
void mempCheckMemflagTokens(u32 areaStart, u32 areaSize);

// Lays the banks out over bank 0 from {index, size} pairs, the sizes taken as weights.
void mempSetBankStarts(const memallocation* pairs);

// A block of exactly `bytes` bytes (no rounding) from `bank`, or from the permanent bank when
// `bank` is full. Running out of both ends the process ("memp OOM").
void* mempAllocBytesInBank(u32 bytes, u8 bank);
// The same, starting at a multiple of `align` (a power of two): for records with wider fields.
void* mempAllocAlignedInBank(u32 bytes, u8 bank, u32 align);
// The size is value >> 3, the bank value & 7.
void* mempAllocPackedBytesInBank(u32 value);

// Resizes `block` when it is the bank's last allocation: 1 when done, 2 when it is not the
// last allocation (nothing changes).
s32 mempAddEntryOfSizeToBank(void* block, u32 newsize, u8 bank);

u32 mempGetBankSizeLeft(u8 bank);
void mempResetBank(u8 bank);
// Makes the bank unusable until its next reset: any allocation from it is fatal.
void mempNullNextEntryInBank(u8 bank);

// Checks the guard zones of all tracked blocks (only with QF_MEMPREDZONE); `why` names the
// caller in the report.
void mempRedzoneCheck(const char* why);
