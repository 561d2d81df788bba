// Video settings: modes, fills, the current player's viewport, the split-screen layout and
// the screen shake.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/vi.h"
#include "game/player/player.h"
#include "players.h"
#include "region.h"
#include "video/video.h"

namespace {

// Corners in whole pixels, both inclusive: a full-width bar on a 320-pixel screen runs from 0 to
// 319.
struct Rect {
    int ulx, uly, lrx, lry;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.ulx << "," << r.uly << ")-(" << r.lrx << "," << r.lry << ")";
}

// The fill rectangles (opcode 0xF6) of a list, decoded from their quarter-pixel fields.
std::vector<Rect> fills(const Gfx_le* from, const Gfx_le* to) {
    std::vector<Rect> out;
    // The end is exclusive: it is the pointer the list builder returns, the first command it did
    // not write. In a fill command w1 carries the upper left corner and w0 the lower right, x in
    // bits 12 to 23 and y in bits 0 to 11; a right edge of 319 is stored as 1276, and 1276 / 4
    // gives 319 again.
    for (const Gfx_le* g = from; g < to; g++) {
        if ((g->w0 >> 24) == 0xF6) {
            out.push_back({int(g->w1 >> 12 & 0xFFF) / 4, int(g->w1 & 0xFFF) / 4, int(g->w0 >> 12 & 0xFFF) / 4,
                           int(g->w0 & 0xFFF) / 4});
        }
    }
    return out;
}

TEST(ViModes, ModeSetsScreenAndBufferSizes) {
    viInitVideoSettings();
    viSetVideoMode(1);
    EXPECT_EQ(viGetX(), 320);
    EXPECT_EQ(viGetY(), 240);
    EXPECT_EQ(viGetBufX(), 320);
    EXPECT_EQ(viGetBufY(), 240);
    viSetVideoMode(2);
    EXPECT_EQ(viGetX(), 640);
    EXPECT_EQ(viGetY(), 480);
    EXPECT_EQ(viGetBufY(), 480);
}

TEST(ViModes, FrameBuffersAndSwapAlternate) {
    viInitVideoSettings();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(viGetFrameBuf1()), 0x70000000u);
    // 0x25800 is 153,600 = 320 x 240 x 2 bytes, so the second buffer starts right where the first
    // ends.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(viGetFrameBuf2()), 0x70025800u);
    viSetVideoMode(1);
    viSetViewSize(300, 200);
    video_related_8();
    EXPECT_EQ(g_ViFrontIndex, 1);
    EXPECT_EQ(g_ViBackIndex, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(viGetFrameBuf1()), 0x70025800u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(viGetFrameBuf2()), 0x70000000u);
    EXPECT_EQ(viGetViewWidth(), 300) << "the new back settings start as a copy of the front";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(viGetTaskFrameBuf()), 0x70025800u);
    // Published for the scheduler in the frame's slot: width 320, scale 320 * 1024 / 640 = 512,
    // vertical scale 240 * 2048 / 480 = 1024.
    EXPECT_EQ(g_ViChangeVideoModes[1], 1);
    EXPECT_EQ(g_ViModes[1].comRegs.width, 320u);
    EXPECT_EQ(g_ViModes[1].comRegs.xScale, 512u);
    EXPECT_EQ(g_ViModes[1].fldRegs[0].origin, 640u);
    EXPECT_EQ(g_ViModes[1].fldRegs[1].yScale, 1024u);
}

// A frame's screen reaches the video layer through the mode the swap applies: the buffer's
// width and lines become the native size.
TEST(ViModes, EachScreenReachesTheVideoLayerAsItsNativeSize) {
    struct Case {
        s16 bufx, bufy; // 0: the mode's own buffer
        s32 wantW, wantH;
    };
    const Case cases[] = {{0, 0, 320, 240}, {440, 330, 440, 330}};
    for (const Case& c : cases) {
        viInitVideoSettings();
        viSchedInitMode();
        viSetVideoMode(1);
        if (c.bufx != 0) {
            // Must follow viSetVideoMode, which sets the buffer size itself and would overwrite
            // this one.
            viSetBuf(c.bufx, c.bufy);
        }
        videoUpdateNativeResolution(1, 1);
        video_related_8();
        viSchedSwap();
        EXPECT_EQ(videoGetNativeWidth(), c.wantW) << c.bufx << " x " << c.bufy;
        EXPECT_EQ(videoGetNativeHeight(), c.wantH) << c.bufx << " x " << c.bufy;
    }
}

TEST(ViFill, FillColourInBothColourModes) {
    struct Case {
        int r, g, b;
        u32 c16, c32;
    };
    // In 16-bit mode a channel loses its low three bits (255 becomes 31), the lowest bit stays set
    // and the half-word is repeated, so black is 0x00010001 and not zero. In 32-bit mode the
    // channels are whole bytes followed by 0xFF.
    const Case cases[] = {
        {255, 255, 255, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {255, 0, 0, 0xF801F801u, 0xFF0000FFu},
        {0, 0, 0, 0x00010001u, 0x000000FFu},
        {8, 16, 24, 0x08870887u, 0x081018FFu}, // 1 << 11 | 2 << 6 | 3 << 1 | 1 = 0x0887
    };
    for (const Case& c : cases) {
        Gfx_le g{};
        viSetColorMode16Bit();
        EXPECT_EQ(viSetFillColor(&g, c.r, c.g, c.b), &g + 1);
        EXPECT_EQ(g.w0, 0xF7000000u);
        EXPECT_EQ(g.w1, c.c16) << c.r << "," << c.g << "," << c.b;
        viSetColorMode32Bit();
        viSetFillColor(&g, c.r, c.g, c.b);
        EXPECT_EQ(g.w1, c.c32) << c.r << "," << c.g << "," << c.b;
    }
    // The colour mode is global. The view and layout tests below expect 16-bit values, so the
    // 32-bit mode must not be left on.
    viSetColorMode16Bit();
}

TEST(ViView, ViewportInQuarterPixelsForTheBackIndex) {
    viInitVideoSettings();
    viSetVideoMode(1);
    tst::usePlayers(1);
    viSetViewPosition(10, 20);
    viSetViewSize(300, 200);
    viSetFovY(60.0f);
    viSetAspect(1.5f);
    viSetZRange(10.0f, 1000.0f);
    Gfx_le list[8] = {};
    Gfx_le* end = viSetupCurrentPlayerView(list);
    ASSERT_EQ(end - list, 4);
    const Vp& vp = g_CurrentPlayer->viewports[g_ViBackIndex];
    // Half the size in quarter pixels: 300 / 2 * 4 = 600 and 200 / 2 * 4 = 400. The translation is
    // the centre in the same unit: (10 + 150) * 4 = 640 and (20 + 100) * 4 = 480.
    EXPECT_EQ(vp.vp.vscale[0], 600);
    EXPECT_EQ(vp.vp.vscale[1], 400);
    EXPECT_EQ(vp.vp.vtrans[0], 640);
    EXPECT_EQ(vp.vp.vtrans[1], 480);
    EXPECT_EQ(list[0].w0, 0x03800010u);
    EXPECT_EQ(list[0].w1, reinterpret_cast<uintptr_t>(&vp));
    EXPECT_EQ(list[1].w0 >> 24, 0x01u);
    EXPECT_EQ(list[2].w0, 0xBC00000Eu);
    EXPECT_EQ(list[2].w1, viGetPerspNorm());
    // 16-bit colour image of width 320 at the back frame buffer.
    EXPECT_EQ(list[3].w0, 0xFF000000u | (2u << 19) | 319u);
    EXPECT_EQ(list[3].w1, 0x70025800u);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->c_halfwidth, 150.0f);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->c_screentop, 20.0f);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->c_perspaspect, 1.5f);
    EXPECT_EQ(g_CurrentPlayer->projmatrixf, &g_viProjectionMatrixF);
    // The scales follow the forwarded view: H S_y = tan(fovy / 2) on the 200-line view.
    const double half = g_CurrentPlayer->c_perspfovy * 3.14159265358979 / 360;
    // The division by 360 both halves the angle and turns it into radians. 100 is half the view's
    // 200 lines, and 150 below is half its width of 300, with the aspect of 1.5 applied to the
    // horizontal scale alone.
    EXPECT_NEAR(g_CurrentPlayer->c_scaley, std::tan(half) / 100, 1e-7);
    EXPECT_NEAR(g_CurrentPlayer->c_scalex, 1.5 * std::tan(half) / 150, 1e-7);
}

struct LayoutCase {
    const char* name;
    int players;
    int current; // the current player (the shuffled order is 0, 1, 2, 3)
    int viewtop, viewy;
    std::vector<Rect> want;
};

void checkLayout(const LayoutCase& c) {
    SCOPED_TRACE(c.name);
    viInitVideoSettings();
    viSetVideoMode(1);
    tst::usePlayers(c.players);
    set_cur_player(c.current);
    g_ViBackData->viewtop = static_cast<s16>(c.viewtop);
    g_ViBackData->viewy = static_cast<s16>(c.viewy);
    Gfx_le list[32] = {};
    Gfx_le* end = viSetupScreensForNumPlayers(list);
    EXPECT_EQ(list[0].w0, 0xBA001402u);
    EXPECT_EQ(list[0].w1, 0x00300000u);
    EXPECT_EQ(list[2].w1, 0x00010001u) << "black";
    EXPECT_EQ(fills(list, end), c.want);
}

TEST(ViLayout, SplitScreenForOneToFourPlayers) {
    const LayoutCase cases[] = {
        {"one player, full view", 1, 0, 0, 240, {}},
        {"one player, letterboxed", 1, 0, 20, 200, {{0, 0, 319, 19}, {0, 220, 319, 239}}},
        {"two players, first", 2, 0, 0, 120, {{0, 119, 319, 120}}},
        {"two players, second: nothing shared", 2, 1, 0, 120, {}},
        {"two players, short views", 2, 0, 0, 100, {{0, 200, 319, 239}, {0, 119, 319, 120}}},
        {"three players", 3, 0, 0, 120, {{0, 119, 319, 120}, {159, 0, 160, 239}, {161, 121, 319, 239}}},
        {"four players", 4, 0, 0, 120, {{0, 119, 319, 120}, {159, 0, 160, 239}}},
        {"four players, third", 4, 2, 0, 120, {}},
    };
    for (const LayoutCase& c : cases) {
        checkLayout(c);
    }
}

TEST(ViShake, IntensityClampedAndEndsAfterTenRetraces) {
    struct Case {
        f32 intensity;
        s32 want;
    };
    // The value is held between 0 and 14 and its fraction is cut off, so 5.9 gives 5 and not 6.
    for (const Case& c : {Case{100.0f, 14}, Case{-3.0f, 0}, Case{5.9f, 5}, Case{14.0f, 14}}) {
        viShake(c.intensity);
        EXPECT_EQ(g_ViShakeIntensity.load(), c.want) << c.intensity;
    }
    viShake(8.0f);
    // Nine retraces must leave the full 8, and the tenth then brings 0: the strength is not faded
    // out on the way.
    for (int i = 0; i < 9; i++) {
        viVsyncRelated();
    }
    EXPECT_EQ(g_ViShakeIntensity.load(), 8) << "still shaking after 9 retraces";
    viVsyncRelated();
    EXPECT_EQ(g_ViShakeIntensity.load(), 0);
}

} // namespace
