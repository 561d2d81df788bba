#pragma once
// The emulated machine's keyboard matrix and joystick interface, filled from controller 1 once
// a frame, and its port handlers: keyboard rows and joystick in, border colour out.
#include "types.h"

// Keyboard rows 0-7 (byte 8 is never read); a key that is down reads as a 0 bit.
extern u8 spec_keyboard_buffer[9];
// Joystick byte, 1 = active: bit 0 right, 1 left, 2 down, 3 up, 4 fire.
extern u8 spec_joyport_joystick_state;
// Byte 0 holds the border colour 0-7.
extern u8 spec_OUT_port[16];

// Controller buttons as the console reports them.
enum : u16 {
    kMicroPadA = 0x8000,
    kMicroPadB = 0x4000,
    kMicroPadZ = 0x2000,
    kMicroPadUp = 0x0800,
    kMicroPadDown = 0x0400,
    kMicroPadLeft = 0x0200,
    kMicroPadRight = 0x0100,
    kMicroPadL = 0x0020,
    kMicroPadCUp = 0x0008,
    kMicroPadCDown = 0x0004,
    kMicroPadCLeft = 0x0002,
    kMicroPadCRight = 0x0001,
};

// Once a frame before the processor: controller 1 to the keyboard rows and the joystick byte;
// the L trigger clears the ROM area of the machine's memory.
void micro_p1controller_to_joyport(void);

// Where controller 1 is read: the controller layer, or a test's fake.
struct MicroPadSource {
    void (*consume)(void);
    u16 (*buttons)(s8 controller, u16 mask);
    s32 (*stickX)(s8 controller, s32 min, s32 max);
    s32 (*stickY)(s8 controller, s32 min, s32 max);
};
// Null restores the controller layer.
void microInputSetPadSourceForTest(const MicroPadSource* source);

// The same from given inputs: held buttons and the stick scaled into -3..3.
void microMapController(u16 buttons, s32 stickX, s32 stickY);

// Port read: 0xFE the keyboard rows selected by the 0 bits of the high byte, 0x1F the
// joystick byte, every other low byte 0xFF.
u8 micro_input_handling(u8 high, u8 low);

// Port write: low byte 0xFE sets the border colour (value AND 7). Returns 0.
s32 sub_GAME_7F0D37DC(u8 low, u8 value);
