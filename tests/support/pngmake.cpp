// Small PNG writer for fixtures.
#include "pngmake.h"

#include <zlib.h>

namespace tst {
namespace {

void be32(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v >> 24));
    s.push_back(static_cast<char>(v >> 16));
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}

void chunk(std::string& s, const char* type, const std::string& data) {
    be32(s, static_cast<uint32_t>(data.size()));
    // The length field counts the data alone, but the checksum covers the type and the data.
    // Marking the start here, after the length is written, keeps those four bytes out of the CRC.
    const size_t start = s.size();
    s.append(type, 4);
    s += data;
    be32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data() + start),
                                        static_cast<uInt>(s.size() - start))));
}

} // namespace

std::string pngRgba(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    std::string raw;
    raw.reserve(static_cast<size_t>(h) * (1 + w * 4));
    for (uint32_t y = 0; y < h; y++) {
        // Each PNG row starts with a filter byte, and 0 means the pixels follow unchanged. A row
        // therefore takes 1 + w * 4 bytes, 9 for a width of 2.
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(rgba.data() + static_cast<size_t>(y) * w * 4), w * 4);
    }
    // compressBound gives the worst case for the buffer. compress2 then replaces n with the size
    // really written, and the resize cuts off the unused rest.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string z(n, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    z.resize(n);
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string hdr;
    be32(hdr, w);
    be32(hdr, h);
    // Bit depth 8 and colour type 6 (RGBA), then default compression, default filtering and no
    // interlacing. The explicit length 5 is needed because the literal contains zero bytes, where
    // a plain C string would stop.
    hdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(s, "IHDR", hdr);
    chunk(s, "IDAT", z);
    chunk(s, "IEND", "");
    return s;
}

std::string pngSolid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
    }
    return pngRgba(w, h, px);
}

} // namespace tst
