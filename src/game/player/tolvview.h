#pragma once
// Stand-in for the player services the debug tools call: view and camera of the current
// player, cheat switches, hands and body models. Each keeps the smallest state that lets a
// caller see its effect; the player module replaces the whole file.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/player/tolvcamhelp.h" // g_CameraMode and the auto-aim options, used by the debug tools
#include "game/player/tolvcammode.h" // tolvviewSetCameraMode, called by the debug tools
#include "game/player/tolvintro.h"   // weaponLoadProjectileModels, called by the debug tools
#include "types.h"

struct PropRecord;
struct StandTile;

// Removes the player's third-person body model and disarms (single player only).
void tolvviewRemovePlayerBody(void);
void tolvviewSetVisibleToGuardsFlag(s32 flag);
s32 tolvviewGetVisibleToGuardsFlag(void);
// With 0 takes the player's body, driven tank and collision slot (`field_AC`) out of the line
// tests (marks them moving), with 1 puts them back.
void tolvviewUpdateGuardTankFlagsRelated(PropRecord* prop, s32 flag);
void set_obj_collision_flag(s32 flag);
s32 get_obj_collision_flag(void);
// The current player's body position.
coord3d* tolvviewGetCurrentPlayersBodyPosition(void);
// The camera pose handed to the camera matrices, kept per player for the debug tools.
void tolvviewStandInNoteCamera(const coord3d* eye, const coord3d* forward, const coord3d* up);

// What the stand-in keeps per player slot, readable by tests.
struct TolvviewStandIn {
    s32 bodyRemoved;
    coord3d bodyPos;
    f32 fovy;
    coord3d camEye, camForward, camUp;
};
extern TolvviewStandIn g_TolvviewStandIn[4];
extern s32 g_TolvviewVisibleToGuards;
extern s32 g_TolvviewObjCollision;
// The mission timer (ticks) and whether it runs; the player camera step advances it.
extern s32 mission_timer;
extern s32 is_timer_active;
// The last item whose projectile model was asked for (-1 none).
extern s32 g_TolvviewLastProjectileItem;
void tolvviewStandInReset(void);
