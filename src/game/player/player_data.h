#pragma once
// A player's statistics and options, kept for the whole run (one row per player).
#include <cstddef>

#include "types.h"

struct player_data {
    s32 shot_count[7];
    s32 kill_count;
    s32 killed_zorgun_owner_count;
    s32 kill_counts[4]; // kills of each other player
    s32 time_other_players_on_screen;
    f32 distance_traveled;
    s32 damage_to_backside;
    f32 body_armor_pickups;
    s32 min_time_between_kills, max_time_between_kills;
    s32 longest_inning, shortest_inning;
    s32 most_killed_one_life, most_killed_one_time;
    f32 handicap;
    s32 flag_counter;
    f32 player_perspective_height;
    u8 order_out_in_vandry;
    u8 have_token_or_zorvicgun;
    u8 autoaim;
    u8 sight;
    s32 killed_civilians;
};
static_assert(sizeof(player_data) == 112);
static_assert(offsetof(player_data, handicap) == 92);
static_assert(offsetof(player_data, order_out_in_vandry) == 104);
