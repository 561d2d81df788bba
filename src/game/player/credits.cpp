// The end credits, the bottom message line's text box and the heads-up line scale limits.
#include "game/player/credits.h"

#include <algorithm>

#include "core/vi.h"
#include "game/lang/language.h"
#include "game/menu/text.h"
#include "game/player/hudmsg.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/prop/alarm.h"
#include "game/prop/prop_standins.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "video/video.h"

namespace {

// Scrolls the end credits, draws the bottom message over its box and limits the heads-up scale. A
// credits call advances the shared scroll counter, replays the column settings of the lines
// already gone, then draws those in view; credits_state leaves 1 once the end of the table has
// scrolled off. The scale functions measure the current message in the standard font and let
// hudScaleLimitFor lower the configured percent.
constexpr s32 kCreditsDefaultX = 220;
constexpr u16 kKeepAlignment = 0x8000;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kBlack = 0x000000FF;
constexpr u32 kOutline = 0x646464FF;

// Bottom line offsets from the view's bottom: plain, and above the left-hand counter or clock.
constexpr s32 kBottomPlain = kRegion.pal ? 22 : 12;
constexpr s32 kBottomRaised = kRegion.pal ? 50 : 40;

struct Column {
    s32 x = kCreditsDefaultX;
    s32 align = 0;
};

// Position and alignment are inherited separately, so entries must be passed in table order.
// Position -1 with alignment 2 keeps the old x and centres the text.
void carry(Column& c, s16 position, u16 alignment) {
    if (position >= 0) {
        c.x = position;
    }
    if (!(alignment & kKeepAlignment)) {
        c.align = alignment;
    }
}

// An entry with kCreditsEmptyText in both columns is a blank line and not the end, as that id is
// not 0.
bool isEnd(const CreditsEntry& e) {
    return e.TextId1 == 0 && e.TextId2 == 0;
}

Gfx_le* creditText(Gfx_le* gdl, u16 id, const Column& c, s32 y) {
    if (id == kCreditsEmptyText) {
        return gdl;
    }
    const char* text = reinterpret_cast<const char*>(langGet(id));
    if (!text || !text[0]) {
        return gdl;
    }
    s32 w = 0, h = 0;
    textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    // The column's x is an anchor: at 220, a text 80 wide starts at 220, at 140 if right-aligned
    // or at 180 if centred, plus the view's left.
    s32 x = viGetViewLeft() + c.x;
    if (c.align == 1) {
        x -= w;
    } else if (c.align == 2) {
        x -= w / 2;
    }
    gdl = microcode_constructor_related_to_menus(gdl, x - 1, y - 1, x + w + 1, y + h + 1, kBlack);
    return textRender(gdl, &x, &y, text, ptrFontZurichBoldChars, ptrFontZurichBold, kWhite, viGetViewWidth(),
                      viGetViewHeight(), 0, 0);
}

// The entries that fit in the setup file from the table's start (the table has no count; a
// table cut off by the file's end stops there).
s32 entriesInFile(const CreditsEntry* table) {
    const s32* end = introSectionEnd();
    if (!end) {
        return 0;
    }
    // The division drops a partial entry, so 30 bytes of room hold 2 entries of 12.
    const auto room = reinterpret_cast<const u8*>(end) - reinterpret_cast<const u8*>(table);
    return room > 0 ? static_cast<s32>(room / static_cast<std::ptrdiff_t>(sizeof(CreditsEntry))) : 0;
}

// Resolves a queued font pair: only the addresses of the two loaded fonts' pointers are taken;
// anything else gives the standard heads-up font.
void resolveFonts(s32 slot, font** f, fontchar** chars) {
    *f = ptrFontZurichBold;
    *chars = ptrFontZurichBoldChars;
    if (slot < 0 || slot >= kBottomMsgSlots) {
        return;
    }
    const u32 a = static_cast<u32>(stringbuffer_lowerleft_font[slot][0]);
    const u32 b = static_cast<u32>(stringbuffer_lowerleft_font[slot][1]);
    // Both addresses must match, so that the font and its characters are swapped together or not
    // at all.
    if (a == osVirtualToPhysical(&ptrFontBankGothic) && b == osVirtualToPhysical(&ptrFontBankGothicChars) &&
        ptrFontBankGothic) {
        *f = ptrFontBankGothic;
        *chars = ptrFontBankGothicChars;
    }
}

// Returns 0 for no text or no font, which hudScaleLimitFor takes as nothing to limit.
s32 measured(const char* text) {
    if (!text || !text[0] || !ptrFontZurichBold) {
        return 0;
    }
    s32 w = 0, h = 0;
    textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    return w;
}

} // namespace

Gfx_le* tolvviewRenderCredits(Gfx_le* gdl) {
    if (lvlGetCurrentStageToLoad() != LEVELID_CUBA || credits_state != 1 || !credits_pointer) {
        return gdl;
    }
    const CreditsEntry* table = credits_pointer;
    const s32 count = entriesInFile(table);
    // Each call that passes the guards scrolls one pixel, so a second call in a frame would double
    // the speed.
    const s32 n = ++camera_80036438;
    const s32 viewH = viGetViewHeight();
    Column c1, c2;
    s32 i = 0;
    if (n - viewH > 15) {
        const s32 gone = (n - viewH) / kCreditsLineHeight;
        for (; i < gone; i++) {
            // The end is looked for among the lines already gone, so the credits stop after the
            // last line has left the view.
            if (i >= count || isEnd(table[i])) {
                credits_state = 2;
                return gdl;
            }
            // Skipped lines still count, because a visible line may inherit its x or alignment
            // from them and both columns restart from the defaults on each call.
            carry(c1, table[i].Position1, table[i].Alignment1);
            carry(c2, table[i].Position2, table[i].Alignment2);
        }
    }
    gdl = microcode_constructor(gdl);
    const s32 bottom = viGetViewTop() + viewH;
    for (; i <= n / kCreditsLineHeight && i < count && !isEnd(table[i]); i++) {
        const CreditsEntry& e = table[i];
        carry(c1, e.Position1, e.Alignment1);
        carry(c2, e.Position2, e.Alignment2);
        const s32 y = bottom + i * kCreditsLineHeight - n;
        gdl = creditText(gdl, e.TextId1, c1, y);
        gdl = creditText(gdl, e.TextId2, c2, y);
    }
    return combiner_bayer_lod_perspective(gdl);
}

Gfx_le* hudmsgBottomDrawLine(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    const char* text = hudmsgBottomCurrent();
    if (!p || !text || !text[0]) {
        return gdl;
    }
    const s32 players = getPlayerCount();
    const s32 num = get_cur_playernum();
    font* f = nullptr;
    fontchar* chars = nullptr;
    resolveFonts(players > 1 ? num : status_bar_text_buffer_index, &f, &chars);
    if (!f) {
        return gdl;
    }
    s32 w = 0, h = 0;
    textMeasure(&h, &w, text, chars, f, 0);
    s32 x = viGetViewLeft() + 30;
    if (players >= 3 && (num == 1 || num == 3)) {
        x = viGetViewLeft() + 10;
    }
    s32 y;
    if (players >= 3) {
        if constexpr (kRegion.pal) {
            y = viGetViewTop() + 20;
        } else {
            y = viGetViewTop() + 16 + (num <= 1 ? 8 : 0);
        }
    } else {
        const bool raised =
            get_ammo_type_for_weapon(p->hands[1].weaponnum) != AMMO_NONE || is_clock_drawn_onscreen() != 0;
        y = viGetViewTop() + viGetViewHeight() - (raised ? kBottomRaised : kBottomPlain);
        if constexpr (!kRegion.pal) {
            if (num == 1) {
                y -= 8;
            }
        }
    }
    // Until here y is the text's bottom edge, so a taller message grows upwards.
    s32 top = y - h;
    s32 ulx = x - 1, uly = top - 1, lrx = x + w + 1, lry = y + 1;
    gdl = draw_blackbox_to_screen(gdl, &ulx, &uly, &lrx, &lry);
    return textRenderOutlined(gdl, &x, &top, text, chars, f, kWhite, kOutline, viGetViewWidth(),
                              viGetViewHeight(), 0, 0);
}

// Compares s * w with the room in hundredths of a pixel to stay in integers. For a view 320 wide,
// w 200 and s 150, the room of 26000 is below 30000 and the result is 130; w 300 would give 86,
// which is raised to 100.
s32 hudScaleLimitFor(s32 s, s32 w, s32 viewWidth) {
    if (s <= 100) {
        return s;
    }
    const s32 room = viewWidth * 100 - 6000;
    if (w > 0 && room < s * w) {
        return std::max(100, room / w);
    }
    return s;
}

s32 portDialogueHudScalePercent(void) {
    const s32 s = portHudScalePercent();
    return s <= 100 ? s : hudScaleLimitFor(s, measured(hudmsgTopCurrent()), viGetViewWidth());
}

s32 portBottomHudScalePercent(void) {
    const s32 s = portHudScalePercent();
    return s <= 100 ? s : hudScaleLimitFor(s, measured(hudmsgBottomCurrent()), viGetViewWidth());
}
