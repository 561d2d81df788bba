// The cheat options page and the no-controller page.
#include "game/menu/menu_cheat.h"

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/text.h"
#include "game/player/blood.h"
#include "game/player/cheat.h"
#include "game/player/player.h"

// Builds the list of available cheats on entry, then runs a frame step that picks an entry from
// the cursor position and flips its active flag, and a draw step that lists the entries with their
// state. init_menu15_cheat has to run first, because the other two index arrayUnlockedCheats up to
// totalunlockedcheats. The frame step leaves its choice in cheathighlighted and
// tab_prev_highlight, which the draw step reads to place the highlight. The last function uses
// none of that state and draws two centred lines of title text.
u32 arrayUnlockedCheats[75] = {};
s32 totalunlockedcheats = 0;
// A position in arrayUnlockedCheats, not a cheat number. It is 0 even while the list is empty, so
// compare it with totalunlockedcheats before using it as an index.
s32 cheathighlighted = 0;
u32 MP_menu_selected_option = 0;

namespace {

constexpr s32 kFirstCheat = 1;
constexpr s32 kCheatEnd = 75;
constexpr s32 kListTop = 53;
constexpr s32 kRowHeight = 20;
constexpr s32 kRightColumnX = 220;
constexpr f32 kTabLeft = 390.0f;
constexpr f32 kTabsSplit = 223.0f;
constexpr u32 kBlack = 0x000000FF;
constexpr u32 kOnColour = 0xA00000FF;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kNoControllerGlow = 0x008000FF;
constexpr u32 kBox = 50;
constexpr s16 kSfxTab = 199;
constexpr s32 kTextOn = 115, kTextOff = 116;
constexpr s32 kTextNoController1 = 118, kTextNoController2 = 119;
constexpr s32 kSwitchCheatPaper = 42;

// The lowest of `rows` rows (tops 53 + 20k) whose top is at or above y; -1 when none.
s32 rowAtOrAbove(f32 y, s32 rows) {
    // With three rows the tops are 53, 73 and 93: y = 80 gives row 1, y = 500 gives row 2 because
    // the last row has no lower limit, and y = 40 or an empty list gives -1.
    s32 found = -1;
    for (s32 k = 0; k < rows; k++) {
        if (static_cast<f32>(kListTop + kRowHeight * k) <= y) {
            found = k;
        }
    }
    return found;
}

s32 textWidth(const char* s) {
    s32 w = 0, h = 0;
    if (s != nullptr && ptrFontZurichBold != nullptr) {
        textMeasure(&h, &w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    return w;
}

Gfx_le* text(Gfx_le* gdl, s32 x, s32 y, const char* s, u32 colour) {
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    // x and y are this function's own copies, so whatever the printing call stores through the
    // pointers does not reach the caller.
    return frontPrintText(gdl, &x, &y, s, ptrFontZurichBoldChars, ptrFontZurichBold, static_cast<s32>(colour),
                          viGetX(), viGetY(), 0, 0);
}

void sfx() {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxTab, nullptr);
}

// White text centred on (x, y), outlined in green in the Japanese text mode.
Gfx_le* centredWhite(Gfx_le* gdl, s32 x, s32 y, const char* s) {
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    s32 w = 0, h = 0;
    textMeasure(&h, &w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    // Half the measured size is taken off to turn the centre into the top left corner; a width of
    // 101 moves the start 50 to the left.
    s32 px = x - w / 2;
    s32 py = y - h / 2;
    if (j_text_trigger) {
        return textRenderOutlined(gdl, &px, &py, s, ptrFontZurichBoldChars, ptrFontZurichBold, kWhite,
                                  kNoControllerGlow, viGetX(), viGetY(), 0, 0);
    }
    return textRender(gdl, &px, &py, s, ptrFontZurichBoldChars, ptrFontZurichBold, kWhite, viGetX(), viGetY(),
                      0, 0);
}

} // namespace

// Tries the right column first and falls through to the left one when y is above its first row.
// With 15 entries, (300, 80) gives 12 + 1 = 13, while (300, 40) finds no row in either column and
// gives 0. An empty list gives 0 too, so the result does not prove that an entry exists.
s32 cheatPageEntryAt(f32 x, f32 y, s32 count) {
    if (static_cast<s32>(x) >= kRightColumnX && count > kCheatPageRows) {
        const s32 k = rowAtOrAbove(y, count - kCheatPageRows);
        if (k >= 0) {
            return kCheatPageRows + k;
        }
    }
    const s32 k = rowAtOrAbove(y, count < kCheatPageRows ? count : kCheatPageRows);
    return k >= 0 ? k : 0;
}

void init_menu15_cheat(void) {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    // A tab_prev_selected left set would make the first frame step leave the page at once.
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
    totalunlockedcheats = 0;
    for (s32 cheat = kFirstCheat; cheat < kCheatEnd; cheat++) {
        if (cheat_available[cheat]) {
            arrayUnlockedCheats[totalunlockedcheats++] = static_cast<u32>(cheat);
        }
    }
    load_wallettolv();
}

void interface_menu15_cheat(void) {
    menuSet3DView();
    MP_menu_selected_option = 0;
    // While A or CONT_G is held the highlight is frozen, so a press acts on the target that was
    // shown before it, even if the cursor moves.
    if (!joyGetButtons(0, CONT_A | CONT_G)) {
        tab_prev_highlight = 0;
        cheathighlighted = 0;
        if (cursor_h_pos > kTabLeft && cursor_v_pos > kTabsSplit) {
            tab_prev_highlight = 1;
        } else {
            cheathighlighted = cheatPageEntryAt(cursor_h_pos, cursor_v_pos, totalunlockedcheats);
        }
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    // A and CONT_G come first: a B pressed in the same frame is ignored.
    if (pressed & (CONT_A | CONT_G)) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
        } else {
            MP_menu_selected_option = 1;
        }
        sfx();
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx();
    }
    Model* inst = walletinst[0];
    // Every switch is cleared before the three this page shows are set, so nothing shown by
    // another page stays visible.
    disable_all_switches(inst);
    for (s32 sw : {static_cast<s32>(SW_TABS), kSwitchCheatPaper, static_cast<s32>(SW_CLASSIFIED)}) {
        set_item_visibility_in_objinstance(inst, sw, 1);
    }
    frontUpdateControlStickPosition();
    if (tab_prev_selected) {
        frontChangeMenu(MENU_MODE_SELECT, 0);
        // Leaving wins over toggling. The bounds test also covers the empty list, where the
        // highlight is 0 but there is no entry 0.
        setCursorPOSforMode(gamemode);
    } else if (MP_menu_selected_option && cheathighlighted >= 0 && cheathighlighted < totalunlockedcheats) {
        const u32 cheat = arrayUnlockedCheats[cheathighlighted];
        g_CheatActivated[cheat] = g_CheatActivated[cheat] ? 0 : 1;
    }
}

Gfx_le* constructor_menu15_cheat(Gfx_le* gdl) {
    gdl = clear_framebuffer_black(gdl);
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    for (s32 i = 0; i < totalunlockedcheats; i++) {
        const bool right = i >= kCheatPageRows;
        const s32 x = right ? kRightColumnX : 55;
        // Entry 13 is the second of the right column, so its y is 53 + 20 * 1 = 73.
        const s32 y = kListTop + kRowHeight * (right ? i - kCheatPageRows : i);
        const u32 cheat = arrayUnlockedCheats[i];
        const char* name = reinterpret_cast<const char*>(cheatGetMenuTextPointer(cheat));
        // The box goes into the display list before the name, so the text is drawn over it.
        if (i == cheathighlighted && !tab_prev_highlight) {
            const s32 left = right ? 218 : 53;
            gdl = microcode_constructor_related_to_menus(gdl, left, y - 1, textWidth(name) + left + 7, y + 14,
                                                         kBox);
        }
        gdl = text(gdl, x, y, name, kBlack);
        const bool on = g_CheatActivated[cheat] != 0;
        gdl = text(gdl, right ? 344 : 179, y, frontGetTitleText(on ? kTextOn : kTextOff),
                   on ? kOnColour : kBlack);
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

Gfx_le* constructor_menu16_nocontrollers(Gfx_le* gdl) {
    joyGetConnectedControllers();
    gdl = clear_framebuffer_black(gdl);
    gdl = microcode_constructor(gdl);
    gdl = centredWhite(gdl, 220, 153, frontGetTitleText(kTextNoController1));
    return centredWhite(gdl, 220, 177, frontGetTitleText(kTextNoController2));
}
