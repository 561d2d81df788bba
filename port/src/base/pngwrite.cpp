// The PNG writer shared by the texture conversion and the screenshots.
#include "base/pngwrite.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a PNG file: each row gets a filter byte, the whole image is compressed in memory, then
// the signature and three chunks go to a temporary file that takes the final name once it has
// closed without error. The RGBA entry point picks the colour type and hands over to the general
// writer. Failures return 0.
void be32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

} // namespace

int pngChunk(FILE* f, const char* type, const u8* data, size_t len) {
    if (len > 0x7FFFFFFF) {
        return 0;
    }
    u8 head[8];
    be32(head, u32(len));
    std::memcpy(head + 4, type, 4);
    // The CRC covers the type and the data, not the length.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // zlib's crc32 returns its starting value for a null buffer, so an empty chunk such as IEND
    // must skip this call to keep the type's CRC.
    if (len > 0) {
        crc = crc32(crc, data, uInt(len));
    }
    u8 tail[4];
    be32(tail, u32(crc));
    return std::fwrite(head, 1, 8, f) == 8 && (len == 0 || std::fwrite(data, 1, len, f) == len) &&
           std::fwrite(tail, 1, 4, f) == 4;
}

int pngWriteImage(const char* path, const u8* pixels, u32 w, u32 h, int colorType) {
    if (w == 0 || h == 0 || (colorType != 2 && colorType != 6)) {
        return 0;
    }
    const size_t bpp = colorType == 6 ? 4 : 3;
    const size_t row = size_t(w) * bpp;
    std::vector<u8> raw;
    std::vector<u8> z;
    uLongf zlen = 0;
    try {
        // One extra byte per row holds the filter type: 2 x 2 RGB takes (6 + 1) * 2 = 14 bytes.
        raw.resize((row + 1) * h);
        for (u32 y = 0; y < h; y++) {
            raw[y * (row + 1)] = 0;
            std::memcpy(&raw[y * (row + 1) + 1], pixels + y * row, row);
        }
        zlen = compressBound(uLong(raw.size()));
        z.resize(zlen);
    } catch (...) {
        return 0;
    }
    // zlen goes in as the buffer's capacity and comes out as the compressed size.
    if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 6) != Z_OK) {
        return 0;
    }
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    static const u8 kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    u8 ihdr[13];
    be32(ihdr, w);
    be32(ihdr + 4, h);
    ihdr[8] = 8;
    ihdr[9] = u8(colorType);
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = 0;
    const int ok = std::fwrite(kSig, 1, 8, f) == 8 && pngChunk(f, "IHDR", ihdr, 13) &&
                   pngChunk(f, "IDAT", z.data(), zlen) && pngChunk(f, "IEND", nullptr, 0);
    if (!ok) {
        std::fclose(f);
        std::remove(tmp.c_str());
        return 0;
    }
    // Buffered bytes may be written only here, so a full disk can first show as a failed close.
    if (std::fclose(f) != 0) {
        std::remove(tmp.c_str());
        return 0;
    }
    // rename replaces an existing file in one step; nothing is deleted first.
    if (std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return 0;
    }
    return 1;
}

int pngWriteRgba(const char* path, const u8* rgba, u32 w, u32 h) {
    const size_t n = size_t(w) * h;
    bool opaque = true;
    for (size_t i = 0; i < n && opaque; i++) {
        opaque = rgba[i * 4 + 3] == 255;
    }
    if (!opaque) {
        return pngWriteImage(path, rgba, w, h, 6);
    }
    std::vector<u8> rgb;
    try {
        rgb.resize(n * 3);
    } catch (...) {
        return 0;
    }
    for (size_t i = 0; i < n; i++) {
        std::memcpy(&rgb[i * 3], rgba + i * 4, 3);
    }
    return pngWriteImage(path, rgb.data(), w, h, 2);
}
