// Slots with the earlier faulty routine's checksums are repaired on the first read of the
// five slots, with the file kept as it was under a backup name.
#include <cstring>

#include "eep_test_kit.h"
#include "save/eep_legacy.h"
#include "save/eeprom.h"
#include "save_fixtures.h"

namespace {

using LegacySlots = SaveFolder;

// Expected values from a Python transcription of the faulty routine.
TEST(LegacyCrc, KnownAnswers) {
    const u8 abc[3] = {'a', 'b', 'c'};
    u8 body[88];
    for (int i = 0; i < 88; i++) {
        body[i] = static_cast<u8>(i * 37 + 11);
    }
    u32 a, b;
    eepLegacyCrc(abc, abc + 3, &a, &b);
    EXPECT_EQ(a, 0x6EFCF6EEu);
    EXPECT_EQ(b, 0xE9154E91u);
    eepLegacyCrc(body, body + 88, &a, &b);
    EXPECT_EQ(a, 0x6A00C6A0u);
    EXPECT_EQ(b, 0xC350DC34u);
}

TEST_F(LegacySlots, ALegacySlotIsRewrittenOnceAndTheOriginalKept) {
    const std::string good = tst::hostSave(4);
    const std::string legacy = tst::withLegacySlot(good, 2);
    ASSERT_NE(legacy, good);
    ASSERT_TRUE(tst::writeFile(path, legacy));
    u8 slots[480];
    ASSERT_EQ(qfEepromRW(4, slots, 480, 0), 0);
    EXPECT_EQ(memcmp(slots, good.data() + 32, 480), 0) << "the caller's copy is repaired";
    EXPECT_EQ(tst::readFile(path), good);
    EXPECT_EQ(tst::readFile(path + ".legacy.bak"), legacy);
    EXPECT_TRUE(contains(log(), "[INFO ] eeprom: D297-migrated 1 pre-D284 save slot(s) to current CRC\n"));

    ASSERT_EQ(qfEepromRW(4, slots, 480, 0), 0);
    EXPECT_FALSE(contains(log(), "D297-migrated"));
    restart();
    ASSERT_EQ(qfEepromRW(4, slots, 480, 0), 0);
    EXPECT_FALSE(contains(log(), "D297-migrated")) << "left alone on the next start";
}

TEST_F(LegacySlots, OnlyTheFiveSlotReadMigratesAndOnlyLegacySums) {
    std::string save = tst::withLegacySlot(tst::hostSave(5), 0);
    save[32 + 96 * 3] ^= 0x55; // slot 3: checksums of neither routine
    ASSERT_TRUE(tst::writeFile(path, save));
    u8 part[96];
    ASSERT_EQ(qfEepromRW(4, part, 96, 0), 0);
    EXPECT_EQ(tst::readFile(path), save) << "a read of one slot repairs nothing";
    u8 slots[480];
    ASSERT_EQ(qfEepromRW(4, slots, 480, 0), 0);
    EXPECT_TRUE(contains(log(), "D297-migrated 1 pre-D284"));
    EXPECT_EQ(memcmp(slots + 96 * 3, save.data() + 32 + 96 * 3, 96), 0) << "damaged slot untouched";
}

} // namespace
