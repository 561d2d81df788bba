// The cheat options page and the no-controller page: which entry the pointer addresses in one
// and two columns, the highlight held while A or Z is down, the toggles and the way back, and
// what the pages draw (read through recording text and box calls, a glyph 6 pixels wide).
#include "solo_pages_kit.h"

#include "game/menu/frontend.h"
#include "game/menu/menu_cheat.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/menu/text.h"
#include "game/player/cheat.h"

namespace {

struct Drawn {
    s32 x, y;
    std::string text;
    u32 colour, outline;
    bool operator==(const Drawn&) const = default;
};
struct Box {
    s32 l, t, r, b;
    u32 colour;
    bool operator==(const Box&) const = default;
};
std::vector<Drawn> g_texts;
std::vector<Box> g_boxes;
std::string g_names[75];

} // namespace

Gfx_le* frontPrintText(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                       s32 colour, s32 /*width*/, s32 /*height*/, s32 /*yOffset*/, s32 /*lineHeight*/) {
    g_texts.push_back({*x, *y, text, static_cast<u32>(colour), 0});
    return gdl;
}
Gfx_le* textRender(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                   u32 colour, s32 /*width*/, s32 /*height*/, u32 /*yOffset*/, s32 /*lineHeight*/) {
    g_texts.push_back({*x, *y, text, colour, 0});
    return gdl;
}
Gfx_le* textRenderOutlined(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                           u32 colour, u32 colour2, s32 /*width*/, s32 /*height*/, s32 /*yOffset*/,
                           s32 /*lineHeight*/) {
    g_texts.push_back({*x, *y, text, colour, colour2});
    return gdl;
}
void textMeasure(s32* height, s32* width, const char* text, fontchar* /*chars*/, font* /*fnt*/, s32 /*lh*/) {
    s32 n = 0;
    for (const char* c = text; *c; c++) {
        n += *c != '\n';
    }
    *width = 6 * n;
    *height = 10;
}
Gfx_le* microcode_constructor_related_to_menus(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry, u32 color) {
    g_boxes.push_back({ulx, uly, lrx, lry, color});
    return gdl;
}
u8* cheatGetMenuTextPointer(u32 cheat) {
    return cheat < 75 ? reinterpret_cast<u8*>(g_names[cheat].data()) : nullptr;
}

namespace {

using solokit::Pages;
using solokit::sounds;

constexpr u32 kBlack = 0x000000FF, kRed = 0xA00000FF, kWhite = 0xFFFFFFFF;

class CheatPage : public Pages {
  protected:
    void SetUp() override {
        Pages::SetUp();
        for (s32 c = 0; c < 75; c++) {
            g_names[c] = "CHEAT" + std::to_string(c); // 6 or 7 glyphs
        }
        std::memset(cheat_available, 0, sizeof cheat_available);
        std::memset(g_CheatActivated, 0, sizeof(u8) * 75);
        ptrFontZurichBold = &font_;
        ptrFontZurichBoldChars = font_.chars;
        useBank(solokit::titleBank(280, {{115, "ON"}, {116, "OFF"}, {118, "NO PAD"}, {119, "PLUG ONE IN"}}));
        g_texts.clear();
        g_boxes.clear();
    }
    void TearDown() override {
        ptrFontZurichBold = nullptr;
        ptrFontZurichBoldChars = nullptr;
        Pages::TearDown();
    }
    // The earned cheats are 1 to n, every third one from 3 on (so the list is not 1, 2, 3...).
    void earn(s32 n) {
        for (s32 i = 0; i < n; i++) {
            cheat_available[3 + 3 * i] = 1;
        }
        init_menu15_cheat();
    }
    void frame(f32 x, f32 y, u16 pressed, u16 held = 0) {
        at(x, y);
        input(pressed, held);
        interface_menu15_cheat();
        input(0, 0);
    }
    bool drew(const Drawn& d) const { return std::find(g_texts.begin(), g_texts.end(), d) != g_texts.end(); }
    font font_{};
    std::vector<Gfx_le> dl_ = std::vector<Gfx_le>(4096);
};

TEST_F(CheatPage, EntryUnderThePointer) {
    struct Case {
        s32 count;
        f32 x, y;
        s32 want;
    } cases[] = {
        // One column: the right half of the page still addresses the left column.
        {12, 300.0f, 100.0f, 2},
        {12, 100.0f, 300.0f, 11},
        {12, 100.0f, 500.0f, 11},
        {12, 100.0f, 52.0f, 0},
        {12, 100.0f, 73.0f, 1},
        // Thirteen: the right column has one row; x 219.9 truncates to 219, the left column.
        {13, 219.9f, 100.0f, 2},
        {13, 220.0f, 100.0f, 12},
        {13, 220.0f, 300.0f, 12},
        {13, 220.0f, 40.0f, 0},
        // Twenty: eight rows on the right.
        {20, 250.0f, 130.0f, 15},
        {20, 250.0f, 250.0f, 19},
        {20, 250.0f, 53.0f, 12},
        {20, 250.0f, 52.9f, 0},
        {20, 100.0f, 250.0f, 9},
        {20, 219.0f, 250.0f, 9},
        // Fewer than a column.
        {3, 100.0f, 300.0f, 2},
        {0, 100.0f, 300.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cheatPageEntryAt(c.x, c.y, c.count), c.want) << c.count << " at " << c.x << ", " << c.y;
    }
}

TEST_F(CheatPage, InitListsTheEarnedCheatsInOrder) {
    cheat_available[0] = 1; // not a cheat
    cheat_available[74] = 1;
    cheat_available[1] = 1;
    cheat_available[40] = 1;
    init_menu15_cheat();
    ASSERT_EQ(totalunlockedcheats, 3);
    EXPECT_EQ(arrayUnlockedCheats[0], 1u);
    EXPECT_EQ(arrayUnlockedCheats[1], 40u);
    EXPECT_EQ(arrayUnlockedCheats[2], 74u);
}

TEST_F(CheatPage, HighlightAndToggle) {
    earn(20); // cheats 3, 6, ... 60
    frame(250.0f, 130.0f, 0);
    EXPECT_EQ(cheathighlighted, 15);
    EXPECT_EQ(tab_prev_highlight, 0);
    // A chooses it: cheat 48 goes on, and off again with Z.
    frame(250.0f, 130.0f, CONT_A, CONT_A);
    EXPECT_EQ(MP_menu_selected_option, 1u);
    EXPECT_EQ(g_CheatActivated[48], 1);
    frame(250.0f, 130.0f, CONT_G, CONT_G);
    EXPECT_EQ(g_CheatActivated[48], 0);
    EXPECT_EQ(sounds, (std::vector<s16>{199, 199}));
    // While A is held the highlight stays where it was.
    frame(100.0f, 53.0f, 0, CONT_A);
    EXPECT_EQ(cheathighlighted, 15);
    frame(100.0f, 53.0f, 0);
    EXPECT_EQ(cheathighlighted, 0);
    EXPECT_EQ(MP_menu_selected_option, 0u);
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID);
}

TEST_F(CheatPage, PreviousTab) {
    struct Case {
        const char* name;
        f32 x, y;
        u16 pressed;
    } cases[] = {
        {"A on PREVIOUS", 391.0f, 224.0f, CONT_A},
        {"Z on PREVIOUS", 400.0f, 300.0f, CONT_G},
        {"B anywhere", 100.0f, 100.0f, CONT_B},
    };
    for (const Case& c : cases) {
        earn(4);
        maybe_prev_menu = MENU_INVALID;
        gamemode = GAMEMODE_CHEATS;
        sounds.clear();
        frame(c.x, c.y, 0); // the highlight is taken while A and Z are up
        frame(c.x, c.y, c.pressed, c.pressed & (CONT_A | CONT_G));
        EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT) << c.name;
        EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f) << c.name;
        EXPECT_FLOAT_EQ(cursor_v_pos, 290.0f) << c.name;
        EXPECT_EQ(sounds, std::vector<s16>{199}) << c.name;
        for (s32 cheat = 0; cheat < 75; cheat++) {
            EXPECT_EQ(g_CheatActivated[cheat], 0) << c.name;
        }
    }
    // Just left of the tab, or above its split, is the list.
    earn(4);
    frame(390.0f, 300.0f, 0);
    EXPECT_EQ(tab_prev_highlight, 0);
    EXPECT_EQ(cheathighlighted, 3);
    frame(391.0f, 223.0f, 0);
    EXPECT_EQ(tab_prev_highlight, 0);
}

TEST_F(CheatPage, DrawsTwoColumnsWithStatesAndTheHighlightBox) {
    earn(13); // cheats 3 ... 39; entry 12 is cheat 39, alone on the right
    g_CheatActivated[6] = 1;
    g_CheatActivated[39] = 1;
    frame(230.0f, 60.0f, 0);
    ASSERT_EQ(cheathighlighted, 12);
    constructor_menu15_cheat(dl_.data());
    EXPECT_TRUE(drew({55, 53, "CHEAT3", kBlack, 0}));
    EXPECT_TRUE(drew({179, 53, "OFF", kBlack, 0}));
    EXPECT_TRUE(drew({55, 73, "CHEAT6", kBlack, 0}));
    EXPECT_TRUE(drew({179, 73, "ON", kRed, 0}));
    EXPECT_TRUE(drew({55, 273, "CHEAT36", kBlack, 0}));
    EXPECT_TRUE(drew({220, 53, "CHEAT39", kBlack, 0}));
    EXPECT_TRUE(drew({344, 53, "ON", kRed, 0}));
    // CHEAT39 is 42 wide: the box ends at 42 + 225.
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(std::find(g_boxes.begin(), g_boxes.end(), Box{218, 52, 267, 67, 50}) != g_boxes.end());
    // A left-column highlight: CHEAT12 (entry 3) at y 113, 42 + 60.
    frame(100.0f, 115.0f, 0);
    g_boxes.clear();
    constructor_menu15_cheat(dl_.data());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], (Box{53, 112, 102, 127, 50}));
    // On PREVIOUS no entry is boxed (the tab draws its own).
    frame(400.0f, 300.0f, 0);
    g_boxes.clear();
    constructor_menu15_cheat(dl_.data());
    for (const Box& b : g_boxes) {
        EXPECT_TRUE(b.l != 53 && b.l != 218) << b.l << ", " << b.t;
    }
}

TEST_F(CheatPage, NoControllerPageCentresItsTwoLines) {
    for (s32 jtext : {0, 1}) {
        j_text_trigger = jtext;
        g_texts.clear();
        constructor_menu16_nocontrollers(dl_.data());
        const u32 outline = jtext ? 0x008000FFu : 0u;
        // "NO PAD" is 36 wide and "PLUG ONE IN" 66, both 10 high.
        ASSERT_EQ(g_texts.size(), 2u) << jtext;
        EXPECT_EQ(g_texts[0], (Drawn{202, 148, "NO PAD", kWhite, outline})) << jtext;
        EXPECT_EQ(g_texts[1], (Drawn{187, 172, "PLUG ONE IN", kWhite, outline})) << jtext;
    }
}

} // namespace
