// The save checksums: known answers worked outside the program, the empty range, and that
// only the two checksum words of the record are written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/menu/savefile_crc.h"

namespace {

std::vector<u8> pattern(size_t n, u32 mul, u32 add) {
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = static_cast<u8>(i * mul + add);
    }
    return v;
}

// Expected values from a separate Python transcription of the checksum rules.
TEST(SaveFileCrc, KnownAnswers) {
    const struct {
        const char* name;
        std::vector<u8> bytes;
        u32 c1, c2;
    } cases[] = {
        {"abc", {'a', 'b', 'c'}, 0x65789A42, 0xF0816FD7},
        {"slot body 88 bytes (i*37+11)", pattern(88, 37, 11), 0x8F54A6BD, 0x1114C4CF},
        {"header body 24 bytes 1..24", pattern(24, 1, 1), 0x24337C3D, 0xCAAAD7F8},
        {"88 bytes of 0xFF (largest shifted bytes)", std::vector<u8>(88, 0xFF), 0xBC1DBDB3, 0x628D8299},
    };
    for (const auto& c : cases) {
        u32 a = 1, b = 1;
        fileComputeCRC(c.bytes.data(), c.bytes.data() + c.bytes.size(), &a, &b);
        EXPECT_EQ(a, c.c1) << c.name;
        EXPECT_EQ(b, c.c2) << c.name;
    }
}

TEST(SaveFileCrc, EmptyRangeGivesZeros) {
    const u8 byte = 7;
    u32 a = 1, b = 1;
    fileComputeCRC(&byte, &byte, &a, &b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
}

TEST(SaveFileCrc, StoresOnlyTheTwoWordsInHostOrder) {
    // A 96-byte slot with guard values everywhere; the body is "abc" at bytes 8-10.
    u8 slot[96];
    memset(slot, 0xEE, sizeof slot);
    slot[8] = 'a';
    slot[9] = 'b';
    slot[10] = 'c';
    fileGenerateCRC(slot + 8, slot + 11, reinterpret_cast<save_data*>(slot));
    const u8 expect[8] = {0x42, 0x9A, 0x78, 0x65, 0xD7, 0x6F, 0x81, 0xF0};
    EXPECT_EQ(memcmp(slot, expect, 8), 0);
    for (int i = 11; i < 96; i++) {
        EXPECT_EQ(slot[i], 0xEE) << "byte " << i;
    }
}

} // namespace
