#pragma once
// The synthetic data the solo pages read: a briefing file for every mission part (its four
// page texts and one objective in force at every difficulty) and the first stage's text bank,
// whose texts those ids name. Nothing here comes from any real cartridge.
#include <cstdint>
#include <string>

namespace synth {

// The stage text bank the briefings' ids point into (the first mission part's), and its slots.
inline constexpr int kBriefBank = 11;
inline constexpr int kBriefObjectiveSlot = 1;
inline constexpr int kBriefFirstPageSlot = 2; // four pages from here
inline constexpr int kBriefBankSlots = 6;

inline std::string synthBriefText(int slot) {
    static const char* const kTexts[kBriefBankSlots] = {
        "", "REACH ROOM 2\n", "BACKGROUND PAGE\n", "CHIEF PAGE\n", "OFFICER PAGE\n", "SECRETARY PAGE\n"};
    return kTexts[slot];
}

// 48 bytes, big-endian: the four page ids, then objective 0 (its id, difficulty 0) and nine
// empty slots.
inline std::string synthBriefingFile() {
    std::string out(48, '\0');
    auto put = [&](size_t at, uint32_t v) {
        out[at] = static_cast<char>(v >> 8);
        out[at + 1] = static_cast<char>(v & 0xFF);
    };
    for (int i = 0; i < 4; i++) {
        put(2 * i, kBriefBank * 1024 + kBriefFirstPageSlot + i);
    }
    put(8, kBriefBank * 1024 + kBriefObjectiveSlot);
    put(10, 0);
    return out;
}

// A text bank: big-endian offsets (slot 0 empty), then the strings.
inline std::string synthBriefBank() {
    std::string table(4 * kBriefBankSlots, '\0');
    std::string strings;
    for (int i = 1; i < kBriefBankSlots; i++) {
        const uint32_t off = static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * i + b] = static_cast<char>(off >> (24 - 8 * b));
        }
        strings += synthBriefText(i);
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

} // namespace synth
