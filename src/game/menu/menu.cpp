// The front-end menu machine.
#include "game/menu/menu.h"

#include "base/system.h"
#include "core/memp.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/menu/menu_cast.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/player/cheat.h"
#include "game/player/player.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "video/video.h"

// Runs one front-end menu at a time by calling its handlers from a table indexed by menu number.
// On each logic tick menu_init() sets the screen size, takes a pending change and runs the current
// menu's interface step; menu_jump_constructor_handler() draws that menu. A change waits in
// menu_update, to pass through the switch-screens menu, or in maybe_prev_menu, to happen directly.
// The old menu's update runs first, as its leaving step, and the new one's init follows.
// menuTitleStageReset() prepares the buffers and size flags that the ticks rely on.
std::atomic<s32> current_menu{MENU_INVALID};
s32 menu_update = MENU_LEGAL_SCREEN;
s32 maybe_prev_menu = MENU_INVALID;
s32 g_MenuTimer = 0;
s32 screen_size = SCREEN_SIZE_320x240;
s32 micro_related_flag = 0;
s32 is_emulating_micro = 0;
u32 ptr_menu_videobuffer = 0;
s32 maybe_is_in_menu = 1;
s32 is_first_time_on_legal_screen = 1;
s32 is_first_time_on_main_menu = 1;
s32 prev_keypresses = 0;
s32 tab_start_highlight = 0, tab_next_highlight = 0, tab_prev_highlight = 0;
s32 tab_start_selected = 0, tab_next_selected = 0, tab_prev_selected = 0;
s32 full_actor_intro = 0;
s32 intro_character_index = 0;
Model* logoinst = nullptr;
s32 folder_selection_screen_option_icon = 0;
s32 folder_selected_for_deletion = -1;

// The position is the menu number, so the order must follow enum MENU. The second handler, update,
// is run on leaving a menu, not once a frame. Entries 16 and 17 share one init.
MenuHandlers g_MenuHandlers[MENU_MAX] = {
    {init_menu00_legalscreen, update_menu00_legalscreen, interface_menu00_legalscreen,
     constructor_menu00_legalscreen},
    {init_menu01_palvaron, update_menu01_palvaron, interface_menu01_palvaron, constructor_menu01_palvaron},
    {init_menu02_wendlogo, nullptr, interface_menu02_wendmark, constructor_menu02_wendmark},
    {init_menu03_gunbarrel, update_menu_03_gunbarrel, interface_menu03_eye, constructor_menu03_eye},
    {init_menu04_quillfernlogo, update_menu04_quillfern, interface_menu04_quillfernlogo,
     constructor_menu04_quillfernlogo},
    {init_menu05_fileselect, update_menu05_filesel, interface_menu05_fileselect,
     constructor_menu05_fileselect},
    {init_menu06_modeselect, nullptr, interface_menu06_modesel, constructor_menu06_modesel},
    {init_menu07_missionselect, nullptr, interface_menu07_missionsel, constructor_menu07_missionsel},
    {init_menu08_difficultyselect, nullptr, interface_menu08_difficulty, constructor_menu08_difficulty},
    {init_menu09_vexdifficultyselect, nullptr, interface_menu09_vexoptions, constructor_menu09_vexoptions},
    {init_menu0A_briefing, update_menu0A_briefing, interface_menu0A_briefing, constructor_menu0A_briefing},
    {init_menu0B_runstage, nullptr, interface_menu0B_runstage, nullptr},
    {init_menu0C_missionfailed, nullptr, interface_menu0C_missionfailed, constructor_menu0C_missionfailed},
    {init_menu0D_missioncomplete, nullptr, interface_menu0D_missioncomplete,
     constructor_menu0D_missioncomplete},
    {init_menu0E_mpoptions, update_menu0E_mpoptions, interface_menu0E_mpoptions,
     constructor_menu0E_mpoptions},
    {init_menu0f_mpcharsel, nullptr, interface_menu0F_mpcharsel, constructor_menu0F_mpcharsel},
    {init_menu10_mphandicap, nullptr, interface_menu10_mphandicap, constructor_menu10_mphandicap},
    {init_menu10_mphandicap, nullptr, interface_menu11_mpcontrols, constructor_menu11_mpcontrol},
    {init_menu12_mpstage, update_menu12_mpstage, interface_menu12_mpstage, constructor_menu12_mpstage},
    {init_menu13_mpscenariosel, update_menu13_mpscenario, interface_menu13_mpscenario,
     constructor_menu13_mpscenario},
    {init_menu14_mpteamsel, update_menu14_mpteams, interface_menu14_mpteams, constructor_menu14_mpteams},
    {init_menu15_cheat, update_menu15_cheat, interface_menu15_cheat, constructor_menu15_cheat},
    {nullptr, nullptr, nullptr, constructor_menu16_nocontrollers},
    {nullptr, nullptr, interface_menu17_switchscreens, constructor_menu17_switchscreens},
    {init_menu18_displaycast, update_menu18_displaycast, interface_menu18_displaycast,
     constructor_menu18_displaycast},
    {init_menu19_micro, nullptr, interface_menu19_micro, constructor_menu19_micro},
};

namespace {

// Just above 4/3 (1.33333), so that a plain 4:3 screen is not taken for a wide one through
// rounding.
constexpr f32 kWideAspect = 1.3334f;
constexpr u32 kPlacementW0 = 0x3AFFFF8F;
constexpr u32 kPlacementCentre = 48;

bool validMenu(s32 m) {
    return m >= 0 && m < MENU_MAX;
}

// A pending change to a menu that does not exist is dropped, so the running menu goes on.
void refuseBadChange(s32* pending, const char* which) {
    // Negative values mean no change and pass through. The upper test matters because menu_init()
    // uses the value as a table index without another check.
    if (*pending >= MENU_MAX) {
        sysLogPrintf(LOG_WARNING, "menu: change to menu %d refused (%s); menu %d keeps running", *pending,
                     which, current_menu.load());
        *pending = MENU_INVALID;
    }
}

u8* secondSmallBuffer() {
    return reinterpret_cast<u8*>(static_cast<uintptr_t>(viFrameBufAddr(1)));
}
u8* firstSmallBuffer() {
    return reinterpret_cast<u8*>(static_cast<uintptr_t>(viFrameBufAddr(0)));
}

void screenSetUp() {
    s16 w, h;
    f32 aspect;
    if (screen_size == SCREEN_SIZE_320x240) {
        w = 320;
        h = g_region.pal ? 272 : 240;
        aspect = g_region.pal ? 1.4005603f : 4.0f / 3.0f;
    } else {
        // The larger screen is drawn into its own buffer, which takes the place of the second
        // small one whenever that comes up. While ptr_menu_videobuffer is 0 the small one stays.
        if (viGetFrameBuf2() == secondSmallBuffer() && ptr_menu_videobuffer != 0) {
            viSetFrameBuf2(reinterpret_cast<u8*>(static_cast<uintptr_t>(ptr_menu_videobuffer)));
        }
        w = 440;
        h = 330;
        aspect = g_region.pal ? 1.5873016f : 4.0f / 3.0f;
    }
    viSetAspect(aspect);
    viSetXY(w, h);
    viSetBuf(w, h);
    set_cur_player_screen_size(static_cast<u16>(w), static_cast<u16>(h));
    viSetViewSize(w, h);
    set_cur_player_viewport_size(0, 0);
    viSetViewPosition(0, 0);
}

Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

Gfx_le* fullViewScissor(Gfx_le* g) {
    const u32 x = static_cast<u32>(viGetX()) * 4;
    const u32 y = static_cast<u32>(viGetY()) * 4;
    // Coordinates are in quarter pixels, 12 bits each: 320x240 gives 1280 and 960, packed as
    // 0x5003C0.
    return put(g, 0xED000000, (x << 12 & 0xFFF000) | (y & 0xFFF));
}

} // namespace

void menuSetBootValues(void) {
    current_menu = MENU_INVALID;
    menu_update = MENU_LEGAL_SCREEN;
    maybe_prev_menu = MENU_INVALID;
    g_MenuTimer = 0;
    screen_size = SCREEN_SIZE_320x240;
    is_first_time_on_legal_screen = 1;
    is_first_time_on_main_menu = 1;
    prev_keypresses = 0;
    maybe_is_in_menu = 1;
    full_actor_intro = 0;
    intro_character_index = 0;
}

void menuTitleStageReset(void) {
    current_menu = MENU_INVALID;
    maybe_prev_menu = MENU_INVALID;
    screen_size = SCREEN_SIZE_320x240;
    micro_related_flag = 1;
    is_emulating_micro = 0;
    folder_selection_screen_option_icon = 0;
    folder_selected_for_deletion = -1;
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    maybe_is_in_menu = 1;
    // With prev_keypresses set, or with nothing pending, the title stage opens at the file select.
    // The boot value of menu_update is 0, so the first load keeps the legal screen.
    if (prev_keypresses || menu_update < 0) {
        menu_update = MENU_FILE_SELECT;
    }
    // The bank hands out bytes where the last block ended; the model loader needs 8-byte
    // aligned buffers, so the front-end buffer starts on a 16-byte boundary.
    u8* front = static_cast<u8*>(mempAllocBytesInBank(frontBufferBytes() + 15, 4));
    ptr_logo_and_wallettolv_DL =
        front != nullptr ? reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(front) + 15) & ~uintptr_t{15})
                         : nullptr;
    const u32 frameBytes = g_region.pal ? MENU_VIDEOBUFFER_BYTES_PAL : MENU_VIDEOBUFFER_BYTES;
    u8* raw = static_cast<u8*>(mempAllocBytesInBank(frameBytes + 64, 4));
    // Rounds up to 64 bytes: physical 0x1010 becomes 0x1040. At most 63 bytes are skipped, which
    // the 64 extra ones asked for cover.
    ptr_menu_videobuffer = (osVirtualToPhysical(raw) + 63) & ~63u;
    // The stage's instance pools are new: the old folder instances are gone with them.
    for (Model*& slot : walletinst) {
        slot = nullptr;
    }
    logoinst = nullptr;
}

void frontChangeMenu(s32 menu, s32 reload) {
    // Refused before anything is written, so a bad number leaves the flags and pending changes as
    // they were. -1 is refused too, so this call cannot cancel a change.
    if (!validMenu(menu)) {
        sysLogPrintf(LOG_WARNING, "menu: change to menu %d refused; menu %d keeps running", menu,
                     current_menu.load());
        return;
    }
    // Both menus ask for the small screen back. The flag is only a request: menu_init() acts on it
    // while the switch-screens menu is current, so after a direct change it waits for the next
    // pause.
    if (menu == MENU_RUN_STAGE || menu == MENU_MICRO_EMU) {
        is_emulating_micro = 1;
    }
    if (reload) {
        menu_update = menu;
    } else {
        maybe_prev_menu = menu;
    }
}

s32 get_currentmenu(void) {
    return current_menu;
}

void menuSet3DView(void) {
    viSetFovY(60.0f);
    viSetAspect(4.0f / 3.0f);
    viSetZRange(100.0f, 10000.0f);
    viSetUseZBuf(0);
}

void menu_init(void) {
    if (current_menu == MENU_SWITCH_SCREENS) {
        // Growing goes first; shrinking waits while this flag is set. Each also waits until
        // viGetFrameBuf2() returns a certain buffer. For growing that is the second small one,
        // which screenSetUp() below then swaps for the large one in the same call.
        if (micro_related_flag) {
            if (viGetFrameBuf2() == secondSmallBuffer()) {
                screen_size = SCREEN_SIZE_440x330;
                micro_related_flag = 0;
            }
        } else if (is_emulating_micro && viGetFrameBuf2() == firstSmallBuffer()) {
            screen_size = SCREEN_SIZE_320x240;
            is_emulating_micro = 0;
        }
    }
    screenSetUp();
    // Menu code and start-up shortcuts write the two variables directly too.
    refuseBadChange(&menu_update, "through the pause");
    refuseBadChange(&maybe_prev_menu, "direct");
    if (menu_update >= 0 || maybe_prev_menu >= 0) {
        if (current_menu != MENU_SWITCH_SCREENS) {
            // The leaving step runs while the pending values are still set, so it can see where
            // the change leads. The lower bound covers the start, when no menu is running.
            const s32 cur = current_menu;
            if (cur >= 0 && cur <= MENU_DISPLAY_CAST && g_MenuHandlers[cur].update) {
                g_MenuHandlers[cur].update();
            }
            if (menu_update >= 0) {
                current_menu = MENU_SWITCH_SCREENS;
                g_MenuTimer = 0;
            }
        }
        if (current_menu == MENU_SWITCH_SCREENS && maybe_prev_menu < 0) {
            if (g_MenuHandlers[MENU_SWITCH_SCREENS].interface) {
                g_MenuHandlers[MENU_SWITCH_SCREENS].interface();
            }
            // Without this return the code at the end would run the switch-screens interface a
            // second time in the same frame.
            return;
        }
        if (maybe_prev_menu >= 0) {
            // The slot is cleared before init, so a change that init itself asks for survives to
            // the next tick. The new menu's interface step still runs in this frame.
            current_menu = maybe_prev_menu;
            maybe_prev_menu = MENU_INVALID;
            if (g_MenuHandlers[current_menu].init) {
                g_MenuHandlers[current_menu].init();
            }
        }
    }
    const s32 cur = current_menu;
    if (validMenu(cur) && g_MenuHandlers[cur].interface) {
        g_MenuHandlers[cur].interface();
    }
}

Gfx_le* menu_jump_constructor_handler(Gfx_le* gdl) {
    // On a wide screen the menu's commands go between two placement commands, 48 before and 0
    // after, so the setting does not carry over to what is drawn next.
    const bool wide = portNativeAspect() > kWideAspect;
    if (wide) {
        gdl = put(gdl, kPlacementW0, kPlacementCentre);
        gdl = fullViewScissor(gdl);
    }
    const s32 cur = current_menu;
    if (validMenu(cur) && g_MenuHandlers[cur].constructor) {
        gdl = g_MenuHandlers[cur].constructor(gdl);
    }
    if (wide) {
        gdl = put(gdl, kPlacementW0, 0);
        gdl = fullViewScissor(gdl);
    }
    return gdl;
}

// Run stage: the init hands the stage over; the menu to show after it waits in menu_update.
void interface_menu0B_runstage(void) {
    menuSet3DView();
    // The order decides: with the ramrom flag set the legal screen follows even in multiplayer.
    // Setting menu_update makes the next menu_init() leave this menu through the pause.
    if (get_is_ramrom_flag()) {
        menu_update = MENU_LEGAL_SCREEN;
    } else if (gamemode == GAMEMODE_MULTI) {
        menu_update = MENU_MP_OPTIONS;
    } else if (selected_stage == 54) {
        full_actor_intro = 1;
        intro_character_index = 0;
        menu_update = MENU_DISPLAY_CAST;
    } else {
        menu_update = MENU_MISSION_FAILED;
    }
}

// The leaving steps the machine itself owns.

// The folder models stay loaded for the next folder menu, except on the way to the legal screen.
void update_menu05_filesel(void) {
    // Both slots are tested because the legal screen can be reached through the pause or directly.
    if (menu_update == MENU_LEGAL_SCREEN || maybe_prev_menu == MENU_LEGAL_SCREEN) {
        frontCleanUpWalletTolv();
    }
}

// The mode select shows whether some cheat is on, and whether one applies in multiplayer.
void update_menu15_cheat(void) {
    // Worked out afresh each time the menu is left, so switching off the last cheat clears the
    // flags. Entry 0 is skipped, and the multiplayer flag is only set along with the single-player
    // one.
    g_AppendCheatSinglePlayer = 0;
    g_AppendCheatMultiPlayer = 0;
    for (s32 cheat = 1; cheat < 75; cheat++) {
        if (g_CheatActivated[cheat]) {
            g_AppendCheatSinglePlayer = 1;
            if (cheatCheckIfMPCheat(cheat)) {
                g_AppendCheatMultiPlayer = 1;
            }
        }
    }
}

// Runs on leaving, before the next menu's init, so the cast models are given back before that menu
// sets itself up.
void update_menu18_displaycast(void) {
    frontFreeInstance(cast_model);
    frontFreeInstance(cast_model_weapon);
    castForgetLoadedFiles();
}
