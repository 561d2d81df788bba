#pragma once
// Stand-in for the game settings accessors: the eight display and control options and the
// two volumes, held here with getters and setters until the watch menu's settings exist.
#include "types.h"

enum SCREEN_SIZE_OPTION : s32 {
    SCREEN_SIZE_FULLSCREEN = 0,
    SCREEN_SIZE_WIDESCREEN = 1,
    SCREEN_SIZE_CINEMA = 2,
};

enum SCREEN_RATIO_OPTION : s32 {
    SCREEN_RATIO_NORMAL = 0,
    SCREEN_RATIO_16_9 = 1,
};

s32 get_cur_player_look_vertical_inverted(void);
void set_cur_player_look_vertical_inverted(s32 value);
s32 cur_player_get_autoaim(void);
void cur_player_set_autoaim(s32 value);
s32 cur_player_get_aim_control(void);
void cur_player_set_aim_control(s32 value);
u32 cur_player_get_sight_onscreen_control(void);
void cur_player_set_sight_onscreen_control(u32 value);
u32 cur_player_get_lookahead(void);
void cur_player_set_lookahead(u32 value);
u32 cur_player_get_ammo_onscreen_setting(void);
void cur_player_set_ammo_onscreen_setting(u32 value);
s32 cur_player_get_screen_setting(void);
void cur_player_set_screen_setting(s32 value);
s32 get_screen_ratio(void);
void set_screen_ratio(s32 value);

// The music volume (0-32767) and the sound-effects volume kept by the sound system.
u16 get_mTrack2Vol(void);
void set_mTrack2Vol(u16 volume);
u16 call_sndGetSfxSlotFirstNaturalVolume(void);
void sub_GAME_7F0A91A0(u16 volume);

// Puts every option and the music volume back to the values the stand-in starts with.
void gameSettingsReset(void);
