// The difficulty multipliers and the multiplayer match rules in the 60 Hz program: the table
// per difficulty, Agent's ramp over health and armour, the mod's damage factor, and each match
// rule's end condition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lvdiff_fixture.h"

namespace {

using difftest::g_calls;
using difftest::MatchTest;

using Calls = std::vector<std::string>;

TEST_F(MatchTest, MultipliersPerDifficulty) {
    // The expected auto-aim strengths differ between the 50 Hz and 60 Hz programs, so the region
    // is checked before the table is.
    ASSERT_FALSE(g_region.pal);
    // The two arguments are the auto-aim of DIFFICULTY_SECRET and DIFFICULTY_TULMARN; every other
    // figure in the table is shared with the 50 Hz test.
    difftest::checkMultiplierTable(1.1f, 0.75f);
}

// The ramp reads health plus armour: 0.5 up to a sum of 0.125, 1 from 0.6 on, and a straight line
// between. A sum of 0.3625 lies halfway, so the ramp is 0.75, giving 0.75 x 0.5 = 0.375 for guards
// and 0.75 x 0.25 = 0.1875 for explosions.
TEST_F(MatchTest, AgentsRampOverHealthAndArmour) {
    struct Row {
        f32 health, armour;
        f32 guard;     // guard and autogun damage: ramp x 0.5
        f32 explosion; // ramp x 0.25
    };
    // Rows with equal sums but different splits, such as 0.3625 + 0 and 0.3 + 0.0625, must agree,
    // which shows that armour weighs the same as health.
    const Row rows[] = {
        {0.0f, 0.0f, 0.25f, 0.125f},      {0.1f, 0.025f, 0.25f, 0.125f}, {0.3625f, 0.0f, 0.375f, 0.1875f},
        {0.3f, 0.0625f, 0.375f, 0.1875f}, {0.6f, 0.0f, 0.5f, 0.25f},     {0.5f, 0.5f, 0.5f, 0.25f},
    };
    g_SelectedDifficulty = DIFFICULTY_AGENT;
    for (const Row& r : rows) {
        difftest::g_health = r.health;
        difftest::g_armour = r.armour;
        lvlSetMultipliersForDifficulty();
        SCOPED_TRACE(r.health + r.armour);
        EXPECT_FLOAT_EQ(g_AiDamageModifier, r.guard);
        EXPECT_FLOAT_EQ(g_AutogunDamageScalar, r.guard);
        EXPECT_FLOAT_EQ(g_AutogunPendingDamageTick, r.guard);
        EXPECT_FLOAT_EQ(g_SpExplosionDamageMult, r.explosion);
        EXPECT_FLOAT_EQ(g_AiAccuracyModifier, 0.6f) << "accuracy takes no ramp";
    }
    g_SelectedDifficulty = DIFFICULTY_SECRET;
    // Armour is still 0.5 from the last row, so the sum is 0.5, low enough for a ramp to show if
    // this difficulty had one.
    difftest::g_health = 0.0f;
    lvlSetMultipliersForDifficulty();
    EXPECT_FLOAT_EQ(g_AiDamageModifier, 0.75f) << "only Agent ramps";
}

TEST_F(MatchTest, ModDamageFactorScalesGuardAndAutogunDamageOnce) {
    g_SelectedDifficulty = DIFFICULTY_SECRET;
    difftest::g_mod = 2.0f;
    // Repeated calls catch a factor applied to the previous result instead of the table value:
    // 0.75 x 2 is 1.5 each time, where compounding would give 3 on the second call.
    for (int tickNo = 0; tickNo < 3; tickNo++) {
        lvlSetMultipliersForDifficulty();
        EXPECT_FLOAT_EQ(g_AiDamageModifier, 1.5f) << tickNo;
        EXPECT_FLOAT_EQ(g_AutogunDamageScalar, 1.5f) << tickNo;
        EXPECT_FLOAT_EQ(g_AutogunPendingDamageTick, 0.75f) << "not a damage of guards or autoguns' hits";
        EXPECT_FLOAT_EQ(g_SpExplosionDamageMult, 0.75f);
    }
}

// A factor that is not a finite number is left out, said once however many ticks read it.
TEST_F(MatchTest, ModDamageFactorThatIsNotFiniteIsNotApplied) {
    g_SelectedDifficulty = DIFFICULTY_SECRET;
    testing::internal::CaptureStderr();
    // The order matters: the message expected below names nan, so that value has to come first,
    // and the infinities after it must add no second line.
    for (const f32 mod : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                          -std::numeric_limits<f32>::infinity()}) {
        difftest::g_mod = mod;
        for (int tickNo = 0; tickNo < 2; tickNo++) {
            lvlSetMultipliersForDifficulty();
            EXPECT_FLOAT_EQ(g_AiDamageModifier, 0.75f) << mod;
            EXPECT_FLOAT_EQ(g_AutogunDamageScalar, 0.75f) << mod;
            EXPECT_FLOAT_EQ(g_AiAccuracyModifier, 0.75f);
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "the mod's damage factor nan is not a finite number, not applied";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    // The search resumes just past the first match, so a repeat for any of the six calls would be
    // found.
    EXPECT_EQ(err.find("not a finite number", at + line.size()), std::string::npos) << err;
    difftest::g_mod = 2.0f;
    lvlSetMultipliersForDifficulty();
    EXPECT_FLOAT_EQ(g_AiDamageModifier, 1.5f) << "a finite factor again applies";
}

TEST_F(MatchTest, MultiplayerLeavesTheMultipliers) {
    g_SelectedDifficulty = DIFFICULTY_AGENT;
    lvlSetMultipliersForDifficulty();
    const difftest::Multipliers agent = difftest::current();
    // A factor other than 1 makes the comparison also fail if these difficulties skipped the table
    // but still applied the mod's factor.
    difftest::g_mod = 3.0f;
    for (DIFFICULTY d : {DIFFICULTY_MULTI, DIFFICULTY_MAX}) {
        g_SelectedDifficulty = d;
        lvlSetMultipliersForDifficulty();
        EXPECT_EQ(difftest::current(), agent) << d;
    }
}

// Only MISSION_STATE_6 gives way to MISSION_STATE_1, and only when at least one player is dead and
// no dead player is still bleeding.
TEST_F(MatchTest, DeathMusicEndsOnceEveryDeadPlayerHasBled) {
    struct Row {
        const char* what;
        MISSION_STATE_ID before;
        s32 dead;        // players dead: 0 to 2
        bool bledSecond; // the second dead player's red blood is over
        MISSION_STATE_ID after;
    };
    const Row rows[] = {
        {"nobody dead", MISSION_STATE_6, 0, true, MISSION_STATE_6},
        {"one dead, bled", MISSION_STATE_6, 1, true, MISSION_STATE_1},
        {"two dead, one still bleeding", MISSION_STATE_6, 2, false, MISSION_STATE_6},
        {"two dead, both bled", MISSION_STATE_6, 2, true, MISSION_STATE_1},
        {"other music", MISSION_STATE_2, 1, true, MISSION_STATE_2},
    };
    for (const Row& r : rows) {
        // The loop sets the death flags but never clears them, so each row's number of dead relies
        // on this call handing out fresh players.
        tst::usePlayers(2);
        difftest::g_music = r.before;
        if (r.dead >= 1) {
            g_playerPointers[0]->tolvdead = 1;
            g_playerPointers[0]->redbloodfinished = 1;
        }
        if (r.dead >= 2) {
            g_playerPointers[1]->tolvdead = 1;
            g_playerPointers[1]->redbloodfinished = r.bledSecond;
        }
        tick(1);
        EXPECT_EQ(difftest::g_music, r.after) << r.what;
    }
}

// A 10,000-tick match: one minute left at 6,400, the countdown from 9,400.
TEST_F(MatchTest, TimedMatchMessageCountdownAndEnd) {
    ASSERT_FALSE(g_region.pal);
    // The marks count back from the limit at 60 ticks a second: 10000 - 3600 = 6400 for the
    // message and 10000 - 600 = 9400 for the countdown.
    g_MpTime = 10000;
    D_80048394 = 6396;
    // The recorded messages carry the current player's number, so the rules must switch players to
    // send them; starting from 2 shows that the switch is undone.
    set_cur_player(2);
    tick(3); // 6396 -> 6399
    EXPECT_TRUE(g_calls.empty());
    tick(5); // 6399 -> 6404: over the mark
    const Calls minute = {"msg 0 ", "msg 1 ", "msg 2 ", "msg 3 "};
    EXPECT_EQ(g_calls, minute) << "every player once, whatever the ticks jumped";
    EXPECT_EQ(get_cur_playernum(), 2) << "the current player comes back";
    g_calls.clear();
    tick(5);
    EXPECT_TRUE(g_calls.empty()) << "once";

    D_80048394 = 9390;
    tick(9); // to 9399
    EXPECT_TRUE(g_calls.empty());
    // The fixture adds the ticks to the clock after the rules run, so the rules see 9399 with one
    // tick to come and must count that tick to start the sound here.
    tick(1); // to 9400
    EXPECT_EQ(g_calls, Calls{"sfx 161"});
    EXPECT_NE(g_MpSoundStateRelated, nullptr);
    tick(500);
    EXPECT_EQ(g_calls, Calls{"sfx 161"}) << "one countdown";
    tick(99); // to 9999
    EXPECT_EQ(g_calls, Calls{"sfx 161"});
    tick(4); // over the limit
    const Calls end = {"sfx 161", "awards 0"};
    EXPECT_EQ(g_calls, end);
    // The clock now goes from 10003 to 10007; the end belongs to the tick that crosses the limit,
    // not to every tick beyond it.
    tick(4);
    EXPECT_EQ(g_calls, end) << "it ends once";
}

TEST_F(MatchTest, TimedMatchEndsOnTheTickThatReachesTheLimit) {
    g_MpTime = 10000;
    // With a handle already set no sound is started, which leaves the award call alone in the
    // record.
    g_MpSoundStateRelated = difftest::soundHandle(); // the countdown already runs
    D_80048394 = 9998;
    tick(2);
    EXPECT_EQ(g_calls, Calls{"awards 0"});
}

TEST_F(MatchTest, LockedControlsStartNoCountdownAndStopAPlayingOne) {
    g_MpTime = 10000;
    // This is already past the 9400 mark, so the countdown must be able to start late, once the
    // controls are unlocked, and not just on the tick that crosses the mark.
    D_80048394 = 9500;
    g_ControlsLockedFlag = 1;
    tick(1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_MpSoundStateRelated, nullptr);
    g_ControlsLockedFlag = 0;
    tick(1);
    EXPECT_EQ(g_calls, Calls{"sfx 161"});
    g_ControlsLockedFlag = 1;
    tick(1);
    const Calls stopped = {"sfx 161", "stop sfx"};
    EXPECT_EQ(g_calls, stopped);
    tick(1);
    EXPECT_EQ(g_calls, stopped) << "a stopped sound is not stopped again";
}

TEST_F(MatchTest, NoTimeLimitNoTimedRules) {
    g_MpTime = 0;
    D_80048394 = 100000;
    tick(1000);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MatchTest, PointLimitWaitsForTheDyingLeader) {
    // While a player at the limit is still dying, each running tick records "stop" and the awards
    // wait. Blood, death animation and colour fade must all be over, the fade being over at -1.
    g_MpPoint = 5;
    difftest::g_points[1] = 4;
    tick(1);
    EXPECT_TRUE(g_calls.empty()) << "nobody at the limit";
    difftest::g_points[1] = 5;
    dead(1, false);
    tick(1);
    EXPECT_EQ(g_calls, Calls{"stop"});
    // Zero ticks stand for a stopped clock; the missing second "stop" shows that the rule was
    // skipped.
    tick(0);
    EXPECT_EQ(g_calls, Calls{"stop"}) << "a stopped clock runs no point rule";
    g_playerPointers[1]->redbloodfinished = 1;
    g_playerPointers[1]->deathanimfinished = 1;
    tick(1);
    EXPECT_EQ(g_calls, (Calls{"stop", "stop"})) << "still fading";
    g_playerPointers[1]->colourfadetimemax60 = -1.0f;
    tick(1);
    EXPECT_EQ(g_calls, (Calls{"stop", "stop", "awards 0"}));
}

TEST_F(MatchTest, PointLimitOfALivingLeaderEndsAtOnce) {
    g_MpPoint = 3;
    // 7 points against a limit of 3: passing the limit counts as well as meeting it exactly.
    difftest::g_points[3] = 7;
    dead(0, true); // a dead player whose death is over holds nothing up
    tick(1);
    EXPECT_EQ(g_calls, Calls{"awards 0"});
}

// kill_counts[j][i]: player j killed player i.
TEST_F(MatchTest, TwoLivesOrderOutAndEnd) {
    scenario = SCENARIO_VANDRY;
    // Deaths are summed over all killers, the player included: 1 from player 0 and 1 from player 2
    // himself make the two that put player 2 out.
    g_playerPlayerData[0].kill_counts[2] = 1;
    g_playerPlayerData[2].kill_counts[2] = 1; // a suicide counts as a death
    dead(2, false);
    tick(1);
    EXPECT_EQ(g_playerPlayerData[2].order_out_in_vandry, 4) << "three alive at that tick, plus one";
    EXPECT_TRUE(g_calls.empty());

    // Both deaths may come from one killer. Player 2 is already out, so the place given is two
    // alive plus one.
    g_playerPlayerData[1].kill_counts[0] = 2;
    dead(0, false);
    tick(1);
    EXPECT_EQ(g_playerPlayerData[0].order_out_in_vandry, 3) << "two alive";
    EXPECT_EQ(g_playerPlayerData[2].order_out_in_vandry, 4) << "kept";
    EXPECT_TRUE(g_calls.empty());

    g_playerPlayerData[3].kill_counts[1] = 1;
    g_playerPlayerData[0].kill_counts[1] = 1;
    // Only player 3 is left, which ends the match, but the awards wait until the deaths of all
    // three others are over.
    dead(1, false);
    tick(1);
    EXPECT_EQ(g_playerPlayerData[1].order_out_in_vandry, 2);
    EXPECT_EQ(g_calls, Calls{"stop"}) << "three out, their deaths still playing";

    dead(0, true);
    dead(1, true);
    dead(2, true);
    tick(1);
    EXPECT_EQ(g_calls, (Calls{"stop", "awards 0"}));
}

TEST_F(MatchTest, TwoLivesOnlyInItsScenario) {
    scenario = 0;
    // Three players with five deaths each would end the match under SCENARIO_VANDRY; here no place
    // is given and nothing is called.
    g_playerPlayerData[1].kill_counts[0] = 5;
    g_playerPlayerData[1].kill_counts[2] = 5;
    g_playerPlayerData[1].kill_counts[3] = 5;
    tick(1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_playerPlayerData[0].order_out_in_vandry, 0);
}

} // namespace
