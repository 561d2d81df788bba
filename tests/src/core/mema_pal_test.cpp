// Stage heap in the PAL program: the smaller free-space table.
#include <gtest/gtest.h>

#include "kernel/dram.h"
#include "core/mema.h"

namespace {

constexpr s32 kHeap = 0x70100000;
constexpr u32 kHeapSize = 0x10000;

// The cast through u32 keeps an address with its top bit set from being sign-extended into the
// 64-bit pointer.
void* ptr(s32 addr) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(addr)));
}

} // namespace

TEST(MemaPal, TableHas124EntriesAndFreesHashOverThem) {
    dramReserve();
    struct Case {
        s32 addr;
        u32 entry;
    };
    // The entry is offset * 124 / heap size, rounded down: 0x8000 gives 62, 0xFFFF gives 123 and
    // 0x100 gives 0.
    const Case cases[] = {{kHeap + 0x8000, 62}, {kHeap + kHeapSize - 1, 123}, {kHeap + 0x100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        memaReset(ptr(kHeap), kHeapSize);
        EXPECT_EQ(memaSpaceCount(), 124u);
        EXPECT_EQ(g_MemoryAllocations.spaces[124].addr, -1);
        EXPECT_EQ(g_MemoryAllocations.spaces[125].size, 0xFFFFFFFFu);
        // The reset puts the whole heap in entry 0, which would push the third case's block off
        // its home.
        g_MemoryAllocations.spaces[0] = {0, 0};
        memaFree(ptr(c.addr), 0x20);
        EXPECT_EQ(g_MemoryAllocations.spaces[c.entry].addr, c.addr);
        EXPECT_EQ(g_MemoryAllocations.spaces[c.entry].size, 0x20u);
    }
}
