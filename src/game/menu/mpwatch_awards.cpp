// The end of a multiplayer match: each player's metrics, the award searches and the award
// texts; the points of a player in the selected scenario and its rank.
#include "game/menu/mpwatch.h"

#include <cstdio>

#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/mission_result.h"
#include "game/player/combat_stats.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/tolvinv.h"
#include "game/stage/lv.h"
#include "region.h"

// Turns the raw counters of a finished match into award bits, award texts and a placing. The
// closing pass makes each player current in turn to fill one row of g_AwardMetrics, then compares
// the rows to hand out award bits, and last turns up to two bits per player into text pointers.
// That order matters, as a search needs the rows filled and a text needs the bits. Points and rank
// are worked out on demand from the same g_playerPlayerData counters and do not touch the metrics.
// Ties and texts draw from the game's one random generator, so the sequence of calls decides the
// results.
const u16 g_AwardNames[AWARD_COUNT] = {
    40960, 40961, 40962, 40963, 40964, 40965, 40966, 40967, 40968,
    40969, 40970, 40971, 40972, 40973, 40974, 40975, 40976,
};

AwardMetrics g_AwardMetrics[4] = {};

namespace {

constexpr s32 kScenarioVandry = 1;
constexpr s32 kScenarioPluvet = 2;
constexpr s32 kScenario2v2 = 5;
constexpr s32 kScenario3v1 = 6;
constexpr s32 kScenario2v1 = 7;
// Serves both as the index into g_AwardNames and as the bit to clear once the text is used; 16 is
// the last of the 17 entries.
constexpr s32 kQuadKillBit = 16;

// Clamped to 0..kMaxPlayers because the callers use the result as a loop bound over arrays with
// one entry per player.
s32 playerCount() {
    const s32 n = getPlayerCount();
    return n < 0 ? 0 : (n > kMaxPlayers ? kMaxPlayers : n);
}

// The player whose value wins, in player order; every tie is settled by a coin flip, heads
// taking the later player.
template <typename Value, typename Better> s32 search(s32 n, Value value, Better better) {
    s32 best = 0;
    for (s32 i = 1; i < n; i++) {
        // The draw sits behind the equality test, so random numbers are used up only on ties. In a
        // three-way tie the odds are not even: the last player wins half the time, the first two a
        // quarter each.
        if (better(value(i), value(best))) {
            best = i;
        } else if (value(i) == value(best) && (randomGetNext() & 1)) {
            best = i;
        }
    }
    return best;
}
template <typename Value> s32 searchMax(s32 n, Value value) {
    return search(n, value, [](auto a, auto b) { return a > b; });
}
template <typename Value> s32 searchMin(s32 n, Value value) {
    return search(n, value, [](auto a, auto b) { return a < b; });
}

// The shot registers belong to the current player, so player i must have been made current before
// this runs.
void metricsFor(s32 i, s32 n) {
    AwardMetrics& m = g_AwardMetrics[i];
    const player_data& d = g_playerPlayerData[i];
    m = {};
    m.num_shots = get_curplayer_shot_register(SHOT_REGISTER_TOTAL);
    m.num_headshots = get_curplayer_shot_register(SHOT_REGISTER_HEAD);
    for (s32 j = 0; j < n; j++) {
        // This sum includes j == i, so a suicide is also a death: two deaths by others and one
        // suicide give num_deaths 3 and num_suicides 1. Kills leave the own entry out.
        m.num_deaths += g_playerPlayerData[j].kill_counts[i];
        if (j != i) {
            m.num_kills += d.kill_counts[j];
        }
    }
    m.num_suicides = d.kill_counts[i];
    // The + 1 keeps the divisor above zero for a player who never fired. 10 kills with 49 shots
    // give 100 * 10 / 50 = 20.
    m.ks_ratio = 100.0f * static_cast<f32>(m.num_kills) / static_cast<f32>(m.num_shots + 1);
    m.kd_ratio = 100.0f * static_cast<f32>(m.num_kills) / static_cast<f32>(m.num_deaths + 1);
    m.damage_to_backside = d.damage_to_backside;
    m.time_other_players_on_screen = d.time_other_players_on_screen;
    m.body_armor_pickups = d.body_armor_pickups;
    m.longest_inning = d.longest_inning;
    m.shortest_inning = d.shortest_inning;
    // Kilometres (distance in centimetres) per hour (216,000 sixtieths of a second).
    m.avg_km_per_hour =
        (d.distance_traveled / 100000.0f) / (static_cast<f32>(getMissiontimer() + 1) / 216000.0f);
    m.awards = 0;
}

void give(s32 i, u32 award) {
    g_AwardMetrics[i].awards |= award;
}

// Each search names one winner even if nobody did anything notable, so most awards test the
// winner's value before giving the bit. Reordering the searches would reorder the tie draws.
void searchAwards(s32 n) {
    AwardMetrics* m = g_AwardMetrics;
    s32 w = searchMax(n, [&](s32 i) { return m[i].num_suicides; });
    if (m[w].num_suicides > 0) {
        give(w, AWARD_MOSTSUICIDAL);
    }
    w = searchMin(n, [&](s32 i) { return m[i].num_shots; });
    if (m[w].num_shots <= 99) {
        give(w, AWARD_WHONEEDSAMMO);
    }
    w = searchMin(n, [&](s32 i) { return m[i].body_armor_pickups; });
    if (m[w].body_armor_pickups <= 2.0f) {
        give(w, AWARD_WHERESTHEARMOUR);
    }
    w = searchMax(n, [&](s32 i) { return m[i].body_armor_pickups; });
    if (m[w].body_armor_pickups > 6.0f) {
        give(w, AWARD_ACNEGATIVE10);
    }
    w = searchMax(n, [&](s32 i) { return m[i].num_headshots; });
    if (m[w].num_headshots > 0) {
        give(w, AWARD_MARKSMANSHIP);
    }
    w = searchMax(n, [&](s32 i) { return m[i].ks_ratio; });
    if (m[w].ks_ratio > 0.0f) {
        give(w, AWARD_MOSTPROFESSIONAL);
    }
    w = searchMax(n, [&](s32 i) { return m[i].kd_ratio; });
    if (m[w].kd_ratio > 0.0f) {
        give(w, AWARD_MOSTDEADLY);
    }
    // No threshold here or for the next award: some player gets each of them in every match.
    give(searchMin(n, [&](s32 i) { return m[i].kd_ratio; }), AWARD_MOSTHARMLESS);
    give(searchMin(n, [&](s32 i) { return m[i].time_other_players_on_screen; }), AWARD_MOSTCOWARDLY);
    w = searchMax(n, [&](s32 i) { return m[i].avg_km_per_hour; });
    // Strictly above 10: 50,000 cm with the timer at 10,799 is 0.5 km in 0.05 hours, exactly 10,
    // and earns nothing.
    if (m[w].avg_km_per_hour > 10.0f) {
        give(w, AWARD_MOSTFRANTIC);
    }
    const s32 honourable = searchMin(n, [&](s32 i) { return m[i].damage_to_backside; });
    give(honourable, AWARD_MOSTHONORABLE);
    w = searchMax(n, [&](s32 i) { return m[i].damage_to_backside; });
    // If all players took equal damage, both searches are settled by coin flips and can land on
    // the same player, who then keeps only the honourable award.
    if (m[w].damage_to_backside > 0 && w != honourable) {
        give(w, AWARD_MOSTDISHONORABLE);
    }
    w = searchMax(n, [&](s32 i) { return m[i].longest_inning; });
    if (m[w].longest_inning > 0) {
        give(w, AWARD_LONGESTINNINGS);
    }
    w = searchMin(n, [&](s32 i) { return m[i].shortest_inning; });
    // A zero wins the minimum search and then fails this test, so values of 0, 40 and 60 give the
    // award to nobody.
    if (m[w].shortest_inning > 0) {
        give(w, AWARD_SHORTESTINNINGS);
    }
    // Judged per player and not by a search, so several players can earn the same one; each gets
    // only the bit for their largest multiple kill.
    for (s32 i = 0; i < n; i++) {
        switch (g_playerPlayerData[i].most_killed_one_time) {
        case 4:
            give(i, AWARD_QUADKILL);
            break;
        case 3:
            give(i, AWARD_TRIPLEKILL);
            break;
        case 2:
            give(i, AWARD_DOUBLEKILL);
            break;
        default:
            break;
        }
    }
}

char* awardText(s32 bit) {
    return reinterpret_cast<char*>(langGet(g_AwardNames[bit]));
}

// Random draws until one (mod 17) names a bit of `awards`.
s32 drawAward(u32 awards, u32 first) {
    u32 r = first;
    // Loops until a set bit is hit, so `awards` must have a bit among the lowest 17 or it never
    // ends; both callers test for nonzero first. With bits 3 and 5 set, a draw of 20 gives 3 and
    // stops, while 18 gives 1 and draws again.
    while (!(awards & (1u << (r % AWARD_COUNT)))) {
        r = randomGetNext();
    }
    return static_cast<s32>(r % AWARD_COUNT);
}

// The random draws here are what a demo replays: a player without awards draws twice and
// shows no text; with awards (no quad kill) its first draw is the first try of the search.
void assignTexts(s32 i) {
    player* p = g_playerPointers[i];
    u32 awards = g_AwardMetrics[i].awards;
    s32 bit = -1;
    // A quad kill takes the first text outright, without the opening draw.
    if (awards & AWARD_QUADKILL) {
        bit = kQuadKillBit;
    } else {
        const u32 first = randomGetNext();
        if (awards) {
            bit = drawAward(awards, first);
        }
    }
    if (bit >= 0) {
        p->ptr_text_first_mp_award = awardText(bit);
        // Removed so the second text cannot repeat the first; a player with a single award has
        // nothing left and gets no second text.
        awards &= ~(1u << bit);
    }
    // The value is thrown away, but the draw must stay to keep the random sequence in step.
    randomGetNext();
    if (awards) {
        p->ptr_text_second_mp_award = awardText(drawAward(awards, randomGetNext()));
    }
}

bool teamScenario(s32 s) {
    return s == kScenario2v2 || s == kScenario3v1 || s == kScenario2v1;
}

} // namespace

void mpCalculateAwards(s32 gameoverdelay) {
    sndDeactivateAllSfxByFlag_1();
    set_missionstate(MISSION_STATE_0);
    musicTrack1ApplySeqpVol(sub_GAME_7F0C0BF0());
    g_musicXTrack1Fade = 0;
    musicTrack1Play(M_INTROSWOOSH);
    lvlSetControlsLockedFlag(1);
    g_pausedFlag = 1;
    alt_gameover_msg = 1;
    alt_gameover_msg_timer = g_region.pal ? 16 : 20;
    chevron_glow = 0;
    chevron_glow_timer = 0;
    g_gameOverFlag = gameoverdelay ? (g_region.pal ? 250 : 300) : 1;

    const s32 n = playerCount();
    // Remembered because the loop changes the current player for the calls that work on it, and
    // put back before the searches.
    const s32 current = get_cur_playernum();
    for (s32 i = 0; i < n; i++) {
        if (!g_playerPointers[i]) {
            continue;
        }
        set_cur_player(i);
        player* p = g_CurrentPlayer;
        p->mpmenuon = 1;
        p->mpmenumode = MENU_SCORES;
        // assignTexts writes these only when there is an award, so they are cleared first to keep
        // an earlier match's text from showing.
        p->ptr_text_first_mp_award = nullptr;
        p->ptr_text_second_mp_award = nullptr;
        s32 right = 0, left = 0;
        tolvinvGetWeaponOfChoice(&right, &left);
        store_favorite_weapon_current_player(right, left);
        metricsFor(i, n);
    }
    set_cur_player(current);
    searchAwards(n);
    for (s32 i = 0; i < n; i++) {
        if (g_playerPointers[i]) {
            assignTexts(i);
        }
    }
}

s32 get_points_for_mp_player(s32 n) {
    if (n < 0 || n >= kMaxPlayers) {
        return 0;
    }
    const s32 s = get_scenario();
    const s32 players = playerCount();
    const player_data& d = g_playerPlayerData[n];
    if (s < 0 || s > kScenario2v1) {
        return 0;
    }
    if (s == kScenarioVandry) {
        // A higher order number means fewer points: 1 gives 3 and 3 gives 1.
        return 4 - d.order_out_in_vandry;
    }
    if (s == kScenarioPluvet) {
        return d.flag_counter;
    }
    if (teamScenario(s)) {
        // In the team scenarios this field holds the team, and each member is credited with the
        // whole team's total.
        const u8 team = d.have_token_or_zorvicgun;
        s32 points = 0;
        for (s32 p = 0; p < players; p++) {
            if (g_playerPlayerData[p].have_token_or_zorvicgun != team) {
                continue;
            }
            for (s32 j = 0; j < players; j++) {
                const s32 k = g_playerPlayerData[p].kill_counts[j];
                // Kills within the team count against it, suicides included, since j == p is the
                // same team. Seven kills of opponents and one of a teammate make 6.
                points += g_playerPlayerData[j].have_token_or_zorvicgun == team ? -k : k;
            }
        }
        return points;
    }
    s32 points = 0;
    for (s32 j = 0; j < players; j++) {
        if (j != n) {
            points += d.kill_counts[j];
        }
    }
    // Own kills of oneself are subtracted and each owner kill adds a bonus that grows with the
    // field. With 4 players, 5 kills, 1 suicide and 2 owner kills the result is 5 - 1 + 2 * 2 = 8;
    // with 2 players the bonus is zero.
    return points - d.kill_counts[n] + (players - 2) * d.killed_zorgun_owner_count;
}

void write_playerrank_to_buffer(char* buffer, s32 player) {
    if (!buffer) {
        return;
    }
    const s32 n = playerCount();
    s32 sorted[kMaxPlayers] = {};
    for (s32 i = 0; i < n; i++) {
        sorted[i] = get_points_for_mp_player(i);
    }
    // Equal values are never swapped.
    for (s32 pass = 0; pass + 1 < n; pass++) {
        for (s32 i = 0; i + 1 < n - pass; i++) {
            if (sorted[i] < sorted[i + 1]) {
                const s32 t = sorted[i];
                sorted[i] = sorted[i + 1];
                sorted[i + 1] = t;
            }
        }
    }
    const s32 mine = get_points_for_mp_player(player);
    s32 rank = 0;
    // Stops at the first equal value, so tied players share the better place: 7, 5, 5, 2 gives
    // ranks 0, 1, 1, 3. The bound keeps the index inside the sorted values.
    while (rank < n - 1 && sorted[rank] != mine) {
        rank++;
    }
    const s32 s = get_scenario();
    s32 text = MPMENU_STR_11_RANK1ST;
    switch (rank) {
    case 0:
        break;
    case 1:
        text = MPMENU_STR_12_RANK2ND;
        break;
    case 2:
        // Two teams: the losing pair is second.
        text = s == kScenario2v2 || s == kScenario2v1 ? MPMENU_STR_12_RANK2ND : MPMENU_STR_13_RANK3RD;
        break;
    default:
        // In 3v1 a winning trio fills ranks 0 to 2, so the lone loser lands here and is shown as
        // second.
        text = s == kScenario3v1 ? MPMENU_STR_12_RANK2ND : MPMENU_STR_14_RANK4TH;
        break;
    }
    // The caller's buffer must hold kMpRankTextBytes; longer text is cut and still terminated.
    std::snprintf(buffer, kMpRankTextBytes, "%s", reinterpret_cast<const char*>(langGetOrEmpty(text)));
}
