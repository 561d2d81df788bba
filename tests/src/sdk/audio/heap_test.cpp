// The audio heap's bump allocation and the byte copy.
#include "sdk/audio/heap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

alignas(16) u8 g_region[256];

TEST(AudioHeap, BaseRoundsUpAndTheSkippedBytesAreNotHandedOut) {
    ALHeap hp;
    alHeapInit(&hp, g_region + 3, 100);
    EXPECT_EQ(hp.base, g_region + 16);
    EXPECT_EQ(hp.cur, hp.base);
    EXPECT_EQ(hp.count, 0);
    // 13 bytes were skipped: 87 remain, so 80 fit and 96 do not (the region ends at 103).
    EXPECT_EQ(hp.len, 87);
    EXPECT_EQ(alHeapAlloc(&hp, 1, 96), nullptr);
    EXPECT_EQ(alHeapAlloc(&hp, 1, 80), g_region + 16);
}

TEST(AudioHeap, AllocationsRoundToSixteenAndFailWithoutChange) {
    ALHeap hp;
    alHeapInit(&hp, g_region, 64);
    struct Step {
        s32 num, size;
        s64 offset; // expected offset from base, -1 for null
    } steps[] = {
        {1, 1, 0},   // takes 16
        {3, 5, 16},  // 15 bytes take 16
        {2, 8, 32},  // 16 exactly
        {1, 17, -1}, // 32 would pass the end: refused, nothing changes
        {0, 4, 48},  // nothing to take: the current position
        {1, 16, 48}, // the last 16 bytes
        {1, 1, -1},  {-1, 16, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.size);
        u8* before = hp.cur;
        void* p = alHeapAlloc(&hp, s.num, s.size);
        if (s.offset < 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(hp.cur, before);
        } else {
            EXPECT_EQ(p, hp.base + s.offset);
        }
    }
}

TEST(AudioHeap, CopyMovesBytes) {
    u8 a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 b[8] = {};
    alCopy(a, b, 5);
    EXPECT_EQ(b[4], 5);
    EXPECT_EQ(b[5], 0);
}

} // namespace
