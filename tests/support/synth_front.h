#pragma once
// The front end's synthetic data on a synthetic cartridge: the two fonts at the region's
// addresses (the title text bank is a file of the library, placed with the others).
#include "cartridge.h"

namespace tst {

// Places both fonts for the program of `country` (PAL addresses for 'P', else JP).
void placeSynthFonts(CartridgeBuilder& cart, char country);
// The cartridge bytes of synthetic font `which` (0 the small font, 1 the menu font).
std::string synthFontBytes(int which);

} // namespace tst
