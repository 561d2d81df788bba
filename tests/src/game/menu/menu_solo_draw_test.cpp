// What the file select and the solo pages draw, read through recording text and box calls (a
// glyph 6 pixels wide and 10 high): the folders' labels at their places, the erase
// confirmation, the COPY and ERASE hot boxes, the mode lines, the difficulty lines (also in the
// Japanese text mode) and the sliders' fills and values.
#include "solo_pages_kit.h"

#include "font_builder.h"
#include "synth_front.h"

#include <cstdio>

#include "game/menu/menu_common.h"
#include "game/menu/menu_fileselect.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/menu/text.h"

namespace {

// One recorded text call. Equality compares all four fields, so an expectation has to give the
// exact place, colour and string, including a trailing "\n".
struct Drawn {
    s32 x, y;
    std::string text;
    u32 colour;
    bool operator==(const Drawn&) const = default;
};
// One recorded box call: the left, top, right and bottom edges as passed, and the colour.
struct Box {
    s32 l, t, r, b;
    u32 colour;
    bool operator==(const Box&) const = default;
};
// Filled by the recording calls below, which only append. A test that draws several times clears
// both lists before each drawing, or an earlier case's entries could satisfy a later expectation.
std::vector<Drawn> g_texts;
std::vector<Box> g_boxes;

} // namespace

// Stands outside the unnamed namespace because the menu code has to link to it. It notes the
// position at the time of the call and leaves *x, *y and the display list as they were, so a
// caller that prints again without setting a position prints at the same place.
Gfx_le* frontPrintText(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                       s32 colour, s32 /*width*/, s32 /*height*/, s32 /*yOffset*/, s32 /*lineHeight*/) {
    g_texts.push_back({*x, *y, text, static_cast<u32>(colour)});
    return gdl;
}
// Newlines add no width and the height stays 10 however many lines the text has: "SECRET\n"
// measures 36 by 10. The expected coordinates in the tests are worked out from these sizes.
void textMeasure(s32* height, s32* width, const char* text, fontchar* /*chars*/, font* /*fnt*/, s32 /*lh*/) {
    s32 n = 0;
    for (const char* c = text; *c; c++) {
        n += *c != '\n';
    }
    *width = 6 * n;
    *height = 10;
}
// Keeps the corners in the order they are passed and adds no command to the list.
Gfx_le* microcode_constructor_related_to_menus(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry, u32 color) {
    g_boxes.push_back({ulx, uly, lrx, lry, color});
    return gdl;
}

namespace {

using solokit::Pages;

class Drawing : public Pages {
  protected:
    // The base fixture is set up first, then the font and the text bank. The records are emptied
    // last, so a test starts with none.
    void SetUp() override {
        Pages::SetUp();
        // The synthetic menu font, for the options label that draws with the real text code.
        ptrFontZurichBold = menuFont_.get();
        ptrFontZurichBoldChars = menuFont_.chars();
        // Each id gets its own string, so a recorded text shows which id was looked up. "ONE" and
        // "ONE*" differ only to tell entry 29 from entry 117.
        useBank(solokit::titleBank(280, {{19, "AGENT"},  {20, "SECRET"}, {21, "TULMARN"}, {22, "VEX"},
                                         {23, "ERASE?"}, {24, "CANCEL"}, {25, "CONFIRM"}, {26, "MISSION "},
                                         {27, "COPY"},   {28, "ERASE"},  {29, "ONE"},     {30, "MULTI"},
                                         {31, "CHEATS"}, {36, "EASY"},   {37, "MIDDLE"},  {38, "HARD"},
                                         {39, "CUSTOM"}, {117, "ONE*"},  {265, "A"},      {266, "BB"},
                                         {267, "CCC"},   {268, "DDDD"}}));
        g_texts.clear();
        g_boxes.clear();
    }
    // The globals point into menuFont_, which is destroyed with the fixture after this step, so
    // they are cleared while it still exists.
    void TearDown() override {
        ptrFontZurichBold = nullptr;
        ptrFontZurichBoldChars = nullptr;
        Pages::TearDown();
    }
    // True if at least one recorded text matches exactly. Neither the drawing order nor repeats
    // are checked.
    bool drew(const Drawn& d) const {
        for (const Drawn& t : g_texts) {
            if (t == d) {
                return true;
            }
        }
        return false;
    }
    bool boxed(const Box& b) const {
        for (const Box& x : g_boxes) {
            if (x == b) {
                return true;
            }
        }
        return false;
    }
    std::vector<Gfx_le> dl_ = std::vector<Gfx_le>(4096);
    // Static because menuFont_'s initializer calls it while the fixture is still being
    // constructed.
    static std::vector<u8> fontBytes() {
        const std::string rom = tst::synthFontBytes(1);
        return std::vector<u8>(rom.begin(), rom.end());
    }
    tst::LoadedFont menuFont_{fontBytes()};
};

// Red, green, blue and alpha from the top byte down. The small colours in the expectations are
// therefore black with a low alpha: 0x32 is alpha 50 and 112 is a fainter black than kBlack.
constexpr u32 kFolderText = 0xEBD879FF, kBlack = 0x000000FF, kWhite = 0xFFFFFFFF;

TEST_F(Drawing, FolderLabelsBelowEachFolder) {
    // Folder 1 at (400, 85) under the kit's projection: SECRET\n is 36 wide, so x = 400 - 18 - 1.
    solokit::highest[1][0] = 4;
    // The second index holds the part in 0 and the difficulty in 1. Difficulty 1 is labelled
    // SECRET and 3 is labelled VEX.
    solokit::highest[1][1] = 1;
    solokit::highest[3][0] = 9; // folder 3 at (310, 185), the hardest: only its name
    solokit::highest[3][1] = 3;
    interface_menu05_fileselect();
    constructor_menu05_fileselect(dl_.data());
    EXPECT_TRUE(drew({381, 106, "SECRET\n", kFolderText}));
    // "MISSION 2.ii\n": 12 glyphs, 72 wide.
    EXPECT_TRUE(drew({363, 130, "MISSION 2.ii\n", kFolderText}));
    EXPECT_TRUE(drew({300, 206, "VEX\n", kFolderText}));
    // A mission line for folder 3 would be at 185 + 45 = 230, a y that no other text expected here
    // uses.
    for (const Drawn& t : g_texts) {
        EXPECT_NE(t.y, 230) << "no mission line under the hardest: " << t.text;
    }
    // COPY and ERASE centred on 285, the hot boxes reaching their texts' right ends.
    EXPECT_TRUE(drew({207, 280, "COPY", kWhite}));
    EXPECT_TRUE(drew({289, 280, "ERASE", kWhite}));
    // The right ends follow from the measured widths: 207 + 4 × 6 = 231 and 289 + 5 × 6 = 319.
    EXPECT_FLOAT_EQ(folder_option_COPY_bound.right, 231.0f);
    EXPECT_FLOAT_EQ(folder_option_ERASE_bound.right, 319.0f);
}

// The frame, the question and CANCEL keep their places in both text modes; only CONFIRM moves,
// from x 128 to 152. Choice 1 is CANCEL and 0 is CONFIRM, and the chosen one turns white.
TEST_F(Drawing, EraseConfirmationBox) {
    for (s32 jtext : {0, 1}) {
        j_text_trigger = jtext;
        interface_menu05_fileselect();
        folder_selected_for_deletion = 0; // folder 0 at (130, 85)
        for (s32 choice : {1, 0}) {
            folder_selected_for_deletion_choice = choice;
            g_texts.clear();
            g_boxes.clear();
            constructor_menu05_fileselect(dl_.data());
            EXPECT_TRUE(boxed({81, 110, 180, 152, 0x32})) << jtext;
            EXPECT_TRUE(drew({83, 115, "ERASE?", kFolderText}));
            const s32 confirmX = jtext ? 152 : 128;
            EXPECT_TRUE(drew({83, 135, "CANCEL", choice == 1 ? kWhite : kFolderText}));
            EXPECT_TRUE(drew({confirmX, 135, "CONFIRM", choice == 0 ? kWhite : kFolderText})) << jtext;
            // The highlighted choice on its own box: CANCEL 36 wide, CONFIRM 42.
            const Box lit = choice == 1 ? Box{82, 134, 83 + 36 + 3, 145, 0x32}
                                        : Box{confirmX - 1, 134, confirmX + 42 + 3, 145, 0x32};
            EXPECT_TRUE(boxed(lit)) << jtext << " choice " << choice;
        }
    }
    // -1 means no folder is selected. The variable is global, so it would otherwise carry over
    // into later tests.
    folder_selected_for_deletion = -1;
}

// The lines are 32 apart, at 220, 252 and 284. The highlight box depends on the first label's
// width: its right edge is 175 + 18 = 193 for "ONE" and 199 for "ONE*".
TEST_F(Drawing, ModeLines) {
    struct Case {
        const char* name;
        s32 controllers, cheatMenu, soloCheat;
        u32 multiColour;
        bool third;
        const char* first;
    } cases[] = {
        {"one controller: multiplayer greyed", 1, 0, 0, 112, false, "ONE"},
        {"two controllers", 2, 0, 0, kBlack, false, "ONE"},
        {"cheat menu and a solo cheat on", 2, 1, 1, kBlack, true, "ONE*"},
    };
    for (const Case& c : cases) {
        // One bit per port: 3 is ports 1 and 2, 1 is port 1 alone.
        g_ConnectedControllers = c.controllers == 2 ? 3 : 1;
        is_cheat_menu_available = c.cheatMenu;
        g_AppendCheatSinglePlayer = c.soloCheat;
        mission_difficulty_highlighted = 0;
        g_texts.clear();
        g_boxes.clear();
        constructor_menu06_modesel(dl_.data());
        EXPECT_TRUE(drew({150, 220, "1.\n", kBlack})) << c.name;
        EXPECT_TRUE(drew({170, 220, c.first, kBlack})) << c.name;
        EXPECT_TRUE(drew({150, 252, "2.\n", c.multiColour})) << c.name;
        EXPECT_TRUE(drew({170, 252, "MULTI", c.multiColour})) << c.name;
        EXPECT_EQ(drew({150, 284, "3.\n", kBlack}), c.third) << c.name;
        EXPECT_EQ(drew({170, 284, "CHEATS", kBlack}), c.third) << c.name;
        const s32 w = static_cast<s32>(std::string(c.first).size()) * 6;
        EXPECT_TRUE(boxed({148, 218, 175 + w, 234, 0x32})) << c.name;
    }
}

TEST_F(Drawing, DifficultyLinesUpToTheHighestOpen) {
    // Has to name the same part as the unlock(4, ...) call below, as the open difficulties are
    // looked up for this page's part.
    briefingpage = 6; // part 4
    struct Case {
        const char* name;
        s32 highest, jtext;
        std::vector<s32> shown;
    } cases[] = {
        {"only the first", 0, 0, {0}},
        {"three", 2, 0, {0, 1, 2}},
        {"all four in the Japanese mode", 3, 1, {0, 1, 2, 3}},
        {"nothing open: still the first", -1, 0, {0}},
    };
    const char* names[4] = {"EASY", "MIDDLE", "HARD", "CUSTOM"};
    const char* jnumbers[4] = {"A", "BB", "CCC", "DDDD"};
    for (const Case& c : cases) {
        // Wipes the previous case's unlocks. With highest at -1 nothing is set again, and the
        // first line is still expected.
        std::memset(solokit::status, 0, sizeof solokit::status);
        if (c.highest >= 0) {
            unlock(4, c.highest);
        }
        solokit::vexUnlocked = c.highest == 3;
        j_text_trigger = c.jtext;
        mission_difficulty_highlighted = 1;
        g_texts.clear();
        g_boxes.clear();
        constructor_menu08_difficulty(dl_.data());
        for (s32 d = 0; d < 4; d++) {
            const bool want = std::find(c.shown.begin(), c.shown.end(), d) != c.shown.end();
            const s32 y = 180 + 30 * d;
            char n[16];
            std::snprintf(n, sizeof n, "%d.\n", d + 1);
            // In the Japanese mode the numbers end at x 140: "A" starts at 134 and "DDDD" at 116.
            // The strings differ in length so that this alignment shows. In the other mode they
            // start at 130.
            const Drawn number =
                c.jtext ? Drawn{140 - 6 * (d + 1), y, jnumbers[d], kBlack} : Drawn{130, y, n, kBlack};
            EXPECT_EQ(drew(number), want) << c.name << " " << d;
            EXPECT_EQ(drew({150, y, names[d], kBlack}), want) << c.name << " " << d;
        }
        // Highlight 1 is the line at y 210, so the box starts at 208. It is expected in every
        // case, including those that show only the first line. The Japanese mode moves its left
        // edge from 126 to 76.
        EXPECT_TRUE(boxed({c.jtext ? 76 : 126, 208, 240, 225, 0x32})) << c.name;
    }
}

TEST_F(Drawing, SliderFillsAndValues) {
    struct Case {
        const char* name;
        f32 health, damage, accuracy, reaction;
        // fills' right ends and the values, in the order health, damage, accuracy, reaction
        s32 fill[4];
        const char* value[4];
    } cases[] = {
        // √(1/10) × 300 = 94.87; the default accuracy of 1 reads 10%.
        {"boot values", 1, 1, 1, 0, {55 + 94, 55 + 94, 55 + 94, 55}, {"100%\n", "100%\n", "10%\n", "0%\n"}},
        {"the ends", 10, 0, 10, 1, {355, 55, 355, 355}, {"1000%\n", "0%\n", "100%\n", "100%\n"}},
        // 2.5 is half-way along the track: √0.25 × 300 = 150.
        {"half-way", 2.5f, 2.5f, 2.5f, 0.5f, {205, 205, 205, 205}, {"250%\n", "250%\n", "25%\n", "50%\n"}},
    };
    const s32 labelY[4] = {164, 197, 230, 263};
    for (const Case& c : cases) {
        slider_vex_mode_health = c.health;
        slider_vex_mode_damage = c.damage;
        slider_vex_mode_accuracy = c.accuracy;
        slider_vex_mode_reaction = c.reaction;
        // Comes after the slider values, so that the page is entered with this case's settings,
        // and before the highlight, so that entering cannot overwrite it.
        init_menu09_vexdifficultyselect();
        highlight_enemy_damage = 1;
        g_texts.clear();
        g_boxes.clear();
        constructor_menu09_vexoptions(dl_.data());
        for (s32 i = 0; i < 4; i++) {
            const s32 y = labelY[i];
            EXPECT_TRUE(boxed({55, y + 17, 355, y + 28, 0x32})) << c.name << " track " << i;
            // A slider at zero still draws its fill, as a box whose left and right edges are both
            // 55.
            EXPECT_TRUE(boxed({55, y + 17, c.fill[i], y + 28, 100})) << c.name << " fill " << i;
            // The values end at x 285, and the newline is not counted: "1000%\n" is 30 wide and
            // starts at 255, "0%\n" starts at 273.
            const s32 w = 6 * static_cast<s32>(std::strlen(c.value[i]) - 1);
            EXPECT_TRUE(drew({285 - w, y, c.value[i], kBlack})) << c.name << " value " << i;
            // Only the damage row, index 1, may have the highlight box; the other rows are checked
            // for its absence.
            EXPECT_EQ(boxed({55, y - 1, 199, y + 14, 0x32}), i == 1) << c.name << " highlight " << i;
        }
    }
    // Puts back the values of the "boot values" case, since the sliders are globals shared with
    // other tests.
    slider_vex_mode_reaction = 0.0f;
    slider_vex_mode_health = slider_vex_mode_damage = slider_vex_mode_accuracy = 1.0f;
}

} // namespace
