// The depth buffer in the PAL build: 272 lines and an 87,040-byte half screen.
#include <gtest/gtest.h>

#include "zbuf_cases.h"

TEST(ZbufPal, CommandsForOneToFourPlayers) {
    zbufcases::expectCommandsForPlayers(272, 87040);
}
