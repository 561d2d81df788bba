// Controller 1 to the emulated keyboard and joystick: directions from the D-pad, the C buttons
// and the stick, each game's keys, the L trigger clearing the ROM, and the ports reading them.
// The controller service is faked here: held buttons, and the stick scaled into -3..3 as the
// console's controller code scales it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/micro/micro.h"
#include "game/micro/micro_input.h"
#include "micro_machine.h"

namespace {

// State of the faked controller, set by a test before it runs the mapping. Nothing resets it
// between tests, so a test that leaves the stick alone, such as KeysComeUpTheFrameAfterRelease,
// runs with the position an earlier one left and checks keys only.
u16 g_buttons;
s32 g_stickX, g_stickY;
int g_consumed;

// Clamps to -60..60, shifts to 0..120 and scales with a truncating division, so the steps are not
// symmetric about zero. For -3..3, 39 gives -3 + 6 * 99 / 120 = 1 and 40 gives 2, while -20 gives
// -1 and -21 gives -2.
s32 scaled(s32 raw, s32 min, s32 max) {
    const s32 v = std::clamp(raw, -60, 60) + 60;
    return min + (max - min) * v / 120;
}

void fakeConsume(void) {
    g_consumed++;
}
// Controllers other than 0 read as released, so a mapping that asked for the wrong one would see
// no buttons.
u16 fakeButtons(s8 controller, u16 mask) {
    return controller == 0 ? static_cast<u16>(g_buttons & mask) : 0;
}
s32 fakeStickX(s8 controller, s32 min, s32 max) {
    return scaled(controller == 0 ? g_stickX : 0, min, max);
}
s32 fakeStickY(s8 controller, s32 min, s32 max) {
    return scaled(controller == 0 ? g_stickY : 0, min, max);
}
const MicroPadSource kFakePad = {fakeConsume, fakeButtons, fakeStickX, fakeStickY};
// Every test here reads controller 1 from the fake.
struct UseFakePad {
    // Runs during static initialisation, before main starts any test, so no test has to install
    // the fake itself.
    UseFakePad() { microInputSetPadSourceForTest(&kFakePad); }
} s_useFakePad;

// One case: the game number and held buttons go in, the eight keyboard half-rows and the joystick
// byte come out. A pressed key clears its bit in `rows`, while the joystick sets bits: 1 right, 2
// left, 4 down, 8 up, 16 fire.
struct Held {
    u8 game;
    u16 buttons;
    u8 rows[8];
    u8 joystick;
};

// A half-row with no key down.
constexpr u8 F = 0xFF;
constexpr u16 kA = 0x8000, kB = 0x4000, kZ = 0x2000, kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200,
              kRight = 0x0100, kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;

// Rows: 0 CAPS Z X C V, 3 1 2 3 4 5, 4 0 9 8 7 6, 7 SPACE SYM M N B (bit 0 first).
const Held kHeld[] = {
    {0, 0, {F, F, F, F, F, F, F, F}, 0},
    {0, kA, {F, F, F, F, 0xFE, F, F, F}, 0},
    {0, kB, {F, F, F, F, 0xFE, F, F, F}, 0},
    {0, kZ, {F, F, F, F, F, F, F, F}, 16},
    {0, kRight | kCUp, {F, F, F, F, F, F, F, F}, 9},
    {0, kCRight | kCLeft | kCDown, {F, F, F, F, F, F, F, F}, 7},
    {0, kLeft | kDown, {F, F, F, F, F, F, F, F}, 6},
    {1, kA, {0xFD, F, F, F, 0xFE, F, F, F}, 0},
    {1, kLeft, {F, F, F, 0xF7, F, F, F, F}, 2},
    {1, kDown, {F, F, F, 0xEF, F, F, F, F}, 4},
    {1, kRight, {F, F, F, F, 0xEF, F, F, F}, 1},
    {1, kCLeft, {F, F, F, F, F, F, F, F}, 2},
    {2, kB, {F, F, F, 0xEF, F, F, F, F}, 8},
    {3, kA, {0xFD, F, F, F, 0xEF, F, F, F}, 0},
    {3, kB, {F, F, F, F, 0xEF, F, F, 0xFE}, 0},
    {3, kA | kB, {0xFD, F, F, F, 0xEF, F, F, 0xFE}, 0},
    {4, kA, {F, F, F, F, 0xFE, F, F, F}, 4},
    {5, kB, {F, F, F, 0xFB, F, F, F, F}, 0},
    {6, kA, {F, F, F, F, 0xFE, F, F, F}, 8},
    {6, kB, {F, F, F, F, 0xFE, F, F, 0xFE}, 0},
    {7, kA, {F, F, F, F, 0xFE, F, F, F}, 4},
    {8, kB, {F, F, F, 0xEF, F, F, F, F}, 0},
    {9, kA | kUp, {F, F, F, F, 0xFE, F, F, F}, 8},
};

TEST(MicroInput, EachGamesKeysAndTheJoystick) {
    for (const Held& h : kHeld) {
        // The cast makes the game print as a number, since a u8 would go out as a character.
        SCOPED_TRACE(testing::Message() << "game " << int(h.game) << " buttons " << std::hex << h.buttons);
        spec_cur_rom_id = h.game;
        g_buttons = h.buttons;
        // A centred stick leaves the buttons as the sole source of directions.
        g_stickX = g_stickY = 0;
        micro_p1controller_to_joyport();
        EXPECT_EQ(0, memcmp(spec_keyboard_buffer, h.rows, 8));
        EXPECT_EQ(spec_joyport_joystick_state, h.joystick);
    }
}

// A direction counts once the scaled stick reaches 2 or -2, which is where the uneven 40 and -21
// come from. 127 clamps to 60 and acts as full right; (60, -60) sets right and down, 1 + 4 = 5.
TEST(MicroInput, StickThresholds) {
    const struct {
        s32 x, y;
        u8 joystick;
    } cases[] = {
        {39, 0, 0}, {40, 0, 1},  {-20, 0, 0}, {-21, 0, 2},  {0, 39, 0},
        {0, 40, 8}, {0, -20, 0}, {0, -21, 4}, {60, -60, 5}, {127, 0, 1},
    };
    spec_cur_rom_id = 0;
    g_buttons = 0;
    for (const auto& c : cases) {
        g_stickX = c.x;
        g_stickY = c.y;
        micro_p1controller_to_joyport();
        EXPECT_EQ(spec_joyport_joystick_state, c.joystick) << c.x << "," << c.y;
    }
}

TEST(MicroInput, KeysComeUpTheFrameAfterRelease) {
    spec_cur_rom_id = 3;
    g_buttons = kA;
    micro_p1controller_to_joyport();
    EXPECT_EQ(spec_keyboard_buffer[0], 0xFD);
    // The rows have to be rebuilt from what is held now; a mapping that just cleared bits would
    // leave this key down for good.
    g_buttons = 0;
    micro_p1controller_to_joyport();
    EXPECT_EQ(spec_keyboard_buffer[0], 0xFF);
}

TEST(MicroInput, PortsReadTheMappedKeys) {
    spec_cur_rom_id = 0;
    g_buttons = kA;
    micro_p1controller_to_joyport();
    // The first argument is the port's high byte, where each zero bit selects a row: 0xEF clears
    // bit 4 for row 4, and 0x00 selects all eight and ANDs them.
    EXPECT_EQ(micro_input_handling(0xEF, 0xFE), 0xFE); // row 4
    EXPECT_EQ(micro_input_handling(0xFE, 0xFE), 0xFF); // row 0
    EXPECT_EQ(micro_input_handling(0x00, 0xFE), 0xFE);
    EXPECT_EQ(micro_input_handling(0xEF, 0xFF), 0xFF);
    EXPECT_EQ(micro_input_handling(0x00, 0x1E), 0xFF) << "exact port decode";
}

TEST(MicroInput, FrameReadsTheControllerBeforeTheProcessor) {
    mt::Machine m;
    mt::SnaFields f;
    f.sp = 0x9000;
    ASSERT_TRUE(
        m.build(mt::romImage("db 0x5a"),
                mt::snapshot(f, 0x8000,
                             {{0x8000, "ld a,0xef\nin a,(0xfe)\nld (0x9100),a\nin a,(0x1f)\nld (0x9101),a\n"
                                       "ld a,(0)\nld (0x9102),a\ndi\nhalt"}})));
    // The program stores what it reads from row 4, the joystick port and ROM address 0. The keys
    // show up in the same frame only if the mapping runs before the processor, and 0x5A shows the
    // ROM is kept when L is not held.
    g_consumed = 0;
    g_buttons = kA | kZ;
    g_stickX = g_stickY = 0;
    run_micro_game();
    EXPECT_EQ(g_consumed, 1);
    EXPECT_EQ(m.memory[0x9100], 0xFE);
    EXPECT_EQ(m.memory[0x9101], 0x10);
    EXPECT_EQ(m.memory[0x9102], 0x5A);
}

TEST(MicroInput, LTriggerClearsTheRomBeforeTheProcessorRuns) {
    mt::Machine m;
    mt::SnaFields f;
    f.sp = 0x9000;
    // No byte of the ROM is zero to start with, so any byte the clearing misses shows. A program
    // run before the clearing would store 0xC9 at 0x9100.
    std::vector<u8> rom(kMicroRomBytes, 0xC9);
    ASSERT_TRUE(m.build(rom, mt::snapshot(f, 0x8000, {{0x8000, "ld a,(0x3fff)\nld (0x9100),a\ndi\nhalt"}})));
    // A marker in the first byte above the ROM, to catch a clearing that goes too far.
    m.memory[0x4000] = 0x77;
    g_buttons = 0x0020;
    g_stickX = g_stickY = 0;
    run_micro_game();
    EXPECT_TRUE(std::all_of(m.memory.begin(), m.memory.begin() + 0x4000, [](u8 b) { return b == 0; }));
    EXPECT_EQ(m.memory[0x9100], 0x00) << "the program saw the cleared ROM";
    EXPECT_EQ(m.memory[0x4000], 0x77);
}

} // namespace
