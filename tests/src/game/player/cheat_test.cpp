// Cheats keyed in with the controller (with the synthetic twin's sequences): single presses,
// two at once, another button held, the L and R triggers, toggles, global cheats, which
// cheats apply where; the front end's options at stage start, the toggles at stage end, the
// unlocks in order, and cheat numbers out of range.
#include "game/player/cheat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "core/joy.h"
#include "debug/debugmenu.h"
#include "game/lang/language.h"
#include "game/menu/mission_result.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {

u16 g_held = 0, g_pressed = 0;
std::vector<s32> g_messages; // text ids shown
std::vector<s32> g_sounds;
s32 g_maxAmmoFills = 0;
// Stages completed at the first difficulty per folder, and the unlock calls made.
bool g_done[4][20] = {};
struct Unlock {
    s32 folder, what, seconds;
    bool operator==(const Unlock&) const = default;
};
std::vector<Unlock> g_stageUnlocks, g_cheatUnlocks;
char g_text[16];

constexpr s32 kMisc = 44 * 1024;

} // namespace

// The test's own controller, texts, messages, sounds, ammunition and save folders.
u16 joyGetButtons(s8, u16 mask) {
    return g_held & mask;
}
u16 joyGetButtonsPressedThisFrame(s8, u16 mask) {
    return g_pressed & mask;
}
u8* langGet(s32 id) {
    std::snprintf(g_text, sizeof g_text, "%d", id);
    return reinterpret_cast<u8*>(g_text);
}
void jp_hudmsgBottomShow(char* text) {
    g_messages.push_back(std::stoi(text));
}
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 sound, ALSoundState**) {
    g_sounds.push_back(sound);
    return nullptr;
}
void set_max_ammo_for_cur_player(void) {
    g_maxAmmoFills++;
}
s32 fileIsStageUnlockedAtDifficulty(s32 folder, s32 stage, s32 difficulty) {
    return difficulty == 0 && g_done[folder][stage] ? 3 : 0;
}
void fileUnlockStageInFolderAtDifficulty(s32 folder, s32 stage, s32 difficulty, s32 seconds) {
    if (difficulty == 0) {
        g_done[folder][stage] = true;
    }
    g_stageUnlocks.push_back({folder, stage, seconds});
}
void fileSaveFolderUnlockCheat(s32 folder, s32 cheat) {
    g_cheatUnlocks.push_back({folder, cheat, 0});
}

namespace {

constexpr u16 A = CONT_A, B = CONT_B, Z = CONT_G, U = CONT_UP, D = CONT_DOWN, Lf = CONT_LEFT, Rt = CONT_RIGHT,
              L = CONT_L, R = CONT_R;
const std::vector<u16> kInvincibility = {A, B, A, B, U, D, U, D, Lf, Rt};
const std::vector<u16> kAllGuns = {Z, Z, A, B, Z, Z, A, B, U, U};
const std::vector<u16> kLineMode = {Lf, Lf, Rt, Rt, U, U, D, D, A, Z};
const std::vector<u16> kUnlockFacility = {Rt, A, Rt, A, Lf, B, Lf, B, U, D};
const std::vector<u16> kUnlockRunway = {Rt, B, Rt, B, Lf, A, Lf, A, U, D};
const std::vector<u16> kUnlockPaintball = {U, A, U, A, D, B, D, B, Lf, Rt};

class Cheats : public testing::Test {
  protected:
    void SetUp() override { players(1); }
    void TearDown() override {
        cheatDisableAllCheats();
        for (u8& b : g_CheatPlayerActive) {
            b = 0;
        }
        set_debug_VisCVG_flag(0);
        tolvviewSetVisibleToGuardsFlag(1);
        g_CurrentStageToLoad = 0;
    }
    static void players(s32 n) {
        tst::usePlayers(n);
        for (s32 i = 0; i < n; i++) {
            set_cur_player(i);
            g_CurrentPlayer->actual_health = g_CurrentPlayer->actual_armor = 1.0f;
            g_playerPlayerData[i].player_perspective_height = 1.0f;
        }
        set_cur_player(0);
        for (u8& b : g_CheatPlayerActive) {
            b = 0;
        }
        g_CurrentStageToLoad = LEVELID_DAM;
        g_held = g_pressed = 0;
        g_messages.clear();
        g_sounds.clear();
        g_maxAmmoFills = 0;
        g_stageUnlocks.clear();
        g_cheatUnlocks.clear();
        for (auto& f : g_done) {
            for (bool& s : f) {
                s = false;
            }
        }
        selected_folder_num = 2;
    }
    // One frame with `down` just pressed while `held` (which includes `down`) is held.
    static void frame(u16 down, u16 held) {
        g_pressed = down;
        g_held = held;
        cheat_buttons_mp_related();
        g_pressed = 0;
    }
    // Each press in its own frame, released before the next; a trigger bit in a press is held.
    static void key(const std::vector<u16>& presses) {
        for (u16 b : presses) {
            frame(b, b);
            frame(0, 0);
        }
    }
};

TEST_F(Cheats, ATenPressSequenceSwitchesInvincibilityOnAndTheSameSequenceOff) {
    key(kInvincibility);
    EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 1);
    EXPECT_EQ(g_CurrentPlayer->cheatTolvInvincible, 1);
    EXPECT_EQ(g_messages, std::vector<s32>{kMisc + 0x0F});
    EXPECT_EQ(g_CurrentPlayer->cheatInputCount, 0);
    key(kInvincibility);
    EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 0);
    EXPECT_EQ(g_CurrentPlayer->cheatTolvInvincible, 0);
    EXPECT_EQ(g_messages, (std::vector<s32>{kMisc + 0x0F, kMisc + 0x1E}));
}

TEST_F(Cheats, OnlyTheLastTenPressesAreCompared) {
    key({Z, Z, U});
    key(kInvincibility);
    EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 1);
    // The ring wraps past 20 presses and still matches the newest ten.
    players(1);
    key({Z, Z, U, Z, Z, U, Z, Z, U, Z, Z, U, Z, Z, U, Z, Z});
    key(kInvincibility);
    EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 1);
    EXPECT_EQ(g_CurrentPlayer->cheatInputBufferIndex, 7); // 27 presses
}

TEST_F(Cheats, TwoPressesInOneFrameOrAnotherButtonHeldStartTheSequenceAgain) {
    struct Case {
        const char* what;
        u16 down, held;
    };
    const Case cases[] = {
        {"two buttons at once", A | B, A | B},
        {"a button pressed while another is held", A, A | Z},
    };
    for (const Case& c : cases) {
        players(1);
        key({A, B, A, B, U});
        frame(c.down, c.held);
        frame(0, 0);
        EXPECT_EQ(g_CurrentPlayer->cheatInputCount, 0) << c.what;
        key({D, U, D, Lf, Rt});
        EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 0) << c.what;
        key(kInvincibility);
        EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 1) << c.what;
    }
}

TEST_F(Cheats, TriggersAloneRecordNothingAndHeldTriggersBelongToThePress) {
    // L and R pressed on their own between the presses change nothing.
    for (u16 b : kInvincibility) {
        frame(L, L);
        frame(0, 0);
        frame(b, b);
        frame(0, 0);
    }
    EXPECT_EQ(cheatIsActive(CHEAT_INVINCIBILITY), 1);
    // A held with L counts as L+A: the twin's maximum-ammunition sequence starts L+A, R+B.
    key({L | A, R | B, U, D, Lf, Rt, A, A, B, B});
    EXPECT_EQ(g_maxAmmoFills, 1);
    // The same sequence without the triggers is another sequence.
    key({A, B, U, D, Lf, Rt, A, A, B, B});
    EXPECT_EQ(g_maxAmmoFills, 1);
    EXPECT_EQ(g_CurrentPlayer->cheatInputBuffer[(g_CurrentPlayer->cheatInputBufferIndex + 10) % 20], A);
}

TEST_F(Cheats, AOneTimeCheatRunsEachTimeAndKeepsNoMark) {
    const std::vector<u16> maxAmmo = {L | A, R | B, U, D, Lf, Rt, A, A, B, B};
    key(maxAmmo);
    key(maxAmmo);
    EXPECT_EQ(g_maxAmmoFills, 2);
    EXPECT_EQ(g_messages, (std::vector<s32>{kMisc + 0x11, kMisc + 0x11}));
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_MAXAMMO], 0);
}

TEST_F(Cheats, AGlobalCheatIsOnForEveryPlayerAtOnce) {
    players(4);
    set_cur_player(2);
    key(kLineMode);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_LINEMODE], 0xF);
    EXPECT_EQ(get_debug_VisCVG_flag(), 1);
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        EXPECT_EQ(cheatIsActive(CHEAT_LINEMODE), 1) << i;
    }
    // Another player entering it switches it off for all.
    key(kLineMode);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_LINEMODE], 0);
    EXPECT_EQ(get_debug_VisCVG_flag(), 0);
}

TEST_F(Cheats, EachCheatIsEnteredOnlyWhereItsMaskAllows) {
    // All guns is a one-player cheat: not in the front end, not in multiplayer.
    g_CurrentStageToLoad = LEVELID_TITLE;
    key(kAllGuns);
    EXPECT_EQ(tolvinvGetAllGunsFlag(), 0);
    players(2);
    key(kAllGuns);
    EXPECT_EQ(tolvinvGetAllGunsFlag(), 0);
    players(1);
    key(kAllGuns);
    EXPECT_EQ(tolvinvGetAllGunsFlag(), 1);
    EXPECT_EQ(cheatIsActive(CHEAT_ALLGUNS), 1);
    // The unlocks are for the front end only.
    key(kUnlockFacility);
    EXPECT_TRUE(g_stageUnlocks.empty());
    g_CurrentStageToLoad = LEVELID_TITLE;
    key(kUnlockFacility);
    EXPECT_EQ(g_stageUnlocks.size(), 1u);
    tolvinvSetAllGunsFlag(0);
}

TEST_F(Cheats, StagesUnlockInOrderOneAtATime) {
    g_CurrentStageToLoad = LEVELID_TITLE;
    // The second stage's unlock needs the first stage completed.
    key(kUnlockRunway);
    EXPECT_TRUE(g_stageUnlocks.empty());
    key(kUnlockFacility);
    EXPECT_EQ(g_stageUnlocks, (std::vector<Unlock>{Unlock{2, 0, 99999999}}));
    EXPECT_EQ(g_sounds, std::vector<s32>{159});
    // Entered again: the first stage is complete, so nothing happens.
    key(kUnlockFacility);
    EXPECT_EQ(g_stageUnlocks.size(), 1u);
    key(kUnlockRunway);
    EXPECT_EQ(g_stageUnlocks, (std::vector<Unlock>{{2, 0, 99999999}, {2, 1, 99999999}}));
    key(kUnlockPaintball);
    EXPECT_EQ(g_cheatUnlocks, (std::vector<Unlock>{Unlock{2, 0, 0}}));
    EXPECT_EQ(g_sounds, (std::vector<s32>{159, 159, 159}));
}

TEST_F(Cheats, UnlocksNeedACurrentSaveFolder) {
    g_CurrentStageToLoad = LEVELID_TITLE;
    selected_folder_num = 100; // a demo plays
    key(kUnlockFacility);
    key(kUnlockPaintball);
    EXPECT_TRUE(g_stageUnlocks.empty());
    EXPECT_TRUE(g_cheatUnlocks.empty());
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(Cheats, FrontEndOptionsAtStageStart) {
    // One player: any cheat.
    cheatButtonTurnOnCheatForPlayers(CHEAT_TINY_TOLV);
    EXPECT_EQ(g_playerPlayerData[0].player_perspective_height, 0.5f);
    EXPECT_EQ(g_messages, std::vector<s32>{kMisc + 0x19});
    // Several: a cheat without the multiplayer bit is ignored, any other goes to each player
    // with the current player kept.
    players(3);
    set_cur_player(1);
    cheatButtonTurnOnCheatForPlayers(CHEAT_ALLGUNS);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_ALLGUNS], 0);
    cheatButtonTurnOnCheatForPlayers(CHEAT_INVINCIBILITY);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_INVINCIBILITY], 0x7);
    EXPECT_EQ(get_cur_playernum(), 1);
    for (player* p : g_playerPointers) {
        if (p) {
            EXPECT_EQ(p->cheatTolvInvincible, 1);
        }
    }
    cheatButtonTurnOnCheatForPlayers(CHEAT_INFINITE_AMMO); // global: switched on once
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_INFINITE_AMMO], 0x7);
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), kMisc + 0x16), 1);
}

TEST_F(Cheats, StageEndSwitchesTheTogglesOffAndKeepsTheRest) {
    players(2);
    cheatButtonTurnOnCheatForPlayers(CHEAT_INVINCIBILITY); // no toggle bit
    cheatButtonTurnOnCheatForPlayers(CHEAT_TURBO_MODE);    // toggle, global
    cheatButtonTurnOnCheatForPlayers(CHEAT_PAINTBALL);
    EXPECT_EQ(get_debug_fast_tolv_flag(), 1);
    set_cur_player(1);
    cheatDisableAllCheats();
    EXPECT_EQ(get_cur_playernum(), 1);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_TURBO_MODE], 0);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_PAINTBALL], 0);
    EXPECT_EQ(get_debug_fast_tolv_flag(), 0);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_INVINCIBILITY], 0x3);
}

TEST_F(Cheats, EffectsOnAndOff) {
    cheatButtonHandleCheatsTurnedOn(CHEAT_2X_HEALTH);
    EXPECT_EQ(g_CurrentPlayer->actual_health, 2.0f);
    EXPECT_EQ(g_CurrentPlayer->tolvhealth, 1.0f);
    cheatButtonHandleCheatsTurnedOn(CHEAT_2X_HEALTH); // multiplier no longer 1, health full
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), kMisc + 0x12), 1);
    cheatButtonHandleCheatsTurnedOn(CHEAT_INVISIBILITY);
    EXPECT_EQ(tolvviewGetVisibleToGuardsFlag(), 0);
    cheatButtonHandleCheatsTurnedOff(CHEAT_INVISIBILITY);
    EXPECT_EQ(tolvviewGetVisibleToGuardsFlag(), 1);
    cheatButtonHandleCheatsTurnedOn(CHEAT_MAGNUM);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_RUGER), 1);
    EXPECT_EQ(g_messages.back(), kMisc + 0x20); // the magnum shows no message
}

TEST_F(Cheats, OthersLoseInvincibilityOnlyInMultiplayer) {
    const std::vector<u16> seq = {D, D, U, U, A, A, B, B, Z, Z};
    players(3);
    for (player* p : g_playerPointers) {
        if (p) {
            p->cheatTolvInvincible = 1;
        }
    }
    key(seq);
    EXPECT_EQ(g_playerPointers[0]->cheatTolvInvincible, 1);
    EXPECT_EQ(g_playerPointers[1]->cheatTolvInvincible, 0);
    EXPECT_EQ(g_playerPointers[2]->cheatTolvInvincible, 0);
    EXPECT_EQ(g_sounds, std::vector<s32>{159});
    key(seq); // nobody left to clear: no beep
    EXPECT_EQ(g_sounds.size(), 1u);
}

TEST_F(Cheats, TheHuntingKnifePairIsARocketAndSniperPairWithJapaneseTexts) {
    ASSERT_EQ(j_text_trigger, 1);
    cheatButtonHandleCheatsTurnedOn(CHEAT_2X_HUNTING_KNIFE);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_ROCKETLAUNCH), 1);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_SNIPERRIFLE), 1);
    EXPECT_EQ(tolvinvHasDualWeapon(ITEM_SNIPERRIFLE, ITEM_ROCKETLAUNCH), 1);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_KNIFE), 0);
}

TEST_F(Cheats, TheMenuTextFallsBackToTheDefaultName) {
    EXPECT_STREQ(reinterpret_cast<char*>(cheatGetMenuTextPointer(CHEAT_INVINCIBILITY)),
                 std::to_string(kMisc + 0x00).c_str());
    EXPECT_STREQ(reinterpret_cast<char*>(cheatGetMenuTextPointer(CHEAT_MAXAMMO)),
                 std::to_string(kMisc + 0x28).c_str());
    EXPECT_STREQ(reinterpret_cast<char*>(cheatGetMenuTextPointer(200)), std::to_string(kMisc + 0x28).c_str());
}

TEST_F(Cheats, TheTableAsGiven) {
    EXPECT_EQ(cheatCheckIfMPCheat(CHEAT_INVINCIBILITY), 1);
    EXPECT_EQ(cheatCheckIfMPCheat(CHEAT_ALLGUNS), 0);
    EXPECT_EQ(cheatCheckIfMPCheat(CHEAT_TOLVPHASE), 1);
    EXPECT_EQ(cheatIsEnemyRockets(CHEAT_ENEMY_ROCKETS), 1);
    EXPECT_EQ(cheatIsEnemyRockets(CHEAT_SLOW_ANIMATION), 0);
    EXPECT_EQ(g_CheatInfo[CHEAT_UNLOCK_EGYPT - 1].cheat_id, CHEAT_UNLOCK_EGYPT);
    EXPECT_EQ(g_CheatInfo[CHEAT_UNLOCK_EGYPT - 1].maskfield, 0x11);
    EXPECT_EQ(g_CheatInfo[CHEAT_UNLOCK_EGYPT].cheat_id, CHEAT_UNUSED);
    EXPECT_EQ(cheatButtonCountBitsSet(0xA5A5), 8);
}

TEST_F(Cheats, CheatNumbersOutsideOneToSeventyFourDoNothing) {
    for (u32 cheat : {0u, 75u, 80u, 255u, static_cast<u32>(-1)}) {
        cheatButtonTurnOnCheatForPlayers(cheat);
        cheatButtonHandleCheatsTurnedOn(cheat);
        cheatButtonHandleCheatsTurnedOff(cheat);
        EXPECT_EQ(cheatIsActive(cheat), 0) << cheat;
        EXPECT_EQ(cheatCheckIfMPCheat(cheat), 0) << cheat;
    }
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(g_CheatPlayerActive[0], 0);
    EXPECT_EQ(g_CheatPlayerActive[CHEAT_INVALID], 0);
}

} // namespace
