// Stand-in for the debug registry, the debug menu's selections and the free debug camera.
#include "debug/deb.h"

#include "game/stage/standin_trace.h"

namespace {
DebugSelectionsForTest s_sel;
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
void debugFreeCamera(s8 /*stickx*/, s8 /*sticky*/, u16 buttons) {
    standinNoteArg("debugFreeCamera", buttons);
}
Gfx_le* sub_GAME_7F091580(Gfx_le* gdl) {
    standinNote("sub_GAME_7F091580");
    return gdl;
}
void debugSetSelectionsForTest(const DebugSelectionsForTest& s) {
    s_sel = s;
}
