// The heads-up text messages: the bottom and top queues, their timers and drawing.
#include "game/player/hudmsg.h"

#include <cstdio>
#include <cstring>

#include "core/vi.h"
#include "game/lang/language.h"
#include "game/math/trig.h"
#include "game/menu/text.h"
#include "game/player/credits.h"
#include "game/player/player.h"
#include "game/player/tolv.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "debug/debugmenu.h"

// Keeps two ring queues of short texts and shows the head of each for a limited time. The show
// functions only copy a text into the slot behind the last one; the per-frame tick functions start
// the timer, count it down and pop the head, and the render functions draw whatever the timer
// marks as current. In multiplayer the bottom queue is bypassed: the slot is the player's number
// and the timer in the player's own record is started at once. For the top queue,
// upper_text_buffer_index is the count and display_upper_text_window the head.
char stringbuffer_lowerleft[kBottomMsgSlots][kBottomMsgChars];
s32 stringbuffer_lowerleft_font[kBottomMsgSlots][2];
s32 display_statusbar = 0;
s32 status_bar_text_buffer_index = 0;

char stringbuffer_top[kTopMsgSlots][kTopMsgChars];
s32 upper_text_buffer_index = 0;
s32 display_upper_text_window = 0;
s32 upper_text_window_timer = -1;
s32 g_UpperTextDisplayFlag = 0;

namespace {

// A message alone gets the long time, one with others behind it the short time. The PAL counts are
// five sixths of the others, the ratio of 50 Hz to 60 Hz.
constexpr s32 kBottomAlone = kRegion.pal ? 100 : 120;
constexpr s32 kBottomWaiting = kRegion.pal ? 25 : 30;
constexpr s32 kTopAlone = kRegion.pal ? 200 : 240;
constexpr s32 kTopWaiting = kRegion.pal ? 50 : 60;
constexpr s32 kTopTextY = kRegion.pal ? 16 : 13;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kGrey = 0x646464FF;
constexpr u32 kBandColour = 0x00000064; // black at alpha 100

// North stands at both ends so that headings just below 360 need no wrap: 350 gives (350 + 22) /
// 45 = 8, the last entry.
const char* const g_DebugCompassLabels[9] = {"n", "ne", "e", "se", "s", "sw", "w", "nw", "n"};

void copyText(char* dst, const char* src, s32 room) {
    // A null source becomes an empty text. strncpy writes no terminator when the source fills the
    // space, so the last byte is set separately and longer texts are cut.
    std::strncpy(dst, src ? src : "", static_cast<size_t>(room - 1));
    dst[room - 1] = '\0';
}

bool menuOpen() {
    return g_CurrentPlayer && g_CurrentPlayer->mpmenuon;
}

bool suppressed() {
    return g_CurrentPlayer && g_CurrentPlayer->hudmessoff != 0;
}

s32 defaultFont() {
    // This is the address of the pointer variable, not of the font it points to, so a reader of
    // the slot has one more pointer to follow.
    return static_cast<s32>(osVirtualToPhysical(&ptrFontZurichBold));
}
s32 defaultFontChars() {
    return static_cast<s32>(osVirtualToPhysical(&ptrFontZurichBoldChars));
}

} // namespace

// ---- bottom ----

void hudmsgBottomShow(char* text, s32 font, s32 font2) {
    if (getPlayerCount() > 1) {
        const s32 slot = get_cur_playernum();
        if (slot < 0 || slot >= kBottomMsgSlots || !g_CurrentPlayer) {
            return;
        }
        copyText(stringbuffer_lowerleft[slot], text, kBottomMsgChars);
        stringbuffer_lowerleft_font[slot][0] = font;
        stringbuffer_lowerleft_font[slot][1] = font2;
        // Restarts the full time even if an older message was still showing, because its text has
        // just been overwritten.
        g_CurrentPlayer->tolvmesscnt = kBottomAlone;
        return;
    }
    // A full queue drops the new text; writing it would overwrite the head, which may be on
    // screen.
    if (display_statusbar >= kBottomMsgSlots) {
        return;
    }
    // The first free slot lies `count` places after the head: head 3 with 2 queued gives 5 % 5 =
    // slot 0.
    const s32 slot = (status_bar_text_buffer_index + display_statusbar) % kBottomMsgSlots;
    copyText(stringbuffer_lowerleft[slot], text, kBottomMsgChars);
    stringbuffer_lowerleft_font[slot][0] = font;
    stringbuffer_lowerleft_font[slot][1] = font2;
    // The timer is left alone here. With nothing showing, the text stays invisible until the next
    // tick starts its time.
    display_statusbar++;
}

void hudmsgBottomShow(const char* text) {
    hudmsgBottomShow(const_cast<char*>(text), defaultFont(), defaultFontChars());
}

void jp_hudmsgBottomShow(char* text) {
    hudmsgBottomShow(text, defaultFont(), defaultFontChars());
}

void tolvviewIntroCameraTextTick(void) {
    player* p = g_CurrentPlayer;
    // Returning before the countdown freezes the timer, so a hidden message keeps its remaining
    // time and continues when it may be shown again.
    if (!p || suppressed() || menuOpen()) {
        return;
    }
    const bool solo = getPlayerCount() == 1;
    if (p->tolvmesscnt >= 0) {
        p->tolvmesscnt -= g_ClockTimer;
        if (p->tolvmesscnt <= 0) {
            // -1 means nothing is timed. In solo play the head is popped as well; in multiplayer
            // the text simply stops being shown.
            p->tolvmesscnt = -1;
            if (solo && display_statusbar > 0) {
                display_statusbar--;
                status_bar_text_buffer_index = (status_bar_text_buffer_index + 1) % kBottomMsgSlots;
            }
        } else if (solo && display_statusbar > 1 && p->tolvmesscnt > kBottomWaiting) {
            // A message that arrives during a long display shortens it: with 90 ticks left outside
            // PAL, a second text cuts the rest to 30.
            p->tolvmesscnt = kBottomWaiting;
        }
    }
    // Runs after the expiry above in the same tick, so the next message follows without a blank
    // frame. Two queued texts get 30 and then 120 ticks outside PAL, as the second is alone by
    // then.
    if (solo && p->tolvmesscnt < 0 && display_statusbar > 0) {
        p->tolvmesscnt = display_statusbar == 1 ? kBottomAlone : kBottomWaiting;
    }
}

const char* hudmsgBottomCurrent(void) {
    const player* p = g_CurrentPlayer;
    if (!p || p->tolvmesscnt < 0) {
        return nullptr;
    }
    if (getPlayerCount() > 1) {
        const s32 slot = get_cur_playernum();
        return slot >= 0 && slot < kBottomMsgSlots ? stringbuffer_lowerleft[slot] : nullptr;
    }
    return display_statusbar > 0 ? stringbuffer_lowerleft[status_bar_text_buffer_index] : nullptr;
}

Gfx_le* hudmsgBottomRender(Gfx_le* gdl) {
    if (suppressed() || menuOpen() || !hudmsgBottomCurrent()) {
        return gdl;
    }
    return hudmsgBottomDrawLine(gdl);
}

void tolvviewResetIntroCameraMessageDialogs(void) {
    if (player* p = g_CurrentPlayer) {
        p->hudmessoff = 0;
        p->tolvmesscnt = -1;
    }
    // The queue is emptied even without a current player. Old texts stay in their slots but can't
    // be reached with a count of zero.
    display_statusbar = 0;
    status_bar_text_buffer_index = 0;
}

void hudmsgsSetOn(s32 bits) {
    if (g_CurrentPlayer) {
        // Bits are independent reasons to hide the messages; they return only when the last set
        // bit is cleared.
        g_CurrentPlayer->hudmessoff &= ~bits;
    }
}

void hudmsgsSetOff(s32 bits) {
    if (g_CurrentPlayer) {
        g_CurrentPlayer->hudmessoff |= bits;
    }
}

// ---- top ----

void hudmsgTopShow(char* text) {
    if (upper_text_buffer_index >= kTopMsgSlots) {
        return;
    }
    // Same ring rule as the bottom queue: head 1 with one text queued gives 2 % 2 = slot 0.
    const s32 slot = (display_upper_text_window + upper_text_buffer_index) % kTopMsgSlots;
    copyText(stringbuffer_top[slot], text, kTopMsgChars);
    upper_text_buffer_index++;
}

// Works like the solo bottom timer, but the timer and the hiding flag are global, so there is one
// top line whatever the number of players.
void tolvviewUpperTextWindowTimerTick(void) {
    if (g_UpperTextDisplayFlag != 0 || menuOpen()) {
        return;
    }
    if (upper_text_window_timer >= 0) {
        upper_text_window_timer -= g_ClockTimer;
        if (upper_text_window_timer <= 0) {
            upper_text_window_timer = -1;
            if (upper_text_buffer_index > 0) {
                upper_text_buffer_index--;
                display_upper_text_window = (display_upper_text_window + 1) % kTopMsgSlots;
            }
        } else if (upper_text_buffer_index > 1 && upper_text_window_timer > kTopWaiting) {
            // Cuts the current text's remaining time once another waits behind it.
            upper_text_window_timer = kTopWaiting;
        }
    }
    if (upper_text_window_timer < 0 && upper_text_buffer_index > 0) {
        // Reached in the same tick as an expiry, with the count already lowered, so the choice of
        // time reflects what is left in the queue.
        upper_text_window_timer = upper_text_buffer_index == 1 ? kTopAlone : kTopWaiting;
    }
}

const char* hudmsgTopCurrent(void) {
    if (upper_text_window_timer < 0 || upper_text_buffer_index <= 0) {
        return nullptr;
    }
    return stringbuffer_top[display_upper_text_window];
}

namespace {

Gfx_le* band(Gfx_le* gdl, s32 top, s32 bottom) {
    const s32 left = viGetViewLeft();
    return microcode_constructor_related_to_menus(gdl, left, top, left + viGetViewWidth(), bottom,
                                                  kBandColour);
}

// The debug position display: room, position and compass heading of the current player.
Gfx_le* manPosLabels(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return gdl;
    }
    const collision434& c = p->field_488;
    char labels[5][32];
    const char* room = c.current_tile_ptr ? sub_GAME_7F0AEF3C(c.current_tile_ptr) : "";
    std::snprintf(labels[0], sizeof labels[0], "%8s", room);
    std::snprintf(labels[1], sizeof labels[1], "x %4.0f", static_cast<double>(c.collision_position.x));
    std::snprintf(labels[2], sizeof labels[2], "y %4.0f", static_cast<double>(c.collision_position.y));
    std::snprintf(labels[3], sizeof labels[3], "z %4.0f", static_cast<double>(c.collision_position.z));
    const f32 deg = game::atan2f(-c.applied_view.x, c.applied_view.z) * (180.0f / 3.14159265f);
    s32 angle = static_cast<s32>(deg);
    // C++ remainders keep the sign, so 360 is added before the second remainder: -45 becomes 315,
    // and 315 stays 315.
    angle = ((angle % 360) + 360) % 360;
    // Adding 22 centres each 45 degree sector on its direction: 23 to 67 give index 1, "ne", and
    // 68 gives 2, "e".
    std::snprintf(labels[4], sizeof labels[4], "%s %3d", g_DebugCompassLabels[(angle + 22) / 45], angle);
    const s32 y0 = viGetViewTop() + 17;
    gdl = band(gdl, y0 - 2, y0 + 12);
    for (s32 k = 0; k < 5; k++) {
        s32 x = viGetViewLeft() + 17 + 54 * k, y = y0;
        gdl = textRender(gdl, &x, &y, labels[k], ptrFontZurichBoldChars, ptrFontZurichBold, kWhite,
                         viGetViewWidth(), viGetViewHeight(), 0, 0);
    }
    return gdl;
}

} // namespace

Gfx_le* sub_GAME_7F08AAE8(Gfx_le* gdl) {
    // The debug position display takes the top line's place and ignores the hiding flag and the
    // menu.
    if (get_debug_testingmanpos_flag()) {
        return manPosLabels(gdl);
    }
    const char* text = hudmsgTopCurrent();
    if (g_UpperTextDisplayFlag != 0 || menuOpen() || !text || !text[0] || !ptrFontZurichBold) {
        return gdl;
    }
    s32 w = 0, h = 0;
    // The height is the first output and the width the second; only the height is used, for the
    // band's lower edge.
    textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    s32 x = viGetViewLeft() + 30, y = viGetViewTop() + kTopTextY;
    if (resolution) {
        x = viGetViewLeft() + 70;
        y = ((viGetViewTop() + 32) / 11) * 11 - 2;
    }
    gdl = band(gdl, y - 2, y + h);
    if (j_text_trigger && !kRegion.pal) {
        return textRenderOutlined(gdl, &x, &y, text, ptrFontZurichBoldChars, ptrFontZurichBold, kWhite, kGrey,
                                  viGetViewWidth(), viGetViewHeight(), 0, 0);
    }
    return textRender(gdl, &x, &y, text, ptrFontZurichBoldChars, ptrFontZurichBold, kWhite, viGetViewWidth(),
                      viGetViewHeight(), 0, 0);
}

void tolvviewResetUpperTextDisplay(void) {
    upper_text_window_timer = -1;
    upper_text_buffer_index = 0;
    display_upper_text_window = 0;
    g_UpperTextDisplayFlag = 0;
}

void tolvviewSetUpperTextDisplayFlag(s32 flag) {
    g_UpperTextDisplayFlag |= flag;
}

void tolvviewClearUpperTextDisplayFlag(s32 bits) {
    g_UpperTextDisplayFlag &= ~bits;
}
