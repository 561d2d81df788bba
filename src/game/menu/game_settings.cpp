// The game settings: the eight shared options, the per-player control style and the volumes.
#include "game/menu/game_settings.h"

#include <atomic>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "game/lang/language.h"
#include "game/player/player.h"

// Keeps the shared option values, each player's control style and the two volumes so that several
// threads can use them without a lock. The option values sit in one table, which the accessors
// reach through get() and set(). The control style lives in the player record, with two arrays
// beside it: one shows the stored style to other threads, the other holds their requests until
// controlStyleApplyRequests() runs on the game thread. The volumes are remembered here and passed
// on to the audio code when set.
game_option_entry game_options_entries[PLAYER_OPTION_COUNT] = {
    {optionText(OPTION_STR_LOOKUPDOWN),
     {optionText(OPTION_STR_REVERSE), optionText(OPTION_STR_UPRIGHT), 0},
     0},
    {optionText(OPTION_STR_AUTOAIM), {optionText(OPTION_STR_OFF), optionText(OPTION_STR_ON), 0}, 1},
    {optionText(OPTION_STR_AIMCONTROL), {optionText(OPTION_STR_HOLD), optionText(OPTION_STR_TOGGLE), 0}, 0},
    {optionText(OPTION_STR_SIGHTONSCREEN), {optionText(OPTION_STR_OFF), optionText(OPTION_STR_ON), 0}, 1},
    {optionText(OPTION_STR_LOOKAHEAD), {optionText(OPTION_STR_OFF), optionText(OPTION_STR_ON), 0}, 1},
    {optionText(OPTION_STR_AMMOONSCREEN), {optionText(OPTION_STR_OFF), optionText(OPTION_STR_ON), 0}, 1},
    {optionText(OPTION_STR_SCREEN),
     {optionText(OPTION_STR_FULL), optionText(OPTION_STR_WIDE), optionText(OPTION_STR_CINEMA)},
     0},
    {optionText(OPTION_STR_RATIO), {optionText(OPTION_STR_NORMAL), optionText(OPTION_STR_16_9), 0}, 0},
};

namespace {

// Relaxed order is enough because each value stands alone: a reader gets a whole value, old or
// new, but learns nothing about other writes.
constexpr auto kRelaxed = std::memory_order_relaxed;

std::atomic<u16> s_musicVolume{0x7FFF};
// The effects volume as last applied through the settings: the sound system keeps its slots'
// volumes unguarded for the game thread, and the overlay reads this one from its own threads.
std::atomic<u16> s_sfxVolume{0x7FFF};

// Per player number: the style the game thread published, and the style asked for (-1: none).
std::atomic<s32> s_styleShown[kMaxPlayers]{};
// All four need an explicit -1. A missing initialiser would be 0, which reads as a request for
// style 0; the assert below stops the build if kMaxPlayers changes.
std::atomic<s32> s_styleAsked[kMaxPlayers]{-1, -1, -1, -1};
static_assert(kMaxPlayers == 4);

// One row height per style, negated: style 3 gives -30, or -42 with j_text_trigger set.
s32 listSpacing(s32 style) {
    return -(j_text_trigger ? 14 : 10) * style;
}

void publish(const player* p, s32 style) {
    for (s32 i = 0; i < kMaxPlayers; i++) {
        if (g_playerPointers[i] == p) {
            s_styleShown[i].store(style, kRelaxed);
        }
    }
}

s32 get(OPTIONS i) {
    return static_cast<s32>(std::atomic_ref<u32>(game_options_entries[i].current_value).load(kRelaxed));
}
void set(OPTIONS i, s32 v) {
    std::atomic_ref<u32>(game_options_entries[i].current_value).store(static_cast<u32>(v), kRelaxed);
}

// The input poll asks from its own thread; records are published with release.
player* current() {
    return std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_acquire);
}

} // namespace

u32 gameOptionValue(s32 option) {
    return option >= 0 && option < PLAYER_OPTION_COUNT ? static_cast<u32>(get(static_cast<OPTIONS>(option)))
                                                       : 0;
}
void gameOptionSetValue(s32 option, u32 value) {
    if (option >= 0 && option < PLAYER_OPTION_COUNT) {
        set(static_cast<OPTIONS>(option), static_cast<s32>(value));
    }
}

s32 cur_player_get_control_type(void) {
    player* p = current();
    return p ? p->cur_player_control_type_0 : 0;
}

void cur_player_set_control_type(s32 style) {
    player* p = current();
    if (!p) {
        return;
    }
    playerStoreControlStyle(p, style, listSpacing(style));
}

// p must not be null. The three style fields and the list offset have to agree, so they are
// changed together here; publishing afterwards shows other threads the new style without waiting
// for the next controlStyleApplyRequests().
void playerStoreControlStyle(player* p, s32 style, s32 vspacing) {
    p->cur_player_control_type_0 = style;
    p->cur_player_control_type_1 = style;
    p->cur_player_control_type_2 = static_cast<f32>(style);
    p->neg_vspacing_for_control_type_entry = vspacing;
    p->has_set_control_type_data = 1;
    publish(p, style);
}

s32 controlStyleForInput(s32 playernum) {
    return playernum >= 0 && playernum < kMaxPlayers ? s_styleShown[playernum].load(kRelaxed) : 0;
}

// Only the newest request per player survives until the game thread takes it. Styles outside 0 to
// 7 are dropped, so a caller cannot store the -1 marker.
void controlStyleRequest(s32 playernum, s32 style) {
    if (playernum >= 0 && playernum < kMaxPlayers && style >= 0 && style <= 7) {
        s_styleAsked[playernum].store(style, kRelaxed);
    }
}

void controlStyleApplyRequests(void) {
    for (s32 i = 0; i < kMaxPlayers; i++) {
        // The exchange takes the request and clears it in one step, so one arriving just after is
        // kept for the next frame. It is taken even when the player is absent, and is then lost.
        const s32 asked = s_styleAsked[i].exchange(-1, kRelaxed);
        player* p = g_playerPointers[i];
        if (p && asked >= 0 && asked != p->cur_player_control_type_0) {
            playerStoreControlStyle(p, asked, listSpacing(asked));
        }
        // Republishing even without a request picks up a style written straight into the record,
        // and puts an absent player's back to 0.
        s_styleShown[i].store(p ? p->cur_player_control_type_0 : 0, kRelaxed);
    }
}

s32 get_cur_player_look_vertical_inverted(void) {
    return get(PLAYER_OPTION_LOOK);
}
void set_cur_player_look_vertical_inverted(s32 value) {
    set(PLAYER_OPTION_LOOK, value);
}
s32 cur_player_get_autoaim(void) {
    return get(PLAYER_OPTION_AUTOAIM);
}
void cur_player_set_autoaim(s32 value) {
    set(PLAYER_OPTION_AUTOAIM, value);
}
s32 cur_player_get_aim_control(void) {
    return get(PLAYER_OPTION_AIM);
}
void cur_player_set_aim_control(s32 value) {
    set(PLAYER_OPTION_AIM, value);
}
u32 cur_player_get_sight_onscreen_control(void) {
    return static_cast<u32>(get(PLAYER_OPTION_SIGHT));
}
void cur_player_set_sight_onscreen_control(u32 value) {
    set(PLAYER_OPTION_SIGHT, static_cast<s32>(value));
}
u32 cur_player_get_lookahead(void) {
    return static_cast<u32>(get(PLAYER_OPTION_LOOKAHEAD));
}
void cur_player_set_lookahead(u32 value) {
    set(PLAYER_OPTION_LOOKAHEAD, static_cast<s32>(value));
}
u32 cur_player_get_ammo_onscreen_setting(void) {
    return static_cast<u32>(get(PLAYER_OPTION_AMMODISPLAY));
}
void cur_player_set_ammo_onscreen_setting(u32 value) {
    set(PLAYER_OPTION_AMMODISPLAY, static_cast<s32>(value));
}
s32 cur_player_get_screen_setting(void) {
    return get(PLAYER_OPTION_SCREEN);
}
void cur_player_set_screen_setting(s32 value) {
    set(PLAYER_OPTION_SCREEN, value);
}
s32 get_screen_ratio(void) {
    return get(PLAYER_OPTION_RATIO);
}
void set_screen_ratio(s32 value) {
    set(PLAYER_OPTION_RATIO, value);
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

bool controllerCheckDualControllerTypesAllowed(void) {
    // Styles 4 to 7 count as two-controller styles. Without a current player the style reads as 0,
    // so the answer is false.
    return joyGetControllerCount() >= 2 && cur_player_get_control_type() > 3;
}
