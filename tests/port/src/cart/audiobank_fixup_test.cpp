// Sound-bank files rebuilt as native records: a small bank converted byte for byte against
// a layout worked out by hand, and the capped, bad and out-of-range cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/audiobank_fixup.h"
#include "romdata_builder.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Converts small big-endian sound banks in place and checks the resulting bytes, links and log
// lines. The source, made by the builder, links its records with 32-bit offsets; the converted
// image holds little-endian fields and 64-bit offsets counted from its own start. The usual path
// is to ask for the image size, grow a copy of the source to it, then convert with both sizes
// while stderr is captured. handBank and handImage describe the same bank before and after, so a
// change to one must be carried into the other.
std::string hexOf(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        // The unsigned loop variable matters: a signed 0xFB would widen to a negative int and
        // print as fffffffb, cut to three digits by a buffer meant for two digits and the
        // terminator.
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

template <typename F> std::string logOf(F&& f) {
    // Google Test allows one stderr capture at a time, so f must not start another and calls to
    // this helper cannot be nested.
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

u64 native64(const std::string& s, size_t at) {
    u64 v;
    memcpy(&v, s.data() + at, 8);
    return v;
}

// An image under construction: host-order values at offsets.
struct Image {
    std::string b;
    explicit Image(size_t n) : b(n, '\0') {}
    // Overwrites as many bytes as it is given, so the length stays as constructed. A write running
    // past the end would lengthen the string and break the final comparison.
    void at(size_t off, const std::string& bytes) { b.replace(off, bytes.size(), bytes); }
};

std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) {
        s += static_cast<char>(x);
    }
    return s;
}

const std::array<int16_t, 16> kState = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 13, -14, 15, -16};
std::vector<int16_t> bookValues() {
    std::vector<int16_t> v;
    // Sixteen values are 8 × order 2 × 1 predictor. They run from -7000 through 0 at i = 7 to
    // 8000, so both signs pass through the byte swap.
    for (int i = 0; i < 16; i++) {
        v.push_back(static_cast<int16_t>(i * 1000 - 7000));
    }
    return v;
}
const std::array<uint8_t, 12> kHead = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// One bank, one instrument, two sounds sharing an envelope: a RAW16 wave table with a raw
// loop and an ADPCM one with its loop and a book of order 2 with 1 predictor.
std::string handBank(uint16_t revision = 0x4231) {
    tst::SoundBankBuilder b(1, revision);
    const u32 env = b.envelope(100, 200, 300, 0x7F, 0x40);
    const u32 k1 = b.keymap(1, 127, 0, 0x7F, 60, -5);
    const u32 k2 = b.keymap(2, 100, 10, 0x50, 64, 3);
    const u32 l1 = b.rawLoop(10, 500, 0xFFFFFFFF);
    const u32 w1 = b.wavetable(0x1000, 2048, 1, 0, l1);
    const u32 a = b.adpcmLoop(5, 900, 2, kState);
    const u32 bk = b.book(2, 1, bookValues());
    const u32 w2 = b.wavetable(0x2000, 4096, 0, 1, a, bk);
    const u32 s1 = b.sound(env, k1, w1, 64, 100, 1);
    // Reuses env, so the converter must recognise an offset it has already converted; a second
    // copy of the envelope would shift the records after it.
    const u32 s2 = b.sound(env, k2, w2, 32, 90, 0);
    const u32 inst = b.instrument(kHead, 200, {s1, s2});
    b.bank(22050, 0, {inst}, 5);
    return b.bytes();
}

// The converted image, placed by hand: children before parents, each record on the next
// 8-byte boundary, the shared envelope once.
//   0 bank file (16)   16 envelope (16)  32 key map 1 (8)   40 raw loop (16)
//  56 wave table 1 (32) 88 sound 1 (32)  120 key map 2 (8)  128 ADPCM loop (48)
// 176 book (8 + 2 × 1 × 16)  216 wave table 2 (32)  248 sound 2 (32)
// 280 instrument (16 + 2 × 8)  312 bank (16 + 8)  = 336
std::string handImage() {
    Image im(336);
    im.at(0, tst::le16(0x4231) + tst::le16(1) + std::string(4, '\0') + tst::le64(312));
    im.at(16, tst::le32(100) + tst::le32(200) + tst::le32(300) + bytes({0x7F, 0x40}));
    im.at(32, bytes({1, 127, 0, 0x7F, 60, 0xFB}));
    im.at(40, tst::le32(10) + tst::le32(500) + tst::le32(0xFFFFFFFF));
    // 0x1000 is carried over as a number and only widened to 64 bits, whereas 40 is a link to the
    // raw loop's place in this image. The last link is zero because this wave table was built
    // without a book.
    im.at(56, tst::le64(0x1000) + tst::le32(2048) + bytes({1, 0, 0, 0}) + tst::le64(40) + tst::le64(0));
    im.at(88, tst::le64(16) + tst::le64(32) + tst::le64(56) + bytes({64, 100, 1}));
    im.at(120, bytes({2, 100, 10, 0x50, 64, 3}));
    std::string loop = tst::le32(5) + tst::le32(900) + tst::le32(2);
    for (int16_t v : kState) {
        loop += tst::le16(static_cast<uint16_t>(v));
    }
    // The loop is 12 + 16 × 2 = 44 bytes, so it ends at 172 and four zero bytes bring the book to
    // 176.
    im.at(128, loop);
    std::string book = tst::le32(2) + tst::le32(1);
    for (int16_t v : bookValues()) {
        book += tst::le16(static_cast<uint16_t>(v));
    }
    im.at(176, book);
    im.at(216, tst::le64(0x2000) + tst::le32(4096) + bytes({0, 1, 0, 0}) + tst::le64(128) + tst::le64(176));
    im.at(248, tst::le64(16) + tst::le64(120) + tst::le64(216) + bytes({32, 90, 0}));
    std::string inst(kHead.begin(), kHead.end());
    // Twelve head bytes and two 16-bit values put the sound count at 14 and the link array at 16,
    // the offsets the later tests read.
    im.at(280, inst + tst::le16(200) + tst::le16(2) + tst::le64(88) + tst::le64(248));
    im.at(312, tst::le16(1) + bytes({5, 0}) + tst::le32(22050) + tst::le64(0) + tst::le64(280));
    return im.b;
}

TEST(AudioBankFixup, ASmallBankConvertsByteForByte) {
    const std::string src = handBank();
    const u32 pcSize = romdataAudioBankPcSize(reinterpret_cast<const u8*>(src.data()), src.size());
    EXPECT_EQ(pcSize, 336u);

    std::string buf = src;
    // The 248 source bytes grow to 336. Filling the added room with 0xEE makes a padding byte left
    // unwritten there show up against the zeros in handImage.
    buf.resize(pcSize, '\xEE');
    const std::string log =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(buf.data()), src.size(), pcSize); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(hexOf(buf), hexOf(handImage()));
}

TEST(AudioBankFixup, TheComputedSizeIsAlwaysEnoughAndOneByteLessIsRefused) {
    const std::string src = handBank();
    const u32 pcSize = romdataAudioBankPcSize(reinterpret_cast<const u8*>(src.data()), src.size());

    std::string exact = src;
    exact.resize(pcSize, '\0');
    EXPECT_THAT(
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(exact.data()), src.size(), pcSize); }),
        Not(HasSubstr("exceeds allocation")));

    std::string tight = src;
    tight.resize(pcSize - 1, '\0');
    // This copy shows that a refusal comes before the first write. The image needs 336 = 0x150
    // bytes and gets 0x14F, the two numbers in the message.
    const std::string before = tight;
    const std::string log =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(tight.data()), src.size(), pcSize - 1); });
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: image 0x150 exceeds allocation 0x14F"));
    EXPECT_EQ(tight, before);
}

TEST(AudioBankFixup, ASoundCountPastTheFileIsCappedAndTheCappedCountWritten) {
    tst::SoundBankBuilder b(1);
    const u32 env = b.envelope(1, 2, 3, 4, 5);       // 8
    const u32 km = b.keymap(1, 2, 3, 4, 5, 6);       // 24
    const u32 wt = b.wavetable(0, 16, 1, 0, 0);      // 32
    const u32 snd = b.sound(env, km, wt, 0, 0, 0);   // 52
    // The record claims 50 sounds but holds one offset, and the bank is placed right after it, so
    // the further entries are read from the bank's words.
    const u32 inst = b.instrument({}, 0, {snd}, 50); // 68: 20 bytes
    b.bank(22050, 0, {inst});                        // 88: 16 bytes
    std::string src = b.bytes();
    ASSERT_EQ(src.size(), 104u);
    ASSERT_EQ(inst, 68u);

    const u32 pcSize = romdataAudioBankPcSize(reinterpret_cast<const u8*>(src.data()), src.size());
    std::string buf = src;
    buf.resize(pcSize, '\0');
    const std::string log =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(buf.data()), src.size(), pcSize); });
    // (104 - 68 - 16) / 4 = 5 sounds fit; the words after the first are the bank record's.
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: soundCount 50 @0x44 exceeds blob capacity 5"));
    // Those words: 0x00010000 and 22050 lie past the file, 0 is null, 68 reads as a sound.
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: 2 out-of-range sub-struct(s)"));

    // Links are followed from the image's start: the first bank link is at 8 of the file record,
    // the first instrument link at 16 of the bank.
    const u64 bankAt = native64(buf, 8);
    const u64 instAt = native64(buf, bankAt + 16);
    u16 count;
    memcpy(&count, buf.data() + instAt + 14, 2);
    EXPECT_EQ(count, 5u);
    // The five entries are the real sound, 0x00010000, 22050, 0 and 68. Those that cannot be
    // linked stay as zeros in their slots, so the entries after them keep their indexes.
    EXPECT_NE(native64(buf, instAt + 16), 0u);
    EXPECT_EQ(native64(buf, instAt + 24), 0u);
    EXPECT_EQ(native64(buf, instAt + 32), 0u);
    EXPECT_EQ(native64(buf, instAt + 40), 0u);
    EXPECT_NE(native64(buf, instAt + 48), 0u);
}

TEST(AudioBankFixup, BadRecordsAreLoggedAndLinkedAsZero) {
    tst::SoundBankBuilder b(1);
    const u32 env = b.envelope(1, 2, 3, 4, 5);
    // With order 0 the product 8 × 0 × 3 gives no coefficients, which leaves just the two header
    // words to convert.
    const u32 badBook = b.book(0, 3, {});
    const u32 wAdpcm = b.wavetable(0, 16, 0, 0, 0, badBook);
    const u32 loop = b.rawLoop(1, 2, 3);
    // The loop offset is valid, so the zero link expected later comes from type 7 alone.
    const u32 wOdd = b.wavetable(0, 16, 7, 0, loop);
    const u32 s1 = b.sound(env, 0x7FFF0000, wAdpcm, 0, 0, 0); // key map far past the file
    // A key map offset of 0 means none and is not counted as out of range, so the expected total
    // of 1 comes from the first sound.
    const u32 s2 = b.sound(env, 0, wOdd, 0, 0, 0);
    const u32 inst = b.instrument({}, 0, {s1, s2});
    b.bank(8000, 0, {inst});
    const std::string src = b.bytes();

    const u32 pcSize = romdataAudioBankPcSize(reinterpret_cast<const u8*>(src.data()), src.size());
    std::string buf = src;
    buf.resize(pcSize, '\0');
    const std::string log =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(buf.data()), src.size(), pcSize); });
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: bad ADPCM book @0x" + [&] {
                    char h[16];
                    snprintf(h, sizeof h, "%X", badBook);
                    return std::string(h);
                }() + " (order 0, npredictors 3)"));
    char unknown[96];
    snprintf(unknown, sizeof unknown, "romdataFixupAudioBank: unknown wavetable type 7 @0x%X", wOdd);
    EXPECT_THAT(log, HasSubstr(unknown));
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: 1 out-of-range sub-struct(s)"));

    // Walk the image: instrument → sounds → their links.
    const u64 bankAt = native64(buf, 8);
    const u64 instAt = native64(buf, bankAt + 16);
    const u64 s1At = native64(buf, instAt + 16);
    const u64 s2At = native64(buf, instAt + 24);
    EXPECT_EQ(native64(buf, s1At + 8), 0u); // the key map past the file
    const u64 wAdpcmAt = native64(buf, s1At + 16);
    const u64 bookAt = native64(buf, wAdpcmAt + 24);
    ASSERT_NE(bookAt, 0u);
    // Only the book's 8-byte header: the next record starts right after it.
    EXPECT_EQ(wAdpcmAt, bookAt + 8);
    const u64 wOddAt = native64(buf, s2At + 16);
    EXPECT_EQ(native64(buf, wOddAt + 16), 0u); // no loop for an unknown type
    EXPECT_EQ(static_cast<u8>(buf[wOddAt + 12]), 7u);
}

TEST(AudioBankFixup, HeaderProblems) {
    // A bank count the file cannot hold, and a revision that is not "B1": logged, converted.
    std::string src = handBank(0x4232);
    // Offset 2 holds the bank count. The source is 248 bytes, so (248 - 4) / 4 = 61 offsets fit
    // after the 4-byte header, and 61 is the count the image must carry.
    tst::putBE16(src, 2, 100);
    const u32 capacity = (static_cast<u32>(src.size()) - 4) / 4;
    const u32 pcSize = romdataAudioBankPcSize(reinterpret_cast<const u8*>(src.data()), src.size());
    std::string buf = src;
    buf.resize(pcSize, '\0');
    const std::string log =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(buf.data()), src.size(), pcSize); });
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: bad bank revision 0x4232"));
    EXPECT_THAT(log, HasSubstr("romdataFixupAudioBank: bankCount 100 exceeds blob capacity " +
                               std::to_string(capacity)));
    u16 banks;
    memcpy(&banks, buf.data() + 2, 2);
    EXPECT_EQ(banks, capacity);

    // Three bytes end before the 4-byte header does. The length is passed because the text
    // contains a zero byte, at which a plain C string would stop.
    std::string three("B1\x00", 3);
    EXPECT_EQ(romdataAudioBankPcSize(reinterpret_cast<const u8*>(three.data()), 3), 0u);
    EXPECT_EQ(romdataAudioBankPcSize(nullptr, 100), 0u);
    const std::string small =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(three.data()), 3, 3); });
    EXPECT_THAT(small, HasSubstr("romdataFixupAudioBank: blob too small (3)"));
    EXPECT_EQ(three, std::string("B1\x00", 3));
}

TEST(AudioBankFixup, DumpSwitchesDescribeSoundsEnvelopesAndKeyMaps) {
    setenv("QF_BANKDUMP", "1", 1);
    setenv("QF_KEYMAPDUMP", "1", 1);
    const std::string src = handBank();
    std::string buf = src;
    buf.resize(336, '\0');
    const std::string log =
        logOf([&] { romdataFixupAudioBank(reinterpret_cast<u8*>(buf.data()), src.size(), 336); });
    // Source offsets: envelope 0x8, key map 0x18, sound 1 0xB0, instrument 0xD0.
    EXPECT_THAT(
        log,
        HasSubstr("BANKSRC inst@0x0000D0 soundIndex=0 sound@0x0000B0 env@0x000008 km@0x000018 decay=200"));
    EXPECT_THAT(log,
                HasSubstr("ENVSRC src@0x000008 -> img@0x000010 : raw=00000064 000000C8 0000012C attack=100 "
                          "decay=200 release=300"));
    EXPECT_THAT(log,
                HasSubstr("KEYMAP src@0x000018 -> img@0x000020 : velMin=1 velMax=127 keyMin=0 keyMax=0x7F "
                          "keyBase=60 detune=-5"));
    EXPECT_EQ(hexOf(buf), hexOf(handImage()));
    // The environment outlives the test, and a switch left set could add lines to the log that the
    // byte-for-byte test expects to be empty. EXPECT failures do not return early, so these calls
    // are still reached.
    unsetenv("QF_BANKDUMP");
    unsetenv("QF_KEYMAPDUMP");
}

} // namespace
