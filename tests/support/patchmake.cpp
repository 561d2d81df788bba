// Small encoders of the IPS and BPS patch formats.
#include "patchmake.h"

#include <zlib.h>

namespace tst {

namespace {

// IPS numbers are stored most significant byte first, so 0x012345 becomes 01 23 45. Bits above the
// 24th are dropped, which limits offsets to 0xFFFFFF.
void put24(std::string& s, uint32_t v) {
    s += char((v >> 16) & 0xFF);
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

void put16(std::string& s, uint32_t v) {
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

// BPS checksums go the other way round from the IPS fields, lowest byte first: 0x11223344 becomes
// 44 33 22 11.
void putLe32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s += char((v >> (8 * i)) & 0xFF);
    }
}

uint32_t crcOf(const std::string& s) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

} // namespace

IpsBuilder::IpsBuilder() : out_("PATCH") {}

IpsBuilder& IpsBuilder::record(uint32_t offset, const std::string& bytes) {
    put24(out_, offset);
    // The length field has 16 bits, so bytes must hold 1 to 65535 characters. A length of 0 would
    // be read as the mark of a run record.
    put16(out_, uint32_t(bytes.size()));
    out_ += bytes;
    return *this;
}

IpsBuilder& IpsBuilder::run(uint32_t offset, uint16_t count, uint8_t value) {
    put24(out_, offset);
    // The zero in the length field is what tells a reader that a count and a single value follow
    // instead of data.
    put16(out_, 0);
    put16(out_, count);
    out_ += char(value);
    return *this;
}

IpsBuilder& IpsBuilder::raw(const std::string& bytes) {
    out_ += bytes;
    return *this;
}

std::string IpsBuilder::finish(int64_t truncateTo) const {
    // Works on a copy, so the builder can take more records and be finished again.
    std::string s = out_ + "EOF";
    if (truncateTo >= 0) {
        put24(s, uint32_t(truncateTo));
    }
    return s;
}

// Writes seven bits per byte, lowest first, with the high bit set on the last byte only. The
// decrement gives each value a single encoding: 127 is FF, while 128 leaves 1 after the shift,
// drops to 0 and becomes 00 80.
std::string bpsNumber(uint64_t v) {
    std::string s;
    for (;;) {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            s += char(0x80 | x);
            break;
        }
        s += char(x);
        v--;
    }
    return s;
}

BpsBuilder::BpsBuilder(uint64_t sourceSize, uint64_t targetSize, const std::string& metadata) : out_("BPS1") {
    out_ += bpsNumber(sourceSize);
    out_ += bpsNumber(targetSize);
    out_ += bpsNumber(metadata.size());
    out_ += metadata;
}

BpsBuilder::BpsBuilder() : out_("BPS1") {}

BpsBuilder& BpsBuilder::raw(const std::string& bytes) {
    out_ += bytes;
    return *this;
}

// The low two bits hold the action and the rest holds length - 1, so length must be at least 1. A
// length of 5 gives 4 << 2 = 16, the single byte 90.
BpsBuilder& BpsBuilder::sourceRead(uint64_t length) {
    out_ += bpsNumber(((length - 1) << 2) | 0);
    return *this;
}

BpsBuilder& BpsBuilder::targetRead(const std::string& bytes) {
    out_ += bpsNumber(((bytes.size() - 1) << 2) | 1);
    out_ += bytes;
    return *this;
}

// The sign sits in the lowest bit and the magnitude above it: 3 is encoded as 6 and -3 as 7.
static std::string bpsMove(int64_t move) {
    uint64_t m = move < 0 ? uint64_t(-move) : uint64_t(move);
    return bpsNumber((m << 1) | (move < 0 ? 1 : 0));
}

BpsBuilder& BpsBuilder::sourceCopy(int64_t move, uint64_t length) {
    out_ += bpsNumber(((length - 1) << 2) | 2);
    out_ += bpsMove(move);
    return *this;
}

BpsBuilder& BpsBuilder::targetCopy(int64_t move, uint64_t length) {
    out_ += bpsNumber(((length - 1) << 2) | 3);
    out_ += bpsMove(move);
    return *this;
}

std::string BpsBuilder::finish(const std::string& source, const std::string& target) const {
    std::string s = out_;
    putLe32(s, crcOf(source));
    putLe32(s, crcOf(target));
    // Has to come last, because the patch checksum also covers the two checksums just appended.
    putLe32(s, crcOf(s));
    return s;
}

} // namespace tst
