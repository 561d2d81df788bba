// Stand-in for the player's stage start, movement, camera and heads-up display.
#include "game/player/tolv.h"

#include "game/stage/standin_trace.h"

s32 D_80036ABC = 0;
s32 resolution = 0;
s32 cameraBufferToggle = 0;

void init_player_TOLVdata_stats(void) {
    standinNote("init_player_TOLVdata_stats");
}
void init_player_TOLVdata(void) {
    standinNote("init_player_TOLVdata");
}
void tolvviewLoadSetupIntroSection(void) {
    standinNote("tolvviewLoadSetupIntroSection");
}
void tolvviewPlayerBeginLife(void) {
    standinNote("tolvviewPlayerBeginLife");
}
void sets_a_bunch_of_TOLVdata_values_to_default(void) {
    standinNote("sets_a_bunch_of_TOLVdata_values_to_default");
}
void tolvinvGetWeaponOfChoice(s32* right, s32* left) {
    standinNote("tolvinvGetWeaponOfChoice");
    *right = 0;
    *left = 0;
}
void tolvviewMovePlayerUpdateViewport(s8 /*stickx*/, s8 /*sticky*/, u16 buttons) {
    standinNoteArg("tolvviewMovePlayerUpdateViewport", buttons);
}
Gfx_le* tolvviewRenderDebugTolvView(Gfx_le* gdl) {
    standinNote("tolvviewRenderDebugTolvView");
    return gdl;
}
s32 tolv_pressed_reload_activate(void) {
    standinNote("tolv_pressed_reload_activate");
    return 0;
}
Gfx_le* write_stan_tiles_in_yellow(Gfx_le* gdl) {
    standinNote("write_stan_tiles_in_yellow");
    return gdl;
}
Gfx_le* maybe_mp_interface(Gfx_le* gdl) {
    standinNote("maybe_mp_interface");
    return gdl;
}
s32 tolvinvIsAliveWithFlag(void) {
    return 0;
}
s32 tolvinvHasZorvicGun(void) {
    return 0;
}
