// The stage's spine: load, logic tick, move step, render pass and teardown.
#include "game/stage/lv.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "base/config.h"
#include "base/random.h"
#include "base/system.h"
#include "core/joy.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "core/token.h"
#include "core/vi.h"
#include "debug/deb.h"
#include "debug/debugcamera.h"
#include "debug/debugmenu.h"
#include "game/chr/chrai.h"
#include "game/lang/language.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_cast.h"
#include "game/menu/mission_table.h"
#include "game/menu/ramrom.h"
#include "game/menu/mpwatch.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/menu/watch.h"
#include "game/model/modelmgr.h"
#include "game/model/vtxstore.h"
#include "game/model/zbuf.h"
#include "game/player/cheat.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/beam.h"
#include "game/player/tank_sound.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/tolvhead.h"
#include "game/player/hud.h"
#include "game/player/tolv.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvbody.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvcam.h"
#include "game/prop/alarm.h"
#include "game/prop/autoaim.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/prop/monitor.h"
#include "game/prop/propinteract.h"
#include "game/stage/bg.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_stream.h"
#include "game/stage/bg_vis.h"
#include "game/stage/glass.h"
#include "game/stage/lvdebug.h"
#include "game/stage/lvdiff.h"
#include "game/stage/moving_sparks.h"
#include "game/stage/objective.h"
#include "game/stage/path.h"
#include "game/stage/roommtx.h"
#include "game/stage/setup.h"
#include "game/stage/sky.h"
#include "game/stage/sparks.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "game/stage/water.h"
#include "game/tex/tex.h"
#include "game/tex/texpool.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "kelm/level/kelm_level.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"
#include "options/d318w.h"
#include "options/mpstages.h"
#include "options/testaids.h"
#include "region.h"
#include "weak_refs.h"

// Carries a stage from its load through ticking, player movement and drawing to its teardown.
// lvlStageLoad resets the clocks and sets the stage up, lvlManageMpGame sets g_ClockTimer, the
// ticks the current step covers, and lvlViewMoveTick and lvlRender work with that value for the
// current player. The title stage takes its own branch at each point, running menus where other
// stages run rooms, props and players. lvlUnloadStageTextData reads g_CurrentStageToLoad to find
// the language bank to clear, so it has to run before lvlStageLoad stores the next stage number.
s32 g_CurrentStageToLoad = LEVELID_TITLE;
DIFFICULTY g_SelectedDifficulty = DIFFICULTY_AGENT;
s32 g_ControlsLockedFlag = 0;
s32 g_ClockTimer = 1;
s32 g_GlobalTimer = 0;
f32 g_GlobalTimerDelta = 1.0f;
f32 g_JP_GlobalTimerDelta = 1.0f;
// Counts calls of lvlManageMpGame that were neither locked nor paused, one per call however many
// ticks the call covered.
s32 D_80048380 = 0;
// Ticks since the stage was loaded. Zero also means that no tick has yet moved the clock, which
// the cheat switch-on in lvlManageMpGame relies on.
s32 D_80048394 = 0;
f32 g_CurrentMultiPlayerSec = 0.0f;
// Advances together with D_80048394, but lvlStageLoad does not clear it, so it carries on from one
// stage to the next.
s32 D_800483A8 = 0;
// Holds seconds, not minutes: ticksToSeconds fills it from D_800483A8.
f32 g_CurrentMultiPlayerMin = 0.0f;
// Ticks of the stage that count as played; it stands still while the idle flag D_80048388 is set.
// lvlStageLoad clears it but leaves its companion D_800483B8 running.
s32 D_800483B0 = 0;
f32 g_StageTimeSec = 0.0f;
s32 D_800483B8 = 0;
f32 g_PowerOnTimeSec = 0.0f;
// Ticks since controller 0 last pressed a button. At 30 seconds' worth it raises D_80048388, and a
// press clears both.
s32 D_80048390 = 0;
s32 D_80048388 = 0;
// Match time limit in ticks. A load with fewer than two players leaves this and g_MpPoint as they
// were.
s32 g_MpTime = 0;
s32 g_MpPoint = 0;
ALSoundState* g_MpSoundStateRelated = nullptr;
// Raised again by each stage load; sub_GAME_7F0BD8FC sets it in between.
s32 D_800483C0 = 1;
u32* ptr_font_DL = nullptr;
u32 ptr_font_DL_size = 0;
// The last track started through lvlPlayMusicTrack1, from which the next and previous steps are
// counted.
s32 musictrack1_playing = 0;
s32 lvl_c_debug_notice_list = 0;

namespace {

// Display-list command words.
constexpr u64 kGMoveWord = 0xBC000000u;
constexpr u64 kGMwClip = 0x04;
constexpr u64 kGMwSegment = 0x06;
constexpr u64 kGDl = 0x06000000u;
constexpr u64 kGSetScissor = 0xED000000u;

constexpr s32 kFrustumRatio = 2;
// Inclusive: turnOnSelectedCheats walks 1 to 74 and never looks at entry 0.
constexpr s32 kLastCheat = 74;
constexpr s32 kScenarioCount = 8;
constexpr u16 kAllButtons = 0xFFFF;
constexpr u32 kStanShowColours[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
constexpr u32 kStanRegionColour = 0xFFFF8040u;

int s_cfgSkipIntro = 0;
struct SkipIntroKey {
    // Registers the key during static initialisation. The variable already has its constant 0 by
    // then, so the order of constructors across files cannot overwrite a value stored here.
    SkipIntroKey() { configRegisterInt("Game.SkipIntro", &s_cfgSkipIntro, 0, 1); }
} s_skipIntroKey;

bool titleStage() {
    return g_CurrentStageToLoad == LEVELID_TITLE;
}

f32 ticksToSeconds(s32 ticks) {
    return static_cast<f32>(ticks) / static_cast<f32>(g_region.ticksPerSecond);
}

// The time step of the frame: the 50 Hz program scales it so that per-tick steps written for
// 60 ticks a second cover the same ground.
f32 scaledDelta(s32 ticks) {
    const f32 t = static_cast<f32>(ticks);
    // For example, 50 steps of one tick add up to 50 * 1.2 = 60, the same ground as 60 steps at 60
    // Hz.
    return g_region.pal ? t * 1.2f : t;
}

// Packs the offset into bits 8 to 23 and the index into the low byte of the first word: segment 1
// has offset 4 and index 0x06, which gives 0xBC000406. Like the other builders here it returns the
// next free command, so the caller has to keep the result or the command is overwritten.
Gfx_le* moveWord(Gfx_le* gdl, u64 index, u64 offset, u64 value) {
    gdl->w0 = kGMoveWord | (offset & 0xFFFF) << 8 | (index & 0xFF);
    gdl->w1 = value;
    return gdl + 1;
}

// The zero byte below the opcode makes this a call rather than a jump, so drawing comes back to
// the command after it when `list` ends.
Gfx_le* callList(Gfx_le* gdl, const Gfx_le* list) {
    gdl->w0 = kGDl;
    gdl->w1 = reinterpret_cast<uintptr_t>(list);
    return gdl + 1;
}

// Scissor edges are in quarter pixels, hence the factor 4. The upper left corner is 0,0 and the
// lower right goes into the second word: 320 by 240 gives 1280 and 960, so 0x500 << 12 | 0x3C0 =
// 0x5003C0.
Gfx_le* fullScreenScissor(Gfx_le* gdl) {
    const u64 w = static_cast<u64>(static_cast<s64>(static_cast<s32>(viGetX() * 4.0f)) << 12 & 0xFFF000);
    const u64 h = static_cast<u64>(static_cast<s32>(viGetY() * 4.0f) & 0xFFF);
    gdl->w0 = kGSetScissor;
    gdl->w1 = w | h;
    return gdl + 1;
}

bool soundPlaying(ALSoundState* state) {
    // The null test comes first so that the sound library is asked only about a real handle.
    return state != nullptr && sndGetPlayingState(state) != 0;
}

// Takes the handle by value, so the caller's variable still holds it afterwards; a null or
// finished sound is left alone.
void stopSound(ALSoundState* state) {
    if (soundPlaying(state)) {
        sndDeactivate(state);
    }
}

// Called with true while the stage loads and with false on its first running tick, so each active
// cheat is turned on in exactly one of the two passes.
void turnOnSelectedCheats(bool enemyRockets) {
    for (s32 cheat = 1; cheat <= kLastCheat; cheat++) {
        if (g_CheatActivated[cheat] && (cheatIsEnemyRockets(cheat) != 0) == enemyRockets) {
            cheatButtonTurnOnCheatForPlayers(cheat);
        }
    }
}

// ---- title-stage shortcuts ----

// An environment variable, null when unset or empty.
const char* envValue(const char* name) {
    const char* v = getenv(name);
    return v && *v ? v : nullptr;
}

// One base-0 integer at `text`; text that is not a number reads as 0 and values past the s32
// range are pinned to its ends. `end` gets the first byte not read.
s32 readInt(const char* text, const char** end) {
    char* stop = nullptr;
    errno = 0;
    // Base 0 follows the C prefixes: "0x1A" is 26 and "010" is octal 8. Input too long even for a
    // long long comes back as that type's limit and is then pinned below, so "99999999999" ends as
    // INT_MAX.
    long long v = strtoll(text, &stop, 0);
    if (stop == text) {
        v = 0;
    }
    if (v > INT_MAX) {
        v = INT_MAX;
    } else if (v < INT_MIN) {
        v = INT_MIN;
    }
    if (end) {
        *end = stop;
    }
    return static_cast<s32>(v);
}

// The fallback covers only an unset or empty variable; a value such as "abc" yields 0.
s32 envInt(const char* name, s32 fallback) {
    const char* v = envValue(name);
    return v ? readInt(v, nullptr) : fallback;
}

// Reads "players[,stage[,scenario]]". "3,5,1" stops at the first comma with 3 players, then takes
// row 5 and scenario 1; "9" is pinned to 4 players. Every path returns true, so no later title
// shortcut is tried once this one is set.
bool startMultiplayer(const char* value) {
    const char* at = nullptr;
    s32 players = readInt(value, &at);
    players = players < 2 ? 2 : players > 4 ? 4 : players;
    gamemode = GAMEMODE_MULTI;
    selected_folder_num = -1;
    // Has to come before the stage and scenario are read, so that the values from the text are
    // applied on top of these defaults.
    init_mp_options_for_scenario(players);
    if (*at == ',') {
        MP_stage_selected = readInt(at + 1, &at);
        if (*at == ',') {
            const s32 scen = readInt(at + 1, &at);
            if (scen >= 0 && scen < kScenarioCount) {
                reset_mp_options_for_scenario(scen);
                osSyncPrintf("QF_STARTMP: scenario=%d\n", get_scenario());
            } else {
                // Scenario options are a table of eight rows.
                osSyncPrintf("QF_STARTMP: scenario=%d out of range (0..%d); ignored\n", scen,
                             kScenarioCount - 1);
            }
        }
    }
    const s32 count = mpStagesCount();
    // Checked even when the text names no stage, because the row left in MP_stage_selected is
    // about to index the stage table.
    if (MP_stage_selected < 0 || MP_stage_selected >= count) {
        osSyncPrintf("QF_STARTMP: mpStage=%d out of range (0..%d); using 0 (Random)\n", MP_stage_selected,
                     count - 1);
        MP_stage_selected = 0;
    }
    // The "Random" row names no stage: a row is drawn as the options page draws one when the
    // match starts, or the run-stage page would be handed no stage and wait for ever.
    s32 row = MP_stage_selected;
    if (mpStagesTable()[row].stage_id < 0) {
        row = mpDrawRandomStage();
        if (row < 0) {
            osSyncPrintf("QF_STARTMP: no stage can be drawn for %d players; to the options page\n", players);
            prev_keypresses = 1;
            maybe_is_in_menu = 1;
            menu_update = MENU_MP_OPTIONS;
            return true;
        }
        osSyncPrintf("QF_STARTMP: mpStage=%d (Random) drew row %d\n", MP_stage_selected, row);
    }
    // The drawn row goes only into selected_stage; MP_stage_selected stays on the Random row, so
    // the options still show the choice that was made.
    selected_stage = mpStagesTable()[row].stage_id;
    briefingpage = -1;
    prev_keypresses = 1;
    maybe_is_in_menu = 1;
    menu_update = MENU_RUN_STAGE;
    osSyncPrintf("QF_STARTMP: players=%d mpstage=%d stage_id=%d\n", players, MP_stage_selected,
                 selected_stage);
    return true;
}

// An out-of-range menu returns false before anything is changed, which lets lvlTitleShortcuts go
// on to skipIntro. Page and difficulty are corrected instead of refused. Text that is not a number
// reads as menu 0 and passes the range test.
bool startMenu(const char* value) {
    const s32 menu = readInt(value, nullptr);
    if (menu < 0 || menu >= MENU_MAX) {
        // The menu number indexes the front end's handler tables.
        osSyncPrintf("QF_STARTMENU: menu=0x%x out of range (0..0x%x); ignored\n", static_cast<u32>(menu),
                     MENU_MAX - 1);
        return false;
    }
    s32 page = envInt("QF_STARTMENU_PAGE", 1);
    // Row 0 of the mission table is never picked: 0 and negative pages become 1. Together with the
    // upper check this keeps the table index below within 1 to kMissionRows - 1.
    if (page < 1) {
        page = 1;
    }
    if (page >= kMissionRows) {
        osSyncPrintf("QF_STARTMENU: page=%d out of range (1..%d); using %d\n", page, kMissionRows - 1,
                     kMissionRows - 1);
        page = kMissionRows - 1;
    }
    s32 diff = envInt("QF_STARTMENU_DIFF", DIFFICULTY_AGENT);
    if (diff < DIFFICULTY_AGENT || diff > DIFFICULTY_VEX) {
        osSyncPrintf("QF_STARTMENU: diff=%d out of range (0..%d); using 0\n", diff, DIFFICULTY_VEX);
        diff = DIFFICULTY_AGENT;
    }
    // The boot check the legal screen runs: without it the folders are never read, and a
    // mission's result later finds no free slot to be saved in.
    static bool s_checked = false;
    // The title can be loaded many times in one run and this shortcut applies each time, so the
    // flag limits the save check made here to the first use.
    if (!s_checked) {
        s_checked = true;
        fileValidateSaves();
    }
    briefingpage = page;
    selected_stage = mission_folder_setup_entries[page].stage_id;
    selected_difficulty = diff;
    gamemode = GAMEMODE_SOLO;
    prev_keypresses = 1;
    maybe_is_in_menu = 1;
    menu_update = menu;
    osSyncPrintf("QF_STARTMENU: menu=0x%x page=%d stage=%d diff=%d\n", static_cast<u32>(menu), page,
                 selected_stage, diff);
    return true;
}

// The demo of a table row, as the cast screen picks one; only on the first title visit, so
// the demo's end returns to the title sequence as it would.
bool startDemo(const char* value) {
    static bool s_done = false;
    if (s_done) {
        return false;
    }
    // Set before the row is checked, so a refused row also uses up the single attempt.
    s_done = true;
    const s32 row = readInt(value, nullptr);
    // The row is range-checked first because the same condition then indexes the table; a row with
    // no data is refused as well.
    if (row < 0 || row >= RAMROM_TABLE_ROWS || ramrom_table[row].fdata == 0) {
        osSyncPrintf("QF_STARTDEMO: row=%d is not a demo of the table; ignored\n", row);
        return false;
    }
    fileValidateSaves();
    is_first_time_on_main_menu = 0;
    maybe_is_in_menu = 1;
    // A zero return lets the remaining shortcuts be tried. Of these skipIntro does nothing unless
    // the first-visit flag has been raised again, since it was cleared just above.
    if (replay_recorded_ramrom_at_address(ramrom_table[row].fdata) == 0) {
        return false;
    }
    osSyncPrintf("QF_STARTDEMO: row=%d at 0x%08X\n", row, ramrom_table[row].fdata);
    return true;
}

// The cast display from a row ("ROW" the short cast, "full,ROW" the full cast), as the idle
// title or the final stage enters it; only on the first title visit, so the demo or the menu
// it ends in runs on as it would.
bool startCast(const char* value) {
    static bool s_done = false;
    if (s_done) {
        return false;
    }
    s_done = true;
    // The comma is part of the match: "full,7" leaves "7" to be read as the row, while plain
    // "full" is taken as a short cast whose number reads as 0.
    const bool full = std::strncmp(value, "full,", 5) == 0;
    const s32 row = readInt(full ? value + 5 : value, nullptr);
    // A row whose body is -1 has nobody to show and is refused like a row outside the table.
    if (row < 0 || row >= kIntroCharRows || intro_char_table[row].body == -1) {
        osSyncPrintf("QF_STARTCAST: row=%d is not a row of the cast; ignored\n", row);
        return false;
    }
    fileValidateSaves();
    is_first_time_on_main_menu = 0;
    maybe_is_in_menu = 1;
    full_actor_intro = full ? 1 : 0;
    intro_character_index = row;
    menu_update = MENU_DISPLAY_CAST;
    osSyncPrintf("QF_STARTCAST: %s cast from row %d\n", full ? "full" : "short", row);
    return true;
}

// Clears the flag it tests, so it acts once. startDemo and startCast clear the same flag, which
// keeps the skip from acting on the title visit that follows them.
bool skipIntro() {
    if (!s_cfgSkipIntro || !is_first_time_on_main_menu) {
        return false;
    }
    fileValidateSaves();
    is_first_time_on_main_menu = 0;
    prev_keypresses = 1;
    maybe_is_in_menu = 1;
    menu_update = MENU_FILE_SELECT;
    osSyncPrintf("Game.SkipIntro: booting to file-select\n");
    return true;
}

// Prepares all kMaxPlayers rows, including those of players who are not taking part, so no row
// keeps numbers from the previous stage.
void resetPlayerDataRows() {
    const s32 count = getPlayerCount();
    for (s32 i = 0; i < kMaxPlayers; i++) {
        player_data& d = g_playerPlayerData[i];
        if (count < 2) {
            d.handicap = 1.0f;
            d.autoaim = 0;
            d.sight = 0;
            d.player_perspective_height = 1.0f;
        } else {
            // Scenario 4 gives every player the same fixed 200.0 and ignores the handicap chosen
            // in the options.
            d.handicap = get_scenario() == 4 ? 200.0f : get_player_mp_handicap(i);
            d.player_perspective_height = get_player_mp_char_height(i);
        }
    }
    if (count >= 2) {
        g_MpTime = get_mp_timelimit();
        g_MpPoint = get_mp_pointlimit();
        copy_aim_settings_to_playerdata();
    }
    for (player_data& d : g_playerPlayerData) {
        for (s32& k : d.kill_counts) {
            k = 0;
        }
        d.time_other_players_on_screen = 0;
        d.distance_traveled = 0.0f;
        d.damage_to_backside = 0;
        d.body_armor_pickups = 0.0f;
        // The shortest times start at the largest integer and the longest at 0, so the first
        // measured value replaces both. A player with no kills keeps INT_MAX here.
        d.min_time_between_kills = INT_MAX;
        d.max_time_between_kills = 0;
        d.longest_inning = 0;
        d.shortest_inning = INT_MAX;
        d.most_killed_one_life = 0;
        d.most_killed_one_time = 0;
        d.flag_counter = 0;
        d.order_out_in_vandry = 0;
    }
}

// Takes the caller's pointer by reference and nulls it, so a second call on the same slot does
// nothing. The prop is taken off the list and disabled while its record is still valid; freeing it
// earlier would hand the other two calls a released prop.
void freePropOfSlot(PropRecord*& prop) {
    if (prop) {
        chrpropDelist(prop);
        chrpropDisable(prop);
        chrpropFree(prop);
        prop = nullptr;
    }
}

// Decides which setup records cleanupObjects hands to objFreePermanently. A type missing from the
// list is stepped over, so a new object type that owns a prop needs a case here.
bool freedAtTeardown(u8 type) {
    switch (type) {
    case PROPDEF_DOOR:
    case PROPDEF_PROP:
    case PROPDEF_KEY:
    case PROPDEF_ALARM:
    case PROPDEF_CCTV:
    case PROPDEF_MAGAZINE:
    case PROPDEF_COLLECTABLE:
    case PROPDEF_MONITOR:
    case PROPDEF_MULTI_MONITOR:
    case PROPDEF_RACK:
    case PROPDEF_AUTOGUN:
    case PROPDEF_HAT:
    case PROPDEF_AMMO:
    case PROPDEF_ARMOUR:
    case PROPDEF_GAS_RELEASING:
    case PROPDEF_VEHICHLE:
    case PROPDEF_AIRCRAFT:
    case PROPDEF_UNK41:
    case PROPDEF_GLASS:
    case PROPDEF_SAFE:
    case PROPDEF_TANK:
    case PROPDEF_TINTED_GLASS:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- boot ----

void lvInit(void) {
    debTryAdd(&lvl_c_debug_notice_list, "lv_c_debug");
    lvl_c_debug_notice_list = 1;
    // The comparison guards the unsigned subtraction: with the end at or below the start the size
    // is 0 instead of wrapping to a huge number.
    const u32 size =
        _fontdlSegmentRomEnd > _fontdlSegmentRomStart ? _fontdlSegmentRomEnd - _fontdlSegmentRomStart : 0;
    // Taken from the permanent pool because lvlRender points segment 1 at this block on every
    // frame, whichever stage is loaded; a block from the stage bank would be gone after the first
    // change of stage.
    ptr_font_DL = static_cast<u32*>(mempAllocBytesInBank(size, MEMPOOL_PERMANENT));
    ptr_font_DL_size = size;
    if (size > 0) {
        romCopy(ptr_font_DL, reinterpret_cast<void*>(static_cast<uintptr_t>(_fontdlSegmentRomStart)), size);
    }
}

// ---- stage load ----

void lvlStageLoad(s32 stage) {
    // 1
    g_CurrentStageToLoad = stage;
    // Placed after the stage number is stored and ahead of every load below.
    rommodSwapApply();
    // 2
    D_800483C0 = 1;
    g_ControlsLockedFlag = 0;
    // One tick rather than zero: the enemy rocket cheats in step 6 are turned on only with a
    // running clock and D_80048394 at 0, and both values are set up here.
    g_ClockTimer = 1;
    D_80048380 = 0;
    g_GlobalTimer = 0;
    D_80048388 = 0;
    D_80048390 = 0;
    D_80048394 = 0;
    g_CurrentMultiPlayerSec = 0.0f;
    D_800483B0 = 0;
    g_StageTimeSec = 0.0f;
    g_MpSoundStateRelated = nullptr;
    g_JP_GlobalTimerDelta = 1.0f;
    // Gives 1.2 on the 50 Hz program and 1.0 otherwise, while g_JP_GlobalTimerDelta stays the
    // plain tick count.
    g_GlobalTimerDelta = scaledDelta(1);
    // The detail-edit table lived in the previous stage's bank.
    D_800483C8 = nullptr;
    // 3
    sndSetScalerApplyVolumeAllSfxSlot(1.0f);
    musicTrack1ApplySeqpVol(0x7FFF);
    musicTrack2ApplySeqpVol(0x7FFF);
    musicTrack3ApplySeqpVol(0x7FFF);
    sub_GAME_7F0C1364();
    // 4
    modelmgrSetLevelResetting(1);
    // From step 4 to step 12 the model manager is told that the level is resetting. An early
    // return added between the two would leave that flag raised.
    set_mt_tex_alloc();
    bullet_sparks_reset_all();
    texReset();
    load_font_tables();
    if (titleStage()) {
        // 5
        init_menus_or_reset();
        // Comes after the menu reset so that the menu_update a shortcut chooses is the last one
        // written.
        lvlTitleShortcuts();
    } else {
        // 6
        g_NewCheatUnlocked = 0;
        // Only the enemy rocket cheats are switched on here, before the guards of step 9 and the
        // objects of step 10 are set up. The others wait for the first tick in lvlManageMpGame.
        if (D_80048394 == 0 && g_ClockTimer > 0 && g_AppendCheatSinglePlayer) {
            turnOnSelectedCheats(true);
        }
        // 7
        load_bg_file(stage);
        skySetStageNum(stage);
        init_watch_at_start_of_stage();
        sub_GAME_7F0C11FC(stage);
        // 8
        resetPlayerDataRows();
    }
    // 9
    something_with_stage_objectives();
    mpwatchUnpauseGame();
    sub_GAME_7F09B820();
    initModelHitEntryFreeList();
    modelmgrResetSlotCounts();
    init_load_objpos_table();
    reinit_between_menus();
    init_sound_effects_registers();
    init_guards();
    bodiesReset(stage);
    // 10
    proplvreset2(stage);
    kelmLevelDoorsReady();
    alloc_explosion_smoke_casing_scorch_impact_buffers();
    alloc_shattered_window_pieces();
    sub_GAME_7F007290();
    initCheatTextBuffer();
    // 11
    if (titleStage()) {
        // The title has no player loop, so the text is switched off once here; other stages do it
        // for each player below.
        disableOnscreenCheatText();
    } else {
        init_path_table_links();
        init_ejected_cartridges();
        // The bodies' gait, twist and frame count belong to the stage that ended.
        playerBodyReset();
        const s32 count = getPlayerCount();
        for (s32 i = 0; i < count; i++) {
            // The calls below take no player argument and work on the current player, so the
            // selection has to come first in each round.
            set_cur_player(i);
            reinit_gunheld_totaltime();
            init_player_TOLVdata_stats();
            init_player_TOLVdata();
            tolvviewLoadSetupIntroSection();
            tolvviewPlayerBeginLife();
            sets_a_bunch_of_TOLVdata_values_to_default();
            disableOnscreenCheatText();
        }
        // The loop ends on the last player; code after the load starts from player 0 again.
        set_cur_player(0);
    }
    // 12
    modelmgrSetLevelResetting(0);
    zbufDeallocate();
    viSetVideoMode(1);
    g_ControlsLockedFlag = 0;
}

// The first shortcut that returns true wins, in the order match, demo, cast, menu, skip. One that
// refuses its value falls through to the next. It runs at every title load: the match and menu
// shortcuts act each time, the demo and the cast once per run.
void lvlTitleShortcuts(void) {
    if (const char* mp = envValue("QF_STARTMP"); mp && startMultiplayer(mp)) {
        return;
    }
    if (const char* demo = envValue("QF_STARTDEMO"); demo && startDemo(demo)) {
        return;
    }
    if (const char* cast = envValue("QF_STARTCAST"); cast && startCast(cast)) {
        return;
    }
    if (const char* menu = envValue("QF_STARTMENU"); menu && startMenu(menu)) {
        return;
    }
    skipIntro();
}

// ---- logic tick ----

void lvlManageMpGame(void) {
    // 1
    if (g_ControlsLockedFlag || checkGamePaused()) {
        // A zero clock freezes time without skipping the tick: the steps below still run but add
        // nothing to their counters.
        g_ClockTimer = 0;
    } else {
        g_ClockTimer = speedgraphframes;
        D_80048380 += 1;
    }
    // Overrides the clock after the branch above, so D_80048380 still counts this call.
    if (optionsSettingsCycleFreeze()) {
        g_ClockTimer = 0;
    }
    // 2
    g_GlobalTimer += g_ClockTimer;
    // Two ticks give 2.0 here and, on the 50 Hz program, 2.4 in the scaled delta below.
    g_JP_GlobalTimerDelta = static_cast<f32>(g_ClockTimer);
    g_GlobalTimerDelta = scaledDelta(g_ClockTimer);
    // 3
    d318WatchdogTick();
    // 4
    const bool title = titleStage();
    // Works once per stage because step 6 adds the clock to D_80048394 only after this test. If
    // the stage starts locked or paused the clock is 0, the sum stays 0 and the cheats wait for
    // the first moving tick. Moving step 6 above this line would stop them from ever being turned
    // on.
    if (!title && D_80048394 == 0 && g_ClockTimer > 0 && g_AppendCheatSinglePlayer) {
        turnOnSelectedCheats(false);
    }
    // 5
    if (!title && getPlayerCount() >= 2) {
        // Runs before step 6, so the seconds counters still hold the previous tick's values here.
        lvlMpMatchRules();
    }
    // 6
    D_80048394 += g_ClockTimer;
    // Worked out afresh from the whole tick total rather than by adding fractions, so rounding
    // errors do not build up over a long match.
    g_CurrentMultiPlayerSec = ticksToSeconds(D_80048394);
    D_800483A8 += g_ClockTimer;
    g_CurrentMultiPlayerMin = ticksToSeconds(D_800483A8);
    // 7
    bool advance = true;
    // Only buttons of controller 0 count as activity. Moving its stick, or any input from the
    // other players, does not reset the idle count.
    if (joyGetButtonsPressedThisFrame(0, kAllButtons)) {
        D_80048388 = 0;
        D_80048390 = 0;
    } else {
        D_80048390 += g_ClockTimer;
        // At 60 ticks a second the limit is 60 * 30 - 1 = 1799, so the flag rises when the count
        // reaches 1800, and at 50 when it reaches 1500. It then stays up until a button is
        // pressed. Paused time adds nothing because the clock is 0.
        if (D_80048390 > static_cast<s32>(g_region.ticksPerSecond) * 30 - 1) {
            D_80048388 = 1;
        }
        // The tick that reaches the limit is already left out of the stage time; time added before
        // it is kept.
        advance = !D_80048388;
    }
    if (advance) {
        D_800483B0 += g_ClockTimer;
        g_StageTimeSec = ticksToSeconds(D_800483B0);
        D_800483B8 += g_ClockTimer;
        g_PowerOnTimeSec = ticksToSeconds(D_800483B8);
    }
    // 8
    viSetUseZBuf(1);
    // 9
    if (title) {
        cheat_buttons_mp_related();
        menu_init();
        langTick();
    } else {
        // These steps run even when g_ClockTimer is 0, so a step added here must cope with a tick
        // of no length.
        sub_GAME_7F09BBBC();
        lvlSetMultipliersForDifficulty();
        updateRoomStatusFlags();
        sub_GAME_7F092E50();
        skyTick();
        bullet_sparks_update_all();
        update_bullet_casings();
        update_broken_windows();
        explosionUpdateFlyingParticles();
        chrpropTick();
        reset_all_music_slots();
        langTick();
        lvlDebugGameStageSteps();
    }
    // 10
    lvlDebugModes();
}

// ---- move step ----

void lvlViewMoveTick(void) {
    // An optional hook that is null when nothing provides it. It runs before the sticks are read
    // and before the player is moved.
    if (synthDamageScriptStep != nullptr) {
        synthDamageScriptStep(get_cur_playernum());
    }
    cheat_buttons_mp_related();
    // Player number and controller number are the same, so the sticks and buttons below belong to
    // the current player.
    const s8 pad = static_cast<s8>(get_cur_playernum());
    const s8 sx = joyGetStickX(pad);
    const s8 sy = joyGetStickY(pad);
    const s32 view = get_debug_freeze_processing();
    const s32 mode = getDebugMode();
    // The buttons reach the view only in the debug mode of that view (or mode 59 while the
    // player-side value is negative).
    const u16 buttons =
        (mode == view || (mode == 59 && D_80036ABC < 0)) ? joyGetButtons(pad, kAllButtons) : 0;
    // One view at a time receives the sticks: 2 moves the player, 1 the stan view and 0 the free
    // camera. With any other value nothing is moved here, yet the distance and scenario
    // bookkeeping below still runs.
    switch (view) {
    case 2:
        tolvviewMovePlayerUpdateViewport(sx, sy, buttons);
        mpwatchMenuTick();
        break;
    case 1:
        debugStanView(sx, sy, buttons);
        break;
    case 0:
        debugFreeCamera(sx, sy, buttons);
        break;
    default:
        break;
    }
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // Adds the ground covered since tolvprevpos was recorded. Height is left out, so a move of 3
    // in x and 4 in z adds 5 whatever the climb.
    if (p->prop) {
        const f32 dx = p->prop->pos.x - p->tolvprevpos.x;
        const f32 dz = p->prop->pos.z - p->tolvprevpos.z;
        g_playerPerm->distance_traveled += std::sqrt(dx * dx + dz * dz);
    }
    const s32 scen = get_scenario();
    if (scen == 2) {
        // In scenario 2 the holder is kept on the token: whenever hand 0 shows another weapon the
        // token is equipped again, which undoes a weapon change by the player.
        if (tolvinvIsAliveWithFlag()) {
            if (p->hands[0].weaponnum != ITEM_TOKEN) {
                currentPlayerEquipWeaponWrapper(0, ITEM_TOKEN);
                if (p->hands[0].weapon_action_state == 2) {
                    p->hands[0].weapon_action_state = 5;
                }
            }
            g_playerPerm->have_token_or_zorvicgun = 1;
            // Counts holding time in ticks of the game clock, so 10 seconds at 60 ticks a second
            // add 600 and a pause adds none.
            g_playerPerm->flag_counter += g_ClockTimer;
        } else {
            g_playerPerm->have_token_or_zorvicgun = 0;
        }
    } else if (scen == 3) {
        // Scenario 3 only refreshes the mark; the weapon in hand is not forced and no holding time
        // is counted.
        g_playerPerm->have_token_or_zorvicgun = tolvinvHasZorvicGun() ? 1 : 0;
    }
}

// ---- render pass ----

Gfx_le* lvlRender(Gfx_le* gdl) {
    // 1
    gdl = moveWord(gdl, kGMwSegment, 0 * 4, 0);
    // Each segment has a four-byte slot, so segment 1 sits at offset 4. Segment 0 has base 0, and
    // without a font block segment 1 is given base 0 too.
    gdl = moveWord(gdl, kGMwSegment, 1 * 4, ptr_font_DL ? osVirtualToPhysical(ptr_font_DL) : 0);
    gdl = callList(gdl, dlFastPipelineSetup);
    gdl = callList(gdl, dlZBufferGeometry);
    if (titleStage()) {
        // 2
        gdl = viClearZBufCurrentPlayer(gdl);
        gdl = viSetupCurrentPlayerView(gdl);
        gdl = fullScreenScissor(gdl);
        gdl = menu_jump_constructor_handler(gdl);
    } else {
        // 3
        gdl = moveWord(gdl, kGMwClip, 0x04, kFrustumRatio);
        gdl = moveWord(gdl, kGMwClip, 0x0C, kFrustumRatio);
        // The positive planes take the negated ratio. The cast to 16 bits turns -2 into 0xFFFE;
        // without it the sign would spread through all 64 bits of the command word.
        gdl = moveWord(gdl, kGMwClip, 0x14, static_cast<u16>(-kFrustumRatio));
        gdl = moveWord(gdl, kGMwClip, 0x1C, static_cast<u16>(-kFrustumRatio));
        const s32 count = getPlayerCount();
        for (s32 i = 0; i < count; i++) {
            // `i` is a place in the shuffled order, not a player number. Code in this loop must go
            // through the current player or `p` and not index player tables with `i`.
            set_cur_player(get_nth_player_from_shuffled(i));
            player* p = g_CurrentPlayer;
            if (!p) {
                continue;
            }
            // The view's size, position and lens have to be in place before the next two builders,
            // which write commands for the current player's view.
            viSetViewSize(p->viewx, p->viewy);
            viSetViewPosition(p->viewleft, p->viewtop);
            viSetFovY(p->fovy);
            viSetAspect(p->aspect);
            gdl = viClearZBufCurrentPlayer(gdl);
            gdl = viSetupCurrentPlayerView(gdl);
            // Selects what is drawn for the view: 0, 1 or 2 picks one of three renderers and any
            // other value none. The value is kept because 2 also decides further down whether the
            // interface is drawn.
            const s32 raster = get_debug_render_raster();
            if (raster == 0) {
                gdl = sub_GAME_7F091580(gdl);
            } else if (raster == 1) {
                gdl = stanRenderDebugStanView(gdl);
            } else if (raster == 2) {
                gdl = tolvviewRenderDebugTolvView(gdl);
            }
            gdl = viSetupScreensForNumPlayers(gdl);
            gdl = portSkyRenderHook(gdl);
            bgRoomVisibilityRelated();
            // Game logic runs inside the render pass: props are ticked, the aim target is updated
            // and items are used once per player view. Leaving out a render therefore also holds
            // these steps back, and with several players they run several times a frame. Room
            // visibility is worked out first, the level is drawn last.
            propsTick();
            chraiUpdateOnscreenPropCount();
            chrpropUpdateAutoaimTarget();
            chraiCheckUseHeldItems();
            // The interaction is tried only after a press of the button, and both hands reload
            // only if it returns nonzero. Swapping the two conditions would interact with objects
            // on every frame.
            if (tolv_pressed_reload_activate() && tolv_interact_object()) {
                attempt_reload_item_in_hand(0);
                attempt_reload_item_in_hand(1);
            }
            propsTickPlayer();
            gdl = bgLevelRender(gdl);
            if (get_debug_portal_flag()) {
                gdl = lvlPortalDebug7F0BDF10(gdl);
            }
            if (get_debug_stan_problems_flag()) {
                gdl = sub_GAME_7F0B303C(gdl);
            }
            if (get_debug_stanhit_flag()) {
                gdl = sub_GAME_7F0B3034(gdl);
                gdl = write_stan_tiles_in_yellow(gdl);
            }
            if (get_debug_stanregion_flag()) {
                gdl = sub_GAME_7F0B3034(gdl);
                gdl = sub_GAME_7F0B312C(gdl, kStanRegionColour);
            }
            // Up to three tile names can be given; the nth one found takes the nth colour. A name
            // that matches no tile is passed over and the others are still drawn.
            for (s32 n = 1; n <= 3; n++) {
                const char* name = tokenFind(n, "-stanshow_");
                if (!name) {
                    continue;
                }
                if (StandTile* tile = stanMatchTileName(name)) {
                    gdl = sub_GAME_7F0B3034(gdl);
                    gdl = sub_GAME_7F0B3024(gdl, tile, kStanShowColours[n - 1]);
                }
            }
            setanimationdebugflag(getDebugMode() == 8 ? 1 : 0);
            gdl = weaponRenderTracers(gdl);
            bullet_sparks_render_all(&gdl, 1);
            // Only the 50 Hz program runs this step, and it does so once per player view.
            if (g_region.pal) {
                bullet_moving_sparks_update(&gdl);
            }
            gdl = glassRenderShards(gdl);
            gdl = explosionRenderFlyingParticles(gdl);
            // Refills on every frame for each view, except while hand 0 holds the watch laser with
            // a nonzero hold time.
            if (cheatIsActive(CHEAT_INFINITE_AMMO) &&
                !(p->hands[0].weaponnum == ITEM_WATCHLASER && p->hands[0].weapon_hold_time)) {
                set_max_ammo_for_cur_player();
            }
            if (raster == 2) {
                gdl = maybe_mp_interface(gdl);
            }
            gdl = mp_watch_menu_display(gdl);
        }
    }
    // 4
    return fullScreenScissor(gdl);
}

// ---- teardown ----

void cleanupGuardData(void) {
    // The slot pointer is tested in the loop condition, so a stage that never allocated its
    // characters passes straight through. The buffer loops further down do the same.
    for (s32 i = 0; g_ChrSlots && i < g_NumChrSlots; i++) {
        ChrRecord& chr = g_ChrSlots[i];
        // A model marks a slot as in use; only then are the prop calls made.
        if (chr.model) {
            chrpropCleanupForRemoval(chr.prop);
            chrpropDelist(chr.prop);
            chrpropDisable(chr.prop);
            chrpropFree(chr.prop);
        }
    }
}

void cleanupObjectSounds(void) {
    for (sfxRecord& s : sfx_related) {
        stopSound(s.state);
    }
}

void cleanupExplosions(void) {
    g_NumExplosionEntries = 0;
    // Ends any screen shake still running, as the explosions that caused it are about to go.
    viShake(0.0f);
    for (s32 i = 0; g_ExplosionBuffer && i < g_ExplosionBufferLen; i++) {
        freePropOfSlot(g_ExplosionBuffer[i].prop);
    }
    for (s32 i = 0; g_SmokeBuffer && i < g_SmokeBufferLen; i++) {
        freePropOfSlot(g_SmokeBuffer[i].prop);
    }
}

void cleanup_window_pieces(void) {
    for (s32 i = 0; ptr_shattered_window_pieces && i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; i++) {
        // Only the flags are cleared; the buffer itself is not freed here.
        ptr_shattered_window_pieces[i].active = 0;
    }
}

// Does nothing; lvlUnloadStageTextData still calls it as one of its steps.
void cleanup_REMOVED_(void) {}

void cleanupAlarms(void) {
    alarmDeactivate();
    check_deactivate_gas_sound();
}

void cleanupObjects(void) {
    PropDefHeaderRecord* rec = g_CurrentSetup.propDefs;
    if (!rec) {
        return;
    }
    // The records differ in size and carry no count, so the walk relies on the PROPDEF_END record
    // to stop.
    while (rec->type != PROPDEF_END) {
        if (freedAtTeardown(rec->type)) {
            objFreePermanently(reinterpret_cast<ObjectRecord*>(rec), 1);
        }
        // sizepropdef counts 32-bit words, hence the step through a u32 pointer: a size of 32
        // moves 128 bytes on. The header is read here after the object was freed, so
        // objFreePermanently must leave the type and the record's memory intact.
        rec = reinterpret_cast<PropDefHeaderRecord*>(reinterpret_cast<u32*>(rec) + sizepropdef(rec));
    }
}

void cleanupSFXRelated(void) {
    for (ALSoundState* s : g_TankSfxState) {
        stopSound(s);
    }
}

void cleanupplayersoundrelated(void) {
    for (s32 i = 0; i < kMaxPlayers; i++) {
        // Places without a player are null and are skipped.
        player* p = g_playerPointers[i];
        if (p) {
            stopSound(p->hands[0].audioHandle);
            stopSound(p->hands[1].audioHandle);
        }
    }
}

void lvlUnloadStageTextData(void) {
    // 1
    stopSound(g_MpSoundStateRelated);
    // 2
    if (!titleStage()) {
        // The bank is looked up by the stage that is ending, so g_CurrentStageToLoad must not have
        // been changed yet.
        langClearBank(langGetLangBankIndexFromStagenum(static_cast<LEVELID>(g_CurrentStageToLoad)));
        set_favorite_weapon_for_every_player();
    }
    // 3
    cheatDisableAllCheats();
    // 4
    cleanupGuardData();
    cleanupObjectSounds();
    cleanupExplosions();
    cleanup_window_pieces();
    cleanup_REMOVED_();
    cleanupAlarms();
    // Walks the setup data of the stage, so it has to finish before the stage bank is released.
    cleanupObjects();
    cleanupObjectives();
    cleanupSFXRelated();
    cleanupplayersoundrelated();
    // 5
    set_missionstate_zero();
    // 6
    cleanup_rooms();
    // The stage bank goes next: forget what pointed into it.
    D_800483C8 = nullptr;
}

// ---- queries and settings ----

s32 lvlGetCurrentStageToLoad(void) {
    return g_CurrentStageToLoad;
}

void lvlSetControlsLockedFlag(s32 locked) {
    // The rumble is stopped only when the lock goes from off to on; setting it again while locked
    // has no further effect.
    if (locked && !g_ControlsLockedFlag) {
        joyRumblePakStop();
    }
    g_ControlsLockedFlag = locked;
}

s32 lvlGetControlsLockedFlag(void) {
    return g_ControlsLockedFlag;
}

DIFFICULTY lvlGetSelectedDifficulty(void) {
    return g_SelectedDifficulty;
}

void lvlSetSelectedDifficulty(DIFFICULTY difficulty) {
    g_SelectedDifficulty = difficulty;
}

void lvlSetMpTime(s32 ticks) {
    g_MpTime = ticks;
}

void lvlSetMpPoint(s32 points) {
    g_MpPoint = points;
}

f32 lvlGetCurrentMultiPlayerSec(void) {
    return g_CurrentMultiPlayerSec;
}

f32 lvlGetCurrentMultiPlayerMin(void) {
    return g_CurrentMultiPlayerMin;
}

f32 lvlGetStageTimeSec(void) {
    return g_StageTimeSec;
}

f32 lvlGetPowerOnTimeSec(void) {
    return g_PowerOnTimeSec;
}

s32 sub_GAME_7F0BD8F0(void) {
    return D_800483C0;
}

void sub_GAME_7F0BD8FC(s32 on) {
    D_800483C0 = on;
}

// ---- music ----

void lvlPlayMusicTrack1(s32 track) {
    // Recorded before playing, so the next and previous steps below start from the track last
    // asked for.
    musictrack1_playing = track;
    musicTrack1Play(track);
}

void lvlPlayRandomMusicTrack1(void) {
    // The remainder is 0 to 60, so the track is 2 to 62; tracks 0 and 1 are never drawn.
    lvlPlayMusicTrack1(static_cast<s32>(2 + randomGetNext() % 61));
}

void lvlMusicAppendPlaySoloDeathShort(void) {
    // Moves one track up and wraps past 0: 5 becomes 6, while 62 gives 63 % 63 = 0 and so becomes
    // 1.
    const s32 next = (musictrack1_playing + 1) % 63;
    lvlPlayMusicTrack1(next == 0 ? 1 : next);
}

void lvlMusicAppendPlayEndTheme(void) {
    // Adding 62 modulo 63 moves one track down without a negative remainder: 5 gives 67 % 63 = 4,
    // and 1 gives 0, which is replaced by 62.
    const s32 prev = (musictrack1_playing + 62) % 63;
    lvlPlayMusicTrack1(prev == 0 ? 62 : prev);
}

void lvlMusicPlayStageTrackOrRandom(void) {
    lvlPlayMusicTrack1(getmusictrack_or_randomtrack(g_CurrentStageToLoad));
}
