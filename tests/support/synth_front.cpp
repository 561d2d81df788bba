/*
 * Builds the two fonts of a synthetic cartridge and places them at the region's addresses, using
 * one table row for a font's sizes and both its addresses.
 */
#include "synth_front.h"

#include "assets_synth/synth_front.h"

namespace tst {

std::string synthFontBytes(int which, FontLook look) {
    const synth::SynthFont& f = synth::kSynthFonts[which];
    FontSpec font;
    if (look == FontLook::Drawn) {
        font = which == 0 ? kitFontSpec(false, 0, 8) : kitFontSpec(true, 2, 14);
    } else {
        // Each block takes the row's sizes, so all characters measure alike.
        for (GlyphSpec& g : font.glyphs) {
            g = {f.baseline, f.height, f.width, 0, 0, 0xFF, {}};
        }
    }
    font.sizeAtLeast = f.bytes;
    const std::vector<u8> rom = buildRomFont(font);
    return std::string(rom.begin(), rom.end());
}

void placeSynthFonts(CartridgeBuilder& cart, char country, FontLook look) {
    for (int i = 0; i < 2; i++) {
        const synth::SynthFont& f = synth::kSynthFonts[i];
        const uint32_t rom = country == kCartPal ? f.romPal : f.romJpn;
        // placeRaw gets an offset into the image, hence the base is subtracted.
        cart.placeRaw(rom - kCartBase, synthFontBytes(i, look));
    }
}

} // namespace tst
