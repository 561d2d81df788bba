// The player's screen tint: set at once, faded over ticks (colour and opacity), drawn as one
// translucent rectangle over the player's view (black while the display resolution switches),
// the hit-flash option; and the body's alpha fade.
#include "game/player/tolvfade.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/config.h"
#include "core/vi.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {

// Drives the current player's screen tint and body fade one tick at a time and checks the stored
// state or the display list that results. Each test starts with one player, a tick length of 1 and
// a known view, then sets a colour or starts a fade. The tests step the fade with ticks and read
// the outcome from the player record or from draw, which decodes the generated commands. The timer
// delta, frame counters and hit-flash option are globals that outlive a test, so TearDown puts
// them back.
class Fade : public testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_GlobalTimerDelta = 1.0f;
        // Position and size give the rectangle's far corner: 10 + 300 = 310 and 20 + 100 = 120.
        viSetViewPosition(10, 20);
        viSetViewSize(300, 100);
    }
    void TearDown() override {
        g_GlobalTimerDelta = 1.0f;
        // A counter left above zero would turn the next test's view black.
        cameraFrameCounter1 = cameraFrameCounter2 = 0;
        configSetValue("Game.NoHitFlash", 0);
    }
    static void ticks(s32 n) {
        for (s32 i = 0; i < n; i++) {
            currentPlayerUpdateColourScreenProperties();
        }
    }
    static player* p() { return g_CurrentPlayer; }

    // The words of the tint's list, and its primitive colour and rectangle (0 when none).
    struct Drawn {
        s32 words = 0;
        u32 prim = 0;
        u64 rectW0 = 0, rectW1 = 0;
    };
    // Counts the list entries between the start and the returned end, so an empty list gives 0. If
    // a command occurs twice, the last one is kept.
    static Drawn draw() {
        Gfx_le list[64];
        std::memset(list, 0, sizeof list);
        Gfx_le* end = currentPlayerDrawFade(list);
        Drawn d;
        d.words = static_cast<s32>(end - list);
        for (Gfx_le* g = list; g < end; g++) {
            // The top byte of the first word is the command's opcode.
            const u32 op = static_cast<u32>(g->w0 >> 24);
            if (op == 0xFA) {
                d.prim = static_cast<u32>(g->w1);
            } else if (op == 0xF6) {
                d.rectW0 = g->w0;
                d.rectW1 = g->w1;
            }
        }
        return d;
    }
};

TEST_F(Fade, ALengthZeroFadeCompletesOnTheNextStep) {
    currentPlayerSetFadeFrac(0, 0.8f);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 0);
    ticks(1);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 1);
    EXPECT_FLOAT_EQ(p()->colourscreenfrac, 0.8f);
}

TEST_F(Fade, AFadeOf60TicksIsHalfWayAfter30) {
    currentPlayerSetFadeFrac(60, 1);
    ticks(30);
    EXPECT_FLOAT_EQ(p()->colourscreenfrac, 0.5f);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 0);
    ticks(30);
    EXPECT_FLOAT_EQ(p()->colourscreenfrac, 1.0f);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 1);
}

TEST_F(Fade, AColourFadeMovesEachChannelTruncated) {
    currentPlayerSetFadeColour(255, 255, 255, 0);
    currentPlayerAdjustFade(60, 0, 100, 255, 1);
    // Truncation goes toward zero: -127.5 becomes -127 and red reads 128, where rounding down
    // would give 127.
    ticks(30);
    // 255 + int(-255 / 2), 255 + int(-155 / 2), 255.
    EXPECT_EQ(p()->colourscreenred, 128);
    EXPECT_EQ(p()->colourscreengreen, 178);
    EXPECT_EQ(p()->colourscreenblue, 255);
    ticks(30);
    EXPECT_EQ(p()->colourscreenred, 0);
    EXPECT_EQ(p()->colourscreengreen, 100);
}

TEST_F(Fade, TheTintIsOneRectangleOverTheView) {
    EXPECT_EQ(draw().words, 0) << "a clear tint draws nothing";
    currentPlayerSetFadeColour(150, 0, 0, 0.5f);
    const Drawn d = draw();
    EXPECT_EQ(d.prim, 0x9600007Fu); // alpha int(0.5 x 255)
    // Left 10, top 20, right 310, bottom 120, in quarter pixels.
    EXPECT_EQ(d.rectW1, (10u * 4) << 12 | 20u * 4);
    // The mask drops the opcode byte and leaves the right edge above bit 12 and the bottom edge
    // below it.
    EXPECT_EQ(d.rectW0 & 0xFFFFFF, (310u * 4) << 12 | 120u * 4);
}

TEST_F(Fade, WhileTheResolutionSwitchesTheViewIsBlack) {
    cameraFrameCounter1 = 2;
    const Drawn d = draw();
    EXPECT_EQ(d.prim, 0x000000FFu);
    EXPECT_NE(d.rectW0, 0u);
}

TEST_F(Fade, WithoutTheHitFlashAWhiteFlashDrawsNothingButAFadeToBlackDarkens) {
    ASSERT_EQ(configSetValue("Game.NoHitFlash", 1), 1);
    currentPlayerSetFadeColour(255, 255, 255, 0.4f);
    EXPECT_EQ(p()->colourscreenfrac, 0.0f);
    EXPECT_EQ(draw().words, 0);
    currentPlayerSetFadeColour(0, 0, 0, 0.3f);
    EXPECT_FLOAT_EQ(p()->colourscreenfrac, 0.3f);
    // The fade starts from the 0.3 just set and ends at opacity 1, hence alpha 0xFF after 60
    // ticks.
    currentPlayerAdjustFade(60, 0, 0, 0, 1);
    ticks(60);
    EXPECT_EQ(draw().prim, 0x000000FFu);
}

TEST_F(Fade, TheBodyFadesFromItsAlphaToTheTarget) {
    ChrRecord chr{};
    chr.fadealpha = 255;
    PropRecord body{};
    body.chr = &chr;
    p()->prop = &body;
    // Runs from 255 / 255 = 1 down to 0, so 60 of the 120 ticks leave 0.5.
    currentPlayerStartChrFade(120, 0);
    for (s32 i = 0; i < 60; i++) {
        currentPlayerTickChrFade();
    }
    EXPECT_EQ(chr.fadealpha, 127); // int(0.5 x 255)
    for (s32 i = 0; i < 60; i++) {
        currentPlayerTickChrFade();
    }
    EXPECT_EQ(chr.fadealpha, 0);
    // A negative maximum time marks that no body fade is running.
    EXPECT_LT(p()->tolvfadetimemax60, 0.0f);
    // Without a character there is nothing to fade.
    p()->prop = nullptr;
    currentPlayerStartChrFade(30, 1);
    EXPECT_LT(p()->tolvfadetimemax60, 0.0f);
}

} // namespace
