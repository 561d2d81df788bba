// Stand-in for the overlay's binding capture, settings cycler, camera trace and drawing: no capture
// ever runs, the cycler does nothing, the trace is off and no list is drawn.
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_rows.h"
#include "weak_refs.h"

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

// The drawing is not built yet: the first draw request binds the table (so the start-up
// request is seen), each one eases the drawn scroll position, and no list is drawn. Weak, so a test's own
// list takes its place.
__attribute__((weak)) const Gfx_le* optionsOverlayEmit(void) {
    overlayInit();
    ov::ovLock();
    if (ov::s_open.load()) {
        overlayUpdateVisible();
        overlayUpdateScroll();
        overlayEaseScroll();
    }
    ov::ovUnlock();
    return nullptr;
}
