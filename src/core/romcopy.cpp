// Cartridge copy over the console's cartridge transfer (PI DMA) shape.
#include "core/romcopy.h"

#include <cstdint>

#include "PR/os_pi.h"

OSMesgQueue memoryMesgQueue;
OSMesg memoryMesg;
OSIoMesg memoryMesgMB;

namespace {

u32 cartAddrOf(const void* p) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// The transfer completes before the call returns. Cache maintenance has nothing to do on the
// host.
void piStartDma(s32 direction, u32 cartAddr, void* dram, u32 size) {
    if (memoryMesgQueue.msg == nullptr) {
        romCreateMesgQueue(); // a copy before start-up must not post to an unmade queue
    }
    osPiStartDma(&memoryMesgMB, OS_MESG_PRI_NORMAL, direction, cartAddr, dram, size, &memoryMesgQueue);
}

} // namespace

void romCreateMesgQueue(void) {
    osCreateMesgQueue(&memoryMesgQueue, &memoryMesg, 1);
}

void doRomCopy(void* target, void* source, u32 size) {
    piStartDma(OS_READ, cartAddrOf(source), target, size);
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
    piStartDma(OS_WRITE, cartAddrOf(target), source, size);
}

void romWrite(void* source, void* target, u32 size) {
    doRomWrite(source, target, size);
    romReceiveMesg();
}
