// The console debug menu: option grid, navigation, activation and the debug flags.
#include "debug/debugmenu.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "PR/os_hw.h"
#include "core/joy.h"
#include "core/vi.h"
#include "debug/debugcamera.h"
#include "debug/debugtext.h"
#include "debug/indy_comms.h"
#include "game/chr/chrai.h"
#include "game/main/boss.h"
#include "game/menu/ramrom.h"
#include "game/player/player.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/movetolv.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/prop/roomblocks.h"
#include "game/stage/setup_models.h"
#include "kernel/dram.h"
#include "region.h"
#include "weak_refs.h"

// Runs a console-style option grid and holds the flags and view choice it changes. Once per frame
// debugMenuFrame either hands the buttons to debug_menu_processor, which moves the cursor and
// activates options, or copies the chosen option into the debug mode. Cursor movement works on
// whichever menu debmenuSetMenu last installed, while activation is a switch on fixed option
// indexes, so the label order, the group offsets and the switch cases must change together. Code
// elsewhere reads the results through getters, which ignore the stored values in the PAL program
// and return constants.
const char* const mcm_strings[DEBUG_MENU_OPTIONS] = {
    "move view",
    "stan view",
    "tolv view",
    "level",
    "region",
    "scale",
    "play title",
    "tolv die",
    "select anim",
    "gun pos",
    "flash colour",
    "hit colour",
    "music",
    "sfx",
    "invincible",
    "visible",
    "collisions",
    "all guns",
    "max ammo",
    "display speed",
    "background",
    "props",
    "stan hit",
    "stan region",
    "stan problems",
    "print man pos",
    "port close",
    "port inf",
    "port approx",
    "pr room loads",
    "show mem use",
    "show mem bars",
    "grab rgb",
    "grab jpeg",
    "grab task",
    "rnd walk",
    "record ramrom",
    "record 1",
    "record 2",
    "record 3",
    "replay ramrom",
    "save ramrom",
    "load ramrom",
    "auto y aim",
    "auto x aim",
    "vex",
    "agent",
    "all",
    "fast",
    "objectives",
    "marg top",
    "marg bot",
    "marg left",
    "marg right",
    "marg reset",
    "screen size",
    "screen pos",
    "show patrols",
    "intro",
    "intro edit",
    "intro pos",
    "world pos",
    "gun key pos",
    "vis cvg",
    "chr num",
    "room blocks",
    "profile",
    "obj load",
    "weapon load",
    "joy2 sky edit",
    "joy2 hits edit",
    "joy2 detail edit",
    "explosion info",
    "magic fog",
    "gun watch pos",
    "testing man pos",
    "fog",
};

// Entry g is one past the last option of group g, so group 1 runs from 8 to 18 and group 7 from 69
// to 76. The last non-negative entry doubles as the option count, and the -1 is what stops the
// scan in debmenuSetMenu.
constexpr s32 g_DebugMenuOffsets[9] = {8, 19, 30, 43, 50, 57, 69, 77, -1};

namespace {

// Label columns and first rows of the eight groups.
constexpr s32 kGroupX[8] = {8, 25, 40, 57, 8, 25, 40, 57};
// The lower four groups start at row 20, which leaves 15 rows for an upper group. The longest one,
// options 30 to 42, takes 13.
constexpr s32 kGroupY[8] = {5, 5, 5, 5, 20, 20, 20, 20};

// Expands the group columns and offsets into one cell per option. Options in a group share a
// column and take successive rows: option 10 is the third of group 1, so it gets x = 25 and y = 5
// + 2 = 7; option 45 is the third of group 4, so it gets x = 8 and y = 22.
struct Positions {
    mcm_layout rows[DEBUG_MENU_OPTIONS];
    constexpr Positions() : rows() {
        s32 first = 0;
        for (s32 g = 0; g < 8; g++) {
            for (s32 i = first; i < g_DebugMenuOffsets[g]; i++) {
                rows[i] = {kGroupX[g], kGroupY[g] + (i - first)};
            }
            first = g_DebugMenuOffsets[g];
        }
    }
};
// Being constexpr, the table is computed during compilation and is ready before any dynamic
// initialisation runs.
constexpr Positions kPositions;

} // namespace

// An array can't be initialised from another array, so the computed cells are copied element by
// element. Changing DEBUG_MENU_OPTIONS means changing this list too: missing entries would
// silently become cell (0, 0).
const mcm_layout g_DebugMenuPositions[DEBUG_MENU_OPTIONS] = {
#define P(i) kPositions.rows[i]
    P(0),  P(1),  P(2),  P(3),  P(4),  P(5),  P(6),  P(7),  P(8),  P(9),  P(10), P(11), P(12),
    P(13), P(14), P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23), P(24), P(25),
    P(26), P(27), P(28), P(29), P(30), P(31), P(32), P(33), P(34), P(35), P(36), P(37), P(38),
    P(39), P(40), P(41), P(42), P(43), P(44), P(45), P(46), P(47), P(48), P(49), P(50), P(51),
    P(52), P(53), P(54), P(55), P(56), P(57), P(58), P(59), P(60), P(61), P(62), P(63), P(64),
    P(65), P(66), P(67), P(68), P(69), P(70), P(71), P(72), P(73), P(74), P(75), P(76),
#undef P
};

// The installed menu. These three pointers stay null until debmenuSetMenu runs, and the tables are
// referenced, not copied, so they must outlive their use here.
const char* const* g_DMenuCurLabels = nullptr;
const mcm_layout* g_DMenuCurPositions = nullptr;
const s32* g_DMenuCurOffsets = nullptr;
s32 g_DMenuNumGroups = 0;
s32 g_DMenuNumOptions = 0;
s32 g_DMenuSelectedOption = 0;
s32 g_DMenuScaleIndex = 2;
// The three entries are equal, so with these tables the scale index makes no difference to the
// layout.
const s32 g_DMenuXScales[3] = {4, 4, 4};
const s32 g_DMenuYScales[3] = {7, 7, 7};

s32 show_debug_menu_flag = 0;
// The starting 2 is both the index of "tolv view" and the normal-view value of the two view
// variables below, which is why options 0 to 2 can serve directly as view numbers.
s32 g_DebugHighlightedOption = 2;
s32 g_DebugMode = 2;
s32 debug_render_raster = 2;
s32 debug_freeze_processing = 2;

s32 memusage_display_flag = 0;
// The two drawing flags start at 1, unlike the other flags here, so that background and props are
// drawn until someone turns them off. The getters repeat these starting values as their PAL
// results; keep the two in step.
s32 debug_do_draw_bg = 1;
s32 debug_do_draw_obj = 1;
s32 debug_stanhit_flag = 0;
s32 debug_stanregion_flag = 0;
s32 debug_stan_problems_flag = 0;
s32 debug_man_pos_flag = 0;
s32 debug_portal_flag = 0;
s32 debug_prroomloads_flag = 0;
s32 debug_enable_taskgrab_flag = 0;
s32 debug_vex_unlock_flag = 0;
s32 debug_enable_agent_levels_flag = 0;
s32 debug_enable_all_levels_flag = 0;
s32 debug_fast_tolv_flag = 0;
s32 debug_all_obj_complete_flag = 0;
s32 debug_VisCVG_flag = 0;
s32 debug_chrnum_flag = 0;
s32 debug_profile_flag = 0;
s32 debug_joy2skyedit_flag = 0;
s32 debug_joy2hitsedit_flag = 0;
s32 debug_joy2detailedit_flag = 0;
s32 debug_explosioninfo_flag = 0;
s32 debug_gunwatchpos_flags = 0;
s32 g_DebugManPos = 0;
s32 g_DebugScreenshotFlagRgb = 0;
s32 g_DebugScreenshotFlagJpg = 0;
// Holds a whole position, not just an x coordinate; option 61 fills it.
coord3d player_pos_x;

namespace {

// A compile-time constant, so the PAL program drops the menu code behind each "if constexpr" test.
constexpr bool kMenu = !kRegion.pal;
constexpr u16 kOpenButtons = CONT_E | CONT_D;

// -1 means the variable has not been read yet; 0 and 1 are the cached answer.
s32 s_enabled = -1; // QF_DEBUGMENU, read once

// An empty value counts as unset, but any other text counts as set, including "0".
bool envSet(const char* name) {
    const char* v = getenv(name);
    return v && *v;
}

// The group holding `option` in the current menu, or -1.
s32 groupOf(s32 option) {
    // Also catches a cursor that set_highlighted_debug_option or a newly installed, smaller menu
    // has left out of range. Callers treat -1 as "don't move".
    if (g_DMenuCurOffsets == nullptr || option < 0 || option >= g_DMenuNumOptions) {
        return -1;
    }
    // The offsets ascend, so the first one above the option belongs to its group: option 19 is not
    // below 8 or 19 but is below 30, giving group 2.
    for (s32 g = 0; g < g_DMenuNumGroups; g++) {
        if (option < g_DMenuCurOffsets[g]) {
            return g;
        }
    }
    return -1;
}
// A group begins where the previous one ends; group 0 has no previous offset and begins at 0.
s32 groupFirst(s32 g) {
    return g == 0 ? 0 : g_DMenuCurOffsets[g - 1];
}
s32 groupLast(s32 g) {
    return g_DMenuCurOffsets[g] - 1;
}

// Lets the cursor be moved before anything has installed a menu. A menu that is already installed
// is left alone.
void ensureMenu() {
    if (g_DMenuCurOffsets == nullptr) {
        debugmenuUpdate();
    }
}

// The same position in group `to`, or its last option when it is shorter.
void moveToGroup(s32 from, s32 to) {
    // From option 42, position 12 of group 3, a step right aims at 43 + 12 = 55. Group 4 ends at
    // 49, so the cursor stops there. The old position is not remembered: stepping left again gives
    // 30 + 6 = 36.
    const s32 pos = g_DMenuSelectedOption - groupFirst(from);
    const s32 target = groupFirst(to) + pos;
    g_DMenuSelectedOption = target > groupLast(to) ? groupLast(to) : target;
}

// Any non-zero value counts as on and becomes 0, so the result is always 0 or 1.
void toggle(s32& flag) {
    flag = flag ? 0 : 1;
}

// Sets the pending option, the picture and the processing together so the three agree. Options
// that only set g_DebugHighlightedOption leave the view as it was.
void chooseView(s32 view) {
    g_DebugHighlightedOption = view;
    debug_render_raster = view;
    debug_freeze_processing = view;
}

// Runs `f` for every player in play, the current player restored afterwards.
template <class F> void forEachPlayer(F f) {
    // The callbacks act on whichever player is current, so each player is selected in turn.
    // Without the restore at the end, the caller would carry on with the last player visited.
    const s32 current = get_cur_playernum();
    for (s32 i = 0; i < kMaxPlayers; i++) {
        if (g_playerPointers[i] != nullptr) {
            set_cur_player(i);
            f();
        }
    }
    set_cur_player(current);
}

void loadModel(s32 id) {
    modelLoad(id);
}

// Models a built-in weapon list names; none are known here, so it only holds the end.
const s32 kWeaponModels[10] = {-1};

// Counts processor calls after a grab option has set the value to 1: the next two calls make it 2
// and 3, and the third takes it past 3, back to 0, and undoes the 32-bit colour mode and the
// blanking. Zero means idle and must stay untouched, or a countdown would start by itself.
void runScreenshotCountdown(s32& countdown) {
    if (countdown == 0) {
        return;
    }
    if (++countdown > 3) {
        // The grab itself would go to the development host, which the PC does not have.
        countdown = 0;
        viSetColorMode16Bit();
        osViBlack(0);
    }
}

} // namespace

// Reads the environment on the first call only, so later changes to the variable go unnoticed. The
// PAL program gets false whatever the variable holds.
bool debugMenuEnabled(void) {
    if (s_enabled < 0) {
        s_enabled = envSet("QF_DEBUGMENU") ? 1 : 0;
    }
    return kMenu && s_enabled == 1;
}

// Installs a menu and derives its group and option counts from the offsets, which must end in a
// negative entry or the scan runs off the table. The built-in table gives 8 groups and offsets[7]
// = 77 options. The cursor is not moved.
void debmenuSetMenu(const char* const* labels, const mcm_layout* positions, const s32* offsets) {
    g_DMenuCurLabels = labels;
    g_DMenuCurPositions = positions;
    g_DMenuCurOffsets = offsets;
    s32 n = 0;
    while (offsets[n] >= 0) {
        n++;
    }
    g_DMenuNumGroups = n;
    g_DMenuNumOptions = n > 0 ? offsets[n - 1] : 0;
}

void debugmenuUpdate(void) {
    debmenuSetMenu(mcm_strings, g_DebugMenuPositions, g_DebugMenuOffsets);
}

// Queues the labels as debug text, adding no commands to the list. Unlike the cursor functions it
// does not install the default menu, so nothing appears until one has been set.
Gfx_le* debugmenuRender(Gfx_le* gdl) {
    if constexpr (!kMenu) {
        return gdl;
    }
    if (g_DMenuCurLabels == nullptr || g_DMenuNumOptions <= 0) {
        return gdl;
    }
    const s32 sx = g_DMenuXScales[g_DMenuScaleIndex];
    const s32 sy = g_DMenuYScales[g_DMenuScaleIndex];
    for (s32 i = 0; i < g_DMenuNumOptions; i++) {
        if (i == g_DMenuSelectedOption) {
            debmenuSetFgColour(192, 0, 0, 192);
        } else {
            debmenuSetFgColour(192, 192, 192, 192);
        }
        // Turns a layout cell into a text position. Option 0 at cell (8, 5) gives (32 - 20) / 4 =
        // 3 and (35 - 8) / 7 = 3, the remainder being dropped; the next row down gives 34 / 7 = 4,
        // so neighbouring rows stay one apart.
        debmenuSetPos((sx * g_DMenuCurPositions[i].xpos - 20) / 4,
                      (sy * g_DMenuCurPositions[i].ypos - 8) / 7);
        debmenuPrintString(g_DMenuCurLabels[i]);
    }
    return gdl;
}

// Moves within the group only and wraps: from option 8, the first of group 1, it goes to 18.
void gotoAboveDebugOption(void) {
    ensureMenu();
    const s32 g = groupOf(g_DMenuSelectedOption);
    if (g < 0) {
        return;
    }
    g_DMenuSelectedOption = g_DMenuSelectedOption == groupFirst(g) ? groupLast(g) : g_DMenuSelectedOption - 1;
}

void gotoBelowDebugOption(void) {
    ensureMenu();
    const s32 g = groupOf(g_DMenuSelectedOption);
    if (g < 0) {
        return;
    }
    g_DMenuSelectedOption = g_DMenuSelectedOption == groupLast(g) ? groupFirst(g) : g_DMenuSelectedOption + 1;
}

void gotoRightDebugOption(void) {
    ensureMenu();
    const s32 g = groupOf(g_DMenuSelectedOption);
    if (g < 0) {
        return;
    }
    // The remainder wraps the last group round to group 0.
    moveToGroup(g, (g + 1) % g_DMenuNumGroups);
}

void gotoLeftDebugOption(void) {
    ensureMenu();
    const s32 g = groupOf(g_DMenuSelectedOption);
    if (g < 0) {
        return;
    }
    // Adding the group count before subtracting keeps the left operand of % from going negative:
    // from group 0 this is (0 + 7) % 8 = 7.
    moveToGroup(g, (g + g_DMenuNumGroups - 1) % g_DMenuNumGroups);
}

s32 get_highlighted_debug_option(void) {
    return g_DMenuSelectedOption;
}
// Stores the index unchecked. With one outside the menu, no label is highlighted, the four cursor
// moves do nothing and debugMenuActivate falls through to its default case.
void set_highlighted_debug_option(s32 option) {
    g_DMenuSelectedOption = option;
}

void debmenuSetScaleIndex(s32 index) {
    if (index >= 0 && index < 3) {
        g_DMenuScaleIndex = index;
    }
}

// The free camera is placed at the player before the view switches, so it starts from there.
void debmenuHandleMoveView(void) {
    resetDebugCameraToPlayerPosition();
    chooseView(0);
}

void debmenuHandleStanView(void) {
    tolvviewRemovePlayerBody();
    chooseView(1);
}

void debmenuHandleTolvView(void) {
    tolvviewRemovePlayerBody();
    chooseView(2);
}

// Walks the global AI lists and loads the models that their commands name. The record table ends
// at a null list pointer, and each list ends at AI_END.
void debug_object_load_all_models(void) {
    for (const AIListRecord* rec = g_GlobalAILists; rec != nullptr && rec->list != nullptr; rec++) {
        const u8* list = rec->list;
        s32 off = 0;
        while (list[off] != AI_END) {
            const u8* cmd = list + off;
            switch (cmd[0]) {
            case 0x1B:
            case 0xC0:
                // The model number is stored high byte first: bytes 1 and 2 give 1 * 256 + 2 =
                // 258.
                loadModel(cmd[1] << 8 | cmd[2]);
                break;
            case 0xBD:
            case 0xBE:
                load_body_head_if_not_loaded(cmd[1]);
                // The third byte is passed on only when it is below 128; larger values load
                // nothing extra.
                if (cmd[2] < 128) {
                    load_body_head_if_not_loaded(cmd[2]);
                }
                break;
            case 0xBF:
                loadModel(cmd[1] << 8 | cmd[2]);
                weaponLoadProjectileModels(cmd[3]);
                break;
            default:
                break;
            }
            // Commands vary in length, so the next opcode can only be found by asking for this
            // one's size. The minimum step of 1 keeps the loop moving if the size comes back as
            // zero or less.
            const s32 len = chraiitemsize(list, off);
            off += len > 0 ? len : 1;
        }
    }
}

void debug_weapon_load_table(void) {
    for (s32 id : kWeaponModels) {
        // The entries after the leading -1 are zero-initialised, so stopping here keeps them from
        // being loaded as model 0.
        if (id < 0) {
            break;
        }
        loadModel(id);
    }
}

// Carries out an option by its index in mcm_strings. Options either act at once, flip a flag that
// others poll, or just record themselves in g_DebugHighlightedOption to become the debug mode
// later.
void debugMenuActivate(s32 option) {
    if constexpr (!kMenu) {
        return;
    }
    switch (option) {
    case 0:
        debmenuHandleMoveView();
        break;
    case 1:
        debmenuHandleStanView();
        break;
    case 2:
        debmenuHandleTolvView();
        break;
    case 6:
        bossRunTitleStage();
        break;
    case 7:
        tolvviewKillCurrentPlayer();
        break;
    case 14:
        set_tolvata_invincible_flag(!get_tolvata_invincible_flag());
        break;
    case 15:
        tolvviewSetVisibleToGuardsFlag(!tolvviewGetVisibleToGuardsFlag());
        break;
    case 16:
        set_obj_collision_flag(!get_obj_collision_flag());
        break;
    case 17:
        // Each player's own setting is inverted, so players whose settings differ beforehand still
        // differ afterwards.
        forEachPlayer([] { tolvinvSetAllGunsFlag(!tolvinvGetAllGunsFlag()); });
        break;
    case 18:
        forEachPlayer([] { set_max_ammo_for_cur_player(); });
        break;
    case 19:
        toggle(memusage_display_flag);
        // Text already queued would otherwise stay behind once the display is switched off.
        if (!memusage_display_flag) {
            debmenuResetBuffer();
        }
        break;
    case 20:
        toggle(debug_do_draw_bg);
        break;
    case 21:
        toggle(debug_do_draw_obj);
        break;
    case 22:
        toggle(debug_stanhit_flag);
        break;
    case 23:
        toggle(debug_stanregion_flag);
        break;
    case 24:
        toggle(debug_stan_problems_flag);
        break;
    case 25:
        toggle(debug_man_pos_flag);
        break;
    case 26:
    // The three portal options share one flag, so choosing "port inf" after "port close" turns it
    // off again.
    case 27:
    case 28:
        toggle(debug_portal_flag);
        break;
    case 29:
        toggle(debug_prroomloads_flag);
        break;
    case 30:
        bossEnableShowMemUseFlag();
        break;
    case 31:
        bossMemBarsFlagToggle();
        break;
    case 32:
    case 33:
        // Blanks the screen before changing the colour depth. Setting the flag to 1 starts the
        // countdown that later restores both.
        osViBlack(1);
        viSetColorMode32Bit();
        (option == 32 ? g_DebugScreenshotFlagRgb : g_DebugScreenshotFlagJpg) = 1;
        break;
    case 34:
        toggle(debug_enable_taskgrab_flag);
        break;
    case 36:
    case 37:
    case 38:
    case 39:
        // Maps options 36 to 39 to slots 0 to 3.
        setRamRomRecordSlot(option - 36);
        break;
    case 40:
        replay_recorded_ramrom_from_indy();
        break;
    case 41:
        save_ramrom_to_devtool();
        break;
    case 42:
        load_ramrom_from_devtool();
        break;
    case 43:
        currentPlayerSetYAutoAimEnabled(!currentPlayerGetYAutoAimEnabled());
        break;
    case 44:
        currentPlayerSetXAutoAimEnabled(!currentPlayerGetXAutoAimEnabled());
        break;
    case 45:
        toggle(debug_vex_unlock_flag);
        break;
    case 46:
        toggle(debug_enable_agent_levels_flag);
        break;
    case 47:
        toggle(debug_enable_all_levels_flag);
        break;
    case 48:
        toggle(debug_fast_tolv_flag);
        break;
    case 49:
        toggle(debug_all_obj_complete_flag);
        break;
    case 57:
        set_show_patrols_flag(!get_show_patrols_flag());
        break;
    case 58:
        tolvviewSetCameraMode(3);
        break;
    case 60:
        if (debug_render_raster != 0) {
            (void)tolvviewGetCurrentPlayersPosition();
            (void)tolvviewGetPlayerYawRadians();
        }
        break;
    case 61:
        // Any view but the free camera records the player's body position; with the free camera
        // flying, the camera's own position is handled instead.
        if (debug_render_raster != 0) {
            player_pos_x = *tolvviewGetCurrentPlayersBodyPosition();
        } else {
            updateDebugCameraWorldPosition();
        }
        break;
    case 63:
        toggle(debug_VisCVG_flag);
        break;
    case 64:
        toggle(debug_chrnum_flag);
        break;
    case 65:
        removed_debug_roomblocks_feature();
        break;
    case 66:
        toggle(debug_profile_flag);
        break;
    case 67:
        debug_object_load_all_models();
        break;
    case 68:
        debug_weapon_load_table();
        break;
    case 69:
        toggle(debug_joy2skyedit_flag);
        break;
    case 70:
        toggle(debug_joy2hitsedit_flag);
        break;
    case 71:
        toggle(debug_joy2detailedit_flag);
        break;
    case 72:
        toggle(debug_explosioninfo_flag);
        break;
    case 74:
        toggle(debug_gunwatchpos_flags);
        break;
    case 75:
        toggle(g_DebugManPos);
        break;
    case 35:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
        break;
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 55:
    case 56:
    case 59:
    case 62:
    case 73:
    case 76:
        g_DebugHighlightedOption = option; // acts through the debug mode once the menu closes
        break;
    default:
        break;
    }
}

// One menu step. Returns 1 while the menu stays open and 0 when it is closed or closes in this
// call.
s32 debug_menu_processor(s8 stick_h, s8 stick_v, u16 button_held, u16 button_pressed) {
    (void)stick_h;
    (void)stick_v;
    if constexpr (!kMenu) {
        return 0;
    }
    runScreenshotCountdown(g_DebugScreenshotFlagRgb);
    runScreenshotCountdown(g_DebugScreenshotFlagJpg);
    if (!show_debug_menu_flag) {
        // Comparing against the full mask demands both buttons; other buttons may be held as well.
        // The call that opens the menu returns at once, so presses arriving with it neither move
        // the cursor nor activate anything.
        if ((button_held & kOpenButtons) == kOpenButtons && debugMenuEnabled()) {
            stop_recording_ramrom(button_held);
            show_debug_menu_flag = 1;
            return 1;
        }
        return 0;
    }
    ensureMenu();
    // Parks the running debug mode for as long as the menu is open. This has to come before
    // activation: on the first open call it would otherwise overwrite the option just chosen.
    // Later calls find DEBUG_MODE_NONE and skip it.
    if (g_DebugMode != DEBUG_MODE_NONE) {
        g_DebugHighlightedOption = g_DebugMode;
        g_DebugMode = DEBUG_MODE_NONE;
    }
    if (button_pressed & CONT_LEFT) {
        gotoLeftDebugOption();
        g_DebugMode = DEBUG_MODE_NONE;
    }
    if (button_pressed & CONT_RIGHT) {
        gotoRightDebugOption();
        g_DebugMode = DEBUG_MODE_NONE;
    }
    if (button_pressed & CONT_UP) {
        gotoAboveDebugOption();
        g_DebugMode = DEBUG_MODE_NONE;
    }
    if (button_pressed & CONT_DOWN) {
        gotoBelowDebugOption();
        g_DebugMode = DEBUG_MODE_NONE;
    }
    // Directions are handled first, so a direction and A pressed in the same frame activate the
    // option the cursor has just reached.
    if (!(button_pressed & (CONT_A | CONT_START))) {
        return 1;
    }
    debugMenuActivate(g_DMenuSelectedOption);
    // A activates and keeps the menu open; Start activates and closes it, clearing the queued menu
    // text.
    if (button_pressed & CONT_START) {
        show_debug_menu_flag = 0;
        debmenuResetBuffer();
        return 0;
    }
    return 1;
}

s32 debugMenuFrame(s8 stick_h, s8 stick_v, u16 button_held, u16 button_pressed) {
    if constexpr (!kMenu) {
        return 0;
    }
    const bool enabled = debugMenuEnabled();
    const bool opening = enabled && (button_held & kOpenButtons) == kOpenButtons;
    // Start held with the menu closed still goes to the processor, which does not open the menu
    // for it. After closing with Start, the chosen option therefore becomes the debug mode only
    // once Start is released.
    const bool start = enabled && (button_held & CONT_START);
    if (show_debug_menu_flag || opening || start) {
        return debug_menu_processor(stick_h, stick_v, button_held, button_pressed);
    }
    setDebugMode();
    return 0;
}

// Runs on each frame without menu activity; repeating it is harmless, as it copies the same choice
// again.
void setDebugMode(void) {
    if constexpr (kMenu) {
        g_DebugMode = g_DebugHighlightedOption;
    }
}

// This getter and those below return the starting value in the PAL program even if something has
// written to the variable directly.
s32 get_debug_render_raster(void) {
    return kMenu ? debug_render_raster : 2;
}
s32 get_debug_freeze_processing(void) {
    return kMenu ? debug_freeze_processing : 2;
}
s32 getDebugMode(void) {
    return kMenu ? g_DebugMode : 2;
}
s32 get_memusage_display_flag(void) {
    return kMenu ? memusage_display_flag : 0;
}
s32 get_debug_do_draw_bg(void) {
    return kMenu ? debug_do_draw_bg : 1;
}
s32 get_debug_do_draw_obj(void) {
    return kMenu ? debug_do_draw_obj : 1;
}
s32 get_debug_stanhit_flag(void) {
    return kMenu ? debug_stanhit_flag : 0;
}
s32 get_debug_stanregion_flag(void) {
    return kMenu ? debug_stanregion_flag : 0;
}
s32 get_debug_stan_problems_flag(void) {
    return kMenu ? debug_stan_problems_flag : 0;
}
s32 get_debug_man_pos_flag(void) {
    return kMenu ? debug_man_pos_flag : 0;
}
s32 get_debug_testingmanpos_flag(void) {
    return kMenu ? g_DebugManPos : 0;
}
s32 get_debug_joy2skyedit_flag(void) {
    return kMenu ? debug_joy2skyedit_flag : 0;
}
s32 get_debug_joy2hitsedit_flag(void) {
    return kMenu ? debug_joy2hitsedit_flag : 0;
}
s32 get_debug_joy2detailedit_flag(void) {
    return kMenu ? debug_joy2detailedit_flag : 0;
}
s32 get_debug_explosioninfo_flag(void) {
    return kMenu ? debug_explosioninfo_flag : 0;
}
s32 debugIsRoomStateDebugEnabled(void) {
    return kMenu ? debug_prroomloads_flag : 0;
}
s32 get_debug_VisCVG_flag(void) {
    return kMenu ? debug_VisCVG_flag : 0;
}
s32 get_debug_vex_unlock_flag(void) {
    return kMenu ? debug_vex_unlock_flag : 0;
}
s32 get_debug_enable_agent_levels_flag(void) {
    return kMenu ? debug_enable_agent_levels_flag : 0;
}
s32 get_debug_enable_all_levels_flag(void) {
    // Tested ahead of the region check so it works without a menu. The environment is read on each
    // call here, not cached as QF_DEBUGMENU is.
    if (envSet("QF_UNLOCK_ALL")) {
        return 1;
    }
    return kMenu ? debug_enable_all_levels_flag : 0;
}
s32 get_debug_fast_tolv_flag(void) {
    return kMenu ? debug_fast_tolv_flag : 0;
}
s32 get_debug_all_obj_complete_flag(void) {
    return kMenu ? debug_all_obj_complete_flag : 0;
}
s32 get_debug_portal_flag(void) {
    return kMenu ? debug_portal_flag : 0;
}
s32 get_debug_chrnum_flag(void) {
    return kMenu ? debug_chrnum_flag : 0;
}
s32 get_debug_gunwatchpos_flag(void) {
    return kMenu ? debug_gunwatchpos_flags : 0;
}
s32 get_debug_profile_flag(void) {
    return kMenu ? debug_profile_flag : 0;
}
s32 get_debug_taskgrab_val(void) {
    return kMenu ? debug_enable_taskgrab_flag : 0;
}
void set_debug_testingmanpos_flag(s32 flag) {
    if constexpr (kMenu) {
        g_DebugManPos = flag;
    }
}
void set_debug_VisCVG_flag(s32 flag) {
    if constexpr (kMenu) {
        debug_VisCVG_flag = flag;
    }
}
void set_debug_fast_tolv_flag(s32 flag) {
    if constexpr (kMenu) {
        debug_fast_tolv_flag = flag;
    }
}

// Writes seven commands when active, so the list needs room for that many records. With the flag
// off or an empty view the write position comes back unchanged.
Gfx_le* debugDrawCoverageView(Gfx_le* gdl, s32 width, s32 height) {
    if (!get_debug_VisCVG_flag() || width < 1 || height < 1) {
        return gdl;
    }
    // The rectangle takes its lower right corner in quarter pixels, 12 bits per axis. For 320 x
    // 240 that is 319 * 4 = 0x4FC and 239 * 4 = 0x3BC, making the last command 0xF64FC3BC. Widths
    // or heights above 1024 would wrap in the mask.
    const auto w = static_cast<u32>(width - 1) * 4;
    const auto h = static_cast<u32>(height - 1) * 4;
    // Order matters: the pipe sync lets earlier drawing finish before the settings change, and the
    // rectangle comes last so that it is drawn with them.
    const u32 words[7][2] = {
        {0xE7000000u, 0},
        {0xBA001402u, 0},
        {0xF9000000u, 0xFFFFFFFFu},
        {0xEE000000u, 0xFFFFFFFFu},
        {0xB9000201u, 4},
        {0xB900031Du, 0x0FA54040u},
        {0xF6000000u | (w & 0xFFF) << 12 | (h & 0xFFF), 0},
    };
    for (const auto& c : words) {
        gdl->w0 = c[0];
        gdl->w1 = c[1];
        gdl++;
    }
    return gdl;
}

void debugTaskGrab(u16 held, u16 pressed) {
    constexpr u16 kBoth = CONT_A | CONT_B;
    // Requiring a fresh press as well as both held makes this fire on the frame the second button
    // goes down, not on each frame they stay down.
    if (!get_debug_taskgrab_val() || !(pressed & kBoth) || (held & kBoth) != kBoth) {
        return;
    }
    // Numbers the dumps 0, 1, 2 and so on for the life of the process; debugMenuResetForTest does
    // not restart it. The 32-byte name has room for any int value.
    static s32 s_grabs = 0;
    char name[32];
    snprintf(name, sizeof name, "u64.taskgrab.%d.core", static_cast<int>(s_grabs++));
    indycommHostSendDump(name, reinterpret_cast<u8*>(static_cast<uintptr_t>(DRAM_V1_BASE)), 0x400000);
}

// Replaces the cached answer, so the environment is not consulted afterwards. It can't enable the
// menu in the PAL program.
void debugMenuSetEnabledForTest(bool enabled) {
    s_enabled = enabled ? 1 : 0;
}

// Leaves g_DebugHighlightedOption alone, so a later debugMenuFrame with no menu activity replaces
// the mode set here with that option.
void debugSetSelectionsForTest(const DebugSelectionsForTest& s) {
    g_DebugMode = s.mode;
    debug_render_raster = s.raster;
    debug_freeze_processing = s.freeze;
    debug_portal_flag = s.portal;
    debug_stan_problems_flag = s.stanProblems;
    debug_stanhit_flag = s.stanHit;
    debug_stanregion_flag = s.stanRegion;
}

// Restores the starting values by hand, so a new flag must be added here as well as at its
// definition. The cached QF_DEBUGMENU answer is kept, including one set by
// debugMenuSetEnabledForTest.
void debugMenuResetForTest(void) {
    g_DMenuCurLabels = nullptr;
    g_DMenuCurPositions = nullptr;
    g_DMenuCurOffsets = nullptr;
    g_DMenuNumGroups = g_DMenuNumOptions = 0;
    g_DMenuSelectedOption = 0;
    g_DMenuScaleIndex = 2;
    show_debug_menu_flag = 0;
    g_DebugHighlightedOption = 2;
    g_DebugMode = 2;
    debug_render_raster = debug_freeze_processing = 2;
    for (s32* f : {&memusage_display_flag,
                   &debug_stanhit_flag,
                   &debug_stanregion_flag,
                   &debug_stan_problems_flag,
                   &debug_man_pos_flag,
                   &debug_portal_flag,
                   &debug_prroomloads_flag,
                   &debug_enable_taskgrab_flag,
                   &debug_vex_unlock_flag,
                   &debug_enable_agent_levels_flag,
                   &debug_enable_all_levels_flag,
                   &debug_fast_tolv_flag,
                   &debug_all_obj_complete_flag,
                   &debug_VisCVG_flag,
                   &debug_chrnum_flag,
                   &debug_profile_flag,
                   &debug_joy2skyedit_flag,
                   &debug_joy2hitsedit_flag,
                   &debug_joy2detailedit_flag,
                   &debug_explosioninfo_flag,
                   &debug_gunwatchpos_flags,
                   &g_DebugManPos,
                   &g_DebugScreenshotFlagRgb,
                   &g_DebugScreenshotFlagJpg}) {
        *f = 0;
    }
    debug_do_draw_bg = debug_do_draw_obj = 1;
    player_pos_x = {};
}
