// One emulated frame (69,888 T-states) of a mixed program that never halts: the machine's own
// frame against libz80ex stepping the same program for as many T-states. Frames a second are
// the items processed; real time is 60 frames a second. The machine's frame also reports its
// multiple of real time (goal: at least 500, and 1,000 for twice that margin) and, timing
// libz80ex in the same run, how many times faster it is (goal: at least 3.5). Both counters
// come from the thread's CPU time, so that a loaded machine taking the core away does not
// move them.
#include <benchmark/benchmark.h>

#include <z80ex/z80ex.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/micro/micro.h"

namespace {

constexpr u16 kOrg = 0x8000;

std::vector<u8> program() {
    std::ifstream in(MICRO_MIX_BIN, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A snapshot with the program at 0x8000, its address on the stack at 0xF000, interrupts off.
std::vector<u8> snapshot(const std::vector<u8>& code) {
    std::vector<u8> sna(kMicroSnaBytes, 0);
    sna[23] = 0x00;
    sna[24] = 0xF0;
    sna[25] = 1;
    for (size_t k = 0; k < code.size(); k++) {
        sna[kMicroSnaHeaderBytes + kOrg - 0x4000 + k] = code[k];
    }
    sna[kMicroSnaHeaderBytes + 0xF000 - 0x4000] = kOrg & 0xFF;
    sna[kMicroSnaHeaderBytes + 0xF001 - 0x4000] = kOrg >> 8;
    return sna;
}

// CPU seconds this thread has run.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

u8 g_mem[65536];

Z80EX_BYTE memRead(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void*) {
    return g_mem[addr];
}
void memWrite(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void*) {
    g_mem[addr] = value;
}
Z80EX_BYTE portRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) {
    return 0xFF;
}
void portWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE intRead(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

// Seconds that libz80ex takes for `frames` frames of the program.
double z80exFrames(const std::vector<u8>& code, int64_t frames) {
    std::copy(code.begin(), code.end(), g_mem + kOrg);
    Z80EX_CONTEXT* cpu = z80ex_create(memRead, nullptr, memWrite, nullptr, portRead, nullptr, portWrite,
                                      nullptr, intRead, nullptr);
    z80ex_set_reg(cpu, regPC, kOrg);
    const double t0 = threadSeconds();
    for (int64_t f = 0; f < frames; f++) {
        int t = 0;
        while (t < 69888) {
            t += z80ex_step(cpu);
        }
    }
    const double seconds = threadSeconds() - t0;
    benchmark::DoNotOptimize(z80ex_get_reg(cpu, regPC));
    z80ex_destroy(cpu);
    return seconds;
}

void BM_MicroFrameMixed(benchmark::State& state) {
    const std::vector<u8> code = program();
    if (code.empty()) {
        state.SkipWithError("no assembled program");
        return;
    }
    static std::vector<u8> parity(256), texture(kMicroTextureBytes), dirty(kMicroCells), memory(65536);
    const std::vector<u8> rom(kMicroRomBytes, 0);
    const std::vector<u8> sna = snapshot(code);
    if (!microMachineSetUp(parity.data(), texture.data(), dirty.data(), memory.data(), rom.data(),
                           static_cast<u32>(rom.size()), sna.data(), static_cast<u32>(sna.size()), 0)) {
        state.SkipWithError("machine not built");
        return;
    }
    const double t0 = threadSeconds();
    for (auto _ : state) {
        run_micro_game();
    }
    const double ours = threadSeconds() - t0;
    benchmark::DoNotOptimize(spec_PC);
    state.SetItemsProcessed(state.iterations());
    const double theirs = z80exFrames(code, state.iterations());
    const double frames = static_cast<double>(state.iterations());
    state.counters["times_real_time"] = ours > 0 ? frames / 60.0 / ours : 0;
    state.counters["times_real_time_goal"] = 500;     // at least
    state.counters["times_real_time_goal_2x"] = 1000; // at least, with twice the margin
    state.counters["times_libz80ex"] = ours > 0 ? theirs / ours : 0;
    state.counters["times_libz80ex_goal"] = 3.5; // at least
}
BENCHMARK(BM_MicroFrameMixed);

void BM_Z80exFrameMixed(benchmark::State& state) {
    const std::vector<u8> code = program();
    if (code.empty()) {
        state.SkipWithError("no assembled program");
        return;
    }
    std::copy(code.begin(), code.end(), g_mem + kOrg);
    Z80EX_CONTEXT* cpu = z80ex_create(memRead, nullptr, memWrite, nullptr, portRead, nullptr, portWrite,
                                      nullptr, intRead, nullptr);
    z80ex_set_reg(cpu, regPC, kOrg);
    for (auto _ : state) {
        int t = 0;
        while (t < 69888) {
            t += z80ex_step(cpu);
        }
    }
    benchmark::DoNotOptimize(z80ex_get_reg(cpu, regPC));
    z80ex_destroy(cpu);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Z80exFrameMixed);

} // namespace
