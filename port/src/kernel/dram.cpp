/*
 * Backs the console's DRAM with one shared memory object mapped at fixed host addresses, and
 * answers questions about pointers and the memory layout. dramReserve maps the views and enters
 * them in a small table, which dramHostAddrValid searches before it falls back to the process's
 * memory map. Writers to the table take a mutex, while readers rely on the atomic count alone. The
 * choice between the normal and the big layout is made at the first portBigDram call and then
 * stays for the life of the process.
 */
#include "kernel/dram.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kelm/kelm.h"
#include "base/system.h"

namespace {

constexpr u32 kBankEndOffsetBig = 0xF00000;

// Fixed mappings that live until the process ends. Entries are written before the count is
// raised, so readers need no lock.
struct HostRange {
    // Half-open: hi is the first address past the range.
    uintptr_t lo;
    uintptr_t hi;
};
constexpr int kMaxKnownRanges = 16;
HostRange s_known[kMaxKnownRanges];
std::atomic<int> s_knownCount{0};
std::mutex s_knownMutex;

// -1 until portBigDram decides, then 0 or 1.
std::atomic<int> s_bigDram{-1};
std::atomic<int (*)(void)> s_hdQuery{nullptr};

// Maps one full view of the section at exactly `addr`; returns 0 or the errno.
int mapView(int fd, uintptr_t addr) {
    void* want = reinterpret_cast<void*>(addr);
    // MAP_SHARED lets two views show the same bytes. MAP_FIXED_NOREPLACE makes an occupied range
    // fail, where plain MAP_FIXED would silently replace what is mapped there.
    void* p = mmap(want, DRAM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (p == MAP_FAILED) {
        return errno;
    }
    if (p != want) {
        // A kernel that does not know MAP_FIXED_NOREPLACE treats it as a hint.
        munmap(p, DRAM_SIZE);
        return EEXIST;
    }
    return 0;
}

bool overlaps(uintptr_t lo, uintptr_t hi, uintptr_t rlo, uintptr_t rhi) {
    // Ranges that only touch do not overlap, as the ends are exclusive.
    return lo < rhi && rlo < hi;
}

// Walks the process's memory map: true when [lo, hi) is covered by readable mappings
// without a gap.
bool systemBacked(uintptr_t lo, uintptr_t hi) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string maps;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        maps.append(buf, static_cast<size_t>(n));
    }
    close(fd);

    // The first address not yet shown to be readable. For [0x1800, 0x2800), mappings 0x1000-0x2000
    // and 0x2000-0x3000 move it to 0x2000 and then 0x3000, which is past hi: true.
    uintptr_t cursor = lo;
    const char* s = maps.c_str();
    while (*s != '\0') {
        char* next = nullptr;
        unsigned long long mlo = strtoull(s, &next, 16);
        if (*next != '-') {
            return false;
        }
        unsigned long long mhi = strtoull(next + 1, &next, 16);
        const char perm = next[0] == ' ' ? next[1] : '-';
        if (mhi > cursor) {
            // The kernel lists mappings in ascending order, so one that starts beyond the cursor
            // proves a gap that no later line can fill.
            if (mlo > cursor || perm != 'r') {
                return false;
            }
            cursor = static_cast<uintptr_t>(mhi);
            if (cursor >= hi) {
                return true;
            }
        }
        const char* eol = strchr(s, '\n');
        if (eol == nullptr) {
            break;
        }
        s = eol + 1;
    }
    return false;
}

int hdOn() {
    int (*query)(void) = s_hdQuery.load(std::memory_order_acquire);
    return query != nullptr ? query() : kelmHdOn();
}

} // namespace

u32 dramReserve(void) {
    int fd = memfd_create("tamro-dram", MFD_CLOEXEC);
    if (fd < 0) {
        sysFatalError("dram: memfd_create failed (%d)", errno);
    }
    if (ftruncate(fd, DRAM_SIZE) != 0) {
        sysFatalError("dram: ftruncate failed (%d)", errno);
    }
    if (int err = mapView(fd, DRAM_V1_BASE); err != 0) {
        sysFatalError("dram: could not map DRAM at %p (err %d)", reinterpret_cast<void*>(DRAM_V1_BASE), err);
    }
    if constexpr (kDramMirrorMapped) {
        if (int err = mapView(fd, DRAM_V2_BASE); err != 0) {
            sysFatalError("dram: could not map KSEG0 mirror at %p (err %d)",
                          reinterpret_cast<void*>(DRAM_V2_BASE), err);
        }
        volatile u8* v1 = reinterpret_cast<volatile u8*>(DRAM_V1_BASE);
        volatile u8* v2 = reinterpret_cast<volatile u8*>(DRAM_V2_BASE);
        // Written through one view and read through the other; volatile keeps the compiler from
        // assuming that the read cannot have changed. The byte is then put back to the zero a new
        // memory file holds.
        v1[0] = 'Z';
        if (v2[0] != 'Z') {
            sysFatalError("dram: V1/V2 views do not share a backing store");
        }
        v1[0] = 0;
    } else {
        sysLogPrintf(LOG_WARNING,
                     "dram: KSEG0 mirror at %p not mapped (the address sanitizer's shadow lies there)",
                     reinterpret_cast<void*>(DRAM_V2_BASE));
    }
    // The views keep the memory alive until the process ends.
    close(fd);

    dramRegisterHostRange(reinterpret_cast<void*>(DRAM_V1_BASE), DRAM_SIZE);
    if constexpr (kDramMirrorMapped) {
        dramRegisterHostRange(reinterpret_cast<void*>(DRAM_V2_BASE), DRAM_SIZE);
    }
    return DRAM_V1_BASE;
}

// Returns 0 for a null base, an empty or wrapping range, or a full table. Duplicates are not
// looked for, so registering a range twice uses two slots.
int dramRegisterHostRange(const void* base, u64 size) {
    const auto lo = reinterpret_cast<uintptr_t>(base);
    if (lo == 0 || size == 0 || lo + size < lo) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(s_knownMutex);
    const int count = s_knownCount.load(std::memory_order_relaxed);
    if (count == kMaxKnownRanges) {
        return 0;
    }
    s_known[count] = {lo, static_cast<uintptr_t>(lo + size)};
    s_knownCount.store(count + 1, std::memory_order_release);
    return 1;
}

int dramHostAddrValid(const void* addr, u64 size) {
    const auto lo = reinterpret_cast<uintptr_t>(addr);
    // A size of 0 is checked as one byte, so the address itself must still be readable.
    const u64 hi = lo + (size != 0 ? size : 1);
    if (lo == 0 || hi < lo) {
        return 0;
    }
    // Without the mirror its range holds the sanitizer's shadow: backed, but not ours.
    if (!kDramMirrorMapped && overlaps(lo, hi, DRAM_V2_BASE, DRAM_V2_BASE + DRAM_SIZE)) {
        return 0;
    }
    const int count = s_knownCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++) {
        // The span must fit inside one entry; one that runs across two adjoining entries is left
        // to systemBacked, which accepts it if there is no gap.
        if (lo >= s_known[i].lo && hi <= s_known[i].hi) {
            return 1;
        }
    }
    return systemBacked(lo, hi) ? 1 : 0;
}

// Compares the address alone, with no size: an object that starts in the last bytes of a view
// passes even if it runs past the end.
int dramIsConsolePtr(const void* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    if (a >= DRAM_V1_BASE && a < DRAM_V1_BASE + DRAM_SIZE) {
        return 1;
    }
    return kDramMirrorMapped && a >= DRAM_V2_BASE && a < DRAM_V2_BASE + DRAM_SIZE;
}

int portBigDram(void) {
    const int decided = s_bigDram.load(std::memory_order_acquire);
    if (decided >= 0) {
        return decided;
    }
    const char* env = getenv("QF_BIGDRAM");
    const bool byEnv = env != nullptr && env[0] != '\0';
    // Only the first character counts: "0" selects the normal layout and "1" or "yes" the big one,
    // while an unset or empty variable leaves it to the HD setting.
    const int big = byEnv ? (env[0] != '0') : (hdOn() != 0);
    int expected = -1;
    // If two threads decide at once, the first to store wins. The other finds the stored value in
    // `expected` and returns that, so callers never see two layouts and the log line appears once.
    if (!s_bigDram.compare_exchange_strong(expected, big, std::memory_order_acq_rel)) {
        return expected;
    }
    if (big) {
        sysLogPrintf(LOG_INFO, "dram: big layout (%s) - heap end + vtx pool at +0x%lx (stage bank +8 MB)",
                     byEnv ? "QF_BIGDRAM" : "KELM HD", static_cast<unsigned long>(kBankEndOffsetBig));
    }
    return big;
}

// Takes effect only before the first portBigDram call, since a decided layout is not asked for
// again; null restores kelmHdOn.
void dramSetHdQueryForTest(int (*query)(void)) {
    s_hdQuery.store(query, std::memory_order_release);
}
