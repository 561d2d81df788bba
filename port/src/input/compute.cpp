// Pad computation: one console controller reading per controller from the keyboard, the
// mouse and a gamepad, with the crouch latch, dedicated use and reload, wheel weapon steps,
// menu hold and the front-end pointer.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/game_settings.h"
#include "game/menu/menu_cursor.h"
#include "game/player/player.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/player_input.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvinv.h"
#include "input/aids.h"
#include "input/input_internal.h"
#include "input/input_testhooks.h"
#include "input/inputscript.h"
#include "options/options_overlay.h"
#include "game/prop/chrprop.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "weak_refs.h"

// The controller being computed, set by inputComputePad for the length of one computeSlot call and
// -1 otherwise. slotPlayer and the crouch code read it to find the player in a match.
int s_slot = -1;

namespace {

constexpr u16 kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
constexpr u16 kDUp = 0x0800, kDDown = 0x0400, kDLeft = 0x0200, kDRight = 0x0100;
constexpr u16 kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;
// Held-source bits 13 and 14. padMapPure lets these fire and aim in every mode, and swaps them for
// southpaw, unlike other sources.
constexpr u32 kTrigSrc = (1u << 13) | (1u << 14);

u64 (*s_clock)(void) = nullptr;
const u8* s_testKeys = nullptr;
// -1 means no override. 0 is a real mask with no button down.
int s_testMouseButtons = -1;
int s_aidMouseButtons = -1;              // a script's or replay's mask for this poll of controller 0
int s_testPointer[4] = {-1, -1, -1, -1}; // x, y, window width, height

// Crouch per seat.
bool s_crouchLatchA[4], s_crouchHeldPrevA[4], s_crouchAppliedA[4];
// Who was made to crouch, so that the release reaches that player even after the current player
// has changed.
int s_crouchPlayerA[4] = {-1, -1, -1, -1};
// Dedicated actions of controller 0.
bool s_useHeldPrev, s_reloadHeldPrev;
// Menu hold per controller for A, B, Start.
u32 s_menuBtnDownAt[4][3];
// Without this flag a zero in s_menuBtnDownAt would read as a press at time 0 and hold the buttons
// during the first 70 ms.
bool s_menuBtnSeen[4][3];
// Action bits of the previous poll, from which padMapPure finds new presses.
u32 s_prevActs[4];
bool s_backPrev[4]; // per seat
double padSmSX[4], padSmSY[4];
int s_lastStyle[4] = {-1, -1, -1, -1};
// Menu pointer.
int s_lastMenuMouseX = -1, s_lastMenuMouseY = -1;
bool s_wasMenu = false;
int s_lastMenu = -2;
int s_menuPointerTransitionFrames = 0;
// 0 means the pointer has not moved since the reset; menuPointer then skips the repositioning
// after a menu change.
u32 s_menuPointerLastMove = 0;

// A test array replaces the live keyboard entirely. Scancode 0 is never held, so an empty slot
// cannot match.
bool keyHeld(int sc) {
    if (s_testKeys) {
        return sc > 0 && sc < SDL_NUM_SCANCODES && s_testKeys[sc];
    }
    int n = 0;
    const Uint8* k = SDL_GetKeyboardState(&n);
    return k && sc > 0 && sc < n && k[sc];
}

// The position comes from SDL in every case. The mask is taken from a script or replay first, then
// from a test, then from the real mouse.
int mouseButtons(int* x, int* y) {
    int mx = 0;
    int my = 0;
    const Uint32 b = SDL_GetMouseState(&mx, &my);
    if (x) {
        *x = mx;
    }
    if (y) {
        *y = my;
    }
    if (s_aidMouseButtons >= 0) {
        return s_aidMouseButtons;
    }
    return s_testMouseButtons >= 0 ? s_testMouseButtons : static_cast<int>(b);
}

// Return and F4 with Alt held are the window's (fullscreen, quit): the game does not see them
// then, or Alt+Return would also press what Return is bound to.
bool windowCombination(int sc) {
    return (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_F4) &&
           (keyHeld(SDL_SCANCODE_LALT) || keyHeld(SDL_SCANCODE_RALT));
}

// mouseOk blocks only the mouse codes; a key in the other slot still works. Code 515 tests button
// 3, which is mask bit 4.
bool bindHeld(int i, bool mouseOk) {
    for (int code : g_bind[i]) {
        if (code > 512) {
            if (mouseOk && (mouseButtons(nullptr, nullptr) & SDL_BUTTON(code - 512))) {
                return true;
            }
        } else if (code > 0 && keyHeld(code) && !windowCombination(code)) {
            return true;
        }
    }
    return false;
}

// Natural-look stick roles of a seat (scheme 1: the player's control style 1 or 3).
bool naturalRoles(int seat) {
    // Under scheme 1 the game's own control style decides; otherwise the seat's stick setting
    // does.
    if (g_inControlScheme == 1) {
        const int st = controlStyleForInput(playerNumCurrentForInput());
        return st == 1 || st == 3;
    }
    return stickEbrila(seat) == 1;
}

int menuIndex(u16 bit) {
    return bit == kA ? 0 : (bit == kB ? 1 : 2);
}

// Keeps A, B and Start down until 70 ms after the last poll that saw them, so a short tap is not
// lost in menus. Last seen at 1000, a button is still reported at 1069 and gone at 1070. The
// unsigned subtraction stays right when the millisecond count wraps.
void menuHold(int c, u16* btn) {
    const u32 now = inputTicksMs();
    for (u16 bit : {kA, kB, kStart}) {
        const int i = menuIndex(bit);
        // Looks at the incoming button, not at an extended one, so the hold cannot renew itself.
        if (*btn & bit) {
            s_menuBtnDownAt[c][i] = now;
            s_menuBtnSeen[c][i] = true;
        } else if (s_menuBtnSeen[c][i] && now - s_menuBtnDownAt[c][i] < 70) {
            *btn |= bit;
        }
    }
}

// Under scheme 0 the stick setting is pushed into the game, with a request only where the style
// differs. Under the other schemes the game's style stands and a change is merely logged.
void controlStyleStep(int c, int seat, player* pl, bool match) {
    if (!pl) {
        return;
    }
    const int pnum = match && s_slot >= 0 ? s_slot : playerNumCurrentForInput();
    if (g_inControlScheme == 0) {
        const int style = stickEbrila(seat) ? 1 : 0;
        if (controlStyleForInput(pnum) != style) {
            controlStyleRequest(pnum, style);
        }
        return;
    }
    const int style = controlStyleForInput(pnum);
    if (style != s_lastStyle[c]) {
        s_lastStyle[c] = style;
        char suffix[96] = "";
        if (style > 3) {
            snprintf(suffix, sizeof suffix, "; dual-controller style: second stick read from controller %d",
                     seat + playerCountForInput());
        }
        sysLogPrintf(LOG_INFO, "input: original control style, slot %d style %d (%s)%s", c, style,
                     style == 1 || style == 3 ? "natural-look roles" : "1.1 roles", suffix);
    }
}

// The front-end pointer follows the mouse, mapped into the screen rectangle inset by 20.
void menuPointer(u16* btn) {
    int mx = 0;
    int my = 0;
    const int buttons = mouseButtons(&mx, &my);
    if (s_testPointer[0] >= 0) {
        mx = s_testPointer[0];
        my = s_testPointer[1];
    }
    const u32 now = inputTicksMs();
    // After a menu change the cursor is placed from the mouse for two polls even if the mouse is
    // still, provided it moved within the last 1.5 seconds.
    if (current_menu != s_lastMenu) {
        s_lastMenu = current_menu;
        s_menuPointerTransitionFrames = 2;
    }
    // On the first menu poll with a free mouse the present position becomes the reference, so
    // entering the menu does not itself count as movement.
    if (!s_wasMenu && !g_mouseGrabbed.load()) {
        s_lastMenuMouseX = mx;
        s_lastMenuMouseY = my;
    }
    const bool moved = mx != s_lastMenuMouseX || my != s_lastMenuMouseY;
    // Must be worked out before the countdown below, or only one of the two polls would take
    // effect.
    const bool transition =
        s_menuPointerTransitionFrames > 0 && s_menuPointerLastMove != 0 && now - s_menuPointerLastMove < 1500;
    if (s_menuPointerTransitionFrames > 0) {
        s_menuPointerTransitionFrames--;
    }
    if (moved || transition) {
        if (moved) {
            s_menuPointerLastMove = now;
        }
        s_lastMenuMouseX = mx;
        s_lastMenuMouseY = my;
        int ww = 640;
        int wh = 480;
        if (s_testPointer[0] >= 0) {
            ww = s_testPointer[2];
            wh = s_testPointer[3];
        } else if (SDL_Window* w = SDL_GetMouseFocus()) {
            SDL_GetWindowSize(w, &ww, &wh);
        }
        f32 ox = 0.0f;
        f32 ow = static_cast<f32>(ww);
        // In a 1920x1080 window ow is 1440 and ox is 240, so mouse x 240 maps to 0 and 1680 to 1.
        // The clamp below holds the pointer at the edge while the mouse is in a side bar.
        if (ww * 3 > wh * 4) { // wider than 4:3: the centred 4:3 part
            ow = wh * 4.0f / 3.0f;
            ox = (ww - ow) / 2.0f;
        }
        f32 fx = ow > 0 ? (mx - ox) / ow : 0.0f;
        f32 fy = wh > 0 ? static_cast<f32>(my) / wh : 0.0f;
        fx = std::clamp(fx, 0.0f, 1.0f);
        fy = std::clamp(fy, 0.0f, 1.0f);
        const int sw = viGetX();
        const int sh = viGetY();
        // With an implausible view size the mapping falls back to 320x240: 280 and 200 are those
        // sizes less the two insets of 20.
        if (sw < 200 || sw > 2000 || sh < 150 || sh > 2000) {
            cursor_h_pos = 20.0f + fx * 280.0f;
            cursor_v_pos = 20.0f + fy * 200.0f;
        } else {
            cursor_h_pos = 20.0f + fx * (sw - 40);
            cursor_v_pos = 20.0f + fy * (sh - 40);
        }
    }
    // In menus the left button is A and the right one B, whatever they are bound to. Z and R are
    // then cleared, so bound fire and aim keys and the wheel's Z do not reach the menu.
    if (buttons & SDL_BUTTON(1)) {
        *btn |= kA;
    }
    if (buttons & SDL_BUTTON(3)) {
        *btn |= kB;
    }
    *btn &= static_cast<u16>(~(kZ | kR));
    if (configGetInputLog()) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG menuptr abs=%d cursor=(%.1f,%.1f) stick=(%d,%d)", 1,
                     cursor_h_pos, cursor_v_pos, 0, 0);
    }
}

// Picks the owned gadget with the lowest number above the current one and wraps to the lowest
// owned when there is none. Owning items n+1 and n+4, it goes from n+1 to n+4 and then back to
// n+1.
void cycleGadget() {
    player* p = playerControlCurrent();
    if (!p) {
        return;
    }
    const int cur = get_next_weapon_in_cycle_for_hand(0, 1);
    int lowest = -1;
    int above = -1;
    for (int item = ITEM_BOMBCASE; item <= ITEM_WATCHMAGNETATTRACT; item++) {
        if (!tolvinvHasInvItem(item)) {
            continue;
        }
        if (lowest < 0 || item < lowest) {
            lowest = item;
        }
        if (item > cur && (above < 0 || item < above)) {
            above = item;
        }
    }
    const int next = above >= 0 ? above : lowest;
    // Does nothing without a gadget or when it is already in hand 0. Otherwise hand 1 is set to
    // item 0 along with the change.
    if (next >= 0 && next != p->hands[0].weaponnum) {
        gunRequestHandWeaponChange(0, next, 0);
        gunRequestHandWeaponChange(1, 0, 0);
    }
}

// Gate for direct game actions. The tank counts as not allowed here; padMapPure and the use key
// treat it as a case of its own.
bool playerMayAct(player* p) {
    if (!p || p->tolvdead || !p->outside_watch_menu || p->pause_state || p->mpmenuon || g_PlayerIsInTank) {
        return false;
    }
    if (lvlGetControlsLockedFlag()) {
        return false;
    }
    return !gameScriptedCameraActive();
}

// Turns the crouch input into a latch and the latch into the player's position. The latch survives
// while the player may not act, so the crouch resumes afterwards without a new press.
void crouchStep(int seat, bool input, u16* btn, bool aimHeld) {
    player* p = slotPlayer();
    const int pnum = s_slot >= 0 && inputInMatch() ? s_slot : playerNumCurrentForInput();
    // If the seat now serves another player, the earlier one is stood up first. This also clears
    // the latch.
    if (s_crouchAppliedA[seat] && s_crouchPlayerA[seat] != pnum) {
        inputDropCrouch(seat);
    }
    if (g_inCrouchMode) {
        // Toggle mode flips on the press alone; a key held over many polls counts once.
        if (input && !s_crouchHeldPrevA[seat]) {
            s_crouchLatchA[seat] = !s_crouchLatchA[seat];
        }
    } else {
        s_crouchLatchA[seat] = input;
    }
    // Stored ahead of the early returns, or a held key would look like a new press at the next
    // poll.
    s_crouchHeldPrevA[seat] = input;
    if (!s_crouchLatchA[seat]) {
        inputDropCrouch(seat);
        return;
    }
    if (!playerMayAct(p)) {
        return;
    }
    // Written again on each poll while latched, so a position set elsewhere in between does not
    // last.
    p->crouchpos = CROUCH_SQUAT;
    // While aiming, C-down is pressed as well, unless the weapon in hand 0 has flag 0x8000.
    const bool aims = p->insightaimmode || aimHeld || (*btn & (kR | kL));
    const bool forbids = tolvwalkItemCheckBitflags(p->hands[0].weaponnum, 0x8000) != 0;
    if (aims && !forbids) {
        *btn |= kCDown;
    }
    if (!s_crouchAppliedA[seat]) {
        s_crouchAppliedA[seat] = true;
        s_crouchPlayerA[seat] = pnum;
        if (configGetInputLog()) {
            sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG free crouch applied (aim=%d, weapon disables crouch=%d)",
                         aims ? 1 : 0, forbids ? 1 : 0);
        }
    }
}

// Exponential smoothing, where a higher setting keeps more of the old value. At setting 5 a is
// 0.45: a jump from 0 to 80 gives 44, then 64. The unrounded value is kept in mem, so rounding
// errors do not add up.
int smooth(double& mem, int v) {
    if (g_inPadLookSmooth <= 0) {
        return v;
    }
    const double a = 0.09 * g_inPadLookSmooth;
    mem = mem * a + v * (1.0 - a);
    return static_cast<int>(std::lround(mem));
}

// 80 is full stick deflection in this code, and the limit also makes the value fit the s8 that
// callers receive.
int clamp80(int v) {
    return std::clamp(v, -80, 80);
}

// C buttons from a stick's raw values.
u16 stickCButtons(int x, int y) {
    u16 b = 0;
    // A stick counts as a C button beyond about half its travel. SDL's y axis is negative upwards,
    // so a low y is C-up.
    if (x < -16384) {
        b |= kCLeft;
    } else if (x > 16384) {
        b |= kCRight;
    }
    if (y < -16384) {
        b |= kCUp;
    } else if (y > 16384) {
        b |= kCDown;
    }
    return b;
}

// Starts as the keyboard and mouse result. padPart lays the pad over it and hands the whole back
// to computeSlot.
struct PadResult {
    u16 buttons = 0;
    int sx = 0, sy = 0;
    bool stickSet = false;
    bool crouch = false;
    bool useHeld = false, reloadHeld = false;
};

// The pad's contribution to controller c (seat `seat`).
PadResult padPart(int c, int seat, u16 kbdButtons, int kbdSX, int kbdSY, bool menu, bool match) {
    PadResult r;
    r.buttons = kbdButtons;
    r.sx = kbdSX;
    r.sy = kbdSY;
    const int lx = inputPadAxis(seat, 0), ly = inputPadAxis(seat, 1);
    const int rx = inputPadAxis(seat, 2), ry = inputPadAxis(seat, 3);
    const PadTable* tab = padTabGet();
    const PadBinds& b = tab->seat[seat];
    const u32 held = inputPadHeldSources(seat);
    // On controller 0 the pad is merged with the keyboard: a centred axis keeps its value.
    auto put = [&](int x, int y) {
        if (x != 0 || c != 0) {
            r.sx = x;
        }
        if (y != 0 || c != 0) {
            r.sy = y;
        }
    };
    if (menu) {
        // Menus use the left stick under every preset. The sign is turned because SDL reports up
        // as negative and the console stick as positive.
        put(padStickAxis(lx, g_inPadDeadzoneL), -padStickAxis(ly, g_inPadDeadzoneL));
    } else if (g_inControlScheme == 1) {
        put(padStickAxis(lx, g_inPadDeadzoneL), -padStickAxis(ly, g_inPadDeadzoneL));
        r.buttons |= stickCButtons(rx, ry);
        for (int i = 0; i < kNumConBtn; i++) {
            if (b.con[i] & held) {
                r.buttons |= kConBtn[i].bit;
            }
        }
    } else {
        int mx = lx, my = ly, kx = rx, ky = ry;
        // Presets 2 and 4 swap the two sticks before the roles are given out, so the code below
        // needs no case for them.
        if (g_inPadPreset[seat] == 2 || g_inPadPreset[seat] == 4) {
            std::swap(mx, kx);
            std::swap(my, ky);
        }
        if (naturalRoles(seat)) {
            r.buttons |= stickCButtons(mx, my);
            // Sensitivity is a percentage applied before the limit: a deflection of 80 gives 40 at
            // 50 and stays 80 at 150.
            int x = clamp80(padStickAxis(kx, g_inPadDeadzoneR) * g_inPadLookSensX / 100);
            int y = clamp80(-padStickAxis(ky, g_inPadDeadzoneR) * g_inPadLookSensY / 100);
            if (g_inPadLookInvertY) {
                y = -y;
            }
            x = smooth(padSmSX[seat], x);
            y = smooth(padSmSY[seat], y);
            if (x != 0 || y != 0) {
                lookSetMouseLast(false);
            }
            // A replay line turns controller 0's camera itself.
            const bool replayed = c == 0 && inputAidsReplayDrivesLook();
            // The tests before padDirectCompute decide whether it runs at all. Where it returns
            // true, the console stick gets no look value from the pad.
            const bool direct = inputAimMode() == 1 && !replayed && padDirectCompute(x, y);
            if (!direct) {
                put(x, y); // else the console stick keeps the keyboard's value
            }
            if (c == 0 && !replayed) {
                lookNotePadLook(x, y, direct ? 1 : 0);
            }
        } else {
            const int y = padStickAxis(my, g_inPadDeadzoneL);
            put(padStickAxis(mx, g_inPadDeadzoneL), g_inPadLookInvertY ? y : -y);
            r.buttons |= stickCButtons(kx, ky);
        }
    }
    if (g_inControlScheme == 0) {
        PadMapIn in{};
        in.held = held;
        // The old bits go in here and the new ones are stored after the call. Without that store a
        // held button would give a new press at each poll.
        in.prevActs = s_prevActs[c];
        in.buttons = r.buttons;
        in.play = inputCanUseGameplayActions(menu ? 1 : 0) != 0;
        // On such a slot padMapPure sends use and reload out as B itself, and computeSlot then
        // ignores the held flags. The two conditions have to agree.
        in.ownSlot = c != 0 || (match && (mpRoute() & 2));
        in.southpaw = g_inPadSouthpaw != 0;
        in.tank = g_PlayerIsInTank != 0 && !menu;
        in.menu = menu;
        in.match = match;
        const PadMapOut out = padMapPure(b, in);
        s_prevActs[c] = out.acts;
        r.buttons = out.buttons;
        r.crouch = out.crouch;
        // The held state is passed on, not the press: computeSlot merges it with the keyboard and
        // finds the press itself.
        r.useHeld = (out.acts >> ACT_USE) & 1;
        r.reloadHeld = (out.acts >> ACT_RELOAD) & 1;
        if (out.gadgetEdge) {
            cycleGadget();
        }
    }
    // The owner is recorded as the pad's seat: the overlay's owner lookups index seats.
    const bool back = inputPadButton(seat, SDL_CONTROLLER_BUTTON_BACK) != 0;
    // Acts on a new press only. s_backPrev is shared with the overlay branch of computeSlot, so
    // the press that opens the overlay does not close it again while held.
    if (back && !s_backPrev[seat] && !optionsOverlayIsOpen()) {
        optionsOverlayToggle();
        g_overlayOwner.store(seat);
    }
    s_backPrev[seat] = back;
    return r;
}

// Builds one reading in a fixed order: keyboard and mouse, pad, live aids, use and reload, script,
// crouch, menu hold, stick limit, gyro, replay. Later steps see and may override earlier ones; the
// replay comes after the limit, so the limit does not touch its values.
u16 computeSlot(int c, int* outX, int* outY) {
    const bool menu = inputMenuMode();
    const bool match = inputInMatch();
    player* pl = slotPlayer();
    const int seat = padSeatForSlot(c);
    const bool hasPad = slotPad(c) != 0;
    u16 btn = 0;
    int sx = 0;
    int sy = 0;

    controlStyleStep(c, seat >= 0 ? seat : 0, pl, match);

    // An open overlay takes all input: every controller reads as idle, and the poll of controller
    // 0 runs the overlay.
    if (optionsOverlayIsOpen()) {
        if (c == 0) {
            // Use and reload seen held stay marked while the overlay is open, so a key still down
            // when it closes is not a new press. The first poll without the key clears the mark.
            s_useHeldPrev = bindHeld(BIND_CANCEL, false) || s_useHeldPrev;
            s_reloadHeldPrev = bindHeld(BIND_RELOAD, false) || s_reloadHeldPrev;
            inputDropCrouch(0);
            const int owner = inputOverlayOwnerPad();
            const bool back = inputPadButton(owner, SDL_CONTROLLER_BUTTON_BACK) != 0;
            if (back && !s_backPrev[owner]) {
                optionsOverlayToggle();
            }
            s_backPrev[owner] = back;
            optionsOverlayHandleInput();
        }
        *outX = *outY = 0;
        return 0;
    }
    g_overlayOwner.store(-1);

    bool aimBind = false;
    bool leanBind = false;
    bool crouchIn = false;
    bool useIn = false;
    bool reloadIn = false;
    // In a match, bit value 2 of mpRoute takes the keyboard and mouse away from controller 0.
    const bool keyboard = c == 0 && !(match && (mpRoute() & 2));
    if (keyboard) {
        AidMouse am{};
        const bool aided = inputAidsMouse(&am) != 0;
        // Set anew at each keyboard poll, so the real buttons return as soon as the script stops.
        s_aidMouseButtons = aided ? static_cast<int>(am.buttons) : -1;
        lookSetCaptureOverride(aided ? (am.captured ? 1 : 0) : -1);
        if (aided) {
            // Replaces the collected motion, so real mouse movement does not mix with the
            // script's.
            g_mouseDX = am.dx;
            g_mouseDY = am.dy;
            if (am.scale > 0.0) {
                lookSetScaleOverride(am.scale);
            }
        }
        const bool captured = lookCaptured();
        // Mouse buttons act as bindings only in play with the mouse captured. In menus menuPointer
        // reads them directly.
        const bool mouseOk = g_inMouseEnabled && captured && !menu && !optionsOverlayIsOpen();
        const bool natural = !menu && naturalRoles(0);
        const bool fwd = bindHeld(BIND_FORWARD, mouseOk);
        const bool bck = bindHeld(BIND_BACK, mouseOk);
        // With natural roles the stick is for looking, so walking goes out as C buttons; otherwise
        // it is full stick up or down. Back wins if both keys are held.
        if (natural) {
            if (bck) {
                btn |= kCDown;
            } else if (fwd) {
                btn |= kCUp;
            }
        } else if (bck) {
            sy = -80;
        } else if (fwd) {
            sy = 80;
        }
        btn |= bindHeld(BIND_STRAFELEFT, mouseOk) ? kCLeft : 0;
        btn |= bindHeld(BIND_STRAFERIGHT, mouseOk) ? kCRight : 0;
        const bool tl = bindHeld(BIND_TURNLEFT, mouseOk);
        const bool tr = bindHeld(BIND_TURNRIGHT, mouseOk);
        // Right wins if both turn keys are held.
        if (tr) {
            sx = 80;
        } else if (tl) {
            sx = -80;
        }
        if (tl || tr) {
            lookSetMouseLast(false);
        }
        btn |= bindHeld(BIND_FIRE, mouseOk) ? kZ : 0;
        // A replay line with flags decides aim and lean in place of the bound keys.
        aimBind = aided && am.hasFlags ? am.aim : bindHeld(BIND_AIM, mouseOk);
        leanBind = aided && am.hasFlags ? am.lean : bindHeld(BIND_LEANLEFT, mouseOk);
        lookNoteMouseInputs(static_cast<u32>(mouseButtons(nullptr, nullptr)),
                            (aimBind ? 1u : 0u) | (leanBind ? 2u : 0u) | (captured ? 4u : 0u));
        btn |= aimBind ? kR : 0;
        btn |= leanBind ? kL : 0;
        btn |= bindHeld(BIND_ACTION, mouseOk) ? kA : 0;
        btn |= bindHeld(BIND_START, mouseOk) ? kStart : 0;
        const bool cancel = bindHeld(BIND_CANCEL, mouseOk);
        // The cancel key doubles as use: B in menus, the dedicated use action in play.
        if (menu) {
            btn |= cancel ? kB : 0;
        } else {
            useIn = cancel;
        }
        reloadIn = bindHeld(BIND_RELOAD, mouseOk);
        crouchIn = bindHeld(BIND_CROUCH, mouseOk);
        // Wheel pulses.
        if (g_wheelFwd.load() > 0) {
            // Uses up one pulse per poll, forward ones first. A with Z is what padMapPure sends
            // for the previous weapon, A alone for the next.
            btn |= kA | kZ;
            g_wheelFwd.fetch_sub(1);
        } else if (g_wheelBack.load() > 0) {
            btn |= kA;
            g_wheelBack.fetch_sub(1);
        }
        if (menu && g_inMouseEnabled) {
            menuPointer(&btn);
        }
        // In the fixed-tick mode a script's motion is the frame's (inputFrameMouse), not the poll's.
        if (!menu && g_inMouseEnabled && captured && !(aided && am.frame)) {
            lookMouseInPlay(&btn, &sx, &sy, aimBind || leanBind || (pl && pl->insightaimmode), aimBind,
                            leanBind);
        }
    }
    // Stored after menuPointer, which needs the value of the previous poll to notice that a menu
    // was entered.
    s_wasMenu = menu;

    if (hasPad) {
        const PadResult pr = padPart(c, seat, btn, sx, sy, menu, match);
        btn = pr.buttons;
        sx = pr.sx;
        sy = pr.sy;
        crouchIn |= pr.crouch;
        // In the other cases the pad's use and reload have already gone out as B or do not apply;
        // adding them here would act twice.
        if (c == 0 && !(match && (mpRoute() & 2)) && g_inControlScheme == 0) {
            useIn |= pr.useHeld;
            reloadIn |= pr.reloadHeld;
        }
    }

    inputAidsLiveInputs(c, &useIn, &reloadIn, &crouchIn);

    if (c == 0 && !menu && pl) {
        // Works on the merged keyboard and pad state, so pressing the second device while the
        // first is held gives no second action.
        const bool usePress = useIn && !s_useHeldPrev;
        const bool reloadPress = reloadIn && !s_reloadHeldPrev;
        if (usePress) {
            // Getting into or out of the tank goes through the game's own B handling. This is
            // tested first because inputCanUseGameplayActions refuses while in the tank.
            if ((g_PlayerIsInTank == 1 && g_EnterTankAudioState) ||
                (!g_PlayerIsInTank && g_TolvCanEnterTank)) {
                btn |= kB;
            } else if (inputCanUseGameplayActions(0)) {
                if (match) {
                    btn |= kB;
                } else {
                    // Outside a match, use and reload call the game directly, so each key does its
                    // own job. In a match both are sent as B in the pad reading.
                    const int r = tolv_interact_object();
                    if (configGetInputLog()) {
                        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG dedicated use (no target=%d)", r);
                    }
                }
            }
        }
        if (reloadPress && inputCanUseGameplayActions(0)) {
            if (match) {
                btn |= kB;
            } else {
                attempt_reload_item_in_hand(0);
                attempt_reload_item_in_hand(1);
                if (configGetInputLog()) {
                    sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG dedicated reload (no use)");
                }
            }
        }
    } else if (c == 0 && menu && useIn) {
        // Reached by a pad's use action held in a menu; the keyboard's cancel key has set B
        // already.
        btn |= kB;
    }
    if (c == 0) {
        // Must follow the press tests above, which compare with the previous poll.
        s_useHeldPrev = useIn;
        s_reloadHeldPrev = reloadIn;
    }

    inputAidsScript(c, &btn, &sx, &sy);

    // Runs after the script step, so R or L pressed by a script counts as aiming.
    if (!menu) {
        crouchStep(seat >= 0 ? seat : 0, crouchIn, &btn, aimBind || leanBind);
    }
    if (menu) {
        menuHold(c, &btn);
    }
    sx = clamp80(sx);
    sy = clamp80(sy);
    // Controller 0 gets the gyro step even without a pad, except while a replay line drives its
    // look.
    if ((c == 0 || hasPad) && !(c == 0 && inputAidsReplayDrivesLook())) {
        lookGyroStep(c, seat);
    }
    if (c == 0) {
        inputAidsReplay(&btn, &sx, &sy);
    }
    if (configGetInputLog() && (btn || sx || sy)) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG cont%d: btn=%04x stick=(%d,%d)", c, btn, sx, sy);
    }
    *outX = sx;
    *outY = sy;
    return btn;
}

} // namespace

// Applies one frame's mouse motion to a reading that is already computed. It works on int copies
// and limits them before narrowing, since a larger sum would not fit s8.
void inputFrameMouse(u16* buttons, s8* sx, s8* sy, double dx, double dy) {
    // As the poll has it: the keyboard and mouse drive controller 0 in play.
    if (inputMenuMode() || !g_inMouseEnabled || optionsOverlayIsOpen() ||
        (inputInMatch() && (mpRoute() & 2))) {
        return;
    }
    player* pl = slotPlayer();
    const bool aimHeld = (*buttons & (kR | kL)) != 0 || (pl && pl->insightaimmode);
    int x = *sx, y = *sy;
    lookMouseFrame(buttons, &x, &y, aimHeld, dx, dy);
    *sx = static_cast<s8>(clamp80(x));
    *sy = static_cast<s8>(clamp80(y));
}

// The 32-bit count wraps after about 49.7 days, so times must be compared by subtraction.
u32 inputTicksMs(void) {
    return static_cast<u32>(inputNowUs() / 1000);
}

u64 inputNowUs(void) {
    return s_clock ? s_clock() : sysGetMicroseconds();
}

// During a poll in a match this is the player of the polled controller; at other times it is the
// game's current player.
player* slotPlayer(void) {
    if (inputInMatch() && s_slot >= 0) {
        return playerControl(s_slot);
    }
    return playerControlCurrent();
}

int inputCanUseGameplayActions(int menuMode) {
    if (menuMode) {
        return 0;
    }
    return playerMayAct(slotPlayer()) ? 1 : 0;
}

f32 portCrosshairHealthRatio(void) {
    player* p = playerControlCurrent();
    if (!p) {
        return 1.0f;
    }
    // Health and armour share one scale with a ceiling of 2: health 0.5 with armour 1.0 gives 1.5.
    // Without a player the result is 1.
    return std::clamp(p->tolvhealth + p->tolvarmour, 0.0f, 2.0f);
}

int padStickAxis(int v, int deadzone) {
    if (g_inControlScheme == 1 && g_inConStickFeel) {
        // This branch has a fixed dead zone and no rescaling, so the output jumps from 0 to 6 at
        // 2500.
        if (v > -2500 && v < 2500) {
            return 0;
        }
        return clamp80(v * 80 / 32767);
    }
    // The limit of 30000 keeps the divisor below at 2767 or more, so it cannot reach zero.
    const int dz = std::clamp(deadzone, 0, 30000);
    if (v >= -dz && v <= dz) {
        return 0;
    }
    const int mag = (v < 0 ? -v : v) - dz;
    // Rescales what lies beyond the dead zone, so output starts near 0 at its edge: with dz =
    // 8000, v = 20384 gives 12384 * 80 / 24767 = 40. The final limit covers -32768, which is one
    // step longer than the positive side.
    const int out = mag * 80 / (32767 - dz);
    return clamp80(v < 0 ? -out : out);
}

// Depends on its arguments alone and changes no state. The caller has to store acts and pass it as
// prevActs next time, or presses are not told from holds.
PadMapOut padMapPure(const PadBinds& b, const PadMapIn& in) {
    PadMapOut o{};
    u32 acts = 0;
    for (int a = 0; a < kNumPadAct; a++) {
        if (b.mask[a] & in.held) {
            acts |= 1u << a;
        }
    }
    u16 btn = in.buttons;
    if (b.mask[ACT_FIRE] & in.held & kTrigSrc) {
        btn |= kZ;
    }
    if (b.mask[ACT_AIM] & in.held & kTrigSrc) {
        btn |= kR;
    }
    if (in.southpaw) {
        // Both bits are copied before either is changed, so Z alone becomes R alone. The swap also
        // affects Z and R that came in from the keyboard.
        const u16 z = btn & kZ;
        const u16 r = btn & kR;
        btn = static_cast<u16>((btn & ~(kZ | kR)) | (z ? kR : 0) | (r ? kZ : 0));
    }
    if (in.play || in.tank) {
        // Sources other than the two triggers are added after the swap, so southpaw leaves them
        // alone, and they are ignored in menus.
        if (b.mask[ACT_FIRE] & in.held & ~kTrigSrc) {
            btn |= kZ;
        }
        if (b.mask[ACT_AIM] & in.held & ~kTrigSrc) {
            btn |= kR;
        }
    }
    // Bits set now but not before: previous 0011 and current 0110 leave 0100.
    const u32 pressed = acts & ~in.prevActs;
    auto edge = [&](int a) { return ((pressed >> a) & 1) != 0; };
    if (in.play) {
        // Passes the held state; crouchStep decides between toggle and hold.
        o.crouch = (acts >> ACT_CROUCH) & 1;
        if (edge(ACT_NEXTWEAPON)) {
            btn |= kA;
        }
        if (edge(ACT_PREVWEAPON)) {
            btn |= kA | kZ;
        }
        if (edge(ACT_USE) || edge(ACT_RELOAD)) {
            if (in.ownSlot) {
                btn |= kB;
            } else {
                o.useEdge = edge(ACT_USE);
                o.reloadEdge = edge(ACT_RELOAD);
            }
        }
        o.gadgetEdge = edge(ACT_GADGET) && !in.match;
    } else if (in.tank) {
        if (edge(ACT_NEXTWEAPON) || edge(ACT_PREVWEAPON)) {
            btn |= kA;
        }
    } else if (in.menu) {
        // Menu buttons are tied to fixed sources, so rebinding actions cannot leave a menu without
        // A or B.
        if (in.held & ((1u << 0) | (1u << 2))) {
            btn |= kA;
        }
        if (in.held & ((1u << 1) | (1u << 3))) {
            btn |= kB;
        }
    }
    if (acts & (1u << ACT_START)) {
        btn |= kStart;
    }
    // Sources 9 to 12 pass through as the D-pad in every mode, also when an action is bound to
    // them.
    btn |= (in.held & (1u << 9)) ? kDUp : 0;
    btn |= (in.held & (1u << 10)) ? kDDown : 0;
    btn |= (in.held & (1u << 11)) ? kDLeft : 0;
    btn |= (in.held & (1u << 12)) ? kDRight : 0;
    o.buttons = btn;
    o.acts = acts;
    return o;
}

void inputDropCrouch(int seat) {
    if (seat < 0 || seat > 3) {
        return;
    }
    s_crouchLatchA[seat] = false;
    if (s_crouchAppliedA[seat]) {
        player* p = playerControl(s_crouchPlayerA[seat]);
        // Stands the player up only from the squat, so another position set by the game in the
        // meantime is kept.
        if (p && p->crouchpos == CROUCH_SQUAT) {
            p->crouchpos = CROUCH_STAND;
        }
        s_crouchAppliedA[seat] = false;
        s_crouchPlayerA[seat] = -1;
        if (configGetInputLog()) {
            sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG free crouch released");
        }
    }
}

void inputResetPadSmoothing(void) {
    for (int s = 0; s < 4; s++) {
        padSmSX[s] = padSmSY[s] = 0.0;
    }
}

u16 inputComputePad(int controller, s8* stick_x, s8* stick_y) {
    int sx = 0;
    int sy = 0;
    u16 btn = 0;
    // A controller out of range, or beyond the player count in a match, gives a neutral reading
    // without touching any state. Both stick pointers may be null.
    if (controller >= 0 && controller < 4 && !(inputInMatch() && controller >= playerCountForInput())) {
        s_slot = controller;
        btn = computeSlot(controller, &sx, &sy);
        s_slot = -1;
    }
    if (stick_x) {
        *stick_x = static_cast<s8>(sx);
    }
    if (stick_y) {
        *stick_y = static_cast<s8>(sy);
    }
    return btn;
}

int inputFrontEndCursorUiFrac(f32* fx, f32* fy, f32 xscale) {
    const int sw = viGetX();
    const int sh = viGetY();
    // Without a plausible view size it returns 0 and leaves the outputs unwritten.
    if (sw < 200 || sw > 2000 || sh < 150 || sh > 2000) {
        return 0;
    }
    f32 x = cursor_h_pos / sw;
    if (xscale > 0.0f && xscale < 1.0f) {
        // Squeezes x towards the centre: 0.25 at a scale of 0.75 becomes 0.3125. Scales outside 0
        // to 1 are ignored.
        x = 0.5f + (x - 0.5f) * xscale;
    }
    if (fx) {
        *fx = x;
    }
    if (fy) {
        *fy = cursor_v_pos / sh;
    }
    return 1;
}

// ---- test seams ----

void inputTestSetClock(u64 (*nowUs)(void)) {
    s_clock = nowUs;
}
// Stores the pointer, not a copy: the array needs SDL_NUM_SCANCODES entries and must outlive its
// use. Null returns to the live keyboard.
void inputTestSetKeyboard(const u8* state) {
    s_testKeys = state;
}
void inputTestSetMouseButtons(int mask) {
    s_testMouseButtons = mask;
}
// A negative x turns the override off. The window size counts only while it is on.
void inputTestSetPointer(int x, int y, int windowW, int windowH) {
    s_testPointer[0] = x;
    s_testPointer[1] = y;
    s_testPointer[2] = windowW;
    s_testPointer[3] = windowH;
}
void inputTestAddMouseMotion(double dx, double dy) {
    g_mouseDX += dx;
    g_mouseDY += dy;
}
void inputTestSetCaptured(int on) {
    g_mouseGrabbed.store(on ? 1 : 0);
    g_appRelative.store(on ? 1 : 0);
}

// Forgets a crouch without standing the player up; inputDropCrouch does that. The smoothing memory
// has its own reset, and the test overrides stay in force.
void inputComputeResetState(void) {
    for (int s = 0; s < 4; s++) {
        s_crouchLatchA[s] = s_crouchHeldPrevA[s] = s_crouchAppliedA[s] = false;
        s_crouchPlayerA[s] = -1;
        s_prevActs[s] = 0;
        s_backPrev[s] = false;
        s_lastStyle[s] = -1;
        for (int i = 0; i < 3; i++) {
            s_menuBtnDownAt[s][i] = 0;
            s_menuBtnSeen[s][i] = false;
        }
    }
    s_useHeldPrev = s_reloadHeldPrev = false;
    s_wasMenu = false;
    s_lastMenu = -2;
    s_menuPointerTransitionFrames = 0;
    s_menuPointerLastMove = 0;
    g_wheelFwd.store(0);
    g_wheelBack.store(0);
    g_overlayOwner.store(-1);
    s_aidMouseButtons = -1;
}
