/*
 * Checks how the end of a match turns each player's raw statistics into metrics, award bits, award
 * texts, points and ranks. Most tests fill the statistics, script the random numbers, run
 * mpCalculateAwards and then read g_AwardMetrics and the two text pointers of each player; points
 * and ranks are asked for by player index without that call. The order of the random draws
 * matters: the searches take theirs first, then each player's texts in turn, so a script must list
 * its numbers in that order. Expected times depend on g_region.
 */
#pragma once
// The end of a match in each region's program: the flags and calls, the metrics, the award
// searches with their coin flips, the award texts and how many random numbers they draw,
// the points per scenario and the rank texts.
#include "mpwatch_kit.h"

namespace awardcases {

using mpkit::Overlay;
using mpkit::Stats;

// Tests with a table of cases call SetUp again for each case, so that statistics, recorded calls
// and scripted numbers of the case before do not leak into the next.
class Awards : public Overlay {
  protected:
    void SetUp() override {
        Overlay::SetUp();
        // Every text gets its own id as its content, so a test can tell from the string which text
        // a player was given.
        for (s32 id = 40960; id <= 40994; id++) {
            mpkit::texts[id] = "TEXT" + std::to_string(id);
        }
        // An hour of play: kilometres per hour are the distance over 100,000.
        mpkit::timer60 = 216000 - 1;
    }
    static u32 awards(s32 i) { return g_AwardMetrics[i].awards; }
    static std::string first(s32 i) { return text(P(i)->ptr_text_first_mp_award); }
    static std::string second(s32 i) { return text(P(i)->ptr_text_second_mp_award); }
    // The texts follow the order of the award bits from id 40960 on: bit 2 is text 40962 and bit
    // 16, the quadruple kill, is 40976. The rank texts start right after it.
    static std::string award(s32 bit) { return "TEXT" + std::to_string(40960 + bit); }
    // Two players that tie on nothing.
    static void untied() {
        // The kills entry is indexed by victim and a player's own index holds its suicides. Here
        // player 0 killed player 1 four times and never itself; deaths are not set but follow from
        // the rows of both players.
        stats(0, {.shots = 200,
                  .headshots = 3,
                  .kills = {0, 4, 0, 0},
                  .armour = 1.0f,
                  .onScreen = 500,
                  .distance = 1500000.0f,
                  .backside = 10,
                  .longest = 1000,
                  .shortest = 300,
                  .oneTime = 3});
        stats(1, {.shots = 120,
                  .headshots = 1,
                  .kills = {1, 2, 0, 0},
                  .armour = 8.0f,
                  .onScreen = 900,
                  .distance = 500000.0f,
                  .backside = 0,
                  .longest = 2000,
                  .shortest = 100});
    }
};

TEST_F(Awards, EndOfMatchFlagsAndCalls) {
    // Both regions wait five seconds: 250 ticks at PAL's 50 a second, 300 at 60.
    const s32 countdown = g_region.pal ? 250 : 300;
    const s32 altTimer = g_region.pal ? 16 : 20;
    for (s32 delay : {1, 0}) {
        SCOPED_TRACE(delay);
        SetUp();
        // Set to something other than 0, so that the check for 0 below proves a reset.
        chevron_glow = chevron_glow_timer = 5;
        // The call visits both players to open their overlays, so starting from player 1 shows
        // whether the current player is put back afterwards.
        set_cur_player(1);
        mpCalculateAwards(delay);
        // With a delay the flag starts as a countdown; without one it is 1 at once, the value at
        // which the game is over and input counts.
        EXPECT_EQ(g_gameOverFlag, delay ? countdown : 1);
        EXPECT_EQ(g_pausedFlag, 1);
        EXPECT_EQ(checkGamePaused(), 1);
        EXPECT_NE(lvlGetControlsLockedFlag(), 0);
        EXPECT_EQ(alt_gameover_msg, 1);
        EXPECT_EQ(alt_gameover_msg_timer, altTimer);
        EXPECT_EQ(chevron_glow, 0);
        EXPECT_EQ(chevron_glow_timer, 0);
        EXPECT_EQ(get_cur_playernum(), 1) << "the current player is restored";
        for (s32 i = 0; i < 2; i++) {
            EXPECT_EQ(P(i)->mpmenuon, 1);
            EXPECT_EQ(P(i)->mpmenumode, MENU_SCORES);
        }
        const std::vector<std::string> music = {"stop sfx group 1", "mission state 0",
                                                "track 1 volume " + std::to_string(0x1234),
                                                "track 1 plays 44"};
        // The whole list is compared, so the order matters and an additional recorded call fails
        // the test as well.
        EXPECT_EQ(mpkit::calls, music);
        mpwatchUnpauseGame();
        EXPECT_EQ(g_gameOverFlag, 0);
        EXPECT_EQ(g_pausedFlag, 0);
    }
}

TEST_F(Awards, MetricsFromTheStatistics) {
    untied();
    mpkit::timer60 = 108000 - 1; // half an hour
    mpCalculateAwards(0);
    const AwardMetrics& a = g_AwardMetrics[0];
    EXPECT_EQ(a.num_shots, 200);
    EXPECT_EQ(a.num_headshots, 3);
    EXPECT_EQ(a.num_kills, 4);
    EXPECT_EQ(a.num_deaths, 1);
    EXPECT_EQ(a.num_suicides, 0);
    // Ratios are percentages with one added to the divisor: 100 x 4 kills over 200 + 1 shots here,
    // and 100 x 4 over 1 + 1 deaths, which is 200, on the next line.
    EXPECT_FLOAT_EQ(a.ks_ratio, 400.0f / 201.0f);
    EXPECT_FLOAT_EQ(a.kd_ratio, 200.0f);
    EXPECT_FLOAT_EQ(a.avg_km_per_hour, 30.0f); // 15 km in half an hour
    const AwardMetrics& b = g_AwardMetrics[1];
    EXPECT_EQ(b.num_kills, 1);
    EXPECT_EQ(b.num_deaths, 6) << "four by player 0 and its two suicides";
    EXPECT_EQ(b.num_suicides, 2);
    EXPECT_FLOAT_EQ(b.kd_ratio, 100.0f / 7.0f);
    EXPECT_EQ(b.longest_inning, 2000);
    EXPECT_EQ(b.shortest_inning, 100);
    EXPECT_EQ(b.damage_to_backside, 0);
    EXPECT_EQ(b.time_other_players_on_screen, 900);
    EXPECT_FLOAT_EQ(b.body_armor_pickups, 8.0f);

    // No shots and two kills: 100 x 2 / 1.
    SetUp();
    // The added one is what keeps a player who never fired from causing a division by zero.
    stats(0, {.kills = {0, 2, 0, 0}});
    mpCalculateAwards(0);
    EXPECT_FLOAT_EQ(g_AwardMetrics[0].ks_ratio, 200.0f);
}

TEST_F(Awards, UntiedPlayersTheirAwardsAndTexts) {
    untied();
    // Player 0: its first draw (2) names its bit 2 at once; one dropped; 0 misses, 4 hits.
    // Player 1: 1 misses, 3 hits; one dropped; 17 names bit 0.
    mpkit::script = {2, 5, 0, 4, 1, 3, 9, 17};
    mpCalculateAwards(0);
    // The complete set is compared, so an award too many fails too. Player 0 has the fewer armour
    // pickups, the higher speed and the more damage to backs; player 1 has the longest and the
    // shortest life.
    EXPECT_EQ(awards(0), AWARD_WHERESTHEARMOUR | AWARD_MARKSMANSHIP | AWARD_MOSTPROFESSIONAL |
                             AWARD_MOSTDEADLY | AWARD_MOSTCOWARDLY | AWARD_MOSTFRANTIC |
                             AWARD_MOSTDISHONORABLE | AWARD_TRIPLEKILL);
    EXPECT_EQ(awards(1), AWARD_MOSTSUICIDAL | AWARD_ACNEGATIVE10 | AWARD_MOSTHARMLESS | AWARD_MOSTHONORABLE |
                             AWARD_SHORTESTINNINGS | AWARD_LONGESTINNINGS);
    EXPECT_EQ(mpkit::draws, 8) << "no tie, so the searches draw nothing";
    EXPECT_EQ(first(0), award(2));
    EXPECT_EQ(second(0), award(4));
    EXPECT_EQ(first(1), award(3));
    EXPECT_EQ(second(1), award(0));
}

TEST_F(Awards, QuadKillIsAlwaysTheFirstText) {
    untied();
    // Replaces the 3 set by untied(): the quadruple kill takes the place of the triple one instead
    // of adding to it.
    g_playerPlayerData[0].most_killed_one_time = 4;
    // Player 0 draws no first number: one dropped, then 2 names its armour award.
    mpkit::script = {2, 2, 1, 3, 9, 17};
    mpCalculateAwards(0);
    EXPECT_NE(awards(0) & AWARD_QUADKILL, 0u);
    EXPECT_EQ(awards(0) & AWARD_TRIPLEKILL, 0u);
    EXPECT_EQ(first(0), award(16));
    EXPECT_EQ(second(0), award(2));
    EXPECT_EQ(first(1), award(3));
    // Two draws for player 0, whose first text is fixed, and the usual four for player 1.
    EXPECT_EQ(mpkit::draws, 6);
}

TEST_F(Awards, APlayerWithoutAwardsDrawsTwiceAndShowsNoText) {
    // Equal players: each of the 14 searches flips a coin; even flips keep player 0, who then
    // takes every award.
    mpkit::script.assign(14, 0);
    // After the 14 flips, player 0 takes 1 for its first text, drops the 7 and takes 2 for its
    // second. Player 1 takes 40 and 41, which name nothing as it holds no award.
    mpkit::script.insert(mpkit::script.end(), {1, 7, 2, 40, 41});
    mpCalculateAwards(0);
    // Winning a tie is not enough for every award: the one for suicides, for instance, is missing
    // because nobody had any.
    EXPECT_EQ(awards(0), AWARD_WHONEEDSAMMO | AWARD_WHERESTHEARMOUR | AWARD_MOSTHARMLESS |
                             AWARD_MOSTCOWARDLY | AWARD_MOSTHONORABLE);
    EXPECT_EQ(awards(1), 0u);
    EXPECT_EQ(first(0), award(1));
    EXPECT_EQ(second(0), award(2));
    EXPECT_EQ(first(1), "(null)");
    EXPECT_EQ(second(1), "(null)");
    EXPECT_EQ(mpkit::draws, 14 + 3 + 2);
}

TEST_F(Awards, TiesAreSettledByACoinFlip) {
    struct Case {
        const char* name;
        s32 suicides0, suicides1;
        u32 flip;
        s32 winner; // -1 nobody
    } cases[] = {
        {"no suicides on either side", 0, 0, 1, -1},
        {"equal suicides, even flip", 2, 2, 0, 0},
        {"equal suicides, odd flip", 2, 2, 1, 1},
        {"more suicides win without a flip", 1, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        stats(0, {.kills = {c.suicides0, 0, 0, 0}});
        stats(1, {.kills = {0, c.suicides1, 0, 0}});
        // Only one number is scripted, so the case relies on the suicide search being the first to
        // draw.
        mpkit::script = {c.flip};
        mpCalculateAwards(0);
        for (s32 i = 0; i < 2; i++) {
            EXPECT_EQ((awards(i) & AWARD_MOSTSUICIDAL) != 0, c.winner == i) << "player " << i;
        }
    }
}

// Having the fewest shots is not enough: with 100 against 150 nobody gets the award, while 99
// earns it. A player who never fired qualifies too.
TEST_F(Awards, AtMost99ShotsForTheAmmunitionAward) {
    struct Case {
        s32 shots0, shots1;
        s32 winner; // -1 nobody
    } cases[] = {
        {99, 150, 0},
        {100, 150, -1},
        {150, 99, 1},
        {0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shots0 << " and " << c.shots1 << " shots");
        SetUp();
        stats(0, {.shots = c.shots0});
        stats(1, {.shots = c.shots1});
        mpCalculateAwards(0);
        for (s32 i = 0; i < 2; i++) {
            EXPECT_EQ((awards(i) & AWARD_WHONEEDSAMMO) != 0, c.winner == i) << "player " << i;
        }
    }
}

TEST_F(Awards, ThresholdAwardsAndTheHonourableOne) {
    // Three players, no ties on the values that matter.
    players(3);
    // Speeds follow from the hour of play: 1,100,000 / 100,000 is 11 km/h for player 0 and 9 for
    // player 1. Player 1 also lies between the other two in damage to backs, so it gets neither of
    // the two awards for that.
    stats(0, {.shots = 300, .armour = 7.0f, .onScreen = 10, .distance = 1100000.0f, .backside = 0});
    stats(1, {.shots = 200, .armour = 3.0f, .onScreen = 20, .distance = 900000.0f, .backside = 5});
    stats(2, {.shots = 250, .armour = 6.5f, .onScreen = 30, .distance = 100000.0f, .backside = 9});
    mpCalculateAwards(0);
    EXPECT_NE(awards(0) & AWARD_ACNEGATIVE10, 0u) << "7 armour pickups are above 6";
    EXPECT_EQ(awards(1) & AWARD_WHERESTHEARMOUR, 0u) << "3 are above 2";
    EXPECT_NE(awards(0) & AWARD_MOSTFRANTIC, 0u) << "11 km/h are above 10";
    EXPECT_NE(awards(0) & AWARD_MOSTCOWARDLY, 0u);
    EXPECT_NE(awards(0) & AWARD_MOSTHONORABLE, 0u);
    EXPECT_NE(awards(2) & AWARD_MOSTDISHONORABLE, 0u);
    EXPECT_EQ(awards(1) & (AWARD_MOSTHONORABLE | AWARD_MOSTDISHONORABLE), 0u);

    // The player kept as the least damaging to backs is not also the most dishonourable.
    SetUp();
    stats(0, {.backside = 4});
    stats(1, {.backside = 4});
    // Player 0 wins the tie for the least damage and would win the one for the most as well. The
    // second award is then withheld altogether and does not pass to player 1.
    mpkit::script = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // every tie keeps player 0
    mpCalculateAwards(0);
    EXPECT_NE(awards(0) & AWARD_MOSTHONORABLE, 0u);
    EXPECT_EQ((awards(0) | awards(1)) & AWARD_MOSTDISHONORABLE, 0u);
}

// Players 0 to 3 have 1, 2, 3 and 4 kills at one time. The masks are compared exactly, so only the
// award for the highest number may be set; a single kill earns none.
TEST_F(Awards, MultipleKillsInOneGo) {
    players(4);
    for (s32 i = 0; i < 4; i++) {
        stats(i, {.oneTime = i + 1});
    }
    mpCalculateAwards(0);
    EXPECT_EQ(awards(0) & (AWARD_DOUBLEKILL | AWARD_TRIPLEKILL | AWARD_QUADKILL), 0u);
    EXPECT_EQ(awards(1) & (AWARD_DOUBLEKILL | AWARD_TRIPLEKILL | AWARD_QUADKILL), AWARD_DOUBLEKILL);
    EXPECT_EQ(awards(2) & (AWARD_DOUBLEKILL | AWARD_TRIPLEKILL | AWARD_QUADKILL), AWARD_TRIPLEKILL);
    EXPECT_EQ(awards(3) & (AWARD_DOUBLEKILL | AWARD_TRIPLEKILL | AWARD_QUADKILL), AWARD_QUADKILL);
    EXPECT_EQ(first(3), award(16));
}

// Kills of each player (rows) on each (columns), the diagonal its suicides.
constexpr s32 kKills[4][4] = {{1, 3, 2, 0}, {2, 0, 1, 1}, {0, 4, 2, 1}, {1, 0, 0, 0}};

TEST_F(Awards, PointsPerScenario) {
    players(4);
    // The arrays feed different scenarios and are all filled at once, so points taken from the
    // wrong counter would show.
    const s32 zorgun[4] = {2, 0, 1, 0}, flags[4] = {7, 0, 3, 1}, out[4] = {0, 3, 2, 4};
    for (s32 i = 0; i < 4; i++) {
        stats(i, {.kills = {kKills[i][0], kKills[i][1], kKills[i][2], kKills[i][3]}});
        g_playerPlayerData[i].killed_zorgun_owner_count = zorgun[i];
        g_playerPlayerData[i].flag_counter = flags[i];
        g_playerPlayerData[i].order_out_in_vandry = static_cast<u8>(out[i]);
    }
    struct Case {
        s32 scenario;
        u8 teams[4];
        s32 points[4];
    } cases[] = {
        // Kills on the others, less suicides, plus 2 x special-weapon holders killed.
        {0, {}, {8, 4, 5, 1}},
        {3, {}, {8, 4, 5, 1}},
        {4, {}, {8, 4, 5, 1}},
        {1, {}, {4, 1, 2, 0}},
        {2, {}, {7, 0, 3, 1}},
        // Each side's kills on the other less those on its own side (suicides included).
        {5, {0, 1, 0, 1}, {3, 3, 3, 3}},
        {6, {0, 0, 0, 1}, {-13, -13, -13, 1}},
        {7, {0, 1, 0, 1}, {3, 3, 3, 3}},
        {8, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        mpkit::scenarioNow = c.scenario;
        for (s32 i = 0; i < 4; i++) {
            g_playerPlayerData[i].have_token_or_zorvicgun = c.teams[i];
        }
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(get_points_for_mp_player(i), c.points[i]) << "player " << i;
        }
    }
    // An index outside the four players gives 0 points instead of reading past the statistics.
    EXPECT_EQ(get_points_for_mp_player(4), 0);
    EXPECT_EQ(get_points_for_mp_player(-1), 0);
}

TEST_F(Awards, RankTexts) {
    mpkit::texts[40977] = "1ST";
    mpkit::texts[40978] = "2ND";
    mpkit::texts[40979] = "3RD";
    mpkit::texts[40980] = "4TH";
    players(4);
    struct Case {
        const char* name;
        s32 scenario;
        u8 teams[4];
        s32 kills[4][4];
        const char* ranks[4];
    } cases[] = {
        {"free for all: 5, 4, 3 and 1 points",
         0,
         {},
         {{0, 3, 2, 0}, {2, 0, 1, 1}, {0, 4, 2, 1}, {1, 0, 0, 0}},
         {"1ST", "2ND", "3RD", "4TH"}},
        {"equal points share a rank",
         0,
         {},
         {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {"1ST", "1ST", "3RD", "3RD"}},
        {"three against one won by the three",
         6,
         {0, 0, 0, 1},
         {{0, 0, 0, 2}, {0, 0, 0, 1}, {}, {}},
         {"1ST", "1ST", "1ST", "2ND"}},
        {"three against one won by the one",
         6,
         {0, 0, 0, 1},
         {{}, {}, {}, {1, 0, 0, 0}},
         {"2ND", "2ND", "2ND", "1ST"}},
        {"two against two: the losing pair is second",
         5,
         {0, 0, 1, 1},
         {{0, 0, 1, 0}, {}, {}, {}},
         {"1ST", "1ST", "2ND", "2ND"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mpkit::scenarioNow = c.scenario;
        for (s32 i = 0; i < 4; i++) {
            stats(i, {.kills = {c.kills[i][0], c.kills[i][1], c.kills[i][2], c.kills[i][3]}});
            g_playerPlayerData[i].have_token_or_zorvicgun = c.teams[i];
        }
        for (s32 i = 0; i < 4; i++) {
            // The buffer starts with some text in it, which shows that the rank replaces the
            // content and is not appended.
            char buffer[kMpRankTextBytes] = "x";
            write_playerrank_to_buffer(buffer, i);
            EXPECT_STREQ(buffer, c.ranks[i]) << "player " << i;
        }
    }
    // Two against one, three players: the pair's loss puts it second.
    players(3);
    mpkit::scenarioNow = 7;
    // Clears the kills left by the last table case. Player 2's single kill then makes it 1 point
    // against 0 for the pair.
    std::memset(g_playerPlayerData, 0, sizeof g_playerPlayerData);
    g_playerPlayerData[2].have_token_or_zorvicgun = 1;
    g_playerPlayerData[2].kill_counts[0] = 1;
    char buffer[kMpRankTextBytes];
    write_playerrank_to_buffer(buffer, 0);
    EXPECT_STREQ(buffer, "2ND");
    write_playerrank_to_buffer(buffer, 2);
    EXPECT_STREQ(buffer, "1ST");
    // A rank text longer than the buffer is cut, not overrun.
    mpkit::texts[40977] = std::string(200, 'R');
    write_playerrank_to_buffer(buffer, 2);
    // The last byte stays reserved for the terminator, so 200 letters leave one character less
    // than the buffer's size.
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kMpRankTextBytes - 1));
}

} // namespace awardcases
