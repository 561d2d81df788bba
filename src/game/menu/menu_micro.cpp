// The emulator menu.
#include "game/menu/menu_micro.h"

#include "core/joy.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/micro/micro.h"
#include "game/micro/micro_gbi.h"
#include "game/micro/micro_screen.h"
#include "game/player/blood.h"
#include "region.h"

// Runs an emulated game as a menu page. Entry starts it from a snapshot chosen by held buttons,
// each interface step runs it on, and the constructor loads the colour table before the game's
// screen is drawn. In the PAL region the three handlers return at once, so nothing is started, run
// or drawn.
const u16 color_palette_entries_50_percent[8] = {0x0001, 0x001F, 0x03C1, 0x03DF,
                                                 0x7801, 0x781F, 0x7BC1, 0x7BDF};

namespace {

// Counted from 0, so this is the third controller.
constexpr s8 kSnapshotController = 2;

// Held buttons in the order they are looked at, and the snapshot each picks.
constexpr struct {
    u16 button;
    s32 snapshot;
} kSnapshotButtons[] = {
    {CONT_C, 0},    {CONT_F, 1},     {CONT_E, 2},  {CONT_D, 3},
    {CONT_LEFT, 4}, {CONT_RIGHT, 5}, {CONT_UP, 6}, {CONT_DOWN, 7},
};

// An 8-entry RGBA16 colour table in texture memory from 256, for 4-bit palette textures.
Gfx_le* paletteState(Gfx_le* gdl) {
    gdl = microGfxPut(gdl, kMicroG_RDPPIPESYNC << 24, 0);
    gdl = microGfxPut(gdl, (kMicroG_SETOTHERMODE_H << 24) | (14 << 8) | 2, 2u << 14);
    gdl = microGfxPut(gdl, (kMicroG_SETTIMG << 24) | (0u << 21) | (2u << 19),
                      reinterpret_cast<uintptr_t>(color_palette_entries_50_percent));
    gdl = microGfxPut(gdl, (kMicroG_SETTILE << 24) | 256, 7ull << 24);
    // The load takes the last index, not a count: 7 loads entries 0 to 7.
    return microGfxPut(gdl, kMicroG_LOADTLUT << 24, (7ull << 24) | (7ull << 14));
}

} // namespace

// The first match in table order wins, so CONT_E held with CONT_UP gives 2. With none of them held
// the result is 0, the same as for CONT_C.
s32 microMenuSnapshotFor(u16 buttons) {
    for (const auto& b : kSnapshotButtons) {
        if (buttons & b.button) {
            return b.snapshot;
        }
    }
    return 0;
}

void init_menu19_micro(void) {
    if (g_region.pal) {
        return;
    }
    init_micro_game(microMenuSnapshotFor(joyGetButtons(kSnapshotController, 0xFFFF)));
}

void interface_menu19_micro(void) {
    if (g_region.pal) {
        return;
    }
    menuSet3DView();
    run_micro_game();
}

Gfx_le* constructor_menu19_micro(Gfx_le* gdl) {
    if (g_region.pal) {
        return gdl;
    }
    gdl = clear_framebuffer_black(gdl);
    gdl = paletteState(gdl);
    return micro_draw_screen(gdl);
}
