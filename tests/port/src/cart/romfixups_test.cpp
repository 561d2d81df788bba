// In-place conversions of cartridge data: each fix-up on a small input built in the
// cartridge's form, against layouts and values worked out by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/system_testhooks.h"
#include "cart/romdata.h"
#include "cart/romfixups.h"
#include "cartridge.h"
#include "fileentry.h"
#include "romdata_builder.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The fix-ups rewrite their input where it lies, so the tests hand them the string's own storage.
// The pointer holds only until the string is next resized, which is why the font tests grow the
// buffer first and take the pointer afterwards.
u8* bytesOf(std::string& s) {
    return reinterpret_cast<u8*>(s.data());
}

// Reads four bytes in the machine's own order, so a field gives its real value only once a fix-up
// has swapped it. memcpy allows an offset that is not a multiple of four. Nothing checks that at +
// 4 lies inside the string.
u32 native32(const std::string& s, size_t at) {
    u32 v;
    memcpy(&v, s.data() + at, 4);
    return v;
}

u16 native16(const std::string& s, size_t at) {
    u16 v;
    memcpy(&v, s.data() + at, 2);
    return v;
}

// Needed for the pixel slots of converted fonts: a glyph's pixel position takes 4 bytes in the
// cartridge's form but 8 after conversion.
u64 native64(const std::string& s, size_t at) {
    u64 v;
    memcpy(&v, s.data() + at, 8);
    return v;
}

std::string hexOf(const std::string& s) {
    std::string out;
    char b[4];
    // Taking each byte as unsigned char keeps one such as 0xAB from being sign-extended, which
    // would print as ffffffab and be cut off by the 4-byte buffer.
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Returns what reached stderr while f ran, so an empty result shows that nothing was logged.
// googletest allows one stderr capture at a time, so f must not start another.
template <typename F> std::string logOf(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// ---- animation --------------------------------------------------------------------------

const tst::AnimRecordSpec kRecA = {0x11223344, 0x5566, 0x77, 0x88, 0x99AA, 0xBBCC};
// In both records the bytes within each multi-byte field differ, so a field that was not swapped,
// or was swapped twice, cannot pass for a converted one.
const tst::AnimRecordSpec kRecB = {0x01020304, 0x0506, 0x07, 0x08, 0x090A, 0x0B0C};

// The record's 20 bytes as the fix-up leaves them, worked by hand: host-order fields, bytes 6
// and 7 as they were.
std::string convertedRecord(const tst::AnimRecordSpec& r, u32 start, u32 end) {
    // The pieces add up to 4 + 2 + 1 + 1 + 4 + 2 + 2 + 4 = 20 bytes, which puts the descriptor
    // start at byte 8 and its end at byte 16. The caller passes the range because the builder, not
    // the spec, decides where descriptors land.
    return tst::le32(r.address) + tst::le16(r.unk04) + std::string{static_cast<char>(r.byte6)} +
           std::string{static_cast<char>(r.byte7)} + tst::le32(start) + tst::le16(r.field12) +
           tst::le16(r.field14) + tst::le32(end);
}

TEST(RomFixupsAnim, RecordsAndDescriptorsConvertAndEntryOneIsSkipped) {
    tst::AnimDataBuilder b;
    b.raw(std::string(4, '\0')); // offset 0 would end the table
    const u32 a = b.record(kRecA, {{0x1234, 0xABCD, 0x5678}, {0x0001, 0x0203, 0x0405}});
    const u32 bOff = b.record(kRecB, {});
    std::string blob = b.bytes();
    ASSERT_EQ(a, 4u);
    ASSERT_EQ(bOff, 36u); // 20-byte record + two 6-byte descriptors

    // The value 1 is passed over and 0 ends the walk. Taken as an offset, 1 would still fit the
    // 56-byte blob, so no message would give it away; the record at 4 would come out scrambled
    // instead.
    const s32 table[] = {static_cast<s32>(a), 1, static_cast<s32>(bOff), 0};
    const std::string log = logOf([&] { romdataFixupAnimTable(table, bytesOf(blob), blob.size()); });
    EXPECT_EQ(log, "");

    EXPECT_EQ(hexOf(blob.substr(4, 20)), hexOf(convertedRecord(kRecA, 24, 36)));
    // First and third field of each descriptor in host order; bytes 2 and 3 untouched.
    const std::string descs = tst::le16(0x1234) + "\xAB\xCD" + tst::le16(0x5678) + tst::le16(0x0001) +
                              std::string("\x02\x03", 2) + tst::le16(0x0405);
    EXPECT_EQ(hexOf(blob.substr(24, 12)), hexOf(descs));
    // A record built without descriptors carries the range 0 to 0. That counts as empty rather
    // than bad, as the empty log above shows.
    EXPECT_EQ(hexOf(blob.substr(36, 20)), hexOf(convertedRecord(kRecB, 0, 0)));
}

TEST(RomFixupsAnim, BadOffsetsAndRangesAreLoggedAndLeftAlone) {
    tst::AnimDataBuilder b;
    b.raw(std::string(4, '\0'));
    // Descriptor ranges: 7 bytes (not a multiple of 6), backwards, and past the blob.
    const u32 odd = b.recordWithRange(kRecA, 64, 71);
    const u32 backwards = b.recordWithRange(kRecB, 70, 64);
    const u32 past = b.recordWithRange(kRecB, 64, 0x1000);
    b.raw(std::string(12, '\x5A'));
    std::string blob = b.bytes();
    ASSERT_EQ(blob.size(), 76u);
    const std::string before = blob;

    // The last two entries before the closing 0 are bad record offsets rather than bad ranges. -4
    // is logged in its unsigned form, 0xFFFFFFFC; 64 lies inside the blob, but a record there
    // would need bytes up to 84.
    const s32 table[] = {
        static_cast<s32>(odd), static_cast<s32>(backwards), static_cast<s32>(past), -4, 64, 0};
    const std::string log = logOf([&] { romdataFixupAnimTable(table, bytesOf(blob), blob.size()); });

    EXPECT_THAT(log, HasSubstr("romdataFixupAnimationData: bad descriptor range [0x40, 0x47)"));
    EXPECT_THAT(log, HasSubstr("romdataFixupAnimationData: bad descriptor range [0x46, 0x40)"));
    EXPECT_THAT(log, HasSubstr("romdataFixupAnimationData: bad descriptor range [0x40, 0x1000)"));
    EXPECT_THAT(log, HasSubstr("romdataFixupAnimationData: bad record offset 0xFFFFFFFC"));
    // 64 + 20 runs past the 76-byte blob.
    EXPECT_THAT(log, HasSubstr("romdataFixupAnimationData: bad record offset 0x40"));
    // The records themselves are still converted; the descriptor bytes are not.
    EXPECT_EQ(hexOf(blob.substr(4, 20)), hexOf(convertedRecord(kRecA, 64, 71)));
    EXPECT_EQ(blob.substr(64), before.substr(64));
}

TEST(RomFixupsAnim, ARecordNamedByBothTablesConvertsOnce) {
    tst::AnimDataBuilder b;
    b.raw(std::string(4, '\0'));
    const u32 a = b.record(kRecA, {{0x1234, 0xABCD, 0x5678}});
    // A second record sharing the first one's descriptors.
    const u32 shared = b.recordWithRange(kRecB, 24, 30);
    ASSERT_EQ(shared, 32u);
    std::string blob = b.bytes();

    const s32 tableA[] = {static_cast<s32>(a), 0};
    // Record a is listed again here after tableA has named it. Swapping is its own inverse, so
    // converting it a second time would put the cartridge's byte order back without any error.
    const s32 tableB[] = {static_cast<s32>(shared), static_cast<s32>(a), 0};
    romdataFixupAnimationData(bytesOf(blob), blob.size(), tableA, tableB);

    EXPECT_EQ(hexOf(blob.substr(4, 20)), hexOf(convertedRecord(kRecA, 24, 30)));
    // Both records name these six bytes, so descriptors need the same guard against a second swap
    // as records do: two passes would leave 12 34 where 34 12 is expected.
    EXPECT_EQ(hexOf(blob.substr(24, 6)), hexOf(tst::le16(0x1234) + "\xAB\xCD" + tst::le16(0x5678)));
    EXPECT_EQ(hexOf(blob.substr(32, 20)), hexOf(convertedRecord(kRecB, 24, 30)));

    // The same table given twice is walked once.
    std::string again = tst::AnimDataBuilder(b).bytes();
    // The builder still holds the unconverted bytes, so this run starts from cartridge order
    // again. A second walk of tableA would undo the first.
    romdataFixupAnimationData(bytesOf(again), again.size(), tableA, tableA);
    EXPECT_EQ(hexOf(again.substr(4, 20)), hexOf(convertedRecord(kRecA, 24, 30)));
}

TEST(RomFixupsAnim, BaseIsTheUpperHalfOfTheProgramsDataAddresses) {
    romfixupsInitBase();
    // Any object in the program's data would serve, since only the upper 32 bits of its address
    // matter. For example, an address of 0x0000555512345678 calls for a base of
    // 0x0000555500000000.
    const u64 data = reinterpret_cast<uintptr_t>(&file_entry_max);
    EXPECT_EQ(g_pc_animdata_base & 0xFFFFFFFFull, 0u);
    if ((data >> 32) != 0) {
        EXPECT_EQ(g_pc_animdata_base, data & 0xFFFFFFFF00000000ull);
        // Pointers into the program's data come back from their low 32 bits.
        EXPECT_EQ(g_pc_animdata_base | (data & 0xFFFFFFFFull), data);
    } else {
        // When the program's data lies below 4 GiB the upper half is zero, and the base is then
        // expected to be this fixed non-zero value.
        EXPECT_EQ(g_pc_animdata_base, 0x100000000ull);
    }
}

// ---- fonts ------------------------------------------------------------------------------

std::vector<s32> kerning() {
    // The 169 entries take 676 bytes, the offset at which the glyph records begin. Values run from
    // -100 to 404, so the checks cover negative numbers as well as positive ones.
    std::vector<s32> k(169);
    for (int i = 0; i < 169; i++) {
        k[i] = i * 3 - 100;
    }
    return k;
}

// 94 glyphs of 68 pixel bytes each (the last one 136): 676 + 94 × 24 + 93 × 68 + 136 = 9,392.
std::vector<tst::RomFontGlyph> fullGlyphs() {
    std::vector<tst::RomFontGlyph> g;
    for (int i = 0; i < 94; i++) {
        const size_t n = i == 93 ? 136 : 68;
        // Each glyph's pixels are filled with a character of its own, from '!' for glyph 0 to '~'
        // for glyph 93, so pixels moved to the wrong slot are noticed. The second field turns
        // negative from glyph 11 on.
        g.push_back({i, 10 - i, 12, 8 + (i % 5), i % 169, std::string(n, static_cast<char>('!' + i))});
    }
    return g;
}

TEST(RomFixupsFont, TheLargeFontConvertsWithPixelSlotsFrom3688) {
    const tst::RomFont f = tst::buildRomFont(kerning(), fullGlyphs());
    ASSERT_EQ(f.bytes.size(), 9392u);
    ASSERT_EQ(f.pixelOffsets[0], 2932u); // 676 + 94 × 24
    // 9,392 - 2,932 + 3,688
    const u32 pcSize = romdataFontPcSize(reinterpret_cast<const u8*>(f.bytes.data()), 9392);
    // Converted glyph records start at 680, because their 8-byte slot needs alignment, and grow
    // from 24 to 32 bytes: 680 + 94 × 32 = 3,688. Pixels therefore move up by 756 bytes, and the
    // buffer has to be that much larger than the cartridge's font.
    ASSERT_EQ(pcSize, 10148u);

    std::string buf = f.bytes;
    // The added tail is filled with 0xEE rather than zero, so that bytes the fix-up should have
    // written there stand out if it did not.
    buf.resize(pcSize, '\xEE');
    romdataFixupFont(bytesOf(buf), 9392);

    for (int i = 0; i < 169; i++) {
        EXPECT_EQ(static_cast<s32>(native32(buf, 4 * i)), i * 3 - 100) << i;
    }
    EXPECT_EQ(native32(buf, 676), 0u);
    for (int i = 0; i < 94; i++) {
        // The 4 bytes at 676 and the 4 at offset 20 of each record are padding that has no
        // counterpart in the cartridge's form. Both must come out as zero, not as leftovers of the
        // old records.
        const size_t at = 680 + 32 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<s32>(native32(buf, at)), i);
        EXPECT_EQ(static_cast<s32>(native32(buf, at + 4)), 10 - i);
        EXPECT_EQ(native32(buf, at + 8), 12u);
        EXPECT_EQ(native32(buf, at + 12), 8u + i % 5);
        EXPECT_EQ(native32(buf, at + 16), static_cast<u32>(i % 169));
        EXPECT_EQ(native32(buf, at + 20), 0u);
        const u64 slot = native64(buf, at + 24);
        // The spacing of the pixel blocks is kept. The last slot is 3,688 + 68 × 93 = 10,012, and
        // its 136 bytes end exactly at 10,148, the size computed above.
        EXPECT_EQ(slot, 3688u + 68u * i);
        const size_t n = i == 93 ? 136 : 68;
        EXPECT_EQ(buf.substr(slot, n), std::string(n, static_cast<char>('!' + i)));
    }
}

TEST(RomFixupsFont, SmallFontsAndMissingGlyphs) {
    // 680 bytes: kerning and 4 more bytes; no glyphs, so only the kerning is swapped.
    std::string small = tst::buildRomFont(kerning(), {}).bytes + "\x01\x02\x03\x04";
    ASSERT_EQ(small.size(), 680u);
    // With no glyph there is no pixel offset to subtract, so the size is the whole font plus
    // 3,688, which is more than needed but still enough.
    EXPECT_EQ(romdataFontPcSize(reinterpret_cast<const u8*>(small.data()), 680), 680u + 3688u);
    small.resize(680 + 3688, '\0');
    romdataFixupFont(bytesOf(small), 680);
    EXPECT_EQ(static_cast<s32>(native32(small, 0)), -100);
    EXPECT_EQ(small.substr(676, 4), "\x01\x02\x03\x04");

    // Below the kerning table: nothing to convert, nothing written.
    std::string tiny(600, '\x11');
    // 600 bytes cannot hold the 676-byte kerning table, so the size comes back unchanged and the
    // caller gets no extra room. The fix-up must then leave the buffer alone.
    EXPECT_EQ(romdataFontPcSize(reinterpret_cast<const u8*>(tiny.data()), 600), 600u);
    const std::string log = logOf([&] { romdataFixupFont(bytesOf(tiny), 600); });
    EXPECT_THAT(log, HasSubstr("romdataFixupFont: font too small (600 bytes)"));
    EXPECT_EQ(tiny, std::string(600, '\x11'));

    // Two glyphs, the second without pixels: its slot stays 0; the unused glyph records are 0.
    const tst::RomFont two =
        tst::buildRomFont(kerning(), {{65, 1, 2, 3, 4, std::string(10, 'p')}, {66, 5, 6, 7, 8, ""}});
    ASSERT_EQ(two.bytes.size(), 676u + 48u + 10u);
    const u32 pcSize = romdataFontPcSize(reinterpret_cast<const u8*>(two.bytes.data()), two.bytes.size());
    // Pixels start at 676 + 2 × 24 = 724, leaving 10 of the font's 734 bytes. The size still
    // includes room for all 94 glyph records, although this font has only two.
    ASSERT_EQ(pcSize, 10u + 3688u);
    std::string buf = two.bytes;
    buf.resize(pcSize, '\xEE');
    romdataFixupFont(bytesOf(buf), two.bytes.size());
    EXPECT_EQ(native64(buf, 680 + 24), 3688u);
    EXPECT_EQ(native32(buf, 680 + 32), 66u);
    EXPECT_EQ(native64(buf, 680 + 32 + 24), 0u);
    // Two records end at 680 + 64 = 744, and the remaining 2,944 bytes are the room for 92 more.
    // Old pixels and 0xEE filler lay there before, so zeros show that the fix-up cleared them.
    EXPECT_EQ(buf.substr(680 + 64, 3688 - 680 - 64), std::string(3688 - 680 - 64, '\0'));
    EXPECT_EQ(buf.substr(3688, 10), std::string(10, 'p'));
}

TEST(RomFixupsFont, PixelsSaidToStartPastTheFontStayInsideTheBuffer) {
    tst::RomFont f = tst::buildRomFont(kerning(), {{65, 1, 2, 3, 4, std::string(30, 'p')}});
    // Overwrites the pixel offset in the first glyph's record, the sixth word of its 24 cartridge
    // bytes.
    tst::putBE32(f.bytes, 676 + 20, 0x9000); // far past the font's 730 bytes
    const u32 pcSize = romdataFontPcSize(reinterpret_cast<const u8*>(f.bytes.data()), f.bytes.size());
    // Subtracting 0x9000 from 730 would wrap around in unsigned arithmetic. The expected size
    // shows that nothing is subtracted when the offset lies past the font.
    EXPECT_EQ(pcSize, 730u + 3688u);
    // The 16 extra bytes lie beyond the size the fix-up was promised, so a write past that size
    // changes one of them.
    std::vector<u8> buf(pcSize + 16, 0xEE);
    memcpy(buf.data(), f.bytes.data(), f.bytes.size());
    romdataFixupFont(buf.data(), f.bytes.size());
    for (u32 i = pcSize; i < buf.size(); i++) {
        ASSERT_EQ(buf[i], 0xEE) << i;
    }
}

// ---- music, sequences, text banks and briefings -----------------------------------------------------

TEST(RomFixupsMusic, SequenceTableConvertsItsEntries) {
    std::string t = tst::buildSeqTable({{0x10200000, 0x1234, 0x0567}, {0x10300010, 0xFFFE, 0x0001}});
    // Bytes 2 and 3 lie between the 16-bit count and the first 8-byte entry. Marking them shows
    // whether the fix-up treats the count as a 32-bit word, which would move these bytes.
    t[2] = '\x7A', t[3] = '\x7B';
    romdataFixupMusicSeqTable(bytesOf(t), t.size());
    EXPECT_EQ(native16(t, 0), 2u);
    EXPECT_EQ(t.substr(2, 2), "\x7A\x7B");
    EXPECT_EQ(native32(t, 4), 0x10200000u);
    EXPECT_EQ(native16(t, 8), 0x1234u);
    EXPECT_EQ(native16(t, 10), 0x0567u);
    EXPECT_EQ(native32(t, 12), 0x10300010u);
    EXPECT_EQ(native16(t, 16), 0xFFFEu);
    EXPECT_EQ(native16(t, 18), 0x0001u);
}

TEST(RomFixupsMusic, AHeadOfTheTableConvertsWhatItHoldsAndSaysSo) {
    // A 16-byte head of a table of 5: the count and one entry and a half.
    std::string full =
        tst::buildSeqTable({{0x10200000, 1, 2}, {0x10200100, 3, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // After the 4 leading bytes there is room for 12 / 8 = 1 whole entry. The count still says 5,
    // so the fix-up must be limited by the size it is given and not by the count.
    std::string head = full.substr(0, 16);
    const std::string log = logOf([&] { romdataFixupMusicSeqTable(bytesOf(head), head.size()); });
    EXPECT_THAT(
        log,
        HasSubstr("romdataFixupMusicSeqTable: partial decode, seqCount 5 > capacity 1 (full table follows)"));
    EXPECT_EQ(native32(head, 4), 0x10200000u);
    EXPECT_EQ(head.substr(12, 4), full.substr(12, 4)); // the half entry is not touched

    // Three bytes would hold the count but not the 4 bytes that come before the entries, so even
    // the count stays in cartridge order.
    std::string three("\x00\x01\x00", 3);
    const std::string small = logOf([&] { romdataFixupMusicSeqTable(bytesOf(three), 3); });
    EXPECT_THAT(small, HasSubstr("romdataFixupMusicSeqTable: blob too small (3)"));
    EXPECT_EQ(three, std::string("\x00\x01\x00", 3));
}

TEST(RomFixupsMusic, CompressedSequenceHeaderSwapsSeventeenWords) {
    std::string h;
    for (u32 i = 0; i < 18; i++) {
        // Each word has its own number in the top byte and its index in the bottom one; the last
        // is 0x12000011. The 72 bytes go one word past the 68-byte header to show where swapping
        // stops.
        tst::appendBE32(h, 0x01000000u * (i + 1) + i);
    }
    romdataFixupCseq(bytesOf(h), h.size());
    for (u32 i = 0; i < 17; i++) {
        EXPECT_EQ(native32(h, 4 * i), 0x01000000u * (i + 1) + i) << i;
    }
    EXPECT_EQ(h.substr(68, 4), std::string("\x12\x00\x00\x11", 4)); // the 18th word is not part of it

    // 40 bytes would hold ten whole words, yet none is swapped: unlike the sequence table, this
    // header is converted completely or not at all.
    std::string shortHeader(40, '\x33');
    const std::string log = logOf([&] { romdataFixupCseq(bytesOf(shortHeader), 40); });
    EXPECT_THAT(log, HasSubstr("romdataFixupCseq: header too small (40)"));
    EXPECT_EQ(shortHeader, std::string(40, '\x33'));
}

TEST(RomFixupsText, TheOffsetTableEndsAtTheFirstWordThatCannotBeAnOffset) {
    struct Case {
        const char* why;
        u32 word2;    // slot 2's word as written
        bool convert; // slot 3 onward still converted
    };
    const Case cases[] = {
        {"zero (no text) goes on", 0, true},
        {"an offset inside the bank goes on", 0x20, true},
        {"a word not past its own position stops", 8, false},
        {"a word at the bank's size stops", 0x28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        tst::TextBankBuilder b(4);
        // The raw word replaces slot 2's offset, while slot 3 keeps a valid one. Whether slot 3
        // gets converted then tells if the walk went on past slot 2.
        b.text(0, "AB").text(1, "CDEFG").text(3, "Z").rawWord(2, c.word2);
        std::string bank = b.build();
        // The padded size decides two of the cases: 0x20 falls inside the 40 bytes, while 0x28
        // equals the size and so points just past the last byte. Slot 2 itself sits at byte 8, the
        // value used for the word not past its own position.
        bank.resize(0x28, '\0'); // 16 + 3 + 6 + 2 = 27 bytes of bank, padded to 40
        romdataFixupLangBank(bytesOf(bank), bank.size());
        EXPECT_EQ(native32(bank, 0), 16u);
        EXPECT_EQ(native32(bank, 4), 19u);
        if (c.convert) {
            EXPECT_EQ(native32(bank, 8), c.word2);
            EXPECT_EQ(native32(bank, 12), 25u);
        } else {
            // The word that stops the walk is itself left in cartridge order, and so is everything
            // behind it, since the bytes from there on may be text.
            const std::string be = {0, 0, 0, static_cast<char>(c.word2)};
            EXPECT_EQ(bank.substr(8, 4), be);
            EXPECT_EQ(bank.substr(12, 4), std::string("\x00\x00\x00\x19", 4));
        }
        EXPECT_EQ(bank.substr(16, 3), std::string("AB\0", 3));
    }
}

TEST(RomFixupsBriefing, TwentyFourFieldsSwapAndTheRestStays) {
    std::array<uint16_t, 24> f{};
    for (int i = 0; i < 24; i++) {
        // The high byte is the index and the low byte is 0x41 plus the index, from 0x0041 to
        // 0x1758. The two never match, so every field shows whether it was swapped.
        f[i] = static_cast<uint16_t>(0x0100 * i + 0x41 + i);
    }
    std::string b = tst::buildBriefing(f, "tail");
    romdataFixupBriefing(bytesOf(b), b.size());
    for (int i = 0; i < 24; i++) {
        EXPECT_EQ(native16(b, 2 * i), 0x0100 * i + 0x41 + i) << i;
    }
    EXPECT_EQ(b.substr(48), "tail");

    // A whole record needs 24 × 2 = 48 bytes. The ten fields that would fit into 20 are not
    // converted either.
    std::string shortRecord(20, '\x44');
    const std::string log = logOf([&] { romdataFixupBriefing(bytesOf(shortRecord), 20); });
    EXPECT_THAT(log, HasSubstr("romdataFixupBriefing: record too small (20)"));
    EXPECT_EQ(shortRecord, std::string(20, '\x44'));
}

// ---- start-up fix-ups -------------------------------------------------------------------

TEST(RomFixupsStartup, TitleWordIsSwappedOnlyWhenItIsNotHostOrder) {
    struct Case {
        std::array<u8, 4> in, out;
    };
    const Case cases[] = {
        {{0x00, 0x01, 0x01, 0x40}, {0x40, 0x01, 0x01, 0x00}}, // reads 0x40010100: too large
        {{0x40, 0x01, 0x01, 0x00}, {0x40, 0x01, 0x01, 0x00}}, // reads 0x00010140: host order
        {{0x01, 0x02, 0x00, 0x00}, {0x00, 0x00, 0x02, 0x01}}, // low half 0x201 > 0x200
        {{0x00, 0x02, 0x00, 0x02}, {0x00, 0x02, 0x00, 0x02}}, // 0x02000200: neither limit passed
        {{0x00, 0x00, 0x01, 0x02}, {0x02, 0x01, 0x00, 0x00}}, // 0x02010000 > 0x0200FFFF
    };
    for (const Case& c : cases) {
        std::array<u8, 4> w = c.in;
        // The title word carries no mark of its byte order, so the fix-up goes by its value.
        // Feeding the first case's output back in as the second case shows that running it again
        // does no harm. A word that passes neither limit is left as it is.
        romdataFixupTitleWord(w.data());
        EXPECT_EQ(w, c.out);
    }
}

// A control file whose one bank has one instrument with the given sounds' wave tables.
struct Raw16Ctl {
    tst::SoundBankBuilder b{1};
    std::vector<u32> sounds;
    // Each call adds a wave table and a sound that points to it. Call it before build(), which
    // makes the instrument from the sounds collected so far; the sound's offset is kept because
    // the instrument refers to it.
    void table(u32 base, s32 len, u8 type = 1) {
        const u32 wt = b.wavetable(base, len, type, 0, 0);
        sounds.push_back(b.sound(0, 0, wt, 64, 127, 0));
    }
    std::string build() {
        const u32 inst = b.instrument({}, 0, sounds);
        b.bank(22050, 0, {inst});
        return b.bytes();
    }
};

TEST(RomFixupsStartup, Raw16SamplesAreSwappedOnceAndBadRangesLogged) {
    std::string samples = "\x01\x02\x03\x04\x05\x06\x07" + std::string(9, '\0') + "\xA1\xA2\xB1\xB2";
    ASSERT_EQ(samples.size(), 20u);
    Raw16Ctl sfx;
    sfx.table(0, 7);     // odd length: the last byte stays
    // Swapping bytes 2 to 6 again would turn 04 03 06 05 back into 03 04 05 06, so a range inside
    // one already done has to be left out, not just an identical one.
    sfx.table(2, 4);     // inside the first range: not again
    sfx.table(16, 4);    // its own range
    sfx.table(16, 8);    // runs past the samples
    sfx.table(0, 0);     // empty
    sfx.table(18, 2, 0); // ADPCM: not touched
    std::string ctl = sfx.build();
    // The instrument bank names the same range as the first table: the list of ranges is shared.
    Raw16Ctl inst;
    // Repeats bytes 16 to 20, which the sound-effect bank has already named. Were the list of
    // finished ranges kept per bank, this pass would restore the cartridge's order.
    inst.table(16, 4);
    std::string ctl2 = inst.build();

    const Raw16Bank banks[2] = {
        {reinterpret_cast<const u8*>(ctl.data()), static_cast<u32>(ctl.size()), bytesOf(samples), 20},
        {reinterpret_cast<const u8*>(ctl2.data()), static_cast<u32>(ctl2.size()), bytesOf(samples), 20},
    };
    s32 swapped = 0;
    const std::string log = logOf([&] { swapped = romdataFixupRaw16WaveTables(banks, 2); });
    // Counts the ranges swapped, not the wave tables seen: 0 to 7 and 16 to 20, out of seven
    // tables in the two banks.
    EXPECT_EQ(swapped, 2);
    EXPECT_EQ(hexOf(samples),
              hexOf("\x02\x01\x04\x03\x06\x05\x07" + std::string(9, '\0') + "\xA2\xA1\xB2\xB1"));
    EXPECT_THAT(
        log,
        HasSubstr("romdataInit: D230 RAW16 wavetable out of range (base 0x10 len 8, segment 0x14 bytes)"));
    EXPECT_THAT(
        log,
        HasSubstr("romdataInit: D230 RAW16 wavetable out of range (base 0x0 len 0, segment 0x14 bytes)"));
    EXPECT_THAT(log, HasSubstr("romdataInit: D230 byte-swapped 2 RAW16 wavetable range(s) in place"));
}

TEST(RomFixupsStartup, ControlFilesThatAreNotBankFilesAreSkipped) {
    std::string samples = "\x01\x02\x03\x04";
    Raw16Ctl c;
    c.table(0, 4);
    std::string good = c.build();
    std::string notB1 = good;
    notB1[1] = '2';
    // Each case breaks one thing needed to reach the wave tables: the mark at the start of the
    // file, a length that can hold the header, and a bank offset inside the given length. The last
    // two reuse the good file and only state a smaller size.
    const Raw16Bank cases[] = {
        {reinterpret_cast<const u8*>(notB1.data()), static_cast<u32>(notB1.size()), bytesOf(samples), 4},
        {reinterpret_cast<const u8*>(good.data()), 3, bytesOf(samples), 4},
        // A bank offset past the file: skipped, not read.
        {reinterpret_cast<const u8*>(good.data()), 12, bytesOf(samples), 4},
    };
    for (const Raw16Bank& b : cases) {
        const std::string log = logOf([&] { EXPECT_EQ(romdataFixupRaw16WaveTables(&b, 1), 0); });
        // The summary line is absent as well when no range was swapped, so a log without it means
        // the samples were not touched.
        EXPECT_THAT(log, Not(HasSubstr("byte-swapped")));
        EXPECT_EQ(samples, "\x01\x02\x03\x04");
    }
}

// Through the cartridge mapping: the title word and the sound-effect bank's RAW16 samples of
// a synthetic image at this build's addresses are converted once the image is mapped.
TEST(RomFixupsStartup, MappingTheImageRunsTheStartupFixups) {
    tst::TempDir dir;
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const std::string oldCwd = fs::current_path().string();
    fs::create_directories(dir.file("data"));
    ASSERT_TRUE(tst::writeEmptySidecars(dir.file("data"), "jpn-final"));
    sysTestSetExeDir(dir.file("data").c_str());
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    constexpr u32 kTitle = 0x2A5A70, kSfxCtl = 0x2ECB00, kSfxSamples = 0x2F26C0;
    tst::CartridgeBuilder cart(tst::kCartJpn);
    cart.placeRaw(kTitle, std::string("\x00\x01\x01\x40", 4));
    Raw16Ctl c;
    // The bank names 6 bytes from 0x10, and the image holds 7 there. The last one, 0x77, must stay
    // in place, which shows that the table's length and base are both respected.
    c.table(0x10, 6);
    cart.placeRaw(kSfxCtl, c.build());
    cart.placeRaw(kSfxSamples + 0x10, "\x11\x22\x33\x44\x55\x66\x77");
    ASSERT_TRUE(cart.write(dir.file("data/tamro.jpn-final.z64")));

    const std::string log = logOf([] { EXPECT_EQ(romdataInit(), 0); });
    const u8* rom = romdataGetRom();
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(rom) + kTitle, 4)), "40010100");
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(rom) + kSfxSamples + 0x10, 7)),
              "22114433665577");
    EXPECT_THAT(log, HasSubstr("romdataInit: D230 byte-swapped 1 RAW16 wavetable range(s) in place"));
    // The checks above read the image through rom, so they have to come before this call gives it
    // up.
    romdataDestroy();
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
}

} // namespace
