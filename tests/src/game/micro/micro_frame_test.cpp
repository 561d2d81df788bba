// Whole processor frames of the emulated machine on programs assembled by z80asm: the frame
// budget, HALT, the frame interrupt in each mode, ROM protection, dirty cells, ports, the
// refresh register across frames and the guard against endless runs of EI, DI, DD and FD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

#include "game/micro/micro.h"
#include "game/micro/micro_input.h"
#include "micro_machine.h"

namespace {

constexpr u16 kStack = 0x7000;

mt::SnaFields fields(u8 iffByte = 0, u8 imByte = 1) {
    mt::SnaFields f;
    f.sp = kStack;
    f.iffByte = iffByte;
    f.imByte = imByte;
    return f;
}

u16 pushedAt(const mt::Machine& m, u16 sp) {
    return static_cast<u16>(m.memory[sp] | (m.memory[static_cast<u16>(sp + 1)] << 8));
}

TEST(MicroFrame, NopFrameRuns17472Instructions) {
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(), 0x8000, {})));
    micro_hw_emulation();
    EXPECT_EQ(spec_PC, 0xC440);
    EXPECT_EQ(microLastFrameTStates(), 69888u);
}

TEST(MicroFrame, EiHaltTakesTheInterruptInEachMode) {
    const struct {
        u8 imByte;
        u8 i;
        u16 target;
    } cases[] = {
        {0, 0x00, 0x0038}, // IM 0
        {1, 0x00, 0x0038}, // IM 1
        {2, 0x3F, 0x1234}, // IM 2 through the vector at 0x3FFF
        {2, 0xFF, 0xC3F3}, // the vector's high byte wraps to 0x0000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imByte * 256 + c.i);
        mt::Machine m;
        mt::SnaFields f = fields(0, c.imByte);
        f.i = c.i;
        std::vector<u8> rom = mt::romImage("jp 0x8000");
        rom[0x3FFF] = 0x34;
        ASSERT_TRUE(m.build(
            rom, mt::snapshot(f, 0x8000, {{0x8000, "ei\nhalt"}, {0x4000, "db 0x12"}, {0xFFFF, "db 0xf3"}})));
        micro_hw_emulation();
        EXPECT_EQ(microLastFrameTStates(), 69888u);
        EXPECT_EQ(spec_PC, c.target);
        EXPECT_EQ(spec_SP, kStack);
        EXPECT_EQ(pushedAt(m, kStack), 0x8002) << "returns past the HALT";
        EXPECT_EQ(spec_IFF2_lower, 0);
        EXPECT_EQ(spec_IFF2_upper, 0);
    }
}

TEST(MicroFrame, HaltRunsOutTheFrameAsRepeatingItWould) {
    // The count the HALT is reached at, plus 4 for each repetition until it passes 69,887.
    const struct {
        const char* source;
        u32 count;
    } cases[] = {
        {"halt", 69888},                  // 4 + 17,471 * 4
        {"ld a,1\nhalt", 69891},          // 11 + 17,470 * 4
        {"ld bc,1\nhalt", 69890},         // 14 + 17,469 * 4
        {"db 0xdd\nhalt", 69888},         // the prefix's 4 and the HALT's 4
        {"ld bc,1\nld a,1\nhalt", 69889}, // 21 + 17,467 * 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        mt::Machine m;
        ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(), 0x8000, {{0x8000, c.source}})));
        micro_hw_emulation();
        EXPECT_EQ(microLastFrameTStates(), c.count);
        EXPECT_EQ(m.memory[spec_PC], 0x76) << "stays on the HALT";
    }
}

TEST(MicroFrame, InterruptStepsPastAHaltNotYetExecuted) {
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(0x04), 0x8000, {{0xC440, "halt"}})));
    micro_hw_emulation();
    EXPECT_EQ(microLastFrameTStates(), 69888u);
    EXPECT_EQ(spec_PC, 0x0038);
    EXPECT_EQ(pushedAt(m, kStack), 0xC441);
}

TEST(MicroFrame, HaltWithInterruptsOffStaysEveryFrame) {
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(0x04), 0x8000, {{0x8000, "di\nhalt"}})));
    for (int frame = 0; frame < 2; frame++) {
        micro_hw_emulation();
        EXPECT_EQ(spec_PC, 0x8001);
        EXPECT_EQ(spec_SP, kStack + 2);
    }
}

TEST(MicroFrame, PushOverTheRomEdgeWritesOnlyItsHighByte) {
    mt::Machine m;
    ASSERT_TRUE(
        m.build(mt::romImage("nop"),
                mt::snapshot(fields(), 0x8000, {{0x8000, "ld sp,0x4001\nld bc,0x1234\npush bc\nhalt"}})));
    std::fill(m.dirty.begin(), m.dirty.end(), 0);
    micro_hw_emulation();
    EXPECT_EQ(m.memory[0x3FFF], 0x00);
    EXPECT_EQ(m.memory[0x4000], 0x12);
    EXPECT_EQ(spec_SP, 0x3FFF);
    EXPECT_EQ(m.dirty[0], 1);
    EXPECT_EQ(std::accumulate(m.dirty.begin(), m.dirty.end(), 0), 1);
}

TEST(MicroFrame, RomCannotBeWritten) {
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("db 0x5a"),
                        mt::snapshot(fields(), 0x8000, {{0x8000, "ld a,1\nld (0),a\nld (0x3fff),a\nhalt"}})));
    micro_hw_emulation();
    EXPECT_EQ(m.memory[0x0000], 0x5A);
    EXPECT_EQ(m.memory[0x3FFF], 0x00);
}

TEST(MicroFrame, ScreenWritesFlagTheirCell) {
    const struct {
        u16 addr;
        int cell; // -1: none
    } cases[] = {
        {0x4000, 0}, {0x4721, 33}, {0x4800, 256}, {0x57FF, 767}, {0x5800, 0}, {0x5AFF, 767}, {0x5B00, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        mt::Machine m;
        ASSERT_TRUE(
            m.build(mt::romImage("nop"),
                    mt::snapshot(fields(), 0x8000,
                                 {{0x8000, "ld a,0xff\nld (" + std::to_string(c.addr) + "),a\nhalt"}})));
        std::fill(m.dirty.begin(), m.dirty.end(), 0);
        micro_hw_emulation();
        EXPECT_EQ(m.memory[c.addr], 0xFF);
        EXPECT_EQ(std::accumulate(m.dirty.begin(), m.dirty.end(), 0), c.cell < 0 ? 0 : 1);
        if (c.cell >= 0) {
            EXPECT_EQ(m.dirty[c.cell], 1);
        }
    }
}

TEST(MicroFrame, PortsReadKeyboardRowsAndJoystick) {
    mt::Machine m;
    ASSERT_TRUE(
        m.build(mt::romImage("nop"), mt::snapshot(fields(), 0x8000,
                                                  {{0x8000, "ld a,0xfe\nin a,(0xfe)\nld (0x9000),a\n"
                                                            "ld a,0\nin a,(0xfe)\nld (0x9001),a\n"
                                                            "ld a,0xfe\nin a,(0xfd)\nld (0x9002),a\n"
                                                            "in a,(0x1f)\nld (0x9003),a\n"
                                                            "ld bc,0x7ffe\nin d,(c)\nld a,d\nld (0x9004),a\n"
                                                            "ld bc,0x01fe\nin e,(c)\nld a,e\nld (0x9005),a\n"
                                                            "halt"}})));
    const u8 rows[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xBF, 0xFF, 0xE7};
    memcpy(spec_keyboard_buffer, rows, 8);
    spec_joyport_joystick_state = 0x15;
    micro_hw_emulation();
    EXPECT_EQ(m.memory[0x9000], 0xFE); // row 0 only
    EXPECT_EQ(m.memory[0x9001], 0xA0); // all eight rows
    EXPECT_EQ(m.memory[0x9002], 0xFF); // not the keyboard port
    EXPECT_EQ(m.memory[0x9003], 0x15);
    EXPECT_EQ(m.memory[0x9004], 0xE7); // row 7
    EXPECT_EQ(m.memory[0x9005], 0xA1); // all but row 0
}

TEST(MicroFrame, BorderTakesOnlyPort0xFE) {
    mt::Machine m;
    ASSERT_TRUE(m.build(
        mt::romImage("nop"),
        mt::snapshot(fields(), 0x8000, {{0x8000, "ld a,0x0d\nout (0xfe),a\nld a,3\nout (0xff),a\nhalt"}})));
    micro_hw_emulation();
    EXPECT_EQ(spec_OUT_port[0], 5);
}

TEST(MicroFrame, RefreshRestartsFromTheStoredValueEachFrame) {
    mt::Machine m;
    mt::SnaFields f = fields();
    f.r = 0x05;
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x8000, {})));
    micro_hw_emulation();
    EXPECT_EQ(spec_R, 0x05);
    micro_hw_emulation();
    EXPECT_EQ(spec_R, 0x05);

    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x8000, {{0x8000, "ld a,0x42\nld r,a\nhalt"}})));
    micro_hw_emulation();
    EXPECT_EQ(spec_R, 0x42);

    // LD A,R keeps what it read: 0x05 raised by NOP, LD A,R (2) = 0x08.
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x8000, {{0x8000, "nop\nld a,r\nhalt"}})));
    micro_hw_emulation();
    EXPECT_EQ(spec_A, 0x08);
    EXPECT_EQ(spec_R, 0x08);
}

TEST(MicroFrame, EiRunCannotEndAFrame) {
    // 20,000 EIs run past the budget; the NOP after them ends the frame, and the interrupt follows.
    mt::Machine m;
    ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(), 0x4000, {})));
    std::fill(m.memory.begin() + 0x4000, m.memory.begin() + 0x4000 + 20000, 0xFB);
    micro_hw_emulation();
    EXPECT_EQ(microLastFrameTStates(), 80004u);
    EXPECT_EQ(spec_PC, 0x0038);
    EXPECT_EQ(pushedAt(m, kStack), 0x4000 + 20001);
}

TEST(MicroFrame, EndlessPrefixRunsEndTheFrameWithoutTheInterrupt) {
    for (u8 fill : {0xFB, 0xF3, 0xDD, 0xFD}) {
        SCOPED_TRACE(fill);
        mt::Machine m;
        ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(0x04), 0x4000, {})));
        std::fill(m.memory.begin() + 0x4000, m.memory.end(), fill);
        micro_hw_emulation();
        // 34,945 four-T-state bytes carry the count to 139,780, past twice the frame.
        EXPECT_EQ(microLastFrameTStates(), 139780u);
        EXPECT_EQ(spec_PC, 0x4000 + 34945);
        EXPECT_EQ(spec_SP, kStack + 2) << "no interrupt pushed";
    }
}

// 30 T-states of loads, then 3,327 repeats of 21 carry the count to 69,897: the frame ends
// with the copy on its LDIR. The next frame runs the other 769 (768 x 21 + 16) and LD A,R reads
// the refresh counter raised twice by each of them and twice by itself: 1,540 & 0x7F = 4.
TEST(MicroFrame, LdirCutByTheFrameEndGoesOnNextFrame) {
    mt::Machine m;
    ASSERT_TRUE(
        m.build(mt::romImage("nop"),
                mt::snapshot(fields(), 0x8000,
                             {{0x8000, "ld hl,0x9000\nld de,0xa000\nld bc,0x1000\nldir\nld a,r\nhalt"}})));
    for (int k = 0; k < 0x1000; k++) {
        m.memory[0x9000 + k] = static_cast<u8>(k * 7 + 1);
    }
    micro_hw_emulation();
    EXPECT_EQ(microLastFrameTStates(), 69897u);
    EXPECT_EQ(spec_PC, 0x8009);
    EXPECT_EQ(spec_B * 256 + spec_C, 769);
    EXPECT_EQ(spec_H * 256 + spec_L, 0x9CFF);
    EXPECT_EQ(spec_D * 256 + spec_E, 0xACFF);
    EXPECT_EQ(m.memory[0xACFE], static_cast<u8>(3326 * 7 + 1));
    EXPECT_EQ(m.memory[0xACFF], 0);
    micro_hw_emulation();
    EXPECT_EQ(spec_PC, 0x800D) << "on the HALT after LD A,R";
    EXPECT_EQ(spec_B * 256 + spec_C, 0);
    EXPECT_EQ(spec_A, 0x04);
    EXPECT_EQ(m.memory[0xAFFF], static_cast<u8>(4095 * 7 + 1));
}

// A copy over its own LDIR: the next repeat fetches what was written. Zeros over the ED byte
// make a NOP and OR B; over the second byte an ED 00, which does nothing. Either way the HALT
// after it is reached untouched, with three bytes left to copy.
TEST(MicroFrame, LdirOverItsOwnBytesRunsWhatItWrote) {
    for (u16 de : {u16{0x8009}, u16{0x800A}}) {
        SCOPED_TRACE(de);
        mt::Machine m;
        const std::string code = "ld hl,0x9000\nld de," + std::to_string(de) + "\nld bc,4\nldir\nhalt";
        ASSERT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(fields(), 0x8000, {{0x8000, code}})));
        micro_hw_emulation();
        EXPECT_EQ(spec_PC, 0x800B);
        EXPECT_EQ(m.memory[0x800B], 0x76);
        EXPECT_EQ(spec_B * 256 + spec_C, 3);
        EXPECT_EQ(spec_H * 256 + spec_L, 0x9001);
        EXPECT_EQ(spec_D * 256 + spec_E, de + 1);
    }
}

// FNV-1a over `n` bytes, folded into `h`.
u64 fold(u64 h, const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    for (size_t k = 0; k < n; k++) {
        h = (h ^ b[k]) * 0x100000001B3ull;
    }
    return h;
}

// Whole frames of random bytes run as code (ROM and RAM alike): every opcode and prefix form,
// block copies cut by the frame end, HALT, the interrupt, ROM and screen writes and ports all
// turn up. After each frame the registers, the count, memory, the dirty map and the border
// are folded into a digest, frozen from a run of the interpreter as first written. Random code
// soon falls into a loop, so each frame starts at a random address.
TEST(MicroFrame, RandomCodeFramesMatchTheirFrozenDigests) {
    const struct {
        u32 seed;
        u8 iffByte;
        u8 imByte;
        u64 digest;
    } cases[] = {
        {1, 0x00, 1, 0xa48f0c1369c364e9ull},  {2, 0x04, 1, 0x23ff93789cb9a0f9ull},
        {3, 0x04, 2, 0x6595a611d7557994ull},  {4, 0x04, 0, 0xaae2b2cd1d1967adull},
        {5, 0x00, 2, 0xeb53fcc4fe420c11ull},  {6, 0x04, 1, 0x8899f9dc8cdaf01aull},
        {7, 0x00, 0, 0x865106077399c557ull},  {8, 0x04, 2, 0xc8d669f85052924eull},
        {9, 0x00, 1, 0xa1ceae2326edb483ull},  {10, 0x04, 1, 0xb302a7bd0321a53bull},
        {11, 0x04, 2, 0xfb2fc789eb03b8full},  {12, 0x00, 0, 0x12403b00a726f6b6ull},
        {13, 0x00, 2, 0xff7dcddff9a062a5ull}, {14, 0x04, 0, 0x1691c624bbe8d490ull},
        {15, 0x00, 1, 0xa1423e442e00c97ull},  {16, 0x04, 2, 0x6e432b0671a07561ull},
    };
    constexpr int kFrames = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        std::vector<u8> rom(kMicroRomBytes), ram(kMicroRamBytes);
        for (u8& b : rom) {
            b = static_cast<u8>(rng());
        }
        for (u8& b : ram) {
            b = static_cast<u8>(rng());
        }
        mt::SnaFields f;
        u8* regs[] = {&f.i, &f.r,  &f.a,  &f.f,  &f.b,  &f.c,  &f.d,  &f.e,  &f.h,
                      &f.l, &f.a2, &f.f2, &f.b2, &f.c2, &f.d2, &f.e2, &f.h2, &f.l2};
        for (u8* r : regs) {
            *r = static_cast<u8>(rng());
        }
        f.ix = static_cast<u16>(rng());
        f.iy = static_cast<u16>(rng());
        f.sp = static_cast<u16>(0x6000 + (rng() & 0x7FFF));
        f.iffByte = c.iffByte;
        f.imByte = c.imByte;
        mt::Machine m;
        ASSERT_TRUE(m.build(rom, mt::makeSna(f, ram)));
        const u8 rows[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
        memcpy(spec_keyboard_buffer, rows, 8);
        spec_joyport_joystick_state = 0x0A;
        spec_OUT_port[0] = 7;
        u64 h = 0xCBF29CE484222325ull;
        for (int frame = 0; frame < kFrames; frame++) {
            micro_hw_emulation();
            const u8 r8[] = {spec_A,          spec_F,          spec_B,  spec_C,          spec_D,  spec_E,
                             spec_H,          spec_L,          spec_A_, spec_F_,         spec_B_, spec_C_,
                             spec_D_,         spec_E_,         spec_H_, spec_L_,         spec_I,  spec_R,
                             spec_IFF2_lower, spec_IFF2_upper, spec_IM, spec_OUT_port[0]};
            const u16 r16[] = {spec_PC, spec_SP, spec_IX, spec_IY};
            const u32 t = microLastFrameTStates();
            h = fold(h, r8, sizeof r8);
            h = fold(h, r16, sizeof r16);
            h = fold(h, &t, sizeof t);
            h = fold(h, m.memory.data(), m.memory.size());
            h = fold(h, m.dirty.data(), m.dirty.size());
            std::fill(m.dirty.begin(), m.dirty.end(), 0);
            spec_PC = static_cast<u16>(rng());
        }
        EXPECT_EQ(h, c.digest) << std::hex << "0x" << h << "ull";
    }
}

// Block copies and fills in whole frames: up and down, over plain memory, the screen, the ROM
// and the top of the address space, overlapping, ended within the frame or cut by its end. After
// the copy the flags are pushed and LD A,R reads the refresh counter. Each case records the
// count, PC, the pairs, the pushed flags, A and a digest of memory and the dirty map, frozen
// from a run of the interpreter as first written.
TEST(MicroFrame, BlockCopiesMatchTheirFrozenOutcomes) {
    const struct {
        const char* source;
        u32 count;
        u16 pc, bc, de, hl;
        u8 f, a;
        u64 digest;
    } cases[] = {
        {"ld hl,0x9000\nld de,0xa000\nld bc,0x0040\nldir", 69889, 0x800E, 0x0000, 0xA040, 0x9040, 0x08, 0x06,
         0xC61A722F9787DA4Cull},
        {"ld hl,0x9000\nld de,0x9001\nld bc,0x0100\nldir", 69889, 0x800E, 0x0000, 0x9101, 0x9100, 0x00, 0x06,
         0xF9B357BA3A89CEC5ull},
        {"ld hl,0x9001\nld de,0x9000\nld bc,0x0100\nldir", 69889, 0x800E, 0x0000, 0x9100, 0x9101, 0x00, 0x06,
         0x3098D762D1E1CE5Dull},
        {"ld hl,0x90ff\nld de,0xa0ff\nld bc,0x0100\nlddr", 69889, 0x800E, 0x0000, 0x9FFF, 0x8FFF, 0x00, 0x06,
         0xCCB94E3904FEBFBFull},
        {"ld hl,0x9001\nld de,0x9000\nld bc,0x0100\nlddr", 69889, 0x800E, 0x0000, 0x8F00, 0x8F01, 0x00, 0x06,
         0x274CAF2627009582ull},
        {"ld hl,0x9000\nld de,0x5a00\nld bc,0x0200\nldir", 69889, 0x800E, 0x0000, 0x5C00, 0x9200, 0x08, 0x06,
         0x39F3744D0A9D7EDCull},
        {"ld hl,0x9000\nld de,0x3f80\nld bc,0x0100\nldir", 69889, 0x800E, 0x0000, 0x4080, 0x9100, 0x08, 0x06,
         0xA3718DA7FB00B8E4ull},
        {"ld hl,0x9000\nld de,0x5c10\nld bc,0x0100\nlddr", 69889, 0x800E, 0x0000, 0x5B10, 0x8F00, 0x00, 0x06,
         0x7D084F28319AEBD1ull},
        {"ld hl,0x9000\nld de,0xff80\nld bc,0x0100\nldir", 69889, 0x800E, 0x0000, 0x0080, 0x9100, 0x08, 0x06,
         0x0A943445A773AE24ull},
        {"ld hl,0xff80\nld de,0x9000\nld bc,0x0100\nldir", 69889, 0x800E, 0x0000, 0x9100, 0x0080, 0x28, 0x06,
         0x1448782947D375CEull},
        {"ld hl,0x0040\nld de,0xa000\nld bc,0x0100\nlddr", 69889, 0x800E, 0x0000, 0x9F00, 0xFF40, 0x00, 0x06,
         0x86021764BF6E5986ull},
        {"ld hl,0x9000\nld de,0x8100\nld bc,0x0000\nldir", 69897, 0x8009, 0xF301, 0x8DFF, 0x9CFF, 0x00, 0x00,
         0xCDBDDC51956602B4ull},
        {"ld hl,0x9000\nld de,0xa000\nld bc,0x2000\nldir", 69897, 0x8009, 0x1301, 0xACFF, 0x9CFF, 0x00, 0x00,
         0xFDE1BC1562C55B04ull},
        {"ld hl,0x9fff\nld de,0xbfff\nld bc,0x2000\nlddr", 69897, 0x8009, 0x1301, 0xB300, 0x9300, 0x00, 0x00,
         0xEFE32A382B506374ull},
        {"ld hl,0x9000\nld de,0x7ff0\nld bc,0x0040\nldir", 69888, 0x800E, 0x0026, 0x800A, 0x901A, 0x44, 0x3C,
         0xC4B36ED3220857C1ull},
        {"ld hl,0x9000\nld de,0x8030\nld bc,0x0040\nlddr", 69890, 0xFF27, 0x0639, 0xD900, 0x39D9, 0x09, 0x39,
         0xDA16734F1EB7F77Eull},
        {"ld hl,0x9000\nld de,0xa000\nld bc,0x0001\nldir", 69890, 0x800E, 0x0000, 0xA001, 0x9001, 0x00, 0x08,
         0xFEE3FA3015D6C2FFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        mt::Machine m;
        std::vector<u8> rom = mt::romImage("nop");
        for (u32 k = 0; k < kMicroRomBytes; k++) {
            rom[k] = static_cast<u8>(k * 13 + 5);
        }
        const std::string code = std::string(c.source) + "\npush af\nld a,r\nhalt";
        ASSERT_TRUE(m.build(rom, mt::snapshot(fields(), 0x8000, {{0x8000, code}})));
        for (u32 k = 0x9000; k < 0xC000; k++) {
            m.memory[k] = static_cast<u8>(k * 7 + (k >> 8));
        }
        for (u32 k = 0xFF00; k < 0x10000; k++) {
            m.memory[k] = static_cast<u8>(k * 3 + 1);
        }
        std::fill(m.dirty.begin(), m.dirty.end(), 0);
        micro_hw_emulation();
        const u64 digest = fold(fold(0xCBF29CE484222325ull, m.memory.data(), m.memory.size()), m.dirty.data(),
                                m.dirty.size());
        char got[160];
        snprintf(got, sizeof got, "%u, 0x%04X, 0x%04X, 0x%04X, 0x%04X, 0x%02X, 0x%02X, 0x%016llXull",
                 microLastFrameTStates(), spec_PC, spec_B * 256 + spec_C, spec_D * 256 + spec_E,
                 spec_H * 256 + spec_L, m.memory[spec_SP], spec_A, static_cast<unsigned long long>(digest));
        char want[160];
        snprintf(want, sizeof want, "%u, 0x%04X, 0x%04X, 0x%04X, 0x%04X, 0x%02X, 0x%02X, 0x%016llXull",
                 c.count, c.pc, c.bc, c.de, c.hl, c.f, c.a, static_cast<unsigned long long>(c.digest));
        EXPECT_STREQ(got, want);
    }
}

TEST(MicroFrame, NothingRunsBeforeAMachineIsBuilt) {
    if (microMachineBuilt()) {
        // Run after other tests in one process: their machine's buffers are gone, and a refused
        // set-up leaves no machine, as at start.
        mt::Machine m;
        ASSERT_FALSE(m.build({}, {}));
    }
    spec_PC = 0x1234;
    micro_hw_emulation();
    run_micro_game();
    EXPECT_EQ(spec_PC, 0x1234);
    EXPECT_FALSE(microMachineBuilt());
}

} // namespace
