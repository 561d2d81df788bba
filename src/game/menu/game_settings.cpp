// Stand-in for the game settings accessors. The options start at 0 as the stand-ins before
// it answered, so nothing that reads them changes until the settings are built.
#include "game/menu/game_settings.h"

#include <atomic>

#include "audio/music.h"
#include "audio/sfx.h"

namespace {

// Written by the game thread, read by the overlay's threads through the settings snapshot.
std::atomic<s32> s_options[8];
std::atomic<u16> s_musicVolume{0x7FFF};
std::atomic<u16> s_sfxVolume{0x7FFF};
constexpr auto kRelaxed = std::memory_order_relaxed;

s32 get(int i) {
    return s_options[i].load(kRelaxed);
}
void set(int i, s32 v) {
    s_options[i].store(v, kRelaxed);
}

} // namespace

s32 get_cur_player_look_vertical_inverted(void) {
    return get(0);
}
void set_cur_player_look_vertical_inverted(s32 value) {
    set(0, value);
}
s32 cur_player_get_autoaim(void) {
    return get(1);
}
void cur_player_set_autoaim(s32 value) {
    set(1, value);
}
s32 cur_player_get_aim_control(void) {
    return get(2);
}
void cur_player_set_aim_control(s32 value) {
    set(2, value);
}
u32 cur_player_get_sight_onscreen_control(void) {
    return static_cast<u32>(get(3));
}
void cur_player_set_sight_onscreen_control(u32 value) {
    set(3, static_cast<s32>(value));
}
u32 cur_player_get_lookahead(void) {
    return static_cast<u32>(get(4));
}
void cur_player_set_lookahead(u32 value) {
    set(4, static_cast<s32>(value));
}
u32 cur_player_get_ammo_onscreen_setting(void) {
    return static_cast<u32>(get(5));
}
void cur_player_set_ammo_onscreen_setting(u32 value) {
    set(5, static_cast<s32>(value));
}
s32 cur_player_get_screen_setting(void) {
    return get(6);
}
void cur_player_set_screen_setting(s32 value) {
    set(6, value);
}
s32 get_screen_ratio(void) {
    return get(7);
}
void set_screen_ratio(s32 value) {
    set(7, value);
}

u16 get_mTrack2Vol(void) {
    return s_musicVolume.load(kRelaxed);
}
void set_mTrack2Vol(u16 volume) {
    s_musicVolume.store(volume, kRelaxed);
    musicTrack2ApplySeqpVol(volume);
}
u16 call_sndGetSfxSlotFirstNaturalVolume(void) {
    return s_sfxVolume.load(kRelaxed);
}
void sub_GAME_7F0A91A0(u16 volume) {
    s_sfxVolume.store(volume, kRelaxed);
    sndApplyVolumeAllSfxSlot(volume);
}

void gameSettingsReset(void) {
    for (int i = 0; i < 8; i++) {
        set(i, 0);
    }
    s_musicVolume.store(0x7FFF, kRelaxed);
    s_sfxVolume.store(0x7FFF, kRelaxed);
}
