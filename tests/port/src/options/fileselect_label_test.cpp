// The file-select "PC Options" label: its place beside the erase option, the highlight under
// the cursor, A/Z/Start opening the overlay with sound 222, and the held menu timer.
#include <gtest/gtest.h>

#include <vector>

#include "core/joy.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_cursor.h"
#include "options/fileselect_label.h"
#include "options/options_overlay.h"
#include "options/options_overlay_testhooks.h"
#include "players.h"

namespace {

// Filled by the recording function that SetUp installs and emptied there too, so a test compares
// only the sounds its own frames played.
std::vector<s16> s_sounds;
void sfx(s16 sound) {
    s_sounds.push_back(sound);
}

class FileSelectLabel : public ::testing::Test {
  protected:
    // Sets up a file select with nothing going on: overlay closed, no menu change waiting, no
    // folder chosen. It only assigns state, so a test may call it again to start another case in
    // the same body.
    void SetUp() override {
        optionsOverlayTestReset();
        optionsFileSelectSetSfxForTest(sfx);
        s_sounds.clear();
        // Any menu number here counts as a change under way, and the label then ignores A; -1
        // means none.
        menu_update = -1;
        maybe_prev_menu = -1;
        folder_selected_for_deletion = -1;
        g_ConnectedControllers = 1;
        g_ContDataPtr->buttonspressed[0] = 0;
        // The box runs from 270 to 300 in height, so its middle is 285, the value the placement
        // test centres the label on.
        folder_option_ERASE_bound = {200.0f, 270.0f, 300.0f, 300.0f};
    }
    void TearDown() override {
        g_ContDataPtr->buttonspressed[0] = 0;
        optionsOverlayTestReset();
        optionsFileSelectSetSfxForTest(nullptr);
    }
    // Runs one label pass in which the presses are visible and clears them afterwards, so a press
    // lasts exactly one pass.
    static void frame(u16 pressed) {
        g_ContDataPtr->buttonspressed[0] = pressed;
        optionsFileSelectLabel(nullptr);
        g_ContDataPtr->buttonspressed[0] = 0;
    }
    // Reads the box the latest label pass worked out, so a frame must have run since the ERASE box
    // was last set.
    static void pointAtLabel() {
        s32 x, y, w, h;
        optionsFileSelectLabelBox(&x, &y, &w, &h);
        cursor_h_pos = static_cast<f32>(x + w / 2);
        cursor_v_pos = static_cast<f32>(y + h / 2);
    }
};

TEST_F(FileSelectLabel, PlacedRightOfTheEraseOptionAtLeastAt351) {
    struct Case {
        f32 right;
        s32 x;
    };
    // The label starts 28 right of the ERASE box but never left of 351: 300 + 28 = 328 is raised
    // to 351, 323 + 28 is just 351, and 340 + 28 gives 368. The fraction of 340.9 is dropped.
    const Case cases[] = {{300.0f, 351}, {323.0f, 351}, {340.0f, 368}, {340.9f, 368}};
    for (const Case& c : cases) {
        folder_option_ERASE_bound.right = c.right;
        frame(0);
        s32 x, y, w, h;
        optionsFileSelectLabelBox(&x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.right;
        EXPECT_EQ(y, 285 - h / 2);
    }
}

TEST_F(FileSelectLabel, AcceptOnTheLabelOpensTheOverlayWithItsSound) {
    struct Case {
        const char* what;
        u16 pressed;
        bool opens;
    };
    const Case cases[] = {{"B", 0x4000, false},
                          {"nothing", 0, false},
                          {"A", 0x8000, true},
                          {"Z", 0x2000, true},
                          {"Start", 0x1000, true}};
    for (const Case& c : cases) {
        // An overlay left open by the previous case would take the next press, and its 222 would
        // still be in the list.
        SetUp();
        frame(0);
        pointAtLabel();
        frame(c.pressed);
        EXPECT_EQ(optionsOverlayIsOpen() != 0, c.opens) << c.what;
        // Braces make a list of one element, 222, so a sound played twice would fail as well.
        EXPECT_EQ(s_sounds, c.opens ? std::vector<s16>{222} : std::vector<s16>{}) << c.what;
    }
}

TEST_F(FileSelectLabel, HighlightOnlyUnderTheCursorAndWhileClosed) {
    frame(0);
    pointAtLabel();
    frame(0);
    EXPECT_EQ(optionsFileSelectLabelHighlighted(), 1);
    // Left of the label, which starts at 351 with this ERASE box.
    cursor_h_pos = 100.0f;
    frame(0);
    EXPECT_EQ(optionsFileSelectLabelHighlighted(), 0);
    pointAtLabel();
    // With the cursor back on the label, the chosen folder is the one thing that can stop the
    // highlight and the A press.
    folder_selected_for_deletion = 1;
    frame(0x8000);
    EXPECT_EQ(optionsFileSelectLabelHighlighted(), 0) << "a folder chosen for deletion";
    EXPECT_EQ(optionsOverlayIsOpen(), 0);
    folder_selected_for_deletion = -1;
    menu_update = MENU_MODE_SELECT;
    frame(0x8000);
    EXPECT_EQ(optionsOverlayIsOpen(), 0) << "a menu change pending";
}

TEST_F(FileSelectLabel, OpenOverlayHoldsTheMenuTimerAndTheLabelIsWhite) {
    frame(0);
    pointAtLabel();
    frame(0x8000);
    ASSERT_EQ(optionsOverlayIsOpen(), 1);
    // Any value but 0 will do; the following pass has to set it back.
    g_MenuTimer = 57;
    frame(0);
    EXPECT_EQ(g_MenuTimer, 0);
    // The cursor has not moved off the label, so the open overlay alone turns the highlight off.
    EXPECT_EQ(optionsFileSelectLabelHighlighted(), 0);
    frame(0x8000);
    EXPECT_EQ(s_sounds.size(), 1u) << "A on the open overlay is the overlay's";
}

// Runs without the fixture and so sets the menu state itself. The first pass opens the overlay,
// four more leave it open, and the fifth after the opening closes it.
TEST(FileSelectLabelAids, OverlayOpensAtOnceAndClosesAfterItsFrames) {
    setenv("QF_FILESELECT_OVERLAY", "5", 1);
    optionsOverlayTestReset();
    menu_update = -1;
    maybe_prev_menu = -1;
    folder_selected_for_deletion = -1;
    optionsFileSelectLabel(nullptr);
    EXPECT_EQ(optionsOverlayIsOpen(), 1);
    for (int i = 0; i < 4; i++) {
        optionsFileSelectLabel(nullptr);
    }
    EXPECT_EQ(optionsOverlayIsOpen(), 1);
    optionsFileSelectLabel(nullptr);
    EXPECT_EQ(optionsOverlayIsOpen(), 0) << "five frames after opening";
    // Ten more passes, twice the count given, show that the opening does not repeat.
    for (int i = 0; i < 10; i++) {
        optionsFileSelectLabel(nullptr);
    }
    EXPECT_EQ(optionsOverlayIsOpen(), 0) << "once";
    optionsOverlayTestReset();
}

TEST(FileSelectLabelAids, NavLettersEveryTwentiethFrame) {
    setenv("QF_OVNAV", "O, D,A", 1);
    optionsOverlayTestReset();
    menu_update = -1;
    maybe_prev_menu = -1;
    folder_selected_for_deletion = -1;
    optionsFileSelectLabel(nullptr);
    EXPECT_EQ(optionsOverlayIsOpen(), 1) << "frame 0: O";
    // Passes 1 to 40 take in frames 20 and 40, where D and A fall due.
    for (int i = 1; i < 41; i++) {
        optionsFileSelectLabel(nullptr);
    }
    EXPECT_EQ(optionsOverlayIsOpen(), 1) << "D and A leave it open";
    optionsOverlayTestReset();
}

// The file-select screen's draw places the label and, with the overlay open, holds the idle
// timer.
TEST_F(FileSelectLabel, TheFileSelectDrawCallsIt) {
    folder_option_ERASE_bound.right = -100.0f; // the draw sets the ERASE box anew
    // SetUp left the overlay closed, so the toggle opens it without the label taking part.
    optionsOverlayToggle();
    g_MenuTimer = 50;
    tst::usePlayers(1); // the title stage's one player, whose view projects the folders
    std::vector<Gfx_le> list(8192);
    constructor_menu05_fileselect(list.data());
    s32 x = 0, y, w, h;
    optionsFileSelectLabelBox(&x, &y, &w, &h);
    // Placed from the ERASE option's box as the draw laid it out (its text and icon).
    EXPECT_GT(folder_option_ERASE_bound.right, 0.0f);
    EXPECT_GT(x, 28);
    EXPECT_EQ(g_MenuTimer, 0);
}

} // namespace
