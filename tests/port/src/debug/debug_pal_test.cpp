// The PAL program has no debug menu, text layer or speed graph, and its registry only searches.
#include <gtest/gtest.h>

#include <cstring>

#include "core/joy.h"
#include "debug/deb.h"
#include "debug/debugmenu.h"
#include "debug/debugtext.h"
#include "debug/speedgraph.h"

namespace {

// Calls the debug entry points of the PAL program and checks that they change nothing. The first
// test tries to open the menu and set flags, then reads the getters. The second checks that text,
// display list, graph markers and registry stay as they were.
TEST(DebugPal, TheMenuNeverOpensAndGettersKeepTheirInitialValues) {
    debugMenuSetEnabledForTest(true);
    EXPECT_EQ(debugMenuFrame(0, 0, CONT_E | CONT_D, CONT_E | CONT_D), 0);
    EXPECT_EQ(debug_menu_processor(0, 0, CONT_E | CONT_D, CONT_E | CONT_D), 0);
    debugMenuActivate(20);
    set_debug_fast_tolv_flag(1);
    g_DebugHighlightedOption = 13;
    setDebugMode();
    EXPECT_EQ(getDebugMode(), 2);
    EXPECT_EQ(get_debug_render_raster(), 2);
    EXPECT_EQ(get_debug_freeze_processing(), 2);
    EXPECT_EQ(get_debug_do_draw_bg(), 1);
    EXPECT_EQ(get_debug_do_draw_obj(), 1);
    EXPECT_EQ(get_debug_fast_tolv_flag(), 0);
    EXPECT_EQ(get_memusage_display_flag(), 0);
    // The environment variable turns this flag on even without the menu; it is unset again so that
    // later tests in the process do not see it.
    setenv("QF_UNLOCK_ALL", "1", 1);
    EXPECT_EQ(get_debug_enable_all_levels_flag(), 1);
    unsetenv("QF_UNLOCK_ALL");
}

TEST(DebugPal, NoTextNoGraphNoRegistryEntries) {
    debmenuSetPositionAndWriteString(0, 0, "abc");
    u8 zero[sizeof g_DebugMenuTextBuffer] = {};
    EXPECT_EQ(memcmp(g_DebugMenuTextBuffer, zero, sizeof zero), 0);
    Gfx_le list[4];
    // Getting the same pointer back means that no commands were added to the list.
    EXPECT_EQ(debmenuDrawWithRoom(list, 100000), list);
    EXPECT_EQ(speedgraphDisplayMetrics(list), list);
    const s32 head = gSpeedGraphMarkerHeadIndices[0];
    speedgraphMarkerHandler(0x20000);
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[0], head);
    EXPECT_EQ(debAdd("x_c_debug", nullptr), nullptr);
    debTryAdd(nullptr, "y_c_debug");
    EXPECT_EQ(debFind("y_c_debug"), nullptr);
    EXPECT_STREQ(get_compile_time(), "Jul 31 1997 14:53:03");
}

} // namespace
