// The controller snapshot the console's controller calls return, taken from the PC devices.
#include "cart/service_entry.h"
#include "input/aids.h"
#include "input/input.h"
#include "options/options_overlay.h"

// Fills g_contPad and g_contStatus for all MAXCONTROLLERS slots after one input update; a slot
// whose bit in the connected mask is clear is zeroed and marked CONT_NO_RESPONSE_ERROR.
void contSnapshotFromKeyboard(void) {
    inputUpdate();
    optionsSettingsCycleTick();
    const unsigned mask = inputConnectedMask();
    g_contConnected = static_cast<u8>(mask);
    for (int c = 0; c < MAXCONTROLLERS; c++) {
        if (mask & (1u << c)) {
            s8 sx = 0;
            s8 sy = 0;
            const u16 b = inputComputePad(c, &sx, &sy);
            g_contPad[c] = {b, sx, sy, 0};
            g_contStatus[c] = {CONT_TYPE_NORMAL, static_cast<u8>(inputRumbleSupported(c) ? 1 : 0), 0};
        } else {
            g_contPad[c] = {0, 0, 0, CONT_NO_RESPONSE_ERROR};
            g_contStatus[c] = {0, 0, CONT_NO_RESPONSE_ERROR};
        }
    }
    // Runs after the loop because the loop would overwrite slot 0; it gets slot 0 even when that
    // is unconnected.
    inputAidsForceStick(&g_contPad[0].button, &g_contPad[0].stick_x, &g_contPad[0].stick_y);
    inputAidsMovementProbe();
}
