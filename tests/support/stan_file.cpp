// Loading a stand-tile file as the stage loader does (calls the program's code, so only
// programs that link it use this part of the kit).
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "stan_builder.h"

namespace tst {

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
