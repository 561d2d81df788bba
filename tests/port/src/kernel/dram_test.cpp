// Console memory: the two views, the fixed-address refusals, backed ranges and the layout switch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/dram.h"
#include "kernel/port_addr.h"

namespace {

// Checks the console memory through the addresses a program would use: 16 MB at 0x70000000 and,
// where kDramMirrorMapped holds, the same bytes again at 0x80000000. The small helpers turn
// numbers into pointers, block a page, or stand in for the HD query. A second dramReserve ends the
// process, and one test needs the state before the first, so the tests that reserve depend on a
// process of their own. Fatal paths and the layout decision run in death-test children, whose
// mappings, environment and fixed decisions vanish with them.
constexpr const char* kNoMirror = "the KSEG0 mirror at 0x80000000 lies in the address sanitizer's shadow";

// Volatile makes the compiler perform each access. Without it, a write at 0x70001000 and a read at
// 0x80001000 look unrelated, and the read could be moved or folded.
template <typename T = u8> volatile T* at(uintptr_t a) {
    return reinterpret_cast<volatile T*>(a);
}
const void* ptr(uintptr_t a) {
    return reinterpret_cast<const void*>(a);
}

// Occupies one page at a fixed address, as another mapping would.
void occupy(uintptr_t a) {
    // MAP_FIXED_NOREPLACE fails when the page is already taken, where plain MAP_FIXED would
    // silently replace what is mapped there.
    void* p = mmap(reinterpret_cast<void*>(a), 4096, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(p, reinterpret_cast<void*>(a)) << "address not free on this machine";
}

// The answer fakeHdOn gives; a child sets it before its first portBigDram call.
int s_hdOn = 0;
int fakeHdOn() {
    return s_hdOn;
}

// Only the address is used, as a sample of the program's own data; the value is never read.
u32 s_inImage = 7;

} // namespace

TEST(Dram, ViewsShareOneZeroedMemory) {
    if (!kDramMirrorMapped) {
        GTEST_SKIP() << kNoMirror;
    }
    ASSERT_EQ(dramReserve(), 0x70000000u);
    EXPECT_EQ(*at<u32>(0x70000000), 0u) << "the aliasing probe must be undone";
    // The last word of the view: 0x70000000 + 0x1000000 - 4.
    EXPECT_EQ(*at<u32>(0x70FFFFFC), 0u);

    *at<u32>(0x70001000) = 0xCAFEF00D;
    // Same offset, 0x1000, in the other view. The next pair goes the opposite way and uses the
    // last byte.
    EXPECT_EQ(*at<u32>(0x80001000), 0xCAFEF00Du);
    *at<u8>(0x80FFFFFF) = 0x5A;
    EXPECT_EQ(*at<u8>(0x70FFFFFF), 0x5A);
}

TEST(Dram, MirrorAddressesReachTheSameBytesThroughTranslation) {
    // Holds in every build: without the mirror view the translation folds onto view 1.
    ASSERT_EQ(dramReserve(), 0x70000000u);
    EXPECT_EQ(*at<u32>(0x70000000), 0u);
    EXPECT_EQ(*at<u32>(0x70FFFFFC), 0u);
    // Offset 0x2000 of the mirror must reach the byte at 0x70002000, whichever view the
    // translation returns.
    auto* v2 = static_cast<volatile u32*>(osPhysicalToVirtual(0x80002000));
    *v2 = 0x12345678;
    EXPECT_EQ(*at<u32>(0x70002000), 0x12345678u);
    *at<u32>(0x70002004) = 0x9ABCDEF0;
    EXPECT_EQ(static_cast<volatile u32*>(osPhysicalToVirtual(0x80002004))[0], 0x9ABCDEF0u);
}

TEST(DramDeathTest, SecondReserveIsRefused) {
    // The second call meets the mapping left by the first; 17 is EEXIST on Linux.
    EXPECT_DEATH(
        {
            dramReserve();
            dramReserve();
        },
        "\\[FATAL\\] dram: could not map DRAM at 0x70000000 \\(err 17\\)");
}

// Another mapping anywhere in a view's range makes the fixed mapping fail.
TEST(DramDeathTest, AForeignMappingInEitherViewIsFatal) {
    // The first and the last page of each view, so an overlap at either end is caught. The message
    // names the start of the view, not the occupied page.
    const struct {
        uintptr_t occupied;
        const char* message;
        bool mirror;
    } cases[] = {
        {0x70000000, "could not map DRAM at 0x70000000 \\(err 17\\)", false},
        {0x70FFF000, "could not map DRAM at 0x70000000 \\(err 17\\)", false},
        {0x80000000, "could not map KSEG0 mirror at 0x80000000 \\(err 17\\)", true},
        {0x80FFF000, "could not map KSEG0 mirror at 0x80000000 \\(err 17\\)", true},
    };
    for (const auto& c : cases) {
        if (c.mirror && !kDramMirrorMapped) {
            continue; // kNoMirror
        }
        // The page is occupied inside the child, so the next case finds it free again.
        EXPECT_DEATH(
            {
                occupy(c.occupied);
                dramReserve();
            },
            c.message)
            << std::hex << c.occupied;
    }
}

TEST(Dram, HostAddrValidKnowsConsoleMemory) {
    EXPECT_FALSE(dramHostAddrValid(ptr(0x70000000), 16)) << "nothing is backed before dramReserve";
    dramReserve();
    struct Case {
        uintptr_t addr;
        u64 size;
        int expected;
    };
    const int mirror = kDramMirrorMapped ? 1 : 0;
    // 0x70FFFFF0 + 0x10 ends exactly at 0x71000000 and passes. 0x70FFFFF0 + 0x10000010 ends at
    // 0x81000000, the mirror's end: both ends touch console memory, but the gap between the views
    // does not count. The wrapping case would end at 0x10.
    const Case cases[] = {
        {0x70000000, 0x1000000, 1},
        {0x70FFFFF0, 0x10, 1},
        {0x70FFFFF0, 0x11, 0}, // one byte past the end
        {0x70FFFFFF, 0, 1},    // an empty range asks about its first byte
        {0x71000000, 0, 0},
        {0x6FFFFFFF, 2, 0}, // starts one byte before
        {0x80000000, 0x1000000, mirror},
        {0x80FFFFF0, 0x10, mirror},
        {0x80FFFFF0, 0x11, 0},
        {0x70FFFFF0, 0x10000010, 0}, // from view 1 into the mirror
        {0, 1, 0},
        {0xFFFF, 1, 0},
        {0xFFFFFFFFFFFFFFF0ull, 0x20, 0}, // wraps around
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dramHostAddrValid(ptr(c.addr), c.size), c.expected)
            << std::hex << c.addr << " + " << c.size;
    }
}

TEST(Dram, HostAddrValidAsksTheSystemForOtherMemory) {
    portAddrInit();
    int onStack = 0;
    // Covers at least 25 pages of 4096 bytes, so the answer has to hold for a range of many pages.
    std::string onHeap(100000, 'x');
    const long page = sysconf(_SC_PAGESIZE);
    // One block, then reshaped: readable, inaccessible, read-only, hole, a read-write page
    // followed by a read-only one (two neighbouring mappings), hole.
    auto* base = static_cast<char*>(
        mmap(nullptr, 7 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(base + 2 * page, page, PROT_READ), 0);
    ASSERT_EQ(munmap(base + 3 * page, page), 0);
    ASSERT_EQ(mprotect(base + 5 * page, page, PROT_READ), 0);
    // Giving back the last page of the block leaves a hole right behind page 5.
    ASSERT_EQ(munmap(base + 6 * page, page), 0);
    // Page 4 is read-write and page 5 read-only; the different protections make them separate
    // mappings with no gap.
    char* pair = base + 4 * page;
    char* gone = base + 6 * page;

    struct Case {
        const char* what;
        const void* addr;
        u64 size;
        int expected;
    };
    // Valid means readable throughout: a read-only page passes, while 8 good bytes followed by 8
    // inaccessible ones fail. The neighbouring pair passes although no single mapping holds all 16
    // bytes.
    const Case cases[] = {
        {"stack", &onStack, sizeof onStack, 1},
        {"heap", onHeap.data(), onHeap.size(), 1},
        {"image data", &s_inImage, sizeof s_inImage, 1},
        {"image code", reinterpret_cast<const void*>(&fakeHdOn), 16, 1},
        {"first page", base, static_cast<u64>(page), 1},
        {"into the inaccessible page", base + page - 8, 16, 0},
        {"inaccessible page", base + page, 1, 0},
        {"read-only page", base + 2 * page, static_cast<u64>(page), 1},
        {"past the mapping", base + 2 * page, static_cast<u64>(page) + 1, 0},
        {"across two neighbouring mappings", pair + page - 8, 16, 1},
        {"unmapped", gone, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dramHostAddrValid(c.addr, c.size), c.expected) << c.what;
    }
}

TEST(Dram, IsConsolePtrIsARangeTest) {
    struct Case {
        uintptr_t addr;
        int expected;
    };
    const int mirror = kDramMirrorMapped ? 1 : 0;
    // No dramReserve here: the answer depends on the address alone. 0x170001234 would fall into
    // view 1 if it were cut to 32 bits.
    const Case cases[] = {
        {0, 0},          {0x6FFFFFFF, 0},      {0x70000000, 1},      {0x70FFFFFF, 1}, {0x71000000, 0},
        {0x7FFFFFFF, 0}, {0x80000000, mirror}, {0x80FFFFFF, mirror}, {0x81000000, 0}, {0x170001234ull, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dramIsConsolePtr(ptr(c.addr)), c.expected) << std::hex << c.addr;
    }
}

// Each decision is made in a child process of its own: the answer is fixed at the first call.
TEST(DramDeathTest, BigLayoutDecision) {
    using testing::HasSubstr;
    using testing::Not;
    struct Case {
        const char* env; // null: unset
        int hdOn;
        int big;
        const char* reason; // logged with a big decision
    };
    // A set, non-empty variable wins over the HD answer: a leading 0 means no, as "0yes" shows,
    // and other text means yes with QF_BIGDRAM as the reason. Unset and empty both leave the
    // choice to the HD query.
    const Case cases[] = {
        {nullptr, 0, 0, nullptr},  {"", 0, 0, nullptr},       {nullptr, 1, 1, "KELM HD"},
        {"", 1, 1, "KELM HD"},     {"0", 1, 0, nullptr},      {"0yes", 0, 0, nullptr},
        {"1", 0, 1, "QF_BIGDRAM"}, {"2", 0, 1, "QF_BIGDRAM"}, {"yes", 1, 1, "QF_BIGDRAM"},
    };
    for (const Case& c : cases) {
        testing::Matcher<const std::string&> log = Not(HasSubstr("big layout"));
        if (c.reason != nullptr) {
            log = HasSubstr(std::string("[INFO ] dram: big layout (") + c.reason +
                            ") - heap end + vtx pool at +0xf00000 (stage bank +8 MB)\n");
        }
        // The exit code carries the child's decision back to the parent, and the matcher reads the
        // child's stderr.
        EXPECT_EXIT(
            {
                if (c.env != nullptr) {
                    setenv("QF_BIGDRAM", c.env, 1);
                } else {
                    unsetenv("QF_BIGDRAM");
                }
                s_hdOn = c.hdOn;
                dramSetHdQueryForTest(fakeHdOn);
                _exit(portBigDram());
            },
            testing::ExitedWithCode(c.big), log)
            << "QF_BIGDRAM=" << (c.env ? c.env : "(unset)") << " hd=" << c.hdOn;
    }
}

TEST(DramDeathTest, BigLayoutIsDecidedOnceAndLoggedOnce) {
    auto loggedOnce = testing::Truly([](const std::string& s) {
        size_t at = s.find("dram: big layout");
        return at != std::string::npos && s.find("dram: big layout", at + 1) == std::string::npos;
    });
    // Two results of 1 give 1 * 2 + 1 = 3; a second decision made from the changed variable would
    // give 2.
    EXPECT_EXIT(
        {
            setenv("QF_BIGDRAM", "1", 1);
            int first = portBigDram();
            setenv("QF_BIGDRAM", "0", 1);
            int second = portBigDram();
            _exit(first * 2 + second);
        },
        testing::ExitedWithCode(3), testing::Matcher<const std::string&>(loggedOnce));
}
