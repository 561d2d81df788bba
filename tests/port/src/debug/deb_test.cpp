// The debug registry.
#include "debug/deb.h"

#include <gtest/gtest.h>

#include "core/memp.h"
#include "fixtures.h"

namespace {

// Checks how the debug registry adds, finds and stores entries. Both tests call debResetForTest
// first because the list and its buffer are global. The second also sets up the memory banks,
// which are needed once the buffer is full.
TEST(DebRegistry, ASecondRegistrationUnderTheSameNameAddsNothing) {
    debResetForTest();
    u32 a = 0, b = 0;
    debTryAdd(&a, "bg_c_debug");
    debTryAdd(&b, "bg_c_debug");
    ASSERT_NE(debFind("bg_c_debug"), nullptr);
    EXPECT_EQ(debFind("bg_c_debug")->data, &a);
    // One entry takes 32 bytes, so the second debTryAdd used none.
    EXPECT_EQ(g_DebMemPos, 32u);
    EXPECT_EQ(debFind("stan_c_debug"), nullptr);
    EXPECT_EQ(debFind(nullptr), nullptr);
    // debAdd adds always; the newest is found first.
    debAdd("bg_c_debug", &b);
    EXPECT_EQ(debFind("bg_c_debug")->data, &b);
    EXPECT_EQ(debLoopEntries(), nullptr);
}

TEST(DebRegistry, TheThirtyThirdEntryComesFromThePermanentBank) {
    tst::setUpMemoryBanks();
    debResetForTest();
    static char names[33][16];
    for (int i = 0; i < 32; i++) {
        snprintf(names[i], sizeof names[i], "m%d_c_debug", i);
        deblistentry* e = debAdd(names[i], nullptr);
        ASSERT_NE(e, nullptr);
        const u8* p = reinterpret_cast<const u8*>(e);
        EXPECT_TRUE(p >= g_DebBuffer && p < g_DebBuffer + DEB_BUFFER_BYTES) << i;
    }
    const u32 before = mempGetBankSizeLeft(MEMPOOL_PERMANENT);
    deblistentry* e = debAdd("last_c_debug", nullptr);
    const u8* p = reinterpret_cast<const u8*>(e);
    EXPECT_FALSE(p >= g_DebBuffer && p < g_DebBuffer + DEB_BUFFER_BYTES);
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_PERMANENT), before - 32);
    // The list runs from newest to oldest, so the first entry added ends it and the last one is
    // its head.
    EXPECT_EQ(debFind("m0_c_debug")->next, nullptr);
    EXPECT_EQ(g_DebList, e);
}

} // namespace
