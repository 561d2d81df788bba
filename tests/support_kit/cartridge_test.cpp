// The synthetic cartridge builder and its command-line form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "tex_encoder.h"
#include "game/chr/ailist.h"
#include "game/stage/setup.h"
#include "setup_builder.h"
#include "tempdir.h"

namespace {

// substr clamps the count at the end of the string but throws when the start lies past it, so
// tests assert a length first where the start could be out of range.
std::string bytesAt(const std::string& s, size_t at, size_t n) {
    return s.substr(at, n);
}

// The seed is fixed, so two calls give the same bytes and a longer result begins with a shorter
// one. The first step turns 12345 into 3554416254, whose bits 16 to 23 make the first byte 0xDC.
// The unsigned multiply wraps at 32 bits, as the generator needs.
std::string noise(size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle. Taking them instead would
        // give bytes that compress well, and the tests below count on noise that barely shrinks.
        c = static_cast<char>(x >> 16);
    }
    return s;
}

} // namespace

TEST(Cartridge, HeaderForEachRegion) {
    for (char country : {tst::kCartJpn, tst::kCartPal, tst::kCartNtsc}) {
        const std::string img = tst::CartridgeBuilder(country).image();
        // With no size given the image is 0xC00000 bytes, and a region change must not alter that.
        EXPECT_EQ(img.size(), 0xC00000u);
        EXPECT_EQ(bytesAt(img, 0, 4), "\x80\x37\x12\x40");
        // The title field is 20 bytes padded with spaces, not zeros: nine letters and eleven
        // spaces here.
        EXPECT_EQ(bytesAt(img, 0x20, 20), "QUILLFERN           ");
        EXPECT_EQ(bytesAt(img, 0x3C, 2), "QF");
        EXPECT_EQ(img[0x3E], country);
    }
}

TEST(Cartridge, ByteOrders) {
    tst::CartridgeBuilder b;
    // The 64-byte base and seven raw bytes give 71, which is 17 whole words and a tail of three.
    b.size(0x40).placeRaw(0x40, "ABCDEFG"); // 71 bytes: the last three are not a whole word
    struct Case {
        tst::CartOrder order;
        const char* first4;
        const char* word; // bytes 0x40-0x43
    };
    const Case cases[] = {
        {tst::CartOrder::BigEndian, "\x80\x37\x12\x40", "ABCD"},
        {tst::CartOrder::ByteSwapped, "\x37\x80\x40\x12", "BADC"},
        {tst::CartOrder::HalvesSwapped, "\x12\x40\x80\x37", "CDAB"},
        {tst::CartOrder::LittleEndian, "\x40\x12\x37\x80", "DCBA"},
    };
    for (const Case& c : cases) {
        const std::string v = b.image(c.order);
        // A wrong length stops the test here, before the cuts at 0x40 and 0x44 could start past
        // the end and throw.
        ASSERT_EQ(v.size(), 71u);
        EXPECT_EQ(bytesAt(v, 0, 4), c.first4);
        EXPECT_EQ(bytesAt(v, 0x40, 4), c.word);
        // The three tail bytes keep their places in all four orders, since only whole four-byte
        // words are reordered.
        EXPECT_EQ(bytesAt(v, 0x44, 3), "EFG");
        // Each reordering undoes itself.
        EXPECT_EQ(tst::cartReorder(v, c.order), b.image());
    }
    EXPECT_EQ(b.truncated(10), bytesAt(b.image(), 0, 10));
}

TEST(Cartridge, PlacementGrowsTheImage) {
    tst::CartridgeBuilder b;
    // The return value is the address just past the piece: 0x100 plus four bytes is 0x104. Callers
    // use it to find the length of what was stored.
    EXPECT_EQ(b.placeRaw(0x100, "raw!"), 0x104u);
    EXPECT_EQ(bytesAt(b.image(), 0x100, 4), "raw!");
    EXPECT_EQ(b.image().size(), tst::kCartMinSize);
    // The piece starts two bytes before the end and is four long, so the image grows by exactly
    // two bytes with no rounding up to a larger size.
    EXPECT_EQ(b.placeRaw(tst::kCartMinSize - 2, "tail"), tst::kCartMinSize + 2);
    EXPECT_EQ(b.image().size(), tst::kCartMinSize + 2);
    EXPECT_EQ(bytesAt(b.image(), tst::kCartMinSize - 2, 4), "tail");
}

TEST(Cartridge, CompressedFilesInflateBack) {
    // Nothing at all, a single byte, one long run that shrinks greatly, and noise that hardly
    // shrinks: the extremes a compressor has to handle.
    const std::string inputs[] = {"", "a", std::string(100000, 'z'), noise(70000)};
    for (const std::string& in : inputs) {
        tst::CartridgeBuilder b;
        const uint32_t end = b.placeCompressed(0x1000, in);
        // The compressed length is not known beforehand, so it comes from the returned end less
        // the start, 0x1000.
        const std::string wz = bytesAt(b.image(), 0x1000, end - 0x1000);
        // Even the empty input must store something after the two header bytes.
        ASSERT_GE(wz.size(), 3u);
        EXPECT_EQ(bytesAt(wz, 0, 2), "\x11\x72");
        std::string out;
        ASSERT_TRUE(tst::wzDecompress(wz, out));
        EXPECT_EQ(out, in);
    }
    std::string out;
    // The header alone, with no data behind it, is refused rather than taken as an empty file.
    EXPECT_FALSE(tst::wzDecompress("\x11\x72", out));
    const std::string wz = tst::wzCompress(noise(5000));
    EXPECT_FALSE(tst::wzDecompress(wz.substr(0, wz.size() / 2), out)); // cut short
    EXPECT_FALSE(tst::wzDecompress("\x11\x73" + wz.substr(2), out));   // wrong header
}

TEST(Mkcart, WritesWhatTheOptionsSay) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::writeFile(dir.file("a.bin"), "plain"));
    ASSERT_TRUE(tst::writeFile(dir.file("b.bin"), std::string(3000, 'q')));
    std::string err;
    // 0x800 and 2048 are the same address, once in hex and once in decimal. Both pieces therefore
    // land in one place and the order of the options decides the bytes, so the builder below has
    // to place them in the same order.
    ASSERT_EQ(tst::mkcartMain({"--region", "pal", "--size", "0x1000", "--raw", "0x800=" + dir.file("a.bin"),
                               "--wz", "2048=" + dir.file("b.bin"), dir.file("out.z64")},
                              err),
              0)
        << err;
    const std::string img = tst::readFile(dir.file("out.z64"));
    tst::CartridgeBuilder expect(tst::kCartPal, 0x1000);
    expect.placeRaw(0x800, "plain");
    expect.placeCompressed(2048, std::string(3000, 'q'));
    EXPECT_EQ(img, expect.image());

    ASSERT_EQ(tst::mkcartMain({"--order", "le", "--truncate", "100", "--title", "OTHER", "--id", "ZZ",
                               "--country", "X", dir.file("bad.z64")},
                              err),
              0)
        << err;
    tst::CartridgeBuilder bad('X');
    bad.title("OTHER").cartId("ZZ");
    // 100 bytes are 25 whole words, so cutting after the reordering, as here, gives the same bytes
    // as cutting before it. A length that is no multiple of four would not.
    EXPECT_EQ(tst::readFile(dir.file("bad.z64")), bad.image(tst::CartOrder::LittleEndian).substr(0, 100));
}

TEST(Mkcart, SynthWritesTheWholeLibraryWhereTheTableLooks) {
    tst::TempDir dir;
    std::string err;
    ASSERT_EQ(tst::mkcartMain({"--synth", dir.file("out.z64")}, err), 0) << err;
    const std::string img = tst::readFile(dir.file("out.z64"));
    for (const synth::SynthFile& f : synth::kSynthFiles) {
        SCOPED_TRACE(f.name);
        const std::string content = synth::synthFileBytes(f);
        if (content.empty()) {
            continue;
        }
        // The check compares stored bytes, not inflated ones, so wzCompress has to give the same
        // output for the same input on both calls.
        const std::string stored = f.compressed ? tst::wzCompress(content) : content;
        EXPECT_EQ(img.substr(f.offset, stored.size()), stored);
    }
    // Stage 9's background starts with its header: no single list, the room table's address.
    const synth::SynthFile& bg = synth::kSynthFiles[synth::synthRow("bg/bg_sev_all_p.seg") - 1];
    // The length is given because the text begins with a zero byte; built from the bare literal,
    // the expected string would be empty.
    EXPECT_EQ(img.substr(bg.offset, 8), std::string("\0\0\0\0\x20\0\0\x0F", 8));
}

// The synthetic images go where the programs look for the global image table and the image
// segment, unless --no-images leaves them out.
TEST(Mkcart, SynthPlacesTheImagesUnlessToldNot) {
    tst::TempDir dir;
    std::string err;
    ASSERT_EQ(tst::mkcartMain({"--synth", dir.file("with.z64")}, err), 0) << err;
    ASSERT_EQ(tst::mkcartMain({"--synth", "--no-images", dir.file("without.z64")}, err), 0) << err;
    const std::string with = tst::readFile(dir.file("with.z64")),
                      without = tst::readFile(dir.file("without.z64"));
    const std::string table = tst::synthGlobalImageTable();
    const uint32_t at = tst::globalImageTableImageOffset(false);
    EXPECT_EQ(with.substr(at, table.size()), table);
    // Without the images the table's place stays zero-filled, so the file still reaches this far
    // and only the content is gone.
    EXPECT_EQ(without.substr(at, table.size()), std::string(table.size(), '\0'));
    // A weaker check than the table's: some byte among the first 64 of the segment must be
    // nonzero.
    EXPECT_NE(with.substr(tst::texSegmentImageOffset(false), 64), std::string(64, '\0'));
    EXPECT_EQ(without.substr(tst::texSegmentImageOffset(false), 64), std::string(64, '\0'));
}

TEST(Mkcart, AiListsJoinTheSynthSetupFileAndALaterOneOfTheSameNumberWins) {
    tst::TempDir dir;
    // These lists are binary, so lengths are passed explicitly; second.ai starts with a zero byte
    // that would otherwise end the string at once.
    ASSERT_TRUE(tst::writeFile(dir.file("loop.ai"), std::string("\x02\x01\x01\x01", 4)));
    ASSERT_TRUE(tst::writeFile(dir.file("first.ai"), std::string("\x04", 1)));
    ASSERT_TRUE(tst::writeFile(dir.file("second.ai"), std::string("\x00\x04", 2)));
    std::string err;
    // 0x406 is 1030, so the third list has the number of the first in another notation. Numbers
    // must be compared by value for second.ai to replace first.ai.
    ASSERT_EQ(tst::mkcartMain({"--synth", "--ailist", "1030=" + dir.file("first.ai"), "--ailist",
                               "5000=" + dir.file("loop.ai"), "--ailist", "0x406=" + dir.file("second.ai"),
                               dir.file("out.z64")},
                              err),
              0)
        << err;
    const std::string img = tst::readFile(dir.file("out.z64"));
    // Rows count from 1, which is why the table is indexed with row - 1 while synthRoom takes the
    // row itself.
    const int row = synth::synthRow("UsetupsevbunkerZ");
    std::string setup;
    ASSERT_TRUE(
        tst::wzDecompress(img.substr(synth::kSynthFiles[row - 1].offset, synth::synthRoom(row)), setup));
    // The lists are read below through g_CurrentSetup, so the setup has to be loaded before that
    // global is looked at.
    tst::LoadedSetup loaded(setup);
    ASSERT_TRUE(loaded.ok());
    struct Want {
        s32 id;
        std::string bytes;
    };
    // The kit's own list 1025 first (its animation order, a label, a yield and the jump back).
    const Want want[] = {{1025, std::string("\x0A\x00\x00\xFF\xFF\xFF\xFF\x04\x10\x02\x01\x03\x01\x01", 14)},
                         {1030, std::string("\x00\x04", 2)},
                         {5000, std::string("\x02\x01\x01\x01", 4)}};
    const AIListRecord* e = g_CurrentSetup.ailists;
    ASSERT_NE(e, nullptr);
    for (const Want& w : want) {
        SCOPED_TRACE(w.id);
        // Stops before the pointer is read if the table ends early, since a null list marks its
        // end.
        ASSERT_NE(e->list, nullptr);
        EXPECT_EQ(e->id, w.id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->list), w.bytes.size()), w.bytes);
        e++;
    }
    // Three options were given but only two lists join, because the repeated number replaced its
    // list instead of adding a record.
    EXPECT_EQ(e->list, nullptr) << "the table ends after the kit's list and the two given";
}

TEST(Mkcart, RefusesBadCommandLines) {
    tst::TempDir dir;
    const std::string out = dir.file("x.z64");
    ASSERT_TRUE(tst::writeFile(dir.file("list.ai"), std::string("\x04", 1)));
    ASSERT_TRUE(tst::writeFile(dir.file("empty.ai"), ""));
    // Noise is needed here: 4096 equal bytes could compress small enough to fit, and the command
    // line would then be accepted.
    ASSERT_TRUE(tst::writeFile(dir.file("huge.ai"), noise(4096)));
    // The two large numbers sit just past a limit: 0x100000000 is one more than 32 bits hold, and
    // 0x80000000 is one more than the largest signed 32-bit list number. The final cases give a
    // second output file and an option with no value.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--region", "usa", out},
        {"--size", "12k", out},
        {"--size", "0x100000000", out},
        {"--raw", "0x10", out},
        {"--raw", "=file", out},
        {"--wz", "0x10=" + dir.file("missing"), out},
        {"--order", "middle", out},
        {"--synth", "--ailist", "5000", out},
        {"--synth", "--ailist", "x=" + dir.file("list.ai"), out},
        {"--synth", "--ailist", "0x80000000=" + dir.file("list.ai"), out},
        {"--synth", "--ailist", "5000=" + dir.file("missing"), out},
        {"--synth", "--ailist", "5000=" + dir.file("empty.ai"), out},
        {"--synth", "--ailist", "5000=" + dir.file("huge.ai"), out}, // outgrows the setup's room
        {"--ailist", "5000=" + dir.file("list.ai"), out},            // no synthetic setup to join
        {"--no-images", out},                                        // no synthetic images to leave out

        {"--bogus", "1", out},
        {out, out},
        {out, "--size"},
    };
    for (const auto& args : bad) {
        std::string err;
        EXPECT_NE(tst::mkcartMain(args, err), 0) << testing::PrintToString(args);
        EXPECT_FALSE(err.empty());
    }
    // The bad command lines that name an output all name this one, so a single look after the loop
    // shows that none of them left a file behind.
    EXPECT_FALSE(tst::fileExists(out));
    std::string usage;
    // Help counts as success, and its text comes back through the same string that otherwise
    // carries the error.
    EXPECT_EQ(tst::mkcartMain({"--help"}, usage), 0);
    EXPECT_NE(usage.find("usage: tamro-mkcart"), std::string::npos);
}
