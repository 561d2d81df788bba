// The file select: where the pointer starts, choosing, the copy and erase rules with the erase
// confirmation, the COPY and ERASE hot boxes without the option icons, the idle return to the
// legal screen (30 seconds in either program), and the folders' progress labels, also from a
// title bank too short for them.
#include "solo_pages_kit.h"

#include "font_builder.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_fileselect.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/text.h"
#include "game/tex/texpool.h"
#include "region.h"
#include "synth_front.h"

namespace {

using solokit::Pages;
using solokit::sounds;

// Folder screen positions under the kit's projection, with the camera at (0, 0, 4000):
// folder 0 (-900, 800) → (130, 85), 1 (1800, 800) → (400, 85), 2 (-1800, -200) → (40, 185),
// 3 (900, -200) → (310, 185).
constexpr f32 kFolderX[4] = {130.0f, 400.0f, 40.0f, 310.0f};
constexpr f32 kFolderY[4] = {85.0f, 85.0f, 185.0f, 185.0f};

// Drives the page without its real input: each test sets the saved folder state, enters, and then
// runs single frames whose results are read from the menu globals and the kit's recorded sounds,
// copies and erases.
class FileSelect : public Pages {
  protected:
    // The frame after the init has nothing pressed and the stick centred. Entry also places the
    // pointer and clears the chosen folder, so a test sets the starting folder before this call
    // and its own pointer position after it.
    void enter() {
        init_menu05_fileselect();
        frame(0, 0);
    }
    // The input is cleared again after the page has read it, so a press lasts for exactly one
    // frame and cannot leak into the next call.
    void frame(u16 pressed, u16 held, s8 sx = 0, s8 sy = 0) {
        input(pressed, held, sx, sy);
        interface_menu05_fileselect();
        input(0, 0);
    }
};

// The starting folder comes from the last choice: 2 is used as it is, 100 falls back to the saved
// copy (3), and -1 or 7 name no folder and give folder 0.
TEST_F(FileSelect, PointerStartsBelowTheLastFolder) {
    struct Case {
        const char* name;
        s32 selected, copy, folder;
    } cases[] = {
        {"nothing chosen yet", -1, 0, 0},
        {"the folder chosen before", 2, 0, 2},
        {"a demo's folder gives back the one before it", 100, 3, 3},
        {"a value past the folders", 7, 0, 0},
    };
    for (const Case& c : cases) {
        selected_folder_num = c.selected;
        selected_folder_num_copy = c.copy;
        enter();
        // The start is one pixel left of the folder's position and 20 below it: folder 2 at (40,
        // 185) gives (39, 205).
        EXPECT_FLOAT_EQ(cursor_h_pos, kFolderX[c.folder] - 1.0f) << c.name;
        EXPECT_FLOAT_EQ(cursor_v_pos, kFolderY[c.folder] + 20.0f) << c.name;
        EXPECT_EQ(selected_folder_num, -1) << c.name << ": nothing chosen on this page yet";
        EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << c.name;
    }
}

TEST_F(FileSelect, ChoosingAFolderGoesToTheModeSelect) {
    // No pointer move is needed here: entering with folder 3 saved puts the pointer at (309, 205),
    // already on that folder, so the press alone chooses it.
    for (u16 button : {u16(CONT_A), u16(CONT_G), u16(CONT_START)}) {
        selected_folder_num = 3;
        enter();
        sounds.clear();
        frame(button, button);
        EXPECT_EQ(selected_folder_num, 3);
        // A choice is written straight to maybe_prev_menu and leaves menu_update alone; the idle
        // return further down goes the other way round.
        EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT) << "directly";
        EXPECT_EQ(menu_update, MENU_INVALID);
        EXPECT_EQ(sounds, std::vector<s16>{77});
        EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f);
        EXPECT_FLOAT_EQ(cursor_v_pos, 226.0f);
        // Cleared so the next button cannot pass on this one's result, and so the check after the
        // loop starts from no pending menu.
        maybe_prev_menu = MENU_INVALID;
    }
    // Off every folder, A chooses nothing.
    selected_folder_num = 0;
    enter();
    at(220.0f, 250.0f);
    frame(CONT_A, CONT_A);
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID);
    EXPECT_EQ(selected_folder_num, -1);
}

// A folder model without boxes offers no box to choose it by, not the whole screen.
TEST_F(FileSelect, AFolderWithoutBoxesCannotBeChosen) {
    // Set before entering and put back before the checks, because the flag belongs to the kit and
    // would otherwise take the boxes from later tests too. The pointer starts at folder 0, where a
    // press would choose it if it had a box.
    solokit::noExtents = true;
    selected_folder_num = 0;
    enter();
    frame(CONT_A, CONT_A);
    solokit::noExtents = false;
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID);
    EXPECT_EQ(selected_folder_num, -1);
}

TEST_F(FileSelect, CopyAndEraseRules) {
    // The page's constructor normally works these boxes out while drawing. It is not called in
    // this test, so they are set by hand: (200, 285) lies in COPY and (280, 285) in ERASE.
    folder_option_COPY_bound = {170.0f, 270.0f, 230.0f, 300.0f};
    folder_option_ERASE_bound = {250.0f, 270.0f, 320.0f, 300.0f};
    solokit::highest[1][0] = 3; // folder 1 has progress, folder 2 none
    solokit::highest[1][1] = 0;
    struct Case {
        const char* name;
        // The armed option and wantIcon share one code: 0 is nothing, 1 copy, 2 erase. In
        // wantChosen and wantFlagged -1 means no folder.
        s32 armed;
        f32 x, y;
        u16 button;
        s32 wantIcon, wantChosen, wantFlagged;
        std::vector<s32> wantCopied;
        std::vector<s16> wantSounds;
    } cases[] = {
        {"COPY box arms copy", 0, 200, 285, CONT_A, 1, -1, -1, {}, {222}},
        {"ERASE box arms erase", 0, 280, 285, CONT_G, 2, -1, -1, {}, {222}},
        {"A elsewhere disarms", 2, 220, 250, CONT_A, 0, -1, -1, {}, {118}},
        {"A elsewhere with nothing armed is silent", 0, 220, 250, CONT_A, 0, -1, -1, {}, {}},
        {"B disarms", 1, 220, 250, CONT_B, 0, -1, -1, {}, {118}},
        {"copy armed: A on a folder copies it, does not choose it", 1, 400, 85, CONT_A, 0, -1, -1, {1}, {79}},
        {"erase armed on a folder with progress flags it", 2, 400, 85, CONT_A, 0, -1, 1, {}, {18}},
        {"erase armed on a folder without progress only disarms", 2, 40, 185, CONT_A, 0, -1, -1, {}, {18}},
        {"nothing armed: A on a folder chooses it", 0, 40, 185, CONT_START, 0, 2, -1, {}, {77}},
    };
    for (const Case& c : cases) {
        selected_folder_num = -1;
        enter();
        // The option is armed after entering, so the entry cannot disturb the state that the case
        // starts from.
        folder_selection_screen_option_icon = c.armed;
        folder_selected_for_deletion = -1;
        solokit::copied.clear();
        sounds.clear();
        at(c.x, c.y);
        frame(c.button, c.button);
        EXPECT_EQ(folder_selection_screen_option_icon, c.wantIcon) << c.name;
        EXPECT_EQ(selected_folder_num, c.wantChosen) << c.name;
        EXPECT_EQ(folder_selected_for_deletion, c.wantFlagged) << c.name;
        EXPECT_EQ(solokit::copied, c.wantCopied) << c.name;
        EXPECT_EQ(sounds, c.wantSounds) << c.name;
        // Choice 1 is CANCEL and 0 is CONFIRM, so a second A straight after flagging a folder
        // keeps it.
        if (c.wantFlagged >= 0) {
            EXPECT_EQ(folder_selected_for_deletion_choice, 1) << c.name << ": CANCEL first";
        }
        maybe_prev_menu = MENU_INVALID;
    }
}

// Without the option icons (no image table, or its records without a size) the COPY and ERASE
// hot boxes are their texts' lines: from the text's x to its end, from its top (285 less half its
// measured height, 0 for one line) down one line height. In the kit's menu font "COPY" is four
// glyphs 5 wide advancing 6 each (24), "ERASE" five (30), and the line 14 high ("|": 2 + 12).
TEST_F(FileSelect, WithoutIconsTheOptionTextsAreTheHotBoxes) {
    useBank(solokit::titleBank(40, {{27, "COPY"}, {28, "ERASE"}}));
    const std::string rom = tst::synthFontBytes(1);
    // The font is local to this test, while the page reads it through global pointers; those have
    // to be cleared before it goes out of scope.
    tst::LoadedFont menu(std::vector<u8>(rom.begin(), rom.end()));
    ptrFontZurichBold = menu.get();
    ptrFontZurichBoldChars = menu.chars();
    sImageTableEntry sizeless[6] = {};
    struct Case {
        const char* name;
        sImageTableEntry* images;
    } cases[] = {{"no image table", nullptr}, {"records without a size", sizeless}};
    // The first four points lie one pixel inside opposite corners of the two boxes, and the last
    // four just miss them: x 250 falls between COPY's right edge at 231 and ERASE's left edge at
    // 289.
    struct Point {
        f32 x, y;
        s32 armed;
    } points[] = {
        {208, 286, 1}, {230, 298, 1}, {290, 286, 2}, {318, 298, 2}, // the texts' corners
        {250, 290, 0}, {220, 284, 0}, {220, 300, 0}, {205, 290, 0}, // between, above, below, before
    };
    for (const Case& c : cases) {
        mainfolderimages = c.images;
        // Emptied for each case, so that the second one cannot pass on the boxes the first one
        // left behind.
        folder_option_COPY_bound = folder_option_ERASE_bound = {0.0f, 0.0f, 0.0f, 0.0f};
        selected_folder_num = -1;
        enter();
        std::vector<Gfx_le> dl(4096);
        // Drawing is what fills in the hot boxes, so it has to come before any press is tried on
        // them.
        constructor_menu05_fileselect(dl.data());
        EXPECT_FLOAT_EQ(folder_option_COPY_bound.left, 207.0f) << c.name;
        EXPECT_FLOAT_EQ(folder_option_COPY_bound.up, 285.0f) << c.name;
        // The text's x plus its width, 207 + 24; ERASE ends at 289 + 30 = 319, and both lines end
        // at 285 + 14 = 299.
        EXPECT_FLOAT_EQ(folder_option_COPY_bound.right, 231.0f) << c.name;
        EXPECT_FLOAT_EQ(folder_option_COPY_bound.down, 299.0f) << c.name;
        EXPECT_FLOAT_EQ(folder_option_ERASE_bound.left, 289.0f) << c.name;
        EXPECT_FLOAT_EQ(folder_option_ERASE_bound.up, 285.0f) << c.name;
        EXPECT_FLOAT_EQ(folder_option_ERASE_bound.right, 319.0f) << c.name;
        EXPECT_FLOAT_EQ(folder_option_ERASE_bound.down, 299.0f) << c.name;
        for (const Point& p : points) {
            // Disarmed before each point: a press outside the boxes with an option still armed
            // would play the disarming sound 118 instead of staying silent.
            folder_selection_screen_option_icon = 0;
            sounds.clear();
            at(p.x, p.y);
            frame(CONT_A, CONT_A);
            EXPECT_EQ(folder_selection_screen_option_icon, p.armed) << c.name << " at " << p.x << ", " << p.y;
            EXPECT_EQ(sounds, p.armed ? std::vector<s16>{222} : std::vector<s16>{}) << c.name;
        }
    }
    // The image records and the font are locals of this test, so the globals must not keep
    // pointing at them.
    mainfolderimages = nullptr;
    ptrFontZurichBold = nullptr;
    ptrFontZurichBoldChars = nullptr;
}

TEST_F(FileSelect, EraseConfirmation) {
    struct Step {
        u16 pressed;
        s8 stick;
        // 0 is CONFIRM and 1 is CANCEL. The stick moves the choice from 46 on, to the right for
        // positive values, while 45 is still ignored.
        s32 wantChoice;
        bool wantOpen;
        std::vector<s16> wantSounds;
    };
    // The steps of a case run one after the other on the same open confirmation, so each starts
    // from the choice the step before left.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<s32> wantErased;
    } cases[] = {
        {"right then A erases", {{0x0100, 0, 0, true, {18}}, {CONT_A, 0, 0, false, {118}}}, {1}},
        {"C-right and the stick move it too, left comes back",
         {{0x0001, 0, 0, true, {18}},
          {0x0200, 0, 1, true, {18}},
          {0, 46, 0, true, {18}},
          {0, -46, 1, true, {18}}},
         {}},
        {"a small stick movement does nothing", {{0, 45, 1, true, {}}}, {}},
        {"A on CANCEL keeps the folder", {{CONT_A, 0, 1, false, {118}}}, {}},
        {"B on CONFIRM keeps the folder", {{0x0100, 0, 0, true, {18}}, {CONT_B, 0, 0, false, {118}}}, {}},
    };
    for (const Case& c : cases) {
        selected_folder_num = -1;
        enter();
        // A flagged folder is what keeps the confirmation open, so setting it here opens one for
        // folder 1 without going through the ERASE option.
        folder_selected_for_deletion = 1;
        folder_selected_for_deletion_choice = 1;
        // A position away from folder 1's starting point, so that both the pointer staying while
        // the confirmation is open and its jump on closing can be seen.
        at(300.0f, 300.0f);
        solokit::erased.clear();
        for (const Step& s : c.steps) {
            sounds.clear();
            frame(s.pressed, s.pressed, s.stick, 0);
            EXPECT_EQ(folder_selected_for_deletion_choice, s.wantChoice) << c.name;
            EXPECT_EQ(folder_selected_for_deletion >= 0, s.wantOpen) << c.name;
            EXPECT_EQ(sounds, s.wantSounds) << c.name;
            if (s.wantOpen) {
                EXPECT_FLOAT_EQ(cursor_h_pos, 300.0f) << c.name << ": the pointer stays";
            }
        }
        EXPECT_EQ(solokit::erased, c.wantErased) << c.name;
        // Closing puts the pointer at folder 1's starting point, (400 - 1, 85 + 20), whether the
        // folder was erased or kept.
        if (!c.steps.back().wantOpen) {
            EXPECT_FLOAT_EQ(cursor_h_pos, 399.0f) << c.name << ": back on the folder when closed";
            EXPECT_FLOAT_EQ(cursor_v_pos, 105.0f) << c.name;
        }
        // The press that closes the confirmation also brings the pointer back onto a folder, and
        // must not count as choosing it.
        EXPECT_EQ(selected_folder_num, -1) << c.name << ": A in the confirmation chooses nothing";
    }
}

TEST_F(FileSelect, IdleReturnAfterThirtySeconds) {
    // Thirty seconds in ticks: 30 x 50 = 1500 for PAL, 30 x 60 = 1800 otherwise.
    const s32 limit = g_region.pal ? 1500 : 1800;
    EXPECT_EQ(fileselectIdleTicks(), limit);
    // The limit itself is still awake and only a tick beyond it returns. With a clock of 3 at 50
    // Hz, 1500 / 3 + 1 = 501 frames make 1503 ticks, which is past 1500.
    struct Case {
        const char* name;
        s32 clock;
        s8 sx, sy;
        s32 frames;
        bool wantLegal;
    } cases[] = {
        {"the whole time, still here", 1, 0, 0, limit, false},
        {"one tick past", 1, 0, 0, limit + 1, true},
        {"a stick at 5 is idle", 1, 5, -5, limit + 1, true},
        {"clock ticks count, not frames", 3, 0, 0, limit / 3 + 1, true},
        {"a stick at 6 keeps it awake", 1, 6, 0, limit + 1, false},
    };
    for (const Case& c : cases) {
        selected_folder_num = -1;
        enter();
        // Entering has already run a frame, so the timer is zeroed here to make the case's own
        // frames the whole count.
        g_MenuTimer = 0;
        menu_update = MENU_INVALID;
        g_ClockTimer = c.clock;
        at(220.0f, 250.0f); // on no folder: the stick may move the pointer freely
        for (s32 f = 0; f < c.frames; f++) {
            frame(0, 0, c.sx, c.sy);
        }
        EXPECT_EQ(menu_update == MENU_LEGAL_SCREEN, c.wantLegal) << c.name << ": through the pause";
        EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << c.name;
    }
    // A press restarts the count.
    g_ClockTimer = 1;
    menu_update = MENU_INVALID;
    enter();
    // With the frame after the loop this makes limit + 1 idle ticks, enough to return as shown
    // above. The press halfway leaves only about half of them counting.
    for (s32 f = 0; f < limit; f++) {
        frame(f == limit / 2 ? CONT_L : 0, 0);
    }
    frame(0, 0);
    EXPECT_EQ(menu_update, MENU_INVALID);
}

TEST_F(FileSelect, EntryRestartsTheTimerAndTurnsEveryCheatOff) {
    g_MenuTimer = 900;
    prev_keypresses = 1;
    // The init is called without the frame that enter() adds, so the timer is read exactly as the
    // entry leaves it.
    init_menu05_fileselect();
    EXPECT_EQ(g_MenuTimer, 0);
    EXPECT_EQ(prev_keypresses, 0);
    g_CheatActivated[10] = 1;
    g_AppendCheatSinglePlayer = 1;
    init_menu05_fileselect();
    EXPECT_EQ(g_CheatActivated[10], 0) << "every cheat off on entry";
    EXPECT_EQ(g_AppendCheatSinglePlayer, 0);
}

TEST_F(FileSelect, FolderLabels) {
    // Slots 19 to 22 name difficulties 0 to 3, and slot 26 is the word put before the mission
    // number.
    useBank(solokit::titleBank(
        40, {{19, "AGENT"}, {20, "SECRET"}, {21, "TULMARN"}, {22, "VEX"}, {26, "MISSION "}}));
    // Stages 0 to 19 map to a mission and a part, and missions differ in their number of parts: 4
    // is 2.ii, so 2.i is stage 3, and 13 is 6.v. Difficulty 3 drops the mission line even for a
    // stage in range.
    struct Case {
        const char* name;
        s32 stage, difficulty;
        const char* wantDifficulty;
        const char* wantMission;
    } cases[] = {
        {"no progress", -1, -1, "", ""},
        {"first part", 0, 0, "AGENT\n", "MISSION 1.i\n"},
        {"mission 2 part ii", 4, 1, "SECRET\n", "MISSION 2.ii\n"},
        {"the last part", 19, 2, "TULMARN\n", "MISSION 9.i\n"},
        {"mission 6 part v", 13, 0, "AGENT\n", "MISSION 6.v\n"},
        {"the hardest: only its name", 7, 3, "VEX\n", ""},
        {"a stage past the mission parts names no mission", 20, 1, "SECRET\n", ""},
        {"a stage far past them", 1000, 2, "TULMARN\n", ""},
    };
    for (const Case& c : cases) {
        solokit::highest[2][0] = c.stage;
        solokit::highest[2][1] = c.difficulty;
        FolderLabel l;
        fileselectFolderLabel(2, &l);
        EXPECT_STREQ(l.difficulty, c.wantDifficulty) << c.name;
        EXPECT_STREQ(l.mission, c.wantMission) << c.name;
    }
}

TEST_F(FileSelect, TextsTheBankLacksAreNull) {
    // 21 slots: difficulty names 19 and 20 are there, 21 and 22 and the mission word are not.
    useBank(solokit::titleBank(21, {{19, "AGENT"}, {20, "SECRET"}}));
    EXPECT_STREQ(get_ptr_difficulty_name(0), "AGENT");
    EXPECT_STREQ(get_ptr_difficulty_name(1), "SECRET");
    EXPECT_EQ(get_ptr_difficulty_name(2), nullptr);
    EXPECT_EQ(get_ptr_difficulty_name(3), nullptr);
    // Difficulty -1 would land on slot 18, which is inside this bank, so the difficulty's own
    // range has to be checked and not only the slot.
    EXPECT_EQ(get_ptr_difficulty_name(-1), nullptr);
    EXPECT_EQ(get_ptr_difficulty_name(4), nullptr);
    EXPECT_EQ(frontGetTitleText(26), nullptr);
    EXPECT_EQ(frontGetTitleText(500), nullptr);
    // With a full bank this progress would read as the third difficulty name and MISSION 2.ii.
    // Without the mission word the whole line goes, not just the word.
    solokit::highest[0][0] = 4;
    solokit::highest[0][1] = 2;
    FolderLabel l;
    fileselectFolderLabel(0, &l);
    EXPECT_STREQ(l.difficulty, "") << "no name, no line";
    EXPECT_STREQ(l.mission, "");
    // Slot 19 was readable a moment ago, so the null comes from the bank being gone. This stays
    // last because the checks above need the bank.
    g_LangBanks[39] = nullptr;
    EXPECT_EQ(frontGetTitleText(19), nullptr) << "no bank";
}

} // namespace
