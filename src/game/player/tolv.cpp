// Stand-in for the player's stage start, movement, camera and heads-up display.
#include "game/player/tolv.h"

#include <cmath>

#include "core/vi.h"
#include "region.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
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
// Until spawning and movement land, each view starts at the stage's origin: the eye 175 above
// the floor there, facing +z, pitched 4 degrees down, with the stage's environment loaded.
void tolvviewPlayerBeginLife(void) {
    standinNote("tolvviewPlayerBeginLife");
    player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return;
    }
    constexpr f32 kPitch = -4.0f * 3.14159265358979f / 180.0f;
    p->cameramode = 0;
    // The full-screen one-player view: 320 wide, 240 high (272 in the 50 Hz program).
    p->viewx = 320;
    p->viewy = g_region.pal ? 272 : 240;
    p->viewleft = 0;
    p->viewtop = 0;
    p->fovy = 60.0f;
    p->aspect = static_cast<f32>(p->viewx) / static_cast<f32>(p->viewy);
    p->eyeheight = 175.0f;
    p->field_488.pos = {0.0f, 175.0f, 0.0f};
    p->field_488.applied_view = {0.0f, std::sin(kPitch), std::cos(kPitch)};
    p->field_488.applied_view2 = {0.0f, std::cos(kPitch), -std::sin(kPitch)};
    p->vv_theta = 0.0f;
    p->vv_verta = -4.0f;
    fogLoadLevelEnvironment(lvlGetCurrentStageToLoad(), 0);
    f32 zrange[2];
    viGetZRange(zrange);
    currentPlayerSetScreenSize(p->viewx, p->viewy);
    currentPlayerSetScreenPosition(p->viewleft, p->viewtop);
    currentPlayerSetPerspective(zrange[0], p->fovy, p->aspect);
    currentPlayerSetCameraScale();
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
