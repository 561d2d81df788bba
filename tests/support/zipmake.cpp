// A small ZIP writer for crafted archives.
#include "zipmake.h"

#include <zlib.h>

namespace tst {

namespace {

// Low byte first, as ZIP fields are stored: 0x1234 becomes 34 12. Bits above the low 16 are
// dropped.
void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s += char((v >> (8 * i)) & 0xFF);
    }
}

} // namespace

std::string rawDeflate(const std::string& data) {
    z_stream zs{};
    // Negative window bits make zlib leave out its own header and checksum trailer; 15 is the 32
    // KB window.
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Room for the worst case lets the single Z_FINISH
    // call below complete, and the resize then trims the unused tail.
    std::string out(deflateBound(&zs, uLong(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

ZipBuilder& ZipBuilder::add(const ZipItem& item) {
    items_.push_back(item);
    return *this;
}

ZipBuilder& ZipBuilder::add(const std::string& name, const std::string& data, bool deflate) {
    ZipItem it;
    it.name = name;
    it.data = data;
    it.deflate = deflate;
    return add(it);
}

// One pass grows the local part and the directory side by side, so both list the entries in the
// order added, duplicates included.
std::string ZipBuilder::finish() const {
    std::string body, dir;
    for (const auto& it : items_) {
        const std::string packed = it.deflate ? rawDeflate(it.data) : it.data;
        // The checksum covers the unpacked data, even for a deflated entry. Zero counts as an
        // override, since only negative values mean the true one.
        const uint32_t crc =
            it.crc >= 0 ? uint32_t(it.crc)
                        : uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(it.data.data()),
                                         uInt(it.data.size())));
        const uint32_t usize = it.claimedSize >= 0 ? uint32_t(it.claimedSize) : uint32_t(it.data.size());
        // Taken before the local header is appended: after a first entry named "a" with 5 stored
        // bytes, the second starts at 30 + 1 + 5 = 36.
        const uint32_t ofs = uint32_t(body.size());
        const uint16_t method = it.deflate ? 8 : 0;
        // Local header.
        put32(body, 0x04034B50);
        put16(body, 20);
        put16(body, 0);
        put16(body, method);
        put16(body, 0);
        put16(body, 0);
        put32(body, crc);
        put32(body, uint32_t(packed.size()));
        // A claimed size goes into both headers, while the packed size beside it stays the real
        // one.
        put32(body, usize);
        put16(body, uint32_t(it.name.size()));
        put16(body, 0);
        body += it.name + packed;
        // Central directory entry.
        put32(dir, 0x02014B50);
        // The high byte names the host system, 3 for Unix, which tells readers that the external
        // attributes hold a mode.
        put16(dir, it.unixMode ? (3u << 8) | 20 : 20);
        put16(dir, 20);
        put16(dir, 0);
        put16(dir, method);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, crc);
        put32(dir, uint32_t(packed.size()));
        put32(dir, usize);
        put16(dir, uint32_t(it.name.size()));
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        // The Unix mode fills the upper 16 bits: a link's 0120777 becomes 0xA1FF0000.
        put32(dir, it.unixMode << 16);
        put32(dir, ofs);
        dir += it.name;
    }
    std::string out = body + dir;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(items_.size()));
    put16(out, uint32_t(items_.size()));
    put32(out, uint32_t(dir.size()));
    // The directory directly follows body, so body's length is its offset.
    put32(out, uint32_t(body.size()));
    put16(out, 0);
    return out;
}

} // namespace tst
