// Binding capture: the event thread takes key and mouse-button events while a capture runs and
// leaves the first under a spin lock; the input pass binds it, or for a controller capture
// watches the seat's held sources with Back and B held for clearing and binding B itself.
#include "options/options_bind.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>

#include "base/config.h"
#include "base/system.h"
#include "input/input.h"
#include "options/options_overlay.h"
#include "options/options_rows.h"

namespace {

// Runs one capture at a time, from optionsRowBeginBind until a binding, a clear or a cancel ends
// it. optionsBindingCaptureTick drives both kinds and writes the result and the configuration. It
// keeps returning 1 after the end until the input that finished the capture is let go, which lets
// the caller hold that input back. The capture flags are atomic because the event handlers test
// them before taking the lock.
constexpr int kPadSourceB = 1;
// The test is greater than, so a hold counts from 600000 microseconds.
constexpr unsigned long long kHoldUs = 599999;

std::atomic_flag s_bindCaptureLock = ATOMIC_FLAG_INIT;
std::atomic<int> s_bindCaptureActive{0};
int s_bindPending = -1;          // under the lock
int s_bindCaptureRow = -1;       // under the lock
std::atomic<int> s_bindError{0}; // the capture row's key was refused
std::atomic<int> s_bindHold{0};
std::atomic<int> s_bindPadCancelHold{0};
std::atomic<int> s_padCapMode{0};
int s_padCapRow = -1;
int s_padCapSeat = 0;
int s_padCapArmed = 0;
int s_padCapSwallow = 0; // after a controller capture: wait for the seat to let go
// Start times of the Back and B holds; 0 means no hold is being timed.
unsigned long long s_padCapBackT = 0;
unsigned long long s_padCapBT = 0;

// Not re-entrant: taking it twice on one thread would spin forever, so nothing called inside a
// guarded block may take it.
struct SpinGuard {
    SpinGuard() {
        while (s_bindCaptureLock.test_and_set(std::memory_order_acquire)) {
            sysCpuRelax();
        }
    }
    ~SpinGuard() { s_bindCaptureLock.clear(std::memory_order_release); }
};

int sdlCodeHeld(int code) {
    // Codes 513 to 517 are mouse buttons 1 to 5, so 513 - 512 asks SDL for button 1; lower codes
    // are scancodes.
    if (code >= 513 && code <= 517) {
        return SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(code - 512))
                   ? 1
                   : 0;
    }
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    return keys && code > 0 && code < n && keys[code] ? 1 : 0;
}
unsigned long long realNow() {
    return sysGetMicroseconds();
}
unsigned realHeldSources(int seat) {
    return inputPadHeldSources(seat);
}

const OptionsBindDevices kRealDevices = {sdlCodeHeld, inputPadButton, realHeldSources, inputOverlayOwnerPad,
                                         realNow};
const OptionsBindDevices* s_dev = &kRealDevices;

// The pad action of a controller-binding row (the input layer names it without "Input.Pad.").
int padAction(const Row* r) {
    return inputPadActionForKey(strncmp(r->key, "Input.Pad.", 10) == 0 ? r->key + 10 : r->key);
}

int takePending() {
    // Reading and clearing under one lock keeps an event that arrives in between from being lost.
    SpinGuard g;
    const int code = s_bindPending;
    s_bindPending = -1;
    return code;
}

void endCapture() {
    // s_bindCaptureRow is left as it is, so optionsBindingRefusedRow can still name the row after
    // the end.
    s_bindCaptureActive.store(0);
    s_padCapMode.store(0);
}

int padHeld(int seat, int button) {
    // The overlay owner's pad counts as well, so the owner can cancel or clear for another seat.
    const int owner = s_dev->ownerSeat();
    return s_dev->padButton(seat, button) || s_dev->padButton(owner, button);
}

// One input pass of a controller capture; 1 while it runs.
void padCaptureTick() {
    const Row* r = optionsRow(s_padCapRow);
    const int seat = s_padCapSeat;
    if (!r) {
        endCapture();
        return;
    }
    const int slot = r->bindSlot;
    const int act = padAction(r);
    const int code = takePending();
    if (code == SDL_SCANCODE_ESCAPE) {
        endCapture();
        s_padCapSwallow = 1;
        return;
    }
    if (code == SDL_SCANCODE_DELETE) {
        inputPadBindingSet(seat, act, slot, -1);
        configSave();
        endCapture();
        s_padCapSwallow = 1;
        return;
    }
    const unsigned held = s_dev->heldSources(seat);
    const int back = padHeld(seat, SDL_CONTROLLER_BUTTON_BACK);
    const int b = padHeld(seat, SDL_CONTROLLER_BUTTON_B);
    const unsigned long long now = s_dev->nowUs();
    // Nothing is taken until the seat is seen with everything released; otherwise the button that
    // started the capture would be bound at once.
    if (!s_padCapArmed) {
        if (held == 0 && !back && !b) {
            s_padCapArmed = 1;
        }
        return;
    }
    // The start time keeps this branch active on the tick of the release. While Back is down the
    // function returns before the held sources are looked at, so Back is not bound as a source.
    if (back || s_padCapBackT) {
        if (!back) { // released early: unchanged
            endCapture();
            s_padCapSwallow = 1;
            return;
        }
        if (!s_padCapBackT) {
            s_padCapBackT = now;
        } else if (now - s_padCapBackT > kHoldUs) {
            inputPadBindingSet(seat, act, slot, -1);
            configSave();
            sysLogPrintf(LOG_INFO, "pad bind: %s seat %d slot %d cleared", r->key, seat + 1, slot + 1);
            endCapture();
            s_padCapSwallow = 1;
        }
        return;
    }
    if (b || s_padCapBT) {
        if (!b) { // a tap cancels
            endCapture();
            s_padCapSwallow = 1;
            return;
        }
        if (!s_padCapBT) {
            s_padCapBT = now;
        } else if (now - s_padCapBT > kHoldUs && (held & (1u << kPadSourceB))) {
            // Needs source 1 in the seat's own mask, so B held on the owner's pad alone does not
            // bind it.
            inputPadBindingSet(seat, act, slot, kPadSourceB);
            configSave();
            sysLogPrintf(LOG_INFO, "pad bind: %s seat %d slot %d = b", r->key, seat + 1, slot + 1);
            endCapture();
            s_padCapSwallow = 1;
        }
        return;
    }
    if (held != 0) {
        // The lowest set bit wins: a mask of 0x28 gives source 3. The mask is not 0 here, so the
        // loop ends.
        int src = 0;
        while (!(held & (1u << src))) {
            src++;
        }
        inputPadBindingSet(seat, act, slot, src);
        configSave();
        sysLogPrintf(LOG_INFO, "pad bind: %s seat %d slot %d = %s", r->key, seat + 1, slot + 1,
                     inputPadSourceName(src));
        endCapture();
        s_padCapSwallow = 1;
    }
}

void keyCaptureTick() {
    const int owner = s_dev->ownerSeat();
    if (s_dev->padButton(owner, SDL_CONTROLLER_BUTTON_B)) {
        endCapture();
        s_bindPadCancelHold.store(1);
        return;
    }
    const int code = takePending();
    if (code < 0) {
        return;
    }
    int row = -1;
    {
        // The lock covers just this copy and is free again before the configuration is saved.
        SpinGuard g;
        row = s_bindCaptureRow;
    }
    const Row* r = optionsRow(row);
    if (r && code != SDL_SCANCODE_ESCAPE) {
        // Delete passes 0 as the code, while Escape skips the whole block and leaves the binding
        // unchanged.
        const int bindCode = code == SDL_SCANCODE_DELETE ? 0 : code;
        if (inputBindingSetSlot(r->key, r->bindSlot, bindCode)) {
            configSave();
            sysLogPrintf(LOG_INFO, "bind capture: %s slot %d = %s", r->key, r->bindSlot + 1,
                         inputBindingSlot(r->key, r->bindSlot));
        } else {
            // A refusal ends the capture too; the flag stays until the next optionsRowBeginBind
            // clears it.
            s_bindError.store(1);
        }
    }
    s_bindHold.store(code);
    endCapture();
}

} // namespace

void optionsBindSetDevices(const OptionsBindDevices* devices) {
    s_dev = devices ? devices : &kRealDevices;
}

void optionsBindTestReset(void) {
    endCapture();
    SpinGuard g;
    s_bindPending = -1;
    s_bindCaptureRow = -1;
    s_bindError.store(0);
    s_bindHold.store(0);
    s_bindPadCancelHold.store(0);
    s_padCapSwallow = 0;
}

void optionsRowBeginBind(int row) {
    overlayInit();
    const Row* r = optionsRow(row);
    if (!r || (r->kind != ROW_KEYBIND && r->kind != ROW_PADBIND)) {
        return;
    }
    {
        SpinGuard g;
        // Drops a code left by an earlier capture, which would otherwise be bound at once.
        s_bindPending = -1;
        s_bindCaptureRow = row;
    }
    s_bindError.store(0);
    s_bindPadCancelHold.store(0);
    s_bindHold.store(0);
    if (r->kind == ROW_PADBIND) {
        s_padCapRow = row;
        s_padCapSeat = optionsPadSeat();
        s_padCapArmed = 0;
        s_padCapBackT = 0;
        s_padCapBT = 0;
        s_padCapMode.store(1);
    }
    // Set last, because the event handlers start taking events once they see it, and the row, the
    // pending code and the mode must be ready by then.
    s_bindCaptureActive.store(1);
}

int optionsBindingCaptureActive(void) {
    return s_bindCaptureActive.load();
}

int optionsBindingPadCapture(void) {
    return s_bindCaptureActive.load() && s_padCapMode.load();
}

int optionsBindingCaptureRow(void) {
    if (!s_bindCaptureActive.load()) {
        return -1;
    }
    SpinGuard g;
    return s_bindCaptureRow;
}

int optionsBindingRefusedRow(void) {
    if (!s_bindError.load()) {
        return -1;
    }
    SpinGuard g;
    return s_bindCaptureRow;
}

int optionsBindingKeyDown(const SDL_Event* ev) {
    if (!s_bindCaptureActive.load() || !ev || ev->type != SDL_KEYDOWN) {
        return 0;
    }
    const SDL_Scancode sc = ev->key.keysym.scancode;
    if ((sc == SDL_SCANCODE_F4 || sc == SDL_SCANCODE_RETURN) && (ev->key.keysym.mod & KMOD_ALT)) {
        return 0; // the window's keys: still quit and switch fullscreen
    }
    // Swallowed but not bound; a repeat would otherwise bind a key held since before the capture.
    if (ev->key.repeat || sc == SDL_SCANCODE_F10 || sc == SDL_SCANCODE_F12) {
        return 1;
    }
    if (s_padCapMode.load() && sc != SDL_SCANCODE_ESCAPE && sc != SDL_SCANCODE_DELETE) {
        return 1;
    }
    SpinGuard g;
    // Codes stay below 512, apart from the mouse codes at 513 and up, and a later event does not
    // replace the first.
    if (s_bindPending < 0 && sc > 0 && sc < 512) {
        s_bindPending = sc;
    }
    return 1;
}

int optionsBindingMouseDown(const SDL_Event* ev) {
    if (!s_bindCaptureActive.load() || !ev || ev->type != SDL_MOUSEBUTTONDOWN) {
        return 0;
    }
    const int button = ev->button.button;
    if (s_padCapMode.load() || button < 1 || button > 5) {
        return 1;
    }
    SpinGuard g;
    if (s_bindPending < 0) {
        s_bindPending = 512 + button;
    }
    return 1;
}

int optionsBindingCaptureTick(void) {
    if (s_bindCaptureActive.load()) {
        if (s_padCapMode.load()) {
            padCaptureTick();
        } else {
            keyCaptureTick();
        }
        return 1;
    }
    const int owner = s_dev->ownerSeat();
    if (s_bindPadCancelHold.load()) {
        if (s_dev->padButton(owner, SDL_CONTROLLER_BUTTON_B)) {
            return 1;
        }
        s_bindPadCancelHold.store(0);
    }
    // The code that ended a key capture, Escape and Delete included; codeHeld tells when it is up.
    const int hold = s_bindHold.load();
    if (hold > 0) {
        if (s_dev->codeHeld(hold)) {
            return 1;
        }
        s_bindHold.store(0);
    }
    if (s_padCapSwallow) {
        // Still the captured seat, since s_padCapSeat changes only when a controller capture
        // begins.
        const int seat = s_padCapSeat;
        if (s_dev->heldSources(seat) != 0 || s_dev->padButton(owner, SDL_CONTROLLER_BUTTON_A) ||
            s_dev->padButton(owner, SDL_CONTROLLER_BUTTON_B) ||
            s_dev->padButton(owner, SDL_CONTROLLER_BUTTON_X) ||
            s_dev->padButton(owner, SDL_CONTROLLER_BUTTON_BACK)) {
            return 1;
        }
        s_padCapSwallow = 0;
    }
    return 0;
}
