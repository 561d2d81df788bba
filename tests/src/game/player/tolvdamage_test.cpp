// Damage to the player: handicap, tank, armour (with its multiplier) and health, the immunity
// while a flash runs, the cheat, the kills scored, the flash and health display frames, death,
// the explosions around the player and the multiplayer respawn on a spawn pad; in both
// programs' frame rates.
#include "game/player/tolvdamage.h"

#include <gtest/gtest.h>

#include <limits>

#include <climits>
#include <cmath>
#include <vector>

#include "audio/sfx.h"
#include "core/joy.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "players.h"
#include "region.h"
#include "base/config.h"

namespace {

// The whole file is compiled a second time through tolvdamage_pal_test.cpp, so an expectation that
// depends on ticks has to hold, or be chosen through this constant, for both programs.
constexpr bool kPal = kRegion.pal;
// A frame's ticks in each program.
constexpr f32 kFrame = kPal ? 1.2f : 1.0f;

// These three lists are emptied by Damage::usePlayers, so a case that calls it again sees just its
// own sounds, rumbles and blasts.
std::vector<s32> g_sounds;
std::vector<s32> g_rumbles;
struct Blast {
    // Held by value, because the recorder gets a pointer to the position and the tests read it
    // long after the call has returned.
    coord3d pos;
    s16 type;
    s32 player;
};
std::vector<Blast> g_blasts;

} // namespace

// The test's own sound, rumble and explosion services record what the damage code asks of them.
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 soundIndex, ALSoundState** /*pending*/) {
    g_sounds.push_back(soundIndex);
    return nullptr;
}
void joyRumblePakStart(s32 controller, f32 /*duration*/) {
    g_rumbles.push_back(controller);
}
s32 explosionCreate(PropRecord* /*owner*/, coord3d* pos, StandTile* /*tile*/, s16 type, s32 /*flags*/,
                    s32 player, u8* /*rooms*/, s32 /*extra*/) {
    g_blasts.push_back({*pos, type, player});
    return 1;
}

// The floor search answers with the test's tile under the default start when it has one; the
// tile's floor stands at 12.
namespace {
alignas(16) u8 g_tileBytes[64];
StandTile* const kFloorTile = reinterpret_cast<StandTile*>(g_tileBytes);
// TearDown does not reset this, so a test that sets it must clear it again before it ends.
bool g_floorUnderStart = false;
} // namespace
// The position and radius are ignored: the answer depends on the flag alone, so a test can choose
// between floor and no floor without building stage geometry.
StandTile* sub_GAME_7F0AFB78(f32* /*x*/, f32* /*y*/, f32* /*z*/, f32 /*radius*/) {
    return g_floorUnderStart ? kFloorTile : nullptr;
}
f32 tolvviewYPositionRelated(StandTile* tile, f32 /*x*/, f32 /*z*/) {
    return tile == kFloorTile ? 12.0f : 0.0f;
}

namespace {

// Fixture that starts each test with one player, neutral multipliers and empty recordings. Tests
// change the current player's record, call the damage code and read back the record, the
// per-player scores and the recorded service calls.
class Damage : public testing::Test {
  protected:
    void SetUp() override { usePlayers(1); }
    // Called by SetUp and again by tests that need two players or a fresh start for each case. It
    // makes every player current in turn to set the multipliers, then returns to player 0, so a
    // test about another player must select that one afterwards.
    void usePlayers(s32 n) {
        tst::usePlayers(n);
        for (s32 i = 0; i < n; i++) {
            g_playerPlayerData[i] = {};
            // Neutral values: the hit is multiplied by the handicap, so the zero left by the line
            // above would cancel all damage.
            g_playerPlayerData[i].handicap = 1.0f;
            // The largest possible value lets the first recorded life count as the shortest.
            g_playerPlayerData[i].shortest_inning = INT_MAX;
            set_cur_player(i);
            // These divide the loss of health and armour, so 1.0 makes a 0.25 hit cost exactly
            // 0.25.
            g_CurrentPlayer->actual_health = g_CurrentPlayer->actual_armor = 1.0f;
        }
        set_cur_player(0);
        scenario = 0;
        g_PlayerInvincible = 0;
        g_PlayerIsInTank = 0;
        g_GlobalTimerDelta = kFrame;
        g_sounds.clear();
        g_rumbles.clear();
        g_blasts.clear();
    }
    void TearDown() override {
        scenario = 0;
        g_PlayerInvincible = 0;
        g_PlayerIsInTank = 0;
        g_SurroundTolvWithExplosionsFlag = 0;
        g_GlobalTimerDelta = 1.0f;
        // The respawn test hands over a section and a pad that are its own local variables, so the
        // section pointers and the pad count are dropped here before another test can reach them.
        introSetSectionForTest(nullptr, nullptr);
        startpadcount = 0;
    }
    // Each call advances the running show times by g_GlobalTimerDelta: ten frames are 10 ticks in
    // the 60 Hz program and 12 in the 50 Hz one.
    static void frames(s32 n) {
        for (s32 i = 0; i < n; i++) {
            tolvviewPlayerTickDamageAndHealth();
        }
    }
    static player* p() { return g_CurrentPlayer; }
};

// ---- the hit ----

struct HitCase {
    const char* name;
    s32 players;
    // The actual values are multipliers on how much a full bar withstands: with actualArmour 2, a
    // 0.4 hit takes 0.2 off an armour of 0.5 and leaves 0.3.
    f32 health, armour, actualHealth, actualArmour;
    f32 handicap;
    bool tank, cheat, invincible;
    // Non-zero watch states 5 and 12 block the damage but not the rumble.
    s32 watchState, scenario;
    f32 damage;
    // Zero sends the whole hit to health and leaves the armour as it was: 0.3 against health 1 and
    // armour 0.5 gives 0.7 and 0.5.
    s32 affectsArmour;
    f32 wantHealth, wantArmour, wantActualArmour;
    bool wantFlash; // the flash and the hit sound
    // Kept apart from wantFlash because a hit blocked by the watch or by scripted invincibility
    // still rumbles, while the cheat stops both.
    bool wantRumble;
};

TEST_F(Damage, HitsThroughHandicapTankArmourAndHealth) {
    // Subtracting a NaN from the health would leave NaN there for good, and every comparison with
    // zero would then be false, so such a hit must be dropped before any arithmetic on the record.
    const f32 nan = std::nanf("");
    const HitCase cases[] = {
        {"a plain hit", 1, 1, 0, 1, 1, 1, false, false, false, 0, 0, 0.25f, 1, 0.75f, 0, 1, true, true},
        {"armour absorbs all of a 0.3 hit", 1, 1, 0.5f, 1, 1, 1, false, false, false, 0, 0, 0.3f, 1, 1, 0.2f,
         1, true, true},
        {"a 0.6 hit leaves 0.1 for health", 1, 1, 0.5f, 1, 1, 1, false, false, false, 0, 0, 0.6f, 1, 0.9f, 0,
         1, true, true},
        // Armour 0.5 at 2x holds 1.0 of damage: 0.1 of a 1.1 hit is left for health.
        {"a hit over 2x armour costs only its excess", 1, 1, 0.5f, 1, 2, 1, false, false, false, 0, 0, 1.1f,
         1, 0.9f, 0, 1, true, true},
        {"a hit over 10x armour costs only its excess", 1, 1, 0.1f, 1, 10, 1, false, false, false, 0, 0,
         1.05f, 1, 0.95f, 0, 1, true, true},
        {"2x armour takes half as much armour", 1, 1, 0.5f, 1, 2, 1, false, false, false, 0, 0, 0.4f, 1, 1,
         0.3f, 2, true, true},
        {"2x health halves the loss", 1, 1, 0, 2, 1, 1, false, false, false, 0, 0, 0.5f, 1, 0.75f, 0, 1, true,
         true},
        {"a hit past the armour's flag goes to health", 1, 1, 0.5f, 1, 1, 1, false, false, false, 0, 0, 0.3f,
         0, 0.7f, 0.5f, 1, true, true},
        {"the handicap multiplies", 1, 1, 0, 1, 1, 2, false, false, false, 0, 0, 0.1f, 1, 0.8f, 0, 1, true,
         true},
        {"the tank quarters every hit", 1, 1, 0, 1, 1, 1, true, false, false, 0, 0, 0.4f, 1, 0.9f, 0, 1, true,
         true},
        {"the invincibility cheat does nothing at all", 1, 1, 0.5f, 1, 1, 1, false, true, false, 0, 0, 0.6f,
         1, 1, 0.5f, 1, false, false},
        {"a scripted invincibility still rumbles", 1, 1, 0, 1, 1, 1, false, false, true, 0, 0, 0.5f, 1, 1, 0,
         1, false, true},
        {"no damage while the watch menu runs", 1, 1, 0, 1, 1, 1, false, false, false, 5, 0, 0.5f, 1, 1, 0, 1,
         false, true},
        {"no damage while the watch closes", 1, 1, 0, 1, 1, 1, false, false, false, 12, 0, 0.5f, 1, 1, 0, 1,
         false, true},
        {"one-hit kills ignore the armour", 2, 0.6f, 0.7f, 1, 1, 1, false, false, false, 0, 4, 0.01f, 1, 0, 0,
         1, true, true},
        {"one-hit kills with 2x armour", 2, 1, 0.3f, 1, 2, 1, false, false, false, 0, 4, 0.01f, 1, 0, 0, 1,
         true, true},
        {"a damage that is not a number is ignored", 1, 1, 0, 1, 1, 1, false, false, false, 0, 0, nan, 1, 1,
         0, 1, false, false},
        {"an infinite damage is ignored", 1, 1, 0, 1, 1, 1, false, false, false, 0, 0, INFINITY, 1, 1, 0, 1,
         false, false},
    };
    for (const HitCase& c : cases) {
        // Must come before the fields are set, since it rebuilds the players and resets the
        // scenario, the tank and the invincibility flag.
        usePlayers(c.players);
        scenario = c.scenario;
        p()->tolvhealth = c.health;
        p()->tolvarmour = c.armour;
        p()->actual_health = c.actualHealth;
        p()->actual_armor = c.actualArmour;
        g_playerPerm->handicap = c.handicap;
        g_PlayerIsInTank = c.tank ? 1 : 0;
        p()->cheatTolvInvincible = c.cheat ? 1 : 0;
        g_PlayerInvincible = c.invincible ? 1 : 0;
        p()->watch_animation_state = c.watchState;
        // The arguments are the damage, the x and z of the shot's direction, the shooter's player
        // number (-1 for none) and whether armour may absorb it.
        record_damage_kills(c.damage, 0, 1, -1, c.affectsArmour);
        EXPECT_NEAR(p()->tolvhealth, c.wantHealth, 1e-5f) << c.name;
        EXPECT_NEAR(p()->tolvarmour, c.wantArmour, 1e-5f) << c.name;
        EXPECT_EQ(p()->actual_armor, c.wantActualArmour) << c.name;
        // A show time of -1 means nothing is running; the hit itself starts it at 0 or above,
        // before any frame has been ticked.
        EXPECT_EQ(p()->damageshowtime >= 0, c.wantFlash) << c.name;
        EXPECT_EQ(p()->healthshowtime >= 0, c.wantFlash) << c.name;
        // Comparing the whole list also catches a sound played twice, or one played for a hit that
        // was refused.
        EXPECT_EQ(g_sounds, c.wantFlash ? std::vector<s32>{68} : std::vector<s32>{}) << c.name;
        EXPECT_EQ(!g_rumbles.empty(), c.wantRumble) << c.name;
        // Death follows from the health reaching zero within the same call; in this table the
        // one-hit-kill cases get there with a hit of just 0.01.
        EXPECT_EQ(p()->tolvdead != 0, c.wantHealth <= 0) << c.name;
    }
}

TEST_F(Damage, TheHitPushesAlongItsDirectionAndTheAngleFormGivesTheSameDirection) {
    record_damage_kills(0.1f, 0.6f, 0.8f, -1, 1);
    // The push is twice the direction: (0.6, 0.8) becomes (1.2, 1.6).
    EXPECT_FLOAT_EQ(p()->tolvshotspeed.x, 1.2f);
    EXPECT_FLOAT_EQ(p()->tolvshotspeed.z, 1.6f);
    // Starts over so that the second hit meets neither the first one's push nor its running flash.
    usePlayers(1);
    // An angle of pi/2 comes from +x.
    tolvviewCallRecordDamageKills(0.1f, 1.5707964f, -1, 1);
    EXPECT_NEAR(p()->tolvshotspeed.x, 2.0f, 1e-5f);
    EXPECT_NEAR(p()->tolvshotspeed.z, 0.0f, 1e-5f);
}

// ---- immunity and the frames of the flash and the health display ----

TEST_F(Damage, AtFullHealthAHitFlashesFor15TicksAndGivesAbout30OfImmunity) {
    record_damage_kills(0.1f, 0, 1, -1, 1);
    ASSERT_FLOAT_EQ(p()->tolvhealth, 0.9f);
    // Frame k shows the tint of tick (k - 1) x frame.
    struct Sample {
        s32 frames;
        f32 alpha;
    };
    // The tint climbs to 0.4 over 5 ticks and falls to 0 by tick 15. Frame 3 shows tick 2, 0.4 x
    // 2/5 = 0.16; frame 11 shows tick 10, 0.4 x 5/10 = 0.2.
    const Sample jpn[] = {{1, 0}, {3, 0.16f}, {6, 0.4f}, {11, 0.2f}, {16, 0}};
    // The same curve read every 1.2 ticks: frame 3 shows tick 2.4, 0.4 x 2.4/5 = 0.192, and frame
    // 10 shows tick 10.8, 0.4 x 4.2/10 = 0.168.
    const Sample pal[] = {{1, 0}, {3, 0.192f}, {5, 0.384f}, {10, 0.168f}, {13, 0.024f}};
    s32 done = 0;
    for (const Sample& s : kPal ? pal : jpn) {
        // Sample frames are counted from the hit, so just the difference from the last sample is
        // ticked.
        frames(s.frames - done);
        done = s.frames;
        EXPECT_NEAR(p()->colourscreenfrac, s.alpha, 1e-4f) << s.frames;
        EXPECT_EQ(p()->colourscreenred, 255);
    }
    EXPECT_EQ(p()->damagetype, 7);
    // Still immune before 30 ticks have passed.
    frames((kPal ? 24 : 29) - done);
    // 24 frames of 1.2 make 28.8 ticks and 29 frames of 1 make 29, both just short of 30, so this
    // hit must cost nothing.
    record_damage_kills(0.1f, 0, 1, -1, 1);
    EXPECT_FLOAT_EQ(p()->tolvhealth, 0.9f);
    // Past the show time the flash ends and the next hit lands.
    frames(kPal ? 3 : 3);
    // Three more frames bring the time to 32.4 or 32 ticks, past the 30 at which the timer falls
    // back to -1 and the immunity ends.
    EXPECT_EQ(p()->damageshowtime, -1.0f);
    EXPECT_EQ(p()->colourscreenfrac, 0.0f);
    record_damage_kills(0.1f, 0, 1, -1, 1);
    EXPECT_FLOAT_EQ(p()->tolvhealth, 0.8f);
}

TEST_F(Damage, NearDeathAHitFlashesFullyFor40TicksAndGives60OfImmunity) {
    p()->tolvhealth = 0.12f;
    record_damage_kills(0.02f, 0, 1, -1, 1);
    frames(1);
    EXPECT_EQ(p()->damagetype, 0);
    // Full strength once 5 ticks have passed: tick 5 (JP frame 6), 6 (PAL frame 6, 1.0 x 35/35).
    frames(5);
    // The 60 Hz frame lands on the peak at tick 5. The 50 Hz frame shows tick 5 x 1.2 = 6, one
    // tick into the 35-tick fall that ends at 40, so it expects 34/35, about 0.971.
    EXPECT_NEAR(p()->colourscreenfrac, kPal ? 1.0f * (40 - 6.0f) / 35 : 1.0f, 1e-4f);
    // 55 ticks on, still immune; 62 ticks on, hit again.
    frames(kPal ? 40 : 50);
    record_damage_kills(0.01f, 0, 1, -1, 1);
    // 46 frames of 1.2 are 55.2 ticks and 56 frames of 1 are 56, so the 60 ticks are not over and
    // the health stays at 0.12 - 0.02 = 0.1.
    EXPECT_NEAR(p()->tolvhealth, 0.1f, 1e-6f);
    frames(kPal ? 7 : 7);
    record_damage_kills(0.01f, 0, 1, -1, 1);
    // Seven frames later it is tick 63.6 or 63, and the same 0.01 hit is taken.
    EXPECT_NEAR(p()->tolvhealth, 0.09f, 1e-6f);
}

TEST_F(Damage, TheHealthDisplayShowsTheOldValuesThenTheNewThenHides) {
    // Armour of 0.5 against a 0.6 hit changes both bars at once, armour to 0 and health to 0.9, so
    // the old and new values differ for each.
    p()->tolvarmour = 0.5f;
    record_damage_kills(0.6f, 0, 1, -1, 1);
    // Row 7: old values up to tick 20, the current ones up to 50, hidden after.
    frames(kPal ? 10 : 12);
    EXPECT_FLOAT_EQ(p()->apparenthealth, 1.0f);
    EXPECT_FLOAT_EQ(p()->apparentarmour, 0.5f);
    EXPECT_EQ(tolvviewGetIfCurrentPlayerHealthShowTime(), 1);
    frames(kPal ? 15 : 18);
    // 25 or 30 frames in all, which is tick 30 in both programs, between the change at 20 and the
    // end at 50.
    EXPECT_FLOAT_EQ(p()->apparenthealth, 0.9f);
    EXPECT_FLOAT_EQ(p()->apparentarmour, 0.0f);
    frames(kPal ? 20 : 25);
    // 45 frames of 1.2 are 54 ticks and 55 frames of 1 are 55, both past 50.
    EXPECT_EQ(p()->healthshowtime, -1.0f);
    EXPECT_EQ(tolvviewGetIfCurrentPlayerHealthShowTime(), 0);
}

TEST_F(Damage, WhileTheWatchStopsTheClockTheFlashRunsOnByTheFramesLength) {
    record_damage_kills(0.1f, 0, 1, -1, 1);
    p()->watch_animation_state = 5;
    g_GlobalTimerDelta = 0;
    // With the clock's delta at 0 the timers can move only by this frame length: three frames of 2
    // give 6. It is put back to 1 below because TearDown leaves it alone.
    jpD_800484D0 = 2;
    frames(3);
    EXPECT_FLOAT_EQ(p()->damageshowtime, 6.0f);
    EXPECT_FLOAT_EQ(p()->healthshowtime, 6.0f);
    jpD_800484D0 = 1;
}

// A second hit in the tick of the first: in multiplayer it adds up, in solo play the flash it
// started already makes the player immune. Neither counts a hit a tick later.
TEST_F(Damage, HitsOfTheSameTickAddUpInMultiplayerOnlyAndNoLaterOneWhileTheFlashRuns) {
    struct Case {
        s32 players;
        f32 afterTwo, afterThird;
    };
    // From 1.0, two hits of 0.1 in one tick leave 0.9 in solo play and 0.8 with two players; the
    // third, a frame later, changes neither.
    const Case cases[] = {{1, 0.9f, 0.9f}, {2, 0.8f, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        usePlayers(c.players);
        p()->tolvhealth = 1.0f;
        p()->damageshowtime = -1;
        // The victim is player 0, so with two players the shot has to come from player 1 or it
        // would count as the player's own.
        const s32 shooter = c.players == 1 ? -1 : 1;
        record_damage_kills(0.1f, 0, 1, shooter, 1);
        record_damage_kills(0.1f, 0, 1, shooter, 1);
        EXPECT_FLOAT_EQ(p()->tolvhealth, c.afterTwo);
        frames(1);
        record_damage_kills(0.1f, 0, 1, shooter, 1);
        EXPECT_FLOAT_EQ(p()->tolvhealth, c.afterThird);
    }
}

TEST_F(Damage, WithoutTheHitFlashOptionTheFlashDrawsNoTint) {
    // The assert stops the test if the option is not accepted, as the checks below would then run
    // with the tint on. The option outlives the test, so it is set back to 0 at the end.
    ASSERT_EQ(configSetValue("Game.NoHitFlash", 1), 1);
    record_damage_kills(0.1f, 0, 1, -1, 1);
    // Frame 6 is at or near the peak of the tint (0.4 at tick 5, 0.36 at tick 6), so a zero here
    // cannot be the start or end of the curve.
    frames(6);
    EXPECT_EQ(p()->colourscreenfrac, 0.0f);
    // The option removes the tint but not the timer, and the timer is what carries the immunity.
    EXPECT_FLOAT_EQ(p()->damageshowtime, 6 * kFrame);
    configSetValue("Game.NoHitFlash", 0);
}

TEST_F(Damage, TheSoundAndPushOptionsSilenceAndStillTheHit) {
    ASSERT_EQ(configSetValue("Game.NoDamageSound", 1), 1);
    ASSERT_EQ(configSetValue("Game.NoTolvKnockback", 1), 1);
    record_damage_kills(0.1f, 1, 0, -1, 1);
    EXPECT_TRUE(g_sounds.empty());
    // Without the option this direction of (1, 0) would push by 2 along x.
    EXPECT_EQ(p()->tolvshotspeed.x, 0.0f);
    EXPECT_FLOAT_EQ(p()->tolvhealth, 0.9f);
    configSetValue("Game.NoDamageSound", 0);
    configSetValue("Game.NoTolvKnockback", 0);
}

// ---- death and scoring ----

TEST_F(Damage, DeathRecordsTheLifeOnceAndASecondCallDoesNothing) {
    // 500 stage ticks: 500/60 s in the 60 Hz program, 10 s (600 sixtieths) in the 50 Hz one.
    D_800483B0 = 500;
    p()->lifestarttime60 = 100;
    p()->vv_theta = 123;
    p()->vv_verta = -7;
    p()->field_488.collision_position = {{1, 2, 3}};
    g_isTolvKIA = 0;
    tolvviewKillCurrentPlayer();
    EXPECT_EQ(p()->tolvdead, 1);
    EXPECT_EQ(g_isTolvKIA, 1);
    EXPECT_EQ(p()->thetadie, 123.0f);
    EXPECT_EQ(p()->vertadie, -7.0f);
    EXPECT_EQ(p()->previous_collision_info.collision_position.z, 3.0f);
    // The life lasted from 100 to now in sixtieths: 500 - 100 = 400 at 60 Hz, and 500 x 60/50 -
    // 100 = 500 at 50 Hz.
    EXPECT_EQ(g_playerPerm->shortest_inning, kPal ? 500 : 400);
    EXPECT_EQ(p()->lifestarttime60, kPal ? 600 : 500);
    // Moving the clock on makes a second recording visible: it would put a later time in
    // lifestarttime60.
    D_800483B0 = 900;
    tolvviewKillCurrentPlayer();
    EXPECT_EQ(p()->lifestarttime60, kPal ? 600 : 500);
    EXPECT_EQ(g_playerPerm->shortest_inning, kPal ? 500 : 400);
    // The stage clock is not part of TearDown, so it is returned to zero here.
    D_800483B0 = 0;
}

TEST_F(Damage, TheCheatKeepsThePlayerAliveAndIsPerPlayer) {
    usePlayers(2);
    set_tolvata_invincible_flag(1);
    tolvviewKillCurrentPlayer();
    // The cheat is checked by the kill itself, not just by the damage that leads to it.
    EXPECT_EQ(p()->tolvdead, 0);
    EXPECT_EQ(get_tolvata_invincible_flag(), 1);
    set_cur_player(1);
    EXPECT_EQ(get_tolvata_invincible_flag(), 0);
}

TEST_F(Damage, KillsAreScoredForTheShooterAndASecondKillCountsAgain) {
    usePlayers(2);
    // The victim is the current player; the shooter is passed by number.
    set_cur_player(1);
    record_damage_kills(1.5f, 0, 1, 0, 1);
    EXPECT_EQ(p()->tolvdead, 1);
    EXPECT_EQ(g_playerPointers[1]->deathcount, 1);
    EXPECT_EQ(g_playerPlayerData[0].kill_count, 1);
    // The shooter's row is indexed by the victim, while the death is counted in the victim's own
    // record.
    EXPECT_EQ(g_playerPlayerData[0].kill_counts[1], 1);
    // Scoring for the shooter must leave the victim current, since callers go on working with the
    // current player.
    EXPECT_EQ(get_cur_playernum(), 1);
    // A new life, and the same shooter kills again.
    mp_respawn_handler();
    // Asserted, because the second kill proves nothing unless the respawn really gave a living
    // player with full health.
    ASSERT_EQ(p()->tolvdead, 0);
    ASSERT_FLOAT_EQ(p()->tolvhealth, 1.0f);
    record_damage_kills(1.5f, 0, 1, 0, 1);
    EXPECT_EQ(g_playerPlayerData[0].kill_counts[1], 2);
    EXPECT_EQ(g_playerPlayerData[0].kill_count, 2);
    EXPECT_EQ(g_playerPointers[1]->deathcount, 2);
}

TEST_F(Damage, AnOwnLethalHitIsASuicide) {
    usePlayers(2);
    set_cur_player(1);
    record_damage_kills(2.0f, 0, 1, 1, 1);
    EXPECT_EQ(p()->tolvdead, 1);
    EXPECT_EQ(g_playerPointers[1]->num_suicides, 1);
    // A suicide leaves deathcount alone and shows up in num_suicides and in the player's own
    // column of kill_counts.
    EXPECT_EQ(g_playerPointers[1]->deathcount, 0);
    EXPECT_EQ(g_playerPlayerData[1].kill_counts[1], 1);
}

TEST_F(Damage, AHitFromBehindCountsForTheShooter) {
    usePlayers(2);
    set_cur_player(1);
    // Facing 0 degrees; a shot travelling along +z comes from behind, one along -z from ahead.
    p()->vv_theta = 0;
    record_damage_kills(0.1f, 0, 1, 0, 1);
    EXPECT_EQ(g_playerPlayerData[0].damage_to_backside, 1);
    // 40 frames outlast the 30 ticks of immunity; otherwise the second hit would be refused and
    // the unchanged count would say nothing about its direction.
    frames(40);
    record_damage_kills(0.1f, 0, -1, 0, 1);
    EXPECT_EQ(g_playerPlayerData[0].damage_to_backside, 1);
}

// A vest's amount is taken into 0..1 before it becomes the armour and the pickup count.
TEST_F(Damage, ArmourPickedUpIsKeptInsideTheRange) {
    struct Case {
        f32 amount, armour;
    };
    // NaN has to become 0 as well, since one NaN added to the pickup total would stay in every
    // later sum.
    const Case cases[] = {
        {1e30f, 1.0f}, {-1e30f, 0.0f}, {std::numeric_limits<f32>::quiet_NaN(), 0.0f},
        {3e8f, 1.0f},  {0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        // The total adds up over calls while the armour is replaced, so it is cleared for each
        // case to make the two comparable.
        g_playerPerm->body_armor_pickups = 0;
        tolvviewAddCurrentPlayerArmor(c.amount);
        EXPECT_EQ(currentPlayerGetArmor(), c.armour) << c.amount;
        EXPECT_EQ(g_playerPerm->body_armor_pickups, c.armour) << c.amount;
    }
}

TEST_F(Damage, AccessorsReadTheRecord) {
    p()->tolvhealth = 0.7f;
    tolvviewAddCurrentPlayerArmor(0.5f);
    tolvviewAddCurrentPlayerArmor(0.25f);
    EXPECT_FLOAT_EQ(currentPlayerGetHealth(), 0.7f);
    // The later vest replaces the armour with 0.25 even though 0.5 was worn, and the pickup count
    // holds the sum, 0.75.
    EXPECT_FLOAT_EQ(currentPlayerGetArmor(), 0.25f);
    EXPECT_FLOAT_EQ(g_playerPerm->body_armor_pickups, 0.75f);
    EXPECT_EQ(tolvviewGetIfCurrentPlayerDamageShowTime(), 0);
    p()->vv_theta = 90;
    p()->vv_verta = -45;
    // The yaw runs the other way round: 90 degrees becomes 360 - 90 = 270, or 4.712 radians. The
    // pitch keeps its sign.
    EXPECT_NEAR(tolvviewGetPlayerYawRadians(), 4.712389f, 1e-5f);
    EXPECT_NEAR(tolvviewGetPlayerPitchRadians(), -0.7853982f, 1e-6f);
}

// ---- explosions around the player ----

TEST_F(Damage, ExplosionsSurroundThePlayerInTurnAtRandomGaps) {
    PropRecord body{};
    body.pos = {{1000, 50, -2000}};
    p()->prop = &body;
    g_GlobalTimer = 100;
    SurroundWithExplosions(10);
    std::vector<s32> at;
    // One call per timer value, starting at 100, so the call count at any blast can be worked out
    // later as its time minus 100.
    for (s32 t = 100; t < 400; t++) {
        g_GlobalTimer = t;
        const size_t before = g_blasts.size();
        tolvviewPlayerTickExplode();
        if (g_blasts.size() != before) {
            at.push_back(t);
        }
    }
    // Must hold before at[0] is read, and gives enough blasts to check several gaps.
    ASSERT_GE(g_blasts.size(), 4u);
    EXPECT_EQ(at[0], 110);
    for (size_t i = 1; i < at.size(); i++) {
        const s32 gap = at[i] - at[i - 1];
        // The gap is 15 to 29 ticks at 60 Hz and 12 to 23 at 50 Hz, roughly a quarter to half a
        // second in both.
        EXPECT_GE(gap, kPal ? 12 : 15) << i;
        EXPECT_LT(gap, kPal ? 24 : 30) << i;
    }
    for (size_t i = 0; i < g_blasts.size(); i++) {
        const Blast& b = g_blasts[i];
        EXPECT_EQ(b.type, 18);
        EXPECT_EQ(b.player, 0);
        const f32 dx = b.pos.x - 1000, dz = b.pos.z + 2000;
        // The tick's call count picks the side: +x, -x, +z, -z for counts 0, 1, 2, 3 mod 4.
        const s32 side = (at[i] - 100) % 4;
        const f32 along = side < 2 ? dx : dz;
        const f32 across = side < 2 ? dz : dx;
        EXPECT_EQ(across, 0.0f) << i;
        // Odd sides are the negative ones, so the sign is turned to give a positive distance for
        // all four.
        const f32 away = side % 2 == 0 ? along : -along;
        EXPECT_GE(away, 250.0f) << i;
        EXPECT_LT(away, 400.0f) << i;
        // The body stands at 50 and the height varies by up to 100 either way, giving -50 to 150.
        EXPECT_GE(b.pos.y, -50.0f) << i;
        EXPECT_LT(b.pos.y, 150.0f) << i;
    }
    // Scripted invincibility holds them back.
    g_blasts.clear();
    g_PlayerInvincible = 1;
    // Far beyond any gap after the last blast, so one is due and the flag alone holds it back.
    g_GlobalTimer = 10000;
    tolvviewPlayerTickExplode();
    EXPECT_TRUE(g_blasts.empty());
    // The body is a local variable, so the player must not keep pointing at it.
    p()->prop = nullptr;
    g_GlobalTimer = 0;
}

// ---- respawn ----

TEST_F(Damage, RespawnPlacesThePlayerOnThePadWithTheSectionsStartEquipment) {
    usePlayers(2);
    set_cur_player(1);
    PadRecord pad{};
    pad.pos = {{300, 40, -500}};
    g_Startpad[0] = &pad;
    startpadcount = 1;
    // A spawn record (three words: its demo slot is not a record type), ammunition, an item
    // pair, an item for another demo slot, the end.
    s32 section[] = {INTROTYPE_SPAWN, 0,          2, INTROTYPE_AMMO, AMMO_9MM,        50, 0, INTROTYPE_ITEM,
                     ITEM_KNIFE,      ITEM_KNIFE, 0, INTROTYPE_ITEM, ITEM_THROWKNIFE, -1, 1, INTROTYPE_END};
    introSetSectionForTest(section, section + std::size(section));
    p()->tolvdead = 1;
    p()->tolvhealth = -0.2f;
    // Left over from the earlier life in a type the section does not grant; the respawn has to
    // clear it.
    p()->ammoheldarr[AMMO_9MM + 1] = 7;
    g_playerPerm->player_perspective_height = 1.0f;
    mp_respawn_handler();
    EXPECT_EQ(p()->tolvdead, 0);
    EXPECT_FLOAT_EQ(p()->tolvhealth, 1.0f);
    EXPECT_EQ(p()->startnewtolvdie, 1);
    EXPECT_EQ(p()->damagetype, 7);
    EXPECT_EQ(p()->healthdamagetype, 7);
    EXPECT_EQ(p()->gunsightmode, 2);
    EXPECT_EQ(p()->gunammooff, 0);
    const collision434& col = p()->field_488;
    EXPECT_EQ(col.collision_position.x, 300.0f);
    // The pad's height is the floor, and the eyes sit 175 above it at a perspective height of 1.0.
    EXPECT_EQ(col.collision_position.y, 40.0f + 175.0f);
    EXPECT_EQ(col.collision_position.z, -500.0f);
    EXPECT_EQ(col.collision_radius, 30.0f);
    EXPECT_EQ(p()->stanHeight, 40.0f);
    // The stored value is the floor height divided by the program's smoothing factor: 40 / 0.17 is
    // about 235.3, 40 / 0.2004 about 199.6.
    EXPECT_FLOAT_EQ(p()->field_6C, 40.0f / (kPal ? 0.2004f : 0.17f));
    EXPECT_GE(p()->vv_theta, 0.0f);
    EXPECT_LT(p()->vv_theta, 360.0f);
    EXPECT_NEAR(p()->field_3B8.x, 300.0f / (kPal ? 0.1188f : 0.1f), 1e-2f);
    EXPECT_EQ(p()->field_7C, -0.0001f);
    EXPECT_EQ(p()->ammoheldarr[AMMO_9MM], 50);
    EXPECT_EQ(p()->ammoheldarr[AMMO_9MM + 1], 0);
    const std::vector<tst::InvEntry> ring = tst::inventoryRing();
    bool pair = false, other = false;
    for (const tst::InvEntry& e : ring) {
        // An item record holds the right hand, the left hand and the demo slot; the knife pair is
        // for slot 0 and is given, the throwing knife is for slot 1 and must be left out.
        pair |= e.type == INV_ITEM_DUAL && e.right == ITEM_KNIFE && e.left == ITEM_KNIFE;
        other |= e.right == ITEM_THROWKNIFE;
    }
    EXPECT_TRUE(pair);
    EXPECT_FALSE(other);
}

// Without spawn pads the new life starts at the default start, on the floor found under it (so
// the view has a room to show), or at its own height where there is none.
TEST_F(Damage, RespawnWithoutSpawnPadsStaysAtTheDefaultStart) {
    struct Case {
        bool floor;
        f32 y;
        StandTile* tile;
    };
    // With no floor the start's own height of 6 is kept and the tile is null; with one, the tile's
    // 12 replaces it, so the eyes end at 181 or 187.
    for (const Case& c : {Case{false, 6.0f, nullptr}, Case{true, 12.0f, kFloorTile}}) {
        SCOPED_TRACE(c.floor);
        startpadcount = 0;
        default_start_position = {{5, 6, 7}};
        g_floorUnderStart = c.floor;
        g_playerPerm->player_perspective_height = 1.0f;
        mp_respawn_handler();
        const collision434& col = p()->field_488;
        EXPECT_EQ(col.collision_position.x, 5.0f);
        EXPECT_EQ(col.collision_position.y, c.y + 175.0f);
        EXPECT_EQ(col.collision_position.z, 7.0f);
        EXPECT_EQ(p()->stanHeight, c.y);
        EXPECT_EQ(col.current_tile_ptr, c.tile);
        EXPECT_EQ(col.current_tile_ptr_for_portals, c.tile);
    }
    // Neither value is restored by TearDown, and later tests that respawn would otherwise start
    // from them.
    g_floorUnderStart = false;
    default_start_position = {{0, 0, 0}};
}

TEST(DamageTables, RowsFollowTheHealth) {
    // The rows checked here match the health times 8, cut to a whole number and held within 0 to
    // 7: 0.9 gives 7.2, so 7, and 0.5 gives 4.
    EXPECT_EQ(tolvdamageRowForHealth(1.0f), 7);
    EXPECT_EQ(tolvdamageRowForHealth(0.9f), 7);
    EXPECT_EQ(tolvdamageRowForHealth(0.5f), 4);
    EXPECT_EQ(tolvdamageRowForHealth(0.1f), 0);
    EXPECT_EQ(tolvdamageRowForHealth(-0.5f), 0);
    EXPECT_EQ(g_DamageTypes[2].field_0x8, 50);
    EXPECT_EQ(g_DamageTypes[4].flashEndFrame, 22);
    EXPECT_FLOAT_EQ(g_DamageTypes[6].maxAlpha, 0.45f);
    EXPECT_EQ(g_HealthDisplayDurations[1].hideHealthFrame, 80);
    // Near death the old values stay up until tick 40, twice as long as the 20 of row 7.
    EXPECT_EQ(g_HealthDisplayDurations[0].updateToRealHealthFrame, 40);
}

} // namespace
