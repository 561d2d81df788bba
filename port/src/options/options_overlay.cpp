// Stand-in for the options overlay: opens and closes on toggle (taking the mouse from play), handles no
// input, queues no setting edits, captures no bindings; the camera trace is off.
#include "options/options_overlay.h"

#include <atomic>

#include "input/input.h"

namespace {
std::atomic<int> s_open{0};
} // namespace

int optionsOverlayIsOpen(void) {
    return s_open.load(std::memory_order_relaxed);
}
void optionsOverlayToggle(void) {
    if (s_open.fetch_xor(1, std::memory_order_relaxed) == 0) {
        inputSuspendForOverlay(); // the pointer belongs to the overlay while it is open
    }
}
void optionsOverlayHandleInput(void) {}
int optionsOverlayMouseActive(void) {
    return 0;
}
void optionsOverlayBack(void) {}
void optionsOverlayScroll(int) {}
void optionsSettingsCycleTick(void) {}
int optionsBindingKeyDown(const SDL_Event*) {
    return 0;
}
int optionsBindingMouseDown(const SDL_Event*) {
    return 0;
}
int optionsBindingCaptureActive(void) {
    return 0;
}
int portCamTraceOn(void) {
    return 0;
}
void portCamTrace(int, const char*, ...) {}
