// The briefing, run-stage, mission status and statistics pages.
#include "game/menu/menu_briefing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "base/system.h"
#include "audio/sfx.h"
#include "cart/romfixups.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_fileselect.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mission_table.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/player/blood.h"
#include "game/player/combat_stats.h"
#include "game/player/mission_timer.h"
#include "game/player/tolvintro.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "mods/rommod.h"

// Draws the paper pages shown around a solo mission and turns cursor and button input into page
// turns and menu changes. Each of the three folder pages has an init that loads its texts into the
// front-end buffer, an interface that reads input and sets switches, and a constructor that prints
// into the display list. The pages agree through shared globals: briefingpage names the table row,
// selected_stage and selected_difficulty what is played, ptrbriefingdata the objectives. The
// loader must run before a page prints, since objective and briefing texts are looked up by ids
// from the loaded file. The result pages judge success from the live objective states, not from a
// stored verdict.
BriefingData* ptrbriefingdata = nullptr;
s32 current_menu_briefing_page = 0;
s32 final_menu_briefing_page = 5;
// Tested ahead of the objectives, so a mission that was aborted with its whole list complete still
// does not count as a success.
s32 mission_failed_or_aborted = 0;

namespace {

constexpr u32 kBlack = 0x000000FF;
constexpr u32 kDarkRed = 0x780000FF;
constexpr u32 kRed = 0xA00000FF;
constexpr s16 kSfxMenuSelect = 199;
constexpr s16 kSfxNewCheat = 258;
constexpr s32 kStatusMusicTrack = 23;
constexpr u16 kFullVolume = 0x7FFF;
constexpr s32 kFinalStage = 54;
// The part after which no briefing follows: NEXT on the statistics page runs kFinalStage directly,
// and for later parts it returns to the mission select.
constexpr s32 kPartBeforeFinal = 17;
// Longest stored best time that is shown, in seconds: 1022 prints as 17:02, while 0 or anything
// above counts as no best time.
constexpr s32 kBestTimeMax = 1022;
constexpr s32 kLeftX = 55;
constexpr s32 kValueX = 130;

// The stage text bank the pages loaded, -1 none.
s32 s_loadedBank = -1;

// Text ids hold the bank in the upper part and the entry in the low 1024, so entry 32 is
// TITLE_TEXT_BANK * 1024 + 32. The result may be null, and callers either wrap it in textOrEmpty
// or hand it to printAt.
const char* titleText(s32 n) {
    return reinterpret_cast<const char*>(langGet(TITLE_TEXT_BANK * 1024 + n));
}
// Needed wherever a text goes through "%s", because formatting a null pointer is undefined.
const char* textOrEmpty(const char* t) {
    return t != nullptr ? t : "";
}

// Both halves of the font are passed to each measure and print call, so the constructors stop
// after the page frame when either is absent.
bool fontsLoaded() {
    return ptrFontZurichBold != nullptr && ptrFontZurichBoldChars != nullptr;
}

// A text the bank lacks draws nothing.
Gfx_le* printAt(Gfx_le* gdl, s32* x, s32* y, const char* text, u32 colour) {
    // x and y stay as they were, so a following text printed with the same pair takes the missing
    // one's place.
    if (text == nullptr) {
        return gdl;
    }
    return frontPrintText(gdl, x, y, text, ptrFontZurichBoldChars, ptrFontZurichBold,
                          static_cast<s32>(colour), viGetX(), viGetY(), 0, 0);
}
// For texts that stand alone: the position is a local copy, so the caller does not learn where the
// text ended. Use the pointer form to print on along the same line.
Gfx_le* printAt(Gfx_le* gdl, s32 x, s32 y, const char* text, u32 colour) {
    return printAt(gdl, &x, &y, text, colour);
}

// Returns 0 for a null text, as does measureWidth, so positions derived from a missing text fall
// back to their base value.
s32 measureHeight(const char* text) {
    s32 h = 0, w = 0;
    if (text != nullptr) {
        textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    return h;
}
s32 measureWidth(const char* text) {
    s32 h = 0, w = 0;
    if (text != nullptr) {
        textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    return w;
}

// Word-wraps `text` into `buf` (BRIEFING_TEXT_BUF bytes): at most a third of the buffer, and no
// more than the wrap with the current indent always fits; a longer text is cut there.
void wrapInto(char* buf, const char* text, s32 width) {
    // A third of 3000 is 1000 bytes, that is at most 999 characters and the terminator.
    char src[BRIEFING_TEXT_BUF / 3];
    // The extra 1 is for the terminator, which snprintf counts in its size. The smaller of the two
    // limits then applies, so textWrap cannot be given more than either allows.
    const size_t fits = static_cast<size_t>(textWrapSourceMax(BRIEFING_TEXT_BUF)) + 1;
    std::snprintf(src, std::min(sizeof src, fits), "%s", text);
    textWrap(width, src, buf, ptrFontZurichBoldChars, ptrFontZurichBold);
}

// Counts the line breaks in a wrapped text, so the objective list knows how far down the next
// entry goes; "ab\ncd\n" gives 2.
s32 countNewlines(const char* s) {
    s32 n = 0;
    for (; *s; s++) {
        n += *s == '\n';
    }
    return n;
}

// The bounds check for briefingpage sits here, so callers index the table only through a row that
// exists and must handle null when no row is chosen.
const mission_folder_setup* briefingRow() {
    if (briefingpage < 0 || briefingpage >= kMissionRows) {
        return nullptr;
    }
    return &mission_folder_setup_entries[briefingpage];
}

// -1 when there is no valid row. Callers that use the number as an index or switch offset have to
// test for that first.
s32 partNumber() {
    const mission_folder_setup* row = briefingRow();
    return row != nullptr ? row->mission_num : -1;
}

void playSelect(s16 sfx) {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), sfx, nullptr);
}

void clearTabSelections() {
    tab_next_selected = 0;
    tab_prev_selected = 0;
}

// The folder's switches every briefing-family page shows.
void showPageSwitches(bool photo) {
    Model* folder = walletinst[0];
    if (folder == nullptr) {
        return;
    }
    // All switches go off first, so nothing from the page shown before stays visible; what this
    // page needs is then turned on again.
    disable_all_switches(folder);
    if (photo) {
        set_item_visibility_in_objinstance(folder, SW_PHOTOBRIEF, 1);
        const s32 part = partNumber();
        if (part >= 0) {
            // The parts' switches follow one another from SW_BRIEF1, so part 3 shows SW_BRIEF1 +
            // 3. Without a valid row no such switch is set.
            set_item_visibility_in_objinstance(folder, SW_BRIEF1 + part, 1);
        }
    }
    for (s32 sw : {SW_TABS, SW_PAPER, SW_TRISDAL, SW_CLASSIFIED}) {
        set_item_visibility_in_objinstance(folder, sw, 1);
    }
}

void backToMissionSelect() {
    frontChangeMenu(MENU_MISSION_SELECT, 0);
    set_cursor_to_stage_solo(partNumber());
}

// PREVIOUS over the bottom tab, else NEXT (the result pages).
void highlightNextOrPrevious() {
    tab_start_highlight = 0;
    // Exactly one of the two tabs is highlighted at any cursor position: (400, 230) gives
    // PREVIOUS, while (400, 100) and (100, 230) give NEXT. It has to run before readResultButtons,
    // which acts on these flags.
    tab_prev_highlight = cursor_h_pos > 390.0f && cursor_v_pos > 223.0f;
    tab_next_highlight = !tab_prev_highlight;
}

// A, Z or START take the highlighted tab, B takes PREVIOUS.
void readResultButtons() {
    // B is looked at only when none of these was pressed in the frame, so at most one tab is
    // selected. The selection flags are consumed later in the same interface call.
    if (joyGetButtonsPressedThisFrame(0, CONT_A | CONT_G | CONT_START)) {
        playSelect(kSfxMenuSelect);
        if (tab_next_highlight) {
            tab_next_selected = 1;
        } else if (tab_prev_highlight) {
            tab_prev_selected = 1;
        }
    } else if (joyGetButtonsPressedThisFrame(0, CONT_B)) {
        playSelect(kSfxMenuSelect);
        tab_prev_selected = 1;
    }
}

// Common start of the pages: black screen, then the folder background, then the state the text is
// printed in. Text goes after this call, or the clear and the background would cover it.
Gfx_le* pageFrame(Gfx_le* gdl) {
    gdl = clear_framebuffer_black(gdl);
    gdl = frontSetupMenuBackground(gdl);
    return microcode_constructor(gdl);
}

// "%02d:%02d" of whole seconds.
void formatTime(char* out, size_t n, s32 seconds) {
    // 125 seconds give "02:05". Minutes are not wrapped into hours, so 6000 seconds give "100:00".
    std::snprintf(out, n, "%02d:%02d", seconds / 60, seconds % 60);
}

} // namespace

BriefingData* briefingFromLoad(u8* at, s32 loaded) {
    // The length is tested before the fix-up, which works on the full 48 bytes, so a short file is
    // never converted or read as a briefing. The result points into the caller's buffer and lasts
    // only as long as that content does.
    if (at == nullptr || loaded < BRIEFING_FILE_BYTES) {
        return nullptr;
    }
    romdataFixupBriefing(at, BRIEFING_FILE_BYTES);
    return reinterpret_cast<BriefingData*>(at);
}

void load_briefing_text_for_stage(void) {
    // The briefing is read from the mod that will be played, so a pending swap goes first.
    rommodSwapApply();
    // Cleared before the early returns, so a failed load leaves null and not the briefing of an
    // earlier part.
    ptrbriefingdata = nullptr;
    const mission_folder_setup* row = briefingRow();
    if (row == nullptr || ptr_logo_and_wallettolv_DL == nullptr) {
        return;
    }
    // The regions do not overlap: the briefing takes 94208 to 94720 and the text bank starts at
    // 95232. Enlarging either means checking these offsets again.
    u8* at = ptr_logo_and_wallettolv_DL + BRIEFING_BUFFER_OFFSET;
    char* name = const_cast<char*>(row->briefing_name_ptr);
    const s32 index = name != nullptr ? fileGetIndex(name) : 0;
    // Index 0 stands for no file, whether the row has no name or the name is not found. The page
    // still opens, only without objectives.
    if (index != 0) {
        std::memset(at, 0, BRIEFING_BUFFER_BYTES);
        _fileNameLoadToAddr(name, FILELOADMETHOD_DEFAULT, at, BRIEFING_BUFFER_BYTES);
        const s32 loaded = get_pc_remaining_buffer_for_index(index);
        ptrbriefingdata = briefingFromLoad(at, loaded);
        if (ptrbriefingdata == nullptr) {
            sysLogPrintf(LOG_WARNING, "briefing: %s has %d bytes, fewer than %d; no objectives shown", name,
                         loaded, BRIEFING_FILE_BYTES);
        }
    } else {
        sysLogPrintf(LOG_WARNING, "briefing: no briefing file for row %d; no objectives shown", briefingpage);
    }
    // Loaded even when the briefing file failed. The bank number is kept so that
    // update_menu0A_briefing can clear the bank again.
    s_loadedBank = langGetLangBankIndexFromStagenum(static_cast<LEVELID>(row->stage_id));
    langLoadToBank(s_loadedBank, ptr_logo_and_wallettolv_DL + BRIEFING_TEXTBANK_OFFSET,
                   BRIEFING_TEXTBANK_BYTES);
}

void set_briefing_page(WATCH_BRIEFING_PAGE page) {
    current_menu_briefing_page = page;
}

Gfx_le* print_current_solo_briefing_stage_name(Gfx_le* gdl, char* buf) {
    // A negative difficulty means none is chosen; the line is then left out and the other two keep
    // their fixed places.
    if (selected_difficulty >= 0) {
        const char* name = get_ptr_difficulty_name(selected_difficulty);
        const char* tail = titleText(32);
        if (name != nullptr || tail != nullptr) {
            std::snprintf(buf, BRIEFING_TEXT_BUF, "%s%s", textOrEmpty(name), textOrEmpty(tail));
            gdl = printAt(gdl, kLeftX, 87, buf, kBlack);
        }
    }
    const mission_folder_setup* row = briefingRow();
    if (row == nullptr) {
        return gdl;
    }
    // Walks back from the chosen row to the nearest header, which names the mission the part
    // belongs to. If rows 0 and 4 were headers, row 6 would stop at 4. The break keeps earlier
    // missions from printing over it.
    for (s32 r = briefingpage; r >= 0; r--) {
        const mission_folder_setup& h = mission_folder_setup_entries[r];
        if (h.type == MISSION_HEADER) {
            std::snprintf(buf, BRIEFING_TEXT_BUF, "%s%s: %s\n", textOrEmpty(titleText(33)),
                          textOrEmpty(h.string_ptr), textOrEmpty(titleText(h.folder_text_preset)));
            gdl = printAt(gdl, kLeftX, 103, buf, kBlack);
            break;
        }
    }
    std::snprintf(buf, BRIEFING_TEXT_BUF, "%s%s: %s\n", textOrEmpty(titleText(34)),
                  textOrEmpty(row->string_ptr), textOrEmpty(titleText(row->folder_text_preset)));
    return printAt(gdl, kLeftX, 119, buf, kBlack);
}

// Walks the ten slots in file order and prints those in force. The letter counts printed entries
// while the status is asked by slot number, so with slot 0 skipped, slot 1 is lettered "a" but
// still queried as 1. `buf` is overwritten for each entry.
Gfx_le* print_objectives_and_status_to_menu(Gfx_le* gdl, s32 y, char* buf, s32 withstatus) {
    if (ptrbriefingdata == nullptr) {
        return gdl;
    }
    s32 lines = 0;
    s32 shown = 0;
    for (s32 i = 0; i < 10; i++) {
        const BriefingObjective& o = ptrbriefingdata->objective[i];
        // Text id 0 marks an empty slot. A slot for difficulty 2 is skipped at 0 and 1, and with a
        // negative selection every slot is skipped.
        if (o.textid == 0 || static_cast<s32>(o.enabled_difficulty) > selected_difficulty) {
            continue;
        }
        char label[4] = {static_cast<char>('a' + shown % 26), '.', '\n', '\0'};
        shown++;
        const s32 h = measureHeight(label);
        // `lines` counts the text lines used so far. With y 191, a line height of 12 and a first
        // text of two lines, the second entry starts at 215.
        const s32 lineY = y + lines * h;
        gdl = printAt(gdl, kLeftX, lineY, label, kBlack);
        const char* text = reinterpret_cast<const char*>(langGet(o.textid));
        if (text == nullptr) {
            continue;
        }
        if (withstatus) {
            setTextWordWrap(2);
            // With a status column the text is wrapped to 220: from x 75 it ends by 295, short of
            // the status at 310. The wrap mode is put back to 0 straight afterwards, so later
            // wraps are not affected.
            wrapInto(buf, text, 220);
            setTextWordWrap(0);
        } else {
            wrapInto(buf, text, 320);
        }
        gdl = printAt(gdl, 75, lineY, buf, kBlack);
        if (withstatus) {
            // Any state other than complete is shown with text 92 in dark red.
            const bool done = get_status_of_objective(i) == OBJECTIVESTATUS_COMPLETE;
            gdl = printAt(gdl, 310, lineY, titleText(done ? 91 : 92), done ? kBlack : kDarkRed);
        }
        lines += countNewlines(buf);
    }
    return gdl;
}

s32 frontCompleteAllObjectivesAliveSuccess(void) {
    if (mission_failed_or_aborted || g_isTolvKIA) {
        return 0;
    }
    // Without a briefing there is no list to hold the mission to.
    if (ptrbriefingdata == nullptr) {
        return 1;
    }
    // Reads the difficulty the stage was started with, which init_menu0B_runstage handed over, and
    // not the menu's selection. Slots that do not apply are ignored; if none applies the result is
    // 1.
    const s32 difficulty = lvlGetSelectedDifficulty();
    for (s32 i = 0; i < 10; i++) {
        const BriefingObjective& o = ptrbriefingdata->objective[i];
        if (o.textid != 0 && static_cast<s32>(o.enabled_difficulty) <= difficulty &&
            get_status_of_objective(i) != OBJECTIVESTATUS_COMPLETE) {
            return 0;
        }
    }
    return 1;
}

// ---- menu 10: the briefing ----

void init_menu0A_briefing(void) {
    clearTabSelections();
    // Five pages, numbered 0 to 4: the objectives and the four texts of `brief`.
    final_menu_briefing_page = 5;
    current_menu_briefing_page = 0;
    load_wallettolv();
    load_briefing_text_for_stage();
}

void update_menu0A_briefing(void) {
    // The guard makes the clearing happen once per load and keeps -1 from being passed on as a
    // bank.
    if (s_loadedBank >= 0) {
        langClearBank(s_loadedBank);
        s_loadedBank = -1;
    }
    // Through the pause the stage is about to run: its load reuses the front-end buffer.
    if (menu_update >= 0) {
        frontCleanUpWalletTolv();
    }
}

void interface_menu0A_briefing(void) {
    menuSet3DView();
    // With five pages the last one is 4. NEXT is then never highlighted, which is the only thing
    // that stops the page++ below from running past the end.
    const bool lastPage = current_menu_briefing_page >= final_menu_briefing_page - 1;
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    // The bottom of the right edge is PREVIOUS and its top is START. Everywhere else, including
    // the page itself, means NEXT, or START on the last page, so repeated A presses lead through
    // the pages into the mission.
    if (cursor_h_pos > 390.0f && cursor_v_pos > 223.0f) {
        tab_prev_highlight = 1;
    } else if (cursor_h_pos > 390.0f && cursor_v_pos <= 130.5f) {
        tab_start_highlight = 1;
    } else if (!lastPage) {
        tab_next_highlight = 1;
    } else {
        tab_start_highlight = 1;
    }
    bool start = false, back = false;
    // START runs the stage from any page and cursor position; A and Z follow the highlight
    // instead.
    if (joyGetButtonsPressedThisFrame(0, CONT_START)) {
        playSelect(kSfxMenuSelect);
        start = true;
    } else if (joyGetButtonsPressedThisFrame(0, CONT_A | CONT_G)) {
        playSelect(kSfxMenuSelect);
        if (tab_next_highlight) {
            current_menu_briefing_page++;
        } else if (tab_prev_highlight) {
            // Tested before the page is lowered: from page 1 one goes to page 0 and stays in the
            // folder, and only a press made on page 0 leaves it.
            back = current_menu_briefing_page == 0;
            current_menu_briefing_page = std::max(0, current_menu_briefing_page - 1);
        } else if (tab_start_highlight) {
            start = true;
        }
    } else if (joyGetButtonsPressedThisFrame(0, CONT_B)) {
        playSelect(kSfxMenuSelect);
        back = current_menu_briefing_page == 0;
        current_menu_briefing_page = std::max(0, current_menu_briefing_page - 1);
    }
    // Done after the input, so the photo switches already match the page just turned to.
    showPageSwitches(current_menu_briefing_page == 0);
    frontUpdateControlStickPosition();
    if (start) {
        frontChangeMenu(MENU_RUN_STAGE, 1);
    } else if (back) {
        backToMissionSelect();
    }
}

Gfx_le* constructor_menu0A_briefing(Gfx_le* gdl) {
    gdl = pageFrame(gdl);
    if (!fontsLoaded()) {
        return gdl;
    }
    char buf[BRIEFING_TEXT_BUF];
    const s32 page = current_menu_briefing_page;
    gdl = print_current_solo_briefing_stage_name(gdl, buf);
    // Headings are consecutive title texts: page 0 uses 93 and page 4 uses 97.
    gdl = printAt(gdl, kLeftX, 143, titleText(93 + page), kBlack);
    if (page == 0) {
        gdl = print_objectives_and_status_to_menu(gdl, 167, buf, 0);
    } else if (page >= 1 && page <= 4 && ptrbriefingdata != nullptr) {
        // Page 0 is the objective list, so page 1 reads brief[0] and page 4 reads brief[3].
        const char* text = reinterpret_cast<const char*>(langGet(ptrbriefingdata->brief[page - 1]));
        if (text != nullptr) {
            wrapInto(buf, text, 320);
            // Set only around this print and returned to -1, so the tab texts below are not drawn
            // with it.
            setTextOverlapCorrection(8);
            gdl = printAt(gdl, kLeftX, 167, buf, kBlack);
            setTextOverlapCorrection(-1);
        }
    }
    gdl = frontAddStartTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    if (page < final_menu_briefing_page - 1) {
        gdl = frontAddNextTabText(gdl);
    }
    return frontDrawCursor(gdl);
}

// ---- menu 11: run stage ----

void init_menu0B_runstage(void) {
    // Passes the menu's choices on to the stage side. selected_stage must be final before this
    // menu is entered, as the statistics page ensures when it skips a briefing.
    bossSetLoadedStage(selected_stage);
    lvlSetSelectedDifficulty(static_cast<DIFFICULTY>(selected_difficulty));
}

// ---- menu 12: mission status ----

void init_menu0C_missionfailed(void) {
    clearTabSelections();
    load_wallettolv();
    load_briefing_text_for_stage();
    frontSetCursorPositionToNextTab();
    // Works once: the flag is cleared here, so coming back to this page does not restart the music
    // until something sets it again.
    if (maybe_is_in_menu) {
        sndApplyVolumeAllSfxSlot(kFullVolume);
        musicTrack1ApplySeqpVol(kFullVolume);
        g_musicXTrack1Fade = 0;
        musicTrack1Play(kStatusMusicTrack);
        maybe_is_in_menu = 0;
    }
}

void interface_menu0C_missionfailed(void) {
    menuSet3DView();
    highlightNextOrPrevious();
    readResultButtons();
    showPageSwitches(false);
    frontUpdateControlStickPosition();
    if (tab_next_selected) {
        tab_next_selected = 0;
        frontChangeMenu(MENU_MISSION_COMPLETE, 0);
    } else if (tab_prev_selected) {
        tab_prev_selected = 0;
        backToMissionSelect();
    }
}

Gfx_le* constructor_menu0C_missionfailed(Gfx_le* gdl) {
    gdl = pageFrame(gdl);
    if (!fontsLoaded()) {
        return gdl;
    }
    char buf[BRIEFING_TEXT_BUF];
    gdl = print_current_solo_briefing_stage_name(gdl, buf);
    gdl = printAt(gdl, kLeftX, 143, titleText(98), kBlack);
    const char* label = titleText(99);
    gdl = printAt(gdl, kLeftX, 167, label, kBlack);
    // The first match wins: killed (100), then failed or aborted (101), then all objectives
    // complete (102). 103 remains for a mission that ended normally with objectives open.
    s32 status = 103;
    if (g_isTolvKIA) {
        status = 100;
    } else if (mission_failed_or_aborted) {
        status = 101;
    } else if (frontCompleteAllObjectivesAliveSuccess()) {
        status = 102;
    }
    gdl =
        printAt(gdl, kLeftX + measureWidth(label), 167, titleText(status), status == 102 ? kBlack : kDarkRed);
    gdl = print_objectives_and_status_to_menu(gdl, 191, buf, 1);
    gdl = frontAddNextTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// ---- menu 13: statistics ----

void init_menu0D_missioncomplete(void) {
    clearTabSelections();
    load_wallettolv();
    load_briefing_text_for_stage();
    if (g_NewCheatUnlocked) {
        playSelect(kSfxNewCheat);
    }
}

void interface_menu0D_missioncomplete(void) {
    menuSet3DView();
    highlightNextOrPrevious();
    readResultButtons();
    showPageSwitches(false);
    frontUpdateControlStickPosition();
    if (tab_next_selected) {
        tab_next_selected = 0;
        const s32 part = partNumber();
        // A failed mission, or one with g_AppendCheatSinglePlayer set, goes back to the same
        // briefing; only the branches below move on.
        if (!frontCompleteAllObjectivesAliveSuccess() || g_AppendCheatSinglePlayer) {
            frontChangeMenu(MENU_BRIEFING, 0); // another try at the same part
        } else if (part == kPartBeforeFinal) {
            selected_stage = kFinalStage; // the final stage follows without a briefing
            frontChangeMenu(MENU_RUN_STAGE, 1);
        } else if (part > kPartBeforeFinal) {
            backToMissionSelect();
        } else {
            // Looks for the next row with a stage, passing over rows whose stage_id is negative.
            // The max keeps the index from going below 0, and if no row is found the selection
            // stays and the same briefing opens.
            for (s32 r = std::max(briefingpage + 1, 0); r < kMissionRows; r++) {
                if (mission_folder_setup_entries[r].stage_id >= 0) {
                    briefingpage = r;
                    selected_stage = mission_folder_setup_entries[r].stage_id;
                    break;
                }
            }
            frontChangeMenu(MENU_BRIEFING, 0);
        }
    } else if (tab_prev_selected) {
        tab_prev_selected = 0;
        backToMissionSelect();
    }
}

Gfx_le* constructor_menu0D_missioncomplete(Gfx_le* gdl) {
    gdl = pageFrame(gdl);
    if (!fontsLoaded()) {
        return gdl;
    }
    char buf[BRIEFING_TEXT_BUF];
    char num[128];
    gdl = print_current_solo_briefing_stage_name(gdl, buf);
    const char* title = titleText(104);
    const s32 h = measureHeight(title);
    gdl = printAt(gdl, kLeftX, 143, title, kBlack);

    gdl = printAt(gdl, kLeftX, 167, titleText(105), kBlack);
    // The timer is divided by 60 to get whole seconds: 7500 becomes 125 and prints as 02:05.
    formatTime(num, sizeof num, getMissiontimer() / 60);
    // Passed by address, so the cheat notice below goes on from the position the time left behind.
    s32 x = kValueX, y = 167;
    gdl = printAt(gdl, &x, &y, num, kBlack);
    if (g_NewCheatUnlocked) {
        std::snprintf(num, sizeof num, "     [%s]", textOrEmpty(titleText(275)));
        gdl = printAt(gdl, &x, &y, num, kRed);
    }

    const s32 part = partNumber();
    const s32 diff = selected_difficulty;
    s32 best = 0, target = 0;
    // Both lookups are indexed by part and difficulty, so an invalid row or difficulty leaves the
    // times at 0, which prints neither. Difficulties above 2 share the target column 2.
    if (part >= 0 && part < 20 && diff >= 0) {
        const save_data* save = fileGetSaveForFoldernum(selected_folder_num);
        best = save != nullptr ? fileGetSaveStageDifficultyTime(save, part, diff) : 0;
        target = solo_target_time_array[part][std::min(diff, 2)];
    }
    const bool hasBest = best > 0 && best <= kBestTimeMax;
    const s32 bestY = 169 + h;
    // A target is printed with the best time in brackets after it. Without one, or on
    // DIFFICULTY_VEX, the best time takes the line alone, and with neither the line stays empty.
    if (target > 0 && diff != DIFFICULTY_VEX) {
        gdl = printAt(gdl, kLeftX, bestY, titleText(274), kBlack);
        formatTime(num, sizeof num, target);
        x = kValueX, y = bestY;
        gdl = printAt(gdl, &x, &y, num, kBlack);
        if (hasBest) {
            std::snprintf(num, sizeof num, "     (%s  %02d:%02d)", textOrEmpty(titleText(273)), best / 60,
                          best % 60);
            gdl = printAt(gdl, &x, &y, num, kBlack);
        }
    } else if (hasBest) {
        gdl = printAt(gdl, kLeftX, bestY, titleText(273), kBlack);
        formatTime(num, sizeof num, best);
        gdl = printAt(gdl, kValueX, bestY, num, kBlack);
    }

    const s32 total = get_curplayer_shot_register(0);
    const s32 head = get_curplayer_shot_register(1);
    const s32 body = get_curplayer_shot_register(2);
    const s32 limb = get_curplayer_shot_register(3);
    const s32 others = get_curplayer_shot_register(4) + get_curplayer_shot_register(5);
    const s32 object = get_curplayer_shot_register(6);
    // Hits on objects are left out here but added for the accuracy. With 50 shots, 20 hits and 5
    // on objects the accuracy is 50.0%, while the shares below are taken of the 20.
    const s32 hits = head + body + limb + others;
    gdl = printAt(gdl, kLeftX, 204, titleText(106), kBlack);
    const f32 accuracy =
        total > 0 ? static_cast<f32>(hits + object) * 100.0f / static_cast<f32>(total) : 0.0f;
    std::snprintf(num, sizeof num, "%.1f%%", static_cast<double>(accuracy));
    gdl = printAt(gdl, kValueX, 204, num, kBlack);

    gdl = printAt(gdl, kLeftX, 220, titleText(107), kBlack);
    std::snprintf(buf, BRIEFING_TEXT_BUF, "%s", textOrEmpty(frontGetPlayersFavoriteWeaponInHand(0, 0)));
    // Equal, positive entries mean the favourite is a pair. The name's trailing newline is removed
    // first so that the suffix stays on its line: "Name\n" becomes "Name x 2\n".
    if (array_favweapon[0][1] == array_favweapon[0][0] && array_favweapon[0][1] > 0) {
        const size_t len = std::strlen(buf);
        if (len > 0 && buf[len - 1] == '\n') {
            buf[len - 1] = '\0';
        }
        const size_t cut = std::strlen(buf);
        std::snprintf(buf + cut, BRIEFING_TEXT_BUF - cut, " x 2\n");
    }
    gdl = printAt(gdl, 190, 220, buf, kBlack);

    gdl = printAt(gdl, kLeftX, 244, titleText(108), kBlack);
    std::snprintf(num, sizeof num, "%d", total);
    gdl = printAt(gdl, kValueX, 244, num, kBlack);
    const s32 counts[4] = {head, body, limb, others};
    for (s32 k = 0; k < 4; k++) {
        const s32 rowY = 244 + k * h;
        gdl = printAt(gdl, 180, rowY, titleText(109 + k), kBlack);
        // Adding 0.5 before the cut rounds to nearest: 2 of 3 gives 67. The max avoids a division
        // by zero, so no hits print as 0 (0%). Rounded shares need not add up to 100.
        const s32 pct = static_cast<s32>(
            static_cast<f32>(counts[k]) * 100.0f / static_cast<f32>(std::max(hits, 1)) + 0.5f);
        std::snprintf(num, sizeof num, "%d (%d%%)", counts[k], pct);
        gdl = printAt(gdl, 300, rowY, num, kBlack);
    }
    gdl = printAt(gdl, kLeftX, 244 + h, titleText(113), kBlack);
    std::snprintf(num, sizeof num, "%d", get_curplay_killcount());
    gdl = printAt(gdl, kValueX, 244 + h, num, kBlack);

    gdl = frontAddNextTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}
