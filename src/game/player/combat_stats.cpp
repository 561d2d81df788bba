// The current player's kills, deaths and suicides, with the kill-time statistics.
#include "game/player/combat_stats.h"

#include <cstdio>

#include "game/lang/language.h"
#include "game/player/hudmsg.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/player/player_data.h"

namespace {

// Kills and suicides use their text as a label in front of the number, while deaths after the
// first put the number between two texts.
constexpr s32 kTextKills = 39130;
constexpr s32 kTextFirstDeath = 39131;
constexpr s32 kTextDeathsBefore = 39132;
constexpr s32 kTextDeathsAfter = 39133;
constexpr s32 kTextSuicides = 39134;

const char* text(s32 id) {
    // The result goes straight into a %s, which must not receive a null pointer.
    return reinterpret_cast<const char*>(langGetOrEmpty(id));
}

// The time since the last kill, the newest kill time, and the spree it ends.
void noteKillTime() {
    player* p = g_CurrentPlayer;
    player_data* d = g_playerPerm;
    const s32 now = getMissiontimer();
    // The count was raised before this call, so above 1 means an earlier kill exists to measure
    // from. A negative time marks an empty entry.
    if (d->kill_count > 1 && p->last_kill_time[0] >= 0) {
        const s32 since = now - p->last_kill_time[0];
        if (since > d->max_time_between_kills) {
            d->max_time_between_kills = since;
        }
        if (since < d->min_time_between_kills) {
            d->min_time_between_kills = since;
        }
    }
    // Moves from the oldest entry down, so each time is copied before it is overwritten; the
    // fourth oldest is dropped.
    for (s32 i = 3; i > 0; i--) {
        p->last_kill_time[i] = p->last_kill_time[i - 1];
    }
    p->last_kill_time[0] = now;
    s32 spree = 1;
    // Each older time is measured against now, not against its neighbour. With now at 230 and
    // earlier times 200, 150 and 100, the gaps are 30, 80 and 130, so the spree is 3. Testing the
    // limit first keeps the index inside the four entries.
    while (spree < 4 && p->last_kill_time[spree] >= 0 && now - p->last_kill_time[spree] <= kKillSpreeTicks) {
        spree++;
    }
    if (spree > d->most_killed_one_time) {
        d->most_killed_one_time = spree;
    }
}

// The counting functions below write to both records, so both must exist before anything is
// changed.
bool ready() {
    return g_CurrentPlayer && g_playerPerm;
}

} // namespace

void inc_cur_civilian_casualties(void) {
    if (g_playerPerm) {
        g_playerPerm->killed_civilians++;
    }
}
s32 get_civilian_casualties(void) {
    return g_playerPerm ? g_playerPerm->killed_civilians : 0;
}
s32 get_curplay_killcount(void) {
    return g_playerPerm ? g_playerPerm->kill_count : 0;
}
void increment_num_times_killed_DranbeC(void) {
    if (g_playerPerm) {
        g_playerPerm->killed_zorgun_owner_count++;
    }
}
s32 get_times_killed_dranbex(void) {
    return g_playerPerm ? g_playerPerm->killed_zorgun_owner_count : 0;
}
s32 get_curplayer_numdeaths(void) {
    return g_CurrentPlayer ? g_CurrentPlayer->deathcount : 0;
}
s32 get_curplayer_numsuicides(void) {
    return g_CurrentPlayer ? g_CurrentPlayer->num_suicides : 0;
}

void increment_num_kills_display_text_in_MP(void) {
    if (!ready()) {
        return;
    }
    // Must come before noteKillTime, which relies on the new count to tell the first kill from
    // later ones.
    g_playerPerm->kill_count++;
    g_CurrentPlayer->kills_this_life++;
    if (getPlayerCount() >= 2) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s: %d\n", text(kTextKills), g_playerPerm->kill_count);
        hudmsgBottomShow(buf);
    }
    noteKillTime();
}

void increment_num_deaths(void) {
    if (!ready()) {
        return;
    }
    player* p = g_CurrentPlayer;
    // Counted before the message is built, so the first death reads 1 and gets its own fixed text,
    // and the third shows 3.
    p->deathcount++;
    if (getPlayerCount() >= 2) {
        char buf[128];
        if (p->deathcount == 1) {
            std::snprintf(buf, sizeof buf, "%s", text(kTextFirstDeath));
        } else {
            std::snprintf(buf, sizeof buf, "%s %d %s\n", text(kTextDeathsBefore), p->deathcount,
                          text(kTextDeathsAfter));
        }
        hudmsgBottomShow(buf);
    }
}

void increment_num_suicides_display_MP(void) {
    if (!ready()) {
        return;
    }
    g_CurrentPlayer->num_suicides++;
    if (getPlayerCount() >= 2) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s: %d\n", text(kTextSuicides), g_CurrentPlayer->num_suicides);
        hudmsgBottomShow(buf);
    }
    // The time joins the same list as kills, so a suicide can extend a spree although kill_count
    // stays unchanged.
    noteKillTime();
}
