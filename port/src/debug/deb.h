#pragma once
// Stand-in for the debug registry, the debug menu's selections and the free debug camera: the
// registry keeps nothing, the selections read as in normal play (mode, raster and freeze 2,
// every flag 0), and the camera neither moves nor sets matrices.
#include "PR/gbi_types.h"
#include "types.h"

void debTryAdd(s32* entry, const char* name);

s32 getDebugMode(void);
s32 get_debug_render_raster(void);
s32 get_debug_freeze_processing(void);
s32 get_debug_portal_flag(void);
s32 get_debug_stan_problems_flag(void);
s32 get_debug_stanhit_flag(void);
s32 get_debug_stanregion_flag(void);

// Further switches of the debug menu, all off in normal play (drawing of rooms and props on).
s32 get_debug_do_draw_bg(void);
s32 get_debug_do_draw_obj(void);
s32 get_debug_fast_tolv_flag(void);
void set_debug_fast_tolv_flag(s32 on);
s32 get_debug_testingmanpos_flag(void);
void set_debug_testingmanpos_flag(s32 on);
s32 get_debug_joy2detailedit_flag(void);
s32 get_debug_joy2hitsedit_flag(void);
s32 get_debug_man_pos_flag(void);
void set_debug_VisCVG_flag(s32 on);
s32 debugIsRoomStateDebugEnabled(void);
// The free camera's world scale: its position is rescaled by old / new.
void setDebugCameraScale(f32 scale);

void debugFreeCamera(s8 stickx, s8 sticky, u16 buttons);
Gfx_le* sub_GAME_7F091580(Gfx_le* gdl);

// Test seam: the debug menu's selections and flags.
struct DebugSelectionsForTest {
    s32 mode = 2, raster = 2, freeze = 2;
    s32 portal = 0, stanProblems = 0, stanHit = 0, stanRegion = 0;
};
void debugSetSelectionsForTest(const DebugSelectionsForTest& s);
