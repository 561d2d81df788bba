// Controller 1 to the emulated keyboard and joystick, and the machine's port handlers.
#include "game/micro/micro_input.h"

#include <cstring>

#include "game/micro/micro.h"
#include "core/joy.h"

// Turns a controller sample into a key matrix and a joystick byte, and serves the machine's port
// reads and writes. Matrix and joystick byte are rebuilt on each mapping, with keys that depend on
// the current game, and port reads see them until the next one. In the matrix a pressed key is a 0
// bit, while in the joystick byte a held direction is a 1 bit.
u8 spec_keyboard_buffer[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
u8 spec_joyport_joystick_state;
u8 spec_OUT_port[16] = {7};

namespace {

// Keys by row and bit of the machine's matrix.
struct Key {
    u8 row;
    u8 bit;
};
constexpr Key kKeyZ{0, 1};
constexpr Key kKey3{3, 2};
constexpr Key kKey4{3, 3};
constexpr Key kKey5{3, 4};
constexpr Key kKey0{4, 0};
constexpr Key kKey6{4, 4};
constexpr Key kKeySpace{7, 0};

// Presses in one row add up: key 5 takes row 3 from 0xFF to 0xEF, and key 4 with it to 0xE7.
void press(Key k) {
    spec_keyboard_buffer[k.row] = static_cast<u8>(spec_keyboard_buffer[k.row] & ~(1u << k.bit));
}

} // namespace

void microMapController(u16 buttons, s32 stickX, s32 stickY) {
    for (int row = 0; row < 8; row++) {
        spec_keyboard_buffer[row] = 0xFF;
    }
    // The stick counts from 2 up, so 1 is ignored; opposite directions can both be set, by stick
    // and D-pad together.
    bool right = (buttons & (kMicroPadRight | kMicroPadCRight)) || stickX > 1;
    bool left = (buttons & (kMicroPadLeft | kMicroPadCLeft)) || stickX < -1;
    bool up = (buttons & (kMicroPadUp | kMicroPadCUp)) || stickY > 1;
    bool down = (buttons & (kMicroPadDown | kMicroPadCDown)) || stickY < -1;
    const bool fire = buttons & kMicroPadZ;
    const bool a = buttons & kMicroPadA;
    const bool b = buttons & kMicroPadB;

    // Some cases force up or down, so this must run before the joystick byte is put together.
    switch (spec_cur_rom_id) {
    case ROM_VUNTA:
    case ROM_BOPPEL:
        if (a || b) {
            press(kKey0);
        }
        break;
    case ROM_RUVOK:
        if (a || b) {
            press(kKey0);
            press(kKeyZ);
        }
        // D-pad only: the C buttons and the stick move the joystick without pressing these keys.
        if (buttons & kMicroPadLeft) {
            press(kKey4);
        }
        if (buttons & kMicroPadDown) {
            press(kKey5);
        }
        if (buttons & kMicroPadRight) {
            press(kKey6);
        }
        break;
    case ROM_ZELLOP:
        if (a || b) {
            up = true;
            press(kKey5);
        }
        break;
    case ROM_PRAVIK:
        if (a || b) {
            press(kKey6);
        }
        if (a) {
            press(kKeyZ);
        }
        if (b) {
            press(kKeySpace);
        }
        break;
    case ROM_GRIMBEK:
    case ROM_QUASTRELL:
        if (a || b) {
            down = true;
            press(kKey0);
        }
        break;
    case ROM_BELCRANE:
        if (a || b) {
            press(kKey3);
        }
        break;
    case ROM_NESBROW:
        if (a || b) {
            press(kKey0);
        }
        if (a) {
            up = true;
        }
        if (b) {
            press(kKeySpace);
        }
        break;
    case ROM_TISWA:
        if (a || b) {
            press(kKey5);
        }
        break;
    default:
        break;
    }

    // Blanks the ROM copy but not RAM, until the next setUp; the pointer is null while no machine
    // is built.
    if ((buttons & kMicroPadL) && ptr_micro_roms) {
        memset(ptr_micro_roms, 0, kMicroRomBytes);
    }
    spec_joyport_joystick_state =
        static_cast<u8>((right ? 1 : 0) | (left ? 2 : 0) | (down ? 4 : 0) | (up ? 8 : 0) | (fire ? 16 : 0));
}

namespace {
const MicroPadSource kControllerLayer = {joyConsumeSamplesWrapper, joyGetButtons, joyGetStickXInRange,
                                         joyGetStickYInRange};
const MicroPadSource* s_pad = &kControllerLayer;
} // namespace

void microInputSetPadSourceForTest(const MicroPadSource* source) {
    // The pointer is kept, so the source must outlive its use; null brings the controller back.
    s_pad = source ? source : &kControllerLayer;
}

void micro_p1controller_to_joyport(void) {
    s_pad->consume();
    const u16 buttons = s_pad->buttons(0, 0xFFFF);
    const s32 x = s_pad->stickX(0, -3, 3);
    const s32 y = s_pad->stickY(0, -3, 3);
    microMapController(buttons, x, y);
}

u8 micro_input_handling(u8 high, u8 low) {
    if (low == 0xFE) {
        u8 v = 0xFF;
        for (int row = 0; row < 8; row++) {
            // A 0 bit in the high byte selects a row, and selected rows are ANDed: 0xE7 reads rows
            // 3 and 4, so key 0 alone gives 0xFE, while 0xFF selects none.
            if (!(high & (1u << row))) {
                v &= spec_keyboard_buffer[row];
            }
        }
        return v;
    }
    if (low == 0x1F) {
        return spec_joyport_joystick_state;
    }
    return 0xFF;
}

s32 sub_GAME_7F0D37DC(u8 low, u8 value) {
    // Keeps the low three bits only: 0x1A stores 2. Other ports change nothing.
    if (low == 0xFE && (value & 7) != spec_OUT_port[0]) {
        spec_OUT_port[0] = value & 7;
    }
    return 0;
}
