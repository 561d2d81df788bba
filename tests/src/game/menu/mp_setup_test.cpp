// The multiplayer set-up: the game lengths of the region, the scenario and player-count rules,
// the game-length cycle, which stage rows may be chosen, the options page's highlights (greyed
// rows pass them upwards), its rows' actions, the random stage draw, the scenario and stage
// pages' highlights and the teams page's moves and flags.
#include "solo_pages_kit.h"

#include <deque>

#include "base/random.h"
#include "game/menu/mp_players.h"
#include "game/menu/mp_setup.h"
#include "options/mpstages.h"
#include "region.h"

namespace {

// The random source the stage draw reads: a queue of values, counted.
std::deque<u32> g_draws;
// Calls are counted even when the queue is empty, so a test can expect 0 to show that no draw took
// place at all.
s32 g_drawCount = 0;

} // namespace

// Takes the place of the game's random source for the stage draw. Each call takes the front value;
// an empty queue gives 0, which the draw's rule of 1 + v mod 11 turns into row 1. A test that
// queues too few values therefore still gets a row, and the count is what shows the extra call.
u32 randomGetNext(void) {
    g_drawCount++;
    if (g_draws.empty()) {
        return 0;
    }
    const u32 v = g_draws.front();
    g_draws.pop_front();
    return v;
}

namespace {

// Each test starts from the boot values in multiplayer mode with four controllers. The stage table
// is a global that several tests overwrite, so its rows are copied at the start and written back
// at the end.
class MpSetup : public solokit::Pages {
  protected:
    void SetUp() override {
        Pages::SetUp();
        mpSetupSetBootValues();
        mpPlayersSetBootValues();
        // The table is rebuilt before it is copied, so the saved rows are the built ones and not
        // the edits of an earlier test.
        mpStagesRebuild();
        for (s32 i = 0; i < mpStagesCount(); i++) {
            saved_.push_back(mpStagesTable()[i]);
        }
        gamemode = GAMEMODE_MULTI;
        controllers(4);
        g_draws.clear();
        g_drawCount = 0;
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); i++) {
            mpStagesTable()[i] = saved_[i];
        }
        // The pressed buttons are global too: a test that stops halfway must not leave a press
        // behind for the next one.
        for (s32 c = 0; c < 4; c++) {
            g_ContData[0].buttonspressed[c] = 0;
        }
        Pages::TearDown();
    }
    // Sets one bit for each connected controller, from bit 0 up: n = 3 gives (1 << 3) - 1 = 7,
    // controllers 0, 1 and 2.
    static void controllers(s32 n) { g_ConnectedControllers = static_cast<u8>((1u << n) - 1); }
    // Runs one pass of a page with `pressed` as the buttons newly pressed on controller 0. They
    // are cleared afterwards, so one call is one press and the next pass does not act on it again.
    static void frame(void (*iface)(void), u16 pressed) {
        g_ContData[0].buttonspressed[0] = pressed;
        iface();
        g_ContData[0].buttonspressed[0] = 0;
    }
    std::vector<mp_stage_setup> saved_;
};

TEST_F(MpSetup, GameLengthsAreTheRegionsTicks) {
    // Five, ten and twenty minutes at 60 or 50 ticks a second.
    const s32 perMinute = g_region.pal ? 3000 : 3600;
    // Rows 1-3 end a match by time and rows 4-6 by points. Rows 0 and 7 have neither limit. Row 3
    // is 20 x 3600 = 72000 ticks at 60 Hz and 20 x 3000 = 60000 at 50 Hz.
    const s32 minutes[8] = {0, 5, 10, 20, 0, 0, 0, 0};
    const s32 points[8] = {0, 0, 0, 0, 5, 10, 20, 0};
    for (s32 row = 0; row < MP_GAME_LENGTH_COUNT; row++) {
        game_length = row;
        EXPECT_EQ(get_mp_timelimit(), minutes[row] * perMinute) << row;
        EXPECT_EQ(get_mp_pointlimit(), points[row]) << row;
        EXPECT_EQ(multi_game_lengths[row].text, 45 + row);
    }
    // A row outside the table must read as no limit, not as whatever lies behind the table.
    game_length = 99;
    EXPECT_EQ(get_mp_timelimit(), 0);
    EXPECT_EQ(get_mp_pointlimit(), 0);
}

// Choosing a scenario sets the game length and the flags that open or grey the option rows. A
// length the scenario cannot use falls back to row 2, ten minutes; one it can use is kept.
// SCENARIO_VANDRY is the exception: it forces row 7 and greys the row, so the length cannot be
// changed from there.
TEST_F(MpSetup, ScenarioRules) {
    struct Case {
        const char* name;
        s32 scenario, lengthBefore, lengthAfter;
        // These columns say which rows are greyed, while the game's flags are 1 for an open row,
        // hence the negation in the checks below.
        s32 lockedLength, lockedWeapons, lockedHandicap;
    } cases[] = {
        {"flag tag reduces points to ten minutes", SCENARIO_PLUVET, 4, 2, 0, 0, 0},
        {"flag tag reduces last one alive", SCENARIO_PLUVET, 7, 2, 0, 0, 0},
        {"flag tag keeps twenty minutes", SCENARIO_PLUVET, 3, 3, 0, 0, 0},
        {"two lives forces last one alive and greys it", SCENARIO_VANDRY, 1, 7, 1, 0, 0},
        {"one special weapon greys the weapons", SCENARIO_DRANBEG, 7, 2, 0, 1, 0},
        {"one special weapon keeps twenty points", SCENARIO_DRANBEG, 6, 6, 0, 1, 0},
        {"one-hit kills greys the handicaps", SCENARIO_TOBRAST, 7, 2, 0, 0, 1},
        {"normal leaves last one alive", SCENARIO_NORMAL, 7, 2, 0, 0, 0},
        {"normal keeps points", SCENARIO_NORMAL, 5, 5, 0, 0, 0},
        {"two against one", SCENARIO_2V1, 7, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The flags are cleared before each case, so a 1 found afterwards was set by this call and
        // not left by the case before.
        unlock_game_length = unlock_weapon_select = unlock_handicap = unlock_chars = 0;
        game_length = c.lengthBefore;
        reset_mp_options_for_scenario(c.scenario);
        EXPECT_EQ(scenario, c.scenario) << c.name;
        EXPECT_EQ(game_length, c.lengthAfter) << c.name;
        EXPECT_EQ(unlock_game_length, !c.lockedLength) << c.name;
        EXPECT_EQ(unlock_weapon_select, !c.lockedWeapons) << c.name;
        EXPECT_EQ(unlock_handicap, !c.lockedHandicap) << c.name;
        EXPECT_EQ(unlock_chars, 1) << c.name;
        // These three rows are open in every scenario of the table; with flags of 0 or 1, a sum of
        // 3 means that each is set.
        EXPECT_EQ(unlock_stage_select + unlock_control_style + unlock_aim_sight, 3) << c.name;
    }
}

// Stepping wraps within the lengths the scenario allows: rows 0-3 for SCENARIO_PLUVET, rows 0-6
// for SCENARIO_NORMAL. From 5 the normal cycle goes 6, 0, 1, so row 7 is left out.
TEST_F(MpSetup, GameLengthCycle) {
    reset_mp_options_for_scenario(SCENARIO_PLUVET);
    game_length = 0;
    std::vector<s32> seen;
    for (s32 i = 0; i < 5; i++) {
        select_game_length();
        seen.push_back(game_length);
    }
    EXPECT_EQ(seen, (std::vector<s32>{1, 2, 3, 0, 1})) << "flag tag runs over rows 0-3";
    reset_mp_options_for_scenario(SCENARIO_NORMAL);
    game_length = 5;
    seen.clear();
    for (s32 i = 0; i < 3; i++) {
        select_game_length();
        seen.push_back(game_length);
    }
    EXPECT_EQ(seen, (std::vector<s32>{6, 0, 1})) << "last one alive is never reached by stepping";
}

// Setting the player count also repairs the choices that no longer fit it. The count is at least
// 2, a team scenario with the wrong number of players becomes SCENARIO_NORMAL, and a stage row
// that takes fewer players becomes row 1. SCENARIO_2V1 needs exactly three, so four players drop
// it as well. Row 11 takes two players and row 8 three; row 0, the random choice, takes four.
TEST_F(MpSetup, PlayerCountRules) {
    struct Case {
        const char* name;
        s32 n, scenarioBefore, stageBefore;
        s32 wantPlayers, wantScenario, wantStage;
    } cases[] = {
        {"one controller still sets two", 1, SCENARIO_NORMAL, 1, 2, SCENARIO_NORMAL, 1},
        {"two against two needs four", 3, SCENARIO_2V2, 1, 3, SCENARIO_NORMAL, 1},
        {"three against one needs four", 2, SCENARIO_3V1, 1, 2, SCENARIO_NORMAL, 1},
        {"three against one with four", 4, SCENARIO_3V1, 1, 4, SCENARIO_3V1, 1},
        {"two against one needs three", 4, SCENARIO_2V1, 1, 4, SCENARIO_NORMAL, 1},
        {"two against one with three", 3, SCENARIO_2V1, 1, 3, SCENARIO_2V1, 1},
        {"a two-player stage falls back to the first", 3, SCENARIO_NORMAL, 11, 3, SCENARIO_NORMAL, 1},
        {"a three-player stage keeps three", 3, SCENARIO_NORMAL, 8, 3, SCENARIO_NORMAL, 8},
        {"... but not four", 4, SCENARIO_NORMAL, 8, 4, SCENARIO_NORMAL, 1},
        {"random admits four", 4, SCENARIO_NORMAL, 0, 4, SCENARIO_NORMAL, 0},
    };
    for (const Case& c : cases) {
        scenario = c.scenarioBefore;
        MP_stage_selected = c.stageBefore;
        init_mp_options_for_scenario(c.n);
        EXPECT_EQ(selected_num_players, c.wantPlayers) << c.name;
        EXPECT_EQ(scenario, c.wantScenario) << c.name;
        EXPECT_EQ(MP_stage_selected, c.wantStage) << c.name;
    }
}

// A player within the count who has no character (-1) gets the one with his own number and
// handicap 5; players beyond the count are left alone. In the second case players 0 and 2 receive
// 0 and 2, while player 1 keeps character 7. Styles 4 and 7 fall back to 0 there, as three players
// cannot use two controllers each; style 2 stays.
TEST_F(MpSetup, PlayerCountFitsCharactersAndStyles) {
    struct Case {
        const char* name;
        s32 n;
        s32 charsBefore[4], stylesBefore[4];
        s32 wantChars[4], wantHandicaps[4], wantStyles[4];
    } cases[] = {
        {"two players: only players 0 and 1 get characters",
         2,
         {-1, -1, -1, -1},
         {5, 6, 0, 0},
         {0, 1, -1, -1},
         {5, 5, 9, 9},
         {5, 6, 0, 0}},
        {"three players: two-controller styles go",
         3,
         {-1, 7, -1, -1},
         {4, 7, 2, 0},
         {0, 7, 2, -1},
         {5, 9, 5, 9},
         {0, 0, 2, 0}},
        {"a chosen character and its handicap stay",
         4,
         {3, 2, 1, 0},
         {1, 2, 3, 0},
         {3, 2, 1, 0},
         {9, 9, 9, 9},
         {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        for (s32 p = 0; p < 4; p++) {
            player_char[p] = c.charsBefore[p];
            // The 9 marks a handicap as untouched: it must survive wherever no character was
            // handed out, and become 5 where one was.
            player_handicap[p] = 9;
            controlstyle_player[p] = c.stylesBefore[p];
        }
        init_mp_options_for_scenario(c.n);
        for (s32 p = 0; p < 4; p++) {
            EXPECT_EQ(player_char[p], c.wantChars[p]) << c.name << " player " << p;
            EXPECT_EQ(player_handicap[p], c.wantHandicaps[p]) << c.name << " player " << p;
            EXPECT_EQ(controlstyle_player[p], c.wantStyles[p]) << c.name << " player " << p;
        }
    }
}

// A row may be chosen when it is in the list, is usable, takes the current number of players and
// has its solo part open. The status index is the part's number, not the row's: row 9 depends on
// part 10, row 10 on part 16 and row 11 on part 19. Only the locked status closes a row.
TEST_F(MpSetup, WhichStageRowsMayBeChosen) {
    // A least player count of 0 marks a row as unusable; TearDown puts the old value back.
    mpStagesTable()[3].min_player = 0;
    solokit::status[8][0] = STAGESTATUS_UNLOCKED;
    solokit::status[16][0] = STAGESTATUS_LOCKED;
    solokit::status[10][0] = STAGESTATUS_COMPLETED;
    solokit::status[19][0] = STAGESTATUS_NOTCOMPLETED;
    struct Case {
        const char* name;
        s32 players, row, want;
    } cases[] = {
        {"always open", 4, 1, 1},
        {"random", 4, 0, 1},
        {"a row marked unusable", 2, 3, 0},
        {"opened by a part unlocked", 3, 8, 1},
        {"more players than the stage takes", 4, 8, 0},
        {"opened by a part completed", 2, 9, 1},
        {"its part still locked", 2, 10, 0},
        {"opened by a part not yet completed", 2, 11, 1},
        {"past the list", 2, 14, 0},
        {"negative", 2, -1, 0},
    };
    for (const Case& c : cases) {
        selected_num_players = c.players;
        EXPECT_EQ(check_if_mp_stage_unlocked(c.row), c.want) << c.name;
    }
    // Row 8 refused four players above. In solo mode the same count is ignored, so the row opens.
    gamemode = GAMEMODE_SOLO;
    selected_num_players = 4;
    EXPECT_EQ(check_if_mp_stage_unlocked(8), 1) << "outside multiplayer one player counts";
}

// The pointer's height picks the row: row 0 down to just under 141, then bands of 20 units, so y
// 190 gives 1 + (190 - 141) / 20 = 3, rounded down. A greyed row hands the highlight to the one
// above, which turns that 3 into 2 under SCENARIO_VANDRY. On the right the tabs come first, but a
// height between them still picks a row.
TEST_F(MpSetup, OptionsHighlights) {
    struct Case {
        const char* name;
        s32 scenario;
        f32 x, y;
        s32 wantRow; // -1 START, -2 PREVIOUS
    } cases[] = {
        {"players", SCENARIO_NORMAL, 100, 125, 0},
        {"players up to 140", SCENARIO_NORMAL, 100, 140.9f, 0},
        {"scenario from 141", SCENARIO_NORMAL, 100, 141, 1},
        {"stage", SCENARIO_NORMAL, 100, 170, 2},
        {"game length", SCENARIO_NORMAL, 100, 190, 3},
        {"weapons", SCENARIO_NORMAL, 100, 210, 4},
        {"character", SCENARIO_NORMAL, 100, 230, 5},
        {"handicap", SCENARIO_NORMAL, 100, 250, 6},
        {"control style", SCENARIO_NORMAL, 100, 270, 7},
        {"control style up to 280", SCENARIO_NORMAL, 100, 280.5f, 7},
        {"sight from 281", SCENARIO_NORMAL, 100, 281, 8},
        {"START", SCENARIO_NORMAL, 400, 130.5f, -1},
        {"a row beside the tabs", SCENARIO_NORMAL, 400, 190, 3},
        {"PREVIOUS", SCENARIO_NORMAL, 400, 224, -2},
        {"greyed game length passes to the stage", SCENARIO_VANDRY, 100, 190, 2},
        {"greyed weapons pass to the game length", SCENARIO_DRANBEG, 100, 210, 3},
        {"greyed handicap passes to the character", SCENARIO_TOBRAST, 100, 250, 5},
    };
    // The order must follow the row numbers of the cases. Every flag is compared, so a highlight
    // left on from the case before fails too; for the tabs' negative numbers all nine must be off.
    s32* rows[9] = {&highlight_players,    &highlight_scenario,     &highlight_gameselect,
                    &highlight_gamelength, &highlight_weaponselect, &highlight_character,
                    &highlight_health,     &highlight_controlstyle, &highlight_aimadjustment};
    selected_num_players = 2;
    for (const Case& c : cases) {
        reset_mp_options_for_scenario(c.scenario);
        at(c.x, c.y);
        frame(interface_menu0E_mpoptions, 0);
        for (s32 r = 0; r < 9; r++) {
            EXPECT_EQ(*rows[r], r == c.wantRow) << c.name << " row " << r;
        }
        EXPECT_EQ(tab_start_highlight, c.wantRow == -1) << c.name;
        EXPECT_EQ(tab_prev_highlight, c.wantRow == -2) << c.name;
    }
    // While A is held the highlight stays where it was.
    at(100, 125);
    // This first pass puts the highlight on the players row. The next one runs with the pointer
    // over the handicap row and A held but not newly pressed, and must change nothing.
    frame(interface_menu0E_mpoptions, 0);
    at(100, 250);
    input(0, CONT_A);
    interface_menu0E_mpoptions();
    input(0, 0);
    EXPECT_EQ(highlight_players, 1);
    EXPECT_EQ(highlight_health, 0);
}

// Rows that have their own page ask for it through maybe_prev_menu; the others change their value
// in place and stay on the page.
TEST_F(MpSetup, OptionRowsAct) {
    selected_num_players = 2;
    struct Case {
        const char* name;
        f32 y;
        s32 wantMenu;
    } cases[] = {
        {"scenario", 150, MENU_MP_SCENARIO_SELECT},    {"stage", 170, MENU_MP_STAGE_SELECT},
        {"character", 230, MENU_MP_CHAR_SELECT},       {"handicap", 250, MENU_MP_HANDICAP},
        {"control style", 270, MENU_MP_CONTROL_STYLE},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that the page found afterwards was asked for by this press.
        maybe_prev_menu = MENU_INVALID;
        at(100, c.y);
        frame(interface_menu0E_mpoptions, CONT_A);
        EXPECT_EQ(maybe_prev_menu, c.wantMenu) << c.name;
    }
    // The player count steps with the controllers: 2, 3, 4, back to 2; with three, 3 is the last.
    maybe_prev_menu = MENU_INVALID;
    at(100, 125);
    std::vector<s32> counts;
    for (s32 i = 0; i < 4; i++) {
        frame(interface_menu0E_mpoptions, CONT_G);
        counts.push_back(selected_num_players);
    }
    EXPECT_EQ(counts, (std::vector<s32>{3, 4, 2, 3}));
    // The count stands at 3 here. With a fourth controller the press would give 4; with three it
    // wraps to 2.
    controllers(3);
    frame(interface_menu0E_mpoptions, CONT_A);
    EXPECT_EQ(selected_num_players, 2);
    // Sight and aim step through the four rows and reach every player's data at once.
    at(100, 290);
    // Bit 0 of the row is the sight and bit 1 the aim: row 2 gives sight 0 and autoaim 1, row 3
    // gives both. The last two values show the wrap from 3 to 0 and on to 1.
    for (s32 want : {1, 2, 3, 0, 1}) {
        frame(interface_menu0E_mpoptions, CONT_A);
        EXPECT_EQ(aim_sight_adjustment, want);
        for (const player_data& d : g_playerPlayerData) {
            EXPECT_EQ(d.sight, want & 1);
            EXPECT_EQ(d.autoaim, want >> 1);
        }
    }
    at(100, 190);
    game_length = 0;
    frame(interface_menu0E_mpoptions, CONT_A);
    EXPECT_EQ(game_length, 1);
    // Still invalid since the reset before the player count steps: stepping the count, the sight
    // and the length asks for no other page.
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID);
}

// The page checks the controllers on each pass, without a press. From 4 to 3 only the count drops;
// with a single controller no match is possible, so the page leaves for the mode select and puts
// the pointer back on the line it came from.
TEST_F(MpSetup, ControllersLeavingLowerTheCount) {
    selected_num_players = 4;
    controllers(3);
    frame(interface_menu0E_mpoptions, 0);
    EXPECT_EQ(selected_num_players, 3);
    EXPECT_EQ(maybe_prev_menu, MENU_INVALID);
    controllers(1);
    frame(interface_menu0E_mpoptions, 0);
    EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
    EXPECT_EQ(cursor_h_pos, 126.0f);
    EXPECT_EQ(cursor_v_pos, 258.0f) << "the multiplayer line of the mode select";
}

// A stage chosen by hand goes straight from its row to the stage id, row 4 to 48, and uses no
// random value.
TEST_F(MpSetup, StartChoosesTheStage) {
    selected_num_players = 2;
    MP_stage_selected = 4;
    frame(interface_menu0E_mpoptions, CONT_START);
    EXPECT_EQ(selected_stage, 48);
    EXPECT_EQ(briefingpage, -1);
    EXPECT_EQ(menu_update, MENU_RUN_STAGE);
    EXPECT_EQ(g_drawCount, 0);
}

TEST_F(MpSetup, RandomDrawSkipsRowsNotSelectable) {
    // Draws give rows 1 + v mod 11: 11 (two players at most), 8 (locked), then 2.
    selected_num_players = 3;
    MP_stage_selected = 0;
    // The second value is 18, which must be reduced first: 18 mod 11 = 7 gives row 8. The third
    // gives row 2, whose stage id is 31.
    g_draws = {10, 7 + 11, 1};
    frame(interface_menu0E_mpoptions, CONT_START);
    EXPECT_EQ(g_drawCount, 3);
    EXPECT_EQ(selected_stage, 31);
    EXPECT_EQ(menu_update, MENU_RUN_STAGE);
}

TEST_F(MpSetup, RandomDrawDrawsAgainUntilOpen) {
    // Only row 1 open: 1 + v mod 11 gives rows 2, 3, then 1 (v = 22).
    for (s32 r = 2; r <= 11; r++) {
        mpStagesTable()[r].min_player = 0;
    }
    selected_num_players = 2;
    g_draws = {1, 2, 22};
    EXPECT_EQ(mpDrawRandomStage(), 1);
    EXPECT_EQ(g_drawCount, 3);
}

// With every row closed, drawing until an open one turns up would never end. The draw must
// therefore find out that nothing is open before it takes a value, which the count of 0 shows.
// START is released again, so the player stays on the page and can choose a stage by hand.
TEST_F(MpSetup, RandomDrawWithNothingOpenWaits) {
    for (s32 r = 1; r <= 11; r++) {
        mpStagesTable()[r].min_player = 0;
    }
    selected_num_players = 2;
    MP_stage_selected = 0;
    // A value no stage has, so that a write to selected_stage would show.
    selected_stage = -1;
    testing::internal::CaptureStderr();
    frame(interface_menu0E_mpoptions, CONT_START);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_drawCount, 0);
    EXPECT_EQ(selected_stage, -1);
    EXPECT_EQ(menu_update, MENU_INVALID);
    EXPECT_EQ(tab_start_selected, 0);
    EXPECT_NE(log.find("no stage of rows 1-11"), std::string::npos) << log;
    // One line break means that the message is logged once for the press.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A scenario the player count does not allow passes the highlight up to the nearest one that fits.
// At y 300 the line is scenario 7: three players get it, four get 6, and two pass all the team
// scenarios and land on 4.
TEST_F(MpSetup, ScenarioPageHighlights) {
    struct Case {
        const char* name;
        s32 players;
        f32 y;
        s32 want; // the scenario
    } cases[] = {
        {"top line", 2, 100, 0},
        {"normal", 2, 152, 0},
        {"two lives from its top line", 2, 153, 1},
        {"one-hit kills", 2, 230, 4},
        {"team scenarios are skipped with two", 2, 300, 4},
        {"two against one with three", 3, 300, 7},
        {"three against one with four", 4, 270, 6},
        {"two against two with four", 4, 241, 5},
        {"two against one not with four", 4, 300, 6},
    };
    for (const Case& c : cases) {
        selected_num_players = c.players;
        at(100, c.y);
        frame(interface_menu13_mpscenario, 0);
        // The page stores the scenario plus one, which leaves 0 to mean that none is highlighted,
        // as over the PREVIOUS tab below.
        EXPECT_EQ(mp_scenario_highlighted, c.want + 1) << c.name;
    }
    at(400, 230);
    frame(interface_menu13_mpscenario, 0);
    EXPECT_EQ(tab_prev_highlight, 1);
    EXPECT_EQ(mp_scenario_highlighted, 0);
}

// The three team scenarios need their sides chosen and so lead to the teams page; the others go
// back to the options.
TEST_F(MpSetup, ScenarioPageLeadsToTeams) {
    struct Case {
        s32 players;
        f32 y;
        s32 wantScenario, wantMenu;
    } cases[] = {
        {4, 250, SCENARIO_2V2, MENU_MP_TEAMS},
        {3, 300, SCENARIO_2V1, MENU_MP_TEAMS},
        {2, 200, SCENARIO_DRANBEG, MENU_MP_OPTIONS},
    };
    for (const Case& c : cases) {
        init_menu13_mpscenariosel();
        maybe_prev_menu = MENU_INVALID;
        selected_num_players = c.players;
        at(100, c.y);
        frame(interface_menu13_mpscenario, CONT_A);
        EXPECT_EQ(scenario, c.wantScenario);
        EXPECT_EQ(maybe_prev_menu, c.wantMenu);
    }
}

// The page is a grid of four columns, and a slot's number is 4 x row + column: x 200, y 240 is row
// 2, column 1, slot 9. A slot that may not be chosen passes the highlight to the number before it,
// so slot 11 goes over 10 to 9.
TEST_F(MpSetup, StagePageSlots) {
    solokit::status[1][0] = STAGESTATUS_UNLOCKED;  // row 7
    solokit::status[10][0] = STAGESTATUS_UNLOCKED; // row 9
    selected_num_players = 2;
    struct Case {
        const char* name;
        f32 x, y;
        s32 want;
    } cases[] = {
        {"random", 60, 130, 0},
        {"column 1 up to 206", 206, 130, 1},
        {"column 2 below 292", 291, 130, 2},
        {"column 3", 292, 130, 3},
        {"row 1 from 170", 60, 170, 4},
        {"row 2 from 240", 200, 240, 9},
        {"a locked slot passes left", 380, 200, 7},
        {"... over several", 380, 300, 9},
    };
    init_menu12_mpstage();
    for (const Case& c : cases) {
        at(c.x, c.y);
        frame(interface_menu12_mpstage, 0);
        EXPECT_EQ(current_mp_stage_highlighted, c.want) << c.name;
    }
    // With four players the three-player rows pass the highlight on, across the page's rows.
    selected_num_players = 4;
    // The pointer is on slot 11 again. Row 9 was open to two players but not to four, so the
    // highlight runs on from 11 to 7, past the start of the grid's last row.
    at(380, 300);
    frame(interface_menu12_mpstage, 0);
    EXPECT_EQ(current_mp_stage_highlighted, 7);
    at(380, 300);
    frame(interface_menu12_mpstage, CONT_A);
    EXPECT_EQ(MP_stage_selected, 7);
    EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
}

// The choices lie in a grid of two by two: 0 and 1 above, 2 and 3 below. SCENARIO_2V2 has no
// choice 0 and SCENARIO_2V1 no choice 3, so a move towards the missing corner goes to the diagonal
// one: up from 2 gives 1, and down from 1 gives 2. SCENARIO_3V1 uses all four. The lettered
// buttons move the same way as the pad.
TEST_F(MpSetup, TeamMoves) {
    struct Case {
        const char* name;
        s32 scenario, from;
        u16 press;
        s32 want;
    } cases[] = {
        {"2v2 right", SCENARIO_2V2, 2, CONT_RIGHT, 3},
        {"2v2 up from the bottom row goes to 1", SCENARIO_2V2, 3, CONT_UP, 1},
        {"2v2 up from the bottom left too", SCENARIO_2V2, 2, CONT_E, 1},
        {"2v2 left from the right column goes to 2", SCENARIO_2V2, 1, CONT_LEFT, 2},
        {"2v2 down", SCENARIO_2V2, 1, CONT_DOWN, 3},
        {"2v2 down from the bottom stays", SCENARIO_2V2, 3, CONT_D, 3},
        {"2v1 right from the left column goes to 1", SCENARIO_2V1, 2, CONT_F, 1},
        {"2v1 down from the top row goes to 2", SCENARIO_2V1, 1, CONT_DOWN, 2},
        {"2v1 up", SCENARIO_2V1, 2, CONT_UP, 0},
        {"2v1 left", SCENARIO_2V1, 1, CONT_C, 0},
        {"3v1 right", SCENARIO_3V1, 2, CONT_RIGHT, 3},
        {"3v1 up", SCENARIO_3V1, 3, CONT_UP, 1},
        {"3v1 left", SCENARIO_3V1, 1, CONT_LEFT, 0},
        {"3v1 down", SCENARIO_3V1, 0, CONT_DOWN, 2},
        {"3v1 right at the edge stays", SCENARIO_3V1, 1, CONT_RIGHT, 1},
    };
    for (const Case& c : cases) {
        scenario = c.scenario;
        init_menu14_mpteamsel();
        // Set after the page's init, which writes its own starting choice.
        teamsize = c.from;
        solokit::sounds.clear();
        frame(interface_menu14_mpteams, c.press);
        EXPECT_EQ(teamsize, c.want) << c.name;
        // A move sounds once; a press that leads nowhere is silent.
        EXPECT_EQ(solokit::sounds.size(), c.want != c.from ? 1u : 0u) << c.name;
    }
}

// START turns the choice into one flag per player. In SCENARIO_2V2 the choice is the partner of
// player 0, so 2 puts players 0 and 2 on one side and flags 1 and 3. In the other two it is the
// player who stands alone, and only he is flagged.
TEST_F(MpSetup, TeamFlags) {
    struct Case {
        s32 scenario, odd;
        s32 want[4];
    } cases[] = {
        {SCENARIO_2V2, 2, {0, 1, 0, 1}},
        {SCENARIO_3V1, 1, {0, 1, 0, 0}},
        {SCENARIO_2V1, 2, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        scenario = c.scenario;
        init_menu14_mpteamsel();
        EXPECT_EQ(teamsize, c.scenario == SCENARIO_2V1 ? 2 : 3);
        teamsize = c.odd;
        maybe_prev_menu = MENU_INVALID;
        frame(interface_menu14_mpteams, CONT_START);
        for (s32 p = 0; p < 4; p++) {
            EXPECT_EQ(get_players_team_or_scenario_item_flag(p), c.want[p]) << c.scenario << " " << p;
        }
        EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
    }
    // There are four players: a write for number 7 is dropped and reading it gives 0.
    set_players_team_or_scenario_item_flag(7, 1);
    EXPECT_EQ(get_players_team_or_scenario_item_flag(7), 0);
}

} // namespace
