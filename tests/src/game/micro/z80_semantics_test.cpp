// Single instructions on the flat bus with the values worked out by hand: the flag rules where
// this machine differs from the hardware, the refresh register, prefixes and block repeats.
// Each instruction is assembled by z80asm.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "micro_fixtures.h"

namespace {

// Runs single Z80 instructions and compares registers, flags, memory, T-states, PC and the refresh
// counter with fixed values. Step owns the machine: load assembles a source string into its flat
// 64 KiB memory, the test then sets registers and operands, and run executes one instruction, or
// one pass of a block repeat, on that same state. Two tables drive the parameterised suites, one
// for flags and results, one for cost and length; the plain tests after them call run again where
// state must carry over.
constexpr u16 kOrg = 0x8000;

struct Step {
    Z80State st{};
    std::vector<u8> mem = std::vector<u8>(65536, 0);
    u32 t = 0;
    std::array<u8, 256> parity = mt::parityTable();

    // Places `source` at kOrg and points PC at it.
    void load(const std::string& source) {
        // Only PC and the code bytes change here, so the caller sets the registers, and the
        // assembled code has to fit the 0x8000 bytes from kOrg to the top of memory.
        const std::vector<u8> code = mt::assemble("    org 0x8000\n" + source + "\n");
        std::copy(code.begin(), code.end(), mem.begin() + kOrg);
        st.pc = kOrg;
    }
    void run() {
        mt::FlatBus bus{mem.data(), {}, {}};
        // Each call replaces t with the cost of that call alone, while st and mem carry on, so
        // LDIR with two bytes left shows 21 on the first call and 16 on the second.
        t = z80Run(st, bus, parity.data()).tstates;
    }
};

struct FlagCase {
    const char* name;
    const char* source;
    // Runs after load, so it can put operands into memory but has to leave PC and the bytes at
    // 0x8000 alone.
    void (*setUp)(Z80State&, std::vector<u8>&);
    void (*check)(const Z80State&, const std::vector<u8>&);
};

const FlagCase kFlagCases[] = {
    {"SubEqualGivesZeroAndN", "sub b", [](Z80State& s, std::vector<u8>&) { s.a = 0x12, s.b = 0x12; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.a, 0x00);
         EXPECT_EQ(s.f, 0x42);
     }},
    {"CpTakesBits5And3FromTheDifference", "cp 0x12", [](Z80State& s, std::vector<u8>&) { s.a = 0x12; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.a, 0x12);
         // The operand 0x12 has neither bit 5 nor bit 3 set, so this value alone can't tell the
         // two sources apart; the next case uses 0x28, where copying operand bits, as the hardware
         // does, would give 0x6A.
         EXPECT_EQ(s.f, 0x42);
     }},
    {"CpOperandBitsDoNotReachF", "cp 0x28", [](Z80State& s, std::vector<u8>&) { s.a = 0x28; },
     [](const Z80State& s, const std::vector<u8>&) { EXPECT_EQ(s.f, 0x42); }},
    {"SbcStoresTheDifference", "sbc a,b",
     [](Z80State& s, std::vector<u8>&) { s.a = 0x2F, s.b = 0x50, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.a, 0xDF);
         EXPECT_EQ(s.f, 0x8B); // S, bit 3 of 0xDF, N, C
     }},
    {"AddHlDeCarriesOutOfBit15", "add hl,de",
     [](Z80State& s, std::vector<u8>&) { s.h = 0xFA, s.l = 0x04, s.d = 0x92, s.e = 0xE8, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) {
         // 0xFA04 + 0x92E8 is 0x18CEC, whose bit 16 becomes C; the low 12 bits, 0xA04 + 0x2E8 =
         // 0xCEC, don't carry, so H stays clear.
         EXPECT_EQ((s.h << 8) | s.l, 0x8CEC);
         EXPECT_EQ(s.f, 0x09); // bit 3 of 0x8C, C
     }},
    {"AddHlBcTheSame", "add hl,bc",
     [](Z80State& s, std::vector<u8>&) { s.h = 0xFA, s.l = 0x04, s.b = 0x92, s.c = 0xE8, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ((s.h << 8) | s.l, 0x8CEC);
         EXPECT_EQ(s.f, 0x09);
     }},
    {"AdcHlClearsN", "adc hl,bc",
     [](Z80State& s, std::vector<u8>&) { s.h = 0x10, s.b = 0x20, s.f = kZ80FlagN; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.h, 0x30);
         EXPECT_EQ(s.f & kZ80FlagN, 0);
     }},
    {"SbcHlOfItselfIsZero", "sbc hl,bc",
     [](Z80State& s, std::vector<u8>&) { s.h = s.b = 0x47, s.l = s.c = 0x11, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ((s.h << 8) | s.l, 0);
         EXPECT_EQ(s.f, kZ80FlagZ | kZ80FlagN);
     }},
    {"AddIxNoCarryOutOfBit11", "add ix,bc",
     [](Z80State& s, std::vector<u8>&) { s.ix = 0x0F00, s.b = 0x10, s.c = 0x00, s.f = kZ80FlagH; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.ix, 0x1F00);
         // H starts set; 0xF00 + 0x000 in the low 12 bits carries nothing, so the addition has to
         // clear it.
         EXPECT_EQ(s.f & kZ80FlagH, 0);
     }},
    {"Bit7SetLeavesSClear", "bit 7,a", [](Z80State& s, std::vector<u8>&) { s.a = 0x80, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) { EXPECT_EQ(s.f, kZ80FlagH); }},
    {"BitHlTakesBits5And3FromTheByte", "bit 0,(hl)",
     [](Z80State& s, std::vector<u8>& m) { s.h = 0x90, s.l = 0x00, s.f = 0, m[0x9000] = 0x28; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.f, kZ80FlagZ | kZ80FlagPV | kZ80FlagH | 0x28);
     }},
    {"DaaAfterAdditionWraps", "daa", [](Z80State& s, std::vector<u8>&) { s.a = 0x9A, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.a, 0x00);
         EXPECT_EQ(s.f, 0x55); // Z, H, P, C
     }},
    {"DaaAfterSubtractionUses9F", "daa", [](Z80State& s, std::vector<u8>&) { s.a = 0x9A, s.f = kZ80FlagN; },
     [](const Z80State& s, const std::vector<u8>&) {
         // Only 6 is taken off: the low digit A is above 9, but 0x9A doesn't pass 0x9F, the limit
         // for also taking off 0x60. The hardware limit of 0x99 would give 0x34 with carry.
         EXPECT_EQ(s.a, 0x94);
         EXPECT_EQ(s.f, 0x82); // S, N; no carry
     }},
    {"DaaAfterSubtractionBorrows", "daa",
     [](Z80State& s, std::vector<u8>&) { s.a = 0x00, s.f = kZ80FlagN | kZ80FlagH; },
     [](const Z80State& s, const std::vector<u8>&) {
         // H asks for 6 to be taken off; 0x00 - 0x06 borrows, giving 0xFA, and that borrow shows
         // up as C, which the hardware would leave clear.
         EXPECT_EQ(s.a, 0xFA);
         EXPECT_EQ(s.f, 0xBF); // S, 5, H, 3, P, N, C
     }},
    {"IniToZero", "ini", [](Z80State& s, std::vector<u8>&) { s.b = 1, s.c = 0x1F, s.h = 0x90, s.l = 0x00; },
     [](const Z80State& s, const std::vector<u8>& m) {
         EXPECT_EQ(s.b, 0);
         EXPECT_EQ(s.f & kZ80FlagZ, kZ80FlagZ);
         EXPECT_EQ(m[0x9000], mt::portValue(0x011F)); // port C with B before the step
         EXPECT_EQ((s.h << 8) | s.l, 0x9001);
     }},
    {"IndedPvIsTheComplement", "ind", [](Z80State& s, std::vector<u8>&) { s.b = 4, s.c = 0x00, s.f = 0; },
     [](const Z80State& s, const std::vector<u8>&) {
         // new B 3: even parity, entry 4; C 0: bit 2 of 0 XOR 4 is set, IND takes its complement
         EXPECT_EQ(s.f, kZ80FlagN);
     }},
    {"OutiFlags", "outi", [](Z80State& s, std::vector<u8>&) { s.b = 0x29, s.f = kZ80FlagC | kZ80FlagPV; },
     [](const Z80State& s, const std::vector<u8>&) {
         EXPECT_EQ(s.b, 0x28);
         EXPECT_EQ(s.f, 0x28 | kZ80FlagH | kZ80FlagN | kZ80FlagC);
     }},
    {"SetIndexedCopiesIntoB", "db 0xdd, 0xcb, 0x02, 0xc0",
     [](Z80State& s, std::vector<u8>& m) { s.ix = 0x9000, m[0x9002] = 0x40; },
     [](const Z80State& s, const std::vector<u8>& m) {
         // The four bytes are SET 0,(IX+2) with register field 0 in the last byte, so the result
         // 0x40 | 1 goes to memory and to B.
         EXPECT_EQ(m[0x9002], 0x41);
         EXPECT_EQ(s.b, 0x41);
     }},
    {"BitIndexedCopiesTheByteIntoB", "db 0xdd, 0xcb, 0x02, 0x40",
     [](Z80State& s, std::vector<u8>& m) { s.ix = 0x9000, s.f = 0, m[0x9002] = 0x81; },
     [](const Z80State& s, const std::vector<u8>& m) {
         EXPECT_EQ(m[0x9002], 0x81);
         // BIT only tests, yet on this machine the byte read also lands in B; on the hardware B
         // would stay as it was.
         EXPECT_EQ(s.b, 0x81);
         EXPECT_EQ(s.f, kZ80FlagH);
     }},
    {"LdiTakesBits5And3FromTheByte", "ldi",
     [](Z80State& s, std::vector<u8>& m) { s.h = 0x90, s.d = 0xA0, s.c = 2, s.f = 0, m[0x9000] = 0x28; },
     [](const Z80State& s, const std::vector<u8>& m) {
         EXPECT_EQ(m[0xA000], 0x28);
         // BC goes from 2 to 1, so PV is set. The hardware would take bits 5 and 3 from A plus the
         // byte instead.
         EXPECT_EQ(s.f, 0x28 | kZ80FlagPV);
     }},
    {"LdiOfZeroClearsBits5And3", "ldi",
     [](Z80State& s, std::vector<u8>&) { s.h = 0x90, s.d = 0xA0, s.c = 1, s.f = 0x28; },
     [](const Z80State& s, const std::vector<u8>&) { EXPECT_EQ(s.f, 0x00); }},
    {"CpiBits5And3FromTheDifference", "cpi",
     [](Z80State& s, std::vector<u8>& m) { s.a = 0x30, s.h = 0x90, s.c = 1, s.f = 0, m[0x9000] = 0x08; },
     [](const Z80State& s, const std::vector<u8>&) { EXPECT_EQ(s.f, 0x28 | kZ80FlagH | kZ80FlagN); }},
    {"RetiKeepsIff1", "reti", [](Z80State& s, std::vector<u8>&) { s.iff1 = 0, s.iff2 = 1, s.sp = 0x9000; },
     [](const Z80State& s, const std::vector<u8>&) {
         // The flip-flops start unequal so that a copy of IFF2 into IFF1 would show; RETN below
         // makes that copy.
         EXPECT_EQ(s.iff1, 0);
         EXPECT_EQ(s.sp, 0x9002);
     }},
    {"RetnCopiesIff2", "retn", [](Z80State& s, std::vector<u8>&) { s.iff1 = 0, s.iff2 = 1, s.sp = 0x9000; },
     [](const Z80State& s, const std::vector<u8>&) { EXPECT_EQ(s.iff1, 1); }},
};

class Z80Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Z80Flags, AsWorkedByHand) {
    Step s;
    s.load(GetParam().source);
    GetParam().setUp(s.st, s.mem);
    s.run();
    GetParam().check(s.st, s.mem);
}

INSTANTIATE_TEST_SUITE_P(Cases, Z80Flags, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Costs, PC advance and R of forms whose cost is this machine's own.
struct CostCase {
    const char* name;
    const char* source;
    u32 tstates;
    u16 length;
    // R rises once per opcode or prefix fetch, not per byte: DD CB d op is 4 bytes long but counts
    // 2.
    u8 rRise;
};

// An index prefix adds 4 T-states to a plain instruction, so DD FD 00 takes 12. RES and SET
// through HL take 12 here against 15 on the hardware, and the IX and IY forms add 8: 12 + 8 = 20,
// and 15 + 8 = 23 for rotates.
const CostCase kCostCases[] = {
    {"EdNoOperation", "db 0xed, 0x00", 8, 2, 2},
    {"IndexPrefixOnNop", "db 0xdd, 0x00", 8, 2, 2},
    {"TwoPrefixes", "db 0xdd, 0xfd, 0x00", 12, 3, 3},
    {"EdAfterIndexPrefix", "db 0xdd, 0xed, 0x44", 12, 3, 3},
    {"ResHl", "res 3,(hl)", 12, 2, 2},
    {"SetHl", "set 3,(hl)", 12, 2, 2},
    {"RotateHl", "rlc (hl)", 15, 2, 2},
    {"BitHl", "bit 3,(hl)", 12, 2, 2},
    {"ResIndexed", "res 3,(ix+4)", 20, 4, 2},
    {"SetIndexed", "set 3,(iy-4)", 20, 4, 2},
    {"RotateIndexed", "rl (ix+4)", 23, 4, 2},
    {"BitIndexed", "bit 3,(ix+4)", 20, 4, 2},
    {"IndexedLoad", "ld b,(ix+1)", 19, 3, 2},
    {"IndexHalfLoad", "db 0xdd, 0x65", 8, 2, 2},
    {"ExDeHlWithPrefix", "db 0xdd, 0xeb", 8, 2, 2},
};

class Z80Costs : public ::testing::TestWithParam<CostCase> {};

TEST_P(Z80Costs, TStatesLengthAndRefresh) {
    Step s;
    s.load(GetParam().source);
    s.st.r = s.st.r0 = 0x10;
    s.st.h = 0x90;
    s.st.ix = s.st.iy = 0x9000;
    s.run();
    EXPECT_EQ(s.t, GetParam().tstates);
    EXPECT_EQ(s.st.pc, kOrg + GetParam().length);
    EXPECT_EQ(s.st.r, 0x10 + GetParam().rRise);
}

INSTANTIATE_TEST_SUITE_P(Cases, Z80Costs, ::testing::ValuesIn(kCostCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Z80Refresh, CounterWrapsIntoBit7AndLdARKeepsTheStoredBit7) {
    Step s;
    s.load("nop\nld a,r");
    s.st.r = s.st.r0 = 0x7F;
    s.run();
    EXPECT_EQ(s.st.r, 0x80);
    EXPECT_EQ(z80VisibleR(s.st), 0x00); // the stored bit 7 with the counter's low bits
    s.run();
    // ED 5F raised the counter by 2 before reading it: 0x82, shown with the stored bit 7 (0).
    EXPECT_EQ(s.st.a, 0x02);
    // LD A,R also writes the visible value back to r0, which was 0x7F.
    EXPECT_EQ(s.st.r0, 0x02);
}

TEST(Z80Refresh, LdRASetsCounterAndStoredValue) {
    Step s;
    s.load("ld r,a");
    s.st.a = 0xC5;
    s.run();
    EXPECT_EQ(s.st.r, 0xC5);
    EXPECT_EQ(s.st.r0, 0xC5);
}

TEST(Z80Block, LdirRepeatsOnItsOwnOpcode) {
    Step s;
    s.load("ldir");
    s.st.b = 0, s.st.c = 2, s.st.h = 0x90, s.st.d = 0xA0;
    s.mem[0x9000] = 0x11, s.mem[0x9001] = 0x22;
    s.run();
    // A pass that leaves BC nonzero costs 21 and steps PC back onto the ED prefix, so one run call
    // moves one byte.
    EXPECT_EQ(s.t, 21u);
    EXPECT_EQ(s.st.pc, kOrg);
    s.run();
    EXPECT_EQ(s.t, 16u);
    EXPECT_EQ(s.st.pc, kOrg + 2);
    EXPECT_EQ((s.st.b << 8) | s.st.c, 0);
    EXPECT_EQ(s.mem[0xA001], 0x22);
}

TEST(Z80Block, CpirStopsOnAMatch) {
    Step s;
    s.load("cpir");
    s.st.a = 0x22, s.st.c = 5, s.st.h = 0x90;
    s.mem[0x9000] = 0x11, s.mem[0x9001] = 0x22;
    s.run();
    EXPECT_EQ(s.t, 21u);
    s.run();
    EXPECT_EQ(s.t, 16u);
    EXPECT_EQ(s.st.pc, kOrg + 2);
    // Two of the five counts are used, 5 to 3: the match at 0x9001 ends the repeat even though BC
    // is not zero.
    EXPECT_EQ(s.st.c, 3);
}

TEST(Z80InterruptModes, ImCodes) {
    const struct {
        const char* source;
        // The code is bits 4 and 3 of the second opcode byte: ED 46 and ED 66 give 0, ED 4E gives
        // 1, ED 56 gives 2, ED 5E gives 3.
        u8 code;
    } cases[] = {{"im 0", 0}, {"db 0xed, 0x66", 0}, {"db 0xed, 0x4e", 1}, {"db 0xed, 0x6e", 1},
                 {"im 1", 2}, {"db 0xed, 0x76", 2}, {"im 2", 3},          {"db 0xed, 0x7e", 3}};
    for (const auto& c : cases) {
        Step s;
        s.load(c.source);
        // No case expects 0xFF, so a mode that was never stored would fail even for code 0.
        s.st.im = 0xFF;
        s.run();
        EXPECT_EQ(s.st.im, c.code) << c.source;
        EXPECT_EQ(s.t, 8u) << c.source;
    }
}

} // namespace
