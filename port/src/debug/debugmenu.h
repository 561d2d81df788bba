#pragma once
// The console debug menu: 77 options in eight groups over the game picture, driven with
// controller 0's D-pad, and the debug flags and debug mode other modules read. Reachable only
// with QF_DEBUGMENU set. The PAL program has no menu: the processor returns 0, the setters do
// nothing and every getter returns the flag's initial value.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct mcm_layout {
    s32 xpos, ypos; // text cells
};

constexpr s32 DEBUG_MENU_OPTIONS = 77;
constexpr s32 DEBUG_MODE_NONE = -2;

extern const char* const mcm_strings[DEBUG_MENU_OPTIONS];
extern const mcm_layout g_DebugMenuPositions[DEBUG_MENU_OPTIONS];
// First option of each following group, the option count, then -1.
extern const s32 g_DebugMenuOffsets[9];

extern const char* const* g_DMenuCurLabels;
extern const mcm_layout* g_DMenuCurPositions;
extern const s32* g_DMenuCurOffsets;
extern s32 g_DMenuNumGroups;
extern s32 g_DMenuNumOptions;
extern s32 g_DMenuSelectedOption; // the cursor
extern s32 g_DMenuScaleIndex;
extern const s32 g_DMenuXScales[3];
extern const s32 g_DMenuYScales[3];

extern s32 show_debug_menu_flag;
extern s32 g_DebugHighlightedOption; // the chosen option
extern s32 g_DebugMode;              // DEBUG_MODE_NONE: nothing pending
extern s32 debug_render_raster;      // 0 free camera, 1 stand-tile view, 2 normal view
extern s32 debug_freeze_processing;  // the same choice for processing

extern s32 memusage_display_flag, debug_do_draw_bg, debug_do_draw_obj;
extern s32 debug_stanhit_flag, debug_stanregion_flag, debug_stan_problems_flag;
extern s32 debug_man_pos_flag, debug_portal_flag, debug_prroomloads_flag;
extern s32 debug_enable_taskgrab_flag;
extern s32 debug_vex_unlock_flag; // hardest difficulty unlocked
extern s32 debug_enable_agent_levels_flag;
extern s32 debug_enable_all_levels_flag; // every stage unlocked
extern s32 debug_fast_tolv_flag, debug_all_obj_complete_flag, debug_VisCVG_flag;
extern s32 debug_chrnum_flag, debug_profile_flag;
extern s32 debug_joy2skyedit_flag, debug_joy2hitsedit_flag, debug_joy2detailedit_flag;
extern s32 debug_explosioninfo_flag, debug_gunwatchpos_flags, g_DebugManPos;
extern s32 g_DebugScreenshotFlagRgb, g_DebugScreenshotFlagJpg; // 0 idle, 1-3 counting
extern coord3d player_pos_x;                                   // a recorded position ("world pos")

// Whether QF_DEBUGMENU is set (read once).
bool debugMenuEnabled(void);

// Once per frame from the main loop; returns whether the menu is open.
s32 debug_menu_processor(s8 stick_h, s8 stick_v, u16 button_held, u16 button_pressed);
// The main loop's debug-menu step for controller 0: runs the processor when the menu is open,
// when C-up and C-down are both held (with QF_DEBUGMENU) or Start is held; otherwise the
// chosen option becomes the debug mode. Returns whether the menu is open.
s32 debugMenuFrame(s8 stick_h, s8 stick_v, u16 button_held, u16 button_pressed);

void debmenuSetMenu(const char* const* labels, const mcm_layout* positions, const s32* offsets);
void debugmenuUpdate(void);
Gfx_le* debugmenuRender(Gfx_le* gdl);
void gotoAboveDebugOption(void);
void gotoBelowDebugOption(void);
void gotoLeftDebugOption(void);
void gotoRightDebugOption(void);
s32 get_highlighted_debug_option(void);
void set_highlighted_debug_option(s32 option);
void debmenuSetScaleIndex(s32 index);
// Runs option `option` as A or Start on it would; indexes outside 0-76 do nothing.
void debugMenuActivate(s32 option);

s32 get_debug_render_raster(void);
s32 get_debug_freeze_processing(void);
s32 getDebugMode(void);
void setDebugMode(void);
s32 get_memusage_display_flag(void);
s32 get_debug_do_draw_bg(void);
s32 get_debug_do_draw_obj(void);
s32 get_debug_stanhit_flag(void);
s32 get_debug_stanregion_flag(void);
s32 get_debug_stan_problems_flag(void);
s32 get_debug_man_pos_flag(void);
s32 get_debug_testingmanpos_flag(void);
s32 get_debug_joy2skyedit_flag(void);
s32 get_debug_joy2hitsedit_flag(void);
s32 get_debug_joy2detailedit_flag(void);
s32 get_debug_explosioninfo_flag(void);
s32 debugIsRoomStateDebugEnabled(void);
s32 get_debug_VisCVG_flag(void);
s32 get_debug_vex_unlock_flag(void);
s32 get_debug_enable_agent_levels_flag(void);
// Also 1 whenever QF_UNLOCK_ALL is set, in both programs.
s32 get_debug_enable_all_levels_flag(void);
s32 get_debug_fast_tolv_flag(void);
s32 get_debug_all_obj_complete_flag(void);
s32 get_debug_portal_flag(void);
s32 get_debug_chrnum_flag(void);
s32 get_debug_gunwatchpos_flag(void);
s32 get_debug_profile_flag(void);
s32 get_debug_taskgrab_val(void);
void set_debug_testingmanpos_flag(s32 flag);
void set_debug_VisCVG_flag(s32 flag);
void set_debug_fast_tolv_flag(s32 flag);

// With the coverage-view flag set, appends commands that show the frame's pixel coverage over
// a view of `width` x `height` pixels; returns the new write position.
Gfx_le* debugDrawCoverageView(Gfx_le* gdl, s32 width, s32 height);
// With task grabs on, A or B pressed this frame and both held, sends a dump of console memory
// to the development host.
void debugTaskGrab(u16 held, u16 pressed);

void debmenuHandleMoveView(void);
void debmenuHandleStanView(void);
void debmenuHandleTolvView(void);
void debug_object_load_all_models(void);
void debug_weapon_load_table(void);

// Test hooks: QF_DEBUGMENU as given, and every menu value back to its start.
void debugMenuSetEnabledForTest(bool enabled);
void debugMenuResetForTest(void);
// Test seam: the menu's selections and flags as a stage reads them (no effect in the PAL
// program, which has no menu).
struct DebugSelectionsForTest {
    s32 mode = 2, raster = 2, freeze = 2;
    s32 portal = 0, stanProblems = 0, stanHit = 0, stanRegion = 0;
};
void debugSetSelectionsForTest(const DebugSelectionsForTest& s);
