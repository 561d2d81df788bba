#pragma once
// The difficulty multipliers and the match rules for tests: the current player's health and
// armour, the mod's damage factor, the players' points, the sounds, the music state, the
// messages and the match's end answered or recorded by the test. Included by one test file of
// each program: it defines the game functions the tests answer for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/mission.h"
#include "audio/sfx.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "players.h"
#include "region.h"

namespace difftest {

inline f32 g_health = 1.0f, g_armour = 0.0f, g_mod = 1.0f;
inline s32 g_points[4] = {};
inline MISSION_STATE_ID g_music = MISSION_STATE_1;
inline std::vector<std::string> g_calls; // in order: "awards 0", "stop", "sfx 161", "stop sfx", "msg P text"
inline bool g_playing = false;
inline char g_sound[16];

inline ALSoundState* soundHandle() {
    return reinterpret_cast<ALSoundState*>(g_sound);
}

} // namespace difftest

f32 currentPlayerGetHealth(void) {
    return difftest::g_health;
}
f32 currentPlayerGetArmor(void) {
    return difftest::g_armour;
}
f32 rommodDamageGlobal(void) {
    return difftest::g_mod;
}
s32 get_points_for_mp_player(s32 player) {
    return player >= 0 && player < 4 ? difftest::g_points[player] : 0;
}
void mpCalculateAwards(s32 arg) {
    difftest::g_calls.push_back("awards " + std::to_string(arg));
}
void mpwatchSetStopPlayFlag(void) {
    difftest::g_calls.emplace_back("stop");
}
MISSION_STATE_ID get_mission_state(void) {
    return difftest::g_music;
}
void set_missionstate(MISSION_STATE_ID state) {
    difftest::g_music = state;
}
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 soundIndex, ALSoundState** /*pending*/) {
    difftest::g_calls.push_back("sfx " + std::to_string(soundIndex));
    difftest::g_playing = true;
    return difftest::soundHandle();
}
u8 sndGetPlayingState(ALSoundState* handle) {
    return handle == difftest::soundHandle() && difftest::g_playing;
}
void sndDeactivate(ALSoundState* handle) {
    if (handle == difftest::soundHandle()) {
        difftest::g_playing = false;
    }
    difftest::g_calls.emplace_back("stop sfx");
}
void jp_hudmsgBottomShow(char* text) {
    difftest::g_calls.push_back("msg " + std::to_string(get_cur_playernum()) + " " +
                                (text ? text : "(null)"));
}

namespace difftest {

class MatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(4);
        for (player_data& d : g_playerPlayerData) {
            d = {};
        }
        for (s32& p : g_points) {
            p = 0;
        }
        g_calls.clear();
        g_playing = false;
        g_music = MISSION_STATE_1;
        g_MpTime = 0;
        g_MpPoint = 0;
        g_MpSoundStateRelated = nullptr;
        g_ControlsLockedFlag = 0;
        D_80048394 = 0;
        g_ClockTimer = 1;
        scenario = 0;
        g_health = 1.0f;
        g_armour = 0.0f;
        g_mod = 1.0f;
    }
    void TearDown() override {
        g_MpSoundStateRelated = nullptr;
        g_SelectedDifficulty = DIFFICULTY_AGENT;
    }
    // One logic tick of `ticks`: the rules, then the clock as the tick adds it.
    static void tick(s32 ticks) {
        g_ClockTimer = ticks;
        lvlMpMatchRules();
        D_80048394 += ticks;
    }
    static void dead(s32 i, bool finished) {
        player* p = g_playerPointers[i];
        p->tolvdead = 1;
        p->redbloodfinished = finished;
        p->deathanimfinished = finished;
        p->colourfadetimemax60 = finished ? -1.0f : 10.0f;
    }
};

struct Multipliers {
    f32 cameraTime, cameraDamage, autogunDamage, autogunPending, autogunScalar, accuracy, aiDamage, aiHealth,
        explosion, autoAim, soloAmmo, reaction;
    bool operator==(const Multipliers&) const = default;
};

inline Multipliers current() {
    return {F_80030B14,
            F_80030B18,
            F_80030B24,
            g_AutogunPendingDamageTick,
            g_AutogunDamageScalar,
            g_AiAccuracyModifier,
            g_AiDamageModifier,
            g_AiHealthModifier,
            g_SpExplosionDamageMult,
            difficulty,
            g_SoloAmmoMultiplier,
            g_AiReactionSpeed};
}

inline void PrintTo(const Multipliers& m, std::ostream* os) {
    *os << m.cameraTime << ' ' << m.cameraDamage << ' ' << m.autogunDamage << ' ' << m.autogunPending << ' '
        << m.autogunScalar << ' ' << m.accuracy << ' ' << m.aiDamage << ' ' << m.aiHealth << ' '
        << m.explosion << ' ' << m.autoAim << ' ' << m.soloAmmo << ' ' << m.reaction;
}

// The table at full health, with the auto-aim strengths of the region's program.
inline void checkMultiplierTable(f32 secretAim, f32 thirdAim) {
    struct Row {
        DIFFICULTY d;
        Multipliers m;
    };
    const Row rows[] = {
        {DIFFICULTY_AGENT, {2, 2, 2, 0.5f, 0.5f, 0.6f, 0.5f, 2, 0.25f, 1.5f, 2, 0.2f}},
        {DIFFICULTY_SECRET, {1, 1, 1, 0.75f, 0.75f, 0.75f, 0.75f, 1, 0.75f, secretAim, 1.5f, 0.5f}},
        {DIFFICULTY_TULMARN, {1, 1, 1, 1, 1, 1, 1, 1, 1, thirdAim, 1, 1}},
        {DIFFICULTY_VEX, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    g_health = 0.8f;
    g_armour = 0.2f;
    for (const Row& r : rows) {
        g_SelectedDifficulty = r.d;
        lvlSetMultipliersForDifficulty();
        EXPECT_EQ(current(), r.m) << "difficulty " << r.d;
    }
}

} // namespace difftest
