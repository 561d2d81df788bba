// Video settings in the PAL program: taller screens, frame buffers and divider rows.
#include <gtest/gtest.h>

#include <vector>

#include "core/vi.h"
#include "game/player/player.h"
#include "players.h"
#include "video/video.h"

namespace {

std::vector<std::vector<int>> fills(const Gfx_le* from, const Gfx_le* to) {
    std::vector<std::vector<int>> out;
    for (const Gfx_le* g = from; g < to; g++) {
        if ((g->w0 >> 24) == 0xF6) {
            out.push_back({int(g->w1 >> 12 & 0xFFF) / 4, int(g->w1 & 0xFFF) / 4, int(g->w0 >> 12 & 0xFFF) / 4,
                           int(g->w0 & 0xFFF) / 4});
        }
    }
    return out;
}

TEST(ViPal, ModesAndFrameBuffers) {
    viInitVideoSettings();
    viSetVideoMode(1);
    EXPECT_EQ(viGetX(), 320);
    EXPECT_EQ(viGetY(), 272);
    viSetVideoMode(2);
    EXPECT_EQ(viGetY(), 572);
    // 320 x 272 x 2 = 174,080 bytes = 0x2A800.
    EXPECT_EQ(viFrameBufBytes(), 174080u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(viGetFrameBuf2()), 0x7002A800u);
    EXPECT_EQ(viGet800232A0(), -32);
}

// The mode of each screen maps back to the screen's size in the video layer: the front end's
// 440 x 330 page, whose scale is taken over 572 lines, as much as the 272-line ones.
TEST(ViPal, EachScreenReachesTheVideoLayerAsItsNativeSize) {
    struct Case {
        s16 bufx, bufy; // 0: the mode's own buffer
        s32 wantW, wantH;
    };
    const Case cases[] = {{0, 0, 320, 272}, {440, 330, 440, 330}, {320, 240, 320, 240}};
    for (const Case& c : cases) {
        viInitVideoSettings();
        viSchedInitMode();
        viSetVideoMode(1);
        if (c.bufx != 0) {
            viSetBuf(c.bufx, c.bufy);
        }
        videoUpdateNativeResolution(1, 1);
        video_related_8();
        viSchedSwap();
        EXPECT_EQ(videoGetNativeWidth(), c.wantW) << c.bufx << " x " << c.bufy;
        EXPECT_EQ(videoGetNativeHeight(), c.wantH) << c.bufx << " x " << c.bufy;
    }
}

TEST(ViPal, SplitScreenDividersAtRows135And136) {
    struct Case {
        int players;
        std::vector<std::vector<int>> want;
    };
    const Case cases[] = {
        {2, {{0, 135, 319, 136}}},
        {3, {{0, 135, 319, 136}, {159, 0, 160, 271}, {161, 137, 319, 271}}},
        {4, {{0, 135, 319, 136}, {159, 0, 160, 271}}},
    };
    for (const Case& c : cases) {
        viInitVideoSettings();
        viSetVideoMode(1);
        tst::usePlayers(c.players);
        g_ViBackData->viewtop = 0;
        g_ViBackData->viewy = 136;
        Gfx_le list[32] = {};
        EXPECT_EQ(fills(list, viSetupScreensForNumPlayers(list)), c.want) << c.players << " players";
    }
}

} // namespace
