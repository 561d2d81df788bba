#pragma once
// The multiplayer overlay each player opens in its own view (weapon of choice and awards,
// losses, kills, scores, the pause and exit pages), the match-wide pause, stop-play and
// game-over flags other modules read, the end of a match with its awards, and each player's
// points and rank. Game thread only; the per-player calls act on the current player.
#include "PR/gbi_types.h"
#include "types.h"

// Overlay pages (player::mpmenumode).
enum MPMENU : s32 {
    MENU_GOWOC = 0, // weapon of choice and awards
    MENU_LOSSES = 1,
    MENU_KILLS = 2,
    MENU_SCORES = 3,
    MENU_PAUSE = 4,
    MENU_EXIT = 5,
    MENU_EXIT_CONFIRM = 6,
    MENU_FINISHED = 7,
};

// Award bits (AwardMetrics::awards); bit n names text g_AwardNames[n].
enum AWARD : u32 {
    AWARD_MOSTSUICIDAL = 0x1,
    AWARD_WHONEEDSAMMO = 0x2,
    AWARD_WHERESTHEARMOUR = 0x4,
    AWARD_ACNEGATIVE10 = 0x8,
    AWARD_MARKSMANSHIP = 0x10,
    AWARD_MOSTPROFESSIONAL = 0x20,
    AWARD_MOSTDEADLY = 0x40,
    AWARD_MOSTHARMLESS = 0x80,
    AWARD_MOSTCOWARDLY = 0x100,
    AWARD_MOSTFRANTIC = 0x200,
    AWARD_MOSTHONORABLE = 0x400,
    AWARD_MOSTDISHONORABLE = 0x800,
    AWARD_SHORTESTINNINGS = 0x1000,
    AWARD_LONGESTINNINGS = 0x2000,
    AWARD_DOUBLEKILL = 0x4000,
    AWARD_TRIPLEKILL = 0x8000,
    AWARD_QUADKILL = 0x10000,
};
constexpr s32 AWARD_COUNT = 17;
extern const u16 g_AwardNames[AWARD_COUNT];

// Overlay texts of the shared bank 40 (the awards' are 40960 to 40976).
enum : s32 {
    MPMENU_STR_11_RANK1ST = 40977,
    MPMENU_STR_12_RANK2ND = 40978,
    MPMENU_STR_13_RANK3RD = 40979,
    MPMENU_STR_14_RANK4TH = 40980,
    MPMENU_STR_15_PLAY = 40981,
    MPMENU_STR_16_GAMEOVER = 40982,
    MPMENU_STR_17_STARTTTOEXIT = 40983,
    MPMENU_STR_18_PAUSED = 40984,
    MPMENU_STR_19_PAUSE = 40985,
    MPMENU_STR_1A_EXIT = 40986,
    MPMENU_STR_1B_SCORES = 40987,
    MPMENU_STR_1C_P = 40988,
    MPMENU_STR_1D_KILLS = 40989,
    MPMENU_STR_1E_LOSSES = 40990,
    MPMENU_STR_1F_WEAPONOFCHOICE = 40991,
    MPMENU_STR_20_CANCEL = 40992,
    MPMENU_STR_21_CONFIRM = 40993,
    MPMENU_STR_22_PRESSSTART_LF = 40994,
};

// Number colours of display_text_for_playerdata_on_MP_menu.
enum TEXTCOLORS : s32 {
    GREEN_NORMAL = 0,
    GREEN_HIGHLIGHT = 1,
    RED_NORMAL = 2,
    RED_HIGHLIGHT = 3,
    BLUE_NORMAL = 4,
    BLUE_HIGHLIGHT = 5,
};

// One player's figures at the end of a match.
struct AwardMetrics {
    s32 num_shots;
    s32 num_headshots;
    s32 num_kills;
    s32 num_deaths; // by anyone, itself included
    s32 num_suicides;
    f32 ks_ratio; // 100 x kills / (shots + 1)
    f32 kd_ratio; // 100 x kills / (deaths + 1)
    s32 damage_to_backside;
    s32 time_other_players_on_screen;
    f32 avg_km_per_hour;
    f32 body_armor_pickups;
    u32 awards; // AWARD bits
    s32 longest_inning;
    s32 shortest_inning;
};
extern AwardMetrics g_AwardMetrics[4];

// Match-wide state; stage load clears the three flags.
extern s32 g_pausedFlag;
extern s32 who_paused;
extern s32 g_stopPlayFlag;
// 0 while playing; above 1 the ticks left before the game-over pages open; 1 once they are.
extern s32 g_gameOverFlag;
extern s32 chevron_glow, chevron_glow_timer;
extern s32 alt_gameover_msg, alt_gameover_msg_timer;

// Stage load: clears the stop-play, game-over and pause flags.
void mpwatchUnpauseGame(void);
// Play has stopped (the match rules wait for a death sequence before the end).
void mpwatchSetStopPlayFlag(void);
s32 checkGamePaused(void);
// 1 when the current player may act: always with one player; otherwise while play goes on
// and the player's overlay is closed.
s32 disablePlayerActionsWhenPausedOrInMpMenu(void);
// The current player's health gauges show: never once the game is over; else while the
// overlay is open or its health display time lasts.
s32 mpwatchShouldDisplayGauges(void);

// Ends the match: game-over music, controls locked and paused, every player's overlay on the
// scores page with its metrics, awards and award texts. A non-zero argument delays the
// game-over pages by the region's countdown; 0 opens them at once.
void mpCalculateAwards(s32 gameoverdelay);
// Player n's points in the selected scenario (0 for a player outside 0-3 or a scenario
// beyond the table).
s32 get_points_for_mp_player(s32 player);
// Bytes write_playerrank_to_buffer may write, the terminator included.
constexpr s32 kMpRankTextBytes = 64;
// Writes the player's rank text (equal points share a rank) into `buffer`.
void write_playerrank_to_buffer(char* buffer, s32 player);

// The overlay's input for the current player: once per player per frame (movement pass).
void mpwatchMenuTick(void);
// Draws the current player's overlay, or its press-start prompt while it waits dead.
Gfx_le* mp_watch_menu_display(Gfx_le* gdl);
// A number ("%d") centred on x with its top at y in a TEXTCOLORS colour; other colours draw
// nothing.
Gfx_le* display_text_for_playerdata_on_MP_menu(Gfx_le* gdl, s32 x, s32 y, s32 number, s32 colour);

// Page predicates, as the input tick applies them: right from pages 0-2 and 4, and from the
// scores page before the game is over; left from pages 2-5, and from the losses page once the
// game is over.
bool mpwatchPageRightAllowed(s32 page);
bool mpwatchPageLeftAllowed(s32 page);
// The rank shows in every scenario but the two-lives one, where only when asked with
// `playing` 0 (play has stopped or the game is over).
bool mpwatchShowsRank(s32 playing);
// The scores page and its numbers show in scenarios 0 and 3 to 7.
bool mpwatchShowsScores(void);
