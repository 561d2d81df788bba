// Cheats in the PAL program with its own data tables: no sequence is carried, so nothing can
// be keyed in, and the hunting-knife pair is the knife pair.
#include "game/player/cheat.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/joy.h"
#include "game/lang/language.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {
u16 g_held = 0, g_pressed = 0;
} // namespace

u16 joyGetButtons(s8, u16 mask) {
    return g_held & mask;
}
u16 joyGetButtonsPressedThisFrame(s8, u16 mask) {
    return g_pressed & mask;
}

namespace {

TEST(CheatsPal, NoSequenceIsCarriedSoNoneCanBeKeyedIn) {
    tst::usePlayers(1);
    g_CurrentStageToLoad = LEVELID_DAM;
    for (s32 cheat = CHEAT_EXTRA_MP_CHARS; cheat < CHEAT_INVALID; cheat++) {
        EXPECT_EQ(g_CheatButtons[cheat][0], 0) << cheat;
    }
    // Ten presses of one button, then a ten-press run of distinct buttons: no row matches.
    for (u16 b : {CONT_A, CONT_A, CONT_A, CONT_A, CONT_A, CONT_A, CONT_A, CONT_A, CONT_A, CONT_A, CONT_A,
                  CONT_B, CONT_UP, CONT_DOWN, CONT_LEFT, CONT_RIGHT, CONT_G}) {
        g_pressed = g_held = b;
        cheat_buttons_mp_related();
        g_pressed = g_held = 0;
        cheat_buttons_mp_related();
    }
    EXPECT_EQ(g_CurrentPlayer->cheatInputCount, 17);
    for (u8 b : g_CheatPlayerActive) {
        EXPECT_EQ(b, 0);
    }
}

TEST(CheatsPal, TheHuntingKnifePairIsTheKnifePair) {
    tst::usePlayers(1);
    ASSERT_EQ(j_text_trigger, 0);
    cheatButtonHandleCheatsTurnedOn(CHEAT_2X_HUNTING_KNIFE);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_KNIFE), 1);
    EXPECT_EQ(tolvinvHasDualWeapon(ITEM_KNIFE, ITEM_KNIFE), 1);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_ROCKETLAUNCH), 0);
    EXPECT_EQ(tolvinvHasInvItem(ITEM_SNIPERRIFLE), 0);
}

} // namespace
