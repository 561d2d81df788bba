// Stand-in for the player services the debug tools call: per-slot state, no game effects.
#include "game/player/tolvview.h"

#include "game/chr/chrslots.h"
#include "game/player/player.h"
#include "game/player/tolvcollide.h"
#include "game/prop/pickup.h"
#include "game/prop/chrprop.h"
#include "game/stage/stan.h"

TolvviewStandIn g_TolvviewStandIn[4];
s32 g_TolvviewVisibleToGuards = 1;
s32 g_TolvviewObjCollision = 1;
s32 mission_timer = 0;
s32 is_timer_active = 0;
s32 g_TolvviewLastProjectileItem = -1;

namespace {
TolvviewStandIn& cur() {
    const s32 n = get_cur_playernum();
    // A player number outside 0..3 falls back to slot 0, which keeps the index inside the array.
    return g_TolvviewStandIn[n >= 0 && n < 4 ? n : 0];
}
} // namespace

void tolvviewStandInReset(void) {
    for (TolvviewStandIn& p : g_TolvviewStandIn) {
        p = {};
        // The assignment above zeroes the whole slot, so the 60 degree view has to be written
        // after it.
        p.fovy = 60.0f;
    }
    g_TolvviewVisibleToGuards = 1;
    g_TolvviewObjCollision = 1;
    g_CameraMode = 0;
    g_TolvviewLastProjectileItem = -1;
}

void tolvviewRemovePlayerBody(void) {
    cur().bodyRemoved = 1;
}
void tolvviewSetVisibleToGuardsFlag(s32 flag) {
    g_TolvviewVisibleToGuards = flag;
}
s32 tolvviewGetVisibleToGuardsFlag(void) {
    return g_TolvviewVisibleToGuards;
}
// The prop's character, the tank and the current player are handled independently, so a null prop
// still updates the other two. The character gets the flag reduced to 0 or 1; the tank and
// field_AC get it as passed.
void tolvviewUpdateGuardTankFlagsRelated(PropRecord* prop, s32 flag) {
    if (prop != nullptr && prop->chr != nullptr) {
        chrSetMoving(prop->chr, flag != 0);
    }
    if (g_PlayerTankProp != nullptr) {
        sub_GAME_7F04F218(g_PlayerTankProp, flag);
    }
    // The collision slot: 0 takes the player's outline out of the tests until it is set again.
    if (g_CurrentPlayer != nullptr) {
        g_CurrentPlayer->field_AC = flag;
    }
}
void set_obj_collision_flag(s32 flag) {
    g_TolvviewObjCollision = flag;
}
s32 get_obj_collision_flag(void) {
    return g_TolvviewObjCollision;
}
// Points into the slot that is current at the call, so writes change the stored position and the
// pointer keeps naming that slot after a player switch.
coord3d* tolvviewGetCurrentPlayersBodyPosition(void) {
    return &cur().bodyPos;
}
void tolvviewStandInNoteCamera(const coord3d* eye, const coord3d* forward, const coord3d* up) {
    cur().camEye = *eye;
    cur().camForward = *forward;
    cur().camUp = *up;
}
