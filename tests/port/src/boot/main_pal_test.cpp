// The PAL program has no debug menu: the unlock setting changes nothing there.
#include <gtest/gtest.h>

#include "debug/debugmenu.h"
#include "boot/main.h"
#include "video/video.h"

TEST(UnlocksPal, SettingHasNoEffect) {
    portAllUnlocked = 1;
    portAllUnlockedApply();
    EXPECT_EQ(debug_enable_all_levels_flag, 0);
    EXPECT_EQ(debug_vex_unlock_flag, 0);
}
