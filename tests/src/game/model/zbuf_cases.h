#pragma once
// The depth-buffer commands for one to four players, shared by the region's two test programs.
#include <gtest/gtest.h>

#include "core/memp.h"
#include "fixtures.h"
#include "game/model/zbuf.h"
#include "game/player/player.h"
#include "game/player/tolv.h"
#include "players.h"

namespace zbufcases {

// halfHeight: the region's 2-to-4-player buffer height; shift: its half-screen bytes.
inline void expectCommandsForPlayers(s32 fullHeight, u32 shift) {
    const s32 halfHeight = fullHeight / 2;
    for (s32 players = 1; players <= 4; players++) {
        SCOPED_TRACE(players);
        tst::setUpMemoryBanks();
        tst::usePlayers(players);
        resolution = 0;
        zbufDeallocate();
        const u32 before = mempGetBankSizeLeft(MEMPOOL_STAGE);
        for (s32 n = 0; n < players; n++) {
            SCOPED_TRACE(n);
            set_cur_player(n);
            Gfx_le gdl[3] = {};
            ASSERT_EQ(zbufInit(gdl), gdl + 2);
            const u32 z = static_cast<u32>(z_buffer);
            ASSERT_NE(z, 0u);
            EXPECT_EQ(z % 64, 0u);
            EXPECT_EQ(gdl[0].w0, 0xE7000000u);
            EXPECT_EQ(gdl[0].w1, 0u);
            EXPECT_EQ(gdl[1].w0, 0xFE000000u);
            // Lower halves: the second of two, and the third and fourth.
            const bool lower = (players == 2 && n == 1) || n >= 2;
            EXPECT_EQ(gdl[1].w1, lower ? z - shift : z);
        }
        const s32 height = players == 1 ? fullHeight : halfHeight;
        EXPECT_EQ(z_buffer_width, 320);
        EXPECT_EQ(z_buffer_height, height);
        // One allocation for all of them.
        EXPECT_EQ(before - mempGetBankSizeLeft(MEMPOOL_STAGE), static_cast<u32>(320 * height * 2 + 64));
    }
}

} // namespace zbufcases
