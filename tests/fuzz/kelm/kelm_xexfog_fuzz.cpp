// The fog table scan over an executable image as the HD fog reads it from the user's copy.
#include <cstddef>
#include <cstdint>

#include "kelm/kelm_fog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fogrow rows[128];
    const s32 n = kelmFogScan(data, size, rows, 128);
    volatile u32 sink = 0;
    for (s32 i = 0; i < n; i++) {
        sink = sink + static_cast<u32>(rows[i].level) + static_cast<u32>(rows[i].end) + rows[i].rgb;
    }
    return 0;
}
