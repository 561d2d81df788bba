// The stage's debug keys in the PAL program: its debug menu is compiled out, so its getters
// give the normal game's mode 2 and no flags, and no key of any mode acts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "debug/debugmenu.h"
#include "game/stage/lvdebug.h"

namespace {
std::vector<std::string> s_calls;
}

u16 joyGetButtons(s8, u16 mask) {
    return mask;
}
u16 joyGetButtonsPressedThisFrame(s8, u16 mask) {
    return mask;
}
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 index, ALSoundState**) {
    s_calls.push_back("play " + std::to_string(index));
    return nullptr;
}

namespace {

TEST(LvDebugPal, EveryButtonDownDoesNothingWithoutTheMenu) {
    debugMenuSetEnabledForTest(true);
    DebugSelectionsForTest s;
    s.mode = 13;
    s.portal = 1;
    debugSetSelectionsForTest(s);
    ASSERT_EQ(getDebugMode(), 2);
    ASSERT_EQ(get_debug_joy2detailedit_flag(), 0);
    viSetHorizontalOffset(20);
    for (int frame = 0; frame < 3; frame++) {
        lvlDebugGameStageSteps();
        lvlDebugModes();
    }
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(g_DebugMpGameSoundFxIndex, 0);
    EXPECT_EQ(viGetHorizontalOffset(), 20);
    EXPECT_EQ(D_800483C8, nullptr);
}

} // namespace
