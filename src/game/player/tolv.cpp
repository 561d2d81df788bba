// Stand-in for the player's heads-up display, with the floor height and world scale services of
// the movement step.
#include "game/player/tolv.h"

#include "game/menu/text.h"
#include "game/player/fpgun.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_hud.h"
#include "game/player/player.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvinput.h"
#include "game/prop/chrprop.h"
#include "game/stage/stan.h"
#include "game/stage/standin_trace.h"

s32 D_80036ABC = 0;
s32 resolution = 0;
s32 cameraBufferToggle = 0;

namespace {
f32 s_worldScale = 1.0f;
}

f32 tolvviewYPositionRelated(StandTile* tile, f32 x, f32 z) {
    if (g_PlayerTankProp && g_PlayerTankProp->stan) {
        return stanGetPositionYValue(g_PlayerTankProp->stan, g_PlayerTankProp->pos.x,
                                     g_PlayerTankProp->pos.z) +
               g_PlayerTankYOffset;
    }
    player* p = g_CurrentPlayer;
    if (p && p->field_2A6C && p->field_2A70) {
        return stanGetPositionYValue(p->field_2A70, x, z);
    }
    return stanGetPositionYValue(tile, x, z);
}

void sub_GAME_7F089718(f32 scale) {
    player* p = g_CurrentPlayer;
    if (p && scale != 0) {
        p->field_488.collision_position.x *= s_worldScale / scale;
        p->field_488.collision_position.z *= s_worldScale / scale;
    }
    s_worldScale = scale;
}
f32 tolvviewGetWorldScale(void) {
    return s_worldScale;
}
void tolvviewResetIntroCameraMessageDialogs(void) {}
void tolvviewResetUpperTextDisplay(void) {}
void tolvviewSetUpperTextDisplayFlag(s32 flag) {
    standinNoteArg("tolvviewSetUpperTextDisplayFlag", flag);
}
void tolvviewClearUpperTextDisplayFlag(s32 flag) {
    standinNoteArg("tolvviewClearUpperTextDisplayFlag", flag);
}

s32 tolv_pressed_reload_activate(void) {
    standinNote("tolv_pressed_reload_activate");
    return tolvviewGetActivateRequest();
}
Gfx_le* write_stan_tiles_in_yellow(Gfx_le* gdl) {
    standinNote("write_stan_tiles_in_yellow");
    return gdl;
}
Gfx_le* maybe_mp_interface(Gfx_le* gdl) {
    standinNote("maybe_mp_interface");
    // Of the overlay only the guns' per-frame placement and models, the sight and the ammunition
    // counters run yet, outside scripted cameras.
    if (g_CurrentPlayer && g_CurrentPlayer->cameramode != 1) {
        gunUpdateAndFireBothHands();
        gdl = gunRenderFirstPersonGunModels(gdl);
        gdl = microcode_constructor(gdl);
        gdl = gunDrawSight(gdl);
        gdl = generate_ammo_total_microcode(gdl);
        gdl = combiner_bayer_lod_perspective(gdl);
    }
    // The tint goes over everything else of the player's view.
    return currentPlayerDrawFade(gdl);
}
