#pragma once
// The emulator menu in either program: the snapshot the buttons held on controller 3 choose,
// one emulated frame per interface step, the palette and the screen in the constructor; the
// PAL program's menu does nothing. Included by one test file per program (the fakes replace
// the emulator's definitions).
#include <gtest/gtest.h>

#include <vector>

#include "core/joy.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_micro.h"
#include "game/micro/micro.h"
#include "game/micro/micro_screen.h"
#include "gfx_builder.h"
#include "players.h"
#include "region.h"

namespace microkit {
inline std::vector<s32> inits;
inline s32 frames = 0;
inline s32 screens = 0;
} // namespace microkit

void init_micro_game(s32 game) {
    microkit::inits.push_back(game);
}
void run_micro_game(void) {
    microkit::frames++;
}
Gfx_le* micro_draw_screen(Gfx_le* gdl) {
    microkit::screens++;
    gdl->w0 = 0x12345678;
    gdl->w1 = 0;
    return gdl + 1;
}

namespace {

class MicroMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::ensureConsoleMemory();
        tst::usePlayers(1);
        g_ContDataPtr = &g_ContData[0];
        g_ContData[0].playbackcontcount = -1;
        g_ConnectedControllers = 0x7; // ports 1 to 3
        microkit::inits.clear();
        microkit::frames = microkit::screens = 0;
        hold(0);
    }
    void TearDown() override { hold(0); }
    static void hold(u16 buttons, s32 port = 2) {
        for (auto& s : g_ContData[0].samples) {
            for (auto& p : s.pads) {
                p.button = 0;
            }
            s.pads[port].button = buttons;
        }
    }
    std::vector<Gfx_le> dl_ = std::vector<Gfx_le>(64);
};

TEST_F(MicroMenu, SnapshotFromControllerThree) {
    struct Case {
        u16 held;
        s32 want;
    } cases[] = {
        {0, 0},
        {CONT_C, 0},
        {CONT_F, 1},
        {CONT_E, 2},
        {CONT_D, 3},
        {CONT_LEFT, 4},
        {CONT_RIGHT, 5},
        {CONT_UP, 6},
        {CONT_DOWN, 7},
        {CONT_A | CONT_START, 0},  // not a snapshot button
        {CONT_DOWN | CONT_F, 1},   // the C buttons are looked at first
        {CONT_UP | CONT_RIGHT, 5}, // right before up
    };
    for (const Case& c : cases) {
        microkit::inits.clear();
        hold(c.held);
        init_menu19_micro();
        if constexpr (kRegion.pal) {
            EXPECT_TRUE(microkit::inits.empty()) << c.held;
        } else {
            EXPECT_EQ(microkit::inits, std::vector<s32>{c.want}) << c.held;
        }
    }
    // Controller 1's buttons do not count.
    microkit::inits.clear();
    hold(CONT_DOWN, 0);
    init_menu19_micro();
    if constexpr (!kRegion.pal) {
        EXPECT_EQ(microkit::inits, std::vector<s32>{0});
    }
}

TEST_F(MicroMenu, FrameAndScreen) {
    interface_menu19_micro();
    interface_menu19_micro();
    Gfx_le* end = constructor_menu19_micro(dl_.data());
    if constexpr (kRegion.pal) {
        EXPECT_EQ(microkit::frames, 0);
        EXPECT_EQ(microkit::screens, 0);
        EXPECT_EQ(end, dl_.data());
        return;
    }
    EXPECT_EQ(microkit::frames, 2);
    EXPECT_EQ(microkit::screens, 1);
    ASSERT_GT(end, dl_.data());
    EXPECT_EQ(static_cast<u32>(end[-1].w0), 0x12345678u) << "the emulated screen comes last";
    // Before it, the 8-entry colour table loaded from the half-intensity palette.
    bool palette = false, tlut = false;
    for (Gfx_le* g = dl_.data(); g < end; g++) {
        const u32 op = static_cast<u32>(g->w0) >> 24;
        palette |= op == 0xFD && g->w1 == reinterpret_cast<uintptr_t>(color_palette_entries_50_percent);
        tlut |= op == 0xF0 && ((g->w1 >> 14) & 0x3FF) == 7;
    }
    EXPECT_TRUE(palette);
    EXPECT_TRUE(tlut);
    EXPECT_EQ(color_palette_entries_50_percent[7], 0x7BDF);
}

} // namespace
