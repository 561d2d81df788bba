// The kit's save checksums against answers worked outside (the "abc" example and a Python
// transcription of both routines), and the shape of the fixtures built with them.
#include <gtest/gtest.h>

#include "save_fixtures.h"

namespace {

TEST(SaveFixtures, ChecksumsKnownAnswers) {
    uint8_t body[88];
    for (int i = 0; i < 88; i++) {
        body[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    const uint8_t abc[3] = {'a', 'b', 'c'};
    uint32_t a, b;
    tst::saveChecksums(abc, 3, &a, &b);
    EXPECT_EQ(a, 0x65789A42u);
    EXPECT_EQ(b, 0xF0816FD7u);
    tst::legacyChecksums(abc, 3, &a, &b);
    EXPECT_EQ(a, 0x6EFCF6EEu);
    EXPECT_EQ(b, 0xE9154E91u);
    tst::legacyChecksums(body, 88, &a, &b);
    EXPECT_EQ(a, 0x6A00C6A0u);
    EXPECT_EQ(b, 0xC350DC34u);
}

TEST(SaveFixtures, ConsoleOrderSwapsChecksumsAndOptions) {
    const std::string host = tst::hostSave();
    const std::string console = tst::consoleOrderSave(host);
    ASSERT_EQ(console.size(), tst::kSaveFileBytes);
    // Header: same body, checksum bytes reversed.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(console[i], host[3 - i]);
    }
    // Slot 0's options word 0x0102 little-endian becomes big-endian.
    EXPECT_EQ(host[32 + 12], 0x02);
    EXPECT_EQ(console[32 + 12], 0x01);
    EXPECT_EQ(console[32 + 13], 0x02);
}

} // namespace
