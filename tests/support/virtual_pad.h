#pragma once
// Gamepads for tests: SDL virtual joysticks of the game-controller type (15 buttons, 6 axes),
// plugged and unplugged while a test runs.
#include <SDL2/SDL.h>

namespace tst {

using PadRumble = int (*)(void* user, Uint16 low, Uint16 high);

// Plugs a pad named `name` (SDL keeps its own copy), with `rumble` called for its rumble;
// returns its instance id, or -1 with SDL's error.
inline SDL_JoystickID plugVirtualPad(const char* name, PadRumble rumble = nullptr, void* user = nullptr) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 6;
    d.nbuttons = 15;
    d.Rumble = rumble;
    d.userdata = user;
    d.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    return index < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(index);
}

// Unplugs the pad of instance `id`; false when no device has it.
inline bool unplugVirtualPad(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            return SDL_JoystickDetachVirtual(i) == 0;
        }
    }
    return false;
}

} // namespace tst
