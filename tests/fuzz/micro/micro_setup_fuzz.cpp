// The emulator's machine built from a ROM image and a snapshot, then one frame run: the input
// is split in two at the position its first two bytes give.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/micro/micro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<u8> parity(256), texture(24576), dirty(768), memory(65536);
    if (size < 2 || size > 0x20000) {
        return 0;
    }
    const size_t split = (static_cast<size_t>(data[0]) << 8 | data[1]) * 4;
    const size_t romBytes = split < size - 2 ? split : size - 2;
    const u8* rom = data + 2;
    const u8* sna = rom + romBytes;
    const size_t snaBytes = size - 2 - romBytes;
    if (microMachineSetUp(parity.data(), texture.data(), dirty.data(), memory.data(), rom,
                          static_cast<u32>(romBytes), sna, static_cast<u32>(snaBytes), data[1] & 7, "rom",
                          "sna")) {
        microRunFrameAfterInput();
    }
    return 0;
}
