// The save image: the blank record, the 10-bit time stream at every position, and slot
// writes that land checksummed at their block (or nowhere, for the demo record).
#include <gtest/gtest.h>

#include <vector>

#include "save_kit.h"

namespace {

using savekit::SaveFiles;

TEST(SaveImage, BlankRecordBytes) {
    const std::string bytes(reinterpret_cast<const char*>(&blank_save_data), sizeof blank_save_data);
    EXPECT_EQ(bytes, savekit::blankRecord());
}

// Reads bit `bit` of the stream, numbered from the top bit of the first time byte.
int streamBit(const save_data& s, int bit) {
    // The top bit of a byte comes first: bit 590 is in times[73], since 590 / 8 is 73 with
    // remainder 6, and is shifted down by 1.
    return (s.times[bit / 8] >> (7 - bit % 8)) & 1;
}

TEST(SaveImage, EveryTimePositionWritesItsOwnTenBitsOnly) {
    // The mixed pattern catches reversed bits, all ones shows that each bit can be set, and 0x001
    // shows that old ones above the lowest bit are cleared.
    const u16 values[] = {0x2B5, 0x3FF, 0x001};
    for (int d = 0; d < 3; d++) {
        for (int st = 0; st < 20; st++) {
            for (u16 v : values) {
                save_data s = blank_save_data;
                // The background mixes ones and zeros, so a write that spills into a neighbouring
                // time shows up whether it sets or clears bits.
                memset(s.times, 0x5A, sizeof s.times);
                const save_data before = s;
                fileSetTimeBits(&s, st, d, v);
                // The times are ordered by difficulty, then by stage, 20 to a difficulty. The last
                // one starts at 200 * 2 + 10 * 19 = 590 and ends at bit 599 of the 608 available.
                const int first = 200 * d + 10 * st;
                for (int bit = 0; bit < 76 * 8; bit++) {
                    const int want = bit >= first && bit < first + 10 ? (v >> (9 - (bit - first))) & 1
                                                                      : streamBit(before, bit);
                    ASSERT_EQ(streamBit(s, bit), want) << "d" << d << " s" << st << " bit " << bit;
                }
                EXPECT_EQ(fileGetTimeBits(&s, st, d), v);
                // The 18 bytes before the times include the checksums, so setting a time does not
                // reseal the record; that happens when the slot is written.
                EXPECT_EQ(memcmp(&s, &before, 18), 0);
                EXPECT_EQ(memcmp(s.tail, before.tail, 2), 0);
            }
        }
    }
}

TEST(SaveImage, TheLastTimeLiesInRecordBytes91And92) {
    save_data s = blank_save_data;
    fileSetTimeBits(&s, 19, 2, 0x3FF);
    const u8* b = reinterpret_cast<const u8*>(&s);
    EXPECT_EQ(b[91], 0x03); // bits 590-591 are the low two bits of byte 91
    EXPECT_EQ(b[92], 0xFF);
    for (int i = 18; i < 96; i++) {
        if (i != 91 && i != 92) {
            EXPECT_EQ(b[i], 0) << i;
        }
    }
}

TEST_F(SaveFiles, AWrittenSlotVerifiesAtItsBlockAndTheDemoRecordGoesNowhere) {
    boot("");
    const std::string before = file();
    saves[2] = blank_save_data;
    saves[2].completion_bitflags = 0x42;
    saves[2].tail[1] = 7; // the tail is covered like every other byte
    fileSetTimeBits(&saves[2], 3, 1, 600);
    ASSERT_EQ(fileWriteSave(&saves[2]), 0);
    // The copy is taken after the write because fileWriteSave also puts the new checksums into the
    // record in memory.
    std::string expect(reinterpret_cast<const char*>(&saves[2]), 96);
    std::string sealed = expect;
    // Sealing a copy that already has the right checksums changes nothing, so equality proves the
    // stored ones.
    savekit::seal(sealed, 0, 96);
    EXPECT_EQ(expect, sealed) << "the stored checksums are those of bytes 8-95";
    const std::string after = file();
    EXPECT_EQ(savekit::slotOf(after, 2), expect);
    EXPECT_EQ(after.substr(0, savekit::slotAt(2)), before.substr(0, savekit::slotAt(2)));
    EXPECT_EQ(after.substr(savekit::slotAt(3)), before.substr(savekit::slotAt(3)));

    // Neither the demo record nor a record outside saves has a block in the file. Both calls
    // report success, and the file must stay as it was after slot 2 was written.
    saves[SAVE_DEMO_RECORD].flag_vex = 1;
    EXPECT_EQ(fileWriteSave(&saves[SAVE_DEMO_RECORD]), 0);
    save_data outside = blank_save_data;
    EXPECT_EQ(fileWriteSave(&outside), 0);
    EXPECT_EQ(file(), after);
}

TEST_F(SaveFiles, AWriteTheFileCannotTakeIsReportedNotSilent) {
    boot("");
    const std::string gone = dir.file("nodir/tamro.eep");
    // The switch comes after the boot, so only the slot write meets the path whose directory does
    // not exist.
    eepTestUseFile(gone.c_str());
    saves[1].flag_vex = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fileWriteSave(&saves[1]), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "[ERROR] save: slot 1 could not be stored in the save file; the change is kept in memory only"),
        std::string::npos)
        << err;
    // A failed write does not roll back the change in memory.
    EXPECT_EQ(saves[1].flag_vex, 1);
}

TEST_F(SaveFiles, HeaderWriteSealsTheHeaderAtBlockZero) {
    boot("");
    smallSave h = {};
    h.unk[0] = 0x42;
    h.unk[5] = 9;
    ASSERT_EQ(fileWriteSmallSave(&h), 0);
    std::string expect(32, '\0');
    // The header's own bytes start after the 8 checksum bytes, so unk[0] lands at byte 8 and
    // unk[5] at byte 13.
    expect[8] = 0x42;
    expect[13] = 9;
    savekit::seal(expect, 0, 32);
    EXPECT_EQ(file().substr(0, 32), expect);
}

} // namespace
