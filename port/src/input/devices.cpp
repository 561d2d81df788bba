// Input devices: start-up, pads on seats 0-3 with hot-plug and re-seating, routing of seats
// to console controllers, mouse capture and cursor requests, and the per-poll device update.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/system.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "input/input_internal.h"
#include "input/inputscript.h"
#include "options/options_overlay.h"

// Keeps up to four open pads in arrays indexed by seat, derives from them which console
// controllers report connected, and switches mouse capture on and off. inputInit comes first, then
// inputUpdate runs on each poll, and inputDestroy closes the pads. Hot-plug, focus, click and
// wheel events open no devices themselves: inputHandleEvent leaves flags and values in atomics.
// Capture runs the other way: reconcileGrab decides on the poll and posts a request under
// s_mouseReqLock, and inputApplyMouseRequests makes the SDL calls on the window thread. The array
// entries of one seat must change together.
SDL_GameController* g_pads[4];
SDL_JoystickID g_padInst[4] = {-1, -1, -1, -1};
int g_padRumbleOn[4];
u8 g_padFamily[4];
int g_nRealPads = 0;
// Outside a match this mirrors the open pads. During one, bits are added and not removed, so a pad
// that drops out still counts in mpRoute and the routing of the others stays put.
u32 s_matchSeatMask = 0;
std::atomic<unsigned> g_connectedMask{1};
std::atomic<int> g_numControllers{1};
std::atomic<int> g_overlayOwner{-1};
std::atomic<int> g_rumbleStopped{0};

std::atomic<int> g_mouseGrabbed{0};
std::atomic<int> g_appRelative{0};
double g_mouseDX = 0.0, g_mouseDY = 0.0;
std::atomic<int> g_wheelFwd{0}, g_wheelBack{0};

namespace {

std::atomic<bool> s_rescan{false};
// Set when a pad leaves during a match; inputUpdate then closes the gap in the seats once the
// match is over.
bool s_seatCompactOwed = false;
bool s_gcOpen = false;
std::atomic<int> s_captureArmed{0};
std::atomic<int> s_windowFocused{1};
// Motion is the poll's alone: the main thread asks for it to be dropped.
std::atomic<bool> s_motionDropReq{false};

// Capture and cursor requests, posted by the poll and applied on the window thread.
InputSpinLock s_mouseReqLock;
// -1 means nothing is pending. A newer request overwrites an older one, so on followed by off
// before the window thread looks leaves just off.
int s_reqRelative = -1;
int s_reqCursor = -1;
int s_appCursor = -1;
std::atomic<int> s_cursorShown{1};

// Type numbers outside the two groups give family 0, the same value an empty seat holds: 4 gives
// 1, 12 gives 2, 6 gives 0.
int familyOfTypeImpl(int type) {
    switch (type) {
    case 3:
    case 4:
    case 7:
        return 1;
    case 5:
    case 11:
    case 12:
    case 13:
        return 2;
    default:
        return 0;
    }
}

void postRelative(int on) {
    s_mouseReqLock.lock();
    s_reqRelative = on;
    s_mouseReqLock.unlock();
}

void postCursor(int visible) {
    s_mouseReqLock.lock();
    s_reqCursor = visible;
    s_mouseReqLock.unlock();
}

void applyCursorVisibility() {
    // The cursor is wanted whenever the window lacks focus or the mouse is disabled. Posting just
    // on a change keeps the poll from repeating the request.
    const int want = (!s_windowFocused.load() || !g_inMouseEnabled) ? 1 : 0;
    if (want != s_cursorShown.load()) {
        s_cursorShown.store(want);
        postCursor(want);
    }
}

int mpVirt() {
    const char* v = getenv("QF_MPVIRT"); // read at every re-seat
    return v && *v ? atoi(v) : 0;
}

// Bit 0 is set on both routes, so controller 0 reports connected even without a pad. On route 1
// the seats shift up by one: a lone pad on seat 0 gives (1 << 1) | 1 = 3, two controllers. Seat 3
// would land on bit 4, which the 0xE mask drops.
void updateConnectedMask(u32 seatMask) {
    unsigned mask = 1;
    if (mpRoute() & 1) {
        mask = ((seatMask << 1) & 0xE) | 1;
    } else {
        mask = seatMask | 1;
    }
    const int v = mpVirt();
    if (v > 0) {
        // The v extra controllers come on top of controller 0: v = 2 sets the low three bits, 7.
        // The cap at 4 keeps the mask within four controllers, and a negative v is ignored above.
        mask |= (1u << std::min(v + 1, 4)) - 1;
    }
    g_connectedMask.store(mask);
    int n = 0;
    for (int c = 0; c < 4; c++) {
        if (mask & (1u << c)) {
            // Takes the highest set bit plus one, not the number of bits: mask 5 gives 3, so loops
            // over controllers still reach the last one.
            n = c + 1;
        }
    }
    g_numControllers.store(n);
}

} // namespace

int inputPadFamilyOfType(int sdlType) {
    return familyOfTypeImpl(sdlType);
}

bool inputInMatch(void) {
    return current_menu == MENU_RUN_STAGE && playerCountForInput() > 1;
}

// A current_menu of -1 counts as neither menu nor running stage, so it does not block mouse
// capture in reconcileGrab.
bool inputMenuMode(void) {
    return current_menu != MENU_RUN_STAGE && current_menu != -1;
}

// Mode 2 keeps pads off controller 0 however many there are. Mode 1 needs two pads before any
// routing applies. The default picks by count: one pad gives 1, two or more give 2. Callers test
// bit 0 to know whether seats are shifted by one.
int mpRoute(void) {
    int n = g_nRealPads;
    if (inputInMatch()) {
        n = __builtin_popcount(s_matchSeatMask);
    }
    switch (g_inMPMode) {
    case 2:
        return n > 0 ? 1 : 0;
    case 1:
        return n >= 2 ? 2 : 0;
    default:
        return n == 1 ? 1 : (n >= 2 ? 2 : 0);
    }
}

// The shift applies just in a match on route 1: controller 0 then has no pad and controller 2
// reads seat 1. Otherwise seat and controller numbers are equal. The result can name an empty
// seat, which slotPad checks for.
int padSeatForSlot(int controller) {
    if (controller < 0 || controller > 3) {
        return -1;
    }
    if (inputInMatch() && (mpRoute() & 1)) {
        return controller == 0 ? -1 : controller - 1;
    }
    return controller;
}

int slotPad(int controller) {
    const int seat = padSeatForSlot(controller);
    return seat >= 0 && g_pads[seat] != nullptr;
}

// Works in a fixed order: drop detached pads, close gaps, seat new pads, then recompute masks and
// player indices. Each step relies on the seats the one before it left. It can be run again at any
// time, as pads already seated are recognised by instance id and skipped.
void inputOpenPads(void) {
    const bool match = inputInMatch();
    for (int s = 0; s < 4; s++) {
        if (g_pads[s] && !SDL_GameControllerGetAttached(g_pads[s])) {
            SDL_GameControllerSetPlayerIndex(g_pads[s], -1);
            SDL_GameControllerClose(g_pads[s]);
            g_pads[s] = nullptr;
            g_padInst[s] = -1;
            g_padRumbleOn[s] = 0;
            g_padFamily[s] = 0;
            if (match) {
                s_seatCompactOwed = true;
            }
            sysLogPrintf(LOG_INFO, "input: seat %d pad detached%s", s,
                         match ? " (seat kept for the match)" : "");
        }
    }
    // Moving pads during a match would hand players each other's controllers, so gaps are closed
    // just outside one. With pads on seats 2 and 3, seat 0 takes the pad from 2, then seat 1 takes
    // the one from 3, which keeps their order.
    if (!match) {
        for (int s = 0; s < 4; s++) {
            if (g_pads[s]) {
                continue;
            }
            for (int t = s + 1; t < 4; t++) {
                if (g_pads[t]) {
                    sysLogPrintf(LOG_INFO, "input: pad '%s' moved seat %d -> %d",
                                 SDL_GameControllerName(g_pads[t]), t, s);
                    g_pads[s] = g_pads[t];
                    g_padInst[s] = g_padInst[t];
                    g_padRumbleOn[s] = g_padRumbleOn[t];
                    g_padFamily[s] = g_padFamily[t];
                    g_pads[t] = nullptr;
                    g_padInst[t] = -1;
                    g_padRumbleOn[t] = 0;
                    g_padFamily[t] = 0;
                    break;
                }
            }
        }
        s_seatCompactOwed = false;
    }
    if (s_gcOpen) {
        const int n = SDL_NumJoysticks();
        for (int j = 0; j < n; j++) {
            if (!SDL_IsGameController(j)) {
                continue;
            }
            // Device index j shifts as pads come and go, so the instance id is what identifies a
            // pad. Empty seats hold -1, so a failed id lookup also counts as seated and is
            // skipped.
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(j);
            bool seated = false;
            for (SDL_JoystickID have : g_padInst) {
                seated |= have == id;
            }
            if (seated) {
                continue;
            }
            int seat = -1;
            for (int s = 0; s < 4 && seat < 0; s++) {
                if (!g_pads[s] && !(match && (s_matchSeatMask & (1u << s)))) {
                    seat = s;
                }
            }
            // With no seat left for this pad there is none for the later ones either, so the scan
            // ends.
            if (seat < 0) {
                break;
            }
            SDL_GameController* gc = SDL_GameControllerOpen(j);
            if (!gc) {
                continue;
            }
            g_pads[seat] = gc;
            g_padInst[seat] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
            g_padRumbleOn[seat] = SDL_GameControllerHasRumble(gc) ? 1 : 0;
            g_padFamily[seat] = static_cast<u8>(inputPadFamilyOfType(SDL_GameControllerGetType(gc)));
            sysLogPrintf(LOG_INFO, "input: opened gamepad %d '%s' as seat %d (rumble %s)", j,
                         SDL_GameControllerName(gc), seat, g_padRumbleOn[seat] ? "yes" : "no");
        }
    }
    u32 seatMask = 0;
    int open = 0;
    for (int s = 0; s < 4; s++) {
        if (g_pads[s]) {
            seatMask |= 1u << s;
            open++;
        }
    }
    g_nRealPads = open;
    // Must be set before updateConnectedMask and mpRoute run, since both take their answer from it
    // or from g_nRealPads.
    s_matchSeatMask = match ? (s_matchSeatMask | seatMask) : seatMask;
    updateConnectedMask(s_matchSeatMask);
    const int shift = mpRoute() & 1;
    for (int s = 0; s < 4; s++) {
        if (g_pads[s]) {
            // The index shown on the pad follows the controller it will play: on route 1 the pad
            // on seat 0 gets index 1.
            SDL_GameControllerSetPlayerIndex(g_pads[s], s + shift);
        }
    }
}

unsigned inputConnectedMask(void) {
    return g_connectedMask.load();
}

int inputGetNumControllers(void) {
    return g_numControllers.load();
}

// Clears the pad smoothing first, since a seat may hold a different pad afterwards.
void inputRescanPads(void) {
    inputResetPadSmoothing();
    inputOpenPads();
    sysLogPrintf(LOG_INFO, "input: rescanned pads (mask=0x%x, %d controller(s))", g_connectedMask.load(),
                 g_numControllers.load());
}

unsigned inputInit(void) {
    inputConfigInit();
    const char* bg = getenv("QF_PAD_BACKGROUND");
    // The hint has to be in place before the subsystem starts, and the value must be exactly 1.
    if (bg && strcmp(bg, "1") == 0) {
        SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        sysLogPrintf(LOG_WARNING, "input: SDL_INIT_GAMECONTROLLER failed: %s", SDL_GetError());
        s_gcOpen = false;
    } else {
        s_gcOpen = true;
    }
    for (int s = 0; s < 4; s++) {
        g_pads[s] = nullptr;
        g_padInst[s] = -1;
        g_padRumbleOn[s] = 0;
        g_padFamily[s] = 0;
    }
    // With the seat mask cleared and the seats emptied, inputOpenPads fills them from 0 upwards.
    s_matchSeatMask = 0;
    inputOpenPads();
    inputMigrateBindings();
    inputRebuildBinds();
    // A negative per-stick dead zone takes the common one. This comes before the upgrade below, so
    // a common 7000 copied here is raised along with it.
    if (g_inPadDeadzoneL < 0) {
        g_inPadDeadzoneL = g_inPadDeadzone;
    }
    if (g_inPadDeadzoneR < 0) {
        g_inPadDeadzoneR = g_inPadDeadzone;
    }
    // Runs once per configuration: the revision becomes 1, so a 7000 the player picks later is
    // kept.
    if (g_inDefaultsRev == 0) {
        for (int* dz : {&g_inPadDeadzone, &g_inPadDeadzoneL, &g_inPadDeadzoneR}) {
            if (*dz == 7000) {
                *dz = 7500;
            }
        }
        g_inDefaultsRev = 1;
    }
    sysLogPrintf(LOG_INFO, "input: PC bindings, crouch mode %s", g_inCrouchMode ? "toggle" : "hold");
    if (g_inMouseRawInput) {
        SDL_SetHint("SDL_MOUSE_RELATIVE_SYSTEM_SCALE", "0");
        SDL_SetHint("SDL_MOUSE_RELATIVE_MODE_WARP", "0");
        sysLogPrintf(LOG_INFO, "input: raw mouse input (no OS pointer accel)");
    }
    // -1 differs from both 0 and 1, so the next call must post a request, which is then applied at
    // once instead of waiting for the event loop.
    s_cursorShown.store(-1);
    applyCursorVisibility();
    inputApplyMouseRequests();
    if (getenv("QF_BINDPROBE")) {
        inputBindProbe();
    }
    if (getenv("QF_PADMAPTEST")) {
        padMapSelfTest();
    }
    sysLogPrintf(LOG_INFO, "input: ready (mask=0x%x, %d controller(s), aimSpeed=%d)", g_connectedMask.load(),
                 g_numControllers.load(), g_inMouseAimSpeed);
    return g_connectedMask.load();
}

void inputDestroy(void) {
    for (int s = 0; s < 4; s++) {
        if (g_pads[s]) {
            SDL_GameControllerClose(g_pads[s]);
        }
        g_pads[s] = nullptr;
        g_padInst[s] = -1;
        g_padRumbleOn[s] = 0;
    }
    g_nRealPads = 0;
    if (s_gcOpen) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        s_gcOpen = false;
    }
}

void inputUpdate(void) {
    // The exchange clears the flag before the rescan. Several hot-plug events collapse into one
    // rescan, and one that arrives meanwhile is kept for the next poll.
    if (s_rescan.exchange(false)) {
        inputRescanPads();
    }
    if (s_gcOpen) {
        SDL_GameControllerUpdate();
    }
    if (s_seatCompactOwed && !inputInMatch()) {
        inputOpenPads();
    }
    lookGyroDropIdleRequests();
    // Dropping comes before collecting, so motion from before a release cannot survive into this
    // poll's sum.
    if (s_motionDropReq.exchange(false)) {
        g_mouseDX = g_mouseDY = 0.0;
    }
    reconcileGrab();
    applyCursorVisibility();
    // g_mouseGrabbed is the poll's decision and g_appRelative what the window thread has really
    // applied. Both are needed, or ordinary pointer movement would be counted as look motion.
    if (g_inMouseEnabled && g_mouseGrabbed.load() && g_appRelative.load()) {
        int dx = 0;
        int dy = 0;
        SDL_GetRelativeMouseState(&dx, &dy);
        g_mouseDX += dx;
        g_mouseDY += dy;
    }
}

// ---- events from the main thread ----

void inputRequestRescan(void) {
    s_rescan.store(true);
}

// Capture needs an earlier click, focus, no menu and the mouse enabled. Entering a menu or losing
// focus ends it but leaves it armed, so it returns without a new click; inputReleaseCapture and
// inputSuspendForOverlay disarm it as well.
void reconcileGrab(void) {
    const int want =
        s_captureArmed.load() && s_windowFocused.load() && !inputMenuMode() && g_inMouseEnabled ? 1 : 0;
    if (want != g_mouseGrabbed.load()) {
        g_mouseGrabbed.store(want);
        postRelative(want);
        g_mouseDX = g_mouseDY = 0.0;
    }
}

// Despite the name this records focus and updates the cursor; the capture itself follows at the
// next reconcileGrab.
void inputSetMouseGrab(int on) {
    s_windowFocused.store(on ? 1 : 0);
    applyCursorVisibility();
}

void inputNotifyClick(void) {
    if (g_inMouseEnabled && s_windowFocused.load()) {
        s_captureArmed.store(1);
    }
}

int inputReleaseCapture(void) {
    const int was = g_mouseGrabbed.exchange(0);
    s_captureArmed.store(0);
    // The motion sums are plain doubles owned by the poll, so this thread asks for the drop and
    // does not write them.
    s_motionDropReq.store(true);
    postRelative(0);
    return was;
}

void inputSuspendForOverlay(void) {
    g_mouseGrabbed.store(0);
    s_captureArmed.store(0);
    s_motionDropReq.store(true);
    postRelative(0);
    // Posted directly, leaving s_cursorShown as it was. Were it set to 1 here, the next poll would
    // see a difference and post the cursor hidden again.
    postCursor(1);
}

int inputMouseCaptured(void) {
    return g_mouseGrabbed.load();
}

int inputCrosshairCursorOn(void) {
    return g_inCrosshairCursor;
}

// The size of the movement is ignored: 1 and 3 notches both store 2. A turn one way cancels what
// is left of the other, and 0 changes nothing.
void inputPostWheel(int notches) {
    if (notches > 0) {
        g_wheelBack.store(0);
        g_wheelFwd.store(2);
    } else if (notches < 0) {
        g_wheelFwd.store(0);
        g_wheelBack.store(2);
    }
}

void inputApplyMouseRequests(void) {
    s_mouseReqLock.lock();
    const int rel = s_reqRelative;
    const int cur = s_reqCursor;
    s_reqRelative = -1;
    s_reqCursor = -1;
    // The lock is released before any SDL call, so the poll never spins while the window system
    // works.
    s_mouseReqLock.unlock();
    if (rel >= 0 && rel != g_appRelative.load()) {
        if (rel) {
            SDL_GetRelativeMouseState(nullptr, nullptr); // stale motion
        }
        SDL_SetRelativeMouseMode(rel ? SDL_TRUE : SDL_FALSE);
        // Stored after the mode switch, because the poll starts collecting motion as soon as it
        // sees this value.
        g_appRelative.store(rel);
    }
    if (cur >= 0) {
        // While the crosshair cursor option is on, a request to show the system cursor takes
        // effect just with the overlay open.
        const int show = cur == 1 && (!g_inCrosshairCursor || optionsOverlayIsOpen()) ? 1 : 0;
        if (show != s_appCursor) {
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
            s_appCursor = show;
        }
    }
}

void inputHandleEvent(const SDL_Event* ev) {
    if (!ev) {
        return;
    }
    if (ev->type == SDL_KEYDOWN || ev->type == SDL_KEYUP) {
        // Runs before the switch, so the overlay learns of releases as well as presses, including
        // keys that a binding capture then consumes.
        optionsOverlayNoteKey(ev->key.keysym.scancode, ev->type == SDL_KEYDOWN);
    }
    switch (ev->type) {
    case SDL_WINDOWEVENT:
        if (ev->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            inputSetMouseGrab(1);
        } else if (ev->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            inputSetMouseGrab(0);
        }
        break;
    case SDL_KEYDOWN:
        if (optionsBindingKeyDown(ev)) {
            break;
        }
        // Key repeats are ignored, otherwise holding F10 would flicker the overlay and holding
        // Escape would step back through several levels.
        if (ev->key.keysym.sym == SDLK_F10 && !ev->key.repeat) {
            optionsOverlayToggle();
        } else if (ev->key.keysym.sym == SDLK_ESCAPE && !ev->key.repeat) {
            if (optionsOverlayIsOpen()) {
                optionsOverlayBack();
            } else {
                inputReleaseCapture();
            }
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // optionsBindingMouseDown must stay first in the chain, since it gets to see each press
        // before the overlay checks can cut the test short.
        if (!optionsBindingMouseDown(ev) && !optionsOverlayIsOpen() && !optionsBindingCaptureActive()) {
            inputNotifyClick();
        }
        break;
    case SDL_MOUSEWHEEL:
        if (optionsBindingCaptureActive()) {
            break;
        }
        if (optionsOverlayIsOpen()) {
            optionsOverlayScroll(ev->wheel.y);
        } else {
            inputPostWheel(ev->wheel.y);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        // Opening and closing pads belongs to the poll, so the event just raises the flag.
        inputRequestRescan();
        break;
    case SDL_CONTROLLERSENSORUPDATE:
        if (ev->csensor.sensor == SDL_SENSOR_GYRO) {
            inputGyroEvent(ev->csensor.which, ev->csensor.data, ev->csensor.timestamp_us);
        }
        break;
    default:
        break;
    }
}

// ---- pad queries ----

int inputPadSeatPresent(int seat) {
    return seat >= 0 && seat < 4 && g_pads[seat] != nullptr;
}

int inputPadButton(int seat, int sdlButton) {
    if (!inputPadSeatPresent(seat)) {
        return 0;
    }
    return SDL_GameControllerGetButton(g_pads[seat], static_cast<SDL_GameControllerButton>(sdlButton));
}

int inputPadAxis(int seat, int sdlAxis) {
    if (!inputPadSeatPresent(seat)) {
        return 0;
    }
    return SDL_GameControllerGetAxis(g_pads[seat], static_cast<SDL_GameControllerAxis>(sdlAxis));
}

// Bit i stands for kPadSrc[i], the numbering that binding masks use. Entries 0-12 are read as
// buttons and 13-14 as axes, so reordering the table breaks this split.
u32 inputPadHeldSources(int seat) {
    if (!inputPadSeatPresent(seat)) {
        return 0;
    }
    u32 m = 0;
    for (int i = 0; i < 13; i++) {
        if (inputPadButton(seat, kPadSrc[i].sdl)) {
            m |= 1u << i;
        }
    }
    // Turns the percentage into axis units, where full travel is 32767: the default 25 gives 8175,
    // and the highest setting, 99, gives 32373, which a full pull still exceeds.
    const int thr = g_inPadTriggerPct * 327;
    for (int i = 13; i < 15; i++) {
        if (inputPadAxis(seat, kPadSrc[i].sdl) > thr) {
            m |= 1u << i;
        }
    }
    return m;
}

// Falls back to the first seat with a pad when the owner is unset or its pad is gone. With no pads
// it still returns 0, and the seat queries then report nothing held.
int inputOverlayOwnerPad(void) {
    const int owner = g_overlayOwner.load();
    if (owner >= 0 && owner < 4 && g_pads[owner]) {
        return owner;
    }
    for (int s = 0; s < 4; s++) {
        if (g_pads[s]) {
            return s;
        }
    }
    return 0;
}

void inputRumbleStopAll(void) {
    g_rumbleStopped.store(1);
    for (int s = 0; s < 4; s++) {
        if (g_pads[s] && g_padRumbleOn[s]) {
            SDL_GameControllerRumble(g_pads[s], 0, 0, 0);
        }
    }
}
