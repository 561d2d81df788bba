// Front-end text, the tabs and the cheat-unlock map.
#include "game/menu/menu_common.h"

#include <cstring>

#include "core/vi.h"
#include "cart/romdata.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/frontend_services.h"
#include "game/menu/menu.h"
#include "game/player/tolvinv.h"

namespace {

// Draws the tabs and text shared by the menu pages and answers two lookups: whether a cheat is
// unlocked for the selected folder, and the name of a player's favourite weapon. The tab functions
// differ in text, place and highlight flag and all go through drawTab. Title strings come from one
// language bank, either directly for the fixed tab labels or through frontGetTitleText, which
// checks the slot first. Cheat unlocking is split in two: cheatRule maps a cheat to a kind of
// condition, and frontCheckIfCheatIsUnlocked tests it against the save.
constexpr u32 kTabColour = 0x000000FF;
constexpr u32 kTabHighlight = 0x00000032;

struct Tab {
    s32 boxRight; // the box runs from boxRight + 1 - h - h/2 to boxRight - h/2
    s32 top, bottom;
    s32 centre;
};

Gfx_le* drawTab(Gfx_le* gdl, const char* text, const Tab& t, s32 highlight) {
    // Orientation and inverted spacing are global text state. They must be set before measuring
    // and put back to 0 at the end, or text drawn later would come out turned as well.
    setTextOrientation(1);
    setTextSpacingInverted(1);
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontBankGothicChars, ptrFontBankGothic, 0);
    // With boxRight 411 and a measured height of 10, right is 406 and the box runs from 397 to
    // 406.
    const s32 right = t.boxRight - h / 2;
    if (highlight) {
        gdl = microcode_constructor_related_to_menus(gdl, t.boxRight + 1 - h - h / 2, t.top, right, t.bottom,
                                                     kTabHighlight);
    }
    // For turned text x runs down the screen: centre is the middle of top and bottom, as 84 is of
    // 51 and 117. This is also why the render call below gets the view's height and width swapped.
    s32 x = t.centre - w / 2;
    s32 y = right;
    gdl = textRender(gdl, &x, &y, text, ptrFontBankGothicChars, ptrFontBankGothic, kTabColour, viGetY(),
                     viGetX(), 0, 0);
    setTextOrientation(0);
    setTextSpacingInverted(0);
    return gdl;
}

// Does no checking of its own, so n must be a slot the bank really has.
const char* titleText(s32 n) {
    return reinterpret_cast<const char*>(langGet(TITLE_TEXT_BANK * 1024 + n));
}

u32 tableEntry(const u8* bank, s32 slot) {
    u32 v;
    // Copied bytewise because the bank pointer carries no promise of 4-byte alignment.
    memcpy(&v, bank + 4 * slot, 4);
    return v;
}

// What unlocks each cheat: a bit of the folder's cheat-unlock bits, or a late stage completed.
enum class Unlock { Never, Bit, Cradle, Aztec, Egypt };
struct CheatRule {
    Unlock kind;
    s32 bit;
};

// The bit counts only for Unlock::Bit and is 0 as a filler otherwise. Bits 0 to 19 each belong to
// exactly one cheat, cheats 17 to 19 depend on a stage instead, and unlisted numbers such as 1 or
// 13 are never unlocked here.
CheatRule cheatRule(s32 cheat) {
    switch (cheat) {
    case 2:
        return {Unlock::Bit, 1};
    case 3:
        return {Unlock::Bit, 19};
    case 10:
        return {Unlock::Bit, 10};
    case 11:
        return {Unlock::Bit, 15};
    case 12:
        return {Unlock::Bit, 2};
    case 14:
        return {Unlock::Bit, 7};
    case 15:
        return {Unlock::Bit, 0};
    case 17:
        return {Unlock::Cradle, 0};
    case 18:
        return {Unlock::Aztec, 0};
    case 19:
        return {Unlock::Egypt, 0};
    case 20:
        return {Unlock::Bit, 13};
    case 21:
        return {Unlock::Bit, 17};
    case 23:
        return {Unlock::Bit, 6};
    case 24:
        return {Unlock::Bit, 5};
    case 26:
        return {Unlock::Bit, 9};
    case 27:
        return {Unlock::Bit, 12};
    case 28:
        return {Unlock::Bit, 11};
    case 29:
        return {Unlock::Bit, 4};
    case 30:
        return {Unlock::Bit, 3};
    case 31:
        return {Unlock::Bit, 16};
    case 32:
        return {Unlock::Bit, 8};
    case 33:
        return {Unlock::Bit, 14};
    case 34:
        return {Unlock::Bit, 18};
    default:
        return {Unlock::Never, 0};
    }
}

} // namespace

const char* frontGetTitleText(s32 n) {
    const u8* bank = g_LangBanks[TITLE_TEXT_BANK];
    // The + 3 tests the last byte of the slot's 4-byte entry.
    if (n < 0 || n >= LANG_SLOTS || bank == nullptr || !portAddrIsMapped(bank + 4 * n + 3)) {
        return nullptr;
    }
    // The strings begin at the smallest offset of the table; no slot lies at or past it.
    for (s32 slot = 0; slot <= n; slot++) {
        const u32 off = tableEntry(bank, slot);
        // If the strings start at offset 400, the table has slots 0 to 99: n = 99 passes since 400
        // is above 396, while n = 100 is refused. Zero entries are skipped, as they say nothing
        // about where the strings begin.
        if (off != 0 && off <= static_cast<u32>(4 * n)) {
            return nullptr;
        }
    }
    return titleText(n);
}

Gfx_le* frontPrintText(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* chars, font* fnt, s32 colour,
                       s32 width, s32 height, s32 yOffset, s32 lineHeight) {
    // The colour travels as s32 and is cast back to u32 with its bits unchanged, so white,
    // 0xFFFFFFFF, survives being -1 on the way.
    if (j_text_trigger) {
        return textRenderOutlined(gdl, x, y, text, chars, fnt, static_cast<u32>(colour), FRONT_TEXT_GLOW,
                                  width, height, yOffset, lineHeight);
    }
    return textRender(gdl, x, y, text, chars, fnt, static_cast<u32>(colour), width, height,
                      static_cast<u32>(yOffset), lineHeight);
}

Gfx_le* frontAddStartTabText(Gfx_le* gdl) {
    return drawTab(gdl, titleText(4), {411, 51, 117, 84}, tab_start_highlight);
}
Gfx_le* frontAddNextTabText(Gfx_le* gdl) {
    return drawTab(gdl, titleText(5), {411, 144, 210, 177}, tab_next_highlight);
}
Gfx_le* frontAddPreviousTabText(Gfx_le* gdl) {
    return drawTab(gdl, titleText(6), {411, 236, 302, 269}, tab_prev_highlight);
}
Gfx_le* frontAddNextTabMoreText(Gfx_le* gdl) {
    // Takes the same vertical span as the start tab, 51 to 117, so the two would overlap on one
    // page. It shares its highlight flag with the ordinary next tab.
    return drawTab(gdl, "NEXT", {405, 51, 117, 84}, tab_next_highlight);
}

// The answer follows selected_folder_num at the time of the call. Cheat 3, for example, tests bit
// 19 of that folder's save, while cheat 17 looks at stage completion; numbers outside 1 to 74 give
// 0.
s32 frontCheckIfCheatIsUnlocked(s32 cheat) {
    if (cheat < 1 || cheat > 74) {
        return 0;
    }
    const CheatRule r = cheatRule(cheat);
    switch (r.kind) {
    case Unlock::Bit:
        return fileGetIsCheatUnlocked(fileGetSaveForFoldernum(selected_folder_num), r.bit) != 0;
    case Unlock::Cradle:
        return fileIsCradleCompletedForFolder(selected_folder_num) != 0;
    case Unlock::Aztec:
        return fileIsAztecCompletedOnSecretOrTulmarnForFolder(selected_folder_num) != 0;
    case Unlock::Egypt:
        return fileIsEgyptCompletedOnTulmarnForFolder(selected_folder_num) != 0;
    case Unlock::Never:
        break;
    }
    return 0;
}

char* frontGetPlayersFavoriteWeaponInHand(s32 player, s32 hand) {
    if (player < 0 || player > 3 || hand < 0 || hand > 1) {
        // Static, so the pointer stays valid after the return. It has room for the terminator
        // alone, so callers must not write text into it.
        static char none[1] = "";
        return none;
    }
    return get_ptr_long_watch_text_for_item(array_favweapon[player][hand]);
}
