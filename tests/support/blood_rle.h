#pragma once
// The blood masks' run-length coding, from the encoder's side (header-only, usable in constant
// expressions): a frame opens with its base length F; a row of L lit bytes (F <= L <= F + 31)
// followed by dark ones is one byte (rows - 1) << 5 | (L - F) for up to 8 equal rows, any other
// row is 255, its alternating run lengths (lit first) without the last one, and 255.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tst {

// Encodes a width × height mask (non-zero bytes lit) into out; returns the bytes written.
// width must be below 255.
constexpr size_t encodeBloodFrame(const uint8_t* mask, int width, int height, uint8_t base, uint8_t* out) {
    size_t n = 0;
    out[n++] = base;
    // The lit prefix of a row, or -1 when the row is not a prefix.
    auto prefix = [&](int row) {
        const uint8_t* r = mask + row * width;
        int l = 0;
        while (l < width && r[l] != 0) {
            l++;
        }
        for (int x = l; x < width; x++) {
            if (r[x] != 0) {
                return -1;
            }
        }
        return l - base >= 0 && l - base <= 31 ? l : -1;
    };
    int row = 0;
    while (row < height) {
        const int l = prefix(row);
        if (l >= 0) {
            int rows = 1;
            const int most = l - base == 31 ? 7 : 8; // 8 rows of F + 31 would read as 255
            while (rows < most && row + rows < height && prefix(row + rows) == l) {
                rows++;
            }
            out[n++] = static_cast<uint8_t>((rows - 1) << 5 | (l - base));
            row += rows;
            continue;
        }
        const uint8_t* r = mask + row * width;
        out[n++] = 255;
        int x = 0;
        bool lit = true;
        while (x < width) {
            int run = 0;
            while (x + run < width && (r[x + run] != 0) == lit) {
                run++;
            }
            if (x + run == width) {
                break; // the rest of the row takes this value
            }
            out[n++] = static_cast<uint8_t>(run);
            x += run;
            lit = !lit;
        }
        out[n++] = 255;
        row++;
    }
    return n;
}

// Frames of the synthetic twin: each lights the upper 48 of its 96 rows of 80, as many as fit
// in `Capacity` bytes, at most 30.
template <size_t Capacity> struct BloodFrames {
    std::array<uint8_t, Capacity> bytes{};
    uint32_t length = 0;
    int frames = 0;
};

template <size_t Capacity> constexpr BloodFrames<Capacity> upperHalfBloodFrames() {
    constexpr int kW = 80, kH = 96;
    std::array<uint8_t, kW * kH> mask{};
    for (int i = 0; i < kW * kH / 2; i++) {
        mask[i] = 0xFF;
    }
    std::array<uint8_t, 2 * kW * kH> frame{};
    const size_t size = encodeBloodFrame(mask.data(), kW, kH, 0, frame.data());
    BloodFrames<Capacity> out;
    while (out.frames < 30 && out.length + size <= Capacity) {
        for (size_t i = 0; i < size; i++) {
            out.bytes[out.length + i] = frame[i];
        }
        out.length += static_cast<uint32_t>(size);
        out.frames++;
    }
    return out;
}

} // namespace tst
