/*
 * Drives the multiplayer overlay one player's input pass at a time and checks the state it leaves.
 * Tests set a page directly or open it with START, then call tick with a player, its buttons and
 * its stick, and read the player's page fields, the match-wide pause and game-over flags and the
 * list of recorded calls. Pages belong to each player, but pausing, the countdown and the end of
 * the match are shared, so several tests interleave the ticks of different players. Expected times
 * depend on g_region.
 */
#pragma once
// The multiplayer overlay in each region's program: the page predicates, each page's input,
// the match-wide pause and who may end it, the game-over countdown and the timers, the end of
// the match from the exit page, the title stage once everyone has left, and the calls other
// modules make.
#include "mpwatch_kit.h"

#include <algorithm>

namespace overlaycases {

using mpkit::Overlay;

// C-right and C-left turn pages just as the D-pad does, so the cases below try both pairs.
constexpr u16 kA = CONT_A, kB = CONT_B, kStart = CONT_START, kRight = CONT_RIGHT, kLeft = CONT_LEFT,
              kCRight = CONT_F, kCLeft = CONT_C;

class Input : public Overlay {
  protected:
    // Shows a page without going through START. The stick counts as centred, so a push in the very
    // next tick already turns the page.
    static void open(s32 i, s32 page) {
        P(i)->mpmenuon = 1;
        P(i)->mpmenumode = page;
        P(i)->mpjoywascentre = 1;
    }
    // Counts the sound that goes with an accepted press; presses that change nothing must not add
    // one.
    static s32 sounds() {
        s32 n = 0;
        for (const std::string& c : mpkit::calls) {
            n += c == "sfx 159";
        }
        return n;
    }
};

// In play the way right runs from the weapon page to the exit page, but the losses page does not
// lead back to the weapon page. After the game it does, and the scores become the right-hand end.
TEST_F(Input, PagePredicates) {
    struct Case {
        s32 page;
        bool over;
        bool right, left;
    } cases[] = {
        {MENU_GOWOC, false, true, false},         {MENU_LOSSES, false, true, false},
        {MENU_KILLS, false, true, true},          {MENU_SCORES, false, true, true},
        {MENU_PAUSE, false, true, true},          {MENU_EXIT, false, false, true},
        {MENU_EXIT_CONFIRM, false, false, false}, {MENU_FINISHED, false, false, false},
        {MENU_GOWOC, true, true, false},          {MENU_LOSSES, true, true, true},
        {MENU_SCORES, true, false, true},         {MENU_FINISHED, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << (c.over ? " after the game" : " in play"));
        g_gameOverFlag = c.over ? 1 : 0;
        EXPECT_EQ(mpwatchPageRightAllowed(c.page), c.right);
        EXPECT_EQ(mpwatchPageLeftAllowed(c.page), c.left);
    }
}

TEST_F(Input, EachPagesPresses) {
    struct Case {
        const char* name;
        s32 page;
        u16 press;
        // A stick of 1 pushes right and -2 pushes left; -1 turns no page by itself, as the case
        // with nothing pressed shows.
        s32 stick;
        bool centred;
        bool over;
        // The state expected after one tick. Closing leaves the page number as it was and only
        // clears the on flag, so both are checked.
        s32 page2;
        s32 on2;
        s32 confirm2;
        bool sound;
    } cases[] = {
        {"D-pad right turns the page", MENU_GOWOC, kRight, -1, true, false, MENU_LOSSES, 1, 0, true},
        {"C-right turns it too", MENU_KILLS, kCRight, -1, true, false, MENU_SCORES, 1, 0, true},
        {"the stick pushed right from the centre", MENU_SCORES, 0, 1, true, false, MENU_PAUSE, 1, 0, true},
        {"the stick held right does not repeat", MENU_SCORES, 0, 1, false, false, MENU_SCORES, 1, 0, false},
        {"the stick pushed left", MENU_PAUSE, 0, -2, true, false, MENU_SCORES, 1, 0, true},
        {"C-left from the exit page", MENU_EXIT, kCLeft, -1, true, false, MENU_PAUSE, 1, 0, true},
        {"no right from the exit page", MENU_EXIT, kRight, -1, true, false, MENU_EXIT, 1, 0, false},
        {"no left from the first page", MENU_GOWOC, kLeft, -1, true, false, MENU_GOWOC, 1, 0, false},
        {"no left from the losses page in play", MENU_LOSSES, kLeft, -1, true, false, MENU_LOSSES, 1, 0,
         false},
        {"left from the losses page after the game", MENU_LOSSES, kLeft, -1, true, true, MENU_GOWOC, 1, 0,
         true},
        {"no right from the scores after the game", MENU_SCORES, kRight, -1, true, true, MENU_SCORES, 1, 0,
         false},
        {"right on the confirmation highlights confirm", MENU_EXIT_CONFIRM, kRight, -1, true, false,
         MENU_EXIT_CONFIRM, 1, 1, true},
        {"A on the exit page asks to confirm", MENU_EXIT, kA, -1, true, false, MENU_EXIT_CONFIRM, 1, 0, true},
        {"START on the exit page too", MENU_EXIT, kStart, -1, true, false, MENU_EXIT_CONFIRM, 1, 0, true},
        {"A with cancel highlighted closes", MENU_EXIT_CONFIRM, kA, -1, true, false, MENU_EXIT_CONFIRM, 0, 0,
         true},
        {"B closes the exit page", MENU_EXIT, kB, -1, true, false, MENU_EXIT, 0, 0, true},
        {"START closes the scores", MENU_SCORES, kStart, -1, true, false, MENU_SCORES, 0, 0, true},
        {"A closes the weapon page", MENU_GOWOC, kA, -1, true, false, MENU_GOWOC, 0, 0, true},
        {"after the game A leaves for the finished page", MENU_KILLS, kA, -1, true, true, MENU_FINISHED, 1, 0,
         true},
        {"B on the finished page goes back to the scores", MENU_FINISHED, kB, -1, true, true, MENU_SCORES, 1,
         0, true},
        {"nothing pressed", MENU_KILLS, 0, -1, true, false, MENU_KILLS, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_gameOverFlag = c.over ? 1 : 0;
        open(0, c.page);
        open(1, MENU_SCORES); // not finished, so no title stage
        // Overrides what open() set: with the stick already away from the centre, a push must not
        // turn the page again.
        P(0)->mpjoywascentre = c.centred ? 1 : 0;
        tick(0, c.press, c.stick);
        EXPECT_EQ(P(0)->mpmenumode, c.page2);
        EXPECT_EQ(P(0)->mpmenuon, c.on2);
        EXPECT_EQ(P(0)->mpquitconfirm, c.confirm2);
        EXPECT_EQ(sounds(), c.sound ? 1 : 0);
        EXPECT_EQ(g_gameOverFlag, c.over ? 1 : 0) << "the match goes on";
    }
}

// A push turns one page and clears mpjoywascentre; only a tick with the stick at 0 sets it again.
// Three ticks of 1, 1 and 0 therefore move one page, and the next 1 moves the second.
TEST_F(Input, TheStickMustComeBackToTheCentre) {
    open(0, MENU_GOWOC);
    tick(0, 0, 1);
    EXPECT_EQ(P(0)->mpmenumode, MENU_LOSSES);
    EXPECT_EQ(P(0)->mpjoywascentre, 0);
    tick(0, 0, 1);
    EXPECT_EQ(P(0)->mpmenumode, MENU_LOSSES) << "held: no second turn";
    tick(0, 0, 0);
    EXPECT_EQ(P(0)->mpjoywascentre, 1);
    tick(0, 0, 1);
    EXPECT_EQ(P(0)->mpmenumode, MENU_KILLS);
}

TEST_F(Input, StartOpensTheScoresAndClosingShowsTheGauges) {
    P(0)->tolvhealth = 0.75f;
    P(0)->tolvarmour = 0.25f;
    // Starts as not centred, so the 1 checked after opening must come from START itself.
    P(0)->mpjoywascentre = 0;
    // The result reads the other way round from the name: 1 means that the player may act, 0 that
    // its actions are held back.
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 1);
    EXPECT_EQ(mpwatchShouldDisplayGauges(), 0);
    tick(0, kA);
    EXPECT_EQ(P(0)->mpmenuon, 0) << "only START opens it";
    tick(0, kStart);
    EXPECT_EQ(P(0)->mpmenuon, 1);
    EXPECT_EQ(P(0)->mpmenumode, MENU_SCORES);
    EXPECT_EQ(P(0)->mpjoywascentre, 1);
    // Opening copies the player's real health and armour into the values the gauges show, so that
    // they do not start from old ones.
    EXPECT_EQ(P(0)->apparenthealth, 0.75f);
    EXPECT_EQ(P(0)->apparentarmour, 0.25f);
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 0) << "no acting with the overlay open";
    EXPECT_EQ(mpwatchShouldDisplayGauges(), 1);
    set_cur_player(1);
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 1) << "the other player plays on";
    tick(0, kB);
    EXPECT_EQ(P(0)->mpmenuon, 0);
    // Closing keeps the gauges on screen for 60 more ticks; once that time is 0 and the overlay is
    // closed, they are gone.
    EXPECT_EQ(P(0)->healthdisplaytime, 60);
    EXPECT_EQ(mpwatchShouldDisplayGauges(), 1);
    P(0)->healthdisplaytime = 0;
    EXPECT_EQ(mpwatchShouldDisplayGauges(), 0);
    // Stopping play blocks the player even though its overlay is closed.
    mpwatchSetStopPlayFlag();
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 0) << "play has stopped";
    g_gameOverFlag = 1;
    P(0)->mpmenuon = 1;
    EXPECT_EQ(mpwatchShouldDisplayGauges(), 0) << "never after the game";
}

TEST_F(Input, OnePlayerHasNoOverlay) {
    players(1);
    tick(0, kStart);
    EXPECT_EQ(P(0)->mpmenuon, 0);
    // Even with the flag forced on, a single player goes on acting, and the display call returns
    // its list pointer unchanged with nothing drawn.
    P(0)->mpmenuon = 1;
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 1);
    std::vector<Gfx_le> dl(16);
    EXPECT_EQ(mp_watch_menu_display(dl.data()), dl.data());
    EXPECT_TRUE(mpkit::drawn.empty());
}

TEST_F(Input, ADeadPlayersOverlayCloses) {
    open(0, MENU_KILLS);
    P(0)->healthdisplaytime = 30;
    P(0)->tolvdead = 1;
    tick(0, kStart);
    EXPECT_EQ(P(0)->mpmenuon, 0);
    // Unlike closing by a button, which starts the gauges' 60 ticks, death clears the time that
    // was left.
    EXPECT_EQ(P(0)->healthdisplaytime, 0);
    tick(0, kStart);
    EXPECT_EQ(P(0)->mpmenuon, 0) << "START does not open it while dead";
}

TEST_F(Input, OnlyThePlayerWhoPausedResumes) {
    players(3);
    open(0, MENU_PAUSE);
    open(1, MENU_PAUSE);
    tick(0, kA);
    EXPECT_EQ(checkGamePaused(), 1);
    // The pausing player's index is remembered, and the later presses of A, START and B are judged
    // by it.
    EXPECT_EQ(who_paused, 0);
    EXPECT_NE(lvlGetControlsLockedFlag(), 0);
    // Another player's A and START on its pause page leave the match paused.
    tick(1, kA);
    EXPECT_EQ(checkGamePaused(), 1);
    EXPECT_EQ(who_paused, 0);
    tick(1, kStart);
    EXPECT_EQ(P(1)->mpmenuon, 0);
    EXPECT_EQ(checkGamePaused(), 1);
    EXPECT_NE(lvlGetControlsLockedFlag(), 0);
    // A player opening its overlay during the pause cannot resume it either.
    tick(2, kStart);
    // START opened the scores, and one step to the right is the pause page, where A would normally
    // toggle the pause.
    tick(2, kRight);
    EXPECT_EQ(P(2)->mpmenumode, MENU_PAUSE);
    tick(2, kA);
    EXPECT_EQ(checkGamePaused(), 1);
    // The pauser resumes with A on the page.
    tick(0, kA);
    EXPECT_EQ(checkGamePaused(), 0);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 0);
    // ... or by closing its overlay.
    tick(2, kA);
    EXPECT_EQ(who_paused, 2);
    tick(2, kB);
    EXPECT_EQ(checkGamePaused(), 0);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 0);
}

// START asks for confirmation, right moves the highlight from cancel to confirm, and only then
// does A end the match. Without the move the same A would merely close the overlay.
TEST_F(Input, ConfirmingTheExitEndsTheMatch) {
    open(0, MENU_EXIT);
    tick(0, kStart);
    tick(0, kRight);
    EXPECT_EQ(P(0)->mpquitconfirm, 1);
    tick(0, kA);
    EXPECT_EQ(g_gameOverFlag, 1) << "no countdown";
    EXPECT_EQ(checkGamePaused(), 1);
    for (s32 i = 0; i < 2; i++) {
        EXPECT_EQ(P(i)->mpmenuon, 1);
        EXPECT_EQ(P(i)->mpmenumode, MENU_SCORES);
    }
    // The overlay stays open for the scores, so this A must not start the gauge time that closing
    // would.
    EXPECT_EQ(P(0)->healthdisplaytime, 0);
}

TEST_F(Input, TheTitleStageLoadsWhenEveryoneHasLeft) {
    mpCalculateAwards(0);
    // Ending the match records its own music calls, which would upset the exact comparison below.
    mpkit::calls.clear();
    tick(0, kA);
    EXPECT_EQ(P(0)->mpmenumode, MENU_FINISHED);
    // The sound is the only call: one player leaving does not load the stage while the other is
    // still on the scores.
    EXPECT_EQ(mpkit::calls, std::vector<std::string>{"sfx 159"});
    tick(0, kB);
    EXPECT_EQ(P(0)->mpmenumode, MENU_SCORES) << "back to the scores";
    tick(0, kStart);
    tick(1, kStart);
    EXPECT_EQ(P(1)->mpmenumode, MENU_FINISHED);
    // The load comes once, with the tick of the last player to reach the finished page.
    EXPECT_EQ(std::count(mpkit::calls.begin(), mpkit::calls.end(), "load stage 90"), 1);
}

TEST_F(Input, TheGameOverCountdownAndTheTimers) {
    const s32 countdown = g_region.pal ? 250 : 300;
    const s32 glow = g_region.pal ? 16 : 20;
    const s32 title = g_region.pal ? 100 : 120;
    const s32 titleStart = g_region.pal ? 16 : 20;
    mpCalculateAwards(1);
    ASSERT_EQ(g_gameOverFlag, countdown);
    // Each frame counts for two ticks here, and player 1 comes first in the frame's order. Its
    // tick takes 300 to 298, while player 0's leaves the countdown alone, so the time does not run
    // faster with more players.
    speedgraphframes = 2;
    mpkit::firstPlayer = 1;
    tick(0, kA);
    EXPECT_EQ(g_gameOverFlag, countdown) << "only the first of the frame's order counts";
    tick(1, kA);
    EXPECT_EQ(g_gameOverFlag, countdown - 2);
    EXPECT_EQ(P(1)->mpmenumode, MENU_SCORES) << "no input while it runs";
    EXPECT_EQ(chevron_glow_timer, 0) << "the timers wait for the countdown";
    EXPECT_EQ(alt_gameover_msg_timer, titleStart);
    // A step far larger than what is left must stop at 1, because 0 would mean that the match is
    // not over.
    speedgraphframes = 1000;
    tick(1, 0);
    EXPECT_EQ(g_gameOverFlag, 1) << "never below 1";

    // The arrows glow and the title alternates, by the first player's ticks.
    speedgraphframes = 1;
    chevron_glow = chevron_glow_timer = 0;
    alt_gameover_msg = 1;
    alt_gameover_msg_timer = titleStart;
    // With a glow time of 20, ticks 1 to 19 give 0, 20 to 39 give 1 and 40 starts at 0 again.
    // Player 0's tick in each round must not advance anything.
    for (s32 t = 1; t < title - titleStart; t++) {
        tick(1, 0);
        tick(0, 0);
        EXPECT_EQ(chevron_glow, (t / glow) % 2) << "tick " << t;
    }
    EXPECT_EQ(alt_gameover_msg, 1) << "the game-over text still";
    // The title timer started at 20, so this hundredth tick brings it to 120 and switches the
    // text; with the PAL values it is the 84th, from 16 to 100.
    tick(1, 0);
    EXPECT_EQ(alt_gameover_msg, 0) << "now the start-to-exit text";
}

// The records are updated while a life is still going on, without a press. At 700 the life has
// lasted 700 - 100 = 600 ticks, short of the 800 on record; at 1,000 it has lasted 900 and
// replaces it.
TEST_F(Input, TheInputPassKeepsTheLifeStatistics) {
    P(0)->kills_this_life = 3;
    P(0)->lifestarttime60 = 100;
    mpkit::timer60 = 700;
    g_playerPlayerData[0].most_killed_one_life = 2;
    g_playerPlayerData[0].longest_inning = 800;
    tick(0, 0);
    EXPECT_EQ(g_playerPlayerData[0].most_killed_one_life, 3);
    EXPECT_EQ(g_playerPlayerData[0].longest_inning, 800);
    mpkit::timer60 = 1000;
    tick(0, 0);
    EXPECT_EQ(g_playerPlayerData[0].longest_inning, 900);
}

} // namespace overlaycases
