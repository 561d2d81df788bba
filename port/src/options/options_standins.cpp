// Stand-in for the overlay's settings cycler and camera trace: the cycler does nothing and the
// trace is off.
#include "options/options_overlay.h"

void optionsSettingsCycleTick(void) {}
int portCamTraceOn(void) {
    return 0;
}
void portCamTrace(int, const char*, ...) {}
