#include "kernel/port_addr.h"

#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "kernel/dram.h"
#include "base/system.h"

// Set by the linker: the first byte of the loaded image and the end of its zeroed data. Hidden,
// so that code linked as a shared library (the test builds) names its own image, not the
// program's that loaded it.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));
extern "C" const char _end[] __attribute__((visibility("hidden")));

s32 g_portUseImageRel = 0;
u64 g_portImageBase = 0;

namespace {

constexpr u64 k4GiB = 0x100000000ull;
constexpr int kStrayPointerReports = 8;

std::atomic<int> s_strayPointers{0};
bool s_imageRegistered = false;

// A variable inside the executable, for the self-test's round trip.
u32 s_selfTestProbe = 0x5E1F7E57;

u64 imageBase() {
    return reinterpret_cast<uintptr_t>(__ehdr_start);
}
u64 imageEnd() {
    return reinterpret_cast<uintptr_t>(_end);
}

const void* hostPtr(u64 a) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
}

} // namespace

u32 osVirtualToPhysical(const void* p) {
    const u64 a = reinterpret_cast<uintptr_t>(p);
    if (a < k4GiB || !g_portUseImageRel) {
        return static_cast<u32>(a);
    }
    if (a >= g_portImageBase && a - g_portImageBase < PORT_ADDR_IMAGE_SPAN) {
        return PORT_ADDR_IMAGE_WINDOW + static_cast<u32>(a - g_portImageBase);
    }
    // Such a pointer stored in a 32-bit console field would name other memory: say so, a few times.
    if (s_strayPointers.fetch_add(1, std::memory_order_relaxed) < kStrayPointerReports) {
        sysLogPrintf(LOG_WARNING,
                     "portAddr: host pointer %p has no console address (low 32 bits 0x%08x used)", p,
                     static_cast<u32>(a));
    }
    return static_cast<u32>(a);
}

void* osPhysicalToVirtual(u32 addr) {
    if (addr == 0) {
        return nullptr;
    }
    if (g_portUseImageRel && addr >= PORT_ADDR_IMAGE_WINDOW && addr < PORT_ADDR_IMAGE_WINDOW_END) {
        return reinterpret_cast<void*>(
            static_cast<uintptr_t>(g_portImageBase + (addr - PORT_ADDR_IMAGE_WINDOW)));
    }
    if (!kDramMirrorMapped && addr >= DRAM_V2_BASE && addr - DRAM_V2_BASE < DRAM_SIZE) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(addr - DRAM_V2_BASE + DRAM_V1_BASE));
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
}

void* portConToHost(u32 addr) {
    return osPhysicalToVirtual(addr);
}

int portAddrImageRangeOk(u64 base, u64 end) {
    return base >= k4GiB && end >= base && end - base <= PORT_ADDR_IMAGE_SPAN;
}

int portAddrImageBaseOk(void) {
    return portAddrImageRangeOk(imageBase(), imageEnd());
}

int portAddrSelfTest(void) {
    sysLogPrintf(LOG_INFO, "portAddr: window base=0x%llx image=0x%llx image_rel=%d", 0ull,
                 static_cast<unsigned long long>(g_portImageBase), g_portUseImageRel);
    int failures = 0;
    auto check = [&failures](const char* name, bool ok) {
        if (ok) {
            sysLogPrintf(LOG_INFO, "portAddr: %-26s %s", name, "PASS");
        } else {
            sysLogPrintf(LOG_ERROR, "portAddr: %-26s %s", name, "FAIL");
            failures++;
        }
    };
    auto keeps = [](u32 a) { return osVirtualToPhysical(hostPtr(a)) == a; };
    auto backTo = [](u32 a) { return osPhysicalToVirtual(a) == hostPtr(a); };

    check("host->con DRAM V1", keeps(DRAM_V1_BASE + 0x1234));
    check("con->host DRAM V1", backTo(DRAM_V1_BASE + 0x1234));
    check("host->con DRAM V2", keeps(DRAM_V2_BASE + 0x1234));
    check("host->con cart", keeps(0x10001234));
    check("con->host cart", backTo(0x10001234));
    check("cfb_16 at base+DRAM_V1", keeps(DRAM_V1_BASE) && keeps(DRAM_V1_BASE + 0x25800));
    check("in-window: NULL rejected", !dramIsConsolePtr(nullptr));
    check("in-window: low guard", !dramIsConsolePtr(hostPtr(0xFFFF)));
    check("in-window: DRAM V1", dramIsConsolePtr(hostPtr(DRAM_V1_BASE + 0x1234)));
    check("in-window: above window", !dramIsConsolePtr(hostPtr(k4GiB + 0x1234)));
    if (g_portUseImageRel) {
        const void* inImage = hostPtr(g_portImageBase + 0x1234);
        check("host->con image", osVirtualToPhysical(inImage) == PORT_ADDR_IMAGE_WINDOW + 0x1234);
        check("con->host image", osPhysicalToVirtual(PORT_ADDR_IMAGE_WINDOW + 0x1234) == inImage);
    }
    check("ConPTR(host ptr, image)", osPhysicalToVirtual(ConPTR(&s_selfTestProbe)) == &s_selfTestProbe);
    const void* inDram = hostPtr(DRAM_V1_BASE + 0x1234);
    check("ConPTR(host ptr, DRAM)", osPhysicalToVirtual(ConPTR(inDram)) == inDram);
    check("ConPTR(u32 DRAM addr)", ConPTR(u32{DRAM_V1_BASE + 0x1234}) == DRAM_V1_BASE + 0x1234);

    if (failures == 0) {
        sysLogPrintf(LOG_INFO, "portAddr: selftest %s", "ALL PASS");
    } else {
        sysLogPrintf(LOG_ERROR, "portAddr: selftest %s", "FAILURES");
    }
    return failures;
}

int portAddrSegmentPages(const PortAddrSegment* segments, int count, u64 base, u64 page, PortAddrRange* out,
                         int max) {
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (segments[i].memsz == 0) {
            continue;
        }
        const u64 lo = (base + segments[i].vaddr) & ~(page - 1);
        const u64 hi = (base + segments[i].vaddr + segments[i].memsz + page - 1) & ~(page - 1);
        if (n > 0 && lo <= out[n - 1].hi) {
            out[n - 1].hi = hi > out[n - 1].hi ? hi : out[n - 1].hi;
        } else if (n < max) {
            out[n++] = {lo, hi};
        }
    }
    return n;
}

namespace {

// The readable loaded segments of the object that holds this code's image.
struct SegmentSearch {
    uintptr_t self;
    uintptr_t base = 0;
    int count = 0;
    PortAddrSegment segments[16];
};

int findOwnSegments(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<SegmentSearch*>(data);
    bool ours = false;
    int count = 0;
    for (int i = 0; i < info->dlpi_phnum && count < 16; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
        ours = ours || (search->self >= lo && search->self - lo < ph.p_memsz);
        if ((ph.p_flags & PF_R) != 0) {
            search->segments[count++] = {ph.p_vaddr, ph.p_memsz};
        }
    }
    if (!ours) {
        return 0;
    }
    search->count = count;
    search->base = info->dlpi_addr;
    return 1;
}

// The image never moves: its segments are told to the backed-range question, which then
// answers for them without a lookup in the process's memory map. Each segment apart: a page
// the linker left unmapped between two would make the image as a whole a range that is not
// backed, and every question about it a lookup.
bool registerImage() {
    SegmentSearch search;
    search.self = reinterpret_cast<uintptr_t>(__ehdr_start);
    if (dl_iterate_phdr(findOwnSegments, &search) == 0 || search.count == 0) {
        return false;
    }
    PortAddrRange ranges[16];
    const int n = portAddrSegmentPages(search.segments, search.count, search.base,
                                       static_cast<u64>(sysconf(_SC_PAGESIZE)), ranges, 16);
    bool all = n > 0;
    for (int i = 0; i < n; i++) {
        all = dramRegisterHostRange(hostPtr(ranges[i].lo), ranges[i].hi - ranges[i].lo) != 0 && all;
    }
    return all;
}

} // namespace

void portAddrInit(void) {
    g_portImageBase = imageBase();
    g_portUseImageRel = g_portImageBase >= k4GiB ? 1 : 0;
    if (!s_imageRegistered) {
        s_imageRegistered = registerImage();
    }
    portAddrSelfTest();
}
