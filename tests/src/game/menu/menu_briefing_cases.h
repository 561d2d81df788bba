/*
 * Drives the briefing, run-stage, mission status and statistics pages through their init,
 * interface, update and constructor functions, and checks what they print and where they lead. The
 * functions the pages call outside themselves are replaced by fakes, which answer from the globals
 * in briefcases or append each call's arguments to them. A test sets those globals, calls a page,
 * then reads the recorded prints, sounds, stages and menu requests. SetUp puts the globals back to
 * a known state before each test, so a test sets only what it changes. The fakes are ordinary
 * non-inline functions, so only one source file of a program can include this header.
 */
#pragma once
// The briefing, run-stage, mission status and statistics pages with their neighbours faked:
// texts come from a table (an id it lacks is null), every print is recorded with its place and
// colour (6 pixels a character, 10 a line), the briefing file is served from memory, and the
// buttons, objective states and shot registers are the test's. Run in each region's program
// (the mission timer counts that region's ticks).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "core/joy.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/menu/menu.h"
#include "game/menu/menu_briefing.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mission_result.h"
#include "game/menu/mission_table.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/player/tolvintro.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace briefcases {

// One recorded call of frontPrintText. The text is copied, so a page may reuse its text buffer for
// the next print without changing what was recorded.
struct Print {
    s32 x, y;
    std::string text;
    u32 colour;
};

// Keyed by slot id, which is bank * 1024 + number. langGet hands out pointers into these strings;
// adding other ids leaves them valid, while erasing or reassigning an entry does not.
inline std::map<s32, std::string> g_texts;
inline std::vector<Print> g_prints;
// The three wrap lists grow together, one entry for each textWrap call, so the same index in each
// of them describes the same call.
inline std::vector<s32> g_wrapWidths;
inline std::vector<s32> g_wrapIndents;
inline std::vector<size_t> g_wrapLengths;
inline std::vector<s32> g_sfx;
inline std::vector<s32> g_music;
inline std::vector<s32> g_loadedStages;
inline std::vector<s32> g_clearedBanks;
inline std::vector<s32> g_loadedBanks;
inline s32 g_walletFrees = 0;
// The buttons stay pressed until a test changes them: reading them does not clear them, so each
// further interface call sees a new press.
inline u16 g_pressed = 0;
inline OBJECTIVESTATUS g_status[10] = {};
// Register 0 counts the shots fired; 1 to 5 are head, body, limb, gun and hat hits, and 6 is hits
// on objects, as the statistics tests fill them.
inline s32 g_shots[7] = {};
inline s32 g_kills = 0;
inline s32 g_bestTime = 0;
inline std::string g_favName = "PISTOL\n";
// The map's name order also gives the file indices, so fileGetIndex and
// get_pc_remaining_buffer_for_index agree only while no file is added or removed between them.
inline std::map<std::string, std::string> g_files; // briefing files by name
inline std::string g_lastLoad;

constexpr s32 kTitle = TITLE_TEXT_BANK * 1024;
// Equals 0x2C00, so the id 0x2C01 in a briefing record is kStageText + 1.
constexpr s32 kStageText = 11 * 1024;

// Only what follows the last line break counts: "T99" is 18 wide, "two\nlines" is 30, and a text
// ending in a line break is 0 wide, so the print after it starts at the same x.
inline s32 textWidth(const std::string& s) {
    const size_t nl = s.rfind('\n');
    const std::string last = nl == std::string::npos ? s : s.substr(nl + 1);
    return static_cast<s32>(last.size()) * 6;
}

// A big-endian briefing record: four page texts, then (text, difficulty) pairs.
inline std::string briefingFile(const u16 brief[4], const std::vector<std::pair<u16, u16>>& objectives) {
    // 4 page ids of 2 bytes and 10 objectives of 4 bytes make 48. Slots not given stay zero, and
    // objectives after the tenth are dropped.
    std::string out(48, '\0');
    auto put = [&](size_t at, u16 v) {
        // The high byte goes first whatever the host's order: 0x2C05 is stored as 2C 05.
        out[at] = static_cast<char>(v >> 8);
        out[at + 1] = static_cast<char>(v & 0xFF);
    };
    for (size_t i = 0; i < 4; i++) {
        put(i * 2, brief[i]);
    }
    for (size_t i = 0; i < objectives.size() && i < 10; i++) {
        put(8 + i * 4, objectives[i].first);
        put(10 + i * 4, objectives[i].second);
    }
    return out;
}

// Finds the first print whose whole text matches, line breaks included. The pointer goes into
// g_prints, so it is good only until the next print or clear; null means the text was not printed.
inline const Print* findText(const std::string& text) {
    for (const Print& p : g_prints) {
        if (p.text == text) {
            return &p;
        }
    }
    return nullptr;
}

// The fixture under all the page tests. It lends the menu code a work buffer and a font for the
// length of one test and puts the shared state back around it. Its helpers set up what a player
// would have done before the page: the mission chosen, the time played, the button pressed and the
// pointer's place.
class BriefingPages : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_texts.clear();
        // Each title text spells its own number, so an expected "T102" reads as title text 102.
        for (s32 n = 0; n < 300; n++) {
            g_texts[kTitle + n] = "T" + std::to_string(n);
        }
        // Texts 19 to 22 are replaced by difficulty names with a trailing space, which makes the
        // header line come out as "DIFF2 T32".
        for (s32 d = 0; d < 4; d++) {
            g_texts[kTitle + 19 + d] = "DIFF" + std::to_string(d) + " ";
        }
        g_prints.clear();
        g_wrapWidths.clear();
        g_wrapIndents.clear();
        g_wrapLengths.clear();
        g_sfx.clear();
        g_music.clear();
        g_loadedStages.clear();
        g_clearedBanks.clear();
        g_loadedBanks.clear();
        g_walletFrees = 0;
        g_pressed = 0;
        // With all objectives complete by default, a test that wants a failed mission has to say
        // which objective failed.
        for (OBJECTIVESTATUS& s : g_status) {
            s = OBJECTIVESTATUS_COMPLETE;
        }
        for (s32& s : g_shots) {
            s = 0;
        }
        g_kills = 0;
        g_bestTime = 0;
        g_favName = "PISTOL\n";
        g_files.clear();
        // Filled with 0xEE, not zero, so that bytes no load has written cannot pass for empty ids.
        buffer_.assign(BRIEFING_TEXTBANK_OFFSET + 64, 0xEE);
        ptr_logo_and_wallettolv_DL = buffer_.data();
        // The menu font is swapped for the fixture's own zeroed one; the old pointers are kept for
        // TearDown. The faked print and measure functions never look at the glyphs.
        fontSaved_ = ptrFontZurichBold;
        charsSaved_ = ptrFontZurichBoldChars;
        ptrFontZurichBold = &font_;
        ptrFontZurichBoldChars = font_.chars;
        selectionSetBootValues();
        menuSetBootValues();
        // MENU_INVALID in both variables means that no menu has been asked for. The case tables
        // write it as -1, so a route the page did not take is checked as well as the one it took.
        menu_update = MENU_INVALID;
        maybe_prev_menu = MENU_INVALID;
        mission_failed_or_aborted = 0;
        g_isTolvKIA = 0;
        g_AppendCheatSinglePlayer = 0;
        g_NewCheatUnlocked = 0;
        is_emulating_micro = 0;
        D_800483B0 = 0;
        for (auto& hands : array_favweapon) {
            hands[0] = hands[1] = 0;
        }
        // Row 1 with stage 33 is the mission whose briefing file the tests serve as "UbriefdamZ".
        choose(1, 33, DIFFICULTY_AGENT);
    }
    void TearDown() override {
        // The buffer and the font die with the fixture, so no global may keep pointing at them
        // when the next test starts.
        ptr_logo_and_wallettolv_DL = nullptr;
        ptrbriefingdata = nullptr;
        ptrFontZurichBold = fontSaved_;
        ptrFontZurichBoldChars = charsSaved_;
        selectionSetBootValues();
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
        D_800483B0 = 0;
    }

    // A mission row and difficulty chosen, as the solo menus leave them.
    static void choose(s32 row, s32 stage, s32 difficulty) {
        // The difficulty is kept in two places, the menu's selection and the level's own setting;
        // both are set here so that they cannot disagree.
        briefingpage = row;
        selected_stage = stage;
        selected_difficulty = difficulty;
        lvlSetSelectedDifficulty(static_cast<DIFFICULTY>(difficulty));
    }
    static void serveBriefing(const std::string& name, const std::string& bytes) { g_files[name] = bytes; }
    // The timer counts ticks, so the seconds are scaled by the region's rate: at 50 ticks a
    // second, 125 seconds are 6250. The pages' time texts then come out the same in each region.
    static void playFor(s32 seconds) { D_800483B0 = seconds * static_cast<s32>(g_region.ticksPerSecond); }
    static void press(u16 buttons) { g_pressed = buttons; }
    static void pointAt(f32 x, f32 y) {
        cursor_h_pos = x;
        cursor_v_pos = y;
    }
    // Runs one page constructor on a fresh display list of 4096 commands and leaves only this
    // page's prints in g_prints. The list itself is thrown away, as the tests look at the prints
    // alone.
    void draw(Gfx_le* (*constructor)(Gfx_le*)) {
        g_prints.clear();
        std::vector<Gfx_le> dl(4096);
        constructor(dl.data());
    }

    std::vector<u8> buffer_;
    font font_{};
    font* fontSaved_ = nullptr;
    fontchar* charsSaved_ = nullptr;
};

} // namespace briefcases

// ---- the neighbours ----

u8* langGet(s32 slotID) {
    // The pointer goes straight into the table's string, without a copy. An id that is not there
    // gives null, which the pages have to handle before they print.
    auto it = briefcases::g_texts.find(slotID);
    return it == briefcases::g_texts.end() ? nullptr : reinterpret_cast<u8*>(it->second.data());
}
// The title texts through the same table, so the file select's difficulty names read it too.
const char* frontGetTitleText(s32 n) {
    return reinterpret_cast<const char*>(langGet(briefcases::kTitle + n));
}
// Records the print, then moves x past the text, as pages that print several pieces on one line
// rely on; y is left alone. The text must not be null, since a string is built from it.
Gfx_le* frontPrintText(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar*, font*, s32 colour, s32, s32,
                       s32, s32) {
    briefcases::g_prints.push_back({*x, *y, text, static_cast<u32>(colour)});
    *x += briefcases::textWidth(text);
    return gdl;
}
// Draws and records nothing, so text sent through here does not show up in g_prints.
Gfx_le* textRender(Gfx_le* gdl, s32*, s32*, const char*, fontchar*, font*, u32, s32, s32, u32, s32) {
    return gdl;
}
// The height counts line breaks, with one line as the least: "T98" gives 10 and "two\nlines\n"
// gives 20. The pages place their next line by this height, so the expected y values follow from
// it.
void textMeasure(s32* height, s32* width, const char* text, fontchar*, font*, s32) {
    const std::string s = text;
    s32 lines = 0;
    for (char c : s) {
        lines += c == '\n';
    }
    *height = 10 * (lines > 0 ? lines : 1);
    *width = briefcases::textWidth(s);
}
// The wrap as a copy, recorded. It first fills as many bytes as a wrap of the source may take (a
// line break and the indent before every word, a word of one byte or none, and the terminator),
// so that a caller whose buffer lacks that room writes past it and the sanitizers say so.
void textWrap(s32 wrapwidth, const char* src, char* dst, fontchar*, font*) {
    briefcases::g_wrapWidths.push_back(wrapwidth);
    // text_wordwrap is read at the moment of the wrap, because the page sets it only around the
    // call and puts it back afterwards.
    briefcases::g_wrapIndents.push_back(text_wordwrap);
    const size_t n = std::strlen(src);
    briefcases::g_wrapLengths.push_back(n);
    const size_t indent = text_wordwrap > 0 ? static_cast<size_t>(text_wordwrap) : 0;
    // For 749 bytes with an indent of 2 this fills 749 + 750 * 3 + 1 = 3000 bytes; for 999 bytes
    // without an indent, 999 + 1000 + 1 = 2000. The fill comes before the copy, so src and dst
    // must not overlap.
    std::memset(dst, '#', n + (n + 1) * (1 + indent) + 1);
    std::strcpy(dst, src);
}
// An index outside the ten objectives reads as incomplete, so a page that ran past the list would
// see a failed objective instead of reading beyond the array.
OBJECTIVESTATUS get_status_of_objective(s32 i) {
    return i >= 0 && i < 10 ? briefcases::g_status[i] : OBJECTIVESTATUS_INCOMPLETE;
}
s32 get_curplayer_shot_register(s32 r) {
    return r >= 0 && r < 7 ? briefcases::g_shots[r] : 0;
}
s32 get_curplay_killcount(void) {
    return briefcases::g_kills;
}
// The same zeroed folder serves for each number. Best times do not come from it but from
// g_bestTime.
save_data* fileGetSaveForFoldernum(s32) {
    static save_data folder{};
    return &folder;
}
// The one best time in seconds, whatever stage or difficulty is asked for; 0 stands for no time
// yet.
s32 fileGetSaveStageDifficultyTime(const save_data*, s32, s32) {
    return briefcases::g_bestTime;
}
// Hands out the string's own storage, so the pointer holds only until a test assigns another name.
char* frontGetPlayersFavoriteWeaponInHand(s32, s32) {
    return briefcases::g_favName.data();
}
void bossSetLoadedStage(s32 stage) {
    briefcases::g_loadedStages.push_back(stage);
}
// Only the sound's number is kept. The null result means there is no playing sound to hold on to.
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 index, ALSoundState**) {
    briefcases::g_sfx.push_back(index);
    return nullptr;
}
void musicTrack1Play(s32 track) {
    briefcases::g_music.push_back(track);
}
// Only the first controller has buttons. The mask is applied as the caller gave it, so a button
// the page does not ask for has no effect.
u16 joyGetButtonsPressedThisFrame(s8 pad, u16 mask) {
    return pad == 0 ? briefcases::g_pressed & mask : 0;
}
// Both stick axes rest at zero, so no stick movement is added to the place pointAt chose.
s8 joyGetStickX(s8) {
    return 0;
}
s8 joyGetStickY(s8) {
    return 0;
}
// Counts from 1 in name order, since 0 means that there is no such file.
s32 fileGetIndex(char* name) {
    s32 i = 1;
    for (const auto& [n, bytes] : briefcases::g_files) {
        if (n == name) {
            return i;
        }
        i++;
    }
    return 0;
}
// Copies a file only if the whole of it fits in size; otherwise the memory keeps what it had. The
// address is returned either way, so the result alone does not tell the caller whether anything
// was loaded.
void* _fileNameLoadToAddr(char* name, FILELOADMETHOD, u8* at, s32 size) {
    briefcases::g_lastLoad = name;
    auto it = briefcases::g_files.find(name);
    if (it != briefcases::g_files.end() && static_cast<s32>(it->second.size()) <= size) {
        std::memcpy(at, it->second.data(), it->second.size());
    }
    return at;
}
// Walks the map in the same order as fileGetIndex, so an index from there finds the same file. It
// answers the file's size in bytes, and 0 for index 0 or any other unknown index.
s32 get_pc_remaining_buffer_for_index(s32 index) {
    s32 i = 1;
    for (const auto& [n, bytes] : briefcases::g_files) {
        if (i++ == index) {
            return static_cast<s32>(bytes.size());
        }
    }
    return 0;
}
// Notes the bank but writes no texts: the stage's texts are already in g_texts.
void langLoadToBank(int id, u8*, int) {
    briefcases::g_loadedBanks.push_back(id);
}
void langClearBank(s32 bank) {
    briefcases::g_clearedBanks.push_back(bank);
}
// Only counts the calls, so a test can see that the folder was freed once and not twice.
void frontCleanUpWalletTolv(void) {
    briefcases::g_walletFrees++;
}

namespace briefcases {

// Page ids of zero, for tests that are concerned with the objectives alone.
constexpr u16 kNoPages[4] = {0, 0, 0, 0};

// ---- the objective list ----

struct FilterCase {
    s32 difficulty;
    std::vector<std::string> shown; // "label text@y" in order
};

class ObjectiveFilter : public BriefingPages, public ::testing::WithParamInterface<FilterCase> {};

// An objective shows when the chosen difficulty is at least its own, and letters are given to
// shown objectives, not to slots: at difficulty 0, slots 0 and 4 become "a." and "b.". Each y is
// the one before plus the height of its text, so "everyone" stands at 197 after the two-line text
// at 177.
TEST_P(ObjectiveFilter, ShowsTheObjectivesInForceWithConsecutiveLetters) {
    g_texts[kStageText + 1] = "first\n";
    g_texts[kStageText + 2] = "hardest only\n";
    g_texts[kStageText + 3] = "two\nlines\n";
    g_texts[kStageText + 4] = "everyone\n";
    // Slot 1 is empty; slots 2 and 3 apply from difficulties 3 and 1.
    serveBriefing(
        "UbriefdamZ",
        briefingFile(
            kNoPages,
            {{kStageText + 1, 0}, {0, 0}, {kStageText + 2, 3}, {kStageText + 3, 1}, {kStageText + 4, 0}}));
    choose(1, 33, GetParam().difficulty);
    // The list is read from ptrbriefingdata, so the file has to be loaded before anything is
    // printed.
    load_briefing_text_for_stage();
    ASSERT_NE(ptrbriefingdata, nullptr);
    char buf[BRIEFING_TEXT_BUF];
    std::vector<Gfx_le> dl(64);
    g_prints.clear();
    print_objectives_and_status_to_menu(dl.data(), 167, buf, 0);
    std::vector<std::string> got;
    // Without the status column each objective makes two prints, its letter and then its text.
    // They are joined here into one string with their common y.
    for (size_t i = 0; i + 1 < g_prints.size(); i += 2) {
        EXPECT_EQ(g_prints[i].x, 55);
        EXPECT_EQ(g_prints[i + 1].x, 75);
        EXPECT_EQ(g_prints[i].y, g_prints[i + 1].y);
        got.push_back(g_prints[i].text + g_prints[i + 1].text + "@" + std::to_string(g_prints[i].y));
    }
    EXPECT_EQ(got, GetParam().shown);
    for (s32 w : g_wrapWidths) {
        EXPECT_EQ(w, 320);
    }
}

// Difficulties 1 and 2 give the same list, because the thresholds used are 0, 1 and 3. At
// difficulty 3 the one-line text of slot 2 comes in and moves all below it down by 10.
INSTANTIATE_TEST_SUITE_P(
    ByDifficulty, ObjectiveFilter,
    ::testing::Values(FilterCase{0, {"a.\nfirst\n@167", "b.\neveryone\n@177"}},
                      FilterCase{1, {"a.\nfirst\n@167", "b.\ntwo\nlines\n@177", "c.\neveryone\n@197"}},
                      FilterCase{2, {"a.\nfirst\n@167", "b.\ntwo\nlines\n@177", "c.\neveryone\n@197"}},
                      FilterCase{3,
                                 {"a.\nfirst\n@167", "b.\nhardest only\n@177", "c.\ntwo\nlines\n@187",
                                  "d.\neveryone\n@207"}}));

// With the status column each objective makes three prints, so the status words are prints 2 and
// 5. The texts start at x 75 and wrap at 220, which ends them at 295, short of the status at 310.
TEST_F(BriefingPages, StatusListWrapsNarrowerAndMarksEachObjective) {
    g_texts[kStageText + 1] = "get in\n";
    g_texts[kStageText + 2] = "get out\n";
    serveBriefing("UbriefdamZ", briefingFile(kNoPages, {{kStageText + 1, 0}, {kStageText + 2, 0}}));
    load_briefing_text_for_stage();
    g_status[0] = OBJECTIVESTATUS_COMPLETE;
    g_status[1] = OBJECTIVESTATUS_FAILED;
    char buf[BRIEFING_TEXT_BUF];
    std::vector<Gfx_le> dl(64);
    g_prints.clear();
    // Set to zero first, so that the final check shows the indent of 2 was put back and not just
    // left over.
    text_wordwrap = 0;
    print_objectives_and_status_to_menu(dl.data(), 191, buf, 1);
    ASSERT_EQ(g_prints.size(), 6u);
    EXPECT_EQ(g_prints[2].x, 310);
    EXPECT_EQ(g_prints[2].y, 191);
    EXPECT_EQ(g_prints[2].text, "T91");
    EXPECT_EQ(g_prints[2].colour, 0x000000FFu);
    EXPECT_EQ(g_prints[5].x, 310);
    EXPECT_EQ(g_prints[5].y, 201);
    EXPECT_EQ(g_prints[5].text, "T92");
    EXPECT_EQ(g_prints[5].colour, 0x780000FFu);
    EXPECT_EQ(g_wrapWidths, (std::vector<s32>{220, 220}));
    EXPECT_EQ(g_wrapIndents, (std::vector<s32>{2, 2}));
    EXPECT_EQ(text_wordwrap, 0);
}

// An objective text longer than any page shows (a mod's text bank may hold one) is cut where
// its wrap always fits the page's buffer: a third of the 3,000 bytes at most (999 and the
// terminator), and with the status list's indent of 2, where a line break and two spaces may
// come before every word, (3,000 - 4) / 4 = 749.
TEST_F(BriefingPages, ALongObjectiveIsCutWhereItsWrapFitsTheBuffer) {
    std::string text;
    // Ends at 2001 bytes, well past both cuts, so both lists have to shorten it.
    while (text.size() < 2000) {
        text += "go ";
    }
    g_texts[kStageText + 1] = text;
    serveBriefing("UbriefdamZ", briefingFile(kNoPages, {{kStageText + 1, 0}}));
    load_briefing_text_for_stage();
    char buf[BRIEFING_TEXT_BUF];
    std::vector<Gfx_le> dl(64);
    text_wordwrap = 0;
    print_objectives_and_status_to_menu(dl.data(), 191, buf, 0);
    print_objectives_and_status_to_menu(dl.data(), 191, buf, 1);
    EXPECT_EQ(g_wrapLengths, (std::vector<size_t>{999, 749}));
    // The second call wrote the buffer last, and the faked wrap copies its source unchanged, so
    // the buffer shows exactly the part that was kept.
    EXPECT_EQ(std::string(buf), text.substr(0, 749));
}

// ---- a briefing file that is missing, short or names texts the bank lacks ----

TEST_F(BriefingPages, FixedUpBriefingGivesHostOrderFields) {
    // Ids with two different bytes show whether the swap was done: the file holds 2C 01, which a
    // little-endian host would read as 0x012C without it.
    const u16 pages[4] = {0x2C01, 0x2C02, 0x2C03, 0x2C04};
    serveBriefing("UbriefdamZ", briefingFile(pages, {{0x2C05, 2}}));
    load_briefing_text_for_stage();
    ASSERT_NE(ptrbriefingdata, nullptr);
    EXPECT_EQ(ptrbriefingdata->brief[0], 0x2C01);
    EXPECT_EQ(ptrbriefingdata->brief[3], 0x2C04);
    EXPECT_EQ(ptrbriefingdata->objective[0].textid, 0x2C05);
    EXPECT_EQ(ptrbriefingdata->objective[0].enabled_difficulty, 2);
    EXPECT_EQ(g_lastLoad, "UbriefdamZ");
    // The stage's own text bank follows the briefing (stage 33's bank).
    EXPECT_EQ(g_loadedBanks, (std::vector<s32>{langGetLangBankIndexFromStagenum(LEVELID_DAM)}));
}

// A briefing file that cannot be used: not there at all, or cut to the given number of bytes.
struct BadBriefing {
    const char* what;
    bool present;
    size_t bytes;
};

class MissingBriefing : public BriefingPages, public ::testing::WithParamInterface<BadBriefing> {};

// The stored objective is incomplete on purpose. If the page read the short record all the same,
// the mission would count as failed and the objective would be printed; with no briefing data
// there is nothing left to fail.
TEST_P(MissingBriefing, PagesDrawWithoutObjectivesAndTheyCountAsComplete) {
    if (GetParam().present) {
        serveBriefing("UbriefdamZ",
                      briefingFile(kNoPages, {{kStageText + 1, 0}}).substr(0, GetParam().bytes));
    }
    g_texts[kStageText + 1] = "objective\n";
    g_status[0] = OBJECTIVESTATUS_INCOMPLETE;
    init_menu0C_missionfailed();
    EXPECT_EQ(ptrbriefingdata, nullptr);
    EXPECT_EQ(frontCompleteAllObjectivesAliveSuccess(), 1);
    draw(constructor_menu0C_missionfailed);
    EXPECT_EQ(findText("objective\n"), nullptr);
    EXPECT_EQ(findText("a.\n"), nullptr);
    ASSERT_NE(findText("T102"), nullptr); // completed
    g_prints.clear();
    // The page is chosen by hand, without the briefing page's init, so the briefing data stays
    // null from the load above.
    current_menu_briefing_page = 1;
    draw(constructor_menu0A_briefing);
    EXPECT_NE(findText("T94"), nullptr); // the page title still shows
}

// 47 bytes is one less than a whole record, the longest file that must still be turned down.
INSTANTIATE_TEST_SUITE_P(Files, MissingBriefing,
                         ::testing::Values(BadBriefing{"missing", false, 0}, BadBriefing{"empty", true, 0},
                                           BadBriefing{"47 bytes", true, 47}),
                         [](const auto& info) {
                             // Test names may not hold spaces, so "47 bytes" becomes "47_bytes".
                             std::string n = info.param.what;
                             for (char& c : n) {
                                 c = c == ' ' ? '_' : c;
                             }
                             return n;
                         });

// An id without a text must leave its place in the page and print nothing there, and it must not
// reach the print function as null.
TEST_F(BriefingPages, TextsTheBankLacksDrawNothing) {
    const u16 pages[4] = {kStageText + 50, 0, 0, 0}; // not in the bank
    serveBriefing("UbriefdamZ", briefingFile(pages, {{kStageText + 60, 0}, {kStageText + 1, 0}}));
    g_texts[kStageText + 1] = "known\n";
    g_texts.erase(kTitle + 34); // the part line's label
    init_menu0A_briefing();
    draw(constructor_menu0A_briefing);
    // The unknown objective keeps its letter; the known one is "b.".
    ASSERT_NE(findText("a.\n"), nullptr);
    ASSERT_NE(findText("b.\n"), nullptr);
    // The letter and its text share one line even after an objective whose text is unknown.
    EXPECT_EQ(findText("b.\n")->y, findText("known\n")->y);
    // The part line draws without its label: the numeral, the name.
    EXPECT_NE(findText("i: T121\n"), nullptr);
    // Page 1 names text 50, which the table lacks, so nothing may be printed at y 167.
    current_menu_briefing_page = 1;
    draw(constructor_menu0A_briefing);
    for (const Print& p : g_prints) {
        EXPECT_NE(p.y, 167) << p.text;
    }
}

// ---- header lines ----

TEST_F(BriefingPages, HeaderLinesNameDifficultyMissionAndPart) {
    // The expected lines are built from pieces: "T332: T124" is title text 33, the mission number
    // 2, a colon and text 124; "T34ii: T126" is text 34, the part's numeral and text 126. The
    // lines are 16 apart, from 87 to 119.
    choose(6, 9, DIFFICULTY_TULMARN); // mission 2, part ii
    char buf[BRIEFING_TEXT_BUF];
    std::vector<Gfx_le> dl(64);
    print_current_solo_briefing_stage_name(dl.data(), buf);
    ASSERT_EQ(g_prints.size(), 3u);
    EXPECT_EQ(g_prints[0].text, "DIFF2 T32");
    EXPECT_EQ(g_prints[1].text, "T332: T124\n");
    EXPECT_EQ(g_prints[2].text, "T34ii: T126\n");
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(g_prints[i].x, 55);
        EXPECT_EQ(g_prints[i].y, 87 + 16 * i);
        EXPECT_EQ(g_prints[i].colour, 0x000000FFu);
    }
    g_prints.clear();
    // Without a difficulty the first line is left out, but the others do not move up: the mission
    // line stays at 103.
    selected_difficulty = -1;
    print_current_solo_briefing_stage_name(dl.data(), buf);
    ASSERT_EQ(g_prints.size(), 2u);
    EXPECT_EQ(g_prints[0].y, 103);
}

// ---- menu 10 and 11 ----

TEST_F(BriefingPages, BriefingPagesStepAndStartTheStage) {
    // Follows one visit from the first page to the stage's start. The pages are numbered 0 to 4
    // for a final_menu_briefing_page of 5, so four presses reach the last page and the fifth asks
    // for the run-stage menu.
    serveBriefing("UbriefdamZ", briefingFile(kNoPages, {{kStageText + 1, 0}}));
    choose(1, 33, DIFFICULTY_TULMARN);
    init_menu0A_briefing();
    EXPECT_EQ(final_menu_briefing_page, 5);
    EXPECT_EQ(current_menu_briefing_page, 0);
    pointAt(200, 200);
    press(CONT_A);
    for (s32 page = 1; page <= 4; page++) {
        interface_menu0A_briefing();
        EXPECT_EQ(current_menu_briefing_page, page);
    }
    // On the last page the middle of the screen is START.
    interface_menu0A_briefing();
    EXPECT_EQ(tab_start_highlight, 1);
    EXPECT_EQ(menu_update, MENU_RUN_STAGE);
    EXPECT_EQ(is_emulating_micro, 1); // the stage gets the 320×240 screen
    // Five copies of sound 199, one for each press, the one on START included.
    EXPECT_EQ(g_sfx, (std::vector<s32>(5, 199)));
    // Leaving through the pause forgets the text bank and frees the folder.
    update_menu0A_briefing();
    // Comparing the two lists shows that each bank loaded for the briefing was also cleared,
    // whatever its number.
    EXPECT_EQ(g_clearedBanks, g_loadedBanks);
    EXPECT_EQ(g_walletFrees, 1);
    init_menu0B_runstage();
    EXPECT_EQ(g_loadedStages, (std::vector<s32>{33}));
    EXPECT_EQ(lvlGetSelectedDifficulty(), DIFFICULTY_TULMARN);
}

// One key press on one briefing page. The two results tell apart a menu entered directly and one
// entered through the pause; -1 means that way was not used.
struct BriefingKey {
    const char* what;
    s32 page;
    f32 x, y;
    u16 button;
    s32 pageAfter;
    s32 direct;       // maybe_prev_menu after
    s32 throughPause; // menu_update after
};

class BriefingKeys : public BriefingPages, public ::testing::WithParamInterface<BriefingKey> {};

// Parts stand five to a grid row, counted from 0, so part 5 is row 1, column 0. Going back to the
// mission select puts the pointer on that cell, at 73, 131.
TEST_P(BriefingKeys, Route) {
    const BriefingKey& k = GetParam();
    choose(8, 20, DIFFICULTY_AGENT); // part 5: grid row 1, column 0
    init_menu0A_briefing();
    // Set after the init, which always starts on page 0.
    current_menu_briefing_page = k.page;
    pointAt(k.x, k.y);
    press(k.button);
    interface_menu0A_briefing();
    EXPECT_EQ(current_menu_briefing_page, k.pageAfter);
    EXPECT_EQ(maybe_prev_menu, k.direct);
    EXPECT_EQ(menu_update, k.throughPause);
    if (k.direct == MENU_MISSION_SELECT) {
        EXPECT_EQ(cursor_h_pos, 73.0f);
        EXPECT_EQ(cursor_v_pos, 131.0f);
    }
}

// x 400 lies on the tabs, START at y 100 and PREVIOUS at y 250, while 100, 100 is off them. Going
// back from page 0 leaves for the mission select and keeps the page number at 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, BriefingKeys,
    ::testing::Values(BriefingKey{"start_anywhere", 2, 100, 100, CONT_START, 2, -1, MENU_RUN_STAGE},
                      BriefingKey{"a_on_start_tab", 0, 400, 100, CONT_A, 0, -1, MENU_RUN_STAGE},
                      BriefingKey{"z_on_next", 1, 100, 100, CONT_G, 2, -1, -1},
                      BriefingKey{"a_on_previous", 3, 400, 250, CONT_A, 2, -1, -1},
                      BriefingKey{"a_on_previous_first_page", 0, 400, 250, CONT_A, 0, MENU_MISSION_SELECT,
                                  -1},
                      BriefingKey{"b_goes_back", 2, 100, 100, CONT_B, 1, -1, -1},
                      BriefingKey{"b_on_first_page", 0, 100, 100, CONT_B, 0, MENU_MISSION_SELECT, -1},
                      BriefingKey{"nothing", 2, 100, 100, 0, 2, -1, -1}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- menu 12 ----

TEST_F(BriefingPages, StatusPageStartsTheMusicOnceAndPutsThePointerOnNext) {
    // The flag asks for the menu music. The first init plays track 23 and clears the flag, so
    // entering the page again does not start the music over.
    maybe_is_in_menu = 1;
    pointAt(10, 10);
    init_menu0C_missionfailed();
    EXPECT_EQ(cursor_h_pos, 399.0f);
    EXPECT_EQ(cursor_v_pos, 144.0f);
    EXPECT_EQ(g_music, (std::vector<s32>{23}));
    EXPECT_EQ(maybe_is_in_menu, 0);
    init_menu0C_missionfailed();
    EXPECT_EQ(g_music.size(), 1u);
}

struct StatusCase {
    const char* what;
    s32 killed, aborted;
    OBJECTIVESTATUS objective;
    const char* status;
    u32 colour;
};

class MissionStatus : public BriefingPages, public ::testing::WithParamInterface<StatusCase> {};

// The outcome is read when the page is drawn, so the flags can be set after the init. The label
// and the outcome are separate prints on one line, with the objective list 24 below them.
TEST_P(MissionStatus, NamesTheOutcomeAfterItsLabel) {
    serveBriefing("UbriefdamZ", briefingFile(kNoPages, {{kStageText + 1, 0}}));
    g_texts[kStageText + 1] = "reach the room\n";
    init_menu0C_missionfailed();
    g_isTolvKIA = GetParam().killed;
    mission_failed_or_aborted = GetParam().aborted;
    g_status[0] = GetParam().objective;
    draw(constructor_menu0C_missionfailed);
    const Print* title = findText("T98");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->y, 143);
    const Print* label = findText("T99");
    ASSERT_NE(label, nullptr);
    const Print* status = findText(GetParam().status);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->x, 55 + 18); // right after "T99"
    EXPECT_EQ(status->y, 167);
    EXPECT_EQ(status->colour, GetParam().colour);
    ASSERT_NE(findText("reach the room\n"), nullptr);
    EXPECT_EQ(findText("reach the room\n")->y, 191);
}

// The killed case has the aborted flag set too, and T100 must win over T101. An objective still
// incomplete when the mission is over counts as failed, the same as one marked failed.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MissionStatus,
    ::testing::Values(StatusCase{"killed", 1, 1, OBJECTIVESTATUS_COMPLETE, "T100", 0x780000FF},
                      StatusCase{"aborted", 0, 1, OBJECTIVESTATUS_COMPLETE, "T101", 0x780000FF},
                      StatusCase{"completed", 0, 0, OBJECTIVESTATUS_COMPLETE, "T102", 0x000000FF},
                      StatusCase{"failed", 0, 0, OBJECTIVESTATUS_INCOMPLETE, "T103", 0x780000FF}),
    [](const auto& info) { return std::string(info.param.what); });

// START goes on to the statistics and B goes back. Part 1 is row 0, column 1 of the grid, which
// gives the pointer's place 142, 62.
TEST_F(BriefingPages, StatusPageNextAndPrevious) {
    choose(2, 34, DIFFICULTY_AGENT); // part 1
    init_menu0C_missionfailed();
    press(CONT_START);
    interface_menu0C_missionfailed();
    EXPECT_EQ(maybe_prev_menu, MENU_MISSION_COMPLETE);
    // Cleared between the two presses, so the second check cannot pass on what the first press
    // left.
    maybe_prev_menu = MENU_INVALID;
    pointAt(100, 100);
    press(CONT_B);
    interface_menu0C_missionfailed();
    EXPECT_EQ(maybe_prev_menu, MENU_MISSION_SELECT);
    EXPECT_EQ(cursor_h_pos, 142.0f);
    EXPECT_EQ(cursor_v_pos, 62.0f);
    EXPECT_EQ(g_sfx, (std::vector<s32>{199, 199}));
}

// ---- menu 13: routing ----

struct RouteCase {
    const char* what;
    s32 row, stage;
    s32 killed, aborted, cheats;
    OBJECTIVESTATUS objective;
    s32 direct, throughPause;
    s32 rowAfter, stageAfter;
};

class StatisticsNext : public BriefingPages, public ::testing::WithParamInterface<RouteCase> {};

// Presses A on the NEXT tab after each kind of ending. A success moves the row and the stage to
// the next part; any failure, or the use of cheats, keeps both and returns to the briefing.
TEST_P(StatisticsNext, Routes) {
    const RouteCase& c = GetParam();
    // The file name comes from the mission table, so each row finds its briefing under the name
    // the page will ask for.
    serveBriefing(mission_folder_setup_entries[c.row].briefing_name_ptr,
                  briefingFile(kNoPages, {{kStageText + 1, 0}}));
    choose(c.row, c.stage, DIFFICULTY_SECRET);
    init_menu0D_missioncomplete();
    g_isTolvKIA = c.killed;
    mission_failed_or_aborted = c.aborted;
    g_AppendCheatSinglePlayer = c.cheats;
    g_status[0] = c.objective;
    // Puts the pointer on the tab through the menu's own function, so the test does not depend on
    // the tab's coordinates.
    frontSetCursorPositionToNextTab();
    press(CONT_A);
    interface_menu0D_missioncomplete();
    EXPECT_EQ(maybe_prev_menu, c.direct);
    EXPECT_EQ(menu_update, c.throughPause);
    EXPECT_EQ(briefingpage, c.rowAfter);
    EXPECT_EQ(selected_stage, c.stageAfter);
}

// From row 6 the next part is row 8, because row 7 is a mission header. Row 24 starts stage 54 at
// once through the pause and keeps its row, but with cheats it returns to its own briefing. Row 26
// has no next part and goes to the mission select.
INSTANTIATE_TEST_SUITE_P(
    Routes, StatisticsNext,
    ::testing::Values(
        RouteCase{"success_next_part", 1, 33, 0, 0, 0, OBJECTIVESTATUS_COMPLETE, MENU_BRIEFING, -1, 2, 34},
        RouteCase{"success_skips_header", 6, 9, 0, 0, 0, OBJECTIVESTATUS_COMPLETE, MENU_BRIEFING, -1, 8, 20},
        RouteCase{"part17_runs_final_stage", 24, 41, 0, 0, 0, OBJECTIVESTATUS_COMPLETE, -1, MENU_RUN_STAGE,
                  24, 54},
        RouteCase{"after_part17_mission_select", 26, 28, 0, 0, 0, OBJECTIVESTATUS_COMPLETE,
                  MENU_MISSION_SELECT, -1, 26, 28},
        RouteCase{"failed_objective_retries", 1, 33, 0, 0, 0, OBJECTIVESTATUS_FAILED, MENU_BRIEFING, -1, 1,
                  33},
        RouteCase{"killed_retries", 1, 33, 1, 0, 0, OBJECTIVESTATUS_COMPLETE, MENU_BRIEFING, -1, 1, 33},
        RouteCase{"aborted_retries", 1, 33, 0, 1, 0, OBJECTIVESTATUS_COMPLETE, MENU_BRIEFING, -1, 1, 33},
        RouteCase{"cheats_retry", 1, 33, 0, 0, 1, OBJECTIVESTATUS_COMPLETE, MENU_BRIEFING, -1, 1, 33},
        RouteCase{"cheats_part17_retries", 24, 41, 0, 0, 1, OBJECTIVESTATUS_COMPLETE, MENU_BRIEFING, -1, 24,
                  41}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BriefingPages, StatisticsPreviousGoesToThePartsCell) {
    // 18 = 3 * 5 + 3, hence the cell in row 3, column 3.
    choose(26, 28, DIFFICULTY_AGENT); // part 18: row 3, column 3
    init_menu0D_missioncomplete();
    pointAt(400, 250);
    press(CONT_G);
    interface_menu0D_missioncomplete();
    EXPECT_EQ(maybe_prev_menu, MENU_MISSION_SELECT);
    EXPECT_EQ(cursor_h_pos, 282.0f);
    EXPECT_EQ(cursor_v_pos, 270.0f);
}

// The sound comes from entering the page, not from drawing it or pressing a button.
TEST_F(BriefingPages, NewCheatPlaysItsSoundOnEntering) {
    g_NewCheatUnlocked = 1;
    init_menu0D_missioncomplete();
    EXPECT_EQ(g_sfx, (std::vector<s32>{258}));
}

// ---- menu 13: the statistics texts ----

TEST_F(BriefingPages, StatisticsTimeTargetAndBest) {
    choose(1, 33, DIFFICULTY_SECRET); // the part's target is 2:40 at this difficulty
    // 125 seconds are shown as 02:05, and the best time of 119 as 01:59.
    playFor(125);
    g_bestTime = 119;
    g_NewCheatUnlocked = 1;
    draw(constructor_menu0D_missioncomplete);
    const Print* time = findText("02:05");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->x, 130);
    EXPECT_EQ(time->y, 167);
    const Print* cheat = findText("     [T275]");
    ASSERT_NE(cheat, nullptr);
    // "02:05" has 5 characters of 6 pixels, so the text after it starts 30 further right.
    EXPECT_EQ(cheat->x, 130 + 30);
    EXPECT_EQ(cheat->colour, 0xA00000FFu);
    // h is the height of one line of the fakes: 10.
    const Print* targetLabel = findText("T274");
    ASSERT_NE(targetLabel, nullptr);
    EXPECT_EQ(targetLabel->x, 55);
    // One line height of 10 and a gap of 2 below the time at 167.
    EXPECT_EQ(targetLabel->y, 179);
    const Print* target = findText("02:40");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->x, 130);
    EXPECT_EQ(target->y, 179);
    // With a target on the line the best time follows it in brackets, starting where "02:40" ends.
    const Print* best = findText("     (T273  01:59)");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->x, 160);
    EXPECT_EQ(best->y, 179);
}

struct BestCase {
    const char* what;
    s32 difficulty;
    s32 best;
    bool bestLine; // "T273" at (55, 179) and the time at 130
    const char* bestText;
};

class StatisticsBest : public BriefingPages, public ::testing::WithParamInterface<BestCase> {};

// When the part has no target, the best time takes over the target's line, label and column. When
// there is no best time either, that line stays empty.
TEST_P(StatisticsBest, WithoutATarget) {
    choose(1, 33, GetParam().difficulty);
    g_bestTime = GetParam().best;
    draw(constructor_menu0D_missioncomplete);
    EXPECT_EQ(findText("T274"), nullptr);
    const Print* label = findText("T273");
    if (!GetParam().bestLine) {
        EXPECT_EQ(label, nullptr);
        for (const Print& p : g_prints) {
            EXPECT_NE(p.y, 179) << p.text;
        }
        return;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x, 55);
    EXPECT_EQ(label->y, 179);
    const Print* best = findText(GetParam().bestText);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->x, 130);
    EXPECT_EQ(best->y, 179);
}

// 1022 seconds is the longest time shown, 17 * 60 + 2, or 17:02. 1023 is treated like 0, as no
// time.
INSTANTIATE_TEST_SUITE_P(Bests, StatisticsBest,
                         ::testing::Values(BestCase{"no_best", DIFFICULTY_AGENT, 0, false, ""},
                                           BestCase{"best", DIFFICULTY_AGENT, 100, true, "01:40"},
                                           BestCase{"best_1022", DIFFICULTY_TULMARN, 1022, true, "17:02"},
                                           BestCase{"over_1022_is_none", DIFFICULTY_AGENT, 1023, false, ""},
                                           BestCase{"hardest_has_no_target", DIFFICULTY_VEX, 70, true,
                                                    "01:10"}),
                         [](const auto& info) { return std::string(info.param.what); });

// No shots would mean dividing by zero; the page must show 0.0% instead. The four hit labels, T109
// to T112, start level with the shot total and go down 10 at a time.
TEST_F(BriefingPages, StatisticsWithoutShots) {
    g_kills = 0;
    draw(constructor_menu0D_missioncomplete);
    const Print* accuracy = findText("0.0%");
    ASSERT_NE(accuracy, nullptr);
    EXPECT_EQ(accuracy->x, 130);
    EXPECT_EQ(accuracy->y, 204);
    for (s32 k = 0; k < 4; k++) {
        const Print* label = findText("T" + std::to_string(109 + k));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->x, 180);
        EXPECT_EQ(label->y, 244 + 10 * k);
    }
    const Print* total = findText("T108");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->y, 244);
}

// Accuracy is hits out of shots, 8 of 10, but the split is out of the hits: 1 of 8 is 12.5%, shown
// as 13%, and 5 of 8 is 62.5%, shown as 63%.
TEST_F(BriefingPages, StatisticsShotsHitsAndKills) {
    // 10 shots: head 1, body 5, limbs 2, gun and hat none; 8 hits.
    const s32 shots[7] = {10, 1, 5, 2, 0, 0, 0};
    std::copy(std::begin(shots), std::end(shots), g_shots);
    g_kills = 3;
    draw(constructor_menu0D_missioncomplete);
    const Print* accuracy = findText("80.0%");
    ASSERT_NE(accuracy, nullptr);
    EXPECT_EQ(accuracy->x, 130);
    const char* expected[4] = {"1 (13%)", "5 (63%)", "2 (25%)", "0 (0%)"}; // halves round up
    for (s32 k = 0; k < 4; k++) {
        const Print* p = findText(expected[k]);
        ASSERT_NE(p, nullptr) << expected[k];
        EXPECT_EQ(p->x, 300);
        EXPECT_EQ(p->y, 244 + 10 * k);
    }
    const Print* total = findText("10");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->x, 130);
    EXPECT_EQ(total->y, 244);
    const Print* kills = findText("3");
    ASSERT_NE(kills, nullptr);
    EXPECT_EQ(kills->x, 130);
    EXPECT_EQ(kills->y, 254);
    // The label of the kills stands on the same line as their number.
    EXPECT_EQ(findText("T113")->y, 254);
}

TEST_F(BriefingPages, StatisticsObjectHitsCountForAccuracy) {
    // Accuracy takes in the object: 1 + 2 + 0 + 1 + 1 + 1 = 6 of 8 shots, 75%. The split leaves it
    // out, so the gun and the hat together are 2 of 5 hits, 40%.
    const s32 shots[7] = {8, 1, 2, 0, 1, 1, 1}; // hits 5 (gun and hat are "others"), an object 1
    std::copy(std::begin(shots), std::end(shots), g_shots);
    draw(constructor_menu0D_missioncomplete);
    EXPECT_NE(findText("75.0%"), nullptr);
    EXPECT_NE(findText("2 (40%)"), nullptr); // others: gun + hat of 5 hits
}

// The weapon in each hand, the name the game gives for it and the text the page must print.
struct FavouriteCase {
    const char* what;
    s32 right, left;
    const char* name;
    const char* shown;
};

class FavouriteWeapon : public BriefingPages, public ::testing::WithParamInterface<FavouriteCase> {};

// " x 2" is added only when both hands hold the same weapon and that weapon is not 0.
TEST_P(FavouriteWeapon, NameAndPair) {
    array_favweapon[0][0] = GetParam().right;
    array_favweapon[0][1] = GetParam().left;
    g_favName = GetParam().name;
    draw(constructor_menu0D_missioncomplete);
    const Print* label = findText("T107");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->y, 220);
    const Print* name = findText(GetParam().shown);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->x, 190);
    EXPECT_EQ(name->y, 220);
}

// The addition goes before the name's line break, and a name without one gets it after the
// addition. Two empty hands are equal as well, but "FIST" must stay single.
INSTANTIATE_TEST_SUITE_P(Weapons, FavouriteWeapon,
                         ::testing::Values(FavouriteCase{"one", 5, 0, "PISTOL\n", "PISTOL\n"},
                                           FavouriteCase{"pair", 5, 5, "PISTOL\n", "PISTOL x 2\n"},
                                           FavouriteCase{"pair_without_newline", 5, 5, "PISTOL",
                                                         "PISTOL x 2\n"},
                                           FavouriteCase{"other_left", 5, 6, "PISTOL\n", "PISTOL\n"},
                                           FavouriteCase{"no_weapon_no_pair", 0, 0, "FIST\n", "FIST\n"}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace briefcases
