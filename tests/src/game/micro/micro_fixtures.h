#pragma once
// Fixtures of the emulated machine's tests: programs assembled by z80asm, .SNA snapshots built
// field by field, the parity table by its definition and a flat 64 KB bus that runs one
// instruction a call.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "game/micro/z80_core.h"
#include "process.h"
#include "tempdir.h"

namespace mt {

// The bytes z80asm makes of `source`; an empty result (and a test failure) when it refuses.
inline std::vector<u8> assemble(const std::string& source) {
    tst::TempDir dir;
    if (!tst::writeFile(dir.file("p.asm"), source)) {
        ADD_FAILURE() << "cannot write the program";
        return {};
    }
    const tst::ProcessResult r = tst::runProcess({MICRO_Z80ASM, "-o", dir.file("p.bin"), dir.file("p.asm")});
    if (r.exitCode != 0) {
        ADD_FAILURE() << "z80asm: " << r.err;
        return {};
    }
    const std::string bin = tst::readFile(dir.file("p.bin"));
    return std::vector<u8>(bin.begin(), bin.end());
}

// Entry n is 4 when n has an even number of set bits.
inline std::array<u8, 256> parityTable() {
    std::array<u8, 256> t{};
    for (int n = 0; n < 256; n++) {
        t[n] = (__builtin_popcount(n) % 2 == 0) ? 4 : 0;
    }
    return t;
}

// Flat writable memory, ports answered by `portValue`, every write and port write logged.
inline u8 portValue(u16 port) {
    return static_cast<u8>((port * 0x9E37u) >> 7);
}

struct FlatBus {
    static constexpr bool kStep = true;
    u8* mem;
    std::vector<u16> writes;
    std::vector<std::pair<u16, u8>> outs;

    u8 read(u16 addr) { return mem[addr]; }
    void write(u16 addr, u8 v) {
        mem[addr] = v;
        writes.push_back(addr);
    }
    u8 in(u16 port) { return portValue(port); }
    void out(u16 port, u8 v) { outs.emplace_back(port, v); }
};

// A 48K .SNA: the 27-byte header from the registers and the RAM image of 0x4000-0xFFFF.
struct SnaFields {
    u8 i = 0, r = 0, iffByte = 0, imByte = 1, border = 7;
    u8 a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    u8 a2 = 0, f2 = 0, b2 = 0, c2 = 0, d2 = 0, e2 = 0, h2 = 0, l2 = 0;
    u16 ix = 0, iy = 0, sp = 0;
};

inline std::vector<u8> makeSna(const SnaFields& s, const std::vector<u8>& ram) {
    std::vector<u8> v = {s.i,
                         s.l2,
                         s.h2,
                         s.e2,
                         s.d2,
                         s.c2,
                         s.b2,
                         s.f2,
                         s.a2,
                         s.l,
                         s.h,
                         s.e,
                         s.d,
                         s.c,
                         s.b,
                         static_cast<u8>(s.iy),
                         static_cast<u8>(s.iy >> 8),
                         static_cast<u8>(s.ix),
                         static_cast<u8>(s.ix >> 8),
                         s.iffByte,
                         s.r,
                         s.f,
                         s.a,
                         static_cast<u8>(s.sp),
                         static_cast<u8>(s.sp >> 8),
                         s.imByte,
                         s.border};
    std::vector<u8> image(49152, 0);
    for (size_t k = 0; k < ram.size() && k < image.size(); k++) {
        image[k] = ram[k];
    }
    v.insert(v.end(), image.begin(), image.end());
    return v;
}

} // namespace mt
