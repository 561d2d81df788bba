// Texture-pack images: the input is a PNG file as pngRead hands it to the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "texpack/pngread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    s32 w = 0, h = 0;
    u8* px = pngDecode(data, static_cast<u32>(size), "fuzz.png", &w, &h);
    if (px != nullptr) {
        // Touch every pixel so a short buffer shows.
        volatile u8 sum = 0;
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        for (size_t i = 0; i < n; i += 61) {
            sum = static_cast<u8>(sum + px[i]);
        }
        if (n) {
            sum = static_cast<u8>(sum + px[n - 1]);
        }
        free(px);
    }
    return 0;
}
