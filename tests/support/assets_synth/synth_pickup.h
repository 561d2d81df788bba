#pragma once
// The synthetic pickup text bank (bank 41, "LpropobjJ" and "LpropobjP"): this library's own
// words for the 64 pickup message slots. Nothing here comes from any real cartridge.
#include <cstdint>
#include <string>

namespace synth {

inline constexpr int kPickupBankSlots = 64;

// Every slot has a text; the pieces carry their own spaces, so both word orders read.
inline std::string synthPickupText(int slot) {
    static const char* const kWords[kPickupBankSlots] = {
        "TAKEN ",
        "SOME ",
        "ONE ",
        "ONE ",
        "THE ",
        "ROUNDS",
        "SHELL",
        "HEAVY ROUND",
        "CELL",
        "GRENADE",
        "LAUNCHER SHELL",
        "MISSILE",
        "TRIGGER MINE",
        "TRIPWIRE MINE",
        "CLOCK MINE",
        "THROWING ",
        "BLADE",
        "BLADES",
        "S",
        "NEEDLE",
        "INK CHARGE",
        "CASE CHARGE",
        "FLARE",
        "HOOK",
        " OF BLASTING",
        "STICK",
        "STICKS",
        "LISTENER",
        "LENS",
        "LEAF KEY",
        "COIN",
        "PUTTY",
        "A BLADE",
        "A HANDGUN",
        "A QUIET HANDGUN",
        "A SIDEARM",
        "A MACHINE PISTOL",
        "A RIFLE",
        "A SMG",
        "A SHORT SMG",
        "A QUIET SMG",
        "A LONG SMG",
        "A CARBINE",
        "A BULLPUP",
        "A SCATTERGUN",
        "AN AUTO SCATTERGUN",
        "A LONG RIFLE",
        "A LOBBER",
        "A TUBE",
        "A REVOLVER",
        "THE CELL GUN",
        "THE BEAM GUN",
        "A FLARE GUN",
        "A HOOK GUN",
        "A PALE HANDGUN",
        "A BRIGHT HANDGUN",
        "A CARD",
        "A LATCH KEY",
        "A BAR KEY",
        "A NEW TOOL",
        "TAKEN A KEY",
        "TAKEN A VEST",
        "VEST",
        "TAKEN A THING",
    };
    return slot >= 0 && slot < kPickupBankSlots ? kWords[slot] : "";
}

// A text bank: a table of big-endian string offsets, then the NUL-terminated strings, padded
// to 16 bytes.
inline std::string synthPickupBank() {
    std::string table(4 * kPickupBankSlots, '\0');
    std::string strings;
    for (int i = 0; i < kPickupBankSlots; i++) {
        const uint32_t off = static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * i + b] = static_cast<char>(off >> (24 - 8 * b));
        }
        strings += synthPickupText(i);
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

} // namespace synth
