// The difficulty multipliers and the timed match in the 50 Hz program: weaker auto-aim on the
// middle difficulties, and a minute and ten seconds counted in 50 ticks a second.
#include <gtest/gtest.h>

#include "lvdiff_fixture.h"

namespace {

using difftest::g_calls;
using difftest::MatchTest;

using Calls = std::vector<std::string>;

TEST_F(MatchTest, PalMultipliersPerDifficulty) {
    ASSERT_TRUE(g_region.pal);
    difftest::checkMultiplierTable(0.75f, 0.2f);
}

// A 10,000-tick match: one minute left at 7,000, the countdown from 9,500.
TEST_F(MatchTest, PalTimedMatchMessageCountdownAndEnd) {
    tst::usePlayers(2);
    g_MpTime = 10000;
    D_80048394 = 6990;
    tick(9); // to 6999
    EXPECT_TRUE(g_calls.empty());
    tick(2);
    const Calls minute = {"msg 0 ", "msg 1 "};
    EXPECT_EQ(g_calls, minute);
    g_calls.clear();
    D_80048394 = 9490;
    tick(9); // to 9499
    EXPECT_TRUE(g_calls.empty());
    tick(1);
    EXPECT_EQ(g_calls, Calls{"sfx 161"});
    D_80048394 = 9999;
    tick(1);
    EXPECT_EQ(g_calls, (Calls{"sfx 161", "awards 0"}));
}

} // namespace
