// The multiplayer settings, their rules and the set-up pages: options, stage, scenario, teams.
#include "game/menu/mp_setup.h"

#include <cstdio>
#include <initializer_list>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "base/system.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mp_players.h"
#include "game/menu/mp_weapons.h"
#include "game/menu/savefile.h"
#include "game/player/blood.h"
#include "game/player/player.h"
#include "game/player/screen_image.h"
#include "game/stage/bg_draw.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "options/mpstages.h"
#include "region.h"

// Holds the multiplayer match settings, keeps them consistent with each other, and runs the four
// pages that change them. For each page, an init function clears the tab flags, an interface
// function turns pointer and button input into changed settings or a menu change, and a
// constructor draws the result by extending the display list passed to it. The pages share the tab
// flags and the settings globals. Changing the player count or scenario goes through functions
// that also correct the settings depending on it, so callers should use those rather than write
// the globals. Starting a match turns the chosen stage row into a stage number, drawing a random
// one if needed.
const MP_game_length_settings multi_game_lengths[MP_GAME_LENGTH_COUNT] = {
    {45, 0, 0},
    {46, kRegion.mpGameLengthTicks[0], 0},
    {47, kRegion.mpGameLengthTicks[1], 0},
    {48, kRegion.mpGameLengthTicks[2], 0},
    {49, 0, 5},
    {50, 0, 10},
    {51, 0, 20},
    {52, 0, 0},
};

// Indexed by scenario number; each row is a title text, then the fewest and most players. The last
// row (3, 3) is offered to exactly three players. The scenario page opens the teams page for
// SCENARIO_2V2 and everything numbered after it, so row order matters.
const mp_stage_playercount mp_player_counts[MP_SCENARIO_COUNT] = {
    {53, 2, 4}, {54, 2, 4}, {55, 2, 4}, {56, 2, 4}, {57, 2, 4}, {58, 4, 4}, {59, 4, 4}, {60, 3, 3},
};

const MP_sight_aim_settings mp_sight_adjust_table[4] = {{72, 0, 0}, {73, 1, 0}, {74, 0, 1}, {75, 1, 1}};

// 0 means no count has been set yet; the options page then takes it from the number of
// controllers. After that init_mp_options_for_scenario keeps it at 2 or more.
s32 selected_num_players = 0;
s32 scenario = SCENARIO_NORMAL;
// A row of the stage table, not a stage number; startMatch does the translation.
s32 MP_stage_selected = MP_STAGE_RANDOM;
s32 game_length = 0;
s32 aim_sight_adjustment = 0;
// 1 while the matching options row may be chosen. reset_mp_options_for_scenario sets them all to 1
// before locking what the new scenario fixes.
s32 unlock_stage_select = 1, unlock_game_length = 1, unlock_chars = 1, unlock_weapon_select = 1,
    unlock_handicap = 1, unlock_control_style = 1, unlock_aim_sight = 1;
s32 highlight_players = 0, highlight_scenario = 0, highlight_gameselect = 0, highlight_gamelength = 0,
    highlight_weaponselect = 0, highlight_character = 0, highlight_health = 0, highlight_controlstyle = 0,
    highlight_aimadjustment = 0;
// A stage table row counted across all pages, not a slot on the current page; -1 when nothing is
// lit.
s32 current_mp_stage_highlighted = -1;
// One-based: scenario s is stored as s + 1, so that 0 can mean no line is lit.
s32 mp_scenario_highlighted = 0;
// Despite its name, this is a player number. In SCENARIO_2V2 it is player 0's partner; in the
// other team scenarios it is the player who stands alone.
s32 teamsize = 3;
s32 mp_teams_blink_counter = 0;

namespace {

constexpr u16 kChoose = CONT_A | CONT_G | CONT_START;
constexpr u16 kDrag = CONT_A | CONT_G;
constexpr s16 kSfxTab = 199;
constexpr s32 kMusicTrack = 23;
constexpr u16 kFullVolume = 0x7FFF;
constexpr f32 kTabLeft = 390.0f;
constexpr f32 kTabsSplit = 223.0f;
constexpr f32 kStartTabBottom = 130.5f;
constexpr u32 kBlack = 0x000000FF;
// Text colours are packed RGBA, so 112 is 0x00000070: black at reduced alpha, which reads as grey
// on the page.
constexpr u32 kGrey = 112;
constexpr u32 kBox = 50;
constexpr s32 kWeaponSetLast = 13;

void sfx() {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxTab, nullptr);
}

s32 weaponSet() {
    return getMPWeaponSet();
}
void setWeaponSet(s32 set) {
    setMPWeaponSet(set);
}
// Brings a set numbered above 13 back to 13 and leaves lower ones alone: 15 becomes 13, 6 stays 6.
void capWeaponSet() {
    if (weaponSet() > kWeaponSetLast) {
        setWeaponSet(kWeaponSetLast);
    }
}

// Outside multiplayer mode this is 1 whatever count was last chosen, so stage checks made from
// other modes are not limited by an old multiplayer count.
s32 playerCount() {
    return gamemode == GAMEMODE_MULTI ? selected_num_players : 1;
}

// False for a number outside the table too, so init_mp_options_for_scenario replaces an invalid
// scenario with the normal one.
bool scenarioAdmits(s32 s, s32 players) {
    return s >= 0 && s < MP_SCENARIO_COUNT && players >= mp_player_counts[s].min_players &&
           players <= mp_player_counts[s].max_players;
}

// Draws nothing for a null string or before the font is loaded. The options page relies on this
// for rows that have no value. x and y are copies whose addresses go to the print call, so the
// caller's position can't change.
Gfx_le* text(Gfx_le* gdl, s32 x, s32 y, const char* s, u32 colour) {
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    return frontPrintText(gdl, &x, &y, s, ptrFontZurichBoldChars, ptrFontZurichBold, static_cast<s32>(colour),
                          viGetX(), viGetY(), 0, 0);
}

s32 width(const char* s) {
    s32 w = 0, h = 0;
    if (s != nullptr && ptrFontZurichBold != nullptr) {
        textMeasure(&h, &w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    return w;
}

Gfx_le* box(Gfx_le* gdl, s32 l, s32 t, s32 r, s32 b, u32 colour) {
    return microcode_constructor_related_to_menus(gdl, l, t, r, b, colour);
}

// A selected flag left set would make the next page leave on its first frame, since the interface
// functions act on these flags whoever set them. Each page's init therefore calls this first.
void clearTabs() {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
}

void toModeSelect() {
    frontChangeMenu(MENU_MODE_SELECT, 0);
    setCursorPOSforMode(gamemode);
}

// The options page's nine rows, top to bottom.
struct Row {
    s32* highlight;
    const s32* unlocked; // null: always selectable
    s32 label;
};
// The order is shared by index with the switch in activateRow, the values array in
// constructor_menu0E_mpoptions and the 20-pixel row spacing used for drawing and pointing. Moving
// a row means changing all of them.
const Row kRows[9] = {
    {&highlight_players, nullptr, 77},
    {&highlight_scenario, nullptr, 78},
    {&highlight_gameselect, &unlock_stage_select, 79},
    {&highlight_gamelength, &unlock_game_length, 80},
    {&highlight_weaponselect, &unlock_weapon_select, 81},
    {&highlight_character, &unlock_chars, 82},
    {&highlight_health, &unlock_handicap, 83},
    {&highlight_controlstyle, &unlock_control_style, 286},
    {&highlight_aimadjustment, &unlock_aim_sight, 84},
};

bool rowSelectable(s32 r) {
    return kRows[r].unlocked == nullptr || *kRows[r].unlocked != 0;
}

void clearRowHighlights() {
    for (const Row& r : kRows) {
        *r.highlight = 0;
    }
}

// The interface clears all the flags before lighting one, so the first hit is the only one; -1
// when a tab is lit instead.
s32 highlightedRow() {
    for (s32 r = 0; r < 9; r++) {
        if (*kRows[r].highlight) {
            return r;
        }
    }
    return -1;
}

// The row under the pointer's y, passed up to the nearest selectable one.
s32 rowAtPointer() {
    const s32 y = static_cast<s32>(cursor_v_pos);
    s32 r = 0;
    // Each threshold is the top of rows 1 to 8 as drawn, 121 + 20 * r. A pointer at y = 205 has
    // passed 141, 161, 181 and 201, giving row 4; anything above 141 is row 0.
    for (s32 top : {141, 161, 181, 201, 221, 241, 261, 281}) {
        r += y >= top;
    }
    // Row 0 has no lock, so the walk always ends on a selectable row. With the weapon row locked,
    // row 4 becomes row 3.
    while (r > 0 && !rowSelectable(r)) {
        r--;
    }
    return r;
}

void activateRow(s32 r) {
    switch (r) {
    case 0: {
        // Steps up by one and wraps to 2 past the number of controllers: with four connected, 2,
        // 3, 4, 2. The count is passed on rather than stored here, so that characters, control
        // styles, scenario and stage are corrected with it.
        s32 n = selected_num_players + 1;
        if (n > joyGetControllerCount()) {
            n = 2;
        }
        init_mp_options_for_scenario(n);
        break;
    }
    case 1:
        frontChangeMenu(MENU_MP_SCENARIO_SELECT, 0);
        break;
    case 2:
        frontChangeMenu(MENU_MP_STAGE_SELECT, 0);
        break;
    case 3:
        select_game_length();
        break;
    case 4:
        incrementMPWeaponSet();
        break;
    case 5:
        frontChangeMenu(MENU_MP_CHAR_SELECT, 0);
        break;
    case 6:
        frontChangeMenu(MENU_MP_HANDICAP, 0);
        break;
    case 7:
        frontChangeMenu(MENU_MP_CONTROL_STYLE, 0);
        break;
    case 8:
        advance_aim_settings_selection();
        break;
    default:
        break;
    }
}

// Returns false, with no menu change, when the chosen row is outside the table or no random stage
// can be drawn.
bool startMatch() {
    s32 row = MP_stage_selected;
    if (row < 0 || row >= mpStagesCount()) {
        return false;
    }
    // A negative stage number marks the random row. The draw goes into the local row only, so
    // MP_stage_selected stays on random and the next match draws again.
    if (mpStagesTable()[row].stage_id < 0) {
        row = mpDrawRandomStage();
        if (row < 0) {
            return false;
        }
    }
    selected_stage = mpStagesTable()[row].stage_id;
    briefingpage = -1;
    frontChangeMenu(MENU_RUN_STAGE, 1);
    return true;
}

} // namespace

// Repeats the initial values of the globals above; a new setting needs its value in both places.
// The player count of 0 makes the options page count the controllers again.
void mpSetupSetBootValues(void) {
    selected_num_players = 0;
    scenario = SCENARIO_NORMAL;
    MP_stage_selected = MP_STAGE_RANDOM;
    game_length = 0;
    aim_sight_adjustment = 0;
    unlock_stage_select = unlock_game_length = unlock_chars = unlock_weapon_select = unlock_handicap =
        unlock_control_style = unlock_aim_sight = 1;
    clearRowHighlights();
    current_mp_stage_highlighted = -1;
    mp_scenario_highlighted = 0;
    teamsize = 3;
    mp_teams_blink_counter = 0;
}

s32 get_selected_num_players(void) {
    return playerCount();
}

s32 get_scenario(void) {
    return scenario;
}

// Only rows 1 to 3 of the length table carry a time, in region-dependent ticks. The other rows,
// and an index outside the table, give 0.
s32 get_mp_timelimit(void) {
    return game_length >= 0 && game_length < MP_GAME_LENGTH_COUNT ? multi_game_lengths[game_length].time_limit
                                                                  : 0;
}

// Rows 4 to 6 give 5, 10 and 20 points; the rest, and an index outside the table, give 0.
s32 get_mp_pointlimit(void) {
    return game_length >= 0 && game_length < MP_GAME_LENGTH_COUNT
               ? multi_game_lengths[game_length].point_limit
               : 0;
}

// Gives every player the same pair of flags from the chosen row; a row outside 0-3 counts as row
// 0.
void copy_aim_settings_to_playerdata(void) {
    const s32 row = aim_sight_adjustment >= 0 && aim_sight_adjustment < 4 ? aim_sight_adjustment : 0;
    for (player_data& d : g_playerPlayerData) {
        d.sight = mp_sight_adjust_table[row].sight;
        d.autoaim = mp_sight_adjust_table[row].autoaim;
    }
}

void advance_aim_settings_selection(void) {
    aim_sight_adjustment = (aim_sight_adjustment + 1) % 4;
    copy_aim_settings_to_playerdata();
}

s32 get_players_team_or_scenario_item_flag(s32 player) {
    return player >= 0 && player < 4 ? g_playerPlayerData[player].have_token_or_zorvicgun : 0;
}

// The value is narrowed to a byte, so 256 would be stored as 0. A player outside 0-3 is ignored,
// and the getter answers 0 for one.
void set_players_team_or_scenario_item_flag(s32 player, s32 flag) {
    if (player >= 0 && player < 4) {
        g_playerPlayerData[player].have_token_or_zorvicgun = static_cast<u8>(flag);
    }
}

// A row is open if it lies in the table, its minimum is not 0, the player count fits its maximum,
// and it either has no unlock condition (-1) or the selected folder has reached the required
// stage. The minimum is tested only against 0, not against the player count. Because rows past the
// table's end count as closed, callers can probe empty slots.
s32 check_if_mp_stage_unlocked(s32 row) {
    if (row < 0 || row >= mpStagesCount()) {
        return 0;
    }
    const mp_stage_setup& s = mpStagesTable()[row];
    if (s.min_player == 0 || playerCount() > s.max_player) {
        return 0;
    }
    if (s.unlock_after == -1) {
        return 1;
    }
    return fileIsStageUnlockedAtDifficulty(selected_folder_num, s.unlock_after, 0) != STAGESTATUS_LOCKED;
}

void reset_mp_options_for_scenario(s32 s) {
    // Everything is unlocked first, so a lock set by the previous scenario does not carry over;
    // the cases below then lock only what this scenario fixes.
    unlock_stage_select = unlock_game_length = unlock_chars = unlock_weapon_select = unlock_handicap =
        unlock_control_style = unlock_aim_sight = 1;
    scenario = s;
    switch (s) {
    case SCENARIO_VANDRY:
        // The length is forced and its row locked, so select_game_length can't be reached from the
        // options page to move off it.
        game_length = MP_GAME_LENGTH_LAST_ONE_ALIVE;
        capWeaponSet();
        unlock_game_length = 0;
        break;
    case SCENARIO_PLUVET:
        // Only rows 0 to 3 are allowed here, matching the cycle of 4 in select_game_length. A
        // points length such as row 5 becomes row 2, a timed one.
        if (game_length > 3) {
            game_length = 2;
        }
        capWeaponSet();
        break;
    case SCENARIO_DRANBEG:
        // Row 7 is outside the normal cycle of 0 to 6, so a length left there by another scenario
        // falls back to row 2. The same rule applies in the cases below.
        if (game_length > 6) {
            game_length = 2;
        }
        setWeaponSet(kWeaponSetLast);
        unlock_weapon_select = 0;
        break;
    case SCENARIO_TOBRAST:
        if (game_length > 6) {
            game_length = 2;
        }
        setWeaponSet(1);
        unlock_handicap = 0;
        break;
    case SCENARIO_NORMAL:
    case SCENARIO_2V2:
    case SCENARIO_3V1:
    case SCENARIO_2V1:
        if (game_length > 6) {
            game_length = 2;
        }
        capWeaponSet();
        break;
    default:
        break;
    }
}

// Sets the player count, never below 2, and repairs whatever no longer fits it. The count is
// stored first because the scenario and stage checks further down compare against it.
void init_mp_options_for_scenario(s32 n) {
    selected_num_players = n > 2 ? n : 2;
    const s32 last = n <= 2 ? 1 : selected_num_players - 1;
    for (s32 p = 0; p <= last && p < 4; p++) {
        // Only a player without a character gets defaults, namely the character row of its own
        // number and the middle handicap; earlier choices survive a change of count.
        if (player_char[p] < 0) {
            player_char[p] = p;
            player_handicap[p] = MP_HANDICAP_DEFAULT;
        }
        // Styles 4 to 7 use two controllers a player, which only a two-player game can supply.
        // With n = 3 a player on style 5 goes back to 0; with n = 2 the style is kept.
        if (n > 2 && controlstyle_player[p] > 3) {
            controlstyle_player[p] = 0;
        }
    }
    // Going from three to four players while on the scenario for exactly three ends up here, and
    // the normal scenario also releases every lock.
    if (!scenarioAdmits(scenario, selected_num_players)) {
        reset_mp_options_for_scenario(SCENARIO_NORMAL);
    }
    if (MP_stage_selected >= 0 && MP_stage_selected < mpStagesCount() &&
        mpStagesTable()[MP_stage_selected].max_player < selected_num_players) {
        MP_stage_selected = MP_STAGE_TEMPLE;
    }
}

void select_game_length(void) {
    // Cycles through rows 0 to 6, or 0 to 3 in SCENARIO_PLUVET, which takes no points length:
    // there row 3 is followed by row 0.
    game_length = (game_length + 1) % (scenario == SCENARIO_PLUVET ? 4 : 7);
}

s32 mpDrawRandomStage(void) {
    // Only a list a mod or the options layer built can leave none of the rows open; drawing then
    // would never end.
    bool any = false;
    for (s32 r = MP_STAGE_TEMPLE; r <= MP_STAGE_EGYPT; r++) {
        any = any || check_if_mp_stage_unlocked(r);
    }
    if (!any) {
        osSyncPrintf("mp: no stage of rows 1-11 can be played by %d players; the random stage waits\n",
                     playerCount());
        return -1;
    }
    for (;;) {
        // A draw of 25 gives 25 % 11 = 3, so row 4. Closed rows are drawn again, which leaves the
        // open ones about equally likely. The range must match the rows checked above, since that
        // check is what guarantees the loop can end.
        const s32 row = 1 + static_cast<s32>(randomGetNext() % 11);
        if (check_if_mp_stage_unlocked(row)) {
            return row;
        }
    }
}

// Options page, menu 14.

void init_menu0E_mpoptions(void) {
    clearTabs();
    // Volume and music are restored only on the first entry after the flag was set; clearing it
    // keeps the track from restarting each time the player returns from a sub-page.
    if (maybe_is_in_menu) {
        sndApplyVolumeAllSfxSlot(kFullVolume);
        musicTrack1ApplySeqpVol(kFullVolume);
        g_musicXTrack1Fade = 0;
        musicTrack1Play(kMusicTrack);
        maybe_is_in_menu = 0;
    }
    if (selected_num_players == 0) {
        init_mp_options_for_scenario(joyGetControllerCount());
    }
    // The open stages depend on the selected folder and the player count, both of which may have
    // changed since the choice was made. The random row takes the same test, so its table entry
    // must pass it to stay selected.
    if (!check_if_mp_stage_unlocked(MP_stage_selected)) {
        MP_stage_selected = MP_STAGE_TEMPLE;
    }
    clearRowHighlights();
    load_wallettolv();
}

void update_menu0E_mpoptions(void) {}

void interface_menu0E_mpoptions(void) {
    menuSet3DView();
    const s32 controllers = joyGetControllerCount();
    if (controllers <= 1) {
        toModeSelect();
        return;
    }
    // A controller unplugged while the page is open lowers the count at once, with all the
    // corrections that brings.
    if (controllers < selected_num_players) {
        init_mp_options_for_scenario(controllers);
    }
    // The highlight is frozen while A or G is held, so a press acts on what was lit before the
    // button went down, not on where the pointer drifts during it.
    if (!joyGetButtons(0, kDrag)) {
        tab_start_highlight = tab_prev_highlight = 0;
        clearRowHighlights();
        // The right-hand side holds the previous tab below 223 and the start tab down to 130.5.
        // The band between them belongs to neither and selects a row by height.
        if (cursor_h_pos > kTabLeft && cursor_v_pos > kTabsSplit) {
            tab_prev_highlight = 1;
        } else if (cursor_h_pos > kTabLeft && cursor_v_pos <= kStartTabBottom) {
            tab_start_highlight = 1;
        } else {
            *kRows[rowAtPointer()].highlight = 1;
        }
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    s32 activate = -1;
    // START begins the match whatever is highlighted; A and G act on the highlighted tab or row.
    if (pressed & CONT_START) {
        tab_start_selected = 1;
        sfx();
    } else if (pressed & kDrag) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
        } else if (tab_start_highlight) {
            tab_start_selected = 1;
        } else {
            activate = highlightedRow();
        }
        sfx();
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx();
    }
    frontShowFolder({SW_TABS, SW_PAPER, SW_TRISDAL, SW_CONFIDENTIAL2});
    frontUpdateControlStickPosition();
    if (tab_prev_selected) {
        toModeSelect();
    } else if (tab_start_selected) {
        if (!startMatch()) {
            // Without this the flag would stay set and the failed start would be tried again every
            // frame.
            tab_start_selected = 0;
        }
    } else if (activate >= 0) {
        activateRow(activate);
    }
}

Gfx_le* constructor_menu0E_mpoptions(Gfx_le* gdl) {
    gdl = frontPageStart(gdl);
    gdl = text(gdl, 55, 95, frontGetTitleText(76), kBlack);
    char count[16];
    std::snprintf(count, sizeof count, "%d", selected_num_players);
    // Rows 5 to 7 stay null because they open pages of their own and have no single value to show;
    // text() skips them.
    const char* values[9] = {};
    values[0] = count;
    values[1] = scenario >= 0 && scenario < MP_SCENARIO_COUNT
                    ? frontGetTitleText(mp_player_counts[scenario].text)
                    : nullptr;
    values[2] = mpStageFolderText(MP_stage_selected);
    values[3] = game_length >= 0 && game_length < MP_GAME_LENGTH_COUNT
                    ? frontGetTitleText(multi_game_lengths[game_length].text)
                    : nullptr;
    values[4] = reinterpret_cast<const char*>(langGet(getPtrMPWeaponSetTextID()));
    if (aim_sight_adjustment >= 0 && aim_sight_adjustment < 4) {
        values[8] = frontGetTitleText(mp_sight_adjust_table[aim_sight_adjustment].text);
    }
    for (s32 r = 0; r < 9; r++) {
        const s32 y = 121 + 20 * r;
        const char* label = frontGetTitleText(kRows[r].label);
        if (*kRows[r].highlight) {
            // The label starts at x = 57, so a right edge of width + 60 leaves 3 pixels after it,
            // as the left edge at 55 leaves 2 before it.
            gdl = box(gdl, 55, y - 1, width(label) + 60, y + 14, kBox);
        }
        const u32 colour = rowSelectable(r) ? kBlack : kGrey;
        gdl = text(gdl, 57, y, label, colour);
        gdl = text(gdl, 160, y, values[r], colour);
    }
    gdl = frontAddPreviousTabText(gdl);
    gdl = frontAddStartTabText(gdl);
    return frontDrawCursor(gdl);
}

// Scenario page, menu 19.

void init_menu13_mpscenariosel(void) {
    clearTabs();
    load_wallettolv();
}

void update_menu13_mpscenario(void) {}

void interface_menu13_mpscenario(void) {
    menuSet3DView();
    if (!joyGetButtons(0, kDrag)) {
        tab_prev_highlight = 0;
        if (cursor_h_pos > kTabLeft && cursor_v_pos > kTabsSplit) {
            tab_prev_highlight = 1;
            mp_scenario_highlighted = 0;
        } else {
            const s32 y = static_cast<s32>(cursor_v_pos);
            s32 s = MP_SCENARIO_COUNT - 1;
            for (; s >= 1; s--) {
                if (131 + 22 * s <= y && scenarioAdmits(s, playerCount())) {
                    break;
                }
            }
            mp_scenario_highlighted = (s < 1 ? 0 : s) + 1;
        }
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    bool toTeams = false;
    if (pressed & kChoose) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
        } else {
            const s32 s = mp_scenario_highlighted - 1;
            // Must run before the teams page opens, because that page picks its starting player
            // and its movement rules from the scenario set here.
            reset_mp_options_for_scenario(s);
            if (s >= SCENARIO_2V2) {
                toTeams = true;
            } else {
                tab_prev_selected = 1;
            }
        }
        sfx();
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx();
    }
    frontShowFolder({SW_TABS, SW_PAPER, SW_TRISDAL, SW_CLASSIFIED});
    frontUpdateControlStickPosition();
    if (toTeams) {
        frontChangeMenu(MENU_MP_TEAMS, 0);
    } else if (tab_prev_selected) {
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    }
}

Gfx_le* constructor_menu13_mpscenario(Gfx_le* gdl) {
    gdl = frontPageStart(gdl);
    gdl = text(gdl, 55, 102, frontGetTitleText(87), kBlack);
    for (s32 s = 0; s < MP_SCENARIO_COUNT; s++) {
        const s32 y = 131 + 22 * s;
        const char* name = frontGetTitleText(mp_player_counts[s].text);
        if (s == mp_scenario_highlighted - 1) {
            gdl = box(gdl, 55, 130 + 22 * s, width(name) + 60, 145 + 22 * s, kBox);
        }
        gdl = text(gdl, 57, y, name, scenarioAdmits(s, playerCount()) ? kBlack : kGrey);
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// Stage page, menu 18.

namespace {

// Maps the pointer to a 4 × 3 grid and then to a table row: on page 1, x = 250 and y = 200 give
// column 2 of row 1, so 12 + 4 + 2 = 18. A closed or empty slot falls back to the nearest open one
// before it on the same page; -1 if there is none.
s32 stageSlotAtPointer() {
    const f32 x = cursor_h_pos, y = cursor_v_pos;
    const s32 row = y < 170.0f ? 0 : y < 240.0f ? 1 : 2;
    const s32 col = x <= 121.0f ? 0 : x <= 206.0f ? 1 : x < 292.0f ? 2 : 3;
    const s32 first = g_MpStagePage * 12;
    s32 stage = first + row * 4 + col;
    while (stage > first && !check_if_mp_stage_unlocked(stage)) {
        stage--;
    }
    return check_if_mp_stage_unlocked(stage) ? stage : -1;
}

} // namespace

void init_menu12_mpstage(void) {
    clearTabs();
    current_mp_stage_highlighted = 0;
    load_wallettolv();
    // The table is rebuilt before anything reads it, and the page goes back to 0 because an old
    // page number might not exist in the new list.
    mpStagesRebuild();
    g_MpStagePage = 0;
}

void update_menu12_mpstage(void) {}

void interface_menu12_mpstage(void) {
    menuSet3DView();
    // After a page change the old highlight would point at a row of the page just left.
    if (mpStagesHandlePageInput()) {
        current_mp_stage_highlighted = -1;
    }
    const s32 pages = mpStagesPageCount();
    // START is included in the freeze, unlike on the options page, because here it picks the lit
    // stage just as A and G do.
    if (!joyGetButtons(0, kChoose)) {
        tab_prev_highlight = tab_next_highlight = 0;
        if (cursor_h_pos > kTabLeft && cursor_v_pos > kTabsSplit) {
            tab_prev_highlight = 1;
            current_mp_stage_highlighted = -1;
        } else if (pages > 1 && cursor_h_pos > kTabLeft && cursor_v_pos <= kStartTabBottom) {
            tab_next_highlight = 1;
            current_mp_stage_highlighted = -1;
        } else {
            current_mp_stage_highlighted = stageSlotAtPointer();
        }
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    bool chosen = false;
    if (pressed & kChoose) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
        } else if (tab_next_highlight) {
            // Wraps from the last page to the first, with a guard against a remainder by zero. The
            // player stays on this screen, so only the highlight is dropped.
            g_MpStagePage = pages > 0 ? (g_MpStagePage + 1) % pages : 0;
            current_mp_stage_highlighted = -1;
        } else if (current_mp_stage_highlighted >= 0) {
            MP_stage_selected = current_mp_stage_highlighted;
            chosen = true;
        }
        sfx();
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx();
    }
    frontShowFolder({SW_TABS, 42, SW_TRISDAL});
    frontUpdateControlStickPosition();
    if (chosen || tab_prev_selected) {
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    }
}

Gfx_le* constructor_menu12_mpstage(Gfx_le* gdl) {
    gdl = frontPageStart(gdl);
    // Three dark bands 70 pixels apart. The edge image is then drawn 4 pixels outside the top and
    // bottom of each: 104 and 164 for the band from 108 to 160.
    for (s32 r = 0; r < 3; r++) {
        gdl = box(gdl, 37, 108 + 70 * r, 389, 160 + 70 * r, 0x101010FF);
    }
    if (mainfolderimages != nullptr) {
        sImageTableEntry* edge = &mainfolderimages[5];
        for (s32 y : {104, 164, 174, 234, 244, 304}) {
            f32 at[2] = {213.0f, static_cast<f32>(y)};
            f32 half[2] = {376.0f, 9.0f};
            texSelect(&gdl, edge, 4, ZBUF_OFF, 0);
            gdl = display_image_at_position(&gdl, at, half, edge->width, edge->height, 0, 0, 1, 107, 103, 83,
                                            255, edge->level > 1, 0);
        }
    }
    const s32 first = g_MpStagePage * 12;
    const s32 count = mpStagesCount();
    for (s32 slot = 0; slot < 12 && first + slot < count; slot++) {
        const s32 stage = first + slot, row = slot / 4, col = slot % 4;
        const s32 photo = mpStagesTable()[stage].photo;
        if (mpstageselimages == nullptr || photo < 0) {
            continue;
        }
        const bool lit = stage == current_mp_stage_highlighted;
        // The lit stage is at full brightness, open ones at 110, and closed ones at 15, so nearly
        // black.
        const s32 shade = lit ? 255 : check_if_mp_stage_unlocked(stage) ? 110 : 15;
        sImageTableEntry* img = &mpstageselimages[photo];
        f32 at[2] = {static_cast<f32>(86 + 85 * col), static_cast<f32>(134 + 70 * row)};
        f32 half[2] = {34.0f, 22.0f};
        texSelect(&gdl, img, 4, ZBUF_OFF, 0);
        gdl = display_image_at_position(&gdl, at, half, img->width, img->height, 0, 0, 1, shade, shade, shade,
                                        255, img->level > 1, lit ? 1 : 0);
    }
    // Captions get a second pass so that they lie over the finished pictures. Closed stages get
    // none, so their names aren't revealed.
    for (s32 slot = 0; slot < 12 && first + slot < count && ptrFontBankGothic != nullptr; slot++) {
        const s32 stage = first + slot, row = slot / 4, col = slot % 4;
        const char* name = mpStageSelectText(stage);
        if (name == nullptr || !check_if_mp_stage_unlocked(stage)) {
            continue;
        }
        s32 w = 0, h = 0;
        textMeasure(&h, &w, name, ptrFontBankGothicChars, ptrFontBankGothic, 0);
        // The caption's bottom is fixed and its top follows from the text height. Slot 6 is column
        // 2 of row 1, so its caption starts at x = 225 and ends at y = 221.
        const s32 x = 55 + 85 * col, y = 151 + 70 * row - h;
        gdl = box(gdl, x, y, x + w, 151 + 70 * row, 0);
        const bool lit = stage == current_mp_stage_highlighted;
        for (u32 colour : {lit ? 0xFFFFFFFFu : 0x969696FFu, lit ? 0xFFFFFF64u : 0x96969664u}) {
            // The render call takes the position by address, so each of the two passes starts from
            // a fresh copy and both land in the same place.
            s32 px = x, py = y;
            gdl = textRender(gdl, &px, &py, name, ptrFontBankGothicChars, ptrFontBankGothic, colour, viGetX(),
                             viGetY(), 0, 0);
        }
    }
    if (mpStagesPageCount() > 1) {
        gdl = frontAddNextTabMoreText(gdl);
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// Teams, menu 20.

void init_menu14_mpteamsel(void) {
    clearTabs();
    // With three players there is no player 3, so the lone player starts as number 2.
    teamsize = scenario == SCENARIO_2V1 ? 2 : 3;
    mp_teams_blink_counter = 0;
    load_wallettolv();
}

void update_menu14_mpteams(void) {}

namespace {

// One move of the odd player out in the 2 × 2 grid (bit 0 the column, bit 1 the row).
s32 teamsMove(s32 at, s32 dx, s32 dy) {
    // The cells are 0 and 1 above 2 and 3: player 2 is column 0, row 1. A positive dy means up.
    const s32 col = at & 1, row = at >> 1;
    // Cell 0 must never be returned, since player 0 can't be its own partner. Up from the lower
    // row therefore goes to 1 even from 2, and left from 1 goes to 2 instead of 0.
    if (scenario == SCENARIO_2V2) {
        // Player 0's partner: 1-3.
        if (dy > 0 && row == 1) {
            return 1;
        }
        if (dx < 0 && col == 1) {
            return 2;
        }
        if (dx > 0 && col == 0) {
            return at + 1;
        }
        if (dy < 0 && row == 0) {
            return at + 2;
        }
        return at;
    }
    // Here cell 3 is the empty one, so down from 1 goes to 2 and right from 2 goes to 1.
    if (scenario == SCENARIO_2V1) {
        // Players 0-2.
        if (dx > 0 && col == 0) {
            return 1;
        }
        if (dy < 0 && row == 0) {
            return 2;
        }
        if (dy > 0 && row == 1) {
            return at - 2;
        }
        if (dx < 0 && col == 1) {
            return at - 1;
        }
        return at;
    }
    // With all four cells in use, a move is plainly one column or one row, and a move off the grid
    // changes nothing.
    if (dx > 0 && col == 0) {
        return at + 1;
    }
    if (dx < 0 && col == 1) {
        return at - 1;
    }
    if (dy < 0 && row == 0) {
        return at + 2;
    }
    if (dy > 0 && row == 1) {
        return at - 2;
    }
    return at;
}

} // namespace

void interface_menu14_mpteams(void) {
    menuSet3DView();
    mp_teams_blink_counter = (mp_teams_blink_counter + 1) % 20;
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    const s32 sx = joyGetStickXInRange(0, -2, 1);
    const s32 sy = joyGetStickYInRange(0, -2, 1);
    s32 dx = 0, dy = 0;
    // One direction is taken per frame, in the order right, up, left, down. The stick counts only
    // at the ends of its -2 to 1 range. If it reads the same next frame, the move is tried again,
    // but teamsMove always lands where that direction is refused, so it settles after one step.
    if ((pressed & (CONT_RIGHT | CONT_F)) || sx == 1) {
        dx = 1;
    } else if ((pressed & (CONT_UP | CONT_E)) || sy == 1) {
        dy = 1;
    } else if ((pressed & (CONT_LEFT | CONT_C)) || sx == -2) {
        dx = -1;
    } else if ((pressed & (CONT_DOWN | CONT_D)) || sy == -2) {
        dy = -1;
    }
    if (dx != 0 || dy != 0) {
        const s32 next = teamsMove(teamsize, dx, dy);
        if (next != teamsize) {
            teamsize = next;
            sfx();
        }
    }
    frontShowFolder({SW_TABS, 42});
    frontUpdateControlStickPosition();
    if (pressed & kChoose) {
        for (s32 p = 0; p < 4; p++) {
            // In SCENARIO_2V2 the pair gets 0 and the others 1: partner 2 gives 0, 1, 0, 1.
            // Otherwise only the lone player gets 1: player 3 gives 0, 0, 0, 1. All four entries
            // are written, so no flag from an earlier match remains.
            if (scenario == SCENARIO_2V2) {
                set_players_team_or_scenario_item_flag(p, p != 0 && p != teamsize ? 1 : 0);
            } else {
                set_players_team_or_scenario_item_flag(p, p == teamsize ? 1 : 0);
            }
        }
        sfx();
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    }
}

Gfx_le* mpDrawPlayerPageFrame(Gfx_le* gdl) {
    gdl = frontPageStart(gdl);
    gdl = box(gdl, 38, 169, 388, 171, 144);
    // Two players share the page as an upper and a lower half; the vertical line is needed only
    // when there are quarters.
    if (selected_num_players > 2) {
        gdl = box(gdl, 212, 30, 214, 310, 128);
    }
    return gdl;
}

Gfx_le* constructor_menu14_mpteams(Gfx_le* gdl) {
    gdl = mpDrawPlayerPageFrame(gdl);
    const s32 players = scenario == SCENARIO_2V1 ? 3 : 4;
    for (s32 p = 0; p < players; p++) {
        const s32 col = p & 1, row = p >> 1;
        // Drawing is clipped to this player's quarter of the page; the title below is therefore
        // clipped to player 0's.
        gdl =
            bgScissorCurrentPlayerView(gdl, col ? 219 : 44, row ? 175 : 35, col ? 382 : 207, row ? 305 : 165);
        const s32 cx = col ? 300 : 125, cy = row ? 240 : 100;
        if (p == 0) {
            const char* title = frontGetTitleText(88);
            gdl = text(gdl, 125 - width(title) / 2, 35, title, kBlack);
        }
        // Red must stay the exact opposite of the flag that interface_menu14_mpteams stores:
        // players shown red are the ones who get 0.
        const bool red = scenario == SCENARIO_2V2 ? p == 0 || p == teamsize : p != teamsize;
        // The chosen player's team name is hidden for 10 of every 20 frames. The test comes after
        // the title, so the title stays steady even when player 0 is the one blinking.
        if (p == teamsize && mp_teams_blink_counter > 9) {
            continue;
        }
        const char* name = frontGetTitleText(red ? 89 : 90);
        gdl = text(gdl, cx - width(name) / 2, cy, name, red ? 0xFF0000FFu : 0x0000FFFFu);
    }
    // The whole screen is opened again, otherwise the pointer would be cut off outside the last
    // player's quarter.
    gdl = bgScissorCurrentPlayerView(gdl, 0, 0, viGetX(), viGetY());
    return frontDrawCursor(gdl);
}
