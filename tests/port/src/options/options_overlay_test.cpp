// The overlay's navigation driven through its level seam, one input pass at a time: the latch
// after opening and page changes, the double back, auto-repeat, the scroll window, the
// remembered place and the pointer mapping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "input/input.h"
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"
#include "weak_refs.h"

namespace {

using testing::HasSubstr;

OverlayLevels g_lv;

void fakeLevels(OverlayLevels* out) {
    *out = g_lv;
}

class OverlayNav : public testing::Test {
  protected:
    void SetUp() override {
        configSetValue("Game.HudScale", 100);
        viSetXY(320, 240);
        current_menu = MENU_RUN_STAGE;
        g_lv = OverlayLevels{};
        g_lv.nowMs = 10000;
        g_lv.hudScale = 100;
        g_lv.viW = 320;
        g_lv.viH = 240;
        optionsOverlaySetLevelSource(fakeLevels);
        optionsOverlayTestReset();
    }
    void TearDown() override { optionsOverlaySetLevelSource(nullptr); }

    // One poll: advances the clock by a frame.
    void pass() {
        g_lv.nowMs += 16;
        optionsOverlayHandleInput();
    }
    std::string selectedKey() { return optionsRow(ov::s_visIdx[ov::s_sel])->key; }
    std::string sectionKey() { return ov::s_section < 0 ? "root" : optionsRow(ov::s_section)->key; }
    void openAt(const char* header) {
        optionsOverlayToggle();
        ov::ovLock();
        overlayOpenHeader(optionsRowFind(header));
        ov::ovUnlock();
        pass(); // the page change arms the latch; nothing held
    }
};

TEST_F(OverlayNav, AHeldWhileOpeningActsOnlyAfterARelease) {
    g_lv.accept = 1;
    testing::internal::CaptureStderr();
    optionsOverlayToggle();
    for (int k = 0; k < 5; k++) {
        pass();
    }
    EXPECT_EQ(sectionKey(), "root");
    g_lv.accept = 0;
    g_lv.nowMs += 100; // past the accept hold
    pass();
    g_lv.accept = 1;
    pass();
    EXPECT_EQ(sectionKey(), "__HdrVideo");
    EXPECT_EQ(ov::s_sel, 1);
    // Still held after the page change: ignored until released.
    for (int k = 0; k < 5; k++) {
        pass();
    }
    EXPECT_EQ(sectionKey(), "__HdrVideo");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("optionsoverlay: opened"));
    EXPECT_THAT(log, HasSubstr("optionsoverlay: opened VIDEO"));
}

TEST_F(OverlayNav, AKeyHeldAcrossAPageChangeIsIgnoredUntilReleased) {
    openAt("__HdrBindings");
    g_lv.down = 1;
    pass(); // steps once and starts the repeat
    EXPECT_EQ(ov::s_sel, 2);
    optionsOverlayBack();
    pass();
    EXPECT_EQ(sectionKey(), "root");
    EXPECT_EQ(selectedKey(), "__HdrBindings");
    for (int k = 0; k < 40; k++) {
        pass(); // still held: no repeat on the new page
    }
    EXPECT_EQ(selectedKey(), "__HdrBindings");
    g_lv.down = 0;
    pass();
    g_lv.down = 1;
    pass();
    EXPECT_EQ(selectedKey(), "__QuitToDesktop"); // the separator is stepped over
}

TEST_F(OverlayNav, AcceptCountsAsHeldFor70MsAfterItWasLastSeen) {
    openAt("__HdrAudio");
    ov::ovLock();
    ov::s_sel = ov::s_visN - 1; // "Back"
    ov::ovUnlock();
    g_lv.accept = 1;
    pass();
    EXPECT_EQ(sectionKey(), "root");
    EXPECT_EQ(selectedKey(), "__HdrAudio");
    g_lv.accept = 0;
    pass(); // 16 ms after: still held
    g_lv.accept = 1;
    pass(); // a second tap 32 ms after the first is no new press
    EXPECT_EQ(sectionKey(), "root");
    g_lv.accept = 0;
    for (int k = 0; k < 6; k++) {
        pass(); // 96 ms without it: released
    }
    g_lv.accept = 1;
    pass();
    EXPECT_EQ(sectionKey(), "__HdrAudio");
}

TEST_F(OverlayNav, YOrDeleteClearsTheSelectedPadBinding) {
    configSetValue("Input.ControlScheme", 0);
    *inputPadPresetPtr(1) = 3; // seat 2 lays out its own buttons
    const int fire = inputPadActionForKey("Fire");
    const int aim = inputPadActionForKey("Aim");
    inputPadBindingSet(1, fire, 0, 5);
    inputPadBindingSet(1, aim, 0, 6);
    optionsOverlayToggle();
    ov::ovLock();
    overlayOpenLink(optionsRowFind("__SelPlayerC2"));
    ov::ovUnlock();
    pass();
    struct Case {
        const char* row;
        int* level;
        int action;
    };
    const Case cases[] = {{"Input.Pad.Fire", &g_lv.padY, fire}, {"Input.Pad.Aim", &g_lv.del, aim}};
    for (const Case& c : cases) {
        ov::ovLock();
        for (int p = 1; p < ov::s_visN; p++) {
            if (ov::s_visIdx[p] == optionsRowFind(c.row)) {
                ov::s_sel = p;
            }
        }
        ov::ovUnlock();
        ASSERT_EQ(selectedKey(), c.row);
        char text[32];
        inputPadBindingText(1, c.action, 0, text, sizeof text);
        ASSERT_STRNE(text, "none") << c.row;
        *c.level = 1;
        pass();
        *c.level = 0;
        pass();
        inputPadBindingText(1, c.action, 0, text, sizeof text);
        EXPECT_STREQ(text, "none") << c.row;
    }
    *inputPadPresetPtr(1) = 0;
}

TEST_F(OverlayNav, RightMouseButtonStepsBack) {
    openAt("__HdrVideo");
    g_lv.uiW = 640;
    g_lv.uiH = 480;
    g_lv.aspect = 4.0f / 3.0f;
    g_lv.rmb = 1;
    pass();
    EXPECT_EQ(sectionKey(), "root");
    EXPECT_EQ(selectedKey(), "__HdrVideo");
}

TEST_F(OverlayNav, RootPageIgnoresLeftAndRight) {
    optionsOverlayToggle();
    pass();
    for (int* level : {&g_lv.right, &g_lv.left}) {
        *level = 1;
        pass();
        *level = 0;
        pass();
    }
    EXPECT_EQ(sectionKey(), "root");
    EXPECT_TRUE(optionsOverlayIsOpen());
}

TEST_F(OverlayNav, TwoEscapesWithin150MsStepBackOnce) {
    optionsOverlayToggle();
    ov::ovLock();
    overlayOpenHeader(optionsRowFind("__HdrSelPlayerC"));
    overlayOpenLink(optionsRowFind("__SelPlayerC3"));
    ov::ovUnlock();
    EXPECT_EQ(sectionKey(), "__HdrController");
    EXPECT_EQ(optionsPadSeat(), 2);
    testing::internal::CaptureStderr();
    optionsOverlayBack();
    pass();
    EXPECT_EQ(sectionKey(), "__HdrSelPlayerC");
    EXPECT_EQ(selectedKey(), "__SelPlayerC3"); // the current seat's player row
    g_lv.nowMs += 100;
    optionsOverlayBack();
    pass(); // 116 ms after the first: ignored
    EXPECT_EQ(sectionKey(), "__HdrSelPlayerC");
    g_lv.nowMs += 100;
    optionsOverlayBack();
    pass();
    EXPECT_EQ(sectionKey(), "root");
    EXPECT_EQ(selectedKey(), "__HdrSelPlayerC");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("optionsoverlay: back from CONTROLLER to CONTROLLER"));
    EXPECT_THAT(log, HasSubstr("optionsoverlay: back from CONTROLLER to categories"));
    // Escape on the root page closes.
    g_lv.nowMs += 200;
    optionsOverlayBack();
    pass();
    EXPECT_FALSE(optionsOverlayIsOpen());
}

TEST_F(OverlayNav, ControllerBackRisingEdgeStepsBackAndDoubleIsIgnored) {
    openAt("__HdrMouse");
    g_lv.back = 1;
    pass();
    EXPECT_EQ(sectionKey(), "root");
    EXPECT_EQ(selectedKey(), "__HdrMouse");
    g_lv.back = 0;
    pass();
    g_lv.back = 1; // 32 ms after the first back: ignored
    pass();
    EXPECT_TRUE(optionsOverlayIsOpen());
    g_lv.back = 0;
    g_lv.nowMs += 200;
    pass();
    g_lv.back = 1;
    pass();
    EXPECT_FALSE(optionsOverlayIsOpen());
}

TEST_F(OverlayNav, HeldDownRepeatsAfter18PollsThenEvery4WithoutWrapping) {
    openAt("__HdrBindings");
    // KEY BINDINGS: 1-6 bindings, 7 separator, 8-15 bindings, 16 separator, 17 reset, 18 separator, 19 Back.
    ASSERT_EQ(ov::s_visN, 20);
    EXPECT_EQ(ov::s_sel, 1);
    g_lv.up = 1;
    pass();
    EXPECT_EQ(ov::s_sel, 1); // the header is not selectable
    g_lv.up = 0;
    pass();
    g_lv.down = 1;
    // Poll 1 steps; polls 19, 23, 27, ... step again.
    const struct {
        int poll;
        int sel;
    } expect[] = {{1, 2}, {18, 2}, {19, 3}, {22, 3}, {23, 4}, {27, 5}, {31, 6}, {35, 8}, {39, 9}};
    int poll = 0;
    for (const auto& e : expect) {
        while (poll < e.poll) {
            pass();
            poll++;
        }
        EXPECT_EQ(ov::s_sel, e.sel) << "poll " << e.poll;
    }
    for (int k = 0; k < 100; k++) {
        pass();
    }
    EXPECT_EQ(ov::s_sel, 19); // no wrap
    EXPECT_EQ(selectedKey(), "__BackBindings");
}

TEST_F(OverlayNav, ScrollWindowFollowsTheSelection) {
    openAt("__HdrBindings");
    ov::ovLock();
    ASSERT_EQ(overlayMaxRows(), 11); // (240 - 82) / 14
    ov::s_sel = 19;
    overlayUpdateScroll();
    EXPECT_EQ(ov::s_scroll, 9); // the selection is the last visible row
    ov::s_sel = 4;
    overlayUpdateScroll();
    EXPECT_EQ(ov::s_scroll, 4);
    overlayScrollTo(50); // clamped to visN - maxRows; the selection moves into the window
    EXPECT_EQ(ov::s_scroll, 9);
    EXPECT_EQ(ov::s_sel, 9);
    overlayScrollTo(-3);
    EXPECT_EQ(ov::s_scroll, 1);
    EXPECT_EQ(ov::s_sel, 9);
    ov::ovUnlock();
}

TEST_F(OverlayNav, ReopeningReturnsToTheRememberedPlace) {
    openAt("__HdrMouse");
    g_lv.down = 1;
    pass();
    g_lv.down = 0;
    pass();
    g_lv.down = 1;
    pass();
    const std::string before = selectedKey();
    optionsOverlayToggle();
    EXPECT_FALSE(optionsOverlayIsOpen());
    optionsOverlayToggle();
    EXPECT_EQ(sectionKey(), "__HdrMouse");
    EXPECT_EQ(selectedKey(), before);
    // The start button closes.
    g_lv.down = 0;
    pass();
    g_lv.padStart = 1;
    pass();
    EXPECT_FALSE(optionsOverlayIsOpen());
}

TEST_F(OverlayNav, WheelStepsTheSelection) {
    openAt("__HdrBindings");
    optionsOverlayScroll(-3);
    pass();
    EXPECT_EQ(ov::s_sel, 4);
    optionsOverlayScroll(-4);
    pass();
    EXPECT_EQ(ov::s_sel, 9); // the separator at 7 is stepped over
    optionsOverlayScroll(2);
    pass();
    EXPECT_EQ(ov::s_sel, 6);
}

TEST_F(OverlayNav, PointerMapsIntoOverlayUnits) {
    struct Case {
        int hud;
        float aspect;
        int rw, rh, px, py;
        double x, y;
    };
    const Case cases[] = {
        {100, 4.0f / 3.0f, 640, 480, 320, 240, 160, 120},
        {150, 4.0f / 3.0f, 640, 480, 640, 480, 213, 160},  // 213 x 160 units
        {75, 4.0f / 3.0f, 640, 480, 320, 240, 213.5, 160}, // 427 x 320 units
        {100, 16.0f / 9.0f, 1280, 720, 640, 360, 160, 120},
        {100, 16.0f / 9.0f, 1280, 720, 160, 0, 0, 0}, // the left edge of the centred 4:3 part
        {100, 16.0f / 9.0f, 1280, 720, 1120, 720, 320, 240},
    };
    for (const Case& c : cases) {
        OverlayLevels lv{};
        lv.hudScale = c.hud;
        lv.aspect = c.aspect;
        lv.uiW = c.rw;
        lv.uiH = c.rh;
        lv.mouseX = c.px;
        lv.mouseY = c.py;
        lv.viW = 320;
        lv.viH = 240;
        double x = 0, y = 0;
        overlayMapPointer(&lv, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-3) << c.hud << " " << c.px;
        EXPECT_NEAR(y, c.y, 1e-3) << c.hud << " " << c.py;
    }
}

TEST_F(OverlayNav, PointerHitsTheRowBandAtEveryHudScaleAndWidth) {
    // The root page's third row (MOUSE), worked out from the layout: overlay size, row window,
    // panel top and its 14-unit bands; then the overlay point turned into window pixels.
    struct Case {
        int hud;
        float aspect;
        int rw, rh, px, py, py1; // py1: the same x on the second row
    };
    const Case cases[] = {
        {150, 4.0f / 3.0f, 640, 480, 300, 189, 147},   // 213 x 160: 5 rows from y 29; band 57-70
        {100, 4.0f / 3.0f, 640, 480, 320, 176, 146},   // 320 x 240: 11 rows from y 53; band 81-94
        {75, 4.0f / 3.0f, 640, 480, 319, 206, 185},    // 427 x 320: 17 rows from y 103; band 131-144
        {100, 16.0f / 9.0f, 1280, 720, 640, 264, 219}, // the centred 4:3 part of a wide window
    };
    for (const Case& c : cases) {
        optionsOverlayTestReset();
        configSetValue("Game.HudScale", c.hud);
        g_lv = OverlayLevels{};
        g_lv.nowMs = 10000;
        g_lv.hudScale = c.hud;
        g_lv.viW = 320;
        g_lv.viH = 240;
        g_lv.aspect = c.aspect;
        g_lv.uiW = c.rw;
        g_lv.uiH = c.rh;
        g_lv.mouseX = c.px;
        g_lv.mouseY = c.py;
        optionsOverlayToggle();
        pass();
        EXPECT_EQ(ov::s_hover, 2) << c.hud << " " << c.aspect;
        g_lv.mouseY = c.py1;
        pass();
        EXPECT_EQ(ov::s_hover, 1) << c.hud << " " << c.aspect;
        optionsOverlayToggle();
    }
}

TEST_F(OverlayNav, StartUpRequestOpensARootHeader) {
    optionsOverlayAutoOpen(6);
    EXPECT_TRUE(optionsOverlayIsOpen());
    EXPECT_EQ(sectionKey(), "__HdrGame");
    optionsOverlayTestReset();
    optionsOverlayAutoOpen(1);
    EXPECT_EQ(sectionKey(), "root");
}

// The profile row comes before the first save-file row on the file-select menu only: a row
// chosen before the front end gets there (or after it leaves) stays the chosen row.
TEST_F(OverlayNav, TheSelectionFollowsItsRowWhenTheProfileRowComesAndGoes) {
    const struct {
        const char* section;
        const char* key;
    } cases[] = {
        {"__HdrGame", "Tolv.Sight"}, {"__HdrGame", "Tolv.AimControl"},     {"__HdrGame", "Game.HudScale"},
        {"__HdrAudio", "Tolv.FX"},   {"__HdrAudio", "Audio.MasterVolume"},
    };
    const int profile = optionsRowFind("__TolvFile");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        current_menu = MENU_RUN_STAGE;
        optionsOverlayTestReset();
        OverlayTestRequest req{};
        req.section = c.section;
        req.select = c.key;
        overlayApplyTestRequest(1, req);
        pass();
        EXPECT_EQ(selectedKey(), c.key);
        current_menu = MENU_FILE_SELECT;
        pass();
        bool listed = false;
        for (int p = 0; p < ov::s_visN; p++) {
            listed = listed || ov::s_visIdx[p] == profile;
        }
        EXPECT_TRUE(listed) << "the profile row is on the page";
        EXPECT_EQ(selectedKey(), c.key);
        current_menu = MENU_RUN_STAGE;
        pass();
        EXPECT_EQ(selectedKey(), c.key);
    }
}

TEST_F(OverlayNav, ScrollBarPagesAndDrags) {
    openAt("__HdrBindings");
    g_lv.uiW = 640;
    g_lv.uiH = 480;
    g_lv.aspect = 4.0f / 3.0f;
    // 19 rows in a window of 11: panel x 8-312, rows from y 25 to 179; the bar's hit area is
    // x 303-311; thumb 89 units high, 65 units of travel over 8 scroll steps.
    optionsOverlayEmit();
    g_lv.mouseX = 614; // x 307
    g_lv.mouseY = 300; // y 150, below the thumb at 25-114
    pass();
    g_lv.lmb = 1;
    pass();
    EXPECT_EQ(ov::s_scroll, 9); // one window down, at most visN - maxRows
    EXPECT_EQ(ov::s_sel, 9);    // pulled into the window
    g_lv.lmb = 0;
    pass();
    for (int k = 0; k < 30; k++) {
        optionsOverlayEmit(); // the drawn position eases to 9: thumb at 90-179
    }
    EXPECT_DOUBLE_EQ(ov::s_scrollF, 9);
    g_lv.mouseY = 200; // y 100 on the thumb: grabbed 10 units below its top
    g_lv.lmb = 1;
    pass();
    g_lv.mouseY = 70; // y 35: thumb top at the track's top
    pass();
    EXPECT_EQ(ov::s_scroll, 1);
    g_lv.mouseY = 134; // y 67: 32 of 65 units, 3.9 steps
    pass();
    EXPECT_EQ(ov::s_scroll, 5);
    EXPECT_EQ(ov::s_hover, -1);
    g_lv.lmb = 0;
    pass();
    g_lv.mouseY = 70;
    pass();
    EXPECT_EQ(ov::s_scroll, 5); // released: the drag is over
}

TEST_F(OverlayNav, ClickOnARootHeaderOpensItsSection) {
    optionsOverlayToggle();
    g_lv.uiW = 640;
    g_lv.uiH = 480;
    g_lv.aspect = 4.0f / 3.0f;
    // Root page: 9 rows, top 36, rows from y 53 in 14-unit bands; MOUSE is row 2 (y 81-94),
    // the panel spans x 62-258. Overlay (160, 88) is pixel (320, 176).
    g_lv.mouseX = 320;
    g_lv.mouseY = 176;
    pass();
    EXPECT_EQ(ov::s_hover, 2);
    EXPECT_EQ(sectionKey(), "root");
    g_lv.lmb = 1;
    pass();
    EXPECT_EQ(sectionKey(), "__HdrMouse");
    EXPECT_TRUE(optionsOverlayMouseActive());
    // Left of the section panel (x 8-312) nothing is hovered.
    g_lv.lmb = 0;
    g_lv.mouseX = 10;
    pass();
    EXPECT_EQ(ov::s_hover, -1);
}

} // namespace
