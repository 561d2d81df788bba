// Cartridge copy over the console's cartridge transfer (PI DMA) shape.
#include "romcopy.h"

#include <cstdint>
#include <cstring>

#include "romdata.h"
#include "rzdecomp.h"
#include "system.h"

OSMesgQueue memoryMesgQueue;
OSMesg memoryMesg;
OSIoMesg memoryMesgMB;

namespace {

constexpr s32 kPiRead = 0;
constexpr s32 kPiWrite = 1;
constexpr u8 kPriNormal = 0;

u32 cartAddrOf(const void* p) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// The transfer itself, served the way the console's PI service serves it on the PC: a read
// copies out of the cartridge window at once, a write is dropped; either way the completion
// is posted. Cache maintenance has nothing to do on the host.
void piStartDma(s32 direction, u32 cartAddr, void* dram, u32 size) {
    if (memoryMesgQueue.msg == nullptr) {
        romCreateMesgQueue(); // a copy before start-up must not post to an unmade queue
    }
    memoryMesgMB.hdr.pri = kPriNormal;
    memoryMesgMB.hdr.retQueue = &memoryMesgQueue;
    memoryMesgMB.dramAddr = dram;
    memoryMesgMB.devAddr = cartAddr;
    memoryMesgMB.size = size;

    if (direction == kPiWrite) {
        sysLogPrintf(LOG_WARNING, "osPiStartDma: cart write dropped (src=0x%08X size=0x%X)", cartAddr, size);
    } else if (size == 0 || !romdataCartAddrValid(cartAddr, size)) {
        // Nothing arrives at `dram`: an inflate started there must read nothing either,
        // rather than whatever the buffer held before.
        wzNoteDma(dram, 0, 0);
        if (size != 0) {
            sysLogPrintf(LOG_WARNING, "osPiStartDma: ROM read out of range (src=0x%08X size=0x%X); skipped",
                         cartAddr, size);
        }
    } else {
        memcpy(dram, reinterpret_cast<const void*>(static_cast<uintptr_t>(cartAddr)), size);
        wzNoteDma(dram, size, 0);
    }
    osSendMesg(&memoryMesgQueue, &memoryMesgMB, OS_MESG_BLOCK);
}

} // namespace

void romCreateMesgQueue(void) {
    osCreateMesgQueue(&memoryMesgQueue, &memoryMesg, 1);
}

void doRomCopy(void* target, void* source, u32 size) {
    piStartDma(kPiRead, cartAddrOf(source), target, size);
}

void romReceiveMesg(void) {
    osRecvMesg(&memoryMesgQueue, nullptr, OS_MESG_BLOCK);
}

void romCopy(void* target, void* source, u32 size) {
    doRomCopy(target, source, size);
    romReceiveMesg();
}

void* romCopyAligned(void* target, void* source, s32 length) {
    const u32 cart = cartAddrOf(source);
    const u32 odd = cart & 1;
    u8* aligned =
        reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(target) + 15) & ~static_cast<uintptr_t>(15));
    const u32 want = length > 0 ? static_cast<u32>(length) : 0;
    const u32 size = (want + odd + 15) & ~15u;
    romCopy(aligned, reinterpret_cast<void*>(static_cast<uintptr_t>(cart & ~1u)), size);
    return aligned + odd;
}

void doRomWrite(void* source, void* target, u32 size) {
    piStartDma(kPiWrite, cartAddrOf(target), source, size);
}

void romWrite(void* source, void* target, u32 size) {
    doRomWrite(source, target, size);
    romReceiveMesg();
}
