// The processor's frame on the emulated machine: the machine's bus (ROM, screen cells, ports)
// under the shared interpreter, then the frame interrupt.
#include "game/micro/micro.h"
#include "game/micro/micro_input.h"
#include "game/micro/z80_core.h"

namespace {

struct MachineBus {
    static constexpr bool kStep = false;
    u8* mem;
    u8* dirty;

    __attribute__((always_inline)) u8 read(u16 addr) const { return mem[addr]; }
    __attribute__((always_inline)) void write(u16 addr, u8 value) const {
        if (addr >= 0x5B00) {
            mem[addr] = value; // most writes: plain memory
        } else if (addr >= 0x4000) {
            mem[addr] = value;
            // The character cell that shows this bitmap or attribute byte.
            dirty[addr < 0x5800 ? (((addr >> 3) & 0x300) | (addr & 0xFF)) : addr - 0x5800] = 1;
        }
        // Below 0x4000 the ROM cannot be changed by the program.
    }
    __attribute__((always_inline)) u8 in(u16 port) const {
        return micro_input_handling(static_cast<u8>(port >> 8), static_cast<u8>(port));
    }
    __attribute__((always_inline)) void out(u16 port, u8 value) const {
        sub_GAME_7F0D37DC(static_cast<u8>(port), value);
    }
};

u32 s_lastTStates;

} // namespace

u32 microLastFrameTStates(void) {
    return s_lastTStates;
}

void micro_hw_emulation(void) {
    if (!microMachineBuilt()) {
        return;
    }
    Z80State st;
    st.a = spec_A;
    st.f = spec_F;
    st.b = spec_B;
    st.c = spec_C;
    st.d = spec_D;
    st.e = spec_E;
    st.h = spec_H;
    st.l = spec_L;
    st.a2 = spec_A_;
    st.f2 = spec_F_;
    st.b2 = spec_B_;
    st.c2 = spec_C_;
    st.d2 = spec_D_;
    st.e2 = spec_E_;
    st.h2 = spec_H_;
    st.l2 = spec_L_;
    st.ix = spec_IX;
    st.iy = spec_IY;
    st.sp = spec_SP;
    st.pc = spec_PC;
    st.i = spec_I;
    // The running counter starts from the stored value every frame.
    st.r = st.r0 = spec_R;
    st.iff1 = spec_IFF2_lower;
    st.iff2 = spec_IFF2_upper;
    st.im = spec_IM;

    MachineBus bus{ptr_micro_roms, ptr_300alloc};
    const Z80RunResult run = z80Run(st, bus, ptr_pc_keyboard_table_alloc);
    s_lastTStates = run.tstates;
    if (!run.runaway) {
        z80FrameInterrupt(st, bus);
    }

    spec_A = st.a;
    spec_F = st.f;
    spec_B = st.b;
    spec_C = st.c;
    spec_D = st.d;
    spec_E = st.e;
    spec_H = st.h;
    spec_L = st.l;
    spec_A_ = st.a2;
    spec_F_ = st.f2;
    spec_B_ = st.b2;
    spec_C_ = st.c2;
    spec_D_ = st.d2;
    spec_E_ = st.e2;
    spec_H_ = st.h2;
    spec_L_ = st.l2;
    spec_IX = st.ix;
    spec_IY = st.iy;
    spec_SP = st.sp;
    spec_PC = st.pc;
    spec_I = st.i;
    spec_R = st.r0;
    spec_IFF2_lower = st.iff1;
    spec_IFF2_upper = st.iff2;
    spec_IM = st.im;
}
