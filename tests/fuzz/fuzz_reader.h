#pragma once
// The input of a harness read front to back; past its end every byte reads as zero, so a short
// input still drives a whole run.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fz {

struct Reader {
    Reader(const uint8_t* data, size_t size) : p(data), n(size) {}

    uint8_t byte() {
        if (n == 0) {
            return 0;
        }
        n--;
        return *p++;
    }
    // Four bytes, the first the highest.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            v = v << 8 | byte();
        }
        return v;
    }
    // Any bit pattern, infinities and NaNs included.
    float anyFloat() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    const uint8_t* p;
    size_t n;
};

} // namespace fz
