// Texture records walked in a CAFF container and each decoded in every format, plus the raw
// input decoded as texels of every format and a few sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kelm/kelmcaff.h"
#include "kelm/kelmtex.h"

namespace {

const int kFormats[] = {KLTEX_8888, KLTEX_DXT1, KLTEX_DXT3, KLTEX_DXT5};

void decodeAll(const u8* d, size_t n, int w, int h, int swap, int mips) {
    // Keep each decode small enough for many executions a second.
    if (w > 256 || h > 256) {
        return;
    }
    for (int fmt : kFormats) {
        std::free(kltexDecode(d, n, fmt, w, h, swap, mips));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KlCaff c;
    if (klcaffOpenMem(&c, data, size)) {
        u32 cursor = 0;
        KlTex t;
        int walked = 0;
        while (kltexNext(&c, &cursor, &t) && walked++ < 64) {
            decodeAll(t.gpu, t.gpulen, t.w, t.h, t.swap, t.mips);
        }
        klcaffFree(&c);
    } else if (size >= 4) {
        // The first bytes pick the size, swap and mips; the rest are texels.
        const int w = 1 + data[0] % 40;
        const int h = 1 + data[1] % 40;
        decodeAll(data + 4, size - 4, w, h, data[2] & 1, data[3] % 4);
    }
    return 0;
}
