#include "stan_builder.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

namespace tst {

namespace {

uint32_t recordSize(int points) {
    return 8u + 8u * static_cast<uint32_t>(points < 3 ? 3 : points);
}

void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

int StanFileBuilder::tile(const StanTileDef& def) {
    tiles_.push_back(def);
    return size() - 1;
}

int StanFileBuilder::rect(const std::string& name, uint8_t room, int16_t x0, int16_t z0, int16_t x1,
                          int16_t z1, int16_t y) {
    StanTileDef d;
    d.name = name;
    d.room = room;
    d.points = {{x0, y, z0, ""}, {x0, y, z1, ""}, {x1, y, z1, ""}, {x1, y, z0, ""}};
    return tile(d);
}

void StanFileBuilder::link(int a, int ea, int b, int eb) {
    tiles_[static_cast<size_t>(a)].points[static_cast<size_t>(ea)].to = tiles_[static_cast<size_t>(b)].name;
    tiles_[static_cast<size_t>(b)].points[static_cast<size_t>(eb)].to = tiles_[static_cast<size_t>(a)].name;
}

uint32_t StanFileBuilder::offsetOf(int i) const {
    uint32_t at = 24;
    for (int k = 0; k < i; k++) {
        const StanTileDef& t = tiles_[static_cast<size_t>(k)];
        at += recordSize(t.pointCount >= 0 ? t.pointCount : static_cast<int>(t.points.size()));
    }
    return at;
}

std::string StanFileBuilder::bytes(bool endWord) const {
    std::string s(24, '\0');
    s[8] = 24;                                         // the one slot: the first record
    std::unordered_map<std::string, uint32_t> offsets; // the first tile of each name
    uint32_t next = 24;
    for (const StanTileDef& t : tiles_) {
        offsets.emplace(t.name, next);
        const int count = t.pointCount >= 0 ? t.pointCount : static_cast<int>(t.points.size());
        next += recordSize(count < 16 ? count : 15);
    }
    for (const StanTileDef& t : tiles_) {
        const int count = t.pointCount >= 0 ? t.pointCount : static_cast<int>(t.points.size());
        const size_t at = s.size();
        s.resize(at + recordSize(count < 16 ? count : 15), '\0');
        u16 hi = 0xFFFF;
        u8 lo = 255;
        stanPackId(t.name.c_str(), &hi, &lo);
        put16(s, at, hi);
        s[at + 2] = static_cast<char>(lo);
        s[at + 3] = static_cast<char>(t.room);
        put16(s, at + 4,
              static_cast<uint16_t>((t.special & 0xF) << 12 | (t.r & 0xF) << 8 | (t.g & 0xF) << 4 |
                                    (t.b & 0xF)));
        put16(s, at + 6,
              static_cast<uint16_t>((count & 0xF) << 12 | (t.c & 0xF) << 8 | (t.d & 0xF) << 4 | (t.e & 0xF)));
        for (size_t i = 0; i < t.points.size() && at + 8 + 8 * i + 8 <= s.size(); i++) {
            const StanPt& p = t.points[i];
            uint16_t link = p.link;
            if (!p.raw && !p.to.empty()) {
                const auto target = offsets.find(p.to);
                if (target == offsets.end()) {
                    throw std::runtime_error("stan builder: no tile " + p.to);
                }
                link = static_cast<uint16_t>((target->second - 24 + 128) / 8);
            }
            const size_t pt = at + 8 + 8 * i;
            put16(s, pt, static_cast<uint16_t>(p.x));
            put16(s, pt + 2, static_cast<uint16_t>(p.y));
            put16(s, pt + 4, static_cast<uint16_t>(p.z));
            put16(s, pt + 6, link);
        }
    }
    if (endWord) {
        s.append(8, '\0');
    }
    return s;
}

StanFile::StanFile(const std::string& bytes, float scale) {
    size_ = static_cast<uint32_t>(bytes.size());
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t data = (size_ + page - 1) / page * page;
    mapBytes_ = data + page;
    // The fix-up takes 32-bit addresses: a free spot below the image window.
    for (uintptr_t at = 0x30000000; at < 0x3F000000 && !map_; at += 0x01000000) {
        void* p = mmap(reinterpret_cast<void*>(at), mapBytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) {
            continue;
        }
        if (p != reinterpret_cast<void*>(at)) {
            munmap(p, mapBytes_);
            continue;
        }
        map_ = p;
    }
    if (!map_) {
        throw std::runtime_error("stan file: no room below 4 GiB");
    }
    u8* mem = static_cast<u8*>(map_);
    mprotect(mem + data, page, PROT_NONE);
    // 8-byte aligned as the loader's records are; at most 7 bytes between the end and the guard.
    u8* at = reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(mem + data - size_) & ~uintptr_t(7));
    std::memcpy(at, bytes.data(), bytes.size());
    file_ = reinterpret_cast<StanPrefixRecord*>(at);
    records_ = stanCheckFile(file_, size_);
    stanDetermineEOF(file_, 0, static_cast<u32>(reinterpret_cast<uintptr_t>(file_)));
    stanLoadFile(file_);
    setLevelScale(scale);
}

StanFile::StanFile(const StanFileBuilder& b, float scale) : StanFile(b.bytes(), scale) {
    for (int i = 0; i < b.size(); i++) {
        offsets_.push_back(b.offsetOf(i));
    }
}

StanFile::~StanFile() {
    if (map_) {
        munmap(map_, mapBytes_);
    }
}

StandTile* StanFile::tile(int i) const {
    return reinterpret_cast<StandTile*>(reinterpret_cast<u8*>(file_) + offsets_[static_cast<size_t>(i)]);
}

} // namespace tst
