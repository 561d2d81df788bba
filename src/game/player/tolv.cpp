// The floor height and world scale services of the movement step, with the noted stand-ins of
// the reload/use query and the stand-tile outline.
#include "game/player/tolv.h"

#include "game/player/player.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvinput.h"
#include "game/prop/chrprop.h"
#include "game/stage/stan.h"
#include "game/stage/frame_trace.h"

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
s32 tolv_pressed_reload_activate(void) {
    return tolvviewGetActivateRequest();
}
Gfx_le* write_stan_tiles_in_yellow(Gfx_le* gdl) {
    frameTraceNote("write_stan_tiles_in_yellow"); // a debug overlay of the room pass
    return gdl;
}
