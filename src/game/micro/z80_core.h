/*
 * Runs Z80 machine code against a bus supplied as a template parameter and delivers the frame
 * interrupt as a separate step. z80Run copies the registers into locals, jumps from handler to
 * handler through tables of label addresses, and writes the locals back at its one exit. Handlers
 * reach memory and ports through the bus, except for the long block copies, and leave flag
 * arithmetic to the helpers in z80detail. Each handler adds its T-states to a running count, which
 * decides where a frame ends. The caller runs a frame first and then calls z80FrameInterrupt,
 * unless the result says the run was a runaway. Z80State carries everything from one run to the
 * next.
 */
#pragma once
// The Z80 interpreter of the emulated home computer, written once over a bus policy: the
// machine's bus (ROM, dirty screen cells, its ports, the frame end) and the tests' flat bus
// (one instruction a call) run the same handlers.
//
// A bus policy is a class with
//   static constexpr bool kStep;        // true: stop after one instruction (its prefixes included)
//   u8 read(u16 addr);                  // every memory read, fetches included
//   void write(u16 addr, u8 value);     // every memory write
//   u8 in(u16 port);                    // port read: low byte the port, high byte the address bus
//   void out(u16 port, u8 value);       // port write
// With kStep false a run ends after the first instruction that brings the count above 69,887
// T-states, or, when a run of EI, DI, DD and FD carries it past 139,776, without a frame end;
// such a bus also gives `u8* mem`, the address space, which block copies into plain memory
// (0x5B00 up, where no write rule applies) read and write directly.
#include <cstring>
#include <type_traits>

#include "types.h"

// The registers as they are kept between runs.
struct Z80State {
    // During a run these are stale: z80Run works on local copies and stores them back only when it
    // ends, so a bus that looks at the state from inside read or write sees the values from before
    // the run.
    u8 a, f, b, c, d, e, h, l;
    u8 a2, f2, b2, c2, d2, e2, h2, l2; // the alternate set
    // Between runs pc is the address of the next opcode to fetch. After a HALT it is the address
    // of the HALT itself, and in the middle of a repeating block instruction it is the address of
    // its ED byte, so the next run takes the instruction up again.
    u16 ix, iy, sp, pc;
    u8 i;
    u8 r;    // running refresh counter, all eight bits
    u8 r0;   // stored refresh value: what LD A,R keeps and a frame hands on
    u8 iff1; // 0 or 1
    u8 iff2; // 0 or 1
    u8 im;   // interrupt-mode code: 0 or 1 for IM 0, 2 for IM 1, 3 for IM 2
};

// The values are the bit positions inside F, and the arithmetic relies on them. Carry is bit 0, so
// a ninth result bit can be shifted straight into place and F & kZ80FlagC can be added as a
// number. PV is 4, the same value the parity table holds, so a table entry is ORed in as it is.
enum : u8 {
    kZ80FlagC = 0x01,
    kZ80FlagN = 0x02,
    kZ80FlagPV = 0x04,
    kZ80Flag3 = 0x08,
    kZ80FlagH = 0x10,
    kZ80Flag5 = 0x20,
    kZ80FlagZ = 0x40,
    kZ80FlagS = 0x80,
};

// Length of one frame. A run stops once its count reaches this value, so the last instruction may
// carry it a few T-states over; the count returned is the real one, not clipped to the frame.
constexpr u32 kZ80FrameTStates = 69888;
// A run of EI, DI, DD or FD cannot end a frame; past twice the frame it ends the call anyway,
// without the interrupt, so that no program can hold the game thread.
constexpr u32 kZ80RunawayTStates = 139776;

// What a run hands back: the T-states spent, overshoot included, and whether the caller must hold
// back the frame interrupt.
struct Z80RunResult {
    u32 tstates;
    bool runaway; // ended inside a run of EI, DI, DD or FD; no interrupt is due
};

// The value of the refresh register as a program reads it.
inline u8 z80VisibleR(const Z80State& s) {
    // Bit 7 comes from the stored value because the running counter is stepped as a full byte and
    // spills into bit 7. With r0 = 0x80 and r = 0x03 the program sees 0x83.
    return static_cast<u8>((s.r0 & 0x80) | (s.r & 0x7F));
}

namespace z80detail {

// Forced inlining lets a constant operation number fold away the switch inside helpers such as
// rotate, and keeps registers passed by reference out of memory. The macro is undefined again at
// the end of the namespace, while the lambdas in z80Run spell the attribute out.
#define Z80_INLINE inline __attribute__((always_inline))

// S, Z and bits 5 and 3 of a result, by table: one load where the test for zero took four.
struct Z80Sz53Table {
    // Indexed by the result byte itself, so it needs all 256 entries.
    u8 v[256];
};
// The mask 0xA8 keeps bits 7, 5 and 3 where they already sit in F. Entry 0x00 is 0x40 (Z alone),
// entry 0x80 is 0x80 and entry 0xFF is 0xA8.
constexpr Z80Sz53Table makeSz53() {
    Z80Sz53Table t{};
    for (unsigned n = 0; n < 256; n++) {
        t.v[n] = static_cast<u8>((n & 0xA8) | (n == 0 ? kZ80FlagZ : 0));
    }
    return t;
}
// Built at compile time; inline gives the whole program one copy, however many sources include
// this header.
inline constexpr Z80Sz53Table kSz53 = makeSz53();

Z80_INLINE u8 sz53(u8 v) {
    return kSz53.v[v];
}

// A + v + carry with every flag; the result goes to `a`.
Z80_INLINE void add8(u8& a, u8& f, u8 v, u8 carry) {
    // The sum is kept wider than a byte so that bit 8 is the carry out. The exclusive-or of both
    // operands and the result shows the carries into each bit, and bit 4 of it is the half carry.
    // Overflow means that operands of equal sign gave a result of the other sign. For 0x7F + 0x01
    // the result is 0x80 and F is 0x94: S, H and PV.
    unsigned sum = unsigned(a) + v + carry;
    u8 r = static_cast<u8>(sum);
    f = static_cast<u8>(sz53(r) | ((a ^ v ^ r) & kZ80FlagH) | (((a ^ ~v) & (a ^ r) & 0x80) >> 5) |
                        (sum >> 8));
    a = r;
}

// A - v - borrow with every flag; returns the difference (SUB, SBC, CP and NEG).
Z80_INLINE u8 sub8(u8 a, u8& f, u8 v, u8 borrow) {
    // The unsigned difference wraps below zero, which leaves bit 8 set exactly when a borrow is
    // needed. Overflow here needs operands of different sign. For 0x00 - 0x01 the result is 0xFF
    // and F is 0xBB: S, bits 5 and 3, H, N and C, with no overflow.
    unsigned diff = unsigned(a) - v - borrow;
    u8 r = static_cast<u8>(diff);
    f = static_cast<u8>(sz53(r) | ((a ^ v ^ r) & kZ80FlagH) | (((a ^ v) & (a ^ r) & 0x80) >> 5) | kZ80FlagN |
                        ((diff >> 8) & 1));
    return r;
}

// INC leaves the carry as it was, which lets a program step a counter inside a multi-byte
// addition. Overflow can only happen at 0x7F, which becomes 0x80; 0xFF becomes 0x00 with Z and H
// set but no carry.
Z80_INLINE u8 inc8(u8 v, u8& f) {
    u8 r = static_cast<u8>(v + 1);
    f = static_cast<u8>((f & kZ80FlagC) | sz53(r) | ((v & 0x0F) == 0x0F ? kZ80FlagH : 0) |
                        (v == 0x7F ? kZ80FlagPV : 0));
    return r;
}

// The mirror of inc8: carry kept, N set, half borrow when the low nibble was 0, and overflow only
// for 0x80 becoming 0x7F.
Z80_INLINE u8 dec8(u8 v, u8& f) {
    u8 r = static_cast<u8>(v - 1);
    f = static_cast<u8>((f & kZ80FlagC) | sz53(r) | kZ80FlagN | ((v & 0x0F) == 0 ? kZ80FlagH : 0) |
                        (v == 0x80 ? kZ80FlagPV : 0));
    return r;
}

// The 16-bit ADD keeps S, Z and PV from before. H is the carry from bit 11 into bit 12, brought
// down to bit 4 by the shift of 8: 0x0FFF + 0x0001 gives 0x1000 and sets H. Bits 5 and 3 come from
// the high byte of the sum, and bit 16 of the sum is the carry.
Z80_INLINE u16 add16(u16 a, u16 v, u8& f) {
    unsigned sum = unsigned(a) + v;
    f = static_cast<u8>((f & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | ((sum >> 8) & 0x28) |
                        (((a ^ v ^ sum) >> 8) & kZ80FlagH) | (sum >> 16));
    return static_cast<u16>(sum);
}

// Unlike add16 this sets S, Z and PV too, with Z judged on all 16 bits. The old carry must be
// added before f is overwritten. The shift by 13 moves the sign overflow from bit 15 to PV in bit
// 2: 0x7FFF + 1 gives 0x8000 and F = 0x94.
Z80_INLINE u16 adc16(u16 a, u16 v, u8& f) {
    unsigned sum = unsigned(a) + v + (f & kZ80FlagC);
    u16 r = static_cast<u16>(sum);
    f = static_cast<u8>(((r >> 8) & 0xA8) | (r == 0 ? kZ80FlagZ : 0) | (((a ^ v ^ sum) >> 8) & kZ80FlagH) |
                        (((a ^ ~v) & (a ^ r) & 0x8000) >> 13) | (sum >> 16));
    return r;
}

// Works like adc16 with a borrow. A result below zero wraps, and bit 16 of the wrapped value is
// the new carry: 0x0000 - 0x0001 gives 0xFFFF and F = 0xBB.
Z80_INLINE u16 sbc16(u16 a, u16 v, u8& f) {
    unsigned diff = unsigned(a) - v - (f & kZ80FlagC);
    u16 r = static_cast<u16>(diff);
    f = static_cast<u8>(((r >> 8) & 0xA8) | (r == 0 ? kZ80FlagZ : 0) | (((a ^ v ^ diff) >> 8) & kZ80FlagH) |
                        (((a ^ v) & (a ^ r) & 0x8000) >> 13) | kZ80FlagN | ((diff >> 16) & 1));
    return r;
}

// The eight CB rotates and shifts by op bits 3-5, with their flags.
Z80_INLINE u8 rotate(u8 kind, u8 v, u8& f, const u8* parity) {
    // The bit shifted out is kept apart from the result, since F can be rebuilt only after kinds 2
    // and 3 have shifted the old carry in. H and N end up clear. Rotating 0x80 left through a
    // clear carry gives 0x00 with the carry set, so F is 0x45: Z, PV and C.
    u8 r, carry;
    switch (kind & 7) {
    case 0: // RLC
        carry = v >> 7;
        r = static_cast<u8>((v << 1) | carry);
        break;
    case 1: // RRC
        carry = v & 1;
        r = static_cast<u8>((v >> 1) | (carry << 7));
        break;
    case 2: // RL
        carry = v >> 7;
        r = static_cast<u8>((v << 1) | (f & kZ80FlagC));
        break;
    case 3: // RR
        carry = v & 1;
        r = static_cast<u8>((v >> 1) | ((f & kZ80FlagC) << 7));
        break;
    case 4: // SLA
        carry = v >> 7;
        r = static_cast<u8>(v << 1);
        break;
    case 5: // SRA
        carry = v & 1;
        r = static_cast<u8>((v >> 1) | (v & 0x80));
        break;
    case 6: // SLL
        // Fills bit 0 with a 1, where SLA fills it with a 0: 0x80 becomes 0x01, not 0x00.
        carry = v >> 7;
        r = static_cast<u8>((v << 1) | 1);
        break;
    default: // SRL
        carry = v & 1;
        r = static_cast<u8>(v >> 1);
        break;
    }
    f = static_cast<u8>(sz53(r) | parity[r] | carry);
    return r;
}

// BIT: S always 0, bits 5 and 3 from the tested byte.
Z80_INLINE u8 bitFlags(u8 bit, u8 v, u8 f) {
    // A clear bit sets Z and PV together, the carry survives and N is cleared. Testing bit 0 of
    // 0xFE with the carry set gives 0x7D.
    return static_cast<u8>((f & kZ80FlagC) | kZ80FlagH | (v & 0x28) |
                           ((v & (1u << bit)) ? 0 : (kZ80FlagZ | kZ80FlagPV)));
}

// Turns the binary result of adding or subtracting two packed decimal bytes back into decimal; the
// flags of that earlier instruction say which digits need a correction. 0x15 + 0x27 leaves 0x3C,
// the low digit is above 9, and adding 6 gives 0x42.
Z80_INLINE void daa(u8& a, u8& f, const u8* parity) {
    u8 lo = a & 0x0F;
    u8 corr = ((f & kZ80FlagH) || lo > 9) ? 0x06 : 0x00;
    u8 r, h, carry;
    if (!(f & kZ80FlagN)) {
        if ((f & kZ80FlagC) || a > 0x99)
            corr |= 0x60;
        // The correction is chosen from A as it was before adding, so both digits are judged on
        // the same value. For A = 0x9A both tests hold, 0x66 is added, the byte wraps to 0x00 and
        // the carry reports the hundred.
        r = static_cast<u8>(a + corr);
        carry = (corr & 0x60) ? 1 : 0;
        h = (lo + (corr & 0x0F)) > 0x0F ? kZ80FlagH : 0;
    } else {
        // After a subtraction the high correction starts above 0x9F, and the carry keeps
        // the old carry or takes the borrow of the correction.
        if ((f & kZ80FlagC) || a > 0x9F)
            corr |= 0x60;
        // 0x10 - 0x01 leaves 0x0F with H set, and taking 6 away gives 0x09. H after the correction
        // is set only if the low digit itself had to borrow, which 0xF minus 6 does not.
        r = static_cast<u8>(a - corr);
        carry = static_cast<u8>((f & kZ80FlagC) | (a < corr ? 1 : 0));
        h = lo < (corr & 0x0F) ? kZ80FlagH : 0;
    }
    f = static_cast<u8>(sz53(r) | parity[r] | h | (f & kZ80FlagN) | carry);
    a = r;
}

// An 8-bit register of a pair, held in a full-width variable. Held in a byte, the compiler may
// spill it with byte stores and read the pair back with one wider load, which waits for the
// stores to retire instead of taking their data.
struct Z80Reg8 {
    // Holds 0 to 255 only: values come in through a u8, by the initialiser, the assignment below
    // or a copy of another register.
    u32 v;
    Z80_INLINE operator u8() const { return static_cast<u8>(v); }
    // Widening from u8 clears the upper 24 bits, so the whole word is written and nothing stale
    // remains above the byte.
    Z80_INLINE Z80Reg8& operator=(u8 x) {
        v = x;
        return *this;
    }
    Z80_INLINE Z80Reg8& operator=(const Z80Reg8&) = default;
};

#undef Z80_INLINE

} // namespace z80detail

// Runs the processor on `st` over `bus` and returns the T-states spent. `parity` is the
// 256-entry table whose entry n is 4 for an even number of set bits in n, else 0. The frame
// interrupt is not part of a run (z80FrameInterrupt).
template <class Bus> inline Z80RunResult z80Run(Z80State& st, Bus& busArg, const u8* parity) {
    using namespace z80detail;
    // A bus of plain pointers is copied in, so that its pointers stay in registers: through the
    // reference every byte stored could change them, and each access would load them again.
    using BusRef = std::conditional_t<std::is_trivially_copyable_v<Bus>, Bus, Bus&>;
    // When the bus is copied, a plain value changed inside it would change in the copy and be lost
    // on return. Such a bus must keep its changing state behind pointers; a bus that is not
    // trivially copyable is used in place.
    BusRef bus = busArg;
    constexpr bool kStep = Bus::kStep;
    // The end test is t > kLast, so a count of 69,887 still runs one more instruction and 69,888
    // does not.
    constexpr u32 kLast = kZ80FrameTStates - 1;

    // From here to the label done the locals are the registers. Anything that leaves the function
    // must go through done, or the work of the run is lost.
    u8 A = st.a, F = st.f;
    Z80Reg8 B{st.b}, C{st.c}, D{st.d}, E{st.e}, H{st.h}, L{st.l};
    u8 A2 = st.a2, F2 = st.f2, B2 = st.b2, C2 = st.c2, D2 = st.d2, E2 = st.e2, H2 = st.h2, L2 = st.l2;
    u16 IX = st.ix, IY = st.iy, SP = st.sp, PC = st.pc;
    u8 I = st.i, R = st.r, R0 = st.r0, IFF1 = st.iff1, IFF2 = st.iff2, IM = st.im;
    // T-states spent in this run, starting at 0; overshoot from an earlier frame is not carried
    // in.
    u32 t = 0;
    bool runaway = false;
    // Stays valid inside a handler: the RST forms and EI/DI share code and look at it to tell
    // which opcode they are, and the fallback for prefixed opcodes uses it to jump again.
    u8 op;
    // Not cleared after an instruction. That does no harm, since it is read only in Z80_XY_NEXT,
    // and the handlers using that macro are entered through a prefix that has just set it.
    u8 pfx = 0; // 0xDD or 0xFD while an index prefix applies
    // A working copy. A handler that changes it must end in Z80_XY_NEXT, which stores it to IX or
    // IY; ending in Z80_NEXT would drop the change.
    u16 XY = 0; // the index register the prefix selects
    u16 ea = 0; // DD CB and FD CB: the operand's address
    u8 ev = 0;  // and the byte read there

    auto rd = [&](u16 addr) __attribute__((always_inline))->u8 {
        return bus.read(addr);
    };
    auto wr = [&](u16 addr, u8 v) __attribute__((always_inline)) {
        bus.write(addr, v);
    };
    // PC is 16 bits wide, so a fetch at 0xFFFF continues at 0x0000.
    auto fetch = [&]() __attribute__((always_inline))->u8 {
        return bus.read(PC++);
    };
    // Operands are stored low byte first. The low byte is read in a statement of its own because
    // both reads move PC, and their order must be fixed.
    auto fetch16 = [&]() __attribute__((always_inline))->u16 {
        u8 lo = bus.read(PC++);
        return static_cast<u16>(lo | (bus.read(PC++) << 8));
    };
    // The cast brings addr + 1 back to 16 bits, so a word at 0xFFFF takes its high byte from
    // 0x0000.
    auto rd16 = [&](u16 addr) __attribute__((always_inline))->u16 {
        u8 lo = bus.read(addr);
        return static_cast<u16>(lo | (bus.read(static_cast<u16>(addr + 1)) << 8));
    };
    // Low byte first, then high, each as a bus write of its own, so the bus applies its rules to
    // both addresses separately.
    auto wr16 = [&](u16 addr, u16 v) __attribute__((always_inline)) {
        bus.write(addr, static_cast<u8>(v));
        bus.write(static_cast<u16>(addr + 1), static_cast<u8>(v >> 8));
    };
    // SP moves down before the write and ends on the low byte. Pushing 0x1234 with SP = 0x8000
    // puts 0x34 at 0x7FFE and 0x12 at 0x7FFF, and pop reads them back in that layout.
    auto push = [&](u16 v) __attribute__((always_inline)) {
        SP = static_cast<u16>(SP - 2);
        wr16(SP, v);
    };
    auto pop = [&]() __attribute__((always_inline))->u16 {
        u16 v = rd16(SP);
        SP = static_cast<u16>(SP + 2);
        return v;
    };
    auto hl = [&]() __attribute__((always_inline))->u16 {
        return static_cast<u16>((H << 8) | L);
    };
    auto bc = [&]() __attribute__((always_inline))->u16 {
        return static_cast<u16>((B << 8) | C);
    };
    auto de = [&]() __attribute__((always_inline))->u16 {
        return static_cast<u16>((D << 8) | E);
    };
    auto setHL = [&](u16 v) __attribute__((always_inline)) {
        H = static_cast<u8>(v >> 8);
        L = static_cast<u8>(v);
    };
    auto setBC = [&](u16 v) __attribute__((always_inline)) {
        B = static_cast<u8>(v >> 8);
        C = static_cast<u8>(v);
    };
    auto setDE = [&](u16 v) __attribute__((always_inline)) {
        D = static_cast<u8>(v >> 8);
        E = static_cast<u8>(v);
    };
    // Register by its 3-bit field (6, the memory operand, is never asked of these).
    auto getR = [&](u8 n) __attribute__((always_inline))->u8 {
        // Field 7 is A and arrives through the default branch. Field 6 would land there too, so
        // callers have to deal with the memory operand themselves.
        switch (n) {
        case 0:
            return B;
        case 1:
            return C;
        case 2:
            return D;
        case 3:
            return E;
        case 4:
            return H;
        case 5:
            return L;
        default:
            return A;
        }
    };
    auto setR = [&](u8 n, u8 v) __attribute__((always_inline)) {
        switch (n) {
        case 0:
            B = v;
            break;
        case 1:
            C = v;
            break;
        case 2:
            D = v;
            break;
        case 3:
            E = v;
            break;
        case 4:
            H = v;
            break;
        case 5:
            L = v;
            break;
        default:
            A = v;
            break;
        }
    };
    // With an index prefix, fields 4 and 5 name the index register's halves.
    auto getRX = [&](u8 n) __attribute__((always_inline))->u8 {
        // With XY = 0x1234 field 4 gives 0x12 and field 5 gives 0x34; the other fields are the
        // ordinary registers.
        if (n == 4)
            return static_cast<u8>(XY >> 8);
        if (n == 5)
            return static_cast<u8>(XY);
        return getR(n);
    };
    // Writing a half changes XY only, with the other half preserved by the mask, so a handler that
    // writes field 4 or 5 has to store XY back at its end.
    auto setRX = [&](u8 n, u8 v) __attribute__((always_inline)) {
        if (n == 4)
            XY = static_cast<u16>((XY & 0x00FF) | (v << 8));
        else if (n == 5)
            XY = static_cast<u16>((XY & 0xFF00) | v);
        else
            setR(n, v);
    };
    // The kinds follow bits 3 to 5 of the opcode: ADD, ADC, SUB, SBC, AND, XOR, OR, CP. Callers
    // pass a constant, so the switch folds to one case.
    auto alu = [&](u8 kind, u8 v) __attribute__((always_inline)) {
        switch (kind & 7) {
        case 0:
            add8(A, F, v, 0);
            break;
        case 1:
            add8(A, F, v, F & kZ80FlagC);
            break;
        case 2:
            A = sub8(A, F, v, 0);
            break;
        case 3:
            A = sub8(A, F, v, F & kZ80FlagC);
            break;
        case 4:
            A &= v;
            // AND sets H while XOR and OR leave it clear; all three clear N and C. PV holds the
            // parity of the result here, not an overflow.
            F = static_cast<u8>(sz53(A) | parity[A] | kZ80FlagH);
            break;
        case 5:
            A ^= v;
            F = static_cast<u8>(sz53(A) | parity[A]);
            break;
        case 6:
            A |= v;
            F = static_cast<u8>(sz53(A) | parity[A]);
            break;
        default:
            // CP is a subtraction whose difference is thrown away: only F changes.
            sub8(A, F, v, 0);
            break;
        }
    };
    // Condition codes come in pairs on the same flag, the even one true when it is clear and the
    // odd one when it is set: 0 and 1 test Z, 2 and 3 carry, 4 and 5 PV, 6 and 7 sign. The numbers
    // match bits 3 to 5 of the jump, call and return opcodes.
    auto cond = [&](u8 cc) __attribute__((always_inline))->bool {
        switch (cc & 7) {
        case 0:
            return !(F & kZ80FlagZ);
        case 1:
            return F & kZ80FlagZ;
        case 2:
            return !(F & kZ80FlagC);
        case 3:
            return F & kZ80FlagC;
        case 4:
            return !(F & kZ80FlagPV);
        case 5:
            return F & kZ80FlagPV;
        case 6:
            return !(F & kZ80FlagS);
        default:
            return F & kZ80FlagS;
        }
    };
    // Flags for IN r,(C): the carry is kept, H and N are cleared, and PV is the parity of the byte
    // read. IN A,(n) does not use this and leaves F alone.
    auto inFlags = [&](u8 v) __attribute__((always_inline)) {
        F = static_cast<u8>((F & kZ80FlagC) | sz53(v) | parity[v]);
    };
    // The displacement is a signed byte: with XY = 0x8000 a byte of 0xFE gives 0x7FFE. The call
    // consumes a byte at PC, so it must come before the fetch of any later operand, and once per
    // instruction.
    auto idxAddr = [&]() __attribute__((always_inline))->u16 {
        s8 dis = static_cast<s8>(fetch());
        return static_cast<u16>(XY + dis);
    };

// One row of LD r,r': eight labels in the order of the source field, with field 6 reading memory
// for 7 T-states instead of 4. Z80_NEXT is defined further down, which works because the macro is
// expanded only where the rows are used.
#define Z80_LD_ROW(l0, l1, l2, l3, l4, l5, l6, l7, dst)                                                      \
    l0:                                                                                                      \
    dst = B;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l1:                                                                                                      \
    dst = C;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l2:                                                                                                      \
    dst = D;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l3:                                                                                                      \
    dst = E;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l4:                                                                                                      \
    dst = H;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l5:                                                                                                      \
    dst = L;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l6:                                                                                                      \
    dst = rd(hl());                                                                                          \
    t += 7;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l7:                                                                                                      \
    dst = A;                                                                                                 \
    t += 4;                                                                                                  \
    Z80_NEXT();
// The same row layout for the accumulator operations; kind is a literal number, so each label gets
// just its own operation.
#define Z80_ALU_ROW(l0, l1, l2, l3, l4, l5, l6, l7, kind)                                                    \
    l0:                                                                                                      \
    alu(kind, B);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l1:                                                                                                      \
    alu(kind, C);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l2:                                                                                                      \
    alu(kind, D);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l3:                                                                                                      \
    alu(kind, E);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l4:                                                                                                      \
    alu(kind, H);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l5:                                                                                                      \
    alu(kind, L);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l6:                                                                                                      \
    alu(kind, rd(hl()));                                                                                     \
    t += 7;                                                                                                  \
    Z80_NEXT();                                                                                              \
    l7:                                                                                                      \
    alu(kind, A);                                                                                            \
    t += 4;                                                                                                  \
    Z80_NEXT();

        // Every handler ends in a dispatch of its own (threaded code): each has its own branch
        // history, where one shared jump would mispredict nearly every time.
#define Z80_ROW16(p, h)                                                                                      \
    &&p##h##0, &&p##h##1, &&p##h##2, &&p##h##3, &&p##h##4, &&p##h##5, &&p##h##6, &&p##h##7, &&p##h##8,       \
        &&p##h##9, &&p##h##A, &&p##h##B, &&p##h##C, &&p##h##D, &&p##h##E, &&p##h##F
// Pastes the prefix letter to two hex digits, so Z80_TABLE(o) lists &&o00 to &&oFF in order. It
// depends on the GNU extension that takes a label's address, and it compiles only if all 256
// labels exist in this function.
#define Z80_TABLE(p)                                                                                         \
    {                                                                                                        \
        Z80_ROW16(p, 0), Z80_ROW16(p, 1), Z80_ROW16(p, 2), Z80_ROW16(p, 3), Z80_ROW16(p, 4),                 \
            Z80_ROW16(p, 5), Z80_ROW16(p, 6), Z80_ROW16(p, 7), Z80_ROW16(p, 8), Z80_ROW16(p, 9),             \
            Z80_ROW16(p, A), Z80_ROW16(p, B), Z80_ROW16(p, C), Z80_ROW16(p, D), Z80_ROW16(p, E),             \
            Z80_ROW16(p, F)                                                                                  \
    }
    // Label addresses belong to one instantiation of the template, so each bus type gets tables of
    // its own.
    static const void* const kOps[256] = Z80_TABLE(o);
    // CB op and DD CB d op, FD CB d op.
    static const void* const kCbOps[256] = Z80_TABLE(c);
    // Reached from xCB, which has already read the operand and left its address in ea and its
    // value in ev.
    static const void* const kIdxCbOps[256] = Z80_TABLE(y);
#undef Z80_TABLE
#undef Z80_ROW16
    // The index forms; every other opcode runs as it is, after the prefix.
    // clang-format off
#define Z80_AS_IS &&unprefixed
    // Only opcodes that name H, L, HL as an operand pair or (HL) have entries of their own, along
    // with CB, DD and FD. EX DE,HL (EB), EXX (D9) and the ED group run as they are and keep
    // working on HL itself. HALT (76) sits in the middle of the (HL) stores but has no memory
    // operand, so it too is unchanged.
    static const void* const kIdxOps[256] = {
        /* 00 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* 08 */ Z80_AS_IS, &&x09, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* 10 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* 18 */ Z80_AS_IS, &&x19, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* 20 */ Z80_AS_IS, &&x21, &&x22, &&x23, &&x24, &&x25, &&x26, Z80_AS_IS,
        /* 28 */ Z80_AS_IS, &&x29, &&x2A, &&x2B, &&x2C, &&x2D, &&x2E, Z80_AS_IS,
        /* 30 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x34, &&x35, &&x36, Z80_AS_IS,
        /* 38 */ Z80_AS_IS, &&x39, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* 40 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x44, &&x45, &&x46, Z80_AS_IS,
        /* 48 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x4C, &&x4D, &&x4E, Z80_AS_IS,
        /* 50 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x54, &&x55, &&x56, Z80_AS_IS,
        /* 58 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x5C, &&x5D, &&x5E, Z80_AS_IS,
        /* 60 */ &&x60, &&x61, &&x62, &&x63, &&x64, &&x65, &&x66, &&x67,
        /* 68 */ &&x68, &&x69, &&x6A, &&x6B, &&x6C, &&x6D, &&x6E, &&x6F,
        /* 70 */ &&x70, &&x71, &&x72, &&x73, &&x74, &&x75, Z80_AS_IS, &&x77,
        /* 78 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x7C, &&x7D, &&x7E, Z80_AS_IS,
        /* 80 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x84, &&x85, &&x86, Z80_AS_IS,
        /* 88 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x8C, &&x8D, &&x8E, Z80_AS_IS,
        /* 90 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x94, &&x95, &&x96, Z80_AS_IS,
        /* 98 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&x9C, &&x9D, &&x9E, Z80_AS_IS,
        /* A0 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&xA4, &&xA5, &&xA6, Z80_AS_IS,
        /* A8 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&xAC, &&xAD, &&xAE, Z80_AS_IS,
        /* B0 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&xB4, &&xB5, &&xB6, Z80_AS_IS,
        /* B8 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&xBC, &&xBD, &&xBE, Z80_AS_IS,
        /* C0 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* C8 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&xCB, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* D0 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* D8 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&oDD, Z80_AS_IS, Z80_AS_IS,
        /* E0 */ Z80_AS_IS, &&xE1, Z80_AS_IS, &&xE3, Z80_AS_IS, &&xE5, Z80_AS_IS, Z80_AS_IS,
        /* E8 */ Z80_AS_IS, &&xE9, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* F0 */ Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS,
        /* F8 */ Z80_AS_IS, &&xF9, Z80_AS_IS, Z80_AS_IS, Z80_AS_IS, &&oFD, Z80_AS_IS, Z80_AS_IS,
    };
#undef Z80_AS_IS
    // clang-format on
    // Fetch and run the next opcode.
#define Z80_DISPATCH()                                                                                       \
    do {                                                                                                     \
        op = fetch();                                                                                        \
        R++;                                                                                                 \
        goto* kOps[op];                                                                                      \
    } while (0)
    // The end of an instruction: one is all a step runs; a frame ends once over its budget.
#define Z80_NEXT()                                                                                           \
    do {                                                                                                     \
        if constexpr (kStep) {                                                                               \
            goto done;                                                                                       \
        } else {                                                                                             \
            if (t > kLast)                                                                                   \
                goto done;                                                                                   \
            Z80_DISPATCH();                                                                                  \
        }                                                                                                    \
    } while (0)

    // The end of an index form that changed the index register.
#define Z80_XY_NEXT()                                                                                        \
    do {                                                                                                     \
        if (pfx == 0xDD)                                                                                     \
            IX = XY;                                                                                         \
        else                                                                                                 \
            IY = XY;                                                                                         \
        Z80_NEXT();                                                                                          \
    } while (0)

    // The first instruction runs without a budget test, so a call makes progress even when it is
    // only asked for one step.
    Z80_DISPATCH();

// Labels spell their opcode: o for plain ones, c after CB, y after an index prefix and CB, x for
// the index forms. A handler adds its T-states before its closing macro, because that macro tests
// the count.
o00:
    t += 4;
    Z80_NEXT();
o01:
    setBC(fetch16());
    t += 10;
    Z80_NEXT();
o11:
    setDE(fetch16());
    t += 10;
    Z80_NEXT();
o21:
    setHL(fetch16());
    t += 10;
    Z80_NEXT();
o31:
    SP = fetch16();
    t += 10;
    Z80_NEXT();
o02:
    wr(bc(), A);
    t += 7;
    Z80_NEXT();
o12:
    wr(de(), A);
    t += 7;
    Z80_NEXT();
o0A:
    A = rd(bc());
    t += 7;
    Z80_NEXT();
o1A:
    A = rd(de());
    t += 7;
    Z80_NEXT();
o22:
    // The two arguments may be evaluated in either order: the fetch moves only PC, and hl() reads
    // only H and L.
    wr16(fetch16(), hl());
    t += 16;
    Z80_NEXT();
o2A:
    setHL(rd16(fetch16()));
    t += 16;
    Z80_NEXT();
o32:
    wr(fetch16(), A);
    t += 13;
    Z80_NEXT();
o3A:
    A = rd(fetch16());
    t += 13;
    Z80_NEXT();
// The 16-bit INC and DEC forms do not touch F, so a program cannot test a pair for zero from the
// flags they leave. Stepping 0xFFFF wraps to 0x0000.
o03:
    setBC(static_cast<u16>(bc() + 1));
    t += 6;
    Z80_NEXT();
o13:
    setDE(static_cast<u16>(de() + 1));
    t += 6;
    Z80_NEXT();
o23:
    setHL(static_cast<u16>(hl() + 1));
    t += 6;
    Z80_NEXT();
o33:
    SP++;
    t += 6;
    Z80_NEXT();
o0B:
    setBC(static_cast<u16>(bc() - 1));
    t += 6;
    Z80_NEXT();
o1B:
    setDE(static_cast<u16>(de() - 1));
    t += 6;
    Z80_NEXT();
o2B:
    setHL(static_cast<u16>(hl() - 1));
    t += 6;
    Z80_NEXT();
o3B:
    SP--;
    t += 6;
    Z80_NEXT();
// inc8 gets the register by value and F by reference, so the result must be assigned back while
// the flags are updated in place.
o04:
    B = inc8(B, F);
    t += 4;
    Z80_NEXT();
o0C:
    C = inc8(C, F);
    t += 4;
    Z80_NEXT();
o14:
    D = inc8(D, F);
    t += 4;
    Z80_NEXT();
o1C:
    E = inc8(E, F);
    t += 4;
    Z80_NEXT();
o24:
    H = inc8(H, F);
    t += 4;
    Z80_NEXT();
o2C:
    L = inc8(L, F);
    t += 4;
    Z80_NEXT();
o3C:
    A = inc8(A, F);
    t += 4;
    Z80_NEXT();
o05:
    B = dec8(B, F);
    t += 4;
    Z80_NEXT();
o0D:
    C = dec8(C, F);
    t += 4;
    Z80_NEXT();
o15:
    D = dec8(D, F);
    t += 4;
    Z80_NEXT();
o1D:
    E = dec8(E, F);
    t += 4;
    Z80_NEXT();
o25:
    H = dec8(H, F);
    t += 4;
    Z80_NEXT();
o2D:
    L = dec8(L, F);
    t += 4;
    Z80_NEXT();
o3D:
    A = dec8(A, F);
    t += 4;
    Z80_NEXT();
o34 : {
    u16 a = hl();
    // The address is taken once and the bus sees one read followed by one write.
    wr(a, inc8(rd(a), F));
    t += 11;
    Z80_NEXT();
}
o35 : {
    u16 a = hl();
    wr(a, dec8(rd(a), F));
    t += 11;
    Z80_NEXT();
}
o06:
    B = fetch();
    t += 7;
    Z80_NEXT();
o0E:
    C = fetch();
    t += 7;
    Z80_NEXT();
o16:
    D = fetch();
    t += 7;
    Z80_NEXT();
o1E:
    E = fetch();
    t += 7;
    Z80_NEXT();
o26:
    H = fetch();
    t += 7;
    Z80_NEXT();
o2E:
    L = fetch();
    t += 7;
    Z80_NEXT();
o3E:
    A = fetch();
    t += 7;
    Z80_NEXT();
o36:
    wr(hl(), fetch());
    t += 10;
    Z80_NEXT();
o07:
    // After the rotation the old bit 7 is bit 0 of A, so the mask 0x29 on the next line picks the
    // carry and bits 5 and 3 in one step. A = 0x80 becomes 0x01 with the carry set.
    A = static_cast<u8>((A << 1) | (A >> 7));
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | (A & 0x29));
    t += 4;
    Z80_NEXT();
o0F : {
    // The outgoing bit has to be saved before A changes. These four short accumulator rotates keep
    // S, Z and PV, where the CB forms compute them from the result.
    u8 carry = A & 1;
    A = static_cast<u8>((A >> 1) | (carry << 7));
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | (A & 0x28) | carry);
    t += 4;
    Z80_NEXT();
}
o17 : {
    u8 carry = A >> 7;
    // The old carry enters at bit 0 here, so F may be replaced only on the line after.
    A = static_cast<u8>((A << 1) | (F & kZ80FlagC));
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | (A & 0x28) | carry);
    t += 4;
    Z80_NEXT();
}
o1F : {
    u8 carry = A & 1;
    A = static_cast<u8>((A >> 1) | ((F & kZ80FlagC) << 7));
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | (A & 0x28) | carry);
    t += 4;
    Z80_NEXT();
}
// Exchanges A and F with the alternate pair; the other register pairs are exchanged by EXX, so a
// program can switch the two sets independently.
o08 : {
    u8 ta = A, tf = F;
    A = A2;
    F = F2;
    A2 = ta;
    F2 = tf;
    t += 4;
    Z80_NEXT();
}
o09:
    setHL(add16(hl(), bc(), F));
    t += 11;
    Z80_NEXT();
o19:
    setHL(add16(hl(), de(), F));
    t += 11;
    Z80_NEXT();
o29:
    setHL(add16(hl(), hl(), F));
    t += 11;
    Z80_NEXT();
o39:
    setHL(add16(hl(), SP, F));
    t += 11;
    Z80_NEXT();
o10 : {
    // The displacement counts from the address after the instruction, which is where PC stands
    // once it is fetched. At 0x8000 a byte of 0xFE is -2, and 0x8002 - 2 loops on the instruction
    // itself.
    s8 e = static_cast<s8>(fetch());
    // B is lowered before the test and the flags stay untouched. Starting with B = 0 gives 0xFF,
    // so such a loop runs 256 times.
    B = static_cast<u8>(B - 1);
    if (B) {
        PC = static_cast<u16>(PC + e);
        t += 13;
    } else {
        t += 8;
    }
    Z80_NEXT();
}
o18 : {
    s8 e = static_cast<s8>(fetch());
    PC = static_cast<u16>(PC + e);
    t += 12;
    Z80_NEXT();
}
// The conditional forms, one handler per condition.
#define Z80_JR_CC(lab, cc)                                                                                   \
    lab : {                                                                                                  \
        s8 e = static_cast<s8>(fetch());                                                                     \
        if (cond(cc)) {                                                                                      \
            PC = static_cast<u16>(PC + e);                                                                   \
            t += 12;                                                                                         \
        } else {                                                                                             \
            t += 7;                                                                                          \
        }                                                                                                    \
        Z80_NEXT();                                                                                          \
    }
    // JR has only conditions 0 to 3, on Z and carry. The displacement is fetched whether or not
    // the jump is taken, since PC must pass it either way; a jump costs 12 T-states and falling
    // through costs 7.
    Z80_JR_CC(o20, 0)
    Z80_JR_CC(o28, 1)
    Z80_JR_CC(o30, 2)
    Z80_JR_CC(o38, 3)
#undef Z80_JR_CC
o27:
    // Depends on H, N and C still being those of the addition or subtraction before it.
    daa(A, F, parity);
    t += 4;
    Z80_NEXT();
o2F:
    A = static_cast<u8>(~A);
    // F is built after A has been inverted, so bits 5 and 3 come from the new value; S, Z, PV and
    // C are kept.
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV | kZ80FlagC)) | kZ80FlagH | kZ80FlagN |
                        (A & 0x28));
    t += 4;
    Z80_NEXT();
o37:
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | kZ80FlagC | (A & 0x28));
    t += 4;
    Z80_NEXT();
o3F:
    // The old carry moves to H, bit 0 shifted up to bit 4, and the carry itself is inverted. Both
    // terms read F before the assignment replaces it.
    F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagPV)) | ((F & kZ80FlagC) << 4) |
                        ((F & kZ80FlagC) ^ kZ80FlagC) | (A & 0x28));
    t += 4;
    Z80_NEXT();

    // The rows cover 40 to 7F except 70 to 77, whose destination is memory and which follow one by
    // one. In the rows for H and L the load from (HL) forms its address before the destination
    // changes, so LD H,(HL) reads through the old HL.
    Z80_LD_ROW(o40, o41, o42, o43, o44, o45, o46, o47, B)
    Z80_LD_ROW(o48, o49, o4A, o4B, o4C, o4D, o4E, o4F, C)
    Z80_LD_ROW(o50, o51, o52, o53, o54, o55, o56, o57, D)
    Z80_LD_ROW(o58, o59, o5A, o5B, o5C, o5D, o5E, o5F, E)
    Z80_LD_ROW(o60, o61, o62, o63, o64, o65, o66, o67, H)
    Z80_LD_ROW(o68, o69, o6A, o6B, o6C, o6D, o6E, o6F, L)
    Z80_LD_ROW(o78, o79, o7A, o7B, o7C, o7D, o7E, o7F, A)
o70:
    wr(hl(), B);
    t += 7;
    Z80_NEXT();
o71:
    wr(hl(), C);
    t += 7;
    Z80_NEXT();
o72:
    wr(hl(), D);
    t += 7;
    Z80_NEXT();
o73:
    wr(hl(), E);
    t += 7;
    Z80_NEXT();
o74:
    wr(hl(), H);
    t += 7;
    Z80_NEXT();
o75:
    wr(hl(), L);
    t += 7;
    Z80_NEXT();
o77:
    wr(hl(), A);
    t += 7;
    Z80_NEXT();
o76:
    // HALT stays on its opcode; in a frame it runs out the frame at once, as repeating
    // it would.
    PC--;
    // The 4 T-states of the HALT itself are counted first, so the rounding below starts from the
    // count after one execution.
    t += 4;
    if constexpr (!kStep) {
        // The remainder is rounded up to whole repeats of 4 T-states: a count of 100 goes to
        // 69,888 and one of 69,886 to 69,890. The test keeps a count already past the frame out of
        // the unsigned subtraction, which could wrap to a huge number. PC is still on the HALT,
        // and z80FrameInterrupt is what steps past it.
        if (t <= kLast)
            t += (kZ80FrameTStates + 3 - t) & ~3u;
    }
    Z80_NEXT();

    // The last argument is bits 3 to 5 of the row's opcodes, the kind that alu expects: 0x90 gives
    // 2, SUB. The immediate forms after the rows use the same numbers.
    Z80_ALU_ROW(o80, o81, o82, o83, o84, o85, o86, o87, 0)
    Z80_ALU_ROW(o88, o89, o8A, o8B, o8C, o8D, o8E, o8F, 1)
    Z80_ALU_ROW(o90, o91, o92, o93, o94, o95, o96, o97, 2)
    Z80_ALU_ROW(o98, o99, o9A, o9B, o9C, o9D, o9E, o9F, 3)
    Z80_ALU_ROW(oA0, oA1, oA2, oA3, oA4, oA5, oA6, oA7, 4)
    Z80_ALU_ROW(oA8, oA9, oAA, oAB, oAC, oAD, oAE, oAF, 5)
    Z80_ALU_ROW(oB0, oB1, oB2, oB3, oB4, oB5, oB6, oB7, 6)
    Z80_ALU_ROW(oB8, oB9, oBA, oBB, oBC, oBD, oBE, oBF, 7)
#define Z80_ALU_N(lab, kind)                                                                                 \
    lab:                                                                                                     \
    alu(kind, fetch());                                                                                      \
    t += 7;                                                                                                  \
    Z80_NEXT();
    Z80_ALU_N(oC6, 0)
    Z80_ALU_N(oCE, 1)
    Z80_ALU_N(oD6, 2)
    Z80_ALU_N(oDE, 3)
    Z80_ALU_N(oE6, 4)
    Z80_ALU_N(oEE, 5)
    Z80_ALU_N(oF6, 6)
    Z80_ALU_N(oFE, 7)
#undef Z80_ALU_N

#define Z80_RET_CC(lab, cc)                                                                                  \
    lab:                                                                                                     \
    if (cond(cc)) {                                                                                          \
        PC = pop();                                                                                          \
        t += 11;                                                                                             \
    } else {                                                                                                 \
        t += 5;                                                                                              \
    }                                                                                                        \
    Z80_NEXT();
    Z80_RET_CC(oC0, 0)
    Z80_RET_CC(oC8, 1)
    Z80_RET_CC(oD0, 2)
    Z80_RET_CC(oD8, 3)
    Z80_RET_CC(oE0, 4)
    Z80_RET_CC(oE8, 5)
    Z80_RET_CC(oF0, 6)
    Z80_RET_CC(oF8, 7)
#undef Z80_RET_CC
oC9:
    // Only takes an address off the stack; the interrupt flags are left alone, so a handler that
    // wants interrupts again has to run EI first.
    PC = pop();
    t += 10;
    Z80_NEXT();
oC1:
    setBC(pop());
    t += 10;
    Z80_NEXT();
oD1:
    setDE(pop());
    t += 10;
    Z80_NEXT();
oE1:
    setHL(pop());
    t += 10;
    Z80_NEXT();
oF1 : {
    // F is the low byte on the stack and A the high one. All eight bits of F are taken from
    // memory, so a program can load any flag pattern this way.
    u16 v = pop();
    F = static_cast<u8>(v);
    A = static_cast<u8>(v >> 8);
    t += 10;
    Z80_NEXT();
}
oC5:
    push(bc());
    t += 11;
    Z80_NEXT();
oD5:
    push(de());
    t += 11;
    Z80_NEXT();
oE5:
    push(hl());
    t += 11;
    Z80_NEXT();
oF5:
    // AF is not held as a pair, so the word is put together here with A on top, the layout the
    // matching pop expects.
    push(static_cast<u16>((A << 8) | F));
    t += 11;
    Z80_NEXT();
// The target is fetched in both cases so that PC ends after the operand when the jump is not
// taken, and the cost is 10 T-states either way.
#define Z80_JP_CC(lab, cc)                                                                                   \
    lab : {                                                                                                  \
        u16 nn = fetch16();                                                                                  \
        if (cond(cc))                                                                                        \
            PC = nn;                                                                                         \
        t += 10;                                                                                             \
        Z80_NEXT();                                                                                          \
    }
    // The condition number equals bits 3 to 5 of the opcode: 0xC2 gives 0 and 0xFA gives 7.
    Z80_JP_CC(oC2, 0)
    Z80_JP_CC(oCA, 1)
    Z80_JP_CC(oD2, 2)
    Z80_JP_CC(oDA, 3)
    Z80_JP_CC(oE2, 4)
    Z80_JP_CC(oEA, 5)
    Z80_JP_CC(oF2, 6)
    Z80_JP_CC(oFA, 7)
#undef Z80_JP_CC
oC3:
    PC = fetch16();
    t += 10;
    Z80_NEXT();
// The target must be fetched before PC is pushed: only then does PC hold the address after the
// operand, which is where the return has to land. An untaken call still reads its operand but
// leaves the stack alone.
#define Z80_CALL_CC(lab, cc)                                                                                 \
    lab : {                                                                                                  \
        u16 nn = fetch16();                                                                                  \
        if (cond(cc)) {                                                                                      \
            push(PC);                                                                                        \
            PC = nn;                                                                                         \
            t += 17;                                                                                         \
        } else {                                                                                             \
            t += 10;                                                                                         \
        }                                                                                                    \
        Z80_NEXT();                                                                                          \
    }
    Z80_CALL_CC(oC4, 0)
    Z80_CALL_CC(oCC, 1)
    Z80_CALL_CC(oD4, 2)
    Z80_CALL_CC(oDC, 3)
    Z80_CALL_CC(oE4, 4)
    Z80_CALL_CC(oEC, 5)
    Z80_CALL_CC(oF4, 6)
    Z80_CALL_CC(oFC, 7)
#undef Z80_CALL_CC
oCD : {
    u16 nn = fetch16();
    // PC is already past the operand, so this is the return address.
    push(PC);
    PC = nn;
    t += 17;
    Z80_NEXT();
}
oC7:
oCF:
oD7:
oDF:
oE7:
oEF:
oF7:
oFF:
    // One body serves all eight RST opcodes, with the target held in the opcode's own bits 3 to 5:
    // 0xDF AND 0x38 gives 0x18. This works after an index prefix too, since op holds the opcode
    // there as well.
    push(PC);
    PC = op & 0x38;
    t += 11;
    Z80_NEXT();
oD3 : {
    u8 n = fetch();
    // A supplies both the data byte and the high half of the port address.
    bus.out(static_cast<u16>((A << 8) | n), A);
    t += 11;
    Z80_NEXT();
}
oDB : {
    u8 n = fetch();
    // A forms the high byte of the port before the result replaces it; a keyboard read uses that
    // byte to choose its rows. With A = 0xFE and n = 0xFE the port is 0xFEFE. The flags are not
    // changed.
    A = bus.in(static_cast<u16>((A << 8) | n));
    t += 11;
    Z80_NEXT();
}
oD9 : {
    // The main set is saved in temporaries because the alternate bytes overwrite it next. AF, IX,
    // IY and SP take no part.
    u8 tb = B, tc = C, td = D, te = E, th = H, tl = L;
    B = B2;
    C = C2;
    D = D2;
    E = E2;
    H = H2;
    L = L2;
    B2 = tb;
    C2 = tc;
    D2 = td;
    E2 = te;
    H2 = th;
    L2 = tl;
    t += 4;
    Z80_NEXT();
}
oE3 : {
    // The stacked word must be read before HL is written over it. SP does not move.
    u16 v = rd16(SP);
    wr16(SP, hl());
    setHL(v);
    t += 19;
    Z80_NEXT();
}
oE9:
    // The jump goes to the value of HL; in spite of its usual spelling with brackets, no memory is
    // read.
    PC = hl();
    t += 4;
    Z80_NEXT();
oEB : {
    u8 td = D, te = E;
    D = H;
    E = L;
    H = td;
    L = te;
    t += 4;
    Z80_NEXT();
}
oF3:
oFB:
    // op tells EI from DI, and both flip-flops take the same value.
    IFF1 = IFF2 = (op == 0xFB) ? 1 : 0;
    t += 4;
    // Outside step mode the budget test is skipped, so the instruction after EI runs before an
    // interrupt can arrive, as a handler ending in EI and RET needs. An EI that takes the count
    // from 69,886 to 69,890 still dispatches the next instruction, whose own end then closes the
    // frame.
    if constexpr (kStep) {
        goto done;
    } else {
        // No frame end right after EI or DI.
        if (t > kZ80RunawayTStates) {
            // Only a chain of instructions that skip the frame test gets here. The flag tells the
            // caller that the run stopped in the middle of it, where an interrupt must not be
            // taken.
            runaway = true;
            goto done;
        }
        Z80_DISPATCH();
    }
oF9:
    SP = hl();
    t += 6;
    Z80_NEXT();

oCB:
    // The operation byte: one handler each, operation, bit and register constants in it.
    op = fetch();
    // The second step of the refresh counter: the dispatch counted the CB byte, and this counts
    // the operation byte.
    R++;
    goto* kCbOps[op];
// Splits the operation byte by its top two bits: below 0x40 rotates and shifts, below 0x80 BIT,
// below 0xC0 RES, then SET. Bits 3 to 5 are the kind or the bit number, so 0x9E is RES 3. Since o
// is a constant, just one branch is compiled. BIT leaves v alone, and RES and SET leave the flags
// alone.
#define Z80_CB_OP(o, v)                                                                                      \
    if constexpr ((o) < 0x40)                                                                                \
        v = rotate(((o) >> 3) & 7, v, F, parity);                                                            \
    else if constexpr ((o) < 0x80)                                                                           \
        F = bitFlags(((o) >> 3) & 7, v, F);                                                                  \
    else if constexpr ((o) < 0xC0)                                                                           \
        v = static_cast<u8>(v & ~(1u << (((o) >> 3) & 7)));                                                  \
    else                                                                                                     \
        v = static_cast<u8>(v | (1u << (((o) >> 3) & 7)));
// REG is both source and destination. The 8 T-states include the CB prefix, which adds none of its
// own.
#define Z80_CB_REG(lab, o, REG)                                                                              \
    lab : {                                                                                                  \
        Z80_CB_OP(o, REG)                                                                                    \
        t += 8;                                                                                              \
        Z80_NEXT();                                                                                          \
    }
// The address is held in a local so that the read and the write hit the same cell. BIT has no
// result to store, so the bus sees no write for it.
#define Z80_CB_MEM(lab, o)                                                                                   \
    lab : {                                                                                                  \
        const u16 addr = hl();                                                                               \
        u8 v = rd(addr);                                                                                     \
        Z80_CB_OP(o, v)                                                                                      \
        if constexpr ((o) < 0x40 || (o) >= 0x80)                                                             \
            wr(addr, v);                                                                                     \
        t += ((o) < 0x40) ? 15 : 12;                                                                         \
        Z80_NEXT();                                                                                          \
    }
// DD CB d op and FD CB d op: the result (for BIT the byte read) also lands in the register
// field's register, H and L themselves.
#define Z80_IDX_CB(lab, o)                                                                                   \
    lab : {                                                                                                  \
        u8 v = ev;                                                                                           \
        Z80_CB_OP(o, v)                                                                                      \
        if constexpr ((o) < 0x40 || (o) >= 0x80)                                                             \
            wr(ea, v);                                                                                       \
        if constexpr (((o)&7) != 6)                                                                          \
            setR((o)&7, v);                                                                                  \
        t += ((o) < 0x40) ? 19 : 16;                                                                         \
        Z80_NEXT();                                                                                          \
    }
// The low digit of the operation byte picks the operand, with 6 and E the memory forms. Pasting
// the digits gives both the label and its constant, so the two cannot drift apart.
#define Z80_CB_ROW16(h)                                                                                      \
    Z80_CB_REG(c##h##0, 0x##h##0, B)                                                                         \
    Z80_CB_REG(c##h##1, 0x##h##1, C)                                                                         \
    Z80_CB_REG(c##h##2, 0x##h##2, D)                                                                         \
    Z80_CB_REG(c##h##3, 0x##h##3, E)                                                                         \
    Z80_CB_REG(c##h##4, 0x##h##4, H)                                                                         \
    Z80_CB_REG(c##h##5, 0x##h##5, L)                                                                         \
    Z80_CB_MEM(c##h##6, 0x##h##6)                                                                            \
    Z80_CB_REG(c##h##7, 0x##h##7, A)                                                                         \
    Z80_CB_REG(c##h##8, 0x##h##8, B)                                                                         \
    Z80_CB_REG(c##h##9, 0x##h##9, C)                                                                         \
    Z80_CB_REG(c##h##A, 0x##h##A, D)                                                                         \
    Z80_CB_REG(c##h##B, 0x##h##B, E)                                                                         \
    Z80_CB_REG(c##h##C, 0x##h##C, H)                                                                         \
    Z80_CB_REG(c##h##D, 0x##h##D, L)                                                                         \
    Z80_CB_MEM(c##h##E, 0x##h##E)                                                                            \
    Z80_CB_REG(c##h##F, 0x##h##F, A)
// All sixteen columns use one macro here, since the operand is the indexed byte whatever the
// register field says; that field only decides who gets a copy of the result.
#define Z80_IDX_CB_ROW16(h)                                                                                  \
    Z80_IDX_CB(y##h##0, 0x##h##0)                                                                            \
    Z80_IDX_CB(y##h##1, 0x##h##1)                                                                            \
    Z80_IDX_CB(y##h##2, 0x##h##2)                                                                            \
    Z80_IDX_CB(y##h##3, 0x##h##3)                                                                            \
    Z80_IDX_CB(y##h##4, 0x##h##4)                                                                            \
    Z80_IDX_CB(y##h##5, 0x##h##5)                                                                            \
    Z80_IDX_CB(y##h##6, 0x##h##6)                                                                            \
    Z80_IDX_CB(y##h##7, 0x##h##7)                                                                            \
    Z80_IDX_CB(y##h##8, 0x##h##8)                                                                            \
    Z80_IDX_CB(y##h##9, 0x##h##9)                                                                            \
    Z80_IDX_CB(y##h##A, 0x##h##A)                                                                            \
    Z80_IDX_CB(y##h##B, 0x##h##B)                                                                            \
    Z80_IDX_CB(y##h##C, 0x##h##C)                                                                            \
    Z80_IDX_CB(y##h##D, 0x##h##D)                                                                            \
    Z80_IDX_CB(y##h##E, 0x##h##E)                                                                            \
    Z80_IDX_CB(y##h##F, 0x##h##F)
    // These expansions create the labels c00 to cFF and y00 to yFF that kCbOps and kIdxCbOps point
    // to.
    Z80_CB_ROW16(0)
    Z80_CB_ROW16(1)
    Z80_CB_ROW16(2)
    Z80_CB_ROW16(3)
    Z80_CB_ROW16(4)
    Z80_CB_ROW16(5)
    Z80_CB_ROW16(6)
    Z80_CB_ROW16(7)
    Z80_CB_ROW16(8)
    Z80_CB_ROW16(9)
    Z80_CB_ROW16(A)
    Z80_CB_ROW16(B)
    Z80_CB_ROW16(C)
    Z80_CB_ROW16(D)
    Z80_CB_ROW16(E)
    Z80_CB_ROW16(F)
    Z80_IDX_CB_ROW16(0)
    Z80_IDX_CB_ROW16(1)
    Z80_IDX_CB_ROW16(2)
    Z80_IDX_CB_ROW16(3)
    Z80_IDX_CB_ROW16(4)
    Z80_IDX_CB_ROW16(5)
    Z80_IDX_CB_ROW16(6)
    Z80_IDX_CB_ROW16(7)
    Z80_IDX_CB_ROW16(8)
    Z80_IDX_CB_ROW16(9)
    Z80_IDX_CB_ROW16(A)
    Z80_IDX_CB_ROW16(B)
    Z80_IDX_CB_ROW16(C)
    Z80_IDX_CB_ROW16(D)
    Z80_IDX_CB_ROW16(E)
    Z80_IDX_CB_ROW16(F)
#undef Z80_IDX_CB_ROW16
#undef Z80_CB_ROW16
#undef Z80_IDX_CB
#undef Z80_CB_MEM
#undef Z80_CB_REG
#undef Z80_CB_OP

    // DD and FD: the index register chosen, then the next opcode without the frame's end (a
    // further DD or FD comes back here and replaces the choice).
#define Z80_INDEX_PREFIX(lab, code, REG)                                                                     \
    lab:                                                                                                     \
    pfx = code;                                                                                              \
    XY = REG;                                                                                                \
    t += 4;                                                                                                  \
    if constexpr (!kStep) {                                                                                  \
        if (t > kZ80RunawayTStates) {                                                                        \
            runaway = true;                                                                                  \
            goto done;                                                                                       \
        }                                                                                                    \
    }                                                                                                        \
    op = fetch();                                                                                            \
    R++;                                                                                                     \
    goto* kIdxOps[op];
    Z80_INDEX_PREFIX(oDD, 0xDD, IX)
    Z80_INDEX_PREFIX(oFD, 0xFD, IY)
#undef Z80_INDEX_PREFIX
x09:
    // The prefix has already added 4 T-states, so the counts in the x handlers leave it out: this
    // one adds 11 and the instruction totals 15.
    XY = add16(XY, bc(), F);
    t += 11;
    Z80_XY_NEXT();
x19:
    XY = add16(XY, de(), F);
    t += 11;
    Z80_XY_NEXT();
x21:
    XY = fetch16();
    t += 10;
    Z80_XY_NEXT();
x22:
    // XY is only read, so the plain ending is enough and IX or IY keeps its value.
    wr16(fetch16(), XY);
    t += 16;
    Z80_NEXT();
x23:
    XY++;
    t += 6;
    Z80_XY_NEXT();
x24:
    // Field 4 is the high half. The helper sets the same flags as for a plain register, and the
    // low half is untouched.
    setRX(4, inc8(getRX(4), F));
    t += 4;
    Z80_XY_NEXT();
x25:
    setRX(4, dec8(getRX(4), F));
    t += 4;
    Z80_XY_NEXT();
x26:
    setRX(4, fetch());
    t += 7;
    Z80_XY_NEXT();
x29:
    // The pair added is the index register itself, not HL: under a prefix HL turns into XY on both
    // sides.
    XY = add16(XY, XY, F);
    t += 11;
    Z80_XY_NEXT();
x2A:
    XY = rd16(fetch16());
    t += 16;
    Z80_XY_NEXT();
x2B:
    XY--;
    t += 6;
    Z80_XY_NEXT();
x2C:
    // The halves are separate bytes with no carry between them: 0x12FF becomes 0x1200, unlike the
    // 16-bit INC, which gives 0x1300.
    setRX(5, inc8(getRX(5), F));
    t += 4;
    Z80_XY_NEXT();
x2D:
    setRX(5, dec8(getRX(5), F));
    t += 4;
    Z80_XY_NEXT();
x2E:
    setRX(5, fetch());
    t += 7;
    Z80_XY_NEXT();
x34 : {
    // The address is worked out once and kept, because idxAddr consumes the displacement; a second
    // call would read the following byte as another one.
    u16 a = idxAddr();
    wr(a, inc8(rd(a), F));
    t += 19;
}
    Z80_NEXT();
x35 : {
    u16 a = idxAddr();
    wr(a, dec8(rd(a), F));
    t += 19;
}
    Z80_NEXT();
x36 : {
    // The displacement comes before the immediate byte in memory. Taking the address in its own
    // statement fixes that order; as two arguments of one call the fetches could happen either way
    // round.
    u16 a = idxAddr();
    wr(a, fetch());
    t += 15;
}
    Z80_NEXT();
x39:
    XY = add16(XY, SP, F);
    t += 11;
    Z80_XY_NEXT();
x44:
    // Field 0 is the ordinary B, and only the source is an index half, so nothing has to be
    // written back.
    setRX(0, getRX(4));
    t += 4;
    Z80_NEXT();
x45:
    setRX(0, getRX(5));
    t += 4;
    Z80_NEXT();
x46:
    // With a memory operand the register field means the ordinary register. The count here is 15,
    // or 19 with the prefix.
    B = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x4C:
    setRX(1, getRX(4));
    t += 4;
    Z80_NEXT();
x4D:
    setRX(1, getRX(5));
    t += 4;
    Z80_NEXT();
x4E:
    C = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x54:
    setRX(2, getRX(4));
    t += 4;
    Z80_NEXT();
x55:
    setRX(2, getRX(5));
    t += 4;
    Z80_NEXT();
x56:
    D = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x5C:
    setRX(3, getRX(4));
    t += 4;
    Z80_NEXT();
x5D:
    setRX(3, getRX(5));
    t += 4;
    Z80_NEXT();
x5E:
    E = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x60:
    // Here field 4 is the destination, so XY changes and the ending must store it.
    setRX(4, getRX(0));
    t += 4;
    Z80_XY_NEXT();
x61:
    setRX(4, getRX(1));
    t += 4;
    Z80_XY_NEXT();
x62:
    setRX(4, getRX(2));
    t += 4;
    Z80_XY_NEXT();
x63:
    setRX(4, getRX(3));
    t += 4;
    Z80_XY_NEXT();
x64:
    // Copies the half onto itself: no register or flag changes, but the time is spent.
    setRX(4, getRX(4));
    t += 4;
    Z80_XY_NEXT();
x65:
    setRX(4, getRX(5));
    t += 4;
    Z80_XY_NEXT();
x66:
    // Assigned to H directly and not through setRX(4), which would write the index register's high
    // half: next to an indexed address, H and L keep their ordinary meaning.
    H = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x67:
    setRX(4, getRX(7));
    t += 4;
    Z80_XY_NEXT();
x68:
    setRX(5, getRX(0));
    t += 4;
    Z80_XY_NEXT();
x69:
    setRX(5, getRX(1));
    t += 4;
    Z80_XY_NEXT();
x6A:
    setRX(5, getRX(2));
    t += 4;
    Z80_XY_NEXT();
x6B:
    setRX(5, getRX(3));
    t += 4;
    Z80_XY_NEXT();
x6C:
    setRX(5, getRX(4));
    t += 4;
    Z80_XY_NEXT();
x6D:
    setRX(5, getRX(5));
    t += 4;
    Z80_XY_NEXT();
x6E:
    // L itself, for the same reason as H in x66, so XY is unchanged and the plain ending is right.
    L = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x6F:
    setRX(5, getRX(7));
    t += 4;
    Z80_XY_NEXT();
x70:
    wr(idxAddr(), B);
    t += 15;
    Z80_NEXT();
x71:
    wr(idxAddr(), C);
    t += 15;
    Z80_NEXT();
x72:
    wr(idxAddr(), D);
    t += 15;
    Z80_NEXT();
x73:
    wr(idxAddr(), E);
    t += 15;
    Z80_NEXT();
x74:
    // Stores the ordinary H, since the prefix has been used up by the address. x75 does the same
    // with L.
    wr(idxAddr(), H);
    t += 15;
    Z80_NEXT();
x75:
    wr(idxAddr(), L);
    t += 15;
    Z80_NEXT();
x77:
    wr(idxAddr(), A);
    t += 15;
    Z80_NEXT();
x7C:
    // Field 7 reaches A through the default branch of setR.
    setRX(7, getRX(4));
    t += 4;
    Z80_NEXT();
x7D:
    setRX(7, getRX(5));
    t += 4;
    Z80_NEXT();
x7E:
    A = rd(idxAddr());
    t += 15;
    Z80_NEXT();
x84:
    // From here to xBE come the accumulator operations in threes: high half, low half and indexed
    // byte, with the kind rising from 0 to 7. Results go to A and F, so none of them writes XY
    // back.
    alu(0, getRX(4));
    t += 4;
    Z80_NEXT();
x85:
    alu(0, getRX(5));
    t += 4;
    Z80_NEXT();
x86:
    alu(0, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
x8C:
    alu(1, getRX(4));
    t += 4;
    Z80_NEXT();
x8D:
    alu(1, getRX(5));
    t += 4;
    Z80_NEXT();
x8E:
    alu(1, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
x94:
    alu(2, getRX(4));
    t += 4;
    Z80_NEXT();
x95:
    alu(2, getRX(5));
    t += 4;
    Z80_NEXT();
x96:
    alu(2, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
x9C:
    alu(3, getRX(4));
    t += 4;
    Z80_NEXT();
x9D:
    alu(3, getRX(5));
    t += 4;
    Z80_NEXT();
x9E:
    alu(3, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
xA4:
    alu(4, getRX(4));
    t += 4;
    Z80_NEXT();
xA5:
    alu(4, getRX(5));
    t += 4;
    Z80_NEXT();
xA6:
    alu(4, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
xAC:
    alu(5, getRX(4));
    t += 4;
    Z80_NEXT();
xAD:
    alu(5, getRX(5));
    t += 4;
    Z80_NEXT();
xAE:
    alu(5, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
xB4:
    alu(6, getRX(4));
    t += 4;
    Z80_NEXT();
xB5:
    alu(6, getRX(5));
    t += 4;
    Z80_NEXT();
xB6:
    alu(6, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
xBC:
    // Kind 7 compares only, so A as well as the index register come out unchanged.
    alu(7, getRX(4));
    t += 4;
    Z80_NEXT();
xBD:
    alu(7, getRX(5));
    t += 4;
    Z80_NEXT();
xBE:
    alu(7, rd(idxAddr()));
    t += 15;
    Z80_NEXT();
xE1:
    // The word goes to the index register and HL stays as it was; the ending stores XY to the
    // register the prefix chose.
    XY = pop();
    t += 10;
    Z80_XY_NEXT();
xE3 : {
    // The old word is read before XY is stored over it, and XY is written back afterwards, since
    // this form both uses and changes it.
    u16 v = rd16(SP);
    wr16(SP, XY);
    XY = v;
    t += 19;
}
    Z80_XY_NEXT();
xE5:
    push(XY);
    t += 11;
    Z80_NEXT();
xE9:
    // Jumps to the index register's own value; no displacement follows the opcode and nothing is
    // read from memory.
    PC = XY;
    t += 4;
    Z80_NEXT();
xF9:
    SP = XY;
    t += 6;
    Z80_NEXT();
xCB:
    // The CB byte counted for R; the displacement and the operation byte do not.
    ea = idxAddr();
    // The operation byte follows the displacement, the reverse of the plain CB form, so idxAddr
    // has to run first.
    op = fetch();
    // The operand is read once here for all 256 handlers, which need only ea and ev. A handler
    // that changes the byte writes it back to ea.
    ev = rd(ea);
    goto* kIdxCbOps[op];
unprefixed:
    // Touches none of HL, H, L, (HL): the instruction runs as it is.
    goto* kOps[op];

oED : {
    // A local of its own, because this group is a switch and not a table. The T-states in each
    // case cover both opcode bytes.
    u8 op2 = fetch();
    R++;
    switch (op2) {
    case 0x40:
    case 0x48:
    case 0x50:
    case 0x58:
    case 0x60:
    case 0x68:
    case 0x78: {
        // The whole of BC is the port address, and it is used before setR, which may overwrite B
        // or C with the result.
        u8 v = bus.in(bc());
        setR((op2 >> 3) & 7, v);
        inFlags(v);
        t += 12;
        break;
    }
    case 0x70:
        // Field 6 has no register behind it, so the byte read shows only in the flags.
        inFlags(bus.in(bc()));
        t += 12;
        break;
    case 0x41:
    case 0x49:
    case 0x51:
    case 0x59:
    case 0x61:
    case 0x69:
    case 0x79:
        bus.out(bc(), getR((op2 >> 3) & 7));
        t += 12;
        break;
    case 0x71:
        // The output form with field 6 sends a zero, since no register stands there.
        bus.out(bc(), 0);
        t += 12;
        break;
    case 0x42:
        // sbc16 takes the borrow from F and replaces F in the same call, so a chain of these
        // handles numbers wider than 16 bits as long as nothing between them changes the carry.
        setHL(sbc16(hl(), bc(), F));
        t += 15;
        break;
    case 0x52:
        setHL(sbc16(hl(), de(), F));
        t += 15;
        break;
    case 0x62:
        // HL cancels out and leaves only the carry: 0x0000 if it was clear, 0xFFFF if it was set.
        setHL(sbc16(hl(), hl(), F));
        t += 15;
        break;
    case 0x72:
        setHL(sbc16(hl(), SP, F));
        t += 15;
        break;
    case 0x4A:
        setHL(adc16(hl(), bc(), F));
        t += 15;
        break;
    case 0x5A:
        setHL(adc16(hl(), de(), F));
        t += 15;
        break;
    case 0x6A:
        setHL(adc16(hl(), hl(), F));
        t += 15;
        break;
    case 0x7A:
        setHL(adc16(hl(), SP, F));
        t += 15;
        break;
    case 0x43:
        wr16(fetch16(), bc());
        t += 20;
        break;
    case 0x53:
        wr16(fetch16(), de());
        t += 20;
        break;
    case 0x63:
        // Does the same as the one-byte opcode 22, in 20 T-states instead of 16.
        wr16(fetch16(), hl());
        t += 20;
        break;
    case 0x73:
        wr16(fetch16(), SP);
        t += 20;
        break;
    case 0x4B:
        setBC(rd16(fetch16()));
        t += 20;
        break;
    case 0x5B:
        setDE(rd16(fetch16()));
        t += 20;
        break;
    case 0x6B:
        setHL(rd16(fetch16()));
        t += 20;
        break;
    case 0x7B:
        SP = rd16(fetch16());
        t += 20;
        break;
    case 0x44:
    case 0x4C:
    case 0x54:
    case 0x5C:
    case 0x64:
    case 0x6C:
    case 0x74:
    case 0x7C:
        // Subtracts A from zero, so the carry is set unless A was 0 and overflow occurs only for
        // 0x80. A = 0x01 becomes 0xFF with F = 0xBB.
        A = sub8(0, F, A, 0);
        t += 8;
        break;
    case 0x45:
        PC = pop();
        // Brings back the interrupt enable that IFF2 remembers.
        IFF1 = IFF2;
        t += 14;
        break;
    case 0x4D:
    case 0x55:
    case 0x5D:
    case 0x65:
    case 0x6D:
    case 0x75:
    case 0x7D:
        PC = pop();
        t += 14;
        break;
    case 0x46:
    case 0x66:
        // Interrupt-mode codes 0, 1 and 2 all lead z80FrameInterrupt to 0x0038; only code 3 makes
        // a difference there.
        IM = 0;
        t += 8;
        break;
    case 0x4E:
    case 0x6E:
        IM = 1;
        t += 8;
        break;
    case 0x56:
    case 0x76:
        IM = 2;
        t += 8;
        break;
    case 0x5E:
    case 0x7E:
        IM = 3;
        t += 8;
        break;
    case 0x47:
        I = A;
        t += 9;
        break;
    case 0x4F:
        // Both copies are set: the running counter goes on from A, and R0 keeps bit 7, which the
        // counter would disturb as it steps.
        R = R0 = A;
        t += 9;
        break;
    case 0x57:
        A = I;
        // PV receives IFF2, which is how a program finds out whether interrupts are enabled before
        // it turns them off.
        F = static_cast<u8>((F & kZ80FlagC) | sz53(A) | (IFF2 ? kZ80FlagPV : 0));
        t += 9;
        break;
    case 0x5F:
        // Seven bits come from the counter and the top bit from the last value stored, as in
        // z80VisibleR. R0 is brought up to date too, and its bit 7 does not change by this.
        A = R0 = static_cast<u8>((R0 & 0x80) | (R & 0x7F));
        F = static_cast<u8>((F & kZ80FlagC) | sz53(A) | (IFF2 ? kZ80FlagPV : 0));
        t += 9;
        break;
    case 0x67: { // RRD
        u16 a = hl();
        u8 v = rd(a);
        // Memory is written first because it takes the old low nibble of A. With A = 0x12 and 0x34
        // in memory, memory becomes 0x23 and A becomes 0x14.
        wr(a, static_cast<u8>((A << 4) | (v >> 4)));
        A = static_cast<u8>((A & 0xF0) | (v & 0x0F));
        F = static_cast<u8>((F & kZ80FlagC) | sz53(A) | parity[A]);
        t += 18;
        break;
    }
    case 0x6F: { // RLD
        u16 a = hl();
        u8 v = rd(a);
        // The opposite rotation: with A = 0x12 and 0x34 in memory, memory becomes 0x42 and A
        // becomes 0x13. The high nibble of A stays out of both rotations.
        wr(a, static_cast<u8>((v << 4) | (A & 0x0F)));
        A = static_cast<u8>((A & 0xF0) | (v >> 4));
        F = static_cast<u8>((F & kZ80FlagC) | sz53(A) | parity[A]);
        t += 18;
        break;
    }
    case 0xA0:
    case 0xA8:
    case 0xB0:
    case 0xB8: { // LDI LDD LDIR LDDR
        // Bit 3 of the opcode selects the decrementing forms. Adding 0xFFFF and cutting to 16 bits
        // is the same as subtracting 1, so one expression serves both directions. Bit 4 selects
        // the repeating forms.
        u16 step = (op2 & 0x08) ? 0xFFFF : 1;
        u8 v = rd(hl());
        u16 to = de();
        wr(to, v);
        setHL(static_cast<u16>(hl() + step));
        setDE(static_cast<u16>(to + step));
        // BC is lowered before the test, so a start value of 0 becomes 0xFFFF and the repeating
        // forms copy 65,536 bytes.
        u16 n = static_cast<u16>(bc() - 1);
        setBC(n);
        // PV says whether BC still has something left, and S, Z and C survive the copy.
        F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagC)) | (n ? kZ80FlagPV : 0) | (v & 0x28));
        if ((op2 & 0x10) && n) {
            t += 21;
            // Address of the ED byte. PC goes back to it, so if the frame ends between two
            // repeats, the interrupt returns to the instruction and the copy goes on from the
            // registers.
            const u16 at = static_cast<u16>(PC - 2);
            PC = at;
            // In step mode a single byte is copied per call and the caller sees PC back on the
            // instruction. Since this block is then left out of the build, a stepping bus needs no
            // mem member.
            if constexpr (!kStep) {
                // The repeats run here while the frame lasts: each would fetch the same two
                // bytes again (two refresh steps), unless the copy just wrote over them. The
                // pairs stay in registers until the last repeat; the flags are the last one's.
                u16 from = hl(), dst = de();
                // Counts the repeats run in this loop and not through the dispatch, to make up the
                // refresh counter at the end.
                u32 repeats = 0;
                // to is the last address written. A 16-bit distance of 0 or 1 from at means one of
                // the two opcode bytes has just been replaced, so the loop stops and the dispatch
                // fetches what is there now. Addresses below at wrap to large distances and pass.
                while (t <= kLast && static_cast<u16>(to - at) > 1) {
                    // The repeats the frame and the count leave, when they copy within plain
                    // memory, clear of the instruction's own two bytes and of the ends of the
                    // address space: one loop, byte by byte as the repeats would.
                    const u32 fit = (kLast - t) / 21 + 1;
                    // fit is the number of repeats that can still start within the frame. At t =
                    // 69,845 it is 42 / 21 + 1 = 3, starting at 69,845, 69,866 and 69,887. n is at
                    // least 1 here, because the loop ends as soon as it reaches 0.
                    const u32 k = n < fit ? n : fit;
                    if (k > 1) {
                        const u32 last = k - 1;
                        // A descending copy starts at its highest address, so the low end lies
                        // last bytes below. From 0x9000 with k = 0x100 the range is 0x8F01 to
                        // 0x9000. A start below zero wraps in the unsigned type, and the signed
                        // comparison below catches it.
                        const u32 srcLo = step == 1 ? from : from - last,
                                  dstLo = step == 1 ? dst : dst - last;
                        const u32 srcHi = srcLo + last, dstHi = dstLo + last;
                        const u16 at1 = static_cast<u16>(at + 1);
                        // Only the destination must lie at 0x5B00 or above, since reading has no
                        // rule to apply. If a test fails, the single-byte path takes one step
                        // through the bus and the loop tries again, so an ascending copy that
                        // begins in screen memory switches to the block once dst reaches 0x5B00.
                        if (static_cast<s32>(srcLo) >= 0 && srcHi <= 0xFFFF &&
                            static_cast<s32>(dstLo) >= 0x5B00 && dstHi <= 0xFFFF &&
                            (at < dstLo || at > dstHi) && (at1 < dstLo || at1 > dstHi)) {
                            u8* const m = bus.mem;
                            // memcpy is allowed only when the two ranges share no byte.
                            if (dstHi < srcLo || srcHi < dstLo) {
                                memcpy(m + dstLo, m + srcLo, k); // apart: the order does not show
                            } else if (step == 1) {
                                // Overlapping ranges need the single steps in order, because a
                                // byte just written may be read again. With from = 0x8000 and dst
                                // = 0x8001 the first byte spreads over the whole range, the usual
                                // way to fill memory; memmove would shift the old contents
                                // instead.
                                for (u32 i = 0; i < k; i++)
                                    m[dst + i] = m[from + i];
                            } else {
                                // Descending in the same manner: both pointers start at the top
                                // and go down, so an overlap behaves as the repeats would make it.
                                for (u32 i = 0; i < k; i++)
                                    m[dst - i] = m[from - i];
                            }
                            // The last address written is the high end going up and the low end
                            // going down. The loop condition and the flags need this address and
                            // its byte, as if the bytes had been copied singly.
                            to = static_cast<u16>(step == 1 ? dstHi : dstLo);
                            v = m[to];
                            // For the descending forms 0xFFFF * k, cut to 16 bits, is minus k, so
                            // both pointers move the right way.
                            from = static_cast<u16>(from + step * k);
                            dst = static_cast<u16>(dst + step * k);
                            n = static_cast<u16>(n - k);
                            repeats += k;
                            if (!n) {
                                PC = static_cast<u16>(at + 2);
                                // The last repeat ends the instruction and costs 16 T-states, the
                                // others 21 each. For k = 3 that is 2 * 21 + 16 = 58.
                                t += 21 * last + 16;
                                break;
                            }
                            // Bytes remain, so k was the number that fits: the count is now past
                            // the frame, the loop condition fails, and PC stays on the
                            // instruction.
                            t += 21 * k;
                            continue;
                        }
                    }
                    // The path through the bus, for screen memory and the other ranges the block
                    // cannot take. It keeps the rules the bus applies to writes, one byte at a
                    // time.
                    repeats++;
                    v = rd(from);
                    to = dst;
                    wr(to, v);
                    from = static_cast<u16>(from + step);
                    dst = static_cast<u16>(dst + step);
                    n--;
                    if (!n) {
                        PC = static_cast<u16>(at + 2);
                        t += 16;
                        break;
                    }
                    t += 21;
                }
                // Two opcode bytes would have been fetched for each repeat; the dispatch has
                // already counted the first pass.
                R = static_cast<u8>(R + 2 * repeats);
                // The pairs were held in from, dst and n during the loop and must go back before
                // the frame can end, since a resumed copy starts from them.
                setHL(from);
                setDE(dst);
                setBC(n);
                // Rebuilt from the last byte and the final count: PV is clear if the copy finished
                // and set if the frame cut it short.
                F = static_cast<u8>((F & (kZ80FlagS | kZ80FlagZ | kZ80FlagC)) | (n ? kZ80FlagPV : 0) |
                                    (v & 0x28));
            }
        } else {
            t += 16;
        }
        break;
    }
    case 0xA1:
    case 0xA9:
    case 0xB1:
    case 0xB9: { // CPI CPD CPIR CPDR
        u16 step = (op2 & 0x08) ? 0xFFFF : 1;
        u8 v = rd(hl());
        // A itself is not changed; r serves for the flags and to detect a match.
        u8 r = static_cast<u8>(A - v);
        setHL(static_cast<u16>(hl() + step));
        u16 n = static_cast<u16>(bc() - 1);
        setBC(n);
        // The carry is kept, so a search does not disturb a running multi-byte calculation. Z
        // reports a match and PV that BC is not yet 0, which lets a program tell a match on the
        // last byte from a failed search.
        F = static_cast<u8>((F & kZ80FlagC) | sz53(r) | ((A & 0x0F) < (v & 0x0F) ? kZ80FlagH : 0) |
                            (n ? kZ80FlagPV : 0) | kZ80FlagN);
        // The search stops at a match or when BC runs out. Otherwise PC goes back over the two
        // opcode bytes and the next comparison comes through the dispatch, where the frame may end
        // in between.
        if ((op2 & 0x10) && n && r) {
            PC = static_cast<u16>(PC - 2);
            t += 21;
        } else {
            t += 16;
        }
        break;
    }
    case 0xA2:
    case 0xAA:
    case 0xB2:
    case 0xBA: { // INI IND INIR INDR
        u16 step = (op2 & 0x08) ? 0xFFFF : 1;
        // The port address is formed with B as it was before the count goes down.
        u8 v = bus.in(bc());
        wr(hl(), v);
        setHL(static_cast<u16>(hl() + step));
        // B alone is the counter, so a start value of 0 means 256 bytes.
        B = static_cast<u8>(B - 1);
        u8 pv = (C ^ parity[B]) & kZ80FlagPV;
        if (op2 & 0x08)
            pv ^= kZ80FlagPV;
        F = static_cast<u8>((B & 0xA8) | (B == 0 ? kZ80FlagZ : 0) | kZ80FlagN | pv | (F & kZ80FlagC));
        // The repeating forms go on until B is 0, fetching the instruction again for each byte.
        if ((op2 & 0x10) && B) {
            PC = static_cast<u16>(PC - 2);
            t += 21;
        } else {
            t += 16;
        }
        break;
    }
    case 0xA3:
    case 0xAB:
    case 0xB3:
    case 0xBB: { // OUTI OUTD OTIR OTDR
        u16 step = (op2 & 0x08) ? 0xFFFF : 1;
        u8 v = rd(hl());
        // B goes down before the output, so the port's high byte carries the new count, the other
        // way round from the input forms.
        B = static_cast<u8>(B - 1);
        bus.out(bc(), v);
        setHL(static_cast<u16>(hl() + step));
        F = static_cast<u8>((B & 0xA8) | (B == 0 ? kZ80FlagZ : 0) | kZ80FlagH | kZ80FlagN | (F & kZ80FlagC));
        if ((op2 & 0x10) && B) {
            // Back over both opcode bytes, so each further byte is a full instruction of its own
            // to the frame budget and the refresh counter.
            PC = static_cast<u16>(PC - 2);
            t += 21;
        } else {
            t += 16;
        }
        break;
    }
    default:
        // The remaining ED opcodes do nothing but pass their two bytes and take 8 T-states.
        t += 8;
        break;
    }
    // The cases break to this one ending, so the ED group shares a single dispatch.
    Z80_NEXT();
}
done:
#undef Z80_XY_NEXT
#undef Z80_NEXT
#undef Z80_DISPATCH
#undef Z80_LD_ROW
#undef Z80_ALU_ROW
    // All ways out arrive here, whether a single step, a spent budget or a runaway, so the state
    // is stored completely and in one place.
    st.a = A;
    st.f = F;
    st.b = B;
    st.c = C;
    st.d = D;
    st.e = E;
    st.h = H;
    st.l = L;
    st.a2 = A2;
    st.f2 = F2;
    st.b2 = B2;
    st.c2 = C2;
    st.d2 = D2;
    st.e2 = E2;
    st.h2 = H2;
    st.l2 = L2;
    st.ix = IX;
    st.iy = IY;
    st.sp = SP;
    st.pc = PC;
    st.i = I;
    // The full running counter is kept beside r0; cutting it to seven bits is left to z80VisibleR
    // and LD A,R.
    st.r = R;
    st.r0 = R0;
    st.iff1 = IFF1;
    st.iff2 = IFF2;
    st.im = IM;
    (void)pfx;
    return Z80RunResult{t, runaway};
}

// The frame interrupt: with IFF1 set, steps past a HALT at PC, pushes PC and continues at
// 0x0038 or through the vector at I * 256 + 255 (interrupt-mode code 3). Costs no T-states.
template <class Bus> inline void z80FrameInterrupt(Z80State& st, Bus& bus) {
    // With interrupts disabled nothing happens, so a processor halted after DI stays on its HALT
    // and spends the next frame there as well.
    if (!st.iff1)
        return;
    // A run leaves PC on the HALT opcode. Without this step the handler would return to the HALT
    // and the program would not get past it.
    if (bus.read(st.pc) == 0x76)
        st.pc++;
    // The same layout as push inside z80Run, low byte at the new SP, so RET, RETI and RETN can all
    // take the address back.
    st.sp = static_cast<u16>(st.sp - 2);
    bus.write(st.sp, static_cast<u8>(st.pc));
    bus.write(static_cast<u16>(st.sp + 1), static_cast<u8>(st.pc >> 8));
    if (st.im == 3) {
        // With I = 0x39 the vector is read from 0x39FF and 0x3A00, low byte first. With I = 0xFF
        // the second address wraps to 0x0000.
        u16 v = static_cast<u16>(st.i * 256 + 255);
        u8 lo = bus.read(v);
        st.pc = static_cast<u16>(lo | (bus.read(static_cast<u16>(v + 1)) << 8));
    } else {
        st.pc = 0x0038;
    }
    // Both flip-flops are cleared, so the handler is not interrupted again until the program runs
    // EI.
    st.iff1 = st.iff2 = 0;
}
