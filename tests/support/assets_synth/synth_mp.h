#pragma once
// The synthetic data the multiplayer pages and overlay read: the overlay's text bank (bank 40)
// and the weapon-set names (bank 42), in this system's own words. Nothing here comes from any
// real cartridge.
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// Bank 40: the awards (slots 0-16), the ranks (17-20) and the overlay's words (21-34).
inline const std::vector<std::string>& synthMpMenuTexts() {
    static const std::vector<std::string> kTexts = {
        "LEAST CAREFUL",
        "FEWEST SHOTS",
        "LEAST GUARDED",
        "HARDEST TO HIT",
        "STEADIEST AIM",
        "CLEANEST WORK",
        "MOST FEARED",
        "LEAST FEARED",
        "MOST HIDDEN",
        "BUSIEST",
        "FAIREST",
        "LEAST FAIR",
        "SHORTEST LIFE",
        "LONGEST LIFE",
        "TWO AT ONCE",
        "THREE AT ONCE",
        "FOUR AT ONCE",
        "FIRST",
        "SECOND",
        "THIRD",
        "FOURTH",
        "PLAY",
        "MATCH OVER",
        "START: LEAVE",
        "HELD",
        "HOLD",
        "LEAVE",
        "TALLY",
        "P",
        "DOWNED",
        "FALLEN",
        "FAVOURITE",
        "BACK",
        "SURE",
        "PRESS START\n",
    };
    return kTexts;
}

// Bank 42: the fourteen weapon sets' names.
inline const std::vector<std::string>& synthMpWeaponTexts() {
    static const std::vector<std::string> kTexts = {
        "BARE HANDS", "SIDEARMS", "RAPID FIRE", "HEAVY",   "LONG RANGE", "THROWN",    "DETONATED",
        "LOBBED",     "TIMED",    "TRIPPED",    "ROCKETS", "BEAMS",      "THE PRIZE", "BLADES",
    };
    return kTexts;
}

// A text bank: a table of big-endian string offsets, then the NUL-terminated strings.
inline std::string synthTextBank(const std::vector<std::string>& texts) {
    std::string table(4 * texts.size(), '\0');
    std::string strings;
    for (size_t i = 0; i < texts.size(); i++) {
        const uint32_t off = static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * i + b] = static_cast<char>(off >> (24 - 8 * b));
        }
        strings += texts[i];
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

} // namespace synth
