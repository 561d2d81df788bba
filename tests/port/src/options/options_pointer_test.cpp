// The pointer on the overlay's rows: a slider taken by its bar and dragged, a list opened by a
// click, its entries hovered and confirmed, a click outside closing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "options/options_draw.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"

namespace {

OverlayLevels g_lv;
void fakeLevels(OverlayLevels* out) {
    *out = g_lv;
}

double valueOf(const char* key) {
    double v = 0;
    configGetValue(key, &v);
    return v;
}

class OverlayPointer : public testing::Test {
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
        // The window is the overlay at HUD 100: one pixel a unit.
        g_lv.uiW = 320;
        g_lv.uiH = 240;
        g_lv.aspect = 4.0f / 3.0f;
        optionsOverlaySetLevelSource(fakeLevels);
        optionsOverlayTestReset();
    }
    void TearDown() override {
        if (optionsOverlayIsOpen()) {
            testing::internal::CaptureStderr();
            optionsOverlayToggle();
            testing::internal::GetCapturedStderr();
        }
        optionsOverlaySetLevelSource(nullptr);
    }
    void pass() {
        g_lv.nowMs += 16;
        optionsOverlayHandleInput();
    }
    void openAt(const char* header) {
        testing::internal::CaptureStderr();
        optionsOverlayToggle();
        ov::ovLock();
        overlayOpenHeader(optionsRowFind(header));
        ov::ovUnlock();
        pass();
        (void)optionsOverlayEmit(); // the drawn scroll position snaps to the page's
        testing::internal::GetCapturedStderr();
    }
    // The y of a row's band centre on the open page (no scrolling).
    int rowY(const char* key) {
        OvLayout l{};
        ov::ovLock();
        overlayLayoutFor(320, 240, &l);
        int y = -1;
        for (int p = 1; p < ov::s_visN; p++) {
            if (ov::s_visIdx[p] == optionsRowFind(key)) {
                y = l.contentY + (p - 1) * 14 + 7;
            }
        }
        ov::ovUnlock();
        return y;
    }
};

TEST_F(OverlayPointer, SliderFollowsTheDragAndStopsOnRelease) {
    configSetValue("Audio.MasterVolume", 20);
    openAt("__HdrAudio");
    const int y = rowY("Audio.MasterVolume");
    ASSERT_GT(y, 0);
    // AUDIO at 320 x 240: panel 8..312, value edge 302; its slider labels are short, so the bar
    // is the full 66 units from 182 to 248.
    const struct {
        int x, lmb;
        double want;
    } steps[] = {
        {215, 1, 50},  // the press takes the value under the pointer: half way
        {248, 1, 100}, // dragged to the end
        {100, 1, 0},   // past the start
        {216, 1, 50},  // 34 / 66 = 51.5: snapped to the step of 5
        {260, 0, 50},  // released: the drag ends where it was
        {240, 0, 50},  // a move without the button changes nothing
    };
    for (const auto& s : steps) {
        g_lv.mouseX = s.x;
        g_lv.mouseY = y;
        g_lv.lmb = s.lmb;
        pass();
        EXPECT_EQ(valueOf("Audio.MasterVolume"), s.want) << "x " << s.x << " button " << s.lmb;
    }
    EXPECT_EQ(optionsDragRow(), -1);

    // The same bar by overlay x alone.
    ov::ovLock();
    sliderSetFromX(optionsRowFind("Audio.MasterVolume"), 182 + 66 * 0.25);
    ov::ovUnlock();
    optionsRowCommit(optionsRowFind("Audio.MasterVolume"));
    EXPECT_EQ(valueOf("Audio.MasterVolume"), 25);
}

TEST_F(OverlayPointer, ListOpensByClickAndConfirmsTheHoveredEntry) {
    configSetValue("Video.AspectMode", 0);
    openAt("__HdrVideo");
    const int y = rowY("Video.AspectMode");
    ASSERT_GT(y, 0);
    ASSERT_LT(y, 183 - 58 - 14) << "the list opens below the row";
    testing::internal::CaptureStderr();
    g_lv.mouseX = 290; // on the value text
    g_lv.mouseY = y;
    g_lv.lmb = 1;
    pass();
    g_lv.lmb = 0;
    pass();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("dropdown 'Aspect ratio' opened (4 items)"));
    ASSERT_EQ(optionsDropDown().row, optionsRowFind("Video.AspectMode"));
    // Entries in 14-unit bands from one below the box top (row band top + 14): the third is "16:9".
    const int boxTop = y - 7 + 14;
    g_lv.mouseY = boxTop + 1 + 2 * 14 + 5;
    pass();
    EXPECT_EQ(optionsDropDown().sel, 2);
    g_lv.lmb = 1;
    pass();
    EXPECT_EQ(optionsDropDown().row, -1);
    EXPECT_EQ(valueOf("Video.AspectMode"), 2);
    g_lv.lmb = 0;
    pass();

    // A click outside the entries closes the list unchanged.
    g_lv.mouseY = y;
    g_lv.lmb = 1;
    pass();
    g_lv.lmb = 0;
    pass();
    ASSERT_GE(optionsDropDown().row, 0);
    g_lv.mouseX = 20;
    g_lv.lmb = 1;
    pass();
    EXPECT_EQ(optionsDropDown().row, -1);
    EXPECT_EQ(valueOf("Video.AspectMode"), 2);
}

} // namespace
