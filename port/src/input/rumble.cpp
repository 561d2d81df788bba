// Pad rumble for the console's rumble accessory calls.
#include <SDL2/SDL_gamecontroller.h>

#include "input/input_internal.h"

namespace {
// The seat whose pad answers for a controller (-1 none).
int rumbleSeat(int controller) {
    if (controller < 0 || controller > 3) {
        return -1;
    }
    const int seat = padSeatForSlot(controller);
    return seat >= 0 && g_pads[seat] ? seat : -1;
}
} // namespace

int inputRumbleSupported(int controller) {
    const int seat = rumbleSeat(controller);
    // The seat check must come first, since -1 would index outside the array.
    return seat >= 0 && g_padRumbleOn[seat];
}

void inputRumble(int controller, f32 strength, f32 seconds) {
    const int seat = rumbleSeat(controller);
    if (g_rumbleStopped.load() || seat < 0 || g_inRumbleScale <= 0.0f || !g_padRumbleOn[seat]) {
        return;
    }
    f32 level = g_inRumbleScale * strength * 65535.0f;
    // Clamping keeps the conversion to 16 bits in range; scale 0.5 with strength 0.5 gives 16383.
    level = level < 0.0f ? 0.0f : (level > 65535.0f ? 65535.0f : level);
    const u16 motor = static_cast<u16>(level);
    const f32 ms = seconds > 0.0f ? seconds * 1000.0f : 0.0f;
    // Both motors get the same level. A zero level is still sent, with zero duration, so that it
    // ends a rumble already running.
    SDL_GameControllerRumble(g_pads[seat], motor, motor, motor == 0 ? 0 : static_cast<Uint32>(ms));
}
