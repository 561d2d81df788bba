// The difficulty multipliers before any player is made (the stage load sets them early): with
// the game's own health accessors, the Agent ramp has no player to read and takes none.
#include <gtest/gtest.h>

#include "game/chr/chrslots.h"
#include "game/player/player.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"

TEST(MultipliersWithoutAPlayer, AgentTakesTheTableAsItStands) {
    player* const saved = g_CurrentPlayer;
    g_CurrentPlayer = nullptr;
    g_SelectedDifficulty = DIFFICULTY_AGENT;
    lvlSetMultipliersForDifficulty();
    EXPECT_FLOAT_EQ(g_AiDamageModifier, 0.5f);
    EXPECT_FLOAT_EQ(g_SpExplosionDamageMult, 0.25f);
    g_CurrentPlayer = saved;
}
