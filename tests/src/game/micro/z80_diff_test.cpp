// The interpreter against an independent Z80 emulator (libz80ex): random states, one
// instruction of every opcode and prefix form each, comparing every register, the visible R,
// the flip-flops, the interrupt mode, memory, port writes and T-states. Where this machine
// deliberately differs from the hardware, the reference's answer is first turned into this
// machine's by the documented rule; nothing else is masked. HALT and the interrupt are tested
// with whole frames elsewhere.
#include <gtest/gtest.h>

#include <z80ex/z80ex.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "micro_fixtures.h"

namespace {

constexpr u8 S = kZ80FlagS, Z = kZ80FlagZ, F5 = kZ80Flag5, H = kZ80FlagH, F3 = kZ80Flag3, PV = kZ80FlagPV,
             N = kZ80FlagN, C = kZ80FlagC;

// The reference's 64 KB of memory and its logs are globals, as the callbacks below are plain
// functions and get a null user pointer. The logs let run() compare and restore just the touched
// addresses instead of all 65536.
u8 g_ref[65536];
std::vector<u16> g_refWrites;
std::vector<std::pair<u16, u8>> g_refOuts;

Z80EX_BYTE refRead(Z80EX_CONTEXT*, Z80EX_WORD a, int, void*) {
    return g_ref[a];
}
void refWrite(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void*) {
    g_ref[a] = v;
    g_refWrites.push_back(a);
}
Z80EX_BYTE refIn(Z80EX_CONTEXT*, Z80EX_WORD port, void*) {
    return mt::portValue(port);
}
void refOut(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE v, void*) {
    g_refOuts.emplace_back(port, v);
}
Z80EX_BYTE refIntVector(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

// The reference's interrupt mode for an interrupt-mode code.
int modeOfCode(u8 code) {
    static const int kMode[4] = {0, 0, 1, 2};
    return kMode[code & 3];
}

// What one instruction left: registers, visible R, flip-flops, mode, T-states.
struct Outcome {
    // outcomeOf() fills this struct by position, so the field order here and its initialiser list
    // must change together; two swapped bytes would still compile.
    u8 a, f, b, c, d, e, h, l, a2, f2, b2, c2, d2, e2, h2, l2;
    u16 ix, iy, sp, pc;
    u8 i, r, iff1, iff2;
    int mode;
    u32 t;
};

// The instruction form: index prefixes, then the opcode bytes.
struct Form {
    // These bytes may be fewer than the whole instruction. Operands beyond them are whatever
    // random memory follows PC, the same for both emulators.
    std::vector<u8> bytes;
    std::string name() const {
        std::string s;
        // Two hex digits, a space and the terminator fill the four bytes exactly.
        char buf[4];
        for (u8 b : bytes) {
            snprintf(buf, sizeof buf, "%02X ", b);
            s += buf;
        }
        return s;
    }
};

// The three memories start equal and run() makes them equal again after each state. In between,
// base_ keeps the bytes as they were before the instruction, g_ref takes the reference's writes
// and ours_ takes this interpreter's.
class Z80Diff : public ::testing::Test {
  protected:
    void SetUp() override {
        parity_ = mt::parityTable();
        // A fixed seed gives the same memory in each run, so a reported failure can be repeated.
        std::mt19937 rng(20261217);
        for (u8& b : base_) {
            b = static_cast<u8>(rng());
        }
        memcpy(orig_, base_, sizeof orig_);
        memcpy(ours_, base_, sizeof ours_);
        memcpy(g_ref, base_, sizeof g_ref);
        cpu_ = z80ex_create(refRead, nullptr, refWrite, nullptr, refIn, nullptr, refOut, nullptr,
                            refIntVector, nullptr);
    }
    void TearDown() override { z80ex_destroy(cpu_); }

    // Gives one random machine state, with n steering some states to rare cases. The order of the
    // draws is part of the test data: adding or moving a call to rng changes every state after it.
    Z80State randomState(std::mt19937& rng, int n) {
        Z80State s{};
        u8* regs[] = {&s.a,  &s.f,  &s.b,  &s.c,  &s.d,  &s.e,  &s.h,  &s.l, &s.a2,
                      &s.f2, &s.b2, &s.c2, &s.d2, &s.e2, &s.h2, &s.l2, &s.i};
        for (u8* p : regs) {
            *p = static_cast<u8>(rng());
        }
        s.ix = static_cast<u16>(rng());
        s.iy = static_cast<u16>(rng());
        s.sp = static_cast<u16>(rng());
        s.pc = static_cast<u16>(rng());
        // Both R fields start from one byte, the same one that reference() loads, so the visible R
        // agrees before the instruction runs.
        s.r = s.r0 = static_cast<u8>(rng());
        s.iff1 = rng() & 1;
        s.iff2 = rng() & 1;
        s.im = rng() & 3;
        if (n % 9 == 0) {
            // An instruction longer than two bytes then runs on from 0xFFFF to 0x0000.
            s.pc = 0xFFFE; // operands and displacements wrap
        }
        if (n % 4 == 1) {
            // B and C are each 0 or 1 here, so BC is 0x0000, 0x0001, 0x0100 or 0x0101. Fully
            // random values would seldom hit the last turn of a repeating block instruction, where
            // the counter reaches 0 and PC moves on.
            s.b = rng() & 1; // block instructions that end
            s.c = rng() & 1;
        }
        return s;
    }

    // Loads the state into the reference, runs one whole instruction and reads everything back. It
    // changes g_ref and the two logs, which run() has to undo afterwards.
    Outcome reference(const Z80State& s) {
        z80ex_reset(cpu_);
        z80ex_set_reg(cpu_, regAF, static_cast<u16>((s.a << 8) | s.f));
        z80ex_set_reg(cpu_, regBC, static_cast<u16>((s.b << 8) | s.c));
        z80ex_set_reg(cpu_, regDE, static_cast<u16>((s.d << 8) | s.e));
        z80ex_set_reg(cpu_, regHL, static_cast<u16>((s.h << 8) | s.l));
        z80ex_set_reg(cpu_, regAF_, static_cast<u16>((s.a2 << 8) | s.f2));
        z80ex_set_reg(cpu_, regBC_, static_cast<u16>((s.b2 << 8) | s.c2));
        z80ex_set_reg(cpu_, regDE_, static_cast<u16>((s.d2 << 8) | s.e2));
        z80ex_set_reg(cpu_, regHL_, static_cast<u16>((s.h2 << 8) | s.l2));
        z80ex_set_reg(cpu_, regIX, s.ix);
        z80ex_set_reg(cpu_, regIY, s.iy);
        z80ex_set_reg(cpu_, regSP, s.sp);
        z80ex_set_reg(cpu_, regPC, s.pc);
        z80ex_set_reg(cpu_, regI, s.i);
        z80ex_set_reg(cpu_, regR, s.r);
        // The reference keeps bit 7 of R apart, because instruction fetches count only in the low
        // seven bits: 0xFF is followed by 0x80 and not by 0x00.
        z80ex_set_reg(cpu_, regR7, s.r & 0x80);
        z80ex_set_reg(cpu_, regIFF1, s.iff1);
        z80ex_set_reg(cpu_, regIFF2, s.iff2);
        z80ex_set_reg(cpu_, regIM, static_cast<u16>(modeOfCode(s.im)));
        // Emptied before the step, so the logs hold this instruction's writes alone.
        g_refWrites.clear();
        g_refOuts.clear();
        u32 t = 0;
        // A nonzero type means that the step took only a prefix, so the loop goes on until the
        // opcode itself has run. The T-states are summed over all steps, as this interpreter
        // reports one total.
        do {
            t += static_cast<u32>(z80ex_step(cpu_)); // a prefix is a step of its own
        } while (z80ex_last_op_type(cpu_) != 0);
        auto pair = [&](Z80_REG_T r) { return z80ex_get_reg(cpu_, r); };
        Outcome o{};
        o.a = static_cast<u8>(pair(regAF) >> 8);
        o.f = static_cast<u8>(pair(regAF));
        o.b = static_cast<u8>(pair(regBC) >> 8);
        o.c = static_cast<u8>(pair(regBC));
        o.d = static_cast<u8>(pair(regDE) >> 8);
        o.e = static_cast<u8>(pair(regDE));
        o.h = static_cast<u8>(pair(regHL) >> 8);
        o.l = static_cast<u8>(pair(regHL));
        o.a2 = static_cast<u8>(pair(regAF_) >> 8);
        o.f2 = static_cast<u8>(pair(regAF_));
        o.b2 = static_cast<u8>(pair(regBC_) >> 8);
        o.c2 = static_cast<u8>(pair(regBC_));
        o.d2 = static_cast<u8>(pair(regDE_) >> 8);
        o.e2 = static_cast<u8>(pair(regDE_));
        o.h2 = static_cast<u8>(pair(regHL_) >> 8);
        o.l2 = static_cast<u8>(pair(regHL_));
        o.ix = pair(regIX);
        o.iy = pair(regIY);
        o.sp = pair(regSP);
        o.pc = pair(regPC);
        o.i = static_cast<u8>(pair(regI));
        o.r = static_cast<u8>((pair(regR) & 0x7F) | (pair(regR7) & 0x80));
        o.iff1 = static_cast<u8>(pair(regIFF1));
        o.iff2 = static_cast<u8>(pair(regIFF2));
        o.mode = pair(regIM);
        o.t = t;
        return o;
    }

    // The mode goes through modeOfCode() here as in reference(), so both sides are compared as
    // modes 0 to 2.
    static Outcome outcomeOf(const Z80State& m, u32 t) {
        return Outcome{m.a,
                       m.f,
                       m.b,
                       m.c,
                       m.d,
                       m.e,
                       m.h,
                       m.l,
                       m.a2,
                       m.f2,
                       m.b2,
                       m.c2,
                       m.d2,
                       m.e2,
                       m.h2,
                       m.l2,
                       m.ix,
                       m.iy,
                       m.sp,
                       m.pc,
                       m.i,
                       z80VisibleR(m),
                       m.iff1,
                       m.iff2,
                       modeOfCode(m.im),
                       t};
    }

    // Where this machine's rules differ from the hardware's, the reference's outcome becomes
    // this machine's. Returns the F bits and A bits that still compare.
    struct Masks {
        // A set bit is compared and a cleared bit is ignored; the defaults compare everything.
        u8 a = 0xFF, f = 0xFF;
    };
    // Takes the state from before the instruction and rewrites the reference's outcome in place.
    // It decodes the instruction again from base_, since g_ref may already hold what the
    // instruction wrote, even over its own operand or opcode.
    Masks toThisMachine(const Z80State& s, Outcome& o) {
        Masks m;
        auto mem = [&](u16 a) { return base_[a]; };
        auto code = [&](size_t k) {
            return mem(static_cast<u16>(s.pc + k));
        }; // the form's bytes and what follows
        size_t i = 0;
        u8 idx = 0;
        // The last index prefix wins: for DD FD 7E, i ends at 2 and idx at 0xFD, so IY is used.
        // The chain can also run on into the random bytes after the form.
        while (code(i) == 0xDD || code(i) == 0xFD) {
            idx = code(i++);
        }
        const u16 at = static_cast<u16>(s.pc + i); // address of the opcode after the prefixes
        const u8 op = code(i);
        // This means something only when idx is set; without a prefix it is simply IY, so users
        // test idx first.
        const u16 xy = idx == 0xDD ? s.ix : s.iy;
        const u16 hl = static_cast<u16>((s.h << 8) | s.l);
        // The operand of an 8-bit register field, with the index halves and (XY+d) under a prefix.
        auto field = [&](u8 n) -> u8 {
            switch (n) {
            case 0:
                return s.b;
            case 1:
                return s.c;
            case 2:
                return s.d;
            case 3:
                return s.e;
            case 4:
                return idx ? static_cast<u8>(xy >> 8) : s.h;
            case 5:
                return idx ? static_cast<u8>(xy) : s.l;
            case 6:
                // The displacement is the signed byte after the opcode: with IX at 0x1000 and 0xFE
                // there, the operand is at 0x0FFE.
                return idx ? mem(static_cast<u16>(xy + static_cast<s8>(mem(static_cast<u16>(at + 1)))))
                           : mem(hl);
            default:
                return s.a;
            }
        };
        auto setReg = [&](u8 n, u8 v) {
            // Field 6 is memory and has no register here, so callers must leave it out. Fields 4
            // and 5 are plain H and L even under an index prefix.
            u8* regs[8] = {&o.b, &o.c, &o.d, &o.e, &o.h, &o.l, nullptr, &o.a};
            *regs[n] = v;
        };
        if (op == 0xED) {
            const u8 ed = code(i + 1);
            // An index prefix has no effect before ED, so the address is HL whatever idx holds.
            const u8 byte = mem(hl);
            switch (ed) {
            case 0xA0:
            case 0xA8:
            case 0xB0:
            case 0xB8: // bits 5 and 3 from the byte moved
                o.f = static_cast<u8>((o.f & ~(F5 | F3)) | (byte & (F5 | F3)));
                break;
            case 0xA1:
            case 0xA9:
            case 0xB1:
            case 0xB9: // bits 5 and 3 from A minus the byte
                // With A at 0x30 and the byte at 0x08 the difference is 0x28, which sets both
                // bits. The other flags stay as the reference left them.
                o.f = static_cast<u8>((o.f & ~(F5 | F3)) | ((s.a - byte) & (F5 | F3)));
                break;
            case 0xA2:
            case 0xAA:
            case 0xB2:
            case 0xBA: { // H 0, N 1, C kept, P/V from C and B's parity
                const u8 nb = static_cast<u8>(s.b - 1);
                // With B at 4 the decremented value 3 has even parity, so the table gives the P/V
                // bit. If bit 2 of C is 0, P/V is set for 0xA2 and 0xB2, and the test of opcode
                // bit 3 below turns it to 0 for 0xAA and 0xBA.
                u8 pv = static_cast<u8>((s.c ^ parity_[nb]) & PV);
                if (ed & 0x08) {
                    pv ^= PV;
                }
                // Carry comes from F before the instruction, not from the reference's result,
                // while S, Z and bits 5 and 3 are still the reference's.
                o.f = static_cast<u8>((o.f & (S | Z | F5 | F3)) | N | pv | (s.f & C));
                break;
            }
            case 0xA3:
            case 0xAB:
            case 0xB3:
            case 0xBB: // H 1, N 1, P/V 0, C kept
                o.f = static_cast<u8>((o.f & (S | Z | F5 | F3)) | H | N | (s.f & C));
                break;
            case 0x4D:
            case 0x55:
            case 0x5D:
            case 0x65:
            case 0x6D:
            case 0x75:
            case 0x7D: // IFF1 kept
                // 0x45 is not in this list, so for it the reference's IFF1 is compared unchanged.
                o.iff1 = s.iff1;
                break;
            default:
                break;
            }
            return m;
        }
        if (op == 0xCB && idx) {
            // In this form the displacement comes before the final opcode byte: DD CB FE 46 has FE
            // at i + 1 and 46 at i + 2.
            const u16 addr = static_cast<u16>(xy + static_cast<s8>(code(i + 1)));
            const u8 op2 = code(i + 2);
            const u8 v = mem(addr);
            if (op2 >= 0x40 && op2 < 0x80) {
                // S ends up 0 for every bit number, and bits 5 and 3 come from the byte read. Z,
                // H, P/V, N and C must still match the reference.
                o.f = static_cast<u8>((o.f & ~(S | F5 | F3)) | (v & (F5 | F3)));
                if ((op2 & 7) != 6) {
                    setReg(op2 & 7, v); // BIT copies the byte read into the register field
                }
            } else if (op2 >= 0x80) {
                o.t -= 3; // RES and SET (IX+d): 20, not 23
            }
            return m;
        }
        if (op == 0xCB) {
            const u8 op2 = code(i + 1);
            const u8 n = op2 & 7;
            if (op2 >= 0x40 && op2 < 0x80) {
                // idx is 0 here, as the indexed form has returned above, so field() gives the
                // plain registers.
                const u8 v = n == 6 ? mem(hl) : field(n);
                o.f = static_cast<u8>((o.f & ~(S | F5 | F3)) | (v & (F5 | F3)));
            } else if (op2 >= 0x80 && n == 6) {
                o.t -= 3; // RES and SET (HL): 12, not 15
            }
            return m;
        }
        if ((op >= 0xB8 && op <= 0xBF) || op == 0xFE) { // CP: bits 5 and 3 from the difference
            const u8 v = op == 0xFE ? mem(static_cast<u16>(at + 1)) : field(op & 7);
            // With A at 0x30 and an operand of 0x08 the difference 0x28 sets both bits, where the
            // operand itself would set only bit 3.
            o.f = static_cast<u8>((o.f & ~(F5 | F3)) | ((s.a - v) & (F5 | F3)));
            return m;
        }
        if (op == 0x27 && (s.f & N)) {
            // DAA after a subtraction: high correction above 0x9F, C = old C or the borrow.
            m.f = static_cast<u8>(~(H | C));
            // The hardware makes the 0x60 correction as soon as A is above 0x99, so the results
            // part for 0x9A to 0x9F with carry clear. From 0x9C, for example, the hardware takes
            // 0x66 and gives 0x36. A and F are left out of the comparison for these inputs.
            if (s.a >= 0x9A && s.a <= 0x9F && !(s.f & C)) {
                m.a = 0;
                m.f = 0;
            }
        }
        return m;
    }

    // Runs one form on `count` random states; returns the failures (the first few described).
    int run(const Form& form, int count, std::mt19937& rng, std::string& report) {
        int failures = 0;
        for (int n = 0; n < count; n++) {
            Z80State s = randomState(rng, n);
            std::vector<u16> placed;
            for (size_t k = 0; k < form.bytes.size(); k++) {
                const u16 a = static_cast<u16>(s.pc + k);
                // The form goes into all three memories: both emulators must fetch it, and
                // toThisMachine() decodes it from base_. The 16-bit address wraps, so a form at
                // 0xFFFE continues at 0x0000.
                ours_[a] = g_ref[a] = base_[a] = form.bytes[k];
                placed.push_back(a);
            }
            Outcome ref = reference(s);
            Masks masks = toThisMachine(s, ref);

            // Runs on a copy, because the failure report needs the starting PC, A and F from s.
            Z80State m = s;
            mt::FlatBus bus{ours_, {}, {}};
            // This single call has to take in the prefixes as well as the opcode, to match the
            // steps that reference() adds up.
            const u32 t = z80Run(m, bus, parity_.data()).tstates;
            Outcome got = outcomeOf(m, t);

            std::string why;
            auto cmp = [&](const char* what, unsigned a, unsigned b) {
                if (a != b) {
                    char buf[64];
                    snprintf(buf, sizeof buf, " %s=%X (ref %X)", what, a, b);
                    why += buf;
                }
            };
            cmp("A", got.a & masks.a, ref.a & masks.a);
            cmp("F", got.f & masks.f, ref.f & masks.f);
            cmp("B", got.b, ref.b), cmp("C", got.c, ref.c), cmp("D", got.d, ref.d), cmp("E", got.e, ref.e);
            cmp("H", got.h, ref.h), cmp("L", got.l, ref.l);
            cmp("A'", got.a2, ref.a2), cmp("F'", got.f2, ref.f2), cmp("B'", got.b2, ref.b2);
            cmp("C'", got.c2, ref.c2), cmp("D'", got.d2, ref.d2), cmp("E'", got.e2, ref.e2);
            cmp("H'", got.h2, ref.h2), cmp("L'", got.l2, ref.l2);
            cmp("IX", got.ix, ref.ix), cmp("IY", got.iy, ref.iy), cmp("SP", got.sp, ref.sp);
            cmp("PC", got.pc, ref.pc), cmp("I", got.i, ref.i), cmp("R", got.r, ref.r);
            cmp("IFF1", got.iff1, ref.iff1), cmp("IFF2", got.iff2, ref.iff2), cmp("IM", got.mode, ref.mode);
            cmp("T", got.t, ref.t);
            // Both write lists are walked, so a write made by only one side is found whichever
            // side it was. A write that leaves the old byte in place does not show.
            for (u16 a : bus.writes) {
                cmp("mem", ours_[a], g_ref[a]);
            }
            for (u16 a : g_refWrites) {
                cmp("mem", ours_[a], g_ref[a]);
            }
            // The logs must agree in port, value and order.
            if (bus.outs != g_refOuts) {
                why += " port writes differ";
            }
            if (!why.empty()) {
                // Only the first three failing states of a form are described, but all of them are
                // counted.
                if (failures++ < 3) {
                    char buf[96];
                    snprintf(buf, sizeof buf, "\n  %s(PC=%04X A=%02X F=%02X):", form.name().c_str(), s.pc,
                             s.a, s.f);
                    report += buf + why;
                }
            }
            // Memory back to the base for the next state.
            for (u16 a : placed) {
                // base_ must be restored first, since the loops below copy from it; otherwise the
                // form's bytes would stay in memory for later states. Neither emulator writes to
                // base_, so the placed addresses are the only ones to mend.
                base_[a] = orig_[a];
            }
            for (u16 a : bus.writes) {
                ours_[a] = g_ref[a] = base_[a];
            }
            for (u16 a : g_refWrites) {
                ours_[a] = g_ref[a] = base_[a];
            }
            for (u16 a : placed) {
                ours_[a] = g_ref[a] = base_[a];
            }
        }
        return failures;
    }

    // One generator serves the whole list, so a form's states depend on its place in it. The
    // single check at the end lets all forms run and gathers their failures in one report.
    void runAll(const std::vector<Form>& forms, int perForm) {
        std::mt19937 rng(7);
        std::string report;
        int failedForms = 0;
        for (const Form& f : forms) {
            if (run(f, perForm, rng, report) > 0) {
                failedForms++;
            }
        }
        EXPECT_EQ(failedForms, 0) << report;
    }

    std::array<u8, 256> parity_{};
    u8 base_[65536]; // memory before the instruction
    u8 orig_[65536]; // the same before any form was placed
    u8 ours_[65536];
    Z80EX_CONTEXT* cpu_ = nullptr;
};

// Of 120 states, 14 start at PC 0xFFFE and 30 have the small B and C values.
constexpr int kStatesPerForm = 120;

TEST_F(Z80Diff, UnprefixedOpcodes) {
    std::vector<Form> forms;
    for (int op = 0; op < 256; op++) {
        // The four prefix bytes have tests of their own below, and 0x76 is HALT.
        if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD && op != 0x76) {
            forms.push_back({{static_cast<u8>(op)}});
        }
    }
    runAll(forms, kStatesPerForm);
}

TEST_F(Z80Diff, CbOpcodes) {
    std::vector<Form> forms;
    for (int op = 0; op < 256; op++) {
        forms.push_back({{0xCB, static_cast<u8>(op)}});
    }
    runAll(forms, kStatesPerForm);
}

TEST_F(Z80Diff, EdOpcodes) {
    std::vector<Form> forms;
    for (int op = 0; op < 256; op++) {
        // All 256 second bytes run, including those with no documented instruction. A repeating
        // block instruction is compared after one turn, with PC back on it if it is to repeat.
        forms.push_back({{0xED, static_cast<u8>(op)}});
    }
    runAll(forms, kStatesPerForm);
}

TEST_F(Z80Diff, IndexPrefixedOpcodes) {
    std::vector<Form> forms;
    for (u8 pfx : {0xDD, 0xFD}) {
        for (int op = 0; op < 256; op++) {
            // CB is left to the next test because its opcode comes after a displacement. ED and
            // further prefixes stay in, with their remaining bytes taken from random memory.
            if (op != 0x76 && op != 0xCB) {
                forms.push_back({{pfx, static_cast<u8>(op)}});
            }
        }
    }
    runAll(forms, kStatesPerForm);
}

TEST_F(Z80Diff, IndexBitOpcodes) {
    std::vector<Form> forms;
    for (u8 pfx : {0xDD, 0xFD}) {
        for (int op = 0; op < 256; op++) {
            // As signed bytes these are 0, 127, -128 and -2, which covers both ends of the range.
            for (u8 d : {0x00, 0x7F, 0x80, 0xFE}) {
                forms.push_back({{pfx, 0xCB, d, static_cast<u8>(op)}});
            }
        }
    }
    // There are 2048 forms here, so each gets 30 states; four of those still start at PC 0xFFFE
    // and eight have small B and C values.
    runAll(forms, kStatesPerForm / 4);
}

TEST_F(Z80Diff, PrefixChainsAndEdAfterAPrefix) {
    // A second prefix replaces the first; ED ignores it.
    std::vector<Form> forms;
    for (u8 p1 : {0xDD, 0xFD}) {
        for (u8 p2 : {0xDD, 0xFD, 0xED}) {
            for (int op = 0; op < 256; op++) {
                // After two index prefixes these opcodes are passed over; after ED all 256 second
                // bytes are run.
                if (p2 != 0xED && (op == 0x76 || op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)) {
                    continue;
                }
                forms.push_back({{p1, p2, static_cast<u8>(op)}});
            }
            if (p2 != 0xED) {
                // CB after two prefixes gets two samples: BIT 0 at displacement 5 and, on the next
                // line, SET 0 at 0xFB, which is -5.
                forms.push_back({{p1, p2, 0xCB, 0x05, 0x46}});
                forms.push_back({{p1, p2, 0xCB, 0xFB, 0xC6}});
            }
        }
    }
    runAll(forms, kStatesPerForm / 4);
}

} // namespace
