#pragma once
// The solo watch menu's state and input over scripted frames of controller 1, run in each
// region's program: page changes with the stick latch and its band crossing, Z holding pages 2
// and 3, left and right together, the row rings, the inventory list's auto-repeat, the equip
// step, volume steps per stick band, option toggles, the controller diagram's turn, the face's
// pulses and noise, the opening and the stage-start reset, and the abort. The menu's calls
// into the rest of the game are this file's own definitions, recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "audio/mission.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "game/lang/language.h"
#include "game/menu/game_settings.h"
#include "game/menu/menu_briefing.h"
#include "game/menu/watch.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace watchcases {

struct Pad {
    u16 held = 0;
    u16 pressed = 0;
    s8 sx = 0, sy = 0;         // this frame's stick
    s8 prevSx = 0, prevSy = 0; // the previous frame's last sample
};

struct Record {
    std::vector<s32> sounds;
    std::vector<f32> zooms;
    s32 closeRequests = 0;
    std::vector<s32> missionStates;
    s32 titleRuns = 0;
    s32 settingsStored = 0;
    s32 settingsLoaded = 0;
    std::vector<std::pair<s32, s32>> equips;   // (hand, item)
    std::vector<std::pair<s32, s32>> unequips; // (hand, item)
    s32 equippedEntry = -1;
    s32 determined = 0;
};

Pad g_pads[2];
std::deque<u32> g_random;
Record g_rec;
s32 g_controllers = 1;
s32 g_gunWatchPos = 0;
s32 g_invCount = 0;
s32 g_rightHand = 0;

constexpr bool kPal = kRegion.pal;
constexpr f32 kZoomStatus = kPal ? 6.1f : 5.9f;
constexpr f32 kZoomItems = kPal ? 4.8f : 4.6f; // inventory and briefing
constexpr f32 kZoomOptions = kPal ? 4.15f : 3.95f;
constexpr f32 kPi = 3.1415927f;

void clearRecord() {
    g_rec = {};
    g_pads[0] = g_pads[1] = {};
    g_random.clear();
}

} // namespace watchcases

using namespace watchcases;

// ---- the menu's surroundings ----
u16 joyGetButtons(s8 pad, u16 mask) {
    return pad >= 0 && pad < 2 ? g_pads[pad].held & mask : 0;
}
u16 joyGetButtonsPressedThisFrame(s8 pad, u16 mask) {
    return pad >= 0 && pad < 2 ? g_pads[pad].pressed & mask : 0;
}
s8 joyGetStickX(s8 pad) {
    return pad >= 0 && pad < 2 ? g_pads[pad].sx : 0;
}
s8 joyGetStickY(s8 pad) {
    return pad >= 0 && pad < 2 ? g_pads[pad].sy : 0;
}
s8 joy7000C174(s8 pad) {
    return pad >= 0 && pad < 2 ? g_pads[pad].prevSx : 0;
}
s8 joy7000C284(s8 pad) {
    return pad >= 0 && pad < 2 ? g_pads[pad].prevSy : 0;
}
s32 joyGetControllerCount(void) {
    return g_controllers;
}
u32 randomGetNext(void) {
    if (g_random.empty()) {
        return 0;
    }
    const u32 v = g_random.front();
    g_random.pop_front();
    return v;
}
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 soundIndex, ALSoundState** /*pending*/) {
    g_rec.sounds.push_back(soundIndex);
    return nullptr;
}
void trigger_watch_zoom(f32 fovy, f32 duration) {
    EXPECT_EQ(duration, 15.0f);
    g_rec.zooms.push_back(fovy);
}
void set_open_close_solo_watch_menu_to1(void) {
    g_rec.closeRequests++;
}
void set_missionstate(MISSION_STATE_ID state) {
    g_rec.missionStates.push_back(state);
}
void bossRunTitleStage(void) {
    g_rec.titleRuns++;
}
void deleteCurrentSelectedFolder(void) {
    g_rec.settingsStored++;
}
void fileLoadSaveSettingsForSelectedFolder(void) {
    g_rec.settingsLoaded++;
}
s32 get_debug_gunwatchpos_flag(void) {
    return g_gunWatchPos;
}
s32 tolvinvCountTotalItemsInInv(void) {
    return g_invCount;
}
s32 tolvinvGetTextbyInvIndex(s32 index) {
    return index >= 0 && index < g_invCount ? 100 + index : 0;
}
void tolvinvSetCurEquippedItem(s32 item) {
    g_rec.equippedEntry = item;
}
void tolvinvDetermineEquippedItem(void) {
    g_rec.determined++;
}
s32 getCurrentPlayerWeaponId(s32 hand) {
    return hand == 0 ? g_rightHand : 0;
}
void currentPlayerEquipWeaponWrapper(s32 hand, s32 item) {
    g_rec.equips.push_back({hand, item});
}
void currentPlayerUnEquipWeaponWrapper(s32 hand, s32 item) {
    g_rec.unequips.push_back({hand, item});
}

namespace watchcases {

class WatchInput : public testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_controllers = 1;
        g_gunWatchPos = 0;
        g_invCount = 0;
        g_rightHand = 0;
        g_GlobalTimerDelta = kPal ? 1.2f : 1.0f;
        j_text_trigger = kRegion.japaneseText ? 1 : 0;
        startAndOpen();
    }
    static void startAndOpen() {
        init_watch_at_start_of_stage();
        sub_GAME_7F0A69A8();
        clearRecord();
    }
    // One frame of the input step with controller 1 as given.
    static void frame(const Pad& pad) {
        g_pads[0] = pad;
        sub_GAME_7F0A6A80();
    }
};

// Page changes by button: the page each lands on, its sounds and zooms.
TEST_F(WatchInput, PageChangesByButton) {
    constexpr u16 kL = CONT_LEFT, kR = CONT_RIGHT;
    const struct Case {
        const char* name;
        u32 page;
        s32 engaged;
        u16 held, pressed;
        s32 gunWatchPos;
        u32 to;
        s32 sounds;
        std::vector<f32> zooms;
    } cases[] = {
        {"status right", 0, 0, 0, kR, 0, 1, 1, {kZoomItems}},
        {"status left", 0, 0, 0, kL, 0, 4, 1, {kZoomItems}},
        {"status left and right", 0, 0, 0, kL | kR, 0, 1, 2, {kZoomItems, kZoomItems}},
        {"status R trigger", 0, 0, 0, CONT_R, 0, 1, 1, {kZoomItems}},
        {"status left C", 0, 0, 0, CONT_C, 0, 4, 1, {kZoomItems}},
        {"status R while tuning the gun", 0, 0, 0, CONT_R, 1, 0, 0, {}},
        {"status D-pad while tuning the gun", 0, 0, 0, kR, 1, 1, 1, {kZoomItems}},
        {"status with the question open", 0, 1, 0, kR, 0, 0, 0, {}},
        {"inventory left", 1, 0, 0, kL, 0, 0, 1, {kZoomStatus}},
        {"inventory left and right", 1, 0, 0, kL | kR, 0, 2, 2, {kZoomStatus, kZoomOptions}},
        {"inventory engaged", 1, 1, 0, kR, 0, 1, 0, {}},
        {"controls left", 2, 0, 0, kL, 0, 1, 1, {kZoomItems}},
        {"controls right: no effect", 2, 0, 0, kR, 0, 3, 0, {}},
        {"controls with Z held", 2, 0, CONT_G, kR, 0, 2, 0, {}},
        {"controls engaged", 2, 1, 0, kL, 0, 2, 0, {}},
        {"game options left: no effect", 3, 0, 0, kL, 0, 2, 0, {}},
        {"game options right", 3, 0, 0, kR, 0, 4, 1, {kZoomItems}},
        {"game options with Z held", 3, 0, CONT_G, kL, 0, 3, 0, {}},
        {"briefing left", 4, 0, 0, kL, 0, 3, 1, {kZoomOptions}},
        {"briefing right", 4, 0, 0, kR, 0, 0, 1, {kZoomStatus}},
        {"briefing engaged", 4, 1, 0, kR, 0, 4, 0, {}},
        {"no page above 4", 5, 0, 0, kR, 0, 5, 0, {}},
    };
    for (const Case& c : cases) {
        startAndOpen();
        watch_screen_index = c.page;
        watch_item_is_actively_selected = c.engaged;
        watch_abort_answer = WATCH_ABORT_CONFIRM;
        controller_options_index = 1;
        game_options_index = 5;
        g_gunWatchPos = c.gunWatchPos;
        frame({.held = static_cast<u16>(c.held | c.pressed), .pressed = c.pressed});
        EXPECT_EQ(watch_screen_index, c.to) << c.name;
        EXPECT_EQ(g_rec.sounds, std::vector<s32>(c.sounds, kWatchSfxPage)) << c.name;
        ASSERT_EQ(g_rec.zooms.size(), c.zooms.size()) << c.name;
        for (size_t i = 0; i < c.zooms.size(); i++) {
            EXPECT_NEAR(g_rec.zooms[i], c.zooms[i], 1e-5) << c.name;
        }
        // Arriving on a page resets what that page starts with.
        if (c.to == 3 && c.page != 3) {
            EXPECT_EQ(game_options_index, 0u) << c.name;
        }
        if (c.to == 2 && c.page == 3) {
            EXPECT_EQ(controller_options_index, 0u) << c.name;
        }
        if (c.to == 0 && c.page != 0) {
            EXPECT_EQ(watch_abort_answer, WATCH_ABORT_CANCEL) << c.name;
        }
    }
}

// A stick held right moves one page; it must come back to the centre band, or swing through
// it between two frames, before the next change.
TEST_F(WatchInput, StickLatchAndBandCrossing) {
    const struct Step {
        s8 sx, prevSx;
        u32 page;
    } steps[] = {
        {80, 0, 0},    // the opening leaves the latch clear: no change yet
        {0, 80, 0},    // back in the band: the latch is set
        {80, 0, 1},    // one page
        {80, 80, 1},   // held: nothing
        {120, 80, 1},  // still held
        {11, 120, 1},  // out of the band: still nothing
        {-80, 11, 0},  // swung from right of the band through it: set again, and left goes back
        {-80, -80, 0}, // held left
        {-46, -80, 0}, // still beyond -45 and never in the band
        {-9, -46, 0},  // back in the band
        {-46, -9, 4},  // left again
    };
    int n = 0;
    for (const Step& s : steps) {
        frame({.sx = s.sx, .prevSx = s.prevSx});
        EXPECT_EQ(watch_screen_index, s.page) << "frame " << n;
        n++;
    }
    EXPECT_EQ(g_rec.sounds.size(), 3u);
}

// Rows: page 2's two rows, page 3's ring of ten, the briefing's ring of five sub-pages.
TEST_F(WatchInput, RowRings) {
    constexpr u16 kUp = CONT_UP, kDown = CONT_DOWN;
    const struct Case {
        const char* name;
        u32 page;
        s32 row;
        s32 engaged;
        u16 pressed;
        s8 sy;
        s32 to;
        s32 engagedAfter;
    } cases[] = {
        {"controls down", 2, 0, 0, kDown, 0, 1, 0},
        {"controls up", 2, 1, 0, kUp, 0, 0, 0},
        {"controls up C", 2, 0, 0, CONT_E, 0, 1, 0},
        {"controls engaged", 2, 0, 1, kDown, 0, 0, 1},
        {"music up to the ratio row", 3, 0, 0, kUp, 0, 9, 0},
        {"music down", 3, 0, 0, kDown, 0, 1, 0},
        {"effects up", 3, 1, 0, kUp, 0, 0, 0},
        {"effects down", 3, 1, 0, kDown, 0, 2, 0},
        {"option up", 3, 5, 0, kUp, 0, 4, 0},
        {"ratio down to music", 3, 9, 0, kDown, 0, 0, 0},
        {"look up to effects", 3, 2, 0, kUp, 0, 1, 0},
        {"stick up disengages", 3, 0, 1, 0, 60, 9, 0},
        {"stick at 45 is no request", 3, 4, 0, 0, 45, 4, 0},
        {"stick down", 3, 4, 0, 0, -46, 5, 0},
        {"objectives down", 4, 4, 0, kDown, 0, 0, 0},
        {"objectives up", 4, 4, 0, kUp, 0, 3, 0},
        {"background up", 4, 0, 0, kUp, 0, 4, 0},
        {"background up and down", 4, 0, 0, kUp | kDown, 0, 1, 0},
        {"briefing up disengages", 4, 2, 1, kUp, 0, 1, 0},
    };
    for (const Case& c : cases) {
        startAndOpen();
        watch_screen_index = c.page;
        watch_item_is_actively_selected = c.engaged;
        if (c.page == 2) {
            controller_options_index = static_cast<u32>(c.row);
        } else if (c.page == 3) {
            game_options_index = static_cast<u32>(c.row);
        } else {
            mission_brief_index = c.row;
        }
        // The vertical latch is set by a frame in the band first.
        frame({});
        g_pads[0] = {.held = c.pressed, .pressed = c.pressed, .sy = c.sy};
        if (c.page == 4) {
            watchBriefSubpageStep();
        } else {
            sub_GAME_7F0A6A80();
        }
        const s32 row = c.page == 2   ? static_cast<s32>(controller_options_index)
                        : c.page == 3 ? static_cast<s32>(game_options_index)
                                      : mission_brief_index;
        EXPECT_EQ(row, c.to) << c.name;
        EXPECT_EQ(watch_item_is_actively_selected, c.engagedAfter) << c.name;
        EXPECT_EQ(watch_screen_index, c.page) << c.name;
    }
    // A held stick moves one row until it comes back to the band.
    startAndOpen();
    watch_screen_index = 3;
    frame({});
    for (int i = 0; i < 5; i++) {
        frame({.sy = -90, .prevSy = static_cast<s8>(i ? -90 : 0)});
    }
    EXPECT_EQ(game_options_index, 1u);
}

// A fully held stick on a 10-item list steps in the first frame, again in the 19th and then
// every sixth; the list stops at its last item.
TEST_F(WatchInput, InventoryAutoRepeat) {
    g_invCount = 10;
    std::vector<int> stepFrames;
    s32 index = g_curWatchItemIndex;
    for (int f = 1; f <= 80; f++) {
        g_pads[0] = {.sy = -128};
        watchInventoryListStep(g_invCount);
        if (g_curWatchItemIndex != index) {
            stepFrames.push_back(f);
            index = g_curWatchItemIndex;
        }
    }
    EXPECT_EQ(stepFrames, (std::vector<int>{1, 19, 25, 31, 37, 43, 49, 55, 61}));
    EXPECT_EQ(g_curWatchItemIndex, 9);
    // Up the same way after a frame at rest: a change of direction starts the count again.
    g_pads[0] = {};
    watchInventoryListStep(g_invCount);
    stepFrames.clear();
    for (int f = 1; f <= 25; f++) {
        g_pads[0] = {.sy = 127};
        watchInventoryListStep(g_invCount);
        if (g_curWatchItemIndex != index) {
            stepFrames.push_back(f);
            index = g_curWatchItemIndex;
        }
    }
    EXPECT_EQ(stepFrames, (std::vector<int>{1, 19, 25}));
    EXPECT_EQ(g_curWatchItemIndex, 6);
}

// The list's other moves: presses, the half-way stick, the scroll and its settling.
TEST_F(WatchInput, InventoryListMovesAndScrolls) {
    g_invCount = 4;
    const s32 line = kRegion.japaneseText ? 14 : 12;
    // At rest on item 0 the cursor drifts into its band and the list scrolls to 2 lines.
    for (int i = 0; i < 30; i++) {
        g_pads[0] = {};
        watchInventoryListStep(g_invCount);
    }
    EXPECT_NEAR(watch_inventory_cursor_pos, 0.45f, 1e-5);
    EXPECT_EQ(watch_inventory_text_y, 2 * line);
    EXPECT_TRUE(watch_inventory_text_is_settled);
    // Down pressed: one item; the offset moves a third of the way plus one.
    g_pads[0] = {.held = CONT_DOWN, .pressed = CONT_DOWN};
    watchInventoryListStep(g_invCount);
    EXPECT_EQ(g_curWatchItemIndex, 1);
    EXPECT_FALSE(watch_inventory_text_is_settled);
    EXPECT_EQ(watch_inventory_text_target_y, line);
    EXPECT_EQ(watch_inventory_text_y, 2 * line - (line / 3 + 1));
    // Up pressed goes back to item 0; while the row is engaged nothing moves.
    g_pads[0] = {.held = CONT_UP, .pressed = CONT_UP};
    watchInventoryListStep(g_invCount);
    EXPECT_EQ(g_curWatchItemIndex, 0);
    watch_item_is_actively_selected = 1;
    g_pads[0] = {.held = CONT_DOWN, .pressed = CONT_DOWN};
    watchInventoryListStep(g_invCount);
    EXPECT_EQ(g_curWatchItemIndex, 0);
}

// An empty inventory: no move and nothing equipped.
TEST_F(WatchInput, EmptyInventoryEquipsNothing) {
    g_invCount = 0;
    const u16 buttons[] = {CONT_DOWN, CONT_UP, CONT_A, CONT_START};
    for (u16 b : buttons) {
        g_pads[0] = {.held = b, .pressed = b, .sy = -128};
        watchInventoryListStep(g_invCount);
        watchEquipStep();
        EXPECT_EQ(g_curWatchItemIndex, 0);
    }
    EXPECT_TRUE(g_rec.equips.empty());
    EXPECT_TRUE(g_rec.sounds.empty());
}

TEST_F(WatchInput, EquipStep) {
    g_invCount = 3;
    const struct Case {
        const char* name;
        u16 pressed;
        s32 rightHand;
        bool equips;
    } cases[] = {
        {"A", CONT_A, 101, true},
        {"Z", CONT_G, 101, true},
        {"START, another item held", CONT_START, 100, true},
        {"START, the item held already", CONT_START, 101, false},
        {"B", CONT_B, 100, false},
    };
    for (const Case& c : cases) {
        clearRecord();
        g_curWatchItemIndex = 1;
        watch_equip_flash = 0;
        g_rightHand = c.rightHand;
        g_pads[0] = {.held = c.pressed, .pressed = c.pressed};
        watchEquipStep();
        if (c.equips) {
            EXPECT_EQ(g_rec.equips, (std::vector<std::pair<s32, s32>>{{0, 101}})) << c.name;
            EXPECT_EQ(g_rec.unequips, (std::vector<std::pair<s32, s32>>{{1, ITEM_UNARMED}})) << c.name;
            EXPECT_EQ(g_rec.equippedEntry, 1) << c.name;
            EXPECT_EQ(watch_equip_flash, 10) << c.name;
            EXPECT_EQ(g_rec.sounds, std::vector<s32>{kWatchSfxPage}) << c.name;
        } else {
            EXPECT_TRUE(g_rec.equips.empty()) << c.name;
            EXPECT_EQ(watch_equip_flash, 0) << c.name;
        }
    }
}

// The style list: the style follows the cursor; one controller offers four styles.
TEST_F(WatchInput, ControlStyleList) {
    const struct Case {
        s32 controllers;
        s32 presses;
        s32 style;
    } cases[] = {{1, 6, 3}, {2, 9, 7}, {2, 2, 2}};
    const s32 line = kRegion.japaneseText ? 14 : 10;
    for (const Case& c : cases) {
        g_controllers = c.controllers;
        startAndOpen();
        watch_screen_index = 2;
        watch_item_is_actively_selected = 1;
        for (int i = 0; i < c.presses; i++) {
            g_pads[0] = {.held = CONT_DOWN, .pressed = CONT_DOWN};
            watchControlStyleListStep();
            g_pads[0] = {};
            watchControlStyleListStep();
        }
        EXPECT_EQ(cur_player_get_control_type(), c.style) << c.controllers << " " << c.presses;
        for (int i = 0; i < 40; i++) {
            watchControlStyleListStep();
        }
        EXPECT_EQ(g_CurrentPlayer->neg_vspacing_for_control_type_entry, -c.style * line);
        EXPECT_EQ(g_CurrentPlayer->has_set_control_type_data, 1u);
    }
}

// One frame of a slider: the side buttons by 1024, the stick by its band.
TEST_F(WatchInput, VolumeStepsPerStickBand) {
    const struct Case {
        u16 volume;
        u16 held;
        s8 sx;
        u16 expected;
    } cases[] = {
        {16000, 0, 0, 16000},
        {16000, CONT_RIGHT, 0, 17024},
        {16000, CONT_R, 0, 17024},
        {16000, CONT_LEFT, 0, 14976},
        {16000, CONT_LEFT | CONT_RIGHT, 0, 17024}, // right wins
        {16000, 0, 7, 16000},
        {16000, 0, 8, 16029},   // 1 x 1024 / 35
        {16000, 0, -8, 15971},  // rounded toward zero
        {16000, 0, 42, 17024},  // 35 x 1024 / 35
        {16000, 0, 70, 17843},  // 63 x 1024 / 35 = 1843.2
        {16000, 0, 71, 17843},  // the fast band
        {16000, 0, -70, 14157}, //
        {16000, 0, -71, 14157}, //
        {32000, CONT_RIGHT, 80, 32767},
        {500, CONT_LEFT, -80, 0},
        {0, 0, 71, 1843},
        {32767, 0, 20, 32767},
    };
    for (const Case& c : cases) {
        g_pads[0] = {.held = c.held, .sx = c.sx};
        EXPECT_EQ(watchAdjustVolume(c.volume), c.expected) << c.volume << " " << c.held << " " << int(c.sx);
    }
}

TEST_F(WatchInput, OptionToggles) {
    const struct Case {
        const char* name;
        OPTIONS option;
        u32 value;
        u16 pressed;
        s8 sx;
        u32 latch;
        u32 expected;
    } cases[] = {
        {"auto-aim off", PLAYER_OPTION_AUTOAIM, 1, CONT_LEFT, 0, 1, 0},
        {"auto-aim below off", PLAYER_OPTION_AUTOAIM, 0, CONT_LEFT, 0, 1, 0},
        {"auto-aim on", PLAYER_OPTION_AUTOAIM, 0, CONT_RIGHT, 0, 1, 1},
        {"auto-aim past on", PLAYER_OPTION_AUTOAIM, 1, CONT_RIGHT, 0, 1, 1},
        {"screen to cinema", PLAYER_OPTION_SCREEN, 1, CONT_RIGHT, 0, 1, 2},
        {"screen past cinema", PLAYER_OPTION_SCREEN, 2, CONT_RIGHT, 0, 1, 2},
        {"screen back to wide", PLAYER_OPTION_SCREEN, 2, CONT_LEFT, 0, 1, 1},
        {"look by the stick", PLAYER_OPTION_LOOK, 0, 0, 60, 1, 1},
        {"look by the stick, latch clear", PLAYER_OPTION_LOOK, 0, 0, 60, 0, 0},
        {"ratio by the stick left", PLAYER_OPTION_RATIO, 1, 0, -60, 1, 0},
    };
    for (const Case& c : cases) {
        clearRecord();
        gameOptionSetValue(c.option, c.value);
        controlstick_lr_enabled = c.latch;
        g_pads[0] = {.held = c.pressed, .pressed = c.pressed, .sx = c.sx};
        watchOptionToggleStep(c.option);
        EXPECT_EQ(gameOptionValue(c.option), c.expected) << c.name;
        const bool changed = c.expected != c.value;
        EXPECT_EQ(g_rec.sounds, changed ? std::vector<s32>{kWatchSfxOption} : std::vector<s32>{}) << c.name;
        EXPECT_EQ(controlstick_lr_enabled, changed ? 0u : c.latch) << c.name;
    }
}

// The abort question: A or Z with CONFIRM ends the mission; CANCEL does nothing.
TEST_F(WatchInput, AbortPath) {
    const struct Case {
        s32 answer;
        u16 pressed;
        bool aborts;
    } cases[] = {
        {WATCH_ABORT_CONFIRM, CONT_A, true},
        {WATCH_ABORT_CONFIRM, CONT_G, true},
        {WATCH_ABORT_CONFIRM, CONT_B, false},
        {WATCH_ABORT_CANCEL, CONT_A, false},
    };
    for (const Case& c : cases) {
        startAndOpen();
        mission_failed_or_aborted = 0;
        watch_item_is_actively_selected = 1;
        watch_abort_answer = c.answer;
        frame({.held = c.pressed, .pressed = c.pressed});
        EXPECT_EQ(g_rec.titleRuns, c.aborts ? 1 : 0);
        EXPECT_EQ(g_rec.missionStates, c.aborts ? std::vector<s32>{MISSION_STATE_0} : std::vector<s32>{});
        EXPECT_EQ(mission_failed_or_aborted, c.aborts ? 1 : 0);
        EXPECT_EQ(g_rec.settingsStored, c.aborts ? 1 : 0);
        if (c.aborts) {
            EXPECT_EQ(watch_abort_answer, WATCH_ABORT_CANCEL);
        }
        EXPECT_EQ(watch_screen_index, 0u);
    }
}

// START asks for the close and the rest of the step still runs.
TEST_F(WatchInput, StartClosesAndTheStepGoesOn) {
    frame({});
    frame({.held = CONT_START | CONT_RIGHT, .pressed = CONT_START | CONT_RIGHT});
    EXPECT_EQ(g_rec.closeRequests, 1);
    EXPECT_EQ(watch_screen_index, 1u);
}

// The face: the two pulses, the spin, a noise burst and its fading, the moving noise line.
TEST_F(WatchInput, FacePulsesAndNoise) {
    for (int f = 1; f <= 21; f++) {
        frame({});
        if (f == 11) {
            EXPECT_EQ(watch_colour_pulse, 0xFF00A0u);
        }
        if (f == 12) {
            EXPECT_EQ(watch_colour_pulse, 0xEF00A0u);
            EXPECT_EQ(watch_byte_pulse, 239u);
        }
        if (f == 20) {
            EXPECT_EQ(watch_colour_pulse, 0x6F00A0u);
            EXPECT_EQ(watch_byte_pulse, 111u);
        }
    }
    EXPECT_EQ(watch_colour_pulse, 0xFF00A0u);
    EXPECT_EQ(watch_colour_pulse_counter, 15);
    EXPECT_EQ(watch_byte_pulse, 255u);
    EXPECT_EQ(g_WatchStaticScanlineY, -84);
    EXPECT_EQ(watch_frame_toggle, 1);
    EXPECT_NEAR(watch_spin_angle, 21 * 2.5f * kPi / 180.0f * g_GlobalTimerDelta, 1e-4);
    EXPECT_TRUE(g_rec.sounds.empty());
    // A burst: green down to 128 with sound 236, then back up by the random step.
    g_random = {0xFFA00001u, 3};
    frame({});
    EXPECT_EQ(g_WatchBackgroundGreen, 131);
    EXPECT_EQ(g_WatchStaticScanlineAlpha, (224u - 131u) * 4u);
    EXPECT_EQ(g_rec.sounds, std::vector<s32>{kWatchSfxNoise});
    g_random = {0xFFA00000u, 2}; // at the threshold: no burst
    frame({});
    EXPECT_EQ(g_WatchBackgroundGreen, 133);
    g_WatchBackgroundGreen = 222;
    g_random = {0, 3};
    frame({});
    EXPECT_EQ(g_WatchBackgroundGreen, 224);
    EXPECT_EQ(g_WatchStaticScanlineAlpha, 0u);
    // The line wraps from below -342 back to 342.
    g_WatchStaticScanlineY = -339;
    frame({});
    EXPECT_EQ(g_WatchStaticScanlineY, 342);
    // A page change also bursts now and then.
    g_random = {0, 0, 0xF8000001u};
    frame({});
    frame({.held = CONT_RIGHT, .pressed = CONT_RIGHT});
    EXPECT_EQ(g_WatchBackgroundGreen, 128);
}

TEST_F(WatchInput, WrapAroundPi) {
    const struct {
        f32 in, out;
    } cases[] = {{0.0f, 0.0f},
                 {kPi, kPi},
                 {-kPi, -kPi},
                 {kPi + 0.5f, kPi + 0.5f - 2 * kPi},
                 {-kPi - 0.5f, -kPi - 0.5f + 2 * kPi},
                 {7.0f, 7.0f - 2 * kPi}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(watchWrapAroundPI(c.in), c.out) << c.in;
    }
}

// The diagram turns with the stick while its row is engaged and turns back once left idle.
TEST_F(WatchInput, ControllerDiagramTurns) {
    watch_screen_index = 2;
    controller_options_index = 1;
    watch_item_is_actively_selected = 1;
    g_pads[0] = {.sx = 50, .sy = 20};
    watchControllerRotationStep(0);
    const f32 target = 50 * -0.2f * kPi / 180.0f;
    EXPECT_NEAR(g_WatchControllerSpinSpeed[0], target / 4, 1e-6);
    EXPECT_NEAR(g_WatchControllerSpinAngle[0], target / 4 * g_GlobalTimerDelta * 0.5f, 1e-6);
    EXPECT_NEAR(g_WatchControllerPitch[0], 20 * kPi / 180.0f / 4, 1e-6);
    EXPECT_EQ(g_WatchControllerIdle[0], 0);
    // Not engaged: the speed stays until the idle count reaches 100, then aims back to front.
    watch_item_is_actively_selected = 0;
    const f32 speed = g_WatchControllerSpinSpeed[0];
    for (int i = 0; i < 98; i++) {
        watchControllerRotationStep(0);
    }
    EXPECT_FLOAT_EQ(g_WatchControllerSpinSpeed[0], speed);
    EXPECT_EQ(g_WatchControllerIdle[0], 98);
    for (int i = 0; i < 400; i++) {
        watchControllerRotationStep(0);
    }
    EXPECT_NEAR(g_WatchControllerSpinAngle[0], 0.0f, 0.01f);
    EXPECT_NEAR(g_WatchControllerPitch[0], 0.0f, 1e-6);
    // The second controller keeps its own turn.
    EXPECT_EQ(g_WatchControllerSpinAngle[1], 0.0f);
}

// The stage start puts everything back and applies the folder; an opening sets up the pages
// but keeps the inventory list where it was.
TEST_F(WatchInput, StageStartAndOpening) {
    watch_screen_index = 3;
    game_options_index = 7;
    mission_brief_index = 1;
    watch_inventory_cursor_pos = 2.5f;
    g_curWatchItemIndex = 2;
    watch_inventory_text_y = -7;
    g_WatchBackgroundGreen = 100;
    mission_failed_or_aborted = 1;
    cur_player_set_control_type(6);
    init_watch_at_start_of_stage();
    EXPECT_EQ(watch_screen_index, 0u);
    EXPECT_EQ(game_options_index, 0u);
    EXPECT_EQ(mission_brief_index, BRIEF_INDEX_OBJECTIVES);
    EXPECT_EQ(g_curWatchItemIndex, 0);
    EXPECT_EQ(watch_inventory_cursor_pos, 0.0f);
    EXPECT_EQ(watch_inventory_text_y, 0);
    EXPECT_FALSE(watch_inventory_text_is_settled);
    EXPECT_EQ(watch_control_style_count, 8);
    EXPECT_EQ(g_WatchBackgroundGreen, 224);
    EXPECT_EQ(watch_colour_pulse, 0xFF00A0u);
    EXPECT_EQ(cur_player_get_control_type(), 0);
    EXPECT_EQ(g_CurrentPlayer->has_set_control_type_data, 1u);
    EXPECT_EQ(g_rec.settingsLoaded, 1);
    EXPECT_EQ(mission_failed_or_aborted, 0);

    const struct { s32 controllers, styles; } cases[] = {{0, 4}, {1, 4}, {2, 8}, {4, 8}};
    for (const auto& c : cases) {
        g_controllers = c.controllers;
        watch_screen_index = 2;
        mission_brief_index = 0;
        watch_item_is_actively_selected = 1;
        watch_inventory_cursor_pos = 3.5f;
        g_curWatchItemIndex = 3;
        clearRecord();
        sub_GAME_7F0A69A8();
        EXPECT_EQ(watch_control_style_count, c.styles) << c.controllers;
        EXPECT_EQ(watch_screen_index, 0u);
        EXPECT_EQ(mission_brief_index, BRIEF_INDEX_OBJECTIVES);
        EXPECT_EQ(watch_item_is_actively_selected, 0);
        EXPECT_EQ(g_rec.determined, 1);
        EXPECT_EQ(g_curWatchItemIndex, 3);
        EXPECT_EQ(watch_inventory_cursor_pos, 3.5f);
    }
}

// The engage toggle: engaging sounds, disengaging is silent.
TEST_F(WatchInput, EngageToggle) {
    g_pads[0] = {.held = CONT_A, .pressed = CONT_A};
    watchEngageToggleStep();
    EXPECT_EQ(watch_item_is_actively_selected, 1);
    g_pads[0] = {.held = CONT_G, .pressed = CONT_G};
    watchEngageToggleStep();
    EXPECT_EQ(watch_item_is_actively_selected, 0);
    g_pads[0] = {.held = CONT_A};
    watchEngageToggleStep();
    EXPECT_EQ(watch_item_is_actively_selected, 0);
    EXPECT_EQ(g_rec.sounds, std::vector<s32>{kWatchSfxPage});
}

} // namespace watchcases
