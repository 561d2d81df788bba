#pragma once
// A whole emulated machine for tests: a ROM image assembled by z80asm from address 0, a .SNA
// snapshot holding assembled blocks of RAM and the program counter on its stack, and the
// machine built from them on buffers of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/micro/micro.h"
#include "micro_fixtures.h"

namespace mt {

// `source` assembled from address 0 and padded with zeros to 16,384 bytes.
inline std::vector<u8> romImage(const std::string& source) {
    std::vector<u8> rom = assemble("    org 0\n" + source + "\n");
    rom.resize(kMicroRomBytes, 0);
    return rom;
}

// Assembled blocks placed in RAM, the program counter `pc` stored at `fields.sp` as a
// snapshot keeps it.
inline std::vector<u8> snapshot(const SnaFields& fields, u16 pc,
                                const std::vector<std::pair<u16, std::string>>& blocks) {
    std::vector<u8> ram(kMicroRamBytes, 0);
    for (const auto& [org, source] : blocks) {
        const std::vector<u8> code = assemble("    org " + std::to_string(org) + "\n" + source + "\n");
        for (size_t k = 0; k < code.size(); k++) {
            ram[(org + k - 0x4000) & 0xFFFF] = code[k];
        }
    }
    ram[fields.sp - 0x4000] = static_cast<u8>(pc);
    ram[static_cast<u16>(fields.sp + 1) - 0x4000] = static_cast<u8>(pc >> 8);
    return makeSna(fields, ram);
}

struct Machine {
    std::vector<u8> parity = std::vector<u8>(256);
    std::vector<u8> texture = std::vector<u8>(kMicroTextureBytes);
    std::vector<u8> dirty = std::vector<u8>(kMicroCells);
    std::vector<u8> memory = std::vector<u8>(65536);

    bool build(const std::vector<u8>& rom, const std::vector<u8>& sna, s32 game = 0) {
        return microMachineSetUp(parity.data(), texture.data(), dirty.data(), memory.data(), rom.data(),
                                 static_cast<u32>(rom.size()), sna.data(), static_cast<u32>(sna.size()),
                                 game);
    }
};

} // namespace mt
