/*
 * Sets player and match state directly, draws one player's view and compares the text and passes
 * the fakes recorded. Expected positions add up from the view's corner (10, 20), the overlay's
 * shift (80 right for two players, none for three or four) and the offset inside the overlay.
 * Centred text starts 3 pixels per character left of its centre, since a glyph is 6 wide. The
 * kit's fakes are ordinary non-inline functions, so a program can compile this header into only
 * one of its source files.
 */
#pragma once
// What the multiplayer overlay draws in a player's view (at 10, 20 of the frame), read through
// recording text and box calls against a text bank of short words: the titles and arrows, the
// weapon page, losses and kills, the scores in their team colours, the pause and exit pages,
// the number colours and the press-start prompt.
#include "mpwatch_kit.h"

namespace drawcases {

using mpkit::Drawn;

// The normal colours go with outline 0, which the fake of the plain text call records; a
// highlighted text comes through the outlined call with a bright colour and its own outline
// colour.
constexpr u32 kGreen = 0x00FF00B0, kBright = 0xA0FFA0F0, kOutline = 0x007000A0, kRed = 0xFF4040B0;

class Drawing : public mpkit::Overlay {
  protected:
    void SetUp() override {
        Overlay::SetUp();
        // The base SetUp empties the bank, so the words must go in after it. For an id not listed
        // here the fakes hand back null or an empty string.
        mpkit::texts = {{40977, "1ST"},           {40978, "2ND"},     {40979, "3RD"},
                        {40980, "4TH"},           {40981, "PLAY"},    {40982, "GAME OVER"},
                        {40983, "START TO EXIT"}, {40984, "PAUSED"},  {40985, "PAUSE"},
                        {40986, "EXIT"},          {40987, "SCORES"},  {40988, "P"},
                        {40989, "KILLS"},         {40990, "LOSSES"},  {40991, "WOC"},
                        {40992, "CANCEL"},        {40993, "CONFIRM"}, {40994, "PRESS START"}};
    }
    // Draws player i's view.
    static void draw(s32 i) {
        // Both records are emptied first, so the checks after a draw see that draw alone. This
        // also ends the life of any pointer that find returned earlier.
        mpkit::drawn.clear();
        mpkit::passes.clear();
        // The display call takes no player argument; it works on the current player, so this must
        // come before it.
        set_cur_player(i);
        std::vector<Gfx_le> dl(16);
        // The fake drawing calls return the list pointer unchanged, so getting the same pointer
        // back means the overlay passed it through them without adding commands of its own.
        EXPECT_EQ(mp_watch_menu_display(dl.data()), dl.data());
    }
    // Sets the state only; a draw of the same player must follow. Other players keep the page they
    // were given, which does not matter because a draw covers one view.
    static void show(s32 i, s32 page) {
        P(i)->mpmenuon = 1;
        P(i)->mpmenumode = page;
    }
    // Position, text, colour and outline must all match, but order and extra texts are ignored.
    // Tests that must rule out extras also compare the whole list or count entries.
    static bool drew(const Drawn& d) {
        for (const Drawn& x : mpkit::drawn) {
            if (x == d) {
                return true;
            }
        }
        return false;
    }
    static const Drawn* find(const std::string& text) {
        for (const Drawn& x : mpkit::drawn) {
            if (x.text == text) {
                return &x;
            }
        }
        return nullptr;
    }
    // Counts texts made only of digits and minus signs, so "-12" counts while "1ST" and "P1 KILLS"
    // do not. The empty check is needed because an empty string also has no other character in it.
    static s32 numbers() {
        s32 n = 0;
        for (const Drawn& x : mpkit::drawn) {
            n += !x.text.empty() && x.text.find_first_not_of("-0123456789") == std::string::npos;
        }
        return n;
    }
};

TEST_F(Drawing, ScoresPageOfTwoPlayersInPlay) {
    // Entry j of a player's kill_counts holds the kills on player j, and the own entry holds
    // suicides. Two kills on player 1 therefore give player 0 two points and first rank.
    g_playerPlayerData[0].kill_counts[1] = 2;
    show(0, MENU_SCORES);
    draw(0);
    // Two players: the overlay stands 80 pixels right, from x 90.
    const std::vector<Drawn> expected = {
        {158, 42, "PLAY", kGreen, 0},      // centred on 80
        {130, 42, "<", kGreen, 0},         // left edge 40 in play
        {202, 42, ">", kGreen, 0},         // left edge 112 in play
        {161, 57, "1ST", kGreen, 0},       // the rank at y 37
        {152, 73, "SCORES", kGreen, 0},    // at y 53
        {167, 90, "2", kBright, kOutline}, // own points, highlighted, at (80, 70)
        {167, 106, "0", kGreen, 0},        // the other's at (80, 86)
    };
    // Comparing the whole list fixes the drawing order too, and fails on any additional text.
    EXPECT_EQ(mpkit::drawn, expected);
    EXPECT_EQ(mpkit::passes, (std::vector<std::string>{"pre", "post"}));
}

TEST_F(Drawing, ScoreColoursByTeamOrSpecialWeapon) {
    players(4);
    constexpr u32 kRedBright = 0xFFA0A0F0, kRedLine = 0x700000A0, kBlue = 0x4040FFB0,
                  kBlueBright = 0xA0A0FFF0, kBlueLine = 0x000070A0;
    struct Colour {
        u32 colour, outline;
    };
    // The viewer is me, flags holds one value per player, and cells gives the expected colour and
    // outline in player order. The viewer's own cell is the highlighted one.
    struct Case {
        s32 scenario, me;
        u8 flags[4];
        Colour cells[4];
    } cases[] = {
        // Two against two, player 1 of the team with flag 1 (blue): its side blue, its own bright.
        {5, 1, {0, 1, 0, 1}, {{kRed, 0}, {kBlueBright, kBlueLine}, {kRed, 0}, {kBlue, 0}}},
        // The same match seen by player 2 (flag 0, red).
        {5, 2, {0, 1, 0, 1}, {{kRed, 0}, {kBlue, 0}, {kRedBright, kRedLine}, {kBlue, 0}}},
        // One special weapon: its holder (flag 1) and the others.
        {3, 0, {1, 0, 0, 0}, {{kBlueBright, kBlueLine}, {kRed, 0}, {kRed, 0}, {kRed, 0}}},
        {6, 3, {0, 0, 0, 1}, {{kRed, 0}, {kRed, 0}, {kRed, 0}, {kBlueBright, kBlueLine}}},
        // One-hit kills and the plain match: green.
        {4, 0, {1, 0, 1, 0}, {{kBright, kOutline}, {kGreen, 0}, {kGreen, 0}, {kGreen, 0}}},
        {0, 2, {}, {{kGreen, 0}, {kGreen, 0}, {kBright, kOutline}, {kGreen, 0}}},
    };
    // Three or four players: cells at (64, 70), (96, 70), (64, 86) and (96, 86), no shift.
    const s32 x[4] = {71, 103, 71, 103}, y[4] = {90, 90, 106, 106};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scenario " << c.scenario << " player " << c.me);
        mpkit::scenarioNow = c.scenario;
        for (s32 i = 0; i < 4; i++) {
            g_playerPlayerData[i].have_token_or_zorvicgun = c.flags[i];
        }
        show(c.me, MENU_SCORES);
        draw(c.me);
        for (s32 i = 0; i < 4; i++) {
            EXPECT_TRUE(drew({x[i], y[i], "0", c.cells[i].colour, c.cells[i].outline})) << "cell " << i;
        }
        // Nobody has scored, so the cells all read "0"; the count shows that no fifth number
        // appears beside the four checked.
        EXPECT_EQ(numbers(), 4);
    }
}

TEST_F(Drawing, WeaponOfChoiceAndAwards) {
    players(3);
    // The weapon name is the one line here whose height depends on the program: y 73 for PAL, 77
    // otherwise.
    const s32 nameY = 20 + (g_region.pal ? 53 : 57);
    struct Case {
        s32 me, left; // the page's origin: 7 pixels right for players 0 and 2, left for 1
    } cases[] = {{0, 17}, {1, 3}, {2, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.me);
        char first[] = "AWARD A", second[] = "AWARD B";
        P(c.me)->ptr_text_first_mp_award = first;
        P(c.me)->ptr_text_second_mp_award = second;
        show(c.me, MENU_GOWOC);
        draw(c.me);
        // The fake builds this name from the player and hand it is asked for, so the match also
        // shows that the overlay asks for the viewer's own weapon in hand 0.
        const std::string gun = "GUN" + std::to_string(c.me) + ".0";
        const std::vector<Drawn> expected = {
            {78, 42, "PLAY", kGreen, 0}, // the title is not shifted
            {c.left + 80 - 9, 57, "WOC", kGreen, 0},
            {c.left + 80 - 18, nameY, gun, kGreen, 0},
            {c.left + 80 - 21, 95, "AWARD A", kGreen, 0},
            {c.left + 80 - 21, 108, "AWARD B", kGreen, 0},
        };
        for (const Drawn& d : expected) {
            EXPECT_TRUE(drew(d)) << d.text;
        }
        EXPECT_NE(find(">"), nullptr);
        EXPECT_EQ(find("<"), nullptr);
    }
    // No award texts: nothing drawn for them.
    P(0)->ptr_text_first_mp_award = nullptr;
    P(0)->ptr_text_second_mp_award = nullptr;
    show(0, MENU_GOWOC);
    draw(0);
    EXPECT_EQ(mpkit::drawn.size(), 4u) << "title, arrow, weapon of choice and the name";
}

TEST_F(Drawing, LossesAndKills) {
    // Losses read down a column and kills along a row: the losses page takes entry 0 of each
    // player's kill_counts, the kills page takes player 0's own entries.
    g_playerPlayerData[1].kill_counts[0] = 3;
    g_playerPlayerData[0].kill_counts[0] = 2; // suicides
    g_playerPlayerData[0].kill_counts[1] = 1;
    show(0, MENU_LOSSES);
    draw(0);
    EXPECT_TRUE(drew({161, 57, "2ND", kGreen, 0})) << "1 - 2 points against 3";
    EXPECT_TRUE(drew({143, 73, "P1 LOSSES", kRed, 0}));
    EXPECT_TRUE(drew({167, 90, "2", 0xFFA0A0F0, 0x700000A0})) << "own suicides, red highlight";
    EXPECT_TRUE(drew({167, 106, "3", kRed, 0})) << "player 2 killed this player three times";
    EXPECT_EQ(numbers(), 2);

    show(0, MENU_KILLS);
    draw(0);
    EXPECT_TRUE(drew({146, 73, "P1 KILLS", kGreen, 0}));
    EXPECT_TRUE(drew({167, 106, "1", kGreen, 0}));
    // The two suicides are still recorded at this point, so the single number shows that the kills
    // page leaves them out.
    EXPECT_EQ(numbers(), 1) << "no number in the own cell";

    // No suicides: the own cell stays empty on the losses page too.
    g_playerPlayerData[0].kill_counts[0] = 0;
    show(0, MENU_LOSSES);
    draw(0);
    EXPECT_EQ(numbers(), 1);
}

TEST_F(Drawing, PauseExitAndFinishedTitles) {
    struct Case {
        const char* name;
        s32 page;
        s32 paused, who;
        const char* title; // null: none
        bool outlined;
    } cases[] = {
        {"pause page, not paused", MENU_PAUSE, 0, 0, "PAUSE", false},
        {"paused by this player", MENU_PAUSE, 1, 0, "PAUSED", true},
        {"paused by the other", MENU_PAUSE, 1, 1, "PAUSED", false},
        {"exit page", MENU_EXIT, 0, 0, "EXIT", false},
        {"exit confirmation", MENU_EXIT_CONFIRM, 0, 0, "EXIT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pausedFlag = c.paused;
        who_paused = c.who;
        show(0, c.page);
        draw(0);
        // Stops the test here when nothing was drawn, because front() on an empty vector is
        // undefined. Taking the front entry also requires the title to be the first text drawn.
        ASSERT_FALSE(mpkit::drawn.empty());
        const Drawn& t = mpkit::drawn.front();
        EXPECT_EQ(t.text, c.title);
        EXPECT_EQ(t.x, 90 + 80 - 3 * static_cast<s32>(std::strlen(c.title)));
        EXPECT_EQ(t.y, 42);
        // The highlight needs both a paused game and this player as the one who paused it; the
        // third case is paused too but stays plain.
        EXPECT_EQ(t.colour, c.outlined ? kBright : kGreen);
        EXPECT_EQ(t.outline, c.outlined ? kOutline : 0u);
    }
    // The pause page shows the standings.
    g_pausedFlag = 0;
    show(0, MENU_PAUSE);
    draw(0);
    EXPECT_NE(find("SCORES"), nullptr);
    EXPECT_NE(find("1ST"), nullptr);

    g_gameOverFlag = 1;
    show(0, MENU_FINISHED);
    draw(0);
    EXPECT_TRUE(mpkit::drawn.empty()) << "no title and no arrows";
    // The page still opens and closes its drawing passes although it has no text, unlike the
    // hidden prompt in PressStartWhileWaitingDead, which records no pass at all.
    EXPECT_EQ(mpkit::passes, (std::vector<std::string>{"pre", "post"}));
}

TEST_F(Drawing, TheExitConfirmation) {
    show(0, MENU_EXIT_CONFIRM);
    // mpquitconfirm picks the highlighted word: 0 lights CANCEL, 1 lights CONFIRM. The words keep
    // their places, and the other one falls back to plain green.
    for (s32 confirm : {0, 1}) {
        SCOPED_TRACE(confirm);
        P(0)->mpquitconfirm = confirm;
        draw(0);
        EXPECT_TRUE(drew({126, 74, "CANCEL", confirm ? kGreen : kBright, confirm ? 0u : kOutline}));
        EXPECT_TRUE(drew({173, 74, "CONFIRM", confirm ? kBright : kGreen, confirm ? kOutline : 0u}));
    }
}

TEST_F(Drawing, AfterTheGameTheTitleAlternatesAndTheArrowsMove) {
    g_gameOverFlag = 1;
    show(0, MENU_LOSSES);
    alt_gameover_msg = 1;
    draw(0);
    EXPECT_TRUE(drew({143, 42, "GAME OVER", kGreen, 0}));
    // The arrows stand further apart than in play. "START TO EXIT" covers x 131 to 209, so an
    // arrow at the in-play position 202 would land on it.
    EXPECT_TRUE(drew({112, 42, "<", kGreen, 0})) << "left edge 22 after the game";
    EXPECT_TRUE(drew({220, 42, ">", kGreen, 0})) << "left edge 130";
    alt_gameover_msg = 0;
    chevron_glow = 1;
    draw(0);
    EXPECT_TRUE(drew({131, 42, "START TO EXIT", kGreen, 0}));
    EXPECT_TRUE(drew({112, 42, "<", kBright, kOutline})) << "glowing";
    show(0, MENU_SCORES);
    draw(0);
    EXPECT_EQ(find(">"), nullptr) << "no right from the scores after the game";
}

TEST_F(Drawing, TwoLivesShowsTheRankOnlyOncePlayStops) {
    mpkit::scenarioNow = 1;
    EXPECT_FALSE(mpwatchShowsScores());
    // With argument 1 the rank is hidden in scenario 1, with 0 it is shown. The draws below show
    // the same change before and after the stop flag is set.
    EXPECT_FALSE(mpwatchShowsRank(1));
    EXPECT_TRUE(mpwatchShowsRank(0));
    show(0, MENU_SCORES);
    draw(0);
    EXPECT_EQ(find("1ST"), nullptr);
    EXPECT_EQ(find("SCORES"), nullptr) << "no scores page in two lives";
    mpwatchSetStopPlayFlag();
    draw(0);
    EXPECT_NE(find("1ST"), nullptr);
    for (s32 s : {0, 2, 3, 4, 5, 6, 7}) {
        mpkit::scenarioNow = s;
        EXPECT_TRUE(mpwatchShowsRank(1)) << s;
        // Scenario 2 also has no scores, yet unlike scenario 1 it shows the rank during play.
        EXPECT_EQ(mpwatchShowsScores(), s != 2) << s;
    }
}

TEST_F(Drawing, NumberColours) {
    struct Case {
        s32 code;
        u32 colour, outline;
    } cases[] = {
        {GREEN_NORMAL, 0x00FF00B0, 0}, {GREEN_HIGHLIGHT, 0xA0FFA0F0, 0x007000A0},
        {RED_NORMAL, 0xFF4040B0, 0},   {RED_HIGHLIGHT, 0xFFA0A0F0, 0x700000A0},
        {BLUE_NORMAL, 0x4040FFB0, 0},  {BLUE_HIGHLIGHT, 0xA0A0FFF0, 0x000070A0},
    };
    std::vector<Gfx_le> dl(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        mpkit::drawn.clear();
        display_text_for_playerdata_on_MP_menu(dl.data(), 100, 50, -12, c.code);
        // The x passed in is the centre: three characters are 18 wide, so the text starts at 100 -
        // 9 = 91. The y is used as given.
        EXPECT_EQ(mpkit::drawn, (std::vector<Drawn>{{91, 50, "-12", c.colour, c.outline}}));
    }
    // A code that is none of the six above draws nothing, rather than falling back to a default
    // colour.
    for (s32 code : {-1, 6, 99}) {
        mpkit::drawn.clear();
        display_text_for_playerdata_on_MP_menu(dl.data(), 100, 50, 1, code);
        EXPECT_TRUE(mpkit::drawn.empty()) << code;
    }
}

TEST_F(Drawing, PressStartWhileWaitingDead) {
    struct Case {
        const char* name;
        bool blood, anim, stopped;
        s32 scenario, deaths;
        bool shown;
    } cases[] = {
        {"dead, both finished, in play", true, true, false, 0, 3, true},
        {"red blood still running", false, true, false, 0, 1, false},
        {"death animation still running", true, false, false, 0, 1, false},
        {"play has stopped", true, true, true, 0, 1, false},
        {"two lives, died once", true, true, false, 1, 1, true},
        {"two lives, out", true, true, false, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh. Otherwise the stop flag set in the fourth case could still hold
        // in the fifth, which expects play to be running.
        SetUp();
        mpkit::scenarioNow = c.scenario;
        P(0)->tolvdead = 1;
        P(0)->redbloodfinished = c.blood;
        P(0)->deathanimfinished = c.anim;
        // Player 1's kills on player 0 serve as player 0's deaths. In scenario 1 one death still
        // allows the prompt and two do not, while three in scenario 0 do no harm.
        g_playerPlayerData[1].kill_counts[0] = c.deaths;
        if (c.stopped) {
            mpwatchSetStopPlayFlag();
        }
        draw(0);
        if (!c.shown) {
            EXPECT_TRUE(mpkit::drawn.empty());
            EXPECT_TRUE(mpkit::passes.empty());
            continue;
        }
        // 66 by 10 in the middle of the 300 by 200 view at (10, 20); the box one pixel larger.
        EXPECT_EQ(mpkit::drawn, (std::vector<Drawn>{{127, 115, "PRESS START", kGreen, 0}}));
        EXPECT_EQ(mpkit::passes, (std::vector<std::string>{"pre", "box 126 114 194 126 0", "post"}));
    }
}

} // namespace drawcases
