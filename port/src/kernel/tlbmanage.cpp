#include "kernel/tlbmanage.h"

#include "kernel/dram.h"

u32 tlbmanageGetTlbAllocatedBlock(void) {
    return portBigDram() ? TLBMANAGE_BANK_END_BIG : TLBMANAGE_BANK_END_NORMAL;
}

// Console memory is mapped whole from the start: no TLB to manage, no code segments to
// load or inflate.
void tlbmanageEstablishManagementTable(void) {}
void tlbmanageResetCurrentEntriesCount(void) {}
void tlbmanageTranslateLoadRomFromTlbAddress(u32) {}
void initTLBPrepareContext(void) {}
void resolve_TLBaddress_for_InvalidHit(u32) {}
void osUnmapTLB(s32) {}

u32 get_csegmentSegmentStart(void) {
    return 0;
}
u32 get_cdataSegmentRomStart(void) {
    return 0;
}
u32 get_cdataSegmentRomEnd(void) {
    return 0;
}
u32 get_inflateSegmentRomStart(void) {
    return 0;
}
u32 get_inflateSegmentRomEnd(void) {
    return 0;
}
u32 jump_decompressfile(u8*, u8*, u8*) {
    return 0;
}
