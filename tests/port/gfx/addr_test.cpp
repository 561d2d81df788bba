// Display-list addresses: segment resolution and the checked reads that refuse memory lists
// may not touch.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/addr.h"
#include "gfx_builder.h"
#include "kernel/port_addr.h"

namespace {

// One row of the table: w1 goes into seg_addr and the whole 64-bit result must equal expected;
// name is printed when it does not.
struct SegCase {
    const char* name;
    u64 w1;
    u64 expected;
};

TEST(GfxAddr, SegmentResolutionTable) {
    // Cleared first so that segment 7 is unset whatever ran earlier in the process.
    std::fill(std::begin(segmentPointers), std::end(segmentPointers), 0);
    segmentPointers[5] = 0x80200000;
    segmentPointers[6] = 0x80300000;
    g_portUseImageRel = 1;
    g_portImageBase = 0x140000000ull;
    // The top byte of a segmented address picks the entry and the low 24 bits are added to it:
    // 0x05000011 gives 0x80200000 + 0x11 = 0x80200011. Segment 6 does the same sum but drops bit
    // 0, so 0x11 becomes 0x10. The image row comes out as the image base plus 0x05000000.
    const SegCase cases[] = {
        {"physical address into console memory", 0x00123456, 0x80123456},
        {"image window onto the image", 0x45000000, 0x145000000ull},
        {"cartridge window unchanged", 0x10001000, 0x10001000},
        {"console memory unchanged", 0x70001000, 0x70001000},
        {"mirror unchanged", 0x80001000, 0x80001000},
        {"host pointer as it is", 0x123456789ull, 0x123456789ull},
        {"segment 5 keeps bit 0", 0x05000011, 0x80200011},
        {"odd address in segment 6 loses bit 0", 0x06000011, 0x80300010},
        {"even address in segment 6", 0x06000010, 0x80300010},
        {"unset segment unchanged", 0x07000010, 0x07000010},
    };
    for (const SegCase& c : cases) {
        EXPECT_EQ(seg_addr(c.w1), c.expected) << c.name;
    }
    segmentPointers[5] = 0;
    EXPECT_EQ(seg_addr(0x05000011), 0x05000011u) << "unset segment 5 unchanged";
    // The image base stays set, so the flag alone turns the window off.
    g_portUseImageRel = 0;
    EXPECT_EQ(seg_addr(0x45000000), 0x45000000u) << "image-relative addressing off";
}

TEST(GfxAddr, ReadsInsideConsoleMemoryOnly) {
    tst::ensureConsoleMemory();
    EXPECT_NE(gfx_mem(0x70100000, 64), nullptr);
    // The mirror reads the same memory (through its own view, or folded onto the first where
    // the mirror is not mapped).
    volatile u8* first =
        static_cast<volatile u8*>(const_cast<void*>(static_cast<const void*>(gfx_mem(0x70100000, 64))));
    const volatile u8* mirror = static_cast<const volatile u8*>(gfx_mem(0x80100000, 64));
    ASSERT_NE(mirror, nullptr);
    // Two different values are written so that a match cannot be left over from earlier contents;
    // volatile makes each store and load really happen.
    first[3] = 0x5A;
    EXPECT_EQ(mirror[3], 0x5A);
    first[3] = 0xA5;
    EXPECT_EQ(mirror[3], 0xA5);
    // 0x70FFFFF0 + 16 is 0x71000000, exactly the end; a start 8 bytes later would end at
    // 0x71000008.
    EXPECT_NE(gfx_mem(0x70FFFFF0, 16), nullptr) << "the last 16 bytes";
    EXPECT_EQ(gfx_mem(0x70FFFFF8, 16), nullptr) << "runs past the end of console memory";
    EXPECT_EQ(gfx_mem(0x20000000, 4), nullptr) << "nothing mapped there";
    EXPECT_EQ(gfx_mem(0x10000000, 4), nullptr) << "no cartridge mapped";
    EXPECT_EQ(gfx_mem(0x00001000, 4), nullptr) << "below the coarse check";
    EXPECT_EQ(gfx_mem(0x900000000000ull, 4), nullptr) << "above the coarse check";
    // The counter is not reset here and may hold earlier refusals, so the five null reads above
    // give only a lower bound.
    EXPECT_GE(gfx_refusal_count(GFX_REFUSE_ADDRESS), 5u);
}

TEST(GfxAddr, ARunOfConsoleMemoryReadsAsGfxMemDoes) {
    tst::ensureConsoleMemory();
    ASSERT_NE(gfx_mem(0x70100000, 16), nullptr); // finds console memory mapped
    struct Case {
        const char* name;
        u64 addr;
        u64 bytes; // 0: no run
    } cases[] = {
        {"console memory", 0x70100000, 0x00F00000}, {"its last byte", 0x70FFFFFF, 1},
        {"the mirror", 0x80000010, 0x00FFFFF0},     {"past console memory", 0x71000000, 0},
        {"the cartridge window", 0x10000000, 0},    {"a host address", 0x123456789ull, 0},
    };
    for (const Case& c : cases) {
        // Starts at 99 so that a refused address passes only if the call itself writes 0.
        u64 bytes = 99;
        const u8* run = gfx_mem_run(c.addr, &bytes);
        EXPECT_EQ(bytes, c.bytes) << c.name;
        if (c.bytes == 0) {
            EXPECT_EQ(run, nullptr) << c.name;
            // An empty run has no last byte to compare, and c.bytes - 1 would wrap around.
            continue;
        }
        EXPECT_EQ(run, gfx_mem(c.addr, 1)) << c.name;
        EXPECT_EQ(run + c.bytes - 1, gfx_mem(c.addr + c.bytes - 1, 1)) << c.name << ": one piece to its end";
    }
}

TEST(GfxAddr, HostRangesMustBeRegistered) {
    std::vector<u8> buf(256);
    const u64 a = reinterpret_cast<uintptr_t>(buf.data());
    // A heap address this low could fall among the 32-bit console and cartridge addresses, and the
    // refusal below would then prove nothing.
    if (a < 0x100000000ull) {
        GTEST_SKIP() << "heap below 4 GiB on this machine";
    }
    EXPECT_EQ(gfx_mem(a, 16), nullptr);
    ASSERT_TRUE(gfx_register_host_range(buf.data(), buf.size()));
    EXPECT_EQ(gfx_mem(a, 16), buf.data());
    // Starting inside the range is not enough: 250 + 16 = 266 runs past the 256 registered bytes.
    EXPECT_EQ(gfx_mem(a + 250, 16), nullptr) << "runs past the range";
    // Must come before buf is freed, or the range would outlive its memory.
    gfx_clear_host_ranges();
    EXPECT_EQ(gfx_mem(a, 16), nullptr);
}

TEST(GfxAddr, RefusalIsLoggedOncePerKind) {
    testing::internal::CaptureStderr();
    // Earlier tests have already been refused addresses; the exact counts and the log lines below
    // need a fresh start.
    gfx_refusal_reset();
    gfx_mem(0x20000000, 4);
    gfx_mem(0x20000010, 4);
    gfx_refuse(GFX_REFUSE_SEGMENT, "segment", 16);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_ADDRESS), 2u);
    size_t lines = 0;
    for (size_t p = err.find("gfx: "); p != std::string::npos; p = err.find("gfx: ", p + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 2u) << err;
    EXPECT_NE(err.find("address outside console memory"), std::string::npos) << err;
    EXPECT_NE(err.find("segment number beyond the table"), std::string::npos) << err;
}

} // namespace
