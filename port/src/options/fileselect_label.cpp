// The file-select "PC Options" label and its test aids.
#include "options/fileselect_label.h"

#include <cstdlib>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/system.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/menu/menu.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/text.h"
#include "options/options_overlay.h"
#include "options/testaids.h"

namespace {

// Places, activates and draws the label in a single call per frame. It measures the text, stores
// the box, runs the start-up aids, decides the highlight from the cursor and then draws, so the
// aids can change whether the overlay is open before the press is looked at. Box and highlight
// stay in statics for the test getters.
constexpr s16 kSfxOpen = 222;
constexpr u16 kOpenMask = 0xB000; // A, Z, Start
constexpr u32 kHighlight = 0xEBD879FF;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr s32 kMinX = 351;
constexpr s32 kNavEvery = 20;

s32 s_x = 0, s_y = 0, s_w = 0, s_h = 0;
s32 s_lit = 0;
void (*s_sfx)(s16) = nullptr;

// QF_FILESELECT_OVERLAY: 0 off, else the frames after which the opened overlay closes (1: never).
s32 s_fsFrames = 0;
s32 s_fsOpenedAt = -1;
s32 s_fsClosed = 0;
// QF_OVNAV.
const char* s_nav = nullptr;
s32 s_navPos = 0;

// Only an unset variable gives 0; text that is not a positive number gives 1, which opens the
// overlay and leaves it open.
s32 fsOverlayValue() {
    static const s32 v = [] {
        const char* s = getenv("QF_FILESELECT_OVERLAY");
        if (s == nullptr) {
            return 0;
        }
        const s32 n = atoi(s);
        return n > 0 ? n : 1;
    }();
    return v;
}

const char* navText() {
    static const char* v = getenv("QF_OVNAV");
    return v;
}

void playOpenSound() {
    if (s_sfx != nullptr) {
        s_sfx(kSfxOpen);
    } else {
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxOpen, nullptr);
    }
}

void testAids() {
    const s32 frame = s_fsFrames++;
    const s32 n = fsOverlayValue();
    if (n > 0) {
        // An open overlay is left alone, since a toggle would close it; the aid then tries again
        // on a later frame. Opened at frame 5 with a value of 30, it closes at 35.
        if (s_fsOpenedAt < 0 && !optionsOverlayIsOpen()) {
            optionsOverlayToggle();
            s_fsOpenedAt = frame;
        } else if (n > 1 && s_fsOpenedAt >= 0 && !s_fsClosed && frame - s_fsOpenedAt >= n) {
            s_fsClosed = 1;
            if (optionsOverlayIsOpen()) {
                optionsOverlayToggle();
            }
        }
    }
    if (s_nav == nullptr) {
        s_nav = navText();
    }
    // Separators are skipped within the same step, so "a, b" sends a at frame 0 and b at frame 20.
    if (s_nav != nullptr && frame % kNavEvery == 0) {
        while (s_nav[s_navPos] == ',' || s_nav[s_navPos] == ' ') {
            s_navPos++;
        }
        if (s_nav[s_navPos] != '\0') {
            optionsOverlayTestStep(s_nav[s_navPos++]);
        }
    }
}

} // namespace

Gfx_le* optionsFileSelectLabel(Gfx_le* gdl) {
    const bool open = optionsOverlayIsOpen() != 0;
    if (open) {
        g_MenuTimer = 0;
    }
    static const char kText[] = "PC Options";
    s32 h = 0, w = 0;
    if (ptrFontZurichBold != nullptr) {
        textMeasure(&h, &w, "PC Options\n", ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    // A right edge of 300 gives 328, raised to 351; one of 340 gives 368.
    s32 x = static_cast<s32>(folder_option_ERASE_bound.right) + 28;
    if (x < kMinX) {
        x = kMinX;
    }
    s32 y = 285 - h / 2;
    s_x = x;
    s_y = y;
    s_w = w;
    s_h = h;
    const bool quiet = menu_update < 0 && maybe_prev_menu < 0 && folder_selected_for_deletion < 0;
    if (quiet) {
        testAids();
    }
    s_lit = 0;
    // The state is asked again because testAids may have toggled the overlay since the top of the
    // call.
    if (!optionsOverlayIsOpen() && quiet && cursor_h_pos >= x - 4 && cursor_h_pos <= x + w + 4 &&
        cursor_v_pos >= y - 4 && cursor_v_pos <= y + h + 4) {
        s_lit = 1;
        if (joyGetButtonsPressedThisFrame(0, kOpenMask) != 0) {
            playOpenSound();
            optionsOverlayToggle();
        }
    }
    // Checked after the input handling, so without the font the label still accepts a press, with
    // a zero-sized box and its margin of 4.
    if (ptrFontZurichBold == nullptr) {
        return gdl;
    }
    return textRender(gdl, &x, &y, kText, ptrFontZurichBoldChars, ptrFontZurichBold,
                      s_lit ? kHighlight : kWhite, viGetX(), viGetY(), 0, 0);
}

void optionsFileSelectLabelBox(s32* x, s32* y, s32* w, s32* h) {
    *x = s_x;
    *y = s_y;
    *w = s_w;
    *h = s_h;
}

s32 optionsFileSelectLabelHighlighted(void) {
    return s_lit;
}

void optionsFileSelectSetSfxForTest(void (*play)(s16 sound)) {
    s_sfx = play;
}
