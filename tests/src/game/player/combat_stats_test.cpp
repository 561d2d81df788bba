// Combat statistics and impact sounds: shot registers, kills and their sprees, deaths and
// suicides with their multiplayer messages, and the sounds of hits through the handle pool.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/player/combat_stats.h"
#include "game/player/hudmsg.h"
#include "hudmsg_reader.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "region.h"

namespace {

// Filled by note, which the Impacts fixture installs as g_ImpactSoundObserver. The handle is the
// index of the slot in g_ImpactSfxStates that the sound was given.
std::vector<std::pair<s32, s32>> g_played; // (sound, handle)
void note(s32 sound, s32 handle) {
    g_played.push_back({sound, handle});
}

// Works on a copy of the seed, so looking ahead leaves the real generator where it was. peek(0) is
// the very next draw and peek(1) the one after it. Call it before the code under test, which
// advances the seed.
u32 peek(int ahead) {
    u64 s = g_randomSeed;
    u32 v = 0;
    for (int i = 0; i <= ahead; i++) {
        v = randomGetNextFrom(&s);
    }
    return v;
}

// Any non-null pointer marks a slot of the handle pool as taken here; the static byte merely
// supplies a stable address.
ALSoundState* busy() {
    static u8 token;
    return reinterpret_cast<ALSoundState*>(&token);
}

// Each test starts with one player, a zeroed record, no earlier kills and the game clock
// D_800483B0 at 0. The destructor puts the clock back, as it is a global that outlives the test.
struct Stats : ::testing::Test {
    Stats() {
        tst::usePlayers(1);
        *g_playerPerm = player_data{};
        // The largest s32, so the first real interval is always smaller and replaces it. The zero
        // left by the line above would stay the minimum for good.
        g_playerPerm->min_time_between_kills = 2147483647;
        for (s32& t : g_CurrentPlayer->last_kill_time) {
            t = -1;
        }
        tst::resetHudMessages();
        D_800483B0 = 0;
    }
    ~Stats() override { D_800483B0 = 0; }
    // Takes the time in 60ths of a second and sets the clock in the region's own ticks: 1050 stays
    // 1050 at 60 ticks a second and becomes 875 at 50. The multiplication has to come first, since
    // 50 / 60 is 0 in integers.
    void killAt(s32 time) {
        D_800483B0 = time * g_region.ticksPerSecond / 60;
        increment_num_kills_display_text_in_MP();
    }
};

TEST_F(Stats, ShotsCountOnlyForItemsWithTheStatisticsFlag) {
    inc_curplayer_hitcount_with_weapon(ITEM_WPPK, SHOT_REGISTER_TOTAL);
    inc_curplayer_hitcount_with_weapon(ITEM_WPPK, SHOT_REGISTER_HEAD);
    inc_curplayer_hitcount_with_weapon(ITEM_FIST, SHOT_REGISTER_TOTAL);
    inc_curplayer_hitcount_with_weapon(ITEM_WPPK, 7);            // no such register
    inc_curplayer_hitcount_with_weapon(ITEM_WPPK, -1);           // nor this
    inc_curplayer_hitcount_with_weapon(500, SHOT_REGISTER_BODY); // no such item
    // Two pistol calls were valid, but the head hit goes to its own register only, and the fist's
    // shot is not counted, so the total is 1.
    EXPECT_EQ(get_curplayer_shot_register(SHOT_REGISTER_TOTAL), 1);
    EXPECT_EQ(get_curplayer_shot_register(SHOT_REGISTER_HEAD), 1);
    // Item 500 was the only call aimed at this register, so 0 shows that it was turned away.
    EXPECT_EQ(get_curplayer_shot_register(SHOT_REGISTER_BODY), 0);
    EXPECT_EQ(get_curplayer_shot_register(9), 0);
}

TEST_F(Stats, ThreeKillsInAHundredTwentyTicksAreASpreeOfThree) {
    killAt(1000);
    killAt(1050);
    killAt(1100);
    EXPECT_EQ(g_playerPerm->most_killed_one_time, 3);
    EXPECT_EQ(g_playerPerm->kill_count, 3);
    EXPECT_EQ(g_CurrentPlayer->kills_this_life, 3);
    // A fourth 150 ticks later starts again at 1: the most stays 3.
    killAt(1250);
    EXPECT_EQ(g_playerPerm->most_killed_one_time, 3);
    // The newest time is at index 0 and older ones move up: 1250, 1100, 1050, 1000.
    EXPECT_EQ(g_CurrentPlayer->last_kill_time[0], 1250);
    EXPECT_EQ(g_CurrentPlayer->last_kill_time[3], 1000);
    // The gaps are 50, 50 and 150. They are measured between neighbouring kills, whether or not
    // the two belong to one spree.
    EXPECT_EQ(g_playerPerm->min_time_between_kills, 50);
    EXPECT_EQ(g_playerPerm->max_time_between_kills, 150);
}

// Five kills from 100 to 220, each 30 ticks after the last, still give 4: the fifth does not raise
// the record.
TEST_F(Stats, FourKillsCloseTogetherAreTheLongestSpree) {
    for (s32 t : {100, 130, 160, 190, 220}) {
        killAt(t);
    }
    EXPECT_EQ(g_playerPerm->most_killed_one_time, 4);
}

TEST_F(Stats, FirstKillSetsNoTimeBetweenKills) {
    killAt(500);
    EXPECT_EQ(g_playerPerm->min_time_between_kills, 2147483647);
    EXPECT_EQ(g_playerPerm->max_time_between_kills, 0);
    EXPECT_EQ(g_playerPerm->most_killed_one_time, 1);
}

TEST_F(Stats, MessagesShowOnlyWithSeveralPlayers) {
    // The texts' banks are not loaded here: each text reads empty around the numbers.
    struct Case {
        s32 players;
        void (*event)();
        const char* message; // null: none
    };
    const Case cases[] = {
        {1, increment_num_kills_display_text_in_MP, nullptr},
        {2, increment_num_kills_display_text_in_MP, ": 1\n"},
        {1, increment_num_deaths, nullptr},
        {2, increment_num_suicides_display_MP, ": 1\n"},
    };
    // Every case zeroes the record after choosing the players, so the number in an expected
    // message is 1 whatever the case before it counted.
    for (const Case& c : cases) {
        tst::usePlayers(c.players);
        *g_playerPerm = player_data{};
        tst::resetHudMessages();
        c.event();
        EXPECT_EQ(tst::bottomMessageCount(), c.message ? 1 : 0) << c.players;
        if (c.message) {
            EXPECT_STREQ(tst::lastBottomMessage(), c.message);
        }
    }
}

// The first death's text carries no number, so without its bank it reads as an empty string, and
// only the message count shows that something was posted. The second death's text carries the
// count.
TEST_F(Stats, DeathsSayFirstThenTheCount) {
    tst::usePlayers(2);
    tst::resetHudMessages();
    increment_num_deaths();
    EXPECT_EQ(get_curplayer_numdeaths(), 1);
    EXPECT_STREQ(tst::lastBottomMessage(), "");
    EXPECT_EQ(tst::bottomMessageCount(), 1);
    g_CurrentPlayer->tolvmesscnt = -1; // shown out
    increment_num_deaths();
    EXPECT_EQ(get_curplayer_numdeaths(), 2);
    EXPECT_STREQ(tst::lastBottomMessage(), " 2 \n");
    EXPECT_EQ(tst::bottomMessageCount(), 1) << "the second death shows its own message";
}

// A suicide writes the newest kill time although the kill count stays 0. The stored time is in
// 60ths of a second: 300 goes in as 250 ticks at 50 per second and is still expected back as 300.
TEST_F(Stats, SuicideCountsAndKeepsTheKillTime) {
    D_800483B0 = 300 * g_region.ticksPerSecond / 60;
    increment_num_suicides_display_MP();
    EXPECT_EQ(get_curplayer_numsuicides(), 1);
    EXPECT_EQ(g_CurrentPlayer->last_kill_time[0], 300);
    EXPECT_EQ(get_curplay_killcount(), 0);
}

TEST_F(Stats, CiviliansAndSpecialWeaponHolderKills) {
    inc_cur_civilian_casualties();
    inc_cur_civilian_casualties();
    increment_num_times_killed_DranbeC();
    EXPECT_EQ(get_civilian_casualties(), 2);
    EXPECT_EQ(get_times_killed_dranbex(), 1);
}

// Swaps in a three-row texture table and a two-sound list for sound type 1, so surface sounds are
// known in advance. The globals then point into this object, so the destructor must restore them
// before its members go away.
struct Impacts : ::testing::Test {
    PropRecord chr{};
    PropRecord obj{};
    image_entry rows[3] = {};
    u16 stoneSfx[2] = {501, 502};
    image_sound stone{stoneSfx, nullptr, 2, 0};
    image_sound* savedType = nullptr;
    // Member initialisers run before the constructor body, so these two hold the old table and
    // count by the time texSetTextureTable replaces them.
    image_entry* savedTable = g_Textures;
    s32 savedCount = g_TexturesCount;

    Impacts() {
        tst::usePlayers(1);
        chr.type = PROP_TYPE_CHR;
        chr.pos = {{0, 0, -100}};
        obj.type = PROP_TYPE_OBJ;
        obj.pos = {{0, 0, -100}};
        for (ALSoundState*& s : g_ImpactSfxStates) {
            s = nullptr;
        }
        g_played.clear();
        g_ImpactSoundObserver = note;
        // Hits are silent while this is 0, so a test that expects a sound needs a frame in which
        // time passes.
        g_ClockTimer = 1;
        // Texture 1's sound type 1 (bits 28-31), texture 2's type 14: past the table.
        rows[1].word0 = 0x10000000u;
        rows[2].word0 = 0xE0000000u;
        texSetTextureTable(rows, 3);
        savedType = g_HitTypeSounds[1];
        g_HitTypeSounds[1] = &stone;
    }
    ~Impacts() override {
        g_ImpactSoundObserver = nullptr;
        g_HitTypeSounds[1] = savedType;
        texSetTextureTable(savedTable, savedCount);
        for (ALSoundState*& s : g_ImpactSfxStates) {
            s = nullptr;
        }
        g_ClockTimer = 1;
    }
};

// Repeated entries weight the draw: 23 stands three times among the 36 large ricochets, 32 six
// times. The lengths matter too, as the tests below take the draw modulo 36 and modulo 20.
TEST_F(Impacts, SoundTablesReadAsListed) {
    const std::vector<s16> large = {19, 20, 21, 22, 23, 24, 25, 26, 23, 24, 25, 26, 23, 24, 25, 26, 31, 32,
                                    32, 33, 31, 32, 32, 33, 31, 32, 32, 33, 35, 36, 37, 38, 39, 40, 41, 42};
    const std::vector<s16> small = {27, 28, 29, 30, 27, 28, 29, 30, 27, 28,
                                    29, 30, 35, 36, 37, 38, 39, 40, 41, 42};
    EXPECT_EQ(std::vector<s16>(std::begin(ricochet_sounds_large), std::end(ricochet_sounds_large)), large);
    EXPECT_EQ(std::vector<s16>(std::begin(ricochet_sounds_small), std::end(ricochet_sounds_small)), small);
    EXPECT_EQ(std::vector<s16>(std::begin(ear_whistle_sounds), std::end(ear_whistle_sounds)),
              (std::vector<s16>{164, 165, 166, 167, 168}));
}

TEST_F(Impacts, HitOnAPropPlaysByTargetAndItem) {
    struct Case {
        const char* what;
        bool onChr;
        s32 item;
        std::vector<s16> choices; // the sound comes from these (by the first random draw)
    };
    const Case cases[] = {
        {"knife on a guard", true, ITEM_KNIFE, {74}},
        {"fist on a guard", true, ITEM_FIST, {47, 48, 49}},
        {"bullet on a guard", true, ITEM_WPPK, {69, 69}},
        {"laser on an object", false, ITEM_LASER, {91}},
        {"bullet on an object", false, ITEM_AK47, {27, 28, 29, 30, 27, 28, 29, 30, 27, 28,
                                                   29, 30, 35, 36, 37, 38, 39, 40, 41, 42}},
    };
    for (const Case& c : cases) {
        g_played.clear();
        randomSetSeed(31);
        // The first draw modulo the list's length picks the sound: for a bullet on an object a
        // draw of 47 gives 47 % 20 = 7, which is sound 30.
        const s16 want = c.choices.size() == 1 ? c.choices[0] : c.choices[peek(0) % c.choices.size()];
        // Texture -1 adds no surface sound, which is why exactly one sound is expected.
        recall_joy2_hits_edit_detail_edit_flag(c.item, c.onChr ? &chr : &obj, -1);
        ASSERT_EQ(g_played.size(), 1u) << c.what;
        EXPECT_EQ(g_played[0].first, want) << c.what;
        // The pool is not cleared between cases, so a sound reported to the observer must leave
        // slot 0 free for the next one.
        EXPECT_EQ(g_played[0].second, 0) << c.what;
    }
}

TEST_F(Impacts, SilentItemsAndFramesMakeNoSound) {
    for (s32 item : {23, 27, 28, 29, 33, 34, 47, 48, 60, -1, 89}) {
        // Texture 1 has a surface sound of its own, so an empty list shows that these items
        // silence the surface as well as the hit.
        recall_joy2_hits_edit_detail_edit_flag(item, &obj, 1);
        EXPECT_TRUE(g_played.empty()) << item;
    }
    g_ClockTimer = 0;
    recall_joy2_hits_edit_detail_edit_flag(ITEM_WPPK, &obj, 1);
    coord3d at{{0, 0, 0}};
    recall_joy2_hits_edit_flag(ITEM_WPPK, &at, 1);
    EXPECT_TRUE(g_played.empty());
}

// With no slot free, each of the four sound paths gives up without a sound; none takes over a slot
// in use.
TEST_F(Impacts, FourBusyHandlesMakeNoSound) {
    for (ALSoundState*& s : g_ImpactSfxStates) {
        s = busy();
    }
    EXPECT_EQ(gunGetFreeSfxState(), nullptr);
    coord3d at{{0, 0, 0}};
    recall_joy2_hits_edit_flag(ITEM_WPPK, &at, 1);
    recall_joy2_hits_edit_detail_edit_flag(ITEM_WPPK, &chr, 1);
    sub_GAME_7F064720(&at);
    sub_GAME_7F064934(ITEM_WPPK);
    EXPECT_TRUE(g_played.empty());
}

TEST_F(Impacts, FirstFreeHandleIsTaken) {
    g_ImpactSfxStates[0] = busy();
    g_ImpactSfxStates[1] = busy();
    // Asking for a free slot does not reserve it: the sound played afterwards still lands in slot
    // 2.
    EXPECT_EQ(gunGetFreeSfxState(), &g_ImpactSfxStates[2]);
    coord3d at{{0, 0, 0}};
    sub_GAME_7F064720(&at);
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0], (std::pair<s32, s32>{70, 2}));
}

// The ricochet comes first and takes the first draw, then the surface takes the second. The watch
// laser has no ricochet, so its surface sound uses the first draw. Texture -1, row 3 of a
// three-row table and sound type 14 all add no surface sound.
TEST_F(Impacts, BackgroundHitsByItemThenTheSurface) {
    coord3d at{{0, 0, -50}};
    struct Case {
        const char* what;
        s32 item;
        s32 texture;
        bool ricochet;
    };
    const Case cases[] = {
        {"bullet on stone", ITEM_AK47, 1, true},
        {"laser on stone", ITEM_LASER, 1, true},
        {"watch laser on stone", ITEM_WATCHLASER, 1, false},
        {"bullet on no texture", ITEM_AK47, -1, true},
        {"bullet past the table", ITEM_AK47, 3, true},
        {"bullet on a type past the sound table", ITEM_AK47, 2, true},
    };
    for (const Case& c : cases) {
        g_played.clear();
        randomSetSeed(8);
        const u32 first = peek(0);
        const u32 second = c.ricochet ? peek(1) : first;
        recall_joy2_hits_edit_flag(c.item, &at, c.texture);
        std::vector<s32> want;
        if (c.ricochet) {
            want.push_back(c.item == ITEM_LASER ? laser_ricochet_sounds[first % 2]
                                                : ricochet_sounds_large[first % 36]);
        }
        if (c.texture == 1) {
            want.push_back(stoneSfx[second % 2]);
        }
        std::vector<s32> got;
        for (auto& [sound, handle] : g_played) {
            got.push_back(sound);
        }
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST_F(Impacts, PropHitAddsTheSurfaceSoundOfItsTexture) {
    randomSetSeed(3);
    // The pistol's two choices on a guard are both 69, yet picking between them still uses up the
    // first draw, so the surface sound depends on the second.
    const u32 second = peek(1);
    recall_joy2_hits_edit_detail_edit_flag(ITEM_WPPK, &chr, 1);
    ASSERT_EQ(g_played.size(), 2u);
    EXPECT_EQ(g_played[0].first, 69);
    EXPECT_EQ(g_played[1].first, stoneSfx[second % 2]);
}

TEST_F(Impacts, EarWhistleNeverForTheLasers) {
    randomSetSeed(11);
    // Taken before the two laser calls, so the test also requires that they draw nothing. A draw
    // of 13 gives 13 % 5 = 3, sound 167.
    const u32 first = peek(0);
    sub_GAME_7F064934(ITEM_LASER);
    sub_GAME_7F064934(ITEM_WATCHLASER);
    EXPECT_TRUE(g_played.empty());
    sub_GAME_7F064934(ITEM_WPPK);
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0].first, 164 + static_cast<s32>(first % 5));
}

} // namespace
