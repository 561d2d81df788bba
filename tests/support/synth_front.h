#pragma once
// The front end's synthetic data on a synthetic cartridge: the two fonts at the region's
// addresses (the title text bank is a file of the library, placed with the others).
#include "cartridge.h"
#include "font_builder.h"

namespace tst {

// Places both fonts for the program of `country` (PAL addresses for 'P', else JP).
void placeSynthFonts(CartridgeBuilder& cart, char country, FontLook look = FontLook::Drawn);
// The cartridge bytes of synthetic font `which` (0 the small font, 1 the menu font): the kit's
// letters (the small font 8 rows a line, the menu font 14 with its letters two rows below the
// pen, both within the fonts' cartridge sizes), or solid blocks of the sizes in kSynthFonts.
std::string synthFontBytes(int which, FontLook look = FontLook::Drawn);

} // namespace tst
