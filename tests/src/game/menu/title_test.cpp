// The legal screen (its timings and keys, in both programs) and its drawing from the title
// bank and the menu font, and the switch-screens pause's own step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets_synth/synth_front.h"
#include "cart/romfixups.h"
#include "core/joy.h"
#include "core/vi.h"
#include "font_builder.h"
#include "game/lang/language.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/text.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "region.h"
#include "synth_front.h"

namespace {

// The last tick on which the screen still stands; the change is requested on the next one, tick
// 201 or 241.
const s32 kLegalTicks = g_region.pal ? 200 : 240;

// The screen keeps its state in globals, so SetUp puts them back to known values before each test;
// a test then calls the init function once and the interface function once per frame.
class LegalScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        menuSetBootValues();
        // MENU_INVALID means nothing is requested; the tests see a change as this value being
        // replaced.
        menu_update = MENU_INVALID;
        maybe_prev_menu = MENU_INVALID;
        // Points at the same slot the tests write their buttons to, so code reading through the
        // pointer sees them.
        g_ContDataPtr = &g_ContData[0];
        g_ContData[0].buttonspressed[0] = 0;
        g_ContData[0].playbackcontcount = -1; // live controllers
        g_ConnectedControllers = 1;
        // One tick per frame, so the frame number in runTo is also the timer's value.
        g_ClockTimer = 1;
    }
    // Runs the interface until the timer reaches `ticks`, pressing A on the last frame when
    // `key` is set; returns the change requested through the pause.
    s32 runTo(s32 ticks, bool key) {
        init_menu00_legalscreen();
        for (s32 t = 1; t <= ticks; t++) {
            g_ContData[0].buttonspressed[0] = key && t == ticks ? CONT_A : 0;
            interface_menu00_legalscreen();
            if (menu_update != MENU_INVALID && t < ticks) {
                // Carries the tick for the failure message: a change at tick 7 of 10 returns -107.
                return -100 - t; // left too early
            }
        }
        g_ContData[0].buttonspressed[0] = 0;
        return menu_update;
    }
};

TEST_F(LegalScreen, KeysAndTimeOut) {
    // `ticks` is the number of frames run and `want` the request standing after the last of them;
    // the first two numbers go into the two first-visit flags.
    struct Case {
        const char* name;
        s32 firstLegal, firstTitle, controllers, ticks;
        bool key;
        s32 want;
    } cases[] = {
        {"first visit: keys ignored", 1, 1, 1, 10, true, MENU_INVALID},
        {"later visit, title not yet passed", 0, 1, 1, 10, true, MENU_PALVARON_LOGO},
        {"later visit, title passed", 0, 0, 1, 10, true, MENU_FILE_SELECT},
        {"a key on the last tick still counts", 0, 0, 1, kLegalTicks, true, MENU_FILE_SELECT},
        {"the whole time, nothing yet", 1, 1, 1, kLegalTicks, false, MENU_INVALID},
        {"time out", 1, 1, 1, kLegalTicks + 1, false, MENU_PALVARON_LOGO},
        {"time out with no controller at start-up", 1, 1, 0, kLegalTicks + 1, false, MENU_NO_CONTROLLERS},
        {"time out with no controller later", 0, 1, 0, kLegalTicks + 1, false, MENU_PALVARON_LOGO},
    };
    for (const Case& c : cases) {
        // A request left by the case before would otherwise look like an early exit at tick 1
        // (-101).
        menu_update = MENU_INVALID;
        is_first_time_on_legal_screen = c.firstLegal;
        is_first_time_on_main_menu = c.firstTitle;
        g_ConnectedControllers = c.controllers ? 1 : 0;
        EXPECT_EQ(runTo(c.ticks, c.key), c.want) << c.name;
        EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << c.name << ": always through the pause";
    }
    update_menu00_legalscreen();
    EXPECT_EQ(is_first_time_on_legal_screen, 0);
}

TEST_F(LegalScreen, ClockTicksCountNotFrames) {
    g_ClockTimer = 3;
    is_first_time_on_legal_screen = 1;
    init_menu00_legalscreen();
    EXPECT_EQ(g_MenuTimer, 0);
    s32 frames = 0;
    // The bound ends the loop even if the screen never asks to leave.
    while (menu_update == MENU_INVALID && frames < 1000) {
        interface_menu00_legalscreen();
        frames++;
    }
    // The timer must pass the limit, not just reach it: in steps of 3, 67 frames give 201 against
    // 200, and 81 give 243 against 240, where frame 80 stands at exactly 240.
    EXPECT_EQ(frames, kLegalTicks / 3 + 1);
    EXPECT_EQ(maybe_is_in_menu, 1);
}

// The title bank in console memory (fixed up as the loader does) and the synthetic fonts, with
// solid glyphs (the places below are worked from their boxes), as the two loaded fonts; both put
// back at the end.
struct TitleData {
    tst::GfxArena arena;
    tst::LoadedFont small{bytes(0)}, menu{bytes(1)};
    // Member initialisers run before the constructor's body, so these two hold the values from
    // before the body replaces them.
    u8* savedBank = g_LangBanks[39];
    s32 savedJ = j_text_trigger;
    // 0 gives the bytes for the small font, 1 those for the menu font.
    static std::vector<u8> bytes(int which) {
        const std::string rom = tst::synthFontBytes(which, tst::FontLook::Solid);
        return std::vector<u8>(rom.begin(), rom.end());
    }
    TitleData() {
        tst::ensureConsoleMemory();
        const std::string bank = synth::synthTitleBank();
        u8* b = static_cast<u8*>(arena.host(arena.putBytes(bank.data(), bank.size())));
        romdataFixupLangBank(b, static_cast<u32>(bank.size()));
        g_LangBanks[39] = b;
        ptrFontBankGothic = small.get();
        ptrFontBankGothicChars = small.chars();
        ptrFontZurichBold = menu.get();
        ptrFontZurichBoldChars = menu.chars();
        j_text_trigger = 0;
        viSetXY(440, 330);
        viSetBuf(440, 330);
    }
    ~TitleData() {
        g_LangBanks[39] = savedBank;
        j_text_trigger = savedJ;
        // The fonts belong to `small` and `menu`, which are destroyed right after this body, so
        // the pointers must not outlive them.
        ptrFontBankGothic = ptrFontZurichBold = nullptr;
        ptrFontBankGothicChars = ptrFontZurichBoldChars = nullptr;
    }
};

// Counts the commands in [from, to) whose top byte is `op`; an empty range gives 0.
size_t countOp(const Gfx_le* from, const Gfx_le* to, u32 op) {
    size_t n = 0;
    for (const Gfx_le* g = from; g < to; g++) {
        n += static_cast<u32>(g->w0 >> 24) == op;
    }
    return n;
}

TEST_F(LegalScreen, TwelveLinesFromTheTitleBankAtTheirPlaces) {
    TitleData data;
    // The constructor is given no length, so the buffer has to be large enough for the whole list.
    std::vector<Gfx_le> dl(4096);
    Gfx_le* end = constructor_menu00_legalscreen(dl.data());
    std::vector<std::pair<s32, s32>> corners;
    size_t white = 0;
    for (Gfx_le* g = dl.data(); g < end; g++) {
        const u32 op = static_cast<u32>(g->w0 >> 24);
        // 0xE4 is a texture rectangle, one per glyph drawn. Its second word has the upper left
        // corner in quarter pixels, x above y in 12 bits each: (171, 30) is 684 and 120, or
        // 0x2AC078.
        if (op == 0xE4) {
            corners.push_back(
                {static_cast<s32>((g->w1 >> 12 & 0xFFF) / 4), static_cast<s32>((g->w1 & 0xFFF) / 4)});
        }
        // 0xFA sets the primitive colour, here opaque white; twelve are expected, as many as there
        // are lines.
        white += op == 0xFA && g->w1 == 0xFFFFFFFFu;
    }
    EXPECT_EQ(dl[0].w0, 0xBA001402u) << "the black clear first: fill mode";
    EXPECT_EQ(dl[1].w0 >> 24, 0xFFu) << "the frame buffer as the colour image";
    EXPECT_EQ(dl[2].w0, 0xF7000000u);
    // The fill colour holds two 16-bit pixels, and the mask leaves out the lowest bit of each, so
    // 0 and 0x00010001 both pass.
    EXPECT_EQ(dl[2].w1 & 0xFFFEFFFEu, 0u) << "colour bits 0, only the coverage bits";
    // 9 lines of 10 glyphs and 3 of 11.
    EXPECT_EQ(corners.size(), 123u);
    EXPECT_EQ(white, 12u);
    // Line 1 centred on 220: "LEGAL LINE 1" is 10 glyphs of 9 and two spaces of 5, 100 wide.
    ASSERT_FALSE(corners.empty());
    // 220 less half of 100 is 170, and the glyph's box starts one pixel right of that, as it does
    // in the two checks below.
    EXPECT_EQ(corners[0], (std::pair<s32, s32>{171, 30}));
    EXPECT_EQ(corners[10], (std::pair<s32, s32>{35, 83})) << "line 2 left-aligned at (34, 83)";
    // Nine lines of 10 glyphs and two of 11 come before it, so its first glyph has index 112.
    EXPECT_EQ(corners[112], (std::pair<s32, s32>{81, 280})) << "the last line at (80, 280)";
}

TEST_F(LegalScreen, TabsAreRotatedTextWithABoxWhileHighlighted) {
    TitleData data;
    std::vector<Gfx_le> dl(2048);
    struct Case {
        Gfx_le* (*draw)(Gfx_le*);
        s32* highlight;
        size_t glyphs;
    } cases[] = {
        {frontAddStartTabText, &tab_start_highlight, 5},   // "START"
        {frontAddNextTabText, &tab_next_highlight, 4},     // "NEXT"
        {frontAddPreviousTabText, &tab_prev_highlight, 8}, // "PREVIOUS"
        {frontAddNextTabMoreText, &tab_next_highlight, 4}, // the literal "NEXT"
    };
    for (const Case& c : cases) {
        // `lit` is also the number of fill rectangles (0xF6) expected: none, then one.
        for (s32 lit : {0, 1}) {
            *c.highlight = lit;
            Gfx_le* end = c.draw(dl.data());
            // 0xE5 is the texture rectangle with its axes swapped; a glyph clipped away would
            // lower the count.
            EXPECT_EQ(countOp(dl.data(), end, 0xE5), c.glyphs) << "turned a quarter, all on screen";
            EXPECT_EQ(countOp(dl.data(), end, 0xE4), 0u);
            EXPECT_EQ(countOp(dl.data(), end, 0xF6), static_cast<size_t>(lit))
                << "the box only when highlighted";
            // Orientation and spacing are globals, so a tab that left them set would also turn or
            // spread the text drawn after it.
            EXPECT_EQ(text_orientation, 0) << "reset after the tab";
            EXPECT_EQ(text_spacing, 0);
            *c.highlight = 0;
        }
    }
}

TEST_F(LegalScreen, FrontTextIsOutlinedInJapaneseMode) {
    TitleData data;
    std::vector<Gfx_le> dl(2048);
    for (s32 j : {0, 1}) {
        j_text_trigger = j;
        // Passed by pointer, so they are set anew for each mode and both start at (40, 40).
        s32 x = 40, y = 40;
        Gfx_le* end = frontPrintText(dl.data(), &x, &y, "AB", ptrFontZurichBoldChars, ptrFontZurichBold, 0xFF,
                                     440, 330, 0, 0);
        // Two glyphs give 2 rectangles plain and 18 outlined, nine for each glyph.
        EXPECT_EQ(countOp(dl.data(), end, 0xE4), j ? 18u : 2u) << j;
        bool glow = false;
        for (Gfx_le* g = dl.data(); g < end; g++) {
            // The outline's colour: red 160, green 150, blue 40, alpha 140.
            glow = glow || (static_cast<u32>(g->w0 >> 24) == 0xFA && g->w1 == 0xA096288Cu);
        }
        EXPECT_EQ(glow, j == 1);
    }
}

TEST_F(LegalScreen, SwitchScreensStepWaitsForFourFramesAndTheScreen) {
    menu_update = MENU_FILE_SELECT;
    g_MenuTimer = 0;
    micro_related_flag = 1;
    // Six steps are more than the four needed, so only the flag can be holding the change back.
    for (int f = 0; f < 6; f++) {
        interface_menu17_switchscreens();
    }
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << "the screen change is still pending";
    micro_related_flag = 0;
    // Starts the count again, so the steps made under the flag do not shorten the wait.
    g_MenuTimer = 0;
    for (int f = 0; f < 3; f++) {
        interface_menu17_switchscreens();
        EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << f;
    }
    // The fourth step moves the request from menu_update to maybe_prev_menu and clears it.
    interface_menu17_switchscreens();
    EXPECT_EQ(maybe_prev_menu, MENU_FILE_SELECT);
    EXPECT_EQ(menu_update, MENU_INVALID);
}

} // namespace
