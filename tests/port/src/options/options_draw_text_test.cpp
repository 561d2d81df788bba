// The overlay's text with a font loaded: where titles, labels, values, tags, marks, tips and
// hints land and in which colours, the closed overlay's readouts, tip wrapping, the start-up
// text check, and the start-up test request. The synthetic font has every glyph 6 units wide
// with one unit of spacing, so a text of g glyphs and s spaces measures 7g + 5s at full size
// and (7g + 5s) x 78 / 100 as body text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "core/vi.h"
#include "fixtures.h"
#include "font_builder.h"
#include "game/menu/frontend.h"
#include "game/menu/text.h"
#include "game/stage/lv.h"
#include "options/options_draw.h"
#include "options/options_publish.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"
#include "region.h"
#include "tempdir.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Colours are packed as red, green, blue and alpha, one byte each. This one is also the pulse of
// the selected label at its darkest, 0x55 being 85, so a selected label can be looked up by the
// same constant as other bright text as long as the fakes' clocks stay at 10000 ms.
constexpr u32 kBrightInk = 0x55FF55FF;
constexpr u32 kDimInk = 0x006F00AF;
constexpr u32 kYellow = 0xFFFF00FF;
constexpr u32 kShadowInk = 0x000000FF;
constexpr u32 kReadoutInk = 0x40FF40FF;

// What the overlay sees as its surroundings. The hook copies this out whenever it is asked, so a
// test changes the HUD scale or the clock just by writing here, even between two frames.
OverlayDrawEnv g_env;
void fakeEnv(OverlayDrawEnv* e) {
    *e = g_env;
}
OverlayLevels g_lv;
void fakeLevels(OverlayLevels* out) {
    *out = g_lv;
}

// Even widths make text positions computable by hand. The fixture builds two such fonts, so each
// glyph has its own image address in each font.
std::vector<u8> evenFont() {
    tst::FontSpec desc;
    for (tst::GlyphSpec& g : desc.glyphs) {
        g.width = 6;
        g.height = 10;
    }
    return tst::buildRomFont(desc);
}

// Full-size width of a text in the synthetic font, and its 78% body width.
int fullWidth(const std::string& s) {
    int w = 0;
    for (char c : s) {
        w += c == ' ' ? 5 : 7;
    }
    return w;
}
// Scales the whole sum and then drops the fraction, as the overlay's own measure does. "On" is 14
// units, 14 x 78 / 100 = 10.92, so 10; rounding each glyph by itself would give other widths for
// long texts.
int bodyW(const std::string& s) {
    return fullWidth(s) * 78 / 100;
}

// One text as the list draws it: where its pen started, its glyphs (spaces put back from the
// gaps), its colour, and for body text the anchor of its scale.
struct Text {
    // The pen position and the anchor are in whole overlay units before the 78% scale is applied.
    // The anchor stays 0,0 for full-size text.
    int x = 0, y = 0;
    std::string s;
    u32 rgba = 0;
    bool body = false;
    int ax = 0, ay = 0;
};
std::ostream& operator<<(std::ostream& os, const Text& t) {
    return os << "'" << t.s << "' at " << t.x << "," << t.y << (t.body ? " body" : "") << " rgba " << std::hex
              << t.rgba << std::dec;
}

// Replays the display list as a small state machine: a text-state command opens a text, a colour
// and an optional scale describe it, and then each glyph is an image load followed by a rectangle.
// The images are matched against the two character tables, so these must be the ones the list was
// built with.
std::vector<Text> textsOf(const Gfx_le* dl, const fontchar* chars, const fontchar* chars2) {
    std::vector<Text> out;
    Text cur;
    bool active = false;
    bool haveColour = false;
    int lastX = 0;
    char pending = '?';
    // Keeps a text only if it was opened and drew at least one glyph, so calling it twice in a
    // row, or with nothing open, adds nothing.
    auto finish = [&] {
        if (active && !cur.s.empty()) {
            out.push_back(cur);
        }
        active = false;
    };
    // The bound keeps the walk inside the list's capacity should the end command be absent.
    for (int i = 0; i < kOverlayListCap; i++) {
        const u8 op = static_cast<u8>(dl[i].w0 >> 24);
        const u64 w1 = dl[i].w1;
        if (op == 0xB8) {
            break;
        }
        // Two texts may follow each other with nothing in between, so the one before is closed
        // here. The record is wiped at this point, which means a scale or a colour counts only
        // when it comes after this command.
        if (op == 0xB9 && w1 == 0x005041C8) { // text state
            finish();
            cur = Text{};
            active = true;
            haveColour = false;
        } else if (op == 0x46) {
            // The same opcode begins and ends the 78% scale: 199 in the low half begins it, and
            // other values end it and the text with it. The anchor is packed as two 16-bit halves
            // in quarter units, so 280 stands for 70.
            if ((dl[i].w0 & 0xFFFF) == 199) {
                cur.body = true;
                cur.ax = static_cast<int>(w1 >> 16 & 0xFFFF) / 4;
                cur.ay = static_cast<int>(w1 & 0xFFFF) / 4;
            } else {
                finish();
            }
        } else if (op == 0xFA && active && !haveColour) {
            // Only the first colour after the text state is taken; later ones within the same text
            // are ignored.
            cur.rgba = static_cast<u32>(w1);
            haveColour = true;
        } else if (op == 0xFD && active) {
            // The tables cover the 94 printable characters from '!' (33) to '~' (126), so index 32
            // is 'A'. An image found in neither table stays '?', which makes the text comparison
            // fail visibly instead of losing a glyph.
            pending = '?';
            for (int k = 0; k < 94; k++) {
                if (reinterpret_cast<uintptr_t>(chars[k].pixeldata) == w1 ||
                    reinterpret_cast<uintptr_t>(chars2[k].pixeldata) == w1) {
                    pending = static_cast<char>(33 + k);
                }
            }
        } else if (op == 0xE4 && active) {
            // The rectangle's upper left corner is two 12-bit fields in quarter units, x above y.
            const int x = static_cast<int>(w1 >> 12 & 0xFFF) / 4;
            const int y = static_cast<int>(w1 & 0xFFF) / 4;
            if (cur.s.empty()) {
                // The first glyph's rectangle lies one unit right of the pen, so the pen's start
                // is got back by taking one off.
                cur.x = x - 1;
                cur.y = y;
            } else {
                // Spaces draw nothing and show only as a wider step. Neighbouring glyphs start 7
                // apart and each space adds 5, so a step of 12 is one space and 22 is three. The
                // lower limit of 0 matters because a negative count would turn into a huge size.
                cur.s += std::string(static_cast<size_t>(std::max(0, (x - lastX - 7) / 5)), ' ');
            }
            cur.s += pending;
            lastX = x;
        } else if (op == 0xF6 || op == 0x3A) {
            // Filled rectangles and this other command are not part of a text, so whatever was
            // open ends here.
            finish();
        }
    }
    // A text that runs up to the end of the list has no later command to close it.
    finish();
    return out;
}

// Gives the first match in drawing order; both the whole string and the colour must agree, which
// is what tells a text from its shadow. The pointer refers into the caller's vector and goes stale
// once that vector is assigned again.
const Text* findText(const std::vector<Text>& all, const std::string& s, u32 rgba) {
    for (const Text& t : all) {
        if (t.s == s && t.rgba == rgba) {
            return &t;
        }
    }
    return nullptr;
}

class OverlayText : public testing::Test {
  protected:
    tst::LoadedFont small{evenFont()}, bold{evenFont()};
    // Puts a known state under each test: fonts, readouts off, a running stage, a 320 x 240 screen
    // at HUD 100 and clocks standing at 10 s. Settings and globals outlive a test, so what is not
    // set here has to be put back by the test that changed it.
    void SetUp() override {
        overlayInit();
        ptrFontBankGothic = small.get();
        ptrFontBankGothicChars = small.chars();
        ptrFontZurichBold = bold.get();
        ptrFontZurichBoldChars = bold.chars();
        configSetValue("Video.DisplayFPS", 0);
        configSetValue("Game.MissionTimer", 0);
        current_menu = MENU_RUN_STAGE;
        // 10000 and 10000000 are the same moment, in milliseconds and in microseconds.
        g_env = OverlayDrawEnv{100, 320, 240, 4.0f / 3.0f, 10000, 10000000, 0, 0, 0};
        optionsOverlaySetDrawEnv(fakeEnv);
        g_lv = OverlayLevels{};
        g_lv.nowMs = 10000;
        g_lv.hudScale = 100;
        g_lv.viW = 320;
        g_lv.viH = 240;
        optionsOverlaySetLevelSource(fakeLevels);
        optionsOverlayTestReset();
        optionsOverlayTestListCap(0);
    }
    // The font globals point into this fixture's members, which are destroyed right after this, so
    // they must not be left set. The null fonts are also what the tip wrapping test, which has no
    // fixture, measures with.
    void TearDown() override {
        optionsOverlaySetDrawEnv(nullptr);
        optionsOverlaySetLevelSource(nullptr);
        optionsOverlayTestListCap(0);
        ptrFontBankGothic = ptrFontZurichBold = nullptr;
        ptrFontBankGothicChars = ptrFontZurichBoldChars = nullptr;
    }
    // Opens the overlay on the root page, or on a section when its header key is given. The HUD
    // scale and screen size are taken from g_env, so a test sets those before calling.
    void open(const char* header) {
        configSetValue("Game.HudScale", g_env.hudScale);
        viSetXY(static_cast<s16>(g_env.viW), static_cast<s16>(g_env.viH));
        testing::internal::CaptureStderr();
        optionsOverlayTestReset();
        // A toggle, not an open: it relies on the reset just above leaving the overlay closed.
        optionsOverlayToggle();
        if (header) {
            ov::ovLock();
            overlayOpenHeader(optionsRowFind(header));
            ov::ovUnlock();
        }
        testing::internal::GetCapturedStderr();
    }
    // Draws one frame and reads its texts back; a null list, meaning nothing to draw, becomes an
    // empty vector. Since googletest allows one stderr capture at a time, this must not be called
    // while a test is capturing.
    std::vector<Text> emitTexts() {
        testing::internal::CaptureStderr();
        const Gfx_le* dl = optionsOverlayEmit();
        testing::internal::GetCapturedStderr();
        return dl ? textsOf(dl, bold.chars(), small.chars()) : std::vector<Text>{};
    }
    OvLayout layout(int w, int h) {
        OvLayout l{};
        ov::ovLock();
        overlayLayoutFor(w, h, &l);
        ov::ovUnlock();
        return l;
    }
};

TEST_F(OverlayText, BodyWidthIsTheFontsMeasureAtSeventyEightPercent) {
    const struct {
        const char* text;
        int width;
    } cases[] = {{"On", 10}, {"v", 5}, {"^ v", 14}, {"Anti-aliasing", 70}, {"", 0}};
    // Each width is cut to a whole unit: "^ v" is 7 + 5 + 7 = 19 units, 14.82 after scaling, hence
    // 14.
    for (const auto& c : cases) {
        EXPECT_EQ(bodyWidth(c.text), c.width) << c.text;
    }
}

TEST_F(OverlayText, RootPageTitleAndHighlightedLabel) {
    open(nullptr);
    const std::vector<Text> texts = emitTexts();
    // 320 x 240, nine rows: panel 62..258 from top 36 (pushed up so the hints fit), rows from 53.
    const Text* shadow = findText(texts, "PC Options", kShadowInk);
    const Text* title = findText(texts, "PC Options", kYellow);
    ASSERT_NE(shadow, nullptr) << testing::PrintToString(texts);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::make_pair(shadow->x, shadow->y), std::make_pair(71, 38));
    EXPECT_EQ(std::make_pair(title->x, title->y), std::make_pair(70, 37));
    EXPECT_TRUE(title->body);
    EXPECT_EQ(std::make_pair(title->ax, title->ay), std::make_pair(70, 37)) << "scaled about its start";
    // The selected first row, title-cased, outlined: four dark copies a unit off, then the pulse
    // (at 10,000 ms its darkest, 85).
    std::vector<std::pair<int, int>> outline;
    const Text* label = nullptr;
    // The outline copies are collected in drawing order, and the comparison below checks that
    // order too: left, right, above, below.
    for (const Text& t : texts) {
        if (t.s == "Video" && t.rgba == 0x004400FF) {
            outline.push_back({t.x, t.y});
        }
        if (t.s == "Video" && t.rgba == kBrightInk) {
            label = &t;
        }
    }
    EXPECT_EQ(outline, (std::vector<std::pair<int, int>>{{71, 54}, {73, 54}, {72, 53}, {72, 55}}));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::make_pair(label->x, label->y), std::make_pair(72, 54));
    EXPECT_NE(findText(texts, "Key Bindings", kBrightInk), nullptr) << "title case of KEY BINDINGS";
    optionsOverlayToggle();
}

TEST_F(OverlayText, KeyBindingsHintsTakeTheirCompactFormWhenTooWide) {
    const struct {
        int hud;
        const char* line;
        int x, y; // of the bright copy
    } cases[] = {
        // 320 x 240: panel 8..312, 11 rows from top 8, hint box at 186; line 1 of a section
        // page at 186 + 24; 218 units wide, centred on 160.
        {100, "Keyboard and mouse only   Left/Right: Slot", 51, 210},
        // 213 x 160: panel 8..205, 5 rows from top 12, hint box at 106; the full form (218)
        // passes 189, the compact one is 139 wide, centred on 106.
        {150, "Keys/mouse only   L/R: Slot", 37, 130},
    };
    for (const auto& c : cases) {
        g_env.hudScale = c.hud;
        g_env.viH = 240;
        open("__HdrBindings");
        // Checks the table's own arithmetic first. The full line has 35 glyphs and 7 spaces, 280
        // units or 218 scaled, and 160 - 109 = 51; the compact one has 22 and 5, 179 units or 139
        // scaled, and 106 - 69 = 37.
        ASSERT_EQ(bodyW(c.line), c.hud == 100 ? 218 : 139);
        const std::vector<Text> texts = emitTexts();
        const Text* shadow = findText(texts, c.line, kShadowInk);
        const Text* line = findText(texts, c.line, kBrightInk);
        ASSERT_NE(line, nullptr) << c.hud << testing::PrintToString(texts);
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(std::make_pair(line->x, line->y), std::make_pair(c.x, c.y)) << c.hud;
        EXPECT_EQ(std::make_pair(shadow->x, shadow->y), std::make_pair(c.x + 1, c.y + 1)) << c.hud;
        optionsOverlayToggle();
    }
}

TEST_F(OverlayText, MoreMarkAndItsScrolledForm) {
    g_env.hudScale = 150;
    open("__HdrVideo");
    // 213 x 160: right edge 205; "v" (5 units) ends at 197, "^ v" (14) too.
    const std::vector<Text> first = emitTexts();
    const Text* more = findText(first, "v", kYellow);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(std::make_pair(more->x, more->y), std::make_pair(192, 13));
    ov::ovLock();
    // Selecting the last row makes the list scroll to its end. The snap is set after the scroll
    // update, because the checks on the next frame allow for no positions in between.
    ov::s_sel = ov::s_visN - 1;
    overlayUpdateScroll();
    ov::s_scrollSnap = 1;
    ov::ovUnlock();
    const std::vector<Text> texts = emitTexts();
    // "^ v" is drawn as one text and the search compares whole strings, so the single "v" must be
    // gone.
    EXPECT_EQ(findText(texts, "v", kYellow), nullptr);
    const Text* both = findText(texts, "^ v", kYellow);
    ASSERT_NE(both, nullptr) << testing::PrintToString(texts);
    EXPECT_EQ(std::make_pair(both->x, both->y), std::make_pair(183, 13));
    optionsOverlayToggle();
}

TEST_F(OverlayText, LabelsEndBeforeTheirValuesAndLongOnesAreCut) {
    const struct {
        int hud;
        const char* page;
    } cases[] = {{150, "__HdrVideo"}, {150, "__HdrGame"}, {150, "__HdrAudio"}, {100, "__HdrMouse"}};
    int cuts = 0;
    for (const auto& c : cases) {
        g_env.hudScale = c.hud;
        open(c.page);
        int W = 0;
        int H = 0;
        overlaySizeFor(c.hud, 320, 240, &W, &H);
        const OvLayout l = layout(W, H);
        // Walk the whole page a window at a time.
        for (int first = 1; first < ov::s_visN; first += l.maxRows) {
            ov::ovLock();
            ov::s_sel = std::min(first + l.maxRows - 1, ov::s_visN - 1);
            overlayUpdateScroll();
            ov::s_scrollSnap = 1;
            ov::ovUnlock();
            const std::vector<Text> texts = emitTexts();
            for (int p = 1; p < ov::s_visN; p++) {
                // Rows are 14 units tall and s_scroll is the position shown at the top, so with a
                // scroll of 3, position 5 lies 28 below contentY. Rows not wholly inside the
                // window are skipped.
                const int y = l.contentY + (p - ov::s_scroll) * 14;
                if (y < l.contentY || y + 14 > l.contentY + l.maxRows * 14) {
                    continue;
                }
                const int idx = ov::s_visIdx[p];
                const std::string want = optionsRow(idx)->label;
                const Text* label = nullptr;
                // A row without a value text keeps the right edge as its limit, so the gap check
                // below still holds its label to something.
                int valueX = l.valueR;
                for (const Text& t : texts) {
                    // Texts sit one unit below the top of their row. The selected label's side
                    // outline copies share that height and would otherwise be taken into account
                    // as well.
                    if (t.y != y + 1 || t.rgba == 0x004400FF) {
                        continue;
                    }
                    if (t.x == l.labelX && !label) {
                        label = &t;
                    } else if (t.x > l.labelX && t.x + bodyW(t.s) == l.valueR) {
                        valueX = t.x; // right-aligned value text
                    }
                }
                // Separator rows are positions in the list like others, but must draw no label.
                if (strncmp(optionsRow(idx)->key, "__Sep", 5) == 0) {
                    EXPECT_EQ(label, nullptr);
                    continue;
                }
                ASSERT_NE(label, nullptr) << optionsRow(idx)->key << testing::PrintToString(texts);
                EXPECT_LE(l.labelX + bodyW(label->s), valueX - 8) << label->s;
                if (label->s != want) {
                    cuts++;
                    // Stops here for a shorter text, since taking 2 from its size would wrap round
                    // and make substr throw.
                    ASSERT_GE(label->s.size(), 2u);
                    EXPECT_EQ(label->s.substr(label->s.size() - 2), "..") << want;
                    // Without its two dots the cut label must be the beginning of the full one, so
                    // "Anti-al.." would pass for "Anti-aliasing".
                    EXPECT_EQ(want.compare(0, label->s.size() - 2, label->s, 0, label->s.size() - 2), 0)
                        << want;
                }
            }
        }
        optionsOverlayToggle();
    }
    // Without at least one cut label the checks on the dots would never have run.
    EXPECT_GT(cuts, 0) << "some label must be too long at HUD 150";
}

TEST_F(OverlayText, RestartTagAndProfileTitle) {
    open("__HdrVideo");
    const int msaa = optionsRowFind("Video.MSAA");
    int pos = -1;
    // Position and row index differ: s_visIdx maps a place in the open page to a row, and s_sel
    // wants the place. The -1 survives if the row is not on the page, and the assertion then stops
    // the test before it is used as a selection.
    for (int p = 1; p < ov::s_visN; p++) {
        if (ov::s_visIdx[p] == msaa) {
            pos = p;
        }
    }
    ASSERT_GT(pos, 0);
    ov::ovLock();
    ov::s_sel = pos;
    overlayUpdateScroll();
    ov::s_scrollSnap = 1;
    ov::ovUnlock();
    std::vector<Text> texts = emitTexts();
    const Text* label = findText(texts, "Anti-aliasing", 0x55FF55FF);
    ASSERT_NE(label, nullptr) << testing::PrintToString(texts);
    // "Anti-aliasing" is 70 units: the tag starts 4 past it.
    const Text* tag = findText(texts, "(restart)", kDimInk);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(std::make_pair(tag->x, tag->y), std::make_pair(label->x + 70 + 4, label->y));
    optionsOverlayToggle();

    // The GAME page holds save-file settings: the title is followed by the profile, here none.
    current_menu = MENU_FILE_SELECT;
    open("__HdrGame");
    // This assignment makes the label and tag pointers from the first half stale; they are not
    // used again.
    texts = emitTexts();
    const Text* title = findText(texts, "Game", kYellow);
    ASSERT_NE(title, nullptr) << testing::PrintToString(texts);
    const Text* profile = findText(texts, "(no profile)", kBrightInk);
    ASSERT_NE(profile, nullptr) << testing::PrintToString(texts);
    // Panel 8..312: the title "Game" (21 units) at 16, the profile at 8 + 21 + 14.
    EXPECT_EQ(std::make_pair(profile->x, profile->y), std::make_pair(43, title->y));
    optionsOverlayToggle();
    current_menu = MENU_RUN_STAGE;
}

TEST_F(OverlayText, UnknownSettingsWarningOnTheRootPage) {
    tst::DataFolder folder;
    const struct {
        const char* ini;
        const char* warning; // null: none
        int x;
    } cases[] = {
        // Right-aligned at 258 - 8: 34 glyphs and 8 spaces are 216 units, one glyph less 211.
        {"[Nope]\nOne = 1\nTwo = 2\n", "2 unknown settings in the ini, see the log", 34},
        {"[Nope]\nOne = 1\n", "1 unknown setting in the ini, see the log", 39},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        // The file must be written and loaded before the overlay is opened. Two keys in one
        // unknown section count as two settings, and the last case, an empty file, shows that a
        // new load starts the count afresh.
        ASSERT_TRUE(tst::writeFile(folder.data("tamro.ini"), c.ini));
        testing::internal::CaptureStderr();
        configLoad();
        testing::internal::GetCapturedStderr();
        open(nullptr);
        std::vector<Text> texts = emitTexts();
        const u32 warningInk = 0xE0B050FF;
        int warnings = 0;
        // Counts by colour alone, so a second warning with any other wording would be noticed too.
        for (const Text& t : texts) {
            warnings += t.rgba == warningInk;
        }
        if (c.warning) {
            const Text* w = findText(texts, c.warning, warningInk);
            ASSERT_NE(w, nullptr) << testing::PrintToString(texts);
            EXPECT_EQ(std::make_pair(w->x, w->y), std::make_pair(c.x, 37));
            EXPECT_EQ(warnings, 1);
        } else {
            EXPECT_EQ(warnings, 0);
        }
        // Not on a section page.
        ov::ovLock();
        // Changes page without closing the overlay, so the same count of unknown settings is still
        // in force.
        overlayOpenHeader(optionsRowFind("__HdrVideo"));
        ov::ovUnlock();
        texts = emitTexts();
        for (const Text& t : texts) {
            EXPECT_NE(t.rgba, warningInk) << t;
        }
        optionsOverlayToggle();
    }
}

TEST_F(OverlayText, TipOfTheSelectedRowSitsAboveTheHints) {
    const struct {
        int hud, w, h;
        int centre, room;
    } cases[] = {{100, 320, 240, 160, 296}, {150, 213, 160, 106, 189}};
    for (const auto& c : cases) {
        g_env.hudScale = c.hud;
        open("__HdrVideo");
        const int row = ov::s_visIdx[ov::s_sel];
        // A row's help can be null, which a std::string cannot be built from; the assertion below
        // then reports the row.
        const std::string tip = optionsRowHelp(row) ? optionsRowHelp(row) : "";
        ASSERT_FALSE(tip.empty()) << optionsRow(row)->key;
        const OvLayout l = layout(c.w, c.h);
        const std::vector<Text> texts = emitTexts();
        // Lines centred on the panel at the hint box's top and 12 below, each over its shadow.
        std::string joined;
        int lines = 0;
        for (int k = 0; k < 2; k++) {
            for (const Text& t : texts) {
                // A tip line is recognised by ink and height together. The first is expected at
                // hintY and the second 12 below, so looping over k first joins them in reading
                // order.
                if (t.rgba == kBrightInk && t.y == l.hintY + 12 * k) {
                    lines++;
                    EXPECT_EQ(t.x, c.centre - bodyW(t.s) / 2) << t;
                    EXPECT_LE(bodyW(t.s), c.room) << t;
                    const Text* shadow = findText(texts, t.s, kShadowInk);
                    ASSERT_NE(shadow, nullptr) << t;
                    EXPECT_EQ(std::make_pair(shadow->x, shadow->y), std::make_pair(t.x + 1, t.y + 1));
                    // Wrapping drops the space it breaks at, so one is put back; the joined text
                    // then equals the tip only if nothing was lost or cut.
                    joined += (k ? " " : "") + t.s;
                }
            }
        }
        EXPECT_EQ(joined, tip) << c.hud;
        EXPECT_EQ(lines, bodyW(tip) > c.room ? 2 : 1) << c.hud << " " << tip;
        optionsOverlayToggle();
    }
}

TEST_F(OverlayText, TextPastTheGamesScreenIsStillDrawn) {
    // HUD 75 on a 320 x 240 game screen: the overlay is 427 units wide and its values end at
    // 355, past the game's 320.
    g_env.hudScale = 75;
    open("__HdrVideo");
    int pastGame = 0;
    for (const Text& t : emitTexts()) {
        // Needs both a start beyond 320 and an end exactly at 355: "On", 10 wide, would start at
        // 345.
        pastGame += t.x > 320 && t.x + bodyW(t.s) == 355;
    }
    EXPECT_GT(pastGame, 0) << "right-aligned values starting past the game's screen";
    EXPECT_EQ(viGetX(), 320) << "the game's own size is untouched";
    optionsOverlayToggle();
}

TEST_F(OverlayText, ClosedOverlayReadouts) {
    // FPS: 60 frames a second over half a second; the mission time 65 s.
    const int ticks = g_region.ticksPerSecond;
    // The count is in ticks, so 65 s is scaled by the region's own rate, which lets the same
    // expectation, 1:05, serve both programs.
    D_800483B0 = 65 * ticks;
    optionsOverlayGameTick(); // the game thread publishes it
    const struct {
        int fps, timer;
        std::vector<std::pair<std::string, std::pair<int, int>>> want; // text, position
    } cases[] = {
        // "60 FPS" is 40 wide, right-aligned at 314; "TIME 1:05" 61.
        {1, 1, {{"60 FPS", {274, 6}}, {"TIME 1:05", {253, 22}}}},
        {0, 1, {{"TIME 1:05", {253, 6}}}},
        {1, 0, {{"60 FPS", {274, 6}}}},
    };
    for (const auto& c : cases) {
        configSetValue("Video.DisplayFPS", c.fps);
        configSetValue("Game.MissionTimer", c.timer);
        optionsOverlayTestListCap(0);
        // 31 frames have 30 intervals between them, 30 x 16667 = 500010 microseconds, just over
        // the half second the rate is taken over. One frame fewer would fall short of it.
        for (int k = 0; k <= 30; k++) {
            g_env.nowUs += 16667;
            optionsOverlayEmit();
        }
        const std::vector<Text> texts = emitTexts();
        // Stops on a different count, because the loop below indexes the expected list by the
        // drawn one. The order matters as well: the frame rate comes first, and the timer moves up
        // to 6 when it is alone.
        ASSERT_EQ(texts.size(), c.want.size()) << testing::PrintToString(texts);
        for (size_t i = 0; i < texts.size(); i++) {
            EXPECT_EQ(texts[i].s, c.want[i].first);
            EXPECT_EQ(std::make_pair(texts[i].x, texts[i].y), c.want[i].second) << texts[i];
            EXPECT_EQ(texts[i].rgba, kReadoutInk);
            EXPECT_FALSE(texts[i].body) << "full size";
        }
    }
    // The timer shows only while a stage runs or no menu shows.
    configSetValue("Video.DisplayFPS", 0);
    configSetValue("Game.MissionTimer", 1);
    current_menu = MENU_FILE_SELECT;
    // With the frame rate off and the timer hidden there is nothing to draw, and the result is no
    // list at all, not an empty one.
    EXPECT_EQ(optionsOverlayEmit(), nullptr);
    current_menu = MENU_INVALID;
    EXPECT_EQ(emitTexts().size(), 1u);
    current_menu = MENU_RUN_STAGE;
    configSetValue("Game.MissionTimer", 0);
    // The fixture does not reset this count, so it is cleared here for the tests that follow.
    D_800483B0 = 0;
}

TEST_F(OverlayText, TextThatDoesNotFitIsLeftOutWholeAndCounted) {
    // Shrinks the list to 400 commands, too few for this page. The fixture's clean-up lifts the
    // limit again.
    optionsOverlayTestListCap(400);
    open("__HdrVideo");
    testing::internal::CaptureStderr();
    const Gfx_le* dl = optionsOverlayEmit();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("optionsoverlay: DL overflow ("));
    // The count includes commands that found no room, which is how it can exceed the limit.
    EXPECT_GT(optionsOverlayLastCommandCount(), 400);
    // Every scaled text that was begun is ended again.
    int open78 = 0;
    int i = 0;
    for (; i < 400 && static_cast<u8>(dl[i].w0 >> 24) != 0xB8; i++) {
        if (static_cast<u8>(dl[i].w0 >> 24) == 0x46) {
            // A scale begun adds one and a scale ended takes one off. Staying between 0 and 1
            // means that scales neither nest nor end unopened, and 0 at the end means that no text
            // was dropped halfway.
            open78 += (dl[i].w0 & 0xFFFF) == 199 ? 1 : -1;
            EXPECT_GE(open78, 0);
            EXPECT_LE(open78, 1);
        }
    }
    // The end command itself must have found a place within the 400.
    EXPECT_LT(i, 400);
    EXPECT_EQ(open78, 0);
    optionsOverlayToggle();
}

TEST(OverlayTips, WrapAtTheLastSpaceThatFitsAndCut) {
    // No font: 5 units a character.
    const struct {
        const char* tip;
        int room;
        const char* l1;
        const char* l2;
        bool cut;
    } cases[] = {
        {"alpha beta", 50, "alpha beta", "", false},
        {"alpha beta gamma", 50, "alpha beta", "gamma", false},
        // "alpha beta" is 50: only "alpha" fits; "beta gamma" (50) is cut to 40.
        {"alpha beta gamma", 40, "alpha", "beta g..", true},
        {"abcdefghij", 30, "abcd..", "", true},
    };
    for (const auto& c : cases) {
        char a[64];
        char b[64];
        bool cut = false;
        // One size is passed for both buffers, so the two must be equally large. At 5 units a
        // character, a room of 40 holds 8, which leaves 6 letters and the two dots: "beta g..". A
        // word with no space to break at is cut on the first line, and the second stays empty.
        const int n = tipWrap(c.tip, c.room, a, b, sizeof a, &cut);
        EXPECT_STREQ(a, c.l1) << c.tip << " " << c.room;
        EXPECT_STREQ(b, c.l2) << c.tip << " " << c.room;
        EXPECT_EQ(n, c.l2[0] ? 2 : 1);
        EXPECT_EQ(cut, c.cut) << c.tip << " " << c.room;
    }
}

TEST_F(OverlayText, StartUpCheckMeasuresEveryTipAndHint) {
    testing::internal::CaptureStderr();
    tipSelfCheck();
    const std::string log = testing::internal::GetCapturedStderr();
    int tips = 0;
    for (int i = 0; i < optionsRowCount(); i++) {
        // Adds one for each row whose help is neither null nor empty; the null test has to come
        // first.
        tips += optionsRowHelp(i) && *optionsRowHelp(i);
    }
    EXPECT_THAT(log, HasSubstr("optionsoverlay: tip wrap check: " + std::to_string(tips) + " tips, "));
    // The frame-rate cap's tip, region-true, fits its two lines.
    EXPECT_THAT(log, Not(HasSubstr("tip Video.FpsCap needs more than 2 lines")));
    // Six states of two lines each.
    EXPECT_THAT(log, HasSubstr("optionsoverlay: hint check: 12 lines, "));
}

TEST_F(OverlayText, StartUpRequestOpensSelectsAndOpensALIst) {
    const struct {
        int value;
        // As the cases use them, the four strings are a section's header key, "1" for its last
        // row, a row whose list is to be opened, and a row just to be selected.
        OverlayTestRequest req;
        const char* section; // header key, null for the root page
        const char* selected;
        const char* dropdown; // row whose list is open, null none
    } cases[] = {
        {1, {nullptr, nullptr, nullptr, nullptr}, nullptr, "__HdrVideo", nullptr},
        {6, {nullptr, nullptr, nullptr, nullptr}, "__HdrGame", nullptr, nullptr},
        {1,
         {"__HdrVideo", nullptr, "Video.AspectMode", nullptr},
         "__HdrVideo",
         "Video.AspectMode",
         "Video.AspectMode"},
        {1, {"__HdrVideo", nullptr, nullptr, "Video.MSAA"}, "__HdrVideo", "Video.MSAA", nullptr},
        // Keys not on the page are passed over.
        {1, {"__HdrAudio", nullptr, "Video.AspectMode", nullptr}, "__HdrAudio", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        open(nullptr);
        // Closes the overlay again, so that it is the request that has to open it.
        optionsOverlayToggle();
        testing::internal::CaptureStderr();
        overlayApplyTestRequest(c.value, c.req);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(optionsOverlayIsOpen());
        ov::ovLock();
        // Both values are copied while the lock is held, so they belong to the same moment, and
        // are compared after it is released.
        const int section = ov::s_section;
        const int selected = ov::s_visIdx[ov::s_sel];
        ov::ovUnlock();
        EXPECT_EQ(section, c.section ? optionsRowFind(c.section) : -1) << c.value;
        // A null here means the case makes no claim about the selected row.
        if (c.selected) {
            EXPECT_EQ(selected, optionsRowFind(c.selected));
        }
        EXPECT_EQ(optionsDropDown().row, c.dropdown ? optionsRowFind(c.dropdown) : -1);
        ov::ovLock();
        ddConfirm(-1);
        ov::ovUnlock();
    }
    // The last row of a section is its "Back" row.
    open(nullptr);
    optionsOverlayToggle();
    overlayApplyTestRequest(1, {"__HdrAudio", "1", nullptr, nullptr});
    ov::ovLock();
    EXPECT_EQ(ov::s_sel, ov::s_visN - 1);
    ov::ovUnlock();
    optionsOverlayToggle();
}

} // namespace
