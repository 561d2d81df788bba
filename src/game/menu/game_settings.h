#pragma once
// Stand-in for the game's settings: the current player's watch options and the effects
// volume, kept as plain values (no screen or HUD reacts yet).
#include "types.h"

s32 cur_player_get_autoaim(void);
void cur_player_set_autoaim(s32 on);
u32 cur_player_get_lookahead(void);
void cur_player_set_lookahead(s32 on);
u32 cur_player_get_sight_onscreen_control(void);
void cur_player_set_sight_onscreen_control(s32 on);
u32 cur_player_get_ammo_onscreen_setting(void);
void cur_player_set_ammo_onscreen_setting(s32 on);
s32 get_cur_player_look_vertical_inverted(void);
void set_cur_player_look_vertical_inverted(s32 on);
s32 cur_player_get_aim_control(void);
void cur_player_set_aim_control(s32 on);
s32 cur_player_get_screen_setting(void);
s32 get_screen_ratio(void);
// Kept by the player input layer.
s32 cur_player_get_control_type(void);
void cur_player_set_control_type(s32 style);

// The effects volume (0-32767): the natural volume of the first sound-effect slot.
u16 call_sndGetSfxSlotFirstNaturalVolume(void);
// Sets the volume of all sound-effect slots.
void sub_GAME_7F0A91A0(u16 volume);
