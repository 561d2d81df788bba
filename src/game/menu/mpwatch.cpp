// The multiplayer overlay: the match flags, the page rules, each player's input and the
// overlay's drawing in the player's view.
#include "game/menu/mpwatch.h"

#include <cstdio>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/menu_common.h"
#include "game/menu/text.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "region.h"

// Runs the in-match overlay for split-screen players: the tick turns the current player's buttons
// and stick into page changes, pausing, leaving or finishing, and the display call draws the page
// that results. Page, confirm choice and stick state belong to each player, while the pause, stop,
// game-over and blink variables are shared. Both entry points work on the current player, so that
// player must be selected before each call. The shared counters advance only for the player who is
// first in the frame's shuffled order.
s32 g_pausedFlag = 0;
// Has meaning only while g_pausedFlag is set; resuming leaves the old number here.
s32 who_paused = 0;
s32 g_stopPlayFlag = 0;
// 0 while the match runs. A value above 1 is a countdown in ticks during which the overlay takes
// no input; 1 means over and accepting input.
s32 g_gameOverFlag = 0;
s32 chevron_glow = 0;
s32 chevron_glow_timer = 0;
s32 alt_gameover_msg = 0;
s32 alt_gameover_msg_timer = 0;

namespace {

constexpr s32 kScenarioVandry = 1;
constexpr s16 kSfxPress = 159;
constexpr s32 kHealthShowTicks = 60;

constexpr u32 kPlainGreen = 0x00FF00B0;
constexpr u32 kBrightGreen = 0xA0FFA0F0;
constexpr u32 kGreenOutline = 0x007000A0;
constexpr u32 kPlainRed = 0xFF4040B0;

// In ticks. 16 at 50 a second and 20 at 60 a second both last about a third of a second.
s32 glowPeriod() {
    return g_region.pal ? 16 : 20;
}
s32 titlePeriod() {
    return g_region.pal ? 100 : 120;
}

bool gameOver() {
    return g_gameOverFlag != 0;
}
// The tick runs for each player in turn, so shared timers would run several times too fast without
// this test.
bool firstOfFrame() {
    return get_player_position_in_shuffled(get_cur_playernum()) == 0;
}
s32 ticks() {
    return speedgraphframes;
}
void press() {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxPress, nullptr);
}

// ---- input ----

s8 pad() {
    return static_cast<s8>(get_cur_playernum());
}
bool pressed(u16 mask) {
    return joyGetButtonsPressedThisFrame(pad(), mask) != 0;
}
// Reduced to four steps: 1 is a push to the right and -2 a push to the left, while -1 and 0 count
// as centred.
s32 stick() {
    return joyGetStickXInRange(pad(), -2, 1);
}
// Buttons count on the frame they go down. The stick counts only if the last tick left it centred,
// so holding it over turns one page, not one per tick.
bool pushRight(const player* p) {
    return pressed(CONT_RIGHT | CONT_F) || (p->mpjoywascentre && stick() == 1);
}
bool pushLeft(const player* p) {
    return pressed(CONT_LEFT | CONT_C) || (p->mpjoywascentre && stick() == -2);
}

// Only the player who paused can lift the pause; when another player closes the overlay, the game
// stays paused.
void resumeIfMine() {
    if (g_pausedFlag && who_paused == get_cur_playernum()) {
        g_pausedFlag = 0;
        lvlSetControlsLockedFlag(0);
    }
}

// Empty player slots are skipped, so they cannot hold up the return to the title.
bool everyoneFinished() {
    for (s32 i = 0; i < getPlayerCount() && i < kMaxPlayers; i++) {
        if (g_playerPointers[i] && g_playerPointers[i]->mpmenumode != MENU_FINISHED) {
            return false;
        }
    }
    return true;
}

// During play this hides the overlay and keeps the gauges up briefly. After the match it instead
// marks the player as finished and leaves the overlay open, and the title stage is loaded once the
// last player has done the same.
void closeOverlay(player* p) {
    if (gameOver()) {
        // Must be set before the check below, or the last player to finish would not be counted.
        p->mpmenumode = MENU_FINISHED;
        if (everyoneFinished()) {
            bossSetLoadedStage(LEVELID_TITLE);
        }
        return;
    }
    p->mpmenuon = 0;
    p->healthdisplaytime = kHealthShowTicks;
    resumeIfMine();
}

// The first rule that applies, as the overlay's own order has them; true when one did.
bool openInput(player* p) {
    const s32 page = p->mpmenumode;
    const bool a = pressed(CONT_A), b = pressed(CONT_B), start = pressed(CONT_START);
    const bool right = pushRight(p), left = pushLeft(p);
    // Adding or subtracting 1 relies on the page constants being consecutive in display order.
    // Moving right is not allowed from the confirm page, so a push to the right there falls
    // through to the Cancel/Confirm choice.
    if (right && mpwatchPageRightAllowed(page)) {
        p->mpmenumode = page + 1;
    } else if (left && mpwatchPageLeftAllowed(page)) {
        p->mpmenumode = page - 1;
    } else if (page == MENU_EXIT_CONFIRM && right) {
        p->mpquitconfirm = 1;
    } else if (page == MENU_EXIT_CONFIRM && left) {
        // Cancel is 0 and Confirm is 1.
        p->mpquitconfirm = 0;
    } else if (page == MENU_PAUSE && a) {
        // This branch takes every A press on the pause page, so A toggles the pause and never
        // reaches the closing rule below; Start does reach it.
        if (g_pausedFlag) {
            if (who_paused != get_cur_playernum()) {
                return false; // another player's pause
            }
            resumeIfMine();
        } else {
            g_pausedFlag = 1;
            who_paused = get_cur_playernum();
            lvlSetControlsLockedFlag(1);
        }
    } else if (page == MENU_FINISHED && b) {
        // Lets a player who has already finished go back to the scores, which holds up the return
        // to the title until that player finishes again.
        p->mpmenuon = 1;
        p->mpmenumode = MENU_SCORES;
    } else if (((a || start) && page != MENU_EXIT && page != MENU_EXIT_CONFIRM) ||
               ((a || start) && page == MENU_EXIT_CONFIRM && p->mpquitconfirm == 0) ||
               (b && page != MENU_FINISHED)) {
        // Reached by A or Start on ordinary pages, by the same buttons on the confirm page while
        // Cancel is chosen, and by B on any page except the finished one.
        closeOverlay(p);
    } else if ((a || start) && page == MENU_EXIT) {
        p->mpmenumode = MENU_EXIT_CONFIRM;
        // Starts on Cancel, so pressing A twice on the exit page only closes the overlay.
        p->mpquitconfirm = 0;
    } else if ((a || start) && page == MENU_EXIT_CONFIRM) {
        p->mpmenuon = 0;
        p->healthdisplaytime = 0;
        mpCalculateAwards(0);
    } else {
        // No rule applied, so the caller plays no press sound.
        return false;
    }
    return true;
}

// ---- drawing ----

struct Pen {
    s32 left, top; // the overlay's origin in the frame
};

Pen pen() {
    Pen p{viGetViewLeft(), viGetViewTop()};
    // Page positions are laid out around x = 80. With two players the origin moves 80 to the
    // right, which puts that centre at 160 in the view.
    if (getPlayerCount() == 2) {
        p.left += 80;
    }
    return p;
}

bool fontReady() {
    return ptrFontBankGothic && ptrFontBankGothicChars;
}

s32 widthOf(const char* text) {
    s32 w = 0, h = 0;
    // The height comes before the width in this call; swapping them would centre text by its
    // height.
    textMeasure(&h, &w, text, ptrFontBankGothicChars, ptrFontBankGothic, 0);
    return w;
}

// Text with its left edge at (x, y) of the overlay, outlined when `outline` is non-zero.
Gfx_le* textAt(Gfx_le* gdl, const Pen& o, s32 x, s32 y, const char* text, u32 colour, u32 outline = 0) {
    if (!text || !fontReady()) {
        return gdl;
    }
    // The text calls take the position by address, so they get copies and not the caller's values.
    s32 px = o.left + x, py = o.top + y;
    if (outline) {
        return textRenderOutlined(gdl, &px, &py, text, ptrFontBankGothicChars, ptrFontBankGothic, colour,
                                  outline, viGetViewWidth(), viGetViewHeight(), 0, 0);
    }
    return textRender(gdl, &px, &py, text, ptrFontBankGothicChars, ptrFontBankGothic, colour,
                      viGetViewWidth(), viGetViewHeight(), 0, 0);
}
Gfx_le* centred(Gfx_le* gdl, const Pen& o, s32 x, s32 y, const char* text, u32 colour, u32 outline = 0) {
    if (!text || !fontReady()) {
        return gdl;
    }
    // Null text is rejected before it is measured. Half the width is rounded down: 31 pixels wide
    // starts 15 to the left of x.
    return textAt(gdl, o, x - widthOf(text) / 2, y, text, colour, outline);
}
Gfx_le* greenTitle(Gfx_le* gdl, const Pen& o, s32 x, s32 y, const char* text, bool outlined) {
    return outlined ? centred(gdl, o, x, y, text, kBrightGreen, kGreenOutline)
                    : centred(gdl, o, x, y, text, kPlainGreen);
}

const char* text(s32 id) {
    return reinterpret_cast<const char*>(langGet(id));
}

struct Cell {
    s32 x, y;
};
// Two players are stacked in one column at y 70 and 86. Three or four use a grid, where player 2
// gets (64, 86) and player 3 gets (96, 86).
Cell cell(s32 player, s32 players) {
    if (players <= 2) {
        return {80, player == 0 ? 70 : 86};
    }
    return {player % 2 == 0 ? 64 : 96, player < 2 ? 70 : 86};
}

Gfx_le* drawTitle(Gfx_le* gdl, const Pen& o, s32 page) {
    // Stays null on a page without a title, such as the finished one, and the centring call then
    // draws nothing.
    const char* t = nullptr;
    bool outlined = false;
    if (page <= MENU_SCORES) {
        if (!gameOver()) {
            t = text(MPMENU_STR_15_PLAY);
        } else {
            // Alternates between the two messages as the blink timer flips alt_gameover_msg.
            t = text(alt_gameover_msg ? MPMENU_STR_16_GAMEOVER : MPMENU_STR_17_STARTTTOEXIT);
        }
    } else if (page == MENU_PAUSE) {
        if (g_pausedFlag) {
            t = text(MPMENU_STR_18_PAUSED);
            // Only the player who paused sees the bright outlined title, which shows whose A press
            // will resume.
            outlined = who_paused == get_cur_playernum();
        } else {
            t = text(MPMENU_STR_19_PAUSE);
        }
    } else if (page == MENU_EXIT || page == MENU_EXIT_CONFIRM) {
        t = text(MPMENU_STR_1A_EXIT);
    }
    return greenTitle(gdl, o, 80, 22, t, outlined);
}

Gfx_le* drawArrows(Gfx_le* gdl, const Pen& o, s32 page) {
    const bool playing = !gameOver();
    const u32 colour = chevron_glow ? kBrightGreen : kPlainGreen;
    const u32 outline = chevron_glow ? kGreenOutline : 0;
    if (mpwatchPageLeftAllowed(page)) {
        // The arrows sit closer to the title during play and further out after the match, where
        // the messages differ.
        gdl = textAt(gdl, o, playing ? 40 : 22, 22, "<", colour, outline);
    }
    if (mpwatchPageRightAllowed(page)) {
        gdl = textAt(gdl, o, playing ? 112 : 130, 22, ">", colour, outline);
    }
    return gdl;
}

// Passes 0 once play has stopped or the match is over, so the scenario that hides ranks during
// play shows them at the end.
bool rankNow() {
    return mpwatchShowsRank(g_stopPlayFlag || gameOver() ? 0 : 1);
}

Gfx_le* drawRank(Gfx_le* gdl, const Pen& o, s32 me) {
    if (!rankNow()) {
        return gdl;
    }
    char rank[kMpRankTextBytes];
    write_playerrank_to_buffer(rank, me);
    return centred(gdl, o, 80, 37, rank, kPlainGreen);
}

Gfx_le* drawWeaponOfChoice(Gfx_le* gdl, Pen o, s32 me, const player* p) {
    if (getPlayerCount() >= 3) {
        // The pen is a copy, so this shift stays within this page.
        o.left += me % 2 == 0 ? 7 : -7;
    }
    gdl = centred(gdl, o, 80, 37, text(MPMENU_STR_1F_WEAPONOFCHOICE), kPlainGreen);
    gdl =
        centred(gdl, o, 80, g_region.pal ? 53 : 57, frontGetPlayersFavoriteWeaponInHand(me, 0), kPlainGreen);
    // An award with no text is null and is skipped by the centring call.
    gdl = centred(gdl, o, 80, 75, p->ptr_text_first_mp_award, kPlainGreen);
    return centred(gdl, o, 80, 88, p->ptr_text_second_mp_award, kPlainGreen);
}

// kill_counts is read as a matrix with the killer as row and the victim as column. The kills page
// walks this player's row and the losses page walks the column: for player 1, the losses cell of
// player 3 is row 3, column 1. The player's own cell holds suicides, shown only among the losses
// and only when above 0.
Gfx_le* drawTally(Gfx_le* gdl, const Pen& o, s32 me, bool losses) {
    gdl = drawRank(gdl, o, me);
    const char* p = text(MPMENU_STR_1C_P);
    const char* what = text(losses ? MPMENU_STR_1E_LOSSES : MPMENU_STR_1D_KILLS);
    char line[96];
    // A missing text becomes an empty string, because a null passed to %s is undefined. The label
    // shows the player number from 1.
    std::snprintf(line, sizeof line, "%s%d %s", p ? p : "", me + 1, what ? what : "");
    gdl = centred(gdl, o, 80, 53, line, losses ? kPlainRed : kPlainGreen);
    const s32 players = getPlayerCount();
    for (s32 j = 0; j < players && j < kMaxPlayers; j++) {
        const Cell c = cell(j, players);
        if (j == me) {
            const s32 suicides = g_playerPlayerData[me].kill_counts[me];
            if (losses && suicides > 0) {
                gdl = display_text_for_playerdata_on_MP_menu(gdl, o.left + c.x, o.top + c.y, suicides,
                                                             RED_HIGHLIGHT);
            }
            continue;
        }
        const s32 n = losses ? g_playerPlayerData[j].kill_counts[me] : g_playerPlayerData[me].kill_counts[j];
        gdl = display_text_for_playerdata_on_MP_menu(gdl, o.left + c.x, o.top + c.y, n,
                                                     losses ? RED_NORMAL : GREEN_NORMAL);
    }
    return gdl;
}

s32 scoreColour(s32 j, s32 me) {
    const s32 s = get_scenario();
    if (s == 3 || s == 5 || s == 6 || s == 7) {
        const u8 mine = g_playerPlayerData[me].have_token_or_zorvicgun;
        // With flags of 0 and 1 this makes flag 0 red and flag 1 blue for every viewer. If mine is
        // 0, an equal flag is red; if mine is 1, a different flag, which is 0, is red.
        const bool red = (g_playerPlayerData[j].have_token_or_zorvicgun == mine) == (mine == 0);
        if (j == me) {
            return red ? RED_HIGHLIGHT : BLUE_HIGHLIGHT;
        }
        return red ? RED_NORMAL : BLUE_NORMAL;
    }
    return j == me ? GREEN_HIGHLIGHT : GREEN_NORMAL;
}

Gfx_le* drawStandings(Gfx_le* gdl, const Pen& o, s32 me) {
    gdl = drawRank(gdl, o, me);
    if (!mpwatchShowsScores()) {
        return gdl;
    }
    gdl = centred(gdl, o, 80, 53, text(MPMENU_STR_1B_SCORES), kPlainGreen);
    const s32 players = getPlayerCount();
    for (s32 j = 0; j < players && j < kMaxPlayers; j++) {
        const Cell c = cell(j, players);
        gdl = display_text_for_playerdata_on_MP_menu(gdl, o.left + c.x, o.top + c.y,
                                                     get_points_for_mp_player(j), scoreColour(j, me));
    }
    return gdl;
}

Gfx_le* drawConfirm(Gfx_le* gdl, const Pen& o, const player* p) {
    gdl = greenTitle(gdl, o, 54, 54, text(MPMENU_STR_20_CANCEL), p->mpquitconfirm == 0);
    return greenTitle(gdl, o, 104, 54, text(MPMENU_STR_21_CONFIRM), p->mpquitconfirm != 0);
}

// Adds up the player's column over the whole table, including the player's own row, so suicides
// count as deaths.
s32 deathsOf(s32 me) {
    s32 deaths = 0;
    for (const player_data& row : g_playerPlayerData) {
        deaths += row.kill_counts[me];
    }
    return deaths;
}

Gfx_le* drawPressStart(Gfx_le* gdl, const player* p, s32 me) {
    // The prompt waits until both the blood effect and the death animation have ended.
    if (!p->tolvdead || !p->redbloodfinished || !p->deathanimfinished || g_stopPlayFlag || gameOver()) {
        return gdl;
    }
    // This scenario gives two lives, so a second death leaves nothing to restart and no prompt
    // appears.
    if (get_scenario() == kScenarioVandry && deathsOf(me) > 1) {
        return gdl;
    }
    const char* t = text(MPMENU_STR_22_PRESSSTART_LF);
    if (!t || !fontReady()) {
        return gdl;
    }
    s32 w = 0, h = 0;
    textMeasure(&h, &w, t, ptrFontBankGothicChars, ptrFontBankGothic, 0);
    s32 x = viGetViewLeft() + (viGetViewWidth() - w) / 2;
    s32 y = viGetViewTop() + (viGetViewHeight() - h) / 2;
    gdl = microcode_constructor(gdl);
    // A backing rectangle one pixel larger than the text on each side; it must come before the
    // text, or it would cover it.
    gdl = microcode_constructor_related_to_menus(gdl, x - 1, y - 1, x + w + 1, y + h + 1, 0);
    gdl = textRender(gdl, &x, &y, t, ptrFontBankGothicChars, ptrFontBankGothic, kPlainGreen, viGetViewWidth(),
                     viGetViewHeight(), 0, 0);
    return combiner_bayer_lod_perspective(gdl);
}

} // namespace

// ---- flags and predicates ----

void mpwatchUnpauseGame(void) {
    g_stopPlayFlag = 0;
    g_gameOverFlag = 0;
    g_pausedFlag = 0;
}

void mpwatchSetStopPlayFlag(void) {
    g_stopPlayFlag = 1;
}

s32 checkGamePaused(void) {
    return g_pausedFlag;
}

// Non-zero means the player may act, the reverse of what the name suggests. With one player it is
// 1 without looking at any flag; otherwise it is 0 once play has stopped or while the player's
// overlay is open.
s32 disablePlayerActionsWhenPausedOrInMpMenu(void) {
    if (getPlayerCount() == 1) {
        return 1;
    }
    return !g_stopPlayFlag && g_CurrentPlayer && !g_CurrentPlayer->mpmenuon;
}

s32 mpwatchShouldDisplayGauges(void) {
    if (gameOver() || !g_CurrentPlayer) {
        return 0;
    }
    return g_CurrentPlayer->mpmenuon || g_CurrentPlayer->healthdisplaytime > 0;
}

// After the match the scores page is the last one to the right, which keeps players from moving on
// to the pause and exit pages.
bool mpwatchPageRightAllowed(s32 page) {
    return page == MENU_GOWOC || page == MENU_LOSSES || page == MENU_KILLS || page == MENU_PAUSE ||
           (page == MENU_SCORES && !gameOver());
}

// The page left of the losses opens only once the match is over. The range test needs the pages
// from kills to exit to stay in order.
bool mpwatchPageLeftAllowed(s32 page) {
    return (page >= MENU_KILLS && page <= MENU_EXIT) || (page == MENU_LOSSES && gameOver());
}

bool mpwatchShowsRank(s32 playing) {
    return get_scenario() != kScenarioVandry || playing == 0;
}

bool mpwatchShowsScores(void) {
    const s32 s = get_scenario();
    return s == 0 || (s >= 3 && s <= 7);
}

// ---- input ----

void mpwatchMenuTick(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    const bool first = firstOfFrame();
    // Comes before the single-player return, so the countdown also runs with one player. It stops
    // at 1, since 0 would mean the match is still running: 5 less 3 ticks gives 2, and 3 less 4
    // gives 1.
    if (first && g_gameOverFlag > 1) {
        g_gameOverFlag = g_gameOverFlag - ticks() > 1 ? g_gameOverFlag - ticks() : 1;
    }
    if (getPlayerCount() == 1) {
        return;
    }
    // Dying during play closes the overlay at once. After the match a dead player keeps it, since
    // finishing is done through it.
    if (p->tolvdead && !gameOver()) {
        p->mpmenuon = 0;
        p->healthdisplaytime = 0;
        return;
    }
    if (g_gameOverFlag > 1) {
        return;
    }
    if (first) {
        chevron_glow_timer += ticks();
        if (chevron_glow_timer >= glowPeriod()) {
            // Subtracting the period instead of clearing the timer keeps the surplus ticks: with a
            // period of 20, 22 leaves 2.
            chevron_glow_timer -= glowPeriod();
            chevron_glow = !chevron_glow;
        }
        alt_gameover_msg_timer += ticks();
        if (alt_gameover_msg_timer >= titlePeriod()) {
            alt_gameover_msg_timer -= titlePeriod();
            alt_gameover_msg = !alt_gameover_msg;
        }
    }
    if (g_playerPerm) {
        // The records are raised while the life is still going on, so a life cut off by the end of
        // the match counts too.
        if (p->kills_this_life > g_playerPerm->most_killed_one_life) {
            g_playerPerm->most_killed_one_life = p->kills_this_life;
        }
        const s32 inning = getMissiontimer() - p->lifestarttime60;
        if (inning > g_playerPerm->longest_inning) {
            g_playerPerm->longest_inning = inning;
        }
    }
    if (p->mpmenuon) {
        // Input must be read before the centre flag is refreshed. In the other order a pushed
        // stick would clear the flag first and could never turn a page.
        if (openInput(p)) {
            press();
        }
        const s32 s = stick();
        p->mpjoywascentre = s == -1 || s == 0;
    } else if (pressed(CONT_START)) {
        p->mpmenuon = 1;
        p->mpmenumode = MENU_SCORES;
        p->mpjoywascentre = 1;
        // Brings the displayed health and armour in line with the real values as the gauges
        // appear.
        p->apparenthealth = p->tolvhealth;
        p->apparentarmour = p->tolvarmour;
        press();
    }
}

// ---- drawing ----

Gfx_le* display_text_for_playerdata_on_MP_menu(Gfx_le* gdl, s32 x, s32 y, s32 number, s32 colour) {
    // Indexed by the colour number, in pairs of plain and highlighted for green, red and blue, so
    // the rows must keep the order of the colour constants.
    static constexpr struct {
        u32 colour, outline;
    } kColours[] = {
        {0x00FF00B0, 0},          {0xA0FFA0F0, 0x007000A0}, {0xFF4040B0, 0},
        {0xFFA0A0F0, 0x700000A0}, {0x4040FFB0, 0},          {0xA0A0FFF0, 0x000070A0},
    };
    if (colour < GREEN_NORMAL || colour > BLUE_HIGHLIGHT || !fontReady()) {
        return gdl;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    // Here x is the centre of the number in frame coordinates, so callers add the overlay origin
    // themselves.
    s32 px = x - widthOf(digits) / 2, py = y;
    const auto& c = kColours[colour];
    if (c.outline) {
        return textRenderOutlined(gdl, &px, &py, digits, ptrFontBankGothicChars, ptrFontBankGothic, c.colour,
                                  c.outline, viGetViewWidth(), viGetViewHeight(), 0, 0);
    }
    return textRender(gdl, &px, &py, digits, ptrFontBankGothicChars, ptrFontBankGothic, c.colour,
                      viGetViewWidth(), viGetViewHeight(), 0, 0);
}

Gfx_le* mp_watch_menu_display(Gfx_le* gdl) {
    const player* p = g_CurrentPlayer;
    if (getPlayerCount() <= 1 || !p) {
        return gdl;
    }
    const s32 me = get_cur_playernum();
    // With the overlay closed, the restart prompt is the only thing that can be drawn.
    if (!p->mpmenuon) {
        return drawPressStart(gdl, p, me);
    }
    const Pen o = pen();
    const s32 page = p->mpmenumode;
    gdl = microcode_constructor(gdl);
    gdl = drawTitle(gdl, o, page);
    gdl = drawArrows(gdl, o, page);
    switch (page) {
    case MENU_GOWOC:
        gdl = drawWeaponOfChoice(gdl, o, me, p);
        break;
    case MENU_LOSSES:
    case MENU_KILLS:
        gdl = drawTally(gdl, o, me, page == MENU_LOSSES);
        break;
    case MENU_SCORES:
    case MENU_PAUSE:
        gdl = drawStandings(gdl, o, me);
        break;
    case MENU_EXIT_CONFIRM:
        gdl = drawConfirm(gdl, o, p);
        break;
    // The exit page lands here and consists of just its title and arrows.
    default:
        break;
    }
    return combiner_bayer_lod_perspective(gdl);
}
