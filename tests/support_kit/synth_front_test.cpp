// The front end's synthetic data: "tamro-mkcart --synth" puts both fonts at the region's
// addresses, within the fonts' sizes, with the kit's letters (solid blocks with --solid-font),
// and the title bank with a text in every slot the front end reads.
#include <gtest/gtest.h>

#include <string>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "synth_front.h"
#include "tempdir.h"
#include "types.h"

namespace {

u32 be32(const std::string& s, size_t at) {
    return static_cast<u32>(static_cast<u8>(s[at])) << 24 |
           static_cast<u32>(static_cast<u8>(s[at + 1])) << 16 |
           static_cast<u32>(static_cast<u8>(s[at + 2])) << 8 | static_cast<u32>(static_cast<u8>(s[at + 3]));
}

TEST(SynthFront, MkcartPlacesFontsAndTitleBank) {
    struct Case {
        const char* region;
        u32 small, menu; // font addresses
    } cases[] = {{"jpn", 0x102E7110, 0x102E95C0}, {"pal", 0x102DC830, 0x102DECE0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        std::string err;
        ASSERT_EQ(tst::mkcartMain({"--region", c.region, "--synth", dir.file("c.z64")}, err), 0) << err;
        const std::string img = tst::readFile(dir.file("c.z64"));
        std::string solidErr;
        ASSERT_EQ(
            tst::mkcartMain({"--region", c.region, "--synth", "--solid-font", dir.file("s.z64")}, solidErr),
            0)
            << solidErr;
        const std::string solid = tst::readFile(dir.file("s.z64"));
        const struct {
            u32 addr, bytes;
            u32 top;        // rows from the pen to a letter's top
            u32 aRows;      // the height of "A"
            u32 aBarAt;     // where "A"'s bar row starts in its image
            u32 lineHeight; // "|"'s reach below the pen
            u32 solidWidth, solidHeight;
        } fonts[] = {{c.small, 9392, 0, 8, 3 * 8, 8, 6, 8}, {c.menu, 13632, 2, 10, 4 * 8, 14, 8, 14}};
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            const size_t at = fonts[i].addr - tst::kCartBase;
            ASSERT_GE(img.size(), at + fonts[i].bytes);
            const std::string font = img.substr(at, fonts[i].bytes);
            EXPECT_EQ(font, tst::synthFontBytes(i)) << "the whole font, nothing past its size";
            // Glyph "A" (record 32), 5 wide: its top row " ### " and its bar "#####", each
            // padded to 8 bytes, the bar on row 3 (row 4 in the menu font, whose row 1 is doubled).
            const size_t rec = 676 + 24 * 32;
            EXPECT_EQ(be32(font, rec), u32{'A'});
            EXPECT_EQ(be32(font, rec + 4), fonts[i].top);
            EXPECT_EQ(be32(font, rec + 8), fonts[i].aRows);
            EXPECT_EQ(be32(font, rec + 12), 5u);
            const u32 off = be32(font, rec + 20);
            ASSERT_LE(off + 8 * fonts[i].aRows, fonts[i].bytes);
            EXPECT_EQ(font.substr(off, 8), std::string("\0\xFF\xFF\xFF\0\0\0\0", 8));
            EXPECT_EQ(font.substr(off + fonts[i].aBarAt, 8), std::string("\xFF\xFF\xFF\xFF\xFF\0\0\0", 8));
            // "|" (record 91) sets the line height: its top and height add up to it.
            const size_t bar = 676 + 24 * 91;
            EXPECT_EQ(be32(font, bar + 4) + be32(font, bar + 8), fonts[i].lineHeight);
            // The last glyph's pixels end inside the font.
            const u32 last = be32(font, 676 + 24 * 93 + 20);
            EXPECT_LE(last + 8 * be32(font, 676 + 24 * 93 + 8), fonts[i].bytes);

            // --solid-font: every glyph a block of one size, all its pixels lit.
            const std::string block = solid.substr(at, fonts[i].bytes);
            EXPECT_EQ(block, tst::synthFontBytes(i, tst::FontLook::Solid));
            EXPECT_EQ(be32(block, rec + 12), fonts[i].solidWidth);
            EXPECT_EQ(be32(block, rec + 8), fonts[i].solidHeight);
            const u32 solidOff = be32(block, rec + 20);
            ASSERT_LE(solidOff + 8 * fonts[i].solidHeight, fonts[i].bytes);
            EXPECT_EQ(block.substr(solidOff, 8 * fonts[i].solidHeight),
                      std::string(8 * fonts[i].solidHeight, '\xFF'));
        }
        for (const char* name : {"LtitleJ", "LtitleP"}) {
            const synth::SynthFile& f = synth::kSynthFiles[synth::synthRow(name) - 1];
            std::string bank;
            ASSERT_TRUE(
                tst::wzDecompress(img.substr(f.offset, synth::synthRoom(synth::synthRow(name))), bank));
            ASSERT_EQ(bank.size(), f.size);
            for (int slot = 4; slot <= 18; slot++) {
                const u32 off = be32(bank, 4 * slot);
                ASSERT_LT(off, bank.size());
                EXPECT_EQ(std::string(bank.c_str() + off), synth::synthTitleText(slot)) << slot;
                EXPECT_FALSE(synth::synthTitleText(slot).empty());
            }
            // The pages' words: each slot a page draws holds its text; a slot without one has
            // offset 0.
            for (int slot : {19, 23, 26, 29, 35,  36,  102, 104, 120, 153, 276, 45,  60, 66,
                             76, 77, 84, 90, 154, 163, 184, 226, 272, 277, 285, 286, 301}) {
                const u32 off = be32(bank, 4 * slot);
                ASSERT_LT(off, bank.size()) << slot;
                ASSERT_NE(off, 0u) << slot;
                EXPECT_EQ(std::string(bank.c_str() + off), synth::synthTitleText(slot)) << slot;
            }
            EXPECT_EQ(be32(bank, 4 * 114), 0u);
            EXPECT_EQ(bank.size() / 4 >= synth::kTitleBankSlots, true);
        }
    }
}

} // namespace
