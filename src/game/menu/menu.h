#pragma once
// The front-end menu machine: which menu runs, the two pending changes (direct, or through
// the black switch-screens pause during which the menu screen may change between 320×240 and
// 440×330), the per-frame tick and draw of the title stage, and the four handlers of each
// menu. Game thread only (the input poll reads `current_menu`).
#include <atomic>

#include "PR/gbi_types.h"
#include "game/menu/mission_result.h"
#include "types.h"

struct Model;

enum MENU : s32 {
    MENU_INVALID = -1,
    MENU_LEGAL_SCREEN = 0,
    MENU_PALVARON_LOGO = 1,
    MENU_WENDMARK_LOGO = 2,
    MENU_EYE_INTRO = 3,
    MENU_QUILLFERN_LOGO = 4,
    MENU_FILE_SELECT = 5,
    MENU_MODE_SELECT = 6,
    MENU_MISSION_SELECT = 7,
    MENU_DIFFICULTY = 8,
    MENU_VEX_OPTIONS = 9,
    MENU_BRIEFING = 10,
    MENU_RUN_STAGE = 11,
    MENU_MISSION_FAILED = 12,
    MENU_MISSION_COMPLETE = 13,
    MENU_MP_OPTIONS = 14,
    MENU_MP_CHAR_SELECT = 15,
    MENU_MP_HANDICAP = 16,
    MENU_MP_CONTROL_STYLE = 17,
    MENU_MP_STAGE_SELECT = 18,
    MENU_MP_SCENARIO_SELECT = 19,
    MENU_MP_TEAMS = 20,
    MENU_CHEAT = 21,
    MENU_NO_CONTROLLERS = 22,
    MENU_SWITCH_SCREENS = 23,
    MENU_DISPLAY_CAST = 24,
    MENU_MICRO_EMU = 25,
    MENU_MAX = 26,
};

enum SCREEN_SIZE : s32 {
    SCREEN_SIZE_320x240 = 0,
    SCREEN_SIZE_440x330 = 1,
};

// The 440×330 menu screen's frame buffer (64-byte aligned in the stage bank).
constexpr u32 MENU_VIDEOBUFFER_BYTES = 307200;
constexpr u32 MENU_VIDEOBUFFER_BYTES_PAL = 348160;

extern std::atomic<s32> current_menu; // MENU_RUN_STAGE while a stage runs (the input poll reads it)
extern s32 menu_update;               // change through the switch-screens pause; -1 none
extern s32 maybe_prev_menu;           // direct change on the next frame; -1 none
extern s32 g_MenuTimer;
extern s32 screen_size;
extern s32 micro_related_flag; // a change to 440×330 is pending
extern s32 is_emulating_micro; // a change to 320×240 is pending
extern u32 ptr_menu_videobuffer;
extern s32 maybe_is_in_menu;
extern s32 is_first_time_on_legal_screen;
extern s32 is_first_time_on_main_menu;
extern s32 prev_keypresses;
extern s32 tab_start_highlight, tab_next_highlight, tab_prev_highlight;
extern s32 tab_start_selected, tab_next_selected, tab_prev_selected;
extern s32 full_actor_intro;      // the cast display runs in full
extern s32 intro_character_index; // its first character
extern Model* logoinst;           // the logo model of menus 0, 1 and 4, null when none
// File-select state the title-stage load resets and the pointer shows.
extern s32 folder_selection_screen_option_icon; // 0 choose, 1 copy, 2 erase
extern s32 folder_selected_for_deletion;        // -1 none
// A screen box in menu units: left, top, right, bottom.
struct rectbbox {
    f32 left, up, right, down;
};
// The file select's erase option as last drawn.
extern rectbbox folder_option_ERASE_bound;

// The four handlers of a menu; any may be null.
struct MenuHandlers {
    void (*init)(void);
    void (*update)(void);
    void (*interface)(void);
    Gfx_le* (*constructor)(Gfx_le* gdl);
};
// Per menu 0 to 25 (tests put stubs in).
extern MenuHandlers g_MenuHandlers[MENU_MAX];

// Boot values of the machine (set by the boot initialiser).
void menuSetBootValues(void);
// The machine's part of every title-stage load: no menu yet, the 440×330 screen requested,
// the pending change kept (or the file select), the 440×330 frame buffer in the stage bank.
void menuTitleStageReset(void);

// Requests a change: through the pause when `reload` is non-zero, else directly. A menu
// number outside 0 to 25 is refused with a log line; the current menu keeps running.
void frontChangeMenu(s32 menu, s32 reload);
s32 get_currentmenu(void);
// Once a frame on the title stage (logic tick), and its drawing (render pass).
void menu_init(void);
Gfx_le* menu_jump_constructor_handler(Gfx_le* gdl);
// The 3D view every menu's interface step starts with.
void menuSet3DView(void);
