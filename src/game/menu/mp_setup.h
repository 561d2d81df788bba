#pragma once
// The multiplayer settings and their tables, the rules that tie them to the scenario and the
// player count, and the set-up pages: options (menu 14), stage (18), scenario (19) and teams
// (20). Game thread (front end and stage load).
#include "PR/gbi_types.h"
#include "types.h"

enum MPSCENARIOS : s32 {
    SCENARIO_NORMAL = 0,
    SCENARIO_VANDRY = 1,  // two lives
    SCENARIO_PLUVET = 2,  // flag tag
    SCENARIO_DRANBEG = 3, // one special weapon
    SCENARIO_TOBRAST = 4, // one-hit kills
    SCENARIO_2V2 = 5,
    SCENARIO_3V1 = 6,
    SCENARIO_2V1 = 7,
};
constexpr s32 MP_SCENARIO_COUNT = 8;

// Rows of the stage list in use; 1-11 are the rows a random draw may give.
enum MP_STAGE_SELECTED : s32 {
    MP_STAGE_RANDOM = 0,
    MP_STAGE_TEMPLE = 1,
    MP_STAGE_EGYPT = 11,
};

struct MP_game_length_settings {
    u16 text;       // title text
    s32 time_limit; // ticks, 0 none
    s32 point_limit;
};
constexpr s32 MP_GAME_LENGTH_COUNT = 8;
constexpr s32 MP_GAME_LENGTH_LAST_ONE_ALIVE = 7;
extern const MP_game_length_settings multi_game_lengths[MP_GAME_LENGTH_COUNT];

struct mp_stage_playercount {
    u16 text; // the scenario's name
    u8 min_players, max_players;
};
extern const mp_stage_playercount mp_player_counts[MP_SCENARIO_COUNT];

struct MP_sight_aim_settings {
    u16 text;
    u8 sight, autoaim;
};
extern const MP_sight_aim_settings mp_sight_adjust_table[4];

extern s32 selected_num_players; // 2-4 once set, 0 before the first visit
extern s32 scenario;             // MPSCENARIOS
extern s32 MP_stage_selected;    // row of the stage list in use
extern s32 game_length;          // row of multi_game_lengths
extern s32 aim_sight_adjustment; // row of mp_sight_adjust_table

// 1 selectable, 0 locked by the scenario.
extern s32 unlock_stage_select, unlock_game_length, unlock_chars, unlock_weapon_select, unlock_handicap,
    unlock_control_style, unlock_aim_sight;
// The options page's row highlights.
extern s32 highlight_players, highlight_scenario, highlight_gameselect, highlight_gamelength,
    highlight_weaponselect, highlight_character, highlight_health, highlight_controlstyle,
    highlight_aimadjustment;
extern s32 current_mp_stage_highlighted; // stage page, -1 none
extern s32 mp_scenario_highlighted;      // scenario page: the highlighted row plus 1
extern s32 teamsize;                     // teams page: the player whose team differs
extern s32 mp_teams_blink_counter;       // teams page, 0-19

// The player count in multiplayer mode, else 1.
s32 get_selected_num_players(void);
s32 get_scenario(void);
// The time (ticks) and point limits of the game length; 0 none.
s32 get_mp_timelimit(void);
s32 get_mp_pointlimit(void);
// The sight and autoaim bytes of row `aim_sight_adjustment` into all four players' data.
void copy_aim_settings_to_playerdata(void);
// Steps the sight and aim row (mod 4) and copies it to the players' data at once.
void advance_aim_settings_selection(void);
// The player's team flag byte (0 or 1); 0 for a player outside 0-3 (a write there is ignored).
s32 get_players_team_or_scenario_item_flag(s32 player);
void set_players_team_or_scenario_item_flag(s32 player, s32 flag);
// Whether row `row` of the stage list in use may be chosen with the current player count.
s32 check_if_mp_stage_unlocked(s32 row);
// The scenario's locks and game-length and weapon-set limits; a scenario outside 0-7 only
// clears the locks and is kept.
void reset_mp_options_for_scenario(s32 s);
// Sets the player count (at least 2) and fits characters, handicaps, control styles, the
// scenario and the stage to it.
void init_mp_options_for_scenario(s32 n);
// The next game length: over rows 0-3 in flag tag, else 0-6.
void select_game_length(void);
// A selectable row of 1-11 drawn at random, or -1 (and one log line) when none is.
s32 mpDrawRandomStage(void);

// The boot values of the settings.
void mpSetupSetBootValues(void);

void init_menu0E_mpoptions(void);
void update_menu0E_mpoptions(void);
void interface_menu0E_mpoptions(void);
Gfx_le* constructor_menu0E_mpoptions(Gfx_le* gdl);
void init_menu12_mpstage(void);
void update_menu12_mpstage(void);
void interface_menu12_mpstage(void);
Gfx_le* constructor_menu12_mpstage(Gfx_le* gdl);
void init_menu13_mpscenariosel(void);
void update_menu13_mpscenario(void);
void interface_menu13_mpscenario(void);
Gfx_le* constructor_menu13_mpscenario(Gfx_le* gdl);
void init_menu14_mpteamsel(void);
void update_menu14_mpteams(void);
void interface_menu14_mpteams(void);
Gfx_le* constructor_menu14_mpteams(Gfx_le* gdl);

// The page frame the teams and per-player pages share: black fill, folder, 2D preamble and the
// dividers.
Gfx_le* mpDrawPlayerPageFrame(Gfx_le* gdl);
