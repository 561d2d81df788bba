#pragma once
// The synthetic data the front end reads: the title text bank (bank 39), the options text bank
// (bank 43) and where the two fonts lie (the kit draws their letters, tests/support/synth_front.h).
// Nothing here comes from any real cartridge.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace synth {

// The bank's size is its row's in synth_files.h. Slots 0 to 18 are the title pages' (the tabs
// 4 to 6, the legal screen's lines 7 to 18); the rest are the file select's, the solo menus',
// the briefing, status and statistics pages' and the multiplayer pages' words. A slot without
// a text has offset 0.
inline constexpr int kTitleBankSlots = 302;

// The multiplayer stage rows' two texts each (folder page, stage page), by row: 0 is the random
// row, 12 and 13 the two rows the options layer may add.
inline constexpr int kMpStageTextSlots[14][2] = {
    {154, 155}, {156, 157}, {158, 159}, {162, 163}, {160, 161}, {269, 270}, {271, 272},
    {164, 165}, {166, 167}, {168, 169}, {170, 171}, {172, 173}, {178, 179}, {180, 181},
};

// The multiplayer pages' words: set-up rows and values, page titles, teams, handicaps, control
// styles, stage rows and character names ("" for a slot these pages do not use).
inline std::string synthMpTitleText(int slot) {
    for (int row = 0; row < 14; row++) {
        if (slot == kMpStageTextSlots[row][0] || slot == kMpStageTextSlots[row][1]) {
            return row == 0 ? "RANDOM" : "STAGE " + std::to_string(row);
        }
    }
    if (slot >= 61 && slot <= 71) { // handicaps, the default in the middle
        return slot == 66
                   ? "EVEN"
                   : std::string("STEP ") + (slot < 66 ? "-" : "+") + std::to_string(std::abs(slot - 66));
    }
    if (slot >= 184 && slot <= 226) { // the story characters and the generic heads
        return "FIGURE " + std::to_string(slot - 183);
    }
    if (slot >= 287 && slot <= 301) { // the guard and civilian types
        return "GUARD " + std::to_string(slot - 286);
    }
    if (slot >= 277 && slot <= 284) { // control styles: one controller, then two
        return (slot <= 280 ? "SOLO " : "DUAL ") + std::to_string((slot - 277) % 4 + 1);
    }
    static const char* const kLengths[] = {"NO LIMIT", "5 MIN",     "10 MIN",    "20 MIN",
                                           "5 POINTS", "10 POINTS", "20 POINTS", "LAST STANDING"};
    if (slot >= 45 && slot <= 52) {
        return kLengths[slot - 45];
    }
    static const char* const kScenarios[] = {"STANDARD", "TWO LIVES", "FLAG TAG",  "ONE PRIZE GUN",
                                             "ONE HIT",  "TEAMS 2-2", "TEAMS 3-1", "TEAMS 2-1"};
    if (slot >= 53 && slot <= 60) {
        return kScenarios[slot - 53];
    }
    // Sight and aim rows, the set-up page's title and row labels, the pages' titles, the teams.
    static const char* const kRest[] = {
        "NO SIGHT, NO AID", "SIGHT",         "AIM AID",       "SIGHT + AIM AID",
        "MATCH SET-UP\n",   "PLAYERS",       "SCENARIO",      "STAGE",
        "LENGTH",           "WEAPONS",       "FIGURE",        "HANDICAP",
        "SIGHT/AIM",        "PICK A FIGURE", "PICK HANDICAP", "PICK A SCENARIO\n",
        "PICK TEAMS",       "RED",           "BLUE",
    };
    if (slot >= 72 && slot <= 90) {
        return kRest[slot - 72];
    }
    if (slot == 285) {
        return "PICK CONTROLS";
    }
    if (slot == 286) {
        return "CONTROLS";
    }
    return "";
}

inline std::string synthTitleText(int slot) {
    if (slot >= 7 && slot <= 18) {
        return "LEGAL LINE " + std::to_string(slot - 6);
    }
    // Mission rows name their place in the table.
    if (slot >= 120 && slot <= 153) {
        return "ROW " + std::to_string(slot - 119);
    }
    if (std::string mp = synthMpTitleText(slot); !mp.empty()) {
        return mp;
    }
    struct Word {
        int slot;
        const char* text;
    };
    static const Word kWords[] = {
        {0, "TITLE 0"},
        {1, "TITLE 1"},
        {2, "TITLE 2"},
        {3, "TITLE 3"},
        {4, "START"},
        {5, "NEXT"},
        {6, "PREVIOUS"},
        // Difficulty names, the erase question and the folder's progress word.
        {19, "ROOKIE"},
        {20, "VETERAN"},
        {21, "ELITE"},
        {22, "TAILORED"},
        {23, "ERASE?"},
        {24, "NO"}, // the erase question's two answers: cancel, then confirm
        {25, "YES"},
        {26, "LAST "},
        {27, "COPY"},
        {28, "ERASE"},
        // Mode page, header lines, difficulty and custom pages.
        {29, "ONE PLAYER"},
        {30, "TEAM PLAY"},
        {31, "EXTRAS"},
        {32, " GRADE\n"},
        {33, "MISSION "},
        {34, "PART "},
        {35, "PICK A GRADE\n"},
        {36, "ROOKIE\n"},
        {37, "VETERAN\n"},
        {38, "ELITE\n"},
        {39, "TAILORED\n"},
        {40, "TAILOR THE OPPOSITION\n"},
        {41, "REFLEXES\n"},
        {42, "TOUGHNESS\n"},
        {43, "HARM\n"},
        {44, "AIM\n"},
        // Objective states, briefing page titles, the status page and the statistics page.
        {91, "DONE\n"},
        {92, "OPEN\n"},
        {93, "SUMMARY\n"},
        {94, "OUTLINE\n"},
        {95, "ORDERS\n"},
        {96, "CONTACT\n"},
        {97, "NOTES\n"},
        {98, "MISSION STATUS\n"},
        {99, "OUTCOME: "},
        {100, "AGENT DOWN\n"},
        {101, "CALLED OFF\n"},
        {102, "ACCOMPLISHED\n"},
        {103, "NOT DONE\n"},
        {104, "FIGURES\n"},
        {105, "TIME:\n"},
        {106, "HIT RATE:\n"},
        {107, "MOST USED:\n"},
        {108, "SHOTS:\n"},
        {109, "HEAD\n"},
        {110, "TORSO\n"},
        {111, "ARMS/LEGS\n"},
        {112, "OTHER\n"},
        {113, "DOWNED:\n"},
        {115, "ON"}, // the cheat page's states
        {116, "OFF"},
        {117, "ONE PLAYER+"},
        {229, "STARRING"}, // the short cast's first row
        {232, "THE AGENT"},
        {233, "IN PERSON"},
        {265, "1ST"},
        {266, "2ND"},
        {267, "3RD"},
        {268, "4TH"},
        {273, "BEST"},
        {274, "GOAL:\n"},
        {275, "BONUS OPEN"},
        {276, "TEAM PLAY+"},
    };
    for (const Word& w : kWords) {
        if (w.slot == slot) {
            return w.text;
        }
    }
    return "";
}

// A text bank: a table of big-endian string offsets, then the NUL-terminated strings.
inline std::string synthTitleBank() {
    std::string table(4 * kTitleBankSlots, '\0');
    std::string strings;
    for (int i = 0; i < kTitleBankSlots; i++) {
        const uint32_t off =
            synthTitleText(i).empty() ? 0u : static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * i + b] = static_cast<char>(off >> (24 - 8 * b));
        }
        const std::string text = synthTitleText(i);
        if (text.empty()) {
            continue; // offset 0: no text in this slot
        }
        strings += text;
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

// The options text bank (bank 43): the watch menu's words, this system's own, one per slot
// 0 to 60 (slot 42 has none). Both programs' names for it share the content.
inline constexpr int kOptionsBankSlots = 61;

inline std::string synthOptionsText(int slot) {
    static const char* const kWords[kOptionsBankSlots] = {
        "FIRE",
        "AIM",
        "ACTION",
        "WEAPON",
        "PAUSE",
        "MOVE",
        "LOOK",
        "?",
        "MOVE SIGHT",
        "STYLE 1.1",
        "STYLE 1.2",
        "STYLE 1.3",
        "STYLE 1.4",
        "STYLE 2.1",
        "STYLE 2.2",
        "STYLE 2.3",
        "STYLE 2.4",
        "LOOK UP/DOWN",
        "AUTO-AIM",
        "LOOK AHEAD",
        "AIM CONTROL",
        "SIGHT ON-SCREEN",
        "AMMO ON-SCREEN",
        "SCREEN",
        "RATIO",
        "ON",
        "OFF",
        "UPRIGHT",
        "REVERSE",
        "TOGGLE",
        "HOLD",
        "FULL",
        "WIDE",
        "CINEMA",
        "NORMAL",
        "16:9",
        "ABORT:",
        "CONFIRM",
        "CANCEL",
        "STATUS: ",
        "COMPLETE",
        "INCOMPLETE",
        "",
        "WATCH 1.0",
        "DOWN",
        "UP",
        "SIDESTEP R",
        "SIDESTEP L",
        "FORWARD",
        "BACK",
        "CONTROL STYLE",
        "CONTROLLER",
        "CONTROLLERS",
        "MUSIC",
        "EFFECTS",
        "FAILED",
        "BACKGROUND",
        "CHIEF'S BRIEFING",
        "EQUIPMENT",
        "SECRETARY",
        "OBJECTIVES",
    };
    return slot >= 0 && slot < kOptionsBankSlots ? kWords[slot] : "";
}

// A text bank of `slots` slots: a table of big-endian string offsets (0: no text), then the
// NUL-terminated strings, padded to 16 bytes.
inline std::string synthTextBank(int slots, std::string (*text)(int)) {
    std::string table(4 * static_cast<size_t>(slots), '\0');
    std::string strings;
    for (int i = 0; i < slots; i++) {
        const std::string t = text(i);
        if (t.empty()) {
            continue;
        }
        const uint32_t off = static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * static_cast<size_t>(i) + static_cast<size_t>(b)] =
                static_cast<char>(off >> (24 - 8 * b));
        }
        strings += t;
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

inline std::string synthOptionsBank() {
    return synthTextBank(kOptionsBankSlots, synthOptionsText);
}

// The two fonts: where they lie per region, their sizes, and the shape of their glyphs when they
// are solid blocks.
struct SynthFont {
    uint32_t romJpn, romPal, bytes;
    int width, height, baseline;
};
inline constexpr SynthFont kSynthFonts[2] = {
    {0x102E7110, 0x102DC830, 9392, 6, 8, 0},   // the small font: 94 glyphs of 8 × 8 bytes
    {0x102E95C0, 0x102DECE0, 13632, 8, 14, 0}, // the menu font: 94 glyphs of 8 × 14 bytes
};

} // namespace synth
