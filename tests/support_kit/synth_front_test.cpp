// The front end's synthetic data: "tamro-mkcart --synth" puts both fonts at the region's
// addresses, within the fonts' sizes and with solid glyphs, and the title bank with a text in
// every slot the front end reads.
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
        const struct {
            u32 addr, bytes, width, height;
        } fonts[] = {{c.small, 9392, 6, 8}, {c.menu, 13632, 8, 14}};
        for (int i = 0; i < 2; i++) {
            const size_t at = fonts[i].addr - tst::kCartBase;
            ASSERT_GE(img.size(), at + fonts[i].bytes);
            const std::string font = img.substr(at, fonts[i].bytes);
            EXPECT_EQ(font, tst::synthFontBytes(i)) << "the whole font, nothing past its size";
            // Glyph "A" (record 32): its sizes, and its pixels solid from its offset on.
            const size_t rec = 676 + 24 * 32;
            EXPECT_EQ(be32(font, rec + 12), fonts[i].width);
            EXPECT_EQ(be32(font, rec + 8), fonts[i].height);
            const u32 off = be32(font, rec + 20);
            ASSERT_LE(off + 8 * fonts[i].height, fonts[i].bytes);
            EXPECT_EQ(font.substr(off, 8 * fonts[i].height), std::string(8 * fonts[i].height, '\xFF'));
            // The last glyph's pixels end inside the font.
            const u32 last = be32(font, 676 + 24 * 93 + 20);
            EXPECT_LE(last + 8 * fonts[i].height, fonts[i].bytes);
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
