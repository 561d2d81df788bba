// The blood with the region's own table, which carries no frames: every step ends at once
// with a dark mask.
#include <gtest/gtest.h>

#include <vector>

#include "game/main/dyn.h"
#include "game/player/blood.h"
#include "game/player/player.h"
#include "gfx_builder.h"
#include "players.h"

namespace {

TEST(BloodEmpty, EveryModeEndsAtOnceWithADarkMask) {
    tst::GfxArena arena;
    u8* const saved[4] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2], g_GfxMemPos};
    u8* vtx = static_cast<u8*>(arena.host(arena.alloc(2 * DYN_VTX_HALF_BYTES)));
    g_VtxBuffers[0] = g_GfxMemPos = vtx;
    g_VtxBuffers[1] = vtx + DYN_VTX_HALF_BYTES;
    // The third pointer marks the end of the second half and has no memory of its own.
    g_VtxBuffers[2] = vtx + 2 * DYN_VTX_HALF_BYTES;
    tst::usePlayers(1);
    ASSERT_EQ(g_BloodImageLength, 0u);
    for (s32 mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // The filler makes the zero check below meaningful: a step that returned without writing
        // its texture would leave 0x5A there, not 0.
        std::fill(g_GfxMemPos, g_GfxMemPos + 2 * kBloodImageBlock, 0x5A); // stale frame memory
        EXPECT_EQ(die_blood_image_routine(mode), 1);
        const u8* t = g_CurrentPlayer->bloodImgBufPtrArray[g_CurrentPlayer->bloodImgIdx];
        ASSERT_NE(t, nullptr);
        // Half a block is compared because the finished texture packs two texels into a byte. With
        // no frames the step must still publish a texture, all zero, and not a null pointer.
        EXPECT_EQ(std::vector<u8>(t, t + kBloodImageBlock / 2), std::vector<u8>(kBloodImageBlock / 2, 0));
        EXPECT_EQ(g_CurrentPlayer->bloodImgCur, die_blood_image_1.data());
    }
    g_VtxBuffers[0] = saved[0];
    g_VtxBuffers[1] = saved[1];
    g_VtxBuffers[2] = saved[2];
    g_GfxMemPos = saved[3];
}

} // namespace
