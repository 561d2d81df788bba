// The solo pages: the highest playable difficulty with and without cheats, the mission grid's
// availability rules, the pointer placements from page to page (also in the Japanese text
// mode), the mode select's lines, the difficulty thresholds and the custom sliders' drags.
#include "solo_pages_kit.h"

#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "core/vi.h"
#include "game/menu/mission_table.h"

namespace {

using solokit::Pages;
using solokit::sounds;
using solokit::status;

// Drives the solo pages' step functions one frame at a time with set buttons and pointer
// positions, then checks the shared menu globals they write. A typical case enters a page through
// its init function, clears the pending menu and the recorded sounds, places the pointer and runs
// one or two frames. A direct change of menu shows up in maybe_prev_menu, one through the pause in
// menu_update. The last test runs the whole machine through menu_init instead, so there the
// changes really take effect.
class Solo : public Pages {
  protected:
    // Buttons in pressed count as newly pushed in this frame, those in held as being down; a push
    // that stays down needs both. The input is cleared afterwards so that the next frame starts
    // with nothing pressed.
    void frame(void (*iface)(void), u16 pressed, u16 held = 0) {
        input(pressed, held);
        iface();
        input(0, 0);
    }
};

// The wanted value is the highest difficulty whose status is good enough, or -1. Without a cheat
// any status from 1 up will do, so {0, 0, 1, 0} gives 2; with a cheat only 3 does, so {3, 2, 1, 0}
// gives 0. Difficulty 3 also needs the folder's unlock or the debug flag: {3, 3, 3, 1} gives 2
// without them and 3 with either.
TEST_F(Solo, HighestUnlockedDifficulty) {
    struct Case {
        const char* name;
        s32 part;
        std::vector<s32> statuses; // difficulties 0 to 3
        s32 vex, debugVex, cheat;
        s32 want;
    } cases[] = {
        {"locked everywhere", 0, {0, 0, 0, 0}, 0, 0, 0, -1},
        {"unlocked at the first", 0, {1, 0, 0, 0}, 0, 0, 0, 0},
        {"not completed counts", 3, {3, 2, 0, 0}, 0, 0, 0, 1},
        {"the hardest needs the folder's unlock", 5, {3, 3, 3, 1}, 0, 0, 0, 2},
        {"with the unlock", 5, {3, 3, 3, 1}, 1, 0, 0, 3},
        {"or the debug flag", 5, {3, 3, 3, 1}, 0, 1, 0, 3},
        {"a gap below does not matter", 7, {0, 0, 1, 0}, 0, 0, 0, 2},
        {"cheat on: only completed counts", 4, {3, 2, 1, 0}, 0, 0, 1, 0},
        {"cheat on: nothing completed", 4, {2, 2, 1, 0}, 0, 0, 1, -1},
        {"cheat on: completed at the hardest", 4, {3, 3, 3, 3}, 1, 0, 1, 3},
        {"no such part", 20, {1, 1, 1, 1}, 1, 0, 0, -1},
        {"a negative part", -1, {1, 1, 1, 1}, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        std::memset(status, 0, sizeof status);
        // Parts -1 and 20 lie outside the status table, so nothing is written for them; the
        // function is still asked and has to answer -1 itself.
        for (s32 d = 0; d < 4 && c.part >= 0 && c.part < 20; d++) {
            status[c.part][d] = c.statuses[d];
        }
        solokit::vexUnlocked = c.vex;
        solokit::debugVex = c.debugVex;
        g_AppendCheatSinglePlayer = c.cheat;
        EXPECT_EQ(get_highest_unlocked_difficulty_for_level(c.part), c.want) << c.name;
    }
}

TEST_F(Solo, MissionTableLookUps) {
    // Rows that hold no part come in between, so the row runs ahead of the part: part 0 is on row
    // 1, part 4 on row 6 and part 19 on row 28.
    EXPECT_EQ(pull_and_display_text_for_folder_a0(0), 1);
    EXPECT_EQ(pull_and_display_text_for_folder_a0(4), 6);
    EXPECT_EQ(pull_and_display_text_for_folder_a0(19), 28);
    EXPECT_EQ(pull_and_display_text_for_folder_a0(20), -1);
    EXPECT_EQ(pull_and_display_text_for_folder_a0(-1), -1) << "headers carry -1, never matched";
    // A row leads to the header row of its chapter and a header row to itself. Row 28 is the last
    // one, so 29 is refused just as -1 is.
    EXPECT_EQ(get_chapter_briefing_entry(19), 14);
    EXPECT_EQ(get_chapter_briefing_entry(14), 14);
    EXPECT_EQ(get_chapter_briefing_entry(0), 0);
    EXPECT_EQ(get_chapter_briefing_entry(-1), -1);
    EXPECT_EQ(get_chapter_briefing_entry(29), -1);
    // Statuses are stored by part but asked for by table row. Row 23 belongs to part 16, so the
    // answer must come from status[16]; a row without a part, or one past the table, gives 0.
    status[16][2] = STAGESTATUS_COMPLETED;
    EXPECT_EQ(check_if_stage_completed_on_difficulty(23, 2), STAGESTATUS_COMPLETED);
    EXPECT_EQ(check_if_stage_completed_on_difficulty(20, 2), 0) << "a header row";
    EXPECT_EQ(check_if_stage_completed_on_difficulty(99, 2), 0);
}

TEST_F(Solo, GridAvailability) {
    // The grid is five cells wide: xs is indexed by part % 5 and ys by part / 5.
    const s32* xs = cursor_xpos_table_mission_select;
    const s32* ys = cursor_ypos_table_mission_select;
    // Only the first part: every pointer position on the grid takes it.
    unlock(0, 0);
    // Steps of 7 units cross every column and row. The assertion ends the test at the first wrong
    // position instead of reporting hundreds.
    for (f32 x = 20; x <= 390; x += 7) {
        for (f32 y = 20; y <= 310; y += 7) {
            at(x, y);
            ASSERT_EQ(missionGridPartAtCursor(), 0) << x << "," << y;
        }
    }
    struct Case {
        const char* name;
        std::vector<s32> open;
        s32 cellPart; // the pointer on this part's cell
        s32 want;
    } cases[] = {
        {"on an open part", {0, 1, 2, 3, 4, 5, 6}, 6, 6},
        {"leftwards to the nearest open part", {0, 1, 2, 3, 4, 5, 6}, 8, 6},
        {"an empty row gives the row above", {0, 1, 2, 3, 4, 5, 6}, 12, 6},
        {"two empty rows", {0, 1, 2, 3, 4, 5, 6}, 17, 6},
        {"nothing at or left: the row's first from the left", {0, 8}, 6, 8},
        {"row 0 is taken even when it has none", {}, 13, -1},
        {"row 0 without part 0", {3}, 1, 3},
    };
    // The search goes left from the pointer's cell, then right along the row, then to the row
    // above. On cell 8 with 0 to 6 open, 8 and 7 are closed and 6 is taken. On cell 6 with 0 and 8
    // open, nothing lies at or left of it, so the row's first open part is 8. On cell 12 the whole
    // row is closed, and the row above gives 6 from the same column.
    for (const Case& c : cases) {
        std::memset(status, 0, sizeof status);
        for (s32 p : c.open) {
            unlock(p, 0);
        }
        at(static_cast<f32>(xs[c.cellPart % 5]), static_cast<f32>(ys[c.cellPart / 5]));
        EXPECT_EQ(missionGridPartAtCursor(), c.want) << c.name;
    }
    // The column borders lie half-way between the cells: 107.5 between columns 0 and 1.
    std::memset(status, 0, sizeof status);
    // The whole top row has to be open here: were part 1 closed, the leftward search would give 0
    // on both sides of the border and the test would prove nothing.
    for (s32 p = 0; p < 5; p++) {
        unlock(p, 0);
    }
    at(107.4f, 62.0f);
    EXPECT_EQ(missionGridPartAtCursor(), 0);
    // The border itself belongs to the column on its right.
    at(107.5f, 62.0f);
    EXPECT_EQ(missionGridPartAtCursor(), 1);
    // A pointer beyond the last cell still counts as the last column. The function looks only at
    // the grid, so it does not matter that this x lies in the tabs' strip.
    at(400.0f, 62.0f);
    EXPECT_EQ(missionGridPartAtCursor(), 4);
}

TEST_F(Solo, GridWithASoloCheat) {
    // Three parts with three different statuses, of which only part 0 is completed. With the cheat
    // on, parts 1 and 2 count as closed and the pointer falls back leftwards to part 0.
    unlock(0, 2, STAGESTATUS_COMPLETED);
    unlock(1, 1, STAGESTATUS_NOTCOMPLETED);
    unlock(2, 0, STAGESTATUS_UNLOCKED);
    g_AppendCheatSinglePlayer = 1;
    for (s32 part : {1, 2}) {
        at(static_cast<f32>(cursor_xpos_table_mission_select[part]), 62.0f);
        EXPECT_EQ(missionGridPartAtCursor(), 0) << "part " << part << " is not completed";
    }
    // The statuses are unchanged, so the different answer for part 2 comes from the cheat flag
    // alone.
    g_AppendCheatSinglePlayer = 0;
    at(static_cast<f32>(cursor_xpos_table_mission_select[2]), 62.0f);
    EXPECT_EQ(missionGridPartAtCursor(), 2);
}

TEST_F(Solo, ModeSelectHighlights) {
    struct Case {
        const char* name;
        f32 x, y;
        // These are the number of pads plugged in and whether a cheat is unlocked. A line that is
        // not available passes the highlight up to the nearest one that is: y 258 gives 0 with one
        // pad, and y 290 without a cheat gives 1 with two pads.
        s32 controllers, cheats;
        s32 want;
        bool prev;
    } cases[] = {
        {"one player", 200, 226, 1, 0, 0, false},
        {"multiplayer needs two controllers", 200, 258, 1, 0, 0, false},
        {"multiplayer", 200, 258, 2, 0, 1, false},
        {"just above the multiplayer line", 200, 242.9f, 2, 0, 0, false},
        {"cheats line without a cheat", 200, 290, 2, 0, 1, false},
        {"cheats line", 200, 290, 1, 1, 2, false},
        {"right edge above the tab", 400, 200, 2, 1, 0, false},
        {"the PREVIOUS tab", 400, 260, 2, 1, -1, true},
    };
    for (const Case& c : cases) {
        init_menu06_modeselect();
        // The variable is a bit mask with one bit for each pad, so two pads are 3 and not 2.
        g_ConnectedControllers = c.controllers == 2 ? 3 : 1;
        solokit::cheatUnlocked = c.cheats;
        at(c.x, c.y);
        frame(interface_menu06_modesel, 0);
        EXPECT_EQ(mission_difficulty_highlighted, c.want) << c.name;
        EXPECT_EQ(tab_prev_highlight != 0, c.prev) << c.name;
        EXPECT_EQ(is_cheat_menu_available, c.cheats) << c.name;
    }
}

TEST_F(Solo, ModeSelectLeadsOn) {
    struct Case {
        const char* name;
        f32 x, y;
        u16 button;
        // The mode is -1 when the page is left backwards. The cheats case before it leaves 2
        // behind, so the page must have reset the mode itself.
        s32 wantMenu, wantMode;
        s16 wantSound;
    } cases[] = {
        {"one player: the grid, pointer on part 0", 200, 226, CONT_A, MENU_MISSION_SELECT, 0, 197},
        {"multiplayer", 200, 258, CONT_G, MENU_MP_OPTIONS, 1, 197},
        {"cheats", 200, 290, CONT_START, MENU_CHEAT, 2, 197},
        {"PREVIOUS", 400, 260, CONT_A, MENU_FILE_SELECT, -1, 199},
        {"B", 200, 226, CONT_B, MENU_FILE_SELECT, -1, 199},
    };
    for (const Case& c : cases) {
        init_menu06_modeselect();
        g_ConnectedControllers = 3;
        solokit::cheatUnlocked = 1;
        maybe_prev_menu = MENU_INVALID;
        sounds.clear();
        at(c.x, c.y);
        frame(interface_menu06_modesel, c.button, c.button);
        EXPECT_EQ(maybe_prev_menu, c.wantMenu) << c.name;
        EXPECT_EQ(gamemode, c.wantMode) << c.name;
        // Comparing the whole list also proves that the choice makes its sound once and nothing
        // else is heard.
        EXPECT_EQ(sounds, std::vector<s16>{c.wantSound}) << c.name;
        // The pointer is placed for the page to come: (73, 62) is the cell of part 0 on the grid.
        if (c.wantMenu == MENU_MISSION_SELECT) {
            EXPECT_FLOAT_EQ(cursor_h_pos, 73.0f) << c.name;
            EXPECT_FLOAT_EQ(cursor_v_pos, 62.0f) << c.name;
        }
    }
}

TEST_F(Solo, MissionSelectToDifficultyPointer) {
    struct Case {
        const char* name;
        s32 part, highest, jtext;
        // The lines are 30 apart from 186 down, so the pointer lands on the highest open
        // difficulty at 186 + 30 × difficulty: 246 for 2 and 276 for 3.
        f32 wantY;
    } cases[] = {
        {"fresh folder: the first difficulties", 0, 2, 0, 246.0f},
        {"only the first", 3, 0, 0, 186.0f},
        {"the hardest", 5, 3, 0, 276.0f},
        {"Japanese text: always the top line", 5, 3, 1, 186.0f},
    };
    for (const Case& c : cases) {
        std::memset(status, 0, sizeof status);
        unlock(c.part, c.highest);
        // Without the folder's unlock, difficulty 3 would not count as open and the pointer would
        // not reach its line.
        solokit::vexUnlocked = c.highest == 3;
        j_text_trigger = c.jtext;
        init_menu07_missionselect();
        maybe_prev_menu = MENU_INVALID;
        sounds.clear();
        set_cursor_to_stage_solo(c.part);
        frame(interface_menu07_missionsel, CONT_A, CONT_A);
        const s32 row = pull_and_display_text_for_folder_a0(c.part);
        // This variable holds a row of the mission table and not a part, so part 0 is expected as
        // 1. The stage number is then read from the same row.
        EXPECT_EQ(briefingpage, row) << c.name;
        EXPECT_EQ(selected_stage, mission_folder_setup_entries[row].stage_id) << c.name;
        EXPECT_EQ(maybe_prev_menu, MENU_DIFFICULTY) << c.name;
        EXPECT_EQ(sounds, std::vector<s16>{199}) << c.name;
        EXPECT_FLOAT_EQ(cursor_h_pos, 106.0f) << c.name;
        EXPECT_FLOAT_EQ(cursor_v_pos, c.wantY) << c.name;
    }
    // Dam is stage 33, row 1.
    EXPECT_EQ(mission_folder_setup_entries[1].stage_id, 33);
    // PREVIOUS: the mode select, pointer beside one player.
    init_menu07_missionselect();
    maybe_prev_menu = MENU_INVALID;
    // This position lies on the PREVIOUS tab, so A here goes back instead of choosing a part.
    at(400.0f, 260.0f);
    frame(interface_menu07_missionsel, CONT_A, CONT_A);
    EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
    EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f);
    EXPECT_FLOAT_EQ(cursor_v_pos, 226.0f);
}

TEST_F(Solo, DifficultyThresholdsAndRouting) {
    // The page finds its part through this row, which is why the statuses below are set for part
    // 4.
    briefingpage = 6; // part 4
    struct Case {
        const char* name;
        f32 y;
        s32 highest;
        s32 wantHighlight;
        s32 wantMenu;
    } cases[] = {
        {"top line", 186, 2, 0, MENU_BRIEFING},
        {"210.9 is still the first", 210.9f, 2, 0, MENU_BRIEFING},
        {"211 reaches the second", 211, 2, 1, MENU_BRIEFING},
        {"243 the third", 243, 2, 2, MENU_BRIEFING},
        {"275 the hardest, capped at what is open", 300, 2, 2, MENU_BRIEFING},
        {"the hardest when open: the sliders", 300, 3, 3, MENU_VEX_OPTIONS},
        {"capped at the first", 300, 0, 0, MENU_BRIEFING},
        {"nothing open: 0", 300, -1, 0, MENU_BRIEFING},
    };
    for (const Case& c : cases) {
        std::memset(status, 0, sizeof status);
        if (c.highest >= 0) {
            unlock(4, c.highest);
        }
        solokit::vexUnlocked = c.highest == 3;
        init_menu08_difficultyselect();
        maybe_prev_menu = MENU_INVALID;
        sounds.clear();
        at(150.0f, c.y);
        // Pointer and button arrive in the same frame, so the page has to update the highlight
        // before it acts on A; otherwise it would select the line left over from before.
        frame(interface_menu08_difficulty, CONT_A, CONT_A);
        EXPECT_EQ(mission_difficulty_highlighted, c.wantHighlight) << c.name;
        EXPECT_EQ(selected_difficulty, c.wantHighlight) << c.name;
        EXPECT_EQ(maybe_prev_menu, c.wantMenu) << c.name;
        EXPECT_EQ(sounds, std::vector<s16>{77}) << c.name;
        EXPECT_FLOAT_EQ(cursor_h_pos, 399.0f) << c.name << ": the NEXT tab";
        EXPECT_FLOAT_EQ(cursor_v_pos, 144.0f) << c.name;
    }
    // PREVIOUS: back to the grid, pointer on part 4's cell.
    init_menu08_difficultyselect();
    maybe_prev_menu = MENU_INVALID;
    at(400.0f, 260.0f);
    frame(interface_menu08_difficulty, CONT_B, CONT_B);
    EXPECT_EQ(maybe_prev_menu, MENU_MISSION_SELECT);
    // Part 4 is in column 4 % 5 = 4 and row 4 / 5 = 0, the right end of the top row.
    EXPECT_FLOAT_EQ(cursor_h_pos, 352.0f);
    EXPECT_FLOAT_EQ(cursor_v_pos, 62.0f);
}

TEST_F(Solo, SlidersFollowADragPastBothEnds) {
    struct Case {
        const char* name;
        f32 y; // where the drag starts
        f32* value;
        f32 x; // where the pointer is while A is held
        // Reaction follows the pointer evenly: half-way gives 0.5 of 1. Health fits ten times the
        // square of the distance: half-way gives 10 × 0.5 × 0.5 = 2.5. Positions beyond either end
        // give the end value.
        f32 want;
    } cases[] = {
        {"health at the left end", 170, &slider_vex_mode_health, 20, 0.0f},
        {"health past the right end", 170, &slider_vex_mode_health, 420, 10.0f},
        {"health half-way is a quarter", 170, &slider_vex_mode_health, 205, 2.5f},
        {"damage", 200, &slider_vex_mode_damage, 420, 10.0f},
        {"accuracy", 240, &slider_vex_mode_accuracy, 20, 0.0f},
        {"reaction past the right end is 1", 270, &slider_vex_mode_reaction, 420, 1.0f},
        {"reaction half-way", 270, &slider_vex_mode_reaction, 205, 0.5f},
    };
    for (const Case& c : cases) {
        // No start value equals a value wanted from its slider, so a slider that did not move at
        // all cannot pass.
        slider_vex_mode_reaction = 0.0f;
        slider_vex_mode_health = slider_vex_mode_damage = slider_vex_mode_accuracy = 1.0f;
        init_menu09_vexdifficultyselect();
        maybe_prev_menu = MENU_INVALID;
        at(100.0f, c.y);
        frame(interface_menu09_vexoptions, 0); // the highlight follows the pointer until A is down
        frame(interface_menu09_vexoptions, CONT_A, CONT_A);
        // Held: the highlight stays on the slider while the pointer leaves its row.
        at(c.x, 100.0f);
        frame(interface_menu09_vexoptions, 0, CONT_A);
        EXPECT_FLOAT_EQ(*c.value, c.want) << c.name;
        // With the pointer at x 420 and y 100 the drag ends on the tabs' side of the page, yet the
        // held slider keeps the input and no tab reacts.
        EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << c.name << ": a slider is no tab";
        EXPECT_EQ(tab_next_highlight, 0) << c.name;
    }
}

TEST_F(Solo, CustomPageTabs) {
    selected_difficulty = 3;
    struct Case {
        const char* name;
        f32 x, y;
        u16 button;
        // The first is a direct change and the second one through the switch-screens pause. Only
        // starting the stage takes the pause, and each case also checks that the other request
        // stays unset.
        s32 wantDirect, wantPaused;
    } cases[] = {
        {"above the sliders is NEXT: the briefing", 200, 150, CONT_A, MENU_BRIEFING, MENU_INVALID},
        {"the NEXT tab", 400, 150, CONT_G, MENU_BRIEFING, MENU_INVALID},
        {"the START tab: the stage through the pause", 400, 100, CONT_A, MENU_INVALID, MENU_RUN_STAGE},
        {"the START button anywhere", 100, 200, CONT_START, MENU_INVALID, MENU_RUN_STAGE},
        {"PREVIOUS", 400, 250, CONT_A, MENU_DIFFICULTY, MENU_INVALID},
        {"B", 100, 200, CONT_B, MENU_DIFFICULTY, MENU_INVALID},
        {"A on a slider goes nowhere", 100, 200, CONT_A, MENU_INVALID, MENU_INVALID},
    };
    for (const Case& c : cases) {
        init_menu09_vexdifficultyselect();
        maybe_prev_menu = menu_update = MENU_INVALID;
        sounds.clear();
        at(c.x, c.y);
        // One frame without buttons lets the highlight settle on what is under the pointer before
        // the button goes down.
        frame(interface_menu09_vexoptions, 0);
        frame(interface_menu09_vexoptions, c.button, c.button);
        EXPECT_EQ(maybe_prev_menu, c.wantDirect) << c.name;
        EXPECT_EQ(menu_update, c.wantPaused) << c.name;
        // Expected in every case, even for A on a slider, which changes no menu.
        EXPECT_EQ(sounds, std::vector<s16>{199}) << c.name;
        if (c.wantDirect == MENU_DIFFICULTY) {
            EXPECT_FLOAT_EQ(cursor_h_pos, 106.0f) << c.name;
            // Going back puts the pointer on the line of the hardest difficulty, 186 + 3 × 30.
            EXPECT_FLOAT_EQ(cursor_v_pos, 276.0f) << c.name;
        }
    }
}

} // namespace

namespace {

// The machine itself from the file select to the briefing on a fresh folder where only the
// first part is open: A on the first folder, on one player, on the part and on the difficulty
// the page offers (the top one in the Japanese text mode), one frame each.
TEST_F(Solo, HeadlessWalkFromTheFileSelectToTheBriefing) {
    for (s32 jtext : {0, 1}) {
        std::memset(status, 0, sizeof status);
        unlock(0, 2);
        j_text_trigger = jtext;
        viInitVideoSettings();
        // The large screen is already set and neither flag below asks for another, so no screen
        // change can hold up the walk.
        screen_size = SCREEN_SIZE_440x330;
        micro_related_flag = is_emulating_micro = 0;
        current_menu = MENU_INVALID;
        // The file select is requested directly with no menu running, so the first frame enters
        // it.
        maybe_prev_menu = MENU_FILE_SELECT;
        menu_update = MENU_INVALID;
        selected_folder_num = 0;
        sounds.clear();
        struct Step {
            u16 press;
            s32 wantMenu;
            f32 wantX, wantY; // the pointer after the frame
        };
        // A change requested in one frame is carried out at the start of the next. The menu named
        // in a step is therefore the one that handled the button, while the pointer already stands
        // where the following menu wants it. The last step presses nothing and only lets the
        // briefing come in.
        const Step steps[] = {
            {0, MENU_FILE_SELECT, 129, 105},                             // on folder 0
            {CONT_A, MENU_FILE_SELECT, 126, 226},                        // chosen
            {CONT_A, MENU_MODE_SELECT, 73, 62},                          // one player
            {CONT_A, MENU_MISSION_SELECT, 106, jtext ? 186.0f : 246.0f}, // the first part
            {CONT_A, MENU_DIFFICULTY, 399, 144},                         // the offered difficulty
            {0, MENU_BRIEFING, 399, 144},
        };
        for (const Step& s : steps) {
            input(s.press, s.press);
            menu_init();
            input(0, 0);
            EXPECT_EQ(current_menu.load(), s.wantMenu) << jtext;
            EXPECT_FLOAT_EQ(cursor_h_pos, s.wantX) << jtext << " menu " << s.wantMenu;
            EXPECT_FLOAT_EQ(cursor_v_pos, s.wantY) << jtext << " menu " << s.wantMenu;
        }
        EXPECT_EQ(menu_update, MENU_INVALID) << "no pause on the way";
        EXPECT_EQ(gamemode, GAMEMODE_SOLO);
        EXPECT_EQ(briefingpage, 1);
        EXPECT_EQ(selected_stage, 33);
        // The offered line is taken as it stands: y 186 is the first difficulty, and y 246 lies
        // between the borders at 243 and 275, which makes it 2.
        EXPECT_EQ(selected_difficulty, jtext ? 0 : 2);
        // One sound for each of the four presses, in the order of the pages.
        EXPECT_EQ(sounds, (std::vector<s16>{77, 197, 199, 77})) << jtext;
    }
}

} // namespace
