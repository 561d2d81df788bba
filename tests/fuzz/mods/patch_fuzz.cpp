// Patch files (xdelta/VCDIFF, BPS, IPS) applied to a base image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mods/rompatch.h"

// Feeds the whole input as a patch against one fixed 64 KiB image, ignoring the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<u8> rom = [] {
        std::vector<u8> r(0x10000);
        for (size_t i = 0; i < r.size(); i++) {
            // Wraps at 256: index 37 gives 262, stored as 6.
            r[i] = static_cast<u8>(i * 7 + 3);
        }
        return r;
    }();
    u8* out = nullptr;
    u32 outlen = 0;
    char err[256];
    rompatchApply(rom.data(), static_cast<u32>(rom.size()), data, static_cast<u32>(size), &out, &outlen, err,
                  sizeof err);
    // Still null if no output was set, and freeing null does nothing.
    free(out);
    return 0;
}
