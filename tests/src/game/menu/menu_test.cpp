// The front-end machine driven frame by frame with recording handlers: direct changes, the
// switch-screens pause, a change during the pause, the screen change that waits for its frame
// buffer, refused menu numbers, the placement commands around the menu drawing, the stick
// pointer, the tab hot zones and the cheat-unlock map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/joy.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/player/tolvinv.h"
#include "game/menu/menu_cursor.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "region.h"

// Runs the menu machine with stub handlers that write their names to a log, so a test can tell
// which menus were left, entered and stepped in each frame, and in what order. The fixture saves
// the handler table, replaces the entries of a few menus and starts at the file select with no
// change pending. Tests request a change through frontChangeMenu or by writing the two request
// globals, then call frame() and compare the log and the current menu. Further tests call single
// front-end functions for the pointer, the tabs, cheats and weapon names and compare their results
// or display list commands.
void videoTestSetWindowAspect(float aspect);

namespace {

std::vector<std::string> g_log;

// Handlers are plain function pointers that are not told which menu they serve, so the number is
// built into each stub as a template argument.
template <int N> void initStub() {
    g_log.push_back("init" + std::to_string(N));
}
template <int N> void updateStub() {
    g_log.push_back("update" + std::to_string(N));
}
template <int N> void ifaceStub() {
    g_log.push_back("iface" + std::to_string(N));
}
// Drawing is not logged. It leaves one command instead, whose second word tells which menu drew
// and where in the list.
template <int N> Gfx_le* drawStub(Gfx_le* g) {
    g->w0 = 0xC0000000u; // a no-op tagged with the menu
    g->w1 = N;
    return g + 1;
}
template <int N> MenuHandlers stubs() {
    return {initStub<N>, updateStub<N>, ifaceStub<N>, drawStub<N>};
}

u8* smallBuffer(s32 i) {
    return reinterpret_cast<u8*>(static_cast<uintptr_t>(viFrameBufAddr(i)));
}

// Menus without a stub keep their real handlers, among them the switch-screens pause and the run
// stage, whose behaviour is under test here. The whole table is saved before the first stub goes
// in and put back after each test.
class MenuMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        for (MenuHandlers& h : saved_) {
            h = {};
        }
        for (s32 i = 0; i < MENU_MAX; i++) {
            saved_[i] = g_MenuHandlers[i];
        }
        g_MenuHandlers[5] = stubs<5>();
        g_MenuHandlers[6] = stubs<6>();
        g_MenuHandlers[7] = stubs<7>();
        g_MenuHandlers[MENU_MICRO_EMU] = stubs<MENU_MICRO_EMU>(); // the emulator would build a machine
        tst::usePlayers(1);
        viInitVideoSettings();
        // The boot values come first and the lines below then replace some of them; in the other
        // order the test would not start from the file select.
        menuSetBootValues();
        menu_update = MENU_INVALID;
        current_menu = MENU_FILE_SELECT;
        micro_related_flag = 0;
        is_emulating_micro = 0;
        // The screen change test expects this value back as the frame buffer of the large screen.
        ptr_menu_videobuffer = 0x70200000;
        g_log.clear();
    }
    void TearDown() override {
        for (s32 i = 0; i < MENU_MAX; i++) {
            g_MenuHandlers[i] = saved_[i];
        }
        videoTestSetWindowAspect(0.0f);
    }
    // One frame; returns the menu current after it.
    s32 frame() {
        menu_init();
        return current_menu;
    }
    MenuHandlers saved_[MENU_MAX];
};

using Log = std::vector<std::string>;

TEST_F(MenuMachine, DirectChangeRunsUpdateInitAndInterfaceInOneFrame) {
    frontChangeMenu(MENU_MODE_SELECT, 0);
    EXPECT_EQ(frame(), MENU_MODE_SELECT);
    // The update handler belongs to leaving: it runs once for the old menu, before the new one's
    // init. The second frame below shows that a menu that stays gets only its interface call.
    EXPECT_EQ(g_log, (Log{"update5", "init6", "iface6"}));
    g_log.clear();
    EXPECT_EQ(frame(), MENU_MODE_SELECT);
    EXPECT_EQ(g_log, (Log{"iface6"}));
}

TEST_F(MenuMachine, PauseShowsFourBlackFramesThenEntersTheMenu) {
    frontChangeMenu(MENU_MISSION_SELECT, 1);
    std::vector<s32> menus;
    for (int f = 0; f < 5; f++) {
        menus.push_back(frame());
    }
    // The pause is itself a menu, number 23, and is current for four frames. The old menu's update
    // runs as the pause begins and init7 only in the fifth frame, so the stubs are silent in
    // between.
    EXPECT_EQ(menus, (std::vector<s32>{23, 23, 23, 23, 7}));
    EXPECT_EQ(g_log, (Log{"update5", "init7", "iface7"}));
    EXPECT_EQ(menu_update, MENU_INVALID);
}

TEST_F(MenuMachine, ChangeDuringThePauseKeepsItsFrameCount) {
    frontChangeMenu(MENU_MISSION_SELECT, 1);
    frame();
    frame();
    // Two of the four pause frames are already over. The new target replaces the old one without
    // starting the count again, so two more follow and the fifth frame enters menu 6. Menu 7 never
    // appears in the log.
    frontChangeMenu(MENU_MODE_SELECT, 1);
    EXPECT_EQ(frame(), MENU_SWITCH_SCREENS);
    EXPECT_EQ(frame(), MENU_SWITCH_SCREENS);
    EXPECT_EQ(frame(), MENU_MODE_SELECT);
    EXPECT_EQ(g_log, (Log{"update5", "init6", "iface6"}));
}

TEST_F(MenuMachine, BothChangesEnterTheDirectOneThenPauseForTheOther) {
    maybe_prev_menu = MENU_MODE_SELECT;
    menu_update = MENU_MISSION_SELECT;
    EXPECT_EQ(frame(), MENU_MODE_SELECT);
    EXPECT_EQ(g_log, (Log{"update5", "init6", "iface6"}));
    g_log.clear();
    // The paused request outlives the first frame and is taken up in the second, so menu 6 is left
    // again right after it was entered.
    EXPECT_EQ(frame(), MENU_SWITCH_SCREENS);
    EXPECT_EQ(g_log, (Log{"update6"}));
}

TEST_F(MenuMachine, FirstTitleFrameGoesStraightIntoThePause) {
    current_menu = MENU_INVALID;
    menu_update = MENU_FILE_SELECT;
    EXPECT_EQ(frame(), MENU_SWITCH_SCREENS);
    EXPECT_TRUE(g_log.empty()) << "no update handler for -1";
}

TEST_F(MenuMachine, ScreenChangeWaitsForItsFrameBuffer) {
    const s16 smallH = g_region.pal ? 272 : 240;
    // Marks a screen change as pending, so the pause may not end by its frame count alone.
    micro_related_flag = 1;
    viSetFrameBuf2(smallBuffer(0));
    frontChangeMenu(MENU_MODE_SELECT, 1);
    // Eight frames are more than the usual four, which shows that the pause is held by the buffer.
    // The size must not change early either.
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(frame(), MENU_SWITCH_SCREENS) << "frame " << f;
        EXPECT_EQ(viGetX(), 320);
        EXPECT_EQ(viGetY(), smallH);
    }
    viSetFrameBuf2(smallBuffer(1));
    // The frame that finds buffer 1 changes size and frame buffer but still belongs to the pause;
    // the menu is entered one frame later.
    EXPECT_EQ(frame(), MENU_SWITCH_SCREENS);
    EXPECT_EQ(screen_size, SCREEN_SIZE_440x330);
    EXPECT_EQ(micro_related_flag, 0);
    EXPECT_EQ(viGetX(), 440);
    EXPECT_EQ(viGetY(), 330);
    EXPECT_EQ(viGetFrameBuf2(), reinterpret_cast<u8*>(static_cast<uintptr_t>(ptr_menu_videobuffer)));
    EXPECT_EQ(frame(), MENU_MODE_SELECT);

    // And back: the run stage asks for the small screen; it is taken on the first buffer.
    frontChangeMenu(MENU_MICRO_EMU, 1);
    // Raised at once by the request, before any frame has run.
    EXPECT_EQ(is_emulating_micro, 1);
    viSetFrameBuf2(smallBuffer(1));
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(frame(), MENU_SWITCH_SCREENS);
    }
    // The way back waits for buffer 0, where the way to the large screen waited for buffer 1.
    viSetFrameBuf2(smallBuffer(0));
    frame();
    EXPECT_EQ(screen_size, SCREEN_SIZE_320x240);
    EXPECT_EQ(viGetY(), smallH);
    EXPECT_EQ(frame(), MENU_MICRO_EMU);
}

TEST_F(MenuMachine, MenuNumbersOutsideTheTableAreRefused) {
    struct Case {
        const char* name;
        s32 direct, paused;
    } cases[] = {
        {"direct 26", 26, MENU_INVALID},
        {"direct 1000", 1000, MENU_INVALID},
        {"paused 30", MENU_INVALID, 30},
    };
    for (const Case& c : cases) {
        current_menu = MENU_FILE_SELECT;
        // Written straight into the globals, past the check in frontChangeMenu, so that the
        // machine has to refuse the number itself before using it as an index into the handler
        // table. Both requests are cleared, and the log has no update5 because the menu was never
        // left.
        maybe_prev_menu = c.direct;
        menu_update = c.paused;
        g_log.clear();
        EXPECT_EQ(frame(), MENU_FILE_SELECT) << c.name;
        EXPECT_EQ(g_log, (Log{"iface5"})) << c.name << ": the running menu goes on";
        EXPECT_EQ(maybe_prev_menu, MENU_INVALID) << c.name;
        EXPECT_EQ(menu_update, MENU_INVALID) << c.name;
    }
    // Here the request function does the refusing: one number just past the end and one below zero
    // leave both globals unset.
    frontChangeMenu(MENU_MAX, 0);
    frontChangeMenu(-7, 1);
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID);
    EXPECT_EQ(menu_update, MENU_INVALID);
}

TEST_F(MenuMachine, PlacementCommandsOnlyAroundAWideWindow) {
    struct Case {
        float aspect;
        // The limit lies just above 4:3, which is 1.33333: 1.3334 still counts as normal and
        // 1.3336 as wide.
        bool wide;
    } cases[] = {{4.0f / 3.0f, false}, {1.3334f, false}, {1.3336f, true}, {16.0f / 9.0f, true}};
    viSetXY(440, 330);
    // The scissor command counts in quarter pixels, with x above y: 440 × 4 = 1760 and 330 × 4 =
    // 1320 make 0x6E0528.
    const u64 scissor = (440u * 4) << 12 | 330u * 4;
    for (const Case& c : cases) {
        videoTestSetWindowAspect(c.aspect);
        std::vector<Gfx_le> buf(16);
        Gfx_le* end = menu_jump_constructor_handler(buf.data());
        const size_t n = static_cast<size_t>(end - buf.data());
        if (!c.wide) {
            // Only the stub's own command, tagged with menu 5.
            ASSERT_EQ(n, 1u) << c.aspect;
            EXPECT_EQ(buf[0].w1, 5u);
            continue;
        }
        ASSERT_EQ(n, 5u) << c.aspect;
        EXPECT_EQ(buf[0].w0, 0x3AFFFF8Fu);
        EXPECT_EQ(buf[0].w1, 48u);
        EXPECT_EQ(buf[1].w0, 0xED000000u);
        EXPECT_EQ(buf[1].w1, scissor);
        EXPECT_EQ(buf[2].w1, 5u) << "the menu's drawing between them";
        // The placement command comes again after the drawing, with 0 where the first had 48, and
        // the scissor is set again after it.
        EXPECT_EQ(buf[3].w0, 0x3AFFFF8Fu);
        EXPECT_EQ(buf[3].w1, 0u);
        EXPECT_EQ(buf[4].w1, scissor);
    }
}

TEST_F(MenuMachine, StickMovesThePointerPastItsDeadZone) {
    struct Case {
        s8 x, y;
        f32 delta;
        // The wanted moves fit 0.5 + 0.075 for each unit beyond a dead zone of 5, with at most 70
        // units counted, times the frame delta. A stick of 6 gives 0.575, 25 gives 0.5 + 20 ×
        // 0.075 = 2.0, and 75 gives 5.75. At 127 the excess is still 70, so a delta of 2 gives
        // 11.5.
        f32 dx, dy;
    } cases[] = {
        {0, 0, 1.0f, 0.0f, 0.0f},
        {5, -5, 1.0f, 0.0f, 0.0f},
        {6, 0, 1.0f, 0.575f, 0.0f},
        {-6, 0, 1.0f, -0.575f, 0.0f},
        {75, 0, 1.0f, 5.75f, 0.0f},
        {127, 0, 2.0f, 11.5f, 0.0f},
        {-128, 0, 1.0f, -5.75f, 0.0f},
        {0, 75, 1.0f, 0.0f, -5.75f}, // stick up: the pointer goes up the
                                     // screen
        {0, -25, 1.0f, 0.0f, 2.0f},
    };
    g_ConnectedControllers = 1;
    g_CurrentPlayer->c_screenleft = 0.0f;
    g_CurrentPlayer->c_screentop = 0.0f;
    g_CurrentPlayer->c_screenwidth = 440.0f;
    g_CurrentPlayer->c_screenheight = 330.0f;
    const f32 savedDelta = g_GlobalTimerDelta;
    for (const Case& c : cases) {
        // All samples of the pad get the same stick, so it does not matter which of them the
        // function reads.
        for (auto& s : g_ContData[0].samples) {
            s.pads[0].stick_x = c.x;
            s.pads[0].stick_y = c.y;
        }
        g_GlobalTimerDelta = c.delta;
        // Far enough from the edges that the margins cannot cut a move short.
        cursor_h_pos = 200.0f;
        cursor_v_pos = 150.0f;
        frontUpdateControlStickPosition();
        EXPECT_NEAR(cursor_h_pos - 200.0f, c.dx, 1e-4) << int(c.x) << "," << int(c.y);
        EXPECT_NEAR(cursor_v_pos - 150.0f, c.dy, 1e-4) << int(c.x) << "," << int(c.y);
    }
    // The margins: never nearer than 20 pixels to an edge.
    for (auto& s : g_ContData[0].samples) {
        s.pads[0].stick_x = -100;
        s.pads[0].stick_y = -100;
    }
    g_GlobalTimerDelta = 1.0f;
    // The full move of 5.75 would lead to 16.25 and 310.75; the margins stop it at 20 and at 330 -
    // 20 = 310.
    cursor_h_pos = 22.0f;
    cursor_v_pos = 305.0f;
    frontUpdateControlStickPosition();
    EXPECT_FLOAT_EQ(cursor_h_pos, 20.0f);
    EXPECT_FLOAT_EQ(cursor_v_pos, 310.0f);
    g_GlobalTimerDelta = savedDelta;
}

TEST_F(MenuMachine, TabHotZonesAtTheirBorders) {
    struct Case {
        f32 x, y;
        // The strip begins just right of x 390. Within it START reaches down to and including y
        // 130.5, NEXT from there to and including 223, and PREVIOUS takes the rest, so no point
        // belongs to two tabs.
        bool start, next, prev;
    } cases[] = {
        {390.0f, 100.0f, false, false, false}, {390.5f, 130.5f, true, false, false},
        {391.0f, 130.6f, false, true, false},  {391.0f, 223.0f, false, true, false},
        {391.0f, 223.1f, false, false, true},  {420.0f, 20.0f, true, false, false},
    };
    for (const Case& c : cases) {
        cursor_h_pos = c.x;
        cursor_v_pos = c.y;
        EXPECT_EQ(frontCheckCursorOnStartTab() != 0, c.start) << c.x << "," << c.y;
        EXPECT_EQ(frontCheckCursorOnNextTab() != 0, c.next) << c.x << "," << c.y;
        EXPECT_EQ(frontCheckCursorOnPreviousTab() != 0, c.prev) << c.x << "," << c.y;
    }
    frontSetCursorPositionToNextTab();
    EXPECT_TRUE(frontCheckCursorOnNextTab());
}

TEST_F(MenuMachine, CheatUnlockAsksTheFoldersSave) {
    // What the selected folder's record holds decides: a cheat bit, or a stage completed at
    // one of the difficulties that count. Each case unlocks exactly what it names.
    struct Case {
        // A cheat answers either to a bit, such as 2 to bit 1 and 3 to bit 19, or to a stage.
        // Cheats 17, 18 and 19 ask for the stage of the same number, completed at difficulty 0, 1
        // and 2 at least: stage 18 at difficulty 0 is not enough and at 1 it is. The last five
        // cases stay locked although both a bit and a stage are set.
        s32 cheat;
        s32 bit;               // cheat bit set in the record, -1 none
        s32 stage, difficulty; // stage completed, -1 none
        s32 want;
    } cases[] = {
        {2, 1, -1, 0, 1},   {2, 2, -1, 0, 0},   {3, 19, -1, 0, 1},  {15, 0, -1, 0, 1},
        {34, 18, -1, 0, 1}, {34, 17, -1, 0, 0}, {17, -1, 17, 0, 1}, {18, -1, 18, 0, 0},
        {18, -1, 18, 1, 1}, {19, -1, 19, 1, 0}, {19, -1, 19, 2, 1}, {1, 1, 17, 2, 0},
        {22, 1, 19, 2, 0},  {74, 18, 18, 2, 0}, {75, 19, 19, 2, 0}, {0, 0, 17, 2, 0},
    };
    selected_folder_num = 3;
    for (const Case& c : cases) {
        std::memset(saves, 0, sizeof saves);
        // Every slot is flagged for reset, and then the flag is taken off slot 2 alone, which
        // leaves one record that counts.
        for (s32 i = 0; i < SAVE_SLOTS; i++) {
            fileSetSaveFlagDoReset(&saves[i], 1);
        }
        fileSetSaveFlagDoReset(&saves[2], 0);
        // Folder 3 is stored in slot 2, so the record has to be found by its folder number and not
        // by using that number as an index.
        fileSetSaveFoldernum(&saves[2], 3);
        if (c.bit >= 0) {
            fileSetSaveCheatUnlocked(&saves[2], c.bit);
        }
        if (c.stage >= 0) {
            // A stage counts as completed through its recorded time; nothing else is set for it
            // here.
            fileSetDifficultyStageTime(&saves[2], c.stage, c.difficulty, 100);
        }
        EXPECT_EQ(frontCheckIfCheatIsUnlocked(c.cheat), c.want)
            << "cheat " << c.cheat << " bit " << c.bit << " stage " << c.stage << "/" << c.difficulty;
    }
    std::memset(saves, 0, sizeof saves);
}

TEST_F(MenuMachine, RunStagePicksTheMenuAfterTheStage) {
    struct Case {
        s32 mode, stage, want;
    } cases[] = {
        {GAMEMODE_MULTI, 33, MENU_MP_OPTIONS},
        {GAMEMODE_SOLO, 54, MENU_DISPLAY_CAST},
        {GAMEMODE_SOLO, 33, MENU_MISSION_FAILED},
    };
    for (const Case& c : cases) {
        gamemode = c.mode;
        selected_stage = c.stage;
        menu_update = MENU_INVALID;
        // Calls the real handler directly. No frame runs, so the request can be read before the
        // machine takes it up.
        g_MenuHandlers[MENU_RUN_STAGE].interface();
        EXPECT_EQ(menu_update, c.want) << c.stage;
    }
    EXPECT_EQ(full_actor_intro, 1);
    gamemode = GAMEMODE_SOLO;
    selected_stage = -1;
}

// The pointer's picture: the crosshair, or the COPY or ERASE image while the file select's
// option is armed, centred on the rounded pointer, white at alpha 220, drawn bottom row first.
TEST_F(MenuMachine, PointerImageFollowsTheFileSelectOption) {
    using Words = std::vector<std::pair<u64, u64>>;
    sImageTableEntry cross{0, 16, 16, 1, 0, 0, 0, 0, 0};
    // An entry gives width, height and number of levels after its first field: 32 × 16 with two
    // levels for COPY, 8 × 8 with one for ERASE.
    sImageTableEntry folder[2] = {{0, 32, 16, 2, 0, 0, 0, 0, 0}, {0, 8, 8, 1, 0, 0, 0, 0, 0}};
    sImageTableEntry* const savedCross = crosshairimage;
    sImageTableEntry* const savedFolder = mainfolderimages;
    crosshairimage = &cross;
    mainfolderimages = folder;
    // The last byte, 0xDC, is the alpha of 220.
    const std::pair<u64, u64> white220{0xFB000000, 0xFFFFFFDC};
    const std::pair<u64, u64> plain{0xFC129A25, 0xFF37FFFF};
    const std::pair<u64, u64> mipmapped{0xFC26A005, 0x1F1493FF};
    // Perspective correction of textures is off for the flat rectangle and comes back on behind it
    // for whatever is drawn next.
    const std::pair<u64, u64> perspOff{0xBA001301, 0}, perspOn{0xBA001301, 0x80000};
    struct Case {
        const char* name;
        s32 option;
        f32 x, y;
        // The rectangle's corners are in quarter pixels, right and bottom first: 0x1B0 = 108 × 4
        // and 0x0EC = 59 × 4, then 0x170 = 92 × 4 and 0x0AC = 43 × 4. In the step word 0x0400 is
        // one texel to the right and 0xFC00 one texel back, which reads the picture upwards.
        Words want; // the last seven commands
    } cases[] = {
        // Centre (100, 51), half 8: x 92-108, y 43-59; bottom row first: t 15 × 32, step -1.
        {"crosshair",
         0,
         100.4f,
         50.5f,
         {white220,
          plain,
          perspOff,
          {0xE41B00EC, 0x001700AC},
          {0xB4000000, 480},
          {0xB3000000, 0x0400FC00},
          perspOn}},
        // Centre (20, 20), half 16 × 8: x 4-36, y 12-28; two levels: the mipmapped combiner.
        {"copy",
         1,
         19.5f,
         19.7f,
         {white220,
          mipmapped,
          perspOff,
          {0xE4090070, 0x00010030},
          {0xB4000000, 480},
          {0xB3000000, 0x0400FC00},
          perspOn}},
        // Centre (6, 3), half 4: the top row is cut at y 0 (one texel), so t starts at 7 - 1.
        {"erase cut at the top",
         2,
         5.6f,
         3.2f,
         {white220,
          plain,
          perspOff,
          {0xE402801C, 0x00008000},
          {0xB4000000, 192},
          {0xB3000000, 0x0400FC00},
          perspOn}},
    };
    for (const Case& c : cases) {
        folder_selection_screen_option_icon = c.option;
        cursor_h_pos = c.x;
        cursor_v_pos = c.y;
        Gfx_le list[64] = {};
        Gfx_le* end = frontDrawCursor(list);
        // Guards the loop below, which would otherwise start before the beginning of the list.
        ASSERT_GE(end - list, 7) << c.name;
        Words last;
        for (Gfx_le* g = end - 7; g < end; g++) {
            last.emplace_back(g->w0, g->w1);
        }
        EXPECT_EQ(last, c.want) << c.name;
    }
    // Without the image table nothing is drawn.
    crosshairimage = nullptr;
    mainfolderimages = nullptr;
    for (s32 option : {0, 1, 2}) {
        folder_selection_screen_option_icon = option;
        Gfx_le list[4] = {};
        // Getting the same pointer back means that no command was added.
        EXPECT_EQ(frontDrawCursor(list), list) << option;
    }
    // The entries above are local to this test, so the globals must stop pointing at them before
    // it returns.
    crosshairimage = savedCross;
    mainfolderimages = savedFolder;
    folder_selection_screen_option_icon = 0;
}

TEST_F(MenuMachine, FavouriteWeaponNameOfAPlayersHand) {
    for (s32 p = 0; p < 4; p++) {
        // All eight entries differ, so mixing up players or hands would give another item's name.
        array_favweapon[p][0] = 10 + p;
        array_favweapon[p][1] = 20 + p;
    }
    // Each hand's name is its item's long watch text.
    EXPECT_EQ(frontGetPlayersFavoriteWeaponInHand(2, 1), get_ptr_long_watch_text_for_item(22));
    EXPECT_EQ(frontGetPlayersFavoriteWeaponInHand(0, 0), get_ptr_long_watch_text_for_item(10));
    EXPECT_EQ(frontGetPlayersFavoriteWeaponInHand(3, 0), get_ptr_long_watch_text_for_item(13));
    // No such player or hand: an empty name, nothing read.
    for (auto [p, h] : {std::pair{4, 0}, {-1, 0}, {0, 2}, {1, -1}}) {
        const char* name = frontGetPlayersFavoriteWeaponInHand(p, h);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "");
    }
    for (auto& hands : array_favweapon) {
        hands[0] = hands[1] = 0;
    }
}

} // namespace
