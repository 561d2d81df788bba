// Stand-in for the game's settings: the current player's options as plain values and the
// effects volume, also handed to the sound-effect player.
#include "game/menu/game_settings.h"

#include <atomic>

#include "audio/sfx.h"

namespace {
// Written by the game thread, read by the overlay's threads through the settings snapshot.
std::atomic<s32> s_autoaim{0};
std::atomic<s32> s_lookahead{0};
std::atomic<s32> s_sight{0};
std::atomic<s32> s_ammo{0};
std::atomic<s32> s_lookInverted{0};
std::atomic<s32> s_aimControl{0};
std::atomic<u16> s_sfxVolume{0x7FFF};
constexpr auto kRelaxed = std::memory_order_relaxed;
} // namespace

s32 cur_player_get_autoaim(void) {
    return s_autoaim.load(kRelaxed);
}
void cur_player_set_autoaim(s32 on) {
    s_autoaim.store(on, kRelaxed);
}
u32 cur_player_get_lookahead(void) {
    return static_cast<u32>(s_lookahead.load(kRelaxed));
}
void cur_player_set_lookahead(s32 on) {
    s_lookahead.store(on, kRelaxed);
}
u32 cur_player_get_sight_onscreen_control(void) {
    return static_cast<u32>(s_sight.load(kRelaxed));
}
void cur_player_set_sight_onscreen_control(s32 on) {
    s_sight.store(on, kRelaxed);
}
u32 cur_player_get_ammo_onscreen_setting(void) {
    return static_cast<u32>(s_ammo.load(kRelaxed));
}
void cur_player_set_ammo_onscreen_setting(s32 on) {
    s_ammo.store(on, kRelaxed);
}
s32 get_cur_player_look_vertical_inverted(void) {
    return s_lookInverted.load(kRelaxed);
}
void set_cur_player_look_vertical_inverted(s32 on) {
    s_lookInverted.store(on, kRelaxed);
}
s32 cur_player_get_aim_control(void) {
    return s_aimControl.load(kRelaxed);
}
void cur_player_set_aim_control(s32 on) {
    s_aimControl.store(on, kRelaxed);
}

u16 call_sndGetSfxSlotFirstNaturalVolume(void) {
    return s_sfxVolume.load(kRelaxed);
}
void sub_GAME_7F0A91A0(u16 volume) {
    s_sfxVolume.store(volume, kRelaxed);
    sndApplyVolumeAllSfxSlot(volume);
}
