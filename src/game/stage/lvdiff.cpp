// Difficulty multipliers and multiplayer match rules.
#include "game/stage/lvdiff.h"

#include <cmath>

#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "base/system.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/frontend_services.h"
#include "game/player/hudmsg.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "mods/rommod.h"
#include "region.h"
#include "game/player/tolvdamage.h"

// Turns the selected difficulty into the global damage, health, accuracy and reaction factors, and
// decides when a multiplayer match is over. The factors are rewritten from a constant table on
// each call, with Agent's damage entries softened as the current player nears death. The match
// rules look at the stage clock, the scores and the death counts, and each of them ends the match
// through the same awards call. They read the stage clock before the current tick is added to it,
// so a deadline is noticed by comparing the clock before and after the tick.
f32 F_80030B14 = 1.0f, F_80030B18 = 1.0f, F_80030B24 = 1.0f;
f32 g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f, g_SoloAmmoMultiplier = 1.0f;
f32 g_SpExplosionDamageMult = 1.0f;
f32 difficulty = 1.0f;

namespace {

constexpr s32 kTextOneMinuteLeft = 0xB044;
constexpr s16 kCountdownSfx = 161;
constexpr s32 kOneMinuteTicks = kRegion.pal ? 3000 : 3600;
constexpr s32 kTenSecondsTicks = kRegion.pal ? 500 : 600;

struct Multipliers {
    f32 cameraTime, cameraDamage, autogunDamage;
    f32 autogunPending, autogunScalar; // times the ramp on Agent
    f32 accuracy;
    f32 aiDamage; // times the ramp on Agent
    f32 aiHealth;
    f32 explosion; // times the ramp on Agent
    f32 autoAim;
    f32 soloAmmo;
    f32 reaction;
};

// Rows are indexed directly by the difficulty's number, so their order must follow the enum. The
// first row is Agent's.
constexpr Multipliers kByDifficulty[4] = {
    {2.0f, 2.0f, 2.0f, 0.5f, 0.5f, 0.6f, 0.5f, 2.0f, 0.25f, 1.5f, 2.0f, 0.2f},
    {1.0f, 1.0f, 1.0f, 0.75f, 0.75f, 0.75f, 0.75f, 1.0f, 0.75f, kRegion.pal ? 0.75f : 1.1f, 1.5f, 0.5f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, kRegion.pal ? 0.2f : 0.75f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
};

// Agent's ramp over health plus armour: half the damage close to death, all of it above 0.6.
f32 agentRamp() {
    if (g_CurrentPlayer == nullptr) {
        return 1.0f; // set before any player is made
    }
    const f32 h = currentPlayerGetHealth() + currentPlayerGetArmor();
    if (h <= 0.125f) {
        return 0.5f;
    }
    if (h > 0.6f) {
        return 1.0f;
    }
    // A straight line that meets both limits: 0.5 at 0.125 and 1.0 at 0.6. A total of 0.3 gives
    // 0.175 * 0.5 / 0.475 + 0.5, about 0.68, which turns Agent's guard damage of 0.5 into about
    // 0.34.
    return (h - 0.125f) * 0.5f / 0.475f + 0.5f;
}

// A death is over once the blood and the animation have finished and the fade time has gone
// negative.
bool stillDying(const player* p) {
    return !p->redbloodfinished || !p->deathanimfinished || p->colourfadetimemax60 >= 0.0f;
}

// Moves the mission state on from 6 once somebody is dead and no dead player's blood effect is
// still running. One unfinished effect holds the change back for everybody.
void deathMusic(s32 players) {
    if (get_mission_state() != MISSION_STATE_6) {
        return;
    }
    bool anyDead = false;
    for (s32 i = 0; i < players; i++) {
        const player* p = g_playerPointers[i];
        if (p && p->tolvdead) {
            anyDead = true;
            if (!p->redbloodfinished) {
                return;
            }
        }
    }
    if (anyDead) {
        set_missionstate(MISSION_STATE_1);
    }
}

void timeLimit(s32 players) {
    const s32 before = D_80048394;
    const s32 after = before + g_ClockTimer;
    const s32 minuteMark = g_MpTime - kOneMinuteTicks;
    // True on the one tick that crosses the mark. With a limit of 36000 at 60 ticks a second the
    // mark is 32400, so a tick from 32399 to 32401 shows the message. A tick of length 0 crosses
    // nothing.
    if (before < minuteMark && minuteMark <= after) {
        // The message goes to the current player, so each one is made current in turn and the
        // original is restored afterwards.
        const s32 current = get_cur_playernum();
        for (s32 i = 0; i < players; i++) {
            set_cur_player(i);
            jp_hudmsgBottomShow(reinterpret_cast<char*>(langGetOrEmpty(kTextOneMinuteLeft)));
        }
        set_cur_player(current);
    }
    // The stored sound handle keeps the countdown from being started again on each later tick.
    if (after >= g_MpTime - kTenSecondsTicks && !g_MpSoundStateRelated && !g_ControlsLockedFlag) {
        g_MpSoundStateRelated =
            sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kCountdownSfx, nullptr);
    }
    // The handle stays set after the stop, so the playing state tells whether there is still
    // something to silence.
    if (g_ControlsLockedFlag && g_MpSoundStateRelated && sndGetPlayingState(g_MpSoundStateRelated)) {
        sndDeactivate(g_MpSoundStateRelated);
    }
    if (before < g_MpTime && g_MpTime <= after) {
        mpCalculateAwards(0);
    }
}

void pointLimit(s32 players) {
    s32 reached = 0;
    s32 dying = 0;
    for (s32 i = 0; i < players; i++) {
        if (get_points_for_mp_player(i) >= g_MpPoint) {
            reached++;
        }
        const player* p = g_playerPointers[i];
        // Counts every player whose death is still playing, not just those who reached the limit.
        if (p && p->tolvdead && stillDying(p)) {
            dying++;
        }
    }
    if (reached == 0) {
        return;
    }
    // The leader's death sequence plays out before the awards.
    if (dying == 0) {
        mpCalculateAwards(0);
    } else {
        mpwatchSetStopPlayFlag();
    }
}

void twoLives(s32 players) {
    s32 alive = 0;
    for (s32 i = 0; i < players; i++) {
        if (g_playerPointers[i] && !g_playerPointers[i]->tolvdead) {
            alive++;
        }
    }
    s32 out = 0;
    s32 finished = 0;
    for (s32 i = 0; i < players; i++) {
        s32 deaths = 0;
        // Sums the column for player i over all rows, which gives the number of times that player
        // was killed by anyone.
        for (const player_data& row : g_playerPlayerData) {
            deaths += row.kill_counts[i];
        }
        const player* p = g_playerPointers[i];
        // One death still leaves a life, so a player is out from the second death on.
        if (deaths <= 1 || !p) {
            continue;
        }
        out++;
        if (g_playerPlayerData[i].order_out_in_vandry == 0) {
            // Finishing place, written once because 0 means not yet placed. With three others
            // still alive the player gets 4, with one left 2. Players who go out on the same tick
            // get the same place.
            g_playerPlayerData[i].order_out_in_vandry = static_cast<u8>(alive + 1);
        }
        if (p->redbloodfinished && p->deathanimfinished && p->colourfadetimemax60 < 0.0f) {
            finished++;
        }
    }
    // One player may remain. With four players the awards come when three deaths have played out;
    // three out but still dying only raises the stop flag.
    if (finished >= players - 1) {
        mpCalculateAwards(0);
    } else if (out >= players - 1) {
        mpwatchSetStopPlayFlag();
    }
}

} // namespace

void lvlSetMultipliersForDifficulty(void) {
    const s32 d = static_cast<s32>(g_SelectedDifficulty);
    if (d < DIFFICULTY_AGENT || d > DIFFICULTY_VEX) {
        return;
    }
    const Multipliers& m = kByDifficulty[d];
    const f32 ramp = d == DIFFICULTY_AGENT ? agentRamp() : 1.0f;
    F_80030B14 = m.cameraTime;
    F_80030B18 = m.cameraDamage;
    F_80030B24 = m.autogunDamage;
    g_AutogunPendingDamageTick = ramp * m.autogunPending;
    g_AutogunDamageScalar = ramp * m.autogunScalar;
    g_AiAccuracyModifier = m.accuracy;
    g_AiDamageModifier = ramp * m.aiDamage;
    g_AiHealthModifier = m.aiHealth;
    g_SpExplosionDamageMult = ramp * m.explosion;
    difficulty = m.autoAim;
    g_SoloAmmoMultiplier = m.soloAmmo;
    g_AiReactionSpeed = m.reaction;
    // A factor that is not a number or infinite would poison every hit from here on, so it is
    // left out; this runs every tick, so it is said once.
    const f32 mod = rommodDamageGlobal();
    if (!std::isfinite(mod)) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            sysLogPrintf(LOG_WARNING,
                         "lvdiff: the mod's damage factor %f is not a finite number, not applied",
                         static_cast<double>(mod));
        }
    } else if (mod != 1.0f) {
        // The mod's factor does not build up from tick to tick, because both values were freshly
        // written from the table above.
        g_AiDamageModifier *= mod;
        g_AutogunDamageScalar *= mod;
    }
}

void lvlMpMatchRules(void) {
    const s32 players = getPlayerCount();
    deathMusic(players);
    // Runs even when the tick length is 0, unlike the two rules below, so the countdown can still
    // be silenced while the controls are locked.
    if (g_MpTime > 0) {
        timeLimit(players);
    }
    if (g_MpPoint > 0 && g_ClockTimer > 0) {
        pointLimit(players);
    }
    if (get_scenario() == SCENARIO_VANDRY && g_ClockTimer > 0) {
        twoLives(players);
    }
}
