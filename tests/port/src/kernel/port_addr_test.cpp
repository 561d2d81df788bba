// Console addresses on the host: the image window, pass-through ranges and the start-up self-test.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>
#include <vector>

#include "base/system.h"
#include "image_scratch.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"

namespace {

// The game's image: the test program loads the game's code as a library of its own.
uintptr_t imageBase() {
    return reinterpret_cast<uintptr_t>(sysImageBase());
}
const void* ptr(u64 a) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
}

int countOf(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
        n++;
    }
    return n;
}

} // namespace

TEST(PortAddr, SelfTestPassesAtStartUp) {
    testing::internal::CaptureStderr();
    portAddrInit();
    const std::string log = testing::internal::GetCapturedStderr();

    char header[128];
    snprintf(header, sizeof header, "[INFO ] portAddr: window base=0x0 image=0x%llx image_rel=1\n",
             static_cast<unsigned long long>(imageBase()));
    EXPECT_NE(log.find(header), std::string::npos) << log;
    const char* checks[] = {
        "host->con DRAM V1",        "con->host DRAM V1",      "host->con DRAM V2",
        "host->con cart",           "con->host cart",         "cfb_16 at base+DRAM_V1",
        "in-window: NULL rejected", "in-window: low guard",   "in-window: DRAM V1",
        "in-window: above window",  "host->con image",        "con->host image",
        "ConPTR(host ptr, image)",  "ConPTR(host ptr, DRAM)", "ConPTR(u32 DRAM addr)",
    };
    size_t last = 0;
    for (const char* name : checks) {
        char line[96];
        snprintf(line, sizeof line, "[INFO ] portAddr: %-26s PASS\n", name);
        size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " out of order";
        last = at;
    }
    EXPECT_NE(log.find("[INFO ] portAddr: selftest ALL PASS\n"), std::string::npos);
    EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;
}

TEST(PortAddr, SelfTestReportsFailuresWithoutStopping) {
    // Before portAddrInit the image has no console address: its round trip fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(portAddrSelfTest(), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ERROR] portAddr: ConPTR(host ptr, image)    FAIL\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ERROR] portAddr: selftest FAILURES\n"), std::string::npos);
    EXPECT_EQ(log.find("host->con image"), std::string::npos) << "image checks need image-relative mode";
}

TEST(PortAddr, HostToConsole) {
    portAddrInit();
    const u64 base = imageBase();
    struct Case {
        u64 host;
        u32 console;
    };
    const Case cases[] = {
        {0, 0},
        {0x10000000, 0x10000000},
        {0x70001234, 0x70001234},
        {0x80001234, 0x80001234},
        {0xFFFFFFFF, 0xFFFFFFFF},
        {base, 0x40000000},
        {base + 0x100, 0x40000100},
        {base + 0x0FFFFFFF, 0x4FFFFFFF},
        {base + 0x10000000, static_cast<u32>(base + 0x10000000)}, // past the window: low 32 bits
        {base - 1, static_cast<u32>(base - 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(osVirtualToPhysical(ptr(c.host)), c.console) << std::hex << c.host;
        EXPECT_EQ(ConPTR(ptr(c.host)), c.console) << std::hex << c.host;
    }
}

TEST(PortAddr, ConsoleToHost) {
    portAddrInit();
    const u64 base = imageBase();
    const u64 mirror = kDramMirrorMapped ? 0x80001234 : 0x70001234;
    struct Case {
        u32 console;
        u64 host;
    };
    const Case cases[] = {
        {0, 0},
        {0x00001234, 0x00001234},
        {0x10000000, 0x10000000},
        {0x3FFFFFFF, 0x3FFFFFFF},
        {0x40000000, base},
        {0x40000100, base + 0x100},
        {0x6FFFFFFF, base + 0x2FFFFFFF},
        {0x70000000, 0x70000000},
        {0x80001234, mirror},
        {0x81000000, 0x81000000},
        {0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(osPhysicalToVirtual(c.console), ptr(c.host)) << std::hex << c.console;
        EXPECT_EQ(portConToHost(c.console), ptr(c.host)) << std::hex << c.console;
    }
}

TEST(PortAddr, ImageDataRoundTrips) {
    portAddrInit();
    // A variable, a block and a function of the game's image.
    const void* inImage[] = {&g_portImageBase, tst::imageScratch(),
                             reinterpret_cast<const void*>(&portAddrInit)};
    for (const void* p : inImage) {
        u32 a = osVirtualToPhysical(p);
        EXPECT_GE(a, 0x40000000u);
        EXPECT_LT(a, 0x50000000u);
        EXPECT_EQ(osPhysicalToVirtual(a), p);
    }
}

TEST(PortAddr, WithoutImageRelativeModeValuesPassThrough) {
    // Until portAddrInit, every conversion keeps the low 32 bits.
    const u64 inImage = imageBase() + 0x100;
    EXPECT_EQ(osVirtualToPhysical(ptr(inImage)), static_cast<u32>(inImage));
    EXPECT_EQ(osPhysicalToVirtual(0x40000100), ptr(0x40000100));
}

TEST(PortAddr, PointerWithoutConsoleAddressIsReportedAFewTimes) {
    portAddrInit();
    // Asked for well past the window: a plain mapping may land right after the image.
    void* hint = reinterpret_cast<void*>(imageBase() + 0x40000000);
    void* far = mmap(hint, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(far, MAP_FAILED);
    const auto a = reinterpret_cast<uintptr_t>(far);
    ASSERT_TRUE(a - imageBase() >= 0x10000000 && a >= 0x100000000ull) << "expected far from the image";

    testing::internal::CaptureStderr();
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(osVirtualToPhysical(far), static_cast<u32>(a));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(log, "[WARN ] portAddr: host pointer "), 8) << log;
    EXPECT_EQ(countOf(log, "has no console address"), 8);
}

TEST(PortAddr, ImageMustLieAbove4GiBAndFitTheWindow) {
    struct Case {
        u64 base;
        u64 end;
        int ok;
    };
    const Case cases[] = {
        {0x400000, 0x600000, 0},         // a classic low load address
        {0xFFFF0000, 0x100010000ull, 0}, // starts below the 4 GiB line
        {0x100000000ull, 0x100000000ull, 1},
        {0x140000000ull, 0x150000000ull, 1}, // exactly 256 MiB
        {0x140000000ull, 0x150000001ull, 0}, // one byte more
        {0x555555554000ull, 0x555557554000ull, 1},
        {0x555555554000ull, 0x555555553000ull, 0}, // end before base
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portAddrImageRangeOk(c.base, c.end), c.ok) << std::hex << c.base << ".." << c.end;
    }
    EXPECT_TRUE(portAddrImageBaseOk()) << "the game's code is a position-independent image";
}

// The backed ranges of a loaded image are its segments' pages, merged where they touch: the
// page a linker leaves unmapped between the read-only data after relocation and the data is
// no part of them. Two layouts of one linker: one with that page (a program of 14 MiB), one
// without; a segment of no size adds nothing, and no more ranges are written than asked for.
TEST(PortAddr, TheImagesBackedRangesAreItsSegmentsPages) {
    constexpr u64 kBase = 0x555555554000ull, kPage = 0x1000;
    struct Case {
        const char* what;
        std::vector<PortAddrSegment> segments;
        int max;
        std::vector<std::pair<u64, u64>> want; // offsets from the base
    };
    const Case cases[] = {
        {"a page unmapped after the read-only data",
         {{0x0, 0xc2cfc}, {0xc3d00, 0x2a3220}, {0x367f20, 0xb0c8}, {0x374000, 0xa971c0}},
         16,
         {{0x0, 0x373000}, {0x374000, 0xe0c000}}},
        {"every page mapped",
         {{0x0, 0x92d6c}, {0x93d70, 0x204460}, {0x2991d0, 0x8e58}, {0x2a3040, 0xa17a30}},
         16,
         {{0x0, 0xcbb000}}},
        {"a segment of no size",
         {{0x0, 0x1000}, {0x5000, 0}, {0x8000, 0x10}},
         16,
         {{0x0, 0x1000}, {0x8000, 0x9000}}},
        {"one range asked for", {{0x0, 0x1000}, {0x8000, 0x10}}, 1, {{0x0, 0x1000}}},
    };
    for (const Case& c : cases) {
        PortAddrRange out[16] = {};
        const int n = portAddrSegmentPages(c.segments.data(), static_cast<int>(c.segments.size()), kBase,
                                           kPage, out, c.max);
        std::vector<std::pair<u64, u64>> got;
        for (int i = 0; i < n; i++) {
            got.push_back({out[i].lo - kBase, out[i].hi - kBase});
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
}
