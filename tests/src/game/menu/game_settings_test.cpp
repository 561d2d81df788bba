// The game settings: the eight options with their words and starting values, one set shared by
// every player, the control style per player with the watch list put on it, the volumes applied
// as they are set, and the two-controller check.
#include "game/menu/game_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/joy.h"
#include "game/lang/language.h"
#include "game/player/player.h"
#include "players.h"

namespace {
std::vector<u16> s_track2, s_sfx;
} // namespace

// The music and the sound system as seen from the settings: what was applied, in order.
void musicTrack2ApplySeqpVol(u16 volume) {
    s_track2.push_back(volume);
}
void sndApplyVolumeAllSfxSlot(u16 volume) {
    s_sfx.push_back(volume);
}

namespace {

// Each option's label, words and starting value, from the options table.
TEST(GameSettings, OptionsStartWithTheirWordsAndValues) {
    const struct {
        OPTIONS option;
        u16 label, v0, v1, v2;
        u32 initial;
    } cases[] = {
        {PLAYER_OPTION_LOOK, 0xAC00 + 17, 0xAC00 + 28, 0xAC00 + 27, 0, 0},
        {PLAYER_OPTION_AUTOAIM, 0xAC00 + 18, 0xAC00 + 26, 0xAC00 + 25, 0, 1},
        {PLAYER_OPTION_AIM, 0xAC00 + 20, 0xAC00 + 30, 0xAC00 + 29, 0, 0},
        {PLAYER_OPTION_SIGHT, 0xAC00 + 21, 0xAC00 + 26, 0xAC00 + 25, 0, 1},
        {PLAYER_OPTION_LOOKAHEAD, 0xAC00 + 19, 0xAC00 + 26, 0xAC00 + 25, 0, 1},
        {PLAYER_OPTION_AMMODISPLAY, 0xAC00 + 22, 0xAC00 + 26, 0xAC00 + 25, 0, 1},
        {PLAYER_OPTION_SCREEN, 0xAC00 + 23, 0xAC00 + 31, 0xAC00 + 32, 0xAC00 + 33, 0},
        {PLAYER_OPTION_RATIO, 0xAC00 + 24, 0xAC00 + 34, 0xAC00 + 35, 0, 0},
    };
    for (const auto& c : cases) {
        const game_option_entry& e = game_options_entries[c.option];
        EXPECT_EQ(e.label, c.label) << c.option;
        EXPECT_EQ(e.value_text[0], c.v0) << c.option;
        EXPECT_EQ(e.value_text[1], c.v1) << c.option;
        EXPECT_EQ(e.value_text[2], c.v2) << c.option;
        EXPECT_EQ(e.current_value, c.initial) << c.option;
    }
    // The accessors answer the same starting values, and the music starts at full volume.
    EXPECT_EQ(get_cur_player_look_vertical_inverted(), 0);
    EXPECT_EQ(cur_player_get_autoaim(), 1);
    EXPECT_EQ(cur_player_get_aim_control(), 0);
    EXPECT_EQ(cur_player_get_sight_onscreen_control(), 1u);
    EXPECT_EQ(cur_player_get_lookahead(), 1u);
    EXPECT_EQ(cur_player_get_ammo_onscreen_setting(), 1u);
    EXPECT_EQ(cur_player_get_screen_setting(), SCREEN_SIZE_FULLSCREEN);
    EXPECT_EQ(get_screen_ratio(), SCREEN_RATIO_NORMAL);
    EXPECT_EQ(get_mTrack2Vol(), 32767);
}

// One option set for all players; the style belongs to whoever is current.
TEST(GameSettings, OptionsAreSharedAndTheStyleIsPerPlayer) {
    tst::usePlayers(2);
    struct Setter {
        const char* name;
        void (*set)(s32);
        s32 (*get)();
    };
    const Setter setters[] = {
        {"look", set_cur_player_look_vertical_inverted, get_cur_player_look_vertical_inverted},
        {"autoaim", cur_player_set_autoaim, cur_player_get_autoaim},
        {"aim", cur_player_set_aim_control, cur_player_get_aim_control},
        {"sight", [](s32 v) { cur_player_set_sight_onscreen_control(static_cast<u32>(v)); },
         [] { return static_cast<s32>(cur_player_get_sight_onscreen_control()); }},
        {"lookahead", [](s32 v) { cur_player_set_lookahead(static_cast<u32>(v)); },
         [] { return static_cast<s32>(cur_player_get_lookahead()); }},
        {"ammo", [](s32 v) { cur_player_set_ammo_onscreen_setting(static_cast<u32>(v)); },
         [] { return static_cast<s32>(cur_player_get_ammo_onscreen_setting()); }},
        {"screen", cur_player_set_screen_setting, cur_player_get_screen_setting},
        {"ratio", set_screen_ratio, get_screen_ratio},
    };
    for (const Setter& s : setters) {
        set_cur_player(0);
        // Stored unchanged, even outside the option's values.
        s.set(7);
        set_cur_player(1);
        EXPECT_EQ(s.get(), 7) << s.name;
        s.set(0);
        set_cur_player(0);
        EXPECT_EQ(s.get(), 0) << s.name;
    }
    set_cur_player(0);
    cur_player_set_control_type(2);
    set_cur_player(1);
    cur_player_set_control_type(6);
    EXPECT_EQ(cur_player_get_control_type(), 6);
    set_cur_player(0);
    EXPECT_EQ(cur_player_get_control_type(), 2);
    EXPECT_EQ(g_playerPointers[0]->cur_player_control_type_0, 2);
    EXPECT_EQ(g_playerPointers[1]->cur_player_control_type_0, 6);
}

// Setting a style puts the watch's style list on it; the line height follows the text mode.
TEST(GameSettings, SettingTheStyleResetsTheList) {
    const struct {
        s32 jpText, style;
        s32 offset;
    } cases[] = {{1, 3, -42}, {0, 3, -30}, {1, 7, -98}, {0, 0, 0}};
    tst::usePlayers(1);
    for (const auto& c : cases) {
        j_text_trigger = c.jpText;
        player* p = g_CurrentPlayer;
        p->has_set_control_type_data = 0;
        p->cur_player_control_type_2 = 1.5f;
        cur_player_set_control_type(c.style);
        EXPECT_EQ(p->cur_player_control_type_0, c.style);
        EXPECT_EQ(p->cur_player_control_type_1, c.style);
        EXPECT_EQ(p->cur_player_control_type_2, static_cast<f32>(c.style));
        EXPECT_EQ(p->neg_vspacing_for_control_type_entry, c.offset) << c.jpText << " " << c.style;
        EXPECT_EQ(p->has_set_control_type_data, 1u);
    }
    // Without a current player there is no style to keep.
    tst::usePlayers(0);
    cur_player_set_control_type(5);
    EXPECT_EQ(cur_player_get_control_type(), 0);
}

TEST(GameSettings, VolumesAreAppliedAsTheyAreSet) {
    s_track2.clear();
    s_sfx.clear();
    set_mTrack2Vol(0);
    EXPECT_EQ(get_mTrack2Vol(), 0);
    EXPECT_EQ(s_track2, std::vector<u16>{0});
    set_mTrack2Vol(0x4000);
    EXPECT_EQ(get_mTrack2Vol(), 0x4000);
    EXPECT_EQ(s_track2, (std::vector<u16>{0, 0x4000}));
    sub_GAME_7F0A91A0(0x1234);
    EXPECT_EQ(call_sndGetSfxSlotFirstNaturalVolume(), 0x1234);
    EXPECT_EQ(s_sfx, std::vector<u16>{0x1234});
}

TEST(GameSettings, TwoControllerStylesNeedTwoControllers) {
    tst::usePlayers(1);
    g_ContData[0].playbackcontcount = -1;
    const struct {
        u8 connected;
        s32 style;
        bool allowed;
    } cases[] = {
        {0x1, 0, false}, {0x1, 4, false}, {0x1, 7, false}, {0x3, 3, false},
        {0x3, 4, true},  {0x3, 7, true},  {0xF, 5, true},  {0x0, 6, false},
    };
    for (const auto& c : cases) {
        g_ConnectedControllers = c.connected;
        cur_player_set_control_type(c.style);
        EXPECT_EQ(controllerCheckDualControllerTypesAllowed(), c.allowed)
            << int(c.connected) << " style " << c.style;
    }
}

} // namespace
