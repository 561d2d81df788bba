// Building the emulated machine from a ROM image and a .SNA snapshot: every header field in
// its place, the interrupt byte and mode, the program counter popped from the stack, the game
// index, and files too short to copy from refused with a log line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/micro/micro.h"
#include "game/micro/micro_screen.h"
#include "micro_machine.h"

namespace {

using ::testing::HasSubstr;

// The register values all differ, so a byte taken from the wrong header offset lands as a visibly
// wrong number instead of passing by chance.
TEST(MicroSetUp, HeaderFieldsLandInTheirRegisters) {
    mt::SnaFields f;
    f.i = 0x3F, f.l2 = 0x01, f.h2 = 0x02, f.e2 = 0x03, f.d2 = 0x04, f.c2 = 0x05, f.b2 = 0x06, f.f2 = 0x07;
    f.a2 = 0x08, f.l = 0x09, f.h = 0x0A, f.e = 0x0B, f.d = 0x0C, f.c = 0x0D, f.b = 0x0E;
    f.iy = 0x1A1B, f.ix = 0x2A2B, f.iffByte = 0x04, f.r = 0x99, f.f = 0x4F, f.a = 0x5F, f.sp = 0x9000;
    f.imByte = 1;
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("db 0x11, 0x22"), mt::snapshot(f, 0xBEEF, {{0x4000, "db 0x77"}})));
    EXPECT_EQ(spec_I, 0x3F);
    EXPECT_EQ(spec_L_, 0x01);
    EXPECT_EQ(spec_H_, 0x02);
    EXPECT_EQ(spec_E_, 0x03);
    EXPECT_EQ(spec_D_, 0x04);
    EXPECT_EQ(spec_C_, 0x05);
    EXPECT_EQ(spec_B_, 0x06);
    EXPECT_EQ(spec_F_, 0x07);
    EXPECT_EQ(spec_A_, 0x08);
    EXPECT_EQ(spec_L, 0x09);
    EXPECT_EQ(spec_H, 0x0A);
    EXPECT_EQ(spec_E, 0x0B);
    EXPECT_EQ(spec_D, 0x0C);
    EXPECT_EQ(spec_C, 0x0D);
    EXPECT_EQ(spec_B, 0x0E);
    EXPECT_EQ(spec_IY, 0x1A1B);
    EXPECT_EQ(spec_IX, 0x2A2B);
    EXPECT_EQ(spec_R, 0x99);
    EXPECT_EQ(spec_F, 0x4F);
    EXPECT_EQ(spec_A, 0x5F);
    EXPECT_EQ(spec_PC, 0xBEEF);
    // The snapshot holds its program counter as a word on the stack at SP, so taking 0xBEEF off
    // moves SP from 0x9000 to 0x9002.
    EXPECT_EQ(spec_SP, 0x9002);
    // spec_IM holds an interrupt-mode code and not the header's mode number: mode 1 is stored as
    // 2.
    EXPECT_EQ(spec_IM, 2);
    EXPECT_EQ(m.memory[0x0000], 0x11);
    EXPECT_EQ(m.memory[0x0001], 0x22);
    EXPECT_EQ(m.memory[0x4000], 0x77);
    // 768 is 32 columns by 24 rows, the character cells of a 256 by 192 picture.
    EXPECT_EQ(std::count(m.dirty.begin(), m.dirty.end(), 1), 768);
    // An entry is 4, the P/V bit of F, when its index has an even number of set bits, and 0
    // otherwise: 0x03 has two and gives 4, 0xFE has seven and gives 0.
    EXPECT_EQ(m.parity[0x00], 4);
    EXPECT_EQ(m.parity[0x01], 0);
    EXPECT_EQ(m.parity[0x03], 4);
    EXPECT_EQ(m.parity[0xFE], 0);
    EXPECT_EQ(m.parity[0xFF], 4);
    EXPECT_TRUE(microMachineBuilt());
}

// Modes 0, 1 and 2 become codes 0, 2 and 3. Only bit 2 of the flip-flop byte counts: 0xFB has
// every bit but that one and must read as off, while 0x04 alone reads as on.
TEST(MicroSetUp, InterruptModeAndFlipFlops) {
    const struct {
        u8 imByte, iffByte;
        u8 code, iff;
    } cases[] = {
        {0, 0x04, 0, 1},
        {1, 0xFB, 2, 0},
        {2, 0xFF, 3, 1},
        {1, 0x00, 2, 0},
    };
    for (const auto& c : cases) {
        mt::SnaFields f;
        f.sp = 0x8000, f.imByte = c.imByte, f.iffByte = c.iffByte;
        mt::Machine m;
        ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x8000, {})));
        EXPECT_EQ(spec_IM, c.code) << int(c.imByte);
        EXPECT_EQ(spec_IFF2_lower, c.iff) << int(c.iffByte);
        EXPECT_EQ(spec_IFF2_upper, c.iff) << int(c.iffByte);
    }
}

// With SP at 0xFFFE the two bytes come from 0xFFFE and 0xFFFF, and SP must then wrap in 16 bits to
// 0x0000 and not stop or grow past the top.
TEST(MicroSetUp, ProgramCounterPopsAcrossTheTopOfMemory) {
    mt::SnaFields f;
    f.sp = 0xFFFE;
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x6502, {})));
    EXPECT_EQ(spec_PC, 0x6502);
    EXPECT_EQ(spec_SP, 0x0000);
}

// The number is cut to a byte before the range check: 260 becomes 4 and is accepted, while -1
// becomes 255 and falls back to game 0. A check on the full number would send 260 to 0 as well.
TEST(MicroSetUp, GameNumbersAboveFourStartGameZero) {
    const struct {
        s32 game;
        u8 index;
    } cases[] = {{0, 0}, {3, 3}, {4, 4}, {5, 0}, {6, 0}, {7, 0}, {255, 0}, {-1, 0}, {260, 4}};
    for (const auto& c : cases) {
        mt::SnaFields f;
        f.sp = 0x8000;
        mt::Machine m;
        ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x8000, {}), c.game));
        EXPECT_EQ(spec_cur_rom_id, c.index) << c.game;
    }
}

// The limits are 16384 bytes of ROM and 49179 bytes of snapshot, which is a 27-byte header and
// 49152 bytes of RAM. Each case is short in one file only, so the log line must name that file.
TEST(MicroSetUp, ShortFilesAreRefusedWithALogLine) {
    mt::SnaFields f;
    f.sp = 0x8000;
    const std::vector<u8> rom = mt::romImage("nop");
    const std::vector<u8> sna = mt::snapshot(f, 0x8000, {});
    const struct {
        u32 romBytes, snaBytes;
        const char* line;
    } cases[] = {
        {16383, 49179,
         "micro: \"em/data/spec_rom.seg.wz\" has 16383 bytes (needs 16384); the machine is not started"},
        {0, 49179,
         "micro: \"em/data/spec_rom.seg.wz\" has 0 bytes (needs 16384); the machine is not started"},
        {16384, 49178,
         "micro: \"em/data/vunta.seg.wz\" has 49178 bytes (needs 49179); the machine is not started"},
        {16384, 0, "micro: \"em/data/vunta.seg.wz\" has 0 bytes (needs 49179); the machine is not started"},
    };
    for (const auto& c : cases) {
        // A working machine comes first, so the null pointer checked below shows that the refusal
        // cleared it and not that it was never set.
        mt::Machine good;
        ASSERT_TRUE(good.build(rom, sna));
        mt::Machine m;
        testing::internal::CaptureStderr();
        // The buffers are full size and only the byte counts are short, so the refusal has to come
        // from the counts passed in.
        EXPECT_FALSE(microMachineSetUp(m.parity.data(), m.texture.data(), m.dirty.data(), m.memory.data(),
                                       rom.data(), c.romBytes, sna.data(), c.snaBytes, 0));
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.line));
        EXPECT_FALSE(microMachineBuilt());
        EXPECT_EQ(ptr_micro_roms, nullptr) << "the earlier machine's memory is let go";
        // A refused machine runs and draws nothing.
        spec_PC = 0x4321;
        run_micro_game();
        EXPECT_EQ(spec_PC, 0x4321);
        Gfx_le list[4];
        // The draw returns the place after its last command, so getting the start of the list back
        // means that nothing was added.
        EXPECT_EQ(micro_draw_screen(list), list);
    }
    // Exactly 16384 bytes must pass, which together with the 16383 case fixes the limit on both
    // sides.
    mt::Machine exact;
    EXPECT_TRUE(exact.build(std::vector<u8>(rom.begin(), rom.begin() + 16384), sna));
}

} // namespace
