// The options overlay: opening and closing, the pages and their navigation, and the input pass
// that turns keyboard, controller and mouse levels into it; the pass hands row edits to
// options_edit, binding capture to options_bind, and options_draw draws the panel.
#include "options/options_overlay.h"
#include "options/options_bind.h"
#include "options/options_edit.h"
#include "options/options_text.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "gfx/lifecycle.h"
#include "input/input.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"
#include "options/testaids.h"
#include "options/watch_settings.h"
#include "video/video.h"

namespace ov {
// Stored here under the overlay lock, yet read without it by optionsOverlayIsOpen,
// optionsOverlayBack and optionsOverlayScroll, hence atomic.
std::atomic<int> s_open{0};
// Table index of the header whose page is open; -1 is the root page.
int s_section = -1;
// Maps a position on the open page to a table index. Positions change whenever
// overlayUpdateVisible rebuilds the list, so a row to be remembered has to be kept by table index.
int s_visIdx[kOptionsRowCount];
int s_visN = 0;
// A position in s_visIdx, not a table index, and so is s_hover. Row edits need s_visIdx[s_sel].
int s_sel = 0;
// The first position to show. s_scrollF is the eased value that hit tests and row placement use,
// and it lags behind this one until overlayEaseScroll catches up or snaps.
int s_scroll = 0;
double s_scrollF = 0;
int s_scrollSnap = 1;
int s_hover = -1;
int s_mouseActive = 0;
int s_ddRow = -1;
std::atomic<int> s_backPending{0};
// Sum of wheel notches since the last input pass, which takes the whole sum at once.
std::atomic<int> s_wheelPending{0};

namespace {
// The flag is the lock itself; the thread's depth counter makes it re-entrant, so a thread that
// holds it can call another function that locks.
std::atomic_flag s_ovFlag = ATOMIC_FLAG_INIT;
thread_local int t_lockDepth = 0;
} // namespace

// A thread at depth 1 or more only counts deeper and never touches the flag, since spinning on its
// own lock would hang it.
void ovLock() {
    if (t_lockDepth++ > 0) {
        return;
    }
    // Acquire here pairs with the release in ovUnlock, so the new holder sees the plain variables
    // as the last holder left them.
    while (s_ovFlag.test_and_set(std::memory_order_acquire)) {
        sysCpuRelax();
    }
}

// Must be paired with ovLock on the same thread. With a depth of 2 the first call leaves the flag
// set and the second frees it.
void ovUnlock() {
    if (--t_lockDepth == 0) {
        s_ovFlag.clear(std::memory_order_release);
    }
}

bool ovLockHeldHere() {
    return t_lockDepth > 0;
}
} // namespace ov

using namespace ov;

namespace {

struct LockScope {
    LockScope() { ovLock(); }
    ~LockScope() { ovUnlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};

// Bits of one pass's navigation levels, combined in `cur` and in s_latchMask.
constexpr int kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kAccept = 16, kBack = 32;
// Repeat delays are counted in input passes, not milliseconds: a held direction repeats on the
// 18th pass after its edge, then every 4th.
constexpr int kRepeatFirst = 18;
constexpr int kRepeatNext = 4;
// Back can arrive both as a queued event and as a held level; within this time of a handled back,
// another one is dropped.
constexpr u64 kDoubleBackMs = 150;
constexpr u64 kAcceptHoldMs = 70;
constexpr int kStickThreshold = 12000;
// Row height in overlay units. Layout, hit tests, list geometry and the scroll bar share it and
// must agree.
constexpr int kRowH = 14;

// Remembered place.
int s_memValid = 0;
// The place is kept as table indexes plus a pad seat, written by toggleLocked on closing and
// looked up again on the next opening.
int s_memSec = -1;
int s_memRow = -1;
int s_memScroll = 0;
int s_memSeat = 0;

// Input edge state.
int s_prevUp = 0, s_prevDown = 0, s_prevLeft = 0, s_prevRight = 0;
int s_prevLmb = 0, s_prevRmb = 0, s_prevBack = 0, s_prevStart = 0, s_prevY = 0, s_prevDel = 0;
// When set, the next pass copies the levels held at that moment into s_latchMask. Those bits are
// ignored until released, so the press that opened a page does not also act on it.
int s_latchArm = 1;
int s_latchMask = 0;
int navDir = 0, navTimer = 0;
int adjDir = 0, adjTimer = 0;
// When accept was last seen down, used to stretch a short tap to kAcceptHoldMs.
u64 s_acceptDownAt = 0;
bool s_acceptSeen = false;
u64 s_lastBackAt = 0;
bool s_backEver = false;
int s_prevMx = -1, s_prevMy = -1;
// Makes the first pass after opening take the current levels as the previous ones. Unlike the
// latch, this also covers the mouse buttons, Start, Y and Delete.
int s_seedPrev = 1;
// Set while a binding capture runs, so a right button still held when it ends does not count as
// back until it is released.
int s_rmbBlock = 0;
int s_sbDrag = 0;
// Distance from the top of the scroll thumb to the point where it was grabbed.
double s_sbGrab = 0;

// Key levels as the event pump saw them (any thread writes, the input pass reads).
std::atomic<unsigned char> s_keyLevel[SDL_NUM_SCANCODES];

void defaultLevels(OverlayLevels* lv);
OverlayLevelSource s_levelSource = defaultLevels;

const Row* rowAt(int pos) {
    return pos >= 0 && pos < s_visN ? optionsRow(s_visIdx[pos]) : nullptr;
}

// Separators take up a position but cannot be selected; selection moves must skip them.
bool isSep(int pos) {
    const Row* r = rowAt(pos);
    return r && strncmp(r->key, "__Sep", 5) == 0;
}

// On a section page position 0 is not one of the list's rows, so selection, scrolling and hit
// tests start at 1.
int firstPos() {
    return s_section < 0 ? 0 : 1;
}

const char* headerLabel(int sec) {
    const Row* r = optionsRow(sec);
    return r ? r->label : "categories";
}

// Merges keyboard, mouse and the overlay owner's controller into one set of levels. These are raw
// states; edges, latching and repeats are worked out in inputPassLocked.
void defaultLevels(OverlayLevels* lv) {
    *lv = OverlayLevels{};
    lv->nowMs = sysGetMicroseconds() / 1000;
    {
        auto key = [](SDL_Scancode sc) { return s_keyLevel[sc].load(std::memory_order_relaxed) ? 1 : 0; };
        lv->up = key(SDL_SCANCODE_UP) | key(SDL_SCANCODE_KP_8);
        lv->down = key(SDL_SCANCODE_DOWN) | key(SDL_SCANCODE_KP_2);
        lv->left = key(SDL_SCANCODE_LEFT) | key(SDL_SCANCODE_KP_4);
        lv->right = key(SDL_SCANCODE_RIGHT) | key(SDL_SCANCODE_KP_6);
        lv->accept = key(SDL_SCANCODE_RETURN) | key(SDL_SCANCODE_KP_ENTER);
        // Copied before the controller's buttons are merged into accept, so `enter` means a
        // keyboard Enter. activate relies on that to start a key capture.
        lv->enter = lv->accept;
        lv->back = key(SDL_SCANCODE_BACKSPACE);
        lv->del = key(SDL_SCANCODE_DELETE);
    }
    // Without the video subsystem the mouse is not asked for and its fields keep their initial
    // values.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        const Uint32 b = SDL_GetMouseState(&lv->mouseX, &lv->mouseY);
        lv->lmb = (b & SDL_BUTTON(SDL_BUTTON_LEFT)) ? 1 : 0;
        lv->rmb = (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) ? 1 : 0;
    }
    const int seat = inputOverlayOwnerPad();
    auto pad = [&](int button) { return inputPadButton(seat, button) ? 1 : 0; };
    const int sx = inputPadAxis(seat, SDL_CONTROLLER_AXIS_LEFTX);
    const int sy = inputPadAxis(seat, SDL_CONTROLLER_AXIS_LEFTY);
    // The stick acts as a direction key once past the threshold; SDL's vertical axis is negative
    // upwards.
    lv->up |= pad(SDL_CONTROLLER_BUTTON_DPAD_UP) | (sy < -kStickThreshold);
    lv->down |= pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN) | (sy > kStickThreshold);
    lv->left |= pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT) | (sx < -kStickThreshold);
    lv->right |= pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) | (sx > kStickThreshold);
    lv->accept |= pad(SDL_CONTROLLER_BUTTON_A) | pad(SDL_CONTROLLER_BUTTON_X);
    lv->back |= pad(SDL_CONTROLLER_BUTTON_B);
    lv->padY = pad(SDL_CONTROLLER_BUTTON_Y);
    lv->padStart = pad(SDL_CONTROLLER_BUTTON_START);
    // The pointer is mapped against this rectangle. An empty one makes mousePass skip the mouse.
    s32 rx = 0, ry = 0, rw = 0, rh = 0;
    gfx_get_ui_screen_rect(&rx, &ry, &rw, &rh);
    lv->uiX = rx;
    lv->uiY = ry;
    lv->uiW = rw;
    lv->uiH = rh;
    lv->aspect = portNativeAspect();
    lv->hudScale = portHudScalePercent();
}

void closeDropDown() {
    s_ddRow = -1;
}

} // namespace

// ---- geometry ----

void overlaySize(int* w, int* h) {
    const int hud = std::clamp(static_cast<int>(portHudScalePercent()), 75, 150);
    overlaySizeFor(hud, viGetX(), viGetY(), w, h);
}

// The overlay's logical size shrinks as the HUD scale grows, which makes the panel look larger.
// For a 320x240 view, 100 gives 320x240, 150 gives 213x160 and 75 gives 427x320. Without a view
// width the height falls back to a 4:3 shape.
void overlaySizeFor(int hud, int viW, int viH, int* w, int* h) {
    hud = std::clamp(hud, 75, 150);
    *w = static_cast<int>(std::lround(32000.0 / hud));
    *h = viW > 0 ? static_cast<int>(std::lround(static_cast<double>(viH) * 320.0 / viW * 100.0 / hud))
                 : static_cast<int>(std::lround(24000.0 / hud));
}

int overlayMaxRows(void) {
    int w = 0, h = 0;
    overlaySize(&w, &h);
    // The 82 is the 78 units overlayLayoutFor keeps free from the list's end downwards plus its
    // minimum top of 4. A height of 240 gives 158 / 14 = 11 rows; 138 gives exactly 4, which is
    // also the floor below that.
    return h >= 138 ? (h - 82) / kRowH : 4;
}

// Turns window pixels into overlay units. uiW and uiH must not be zero, as both are divisors;
// mousePass checks them first.
void overlayMapPointer(const OverlayLevels* lv, double* x, double* y) {
    int w = 0, h = 0;
    overlaySizeFor(lv->hudScale, lv->viW > 0 ? lv->viW : viGetX(), lv->viW > 0 ? lv->viH : viGetY(), &w, &h);
    const double fx = static_cast<double>(lv->mouseX - lv->uiX) / lv->uiW;
    // On a display wider than 4:3 the overlay fills a centred 4:3 area. At 16:9, a = 0.75: a
    // pointer at 0.125 of the width maps to x = 0, at 0.5 to w / 2 and at 0.875 to w. Points
    // beside that area fall below 0 or beyond w.
    if (lv->aspect > 1.3334) {
        const double a = (4.0 / 3.0) / lv->aspect;
        *x = w * (fx - (1 - a) / 2) / a;
    } else {
        *x = fx * w;
    }
    *y = static_cast<double>(lv->mouseY - lv->uiY) * h / lv->uiH;
}

// Computes the panel's rectangle and text positions from the logical size and the open page. The
// row count must match overlayMaxRows, otherwise scrolling and hit tests disagree about what is
// visible.
void overlayLayoutFor(int w, int h, OvLayout* l) {
    const int n = s_section < 0 ? s_visN : s_visN - 1;
    l->maxRows = h >= 138 ? (h - 82) / kRowH : 4;
    const int listH = std::min(l->maxRows, n) * kRowH;
    // Centres the panel, then lifts it when fewer than 78 units would remain from the list's end
    // downwards. With h = 240 and 11 rows, listH is 154 and the centred top 32; 32 + 154 + 78 =
    // 264 is too much, so top becomes 8.
    int top = (h - listH - 21) / 2;
    if (top + listH + 78 > h) {
        top = h - listH - 78;
    }
    top = std::max(top, 4);
    const int width = s_section < 0 ? 196 : std::min(w - 16, 304);
    l->left = (w - width) / 2;
    l->right = l->left + width;
    l->top = top;
    l->titleB = top + 13;
    l->contentY = top + 17;
    l->bottom = top + listH + 21;
    l->hintY = top + listH + 24;
    l->labelX = l->left + 10;
    l->valueR = l->right - 10;
    l->listH = listH;
    l->rows = n;
}

// Places the slider bar, one position for the whole page so that the bars line up. The widest
// slider label decides, including labels scrolled out of view, so the bar does not shift while
// scrolling.
void overlaySliderBar(int left, int right, int valueR, int* barX0, int* barX1) {
    int need = 0;
    if (s_section >= 0) {
        for (int p = 1; p < s_visN; p++) {
            const int idx = s_visIdx[p];
            if (optionsRowIsSlider(idx)) {
                need = std::max(need, bodyWidth(optionsRowLabel(idx)) + 4);
            }
        }
    }
    const int width = right - left;
    // `v` is how far the widest label would run into the normal bar. The first 34 units are taken
    // off the bar's left end, shrinking it from 66 to 32; up to 14 more move it right. At width
    // 304 and need 204, v = 40: the bar is 32 long and its right end is valueR - 48.
    const int v = s_section >= 0 ? need - width + 140 : 0 - width + 140;
    const int A = std::min(v, 34);
    *barX1 = v - A > 0 ? valueR - 54 + std::min(v - A, 14) : valueR - 54;
    *barX0 = v > 0 ? *barX1 - 66 + A : *barX1 - 66;
}

// Gives the open list's box, or false when no list is open or its row is not fully inside the
// visible rows. A row half scrolled out during easing thus has no box for the moment.
bool ddGeom(const OvLayout& l, int* x0, int* y0, int* x1, int* y1) {
    const OptionsDropDown d = optionsDropDown();
    if (d.row < 0) {
        return false;
    }
    int rowY = -1;
    const int first = s_section < 0 ? 0 : 1;
    for (int p = first; p < s_visN; p++) {
        if (s_visIdx[p] != d.row) {
            continue;
        }
        const int y = l.contentY + static_cast<int>(std::lround((p - s_scrollF) * kRowH));
        if (y >= l.contentY && y + kRowH <= l.contentY + l.maxRows * kRowH) {
            rowY = y;
        }
    }
    if (rowY < 0) {
        return false;
    }
    int widest = 0;
    for (int k = 0; k < d.n; k++) {
        widest = std::max(widest, bodyWidth(d.labels[k]));
    }
    // At least 40 wide, and at least 16 narrower than the panel even with a long label.
    const int width = std::min(std::max(40, widest + 20), l.right - l.left - 16);
    const int shown = std::min(d.n, 9);
    const int height = shown * kRowH + 2;
    *x0 = l.valueR - width + 3;
    *x1 = l.valueR + 3;
    // The list opens below its row if it ends above the panel's bottom border, otherwise above the
    // row. If it would then cover the title, it is aligned to the bottom border but kept under the
    // title.
    int top = rowY + kRowH;
    if (rowY + shown * kRowH + 16 > l.bottom - 1) {
        top = rowY - height;
    }
    if (top < l.titleB + 1) {
        top = std::max(l.titleB + 1, l.bottom - height - 1);
    }
    *y0 = top;
    *y1 = top + height;
    return true;
}

// Rebuilds the layout from the current size, so the bar is the one for the page that is open now.
void sliderSetFromX(int row, double x) {
    int w = 0, h = 0;
    overlaySize(&w, &h);
    OvLayout l{};
    overlayLayoutFor(w, h, &l);
    int barX0 = 0, barX1 = 0;
    overlaySliderBar(l.left, l.right, l.valueR, &barX0, &barX1);
    sliderSetFromBar(row, x, barX0, barX1);
}

// ---- pages ----

void overlayUpdateScroll(void) {
    // Moves the view as little as possible to bring s_sel into it. With 11 rows, scroll 1 and
    // selection 15, the scroll becomes 5, showing positions 5 to 15.
    const int maxRows = overlayMaxRows();
    const int f = firstPos();
    if (s_visN - f <= maxRows) {
        s_scroll = f;
        return;
    }
    if (s_scroll < f) {
        s_scroll = f;
    }
    if (s_sel < s_scroll) {
        s_scroll = s_sel;
    }
    if (s_sel > s_scroll + maxRows - 1) {
        s_scroll = s_sel - maxRows + 1;
    }
    // Keeps the last page full: with 20 positions and 11 rows the scroll stops at 9.
    s_scroll = std::min(s_scroll, s_visN - maxRows);
}

// Scrolls the view first and then pulls the selection inside it. Were the selection left outside,
// the next overlayUpdateScroll would move the view straight back.
void overlayScrollTo(int target) {
    const int maxRows = overlayMaxRows();
    const int f = firstPos();
    target = std::max(f, std::min(target, s_visN - maxRows));
    s_scroll = target;
    if (s_sel < s_scroll) {
        for (int p = s_scroll; p < s_visN; p++) {
            if (!isSep(p)) {
                s_sel = p;
                break;
            }
        }
    }
    const int end = std::min(s_visN - 1, s_scroll + maxRows - 1);
    if (s_sel > end) {
        for (int p = end; p >= f; p--) {
            if (!isSep(p)) {
                s_sel = p;
                break;
            }
        }
    }
    s_mouseActive = 1;
}

// Each call covers 30% of the remaining distance: from 0 towards 10 it goes 3, 5.1, 6.57. Below
// 0.02 of a row it lands exactly, as the step would otherwise keep shrinking. After a page change
// it jumps.
void overlayEaseScroll(void) {
    if (s_scrollSnap) {
        s_scrollF = s_scroll;
        s_scrollSnap = 0;
        return;
    }
    s_scrollF += (s_scroll - s_scrollF) * 0.3;
    if (std::fabs(s_scroll - s_scrollF) < 0.02) {
        s_scrollF = s_scroll;
    }
}

// Returns the next selectable position in the given direction, or `pos` itself at either end, so
// there is no wrap. `dir` is expected to be +1 or -1, since 0 would never leave a separator.
int overlayStepSel(int pos, int dir) {
    const int lo = firstPos();
    for (int p = pos + dir; p >= lo && p < s_visN; p += dir) {
        if (!isSep(p)) {
            return p;
        }
    }
    return pos;
}

// Opens a page by its header's table index. s_section has to change before overlayUpdateVisible,
// because the selection and scroll that follow are worked out on the new page's list.
void overlayOpenHeader(int hdr) {
    s_latchArm = 1;
    closeDropDown();
    optionsResetClear();
    s_section = hdr;
    s_sel = 1;
    s_scroll = 0;
    s_scrollSnap = 1;
    overlayUpdateVisible();
    const Row* r = optionsRow(hdr);
    // On the player page the current seat's row is preselected; position 0 is skipped, so seat 2
    // is position 3.
    if (r && strncmp(r->key, "__HdrSelPlayer", 14) == 0 && optionsPadSeat() + 1 < s_visN) {
        s_sel = optionsPadSeat() + 1;
    }
    overlayUpdateScroll();
    sysLogPrintf(LOG_INFO, "optionsoverlay: opened %s", headerLabel(hdr));
}

// Follows a row that leads to another page; other rows do nothing. The seat is set first because
// overlayOpenHeader reads it when choosing the selection.
void overlayOpenLink(int row) {
    const int child = optionsRowChildHeader(row);
    if (child < 0) {
        return;
    }
    padSetSeat(optionsRowSeat(row));
    overlayOpenHeader(child);
}

// Goes up one page, to the root or to the header's parent page. On the root page it does nothing;
// closing the overlay is left to backStep.
void overlayBackOne(void) {
    if (s_section < 0) {
        return;
    }
    s_latchArm = 1;
    closeDropDown();
    const int left = s_section;
    const int parent = optionsRowHeaderParent(left);
    s_section = parent; // -1: the root page
    s_sel = 0;
    s_scroll = 0;
    s_scrollSnap = 1;
    overlayUpdateVisible();
    // The root page selects the section just left, found by table index. A parent page selects the
    // first row that belongs to the current pad seat, so a player's page returns to that player.
    if (s_section < 0) {
        for (int p = 0; p < s_visN; p++) {
            if (s_visIdx[p] == left) {
                s_sel = p;
            }
        }
    } else {
        for (int p = 1; p < s_visN; p++) {
            if (optionsRowSeat(s_visIdx[p]) == optionsPadSeat()) {
                s_sel = p;
                break;
            }
        }
    }
    overlayUpdateScroll();
    sysLogPrintf(LOG_INFO, "optionsoverlay: back from %s to %s", headerLabel(left),
                 s_section < 0 ? "categories" : headerLabel(s_section));
}

namespace {

// Opens or closes the overlay; the caller holds the lock. It refuses while a binding capture is
// active.
void toggleLocked() {
    if (optionsBindingCaptureActive()) {
        return;
    }
    const bool closing = s_open.load() != 0;
    if (closing) {
        // The list is refreshed first so that s_sel is turned into a table index against current
        // rows.
        overlayUpdateVisible();
        s_memSec = s_section;
        s_memRow = s_sel >= 0 && s_sel < s_visN ? s_visIdx[s_sel] : -1;
        s_memScroll = s_scroll;
        s_memSeat = optionsPadSeat();
        s_memValid = 1;
    }
    closeDropDown();
    optionsResetClear();
    if (closing) {
        // Edits still pending from a drag or held arrows are committed before the overlay counts
        // as closed and before configSave below. With no drag the row is -1, which the commit
        // ignores.
        optionsRowCommit(optionsDragRow());
        optionsAdjustCommitPending();
    }
    s_open.store(closing ? 0 : 1);
    if (!closing) {
        s_section = -1;
        s_sel = 0;
        s_scroll = 0;
        s_scrollSnap = 1;
        // Tries the remembered section. If its page now holds nothing beyond position 0, the root
        // page is used instead and the pad seat is put back.
        if (s_memValid && s_memSec >= 0 && optionsRowIsHeader(s_memSec)) {
            const int seatBefore = optionsPadSeat();
            padSetSeat(std::clamp(s_memSeat, 0, 3));
            s_section = s_memSec;
            overlayUpdateVisible();
            if (s_visN <= 1) {
                s_section = -1;
                padSetSeat(seatBefore);
            }
        }
        // Rebuilt once more, because the fallback above may have changed s_section after the last
        // rebuild.
        overlayUpdateVisible();
        s_sel = firstPos();
        bool found = false;
        // The remembered row may have moved or gone, so it is searched by table index. The old
        // scroll is restored only with it, and overlayUpdateScroll then fits it to the current
        // height.
        if (s_memValid) {
            for (int p = firstPos(); p < s_visN; p++) {
                if (s_visIdx[p] == s_memRow) {
                    s_sel = p;
                    s_scroll = std::max(0, s_memScroll);
                    found = true;
                    break;
                }
            }
        }
        (void)found;
        overlayUpdateScroll();
        s_mouseActive = 0;
        s_hover = -1;
        s_seedPrev = 1;
        inputSuspendForOverlay();
    }
    // Drops a back request queued before the toggle, which would otherwise act on the overlay just
    // opened.
    s_backPending.store(0);
    sysLogPrintf(LOG_INFO, "optionsoverlay: %s", closing ? "closed" : "opened");
    if (closing) {
        configSave();
    }
}

// Activation of the selected row: headers, links and "Back" navigate; other rows step.
void activate(int pos, int dir, int accept, int rightKey, int enter) {
    // `accept` also arrives as dir = 1, so `rightKey` is what tells a real right press from an
    // accept, and `enter` a keyboard Enter from a controller's accept.
    const Row* r = rowAt(pos);
    if (!r) {
        return;
    }
    const int idx = s_visIdx[pos];
    // On the root page the arrows change nothing; only accept opens a section or steps a row.
    if (s_section < 0) {
        if (!accept) {
            return;
        }
        if (r->kind == ROW_HEADER) {
            overlayOpenHeader(idx);
        } else if (dir > 0 && r->kind == ROW_PROFILE) {
            if (current_menu.load() == MENU_FILE_SELECT) {
                watchSettingsChooseFile(1);
            }
        } else if (dir > 0 && r->found && !isSep(pos)) {
            optionsRowAdjust(idx, 1);
        }
        return;
    }
    // Links open on accept or right. Left is swallowed here and does not go on to step the row.
    if (optionsRowChildHeader(idx) >= 0) {
        if (accept || dir > 0) {
            overlayOpenLink(idx);
        }
        return;
    }
    if (strncmp(r->key, "__Back", 6) == 0) {
        if (accept) {
            overlayBackOne();
        }
        return;
    }
    // Profiles change only while the file select menu is up; elsewhere the press is ignored.
    if (r->kind == ROW_PROFILE) {
        if (current_menu.load() == MENU_FILE_SELECT) {
            watchSettingsChooseFile(dir);
        }
        return;
    }
    if (r->kind == ROW_KEYBIND && enter && dir > 0) {
        optionsRowBeginBind(idx);
        return;
    }
    if ((r->kind == ROW_KEYBIND || r->kind == ROW_PADBIND) && accept && dir > 0 && !rightKey) {
        // A controller's accept captures a controller binding; keys are captured by Enter only.
        if (r->kind == ROW_PADBIND) {
            optionsRowBeginBind(idx);
        }
        return;
    }
    if (!r->found || r->kind == ROW_HEADER) {
        return;
    }
    // Accept without the right direction opens a list and leaves a slider alone. Other rows reach
    // optionsRowAdjust, where accept steps forward like right.
    const bool acceptOnly = accept && dir > 0 && !rightKey;
    if (acceptOnly && optionsRowIsDropDown(idx)) {
        ddOpen(idx);
        return;
    }
    if (acceptOnly && r->kind == ROW_SLIDER) {
        return; // a slider steps with the arrows only
    }
    optionsRowAdjust(idx, dir);
}

// Undoes one layer per call: first an open list, then the page, and on the root page the overlay
// itself.
void backStep() {
    if (s_ddRow >= 0) {
        closeDropDown();
    } else if (s_section >= 0) {
        overlayBackOne();
    } else {
        toggleLocked();
    }
}

// The row under an overlay point, or -1.
int rowUnder(double x, double y, const OvLayout& l) {
    if (x < l.left + 1 || x >= l.right - 1) {
        return -1;
    }
    if (y < l.contentY || y >= l.contentY + l.maxRows * kRowH) {
        return -1;
    }
    // Uses the eased scroll and the same rounding as ddGeom, and skips rows that are not fully
    // inside the list, so half-scrolled rows cannot be hit.
    for (int p = firstPos(); p < s_visN; p++) {
        const int ry = l.contentY + static_cast<int>(std::lround((p - s_scrollF) * kRowH));
        if (ry < l.contentY || ry + kRowH > l.contentY + l.maxRows * kRowH) {
            continue;
        }
        if (y >= ry && y < ry + kRowH) {
            return p;
        }
    }
    return -1;
}

} // namespace

// Self-check of rowUnder: for a range of scroll positions it tests a point near the top and bottom
// of every full row and one left of the panel, and returns the number of mismatches. It changes
// the scroll while it runs, so the caller should hold the lock.
int overlayHitCheck(void) {
    int w = 0, h = 0;
    overlaySize(&w, &h);
    const int savedScroll = s_scroll;
    const double savedF = s_scrollF;
    OvLayout l;
    overlayLayoutFor(w, h, &l);
    const int maxScroll = std::max(0, l.rows - l.maxRows);
    int fails = 0;
    for (int s = 0; s <= maxScroll; s++) {
        s_scroll = s;
        // rowUnder reads the eased scroll, so setting s_scroll alone would test the same view each
        // time.
        s_scrollF = s;
        overlayLayoutFor(w, h, &l);
        const double mid = (l.left + l.right) / 2.0;
        for (int p = firstPos(); p < s_visN; p++) {
            const int ry = l.contentY + static_cast<int>(std::lround((p - s_scrollF) * kRowH));
            if (ry < l.contentY || ry + kRowH > l.contentY + l.maxRows * kRowH) {
                continue;
            }
            fails += rowUnder(mid, ry + 1, l) != p ? 1 : 0;
            fails += rowUnder(mid, ry + kRowH - 1, l) != p ? 1 : 0;
            fails += rowUnder(l.left - 4, ry + 1, l) != -1 ? 1 : 0;
        }
    }
    // Both values are put back so the visible page does not jump.
    s_scroll = savedScroll;
    s_scrollF = savedF;
    return fails;
}

namespace {

// With a list open: hovering an entry highlights it, a click confirms it, a click elsewhere or
// the right button closes the list.
void dropDownPointer(const OvLayout& l, double x, double y, bool moved, int lEdge, int rEdge) {
    s_hover = -1;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int entry = -1;
    if (ddGeom(l, &x0, &y0, &x1, &y1)) {
        const OptionsDropDown d = optionsDropDown();
        const int shown = std::min(d.n, 9);
        // The box has a border of 1 unit, hence y0 + 1. With y0 = 100, y = 130 and top = 2, the
        // entry is 2 + 29 / 14 = 4.
        if (x >= x0 && x < x1 && y >= y0 + 1 && y < y0 + 1 + shown * kRowH) {
            entry = d.top + static_cast<int>((y - y0 - 1) / kRowH);
        }
        // Highlights on movement only, so a resting pointer does not pull the highlight back from
        // the arrow keys. ddMove takes a difference, not an entry number.
        if (entry >= 0 && moved) {
            ddMove(entry - d.sel);
        }
    }
    if (rEdge) {
        // -1 is outside the list, so it closes without choosing; a left click beside the list
        // passes -1 too.
        ddConfirm(-1);
    } else if (lEdge) {
        ddConfirm(entry);
    }
}

// A click on a row that is not a header, link or "Back": it acts inside its active zone.
void clickRow(const OvLayout& l, int idx, double x, int barX0, int barX1) {
    const Row* r = optionsRow(idx);
    char value[64];
    optionsRowValueText(idx, value, sizeof value);
    char label[64];
    // The label is measured in title case on the root page, as its width decides where the active
    // zone starts.
    if (s_section < 0) {
        titleCase(r->label, label, sizeof label);
    } else {
        snprintf(label, sizeof label, "%s", r->label);
    }
    const bool slider = r->found && optionsRowIsSlider(idx);
    int zone0 = l.left + 7;
    // The zone starts at the value or bar, or just after the label if that is further left. With
    // valueR 290, a value 30 wide, labelX 20 and a label 100 wide, it is min(253, 124) = 124.
    // Reset and hub rows react from near the left border.
    if (!optionsRowIsReset(idx) && !r->hub) {
        const int a = slider ? barX0 : r->restart ? barX0 - 6 : l.valueR - bodyWidth(value) - 7;
        zone0 = std::min(a, l.labelX + bodyWidth(label) + 4);
    }
    if (x < zone0 || x >= l.right - 7) {
        return;
    }
    // A press on the bar sets the value there and begins a drag that mousePass continues; one
    // elsewhere in the zone steps the slider up.
    if (slider) {
        if (x >= barX0 && x <= barX1) {
            sliderSetFromBar(idx, x, barX0, barX1);
        } else {
            optionsRowAdjust(idx, 1);
        }
    } else if (r->kind == ROW_KEYBIND || r->kind == ROW_PADBIND) {
        optionsRowBeginBind(idx);
    } else if (optionsRowIsDropDown(idx)) {
        ddOpen(idx);
    } else if (r->kind == ROW_PROFILE) {
        if (current_menu.load() == MENU_FILE_SELECT) {
            watchSettingsChooseFile(1);
        }
    } else if (r->found) {
        optionsRowAdjust(idx, 1);
    }
}

// QF_OVPOINTERMAP: the pointer's mapping on every left press and every 120th pass.
void pointerLog(const OverlayLevels& lv, double x, double y, int hit, int click) {
    static const bool on = getenv("QF_OVPOINTERMAP") != nullptr;
    static int passes = 0;
    // Presses are logged without advancing the counter; other passes log the first and then every
    // 120th.
    if (!on || (!click && passes++ % 120 != 0)) {
        return;
    }
    int ww = 0, wh = 0;
    videoGetWindowSize(&ww, &wh);
    const GfxDimensions d = gfx_current_window_dimensions;
    const Row* r = hit >= 0 && hit < s_visN ? optionsRow(s_visIdx[hit]) : nullptr;
    sysLogPrintf(
        LOG_INFO,
        "ovpointer: mouse=%d,%d window=%d,%d drawable=%d,%d rect=%d,%d,%d,%d vi=%d,%d logical=%.1f,%.1f "
        "section=%d scroll=%d sel=%d hit=%d key=%s click=%d",
        lv.mouseX, lv.mouseY, ww, wh, static_cast<int>(d.width), static_cast<int>(d.height), lv.uiX, lv.uiY,
        lv.uiW, lv.uiH, lv.viW > 0 ? lv.viW : viGetX(), lv.viW > 0 ? lv.viH : viGetY(), x, y, s_section,
        s_scroll, s_sel, hit, r != nullptr ? r->key : "-", click);
}

void mousePass(const OverlayLevels& lv) {
    // overlayMapPointer divides by both sizes.
    if (lv.uiW <= 0 || lv.uiH <= 0) {
        return;
    }
    double x = 0, y = 0;
    overlayMapPointer(&lv, &x, &y);
    int w = 0, h = 0;
    overlaySizeFor(lv.hudScale, lv.viW > 0 ? lv.viW : viGetX(), lv.viW > 0 ? lv.viH : viGetY(), &w, &h);
    OvLayout l{};
    overlayLayoutFor(w, h, &l);
    const int lEdge = lv.lmb && !s_prevLmb;
    const int rEdge = lv.rmb && !s_prevRmb;
    // Hover starts on movement or a press, not on a resting pointer, because the keyboard and
    // wheel clear s_mouseActive to take over the highlight.
    const bool moved = s_prevMx < 0 || lv.mouseX != s_prevMx || lv.mouseY != s_prevMy || lEdge || rEdge;
    s_prevMx = lv.mouseX;
    s_prevMy = lv.mouseY;
    if (moved) {
        s_mouseActive = 1;
    }
    s_hover = s_mouseActive ? rowUnder(x, y, l) : -1;
    pointerLog(lv, x, y, rowUnder(x, y, l), lEdge);

    // Scroll bar.
    const bool hasBar = l.maxRows < l.rows;
    if (hasBar) {
        const int first = firstPos();
        // Greater than 0 inside this branch, so dividing by it below is fine.
        const int span = l.rows - l.maxRows;
        const double trackTop = l.contentY;
        const double trackLen = l.maxRows * kRowH;
        // The thumb's share of the track equals the visible share of the rows, at least 10 units:
        // 11 of 22 rows in a 154-unit list give 77.
        const double thumbH = std::max(10.0, std::round(static_cast<double>(l.listH) * l.maxRows / l.rows));
        const double frac = std::clamp((s_scrollF - first) / span, 0.0, 1.0);
        const double thumbY = trackTop + std::round((l.listH - thumbH) * frac);
        if (lEdge && x >= l.right - 9 && x < l.right - 1 && y >= trackTop && y < trackTop + trackLen) {
            // A press beside the thumb moves one full page; a press on it starts a drag and keeps
            // the grab offset, so the thumb does not jump to the pointer.
            if (y < thumbY) {
                overlayScrollTo(s_scroll - l.maxRows);
            } else if (y >= thumbY + thumbH) {
                overlayScrollTo(s_scroll + l.maxRows);
            } else {
                s_sbDrag = 1;
                s_sbGrab = y - thumbY;
            }
            return;
        }
        // The drag lasts while the button is held, even when the pointer leaves the bar. With a
        // span of 11 and f = 0.5 the target is first + 6. Returning here keeps the rows under the
        // pointer from reacting.
        if (s_sbDrag && lv.lmb) {
            const double f = std::clamp((y - s_sbGrab - trackTop) / (trackLen - thumbH), 0.0, 1.0);
            overlayScrollTo(first + static_cast<int>(std::lround(span * f)));
            s_hover = -1;
            return;
        }
    }
    if (!lv.lmb) {
        s_sbDrag = 0;
    }
    int barX0 = 0;
    int barX1 = 0;
    overlaySliderBar(l.left, l.right, l.valueR, &barX0, &barX1);
    // A slider drag follows the pointer while the button is held.
    if (optionsDragRow() >= 0) {
        // The dragged row keeps the pointer until release, wherever the pointer goes; the commit
        // happens once, on release.
        if (lv.lmb) {
            sliderSetFromBar(optionsDragRow(), x, barX0, barX1);
            return;
        }
        optionsRowCommit(optionsDragRow());
    }
    // An open list takes every click, so the rows beneath it cannot be hit.
    if (s_ddRow >= 0) {
        dropDownPointer(l, x, y, moved, lEdge, rEdge);
        return;
    }
    if (lEdge && s_hover >= 0 && !isSep(s_hover)) {
        // The index is read before the action, since opening a page or going back rebuilds
        // s_visIdx.
        s_sel = s_hover;
        const Row* r = rowAt(s_sel);
        const int idx = s_visIdx[s_sel];
        if (r->kind == ROW_HEADER && s_section < 0) {
            overlayOpenHeader(idx);
        } else if (optionsRowChildHeader(idx) >= 0) {
            overlayOpenLink(idx);
        } else if (strncmp(r->key, "__Back", 6) == 0) {
            overlayBackOne();
        } else {
            clickRow(l, idx, x, barX0, barX1);
        }
    }
}

// Stores this pass's levels for the next edge tests. The directions and back are passed in after
// latching; mouse, Start, Y and Delete are stored raw.
void storePrev(const OverlayLevels& lv, int up, int down, int left, int right, int back) {
    s_prevUp = up;
    s_prevDown = down;
    s_prevLeft = left;
    s_prevRight = right;
    s_prevLmb = lv.lmb;
    s_prevRmb = lv.rmb;
    s_prevBack = back;
    s_prevStart = lv.padStart;
    s_prevY = lv.padY;
    s_prevDel = lv.del;
}

// One input pass, run under the lock. The order matters: a capture takes everything, then queued
// back and wheel, then latching, Start and back, then selection and value changes, and last the
// mouse.
void inputPassLocked() {
    if (!s_open.load()) {
        // While closed, edge state is cleared and the latch armed, and stray wheel notches are
        // thrown away.
        s_latchArm = 1;
        s_prevUp = s_prevDown = s_prevLeft = s_prevRight = 0;
        s_prevLmb = s_prevRmb = 0;
        s_sbDrag = 0;
        navDir = adjDir = 0;
        s_wheelPending.store(0);
        return;
    }
    inputSuspendForOverlay();
    optionsTestAidsInputPass();
    if (optionsBindingCaptureTick()) {
        s_rmbBlock = 1;
        return;
    }
    // Rows can appear or vanish between passes, so the list is rebuilt before any position is
    // used.
    overlayUpdateVisible();

    OverlayLevels lv{};
    s_levelSource(&lv);
    const u64 now = lv.nowMs;

    // Escape from the event thread.
    if (s_backPending.exchange(0) && (!s_backEver || now - s_lastBackAt >= kDoubleBackMs)) {
        s_lastBackAt = now;
        s_backEver = true;
        // Noted before backStep changes the state: a back on the root page closes the overlay, and
        // the rest of the pass must not run on it.
        const bool wasRoot = s_section < 0 && s_ddRow < 0;
        backStep();
        if (wasRoot) {
            return;
        }
    }

    const int wheel = s_wheelPending.exchange(0);
    if (wheel != 0) {
        s_mouseActive = 0;
        // Positive wheel amounts move up, one row or list entry per notch.
        const int dir = wheel > 0 ? -1 : 1;
        for (int k = 0; k < std::abs(wheel); k++) {
            if (s_ddRow >= 0) {
                ddMove(dir);
            } else {
                s_sel = overlayStepSel(s_sel, dir);
            }
        }
    }
    overlayUpdateScroll();

    // Accept counts as held for a moment after it was last seen, so a tap between two polls
    // is not lost.
    int accept = lv.accept;
    if (accept) {
        s_acceptDownAt = now;
        s_acceptSeen = true;
    } else if (s_acceptSeen && now - s_acceptDownAt < kAcceptHoldMs) {
        accept = 1;
    }
    if (!lv.rmb) {
        s_rmbBlock = 0;
    }
    int back = lv.back | (lv.rmb && !s_rmbBlock && !optionsBindingCaptureActive());

    const int cur = (lv.up ? kUp : 0) | (lv.down ? kDown : 0) | (lv.left ? kLeft : 0) |
                    (lv.right ? kRight : 0) | (accept ? kAccept : 0) | (back ? kBack : 0);
    // Example: accept held while a page opens gives mask 16 and no accept. On release the mask's
    // bit drops out, and the next press counts as usual.
    if (s_latchArm) {
        s_latchArm = 0;
        s_latchMask = cur;
    } else {
        s_latchMask &= cur;
    }
    const int up = (cur & ~s_latchMask & kUp) != 0;
    const int down = (cur & ~s_latchMask & kDown) != 0;
    const int left = (cur & ~s_latchMask & kLeft) != 0;
    const int rightArrow = (cur & ~s_latchMask & kRight) != 0;
    accept = (cur & ~s_latchMask & kAccept) != 0;
    back = (cur & ~s_latchMask & kBack) != 0;
    // Accept doubles as a step to the right, so a row can be changed with a single button.
    const int right = rightArrow | accept;

    // Has to come before the edge tests below, or a button held while opening would count as a
    // fresh press.
    if (s_seedPrev) {
        storePrev(lv, up, down, left, right, back);
        s_seedPrev = 0;
    }

    if (lv.padStart && !s_prevStart) {
        toggleLocked();
        return;
    }

    if (back && !s_prevBack) {
        // The same press may already have been handled through s_backPending; without this test it
        // would go back two layers.
        if (s_backEver && now - s_lastBackAt < kDoubleBackMs) {
            storePrev(lv, up, down, left, right, back);
            return;
        }
        s_lastBackAt = now;
        s_backEver = true;
        navDir = adjDir = 0;
        backStep();
        storePrev(lv, up, down, left, right, back);
        return;
    }

    // Y or Delete stores -1 in the selected pad binding's slot for the current seat and saves at
    // once. Other kinds of row do not react.
    if (s_section >= 0 && s_sel >= 1 && ((lv.padY && !s_prevY) || (lv.del && !s_prevDel))) {
        const int idx = s_visIdx[s_sel];
        const Row* r = optionsRow(idx);
        if (r && r->kind == ROW_PADBIND) {
            // The input layer names actions without the key's "Input.Pad." prefix.
            const char* action = strncmp(r->key, "Input.Pad.", 10) == 0 ? r->key + 10 : r->key;
            inputPadBindingSet(optionsPadSeat(), inputPadActionForKey(action), r->bindSlot, -1);
            configSave();
        }
    }

    const int upEdge = up && !s_prevUp;
    const int downEdge = down && !s_prevDown;
    if (downEdge || upEdge) {
        // Down wins when both edges fall in the same pass.
        navDir = downEdge ? 1 : -1;
        if (s_ddRow >= 0) {
            ddMove(navDir);
        } else {
            s_sel = overlayStepSel(s_sel, navDir);
        }
        s_mouseActive = 0;
        navTimer = kRepeatFirst;
    } else if ((navDir > 0 && down) || (navDir < 0 && up)) {
        // Held directions repeat by counting passes down; releasing both clears navDir and ends
        // the repeat.
        if (--navTimer <= 0) {
            if (s_ddRow >= 0) {
                ddMove(navDir);
            } else {
                s_sel = overlayStepSel(s_sel, navDir);
            }
            navTimer = kRepeatNext;
        }
    }
    if (!up && !down) {
        navDir = 0;
    }
    overlayUpdateScroll();

    const int rightEdge = right && !s_prevRight;
    // Right wins over left in the same pass.
    const int leftEdge = left && !s_prevLeft && !rightEdge;
    if (rightEdge) {
        s_mouseActive = 0;
        adjDir = 1;
        adjTimer = kRepeatFirst;
        if (s_ddRow < 0) {
            activate(s_sel, 1, accept, rightArrow, lv.enter);
        } else if (accept && !rightArrow) {
            ddConfirm(optionsDropDown().sel);
        }
        // Accept on its own does not repeat, so holding it neither keeps stepping a row nor
        // presses it again.
        if (accept && !rightArrow) {
            adjDir = 0;
        }
    } else if (leftEdge) {
        s_mouseActive = 0;
        adjDir = -1;
        adjTimer = kRepeatFirst;
        if (s_ddRow < 0) {
            activate(s_sel, -1, 0, 0, 0);
        }
    } else if ((left || right) && adjDir != 0 && s_ddRow < 0 && s_section >= 0 && s_sel >= 1) {
        if (--adjTimer <= 0) {
            adjTimer = kRepeatNext;
            // Repeats step values and profiles. Reset rows are left out, because a held key would
            // otherwise supply the second press that performs the reset.
            const Row* r = rowAt(s_sel);
            if (r && r->kind == ROW_PROFILE) {
                if (current_menu.load() == MENU_FILE_SELECT) {
                    watchSettingsChooseFile(adjDir);
                }
            } else if (r && r->found && r->kind != ROW_HEADER && !optionsRowIsReset(s_visIdx[s_sel])) {
                optionsRowAdjust(s_visIdx[s_sel], adjDir);
            }
        }
    }
    // Save-file settings stepped with the arrows stay pending while a direction is held and are
    // committed here after release.
    if (!left && !right) {
        adjDir = 0;
        optionsAdjustCommitPending();
    }
    // Runs after the selection has moved, so leaving an armed reset row disarms it in the same
    // pass.
    optionsResetMaintain(s_sel >= 0 && s_sel < s_visN ? s_visIdx[s_sel] : -1);

    mousePass(lv);
    // Must follow mousePass, which compares the mouse buttons with the previous pass.
    storePrev(lv, up, down, left, right, back);
}

} // namespace

void optionsOverlayToggle(void) {
    overlayInit();
    LockScope g;
    toggleLocked();
}

// Reads the atomic without the lock, so it can be called from any thread without waiting.
int optionsOverlayIsOpen(void) {
    return s_open.load(std::memory_order_relaxed);
}

// Only raises a flag; the next input pass does the work under the lock. Several calls before that
// pass count as one back.
void optionsOverlayBack(void) {
    if (s_open.load()) {
        s_backPending.store(1);
    }
}

void optionsOverlayScroll(int amount) {
    if (s_open.load() && amount != 0) {
        // Amounts add up until the next pass, so opposite notches cancel out.
        s_wheelPending.fetch_add(amount);
    }
}

int optionsOverlayMouseActive(void) {
    LockScope g;
    return s_mouseActive;
}

void optionsOverlayHandleInput(void) {
    overlayInit();
    LockScope g;
    inputPassLocked();
}

namespace {

// Selects the row of `key` when the open page shows it; its position, else -1.
int selectKey(const char* key) {
    // An unknown key gives a negative row, which ends the search before it starts.
    const int row = optionsRowFind(key);
    overlayUpdateVisible();
    for (int p = 0; p < s_visN && row >= 0; p++) {
        if (s_visIdx[p] == row) {
            s_sel = p;
            s_scrollSnap = 1;
            overlayUpdateScroll();
            return p;
        }
    }
    return -1;
}

const char* envOnce(const char* name, const char** cache, bool* read) {
    if (!*read) {
        *read = true;
        *cache = getenv(name);
    }
    // The pointer is kept even when null, so a variable set after the first call is not noticed.
    return *cache;
}

} // namespace

// Applies the requested steps in order: open the overlay, open a section, select the last row,
// open a list, select a row. Selection comes last because opening a section resets it.
void overlayApplyTestRequest(int value, const OverlayTestRequest& req) {
    LockScope g;
    if (!s_open.load()) {
        toggleLocked();
    }
    // Values 2 to 7 stand for root headers 0 to 5; other values leave the page as it is.
    if (value >= 2 && value <= 7) {
        overlayOpenHeader(optionsRootHeader(value - 2));
    }
    if (req.section && *req.section) {
        const int hdr = optionsRowFind(req.section);
        if (optionsRowIsHeader(hdr)) {
            overlayOpenHeader(hdr);
        }
    }
    if (req.selectBack && s_section >= 0) {
        overlayUpdateVisible();
        s_sel = s_visN - 1;
        s_scrollSnap = 1;
        overlayUpdateScroll();
    }
    if (req.dropdown && *req.dropdown && selectKey(req.dropdown) >= 0) {
        ddOpen(optionsRowFind(req.dropdown));
    }
    if (req.select && *req.select) {
        selectKey(req.select);
    }
}

void optionsOverlayAutoOpen(int value) {
    static const char* cache[4];
    static bool read[4];
    OverlayTestRequest req{};
    req.section = envOnce("QF_OPTIONSOVERLAY_SECTION", &cache[0], &read[0]);
    req.selectBack = envOnce("QF_OPTIONSOVERLAY_SELECTBACK", &cache[1], &read[1]);
    req.dropdown = envOnce("QF_OPTIONSOVERLAY_DROPDOWN", &cache[2], &read[2]);
    req.select = envOnce("QF_OPTIONSOVERLAY_SELECT", &cache[3], &read[3]);
    overlayApplyTestRequest(value, req);
}

void optionsOverlayNoteKey(int scancode, int down) {
    // Keeps scancodes outside the array from being stored; 0 is left out as well.
    if (scancode > 0 && scancode < SDL_NUM_SCANCODES) {
        s_keyLevel[scancode].store(down ? 1 : 0, std::memory_order_relaxed);
    }
}

void optionsOverlaySetLevelSource(OverlayLevelSource source) {
    // Null brings back the real devices.
    s_levelSource = source ? source : defaultLevels;
}

void optionsOverlayTestReset(void) {
    LockScope g;
    // Clears the flag directly rather than through toggleLocked, so nothing is committed,
    // remembered or saved.
    s_open.store(0);
    s_section = -1;
    s_sel = 0;
    s_scroll = 0;
    s_scrollF = 0;
    s_ddRow = -1;
    s_memValid = 0;
    s_latchArm = 1;
    s_latchMask = 0;
    s_seedPrev = 1;
    s_backEver = false;
    s_acceptSeen = false;
    s_prevMx = s_prevMy = -1;
    s_backPending.store(0);
    s_wheelPending.store(0);
    navDir = adjDir = 0;
    padSetSeat(0);
    // Comes last, as the list has to match the root page and seat 0 set above.
    overlayUpdateVisible();
}
