// Memory banks in the PAL program: no Japanese text, so a smaller fixed permanent bank.
#include <gtest/gtest.h>

#include "kernel/dram.h"
#include "core/memp.h"
#include "kernel/tlbmanage.h"
#include "core/token.h"

TEST(MempPal, FixedPermanentBankLeavesOutTheJapaneseText) {
    dramReserve();
    tokenSetString("          -ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400");
    mempCheckMemflagTokens(0x70050000, tlbmanageGetTlbAllocatedBlock() - 0x70050000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_mempPools[MEMPOOL_STAGE].end), 0x706A8000u);
    EXPECT_EQ(g_mempPools[MEMPOOL_PERMANENT].end - g_mempPools[MEMPOOL_PERMANENT].start, 0x58000);
}
