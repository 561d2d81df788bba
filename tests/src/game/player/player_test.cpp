// Player records and the current player: defaults, the table for 0 to 4 players, spawn
// counters, the shuffled order, nth and position, the held-item models, favourite weapons.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/random.h"
#include "core/vi.h"
#include "game/chr/chrai.h"
#include "game/menu/mission_result.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/stage/frame_trace.h"
#include "player_defaults.h"
#include "held_fakes.h"
#include "players.h"

namespace {

// Builds the player table from a cleared context, for the tests that look at construction itself.
// A count of 0 is allowed and stands for the title stage. The steps are the same as in
// expectDefaults and keep the same order: the reset has to precede the build, since it would drop
// the new records.
void table(s32 playercount) {
    tst::setUpMemoryBanks();
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(playercount);
}

// Writes the shuffled order directly, so that lookups can be checked against a chosen order
// without going through the random generator.
void order(PLAYER_ID a, PLAYER_ID b, PLAYER_ID c, PLAYER_ID d) {
    const PLAYER_ID o[4] = {a, b, c, d};
    std::copy(std::begin(o), std::end(o), array_PLAYER_IDs);
}

} // namespace

// The layout is fixed at compile time: adding, removing or resizing a member that moves one of
// these offsets stops the build. For example, kill_counts starts at 36 and distance_traveled at
// 56, which leaves 20 bytes between them.
static_assert(sizeof(player_data) == 112);
static_assert(offsetof(player_data, kill_count) == 28);
static_assert(offsetof(player_data, kill_counts) == 36);
static_assert(offsetof(player_data, distance_traveled) == 56);
static_assert(offsetof(player_data, min_time_between_kills) == 68);
static_assert(offsetof(player_data, player_perspective_height) == 100);
static_assert(offsetof(player_data, sight) == 107);
static_assert(offsetof(player_data, killed_civilians) == 108);

// Takes the JP column, so this source belongs in a program built for that region; the PAL column
// has its own test.
TEST(Player, NewRecordDefaults) {
    playerdefaults::expectDefaults(false);
}

TEST(Player, TableForOneToFourPlayers) {
    for (s32 n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        table(n);
        EXPECT_EQ(getPlayerCount(), n);
        for (s32 i = 0; i < 4; i++) {
            // Tests both halves at once: with n = 2, slots 0 and 1 must be filled and slots 2 and
            // 3 must be null.
            EXPECT_EQ(g_playerPointers[i] != nullptr, i < n) << i;
        }
        EXPECT_EQ(get_cur_playernum(), 0);
        EXPECT_EQ(g_CurrentPlayer, g_playerPointers[0]);
        // g_playerPerm runs parallel to g_CurrentPlayer: both belong to the same player number,
        // one in each array.
        EXPECT_EQ(g_playerPerm, &g_playerPlayerData[0]);
        // In play the view keeps its default until the view step sizes it.
        EXPECT_EQ(g_CurrentPlayer->viewx, 100);
    }
}

TEST(Player, TitleStageHasOneRecordWithTheVideoLayersView) {
    viInitVideoSettings();
    // The view must be set before the table is built, because the record picks it up during the
    // build. Four different numbers make a swapped pair show up.
    viSetViewPosition(12, 34);
    viSetViewSize(222, 111);
    table(0);
    EXPECT_EQ(getPlayerCount(), 1);
    EXPECT_EQ(g_CurrentPlayer->viewx, 222);
    EXPECT_EQ(g_CurrentPlayer->viewy, 111);
    EXPECT_EQ(g_CurrentPlayer->viewleft, 12);
    EXPECT_EQ(g_CurrentPlayer->viewtop, 34);
}

TEST(Player, ResetClearsTheContext) {
    table(3);
    // Moves off player 0 first, so that a current number of 0 afterwards can only come from the
    // reset.
    set_cur_player(2);
    reset_play_data_ptrs();
    EXPECT_EQ(getPlayerCount(), 0);
    EXPECT_EQ(g_CurrentPlayer, nullptr);
    EXPECT_EQ(g_playerPerm, nullptr);
    EXPECT_EQ(get_cur_playernum(), 0);
    EXPECT_EQ(random_byte, 0);
    // The order returns to the identity over all four slots, whatever the player count was.
    EXPECT_EQ(std::vector<s32>(std::begin(array_PLAYER_IDs), std::end(array_PLAYER_IDs)),
              (std::vector<s32>{0, 1, 2, 3}));
}

TEST(Player, SpawnCountersAreConsecutiveFromTheRandomByte) {
    // Seeded before the build, which is where the byte is drawn.
    randomSetSeed(1234); // the first number drawn is 0x4D326D: byte 0x6D
    table(4);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(g_playerPointers[i]->field_29E0, 0x6D + i) << i;
    }
    // The byte ends one past the last counter handed out: the four records hold 0x6D to 0x70 and
    // 0x71 is left.
    EXPECT_EQ(random_byte, 0x6D + 4);
}

TEST(Player, SetCurPlayerSwitchesRecordAndDataAndIgnoresBadNumbers) {
    table(2);
    set_cur_player(1);
    EXPECT_EQ(g_CurrentPlayer, g_playerPointers[1]);
    EXPECT_EQ(g_playerPerm, &g_playerPlayerData[1]);
    EXPECT_EQ(get_cur_playernum(), 1);
    // The first two lie just outside slots 0 to 3, the third far beyond. Number, record and data
    // form one state, so a refused switch must leave all three on player 1.
    for (s32 bad : {-1, 4, 1000}) {
        set_cur_player(bad);
        EXPECT_EQ(get_cur_playernum(), 1) << bad;
        EXPECT_EQ(g_CurrentPlayer, g_playerPointers[1]) << bad;
        EXPECT_EQ(g_playerPerm, &g_playerPlayerData[1]) << bad;
    }
}

// The swap rule: for i = 0, 1, 2, j = i + r mod (4 - i). Seeds give (as randomSetSeed
// leaves the state seed + 1) these first three numbers:
//   1234: 0x4D326D, 0x53004C06, 0xAD404CD7 -> mods 1, 0, 1: swap 0-1, none, swap 2-3 -> 1 0 3 2
//   2:    0x3001, 0x83000030, 0xC1830C00   -> mods 1, 2, 0: swap 0-1, swap 1-3, none  -> 1 3 2 0
TEST(Player, ShuffleFollowsTheSwapRule) {
    // The expected orders are reached from 0 1 2 3. For seed 2, swapping 0-1 gives 1 0 2 3, then
    // swapping 1-3 gives 1 3 2 0, and the last step leaves it.
    struct Case {
        u32 seed;
        std::vector<s32> order;
    };
    const Case cases[] = {{1234, {1, 0, 3, 2}}, {2, {1, 3, 2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        tst::usePlayers(2); // the whole order is shuffled whatever the count
        // Seeded after the players are set up, so numbers drawn during setup cannot shift the
        // three that the shuffle uses.
        randomSetSeed(c.seed);
        shuffle_player_ids();
        EXPECT_EQ(std::vector<s32>(std::begin(array_PLAYER_IDs), std::end(array_PLAYER_IDs)), c.order);
    }
}

// Both lookups walk the order and count only players that exist. With three players and the order
// 3 2 0 1, player 3 is skipped: nth 0, 1, 2 give 2, 0, 1, and the positions of players 0, 1, 2 are
// 1, 2, 0. Anything not found also answers 0, which looks the same as player 0 or first place, so
// a caller has to check the range itself.
TEST(Player, NthAndPositionSkipEmptySlots) {
    struct Case {
        s32 players;
        PLAYER_ID order[4];
        std::vector<s32> nth;      // n = 0..4
        std::vector<s32> position; // players 0..3
    };
    const Case cases[] = {
        {1, {PLAYER_3, PLAYER_4, PLAYER_2, PLAYER_1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {2, {PLAYER_3, PLAYER_2, PLAYER_4, PLAYER_1}, {1, 0, 0, 0, 0}, {1, 0, 0, 1}},
        {3, {PLAYER_4, PLAYER_3, PLAYER_1, PLAYER_2}, {2, 0, 1, 0, 0}, {1, 2, 0, 0}},
        {4, {PLAYER_2, PLAYER_4, PLAYER_1, PLAYER_3}, {1, 3, 0, 2, 0}, {2, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        tst::usePlayers(c.players);
        order(c.order[0], c.order[1], c.order[2], c.order[3]);
        // Runs to 4, one past the last slot, so even the four-player case has a miss.
        for (u32 n = 0; n < 5; n++) {
            EXPECT_EQ(get_nth_player_from_shuffled(n), c.nth[n]) << "nth " << n;
        }
        for (s32 p = 0; p < 4; p++) {
            EXPECT_EQ(get_player_position_in_shuffled(p), c.position[p]) << "position of " << p;
        }
    }
}

TEST(Player, PointerIndexOfABodyProp) {
    tst::usePlayers(3);
    PropRecord a{}, b{}, guard{};
    g_playerPointers[0]->prop = &a;
    g_playerPointers[2]->prop = &b;
    EXPECT_EQ(getPlayerPointerIndex(&a), 0);
    EXPECT_EQ(getPlayerPointerIndex(&b), 2);
    EXPECT_EQ(getPlayerPointerIndex(&guard), -1);
    // The search compares pointers only, so null matches the first slot whose prop is null instead
    // of giving -1.
    EXPECT_EQ(getPlayerPointerIndex(nullptr), 1); // player 1 has no body prop
}

TEST(Player, ViewFieldsOfTheCurrentPlayer) {
    tst::usePlayers(2);
    set_cur_player(1);
    set_cur_player_screen_size(159, 109);
    // Despite its name, this stores the pair in viewleft and viewtop, the position of the view and
    // not its size.
    set_cur_player_viewport_size(161, 121);
    set_cur_player_fovy(45.0f);
    set_cur_player_aspect(1.5f);
    const player& p = *g_playerPointers[1];
    EXPECT_EQ(p.viewx, 159);
    EXPECT_EQ(p.viewy, 109);
    EXPECT_EQ(p.viewleft, 161);
    EXPECT_EQ(p.viewtop, 121);
    EXPECT_EQ(get_cur_player_fovy(), 45.0f);
    EXPECT_EQ(p.aspect, 1.5f);
    // The other player's record keeps its default, so the setters touch the current one only.
    EXPECT_EQ(g_playerPointers[0]->viewx, 100);
}

// Only the model numbers known so far answer; every other entry is -1.
TEST(Player, HeldItemModels) {
    struct Case {
        s32 item, model;
    };
    const Case cases[] = {
        {ITEM_KNIFE, 186},
        {ITEM_TT33, 205},
        {ITEM_GRENADE, 196},
        {ITEM_WATCHLASER, -1},
        {30, -1},
        {1, -1},
        {0, -1},
        {-1, -1},
        {87, -1},
        {89, -1},
        {1000, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPropForHeldItem(c.item), c.model) << c.item;
    }
    // Compared with each other rather than with a number: the variants must share the plain item's
    // answer, whatever it is.
    EXPECT_EQ(getPropForHeldItem(ITEM_SILVERWPPK), getPropForHeldItem(ITEM_WPPK));
    EXPECT_EQ(getPropForHeldItem(ITEM_GOLDWPPK), getPropForHeldItem(ITEM_WPPK));
}

TEST(Player, HeldWeaponObjectForTheBody) {
    tst::usePlayers(1);
    ChrRecord chr{};
    PropRecord body{};
    body.chr = &chr;
    g_CurrentPlayer->prop = &body;
    g_CurrentPlayer->hands[0].weaponnum = ITEM_TT33;
    g_CurrentPlayer->hands[1].weaponnum = ITEM_KNIFE;
    // Opened after the setup, so the trace holds only what the four calls below do.
    frameTraceOpen();
    sub_GAME_7F09B398(0);
    sub_GAME_7F09B398(1);
    g_CurrentPlayer->hands[0].weaponnum = ITEM_WATCHLASER; // no model: nothing
    sub_GAME_7F09B398(0);
    sub_GAME_7F09B368(1);
    // Hand 0 gives model 205, item 6 and no flags; hand 1 gives model 186, item 2 and flag
    // 268435456, which is 0x10000000. The item without a model adds no line, and the last entry
    // comes from the separate call for hand 1.
    const std::vector<std::string> expected = {
        "something_with_generating_object 205",
        "something_with_generating_object item 6",
        "something_with_generating_object flags 0",
        "something_with_generating_object 186",
        "something_with_generating_object item 2",
        "something_with_generating_object flags 268435456",
        "chrSetWeaponFlag4 1",
    };
    EXPECT_EQ(frameTraceClose(), expected);
    // The player record outlives this test's local body, so the pointer is dropped before the body
    // goes away.
    g_CurrentPlayer->prop = nullptr;
}

TEST(Player, FavouriteWeaponsForEveryPlayerRestoreTheCurrentOne) {
    tst::usePlayers(3);
    // Each player held one pair longest: player n the pair (n + 4, n).
    for (s32 i = 0; i < 3; i++) {
        // The third number is the time held: 50 beats 10, so player 2 ends with the pair (6, 2).
        // The pairs differ between players, which exposes a result stored under the wrong one.
        g_playerPointers[i]->gunheldarr[0] = {i + 4, i, 50};
        g_playerPointers[i]->gunheldarr[1] = {ITEM_KNIFE, 0, 10};
    }
    set_cur_player(2);
    frameTraceOpen();
    set_favorite_weapon_for_every_player();
    const std::vector<std::string> trace = frameTraceClose();
    EXPECT_EQ(get_cur_playernum(), 2);
    EXPECT_EQ(g_CurrentPlayer, g_playerPointers[2]);
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(array_favweapon[i][0], i + 4) << i;
        EXPECT_EQ(array_favweapon[i][1], i) << i;
    }
    // The loop itself ends on player 2, so the final state alone would not prove a restore. The
    // second "set_cur_player 2" is that restore.
    const std::vector<std::string> switches = {"set_cur_player 0", "set_cur_player 1", "set_cur_player 2",
                                               "set_cur_player 2"};
    std::vector<std::string> seen;
    // Keeps only entries that start with the prefix, since other calls may write to the same
    // trace.
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(seen),
                 [](const std::string& s) { return s.rfind("set_cur_player", 0) == 0; });
    EXPECT_EQ(seen, switches);
}

TEST(Player, BootDefaultsOfThePlayerData) {
    // Both members are first moved away from 1, so the values checked below must come from the
    // call. All entries of the array are covered, without a player table being built.
    for (player_data& d : g_playerPlayerData) {
        d.handicap = 3.0f;
        d.player_perspective_height = 0.5f;
    }
    default_player_perspective_and_height();
    for (const player_data& d : g_playerPlayerData) {
        EXPECT_EQ(d.handicap, 1.0f);
        EXPECT_EQ(d.player_perspective_height, 1.0f);
    }
}
