// The debug menu: navigation over the option grid, opening and closing, activation.
#include "debug/debugmenu.h"

#include <gtest/gtest.h>

#include <string>

#include "core/joy.h"
#include "core/vi.h"
#include "debug/debugcamera.h"
#include "debug/debugtext.h"
#include "fixtures.h"
#include "game/chr/chrai.h"
#include "game/main/boss.h"
#include "game/menu/ramrom.h"
#include "game/player/player.h"
#include "players.h"
#include "game/player/movetolv.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvview.h"

namespace {

// Each test starts from a reset, enabled menu with one player on a 320 x 240 screen, then drives
// debugMenuFrame a frame at a time. Results are read back from the globals, getters and text cells
// the menu writes. Those globals outlive a test, so SetUp has to put them back before the next
// one.
class DebugMenu : public testing::Test {
  protected:
    void SetUp() override {
        debugMenuResetForTest();
        debugMenuSetEnabledForTest(true);
        // Cells must start empty, because several tests check single characters in the text
        // buffer.
        debmenuResetBuffer();
        tolvviewStandInReset();
        tst::usePlayers(1);
        set_cur_player(0);
        // The text layer works out its last column and row from the screen size, so cell positions
        // depend on this call.
        viSetXY(320, 240);
        // With -1 as the starting value, a stage number written by an option shows up as a change.
        g_MainStageNum = -1;
    }
    // The "play title" option leaves 90 here, which would otherwise carry over into later tests of
    // the same program.
    void TearDown() override { g_MainStageNum = -1; }

    // Opens the menu with C-up and C-down, as the main loop would.
    void open() { ASSERT_EQ(debugMenuFrame(0, 0, CONT_E | CONT_D, CONT_E | CONT_D), 1); }
    // One frame with `pressed` newly down.
    s32 press(u16 pressed) { return debugMenuFrame(0, 0, pressed, pressed); }
    // Highlights the option directly instead of navigating to it, then presses A for one frame.
    // The frame's result is dropped, so a caller that cares whether the menu stayed open must use
    // press() itself. The tests call open() first.
    void activate(s32 option) {
        set_highlighted_debug_option(option);
        press(CONT_A);
    }
};

// One navigation case: the option highlighted before the frame, the button pressed, and the option
// expected to be highlighted after it.
struct Move {
    s32 from;
    u16 button;
    s32 to;
};

// Up and down move inside a group and wrap at its ends. Left and right go to the neighbouring
// group and keep the position, cut to the last entry when that group is shorter. From 42, position
// 12 of group 3, right reaches group 4, which holds 43 to 49, so the position is cut to 6 and the
// result is 49.
TEST_F(DebugMenu, NavigationWrapsWithinGroupsAndAroundTheRingOfGroups) {
    const Move cases[] = {
        {72, CONT_RIGHT, 3},  // group 7, position 3 -> group 0 position 3
        {42, CONT_RIGHT, 49}, // position 12 of group 3 -> last of the shorter group 4
        {0, CONT_LEFT, 69},   // group 0 -> the last group
        {10, CONT_LEFT, 2},   // group 1 position 2 -> group 0 position 2
        {7, CONT_DOWN, 0},    // last of group 0 wraps to its first
        {43, CONT_UP, 49},    // first of group 4 wraps to its last
        {5, CONT_UP, 4},      {19, CONT_DOWN, 20},
        {18, CONT_RIGHT, 29}, // position 10 of group 1 -> position 10 of group 2
        {76, CONT_RIGHT, 7},  // position 7 of group 7 -> last of group 0
    };
    open();
    for (const Move& m : cases) {
        // Setting the highlight for each case keeps the cases independent, so one wrong move does
        // not spoil the next.
        set_highlighted_debug_option(m.from);
        // A result of 1 means the menu is still open after the frame.
        EXPECT_EQ(press(m.button), 1);
        EXPECT_EQ(get_highlighted_debug_option(), m.to) << "from " << m.from << " button " << m.button;
        EXPECT_EQ(getDebugMode(), DEBUG_MODE_NONE);
    }
}

// 77 is the first number past the last option, 76, and -1 lies just below the first. The highlight
// setter stores such a value unchanged, so the range has to be checked when moving and when
// activating.
TEST_F(DebugMenu, AnOptionOutsideTheMenuNeitherMovesNorActivates) {
    open();
    for (s32 bad : {-1, 77, 1000}) {
        set_highlighted_debug_option(bad);
        press(CONT_RIGHT);
        EXPECT_EQ(get_highlighted_debug_option(), bad);
        // Calling the activation directly tests its own range check, without relying on the frame
        // function to filter the value.
        debugMenuActivate(bad);
    }
    // The chosen option is kept apart from the highlight. It still has its value from the reset,
    // 2, so none of the bad numbers was taken as a choice.
    EXPECT_EQ(g_DebugHighlightedOption, 2);
}

TEST_F(DebugMenu, WithoutTheVariableCupAndCdownDoNothing) {
    debugMenuSetEnabledForTest(false);
    // The same buttons are sent for three frames, so a menu that opened a frame late would also be
    // caught.
    for (int frame = 0; frame < 3; frame++) {
        EXPECT_EQ(debugMenuFrame(0, 0, CONT_E | CONT_D | CONT_START, CONT_E | CONT_D | CONT_START), 0);
    }
    EXPECT_EQ(show_debug_menu_flag, 0);
    EXPECT_EQ(getDebugMode(), 2);
}

TEST_F(DebugMenu, OpeningStopsDemoRecordingAndIgnoresOtherButtons) {
    // A recording in progress is faked by hand: the active demo file points at the ramrom buffer
    // and the recording flag is set.
    ptr_active_demofile = reinterpret_cast<ramromfilestructure*>(ramrom_data_target);
    recording_ramrom_flag = 1;
    // Option 20 toggles the background flag, which starts at 1. Had the A press in the opening
    // frame been acted on, the flag would read 0.
    set_highlighted_debug_option(20);
    EXPECT_EQ(debugMenuFrame(0, 0, CONT_E | CONT_D | CONT_A, CONT_E | CONT_D | CONT_A), 1);
    EXPECT_EQ(recording_ramrom_flag, 0);
    EXPECT_EQ(debug_do_draw_bg, 1); // A on the opening frame did not activate "background"
}

TEST_F(DebugMenu, StartHeldWithTheMenuClosedReturnsZeroAndKeepsTheMode) {
    // 13 differs from the current mode, 2, so the mode shows whether the chosen option was copied
    // in a given frame.
    g_DebugHighlightedOption = 13;
    EXPECT_EQ(debugMenuFrame(0, 0, CONT_START, CONT_START), 0);
    EXPECT_EQ(getDebugMode(), 2); // the processor ran instead of copying the chosen option
    // With Start released, the closed menu copies the chosen option into the mode, which becomes
    // 13.
    EXPECT_EQ(debugMenuFrame(0, 0, 0, 0), 0);
    EXPECT_EQ(getDebugMode(), 13);
}

TEST_F(DebugMenu, StartOnPlayTitleActivatesItAndClosesInTheSameFrame) {
    open();
    set_highlighted_debug_option(6);
    // The text origin is cell (5, 1), so this "x" lands in the cell checked below and gives the
    // closing something to clear.
    debmenuSetPositionAndWriteString(0, 0, "x");
    // Start activates the highlighted option and closes the menu, so the frame returns 0 where an
    // A press on a toggle would leave it open.
    EXPECT_EQ(press(CONT_START), 0);
    EXPECT_EQ(show_debug_menu_flag, 0);
    EXPECT_EQ(g_MainStageNum, 90);
    EXPECT_EQ(g_DebugMenuTextBuffer[5][1][0], 0); // closing cleared the text
}

// A mode option takes effect in two steps. Start records 8 as the chosen option and closes the
// menu, and the first closed frame then copies 8 into the debug mode. Reopening reverses this: the
// mode goes back into the chosen option and the mode itself becomes none.
TEST_F(DebugMenu, ModeOptionsActThroughTheDebugModeOnceClosed) {
    open();
    set_highlighted_debug_option(8); // "select anim"
    EXPECT_EQ(press(CONT_START), 0);
    EXPECT_EQ(getDebugMode(), DEBUG_MODE_NONE); // taken back while the menu was open
    // An idle frame with the menu closed is what moves the choice into the mode.
    press(0);
    EXPECT_EQ(getDebugMode(), 8);
    // Reopened, the pending mode is written back as the chosen option.
    open();
    press(0);
    EXPECT_EQ(g_DebugHighlightedOption, 8);
    EXPECT_EQ(getDebugMode(), DEBUG_MODE_NONE);
}

// These options have no action, so the chosen option must stay at 2, its value after the reset. A
// view option such as 0 would replace it with its own number.
TEST_F(DebugMenu, NothingOptionsLeaveTheChosenOptionAlone) {
    open();
    for (s32 option : {35, 50, 51, 52, 53, 54, 65}) {
        activate(option);
        EXPECT_EQ(g_DebugHighlightedOption, 2) << option;
    }
}

// A row of the toggle table. The expected value after one activation is computed as 1 - initial,
// so the getter must return exactly 0 or 1.
struct Toggle {
    s32 option;
    s32 (*get)();
    s32 initial;
};

// Activating twice proves that the option flips its flag and does not merely set it. It also
// leaves the flag at its initial value before the next row runs.
TEST_F(DebugMenu, ToggleOptionsFlipTheirFlagTwice) {
    const Toggle cases[] = {
        {20, get_debug_do_draw_bg, 1},
        {21, get_debug_do_draw_obj, 1},
        {22, get_debug_stanhit_flag, 0},
        {23, get_debug_stanregion_flag, 0},
        {24, get_debug_stan_problems_flag, 0},
        {25, get_debug_man_pos_flag, 0},
        {29, debugIsRoomStateDebugEnabled, 0},
        {34, get_debug_taskgrab_val, 0},
        {45, get_debug_vex_unlock_flag, 0},
        {46, get_debug_enable_agent_levels_flag, 0},
        {47, get_debug_enable_all_levels_flag, 0},
        {48, get_debug_fast_tolv_flag, 0},
        {49, get_debug_all_obj_complete_flag, 0},
        {63, get_debug_VisCVG_flag, 0},
        {64, get_debug_chrnum_flag, 0},
        {66, get_debug_profile_flag, 0},
        {69, get_debug_joy2skyedit_flag, 0},
        {70, get_debug_joy2hitsedit_flag, 0},
        {71, get_debug_joy2detailedit_flag, 0},
        {72, get_debug_explosioninfo_flag, 0},
        {74, get_debug_gunwatchpos_flag, 0},
        {75, get_debug_testingmanpos_flag, 0},
        {14, get_tolvata_invincible_flag, 0},
        {15, tolvviewGetVisibleToGuardsFlag, 1},
        {16, get_obj_collision_flag, 1},
        {43, currentPlayerGetYAutoAimEnabled, 1},
        {44, currentPlayerGetXAutoAimEnabled, 1},
    };
    open();
    for (const Toggle& t : cases) {
        // This is a fatal check because both later expectations are computed from the initial
        // value.
        ASSERT_EQ(t.get(), t.initial) << t.option;
        activate(t.option);
        // The option number also indexes the label table, so a failure message names the menu
        // entry.
        EXPECT_EQ(t.get(), 1 - t.initial) << mcm_strings[t.option];
        activate(t.option);
        EXPECT_EQ(t.get(), t.initial) << mcm_strings[t.option];
    }
}

// All three options flip the same flag, so activating them in turn gives 1, 0, 1. With a flag for
// each option the second activation could not bring the value back to 0.
TEST_F(DebugMenu, ThePortOptionsShareOneFlag) {
    open();
    activate(26);
    EXPECT_EQ(get_debug_portal_flag(), 1);
    activate(27);
    EXPECT_EQ(get_debug_portal_flag(), 0);
    activate(28);
    EXPECT_EQ(get_debug_portal_flag(), 1);
}

TEST_F(DebugMenu, ViewOptionsChooseTheViewAndProcessing) {
    // A distinctive x value shows that option 0 copies the player's position into the debug
    // camera.
    tolvviewGetCurrentPlayersPosition()->x = 12.5f;
    open();
    activate(0);
    EXPECT_EQ(get_debug_render_raster(), 0);
    EXPECT_EQ(get_debug_freeze_processing(), 0);
    // View options store their own number as the chosen option: 0 here, and 2 at the end of the
    // test.
    EXPECT_EQ(g_DebugHighlightedOption, 0);
    EXPECT_EQ(debugCameraPosition.x, 12.5f);
    activate(1);
    EXPECT_EQ(get_debug_render_raster(), 1);
    EXPECT_EQ(g_TolvviewStandIn[0].bodyRemoved, 1);
    activate(2);
    EXPECT_EQ(get_debug_freeze_processing(), 2);
    EXPECT_EQ(g_DebugHighlightedOption, 2);
}

TEST_F(DebugMenu, PlayerActionsReachEveryPlayerAndRestoreTheCurrentOne) {
    // This replaces the single player from SetUp. Player 1 is made current because it is neither
    // first nor last, so a loop over the players that failed to restore the current one would show
    // up in the check below.
    tst::usePlayers(3);
    set_cur_player(1);
    open();
    activate(18);
    activate(17);
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(g_playerPointers[i]->ammoheldarr[AMMO_9MM], 800) << i;
        EXPECT_EQ(g_playerPointers[i]->equipallguns, 1) << i;
    }
    EXPECT_EQ(get_cur_playernum(), 1);
    // Unlike the two options above, option 7 acts on the current player alone: player 1 dies and
    // player 0 does not.
    activate(7);
    EXPECT_EQ(g_playerPointers[1]->tolvdead, 1);
    EXPECT_EQ(g_playerPointers[0]->tolvdead, 0);
}

// The first activation turns the display on and the second turns it off, and the text is written
// in between. Position (2, 2) from the origin (5, 1) is cell (7, 3), which must be empty
// afterwards.
TEST_F(DebugMenu, DisplaySpeedOffClearsTheText) {
    open();
    activate(19);
    EXPECT_EQ(get_memusage_display_flag(), 1);
    debmenuSetPositionAndWriteString(2, 2, "abc");
    activate(19);
    EXPECT_EQ(get_memusage_display_flag(), 0);
    EXPECT_EQ(g_DebugMenuTextBuffer[7][3][0], 0);
}

TEST_F(DebugMenu, RecordOptionsArmTheirSlotAndMemoryOptionsReachTheMainLoop) {
    open();
    for (s32 option = 36; option <= 39; option++) {
        activate(option);
        // Options 36 to 39 stand for slots 0 to 3, so option 38 arms slot 2.
        EXPECT_EQ(record_slot_num, option - 36);
        EXPECT_EQ(g_ramromRecordFlag, 1);
    }
    // Both flags are cleared by hand so that the 1s below must come from options 30 and 31.
    g_ShowMemUseFlag = 0;
    g_ShowMemBarsFlag = 0;
    activate(30);
    activate(31);
    EXPECT_EQ(g_ShowMemUseFlag, 1);
    EXPECT_EQ(g_ShowMemBarsFlag, 1);
    // Option 58 replays the intro swirl: it holds with a swirl list and gives way to first
    // person without one.
    SetupIntroSwirl swirl{INTROTYPE_SWIRL, 1, {0, 0, 0}, 1, 100, -1};
    // The global points at a local variable, so it has to be cleared again before the test
    // returns.
    g_IntroSwirl = &swirl;
    activate(58);
    EXPECT_EQ(g_CameraMode, 3);
    g_IntroSwirl = nullptr;
    activate(58);
    EXPECT_EQ(g_CameraMode, 4);
}

// The flag doubles as a frame counter. Activation sets it to 1, two idle frames bring it to 3, and
// the next one resets it to 0 and puts the colour mode back to 1.
TEST_F(DebugMenu, AScreenshotCountsThreeFramesThenReturnsTo16BitColour) {
    open();
    activate(32);
    EXPECT_EQ(g_DebugScreenshotFlagRgb, 1);
    EXPECT_EQ(g_viColorOutputMode, 0);
    press(0);
    press(0);
    EXPECT_EQ(g_DebugScreenshotFlagRgb, 3);
    press(0);
    EXPECT_EQ(g_DebugScreenshotFlagRgb, 0);
    EXPECT_EQ(g_viColorOutputMode, 1);
}

TEST_F(DebugMenu, WorldPosRecordsThePlayerOrTheCamera) {
    open();
    *tolvviewGetCurrentPlayersBodyPosition() = {{1.0f, 2.0f, 3.0f}};
    activate(61); // normal view: the body position
    EXPECT_EQ(player_pos_x.y, 2.0f);
    debugCameraResetForTest();
    // The position is set after the camera reset so that the reset cannot overwrite it.
    debugCameraPosition = {{7.0f, 8.0f, 9.0f}};
    // With the raster value at 0, the same option records the camera's position instead of the
    // player's.
    debug_render_raster = 0;
    activate(61);
    EXPECT_EQ(debugCameraPreviousPosition.z, 9.0f);
}

TEST_F(DebugMenu, LabelsAreWrittenAtTheirCellsWithTheCursorInRed) {
    open();
    set_highlighted_debug_option(43);
    debugmenuUpdate();
    Gfx_le list[1];
    debugmenuRender(list);
    // "move view": x = (4 * 8 - 20) / 4 = 3, y = (7 * 5 - 8) / 7 = 3 from the origin (5, 1).
    const std::string label = "move view";
    // The origin (5, 1) is added to the label's own position (3, 3), so the text starts at cell
    // (8, 4).
    for (size_t i = 0; i < label.size(); i++) {
        EXPECT_EQ(g_DebugMenuTextBuffer[8 + i][4][0], static_cast<u8>(label[i]));
    }
    // "auto y aim" (option 43): x = 3, y = (7 * 20 - 8) / 7 = 18 -> cell (8, 19), in red.
    EXPECT_EQ(g_DebugMenuTextBuffer[8][19][0], 'a');
    // The second byte of a cell is the index of its colour pair, and the pair's command holds the
    // packed colour.
    const u8 pair = g_DebugMenuTextBuffer[8][19][1];
    // Alpha is stored inverted: 255 - 192 = 63, which is 0x3F in the low byte.
    EXPECT_EQ(static_cast<u32>(g_DHudFgGbiPtrs[pair].w1), 0xC000003Fu); // (192, 0, 0, 192)
    const u8 other = g_DebugMenuTextBuffer[8][4][1];
    EXPECT_EQ(static_cast<u32>(g_DHudFgGbiPtrs[other].w1), 0xC0C0C03Fu);
    // "fog" (option 76): x = (4 * 57 - 20) / 4 = 52, y = (7 * 27 - 8) / 7 = 25 -> (57, 26).
    EXPECT_EQ(g_DebugMenuTextBuffer[57][26][0], 'f');
}

// The setters are called with the menu closed, so the flags do not depend on its being open.
TEST_F(DebugMenu, TheCheatSettersReachTheirFlags) {
    set_debug_testingmanpos_flag(1);
    set_debug_VisCVG_flag(1);
    set_debug_fast_tolv_flag(1);
    EXPECT_EQ(get_debug_testingmanpos_flag(), 1);
    EXPECT_EQ(get_debug_VisCVG_flag(), 1);
    EXPECT_EQ(get_debug_fast_tolv_flag(), 1);
}

// There is no fixture here, so the test does its own reset. The getter answers 1 as soon as the
// variable is set, with no further reset. QF_UNLOCK_ALL must be absent from the environment when
// the test starts, or the first check fails.
TEST(DebugMenuUnlock, UnlockAllVariableUnlocksEveryStage) {
    debugMenuResetForTest();
    EXPECT_EQ(get_debug_enable_all_levels_flag(), 0);
    setenv("QF_UNLOCK_ALL", "1", 1);
    EXPECT_EQ(get_debug_enable_all_levels_flag(), 1);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("QF_UNLOCK_ALL");
}

} // namespace

namespace {

TEST(DebugCoverage, SevenCommandsOverTheViewWhenTheFlagIsSet) {
    debugMenuResetForTest();
    Gfx_le list[8] = {};
    // With the flag clear nothing is written, and the list pointer comes back unchanged.
    EXPECT_EQ(debugDrawCoverageView(list, 320, 240), list);
    set_debug_VisCVG_flag(1);
    ASSERT_EQ(debugDrawCoverageView(list, 320, 240), list + 7);
    // Each row holds the two words of one command. In the last one, 319 * 4 = 0x4FC and 239 * 4 =
    // 0x3BC: the bottom right pixel in quarter pixels.
    const u64 want[7][2] = {
        {0xE7000000u, 0}, {0xBA001402u, 0},           {0xF9000000u, 0xFFFFFFFFu}, {0xEE000000u, 0xFFFFFFFFu},
        {0xB9000201u, 4}, {0xB900031Du, 0x0FA54040u}, {0xF64FC3BCu, 0}, // (319 * 4) << 12 | 239 * 4
    };
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(list[i].w0, want[i][0]) << i;
        EXPECT_EQ(list[i].w1, want[i][1]) << i;
    }
    set_debug_VisCVG_flag(0);
}

} // namespace

namespace {

// The names that the loader logs serve as a record of what it loaded. Five loads are expected:
// bodies 5, 7 and 9 and heads 3 and 0. Head 200 must leave no trace.
TEST(DebugObjLoad, BodiesHeadsAndProjectilesOfTheBuiltInListsAreLoaded) {
    // Commands with their lengths: spawn at pad (12 bytes: body 5, head 200 = random, not
    // loaded), spawn next to a character (11: body 7, head 3), give item (9: prop 0x0010,
    // item 22), drop item (5), then the end command. A second list holds only a spawn.
    u8 first[] = {0xBD,  5, 200,  0,  0, 0, 0, 0, 0, 0, 0, 0, // 12
                  0xBE,  7, 3,    0,  0, 0, 0, 0, 0, 0, 0,    // 11
                  0xBF,  0, 0x10, 22, 0, 0, 0, 0, 0,          // 9
                  0x1B,  0, 0x20, 0,  0,                      // 5
                  AI_END};
    u8 second[] = {0xBD, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, AI_END};
    // Each record gives the commands, the list's number and its length in bytes. The record with a
    // null pointer ends the table.
    AIListRecord lists[] = {{first, 0x400, sizeof first}, {second, 0x401, sizeof second}, {nullptr, 0, 0}};
    // The global is pointed at local arrays, so the old table is kept and put back before they go
    // out of scope.
    AIListRecord* saved = g_GlobalAILists;
    g_GlobalAILists = lists;
    // -1 is not the number of the item given below, so the final check sees a real change to 22.
    g_TolvviewLastProjectileItem = -1;
    tst::setUpMemoryBanks();
    // No cartridge is loaded, so each body or head load asks the file table for its file by name
    // and logs that it is missing: the names tell which records were loaded, in order.
    testing::internal::CaptureStderr();
    debug_object_load_all_models();
    const std::string err = testing::internal::GetCapturedStderr();
    g_GlobalAILists = saved;
    std::vector<std::string> asked;
    const std::string mark = "ob: file ";
    // Each pass takes the text from the end of the mark up to the next space as a file name, then
    // searches on from just after the previous match.
    for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
        const size_t start = at + mark.size();
        const std::string name = err.substr(start, err.find(' ', start) - start);
        if (name[0] == 'C') { // the character model files
            asked.push_back(name);
        }
    }
    const std::vector<std::string> want = {"CdjtolvZ", "CembraskZ", "CrusguardZ", "CboilerfazoZ",
                                           "CcamguardZ"};
    EXPECT_EQ(asked, want);
    EXPECT_EQ(g_TolvviewLastProjectileItem, 22);
}

} // namespace
