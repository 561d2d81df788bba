#pragma once
// The solo watch menu's state and its once-a-frame reading of controller 1: page changes with
// their zooms, row moves, the engage toggle, the inventory and control-style lists, volumes,
// option toggles, the controller diagram's rotation and the abort. One instance (the watch is
// one player's); game thread only. The page drawing runs the row steps as it draws each row.
#include "game/menu/game_settings.h"
#include "types.h"

enum WATCH_INDEX : u32 {
    WATCH_INDEX_MISSION_STATUS = 0,
    WATCH_INDEX_INVENTORY = 1,
    WATCH_INDEX_CONTROL_OPTIONS = 2,
    WATCH_INDEX_GAME_OPTIONS = 3,
    WATCH_INDEX_MISSION_BRIEFING = 4,
};
enum CONTROLLER_OPTIONS_INDEX : u32 {
    CONTROLLER_OPTIONS_INDEX_STYLE = 0,
    CONTROLLER_OPTIONS_INDEX_INPUTS = 1,
};
enum GAME_OPTIONS_INDEX : u32 {
    GAME_OPTIONS_INDEX_MUSIC = 0,
    GAME_OPTIONS_INDEX_FX = 1,
    GAME_OPTIONS_INDEX_LOOK_UPDOWN = 2, // then the eight options in OPTIONS order
    GAME_OPTIONS_INDEX_RATIO = 9,
};
enum WATCH_BRIEF_INDEX : s32 {
    BRIEF_INDEX_BACKGROUND = 0,
    BRIEF_INDEX_BRANNATH = 1,
    BRIEF_INDEX_PIMLOW = 2,
    BRIEF_INDEX_DORRIMAY = 3,
    BRIEF_INDEX_OBJECTIVES = 4,
};
enum WATCH_ABORT_ANSWER : s32 { WATCH_ABORT_CANCEL = 0, WATCH_ABORT_CONFIRM = 1 };

// Controller 1's button groups the menu reads.
constexpr u16 kWatchLeftButtons = 0x0222;  // left D-pad, L, left C
constexpr u16 kWatchRightButtons = 0x0111; // right D-pad, R, right C
constexpr u16 kWatchUpButtons = 0x0808;
constexpr u16 kWatchDownButtons = 0x0404;

// Sounds the menu plays.
constexpr s16 kWatchSfxPage = 159;
constexpr s16 kWatchSfxNoise = 236;
constexpr s16 kWatchSfxOption = 43;

extern u32 watch_screen_index;
extern u32 controller_options_index;
extern u32 game_options_index;
extern s32 mission_brief_index;
extern s32 watch_item_is_actively_selected;
extern s32 watch_abort_answer;
extern u32 controlstick_lr_enabled;
extern u32 watch_stick_y_nav_ready;
extern u32 watch_stick_y_prev_active;
extern f32 watch_inventory_cursor_pos;
extern s32 g_curWatchItemIndex;
extern s32 watch_inventory_text_y;
extern s32 watch_inventory_text_target_y;
extern bool watch_inventory_text_is_settled;
extern int s_watchNavHoldDir;
extern int s_watchNavHoldFrames;
extern s32 watch_equip_flash;
extern s32 watch_control_style_count;
extern u32 watch_colour_pulse;
extern s32 watch_colour_pulse_counter;
extern u32 watch_byte_pulse;
extern s32 watch_byte_pulse_counter;
extern f32 watch_spin_angle;
extern f32 watch_spin_rate;
extern s32 g_WatchBackgroundGreen;
extern u32 g_WatchStaticScanlineAlpha;
extern s32 g_WatchStaticScanlineY;
extern u16 watch_frame_toggle;
// The controller diagram's rotation, one entry per controller drawn.
extern f32 g_WatchControllerSpinAngle[2];
extern f32 g_WatchControllerSpinSpeed[2];
extern f32 g_WatchControllerPitch[2];
extern s32 g_WatchControllerIdle[2];

// Every stage load: the whole state back to its start, then the selected folder's settings
// applied and the mission-aborted flag cleared.
void init_watch_at_start_of_stage(void);
// Each opening of the watch: mission status page, objectives sub-page, the style count from
// the connected controllers, the equipped entry from the right hand.
void sub_GAME_7F0A69A8(void);
// The input step, once a frame while the watch is open.
void sub_GAME_7F0A6A80(void);
// An angle brought into -pi..pi by one turn.
f32 watchWrapAroundPI(f32 angle);

// ---- steps the page drawing runs ----
// A or Z pressed toggles the engaged row (engaging plays the page sound).
void watchEngageToggleStep(void);
// The briefing's sub-page ring.
void watchBriefSubpageStep(void);
// The inventory list over `count` items (cursor, index, scroll).
void watchInventoryListStep(s32 count);
// A or Z, or START while the right hand holds another item: equips the item at the cursor.
void watchEquipStep(void);
// The control-style list over the offered styles; the index is the live style.
void watchControlStyleListStep(void);
// One frame of a volume slider's adjustment; returns the new volume.
u16 watchAdjustVolume(u16 volume);
// The engaged option row's left and right.
void watchOptionToggleStep(OPTIONS option);
// The controller diagram's rotation for controller `pad` (0 or 1) with that controller's stick.
void watchControllerRotationStep(s32 pad);
