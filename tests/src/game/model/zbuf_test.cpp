// The depth buffer: sizes, lazy allocation, the per-player address and the clear.
#include <gtest/gtest.h>

#include "zbuf_cases.h"

TEST(Zbuf, CommandsForOneToFourPlayers) {
    zbufcases::expectCommandsForPlayers(240, 76800);
}

TEST(Zbuf, HighResolutionIs440By330) {
    tst::setUpMemoryBanks();
    tst::usePlayers(2);
    resolution = 1;
    // zbufInit keeps a buffer it already has, so one left by an earlier test must go before the
    // new size can take effect.
    zbufDeallocate();
    const u32 before = mempGetBankSizeLeft(MEMPOOL_STAGE);
    Gfx_le gdl[2];
    zbufInit(gdl);
    // The setting is global; it goes back before the checks so that later tests start in low
    // resolution.
    resolution = 0;
    EXPECT_EQ(z_buffer_width, 440);
    EXPECT_EQ(z_buffer_height, 330);
    // 440 * 330 * 2 bytes plus 64 is 290,464: two players do not halve the height here.
    EXPECT_EQ(before - mempGetBankSizeLeft(MEMPOOL_STAGE), 290464u);
}

TEST(Zbuf, AllocatedOnceUntilDeallocated) {
    tst::setUpMemoryBanks();
    tst::usePlayers(1);
    zbufDeallocate();
    Gfx_le gdl[2];
    zbufInit(gdl);
    const s32 first = z_buffer;
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    zbufInit(gdl);
    EXPECT_EQ(z_buffer, first);
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left);
    zbufDeallocate();
    EXPECT_EQ(z_buffer, 0);
    zbufInit(gdl);
    // Deallocating forgets the address without returning the memory, so the next buffer lies
    // elsewhere and the bank shrinks again.
    EXPECT_NE(z_buffer, first);
    EXPECT_LT(mempGetBankSizeLeft(MEMPOOL_STAGE), left);
}

TEST(Zbuf, CallersBufferIsUsedAsGiven) {
    tst::usePlayers(1);
    zbufSetBuffer(0x00200040, 128, 96);
    Gfx_le gdl[2];
    zbufInit(gdl);
    EXPECT_EQ(gdl[1].w1, 0x00200040u);
    EXPECT_EQ(z_buffer_width, 128);
    EXPECT_EQ(z_buffer_height, 96);
    zbufDeallocate();
}

TEST(Zbuf, ClearIsOneDepthClearCommand) {
    Gfx_le gdl[2] = {{1, 1}, {7, 7}};
    EXPECT_EQ(zbufClearCurrentPlayer(gdl), gdl + 1);
    EXPECT_EQ(gdl[0].w0, 0x44000000u);
    EXPECT_EQ(gdl[0].w1, 0u);
    // The second command keeps its filler, so just one was written.
    EXPECT_EQ(gdl[1].w0, 7u);
}
