// The solo watch menu's state and input step.
#include "game/menu/watch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "core/joy.h"
#include "debug/debugmenu.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/menu/menu_briefing.h"
#include "game/menu/mission_result.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvwatch.h"
#include "game/player/weapon_change.h"
#include "game/stage/lv.h"
#include "region.h"

// Runs the solo watch menu from controller input: a per-frame step re-arms the stick latches,
// advances the colour pulses and the screen noise, then hands control to the current page's
// handler. The five pages form a ring that left and right walk through. Separate steps work what a
// page offers, such as its lists, equipping, volume and option values, and share the cursors,
// latches and engaged flag below with the page handlers. Code that acts on a latched stick push
// clears the latch, and the per-frame step sets it again through rearm, so a held stick counts
// once.
u32 watch_screen_index = WATCH_INDEX_MISSION_STATUS;
u32 controller_options_index = 0;
u32 game_options_index = 0;
s32 mission_brief_index = BRIEF_INDEX_OBJECTIVES;
// While this is set the page handlers turn no page, which leaves left and right free for the
// engaged item.
s32 watch_item_is_actively_selected = 0;
s32 watch_abort_answer = WATCH_ABORT_CANCEL;
u32 controlstick_lr_enabled = 0;
u32 watch_stick_y_nav_ready = 0;
u32 watch_stick_y_prev_active = 0;
// Counted in entries: the whole part is the selected index and the fraction is the place within
// that entry, so 2.5 is the middle of entry 2.
f32 watch_inventory_cursor_pos = 0.0f;
s32 g_curWatchItemIndex = 0;
s32 watch_inventory_text_y = 0;
s32 watch_inventory_text_target_y = 0;
bool watch_inventory_text_is_settled = false;
// -1 for up, 1 for down, 0 when the stick is not pushed far enough to repeat; a change of
// direction restarts the frame count.
int s_watchNavHoldDir = 0;
int s_watchNavHoldFrames = 0;
s32 watch_equip_flash = 0;
s32 watch_control_style_count = 8;
u32 watch_colour_pulse = 0xFF00A0;
s32 watch_colour_pulse_counter = 10;
u32 watch_byte_pulse = 255;
s32 watch_byte_pulse_counter = 10;
f32 watch_spin_angle = 0.0f;
f32 watch_spin_rate = 0.0f;
s32 g_WatchBackgroundGreen = 224;
u32 g_WatchStaticScanlineAlpha = 0;
s32 g_WatchStaticScanlineY = 0;
u16 watch_frame_toggle = 0;
f32 g_WatchControllerSpinAngle[2] = {};
f32 g_WatchControllerSpinSpeed[2] = {};
f32 g_WatchControllerPitch[2] = {};
s32 g_WatchControllerIdle[2] = {};

namespace {

constexpr f32 kPi = 3.1415927f;
constexpr f32 kDegrees = kPi / 180.0f;
constexpr s32 kGreenAtRest = 224;
constexpr f32 kZoomTicks = 15.0f;

void sfx(s16 id) {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), id, nullptr);
}

bool pressed(u16 mask) {
    return joyGetButtonsPressedThisFrame(0, mask) != 0;
}
bool held(u16 mask) {
    return joyGetButtons(0, mask) != 0;
}

// Both option pages fall to the default value, so moving between them needs no zoom. Each PAL
// value is 0.2 above its counterpart.
f32 pageZoom(u32 page) {
    constexpr bool pal = kRegion.pal;
    switch (page) {
    case WATCH_INDEX_MISSION_STATUS:
        return pal ? 6.1f : 5.9f;
    case WATCH_INDEX_INVENTORY:
    case WATCH_INDEX_MISSION_BRIEFING:
        return pal ? 4.8f : 4.6f;
    default:
        return pal ? 4.15f : 3.95f;
    }
}

// A page change with its sound, the rare noise burst and the zoom onto the new page.
void changePage(u32 page) {
    watch_screen_index = page;
    // The stick push that turned this page must not turn the next one too; the stick has to come
    // back through the centre first.
    controlstick_lr_enabled = 0;
    sfx(kWatchSfxPage);
    // With an even spread of 32-bit values this passes about once in 32 page changes.
    if (randomGetNext() > 0xF8000000u) {
        g_WatchBackgroundGreen = 128;
        sfx(kWatchSfxNoise);
    }
    trigger_watch_zoom(pageZoom(page), kZoomTicks);
}

// The latch is set again once the stick is back in the centre band, or swung through it
// between the previous frame's last sample and this one.
void rearm(u32& latch, s32 now, s32 before) {
    // A flick from 30 to -60 between samples never rests in the band, yet the second test catches
    // it; a stick easing from 60 to 50 leaves the latch clear.
    if (!latch && ((now >= -10 && now <= 10) || (now <= 10 && before > 10) || (now >= -10 && before < -10))) {
        latch = 1;
    }
}

// Pages 0 and 1 leave L, R and the side C buttons to the gun placement tuning while it runs.
u16 sideButtons(u16 group) {
    // The mask keeps only D-pad left (0x0200) and D-pad right (0x0100).
    return get_debug_gunwatchpos_flag() ? static_cast<u16>(group & 0x0300) : group;
}

bool leftRequest(u16 group) {
    // The buttons need no latch because they count only on the frame they go down. The stick must
    // pass 45 to act but return to within 10 to re-arm, so wavering around 45 cannot turn several
    // pages.
    return pressed(group) || (joyGetStickX(0) < -45 && controlstick_lr_enabled);
}
bool rightRequest(u16 group) {
    return pressed(group) || (joyGetStickX(0) > 45 && controlstick_lr_enabled);
}
bool upRequest() {
    return pressed(kWatchUpButtons) || (joyGetStickY(0) > 45 && watch_stick_y_nav_ready);
}
bool downRequest() {
    return pressed(kWatchDownButtons) || (joyGetStickY(0) < -45 && watch_stick_y_nav_ready);
}

void abortMission() {
    // Back to cancel before leaving, so a later visit does not start on the confirm answer.
    watch_abort_answer = WATCH_ABORT_CANCEL;
    set_missionstate(MISSION_STATE_0);
    bossRunTitleStage();
    mission_failed_or_aborted = 1;
    deleteCurrentSelectedFolder();
}

void page0() {
    // An engaged abort question blocks page turns even when the answer is cancel; A or G then does
    // nothing here.
    if (watch_item_is_actively_selected) {
        if (watch_abort_answer == WATCH_ABORT_CONFIRM && pressed(CONT_A | CONT_G)) {
            abortMission();
        }
        return;
    }
    // Both sides are read before either page change, because changePage clears the latch that they
    // test. With both pressed, the second change decides the page.
    const bool left = leftRequest(sideButtons(kWatchLeftButtons));
    const bool right = rightRequest(sideButtons(kWatchRightButtons));
    if (left) {
        changePage(WATCH_INDEX_MISSION_BRIEFING);
    }
    if (right) {
        changePage(WATCH_INDEX_INVENTORY);
    }
}

void page1() {
    const bool left = leftRequest(sideButtons(kWatchLeftButtons));
    const bool right = rightRequest(sideButtons(kWatchRightButtons));
    if (left) {
        changePage(WATCH_INDEX_MISSION_STATUS);
        // Both ways into the status page, here and from the briefing page, put the answer back to
        // cancel.
        watch_abort_answer = WATCH_ABORT_CANCEL;
    }
    if (right) {
        changePage(WATCH_INDEX_CONTROL_OPTIONS);
    }
}

void page2() {
    if (!watch_item_is_actively_selected && (upRequest() || downRequest())) {
        // There are only two rows, so up and down alike swap 0 and 1.
        controller_options_index ^= 1;
        watch_stick_y_nav_ready = 0;
    }
    if (watch_item_is_actively_selected || held(CONT_G)) {
        return;
    }
    if (leftRequest(kWatchLeftButtons)) {
        changePage(WATCH_INDEX_INVENTORY);
    } else if (rightRequest(kWatchRightButtons)) {
        // Set directly instead of through changePage: both option pages share one zoom value, and
        // this move is silent. The latch must therefore be cleared here by hand.
        watch_screen_index = WATCH_INDEX_GAME_OPTIONS;
        game_options_index = GAME_OPTIONS_INDEX_MUSIC;
        controlstick_lr_enabled = 0;
    }
}

void moveOptionRow(u32 row) {
    game_options_index = row;
    watch_stick_y_nav_ready = 0;
    // Leaving a row also disengages it, so the row arrived at is not adjusted until it is engaged
    // itself.
    watch_item_is_actively_selected = 0;
}

void page3() {
    const bool up = upRequest();
    const bool down = !up && downRequest();
    // Not held back by the engaged flag: up or down leaves an engaged row, and the test after the
    // switch then sees it as disengaged.
    if (up || down) {
        switch (game_options_index) {
        case GAME_OPTIONS_INDEX_MUSIC:
            moveOptionRow(up ? GAME_OPTIONS_INDEX_RATIO : GAME_OPTIONS_INDEX_FX);
            break;
        case GAME_OPTIONS_INDEX_FX:
            moveOptionRow(up ? GAME_OPTIONS_INDEX_MUSIC : GAME_OPTIONS_INDEX_LOOK_UPDOWN);
            break;
        default: {
            // Signed, so that going up from 0 gives -1 and can wrap to 9; going down from 9 gives
            // 10 and wraps to 0. The music and effects rows name their neighbours outright
            // instead.
            const s32 row = static_cast<s32>(game_options_index) + (up ? -1 : 1);
            moveOptionRow(row > 9 ? 0 : (row < 0 ? 9 : static_cast<u32>(row)));
            break;
        }
        }
    }
    if (watch_item_is_actively_selected || held(CONT_G)) {
        return;
    }
    if (leftRequest(kWatchLeftButtons)) {
        watch_screen_index = WATCH_INDEX_CONTROL_OPTIONS;
        controller_options_index = CONTROLLER_OPTIONS_INDEX_STYLE;
        controlstick_lr_enabled = 0;
    } else if (rightRequest(kWatchRightButtons)) {
        changePage(WATCH_INDEX_MISSION_BRIEFING);
    }
}

void page4() {
    if (watch_item_is_actively_selected) {
        return;
    }
    if (leftRequest(kWatchLeftButtons)) {
        changePage(WATCH_INDEX_GAME_OPTIONS);
        game_options_index = GAME_OPTIONS_INDEX_MUSIC;
    } else if (rightRequest(kWatchRightButtons)) {
        changePage(WATCH_INDEX_MISSION_STATUS);
        watch_abort_answer = WATCH_ABORT_CANCEL;
    }
}

// One list's cursor over `count` entries (steps shared by the inventory and the style list).
struct ListState {
    // References, so listStep can take the struct by value and still change the caller's cursor
    // and index.
    f32& cursor;
    s32& index;
    bool autoRepeat;
};

void stepOne(ListState& l, s32 dir, s32 last) {
    if (dir < 0 && l.index > 0) {
        l.cursor -= 1.0f;
    } else if (dir > 0 && l.index < last) {
        l.cursor += 1.0f;
    }
}

// Adds up the moves of buttons and stick on the cursor, then clamps it and derives the index once.
// Until then the end-of-list tests use the index from the previous step, so the clamp is what
// really keeps the cursor in range.
void listStep(ListState l, s32 count) {
    const s32 last = count - 1;
    if (!get_debug_gunwatchpos_flag()) {
        if (pressed(kWatchUpButtons) && l.index > 0) {
            l.cursor -= 1.0f;
        }
        if (pressed(kWatchDownButtons) && l.index < last) {
            l.cursor += 1.0f;
        }
        // Holding scrolls by a tenth of an entry a step, on top of the whole entry for the press
        // itself.
        if (held(kWatchUpButtons) && l.index > 0) {
            l.cursor -= 0.1f;
        }
        if (held(kWatchDownButtons) && l.index < last) {
            l.cursor += 0.1f;
        }
    }
    const s32 sy = joyGetStickY(0);
    // A middling push scrolls in proportion: a stick at 60 moves the cursor up by 0.2 a step.
    // Beyond this range only the auto-repeat below carries on, in the lists that ask for it.
    if ((sy >= 31 && sy <= 69 && l.index > 0) || (sy >= -69 && sy <= -31 && l.index < last)) {
        l.cursor -= static_cast<f32>(sy) / 300.0f;
    }
    // The first step on which the stick is past 15 moves one whole entry; it must drop back inside
    // that band before it can do so again.
    if (!watch_stick_y_prev_active) {
        if (sy >= 16 && l.index >= 1) {
            l.cursor -= 1.0f;
        } else if (sy <= -16 && l.index < last) {
            l.cursor += 1.0f;
        }
    }
    if (l.autoRepeat) {
        const int dir = sy >= 70 ? -1 : (sy <= -69 ? 1 : 0);
        if (dir != 0 && dir == s_watchNavHoldDir) {
            s_watchNavHoldFrames++;
        } else {
            s_watchNavHoldDir = dir;
            s_watchNavHoldFrames = 0;
        }
        // The count is 0 on the first frame of a push, so the repeats fall on counts 18, 24, 30
        // and so on.
        if (dir != 0 && s_watchNavHoldFrames > 15 && s_watchNavHoldFrames % 6 == 0) {
            stepOne(l, dir, last);
        }
    }
    watch_stick_y_prev_active = sy >= 16 || sy <= -16;
    // Three entries allow -0.5 to 2.5, giving indices 0 to 2. With no entries both limits are -0.5
    // and the index is still 0, so callers must check for an empty list before using it.
    const f32 high = static_cast<f32>(count) - 0.5f;
    l.cursor = l.cursor > high ? high : l.cursor;
    l.cursor = l.cursor < -0.5f ? -0.5f : l.cursor;
    l.index = l.cursor < 0.0f ? 0 : static_cast<s32>(l.cursor);
    // With no button down the cursor drifts to the middle of its entry, so the next whole step
    // lands mid-entry too: from 2.0 it goes 2.1, 2.2, 2.3, 2.4 and stops at 2.45. The stick is not
    // tested, so slow stick scrolling feels this pull as well.
    if (!held(0xFFFF)) {
        const f32 lo = static_cast<f32>(l.index) + 0.45f;
        const f32 hi = static_cast<f32>(l.index) + 0.55f;
        if (l.cursor < lo) {
            l.cursor = std::fmin(lo, l.cursor + 0.1f);
        } else if (l.cursor > hi) {
            l.cursor = std::fmax(hi, l.cursor - 0.1f);
        }
    }
}

// The scroll offset's move toward its target: a third of the way plus one, never past it.
s32 scrollToward(s32 offset, s32 target) {
    if (offset < target) {
        // The extra one finishes the move, since a third of a gap under 3 rounds to 0: from 0
        // toward 24 the offsets are 9, 15, 19, 21, 23, 24.
        return std::min(target, offset + (target - offset) / 3 + 1);
    }
    if (offset > target) {
        return std::max(target, offset - (offset - target) / 3 - 1);
    }
    return offset;
}

} // namespace

// Adds or takes a single turn, so the angle must already be within three pi of zero; 3.2 becomes
// about -3.08.
f32 watchWrapAroundPI(f32 angle) {
    if (angle > kPi) {
        return angle - 2.0f * kPi;
    }
    if (angle < -kPi) {
        return angle + 2.0f * kPi;
    }
    return angle;
}

void init_watch_at_start_of_stage(void) {
    watch_screen_index = WATCH_INDEX_MISSION_STATUS;
    controller_options_index = 0;
    game_options_index = 0;
    mission_brief_index = BRIEF_INDEX_OBJECTIVES;
    watch_item_is_actively_selected = 0;
    watch_abort_answer = WATCH_ABORT_CANCEL;
    controlstick_lr_enabled = 0;
    watch_stick_y_nav_ready = 0;
    watch_stick_y_prev_active = 0;
    watch_inventory_cursor_pos = 0.0f;
    g_curWatchItemIndex = 0;
    watch_inventory_text_y = 0;
    watch_inventory_text_target_y = 0;
    watch_inventory_text_is_settled = false;
    s_watchNavHoldDir = 0;
    s_watchNavHoldFrames = 0;
    watch_equip_flash = 0;
    watch_control_style_count = 8;
    if (player* p = g_CurrentPlayer) {
        playerStoreControlStyle(p, 0, 0);
    }
    watch_colour_pulse = 0xFF00A0;
    watch_colour_pulse_counter = 10;
    watch_byte_pulse = 255;
    watch_byte_pulse_counter = 10;
    g_WatchBackgroundGreen = kGreenAtRest;
    g_WatchStaticScanlineAlpha = 0;
    g_WatchStaticScanlineY = 0;
    watch_spin_angle = 0.0f;
    for (int i = 0; i < 2; i++) {
        g_WatchControllerSpinAngle[i] = g_WatchControllerSpinSpeed[i] = g_WatchControllerPitch[i] = 0.0f;
        g_WatchControllerIdle[i] = 0;
    }
    // Comes after the defaults, so that none of them overwrites what this call sets.
    fileLoadSaveSettingsForSelectedFolder();
    mission_failed_or_aborted = 0;
}

// Returns the menu to its first page, disengaged, while the inventory cursor and the option rows
// keep their places. The style count is taken anew from the connected controllers: four styles
// with fewer than two, otherwise eight.
void sub_GAME_7F0A69A8(void) {
    watch_item_is_actively_selected = 0;
    watch_screen_index = WATCH_INDEX_MISSION_STATUS;
    mission_brief_index = BRIEF_INDEX_OBJECTIVES;
    watch_control_style_count = joyGetControllerCount() < 2 ? 4 : 8;
    tolvinvDetermineEquippedItem();
}

void sub_GAME_7F0A6A80(void) {
    // 1
    if (pressed(CONT_START)) {
        set_open_close_solo_watch_menu_to1();
    }
    // 2
    rearm(controlstick_lr_enabled, joyGetStickX(0), joy7000C174(0));
    rearm(watch_stick_y_nav_ready, joyGetStickY(0), joy7000C284(0));
    // 3
    if (watch_colour_pulse_counter < 0) {
        watch_colour_pulse -= 0x100000;
    }
    watch_colour_pulse_counter--;
    if (watch_colour_pulse <= 0x5F00A0) {
        watch_colour_pulse = 0xFF00A0;
        watch_colour_pulse_counter = 15;
    }
    if (watch_byte_pulse_counter < 0) {
        watch_byte_pulse -= 16;
    }
    watch_byte_pulse_counter--;
    if (watch_byte_pulse <= 95) {
        watch_byte_pulse = 255;
        watch_byte_pulse_counter = 15;
    }
    // 4
    watch_spin_angle = watchWrapAroundPI(watch_spin_angle + 2.5f * kDegrees * g_GlobalTimerDelta);
    // 5
    if (randomGetNext() > 0xFFA00000u) {
        g_WatchBackgroundGreen = 128;
        sfx(kWatchSfxNoise);
    }
    // Recovers by 0 to 3 a step, so a burst that drops the level to 128 takes some 64 steps to
    // fade.
    if (g_WatchBackgroundGreen < kGreenAtRest) {
        g_WatchBackgroundGreen += static_cast<s32>(randomGetNext() % 4);
    }
    if (g_WatchBackgroundGreen >= kGreenAtRest) {
        g_WatchBackgroundGreen = kGreenAtRest;
        g_WatchStaticScanlineAlpha = 0;
    } else {
        // The lines fade with the burst: a level of 200 gives 96, and rest gives 0.
        g_WatchStaticScanlineAlpha = static_cast<u32>((kGreenAtRest - g_WatchBackgroundGreen) * 4);
    }
    // 6
    g_WatchStaticScanlineY -= 4;
    // Steps of 4 from 342 reach -342, and the next one wraps, so a pass takes 172 steps.
    if (g_WatchStaticScanlineY <= -343) {
        g_WatchStaticScanlineY = 342;
    }
    // 7
    watch_frame_toggle ^= 1;
    // 8
    switch (watch_screen_index) {
    case WATCH_INDEX_MISSION_STATUS:
        page0();
        break;
    case WATCH_INDEX_INVENTORY:
        if (!watch_item_is_actively_selected) {
            page1();
        }
        break;
    case WATCH_INDEX_CONTROL_OPTIONS:
        page2();
        break;
    case WATCH_INDEX_GAME_OPTIONS:
        page3();
        break;
    case WATCH_INDEX_MISSION_BRIEFING:
        page4();
        break;
    default:
        break;
    }
}

void watchEngageToggleStep(void) {
    if (pressed(CONT_A | CONT_G)) {
        watch_item_is_actively_selected = !watch_item_is_actively_selected;
        if (watch_item_is_actively_selected) {
            sfx(kWatchSfxPage);
        }
    }
}

void watchBriefSubpageStep(void) {
    const auto move = [](s32 to) {
        mission_brief_index = to;
        watch_stick_y_nav_ready = 0;
        watch_item_is_actively_selected = 0;
    };
    // The two ends are joined: up from the background goes to the objectives, and down from the
    // objectives goes to the background.
    if (mission_brief_index == BRIEF_INDEX_BACKGROUND) {
        // Both tests run here, so up and down together land on the next sub-page.
        if (upRequest()) {
            move(BRIEF_INDEX_OBJECTIVES);
        }
        if (downRequest()) {
            move(BRIEF_INDEX_BRANNATH);
        }
        return;
    }
    if (upRequest()) {
        move(mission_brief_index - 1);
    } else if (downRequest()) {
        move(mission_brief_index >= BRIEF_INDEX_OBJECTIVES ? BRIEF_INDEX_BACKGROUND
                                                           : mission_brief_index + 1);
    }
}

void watchInventoryListStep(s32 count) {
    if (!watch_item_is_actively_selected) {
        listStep({watch_inventory_cursor_pos, g_curWatchItemIndex, true}, count);
    }
    // Puts the selected entry two rows down from the origin: at 12 a row, entry 0 wants an offset
    // of 24 and entry 5 wants -36.
    watch_inventory_text_target_y = (2 - g_curWatchItemIndex) * (j_text_trigger ? 14 : 12);
    // Compared before the offset moves, so it turns true on the step after the text arrives.
    watch_inventory_text_is_settled = watch_inventory_text_y == watch_inventory_text_target_y;
    watch_inventory_text_y = scrollToward(watch_inventory_text_y, watch_inventory_text_target_y);
}

void watchEquipStep(void) {
    // An empty inventory has no item at the cursor to equip.
    if (tolvinvCountTotalItemsInInv() <= 0) {
        return;
    }
    const s32 item = tolvinvGetTextbyInvIndex(g_curWatchItemIndex);
    // A or G equips whatever is at the cursor; START does so only if the item differs from the one
    // in hand 0.
    if (!pressed(CONT_A | CONT_G) && !(pressed(CONT_START) && getCurrentPlayerWeaponId(0) != item)) {
        return;
    }
    currentPlayerEquipWeaponWrapper(0, item);
    // The pick goes in hand 0 alone, so anything held in hand 1 is put away.
    currentPlayerUnEquipWeaponWrapper(1, ITEM_UNARMED);
    tolvinvSetCurEquippedItem(g_curWatchItemIndex);
    watch_equip_flash = 10;
    sfx(kWatchSfxPage);
}

void watchControlStyleListStep(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // The list works on a copy, so the field shared with the input thread is written by one atomic
    // store instead of a plain write.
    s32 index = p->cur_player_control_type_0;
    listStep({p->cur_player_control_type_2, index, false}, watch_control_style_count);
    // The style follows the cursor at once (the input poll reads it from its own thread).
    std::atomic_ref<s32>(p->cur_player_control_type_0).store(index, std::memory_order_relaxed);
    p->cur_player_control_type_1 = -index * (j_text_trigger ? 14 : 10);
    p->has_set_control_type_data = p->neg_vspacing_for_control_type_entry == p->cur_player_control_type_1;
    p->neg_vspacing_for_control_type_entry =
        scrollToward(p->neg_vspacing_for_control_type_entry, p->cur_player_control_type_1);
}

u16 watchAdjustVolume(u16 volume) {
    // Widened to signed 32 bits, so the sums can pass either end of the 0 to 32767 range before
    // they are clamped.
    s32 v = volume;
    if (held(kWatchRightButtons)) {
        v += 1024;
    } else if (held(kWatchLeftButtons)) {
        v -= 1024;
    }
    const s32 sx = joyGetStickX(0);
    if (sx > 70) {
        // Needs no lower clamp: even from 0 with a left button held, the sum is 819.
        return static_cast<u16>(std::min(v + 1843, 32767));
    }
    if (sx < -70) {
        v -= 1843;
    } else if (sx >= 8) {
        // Starts gently and meets the full rate without a jump: 29 at a stick of 8, 1024 at 42,
        // 1843 at 70.
        v += (sx - 7) * 1024 / 35;
    } else if (sx <= -8) {
        v += (sx + 7) * 1024 / 35;
    }
    return static_cast<u16>(v < 0 ? 0 : (v > 32767 ? 32767 : v));
}

void watchOptionToggleStep(OPTIONS option) {
    const u32 value = gameOptionValue(option);
    u32 next = value;
    if (leftRequest(kWatchLeftButtons)) {
        if (value == 1 || value == 2) {
            next = value - 1;
        }
    } else if (rightRequest(kWatchRightButtons)) {
        // Only the screen option has a third value, 2; the others stop at 1. Nothing wraps, so a
        // push at either end changes nothing and makes no sound.
        if (value == 0 || (value == 1 && option == PLAYER_OPTION_SCREEN)) {
            next = value + 1;
        }
    }
    if (next != value) {
        gameOptionSetValue(option, next);
        controlstick_lr_enabled = 0;
        sfx(kWatchSfxOption);
    }
}

void watchControllerRotationStep(s32 pad) {
    if (pad < 0 || pad > 1) {
        return;
    }
    const bool engaged = watch_screen_index == WATCH_INDEX_CONTROL_OPTIONS &&
                         controller_options_index == CONTROLLER_OPTIONS_INDEX_INPUTS &&
                         watch_item_is_actively_selected;
    const s32 sx = joyGetStickX(static_cast<s8>(pad));
    const s32 sy = joyGetStickY(static_cast<s8>(pad));
    f32& angle = g_WatchControllerSpinAngle[pad];
    f32& speed = g_WatchControllerSpinSpeed[pad];
    f32& pitch = g_WatchControllerPitch[pad];
    s32& idle = g_WatchControllerIdle[pad];
    // A fifth of a degree for each unit of stick, reversed in sign: 50 gives -10 degrees.
    const f32 stickSpeed = static_cast<f32>(sx) * -0.2f * kDegrees;
    // Keeping the current speed as the default target lets the model spin on after it is
    // disengaged, until the idle count reaches 100.
    f32 target = speed;
    if (engaged && (sx >= 10 || sx <= -10)) {
        idle = 0;
        target = stickSpeed;
    } else {
        if (idle < 100) {
            idle++;
        }
        if (idle >= 100) {
            // After 100 idle steps the speed aims against the angle and turns the model back to
            // zero. The angle is kept within half a turn, so it goes the shorter way round.
            target = -angle / 10.0f;
        } else if (engaged) {
            target = stickSpeed;
        }
    }
    speed += (target - speed) / 4.0f;
    angle = watchWrapAroundPI(angle + speed * g_GlobalTimerDelta * 0.5f);
    if (engaged) {
        pitch += (static_cast<f32>(sy) * kDegrees - pitch) / 4.0f;
    } else {
        // Levels out by a quarter a step: 40 degrees, then 30, then 22.5.
        pitch -= pitch / 4.0f;
    }
}
