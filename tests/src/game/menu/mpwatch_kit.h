#pragma once
// Fakes and a fixture for the multiplayer overlay: a counting random source that plays a
// script, a text bank of named texts, each pad's presses and stick, the shuffled order, the
// mission timer, the sounds and music calls and the title-stage request recorded, and texts
// and boxes drawn recorded (a glyph is 6 pixels wide, 10 high). Included by one test file
// per program (the fakes replace the library's definitions).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/menu_common.h"
#include "game/menu/mpwatch.h"
#include "game/menu/text.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace mpkit {

// The random source: scripted values first, then the call number (so any search ends).
inline std::deque<u32> script;
inline s32 draws = 0;
inline std::map<s32, std::string> texts;
inline u16 presses[4] = {};
inline s32 sticks[4] = {-1, -1, -1, -1}; // on the -2..1 range; -1 and 0 are centred
inline s32 firstPlayer = 0;
inline s32 timer60 = 0;
inline s32 scenarioNow = 0;
inline std::vector<std::string> calls; // sounds, music and stage requests in order

struct Drawn {
    s32 x, y;
    std::string text;
    u32 colour, outline;
    bool operator==(const Drawn&) const = default;
};
inline std::vector<Drawn> drawn;
inline std::vector<std::string> passes; // "pre", "box l t r b c", "post"

inline void PrintTo(const Drawn& d, std::ostream* os) {
    *os << "{" << d.x << ", " << d.y << ", \"" << d.text << "\", 0x" << std::hex << d.colour << ", 0x"
        << d.outline << std::dec << "}";
}

} // namespace mpkit

u32 randomGetNext(void) {
    mpkit::draws++;
    if (!mpkit::script.empty()) {
        const u32 v = mpkit::script.front();
        mpkit::script.pop_front();
        return v;
    }
    return static_cast<u32>(mpkit::draws);
}
u8* langGet(s32 id) {
    auto it = mpkit::texts.find(id);
    return it == mpkit::texts.end() ? nullptr : reinterpret_cast<u8*>(it->second.data());
}
u8* langGetOrEmpty(s32 id) {
    static char empty[1] = "";
    u8* t = langGet(id);
    return t ? t : reinterpret_cast<u8*>(empty);
}
u16 joyGetButtonsPressedThisFrame(s8 pad, u16 mask) {
    return pad >= 0 && pad < 4 ? mpkit::presses[pad] & mask : 0;
}
s32 joyGetStickXInRange(s8 pad, s32 /*rangemin*/, s32 /*rangemax*/) {
    return pad >= 0 && pad < 4 ? mpkit::sticks[pad] : -1;
}
s32 get_player_position_in_shuffled(s32 n) {
    return n == mpkit::firstPlayer ? 0 : 1;
}
s32 getMissiontimer(void) {
    return mpkit::timer60;
}
s32 get_scenario(void) {
    return mpkit::scenarioNow;
}
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 id, ALSoundState** /*pending*/) {
    mpkit::calls.push_back("sfx " + std::to_string(id));
    return nullptr;
}
void sndDeactivateAllSfxByFlag_1(void) {
    mpkit::calls.emplace_back("stop sfx group 1");
}
void set_missionstate(MISSION_STATE_ID state) {
    mpkit::calls.push_back("mission state " + std::to_string(state));
}
u16 sub_GAME_7F0C0BF0(void) {
    return 0x1234;
}
void musicTrack1ApplySeqpVol(u16 volume) {
    mpkit::calls.push_back("track 1 volume " + std::to_string(volume));
}
void musicTrack1Play(s32 track) {
    mpkit::calls.push_back("track 1 plays " + std::to_string(track));
}
void bossSetLoadedStage(s32 stage) {
    mpkit::calls.push_back("load stage " + std::to_string(stage));
}
char* frontGetPlayersFavoriteWeaponInHand(s32 player, s32 hand) {
    static char name[32];
    std::snprintf(name, sizeof name, "GUN%d.%d", player, hand);
    return name;
}
s16 viGetViewLeft(void) {
    return 10;
}
s16 viGetViewTop(void) {
    return 20;
}
s16 viGetViewWidth(void) {
    return 300;
}
s16 viGetViewHeight(void) {
    return 200;
}
void textMeasure(s32* height, s32* width, const char* text, fontchar* /*chars*/, font* /*fnt*/, s32 /*lh*/) {
    *width = text ? 6 * static_cast<s32>(std::strlen(text)) : 0;
    *height = text ? 10 : 0;
}
Gfx_le* textRender(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                   u32 colour, s32 /*width*/, s32 /*height*/, u32 /*yOffset*/, s32 /*lineHeight*/) {
    mpkit::drawn.push_back({*x, *y, text ? text : "(null)", colour, 0});
    return gdl;
}
Gfx_le* textRenderOutlined(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                           u32 colour, u32 colour2, s32 /*width*/, s32 /*height*/, s32 /*yOffset*/,
                           s32 /*lineHeight*/) {
    mpkit::drawn.push_back({*x, *y, text ? text : "(null)", colour, colour2});
    return gdl;
}
Gfx_le* microcode_constructor(Gfx_le* gdl) {
    mpkit::passes.emplace_back("pre");
    return gdl;
}
Gfx_le* combiner_bayer_lod_perspective(Gfx_le* gdl) {
    mpkit::passes.emplace_back("post");
    return gdl;
}
Gfx_le* microcode_constructor_related_to_menus(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry, u32 color) {
    mpkit::passes.push_back("box " + std::to_string(ulx) + " " + std::to_string(uly) + " " +
                            std::to_string(lrx) + " " + std::to_string(lry) + " " + std::to_string(color));
    return gdl;
}

namespace mpkit {

// Player i's statistics for the end of a match.
struct Stats {
    s32 shots = 0, headshots = 0;
    s32 kills[4] = {}; // on each player, its own entry its suicides
    f32 armour = 0.0f;
    s32 onScreen = 0;
    f32 distance = 0.0f;
    s32 backside = 0;
    s32 longest = 0, shortest = 0;
    s32 oneTime = 0;
};

class Overlay : public ::testing::Test {
  protected:
    void SetUp() override {
        script.clear();
        draws = 0;
        texts.clear();
        calls.clear();
        drawn.clear();
        passes.clear();
        for (s32 i = 0; i < 4; i++) {
            presses[i] = 0;
            sticks[i] = -1;
        }
        firstPlayer = 0;
        timer60 = 0;
        scenarioNow = 0;
        speedgraphframes = 1;
        std::memset(g_playerPlayerData, 0, sizeof g_playerPlayerData);
        mpwatchUnpauseGame();
        lvlSetControlsLockedFlag(0);
        chevron_glow = chevron_glow_timer = alt_gameover_msg = alt_gameover_msg_timer = 0;
        who_paused = 0;
        ptrFontBankGothic = &font_;
        ptrFontBankGothicChars = font_.chars;
        players(2);
    }
    void TearDown() override {
        ptrFontBankGothic = nullptr;
        ptrFontBankGothicChars = nullptr;
        mpwatchUnpauseGame();
        lvlSetControlsLockedFlag(0);
    }
    static void players(s32 n) {
        tst::usePlayers(n);
        for (s32 i = 0; i < n; i++) {
            tst::clearInputFields(g_playerPointers[i]);
        }
        set_cur_player(0);
    }
    static void stats(s32 i, const Stats& s) {
        player_data& d = g_playerPlayerData[i];
        d.shot_count[0] = s.shots;
        d.shot_count[1] = s.headshots;
        for (s32 j = 0; j < 4; j++) {
            d.kill_counts[j] = s.kills[j];
        }
        d.body_armor_pickups = s.armour;
        d.time_other_players_on_screen = s.onScreen;
        d.distance_traveled = s.distance;
        d.damage_to_backside = s.backside;
        d.longest_inning = s.longest;
        d.shortest_inning = s.shortest;
        d.most_killed_one_time = s.oneTime;
    }
    // One frame of player i's overlay input with these presses and stick.
    static void tick(s32 i, u16 press, s32 stick = -1) {
        presses[i] = press;
        sticks[i] = stick;
        set_cur_player(i);
        mpwatchMenuTick();
        presses[i] = 0;
        sticks[i] = -1;
    }
    static player* P(s32 i) { return g_playerPointers[i]; }
    static std::string text(const char* t) { return t ? t : "(null)"; }

    font font_{};
};

} // namespace mpkit
