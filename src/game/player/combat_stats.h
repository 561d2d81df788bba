#pragma once
// The current player's combat counters: shots and hits by register, kills and the times
// between them, deaths, suicides and civilian casualties, with the multiplayer messages for
// kills, deaths and suicides. Game thread only; each acts on the current player.
#include "types.h"

// Kill-time window: kills this close together count as one spree.
constexpr s32 kKillSpreeTicks = 120;

// +1 in the register (SHOT_REGISTER) when the item's stats carry the shot-statistics flag.
void inc_curplayer_hitcount_with_weapon(s32 item, s32 shotregister);
s32 get_curplayer_shot_register(s32 shotregister); // 0 for a register outside the table

void inc_cur_civilian_casualties(void);
s32 get_civilian_casualties(void);
s32 get_curplay_killcount(void);
// Kills of the holder of the special weapon in its multiplayer scenario.
void increment_num_times_killed_DranbeC(void);
s32 get_times_killed_dranbex(void);
s32 get_curplayer_numdeaths(void);
s32 get_curplayer_numsuicides(void);

// A kill, a death, a suicide (with several players each shows its bottom message).
void increment_num_kills_display_text_in_MP(void);
void increment_num_deaths(void);
void increment_num_suicides_display_MP(void);
