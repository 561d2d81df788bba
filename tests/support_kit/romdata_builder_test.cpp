// The cartridge-data builders write the cartridge's layouts: checked against bytes worked out
// by hand.
#include <gtest/gtest.h>

#include <string>

#include "romdata_builder.h"

namespace {

std::string hexOf(const std::string& s) {
    std::string out;
    char b[4];
    // The loop variable is unsigned on purpose: where char is signed, a byte such as 0xFF would
    // widen to a negative int and print as ffffffff.
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

TEST(RomdataBuilder, TextBankTableThenStrings) {
    tst::TextBankBuilder b(3);
    b.text(0, "Hi").text(2, "Yo");
    // Table of 3 words (12 bytes): "Hi" at 12, nothing, "Yo" at 15.
    EXPECT_EQ(hexOf(b.build()), "0000000c000000000000000f"
                                "486900"
                                "596f00");
    // A raw word replaces the table entry itself, here entry 1 at bytes 4 to 7, which lets a test
    // plant an offset that points nowhere.
    b.rawWord(1, 0xDEADBEEF);
    EXPECT_EQ(hexOf(b.build().substr(4, 4)), "deadbeef");
}

TEST(RomdataBuilder, SoundBankRecordsAreAlignedAndLinkedByOffset) {
    tst::SoundBankBuilder b(1);
    // Adding a record returns its offset, and a record that refers to another takes that offset.
    // They are therefore built from the bottom up: keymap, sound, instrument, bank.
    const uint32_t km = b.keymap(1, 2, 3, 4, 5, -1); // 8..14
    const uint32_t snd = b.sound(0, km, 0, 7, 8, 9); // aligned to 16
    EXPECT_EQ(km, 8u);
    EXPECT_EQ(snd, 16u);
    const uint32_t inst = b.instrument({}, -2, {snd});
    const uint32_t bank = b.bank(0x5622, 0, {inst}, 3);
    EXPECT_EQ(inst, 32u);
    EXPECT_EQ(bank, 52u);
    // The header's second word is 0x34, which is 52, the bank's offset.
    EXPECT_EQ(hexOf(b.bytes().substr(0, 8)), "4231000100000034");
    // The second word of the sound is 8, the offset of its keymap.
    EXPECT_EQ(hexOf(b.bytes().substr(16, 16)), "00000000000000080000000007080900");
    // The tail of the instrument: -2 as a 16-bit value is fffe, then one sound, then that sound's
    // offset 0x10. It ends at 52, where the bank begins with no padding between.
    EXPECT_EQ(hexOf(b.bytes().substr(44, 8)), "fffe000100000010");
    EXPECT_EQ(hexOf(b.bytes().substr(52)), "0001030000005622"
                                           "00000000"
                                           "00000020");
}

TEST(RomdataBuilder, FontGlyphPixelsFollowTheRecords) {
    const tst::RomFont f =
        tst::buildRomFont({7}, {{1, 2, 3, 4, 5, "ab"}, {6, 7, 8, 9, 10, ""}, {0, 0, 0, 0, 0, "c"}});
    // A 676-byte table, three records of 24 bytes, and the three pixel bytes of "ab" and "c".
    ASSERT_EQ(f.bytes.size(), 676u + 72u + 3u);
    // Only one value was given for the leading table, so the words after it are filled with zeros.
    EXPECT_EQ(hexOf(f.bytes.substr(0, 8)), "0000000700000000");
    // Pixels start after three records: 676 + 72 = 748 (0x2EC); the second glyph has none.
    EXPECT_EQ(f.pixelOffsets, (std::vector<uint32_t>{748, 0, 750}));
    EXPECT_EQ(hexOf(f.bytes.substr(676, 24)), "00000001"
                                              "00000002"
                                              "00000003"
                                              "00000004"
                                              "00000005"
                                              "000002ec");
    EXPECT_EQ(f.bytes.substr(748), "abc");
}

TEST(RomdataBuilder, AnimationRecordsPointAtTheirDescriptors) {
    tst::AnimDataBuilder b;
    // Four bytes ahead of the record make its offset differ from 0, so offsets counted from the
    // record instead of from the start of the data would be caught.
    b.raw("pad!");
    const uint32_t r = b.record({0x01020304, 0x0506, 7, 8, 0x090A, 0x0B0C}, {{1, 2, 3}});
    EXPECT_EQ(r, 4u);
    // The record takes 20 bytes from offset 4, so its descriptors begin at 24, or 0x18. They are
    // six bytes long, and the last word, 0x1e or 30, is the offset just past them.
    EXPECT_EQ(hexOf(b.bytes().substr(4)), "01020304"
                                          "0506"
                                          "0708"
                                          "00000018"
                                          "090a"
                                          "0b0c"
                                          "0000001e"
                                          "000100020003");
}

TEST(RomdataBuilder, SequenceTablesAndBriefings) {
    // The count of 9 is written as given although the table holds one entry, so a test can make a
    // count that disagrees with the rows.
    EXPECT_EQ(hexOf(tst::buildSeqTable({{0x10203040, 0x0102, 0x0304}}, 9)), "00090000"
                                                                            "10203040"
                                                                            "0102"
                                                                            "0304");
    std::array<uint16_t, 24> f{};
    f[0] = 0x1234;
    f[23] = 0xABCD;
    const std::string b = tst::buildBriefing(f, "z");
    // 24 fields of two bytes and one byte of trailing text make 49; field 23 is therefore at byte
    // 46, with "z" (7a) straight after it.
    EXPECT_EQ(b.size(), 49u);
    EXPECT_EQ(hexOf(b.substr(0, 2)), "1234");
    EXPECT_EQ(hexOf(b.substr(46)), "abcd7a");
}

} // namespace
