// Big-endian helpers and the console-era swaps.
#include <gtest/gtest.h>

#include "base/pc_netorder.h"

namespace {

// Odd offsets make the wide reads and writes unaligned, and the last ones end exactly at the
// seventh byte.
TEST(NetOrder, ReadsAndWritesBigEndianAtAnyAlignment) {
    const u8 bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xFF};
    EXPECT_EQ(readU16BE(bytes + 1), 0x1234);
    EXPECT_EQ(readU16BE(bytes + 5), 0x9AFF);
    EXPECT_EQ(readU32BE(bytes + 1), 0x12345678u);
    EXPECT_EQ(readU32BE(bytes + 3), 0x56789AFFu);

    u8 out[7] = {};
    writeU32BE(out + 1, 0xDEADBEEFu);
    writeU16BE(out + 5, 0xCAFE);
    // The leading zero was never written to, so it also shows that nothing lands before the given
    // address.
    const u8 expected[] = {0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0xCA, 0xFE};
    EXPECT_EQ(memcmp(out, expected, sizeof out), 0);
    EXPECT_EQ(readU32BE(out + 1), 0xDEADBEEFu);
}

// For 0x12345678, ntohs turns the low half 5678 into 7856 and keeps 1234 on top, while ntohl
// reverses all four bytes to 78563412.
TEST(NetOrder, SwapsKeepTheConsoleRule) {
    const struct {
        u32 in;
        u32 s; // ntohs: low half swapped, high half passes through
        u32 l;
    } cases[] = {
        {0x00001234u, 0x00003412u, 0x34120000u},
        {0x12345678u, 0x12347856u, 0x78563412u},
        {0xFFFF00FFu, 0xFFFFFF00u, 0xFF00FFFFu},
        {0u, 0u, 0u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ntohs(c.in), c.s) << std::hex << c.in;
        EXPECT_EQ(ntohl(c.in), c.l) << std::hex << c.in;
    }
}

} // namespace
