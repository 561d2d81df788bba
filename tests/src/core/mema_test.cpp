// Stage heap: fits, frees into the hashed table, merging, resizes and the full table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "kernel/dram.h"
#include "core/mema.h"

namespace {

constexpr s32 kHeap = 0x70100000;
constexpr u32 kHeapSize = 0x10000;

void* ptr(s32 addr) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(addr)));
}

memaspace* spaces() {
    return g_MemoryAllocations.spaces;
}

// A heap over console memory whose table holds exactly the given {entry, space} rows.
void heapWith(std::initializer_list<std::pair<u32, memaspace>> rows) {
    tst::mapConsoleMemory();
    // The reset writes the end entries that table scans stop at, but it also puts the whole heap
    // in entry 0. That entry is cleared before the rows go in, so a row for entry 0 survives.
    memaReset(ptr(kHeap), kHeapSize);
    spaces()[0] = {0, 0};
    for (const auto& [entry, space] : rows) {
        spaces()[entry] = space;
    }
}

void expectSpace(u32 entry, memaspace want) {
    EXPECT_EQ(spaces()[entry].addr, want.addr) << "entry " << entry;
    EXPECT_EQ(spaces()[entry].size, want.size) << "entry " << entry;
}

// Occupied entries in table order.
std::vector<std::pair<s32, u32>> occupied() {
    std::vector<std::pair<s32, u32>> out;
    // Address -1 ends the scan, so the table must have been reset at least once. Address 0 only
    // marks an empty entry and is stepped over, because occupied entries can follow it.
    for (const memaspace* e = spaces(); e->addr != -1; e++) {
        if (e->addr != 0) {
            out.emplace_back(e->addr, e->size);
        }
    }
    return out;
}

} // namespace

TEST(Mema, ResetMakesOneSpaceAndEndEntries) {
    heapWith({});
    // heapWith leaves entry 0 empty, so a second reset is needed to see the single space that a
    // fresh heap has.
    memaReset(ptr(kHeap), kHeapSize);
    EXPECT_EQ(memaSpaceCount(), 508u);
    expectSpace(0, {kHeap, kHeapSize});
    expectSpace(508, {-1, 0});
    // The two end entries share address -1 and differ in size, 0 against 0xFFFFFFFF.
    expectSpace(509, {-1, 0xFFFFFFFF});
    EXPECT_EQ(g_MemaHeapStart, kHeap);
    EXPECT_EQ(g_MemaHeapSize, kHeapSize);

    EXPECT_EQ(memaAlloc(0x100), ptr(0x70100000));
    // A block is cut from the front of its space, so the rest moves up by 0x100 and shrinks from
    // 0x10000 to 0xFF00.
    expectSpace(0, {0x70100100, 0xFF00});
    static_cast<u8*>(ptr(0x70100000))[0xFF] = 1; // console memory
}

TEST(Mema, AllocationChoosesTheSpaceByFit) {
    // The starts are 0x4000 apart and no space below is that long, so spaces at different letters
    // never touch and cannot merge by accident.
    constexpr s32 A = kHeap, B = kHeap + 0x4000, C = kHeap + 0x8000, D = kHeap + 0xC000;
    struct Case {
        const char* name;
        std::initializer_list<std::pair<u32, memaspace>> table;
        u32 amount;
        s32 got;        // address returned, 0 for null
        u32 entry;      // entry the block came from
        memaspace left; // that entry afterwards
    };
    // For the first row, B leaves 40 bytes, under 64, so it is taken although C would leave only
    // 8. For the second, B leaves 0x300, under 0x400 (a quarter of 0x1000), and beats C's 0x100.
    // In the third, no leftover is that small, so all are compared: 0xF00, 0x700 and 0x800. Past
    // entry 15 the order decides: entry 20 wins over the exact fit in entry 30. The last two rows
    // fail the first search, and only touching spaces can then be joined to make 0x100.
    const Case cases[] = {
        {"leftover below 64 taken at once over a better later fit",
         {{0, {A, 0x1000}}, {1, {B, 0x100 + 40}}, {2, {C, 0x108}}},
         0x100,
         B,
         1,
         {B + 0x100, 40}},
        {"leftover below a quarter of the request taken at once",
         {{0, {A, 0x2000}}, {1, {B, 0x1300}}, {2, {C, 0x1100}}},
         0x1000,
         B,
         1,
         {B + 0x1000, 0x300}},
        {"smallest leftover wins",
         {{0, {A, 0x1000}}, {3, {B, 0x800}}, {9, {C, 0x900}}},
         0x100,
         B,
         3,
         {B + 0x100, 0x700}},
        {"exact fit empties the entry", {{0, {A, 0x80}}, {5, {B, 0x100}}}, 0x100, B, 5, {0, 0}},
        {"first fit beyond the first sixteen",
         {{0, {A, 0x10}}, {15, {A + 0x20, 0x10}}, {20, {C, 0x200}}, {30, {D, 0x100}}},
         0x100,
         C,
         20,
         {C + 0x100, 0x100}},
        {"merging makes room", {{0, {A, 0x80}}, {40, {A + 0x80, 0x80}}}, 0x100, A, 0, {0, 0}},
        {"nothing fits", {{0, {A, 0x80}}, {40, {C, 0x80}}}, 0x100, 0, 0, {A, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heapWith(c.table);
        EXPECT_EQ(memaAlloc(c.amount), c.got != 0 ? ptr(c.got) : nullptr);
        expectSpace(c.entry, c.left);
    }
}

TEST(Mema, FreeStoresAtTheHomeEntryOrTheNextEmptyOne) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<u32, memaspace>> table;
        s32 addr;
        u32 entry;
    };
    // The home entry is offset * 508 / heap size, rounded down: 0x8000 gives 254, 0xFFFF gives 507
    // and 0xFF00 gives 506. Addresses outside the heap are held to the first or last entry. With
    // the home taken, the search moves up one entry at a time, and when it reaches the end entries
    // it falls back to an empty entry lower in the table.
    const Case cases[] = {
        {"home of the middle", {}, kHeap + 0x8000, 254},
        {"home of the last byte", {}, kHeap + kHeapSize - 1, 507},
        {"below the heap", {}, kHeap - 0x100, 0},
        {"above the heap stays in the table", {}, kHeap + 0x20000, 507},
        {"occupied home",
         {{254, {kHeap + 0x9000, 0x10}}, {255, {kHeap + 0x9100, 0x10}}},
         kHeap + 0x8000,
         256},
        {"run to the end, empty entry earlier",
         {{506, {kHeap + 0x9000, 0x10}}, {507, {kHeap + 0x9100, 0x10}}},
         kHeap + 0xFF00,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heapWith(c.table);
        memaFree(ptr(c.addr), 0x40);
        expectSpace(c.entry, {c.addr, 0x40});
    }
}

TEST(Mema, FullTableMergesOrForgetsItsSmallestSpace) {
    // Every entry holds a 16-byte space with a 16-byte gap after it, except where a case
    // changes it.
    auto fill = [] {
        heapWith({});
        for (u32 i = 0; i < 508; i++) {
            // The 508 spaces end below offset 0x3F80, so the block freed at 0xFF00 touches none of
            // them and can only be stored by winning an entry.
            spaces()[i] = {kHeap + static_cast<s32>(i * 0x20), 0x10};
        }
    };

    // Two neighbours in the table merge and the freed block takes the emptied entry.
    fill();
    // Doubling the size closes the gap to entry 101. The two join as 0x20 + 0x10 = 0x30 in entry
    // 100, and entry 101 becomes the one empty place for the freed block.
    spaces()[100].size = 0x20;
    memaFree(ptr(kHeap + 0xFF00), 0x30);
    expectSpace(100, {kHeap + 100 * 0x20, 0x30});
    expectSpace(101, {kHeap + 0xFF00, 0x30});

    // No neighbours: the smallest space is forgotten for a larger freed block.
    fill();
    for (u32 i = 0; i < 508; i++) {
        // At 0x18 bytes each space still ends 8 bytes short of the next, so no merge can free an
        // entry and the smallest, entry 300, has to give way.
        spaces()[i].size = 0x18;
    }
    spaces()[300].size = 0x8;
    memaFree(ptr(kHeap + 0xFF00), 0x30);
    expectSpace(300, {kHeap + 0xFF00, 0x30});

    // A freed block smaller than every space is the one forgotten.
    fill();
    // With 4 bytes against 16 everywhere, storing the block would lose a larger space, so the
    // table must come out unchanged.
    memaFree(ptr(kHeap + 0xFF00), 0x4);
    for (u32 i = 0; i < 508; i++) {
        ASSERT_EQ(spaces()[i].addr, kHeap + static_cast<s32>(i * 0x20)) << i;
        ASSERT_EQ(spaces()[i].size, 0x10u) << i;
    }
}

TEST(Mema, MergePassesSortAndJoinNeighbours) {
    heapWith({});
    memaReset(ptr(kHeap), kHeapSize);
    void* a = memaAlloc(0x100);
    void* b = memaAlloc(0x100);
    // This block stays allocated at offset 0x200. It separates the two freed blocks from the rest
    // of the heap at 0x300, which would otherwise join them into one space.
    memaAlloc(0x100);
    // Freeing b first leaves the table out of address order: the rest of the heap is in entry 0, b
    // in its home entry 1, and a, whose home 0 is taken, goes to entry 2.
    memaFree(b, 0x100);
    memaFree(a, 0x100);
    ASSERT_EQ(occupied().size(), 3u);
    // One pass a frame, as the main loop runs them.
    s32 mergedAny = 0;
    for (int frame = 0; frame < 3; frame++) {
        // The results are combined because a pass that only reorders entries returns 0, so no
        // single frame has to be the one that merges.
        mergedAny |= memaSingleDefragPass();
    }
    EXPECT_EQ(mergedAny, 1);
    const std::vector<std::pair<s32, u32>> merged = {{kHeap, 0x200}, {kHeap + 0x300, kHeapSize - 0x300}};
    EXPECT_EQ(occupied(), merged);
    EXPECT_EQ(memaSingleDefragPass(), 0);

    // Neighbours apart in the table and out of order: a pass only sorts them, merging nothing,
    // yet the full merge joins them.
    const auto apart = {std::pair<u32, memaspace>{0, {kHeap + 0x1000, 0x100}},
                        std::pair<u32, memaspace>{1, {kHeap + 0x5000, 0x10}},
                        std::pair<u32, memaspace>{2, {kHeap + 0xF00, 0x100}}};
    heapWith(apart);
    EXPECT_EQ(memaSingleDefragPass(), 0);
    // The pass above has already sorted the table, so the rows are written again to give the full
    // merge the same unordered start.
    heapWith(apart);
    EXPECT_EQ(memaGetLongestFree(), 0x200u);
    const std::vector<std::pair<s32, u32>> joined = {{kHeap + 0xF00, 0x200}, {kHeap + 0x5000, 0x10}};
    EXPECT_EQ(occupied(), joined);
    // The largest space is 0x200 of 0x210 free bytes, which leaves 0x10 outside it.
    EXPECT_FLOAT_EQ(memaCalculateNonLargestToTotalRatio(), 0x10 / static_cast<f32>(0x210));

    heapWith({});
    // With no free bytes at all the total is 0, and the ratio must still be the number 0.
    EXPECT_FLOAT_EQ(memaCalculateNonLargestToTotalRatio(), 0.0f);
    EXPECT_EQ(memaGetLongestFree(), 0u);
}

TEST(Mema, ReallocAndGrowUseTheSpaceThatFollows) {
    constexpr s32 X = kHeap + 0x1000;
    struct Case {
        const char* name;
        u32 oldsize, newsize;
        s32 result;
        std::vector<std::pair<s32, u32>> after;
    };
    // The block occupies 0x100 bytes at X and the free space follows directly. Growing to 0x180
    // takes 0x80 from it, while 0x201 needs 0x101 bytes and fails, leaving the space whole.
    // Shrinking to 0x40 frees 0xC0 bytes as an entry of their own, not yet joined with the space
    // they touch.
    const Case cases[] = {
        {"grow into the next space", 0x100, 0x180, 1, {{X + 0x180, 0x80}}},
        {"grow using it up", 0x100, 0x200, 1, {}},
        {"next space too small", 0x100, 0x201, 0, {{X + 0x100, 0x100}}},
        {"same size", 0x100, 0x100, 1, {{X + 0x100, 0x100}}},
        {"shrink frees the tail", 0x100, 0x40, 1, {{X + 0x40, 0xC0}, {X + 0x100, 0x100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heapWith({{3, {X + 0x100, 0x100}}});
        EXPECT_EQ(memaRealloc(ptr(X), c.oldsize, c.newsize), c.result);
        auto got = occupied();
        // The freed tail is stored by its hashed address, here entry 32, after the space in entry
        // 3 that lies above it in memory. Sorting makes the comparison independent of table order.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.after);
    }

    // The first two requests must leave the space as it was, or the last one could not leave 0x100
    // - 0x40 = 0xC0 bytes in entry 3.
    heapWith({{3, {X, 0x100}}});
    EXPECT_EQ(memaGrow(ptr(X + 0x10), 0x10), nullptr) << "must begin exactly there";
    EXPECT_EQ(memaGrow(ptr(X), 0x101), nullptr);
    EXPECT_EQ(memaGrow(ptr(X), 0x40), ptr(X));
    expectSpace(3, {X + 0x40, 0xC0});
}

// The heap's state is global, so this needs a process in which memaReset has not run yet.
TEST(Mema, NothingToGiveBeforeTheFirstReset) {
    EXPECT_EQ(memaAlloc(0x10), nullptr);
    memaFree(ptr(kHeap), 0x10);
    EXPECT_EQ(memaGrow(ptr(kHeap), 0x10), nullptr);
    EXPECT_EQ(memaRealloc(ptr(kHeap), 0x10, 0x20), 0);
    EXPECT_EQ(memaGetLongestFree(), 0u);
}
