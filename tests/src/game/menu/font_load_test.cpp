// The stage load's copy of the two fonts from the cartridge at this program's addresses (JP
// and PAL builds): the settings reset, both pointers set, the glyphs linked to their pixels in
// the stage bank, and a cartridge whose fonts hold glyphs reaching past them. The fonts' glyphs
// are solid blocks, all of one size.
#include <gtest/gtest.h>

#include <string>

#include "cartridge.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/menu/text.h"
#include "region.h"
#include "synth_front.h"

namespace {

char country() {
    return g_region.pal ? tst::kCartPal : tst::kCartJpn;
}

TEST(FontLoad, BothFontsFromThisProgramsAddresses) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder, [](tst::CartridgeBuilder& c) { tst::placeSynthFonts(c, country(), tst::FontLook::Solid); },
        country());
    tst::setUpMemoryBanks();
    text_spacing = -3;
    text_orientation = 1;
    text_wordwrap = 2;
    overlap_correction = 8;
    load_font_tables();
    EXPECT_EQ(text_spacing, 0);
    EXPECT_EQ(text_orientation, 0);
    EXPECT_EQ(text_wordwrap, 0);
    EXPECT_EQ(overlap_correction, -1);
    const struct {
        font* f;
        fontchar* chars;
        s32 width, height;
    } fonts[] = {{ptrFontBankGothic, ptrFontBankGothicChars, 6, 8},
                 {ptrFontZurichBold, ptrFontZurichBoldChars, 8, 14}};
    for (const auto& e : fonts) {
        ASSERT_NE(e.f, nullptr);
        EXPECT_EQ(e.chars, e.f->chars);
        for (const fontchar& c : e.f->chars) {
            EXPECT_EQ(c.width, e.width);
            EXPECT_EQ(c.height, e.height);
            ASSERT_NE(c.pixeldata, nullptr);
            EXPECT_GT(c.pixeldata, reinterpret_cast<u8*>(e.f));
            EXPECT_EQ(c.pixeldata[0], 0xFF);
            EXPECT_EQ(c.pixeldata[8 * c.height - 1], 0xFF) << "solid to the last row";
        }
        // Consecutive glyphs' pixels follow each other in the copy.
        EXPECT_EQ(e.f->chars[1].pixeldata - e.f->chars[0].pixeldata, 8 * e.height);
    }
}

TEST(FontLoad, GlyphsPastTheFontDrawNothing) {
    // The menu font with its last glyph claiming 40 rows: its pixels would run past the font.
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder,
        [](tst::CartridgeBuilder& c) {
            tst::placeSynthFonts(c, country(), tst::FontLook::Solid);
            const u32 menuRom = g_region.pal ? 0x102DECE0 : 0x102E95C0;
            c.placeRaw(menuRom - tst::kCartBase + 676 + 24 * 93 + 8, std::string("\0\0\0\x28", 4));
        },
        country());
    tst::setUpMemoryBanks();
    load_font_tables();
    EXPECT_EQ(ptrFontZurichBold->chars[93].pixeldata, nullptr);
    EXPECT_NE(ptrFontZurichBold->chars[92].pixeldata, nullptr);
}

} // namespace
