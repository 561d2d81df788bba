// A run-length picture from the cartridge or a mod, decoded into the title's buffer and into
// a buffer of the size the input's first byte picks: nothing is written outside either.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/menu/title_rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x40000) {
        return 0;
    }
    std::vector<u8> backdrop(0x40400);
    const s32 n = rle_expand_8bit(data + 1, size - 1, backdrop.data(), backdrop.size());
    if (n > static_cast<s32>(backdrop.size())) {
        __builtin_trap();
    }
    std::vector<u8> small(data[0]);
    const s32 m = rle_expand_8bit(data + 1, size - 1, small.data(), small.size());
    if (m > static_cast<s32>(small.size())) {
        __builtin_trap();
    }
    return 0;
}
