// Save fixtures: images, console-order and legacy variants, memory-card dumps.
#include "save_fixtures.h"

#include <cstring>

#include "game/menu/savefile.h"

namespace tst {

namespace {

constexpr uint64_t kSeed = 0x8F809F473108B3C1ull;
constexpr size_t kPak = 0x1040;

// Rotates the low 33 bits of the state right by one, folds the old low 20 bits into bits 12 to 31,
// then folds bits 20 to 31 into the low 12. The state is 33 bits wide, so a 32-bit type would lose
// its top bit.
uint64_t currentStep(uint64_t s) {
    uint64_t t = ((s >> 1) & 0xFFFFFFFFull) | ((s & 1) << 32);
    t ^= (s & 0xFFFFFull) << 12;
    return t ^ ((t >> 20) & 0xFFF);
}

// The result depends on the low 20 bits of the state alone; anything above them is dropped at each
// step, unlike in currentStep.
uint64_t legacyStep(uint64_t x) {
    const uint64_t y = ((x << 12) & 0xFFFFFFFFull) ^ ((x & 1) << 31) ^ (x & 1);
    return y ^ (y >> 20);
}

// Runs forwards for c1, then backwards for c2 without resetting the state, so c2 depends on the
// forward pass too. An empty range gives 0 for both.
template <typename Step> void passes(const uint8_t* p, size_t n, uint32_t* c1, uint32_t* c2, Step step) {
    uint64_t s = kSeed;
    uint32_t a = 0, b = 0;
    for (size_t k = 0; k < n; k++) {
        s = step(s + (static_cast<uint32_t>(p[k]) << ((7 * k) % 16)));
        a ^= static_cast<uint32_t>(s);
    }
    // The shift carries on from 7 * n, now in steps of 3: for n = 88 it starts at 616, so the last
    // byte is shifted by 8 and those before it by 11, 14 and 1.
    size_t shift = 7 * n;
    for (size_t k = n; k-- > 0; shift += 3) {
        s = step(s + (static_cast<uint32_t>(p[k]) << (shift % 16)));
        b ^= static_cast<uint32_t>(s);
    }
    *c1 = a;
    *c2 = b;
}

void put32le(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s[at + i] = static_cast<char>(v >> (8 * i));
    }
}

void put32be(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
}

const uint8_t* bytesAt(const std::string& s, size_t at) {
    return reinterpret_cast<const uint8_t*>(s.data()) + at;
}

// The sums leave out the region's first 8 bytes, where they are stored, so a region can be sealed
// again; changes to its other bytes must come first.
void sealRegion(std::string& s, size_t at, size_t size, bool bigEndian) {
    uint32_t a, b;
    saveChecksums(bytesAt(s, at + 8), size - 8, &a, &b);
    if (bigEndian) {
        put32be(s, at, a);
        put32be(s, at + 4, b);
    } else {
        put32le(s, at, a);
        put32le(s, at + 4, b);
    }
}

} // namespace

void saveChecksums(const uint8_t* p, size_t n, uint32_t* c1, uint32_t* c2) {
    passes(p, n, c1, c2, currentStep);
}

void legacyChecksums(const uint8_t* p, size_t n, uint32_t* c1, uint32_t* c2) {
    passes(p, n, c1, c2, legacyStep);
}

std::string hostSave(uint8_t seed) {
    std::string s(kSaveFileBytes, '\0');
    s[8] = 0x42;
    sealRegion(s, 0, 32, false);
    // The slots follow the 32-byte header in steps of 96 and end at 512; the bytes after them stay
    // 0.
    for (int i = 0; i < 5; i++) {
        const size_t at = 32 + 96 * i;
        for (size_t k = 8; k < 96; k++) {
            s[at + k] = static_cast<char>(seed + 13 * i + 7 * k);
        }
        s[at + 8] = static_cast<char>(i & 3); // used slot of folder i & 3
        // Replaces the pattern before sealing, low byte first: slot 2 holds 04 01, which reads as
        // 0x0104.
        s[at + 12] = static_cast<char>(0x02 + i);
        s[at + 13] = 0x01;
        sealRegion(s, at, 96, false);
    }
    return s;
}

std::string consoleOrderSave(const std::string& host) {
    std::string s = host;
    sealRegion(s, 0, 32, true);
    for (int i = 0; i < 5; i++) {
        const size_t at = 32 + 96 * i;
        // Swapped before sealing, because the new checksums cover the swapped bytes.
        std::swap(s[at + 12], s[at + 13]);
        sealRegion(s, at, 96, true);
    }
    return s;
}

std::string withLegacySlot(const std::string& host, int slot) {
    std::string s = host;
    const size_t at = 32 + 96 * slot;
    uint32_t a, b;
    legacyChecksums(bytesAt(s, at + 8), 88, &a, &b);
    put32le(s, at, a);
    put32le(s, at + 4, b);
    return s;
}

DexDriveBuilder::DexDriveBuilder() : bytes_(kPak + 128 * 256, '\0') {
    memcpy(&bytes_[0], "123-456-STD", 11);
}

DexDriveBuilder& DexDriveBuilder::note(int index, const uint8_t tag[4], uint16_t firstPage) {
    // Eight 32-byte notes fill a page, so index 8 is the first in page 4.
    const size_t at = kPak + 3 * 256 + 32 * static_cast<size_t>(index);
    memcpy(&bytes_[at], tag, 4);
    bytes_[at + 6] = static_cast<char>(firstPage >> 8);
    bytes_[at + 7] = static_cast<char>(firstPage);
    return *this;
}

DexDriveBuilder& DexDriveBuilder::gameNote(int index, uint16_t firstPage) {
    const uint8_t tag[4] = {0x3B, 0xAD, 0xD1, 0xE5};
    return note(index, tag, firstPage);
}

DexDriveBuilder& DexDriveBuilder::link(int page, int next) {
    // Entries are two bytes and the high one stays 0; page 5's low byte is byte 11 of page 1.
    bytes_[kPak + 256 + 2 * static_cast<size_t>(page) + 1] = static_cast<char>(next);
    return *this;
}

DexDriveBuilder& DexDriveBuilder::page(int page, const std::string& bytes) {
    memcpy(&bytes_[kPak + 256 * static_cast<size_t>(page)], bytes.data(),
           bytes.size() < 256 ? bytes.size() : 256);
    return *this;
}

void putSaveSlot(int slot, int folder, uint16_t options, uint8_t music, uint8_t sfx) {
    save_data s{};
    s.completion_bitflags = static_cast<u8>(folder);
    s.music_vol = music;
    s.sfx_vol = sfx;
    s.options = options;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    uint32_t c1 = 0;
    uint32_t c2 = 0;
    // The other fields must be final here, since the sums cover everything after the first 8
    // bytes.
    saveChecksums(b + 8, sizeof s - 8, &c1, &c2);
    s.chksum1 = static_cast<s32>(c1);
    s.chksum2 = static_cast<s32>(c2);
    saves[slot] = s;
}

} // namespace tst
