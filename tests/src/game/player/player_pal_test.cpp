// A new player record in the PAL build: 320 x 272 screen and the PAL head-bob and swirl values.
#include <gtest/gtest.h>

#include "player_defaults.h"

TEST(PlayerPal, NewRecordDefaults) {
    playerdefaults::expectDefaults(true);
}
