// Stand-in for the input devices, seats and bindings: no devices are opened.
#include "input/input.h"

// No devices are opened yet: no controller reports connected.
unsigned inputInit(void) {
    return 0;
}
void inputRumbleStopAll(void) {}
