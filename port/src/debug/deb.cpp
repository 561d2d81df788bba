// Stand-in for the debug registry, the debug menu's selections and the free debug camera.
#include "debug/deb.h"

#include "game/stage/standin_trace.h"

namespace {
// Answers debug queries from a few file-level values, with no registry, menu or camera behind
// them. Tests replace the s_sel group as a whole, while the switches below it have setters of
// their own. The two camera entry points only leave a trace note.
DebugSelectionsForTest s_sel;
s32 s_fastTolv = 0;
s32 s_testingManPos = 0;
s32 s_visCvg = 0;
f32 s_camScale = 1.0f;
f32 s_camInvScale = 1.0f;
} // namespace

void debTryAdd(s32* /*entry*/, const char* /*name*/) {}

s32 getDebugMode(void) {
    return s_sel.mode;
}
s32 get_debug_render_raster(void) {
    return s_sel.raster;
}
s32 get_debug_freeze_processing(void) {
    return s_sel.freeze;
}
s32 get_debug_portal_flag(void) {
    return s_sel.portal;
}
s32 get_debug_stan_problems_flag(void) {
    return s_sel.stanProblems;
}
s32 get_debug_stanhit_flag(void) {
    return s_sel.stanHit;
}
s32 get_debug_stanregion_flag(void) {
    return s_sel.stanRegion;
}
s32 get_debug_do_draw_bg(void) {
    return 1;
}
s32 get_debug_do_draw_obj(void) {
    return 1;
}
s32 get_debug_fast_tolv_flag(void) {
    return s_fastTolv;
}
void set_debug_fast_tolv_flag(s32 on) {
    s_fastTolv = on;
}
s32 get_debug_testingmanpos_flag(void) {
    return s_testingManPos;
}
void set_debug_testingmanpos_flag(s32 on) {
    s_testingManPos = on;
}
s32 get_debug_joy2detailedit_flag(void) {
    return 0;
}
s32 get_debug_joy2hitsedit_flag(void) {
    return 0;
}
s32 get_debug_man_pos_flag(void) {
    return 0;
}
void set_debug_VisCVG_flag(s32 on) {
    s_visCvg = on;
}
s32 debugIsRoomStateDebugEnabled(void) {
    return 0;
}
void setDebugCameraScale(f32 scale) {
    // No free camera position to rescale; keep the scale and its inverse.
    if (scale != 0.0f) {
        // Zero is skipped because the inverse below would divide by it; the previous pair then
        // stays in force.
        s_camScale = scale;
        s_camInvScale = 1.0f / scale;
    }
}

void debugFreeCamera(s8 /*stickx*/, s8 /*sticky*/, u16 buttons) {
    standinNoteArg("debugFreeCamera", buttons);
}
// Returns the display list pointer unmoved, so the caller goes on writing at the same place.
Gfx_le* sub_GAME_7F091580(Gfx_le* gdl) {
    standinNote("sub_GAME_7F091580");
    return gdl;
}
void debugSetSelectionsForTest(const DebugSelectionsForTest& s) {
    // Passing a default-constructed value restores normal play.
    s_sel = s;
}
