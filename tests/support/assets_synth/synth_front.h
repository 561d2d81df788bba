#pragma once
// The synthetic data the front end reads: the title text bank (bank 39) and the two fonts,
// solid glyphs within the fonts' cartridge sizes. Nothing here comes from any real cartridge.
#include <cstdint>
#include <string>

namespace synth {

// The bank is 288 bytes (its row in synth_files.h says so).
// The slots of the title bank that hold a text: 0 to 18 (the tabs are 4 to 6, the legal
// screen's lines 7 to 18).
inline constexpr int kTitleBankSlots = 19;

inline std::string synthTitleText(int slot) {
    if (slot >= 7 && slot <= 18) {
        return "LEGAL LINE " + std::to_string(slot - 6);
    }
    static const char* const kNames[7] = {"TITLE 0", "TITLE 1", "TITLE 2", "TITLE 3",
                                          "START",   "NEXT",    "PREVIOUS"};
    return kNames[slot];
}

// A text bank: a table of big-endian string offsets, then the NUL-terminated strings.
inline std::string synthTitleBank() {
    std::string table(4 * kTitleBankSlots, '\0');
    std::string strings;
    for (int i = 0; i < kTitleBankSlots; i++) {
        const uint32_t off = static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * i + b] = static_cast<char>(off >> (24 - 8 * b));
        }
        strings += synthTitleText(i);
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

// The two fonts: where they lie per region, their sizes, and their glyphs' shape.
struct SynthFont {
    uint32_t romJpn, romPal, bytes;
    int width, height, baseline;
};
inline constexpr SynthFont kSynthFonts[2] = {
    {0x102E7110, 0x102DC830, 9392, 6, 8, 0},   // the small font: 94 glyphs of 8 × 8 bytes
    {0x102E95C0, 0x102DECE0, 13632, 8, 14, 0}, // the menu font: 94 glyphs of 8 × 14 bytes
};

} // namespace synth
