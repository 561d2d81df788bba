#pragma once
// What is left of the console's memory management: the bank end of the memory layout and
// entry points that have nothing to do on the host.
#include "types.h"

constexpr u32 TLBMANAGE_BANK_END_NORMAL = 0x70700000;
constexpr u32 TLBMANAGE_BANK_END_BIG = 0x70F00000;

// The end of the memory banks and start of the per-frame vertex pool.
u32 tlbmanageGetTlbAllocatedBlock(void);

void tlbmanageEstablishManagementTable(void);
void tlbmanageResetCurrentEntriesCount(void);
void tlbmanageTranslateLoadRomFromTlbAddress(u32 address);
void initTLBPrepareContext(void);
void resolve_TLBaddress_for_InvalidHit(u32 address);
void osUnmapTLB(s32 index);

u32 get_csegmentSegmentStart(void);
u32 get_cdataSegmentRomStart(void);
u32 get_cdataSegmentRomEnd(void);
u32 get_inflateSegmentRomStart(void);
u32 get_inflateSegmentRomEnd(void);
u32 jump_decompressfile(u8* src, u8* dst, u8* buffer);
