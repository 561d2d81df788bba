// Stand-in for the game settings accessors. The options start at 0 as the stand-ins before
// it answered, so nothing that reads them changes until the settings are built.
#include "game/menu/game_settings.h"

#include "audio/music.h"
#include "audio/sfx.h"

namespace {
s32 s_options[8];
u16 s_musicVolume = 0x7FFF;
} // namespace

s32 get_cur_player_look_vertical_inverted(void) {
    return s_options[0];
}
void set_cur_player_look_vertical_inverted(s32 value) {
    s_options[0] = value;
}
s32 cur_player_get_autoaim(void) {
    return s_options[1];
}
void cur_player_set_autoaim(s32 value) {
    s_options[1] = value;
}
s32 cur_player_get_aim_control(void) {
    return s_options[2];
}
void cur_player_set_aim_control(s32 value) {
    s_options[2] = value;
}
u32 cur_player_get_sight_onscreen_control(void) {
    return static_cast<u32>(s_options[3]);
}
void cur_player_set_sight_onscreen_control(u32 value) {
    s_options[3] = static_cast<s32>(value);
}
u32 cur_player_get_lookahead(void) {
    return static_cast<u32>(s_options[4]);
}
void cur_player_set_lookahead(u32 value) {
    s_options[4] = static_cast<s32>(value);
}
u32 cur_player_get_ammo_onscreen_setting(void) {
    return static_cast<u32>(s_options[5]);
}
void cur_player_set_ammo_onscreen_setting(u32 value) {
    s_options[5] = static_cast<s32>(value);
}
s32 cur_player_get_screen_setting(void) {
    return s_options[6];
}
void cur_player_set_screen_setting(s32 value) {
    s_options[6] = value;
}
s32 get_screen_ratio(void) {
    return s_options[7];
}
void set_screen_ratio(s32 value) {
    s_options[7] = value;
}

u16 get_mTrack2Vol(void) {
    return s_musicVolume;
}
void set_mTrack2Vol(u16 volume) {
    s_musicVolume = volume;
    musicTrack2ApplySeqpVol(volume);
}
u16 call_sndGetSfxSlotFirstNaturalVolume(void) {
    return sndGetSfxSlotFirstNaturalVolume();
}
void sub_GAME_7F0A91A0(u16 volume) {
    sndApplyVolumeAllSfxSlot(volume);
}

void gameSettingsReset(void) {
    for (s32& o : s_options) {
        o = 0;
    }
    s_musicVolume = 0x7FFF;
}
