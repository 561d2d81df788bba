// Stand-in for the overlay's binding capture, settings cycler and camera trace: no capture ever
// runs, the cycler does nothing and the trace is off.
#include "options/options_overlay.h"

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
